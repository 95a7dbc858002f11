#include "platform/StackSpace.h"

#include <pthread.h>

#include <cstdint>
#include <limits>

namespace zolv::platform {

namespace {

// The calling thread's stack: its lowest address and size, read on the
// thread's first question (the main thread's are computed from the process's
// memory map, which is not cheap).
struct ThreadStackBounds {
  std::uintptr_t low = 0;
  std::size_t size = 0;
};

const ThreadStackBounds &threadStackBounds() {
  thread_local const ThreadStackBounds bounds = [] {
    ThreadStackBounds read;
    pthread_attr_t attributes;
    if (::pthread_getattr_np(::pthread_self(), &attributes) != 0) return read;
    void *low = nullptr;
    std::size_t size = 0;
    if (::pthread_attr_getstack(&attributes, &low, &size) == 0) {
      read.low = reinterpret_cast<std::uintptr_t>(low);
      read.size = size;
    }
    ::pthread_attr_destroy(&attributes);
    return read;
  }();
  return bounds;
}

} // namespace

std::size_t remainingStackBytes() {
  const ThreadStackBounds &bounds = threadStackBounds();
  const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  if (bounds.low == 0) return std::numeric_limits<std::size_t>::max();
  return here > bounds.low ? static_cast<std::size_t>(here - bounds.low) : 0;
}

std::size_t threadStackBytes() { return threadStackBounds().size; }

} // namespace zolv::platform
