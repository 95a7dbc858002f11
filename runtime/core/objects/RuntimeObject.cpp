#include "runtime/core/objects/RuntimeObject.h"

#include <algorithm>
#include <cstddef>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <string_view>
#include <functional>
#include <unordered_map>
#include <vector>

#include "compiler/base/AllocationSiteLayout.h"
#include "compiler/base/ObjectFieldLayout.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/CollectionStorages.h"
#include "runtime/core/objects/CollectionTypeNames.h"
#include "runtime/core/objects/GcFront.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/TypeNames.h"
#include "runtime/core/objects/TypeRegistry.h"

namespace zolv::runtime {

namespace object_detail {

thread_local constinit VerifiedObjectSlot verifiedObjects [[gnu::tls_model("initial-exec")]][kVerifiedObjectSlots]{};

// The first chunk is static, so that class 0 (no name, type id 0), which a
// cleared record holds, is there before any class is numbered.
constinit ObjectClass firstObjectClasses[kClassChunkEntries]{};
constinit std::atomic<const ObjectClass *> objectClassChunks[std::size_t{1} << (kClassIdBits - kClassChunkBits)]{
    firstObjectClasses};

struct ObjectClassKey {
  InternedName className;
  std::int32_t typeId;
  bool operator==(const ObjectClassKey &) const = default;
};
struct ObjectClassKeyHash {
  std::size_t operator()(const ObjectClassKey &key) const noexcept {
    return std::hash<const void *>()(key.className) ^ (static_cast<std::size_t>(key.typeId) * 0x9E3779B97F4A7C15ULL);
  }
};
struct ObjectClassNumbers {
  std::mutex lock;
  std::unordered_map<ObjectClassKey, std::uint32_t, ObjectClassKeyHash> numbers;
  std::uint32_t next = 1;
};
ObjectClassNumbers &objectClassNumbers() {
  static auto *numbers = new ObjectClassNumbers; // never destroyed: threads may number classes at exit
  return *numbers;
}

// The last pair each thread numbered, for the runs of one class.
thread_local ObjectClassKey lastClassKey{nullptr, 0};
thread_local std::uint32_t lastClassId = 0;

struct AllocClassEntry {
  const std::string *key = nullptr;
  std::uint64_t generation = 0;
  std::int32_t typeId = 0;
  // The class of the name last made with the entry and the type id (a name
  // and its text's absence share the key).
  InternedName classIdName = nullptr;
  std::uint32_t classId = 0;
  PrimitiveKind primitiveKind = PrimitiveKind::None;
  SyncStorageKind storageKind = SyncStorageKind::None;
  InternedName elementType = nullptr;
  // The slots of the fields the class and its ancestors declare, copied into
  // each new object (ObjectFields.h); null when the class declares none (or
  // is a value or storage class).
  const FixedFieldLayout *fixedLayout = nullptr;
};
thread_local AllocClassEntry allocClassCache[128];

// What a construction site knows of its class, made on the site's first
// object and again after the type registry changed: the class's name, and
// for an object that fits the thread's block lists and needs no storage,
// the list and the image of its record and fixed slots (the first word the
// tag and the class word).
struct SiteClass {
  static constexpr std::uint32_t kNoList = ~std::uint32_t{0};
  InternedName className;
  // The registry generation the record is known to hold for; moved on in
  // place when the registry changed but the class did not.
  std::atomic<std::uint64_t> generation;
  std::uint32_t recordBytes;
  std::uint32_t list; // kNoList: every object is made by allocObjectOfInternedName
  std::uint64_t image[kObjectBlockLists * kObjectBlockStepBytes / sizeof(std::uint64_t)];
};
const SiteClass *siteClassOf(InternedName className, std::uint64_t generation);

// Construction sites of compiled code read the record and the thread's
// lists, ring and table at the offsets of AllocationSiteLayout.h.
namespace site_layout_checks {
namespace layout = zolv::allocation_site_layout;
static_assert(offsetof(SiteClass, generation) == layout::kRecordGenerationOffset);
static_assert(sizeof(std::atomic<std::uint64_t>) == sizeof(std::uint64_t));
static_assert(offsetof(SiteClass, recordBytes) == layout::kRecordBytesOffset && sizeof(SiteClass::recordBytes) == 4);
static_assert(offsetof(SiteClass, list) == layout::kRecordListOffset && sizeof(SiteClass::list) == 4);
static_assert(offsetof(SiteClass, image) == layout::kRecordImageOffset);
static_assert(offsetof(RuntimeObject, storage) == layout::kObjectStorageWordOffset &&
              offsetof(RuntimeObject, sideWord) == layout::kObjectSideWordOffset);
static_assert(kObjectBlockLists == layout::kListCount && SiteClass::kNoList >= layout::kListCount &&
              kObjectBlockStepBytes == layout::kListStepBytes);
static_assert(offsetof(gcfront_detail::BlockBatches, heads) == 0);
static_assert(offsetof(strings_detail::RecentAllocationRing, slots) == 0 &&
              offsetof(strings_detail::RecentAllocationRing, counter) == layout::kRecentRingCounterOffset);
static_assert(kRecentAllocationRingSize == layout::kRecentRingSlots);
static_assert(kVerifiedObjectSlots == layout::kKnownObjectSlots &&
              sizeof(VerifiedObjectSlot) == layout::kKnownObjectSlotBytes &&
              offsetof(VerifiedObjectSlot, object) == 0 &&
              offsetof(VerifiedObjectSlot, epoch) == layout::kKnownObjectEpochOffset);
static_assert(layout::kListHeadsEntry == 0 && layout::kRecentRingEntry == 1 && layout::kKnownObjectsEntry == 2 &&
              layout::kOffsetEntries == 3);
} // namespace site_layout_checks

// The interned class names of the texts generated code passes to
// Zolv_allocObject, keyed by the text's address. An entry is used only when
// the text still reads the same, so a reused address cannot give a wrong name.
struct AllocNameEntry {
  const char *text = nullptr;
  InternedName name = nullptr;
};
thread_local AllocNameEntry allocNameCache[32];

InternedName internAllocClassName(const char *className) {
  if (className == nullptr || className[0] == '\0') return nullptr;
  AllocNameEntry &entry = allocNameCache[(reinterpret_cast<std::uintptr_t>(className) / 8) % 32];
  if (entry.text == className && std::strcmp(className, entry.name->c_str()) == 0) return entry.name;
  const InternedName name = internName(className);
  entry = {className, name};
  return name;
}

// The fixed slots of a class: the classes from the root of its chain of
// superclasses down, each one's instance fields in byte order of their
// names, a name met again skipped (it keeps its slot, the lowest class
// declaring it fixes its kind); as many as the largest fixed region holds.
struct DeclaredSlots {
  std::vector<std::string> names;
  std::vector<std::uint8_t> kinds;
};
DeclaredSlots declaredFixedSlots(const std::string &className) {
  RegistryLock lock;
  std::vector<const RuntimeTypeRecord *> chain;
  for (const RuntimeTypeRecord *record = findRuntimeType(className); record != nullptr && chain.size() < 256;
       record = record->superName.empty() ? nullptr : findRuntimeType(record->superName)) {
    if (std::find(chain.begin(), chain.end(), record) != chain.end()) break;
    chain.push_back(record);
  }
  DeclaredSlots slots;
  constexpr std::size_t kLargestSlotCount = object_field_layout::kLargestSlotCount;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    std::vector<std::pair<std::string_view, std::uint8_t>> fields;
    for (const RuntimeFieldRecord &field : (*it)->fields)
      if ((field.flags & kDeclarationStaticFlag) == 0 && !field.name.empty())
        fields.emplace_back(field.name, field.slotKind);
    std::sort(fields.begin(), fields.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &[name, kind] : fields) {
      const auto met = std::find(slots.names.begin(), slots.names.end(), name);
      if (met != slots.names.end()) {
        slots.kinds[static_cast<std::size_t>(met - slots.names.begin())] = kind;
        continue;
      }
      if (slots.names.size() == kLargestSlotCount) return slots;
      slots.names.emplace_back(name);
      slots.kinds.push_back(kind);
    }
  }
  return slots;
}

std::int32_t typeIdOfClass(const std::string &className) {
  if (std::int32_t id = typeIdForName(className)) return id;
  RegistryLock lock;
  const RuntimeTypeRecord *record = findRuntimeType(className);
  return record == nullptr ? 0 : record->typeId;
}

void refillAllocClassEntry(AllocClassEntry &entry, const std::string *key, std::uint64_t generation,
                           const std::string &className) {
  entry = AllocClassEntry{key, generation};
  entry.typeId = typeIdOfClass(className);
  entry.classIdName = className.empty() ? nullptr : internName(className);
  entry.classId = objectClassIdOf(entry.classIdName, entry.typeId);
  entry.primitiveKind = primitiveKindOfSimpleName(runtimeSimpleTypeNameView(runtimeCanonicalTypeName(className)));
  entry.storageKind = static_cast<SyncStorageKind>(syncCollectionKind(className));
  if (entry.storageKind == SyncStorageKind::ArrayListSync || entry.storageKind == SyncStorageKind::LinkedListSync)
    entry.elementType = internName(elementTypeNameOf(className));
  if (entry.primitiveKind == PrimitiveKind::None && entry.storageKind == SyncStorageKind::None && !className.empty()) {
    const DeclaredSlots slots = declaredFixedSlots(className);
    entry.fixedLayout = fixedFieldLayoutFor(key, slots.names, slots.kinds);
  }
}

const SiteClass *siteClassOf(InternedName className, std::uint64_t generation) {
  // One record a class name, shared by every site of the name. A record is
  // never freed (a site on another thread may still read it): a registration
  // that leaves the class as it was moves the record's generation on, one
  // that changes it makes a new record.
  static std::mutex tableLock;
  static std::unordered_map<InternedName, SiteClass *> table;
  {
    const std::lock_guard<std::mutex> lock(tableLock);
    const auto found = table.find(className);
    if (found != table.end() && found->second->generation.load(std::memory_order_relaxed) == generation)
      return found->second;
  }
  // Filled outside the table's lock: the class's facts take the registry's.
  AllocClassEntry entry;
  const std::string *key = className != nullptr ? className : &sharedEmptyText();
  refillAllocClassEntry(entry, key, generation, *key);
  const FixedFieldLayout *layout = entry.fixedLayout;
  // In whole granules: a site's inline copy is of the block's size.
  const std::uint64_t recordBytes = (sizeof(RuntimeObject) + (layout == nullptr ? 0 : layout->bytes) + 15) / 16 * 16;
  const bool listed = entry.storageKind == SyncStorageKind::None && recordBytes <= kObjectBlockLists * kObjectBlockStepBytes;
  auto *made = new SiteClass{className, generation, static_cast<std::uint32_t>(recordBytes),
                             listed ? static_cast<std::uint32_t>(objectBlockListOf(recordBytes)) : SiteClass::kNoList, {}};
  // Only a listed record gets an image: a construction site that finds its
  // class's layout word in the image takes the record's size and list from
  // that word (AllocationSiteLayout.h), reading neither.
  if (listed) {
    // The record as allocObjectOfInternedName writes it, the tag left out.
    RuntimeObject record;
    std::memset(static_cast<void *>(&record), 0, sizeof(record));
    record.tag = kRuntimeObjectTag;
    setNewObjectClass(&record, objectClassIdOf(className, entry.typeId));
    if (layout != nullptr) {
      record.fixedFieldBytes = layout->bytes;
      record.fixedLayoutHash = layout->layoutHash;
    }
    record.primitiveKind = entry.primitiveKind;
    // The fixed slots are unset: their meta and value words zero.
    std::memcpy(static_cast<void *>(made->image), &record, sizeof(record));
  }
  const std::lock_guard<std::mutex> lock(tableLock);
  SiteClass *&slot = table[className];
  if (slot != nullptr && slot->recordBytes == made->recordBytes && slot->list == made->list &&
      std::memcmp(slot->image, made->image, sizeof(made->image)) == 0) {
    // The same class (or another thread made its record meanwhile).
    std::uint64_t known = slot->generation.load(std::memory_order_relaxed);
    while (known < generation &&
           !slot->generation.compare_exchange_weak(known, generation, std::memory_order_relaxed)) {
    }
    delete made;
    return slot;
  }
  // A record of a later generation stays: this one serves its caller only.
  if (slot == nullptr || slot->generation.load(std::memory_order_relaxed) < generation) slot = made;
  return made;
}

std::string typeNameOfObject(RuntimeObject *object) {
  const std::string &className = classNameText(object);
  if (className.find('<') != std::string::npos) return normalizeRuntimeTypeNameCached(className);
  // A typed list shows its element type.
  if (const ListStorage *list = listStorageIn(object); list != nullptr &&
      (className == "ArrayList" || className == "zolv.collections.ArrayList" || className == "ArrayListSync" ||
       className == "zolv.collections.ArrayListSync")) {
    const std::string base = genericSimpleTypeNameString(className);
    // One word, read without the storage's lock: the caller may hold it.
    const InternedName element =
        std::atomic_ref<InternedName>(const_cast<ListStorage *>(list)->elementTypeName).load(std::memory_order_relaxed);
    const std::string &elementType = internedNameText(element);
    if ((base == "ArrayList" || base == "ArrayListSync") && !elementType.empty() &&
        trimmedSimpleTypeName(elementType) != "Object")
      return normalizeRuntimeTypeNameCached(base + "<" + elementType + ">");
  }
  RegistryLock lock;
  const std::int32_t typeId = object->typeId();
  const RuntimeTypeRecord *record = typeId != 0 ? findRuntimeTypeById(typeId) : nullptr;
  if (record == nullptr && !className.empty()) record = findRuntimeTypeByName(className);
  if (record != nullptr && !record->fullName.empty()) {
    rememberObjectTypeId(object, record->typeId);
    return record->fullName;
  }
  return className.empty() ? std::string("Object") : className;
}

// An object of the site's class, null when the collector has no room.
void *allocObjectAtSite(const char *className, void **site);

} // namespace object_detail

