// Runtime objects: every language object is one RuntimeObject, a fixed
// 48-byte record in scanned collected memory that starts with a 64-bit tag,
// carries in one word the inline payload of the primitive value classes or
// the list or array storage of other objects, the registry type id and
// interned class name, and a pointer to the side records that only some
// objects need (field map, NDArray data, map and set storages). The slots of
// its declared fields follow it in its block (ObjectFields.h).
//
// A runtime value is null, a small raw value (at or below 0x10000, never
// dereferenced), a runtime string or a RuntimeObject. The tag alone does not
// tell an object: a text may begin with the same bytes. isRuntimeObject also
// requires the start of a scanned collector block of at least the record's
// size; strings live in pointer-free blocks or outside the collected heap.
//
// Per-thread state here: the allocation class cache (128 entries, valid for
// one registry generation) and the table of blocks known to be objects (512
// slots, valid for one collector epoch). Zolv_objectTypeName answers with
// interned texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/core/objects/GcFront.h"
#include "runtime/core/objects/RuntimeStrings.h"

extern "C" {
void *Zolv_allocObject(const char *className);
// Zolv_allocObject for a construction site of compiled code: `site` is the
// site's own word, which keeps the interned class name once found, so later
// objects of the site are made without reading the name's text. The word
// lives as long as the code and its name constant do.
void *Zolv_allocObjectAtSite(const char *className, void **site);
// The distances in bytes from a thread's thread pointer to its object block
// lists, its ring of recent allocations and its table of known objects, the
// same in every thread: construction sites of compiled code make objects with
// them (compiler/base/AllocationSiteLayout.h). Set before main runs.
extern const std::int64_t Zolv_siteAllocationOffsets[3];
const char *Zolv_objectTypeName(const void *value);
}

