/*
 * Finds, builds and releases the native storages behind list, array, map and set objects, and
 * moves elements in and out of them. A lookup reads the storage already attached to an object;
 * otherwise it takes the creation mutex of that kind, looks again, builds one from the class name
 * and publishes it. Receivers without an object use side tables under the same mutexes. Storages
 * and their buffers live in collected memory, so unused words and dropped pointers matter to what
 * stays reachable. `ListStorage` methods take no lock themselves; callers hold the one from
 * `lockListStorage` where the list is synchronised.
 */
#include "runtime/core/objects/CollectionStorages.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <unordered_map>

#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/CollectionTypeNames.h"
#include "runtime/core/objects/GcFront.h"
#include "runtime/core/objects/NDArrayRecords.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeThreads.h"
#include "runtime/core/objects/TypeNames.h"
#include "runtime/core/objects/TypeRegistry.h"
#include "runtime/core/objects/RuntimeStrings.h"

namespace zolv::runtime {

namespace storage_detail {

// Returns collector memory without running a constructor and throws instead of returning null.
// Storages are built in it by placement new, while list nodes are used directly and rely on the
// block arriving cleared.
template <class T> T *allocateCollected() {
  void *block = Zolv_gcAlloc(sizeof(T));
  if (block == nullptr) throw std::bad_alloc();
  return static_cast<T *>(block);
}

// Creation mutexes, one per storage kind.
constinit std::mutex listCreationMutex;
constinit std::mutex arrayCreationMutex;
constinit std::mutex mapCreationMutex;
constinit std::mutex setCreationMutex;

// Returns an empty lock while the program has one thread. The caller keeps the result alive for as
// long as it works on the storages of that kind.
std::unique_lock<std::mutex> lockCreationIfThreadsStarted(std::mutex &mutex) {
  if (!runtimeThreadsStarted()) return {};
  return std::unique_lock<std::mutex>(mutex);
}

// A side table: receiver key -> storage, for receivers without an object.
// Nodes live in rooted memory so the storages they name stay reachable.
template <class Storage> struct SideTable {
  std::unordered_map<std::uint64_t, Storage *, std::hash<std::uint64_t>, std::equal_to<std::uint64_t>,
                     RootedAllocator<std::pair<const std::uint64_t, Storage *>>>
      entries;
  // Counts lookups since the last sweep of dead entries.
  std::uint64_t calls = 0;
};

// Each storage type has its own table, shared by all threads, so it is touched under the creation
// mutex of that kind.
template <class Storage> SideTable<Storage> &sideTable() {
  static SideTable<Storage> table;
  return table;
}

// The collector clears `owner` through this link when the owner dies. Clearing the flag afterwards
// makes a second release harmless and stops `isDeadSideEntry` from taking the entry for a dead
// one.
void releaseOwnerLink(void *&owner, std::uint8_t &ownerLinked) {
  if (ownerLinked != 0) Zolv_gcUnregisterDisappearingLink(&owner);
  ownerLinked = 0;
}

void releaseStorageRecords(ListStorage &storage) {
  releaseOwnerLink(storage.owner, storage.ownerLinked);
  storage.mutex = nullptr;
  // Closing the ring on the sentinel lets go of the element nodes while keeping the list walkable,
  // since a walk ends at the sentinel and not at null.
  if (storage.sentinel != nullptr) {
    storage.sentinel->next = storage.sentinel;
    storage.sentinel->previous = storage.sentinel;
  }
}

void releaseStorageRecords(ArrayStorage &storage) {
  releaseOwnerLink(storage.owner, storage.ownerLinked);
  storage.mutex = nullptr;
  // Swapping with an empty text also gives up the buffer, which `clear` would be free to keep.
  CollectedText().swap(storage.elementTypeName);
}

void releaseStorageRecords(MapStorage &storage) {
  releaseOwnerLink(storage.owner, storage.ownerLinked);
  storage.mutex = nullptr;
  storage.packed = nullptr;
  storage.sortedEntries.clear();
  storage.hashedEntries.clear();
}

void releaseStorageRecords(SetStorage &storage) {
  releaseOwnerLink(storage.owner, storage.ownerLinked);
  storage.mutex = nullptr;
  storage.elements.clear();
}

// An entry without a registered link is never dead: its null owner means that there was none, not
// that the collector cleared it.
bool isDeadSideEntry(void *owner, std::uint8_t ownerLinked) { return ownerLinked != 0 && owner == nullptr; }

// The shared storage of a null receiver, under the kind's creation mutex.
template <class Storage, class Build> Storage *sideTableStorage(Build build) {
  SideTable<Storage> &table = sideTable<Storage>();
  if (table.entries.empty()) {
    table.calls = 0;
  } else if (++table.calls >= 2048) {
    table.calls = 0;
    for (auto it = table.entries.begin(); it != table.entries.end();) {
      if (isDeadSideEntry(it->second->owner, it->second->ownerLinked)) {
        releaseStorageRecords(*it->second);
        // `erase` returns the following entry, which keeps the loop valid; advancing the erased
        // iterator would not.
        it = table.entries.erase(it);
      } else {
        ++it;
      }
    }
  }
  const std::uint64_t key = Zolv_gcHidePointerAsKey(nullptr);
  auto found = table.entries.find(key);
  // An entry may have died since the last sweep, so the one about to be used is tested on its own
  // and replaced if dead.
  if (found != table.entries.end() && isDeadSideEntry(found->second->owner, found->second->ownerLinked)) {
    releaseStorageRecords(*found->second);
    table.entries.erase(found);
    found = table.entries.end();
  }
  // The storage is built before the entry is inserted, so a failing build leaves no entry with a
  // null storage behind.
  if (found == table.entries.end()) found = table.entries.emplace(key, build()).first;
  return found->second;
}

// What a list class name says about its storage, as the last list built on
// this thread found it while the type registry was unchanged: a loop that
// makes many small lists of one class parses its name once.
struct ListClassFacts {
  // Null while nothing is remembered, which is why it is tested before it is compared.
  InternedName className;
  // The registry generation the facts were computed under; a different current one makes them
  // stale.
  std::uint64_t generation;
  InternedName elementTypeName;
  std::uint8_t synchronised;
  std::uint8_t linked;
};
thread_local constinit ListClassFacts listClassFactsMemo{};

// The reference points into the thread's single memo, so the next call with another class
// overwrites it. Callers copy what they need before asking again.
const ListClassFacts &listClassFactsOf(std::string_view className) {
  ListClassFacts &memo = listClassFactsMemo;
  const std::uint64_t generation = registryGeneration();
  if (memo.className != nullptr && memo.generation == generation && *memo.className == className) return memo;
  // The facts are gathered in a local and copied at the end, so an exception on the way leaves the
  // previous memo whole.
  ListClassFacts facts{};
  facts.synchronised = isSyncListType(className) ? 1 : 0;
  facts.linked = isLinkedListType(className) ? 1 : 0;
  facts.elementTypeName = internName(elementTypeNameOf(className));
  facts.generation = generation;
  facts.className = internName(className);
  memo = facts;
  return memo;
}

ListStorage *buildListStorage(std::string_view className) {
  auto *storage = new (allocateCollected<ListStorage>()) ListStorage{};
  // The buffers start out pointing into the storage itself, so this runs once the storage is at
  // its final address, and a storage cannot be moved by copying its bytes.
  storage->buffers.initialize();
  const ListClassFacts &facts = listClassFactsOf(className);
  // Only a linked list keeps its elements in a ring of nodes around a
  // sentinel; a storage never changes between the two forms.
  if (facts.linked != 0) {
    storage->sentinel = allocateCollected<ListNode>();
    storage->sentinel->next = storage->sentinel;
    storage->sentinel->previous = storage->sentinel;
  }
  storage->synchronised = facts.synchronised;
  storage->linked = facts.linked;
  storage->elementTypeName = facts.elementTypeName;
  if (storage->synchronised != 0) storage->mutex = newStorageMutex();
  return storage;
}

// The class name decides just whether the array is synchronised. It starts as an array of Object
// values; `assignFrom` is one place where the element type changes later.
ArrayStorage *buildArrayStorage(std::string_view className) {
  auto *storage = new (allocateCollected<ArrayStorage>()) ArrayStorage{};
  storage->buffers.initialize();
  storage->elementTypeName = "Object";
  storage->elementKind = kValueElementKind;
  storage->synchronised = isArraySyncType(className) ? 1 : 0;
  if (storage->synchronised != 0) storage->mutex = newStorageMutex();
  return storage;
}

MapStorage *buildMapStorage(std::string_view className) {
  auto *storage = new (allocateCollected<MapStorage>()) MapStorage();
  storage->hashed = isHashMapType(className) ? 1 : 0;
  storage->synchronised = isSyncMapType(className) ? 1 : 0;
  // Set for a named class that `isMapType` does not recognise. The empty name, used for a receiver
  // without an object, does not count as such a class.
  storage->extended = className.empty() || isMapType(className) ? 0 : 1;
  if (storage->synchronised != 0) storage->mutex = newStorageMutex();
  return storage;
}

SetStorage *buildSetStorage(std::string_view className) {
  auto *storage = new (allocateCollected<SetStorage>()) SetStorage();
  storage->synchronised = isHashSetSyncType(className) ? 1 : 0;
  if (storage->synchronised != 0) storage->mutex = newStorageMutex();
  return storage;
}

// A sorted map holds heap texts only once a long text key arrives, and the
// natives that insert such a key register the finaliser then
// (registerKeyTextFinalizer). Arrays (their element type name is a collected
// text), hashed maps and sets keep their texts in collected memory: with no
// finaliser the collector frees such a storage, with all its elements, as
// soon as it is unreachable, instead of keeping it and all it refers to until
// the collection after the one that found it so.

template <class Storage> std::atomic_ref<Storage *> slotRef(Storage *&slot) { return std::atomic_ref<Storage *>(slot); }

// The common road of the four creators.
// Where an object keeps a storage: the record's storage word or its side
// records (lists, arrays: listStorageIn), or its side records alone (maps,
// sets), made when the storage is.
struct ListPlace {
  ListStorage *load(RuntimeObject *object) const { return listStorageIn(object); }
  void publish(RuntimeObject *object, ListStorage *storage) const { attachListStorage(object, storage); }
};
struct ArrayPlace {
  ArrayStorage *load(RuntimeObject *object) const { return arrayStorageIn(object); }
  void publish(RuntimeObject *object, ArrayStorage *storage) const { attachArrayStorage(object, storage); }
};
template <class Storage> struct SideSlot {
  // Chooses which side record pointer to use, so maps and sets share this code.
  Storage *ObjectSideRecords::*slot;
  Storage *load(RuntimeObject *object) const {
    ObjectSideRecords *side = sideRecordsAddress(object);
    // Reading never creates side records, whereas `publish` does. The acquire load pairs with the
    // release store there, so a thread that finds the pointer sees a fully built storage.
    return side == nullptr ? nullptr : slotRef(side->*slot).load(std::memory_order_acquire);
  }
  void publish(RuntimeObject *object, Storage *storage) const {
    slotRef(sideRecordsFor(object).*slot).store(storage, std::memory_order_release);
  }
};

template <class Storage, class Place> Storage *existingStorage(RuntimeObject *receiver, const Place &place) {
  return place.load(receiver);
}

template <class Storage, class Place, class Build>
[[gnu::noinline]] Storage *makeStorage(void *object, RuntimeObject *receiver, const Place &place,
                                       std::mutex &creationMutex, bool alwaysLock, Build build);

// The storage an object already has is read inline; making one (and a
// receiver that is no object) takes the call.
template <class Storage, class Place, class Build>
[[gnu::always_inline]] inline Storage *storageOf(void *object, const Place &place, std::mutex &creationMutex,
                                                 bool alwaysLock, Build build) {
  RuntimeObject *receiver = asRuntimeObject(object);
  if (receiver != nullptr)
    if (Storage *existing = existingStorage<Storage>(receiver, place)) return existing;
  return makeStorage<Storage>(object, receiver, place, creationMutex, alwaysLock, build);
}

template <class Storage, class Place, class Build>
Storage *makeStorage(void *object, RuntimeObject *receiver, const Place &place, std::mutex &creationMutex,
                     bool alwaysLock, Build build) {
  // Maps ask for the lock even before threads have started; the other three kinds skip it until
  // then.
  std::unique_lock<std::mutex> creation =
      alwaysLock ? std::unique_lock<std::mutex>(creationMutex) : lockCreationIfThreadsStarted(creationMutex);
  if (receiver == nullptr) return sideTableStorage<Storage>([&] { return build(std::string_view()); });
  // Another thread may have published a storage between the unlocked look in `storageOf` and this
  // lock. Without the second look the object would get two, and elements put in the first would
  // vanish.
  if (Storage *existing = existingStorage<Storage>(receiver, place)) return existing;
  const std::string &className = classNameText(receiver);
  Storage *storage = build(className);
  if (storage->synchronised != 0) ensureObjectFinalizer(receiver);
  // Publishing comes last because readers in `storageOf` take no lock: from here on the storage
  // can be used by other threads.
  place.publish(receiver, storage);
  return storage;
}

// Widens one packed element by its list kind, the numbering of `scalarKindOfTypeName`. Signed
// kinds extend the sign, so the byte 0xFF gives -1 for kind 1 and 255 for kind 2. Multi-byte
// values are copied out, which needs no alignment of `bytes`. An unknown kind gives 0.
std::int64_t readScalarAsInteger(std::uint8_t listKind, const unsigned char *bytes) {
  switch (listKind) {
  case 1: return *reinterpret_cast<const std::int8_t *>(bytes);
  case 2: return *bytes;
  case 3: { std::int16_t v; std::memcpy(&v, bytes, 2); return v; }
  case 4: { std::uint16_t v; std::memcpy(&v, bytes, 2); return v; }
  case 5: { std::int32_t v; std::memcpy(&v, bytes, 4); return v; }
  case 6: { std::uint32_t v; std::memcpy(&v, bytes, 4); return v; }
  case 7:
  // ULong shares the signed read, so a value with the top bit set comes out negative but with the
  // same bits.
  case 8: { std::int64_t v; std::memcpy(&v, bytes, 8); return v; }
  case 9: { float v; std::memcpy(&v, bytes, 4); return static_cast<std::int64_t>(v); }
  case 10: { double v; std::memcpy(&v, bytes, 8); return static_cast<std::int64_t>(v); }
  case 11: return *bytes != 0 ? 1 : 0;
  default: return 0;
  }
}

// The list numbering of an array element kind (arrays count from 0).
std::uint8_t listKindOfArrayKind(std::uint8_t arrayKind) {
  // Int, for example, is 4 as an array kind and 5 as a list kind. An array of object values maps
  // to 0, the list kind for unpacked elements.
  return arrayKind < kValueElementKind ? static_cast<std::uint8_t>(arrayKind + 1) : 0;
}

const char *defaultScalarTypeName(std::uint8_t listKind) {
  // Indexed by list kind, so the order must follow the numbers in `scalarKindOfTypeName`.
  static constexpr const char *names[] = {"Object", "SByte", "Byte",  "Short", "UShort", "Int",
                                          "UInt",   "Long",  "ULong", "Float", "Double", "Boolean"};
  return listKind < std::size(names) ? names[listKind] : "Object";
}

// Boxes one packed scalar as a value of its type.
void *boxScalar(std::uint8_t listKind, const std::string &typeName, const unsigned char *bytes) {
  // The declared name wins because types share kinds: CodeUnit is packed like UShort and Char like
  // UInt, and the kind alone would give the box the wrong class. The default serves when the name
  // says nothing.
  const std::string name = typeName.empty() || typeName == "Object" ? defaultScalarTypeName(listKind) : typeName;
  if (listKind == 9) {
    float v;
    std::memcpy(&v, bytes, 4);
    return boxFloatingAsType(name, v);
  }
  if (listKind == 10) {
    double v;
    std::memcpy(&v, bytes, 8);
    return Zolv_boxDouble(v);
  }
  if (listKind == 11) return Zolv_boxBool(*bytes != 0 ? 1 : 0);
  // Goes through the checks of `boxIntegerAsType`, so the result is null when an error is pending
  // or a character code is out of range.
  return boxIntegerAsType(name, readScalarAsInteger(listKind, bytes));
}

// A boxed number's value read straight from its payload or "_value" slot:
// the callers hold `runtimeObjectMutex` (once threads have started), so no
// field native may be called here.
bool valueAsInteger(const void *value, std::int64_t &out) {
  RuntimeObject *object = asRuntimeObject(value);
  if (object == nullptr) return false;
  switch (object->primitiveKind) {
  case PrimitiveKind::Integer:
  case PrimitiveKind::Boolean: out = object->intValue; return true;
  case PrimitiveKind::Floating: out = static_cast<std::int64_t>(object->doubleValue); return true;
  case PrimitiveKind::None: break;
  }
  // An object without an inline payload may still be a box with its number in a `_value` slot. A
  // slot of another kind, or none, means it is no number.
  const FieldRef slot = findFieldSlot(object, std::string_view("_value"));
  if (slot == nullptr) return false;
  if (slot->kind == FieldSlotKind::I64 || slot->kind == FieldSlotKind::I1) out = slot->integer;
  else if (slot->kind == FieldSlotKind::Double) out = static_cast<std::int64_t>(slot->number);
  else return false;
  return true;
}

} // namespace storage_detail

void ScalarBuffer::initialize() {
  data = inlineArea;
  count = 0;
  // Capacity counts elements, not bytes; with an element size of 1 the two are equal.
  capacity = kScalarInlineBytes;
  elementSize = 1;
}

// Empties the buffer and returns to the inline area, abandoning a larger block if there was one.
// Callers grow it again for the new element size.
void ScalarBuffer::reset(std::uint64_t newElementSize) {
  if (newElementSize == 0) newElementSize = 1;
  count = 0;
  data = inlineArea;
  // The same bytes hold fewer wide elements: at 8 bytes each, an eighth as many. A size of 0 was
  // turned into 1 above, so the division is defined.
  capacity = std::max<std::uint64_t>(kScalarInlineBytes / newElementSize, 1);
  elementSize = newElementSize;
}

void ValueBuffers::initialize() {
  scalars.initialize();
  slots.initialize();
  staging = nullptr;
}

// The views are made on first request, so a storage that never stages anything pays for a null
// pointer alone.
StagingViews &ValueBuffers::stagingViews() {
  if (staging == nullptr) {
    // A scanned block: it holds the views' data pointers. Cleared by the
    // collector, so both views start empty and without room.
    staging = static_cast<StagingViews *>(Zolv_gcAlloc(sizeof(StagingViews)));
    if (staging == nullptr) throw std::bad_alloc();
  }
  return *staging;
}

MapStorage::MapStorage()
    : owner(nullptr), ownerLinked(0), hashed(0), synchronised(0), extended(0), keyTypeName(nullptr),
      valueTypeName(nullptr),
      mutex(nullptr), packed(nullptr) {}

SetStorage::SetStorage() : owner(nullptr), ownerLinked(0), synchronised(0), mutex(nullptr) {}

std::uint64_t ListStorage::size() const {
  // The packed form is tested first, since its elements live in `scalars` while the slot buffer
  // counts nothing of them.
  if (scalarKind != 0) return buffers.scalars.count;
  return linked != 0 ? ringCount : buffers.slots.count;
}

void ListStorage::clear() {
  if (linked != 0) {
    // Cuts the last node off the sentinel. In an empty ring that node is the sentinel itself,
    // whose `next` is briefly null until the following line restores it.
    sentinel->previous->next = nullptr;
    sentinel->next = sentinel;
    sentinel->previous = sentinel;
    ringCount = 0;
    return;
  }
  // The collector scans the slot block as a whole, so leftover words would keep removed elements
  // alive.
  std::fill_n(buffers.slots.data, buffers.slots.count, 0);
  buffers.slots.count = 0;
}

// Copies the elements of the linked and slot forms. A packed list has no object pointers to copy
// and goes through `snapshotBoxed`.
void ListStorage::copyTo(RootedValueVector &out) const {
  out.clear();
  if (linked != 0) {
    out.reserve(ringCount);
    for (ListNode *node = sentinel->next; node != sentinel; node = node->next) out.push_back(node->value);
    return;
  }
  out.reserve(buffers.slots.count);
  for (std::uint64_t i = 0; i < buffers.slots.count; ++i) out.push_back(reinterpret_cast<void *>(buffers.slots.data[i]));
}

void ListStorage::assign(const void *const *values, std::uint64_t count) {
  if (linked == 0) {
    assignWords(buffers.slots, values, count);
    return;
  }
  ListNode *node = sentinel->next;
  std::uint64_t i = 0;
  // Existing nodes are reused before new ones are made: five values on a ring of three nodes
  // overwrite three and append two.
  for (; i < count && node != sentinel; ++i, node = node->next) node->value = const_cast<void *>(values[i]);
  for (; i < count; ++i) pushBack(const_cast<void *>(values[i]));
  // Unlink the surplus nodes from the end.
  while (node != sentinel) {
    ListNode *next = node->next;
    node->previous->next = sentinel;
    sentinel->previous = node->previous;
    --ringCount;
    node = next;
  }
}

void ListStorage::pushBack(void *value) {
  if (linked == 0) {
    ensurePointerStorageCapacity(buffers.slots, buffers.slots.count + 1);
    buffers.slots.data[buffers.slots.count++] = reinterpret_cast<std::uint64_t>(value);
    return;
  }
  auto *node = storage_detail::allocateCollected<ListNode>();
  node->value = value;
  // The new node is given both its neighbours before they are pointed at it. On an empty ring both
  // neighbours are the sentinel, so no special case is needed.
  node->next = sentinel;
  node->previous = sentinel->previous;
  sentinel->previous->next = node;
  sentinel->previous = node;
  ++ringCount;
}

// Each call makes new boxes for a packed list, apart from the shared ones, so changing the result
// does not change the list. Values go into a rooted vector because boxing the next element may
// start a collection.
RootedValueVector ListStorage::snapshotBoxed() const {
  RootedValueVector values;
  if (scalarKind == 0) {
    copyTo(values);
    return values;
  }
  const std::string &typeName = internedNameText(scalarTypeName);
  const std::uint64_t width = buffers.scalars.elementSize == 0 ? 1 : buffers.scalars.elementSize;
  values.reserve(buffers.scalars.count);
  for (std::uint64_t i = 0; i < buffers.scalars.count; ++i)
    values.push_back(storage_detail::boxScalar(scalarKind, typeName, buffers.scalars.data + i * width));
  return values;
}

// An array uses one of its two buffers at a time, chosen by the element kind.
std::uint64_t ArrayStorage::size() const {
  return elementKind == kValueElementKind ? buffers.slots.count : buffers.scalars.count;
}

// Returns null past the end, which a caller cannot tell from a null element without checking
// `size` itself. It takes no lock.
void *ArrayStorage::boxedElementAt(std::uint64_t index) const {
  if (index >= size()) return nullptr;
  if (elementKind == kValueElementKind) return reinterpret_cast<void *>(buffers.slots.data[index]);
  const std::uint64_t width = buffers.scalars.elementSize == 0 ? 1 : buffers.scalars.elementSize;
  return storage_detail::boxScalar(storage_detail::listKindOfArrayKind(elementKind), trimmedSimpleTypeName(elementTypeName),
                                   buffers.scalars.data + index * width);
}

RootedValueVector ArrayStorage::snapshotBoxed() {
  // The storage mutex is not recursive, so a caller that already holds it for a synchronised array
  // must not call this.
  std::unique_lock<std::mutex> lock = lockArrayStorage(this);
  RootedValueVector values;
  values.reserve(size());
  for (std::uint64_t i = 0; i < size(); ++i) values.push_back(boxedElementAt(i));
  return values;
}

// Empties both buffers whatever the element kind, so the kind can change right afterwards as in
// `assignFrom`. Slots are zeroed for the collector's sake; packed scalars hold no pointers and
// need just a count of 0.
void ArrayStorage::clear() {
  std::fill_n(buffers.slots.data, buffers.slots.count, 0);
  buffers.slots.count = 0;
  buffers.scalars.count = 0;
  buffers.dropStaged();
}

void ArrayStorage::assignFrom(const ArrayStorage &source) {
  // Clearing comes first, so `source` must be another storage: an array assigned from itself would
  // lose its elements.
  clear();
  elementTypeName = source.elementTypeName;
  elementKind = source.elementKind;
  if (elementKind == kValueElementKind) {
    assignWords(buffers.slots, reinterpret_cast<const void *const *>(source.buffers.slots.data), source.buffers.slots.count);
    return;
  }
  // Sets the element width before copying; the buffer is empty at this point, so nothing is lost.
  buffers.scalars.reset(elementKindByteSize(elementKind));
  copyScalarStorage(buffers.scalars, source.buffers.scalars);
}

// Maps an exact simple name to its packed list kind, or to 0 for a type whose elements stay
// objects. Array kinds are one lower, and the size functions and `readScalarAsInteger` depend on
// the same numbers.
std::uint8_t scalarKindOfTypeName(std::string_view typeName) {
  struct Entry {
    std::string_view name;
    std::uint8_t kind;
  };
  static constexpr Entry table[] = {{"SByte", 1}, {"Byte", 2},  {"Short", 3},  {"UShort", 4}, {"CodeUnit", 4},
                                    {"Int", 5},   {"UInt", 6},  {"Char", 6},   {"Long", 7},   {"ULong", 8},
                                    {"Float", 9}, {"Double", 10}, {"Boolean", 11}};
  for (const Entry &entry : table)
    if (entry.name == typeName) return entry.kind;
  return 0;
}

// Returns the storage when its elements can be read directly as packed 32-bit Ints, else null.
// Synchronised lists are refused, since a caller of this takes no lock, and so are linked ones. It
// never creates a storage.
const ListStorage *packedIntListStorage(const void *list) {
  static const InternedName intName = internName("Int");
  static const std::uint8_t intKind = scalarKindOfTypeName("Int");
  const RuntimeObject *object = asRuntimeObject(list);
  const ListStorage *storage = object == nullptr ? nullptr : listStorageIn(object);
  if (storage == nullptr) return nullptr;
  if (storage->synchronised != 0 || storage->linked != 0 || storage->scalarKind != intKind ||
      storage->scalarTypeName != intName)
    return nullptr;
  return storage;
}

std::uint64_t scalarKindByteSize(std::uint8_t kind) {
  switch (kind) {
  case 3:
  case 4: return 2;
  case 5:
  case 6:
  case 9: return 4;
  case 7:
  case 8:
  case 10: return 8;
  default: return 1;
  }
}

std::uint8_t elementKindOfTypeName(std::string_view typeName) {
  // The name is reduced before the lookup, so a qualified or generic spelling finds the same kind
  // as the plain one.
  const std::string_view simple = runtimeSimpleTypeNameView(genericSimpleTypeName(typeName, false));
  const std::uint8_t listKind = scalarKindOfTypeName(simple);
  return listKind == 0 ? kValueElementKind : static_cast<std::uint8_t>(listKind - 1);
}

// Follows the array numbering, which starts at 0: 4 is Int with 4 bytes and 9 is Double with 8.
// Values held as objects fall into the default, the size of a pointer.
std::uint64_t elementKindByteSize(std::uint8_t kind) {
  switch (kind) {
  case 0:
  case 1:
  case 10: return 1;
  case 2:
  case 3: return 2;
  case 4:
  case 5:
  case 8: return 4;
  default: return 8;
  }
}

bool isFloatingElementKind(std::uint8_t kind) { return kind == 8 || kind == 9; }

std::vector<std::string> splitElementTypeArguments(std::string_view text) {
  std::vector<std::string> pieces;
  const auto trimmed = [](std::string_view piece) {
    const std::size_t first = piece.find_first_not_of(" \t");
    if (first == std::string_view::npos) return std::string();
    return std::string(piece.substr(first, piece.find_last_not_of(" \t") - first + 1));
  };
  // Commas inside <>, () and [] separate no arguments (a function type's
  // parameters), and the ">" of "->" closes nothing.
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '<' || text[i] == '(' || text[i] == '[') ++depth;
    else if ((text[i] == '>' && (i == 0 || text[i - 1] != '-')) || text[i] == ')' || text[i] == ']') --depth;
    else if (text[i] == ',' && depth == 0) {
      pieces.push_back(trimmed(text.substr(start, i - start)));
      start = i + 1;
    }
  }
  // A last piece is added when text remains after the final comma, so empty text gives no pieces
  // and a trailing comma adds none.
  if (start < text.size()) pieces.push_back(trimmed(text.substr(start)));
  return pieces;
}

