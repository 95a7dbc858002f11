// AtomicSnapshot: a shared pointer to an immutable snapshot that any thread
// may load and replace at once.
//
// A load copies the pointer under a one-word spin lock held for a single
// reference-count increment, with acquire and release ordering on both sides,
// so a reader sees the whole snapshot it loads and a writer never races a
// reader. No system call is made unless the holder of the lock is preempted.
#pragma once

#include <atomic>
#include <memory>
#include <thread>

namespace zolv::compiler {

template <typename T>
class AtomicSnapshot {
public:
  AtomicSnapshot() = default;
  AtomicSnapshot(const AtomicSnapshot &) = delete;
  AtomicSnapshot &operator=(const AtomicSnapshot &) = delete;

  std::shared_ptr<const T> load() const {
    lock();
    std::shared_ptr<const T> copy = value_;
    unlock();
    return copy;
  }

  // Publishes a fully built snapshot (or null). The replaced one is released
  // after the lock, so its destruction never holds up readers.
  void store(std::shared_ptr<const T> value) {
    lock();
    value_.swap(value);
    unlock();
  }

private:
  void lock() const {
    for (unsigned spins = 0; locked_.exchange(true, std::memory_order_acquire); ++spins) {
      while (locked_.load(std::memory_order_relaxed)) {
        if (++spins > 64) std::this_thread::yield();
      }
    }
  }
  void unlock() const { locked_.store(false, std::memory_order_release); }

  mutable std::atomic<bool> locked_{false};
  std::shared_ptr<const T> value_;
};

} // namespace zolv::compiler