namespace zolv::runtime {

struct FieldMap;
struct NDArrayRecord;
struct NDArrayDoubleCache;
struct MapStorage;
struct ListStorage;
struct ArrayStorage;
struct SetStorage;

// "ZOLVOBJ1" read as one integer with 'Z' as the most significant byte.
inline constexpr std::uint64_t kRuntimeObjectTag = 0x5A4F4C564F424A31ULL;
inline constexpr std::uintptr_t kLargestRawValue = 0x10000;

enum class PrimitiveKind : std::uint8_t { None = 0, Integer = 1, Floating = 2, Boolean = 3 };
// What the storage word of an object that is no box holds.
enum class RecordStorageKind : std::uint8_t { None = 0, List = 1, Array = 2 };

// The native records of the objects that need them, in a block of their own
// (collected memory, scanned) that the object gets with the first of them.
// The field map holds the fields no declaration of the object's class names
// (ObjectFields.h); null until the first of them is written. The list and
// array storages here are those the record's word cannot hold: one of a box
// (its word is its payload) and the second kind of storage of an object.
struct ObjectSideRecords {
  FieldMap *fields;
  ListStorage *listStorage;
  ArrayStorage *arrayStorage;
  NDArrayRecord *ndarray;
  NDArrayDoubleCache *ndarrayCache;
  NDArrayDoubleCache *ndarrayViewCache;
  MapStorage *mapStorage;
  SetStorage *setStorage;
};

struct RuntimeObject {
  std::uint64_t tag;
  // Fixed when the object is made: a box's payload word is never a pointer,
  // any other object's always is one or null.
  PrimitiveKind primitiveKind;
  // What `storage` holds, a RecordStorageKind: set once, after the word
  // (listStorageIn).
  std::uint8_t storageKind;
  // The bytes of the declared fields' slots that follow the record in its
  // own block (ObjectFields.h); zero when there are none.
  std::uint16_t fixedFieldBytes;
  // The hash of the fixed slots' names in order (ObjectFieldLayout.h); zero
  // when there are none.
  std::uint32_t fixedLayoutHash;
  // One word: of a number or Boolean box (primitiveKind not None) the Int
  // (a Boolean 0 or 1) or the Double, as primitiveKind says, never a
  // pointer; of any other object its list or array storage, as storageKind
  // says, or null. Read only the member the kinds name.
  union {
    std::int64_t intValue;
    double doubleValue;
    void *storage;
  };
  std::int32_t typeId;
  std::uint8_t finalizerRegistered;
  std::uint8_t ndarrayTypeTested;
  std::uint8_t ndarrayIsDouble;
  // The number of the object's fixed slots written so far (ObjectFields.h).
  std::uint8_t fixedWrites;
  InternedName className;
  // The records only NDArrays, maps, sets, objects with undeclared fields
  // and a few storages need (sideRecordsOf); null until one of them is
  // attached.
  ObjectSideRecords *side;
};
static_assert(sizeof(RuntimeObject) == 48, "RuntimeObject is a 48-byte record");

// Storage kinds that synchronised classes receive at allocation.
enum class SyncStorageKind : std::uint8_t {
  None = 0,
  ArrayListSync = 1,
  LinkedListSync = 2,
  ArraySync = 3,
  SortedMapSync = 4,
  HashMapSync = 5,
  HashSetSync = 6
};

// The full test: tag plus the start of a scanned block of the record's size.
// Each thread remembers the blocks it found to be objects, and the objects it
// allocated, in a small table indexed by address, for as long as no
// collection started and nothing was freed since (the epoch is unchanged): a
// block cannot change kind, size or start within one epoch, so an object
// met again is not looked up in the collector's headers again.
bool isVerifiedRuntimeObjectSlow(const void *value);
namespace object_detail {
inline constexpr std::size_t kVerifiedObjectSlots = 512;
struct VerifiedObjectSlot {
  const void *object;
  std::uint64_t epoch; // 0: never filled (the epoch counter starts at 1)
};
// In the static thread-local block (AllocationSiteLayout.h).
extern thread_local constinit VerifiedObjectSlot verifiedObjects [[gnu::tls_model("initial-exec")]][kVerifiedObjectSlots];
// Objects start on 16-byte boundaries; records that follow one another in a
// page fall into different slots, and so do records at one offset of
// neighbouring pages.
inline VerifiedObjectSlot &verifiedObjectSlotOf(const void *value) {
  const auto address = reinterpret_cast<std::uintptr_t>(value);
  return verifiedObjects[((address >> 4) ^ (address >> 12)) % kVerifiedObjectSlots];
}
// Remembers a block found to be an object, or just allocated as one, in the
// given epoch (read before the block was tested or allocated).
inline void rememberVerifiedObject(const void *value, std::uint64_t epoch) {
  VerifiedObjectSlot &slot = verifiedObjectSlotOf(value);
  slot.object = value;
  slot.epoch = epoch;
}
inline void rememberAllocatedObject(const void *value, std::uint64_t epoch) { rememberVerifiedObject(value, epoch); }
} // namespace object_detail
inline bool isVerifiedRuntimeObject(const void *value) {
  const object_detail::VerifiedObjectSlot &slot = object_detail::verifiedObjectSlotOf(value);
  if (slot.object == value && slot.epoch == gcEpoch()) return true;
  return isVerifiedRuntimeObjectSlow(value);
}

inline bool isRuntimeObject(const void *value) {
  const auto address = reinterpret_cast<std::uintptr_t>(value);
  if (address <= kLargestRawValue || (address & 7) != 0) return false;
  if (*static_cast<const std::uint64_t *>(value) != kRuntimeObjectTag) return false;
  return isVerifiedRuntimeObject(value);
}
inline bool isRuntimeObjectPointer(const void *value) { return isRuntimeObject(value); }
inline RuntimeObject *asRuntimeObject(const void *value) {
  return isRuntimeObject(value) ? static_cast<RuntimeObject *>(const_cast<void *>(value)) : nullptr;
}
// A non-null value at or below 0x10000: a small raw value, never an address.
inline bool isRawSmallValue(const void *value) {
  const auto address = reinterpret_cast<std::uintptr_t>(value);
  return address != 0 && address <= kLargestRawValue;
}
// A runtime string: above 0x10000 and not an object.
inline bool isRuntimeText(const void *value) {
  return reinterpret_cast<std::uintptr_t>(value) > kLargestRawValue && !isRuntimeObject(value);
}

// The object's side records; all of them null when it has none. Threads may
// read them while another attaches one: the block is published once,
// whole, by a release store.
inline const ObjectSideRecords &sideRecordsOf(const RuntimeObject *object) {
  static constexpr ObjectSideRecords kNone{};
  const ObjectSideRecords *side = __atomic_load_n(&object->side, __ATOMIC_ACQUIRE);
  return side != nullptr ? *side : kNone;
}
// The object's field map (ObjectFields.h); null while it has none.
inline FieldMap *existingFieldMap(const RuntimeObject *object) { return sideRecordsOf(object).fields; }

// The object's list or array storage; null while it has none. The record's
// word holds the first storage an object that is no box gets, published by
// the word and then its kind; the other storages are in the side records.
inline ListStorage *listStorageIn(const RuntimeObject *object) {
  if (__atomic_load_n(&object->storageKind, __ATOMIC_ACQUIRE) == static_cast<std::uint8_t>(RecordStorageKind::List))
    return static_cast<ListStorage *>(__atomic_load_n(&object->storage, __ATOMIC_RELAXED));
  return __atomic_load_n(&sideRecordsOf(object).listStorage, __ATOMIC_ACQUIRE);
}
inline ArrayStorage *arrayStorageIn(const RuntimeObject *object) {
  if (__atomic_load_n(&object->storageKind, __ATOMIC_ACQUIRE) == static_cast<std::uint8_t>(RecordStorageKind::Array))
    return static_cast<ArrayStorage *>(__atomic_load_n(&object->storage, __ATOMIC_RELAXED));
  return __atomic_load_n(&sideRecordsOf(object).arrayStorage, __ATOMIC_ACQUIRE);
}
// Attaches a storage the object does not have yet: in the record's word when
// the object is no box and the word is free, else in its side records.
// Readers may run at once; callers that may race attach under one lock per
// kind. Throws std::bad_alloc when the collector has no memory.
void attachListStorage(RuntimeObject *object, ListStorage *storage);
void attachArrayStorage(RuntimeObject *object, ArrayStorage *storage);
// The object's side records to write, made on first use. Throws
// std::bad_alloc when the collector has no memory.
ObjectSideRecords &sideRecordsFor(RuntimeObject *object);

// Zolv_allocObject for a class name already interned (null: no name).
void *allocObjectOfInternedName(InternedName className);

// PrimitiveKind of a class, decided by its simple name alone.
PrimitiveKind primitiveKindOfSimpleName(std::string_view simpleName);

// The class name text of an object ("" when it has none).
inline const std::string &classNameText(const RuntimeObject *object) { return internedNameText(object->className); }

// Writes the tag and clears every other field of a freshly allocated record.
void initializeRuntimeObjectHeader(RuntimeObject *object);

// The object's finaliser (CollectionStorages.cpp): releases its native
// records. Registered at most once per object.
void releaseObjectNativeRecords(void *object, void *clientData);
void ensureObjectFinalizer(RuntimeObject *object);

// The object's type name as Zolv_objectTypeName gives it, as a new text.
std::string objectTypeNameText(const void *value);
// The simple name of objectTypeNameText (after the last '.' before the first '<').
std::string objectSimpleTypeName(const void *value);

} // namespace zolv::runtime
