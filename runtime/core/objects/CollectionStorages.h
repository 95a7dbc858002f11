// Native collection storages: the records that built-in collection objects
// keep their elements in (ListStorage, ArrayStorage, MapStorage, SetStorage),
// their element-kind codes, how a storage is found or created for an object,
// how it is locked and how it is released when its object dies.
//
// Memory: storages, container nodes, bucket arrays and grown slot buffers
// live in scanned collected memory, so the values they hold stay reachable
// through the object; grown scalar buffers and the views are pointer-free.
// Heap texts (map keys, an array's element type name) are released by the
// object's finaliser. A storage mutex lives in pointer-free collected memory.
//
// Locks: one creation mutex per storage kind (list, array and set creators
// take theirs once runtime threads have started; the map creator always), then
// a synchronised storage's own mutex; never in the other order. The finaliser
// takes no lock.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/GcAllocators.h"
#include "runtime/core/objects/KeyedHashTable.h"
#include "runtime/core/objects/MapKeyValue.h"
#include "runtime/core/objects/RuntimeObject.h"

namespace zolv::runtime {

// Room inside a list or array record for its first unboxed elements. Kept
// small so a list object and its record stay one block of the collector's
// per-thread sizes; more elements grow into a buffer of their own.
inline constexpr std::uint64_t kScalarInlineBytes = 32;

// Unboxed elements packed back to back; kScalarInlineBytes inline bytes.
struct ScalarBuffer {
  unsigned char inlineArea[kScalarInlineBytes];
  unsigned char *data;
  std::uint64_t count;
  std::uint64_t capacity;
  std::uint64_t elementSize;
  void initialize();
  void reset(std::uint64_t newElementSize);
};

template <std::size_t N> struct WordBuffer {
  std::uint64_t inlineWords[N];
  std::uint64_t *data;
  std::uint64_t count;
  std::uint64_t capacity;
  void initialize() {
    for (std::uint64_t &word : inlineWords) word = 0;
    data = inlineWords;
    count = 0;
    capacity = N;
  }
};
using SlotBuffer = WordBuffer<4>;

// The two staging views of the raw-buffer protocol (64-bit integers and
// doubles written by compiled code before a commit). Few lists are ever
// filled that way, so the views live in a record of their own, made on the
// first staged write; a list that has none holds no staged elements.
struct StagingBuffer {
  std::uint64_t *data;
  std::uint64_t count;
  std::uint64_t capacity;
};
struct StagingViews {
  StagingBuffer integers;
  StagingBuffer doubles;
};

struct ValueBuffers {
  ScalarBuffer scalars;
  SlotBuffer slots;
  StagingViews *staging; // null until the first staged write
  void initialize();
  // Forgets what either view holds (their room is kept).
  void dropStaged() {
    if (staging == nullptr) return;
    staging->integers.count = 0;
    staging->doubles.count = 0;
  }
  // The views, made when missing. Throws std::bad_alloc when the collector
  // has no memory.
  StagingViews &stagingViews();
};

struct ListNode {
  ListNode *next;
  ListNode *previous;
  void *value;
};

struct ListStorage {
  void *owner;
  std::uint8_t ownerLinked;
  std::uint8_t synchronised;
  std::uint8_t linked;
  std::uint8_t scalarKind;
  InternedName elementTypeName;
  InternedName scalarTypeName;
  ValueBuffers buffers;
  ListNode *sentinel;
  std::uint64_t ringCount;
  std::mutex *mutex;

  // Element count: scalars when the kind is not 0, else ring, else slots.
  std::uint64_t size() const;
  // The caller holds the storage's lock when it has one.
  void clear();
  void copyTo(std::vector<void *, RootedAllocator<void *>> &out) const;
  void assign(const void *const *values, std::uint64_t count);
  void pushBack(void *value);
  // Every element as a runtime value, scalars boxed, in order (the caller
  // holds the lock when there is one).
  RootedValueVector snapshotBoxed() const;
};

struct ArrayStorage {
  void *owner;
  std::uint8_t ownerLinked;
  std::uint8_t synchronised;
  CollectedText elementTypeName;
  std::uint8_t elementKind;
  ValueBuffers buffers;
  std::mutex *mutex;