namespace storage_detail {

// An element type in simple form; a function type ("(Int) -> ArrayList<Int>")
// whole, its parameters and result being names of their own.
std::string simpleElementTypeName(std::string_view argument) {
  // The first character that is no blank decides: "(" marks a function type, which is trimmed and
  // kept, since reducing it to a simple name would cut into its own parameter types.
  const std::size_t first = argument.find_first_not_of(" \t");
  if (first == std::string_view::npos || argument[first] != '(') return trimmedSimpleTypeName(argument);
  return std::string(argument.substr(first, argument.find_last_not_of(" \t") - first + 1));
}

} // namespace storage_detail

std::string elementTypeNameOf(std::string_view typeName) {
  std::vector<std::string> arguments;
  // Arguments recorded for a generic instance are preferred; parsing the displayed name is the
  // fallback. Either way the first argument counts, so a name displayed as "SortedMap<String,
  // Int>" gives String.
  if (genericInstanceArgumentsOf(std::string(typeName), arguments) && !arguments.empty())
    return storage_detail::simpleElementTypeName(arguments.front());
  const std::string display = displayFullTypeName(typeName);
  const std::size_t lt = display.find('<');
  // The last ">" closes the outermost list, so nested arguments stay inside the text that is
  // split.
  const std::size_t gt = display.rfind('>');
  if (lt == std::string::npos || gt == std::string::npos || lt > gt) return "Object";
  const std::vector<std::string> pieces = splitElementTypeArguments(std::string_view(display).substr(lt + 1, gt - lt - 1));
  if (pieces.empty()) return "Object";
  return storage_detail::simpleElementTypeName(pieces.front());
}

