// The C library's heap made ready for a compilation that is about to start.
#pragma once

#include <cstdint>
#include <functional>

namespace zolv {

// The smallest source whose compilation gains from a prepared heap (about
// 250 lines): below it the huge pages' clearing and the threads that make
// heaps ahead cost what the faults saved.
inline constexpr std::uintmax_t preparedHeapMinimumSourceBytes = 8192;

// A run or build of a script prepares the heap (prepare) only when the
// script's own unit compiles and is large enough: sourceBytes at least the
// minimum, and forced or ownObjectCurrent answers that its cached object is
// not current (not asked when forced or small). A run from the cache keeps
// the allocator as the program would have it. Answers whether prepare was
// called.
bool prepareHeapWhenCompiling(std::uintmax_t sourceBytes, bool forced, const std::function<bool()> &ownObjectCurrent,
                              const std::function<void()> &prepare);

} // namespace zolv
