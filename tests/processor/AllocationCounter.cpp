/*
 * Replaces the global operator new and delete forms with versions built on malloc, aligned_alloc
 * and free. Each form bumps per-thread counters, but only while a ScopedCount has switched
 * counting on. ScopedCount remembers the totals when it opens and reports the growth since then.
 * Its destructor switches counting off for the whole thread, even if an outer scope is still open.
 * The flag and counters are thread_local, so allocations made on other threads never show.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
// Per thread, so an audio test counts only the calls made on its own thread.
thread_local bool counting = false;
thread_local std::size_t allocationCount = 0;
thread_local std::size_t releaseCount = 0;

void* allocate (std::size_t size)
{
    if (counting)
        ++allocationCount;

    // malloc(0) may return null, but new of zero bytes must succeed, so at least one byte is asked
    // for.
    if (auto* memory = std::malloc (size == 0 ? 1 : size))
        return memory;

    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (counting)
        ++allocationCount;

    const auto align = static_cast<std::size_t> (alignment);
    // aligned_alloc needs a size that is a whole multiple of the alignment. For example, 10 bytes
    // at alignment 16 rounds up to 16; a size of 0 stays 0 and is then raised to one alignment.
    const auto rounded = (size + align - 1) / align * align;

    if (auto* memory = std::aligned_alloc (align, rounded == 0 ? align : rounded))
        return memory;

    throw std::bad_alloc();
}

void release (void* memory) noexcept
{
    // Freeing null is not counted, since no allocation produced it.
    if (counting && memory != nullptr)
        ++releaseCount;

    std::free (memory);
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow forms turn allocate's bad_alloc into nullptr; the attempt has already been
    // counted by then.
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }

void operator delete (void* memory) noexcept { release (memory); }
void operator delete[] (void* memory) noexcept { release (memory); }
void operator delete (void* memory, std::size_t) noexcept { release (memory); }
void operator delete[] (void* memory, std::size_t) noexcept { release (memory); }
void operator delete (void* memory, const std::nothrow_t&) noexcept { release (memory); }
void operator delete[] (void* memory, const std::nothrow_t&) noexcept { release (memory); }
void operator delete (void* memory, std::align_val_t) noexcept { release (memory); }
void operator delete[] (void* memory, std::align_val_t) noexcept { release (memory); }
void operator delete (void* memory, std::size_t, std::align_val_t) noexcept { release (memory); }
void operator delete[] (void* memory, std::size_t, std::align_val_t) noexcept { release (memory); }

namespace allocation_counter
{
// Starts from the running totals instead of zeroing them, so an earlier scope's counts stay out of
// this one's differences.
ScopedCount::ScopedCount() : startAllocations (allocationCount), startReleases (releaseCount) { counting = true; }
ScopedCount::~ScopedCount() { counting = false; }
std::size_t ScopedCount::allocations() const { return allocationCount - startAllocations; }
std::size_t ScopedCount::releases() const { return releaseCount - startReleases; }
} // namespace allocation_counter