// The mutex holds no collected pointers, so its block is one the collector does not scan.
// Releasing a storage just drops the pointer, and the collector takes the block back later.
std::mutex *newStorageMutex() {
  void *block = Zolv_gcAllocAtomic(sizeof(std::mutex));
  if (block == nullptr) throw std::bad_alloc();
  return new (block) std::mutex();
}

ListStorage *listStorageOf(void *object) {
  return storage_detail::storageOf<ListStorage>(object, storage_detail::ListPlace{}, storage_detail::listCreationMutex, false,
                                   storage_detail::buildListStorage);
}

ArrayStorage *arrayStorageOf(void *object) {
  return storage_detail::storageOf<ArrayStorage>(object, storage_detail::ArrayPlace{}, storage_detail::arrayCreationMutex, false,
                                   storage_detail::buildArrayStorage);
}

MapStorage *mapStorageOf(void *object) {
  // `true` makes the first use of a map take the creation mutex even before threads have started,
  // unlike the other kinds.
  return storage_detail::storageOf<MapStorage>(object, storage_detail::SideSlot<MapStorage>{&ObjectSideRecords::mapStorage}, storage_detail::mapCreationMutex, true,
                                   storage_detail::buildMapStorage);
}

// Attaches entries given as alternating key and value words, so 3 entries are 6 words. Lookups
// search them by halving and unpacking appends them in turn, so the keys must be in ascending
// order. The words are copied; `pairs` may be reused afterwards.
MapStorage *attachPackedMapStorage(void *map, void *const *pairs, std::uint64_t count) {
  const std::size_t packedBytes = offsetof(PackedMapEntries, words) + 2 * count * sizeof(void *);
  PackedMapEntries *packed = nullptr;
  // The storage and its entries in one block.
  MapStorage *storage = storage_detail::storageOf<MapStorage>(
      map, storage_detail::SideSlot<MapStorage>{&ObjectSideRecords::mapStorage}, storage_detail::mapCreationMutex,
      true, [&](std::string_view className) {
        void *block = Zolv_gcAlloc(sizeof(MapStorage) + packedBytes);
        if (block == nullptr) throw std::bad_alloc();
        auto *made = new (block) MapStorage();
        made->hashed = isHashMapType(className) ? 1 : 0;
        made->synchronised = isSyncMapType(className) ? 1 : 0;
        made->extended = className.empty() || isMapType(className) ? 0 : 1;
        if (made->synchronised != 0) made->mutex = newStorageMutex();
        // Set inside the builder, so a null `packed` after the call shows that no new storage was
        // built and the entries need a block of their own.
        packed = reinterpret_cast<PackedMapEntries *>(static_cast<unsigned char *>(block) + sizeof(MapStorage));
        return made;
      });
  if (packed == nullptr) {
    // The object had an (empty) storage already.
    packed = static_cast<PackedMapEntries *>(Zolv_gcAlloc(packedBytes));
    if (packed == nullptr) throw std::bad_alloc();
  }
  packed->count = count;
  std::copy(pairs, pairs + 2 * count, packed->words);
  // Count and words are filled in before the storage points at them.
  storage->packed = packed;
  return storage;
}