  // Slot count for element kind 11, else scalar count.
  std::uint64_t size() const;
  // Element i as a runtime value (scalars boxed).
  void *boxedElementAt(std::uint64_t index) const;
  // Every element boxed, under the storage's mutex when synchronised.
  RootedValueVector snapshotBoxed();
  // Empties every buffer and zeroes the used slots (the caller holds the lock).
  void clear();
  // Becomes a copy of another storage: element type name, kind, then slots or scalars.
  void assignFrom(const ArrayStorage &source);
};

// What a map holds under a key record: the key as the script gave it and
// the value. The typed natives of generated code hold an Int key or value as
// its number, without a box; a flag per half tells such a number from a
// runtime value, so a null value never reads as 0. key() and value() give
// runtime values and box a held number on demand (Zolv_boxInt, as generated
// code boxes an Int); every reader of a stored key or value goes through
// them, or through intValue() where an Int's number is all it needs.
class MapEntry {
public:
  MapEntry() = default;
  MapEntry(void *key, void *value) : key_(key), value_(value) {}
  // A runtime key with a value held as an Int's number.
  static MapEntry withIntValue(void *key, std::int64_t number) {
    MapEntry entry(key, nullptr);
    entry.value_ = numberWord(number);
    entry.flags_ = kValueIsInt;
    return entry;
  }
  // An Int key and an Int value, both held as numbers.
  static MapEntry withIntKeyAndValue(std::int64_t key, std::int64_t number) {
    MapEntry entry = withIntValue(nullptr, number);
    entry.key_ = numberWord(key);
    entry.flags_ |= kKeyIsInt;
    return entry;
  }

  // The key as a runtime value (a held Int number boxed).
  void *key() const { return (flags_ & kKeyIsInt) != 0 ? boxNumber(key_) : key_; }
  // The value as a runtime value (a held Int number boxed).
  void *value() const { return (flags_ & kValueIsInt) != 0 ? boxNumber(value_) : value_; }
  // The runtime key the entry was stored with; null for a key held as a
  // number (its hashed key record says all there is).
  const void *sourceKey() const { return (flags_ & kKeyIsInt) != 0 ? nullptr : key_; }
  // Whether the value is held as an Int's number (not a runtime value).
  bool holdsIntValue() const { return (flags_ & kValueIsInt) != 0; }
  // The value's number when it is held as one; false for a runtime value.
  bool heldIntValue(std::int64_t &number) const {
    if ((flags_ & kValueIsInt) == 0) return false;
    number = static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(value_));
    return true;
  }
  // Replaces the value by a runtime value or by an Int's number.
  void setValue(void *value) {
    value_ = value;
    flags_ &= static_cast<std::uint8_t>(~kValueIsInt);
  }
  void setIntValue(std::int64_t number) {
    value_ = numberWord(number);
    flags_ |= kValueIsInt;
  }

private:
  static constexpr std::uint8_t kKeyIsInt = 1;
  static constexpr std::uint8_t kValueIsInt = 2;
  static void *numberWord(std::int64_t number) {
    return reinterpret_cast<void *>(static_cast<std::uintptr_t>(number));
  }
  static void *boxNumber(void *word);

  void *key_ = nullptr;
  void *value_ = nullptr;
  std::uint8_t flags_ = 0;
};
// The entry stored under a key in a map object, copied under its mutex when
// synchronised (findMapValue's lookup, for readers that take a held Int's
// number without a box); false as findMapValue answers false.
bool findMapEntry(void *map, const void *key, MapEntry &entry);
// The same in a map's storage already found (null: none).
bool findMapEntry(MapStorage *storage, const void *key, MapEntry &entry);

using SortedMapEntries = std::map<MapKeyValue, MapEntry, MapKeyValueLessFn,
                                  CollectedAllocator<std::pair<const MapKeyValue, MapEntry>>>;
using HashedMapEntries = KeyedHashTable<MapEntry>;
using HashedSetElements = KeyedHashTable<void *>;

// The entries of a sorted map built whole (a parsed JSON object): runtime
// string keys, distinct, in ascending byte order, each with its value, in
// the block of their storage. They stand for the map's sorted entries until
// the first change moves them into the tree (unpackSortedMapEntries).
struct PackedMapEntries {
  std::uint64_t count;
  void *words[2];  // 2 * count: each key, then its value
  void *key(std::uint64_t i) const { return words[2 * i]; }
  void *value(std::uint64_t i) const { return words[2 * i + 1]; }
  MapEntry entry(std::uint64_t i) const { return MapEntry(key(i), value(i)); }
};

