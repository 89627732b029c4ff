// The program's own stack.
//
// The program runs as a fiber: on a stack of its own, from which it gives
// control back to the host at the machine's one waiting point, whenever a
// driver is due (an event of time, a key read or a console request a driver
// wants to hear of), and when it returns. Every driver's turn runs on the
// host's side of the switch. So while the program is suspended its stack
// holds only its own frames and the layer's calls down to that point, and
// nothing on it owns memory elsewhere: the host can copy the used part aside
// (fiber_save) and write it back later (fiber_load), then resume the program
// exactly where the copy was made. No exception and no jump crosses the
// program's frames: going back in time is something the host does to a
// suspended fiber.
//
// Natively the switch is Boost.Context's (a few registers pushed and the
// stack pointer swapped); in the page it is emscripten's fibers over
// Asyncify, whose own unwind buffer is copied with the stack.
//
// One program fiber at a time; its stack lies at the same addresses for the
// whole life of the process, so that a copy can always be put back.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace calc {

// Why the program gave the host its turn.
enum class Turn : uint8_t {
    TIME,         // virtual time reached the earliest driver deadline
    MATRIX_READ,  // a key read that a driver wants to hear of
    CONSOLE,      // a console request that a driver wants to hear of
    RETURNED,     // the program returned
};

// A new fiber that runs entry(arg) when first resumed; one before it that
// did not return is abandoned where it stood (its frames own nothing).
void fiber_start(void (*entry)(void*), void* arg);
// Host side: runs the fiber to its next suspension and says why it stopped.
// The fiber must have been started and not have returned.
Turn fiber_resume();
// True while the program's code runs (on the fiber), false in a driver's
// turn or with no fiber.
bool on_fiber();
// True while a started fiber has not returned.
bool fiber_live();
// Program side: gives the host its turn for `why`; returns when resumed.
void fiber_suspend(Turn why);

// A suspended fiber as the host copies it: the used part of its stack (from
// its saved stack pointer to its top), its saved context and whether it had
// returned (in the page also its unwind buffer and its record).
struct FiberImage {
    std::vector<uint8_t> stack;
    uintptr_t lo = 0;      // the lowest address copied
    uintptr_t context = 0; // the saved context (natively its stack pointer)
    bool live = false;
    std::vector<uint8_t> shadow;  // the address sanitizer's shadow of the copy
    std::vector<uint8_t> unwind;  // the page: the Asyncify buffer in use
    std::vector<uint8_t> record;  // the page: the fiber's record
    size_t bytes() const { return stack.size() + shadow.size() + unwind.size() + record.size(); }
};
// Host side, with the fiber suspended (or returned).
void fiber_save(FiberImage& into);
void fiber_load(const FiberImage& from);

// A byte copy that the address sanitizer does not look at (a suspended
// stack, or a section of statics, holds its red zones): memcpy otherwise.
void copy_unchecked(void* to, const void* from, size_t n);

}  // namespace calc
