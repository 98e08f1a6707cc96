#pragma once

#include <cstddef>

namespace coredata::test {

// How many times operator new has run in this process so far (every form of it).
std::size_t AllocationCount();

} // namespace coredata::test