std::uint32_t objectClassIdOf(InternedName className, std::int32_t typeId) {
  namespace od = object_detail;
  if (className == nullptr && typeId == 0) return 0;
  const od::ObjectClassKey key{className, typeId};
  if (od::lastClassId != 0 && od::lastClassKey == key) return od::lastClassId;
  od::ObjectClassNumbers &numbers = od::objectClassNumbers();
  const std::lock_guard<std::mutex> lock(numbers.lock);
  const auto found = numbers.numbers.find(key);
  std::uint32_t id = 0;
  if (found != numbers.numbers.end()) {
    id = found->second;
  } else {
    if (numbers.next > od::kClassIdMask) throw std::bad_alloc();
    id = numbers.next;
    std::atomic<const ObjectClass *> &chunkWord = od::objectClassChunks[id >> od::kClassChunkBits];
    auto *chunk = const_cast<ObjectClass *>(chunkWord.load(std::memory_order_relaxed));
    if (chunk == nullptr) {
      chunk = new ObjectClass[od::kClassChunkEntries]{}; // never freed: readers take no lock
      chunkWord.store(chunk, std::memory_order_release);
    }
    // Written before the number leaves the lock; a reader finds the number
    // in an object made after this.
    chunk[id & (od::kClassChunkEntries - 1)] = ObjectClass{className, typeId};
    numbers.numbers.emplace(key, id);
    ++numbers.next;
  }
  od::lastClassKey = key;
  od::lastClassId = id;
  return id;
}

