// The natives of Map (HashMap, HashMapSync, SortedMap, SortedMapSync) and
// the storage operations under them: put, remove and find on the hashed or
// sorted pairs of a MapStorage, the two type hints and the map object's
// "size" field. Keys become MapKeyValue records before any lock (a script
// `hash` never runs under it); key equality and order of object keys run
// under the lock of a synchronised map.
#include <algorithm>
#include <cmath>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/CollectionTypeNames.h"
#include "runtime/core/objects/MapKeyValue.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/core/objects/RuntimeThreads.h"
#include "runtime/core/objects/TypeNames.h"
#include "runtime/core/objects/TypeRegistry.h"
#include "runtime/core/values/InstanceTests.h"
#include "runtime/core/values/ValueDisplay.h"
#include "runtime/lib/collections/CollectionNatives.h"
#include "runtime/lib/collections/ElementOrder.h"
#include "runtime/lib/collections/MapStorageOperations.h"
#include "runtime/lib/collections/NativeGuard.h"
#include "runtime/lib/text/TextNatives.h"

namespace zolv::runtime {

namespace map_storage_detail {

void writeSize(MapStorage &storage, void *map) {
  Zolv_setField_i64(map, "size", static_cast<std::int64_t>(storage.size()));
}

InternedName internedOrNull(const std::string &text) { return text.empty() ? nullptr : internName(text); }

InternedName objectTypeHint() {
  static const InternedName name = internName("Object");
  return name;
}

bool sameTypeName(InternedName a, InternedName b) { return a == b || (a != nullptr && b != nullptr && *a == *b); }

// The type name of one class, as the last put on this thread computed it.
struct ClassTypeNameMemo {
  InternedName className;
  std::uint64_t generation;
  InternedName name;
};
thread_local constinit ClassTypeNameMemo keyClassNameMemo{};
thread_local constinit ClassTypeNameMemo valueClassNameMemo{};

// The name that `compute` gives for an object, remembered for its class. A
// list's type name follows its element type, so lists are never remembered.
template <class Compute>
InternedName rememberedTypeName(ClassTypeNameMemo &memo, const RuntimeObject *object, Compute compute) {
  if (listStorageIn(object) != nullptr || object->className() == nullptr) return internedOrNull(compute());
  const std::uint64_t generation = registryGeneration();
  if (memo.className == object->className() && memo.generation == generation && memo.name != nullptr) return memo.name;
  const InternedName name = internedOrNull(compute());
  memo = ClassTypeNameMemo{object->className(), generation, name};
  return name;
}

} // namespace map_storage_detail

namespace map_storage_detail {

bool isObjectHint(InternedName name) { return name == objectTypeHint() || *name == "Object"; }

// Widens the recorded key and value types by one put's names.
void recordTypeHints(InternedName &keyTypeName, InternedName &valueTypeName, InternedName keyType,
                     InternedName valueType) {
  // The common put: both names as already recorded.
  if (keyTypeName == keyType && valueTypeName == valueType && keyType != nullptr && valueType != nullptr) return;
  if (keyTypeName == nullptr) keyTypeName = keyType;
  else if (!sameTypeName(keyTypeName, keyType)) keyTypeName = objectTypeHint();
  if (valueTypeName != nullptr && !isObjectHint(valueTypeName) && !sameTypeName(valueTypeName, valueType))
    valueTypeName = objectTypeHint();
  else if (valueTypeName == nullptr || isObjectHint(valueTypeName))
    valueTypeName = valueType;
}

void recordTypeHints(MapStorage &storage, InternedName keyType, InternedName valueType) {
  recordTypeHints(storage.keyTypeName, storage.valueTypeName, keyType, valueType);
}

} // namespace map_storage_detail

void putMapEntry(MapStorage &storage, InternedName keyType, InternedName valueType, const MapKeyValue &key,
                 const MapEntry &entry, void *map) {
  map_storage_detail::recordTypeHints(storage, keyType, valueType);
  // One probe: a new key is inserted, an equal key keeps its record and takes
  // the new key object and value.
  if (storage.hashed != 0) {
    auto [found, inserted] = storage.hashedEntries.tryEmplace(key, entry, entry.sourceKey());
    if (!inserted) found->value = entry;
  } else {
    unpackSortedMapEntries(storage, map);
    registerKeyTextFinalizer(map, key);
    auto [found, inserted] = storage.sortedEntries.try_emplace(key, entry);
    if (!inserted) found->second = entry;
  }
  map_storage_detail::writeSize(storage, map);
}

bool removeMapEntry(MapStorage &storage, const MapKeyValue &key, void *map) {
  if (storage.hashed == 0) unpackSortedMapEntries(storage, map);
  const bool removed =
      storage.hashed != 0 ? storage.hashedEntries.erase(key) : storage.sortedEntries.erase(key) != 0;
  map_storage_detail::writeSize(storage, map);
  return removed;
}

bool mapContainsKey(const MapStorage &storage, const MapKeyValue &key) {
  if (storage.hashed != 0) return storage.hashedEntries.contains(key);
  if (storage.packed != nullptr) {
    MapEntry entry;
    return findPackedMapEntry(storage, key, entry);
  }
  return storage.sortedEntries.find(key) != storage.sortedEntries.end();
}

InternedName mapKeyTypeName(const void *key) {
  static const InternedName intName = internName("Int");
  static const InternedName stringName = internName("String");
  if (isRawSmallValue(key)) return intName;
  const RuntimeObject *object = asRuntimeObject(key);
  if (object == nullptr) return stringName;
  // The common key, an Int box, by its class name alone.
  if (object->className() == intName) return intName;
  return map_storage_detail::rememberedTypeName(map_storage_detail::keyClassNameMemo, object, [key] {
    const std::string simple = runtimeSimpleTypeName(baseTypeName(objectTypeNameText(key)));
    return simple.empty() ? std::string("Object") : simple;
  });
}

InternedName mapValueTypeName(const void *value) {
  static const InternedName intName = internName("Int");
  static const InternedName stringName = internName("String");
  if (value == nullptr) return map_storage_detail::objectTypeHint();
  if (isRawSmallValue(value)) return intName;
  const RuntimeObject *object = asRuntimeObject(value);
  if (object == nullptr) return stringName;
  if (object->className() == intName) return intName;
  return map_storage_detail::rememberedTypeName(map_storage_detail::valueClassNameMemo, object,
                                                [value] { return objectSimpleTypeName(value); });
}

namespace map_natives_detail {

// The key's record, or false when converting it left an error pending.
bool convertKey(const void *key, MapKeyValue &out) {
  out = toMapKeyValue(key);
  return Zolv_hasPendingError() == 0;
}

void *lookup(void *map, void *key, bool &found) {
  found = false;
  void *value = nullptr;
  if (map == nullptr || key == nullptr) return nullptr;
  mapStorageOf(map);
  found = findMapValue(map, key, value);
  return found ? value : nullptr;
}

// The type name an items() entry's value counts as.
std::string itemValueTypeName(const void *value) {
  if (value == nullptr) return "Object";
  if (!isRuntimeObject(value)) return isRawSmallValue(value) ? "Int" : "String";
  const std::string simple = runtimeSimpleTypeName(objectTypeNameText(value));
  if (classNameText(asRuntimeObject(value)) == "Object") {
    auto lock = lockIfThreadsStarted();
    if (const FieldRef slot = findFieldSlot(asRuntimeObject(value), std::string_view("_value"))) {
      if (slot->kind == FieldSlotKind::I64) return "Int";
      if (slot->kind == FieldSlotKind::Double) return "Double";
      if (slot->kind == FieldSlotKind::I1) return "Boolean";
    }
  }
  return simple;
}

std::string itemKeyTypeName(void *map, const MapStorage &storage) {
  const std::string typeName = objectTypeNameText(map);
  const std::string declared = elementTypeNameOf(typeName);
  if (declared != "Object") return declared;
  std::vector<std::string> arguments;
  if (genericInstanceArgumentsOf(typeName, arguments) && !arguments.empty()) return arguments.front();
  if (storage.keyTypeName != nullptr) return *storage.keyTypeName;
  return "String";
}

// A new ImmutableList holding the values in order.
void *immutableListOf(const CollectedValueVector &values) {
  void *list = Zolv_allocObject("ImmutableList");
  if (list == nullptr) return nullptr;
  zolv_collections_ArrayList_reserve(list, static_cast<std::int64_t>(values.size()));
  for (void *value : values) zolv_collections_ArrayList_add(list, value);
  return list;
}

// One half of every entry (the keys or the values), in the map's order, as
// a new ImmutableList.
void *entryPartList(void *map, bool keys) {
  if (map == nullptr) return nullptr;
  return guardNative<void *>(nullptr, [&] {
    const auto entries = mapStorageEntries(mapStorageOf(map));
    CollectedValueVector values;
    gcPointerVectorReserve(values, entries.size());
    for (const MapEntry &entry : entries) values.push_back(keys ? entry.key() : entry.value());
    return immutableListOf(values);
  });
}

} // namespace map_natives_detail

} // namespace zolv::runtime

