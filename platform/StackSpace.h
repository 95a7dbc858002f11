// How much stack the calling thread has left, for recursive work that must
// stop with an error of its own before the stack runs out, whatever the
// frames of the build (an unoptimised build's frames are several times as
// large as an optimised one's).
#pragma once

#include <cstddef>

namespace zolv::platform {

// The bytes between the caller's frame and the lowest address of the
// calling thread's stack, as the thread library gives the stack's bounds
// (the main thread's bound follows its stack size limit). The bounds are
// read once per thread. SIZE_MAX when they cannot be read.
std::size_t remainingStackBytes();

// The size of the calling thread's stack; 0 when it cannot be read.
std::size_t threadStackBytes();

} // namespace zolv::platform