void setObjectTypeId(RuntimeObject *object, std::int32_t typeId) {
  std::uint32_t word = objectClassWord(object);
  for (;;) {
    const ObjectClass &current = objectClassById(word & object_detail::kClassIdMask);
    if (current.typeId == typeId) return;
    const std::uint32_t id = objectClassIdOf(current.className, typeId);
    if (__atomic_compare_exchange_n(&object->classWord, &word, (word & kObjectFlagMask) | id, true, __ATOMIC_RELAXED,
                                    __ATOMIC_RELAXED))
      return;
  }
}

void rememberObjectTypeId(RuntimeObject *object, std::int32_t typeId) noexcept {
  try {
    setObjectTypeId(object, typeId);
  } catch (const std::bad_alloc &) {
  }
}

bool isVerifiedRuntimeObjectSlow(const void *value) {
  const std::uint64_t epoch = gcEpoch();
  if (!isScannedBlockStart(value, sizeof(RuntimeObject))) return false;
  object_detail::rememberVerifiedObject(value, epoch);
  return true;
}

PrimitiveKind primitiveKindOfSimpleName(std::string_view simpleName) {
  static constexpr std::string_view integerNames[] = {"Int",   "UInt",  "Long", "ULong",    "Short",
                                                      "UShort", "Byte", "SByte", "CodeUnit", "Char"};
  for (std::string_view name : integerNames)
    if (simpleName == name) return PrimitiveKind::Integer;
  if (simpleName == "Double" || simpleName == "Float") return PrimitiveKind::Floating;
  if (simpleName == "Boolean") return PrimitiveKind::Boolean;
  return PrimitiveKind::None;
}