// Turns packed entries into an ordinary sorted map; without packed entries it does nothing. If a
// step throws, the half-filled map is emptied and `packed` is still set, so the entries are not
// lost and a later call can start again.
void unpackSortedMapEntries(MapStorage &storage, void *map) {
  const PackedMapEntries *packed = storage.packed;
  if (packed == nullptr) return;
  try {
    // In ascending order: each entry goes in after the last without a search.
    for (std::uint64_t i = 0; i < packed->count; ++i) {
      MapKeyValue key = toMapKeyValue(packed->key(i));
      // Runs before the key is moved into the map, as the key is needed to decide about the
      // finaliser.
      registerKeyTextFinalizer(map, key);
      storage.sortedEntries.emplace_hint(storage.sortedEntries.end(), std::move(key), packed->entry(i));
    }
  } catch (...) {
    storage.sortedEntries.clear();
    throw;
  }
  storage.packed = nullptr;
}

bool findPackedMapEntry(const MapStorage &storage, const MapKeyValue &key, MapEntry &entry) {
  const PackedMapEntries *packed = storage.packed;
  // Packed keys are plain texts, so a key of another kind cannot match. False with no packed
  // entries says nothing about `sortedEntries`.
  if (packed == nullptr || key.kind != MapKeyKind::String) return false;
  const std::string_view wanted(key.text);
  std::uint64_t low = 0;
  std::uint64_t high = packed->count;
  while (low < high) {
    const std::uint64_t middle = low + (high - low) / 2;
    // Keys are compared byte by byte as NUL-terminated texts, the order the entries must already
    // have. With three keys the middle is index 1; a smaller key there moves `low` to 2, leaving
    // one to test.
    const int order = std::string_view(static_cast<const char *>(packed->key(middle))).compare(wanted);
    if (order == 0) {
      entry = packed->entry(middle);
      return true;
    }
    if (order < 0) low = middle + 1;
    else high = middle;
  }
  return false;
}

