#include "support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <new>

// Without this the allocation tests of the program would pass vacuously.
TEST(CountingAllocator, SeesEveryAllocation)
{
    const Dunvane::test::AllocationCounter counter;

    // Called as functions, so the compiler may not elide the pair.
    void* p = ::operator new(16);
    ::operator delete(p);
    void* q = ::operator new[](32);
    ::operator delete[](q);

    EXPECT_EQ(counter.count(), 2);
}