bool publishSideRecords(RuntimeObject *object, ObjectSideRecords *side) {
  const auto address = reinterpret_cast<std::uint64_t>(side);
  // The word keeps its top byte, the count of fixed writes, which compiled
  // code may store while no other thread runs language code.
  if ((address & ~object_detail::kSideAddressMask) != 0) throw std::bad_alloc();
  std::uint64_t word = __atomic_load_n(&object->sideWord, __ATOMIC_ACQUIRE);
  while ((word & object_detail::kSideAddressMask) == 0) {
    if (__atomic_compare_exchange_n(&object->sideWord, &word, word | address, true, __ATOMIC_ACQ_REL,
                                    __ATOMIC_ACQUIRE))
      return true;
  }
  return false;
}

ObjectSideRecords &sideRecordsFor(RuntimeObject *object) {
  if (ObjectSideRecords *side = sideRecordsAddress(object)) return *side;
  auto *made = static_cast<ObjectSideRecords *>(Zolv_gcAlloc(sizeof(ObjectSideRecords)));
  if (made == nullptr) throw std::bad_alloc();
  *made = ObjectSideRecords{};
  // Another thread may attach one at once: the first block published wins.
  if (publishSideRecords(object, made)) return *made;
  return *sideRecordsAddress(object);
}

namespace object_detail {
// The word is taken by a compare-exchange, so that a list and an array
// storage made at once for one object cannot both take it; its kind follows
// it, and a reader that finds the kind finds the word.
template <class Storage>
void attachStorage(RuntimeObject *object, Storage *storage, RecordStorageKind kind,
                   Storage *ObjectSideRecords::*sideSlot) {
  // The word of a box is its payload, that of an object with fixed slots
  // their first meta word.
  if (object->primitiveKind == PrimitiveKind::None && object->fixedFieldBytes == 0) {
    void *expected = nullptr;
    if (__atomic_compare_exchange_n(&object->storage, &expected, static_cast<void *>(storage), false, __ATOMIC_RELEASE,
                                    __ATOMIC_RELAXED)) {
      __atomic_store_n(&object->storageKind, static_cast<std::uint8_t>(kind), __ATOMIC_RELEASE);
      return;
    }
  }
  __atomic_store_n(&(sideRecordsFor(object).*sideSlot), storage, __ATOMIC_RELEASE);
}
} // namespace object_detail

