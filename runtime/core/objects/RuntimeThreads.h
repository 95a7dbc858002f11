// The runtime's lock policy while only one thread runs language code.
//
// `runtimeThreadsStarted` turns true when the first language thread starts
// (and at the first test run with a time-out) and is never cleared. Until then
// the field natives and the list, array and set creators take no lock; from
// then on `runtimeObjectMutex` serialises all field maps and inline payloads.
// The mutex is process-wide, constant-initialised and not recursive: code that
// holds it calls no field native.
#pragma once

#include <atomic>
#include <mutex>

// The flag, under a C name: compiled code reads it (one byte) before it links
// a field's node into its object's map in place.
extern "C" std::atomic<bool> Zolv_runtimeThreadsStarted;
static_assert(sizeof(std::atomic<bool>) == 1 && std::atomic<bool>::is_always_lock_free);

namespace zolv::runtime {

inline bool runtimeThreadsStarted() { return Zolv_runtimeThreadsStarted.load(std::memory_order_acquire); }
void markRuntimeThreadsStarted();

namespace threads_detail {
extern std::mutex objectMutex;
} // namespace threads_detail

inline std::mutex &runtimeObjectMutex() { return threads_detail::objectMutex; }

// Locks the mutex only when runtime threads have started at construction;
// unlocks at destruction when it locked.
class ObjectLockGuard {
public:
  explicit ObjectLockGuard(std::mutex &mutex) {
    if (!runtimeThreadsStarted()) return;
    mutex.lock();
    mutex_ = &mutex;
  }
  ~ObjectLockGuard() {
    if (mutex_ != nullptr) mutex_->unlock();
  }
  ObjectLockGuard(const ObjectLockGuard &) = delete;
  ObjectLockGuard &operator=(const ObjectLockGuard &) = delete;
  bool ownsLock() const { return mutex_ != nullptr; }

private:
  std::mutex *mutex_ = nullptr;
};

// The guard over `runtimeObjectMutex`.
inline ObjectLockGuard lockIfThreadsStarted() { return ObjectLockGuard(runtimeObjectMutex()); }

} // namespace zolv::runtime