namespace maps = zolv::runtime::map_natives_detail;
namespace rt = zolv::runtime;

namespace zolv::runtime::map_natives_detail {

InternedName intTypeName() {
  static const InternedName name = internName("Int");
  return name;
}

// The put of `entry` (the key object and the value or the value's Int
// number) under `key` of a non-null map, `valueType` being the value's type
// hint: the one store path of put, element stores and the typed Int store.
void storeEntry(void *map, void *key, const MapEntry &entry, InternedName valueType) {
  if (key == nullptr) {
    Zolv_raise(raised::NullException, "Map key cannot be null");
    return;
  }
  guardNativeVoid([&] {
    // A small word or a runtime string is looked up in a hashed map without
    // a key record, which is built only for a new entry; such keys never
    // fail to convert.
    if (!isRuntimeObject(key)) {
      MapStorage *storage = mapStorageOf(map);
      const InternedName keyType = mapKeyTypeName(key);
      std::unique_lock<std::mutex> lock = lockMapStorage(storage);
      if (storage->hashed != 0) {
        std::uint64_t hash = 0;
        std::uint64_t length = 0;
        HashedMapEntries::Entry *found = findRawHashedMapEntry(*storage, key, hash, length);
        // The common store: both names as already recorded.
        if (storage->keyTypeName != keyType || storage->valueTypeName != valueType || valueType == nullptr)
          map_storage_detail::recordTypeHints(*storage, keyType, valueType);
        // Only a new entry changes the "size" field.
        if (found != nullptr) {
          found->value = entry;
          return;
        }
        storage->hashedEntries.insertAbsent(rawHashedKey(key, length), entry, hash);
        map_storage_detail::writeSize(*storage, map);
        return;
      }
      MapKeyValue record;
      if (!convertKey(key, record)) return;
      putMapEntry(*storage, keyType, valueType, record, entry, map);
      return;
    }
    MapKeyValue record;
    if (!convertKey(key, record)) return;
    const InternedName keyType = mapKeyTypeName(key);
    MapStorage *storage = mapStorageOf(map);
    std::unique_lock<std::mutex> lock = lockMapStorage(storage);
    putMapEntry(*storage, keyType, valueType, record, entry, map);
  });
}

// The key record of an Int: the record of its box, or of its raw word.
MapKeyValue intKeyRecord(std::int64_t key) {
  MapKeyValue record;
  record.kind = MapKeyKind::Int;
  record.word1 = static_cast<std::uint64_t>(key);
  return record;
}

// The entry under a key record in a map's storage, copied under its lock.
bool findEntryByRecord(MapStorage *storage, const MapKeyValue &record, MapEntry &out) {
  std::unique_lock<std::mutex> lock = lockMapStorage(storage);
  if (storage->hashed != 0) {
    const HashedMapEntries::Entry *found = storage->hashedEntries.find(record);
    if (found == nullptr) return false;
    out = found->value;
    return true;
  }
  if (storage->packed != nullptr) return findPackedMapEntry(*storage, record, out);
  const auto found = storage->sortedEntries.find(record);
  if (found == storage->sortedEntries.end()) return false;
  out = found->second;
  return true;
}

// The integer of an entry that holds no Int number (checkedEntryInteger).
[[gnu::noinline]] std::int64_t boxedEntryInteger(const MapEntry &entry) {
  void *value = entry.value();
  if (value == nullptr) return 0;
  if (rt::isRuntimeObject(value)) {
    const std::string valueClass = rt::objectSimpleTypeName(value);
    // A Char or CodeUnit is read as its code, as for a Map<K, Char>.
    if (rt::isIntegralOrCharSimpleName(valueClass) || rt::isFloatingSimpleName(valueClass) || valueClass == "Boolean")
      return Zolv_getField_i64(value, "_value");
  }
  Zolv_checkedCast(value, "Int");
  return 0;
}

// An entry's value as generated code reads it as the integer type of the
// code (as the casts number them, 0 Byte to 7 ULong; any other code checks
// no range): the number exactly, else the read raises as a checked cast
// would, never handing back a part of it. A held Int or a box of an integer
// kind out of the type's range raises ValueException "Invalid Int value" (a
// box of an unsigned kind read by its unsigned value); a Double or Float is
// no integer and raises ClassCastException ("Invalid cast: Double -> Int").
// A Boolean reads as 0 or 1, a Char or CodeUnit as its code, null as 0, as
// from a null box. A text or another object, stored by code that saw the map
// as holding Objects, is refused (ClassCastException, 0) rather than read as 0.
[[gnu::noinline]] std::int64_t checkedBoxedEntryInteger(const MapEntry &entry, std::int32_t code) {
  static constexpr const char *kNames[] = {"Byte", "SByte", "Short", "UShort", "Int", "UInt", "Long", "ULong"};
  void *value = entry.value();
  if (value == nullptr || !rt::isRuntimeObject(value)) return boxedEntryInteger(entry);
  const std::string valueClass = rt::objectSimpleTypeName(value);
  const bool ranged = code >= 0 && code <= 7;
  if (rt::isFloatingSimpleName(valueClass)) {
    const std::string message = "Invalid cast: " + valueClass + " -> " + (ranged ? kNames[code] : "Long");
    Zolv_raise(raised::ClassCastException, message.c_str());
    return 0;
  }
  const std::int64_t bits = boxedEntryInteger(entry);
  if (!ranged || Zolv_hasPendingError() != 0 || !rt::isIntegralOrCharSimpleName(valueClass)) return bits;
  const bool unsignedBox = valueClass == "Byte" || valueClass == "UShort" || valueClass == "UInt" || valueClass == "ULong";
  return unsignedBox ? Zolv_checkedIntegerFromUnsigned(bits, code) : Zolv_checkedIntegerFromSigned(bits, code);
}

[[gnu::always_inline]] inline std::int64_t checkedEntryInteger(const MapEntry &entry, std::int32_t code) {
  std::int64_t number = 0;
  if (!entry.heldIntValue(number)) return checkedBoxedEntryInteger(entry, code);
  // A held number is an Int: Int and Long take it as it is.
  if (code == 4 || code == 6 || code < 0 || code > 7) return number;
  return Zolv_checkedIntegerFromSigned(number, code);
}

// The storage a read looks in: the map object's own (made if it has none);
// a value that is no object has a storage made for it, as every native
// makes one, but a read finds nothing there.
MapStorage *readableStorageOf(void *map) {
  MapStorage *storage = mapStorageOf(map);
  return isRuntimeObject(map) ? storage : nullptr;
}

// An element store names its receiver, as operator[]= does: a null map is
// an error there, unlike put. True (with the error raised) for a null map.
bool refuseNullStoreReceiver(void *map) {
  if (map != nullptr) return false;
  Zolv_raise(raised::NullException, "Cannot call Map.operator[]=() on null");
  return true;
}

// The entry of an indexed read, m[key]: false with the error raised for a
// null map and a missing key (a null key reads as absent without one).
bool findForIndex(void *map, void *key, MapEntry &entry) {
  return rt::guardNative<bool>(false, [&] {
    if (map == nullptr) {
      Zolv_raise(raised::NullException, "Cannot call Map.operator[]() on null");
      return false;
    }
    if (key == nullptr) return false;
    if (rt::findMapEntry(readableStorageOf(map), key, entry)) return true;
    if (Zolv_hasPendingError() == 0) rt::raiseKeyNotFound(key);
    return false;
  });
}

// The same with an Int key passed as its number.
bool findIntKeyedForIndex(void *map, std::int64_t key, MapEntry &entry) {
  return rt::guardNative<bool>(false, [&] {
    if (map == nullptr) {
      Zolv_raise(raised::NullException, "Cannot call Map.operator[]() on null");
      return false;
    }
    if (findEntryByRecord(rt::mapStorageOf(map), intKeyRecord(key), entry)) return true;
    Zolv_raise(raised::KeyException, ("Key not found: " + std::to_string(key)).c_str());
    return false;
  });
}

// The entry of get(key, default): false, without an error, for a null map,
// a null key and a missing key.
bool findForGet(void *map, void *key, MapEntry &entry) {
  return rt::guardNative<bool>(false, [&] {
    if (map == nullptr || key == nullptr) return false;
    return rt::findMapEntry(readableStorageOf(map), key, entry);
  });
}

} // namespace zolv::runtime::map_natives_detail

