// The whole-list natives of ArrayList and its siblings: concatenation,
// repetition, slices and slice assignment, reversal, sorts, shuffle, join
// and sums. Results are new lists of the receiver's class; a packed source
// gives a packed result wherever the operation stays within one kind.
#include <algorithm>
#include <cstring>
#include <numeric>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/objects/CollectionStorages.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/core/values/ValueDisplay.h"
#include "runtime/lib/LibraryServices.h"
#include "runtime/lib/collections/CollectionNatives.h"
#include "runtime/lib/collections/CollectionRendering.h"
#include "runtime/lib/collections/ElementKinds.h"
#include "runtime/lib/collections/ElementOrder.h"
#include "runtime/lib/collections/ListConstruction.h"
#include "runtime/lib/collections/ListStorageOperations.h"
#include "runtime/lib/collections/NativeGuard.h"
#include "runtime/lib/math/RandomSource.h"

namespace raised = zolv::runtime::raised;

namespace zolv::runtime {

namespace list_bulk_detail {

// Null both for a pointer that is no runtime object and for an object that has no list storage in
// it, so a caller can take its short road on a hit and turn to listStorageOf on a miss.
ListStorage *existingStorage(const void *list) {
  RuntimeObject *object = asRuntimeObject(list);
  return object == nullptr ? nullptr : listStorageIn(object);
}

// Fills a fresh list (whose lock the caller holds) with a snapshot's
// selected elements, packed when the snapshot is.
void fillFromSnapshot(ListStorage &storage, const ListSnapshot &snapshot, const std::vector<std::int64_t> &indices) {
  // The indices are used unchecked, so each must lie below the snapshot's size. The kind is set
  // before room is reserved because an element's width follows from its kind. appendScalar takes
  // both readings of an element: a floating 2.75 goes in as integer 2 with number 2.75, an
  // integral 7 as 7 with 7.0.
  if (snapshot.kind != 0) {
    setScalarKind(storage, snapshot.kind, snapshot.typeName);
    reserveScalars(storage, indices.size());
    for (std::int64_t index : indices) {
      const auto i = static_cast<std::size_t>(index);
      if (isFloatingScalarKind(snapshot.kind)) appendScalar(storage, truncateToInt64(snapshot.doubles[i]), snapshot.doubles[i]);
      else appendScalar(storage, snapshot.integers[i], static_cast<double>(snapshot.integers[i]));
    }
    return;
  }
  // In object form the new list takes the snapshot's pointers themselves, so both lists share
  // their elements; nothing is copied or boxed.
  ensurePointerStorageCapacity(storage.buffers.slots, indices.size());
  for (std::int64_t index : indices) storage.pushBack(snapshot.objects[static_cast<std::size_t>(index)]);
}

// The same for a fresh list of any form: a linked list takes the selected
// elements boxed.
void fillSelected(ListStorage &storage, const ListSnapshot &snapshot, const std::vector<std::int64_t> &indices) {
  // The whole snapshot is boxed in its own order first, so that an index into the snapshot is an
  // index into the boxes as well.
  if (storage.linked != 0 && snapshot.kind != 0) {
    CollectedValueVector values;
    appendSnapshotBoxed(snapshot, values);
    for (std::int64_t index : indices) storage.pushBack(values[static_cast<std::size_t>(index)]);
    return;
  }
  fillFromSnapshot(storage, snapshot, indices);
}

// The same for the snapshot's elements `rounds` times over (`total` in all),
// without a table of indices: a list repeated a billion times needs room for
// its elements only.
void fillRepeated(ListStorage &storage, const ListSnapshot &snapshot, std::uint64_t rounds, std::uint64_t total) {
  // The caller passes size times rounds as total, already checked for overflow. The packed branch
  // leans on that: an empty snapshot has total 0, so the doubling loop below, which could not
  // advance from 0 filled elements, does not start.
  const std::uint64_t size = snapshot.size();
  if (storage.linked != 0 && snapshot.kind != 0) {
    CollectedValueVector values;
    appendSnapshotBoxed(snapshot, values);
    // One set of boxes serves all rounds: three packed elements repeated four times make three
    // boxes and twelve entries that point to them.
    for (std::uint64_t round = 0; round < rounds; ++round)
      for (std::uint64_t i = 0; i < size; ++i) storage.pushBack(values[i]);
    return;
  }
  if (snapshot.kind != 0) {
    setScalarKind(storage, snapshot.kind, snapshot.typeName);
    reserveScalars(storage, total);
    const bool floating = isFloatingScalarKind(snapshot.kind);
    for (std::uint64_t i = 0; i < size; ++i) {
      if (floating) appendScalar(storage, truncateToInt64(snapshot.doubles[i]), snapshot.doubles[i]);
      else appendScalar(storage, snapshot.integers[i], static_cast<double>(snapshot.integers[i]));
    }
    // The later rounds copy the packed bytes of those before, doubling.
    ScalarBuffer &scalars = storage.buffers.scalars;
    const std::uint64_t width = scalars.elementSize == 0 ? 1 : scalars.elementSize;
    std::uint64_t filled = scalars.count;
    // With 3 elements and 5 rounds, filled goes 3, 6, 12 and then 15, the last chunk being just
    // the 3 elements still wanted. A chunk is no longer than what is already filled, so the source
    // and target of the memcpy do not overlap.
    while (filled < total) {
      const std::uint64_t chunk = std::min(filled, total - filled);
      std::memcpy(scalars.data + filled * width, scalars.data, chunk * width);
      filled += chunk;
    }
    // The count stands at one round until here; the copied bytes become elements with this store,
    // and total fits because that much room was reserved before the first append.
    scalars.count = total;
    return;
  }
  ensurePointerStorageCapacity(storage.buffers.slots, total);
  for (std::uint64_t round = 0; round < rounds; ++round)
    for (std::uint64_t i = 0; i < size; ++i) storage.pushBack(snapshot.objects[i]);
}

// A new list of the receiver's runtime class, "ArrayList" when it has none
// or that class cannot be made.
void *newListOfClass(const void *list, const char *fallback) {
  // The fallback serves a null list, an object without a type name and a class that cannot be
  // allocated. The result can still be null when allocation fails, which is why the callers test
  // it before they ask for its storage.
  const std::string typeName = list == nullptr ? std::string() : objectTypeNameText(list);
  // A plain list class is made as a list literal is: its name says nothing
  // of the elements.
  if (typeName == "ArrayList" || typeName == "ArrayListSync") {
    return newArrayListObject(typeName == "ArrayListSync", nullptr, true);
  }
  void *result = typeName.empty() ? nullptr : Zolv_allocObject(typeName.c_str());
  if (result == nullptr) result = Zolv_allocObject(fallback);
  return result;
}

// Sorts a copy of the pointers and writes it back with one assign, so the storage keeps its old
// order until the sort is done. The numeric sort is tried when the caller asks for it and the list
// is not linked; when it answers false, the general sort takes the same range.
void sortObjectsOf(ListStorage &storage, bool numericPath) {
  CollectedValueVector values;
  gcPointerVectorReserve(values, storage.size());
  for (std::uint64_t i = 0; i < storage.size(); ++i) values.push_back(objectAt(storage, i));
  void **first = values.data();
  void **last = first + values.size();
  if (!(numericPath && storage.linked == 0 && sortNumericRuntimeValues(first, last))) sortRuntimeValues(first, last, 16);
  storage.assign(const_cast<const void *const *>(first), values.size());
}

// An unsynchronised packed list is sorted at once, without the lock. Anything else goes through
// listStorageOf and the lock, and the form is looked at again there, since a synchronised list may
// be packed too. Fewer than two elements need no work.
void sortList(void *list) {
  if (ListStorage *storage = existingStorage(list)) {
    if (storage->synchronised == 0 && storage->scalarKind != 0) {
      if (storage->size() >= 2) sortScalars(*storage);
      return;
    }
  }
  ListStorage *storage = listStorageOf(list);
  std::unique_lock<std::mutex> lock = lockListStorage(storage);
  if (storage->size() < 2) return;
  if (storage->scalarKind != 0) {
    sortScalars(*storage);
    return;
  }
  sortObjectsOf(*storage, true);
}

// Sorts a packed list in place when `packedKind` accepts its kind; else the
// general sort.
template <class AcceptsKind> void sortFast(void *list, AcceptsKind acceptsKind) {
  if (list == nullptr) return;
  if (ListStorage *storage = existingStorage(list)) {
    // The lock lives in this inner block so that it is released before sortList takes it again:
    // one thread cannot lock a std::mutex twice.
    std::unique_lock<std::mutex> lock = lockListStorage(storage);
    // A list of another kind is not refused. A Double list given to the integer variant falls
    // through to sortList, which sorts it in its own packed kind.
    if (acceptsKind(storage->scalarKind)) {
      if (storage->size() >= 2) sortScalars(*storage);
      return;
    }
  }
  sortList(list);
}

// The element type a list declares, read under its lock.
InternedName elementTypeNameOfList(void *list) {
  ListStorage *storage = listStorageOf(list);
  std::unique_lock<std::mutex> lock = lockListStorage(storage);
  return storage->elementTypeName;
}

// The element type that a concatenation in object form declares: the one
// both lists declare, else Object (the result holds the elements of both).
InternedName concatenatedElementType(void *a, void *b) {
  // Each list's lock is taken and released in turn, so a list joined to itself does not lock
  // twice. A null list has no say: the other one's type is the answer. Two lists that declare
  // nothing give null again, while "Int" beside an undeclared list gives "Object".
  const InternedName first = a == nullptr ? nullptr : elementTypeNameOfList(a);
  const InternedName second = b == nullptr ? first : elementTypeNameOfList(b);
  if (a == nullptr) return second;
  if (first == second || (first != nullptr && second != nullptr && *first == *second)) return first;
  return internName("Object");
}

// The copy that reverseNew and sortNew make, then `work` on the copy.
template <class PackedWork, class ObjectWork>
void *copyThen(void *list, const char *fallbackClass, PackedWork packedWork, ObjectWork objectWork) {
  // Packed elements are copied straight into the new list and worked on there. Both locks are held
  // for that, source first; the target has just been made and is known to no other thread, so the
  // order cannot deadlock.
  ListStorage *source = listStorageOf(list);
  std::unique_lock<std::mutex> sourceLock = lockListStorage(source);
  if (source->scalarKind != 0) {
    void *result = newListOfClass(list, fallbackClass);
    if (result == nullptr) return nullptr;
    ListStorage *target = listStorageOf(result);
    std::unique_lock<std::mutex> targetLock = lockListStorage(target);
    copyScalarStateFrom(*target, *source);
    packedWork(*target);
    return result;
  }
  CollectedValueVector values;
  gcPointerVectorReserve(values, source->size());
  for (std::uint64_t i = 0; i < source->size(); ++i) values.push_back(objectAt(*source, i));
  // The copy declares the source's element type, not whatever its class
  // name gives a new list.
  const InternedName elementType = source->elementTypeName;
  // The lock is dropped before objectWork, which may compare elements, and before the new list is
  // made. From here on only the copied values count, so a later change to the source does not show
  // in the result.
  if (sourceLock.owns_lock()) sourceLock.unlock();
  objectWork(values);
  void *result = newListOfClass(list, fallbackClass);
  if (result == nullptr) return nullptr;
  ListStorage *target = listStorageOf(result);
  std::unique_lock<std::mutex> targetLock = lockListStorage(target);
  // assign stores object pointers, so a packed form that the class name may have given the new
  // list has to go first.
  resetToEmptyObjectForm(*target);
  target->elementTypeName = elementType;
  target->assign(const_cast<const void *const *>(values.data()), values.size());
  return result;
}

// A sorted copy of the list, of its class (fallbackClass when it has none).
void *sortedCopy(void *list, const char *fallbackClass) {
  // In object form this calls the general sort directly, where sortList would try the numeric sort
  // first. The list passed in keeps its order either way.
  if (list == nullptr) return nullptr;
  return guardNative<void *>(nullptr, [&] {
    return copyThen(
        list, fallbackClass, [](ListStorage &copy) { sortScalars(copy); },
        [](CollectedValueVector &values) { sortRuntimeValues(values.data(), values.data() + values.size(), 16); });
  });
}

std::int64_t sumIntLocked(ListStorage &storage) {
  if (storage.scalarKind != 0) return sumAsLong(storage);
  // The sum is unsigned because unsigned overflow wraps where signed overflow is undefined: two
  // elements of 2^63-1 add up to 2^64-2, which is returned as -2.
  std::uint64_t sum = 0;
  for (std::uint64_t i = 0; i < storage.size(); ++i) {
    void *element = objectAt(storage, i);
    // A null element drops the partial sum: the caller gets 0 with a pending TypeError, so 0 alone
    // does not tell an empty list from a failed one.
    if (element == nullptr) {
      Zolv_raise(raised::TypeError, "sum does not support null values");
      return 0;
    }
    sum += static_cast<std::uint64_t>(integerPayloadOf(element));
  }
  return static_cast<std::int64_t>(sum);
}

std::string joinValues(const CollectedValueVector &values, const char *separator, bool packed) {
  std::string text;
  text.reserve(values.size() * 4);
  // Packed characters join as the characters themselves, as they do in the
  // object form (their collection text would be an address).
  const bool characters = packed && !values.empty() && isRuntimeObject(values[0]) &&
                          (objectSimpleTypeName(values[0]) == "Char" || objectSimpleTypeName(values[0]) == "CodeUnit");
  // The separator goes in front of each element but the first, so none trails at the end; a null
  // separator puts the texts side by side. No values give an empty text.
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0 && separator != nullptr) text += separator;
    const void *value = values[i];
    if (characters) {
      const char *rendered = Zolv_objectToString(value);
      text += rendered == nullptr ? "null" : rendered;
    } else if (packed) {
      text += formatCollectionElement(value);
    } else if (value == nullptr) {
      text += "null";
    } else if (isRuntimeObject(value)) {
      const char *rendered = Zolv_objectToString(value);
      text += rendered == nullptr ? "null" : rendered;
    } else if (isRawSmallValue(value)) {
      // A small raw value is the number itself kept in the pointer's bits, so the bits are
      // printed. A pointer that is neither an object nor small is read as a zero-terminated string
      // below, which makes the order of these tests matter.
      text += std::to_string(reinterpret_cast<std::uintptr_t>(value));
    } else {
      text += static_cast<const char *>(value);
    }
  }
  return text;
}

} // namespace list_bulk_detail

} // namespace zolv::runtime

