#include "runtime/core/threads/SyncNatives.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

#include "platform/Process.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/objects/GcFront.h"
#include "runtime/core/threads/InterruptibleWaits.h"

namespace raised = zolv::runtime::raised;

namespace zolv::runtime {
namespace syncnatives {

// The object pointer lives in ordinary memory as a disappearing link: it
// keeps nothing alive, and the collector nulls it when the object goes.
struct SyncRecordBase {
  void *object = nullptr;
  bool linkRegistered = false;
  std::mutex mutex;
  std::condition_variable available;
  SyncRecordBase() = default;
  SyncRecordBase(const SyncRecordBase &) = delete;
  SyncRecordBase &operator=(const SyncRecordBase &) = delete;
  ~SyncRecordBase() {
    if (linkRegistered) Zolv_gcUnregisterDisappearingLink(&object);
  }
};

struct UserMutexData : SyncRecordBase {
  std::int64_t ownerThreadId = 0;
  std::int64_t holdCount = 0;
};

struct UserSemaphoreData : SyncRecordBase {
  std::int64_t permits = 1;
};

template <typename Record> struct SyncRegistry {
  std::unordered_map<std::uint64_t, std::shared_ptr<Record>> records;
  // The size at which records of collected objects are next swept out; the
  // sweep runs when the registry has doubled since the last one, so a lock
  // costs the same however many records exist.
  std::size_t sweepAt = 64;
};

// Both registries, guarded by userSyncRegistryMutex; never destroyed.
std::mutex userSyncRegistryMutex;
auto &userMutexRegistry = *new SyncRegistry<UserMutexData>();
auto &userSemaphoreRegistry = *new SyncRegistry<UserSemaphoreData>();

template <typename Record> bool recordOutlivedItsObject(const Record &record) {
  return record.linkRegistered && record.object == nullptr;
}

// The record this thread used last, per record kind: a loop that locks one
// Mutex finds it without the registry's mutex. It serves only while its
// object is alive at that address (the link is nulled when the object goes),
// which is exactly while the registry keeps it for that key.
template <typename Record> struct RecentSyncRecord {
  std::uint64_t key = 0;
  std::shared_ptr<Record> record;
};

template <typename Record> RecentSyncRecord<Record> &recentSyncRecord() {
  thread_local RecentSyncRecord<Record> recent;
  return recent;
}

template <typename Record> std::shared_ptr<Record> registeredSyncRecord(SyncRegistry<Record> &registry, void *object,
                                                                        std::uint64_t key) {
  const std::lock_guard<std::mutex> lock(userSyncRegistryMutex);
  if (const auto found = registry.records.find(key); found != registry.records.end()) {
    // A record whose object was collected never serves a new object that
    // took the same address: it starts from a fresh record.
    if (!recordOutlivedItsObject(*found->second)) return found->second;
    registry.records.erase(found);
  }
  if (registry.records.size() >= registry.sweepAt) {
    std::erase_if(registry.records, [](const auto &entry) { return recordOutlivedItsObject(*entry.second); });
    registry.sweepAt = std::max<std::size_t>(64, 2 * registry.records.size());
  }
  auto record = std::make_shared<Record>();
  record->object = object;
  record->linkRegistered = Zolv_gcRegisterDisappearingLink(&record->object) != 0;
  registry.records.emplace(key, record);
  return record;
}

// The object's record, made on first use. The pointer stays valid until this
// thread looks up another record of the same kind.
template <typename Record> Record *syncRecordOf(SyncRegistry<Record> &registry, void *object) {
  const std::uint64_t key = Zolv_gcHidePointerAsKey(object);
  RecentSyncRecord<Record> &recent = recentSyncRecord<Record>();
  if (recent.record != nullptr && recent.key == key && recent.record->object == object) return recent.record.get();
  recent.record = registeredSyncRecord(registry, object, key);
  recent.key = key;
  return recent.record.get();
}

UserMutexData *userMutexDataOf(void *object) { return syncRecordOf(userMutexRegistry, object); }

UserSemaphoreData *userSemaphoreDataOf(void *object) { return syncRecordOf(userSemaphoreRegistry, object); }

std::size_t userMutexRecordCount() {
  const std::lock_guard<std::mutex> lock(userSyncRegistryMutex);
  return userMutexRegistry.records.size();
}

} // namespace syncnatives
} // namespace zolv::runtime