void attachListStorage(RuntimeObject *object, ListStorage *storage) {
  object_detail::attachStorage(object, storage, RecordStorageKind::List, &ObjectSideRecords::listStorage);
}
void attachArrayStorage(RuntimeObject *object, ArrayStorage *storage) {
  object_detail::attachStorage(object, storage, RecordStorageKind::Array, &ObjectSideRecords::arrayStorage);
}

void initializeRuntimeObjectHeader(RuntimeObject *object) {
  std::memset(static_cast<void *>(object), 0, sizeof(RuntimeObject));
  object->tag = kRuntimeObjectTag;
}

void ensureObjectFinalizer(RuntimeObject *object) {
  if (object == nullptr || objectHasFlag(object, kObjectFlagFinalizerRegistered)) return;
  registerUnorderedFinalizer(object, releaseObjectNativeRecords);
  setObjectFlags(object, kObjectFlagFinalizerRegistered, kObjectFlagFinalizerRegistered);
}

std::string objectTypeNameText(const void *value) {
  if (value == nullptr) return "null";
  RuntimeObject *object = asRuntimeObject(value);
  if (object == nullptr) return "String";
  return object_detail::typeNameOfObject(object);
}

std::string objectSimpleTypeName(const void *value) { return runtimeSimpleTypeName(objectTypeNameText(value)); }

} // namespace zolv::runtime

