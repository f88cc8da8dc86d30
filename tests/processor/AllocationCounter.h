#pragma once

#include <cstddef>

// Counts the heap allocations and releases made on the calling thread while a scope is open.
// The counting replaces the global operator new of this test executable.
namespace allocation_counter
{
class ScopedCount
{
public:
    ScopedCount();
    ~ScopedCount();

    std::size_t allocations() const;
    std::size_t releases() const;

private:
    std::size_t startAllocations, startReleases;
};
} // namespace allocation_counter