// Both forms are dropped, since a sorted map may hold its entries in either.
void clearSortedMapEntries(MapStorage &storage) {
  storage.packed = nullptr;
  storage.sortedEntries.clear();
}

SetStorage *setStorageOf(void *object) {
  return storage_detail::storageOf<SetStorage>(object, storage_detail::SideSlot<SetStorage>{&ObjectSideRecords::setStorage}, storage_detail::setCreationMutex, false,
                                   storage_detail::buildSetStorage);
}

namespace storage_detail {

// The held mutex of a synchronised storage of any kind, or an empty lock.
template <class Storage> std::unique_lock<std::mutex> lockStorage(Storage *storage) {
  // An empty lock is returned for a storage that needs none, so callers can hold the result
  // without asking which case applies. A released storage has a null mutex and falls here too.
  if (storage == nullptr || storage->synchronised == 0 || storage->mutex == nullptr) return {};
  return std::unique_lock<std::mutex>(*storage->mutex);
}

} // namespace storage_detail

std::unique_lock<std::mutex> lockListStorage(ListStorage *storage) { return storage_detail::lockStorage(storage); }
std::unique_lock<std::mutex> lockArrayStorage(ArrayStorage *storage) { return storage_detail::lockStorage(storage); }
std::unique_lock<std::mutex> lockSetStorage(SetStorage *storage) { return storage_detail::lockStorage(storage); }

