// The boundary of a collection native: no C++ exception crosses into
// generated code. An allocation the collector cannot satisfy, or a count no
// buffer could hold, becomes a pending OutOfMemoryError and the native's
// neutral result. The natives share the locked work on one storage and one
// bounds check of an index.
#pragma once

#include <cstdint>
#include <mutex>
#include <new>
#include <stdexcept>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/objects/CollectionStorages.h"
#include "runtime/core/objects/MapKeyValue.h"

namespace zolv::runtime {

template <class Result, class Body> Result guardNative(Result fallback, Body &&body) {
  try {
    return body();
  } catch (const std::bad_alloc &) {
    raiseOutOfMemoryError();
  } catch (const std::length_error &) {
    raiseOutOfMemoryError();
  }
  return fallback;
}

template <class Body> void guardNativeVoid(Body &&body) {
  try {
    body();
  } catch (const std::bad_alloc &) {
    raiseOutOfMemoryError();
  } catch (const std::length_error &) {
    raiseOutOfMemoryError();
  }
}

// A native's work on a collection's storage under the storage's own lock,
// behind the guard (Access::storageOf finds the storage, Access::lock takes
// its lock); a null collection gives the fallback without any work.
template <class Access, class Result, class Work>
Result onLockedStorage(void *collection, Result fallback, Work &&work) {
  if (collection == nullptr) return fallback;
  return guardNative<Result>(fallback, [&]() -> Result {
    auto *storage = Access::storageOf(collection);
    std::unique_lock<std::mutex> lock = Access::lock(storage);
    return work(storage);
  });
}

template <class Access, class Work> void onLockedStorageVoid(void *collection, Work &&work) {
  if (collection == nullptr) return;
  guardNativeVoid([&] {
    auto *storage = Access::storageOf(collection);
    std::unique_lock<std::mutex> lock = Access::lock(storage);
    work(storage);
  });
}

// The same for a keyed native: the value converted to its key before the
// lock (a script hash never runs under it); a failed conversion gives the
// fallback.
template <class Access, class Result, class Work>
Result onLockedKey(void *collection, const void *value, Result fallback, Work &&work) {
  if (collection == nullptr) return fallback;
  return guardNative<Result>(fallback, [&]() -> Result {
    const MapKeyValue key = toMapKeyValue(value);
    if (Zolv_hasPendingError() != 0) return fallback;
    auto *storage = Access::storageOf(collection);
    std::unique_lock<std::mutex> lock = Access::lock(storage);
    return work(storage, key);
  });
}

struct ListStorageAccess {
  static ListStorage *storageOf(void *list) { return listStorageOf(list); }
  static std::unique_lock<std::mutex> lock(ListStorage *storage) { return lockListStorage(storage); }
};

struct ArrayStorageAccess {
  static ArrayStorage *storageOf(void *array) { return arrayStorageOf(array); }
  static std::unique_lock<std::mutex> lock(ArrayStorage *storage) { return lockArrayStorage(storage); }
};

struct MapStorageAccess {
  static MapStorage *storageOf(void *map) { return mapStorageOf(map); }
  static std::unique_lock<std::mutex> lock(MapStorage *storage) { return lockMapStorage(storage); }
};

struct SetStorageAccess {
  static SetStorage *storageOf(void *set) { return setStorageOf(set); }
  static std::unique_lock<std::mutex> lock(SetStorage *storage) { return lockSetStorage(storage); }
};

template <class Result, class Work> Result onLockedList(void *list, Result fallback, Work &&work) {
  return onLockedStorage<ListStorageAccess, Result>(list, fallback, work);
}

template <class Work> void onLockedListVoid(void *list, Work &&work) {
  onLockedStorageVoid<ListStorageAccess>(list, work);
}

template <class Result, class Work> Result onLockedArray(void *array, Result fallback, Work &&work) {
  return onLockedStorage<ArrayStorageAccess, Result>(array, fallback, work);
}

template <class Work> void onLockedArrayVoid(void *array, Work &&work) {
  onLockedStorageVoid<ArrayStorageAccess>(array, work);
}

// One wrap of a negative index, then 0 <= index < size; raises
// IndexException otherwise.
inline bool wrapNativeIndex(std::int64_t &index, std::uint64_t size) {
  const auto count = static_cast<std::int64_t>(size);
  const std::int64_t written = index;
  if (index < 0) index += count;
  if (index < 0 || index >= count) {
    Zolv_raiseIndexOutOfBounds(written, count);
    return false;
  }
  return true;
}

} // namespace zolv::runtime