extern "C" {

const std::int64_t Zolv_siteAllocationOffsets[3] = {
    reinterpret_cast<const char *>(&zolv::runtime::gcfront_detail::objectBlockBatches) -
        static_cast<const char *>(__builtin_thread_pointer()),
    reinterpret_cast<const char *>(&zolv::runtime::strings_detail::recentAllocationRing) -
        static_cast<const char *>(__builtin_thread_pointer()),
    reinterpret_cast<const char *>(&zolv::runtime::object_detail::verifiedObjects[0]) -
        static_cast<const char *>(__builtin_thread_pointer())};

void *Zolv_allocObject(const char *className) {
  return zolv::runtime::allocObjectOfInternedName(zolv::runtime::object_detail::internAllocClassName(className));
}

void *Zolv_allocObjectAtSite(const char *className, void **site) {
  // Compiled code skips the constructor of an object that was not made and
  // goes on to its pending-error test.
  try {
    if (void *object = zolv::runtime::object_detail::allocObjectAtSite(className, site)) return object;
  } catch (const std::bad_alloc &) {
  }
  zolv::runtime::raiseOutOfMemoryError();
  return nullptr;
}

} // extern "C"

namespace zolv::runtime::object_detail {

void *allocObjectAtSite(const char *className, void **site) {
  namespace rt = zolv::runtime;
  namespace od = zolv::runtime::object_detail;
  // Threads may fill the word at once, each with a class record of the
  // name. The release store publishes the record to a thread that reads the
  // word without a lock (on x86 both are plain moves).
  std::atomic_ref<void *> word(*site);
  auto *siteClass = static_cast<const od::SiteClass *>(word.load(std::memory_order_acquire));
  const std::uint64_t generation = rt::registryGeneration();
  if (siteClass == nullptr || siteClass->generation.load(std::memory_order_relaxed) != generation) {
    siteClass = od::siteClassOf(od::internAllocClassName(className), generation);
    word.store(const_cast<od::SiteClass *>(siteClass), std::memory_order_release);
  }
  if (siteClass->list == od::SiteClass::kNoList) return rt::allocObjectOfInternedName(siteClass->className);

  const std::uint64_t epoch = rt::gcEpoch();
  std::uint64_t usable = 0;
  auto *object = static_cast<rt::RuntimeObject *>(rt::gcTakeListedObjectBlock(siteClass->list, usable));
  if (object == nullptr) {
    object = static_cast<rt::RuntimeObject *>(rt::gcAllocObjectBlock(siteClass->recordBytes, usable));
    if (object == nullptr) return nullptr;
  }
  // The block comes as an earlier object left it: every word is written
  // before the tag, which tells the collector to scan the block. The record
  // and its slots are the class's image; the rest of the block is cleared.
  auto *words = reinterpret_cast<std::uint64_t *>(object);
  const std::uint64_t *image = siteClass->image;
  const std::size_t imageWords = siteClass->recordBytes / sizeof(std::uint64_t);
  words[0] = 0;
  std::memcpy(words + 1, image + 1, (imageWords - 1) * sizeof(std::uint64_t));
  if (usable > siteClass->recordBytes) std::memset(words + imageWords, 0, usable - siteClass->recordBytes);
  // A collection may stop this thread at any store: the tag (with the class
  // word, in one store) is stored after the others and before the first
  // pointer the object takes.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  __atomic_store_n(&words[0], image[0], __ATOMIC_RELAXED);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  od::rememberAllocatedObject(object, epoch);
  rt::pinRecentAllocation(object);
  return object;
}

} // namespace zolv::runtime::object_detail