extern "C" {

void zolv_threading_Mutex__lockNative(void *mutex) noexcept {
  if (mutex == nullptr) return;
  try {
    auto *const record = zolv::runtime::syncnatives::userMutexDataOf(mutex);
    const std::int64_t self = zolv::platform::currentThreadId();
    std::unique_lock<std::mutex> lock(record->mutex);
    const auto free = [&] { return record->holdCount == 0 || record->ownerThreadId == self; };
    if (!zolv::runtime::waitUnlessInterrupted(record->available, lock, free)) {
      // Interrupted without the lock: a wake-up this waiter may have taken
      // goes on to the next one.
      if (free()) record->available.notify_one();
      return;
    }
    record->ownerThreadId = self;
    ++record->holdCount;
  } catch (const std::bad_alloc &) {
    Zolv_raise(raised::OutOfMemoryError, "out of memory locking a Mutex");
  }
}

void zolv_threading_Mutex__unlockNative(void *mutex) noexcept {
  if (mutex == nullptr) return;
  try {
    auto *const record = zolv::runtime::syncnatives::userMutexDataOf(mutex);
    const std::int64_t self = zolv::platform::currentThreadId();
    {
      const std::lock_guard<std::mutex> lock(record->mutex);
      if (record->holdCount == 0 || record->ownerThreadId != self) return;
      if (--record->holdCount > 0) return;
      record->ownerThreadId = 0;
    }
    record->available.notify_one();
  } catch (const std::bad_alloc &) {
    Zolv_raise(raised::OutOfMemoryError, "out of memory unlocking a Mutex");
  }
}

void zolv_threading_Semaphore__initNative(void *semaphore, std::int64_t permits) noexcept {
  if (semaphore == nullptr) return;
  if (permits < 0) {
    Zolv_raise(raised::ValueException, "permits must be >= 0");
    return;
  }
  try {
    auto *const record = zolv::runtime::syncnatives::userSemaphoreDataOf(semaphore);
    {
      const std::lock_guard<std::mutex> lock(record->mutex);
      record->permits = permits;
    }
    // Threads already waiting see the new count.
    record->available.notify_all();
  } catch (const std::bad_alloc &) {
    Zolv_raise(raised::OutOfMemoryError, "out of memory setting a Semaphore");
  }
}

void zolv_threading_Semaphore__acquireNative(void *semaphore) noexcept {
  if (semaphore == nullptr) return;
  try {
    auto *const record = zolv::runtime::syncnatives::userSemaphoreDataOf(semaphore);
    std::unique_lock<std::mutex> lock(record->mutex);
    const auto available = [&] { return record->permits > 0; };
    if (!zolv::runtime::waitUnlessInterrupted(record->available, lock, available)) {
      if (available()) record->available.notify_one();
      return;
    }
    --record->permits;
  } catch (const std::bad_alloc &) {
    Zolv_raise(raised::OutOfMemoryError, "out of memory acquiring a Semaphore");
  }
}

void zolv_threading_Semaphore__releaseNative(void *semaphore) noexcept {
  if (semaphore == nullptr) return;
  try {
    auto *const record = zolv::runtime::syncnatives::userSemaphoreDataOf(semaphore);
    {
      const std::lock_guard<std::mutex> lock(record->mutex);
      ++record->permits;
    }
    record->available.notify_one();
  } catch (const std::bad_alloc &) {
    Zolv_raise(raised::OutOfMemoryError, "out of memory releasing a Semaphore");
  }
}

} // extern "C"
