// Runtime objects: every language object is one RuntimeObject, a fixed
// 32-byte record in scanned collected memory that starts with a 32-bit tag,
// carries its class (the class name and registry type id, as one number of
// the table of object classes), in one word the inline payload of the
// primitive value classes or the list or array storage of other objects, and
// a pointer to the side records that only some objects need (field map,
// NDArray data, map and set storages). The slots of its declared fields
// follow it in its block (ObjectFields.h).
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

#include <atomic>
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

// The bytes 0x31 0xC1 0x4F 0xFF from the record's first: 0xC1 and 0xFF are
// in no UTF-8 text, and the first byte is odd, so no 16-byte aligned
// address (a free block's link) starts with it.
inline constexpr std::uint32_t kRuntimeObjectTag = 0xFF4FC131u;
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
  std::uint32_t tag;
  // The object's class (objectClassById) in the low 24 bits, its flags
  // (kObjectFlag...) in the top 8; read and written whole, atomically
  // (objectClassId, setObjectTypeId, setObjectFlags).
  std::uint32_t classWord;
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
  // The address of the records only NDArrays, maps, sets, objects with
  // undeclared fields and a few storages need in the low 56 bits (null until
  // one of them is attached: sideRecordsOf), and in the top byte (the
  // record's last) the number of the object's fixed slots written so far
  // (ObjectFields.h, fixedWritesOf). Only objects with fixed slots, always
  // in blocks the collector marks with its own procedure (GcFront.cpp),
  // ever count a write: the word of any other object is a plain pointer.
  std::uint64_t sideWord;

  // The interned class name (null: none) and the type id (0 until known),
  // of the object's class (objectClassOf).
  InternedName className() const;
  std::int32_t typeId() const;
};
static_assert(sizeof(RuntimeObject) == 32, "RuntimeObject is a 32-byte record");

// The object classes: each distinct pair of a class name and a type id that
// objects have is given a number (1 up; 0 is no name and type id 0), which
// stays the pair's for the life of the process. The table only grows, in
// chunks that are never moved nor freed: a reader needs no lock.
struct ObjectClass {
  InternedName className; // null: none
  std::int32_t typeId;    // 0: none known
};
namespace object_detail {
inline constexpr std::uint32_t kClassIdBits = 24;
inline constexpr std::uint32_t kClassIdMask = (std::uint32_t{1} << kClassIdBits) - 1;
inline constexpr std::uint32_t kClassChunkBits = 12;
inline constexpr std::uint32_t kClassChunkEntries = std::uint32_t{1} << kClassChunkBits;
extern std::atomic<const ObjectClass *> objectClassChunks[std::size_t{1} << (kClassIdBits - kClassChunkBits)];
inline constexpr std::uint64_t kSideAddressMask = (std::uint64_t{1} << 56) - 1;
inline constexpr std::size_t kFixedWritesByte = 7; // of the side word
} // namespace object_detail
inline const ObjectClass &objectClassById(std::uint32_t id) {
  const ObjectClass *chunk =
      object_detail::objectClassChunks[id >> object_detail::kClassChunkBits].load(std::memory_order_acquire);
  return chunk[id & (object_detail::kClassChunkEntries - 1)];
}
// The number of the pair, given on first use. Throws std::bad_alloc when
// there is no room (no memory, or every number taken).
std::uint32_t objectClassIdOf(InternedName className, std::int32_t typeId);

// Flags of the class word.
inline constexpr std::uint32_t kObjectFlagFinalizerRegistered = std::uint32_t{1} << 24;
inline constexpr std::uint32_t kObjectFlagNDArrayTypeTested = std::uint32_t{1} << 25;
inline constexpr std::uint32_t kObjectFlagNDArrayIsDouble = std::uint32_t{1} << 26;
inline constexpr std::uint32_t kObjectFlagMask = ~object_detail::kClassIdMask;

inline std::uint32_t objectClassWord(const RuntimeObject *object) {
  return __atomic_load_n(&object->classWord, __ATOMIC_RELAXED);
}
inline std::uint32_t objectClassId(const RuntimeObject *object) {
  return objectClassWord(object) & object_detail::kClassIdMask;
}
inline const ObjectClass &objectClassOf(const RuntimeObject *object) { return objectClassById(objectClassId(object)); }
inline InternedName RuntimeObject::className() const { return objectClassOf(this).className; }
inline std::int32_t RuntimeObject::typeId() const { return objectClassOf(this).typeId; }
inline bool objectHasFlag(const RuntimeObject *object, std::uint32_t flag) { return (objectClassWord(object) & flag) != 0; }
// Sets the flags of `mask` to those of `values`, the class kept.
inline void setObjectFlags(RuntimeObject *object, std::uint32_t mask, std::uint32_t values) {
  std::uint32_t word = objectClassWord(object);
  const std::uint32_t flags = mask & kObjectFlagMask;
  while (!__atomic_compare_exchange_n(&object->classWord, &word, (word & ~flags) | (values & flags), true,
                                      __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {
  }
}
// The class of an object being made, before anyone else sees it: its flags
// cleared.
inline void setNewObjectClass(RuntimeObject *object, std::uint32_t classId) { object->classWord = classId; }
// Gives the object the type id, its class name kept. Throws std::bad_alloc
// when the pair gets no number.
void setObjectTypeId(RuntimeObject *object, std::int32_t typeId);
// The same when there is no room: the object keeps its type id (a type id
// found later is only remembered, never required).
void rememberObjectTypeId(RuntimeObject *object, std::int32_t typeId) noexcept;

// The count of the object's fixed slots written so far (ObjectFields.h).
inline std::uint8_t fixedWritesOf(const RuntimeObject *object) {
  return __atomic_load_n(reinterpret_cast<const std::uint8_t *>(&object->sideWord) + object_detail::kFixedWritesByte,
                         __ATOMIC_RELAXED);
}
inline void setFixedWrites(RuntimeObject *object, std::uint8_t count) {
  __atomic_store_n(reinterpret_cast<std::uint8_t *>(&object->sideWord) + object_detail::kFixedWritesByte, count,
                   __ATOMIC_RELAXED);
}
// The side records' address alone (null: none yet).
inline ObjectSideRecords *sideRecordsAddress(const RuntimeObject *object) {
  return reinterpret_cast<ObjectSideRecords *>(__atomic_load_n(&object->sideWord, __ATOMIC_ACQUIRE) &
                                               object_detail::kSideAddressMask);
}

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
  if (*static_cast<const std::uint32_t *>(value) != kRuntimeObjectTag) return false;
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
  const ObjectSideRecords *side = sideRecordsAddress(object);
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
inline const std::string &classNameText(const RuntimeObject *object) { return internedNameText(object->className()); }

// Writes the tag and clears every other field of a freshly allocated record.
void initializeRuntimeObjectHeader(RuntimeObject *object);
// Publishes side records made for an object that has none yet, in the
// object's own block or made by the caller: false when it has some already.
bool publishSideRecords(RuntimeObject *object, ObjectSideRecords *side);

// The object's finaliser (CollectionStorages.cpp): releases its native
// records. Registered at most once per object.
void releaseObjectNativeRecords(void *object, void *clientData);
void ensureObjectFinalizer(RuntimeObject *object);

// The object's type name as Zolv_objectTypeName gives it, as a new text.
std::string objectTypeNameText(const void *value);
// The simple name of objectTypeNameText (after the last '.' before the first '<').
std::string objectSimpleTypeName(const void *value);

} // namespace zolv::runtime