// The collector hands out blocks of up to 384 bytes from per-thread free
// lists without its global lock: a list object and its record fit one.
static_assert(sizeof(RuntimeObject) + sizeof(ListStorage) <= 384, "a list object is one block of a per-thread size");

// Builds a list object and its storage in one block, skipping the lookup and creation mutex of
// `listStorageOf`. Returns null when that block cannot be had and leaves `storageOut` unwritten; a
// failing mutex allocation throws instead.
void *newArrayListObject(bool synchronised, ListStorage **storageOut, bool pin) {
  constexpr std::size_t blockSize = sizeof(RuntimeObject) + sizeof(ListStorage);
  void *block = Zolv_gcAlloc(blockSize);
  if (block == nullptr) return nullptr;
  auto *object = static_cast<RuntimeObject *>(block);
  // Pinning happens before anything else can allocate, such as the names and the mutex below.
  if (pin) pinRecentAllocation(object);
  initializeRuntimeObjectHeader(object);
  const std::string_view className = synchronised ? "ArrayListSync" : "ArrayList";
  static const InternedName internedClassNames[2] = {internName("ArrayList"), internName("ArrayListSync")};
  static const InternedName objectElementType = internName("Object");
  // The type id of each of the two classes, cached once found; a miss is
  // not looked up again until the registry changes.
  static std::atomic<std::int32_t> cachedTypeIds[2];
  // Starts at the largest value, which stands for no miss yet, so the first call does look the
  // class up.
  static std::atomic<std::uint64_t> missGenerations[2] = {~std::uint64_t{0}, ~std::uint64_t{0}};
  std::atomic<std::int32_t> &cached = cachedTypeIds[synchronised ? 1 : 0];
  std::atomic<std::uint64_t> &missed = missGenerations[synchronised ? 1 : 0];
  // Relaxed order is enough: the id is a plain number with no other data behind it, and two
  // threads racing here merely repeat the lookup.
  std::int32_t typeId = cached.load(std::memory_order_relaxed);
  const std::uint64_t generation = registryGeneration();
  if (typeId == 0 && missed.load(std::memory_order_relaxed) != generation) {
    typeId = typeIdForName(className);
    if (typeId == 0) {
      RegistryLock lock;
      if (const RuntimeTypeRecord *record = findRuntimeType(className)) typeId = record->typeId;
    }
    // A found id is kept for good, while a miss is tied to the generation. A class registered
    // later changes the generation and so gets a new lookup.
    if (typeId != 0) cached.store(typeId, std::memory_order_relaxed);
    else missed.store(generation, std::memory_order_relaxed);
  }
  setNewObjectClass(object, objectClassIdOf(internedClassNames[synchronised ? 1 : 0], typeId));
  auto *storage = new (static_cast<unsigned char *>(block) + sizeof(RuntimeObject)) ListStorage{};
  storage->buffers.initialize();
  // An array list, never linked: no sentinel node.
  storage->synchronised = synchronised ? 1 : 0;
  if (synchronised) storage->mutex = newStorageMutex();
  storage->elementTypeName = objectElementType;
  object->storage = storage;
  object->storageKind = static_cast<std::uint8_t>(RecordStorageKind::List);
  // The object is recorded after its class and storage are complete.
  object_detail::rememberAllocatedObject(object, gcEpoch());
  if (storageOut != nullptr) *storageOut = storage;
  return object;
}

// Gives an object the storage its kind names, taking no creation mutex and not looking for an
// existing storage. The object must therefore be new and not yet visible to other threads.
void attachSynchronisedStorage(RuntimeObject *object, SyncStorageKind kind, InternedName elementType) {
  switch (kind) {
  case SyncStorageKind::None: return;
  case SyncStorageKind::ArrayListSync:
  case SyncStorageKind::LinkedListSync: {
    auto *storage = new (storage_detail::allocateCollected<ListStorage>()) ListStorage{};
    storage->buffers.initialize();
    storage->synchronised = 1;
    storage->linked = kind == SyncStorageKind::LinkedListSync ? 1 : 0;
    if (storage->linked != 0) {
      storage->sentinel = storage_detail::allocateCollected<ListNode>();
      storage->sentinel->next = storage->sentinel;
      storage->sentinel->previous = storage->sentinel;
    }
    storage->mutex = newStorageMutex();
    storage->elementTypeName = elementType != nullptr ? elementType : internName("Object");
    attachListStorage(object, storage);
    break;
  }
  case SyncStorageKind::ArraySync:
    attachArrayStorage(object, storage_detail::buildArrayStorage("ArraySync"));
    break;
  case SyncStorageKind::SortedMapSync:
  case SyncStorageKind::HashMapSync:
    sideRecordsFor(object).mapStorage =
        storage_detail::buildMapStorage(kind == SyncStorageKind::HashMapSync ? "HashMapSync" : "SortedMapSync");
    break;
  case SyncStorageKind::HashSetSync:
    sideRecordsFor(object).setStorage = storage_detail::buildSetStorage("HashSetSync");
    break;
  }
  // Reached by each kind except None, which returned above without touching the object.
  ensureObjectFinalizer(object);
}

