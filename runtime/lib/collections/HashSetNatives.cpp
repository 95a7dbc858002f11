// The natives of HashSet and HashSetSync: elements keyed by MapKeyValue in
// a hash table (load factor at most 1.0), the set object's "size" field
// rewritten under the lock after every change. Elements are converted to
// keys before the lock; iteration order is the table's own.
#include <mutex>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/objects/CollectionStorages.h"
#include "runtime/core/objects/MapKeyValue.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/lib/collections/CollectionNatives.h"
#include "runtime/lib/collections/NativeGuard.h"

namespace zolv::runtime {

namespace hash_set_detail {

bool convertElement(const void *value, MapKeyValue &out) {
  out = makeMapKeyValue(value);
  return Zolv_hasPendingError() == 0;
}

void writeSize(SetStorage &storage, void *set) {
  Zolv_setField_i64(set, "size", static_cast<std::int64_t>(storage.size()));
}

} // namespace hash_set_detail

} // namespace zolv::runtime

namespace raised = zolv::runtime::raised;
namespace sets = zolv::runtime::hash_set_detail;
namespace rt = zolv::runtime;

extern "C" {

void zolv_collections_HashSet_add(void *set, void *value) {
  // An add to a set variable that holds null must not vanish.
  if (set == nullptr) {
    Zolv_raise(raised::NullException, "Cannot call HashSet.add() on null");
    return;
  }
  rt::guardNativeVoid([&] {
    rt::MapKeyValue key;
    if (!sets::convertElement(value, key)) return;
    rt::SetStorage *storage = rt::setStorageOf(set);
    std::unique_lock<std::mutex> lock = rt::lockSetStorage(storage);
    void *stored = rt::storedSetValue(value, key);
    auto [entry, inserted] = storage->elements.tryEmplace(key, stored, value);
    if (!inserted) entry->value = stored;
    sets::writeSize(*storage, set);
  });
}

// Adds elements in order, as that many adds would: the comprehension that
// fills a set passes its elements in groups. A run of plain elements is
// converted and hashed first, and the index slots of all of them are asked
// for at once (under the lock of a synchronised set, whose index another
// thread may replace), so their cache misses overlap; then they go in one
// after the other under one lock. Any other element (an object whose class may hash
// in script code) is added on its own.
void zolv_collections_HashSet_addAllFast(void *set, void **elements, std::int64_t count) {
  constexpr std::int64_t kRun = 16;
  std::int64_t next = 0;
  while (next < count) {
    rt::SetStorage *storage = set != nullptr && rt::isPlainKeyValue(elements[next]) && Zolv_hasPendingError() == 0
                                  ? rt::guardNative<rt::SetStorage *>(nullptr, [&] { return rt::setStorageOf(set); })
                                  : nullptr;
    if (storage == nullptr) {
      zolv_collections_HashSet_add(set, elements[next]);
      ++next;
      continue;
    }
    std::int64_t length = 0;
    rt::guardNativeVoid([&] {
      rt::MapKeyValue records[kRun];
      std::uint64_t hashes[kRun];
      // The run: plain elements from `next` on, each converted as it is found
      // (an Int box is read in place).
      for (; length < kRun && next + length < count; ++length) {
        if (length != 0 && !rt::isPlainKeyValue(elements[next + length])) break;
        records[length] = rt::makeMapKeyValue(elements[next + length]);
        hashes[length] = rt::mapKeyValueHash(records[length]);
        if (storage->synchronised == 0) storage->elements.prefetch(hashes[length]);
      }
      std::unique_lock<std::mutex> lock = rt::lockSetStorage(storage);
      if (storage->synchronised != 0)
        for (std::int64_t i = 0; i < length; ++i) storage->elements.prefetch(hashes[i]);
      for (std::int64_t i = 0; i < length; ++i) {
        void *value = rt::storedSetValue(elements[next + i], records[i]);
        auto [entry, inserted] = storage->elements.tryEmplaceHashed(records[i], hashes[i], value, elements[next + i]);
        if (!inserted) entry->value = value;
      }
      sets::writeSize(*storage, set);
    });
    // A failed allocation has raised and ends the run; the elements after it
    // meet the pending error as a single add would.
    next += length == 0 ? 1 : length;
  }
}

// The Int elements of a set comprehension, as numbers: each is looked up by
// its number (no key record is built for one already there) and a new one
// goes in without a box. A group's hashes are worked out and its index slots
// asked for first, as above; then the whole group goes in under one lock.
void zolv_collections_HashSet_addIntsFast(void *set, const std::int64_t *elements, std::int64_t count) {
  if (set == nullptr || count <= 0 || Zolv_hasPendingError() != 0) return;
  rt::guardNativeVoid([&] {
    constexpr std::int64_t kGroup = 64;
    constexpr std::int64_t kAhead = 16;
    rt::SetStorage *storage = rt::setStorageOf(set);
    std::uint64_t hashes[kGroup];
    for (std::int64_t start = 0; start < count; start += kGroup) {
      const std::int64_t length = count - start < kGroup ? count - start : kGroup;
      const std::int64_t *numbers = elements + start;
      rt::intKeyHashes(numbers, hashes, static_cast<std::uint64_t>(length));
      // The slots of the first numbers are asked for now, each later one a
      // few numbers before it is looked up: more at once than the memory
      // system takes in would only be dropped.
      const std::int64_t first = std::min(kAhead, length);
      if (storage->synchronised == 0)
        for (std::int64_t i = 0; i < first; ++i) storage->elements.prefetch(hashes[i]);
      std::unique_lock<std::mutex> lock = rt::lockSetStorage(storage);
      if (storage->synchronised != 0)
        for (std::int64_t i = 0; i < first; ++i) storage->elements.prefetch(hashes[i]);
      for (std::int64_t i = 0; i < length; ++i) {
        if (i + kAhead < length) storage->elements.prefetch(hashes[i + kAhead]);
        const auto word = static_cast<std::uint64_t>(numbers[i]);
        rt::HashedSetElements::Entry *entry = storage->elements.findMatching(
            hashes[i], [word](const rt::HashedKey &key) { return key.kind() == rt::MapKeyKind::Int && key.word == word; });
        if (entry != nullptr) {
          entry->value = nullptr;
          continue;
        }
        storage->elements.insertAbsent(rt::intHashedKey(numbers[i]), nullptr, hashes[i]);
      }
      sets::writeSize(*storage, set);
    }
  });
  // The boxes the adds would have made.
  rt::pinRecentAllocationTimes(set, static_cast<std::uint64_t>(count));
}

bool zolv_collections_HashSet_operator_in(void *set, void *value) {
  return rt::onLockedKey<rt::SetStorageAccess>(
      set, value, false, [](rt::SetStorage *storage, const rt::MapKeyValue &key) {
        return storage->elements.contains(key);
      });
}

std::int64_t zolv_collections_HashSet_count(void *set, void *value) {
  return zolv_collections_HashSet_operator_in(set, value) ? 1 : 0;
}

bool zolv_collections_HashSet_remove(void *set, void *value) {
  return rt::onLockedKey<rt::SetStorageAccess>(
      set, value, false, [&](rt::SetStorage *storage, const rt::MapKeyValue &key) {
        const bool removed = storage->elements.erase(key);
        if (removed) sets::writeSize(*storage, set);
        return removed;
      });
}

std::int64_t zolv_collections_HashSet_size(void *set) {
  return rt::onLockedStorage<rt::SetStorageAccess, std::int64_t>(set, 0, [&](rt::SetStorage *storage) -> std::int64_t {
    return static_cast<std::int64_t>(storage->size());
  });
}

void zolv_collections_HashSet_clear(void *set) {
  rt::onLockedStorageVoid<rt::SetStorageAccess>(set, [&](rt::SetStorage *storage) {
    rt::hashClear(storage->elements);
    sets::writeSize(*storage, set);
  });
}

void zolv_collections_HashSet_reserve(void *set, std::int64_t count) {
  if (set == nullptr || count <= 0) return;
  rt::guardNativeVoid([&] {
    rt::SetStorage *storage = rt::setStorageOf(set);
    std::unique_lock<std::mutex> lock = rt::lockSetStorage(storage);
    storage->elements.reserve(static_cast<std::uint64_t>(count));
  });
}

void *zolv_collections_HashSet_operator_index(void *set, std::int64_t index) {
  return rt::onLockedStorage<rt::SetStorageAccess, void *>(set, nullptr, [&](rt::SetStorage *storage) -> void * {
    if (!rt::wrapNativeIndex(index, storage->size())) return nullptr;
    return rt::setElementValue(storage->elements.at(static_cast<std::uint64_t>(index)));
  });
}

void *zolv_collections_HashSet_items(void *set) {
  return rt::guardNative<void *>(nullptr, [&]() -> void * {
    void *list = zolv_collections_ArrayList_literal(0);
    if (list == nullptr || set == nullptr) return list;
    const rt::RootedValueVector elements = rt::setStorageElements(rt::setStorageOf(set));
    zolv_collections_ArrayList_reserve(list, static_cast<std::int64_t>(elements.size()));
    for (void *element : elements) zolv_collections_ArrayList_add(list, element);
    return list;
  });
}

} // extern "C"
