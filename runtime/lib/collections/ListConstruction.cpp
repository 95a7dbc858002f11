/*
 * Builds lists from boxed values, plain numbers or a bare element count, and reads collections
 * back out as boxed values or unboxed snapshots. A list is either packed, with raw scalars at the
 * width of its scalar kind, or holds object pointers in slots or in a linked ring. The assign
 * functions funnel into assignRun or writePackedRun, which need the storage's form settled first.
 * Reading goes through snapshotStorage, which copies the content, and appendSnapshotBoxed, which
 * boxes that copy. Neither the assign functions nor snapshotStorage takes the list's lock; callers
 * such as newListFromValues, insertAllAt and snapshotList hold it around the work.
 */
#include "runtime/lib/collections/ListConstruction.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/ByteCompare.h"
#include "runtime/core/objects/CollectionTypeNames.h"
#include "runtime/core/objects/GcFront.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/lib/GcRootSlotGuard.h"
#include "runtime/lib/collections/ElementKinds.h"
#include "runtime/lib/collections/ListStorageOperations.h"

namespace zolv::runtime {

namespace list_construction_detail {

// Registers a caller's array of values as a root range for one construction.
class RootRangeGuard {
public:
  // Must outlive every allocation made while the values are still being read, so newListFromValues
  // declares it before it creates the list. A null or empty range is never registered, and the
  // destructor repeats the same test so that the two calls stay paired.
  RootRangeGuard(void *const *values, std::uint64_t count)
      : start_(const_cast<void **>(values)), bytes_(count * sizeof(void *)) {
    if (start_ != nullptr && bytes_ != 0) Zolv_gcRegisterRootRange(start_, bytes_);
  }
  ~RootRangeGuard() {
    if (start_ != nullptr && bytes_ != 0) Zolv_gcUnregisterRootRange(start_, bytes_);
  }
  // A copy would unregister the same range a second time.
  RootRangeGuard(const RootRangeGuard &) = delete;
  RootRangeGuard &operator=(const RootRangeGuard &) = delete;

private:
  void **start_;
  std::uint64_t bytes_;
};

// Writes `count` values at the list's width after the kind is set.
template <class Source> void writePackedRun(ListStorage &storage, const Source *values, std::uint64_t count) {
  // The kind is read from the storage, so setScalarKind has to run before this function. A null
  // `values` fills the list with `count` zeros.
  const std::uint8_t kind = storage.scalarKind;
  storage.clear();
  reserveScalars(storage, count);
  unsigned char *data = storage.buffers.scalars.data;
  // A width of at least 1 keeps the writes below moving forward through the buffer.
  const std::uint64_t width = std::max<std::uint64_t>(scalarKindByteSize(kind), 1);
  if (kind == kIntScalarKind) {
    auto *out = reinterpret_cast<std::int32_t *>(data);
    // Narrowing goes through the unsigned type and keeps the low 32 bits: 4294967297 is stored as
    // 1, and 2147483648 as -2147483648.
    for (std::uint64_t i = 0; i < count; ++i)
      out[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(values == nullptr ? 0 : static_cast<std::int64_t>(values[i])));
  } else if (kind == kDoubleScalarKind) {
    auto *out = reinterpret_cast<double *>(data);
    for (std::uint64_t i = 0; i < count; ++i) out[i] = values == nullptr ? 0.0 : static_cast<double>(values[i]);
  } else {
    for (std::uint64_t i = 0; i < count; ++i) {
      const Source value = values == nullptr ? Source{} : values[i];
      // writeScalarBytes takes both an integer and a floating form of the value, so the one the
      // source lacks is derived here: by truncation from a double, by conversion from an integer.
      if constexpr (std::is_floating_point_v<Source>)
        writeScalarBytes(kind, data + i * width, truncateToInt64(value), value);
      else
        writeScalarBytes(kind, data + i * width, value, static_cast<double>(value));
    }
  }
  // The count is set last, once each counted element has been written.
  storage.buffers.scalars.count = count;
}

template <class Source>
void assignRun(ListStorage &storage, std::uint8_t kind, std::string_view typeName, const Source *values,
               std::uint64_t count) {
  // A linked list has no packed buffer, so each value is boxed and pushed as a node. The declared
  // element type is recorded, or cleared when no name is given.
  if (storage.linked != 0) {
    resetToEmptyObjectForm(storage);
    storage.elementTypeName = typeName.empty() ? nullptr : internName(typeName);
    std::string_view boxName = typeName;
    // Boxing needs a concrete type even when the caller named none, so the kind supplies one: a
    // floating kind boxes as Double, the boolean kind as Boolean, the rest as Int.
    if (boxName.empty()) boxName = isFloatingScalarKind(kind) ? "Double" : (kind == kBooleanScalarKind ? "Boolean" : "Int");
    for (std::uint64_t i = 0; i < count; ++i) {
      const Source value = values == nullptr ? Source{} : values[i];
      std::int64_t integer = 0;
      if constexpr (std::is_floating_point_v<Source>) integer = truncateToInt64(value);
      else integer = value;
      storage.pushBack(boxScalar(kind, boxName, integer, static_cast<double>(value)));
    }
    return;
  }
  setScalarKind(storage, kind, typeName);
  writePackedRun(storage, values, count);
}

// Valid only for storage in object form, since it reads slots or nodes and never the scalar
// buffer. The ring is closed by its sentinel, which carries no element: the walk starts after it
// and ends on reaching it again, so an empty ring adds nothing.
void copySlotsInto(const ListStorage &storage, CollectedValueVector &out) {
  if (storage.linked != 0) {
    gcPointerVectorReserve(out, out.size() + storage.ringCount);
    for (ListNode *node = storage.sentinel->next; node != storage.sentinel; node = node->next) out.push_back(node->value);
    return;
  }
  gcPointerVectorReserve(out, out.size() + storage.buffers.slots.count);
  for (std::uint64_t i = 0; i < storage.buffers.slots.count; ++i)
    out.push_back(reinterpret_cast<void *>(storage.buffers.slots.data[i]));
}

// Appends to `out` without clearing it. The answer is false for a type that is not handled, which
// differs from true with nothing added for an empty collection.
bool collectElements(const void *collection, CollectedValueVector &out, bool includeSets) {
  if (!isRuntimeObject(collection)) return false;
  auto *object = const_cast<void *>(collection);
  const std::string typeName = objectTypeNameText(collection);
  if (isArrayType(typeName)) {
    const RootedValueVector values = arrayStorageOf(object)->snapshotBoxed();
    gcPointerVectorReserve(out, values.size());
    out.insert(out.end(), values.begin(), values.end());
    return true;
  }
  if (isMutableListType(typeName) || isImmutableListType(typeName)) {
    ListStorage *storage = listStorageOf(object);
    // The lock covers both the copy and the boxing, so the elements come from one state of the
    // list.
    std::unique_lock<std::mutex> lock = lockListStorage(storage);
    appendSnapshotBoxed(snapshotStorage(*storage), out);
    return true;
  }
  // A tuple keeps its elements in numbered fields: with a size of 2 the loop reads "_0" and then
  // "_1".
  if (isTupleType(typeName)) {
    const std::int64_t size = Zolv_getField_i64(collection, "size");
    if (size < 0) return false;
    gcPointerVectorReserve(out, static_cast<std::uint64_t>(size));
    for (std::int64_t i = 0; i < size; ++i) {
      const std::string field = "_" + std::to_string(i);
      out.push_back(Zolv_getField_ptr(collection, field.c_str()));
    }
    return true;
  }
  if (includeSets && isHashSetType(typeName)) {
    const RootedValueVector values = setStorageElements(setStorageOf(object));
    gcPointerVectorReserve(out, values.size());
    out.insert(out.end(), values.begin(), values.end());
    return true;
  }
  return false;
}

} // namespace list_construction_detail

// Just one of the three vectors is filled, and the kind tells which; kind 0 means boxed objects.
std::uint64_t ListSnapshot::size() const {
  if (kind == 0) return objects.size();
  return isFloatingScalarKind(kind) ? doubles.size() : integers.size();
}

// A linked receiver gets a new list of its own type name. Any other receiver, null included, gets
// an array list, synchronised only if the receiver is. When the linked allocation fails,
// `storageOut` is left unwritten.
void *newListLike(const void *receiver, ListStorage **storageOut) {
  const std::string typeName = receiver == nullptr ? std::string() : objectTypeNameText(receiver);
  if (isLinkedListType(typeName)) {
    void *list = Zolv_allocObject(typeName.c_str());
    if (list == nullptr) return nullptr;
    ListStorage *storage = listStorageOf(list);
    if (storageOut != nullptr) *storageOut = storage;
    return list;
  }
  const bool synchronised = receiver != nullptr && isSyncListType(typeName);
  return newArrayListObject(synchronised, storageOut, true);
}

void *newListFromValues(bool synchronised, void *const *values, std::uint64_t count) {
  const list_construction_detail::RootRangeGuard roots(values, count);
  ListStorage *storage = nullptr;
  void *list = newArrayListObject(synchronised, &storage, true);
  if (list == nullptr) return nullptr;
  std::unique_lock<std::mutex> lock = lockListStorage(storage);
  resetToEmptyObjectForm(*storage);
  if (count == 0) return list;
  std::vector<PrimitiveValue> primitives;
  std::uint8_t kind = 0;
  std::string name;
  // When the values unbox to one common primitive kind, the list is packed from the numbers;
  // otherwise the original object pointers are stored as they are.
  if (collectPrimitiveValues(values, count, primitives, kind, name)) {
    if (isFloatingScalarKind(kind)) {
      std::vector<double> doubles(count);
      for (std::uint64_t i = 0; i < count; ++i) doubles[i] = primitives[i].number;
      assignDoubles(*storage, kind, name, doubles.data(), count);
    } else {
      std::vector<std::int64_t> integers(count);
      for (std::uint64_t i = 0; i < count; ++i) integers[i] = primitives[i].integer;
      assignIntegers(*storage, kind, name, integers.data(), count);
    }
    return list;
  }
  // Capacity for the whole run is secured once, before the pushes.
  ensurePointerStorageCapacity(storage->buffers.slots, count);
  for (std::uint64_t i = 0; i < count; ++i) storage->pushBack(values[i]);
  return list;
}

void *newIntList(const std::int64_t *values, std::uint64_t count) {
  ListStorage *storage = nullptr;
  void *list = newArrayListObject(false, &storage, false);
  if (list == nullptr) return nullptr;
  assignInt32FromLongs(*storage, values, count);
  return list;
}

void *newIntListOfInt32(const std::int32_t *values, std::uint64_t count) {
  ListStorage *storage = nullptr;
  void *list = newArrayListObject(false, &storage, false);
  if (list == nullptr) return nullptr;
  // The linked path takes 64-bit values, so the input is widened first; the packed path below
  // reads the 32-bit values directly.
  if (storage->linked != 0) {
    std::vector<std::int64_t> longs(values, values + count);
    assignInt32FromLongs(*storage, longs.data(), count);
    return list;
  }
  setScalarKind(*storage, kIntScalarKind, "Int");
  list_construction_detail::writePackedRun(*storage, values, count);
  return list;
}

namespace list_construction_detail {

// The element type a literal names, normalized, with its scalar kind: a
// literal passes the same text each time it runs, so the last one is kept.
struct PrimitiveDataType {
  // The text as the caller passed it, before normalizing, because the next call compares against
  // that.
  std::string given;
  std::string name;
  std::uint8_t kind = 0;
  InternedName interned = nullptr;  // the name's, once the kind is known
};

// The reference points at a per-thread slot that the next call on the same thread may overwrite,
// so use it before asking for another type. Alternating between two names works each one out again
// every time.
const PrimitiveDataType &primitiveDataTypeOf(const char *given) {
  thread_local PrimitiveDataType last;
  // Kind 0 marks both the initial state and a name with no scalar kind, so an unrecognized name is
  // looked up afresh on each call.
  if (last.kind == 0 || !sameAsTerminated(last.given.data(), last.given.size(), given)) {
    PrimitiveDataType found{std::string(given), normalizeElementTypeName(given), 0, nullptr};
    found.kind = scalarKindOfTypeName(found.name);
    if (found.kind != 0 && !found.name.empty()) found.interned = internName(found.name);
    last = std::move(found);
  }
  return last;
}

} // namespace list_construction_detail

// Returns the address of the element buffer, not the list, which comes back through `listOut`. The
// count is already set on return, so the caller is expected to write that many elements at the
// kind's width. A null type name means Int, and a negative count gives an empty list.
void *newPrimitiveDataList(bool synchronised, std::int64_t count, const char *typeName, void **listOut) {
  // Cleared first so that each failure path leaves the caller with null instead of a stale
  // pointer.
  if (listOut != nullptr) *listOut = nullptr;
  ListStorage *storage = nullptr;
  void *list = newArrayListObject(synchronised, &storage, false);
  if (list == nullptr) return nullptr;
  const list_construction_detail::PrimitiveDataType &type =
      list_construction_detail::primitiveDataTypeOf(typeName == nullptr ? "Int" : typeName);
  const std::uint8_t kind = type.kind;
  if (kind == 0) {
    Zolv_raise(raised::TypeError, "ArrayList primitive storage expected");
    return nullptr;
  }
  const std::uint64_t elements = count > 0 ? static_cast<std::uint64_t>(count) : 0;
  setScalarKindInterned(*storage, kind, type.interned);
  storage->clear();
  reserveScalars(*storage, elements);
  storage->buffers.scalars.count = elements;
  if (listOut != nullptr) *listOut = list;
  return storage->buffers.scalars.data;
}

// Unlike newPrimitiveDataList, a name without a scalar kind is no error here: the list stays in
// object form and remembers the name as its element type. A null or empty name becomes "Object".
void *newEmptyPrimitiveList(const char *typeName, bool synchronised) {
  ListStorage *storage = nullptr;
  void *list = newArrayListObject(synchronised, &storage, false);
  if (list == nullptr) return nullptr;
  std::unique_lock<std::mutex> lock = lockListStorage(storage);
  resetToEmptyObjectForm(*storage);
  const std::string name =
      typeName == nullptr || *typeName == '\0' ? std::string("Object") : normalizeElementTypeName(typeName);
  storage->elementTypeName = internName(name);
  const std::uint8_t kind = scalarKindOfTypeName(name);
  if (kind != 0) {
    // With the kind fixed while the list is empty, the first element can be stored packed without
    // any conversion.
    storage->scalarKind = kind;
    storage->scalarTypeName = storage->elementTypeName;
    matchElementSize(*storage, kind);
  }
  return list;
}

// Inserts the values as one block under one lock, keeping their order. `index` is ignored when
// appending. An empty `values` returns before the bounds check, so it raises nothing even for an
// index out of range.
void insertAllAt(void *list, std::int64_t index, bool append, const CollectedValueVector &values) {
  if (list == nullptr || values.empty()) return;
  ListStorage *storage = listStorageOf(list);
  std::unique_lock<std::mutex> lock = lockListStorage(storage);
  const auto size = static_cast<std::int64_t>(storage->size());
  const std::int64_t point = append ? size : index;
  // A point equal to the size is valid and inserts at the end: a list of 3 accepts 0 to 3.
  if (point < 0 || point > size) {
    Zolv_raiseIndexOutOfBounds(point, size);
    return;
  }
  // Every value is checked before the first is stored, so a rejected one leaves the list's
  // elements as they were.
  for (const void *value : values)
    if (!checkAcceptsValue(*storage, value)) return;
  const std::uint64_t count = values.size();
  std::vector<PrimitiveValue> primitives;
  std::uint8_t kind = 0;
  std::string name;
  bool unboxed = true;
  // A declared primitive type decides the kind, and each value must coerce to it. Without one, the
  // values must agree on a kind among themselves.
  const std::string declared = declaredElementType(*storage);
  if (scalarKindOfTypeName(declared) != 0) {
    primitives.resize(count);
    for (std::uint64_t i = 0; i < count && unboxed; ++i) unboxed = coerceToElementType(*storage, values[i], primitives[i]);
    kind = scalarKindOfTypeName(declared);
    name = declared;
  } else {
    unboxed = collectPrimitiveValues(values.data(), count, primitives, kind, name);
  }
  if (unboxed && canStoreScalar(*storage, kind, name)) {
    if (storage->scalarKind == 0) setScalarKind(*storage, kind, name);
    matchElementSize(*storage, kind);
    reserveScalars(*storage, storage->size() + count);
    for (std::uint64_t i = 0; i < count; ++i) {
      // Each insertion shifts the point by one to preserve order: three values inserted at 2 land
      // at 2, 3 and 4.
      const bool stored = append ? appendScalar(*storage, primitives[i].integer, primitives[i].number)
                                 : insertScalarAt(*storage, static_cast<std::uint64_t>(point) + i,
                                                  primitives[i].integer, primitives[i].number);
      if (!stored) return;
    }
    return;
  }
  // The values cannot be stored packed, so the existing elements are boxed first; slots and raw
  // scalars do not mix in one list.
  boxAll(*storage);
  insertObjectsAt(*storage, static_cast<std::uint64_t>(point), values.data(), count);
}

void assignDoubles(ListStorage &storage, std::uint8_t kind, std::string_view typeName, const double *values,
                   std::uint64_t count) {
  list_construction_detail::assignRun(storage, kind, typeName, values, count);
}

// For CodeUnit and Char the whole run is validated before anything is written, so a false result
// leaves the storage untouched. Null `values` stands for zeros and skips the check.
bool assignIntegers(ListStorage &storage, std::uint8_t kind, std::string_view typeName, const std::int64_t *values,
                    std::uint64_t count) {
  if ((typeName == "CodeUnit" || typeName == "Char") && values != nullptr) {
    for (std::uint64_t i = 0; i < count; ++i)
      if (!checkCodeUnitOrCharValue(typeName, values[i])) return false;
  }
  list_construction_detail::assignRun(storage, kind, typeName, values, count);
  return true;
}

void assignInt32FromLongs(ListStorage &storage, const std::int64_t *values, std::uint64_t count) {
  if (storage.linked != 0) {
    assignIntegers(storage, kIntScalarKind, "Int", values, count);
    return;
  }
  setScalarKind(storage, kIntScalarKind, "Int");
  list_construction_detail::writePackedRun(storage, values, count);
}

// Takes over the source's type names, kind and packed elements. Both storages must be
// array-backed, and the caller does any locking.
void copyScalarStateFrom(ListStorage &destination, const ListStorage &source) {
  destination.scalarKind = source.scalarKind;
  destination.scalarTypeName = source.scalarTypeName;
  destination.elementTypeName = source.elementTypeName != nullptr ? source.elementTypeName : source.scalarTypeName;
  // The old elements are dropped before the width changes, so they are never read at the new
  // width.
  destination.buffers.scalars.count = 0;
  matchElementSize(destination, source.scalarKind);
  copyScalarStorage(destination.buffers.scalars, source.buffers.scalars);
}

bool collectCollectionElements(const void *collection, CollectedValueVector &out) {
  return list_construction_detail::collectElements(collection, out, true);
}

// Sets are refused because their iteration order is the table's own, not a sequence a caller could
// rely on.
bool collectOrderedElements(const void *collection, CollectedValueVector &out) {
  return list_construction_detail::collectElements(collection, out, false);
}

// Returns the positions in visiting order, so a negative step yields descending indices. Negative
// bounds count from the end: length 5, start -2, no stop and step 1 gives 3, 4. A step of 0 or a
// negative length gives no indices.
std::vector<std::int64_t> sliceIndices(std::int64_t length, std::int64_t start, std::int64_t stop, std::int64_t step,
                                       bool hasStart, bool hasStop) {
  std::vector<std::int64_t> indices;
  if (step == 0 || length < 0) return indices;
  // Wide arithmetic: bounds and steps near the 64-bit limits never wrap.
  using Wide = __int128;
  Wide first = start;
  Wide last = stop;
  if (hasStart && first < 0) first += length;
  if (hasStop && last < 0) last += length;
  if (step > 0) {
    if (!hasStart) first = 0;
    if (!hasStop) last = length;
    first = std::clamp<Wide>(first, 0, length);
    if (last < 0) return indices;
    const Wide end = std::min<Wide>(last, length);
    for (Wide i = first; i < end; i += step) indices.push_back(static_cast<std::int64_t>(i));
    return indices;
  }
  if (!hasStart) first = length - 1;
  // The missing stop is set after the wrap above, so -1 here means "before index 0": length 5 with
  // step -2 and no bounds visits 4, 2, 0. An explicit stop of -1 has become 4 by now and gives
  // nothing.
  if (!hasStop) last = -1;
  // The lower limit is -1, not 0, so that a stop far below the start of the list still lets index
  // 0 be visited.
  first = std::clamp<Wide>(first, -1, length - 1);
  last = std::clamp<Wide>(last, -1, length - 1);
  for (Wide i = first; i > last; i += step)
    if (i >= 0 && i < length) indices.push_back(static_cast<std::int64_t>(i));
  return indices;
}

// The caller must hold the list's lock. Packed elements are copied as numbers, widened to double
// or 64-bit integer, so no box is made at this stage.
ListSnapshot snapshotStorage(const ListStorage &storage) {
  ListSnapshot snapshot;
  snapshot.kind = storage.scalarKind > kBooleanScalarKind ? 0 : storage.scalarKind;
  if (snapshot.kind == 0) {
    list_construction_detail::copySlotsInto(storage, snapshot.objects);
    return snapshot;
  }
  snapshot.typeName = primitiveTypeName(storage);
  const std::uint64_t count = storage.buffers.scalars.count;
  if (isFloatingScalarKind(snapshot.kind)) {
    snapshot.doubles.resize(count);
    for (std::uint64_t i = 0; i < count; ++i) snapshot.doubles[i] = scalarAsDouble(storage, i);
  } else {
    snapshot.integers.resize(count);
    for (std::uint64_t i = 0; i < count; ++i) snapshot.integers[i] = scalarElementAsLong(storage, i);
  }
  return snapshot;
}

ListSnapshot snapshotList(const void *list) {
  if (list == nullptr) return {};
  // Keeps the list rooted while this call waits for the lock and copies.
  const GcRootSlotGuard root(list);
  ListStorage *storage = listStorageOf(const_cast<void *>(list));
  std::unique_lock<std::mutex> lock = lockListStorage(storage);
  return snapshotStorage(*storage);
}

// Works on the copy alone, so it needs no lock. Object elements are passed on as the same
// pointers, while packed ones are boxed under the snapshot's type name, or as Double or Int if it
// has none.
void appendSnapshotBoxed(const ListSnapshot &snapshot, CollectedValueVector &out) {
  gcPointerVectorReserve(out, out.size() + snapshot.size());
  if (snapshot.kind == 0) {
    out.insert(out.end(), snapshot.objects.begin(), snapshot.objects.end());
    return;
  }
  if (isFloatingScalarKind(snapshot.kind)) {
    const std::string_view name = snapshot.typeName.empty() ? std::string_view("Double") : snapshot.typeName;
    for (double value : snapshot.doubles) out.push_back(boxFloatingAsType(name, value));
    return;
  }
  if (snapshot.kind == kBooleanScalarKind) {
    for (std::int64_t value : snapshot.integers) out.push_back(Zolv_boxBool(value != 0 ? 1 : 0));
    return;
  }
  const std::string_view name = snapshot.typeName.empty() ? std::string_view("Int") : snapshot.typeName;
  for (std::int64_t value : snapshot.integers) out.push_back(boxIntegerAsType(name, value));
}

} // namespace zolv::runtime