void ensurePointerStorageCapacity(SlotBuffer &slots, std::uint64_t minimumCount) {
  if (slots.capacity >= minimumCount) return;
  // A count whose doubled capacity could not be addressed in bytes is an
  // allocation failure, never a wrapped (short) size.
  if (minimumCount > (std::numeric_limits<std::uint64_t>::max() / sizeof(std::uint64_t)) / 2) throw std::bad_alloc();
  // Capacity doubles until it suffices: from 4 slots, a need of 9 goes through 8 to 16. Repeated
  // appends therefore copy each element a bounded number of times on average.
  std::uint64_t capacity = slots.capacity == 0 ? 4 : slots.capacity;
  while (capacity < minimumCount) capacity *= 2;
  // The block is scanned by the collector, since its words are object pointers. The scalar version
  // below asks for an unscanned one, as numbers could be mistaken for addresses.
  auto *block = static_cast<std::uint64_t *>(Zolv_gcAlloc(capacity * sizeof(std::uint64_t)));
  if (block == nullptr) throw std::bad_alloc();
  pinRecentAllocationBytes(block, capacity * sizeof(std::uint64_t));
  std::copy_n(slots.data, slots.count, block);
  // The buffer switches to the new block after the copy, so a failed allocation leaves the old
  // contents in place.
  slots.data = block;
  slots.capacity = capacity;
}

void ensureScalarStorageCapacity(ScalarBuffer &scalars, std::uint64_t minimumCount) {
  if (scalars.capacity >= minimumCount) return;
  const std::uint64_t width = scalars.elementSize == 0 ? 1 : scalars.elementSize;
  // The limit depends on the element width here: bytes may reach a far higher count than 8-byte
  // values.
  if (minimumCount > (std::numeric_limits<std::uint64_t>::max() / width) / 2) throw std::bad_alloc();
  std::uint64_t capacity = scalars.capacity == 0 ? 1 : scalars.capacity;
  while (capacity < minimumCount) capacity *= 2;
  auto *block = static_cast<unsigned char *>(Zolv_gcAllocAtomic(capacity * width));
  if (block == nullptr) throw std::bad_alloc();
  pinRecentAllocationBytes(block, capacity * width);
  if (scalars.count > 0) std::memcpy(block, scalars.data, scalars.count * width);
  scalars.data = block;
  scalars.capacity = capacity;
}

void copyScalarStorage(ScalarBuffer &destination, const ScalarBuffer &source) {
  if (source.count == 0) return;
  const std::uint64_t width = source.elementSize == 0 ? 1 : source.elementSize;
  // Elements are appended, except when the widths differ: the reset then discards what the
  // destination held, because one buffer cannot mix widths.
  if (destination.elementSize != width) destination.reset(width);
  ensureScalarStorageCapacity(destination, destination.count + source.count);
  std::memcpy(destination.data + destination.count * width, source.data, source.count * width);
  destination.count += source.count;
}

void assignWords(SlotBuffer &slots, const void *const *values, std::uint64_t count) {
  // The old words go before the new ones are read, so `values` must not point into this buffer. If
  // growing fails, the buffer is left empty rather than half replaced.
  std::fill_n(slots.data, slots.count, 0);
  slots.count = 0;
  ensurePointerStorageCapacity(slots, count);
  for (std::uint64_t i = 0; i < count; ++i) slots.data[i] = reinterpret_cast<std::uint64_t>(values[i]);
  slots.count = count;
}

// The word is the number itself, not an address, so it is boxed and never followed.
void *MapEntry::boxNumber(void *word) {
  return Zolv_boxInt(static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(word)));
}

// Copies the entries under the map's lock, so the caller can walk them while the map changes. A
// sorted map gives them in key order in both of its forms; a hashed one gives them in its table's
// order. A null storage gives none.
std::vector<MapEntry, RootedAllocator<MapEntry>> mapStorageEntries(MapStorage *storage) {
  std::vector<MapEntry, RootedAllocator<MapEntry>> entries;
  if (storage == nullptr) return entries;
  std::unique_lock<std::mutex> lock = lockMapStorage(storage);
  entries.reserve(storage->size());
  if (storage->hashed != 0) {
    for (const auto &entry : storage->hashedEntries) entries.push_back(entry.value);
  } else if (const PackedMapEntries *packed = storage->packed) {
    for (std::uint64_t i = 0; i < packed->count; ++i) entries.push_back(packed->entry(i));
  } else {
    for (const auto &[key, entry] : storage->sortedEntries) entries.push_back(entry);
  }
  return entries;
}

RootedValueVector setStorageElements(SetStorage *storage) {
  RootedValueVector elements;
  if (storage == nullptr) return elements;
  std::unique_lock<std::mutex> lock = lockSetStorage(storage);
  elements.reserve(storage->elements.size());
  for (const auto &entry : storage->elements) elements.push_back(setElementValue(entry));
  return elements;
}

void clearTreeMapNodes(SortedMapEntries &entries) { entries.clear(); }

void hashClear(HashedMapEntries &entries) { entries.clear(); }

namespace storage_detail {

[[gnu::always_inline]] inline HashedMapEntries::Entry *findRawByHash(MapStorage &storage, const void *key,
                                                                      std::uint64_t &hash, std::uint64_t &length) {
  std::uint64_t textWord = 0;
  hash = rawMapKeyHash(key, length, textWord);
  const std::uint64_t bytes = length;
  // A small raw key is a number, not an address, so it is matched without a text length. Other
  // keys here are texts.
  if (reinterpret_cast<std::uintptr_t>(key) <= kLargestRawValue)
    return storage.hashedEntries.findMatching(
        hash, [key](const HashedKey &candidate) { return hashedKeyMatchesRaw(candidate, key, 0); });
  // A text: a short one is matched by its word alone, without reading the
  // entry's text.
  return storage.hashedEntries.findMatching(hash, [key, bytes, textWord](const HashedKey &candidate) {
    return hashedKeyMatchesRawText(candidate, key, bytes, textWord);
  });
}

} // namespace storage_detail

HashedMapEntries::Entry *findRawHashedMapEntry(MapStorage &storage, const void *key, std::uint64_t &hash,
                                               std::uint64_t &length) {
  hash = 0;
  length = 0;
  // Null keys and boxed keys are left to the caller, as is a map that is not hashed; a null result
  // therefore does not prove that the key is missing.
  if (storage.hashed == 0 || key == nullptr || isRuntimeObject(key)) return nullptr;
  HashedMapEntries::Entry *recent = storage.hashedEntries.recentEntry();
  // Loops often ask for one key repeatedly, and this match needs no hash. `hash` and `length` then
  // stay 0, so they describe the key just when no entry came back from this shortcut.
  if (recent != nullptr && hashedKeyMatchesRaw(recent->key, key)) return recent;
  return storage_detail::findRawByHash(storage, key, hash, length);
}

