#include "calc/fiber.h"

#include <cstdlib>
#include <cstring>

#if defined(__EMSCRIPTEN__)
#include <emscripten/fiber.h>
#else
#include <sys/mman.h>

#include <boost/context/detail/fcontext.hpp>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define CALC_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CALC_ASAN 1
#endif
#endif
#ifndef CALC_ASAN
#define CALC_ASAN 0
#endif

#if CALC_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

namespace calc {

namespace {

// Byte copies that the address sanitizer does not look at: a suspended stack
// holds the poisoned red zones between its frames, and the shadow itself is
// copied with it.
#if CALC_ASAN
__attribute__((no_sanitize("address"), noinline))
#endif
void copy_raw(uint8_t* to, const uint8_t* from, size_t n) {
#if CALC_ASAN
    volatile uint8_t* t = to;
    const volatile uint8_t* f = from;
    for (size_t i = 0; i < n; i++) t[i] = f[i];
#else
    std::memcpy(to, from, n);
#endif
}

void (*g_entry)(void*) = nullptr;
void* g_arg = nullptr;
bool g_on_fiber = false;
bool g_live = false;
Turn g_why = Turn::RETURNED;

// The program's stack: allocated once, at the same addresses for the life
// of the process. Its use is a few KiB; the sanitizers' frames are larger.
constexpr size_t STACK_SIZE = size_t(4) << 20;

#if CALC_ASAN
// The host stack's bounds, as the sanitizer gives them at the first switch,
// and each side's fake-stack handle.
const void* g_host_bottom = nullptr;
size_t g_host_size = 0;
void* g_host_fake = nullptr;
void* g_fiber_fake = nullptr;
size_t g_shadow_scale = 3, g_shadow_offset = 0;

uint8_t* shadow_of(uintptr_t a) { return reinterpret_cast<uint8_t*>((a >> g_shadow_scale) + g_shadow_offset); }
#endif

#if !defined(__EMSCRIPTEN__)

namespace bctx = boost::context::detail;

uint8_t* g_stack = nullptr;  // its lowest address (a guard page below it)
bctx::fcontext_t g_fiber = nullptr;
// The host's context comes from each switch's return value, never from a
// copy kept on the fiber's stack.
bctx::fcontext_t g_host = nullptr;

uint8_t* stack_memory() {
    if (!g_stack) {
        size_t page = 4096;
        void* m = mmap(nullptr, STACK_SIZE + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        if (m == MAP_FAILED) std::abort();
        mprotect(m, page, PROT_NONE);  // a guard page: an overflow faults
        g_stack = static_cast<uint8_t*>(m) + page;
#if CALC_ASAN
        __asan_get_shadow_mapping(&g_shadow_scale, &g_shadow_offset);
#endif
    }
    return g_stack;
}

uintptr_t stack_top() { return reinterpret_cast<uintptr_t>(g_stack) + STACK_SIZE; }

// Each side of a switch tells the sanitizer where the other's stack is.
inline void to_fiber_begins() {
#if CALC_ASAN
    __sanitizer_start_switch_fiber(&g_host_fake, g_stack, STACK_SIZE);
#endif
}
inline void to_fiber_ends() {
#if CALC_ASAN
    const void* bottom = nullptr;
    size_t size = 0;
    __sanitizer_finish_switch_fiber(g_fiber_fake, &bottom, &size);
    if (bottom) {
        g_host_bottom = bottom;
        g_host_size = size;
    }
#endif
}
inline void to_host_begins(bool dying) {
#if CALC_ASAN
    __sanitizer_start_switch_fiber(dying ? nullptr : &g_fiber_fake, g_host_bottom, g_host_size);
#else
    (void)dying;
#endif
}
inline void to_host_ends() {
#if CALC_ASAN
    __sanitizer_finish_switch_fiber(g_host_fake, nullptr, nullptr);
#endif
}

[[noreturn]] void trampoline(bctx::transfer_t t) {
    g_host = t.fctx;
    to_fiber_ends();
    g_entry(g_arg);
    g_live = false;
    g_why = Turn::RETURNED;
    to_host_begins(true);
    bctx::jump_fcontext(g_host, nullptr);
    std::abort();  // a returned fiber is never resumed
}

#else  // the page

alignas(16) uint8_t g_cstack[STACK_SIZE / 4];
constexpr size_t UNWIND_SIZE = 256 * 1024;
alignas(16) uint8_t g_unwind_program[UNWIND_SIZE];
alignas(16) uint8_t g_unwind_host[UNWIND_SIZE];
emscripten_fiber_t g_program;
emscripten_fiber_t g_host;
bool g_host_made = false;

void trampoline(void*) {
    g_entry(g_arg);
    g_live = false;
    g_why = Turn::RETURNED;
    emscripten_fiber_swap(&g_program, &g_host);
    std::abort();
}

#endif

}  // namespace

void copy_unchecked(void* to, const void* from, size_t n) {
    copy_raw(static_cast<uint8_t*>(to), static_cast<const uint8_t*>(from), n);
}

bool on_fiber() { return g_on_fiber; }
bool fiber_live() { return g_live; }

#if !defined(__EMSCRIPTEN__)

void fiber_start(void (*entry)(void*), void* arg) {
    uint8_t* s = stack_memory();
#if CALC_ASAN
    // What frames of an abandoned fiber left poisoned is nobody's now.
    __asan_unpoison_memory_region(s, STACK_SIZE);
    g_fiber_fake = nullptr;
#endif
    g_entry = entry;
    g_arg = arg;
    g_fiber = bctx::make_fcontext(s + STACK_SIZE, STACK_SIZE, &trampoline);
    g_live = true;
}

Turn fiber_resume() {
    g_on_fiber = true;
    to_fiber_begins();
    bctx::transfer_t t = bctx::jump_fcontext(g_fiber, nullptr);
    to_host_ends();
    g_fiber = t.fctx;
    g_on_fiber = false;
    return g_why;
}

void fiber_suspend(Turn why) {
    g_why = why;
    to_host_begins(false);
    bctx::transfer_t t = bctx::jump_fcontext(g_host, nullptr);
    g_host = t.fctx;
    to_fiber_ends();
}

void fiber_save(FiberImage& into) {
    into.live = g_live;
    into.context = reinterpret_cast<uintptr_t>(g_fiber);
    // The registers were pushed at and above the saved stack pointer.
    uintptr_t lo = into.context & ~uintptr_t(63);
    if (!g_live || lo < reinterpret_cast<uintptr_t>(g_stack) || lo >= stack_top()) lo = stack_top();
    into.lo = lo;
    into.stack.resize(stack_top() - lo);
    copy_raw(into.stack.data(), reinterpret_cast<const uint8_t*>(lo), into.stack.size());
#if CALC_ASAN
    size_t n = (stack_top() - lo) >> g_shadow_scale;
    into.shadow.resize(n);
    copy_raw(into.shadow.data(), shadow_of(lo), n);
#endif
}

void fiber_load(const FiberImage& from) {
    copy_raw(reinterpret_cast<uint8_t*>(from.lo), from.stack.data(), from.stack.size());
#if CALC_ASAN
    // Below the copy lay frames of the run the fiber leaves (calls that never
    // returned there): their red zones are nobody's now.
    if (from.lo > reinterpret_cast<uintptr_t>(g_stack))
        __asan_unpoison_memory_region(g_stack, from.lo - reinterpret_cast<uintptr_t>(g_stack));
    copy_raw(shadow_of(from.lo), from.shadow.data(), from.shadow.size());
#endif
    g_fiber = reinterpret_cast<bctx::fcontext_t>(from.context);
    g_live = from.live;
}

#else  // the page

void fiber_start(void (*entry)(void*), void* arg) {
    if (!g_host_made) {
        emscripten_fiber_init_from_current_context(&g_host, g_unwind_host, UNWIND_SIZE);
        g_host_made = true;
    }
    g_entry = entry;
    g_arg = arg;
    emscripten_fiber_init(&g_program, &trampoline, nullptr, g_cstack, sizeof g_cstack, g_unwind_program, UNWIND_SIZE);
    g_live = true;
}

Turn fiber_resume() {
    g_on_fiber = true;
    emscripten_fiber_swap(&g_host, &g_program);
    g_on_fiber = false;
    return g_why;
}

void fiber_suspend(Turn why) {
    g_why = why;
    emscripten_fiber_swap(&g_program, &g_host);
}

void fiber_save(FiberImage& into) {
    into.live = g_live;
    uintptr_t top = reinterpret_cast<uintptr_t>(g_program.stack_base);
    uintptr_t lo = reinterpret_cast<uintptr_t>(g_program.stack_ptr) & ~uintptr_t(15);
    if (lo > top) lo = top;
    into.lo = lo;
    into.context = 0;
    into.stack.assign(reinterpret_cast<const uint8_t*>(lo), reinterpret_cast<const uint8_t*>(top));
    const uint8_t* u = g_unwind_program;
    const uint8_t* used = static_cast<const uint8_t*>(g_program.asyncify_data.stack_ptr);
    if (used < u || used > u + UNWIND_SIZE) used = u;
    into.unwind.assign(u, used);
    const uint8_t* r = reinterpret_cast<const uint8_t*>(&g_program);
    into.record.assign(r, r + sizeof g_program);
}

void fiber_load(const FiberImage& from) {
    if (!from.stack.empty()) std::memcpy(reinterpret_cast<void*>(from.lo), from.stack.data(), from.stack.size());
    if (!from.unwind.empty()) std::memcpy(g_unwind_program, from.unwind.data(), from.unwind.size());
    if (from.record.size() == sizeof g_program) std::memcpy(&g_program, from.record.data(), sizeof g_program);
    g_live = from.live;
}

#endif

}  // namespace calc
