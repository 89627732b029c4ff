// create_mem_zone's address table: when it cannot be had, the call is refused
// as having no room, before anything changes.
//
// This test program replaces the array forms of operator new and delete so
// that the no-throw form can be made to fail; all array allocations of the
// program then go through malloc and free alike.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "tests/zones/fixture.h"

namespace {
bool g_fail_nothrow_arrays = false;
}

void* operator new[](std::size_t n) {
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    if (g_fail_nothrow_arrays) return nullptr;
    return std::malloc(n ? n : 1);
}
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

using namespace zt;

TEST(AddressTable, NoMemoryRefusesBeforeAnythingChanges) {
    struct Case {
        const char* what;
        const char* name;
        uint16_t size;
        int16_t mode;
    } cases[] = {
        {"create", "C", 100, 0},
        {"delete", "B", 0, 3},
        {"resize", "B", 80, 5},
        {"existing name", "B", 41, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lay_out({{1, "B", 40, 0x51}, {2, "X", 30, 0x61}});
        auto before = snapshot();
        g_fail_nothrow_arrays = true;
        int16_t r = create_mem_zone(1, c.name, c.size, c.mode);
        g_fail_nothrow_arrays = false;
        EXPECT_EQ(r, -2);
        EXPECT_TRUE(same_as(before));
        // The argument tests still come first.
        g_fail_nothrow_arrays = true;
        r = create_mem_zone(1, "", c.size, c.mode);
        g_fail_nothrow_arrays = false;
        EXPECT_EQ(r, -1);
    }
    // With memory, the same call goes through.
    lay_out({{1, "B", 40, 0x51}});
    EXPECT_EQ(create_mem_zone(1, "C", 100, 0), 0);
}

}  // namespace
