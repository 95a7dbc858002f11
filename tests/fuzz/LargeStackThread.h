// Runs one fuzz input on a thread of its own with a generous stack. The
// parser's recursion is bounded by its nesting limit, which a release build
// meets in about 2 MB of stack; the sanitizers' frames are several times
// larger than the 1 MB main-thread stack of the fuzz runs allow.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace zolv::compiler::testing {

inline constexpr std::size_t fuzzParseStackSize = std::size_t{32} << 20;

// Calls work() on the thread and waits for it.
template <class Work>
void runOnLargeStack(Work &work) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, fuzzParseStackSize);
  pthread_t thread;
  const auto entry = [](void *argument) -> void * {
    (*static_cast<Work *>(argument))();
    return nullptr;
  };
  if (pthread_create(&thread, &attributes, entry, &work) != 0) {
    std::fprintf(stderr, "fuzz target: cannot start the parse thread\n");
    std::abort();
  }
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

} // namespace zolv::compiler::testing
