// What a test needs to know about the sanitizer build it runs in, and a way to
// run deep recursion on a stack of its own.
//
// Sanitized code uses several times the stack and the time of an optimised
// build: the tests that recurse at the nesting limit run their body on a
// thread with a larger stack, and time bounds grow by sanitizerSlowdown.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <exception>
#include <functional>
#include <stdexcept>

namespace zolv::testing {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool underSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(undefined_behavior_sanitizer)
inline constexpr bool underSanitizer = true;
#else
inline constexpr bool underSanitizer = false;
#endif
#else
inline constexpr bool underSanitizer = false;
#endif

// How many times longer a test may give sanitized code than the optimised
// build when it bounds a run's time: guard zones and a check on every access,
// at -O1. A cost that grows with the square of the input still misses the
// bound by far.
inline constexpr int sanitizerSlowdown = underSanitizer ? 10 : 1;

// Runs body on a new thread whose stack has the given size and waits for it.
// An exception thrown by body is thrown again on the calling thread.
inline void runOnLargeStack(const std::function<void()> &body, std::size_t stackBytes = std::size_t{256} << 20) {
  struct Call {
    const std::function<void()> *body;
    std::exception_ptr failure;
  } call{&body, nullptr};
  pthread_attr_t attributes;
  if (::pthread_attr_init(&attributes) != 0) throw std::runtime_error("pthread_attr_init failed");
  ::pthread_attr_setstacksize(&attributes, stackBytes);
  pthread_t thread;
  const int started = ::pthread_create(
      &thread, &attributes,
      [](void *argument) -> void * {
        auto *running = static_cast<Call *>(argument);
        try {
          (*running->body)();
        } catch (...) {
          running->failure = std::current_exception();
        }
        return nullptr;
      },
      &call);
  ::pthread_attr_destroy(&attributes);
  if (started != 0) throw std::runtime_error("pthread_create failed");
  ::pthread_join(thread, nullptr);
  if (call.failure) std::rethrow_exception(call.failure);
}

} // namespace zolv::testing
