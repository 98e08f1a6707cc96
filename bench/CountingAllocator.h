#pragma once

// Counts every heap allocation of the benchmark program: include it in the one
// source file of a benchmark and read `allocations` around the timed loop.
#include <cstddef>
#include <cstdlib>
#include <new>

// These replace the global forms, so new and delete do match; the compiler cannot
// tell once it has inlined them into library code.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

std::size_t allocations = 0;

} // namespace

void* operator new(std::size_t size)
{
    ++allocations;
    if (void* block = std::malloc(size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