extern "C" {

// The interned text: it stays valid for the process, so two names read one
// after the other can be compared.
const char *Zolv_objectTypeName(const void *value) {
  return zolv::runtime::internName(zolv::runtime::objectTypeNameText(value))->c_str();
}

} // extern "C"

namespace zolv::runtime {

void *allocObjectOfInternedName(InternedName interned) {
  namespace rt = zolv::runtime;
  // The class facts, from the thread's cache while the registry is unchanged.
  const std::string *key = interned != nullptr ? interned : &rt::sharedEmptyText();
  const std::uint64_t generation = rt::registryGeneration();
  rt::object_detail::AllocClassEntry &entry =
      rt::object_detail::allocClassCache[(reinterpret_cast<std::uintptr_t>(key) / 8) % 128];
  if (entry.key != key || entry.generation != generation)
    rt::object_detail::refillAllocClassEntry(entry, key, generation, *key);

  // An object of a class with declared fields carries their slots in its
  // own block.
  const FixedFieldLayout *layout = entry.fixedLayout;
  const std::uint64_t blockSize = sizeof(rt::RuntimeObject) + (layout == nullptr ? 0 : layout->bytes);
  std::uint64_t usable = 0;
  auto *object = static_cast<rt::RuntimeObject *>(rt::gcAllocObjectBlock(blockSize, usable));
  if (object == nullptr) return nullptr;
  // The block comes as an earlier object left it: every word is written
  // before the tag, which tells the collector to scan the block.
  if (entry.classIdName != interned) {
    entry.classId = rt::objectClassIdOf(interned, entry.typeId);
    entry.classIdName = interned;
  }
  std::memset(static_cast<void *>(object), 0, usable);
  rt::setNewObjectClass(object, entry.classId);
  if (layout != nullptr) {
    // Its slots unset: the block's words are cleared already.
    object->fixedFieldBytes = layout->bytes;
    object->fixedLayoutHash = layout->layoutHash;
  }
  object->primitiveKind = entry.primitiveKind;
  // A collection may stop this thread at any store: the tag is stored after
  // the others and before the first pointer the object takes.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  object->tag = rt::kRuntimeObjectTag;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  rt::object_detail::rememberAllocatedObject(object, rt::gcEpoch());
  rt::pinRecentAllocation(object);

  if (entry.storageKind == rt::SyncStorageKind::None) return object;
  try {
    rt::attachSynchronisedStorage(object, entry.storageKind, entry.elementType);
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
  return object;
}

} // namespace zolv::runtime
