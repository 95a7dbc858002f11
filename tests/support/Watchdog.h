// Ends the process with a message when a scope is not left in time, so that
// a deadlocked concurrency test fails instead of hanging the run.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace zolv::testing {

class Watchdog {
public:
  explicit Watchdog(const char *what, std::chrono::seconds limit = std::chrono::seconds(30))
      : thread_([this, what, limit] {
          const auto deadline = std::chrono::steady_clock::now() + limit;
          while (!done_.load()) {
            if (std::chrono::steady_clock::now() > deadline) {
              std::fprintf(stderr, "watchdog: %s did not finish\n", what);
              std::_Exit(1);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
        }) {}
  Watchdog(const Watchdog &) = delete;
  Watchdog &operator=(const Watchdog &) = delete;
  ~Watchdog() {
    done_.store(true);
    thread_.join();
  }

private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};

} // namespace zolv::testing
