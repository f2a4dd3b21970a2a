/*
 * Replaces the global allocation functions with malloc and free and counts the calls to new. An
 * AllocationCounter remembers the running total at construction and reports the difference, so
 * counters can overlap without a reset.
 */
#include "support/CountingAllocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
// Never goes down, as deletes are not counted. Relaxed increments suffice because only the total
// matters.
std::atomic<long> allocationCount{0};

void* countedAllocation(std::size_t size)
{
    allocationCount.fetch_add(1, std::memory_order_relaxed);

    // A request for zero bytes becomes one, since malloc(0) may return null and would look like a
    // failure.
    if (auto* p = std::malloc(size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size)
{
    return countedAllocation(size);
}

void* operator new[](std::size_t size)
{
    return countedAllocation(size);
}

// The nothrow forms (std::stable_sort's temporary buffer uses them) count
// and pair with the others too, so every new matches every delete, also under
// AddressSanitizer.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}

void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace Dunvane::test
{
// The total is shared by the whole program, so allocations by other threads count too.
AllocationCounter::AllocationCounter() : start(allocationCount.load()) {}

long AllocationCounter::count() const
{
    return allocationCount.load() - start;
}
} // namespace Dunvane::test