// Same search without the look at the most recent entry, for a caller that has no use for the hash
// or length.
HashedMapEntries::Entry *findRawHashedMapEntryByHash(MapStorage &storage, const void *key) {
  if (storage.hashed == 0 || key == nullptr || isRuntimeObject(key)) return nullptr;
  std::uint64_t hash = 0;
  std::uint64_t length = 0;
  return storage_detail::findRawByHash(storage, key, hash, length);
}

HashedMapEntries::Entry *findRawHashedMapEntry(MapStorage &storage, const void *key, std::uint64_t &hash) {
  std::uint64_t length = 0;
  return findRawHashedMapEntry(storage, key, hash, length);
}

void hashClear(HashedSetElements &elements) { elements.clear(); }

void registerOwnerFinalizer(void *owner) {
  RuntimeObject *object = asRuntimeObject(owner);
  // The flag is tested first so that repeated calls for one owner register nothing again.
  if (object != nullptr && !objectHasFlag(object, kObjectFlagFinalizerRegistered)) ensureObjectFinalizer(object);
}

void gcPointerVectorReserve(CollectedValueVector &vector, std::uint64_t count) {
  // 2^61 - 1 is the largest count of 8-byte pointers whose size in bytes still fits 64 bits.
  if (count > (std::uint64_t{1} << 61) - 1) throw std::length_error("collected pointer vector too long");
  if (vector.capacity() < count) vector.reserve(count);
}

void gcPointerVectorPushBack(CollectedValueVector &vector, void *value) {
  if (vector.size() == vector.capacity())
    gcPointerVectorReserve(vector, std::max<std::uint64_t>(vector.size() + 1, vector.capacity() + vector.capacity() / 2));
  vector.push_back(value);
}

// Reads an element as an integer without making a box. False means that the index is past the end
// or the element is no number. It locks nothing itself, and the caller must meet the locking rule
// of `valueAsInteger`.
bool listElementAsInteger(const ListStorage &storage, std::uint64_t index, std::int64_t &out) {
  if (index >= storage.size()) return false;
  if (storage.scalarKind != 0) {
    const std::uint64_t width = storage.buffers.scalars.elementSize == 0 ? 1 : storage.buffers.scalars.elementSize;
    out = storage_detail::readScalarAsInteger(storage.scalarKind, storage.buffers.scalars.data + index * width);
    return true;
  }
  if (storage.linked == 0) return storage_detail::valueAsInteger(reinterpret_cast<void *>(storage.buffers.slots.data[index]), out);
  // A linked list has no index, so this takes as many steps as the index says; the size check
  // above keeps the walk from reaching the sentinel.
  const ListNode *node = storage.sentinel->next;
  for (std::uint64_t i = 0; i < index; ++i) node = node->next;
  return storage_detail::valueAsInteger(node->value, out);
}

// Reports the size of whichever storage is found first, in the order list, map, set, array, and
// creates none. False leaves `count` unwritten and means that the value has no storage.
bool storageElementCount(const void *value, std::int64_t &count) {
  if (RuntimeObject *object = asRuntimeObject(value)) {
    if (ListStorage *list = listStorageIn(object)) {
      std::unique_lock<std::mutex> lock = lockListStorage(list);
      count = static_cast<std::int64_t>(list->size());
      return true;
    }
    if (MapStorage *map = sideRecordsOf(object).mapStorage) {
      std::unique_lock<std::mutex> lock = lockMapStorage(map);
      count = static_cast<std::int64_t>(map->size());
      return true;
    }
    if (SetStorage *set = sideRecordsOf(object).setStorage) {
      std::unique_lock<std::mutex> lock = lockSetStorage(set);
      count = static_cast<std::int64_t>(set->size());
      return true;
    }
    if (ArrayStorage *array = arrayStorageIn(object)) {
      std::unique_lock<std::mutex> lock = lockArrayStorage(array);
      count = static_cast<std::int64_t>(array->size());
      return true;
    }
  }
  // The side tables, each under its creation mutex once threads have started.
  const std::uint64_t key = Zolv_gcHidePointerAsKey(const_cast<void *>(value));
  const auto probe = [&](auto &table, std::mutex &creationMutex, auto lockStorage) {
    // The creation mutex stays held while the storage is locked and read, since a sweep could
    // otherwise release the entry in between. The order is creation mutex first, storage mutex
    // second.
    std::unique_lock<std::mutex> creation = storage_detail::lockCreationIfThreadsStarted(creationMutex);
    auto found = table.entries.find(key);
    if (found == table.entries.end()) return false;
    std::unique_lock<std::mutex> lock = lockStorage(found->second);
    count = static_cast<std::int64_t>(found->second->size());
    return true;
  };
  return probe(storage_detail::sideTable<ListStorage>(), storage_detail::listCreationMutex, lockListStorage) ||
         probe(storage_detail::sideTable<MapStorage>(), storage_detail::mapCreationMutex, lockMapStorage) ||
         probe(storage_detail::sideTable<SetStorage>(), storage_detail::setCreationMutex, lockSetStorage) ||
         probe(storage_detail::sideTable<ArrayStorage>(), storage_detail::arrayCreationMutex, lockArrayStorage);
}

// Empties the storages of an object and detaches them, with the signature of a finaliser callback.
// Pointers to maps and sets are cleared as they are released, so a second run finds nothing left
// to do for them.
void releaseObjectNativeRecords(void *objectPointer, void *) {
  auto *object = static_cast<RuntimeObject *>(objectPointer);
  if (ObjectSideRecords *side = sideRecordsAddress(object); side != nullptr && side->mapStorage != nullptr) {
    storage_detail::releaseStorageRecords(*side->mapStorage);
    side->mapStorage = nullptr;
  }
  if (ListStorage *list = listStorageIn(object)) storage_detail::releaseStorageRecords(*list);
  if (ArrayStorage *array = arrayStorageIn(object)) storage_detail::releaseStorageRecords(*array);
  // The storage word is reset just for a record with neither an inline primitive nor fixed fields;
  // in other records it is left as it is.
  if (object->primitiveKind == PrimitiveKind::None && object->fixedFieldBytes == 0) {
    object->storageKind = static_cast<std::uint8_t>(RecordStorageKind::None);
    object->storage = nullptr;
  }
  if (ObjectSideRecords *side = sideRecordsAddress(object); side != nullptr) {
    // Cleared after the list and array were released above, because `listStorageIn` and
    // `arrayStorageIn` may find them through these very pointers.
    side->listStorage = nullptr;
    side->arrayStorage = nullptr;
    if (side->setStorage != nullptr) {
      storage_detail::releaseStorageRecords(*side->setStorage);
      side->setStorage = nullptr;
    }
    side->ndarrayViewCache = nullptr;
  }
}

} // namespace zolv::runtime