struct MapStorage {
  void *owner;
  std::uint8_t ownerLinked;
  std::uint8_t hashed;
  std::uint8_t synchronised;
  // The object's class is a program's class extending the map, which may
  // declare its own lookup (_tryGet): the deferring natives leave those
  // lookups to compiled code.
  std::uint8_t extended;
  InternedName keyTypeName;
  InternedName valueTypeName;
  SortedMapEntries sortedEntries;
  HashedMapEntries hashedEntries;
  std::mutex *mutex;
  // Null unless the map was built whole and is unchanged since; the tree is
  // empty while it is not null.
  PackedMapEntries *packed;

  MapStorage();
  std::uint64_t size() const {
    if (hashed != 0) return hashedEntries.size();
    return packed != nullptr ? packed->count : sortedEntries.size();
  }
};

// Gives a new sorted map object, which has no storage yet, one that holds
// `count` entries packed, made in one block with it: `pairs` holds each key,
// then its value; the keys are runtime strings, distinct and in ascending
// byte order. The caller records the type hints and writes the "size" field.
// Throws std::bad_alloc when the collector has no memory.
MapStorage *attachPackedMapStorage(void *map, void *const *pairs, std::uint64_t count);
// Moves packed entries into the sorted tree, as puts in key order would store
// them (the caller holds the lock of a synchronised storage); nothing when
// there are none. Every change of a sorted map's entries comes first.
void unpackSortedMapEntries(MapStorage &storage, void *map);
// The packed entry under a key record; false when absent (a key that is not
// a text is never one).
bool findPackedMapEntry(const MapStorage &storage, const MapKeyValue &key, MapEntry &entry);
// Empties the sorted entries, packed or in the tree.
void clearSortedMapEntries(MapStorage &storage);

// A set entry of an Int element holds no box: its key record holds the
// number, and a reader gets a box made from it (setElementValue). Every
// other element, null included, is the value the script added; a small raw
// Int word, which needs no box, is kept as it is.
struct SetStorage {
  void *owner;
  std::uint8_t ownerLinked;
  std::uint8_t synchronised;
  HashedSetElements elements;
  std::mutex *mutex;

  SetStorage();
  std::uint64_t size() const { return elements.size(); }
};

// The storage of an unsynchronised, unlinked list whose elements are packed
// Int values; null for any other value (null, not a list, another form). Read
// without the list's lock, as every unsynchronised list is.
const ListStorage *packedIntListStorage(const void *list);
// Its element count; -1 for any other value.
inline std::int64_t packedIntListSize(const void *list) {
  const ListStorage *storage = packedIntListStorage(list);
  return storage == nullptr ? -1 : static_cast<std::int64_t>(storage->buffers.scalars.count);
}

// Element-kind codes: the scalar kind of a list and the element kind of an array.
std::uint8_t scalarKindOfTypeName(std::string_view typeName);
std::uint64_t scalarKindByteSize(std::uint8_t kind);
std::uint8_t elementKindOfTypeName(std::string_view typeName);
std::uint64_t elementKindByteSize(std::uint8_t kind);
bool isFloatingElementKind(std::uint8_t kind);
inline constexpr std::uint8_t kValueElementKind = 11;

// Simple name of the first generic argument of a collection type, or "Object".
std::string elementTypeNameOf(std::string_view typeName);
std::vector<std::string> splitElementTypeArguments(std::string_view text);

// The object's storage, created on first use; null receivers share one
// storage per kind through the side tables.
ListStorage *listStorageOf(void *object);
ArrayStorage *arrayStorageOf(void *object);
MapStorage *mapStorageOf(void *object);
SetStorage *setStorageOf(void *object);

