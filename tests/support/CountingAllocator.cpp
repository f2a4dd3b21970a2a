#include "support/CountingAllocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
std::atomic<long> allocationCount{0};

void* countedAllocation(std::size_t size)
{
    allocationCount.fetch_add(1, std::memory_order_relaxed);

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
AllocationCounter::AllocationCounter() : start(allocationCount.load()) {}

long AllocationCounter::count() const
{
    return allocationCount.load() - start;
}
} // namespace Dunvane::test
