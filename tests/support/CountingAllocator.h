#pragma once

// Counts heap allocations through replaced global allocation functions.
// Link CountingAllocator.cpp into a test program of its own: the replacement
// applies to the whole program.

namespace Dunvane::test
{
// Allocations made since construction.
class AllocationCounter
{
public:
    AllocationCounter();
    long count() const;

private:
    long start;
};
} // namespace Dunvane::test