// The held mutex of a synchronised storage, or an empty lock.
std::unique_lock<std::mutex> lockListStorage(ListStorage *storage);
std::unique_lock<std::mutex> lockArrayStorage(ArrayStorage *storage);
// Inline: every map native takes it, and an unsynchronised map has no lock.
inline std::unique_lock<std::mutex> lockMapStorage(MapStorage *storage) {
  if (storage == nullptr || storage->synchronised == 0 || storage->mutex == nullptr) return {};
  return std::unique_lock<std::mutex>(*storage->mutex);
}
std::unique_lock<std::mutex> lockSetStorage(SetStorage *storage);
std::mutex *newStorageMutex();

// A new ArrayList or ArrayListSync object with its storage in one block.
void *newArrayListObject(bool synchronised, ListStorage **storageOut, bool pin);

// Gives an object of a synchronised class its storage, mutex and finaliser.
void attachSynchronisedStorage(RuntimeObject *object, SyncStorageKind kind, InternedName elementType);

void ensurePointerStorageCapacity(SlotBuffer &slots, std::uint64_t minimumCount);
void ensureScalarStorageCapacity(ScalarBuffer &scalars, std::uint64_t minimumCount);
void copyScalarStorage(ScalarBuffer &destination, const ScalarBuffer &source);
void assignWords(SlotBuffer &slots, const void *const *values, std::uint64_t count);

// What a set entry keeps of an element whose key record is `key`: nothing
// for an Int box, else the element.
inline void *storedSetValue(void *value, const MapKeyValue &key) {
  std::int64_t number = 0;
  return key.kind == MapKeyKind::Int && intBoxValue(value, number) ? nullptr : value;
}
// The element a set entry stands for: the value kept, or an Int box of its
// key's number when it keeps none. Every reader of a set element goes
// through here. Null when a box cannot be allocated (its error pending).
inline void *setElementValue(const HashedSetElements::Entry &entry) {
  if (entry.value != nullptr || entry.key.kind() != MapKeyKind::Int) return entry.value;
  return Zolv_boxInt(static_cast<std::int64_t>(entry.key.word));
}
// (key, value) pairs in container order, under the storage's mutex when synchronised.
std::vector<MapEntry, RootedAllocator<MapEntry>> mapStorageEntries(MapStorage *storage);
// Element values, under the set's mutex when synchronised.
RootedValueVector setStorageElements(SetStorage *storage);
void clearTreeMapNodes(SortedMapEntries &entries);
void hashClear(HashedMapEntries &entries);
// The entry of a hashed map storage (the caller holds its lock) under a key
// that is a small raw value or a runtime string, found without a key
// record: the entry last found or inserted first, then by the key's hash,
// which is left in `hash` with the text's byte length in `length` (both 0
// when the first check answered). Null when the key is absent or the
// storage is not hashed.
HashedMapEntries::Entry *findRawHashedMapEntry(MapStorage &storage, const void *key, std::uint64_t &hash,
                                               std::uint64_t &length);
HashedMapEntries::Entry *findRawHashedMapEntry(MapStorage &storage, const void *key, std::uint64_t &hash);
// The same by the key's hash alone, without the first check: for a test of
// a key (`in`), which seldom asks for the entry just used.
HashedMapEntries::Entry *findRawHashedMapEntryByHash(MapStorage &storage, const void *key);
void hashClear(HashedSetElements &elements);
// Called before a key record is stored in a sorted map object `owner`: a
// key whose text lives on the heap (beyond the string's own inline room)
// makes the owner's finaliser release it. Hashed maps and sets hold their
// keys in collected memory and need none.
void registerOwnerFinalizer(void *owner);
inline void registerKeyTextFinalizer(void *owner, const MapKeyValue &key) {
  if (key.text.capacity() > std::string().capacity()) registerOwnerFinalizer(owner);
}

// A growable vector of runtime values in collected memory.
void gcPointerVectorReserve(CollectedValueVector &vector, std::uint64_t count);
void gcPointerVectorPushBack(CollectedValueVector &vector, void *value);

// Element i of a list read as a 64-bit integer (scalars by their kind, boxed
// numbers by their payload); false when there is no such element. The caller
// holds `runtimeObjectMutex` once runtime threads have started.
bool listElementAsInteger(const ListStorage &storage, std::uint64_t index, std::int64_t &out);

// The element count of the first storage of a value ("size" of the field
// natives): the object's own storages, else the side tables. False when none.
bool storageElementCount(const void *value, std::int64_t &count);

} // namespace zolv::runtime