extern "C" {

void zolv_collections_Map_put(void *map, void *key, void *value) {
  if (map == nullptr) return;
  maps::storeEntry(map, key, rt::MapEntry(key, value), rt::mapValueTypeName(value));
}

void zolv_collections_Map_putIntKeyed(void *map, std::int64_t key, std::int64_t value) {
  if (maps::refuseNullStoreReceiver(map)) return;
  // With an error pending neither Int is boxed: the store of a null key.
  if (Zolv_hasPendingError() != 0) {
    zolv_collections_Map_put(map, nullptr, nullptr);
    return;
  }
  rt::guardNativeVoid([&] {
    rt::MapStorage *storage = rt::mapStorageOf(map);
    const rt::MapKeyValue record = maps::intKeyRecord(key);
    std::unique_lock<std::mutex> lock = rt::lockMapStorage(storage);
    rt::putMapEntry(*storage, maps::intTypeName(), maps::intTypeName(), record,
                    rt::MapEntry::withIntKeyAndValue(key, value), map);
  });
  // The two boxes the store would have made.
  rt::pinRecentAllocationTimes(map, 2);
}

void zolv_collections_Map_putInt(void *map, void *key, std::int64_t value) {
  if (maps::refuseNullStoreReceiver(map)) return;
  // With an error pending an Int is not boxed: the store takes null, as the
  // boxed store would.
  if (Zolv_hasPendingError() != 0) {
    zolv_collections_Map_put(map, key, nullptr);
    return;
  }
  maps::storeEntry(map, key, rt::MapEntry::withIntValue(key, value), maps::intTypeName());
  // The value's box the store would have made.
  rt::pinRecentAllocationTimes(map, 1);
}

// Stores (key, value) pairs in order, as that many element stores would:
// the comprehension that fills a hashed map passes its pairs in groups. A
// run of plain keys is converted and hashed first, and the index slots of
// all of them are asked for at once (under the lock of a synchronised map,
// whose index another thread may replace), so their cache misses overlap;
// then the entries go in one after the other under one lock. Any other key (an
// object whose class may hash in script code, null) is stored on its own.
void zolv_collections_Map_putPairsFast(void *map, void **pairs, std::int64_t count) {
  constexpr std::int64_t kRun = 16;
  std::int64_t next = 0;
  while (next < count) {
    void *firstKey = pairs[2 * next];
    rt::MapStorage *storage = map != nullptr && firstKey != nullptr && rt::isPlainKeyValue(firstKey) &&
                                      Zolv_hasPendingError() == 0
                                  ? rt::guardNative<rt::MapStorage *>(nullptr, [&] { return rt::mapStorageOf(map); })
                                  : nullptr;
    if (storage == nullptr || storage->hashed == 0) {
      zolv_collections_Map_operator_index_eq(map, firstKey, pairs[2 * next + 1]);
      ++next;
      continue;
    }
    std::int64_t length = 0;
    rt::guardNativeVoid([&] {
      rt::MapKeyValue records[kRun];
      std::uint64_t hashes[kRun];
      rt::InternedName keyTypes[kRun];
      rt::InternedName valueTypes[kRun];
      // The run: plain keys from `next` on, each converted as it is found.
      for (; length < kRun && next + length < count; ++length) {
        void *key = pairs[2 * (next + length)];
        void *value = pairs[2 * (next + length) + 1];
        if (length != 0 && (key == nullptr || !rt::isPlainKeyValue(key))) break;
        records[length] = rt::toMapKeyValue(key);
        keyTypes[length] = rt::mapKeyTypeName(key);
        hashes[length] = rt::mapKeyValueHash(records[length]);
        if (storage->synchronised == 0) storage->hashedEntries.prefetch(hashes[length]);
        valueTypes[length] = rt::mapValueTypeName(value);
      }
      std::unique_lock<std::mutex> lock = rt::lockMapStorage(storage);
      if (storage->synchronised != 0)
        for (std::int64_t i = 0; i < length; ++i) storage->hashedEntries.prefetch(hashes[i]);
      for (std::int64_t i = 0; i < length; ++i) {
        void *key = pairs[2 * (next + i)];
        void *value = pairs[2 * (next + i) + 1];
        rt::map_storage_detail::recordTypeHints(*storage, keyTypes[i], valueTypes[i]);
        auto [entry, inserted] =
            storage->hashedEntries.tryEmplaceHashed(records[i], hashes[i], rt::MapEntry(key, value), key);
        if (!inserted) entry->value = rt::MapEntry(key, value);
      }
      rt::map_storage_detail::writeSize(*storage, map);
    });
    // A failed allocation has raised and ends the run; the pairs after it
    // meet the pending error as a single store would.
    next += length == 0 ? 1 : length;
  }
}

// Stores (key, value) pairs of Int numbers in order, as that many element
// stores of their boxes would, holding both as numbers: the comprehension
// that fills a hashed map with Int keys and values passes its pairs in
// groups, unboxed. Each key is looked up by its number (no key record is
// built) and a new one goes in as its number; a group's hashes are worked
// out and its index slots asked for first, so their cache misses overlap.
void zolv_collections_Map_putIntPairsFast(void *map, const std::int64_t *pairs, std::int64_t count) {
  if (count <= 0) return;
  rt::MapStorage *storage = map != nullptr && Zolv_hasPendingError() == 0
                                ? rt::guardNative<rt::MapStorage *>(nullptr, [&] { return rt::mapStorageOf(map); })
                                : nullptr;
  if (storage == nullptr || storage->hashed == 0) {
    // A null map, a sorted one or an error pending: each pair as the boxed
    // store takes it.
    for (std::int64_t i = 0; i < count; ++i)
      zolv_collections_Map_operator_index_eq(map, Zolv_boxInt(pairs[2 * i]), Zolv_boxInt(pairs[2 * i + 1]));
    return;
  }
  rt::guardNativeVoid([&] {
    constexpr std::int64_t kGroup = 64;
    constexpr std::int64_t kAhead = 16;
    const rt::InternedName intName = maps::intTypeName();
    std::int64_t keys[kGroup];
    std::uint64_t hashes[kGroup];
    for (std::int64_t start = 0; start < count; start += kGroup) {
      const std::int64_t length = std::min(kGroup, count - start);
      const std::int64_t *group = pairs + 2 * start;
      for (std::int64_t i = 0; i < length; ++i) keys[i] = group[2 * i];
      rt::intKeyHashes(keys, hashes, static_cast<std::uint64_t>(length));
      // The slots of the first keys are asked for now, each later one a few
      // keys before it is looked up: more at once than the memory system
      // takes in would only be dropped.
      const std::int64_t first = std::min(kAhead, length);
      if (storage->synchronised == 0)
        for (std::int64_t i = 0; i < first; ++i) storage->hashedEntries.prefetch(hashes[i]);
      std::unique_lock<std::mutex> lock = rt::lockMapStorage(storage);
      if (storage->synchronised != 0)
        for (std::int64_t i = 0; i < first; ++i) storage->hashedEntries.prefetch(hashes[i]);
      rt::map_storage_detail::recordTypeHints(*storage, intName, intName);
      // The size field follows the entries even when an insertion fails.
      struct SizeWriter {
        rt::MapStorage &storage;
        void *map;
        ~SizeWriter() { rt::map_storage_detail::writeSize(storage, map); }
      } sizeWriter{*storage, map};
      for (std::int64_t i = 0; i < length; ++i) {
        if (i + kAhead < length) storage->hashedEntries.prefetch(hashes[i + kAhead]);
        const auto word = static_cast<std::uint64_t>(keys[i]);
        const std::int64_t value = group[2 * i + 1];
        rt::HashedMapEntries::Entry *entry = storage->hashedEntries.findMatching(
            hashes[i], [word](const rt::HashedKey &key) { return key.kind() == rt::MapKeyKind::Int && key.word == word; });
        if (entry != nullptr) entry->value = rt::MapEntry::withIntKeyAndValue(keys[i], value);
        else
          storage->hashedEntries.insertAbsent(rt::intHashedKey(keys[i]), rt::MapEntry::withIntKeyAndValue(keys[i], value),
                                              hashes[i]);
      }
    }
  });
  // The key and value boxes the stores would have made.
  rt::pinRecentAllocationTimes(map, 2 * static_cast<std::uint64_t>(count));
}

void zolv_collections_Map_operator_index_eq(void *map, void *key, void *value) {
  if (maps::refuseNullStoreReceiver(map)) return;
  zolv_collections_Map_put(map, key, value);
}

void zolv_collections_Map__set(void *map, void *key, void *value) { zolv_collections_Map_put(map, key, value); }

void *zolv_collections_Map__get(void *map, void *key) {
  return rt::guardNative<void *>(nullptr, [&] {
    bool found = false;
    return maps::lookup(map, key, found);
  });
}

bool zolv_collections_Map_readForIndex(void *map, void *key, void **out) {
  // The out slot is written on every path: null unless the key is found.
  if (out != nullptr) *out = nullptr;
  return rt::guardNative<bool>(false, [&] {
    if (map == nullptr) {
      Zolv_raise(raised::NullException, "Cannot call Map.operator[]() on null");
      return false;
    }
    bool found = false;
    void *value = maps::lookup(map, key, found);
    // A null key reads as absent without an error; only put refuses it.
    if (!found && key != nullptr && Zolv_hasPendingError() == 0) rt::raiseKeyNotFound(key);
    if (out != nullptr) *out = value;
    return found;
  });
}

bool zolv_collections_Map_readIntForIndex(void *map, void *key, std::int64_t *out, std::int32_t code) {
  // The out slot is written on every path: 0 unless the key is found.
  if (out != nullptr) *out = 0;
  rt::MapEntry entry;
  if (!maps::findForIndex(map, key, entry)) return false;
  // A held Int is the number itself; any other value is read as generated
  // code reads an integer out of a boxed value.
  const std::int64_t number = maps::checkedEntryInteger(entry, code);
  if (out != nullptr) *out = number;
  return true;
}

bool zolv_collections_Map_readIntKeyed(void *map, std::int64_t key, std::int64_t *out, std::int32_t code) {
  // With an error pending an Int is not boxed: the read is that of a null key.
  if (Zolv_hasPendingError() != 0) return zolv_collections_Map_readIntForIndex(map, nullptr, out, code);
  if (out != nullptr) *out = 0;
  rt::MapEntry entry;
  if (!maps::findIntKeyedForIndex(map, key, entry)) return false;
  const std::int64_t number = maps::checkedEntryInteger(entry, code);
  if (out != nullptr) *out = number;
  return true;
}

void *zolv_collections_Map_operator_index(void *map, void *key) {
  void *value = nullptr;
  zolv_collections_Map_readForIndex(map, key, &value);
  return value;
}

bool zolv_collections_Map_tryGet(void *map, void *key, void **out) {
  // The out slot is written on every path: null unless the key is found.
  if (out != nullptr) *out = nullptr;
  return rt::guardNative<bool>(false, [&] {
    bool found = false;
    void *value = maps::lookup(map, key, found);
    if (out != nullptr) *out = found ? value : nullptr;
    return found;
  });
}

bool zolv_collections_Map_tryGetInt(void *map, void *key, std::int64_t *out, std::int32_t code) {
  // The out slot is written on every path: 0 unless the key is found.
  if (out != nullptr) *out = 0;
  rt::MapEntry entry;
  if (!maps::findForGet(map, key, entry)) return false;
  // Read as the indexed read does: a text or another object stored through
  // a view of the map as holding Objects is refused, never read as 0.
  const std::int64_t number = maps::checkedEntryInteger(entry, code);
  if (out != nullptr) *out = number;
  return true;
}

std::int32_t zolv_collections_Map_tryGetOrDefer(void *map, void *key, void **out) {
  // The out slot is written on every path: null unless the key is found.
  if (out != nullptr) *out = nullptr;
  return rt::guardNative<std::int32_t>(0, [&]() -> std::int32_t {
    if (map == nullptr || key == nullptr) return 0;
    if (rt::mapStorageOf(map)->extended != 0) return 2;
    void *value = nullptr;
    if (!rt::findMapValue(map, key, value)) return 0;
    if (out != nullptr) *out = value;
    return 1;
  });
}

std::int32_t zolv_collections_Map_tryGetIntOrDefer(void *map, void *key, std::int64_t *out, std::int32_t code) {
  // The out slot is written on every path: 0 unless the key is found.
  if (out != nullptr) *out = 0;
  rt::MapEntry entry;
  const std::int32_t answer = rt::guardNative<std::int32_t>(0, [&]() -> std::int32_t {
    if (map == nullptr || key == nullptr) return 0;
    rt::MapStorage *storage = maps::readableStorageOf(map);
    if (storage != nullptr && storage->extended != 0) return 2;
    return rt::findMapEntry(storage, key, entry) ? 1 : 0;
  });
  if (answer != 1) return answer;
  // Read as the indexed read does (zolv_collections_Map_tryGetInt).
  const std::int64_t number = maps::checkedEntryInteger(entry, code);
  if (out != nullptr) *out = number;
  return 1;
}

bool zolv_collections_Map_operator_in(void *map, void *key) {
  if (key == nullptr) return false;
  // A small word or a runtime string key of a hashed map: one probe
  // without a key record.
  if (map != nullptr && !rt::isRuntimeObject(key)) {
    const int answer = rt::guardNative<int>(-1, [&] {
      rt::MapStorage *storage = rt::mapStorageOf(map);
      if (storage->hashed == 0) return -1;
      std::unique_lock<std::mutex> lock = rt::lockMapStorage(storage);
      return rt::findRawHashedMapEntryByHash(*storage, key) != nullptr ? 1 : 0;
    });
    if (answer >= 0) return answer == 1;
  }
  return rt::onLockedKey<rt::MapStorageAccess>(
      map, key, false, [](rt::MapStorage *storage, const rt::MapKeyValue &record) {
        return rt::mapContainsKey(*storage, record);
      });
}

bool zolv_collections_Map_containsValue(void *map, void *value) {
  return rt::onLockedStorage<rt::MapStorageAccess, bool>(map, false, [&](rt::MapStorage *storage) -> bool {
    if (storage->hashed != 0) {
      for (const auto &entry : storage->hashedEntries)
        if (rt::collectionValuesEqual(value, entry.value.value())) return true;
      return false;
    }
    if (const rt::PackedMapEntries *packed = storage->packed) {
      for (std::uint64_t i = 0; i < packed->count; ++i)
        if (rt::collectionValuesEqual(value, packed->value(i))) return true;
      return false;
    }
    for (const auto &[key, entry] : storage->sortedEntries)
      if (rt::collectionValuesEqual(value, entry.value())) return true;
    return false;
  });
}

bool zolv_collections_Map_remove(void *map, void *key) {
  if (key == nullptr) return false;
  return rt::onLockedKey<rt::MapStorageAccess>(
      map, key, false, [&](rt::MapStorage *storage, const rt::MapKeyValue &record) {
        return rt::removeMapEntry(*storage, record, map);
      });
}

std::int64_t zolv_collections_Map_size(void *map) {
  return rt::onLockedStorage<rt::MapStorageAccess, std::int64_t>(map, 0, [&](rt::MapStorage *storage) -> std::int64_t {
    return static_cast<std::int64_t>(storage->size());
  });
}

void zolv_collections_Map_clear(void *map) {
  rt::onLockedStorageVoid<rt::MapStorageAccess>(map, [&](rt::MapStorage *storage) {
    rt::hashClear(storage->hashedEntries);
    rt::clearSortedMapEntries(*storage);
    storage->keyTypeName = nullptr;
    storage->valueTypeName = nullptr;
    Zolv_setField_i64(map, "size", 0);
  });
}

void zolv_collections_Map_reserve(void *map, std::int64_t count) {
  if (map == nullptr || count <= 0) return;
  rt::guardNativeVoid([&] {
    rt::MapStorage *storage = rt::mapStorageOf(map);
    if (storage->hashed == 0) return;
    std::unique_lock<std::mutex> lock = rt::lockMapStorage(storage);
    storage->hashedEntries.reserve(static_cast<std::uint64_t>(count));
  });
}

void *zolv_collections_Map_keys(void *map) {
  return maps::entryPartList(map, true);
}

void *zolv_collections_Map_values(void *map) {
  return maps::entryPartList(map, false);
}

void *zolv_collections_Map_items(void *map) {
  if (map == nullptr) return nullptr;
  return rt::guardNative<void *>(nullptr, [&]() -> void * {
    rt::MapStorage *storage = rt::mapStorageOf(map);
    const auto entries = rt::mapStorageEntries(storage);
    std::string keyType;
    std::string valueType;
    {
      std::unique_lock<std::mutex> lock = rt::lockMapStorage(storage);
      keyType = maps::itemKeyTypeName(map, *storage);
      valueType = storage->valueTypeName != nullptr ? *storage->valueTypeName : std::string("Object");
    }
    // Each entry's key and value once as runtime values: a held Int is
    // boxed here, not again for the tuple.
    rt::CollectedValueVector keys;
    rt::CollectedValueVector values;
    rt::gcPointerVectorReserve(keys, entries.size());
    rt::gcPointerVectorReserve(values, entries.size());
    for (const rt::MapEntry &entry : entries) {
      keys.push_back(entry.key());
      values.push_back(entry.value());
    }
    if (!entries.empty()) {
      const std::string first = maps::itemValueTypeName(values.front());
      bool same = true;
      for (void *value : values) {
        if (maps::itemValueTypeName(value) == first) continue;
        same = false;
        break;
      }
      if (same) valueType = first;
    }
    const std::string tupleClass = "Tuple<" + keyType + "," + valueType + ">";
    rt::CollectedValueVector tuples;
    rt::gcPointerVectorReserve(tuples, entries.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
      void *tuple = Zolv_allocObject(tupleClass.c_str());
      if (tuple == nullptr) return nullptr;
      Zolv_setField_ptr(tuple, "_0", keys[i]);
      Zolv_setField_ptr(tuple, "_1", values[i]);
      Zolv_setField_i64(tuple, "size", 2);
      tuples.push_back(tuple);
    }
    return maps::immutableListOf(tuples);
  });
}

} // extern "C"