namespace zolv::runtime {

bool packedIntListElements(void *list, std::int64_t *values, std::size_t capacity, std::size_t &count) {
  // The count is 0 unless the call succeeds, and capacity is tested before the first write, so a
  // refused call leaves values as it was. Four elements fit a capacity of 4; five are refused.
  count = 0;
  const ListStorage *storage = packedIntListStorage(list);
  if (storage == nullptr || storage->buffers.scalars.count > capacity) return false;
  const std::uint64_t size = storage->buffers.scalars.count;
  for (std::uint64_t i = 0; i < size; ++i) values[i] = packedIntElement(*storage, i);
  count = static_cast<std::size_t>(size);
  return true;
}

} // namespace zolv::runtime

namespace lbulk = zolv::runtime::list_bulk_detail;
namespace rt = zolv::runtime;

extern "C" {

// The two snapshots are taken one after the other and before the result is locked, so no two list
// locks are held together, and a list can be joined to itself.
void *zolv_collections_ArrayList_concat(void *a, void *b) {
  return rt::guardNative<void *>(nullptr, [&]() -> void * {
    void *result = lbulk::newListOfClass(a, "ArrayList");
    if (result == nullptr) return nullptr;
    const rt::ListSnapshot first = rt::snapshotList(a);
    const rt::ListSnapshot second = rt::snapshotList(b);
    const rt::InternedName joinedType = lbulk::concatenatedElementType(a, b);
    rt::ListStorage *storage = rt::listStorageOf(result);
    std::unique_lock<std::mutex> lock = rt::lockListStorage(storage);
    // An equal kind is not enough: the type names must agree too, because the result keeps one
    // name for all its packed elements. Other pairs, and a linked result, take the boxed road
    // below.
    if (first.kind != 0 && first.kind == second.kind && first.typeName == second.typeName && storage->linked == 0) {
      // fillFromSnapshot wants a selection, so the table names each joined element in order: 2
      // elements and 3 more give the indices 0 to 4.
      std::vector<std::int64_t> all(first.size() + second.size());
      std::iota(all.begin(), all.end(), 0);
      rt::ListSnapshot joined;
      joined.kind = first.kind;
      joined.typeName = first.typeName;
      joined.integers = first.integers;
      joined.integers.insert(joined.integers.end(), second.integers.begin(), second.integers.end());
      joined.doubles = first.doubles;
      joined.doubles.insert(joined.doubles.end(), second.doubles.begin(), second.doubles.end());
      lbulk::fillFromSnapshot(*storage, joined, all);
      return result;
    }
    rt::CollectedValueVector values;
    rt::appendSnapshotBoxed(first, values);
    rt::appendSnapshotBoxed(second, values);
    // Mixed elements need object slots, so any packed form is dropped before the boxes go in, and
    // the list then declares the type worked out from both sides.
    rt::resetToEmptyObjectForm(*storage);
    storage->elementTypeName = joinedType;
    storage->assign(const_cast<const void *const *>(values.data()), values.size());
    return result;
  });
}

void *zolv_collections_ArrayList_repeat(void *list, std::int64_t count) {
  return rt::guardNative<void *>(nullptr, [&]() -> void * {
    rt::ListStorage *storage = nullptr;
    void *result = rt::newListLike(list, &storage);
    // A count of zero or less is no error: the caller gets the new list, still empty.
    if (result == nullptr || list == nullptr || count <= 0) return result;
    const rt::ListSnapshot snapshot = rt::snapshotList(list);
    std::uint64_t total = 0;
    // The size is checked before the result is touched. Three elements repeated 2^61 times still
    // fit 64 bits but pass the 2^61 limit, so they end in bad_alloc just as a product that
    // overflows does. Within the limit, fillRepeated can trust total.
    if (__builtin_mul_overflow(snapshot.size(), static_cast<std::uint64_t>(count), &total) ||
        total > (std::uint64_t{1} << 61))
      throw std::bad_alloc();
    std::unique_lock<std::mutex> lock = rt::lockListStorage(storage);
    lbulk::fillRepeated(*storage, snapshot, static_cast<std::uint64_t>(count), total);
    return result;
  });
}

void *zolv_collections_ArrayList_slice(void *list, std::int64_t start, std::int64_t stop, std::int64_t step,
                                       std::int64_t hasStart, std::int64_t hasStop) {
  return rt::guardNative<void *>(nullptr, [&]() -> void * {
    rt::ListStorage *storage = nullptr;
    void *result = rt::newListLike(list, &storage);
    if (result == nullptr) return nullptr;
    // The step is tested before the list, so a zero step raises even for a null list. The empty
    // result is returned along with the pending error.
    if (step == 0) {
      Zolv_raise(raised::Exception, "slice step cannot be zero");
      return result;
    }
    if (list == nullptr) return result;
    const rt::ListSnapshot snapshot = rt::snapshotList(list);
    // hasStart and hasStop tell a bound that was left out from one that happens to be 0. The
    // indices refer to the snapshot, so they stay right even if the list changes meanwhile.
    const std::vector<std::int64_t> indices = rt::sliceIndices(static_cast<std::int64_t>(snapshot.size()), start, stop,
                                                               step, hasStart != 0, hasStop != 0);
    std::unique_lock<std::mutex> lock = rt::lockListStorage(storage);
    lbulk::fillSelected(*storage, snapshot, indices);
    return result;
  });
}

void zolv_collections_ArrayList_sliceAssign(void *list, std::int64_t start, std::int64_t stop, std::int64_t step,
                                            std::int64_t hasStart, std::int64_t hasStop, void *source) {
  if (list == nullptr) return;
  rt::guardNativeVoid([&] {
    if (step == 0) {
      Zolv_raise(raised::Exception, "slice step cannot be zero");
      return;
    }
    rt::CollectedValueVector values;
    // The source is copied before the list is locked. It may be the list itself, and copying it
    // under the lock could try to lock the same mutex twice.
    if (!rt::collectOrderedElements(source, values)) {
      Zolv_raise(raised::TypeError, "slice assignment source must be an ordered collection");
      return;
    }
    rt::ListStorage *storage = rt::listStorageOf(list);
    std::unique_lock<std::mutex> lock = rt::lockListStorage(storage);
    // The snapshot and a length-changing store happen under one hold of the
    // lock, so no other thread's change in between is lost.
    const rt::ListSnapshot snapshot = rt::snapshotStorage(*storage);
    const auto n = static_cast<std::int64_t>(snapshot.size());
    const std::vector<std::int64_t> indices = rt::sliceIndices(n, start, stop, step, hasStart != 0, hasStop != 0);
    // As many values as places is the one case that works for any step: on six elements a step of
    // 2 picks 0, 2 and 4 and needs three values. The lock is released first because the indexed
    // assignment takes it itself. Values stored before a failing one stay in the list.
    if (indices.size() == values.size()) {
      if (lock.owns_lock()) lock.unlock();
      for (std::size_t i = 0; i < indices.size(); ++i) {
        zolv_collections_ArrayList_operator_index_eq(list, indices[i], values[i]);
        if (Zolv_hasPendingError() != 0) return;
      }
      return;
    }
    if (step != 1) {
      Zolv_raise(raised::ValueException, "extended slice assignment requires the same number of values");
      return;
    }
    // The bounds are worked out again because only a plain range can change the length. With n =
    // 5, start -3 and stop -1 become 2 and 4; a start of -9 becomes -4 and is clamped to 0. Equal
    // bounds replace nothing and just insert.
    std::int64_t first = hasStart != 0 ? start : 0;
    std::int64_t last = hasStop != 0 ? stop : n;
    if (hasStart != 0 && first < 0) first += n;
    if (hasStop != 0 && last < 0) last += n;
    first = std::clamp<std::int64_t>(first, 0, n);
    last = std::clamp<std::int64_t>(last, 0, n);
    // With start 4 and stop 2 there is no place to insert. An empty source on an empty selection
    // has already returned above, so it does not get here.
    if (last < first) {
      Zolv_raise(raised::IndexException, "Invalid slice assignment range");
      return;
    }
    // Every new value passes the element check before anything changes.
    for (const void *value : values)
      if (!rt::checkAcceptsValue(*storage, value)) return;
    // Rebuilds the list from the part before the range, the new values and the part after it.
    // Putting 3 values over the range 2 to 4 of 5 elements gives 5 - 2 + 3 = 6. The result is in
    // object form, even when the list was packed.
    rt::CollectedValueVector current;
    rt::appendSnapshotBoxed(snapshot, current);
    rt::CollectedValueVector sequence;
    rt::gcPointerVectorReserve(sequence, current.size() - static_cast<std::size_t>(last - first) + values.size());
    sequence.insert(sequence.end(), current.begin(), current.begin() + first);
    sequence.insert(sequence.end(), values.begin(), values.end());
    sequence.insert(sequence.end(), current.begin() + last, current.end());
    rt::resetToEmptyObjectForm(*storage);
    storage->assign(const_cast<const void *const *>(sequence.data()), sequence.size());
  });
}

void zolv_collections_ArrayList_reverse(void *list) {
  rt::onLockedListVoid(list, [&](rt::ListStorage *storage) {
    if (storage->scalarKind != 0) rt::reverseScalars(*storage);
    else rt::reverseObjects(*storage);
  });
}

void *zolv_collections_ArrayList_reverseNew(void *list) {
  if (list == nullptr) return nullptr;
  return rt::guardNative<void *>(nullptr, [&] {
    return lbulk::copyThen(
        list, "ArrayList", [](rt::ListStorage &copy) { rt::reverseScalars(copy); },
        [](rt::CollectedValueVector &values) { std::reverse(values.begin(), values.end()); });
  });
}

void zolv_collections_ArrayList_sort(void *list) {
  if (list == nullptr) return;
  rt::guardNativeVoid([&] { lbulk::sortList(list); });
}

void zolv_collections_ArrayList_sortI64Fast(void *list) {
  rt::guardNativeVoid([&] {
    lbulk::sortFast(list, [](std::uint8_t kind) { return rt::isIntegralScalarKind(kind); });
  });
}

void zolv_collections_ArrayList_sortF64Fast(void *list) {
  rt::guardNativeVoid([&] {
    lbulk::sortFast(list, [](std::uint8_t kind) { return rt::isFloatingScalarKind(kind); });
  });
}

void *zolv_collections_ArrayList_sortNew(void *list) { return lbulk::sortedCopy(list, "ArrayList"); }

void *zolv_collections_ImmutableList_sortNew(void *list) { return lbulk::sortedCopy(list, "ImmutableList"); }

void zolv_collections_ArrayList_shuffle(void *list) {
  rt::onLockedListVoid(list, [&](rt::ListStorage *storage) {
    const std::uint64_t n = storage->size();
    // Needed for more than speed: n is unsigned, so n - 1 on an empty list would wrap round and
    // start the loops at a huge index.
    if (n < 2) return;
    const auto draw = [] { return rt::nextRandomU64(); };
    if (storage->scalarKind != 0) {
      // Each place from the last down to 1 swaps with a random place at or below it. Four elements
      // draw below 4, 3 and 2, which gives 24 ways, as many as there are orders.
      for (std::uint64_t i = n - 1; i >= 1; --i) rt::swapScalars(*storage, i, rt::uniformIndexBelow(i + 1, draw));
      return;
    }
    // The same walk on a copy of the pointers, written back in one assign, so the storage is not
    // asked for a swap at each step.
    rt::CollectedValueVector values;
    rt::gcPointerVectorReserve(values, n);
    for (std::uint64_t i = 0; i < n; ++i) values.push_back(rt::objectAt(*storage, i));
    for (std::uint64_t i = n - 1; i >= 1; --i) {
      const std::uint64_t j = rt::uniformIndexBelow(i + 1, draw);
      if (j != i) std::swap(values[i], values[j]);
    }
    storage->assign(const_cast<const void *const *>(values.data()), n);
  });
}

char *zolv_collections_ArrayList_join(void *list, const char *separator) {
  return rt::guardNative<char *>(nullptr, [&]() -> char * {
    // A null list joins to an empty string and raises nothing.
    if (list == nullptr) return rt::newRuntimeString(std::string_view());
    rt::ListStorage *storage = rt::listStorageOf(list);
    std::unique_lock<std::mutex> lock = rt::lockListStorage(storage);
    const bool packed = storage->scalarKind != 0;
    // Object form: copied under the lock, rendered after it is released
    // (an element's toString may touch this list).
    rt::CollectedValueVector values;
    rt::appendSnapshotBoxed(rt::snapshotStorage(*storage), values);
    // A packed list keeps its lock while the text is built: its values are boxes made from numbers
    // or characters here, not elements that others can reach.
    if (!packed && lock.owns_lock()) lock.unlock();
    return rt::newRuntimeString(lbulk::joinValues(values, separator, packed));
  });
}

std::int64_t zolv_collections_ArrayList_sumInt(void *list) {
  return rt::onLockedList<std::int64_t>(list, 0, [&](rt::ListStorage *storage) -> std::int64_t {
    return lbulk::sumIntLocked(*storage);
  });
}

std::int64_t zolv_collections_ArrayList_sumI64Fast(void *list) {
  rt::ListStorage *storage = lbulk::existingStorage(list);
  // The short road takes packed lists of either family, not just integers, and needs neither guard
  // nor lock. Synchronised lists and those in object form go to the locked sum.
  if (storage != nullptr && storage->synchronised == 0 && storage->scalarKind != 0) return rt::sumAsLong(*storage);
  return zolv_collections_ArrayList_sumInt(list);
}

double zolv_collections_ArrayList_sumF64Fast(void *list) {
  // A null list sums to 0.0 without an error, and so does an empty one.
  if (list == nullptr) return 0.0;
  rt::ListStorage *existing = lbulk::existingStorage(list);
  if (existing != nullptr && existing->synchronised == 0 && existing->scalarKind != 0) return rt::sumAsDouble(*existing);
  return rt::guardNative<double>(0.0, [&] {
    rt::ListStorage *storage = rt::listStorageOf(list);
    std::unique_lock<std::mutex> lock = rt::lockListStorage(storage);
    if (storage->scalarKind != 0) return rt::sumAsDouble(*storage);
    double sum = 0.0;
    // Object elements are read through their "_value" field as doubles. A null element raises
    // TypeError and gives 0.0, whatever was summed before it.
    for (std::uint64_t i = 0; i < storage->size(); ++i) {
      void *element = rt::objectAt(*storage, i);
      if (element == nullptr) {
        Zolv_raise(raised::TypeError, "sum does not support null values");
        return 0.0;
      }
      sum += Zolv_getField_double(element, "_value");
    }
    return sum;
  });
}

} // extern "C"
