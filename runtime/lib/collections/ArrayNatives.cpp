// The natives of Array and ArraySync (one set of symbols): the fixed-length
// array of the language, sized by its constructor, typed by its element
// type, primitive elements packed. Each native holds a synchronised
// storage's mutex for its whole work; natives over two arrays lock the
// source first and the destination second.
#include <algorithm>
#include <cstring>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/CharacterConversions.h"
#include "runtime/core/objects/CollectionTypeNames.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/TypeNames.h"
#include "runtime/core/objects/TypeRegistry.h"
#include "runtime/core/values/ValueDisplay.h"
#include "runtime/core/values/ValueEquality.h"
#include "runtime/lib/collections/ArrayStorageOperations.h"
#include "runtime/lib/collections/CollectionNatives.h"
#include "runtime/lib/collections/ElementKinds.h"
#include "runtime/lib/collections/ElementOrder.h"
#include "runtime/lib/collections/ListConstruction.h"
#include "runtime/lib/collections/ListStorageOperations.h"
#include "runtime/lib/collections/NativeGuard.h"

#include <cstddef>

#include "compiler/base/PackedListLayout.h"

namespace raised = zolv::runtime::raised;

namespace zolv::runtime {

// Compiled code reads an array's raw buffer at these offsets (see
// PackedListLayout.h); the records must keep them.
namespace array_layout_checks {
namespace packed_layout = zolv::packed_list_layout;
// Checks the pointer's own place in the object: a field added in front of storage changes this
// offset and stops the build here, instead of letting generated reads land on the wrong bytes.
static_assert(offsetof(RuntimeObject, storage) == packed_layout::kObjectArrayStorageOffset);
// Both halves must hold together, because the offset finds the kind byte and the cast value is
// what that byte is compared with to recognise an array.
static_assert(offsetof(RuntimeObject, storageKind) == packed_layout::kObjectStorageKindOffset &&
              static_cast<std::uint8_t>(RecordStorageKind::Array) == packed_layout::kArrayStorageKind);
static_assert(offsetof(ArrayStorage, synchronised) == packed_layout::kArrayStorageSynchronisedOffset);
// Both fields must stay one byte wide. Widening either to an int could keep its offset and still
// break a reader that loads a single byte.
static_assert(sizeof(ArrayStorage::synchronised) == 1 && sizeof(ArrayStorage::elementKind) == 1);
static_assert(offsetof(ArrayStorage, elementKind) == packed_layout::kArrayStorageElementKindOffset);
// The data pointer lies three structs deep, so its offset is the sum of three: buffers in the
// storage, scalars in the buffers, data in the scalar buffer. The count below is reached the same
// way.
static_assert(offsetof(ArrayStorage, buffers) + offsetof(ValueBuffers, scalars) + offsetof(ScalarBuffer, data) ==
              packed_layout::kArrayStorageDataOffset);
static_assert(offsetof(ArrayStorage, buffers) + offsetof(ValueBuffers, scalars) + offsetof(ScalarBuffer, count) ==
              packed_layout::kArrayStorageCountOffset);
static_assert(kValueElementKind == packed_layout::kArrayValueElementKind);
} // namespace array_layout_checks

namespace array_storage_detail {

// Translates an array element kind to the numbering that sortScalarBuffer takes, which lies one
// higher: kind 0 becomes 1 and kind 6 becomes 7. Kinds from kValueElementKind upwards, the boxed
// ones, all map to 0.
std::uint8_t listKindOf(std::uint8_t elementKind) {
  return elementKind < kValueElementKind ? static_cast<std::uint8_t>(elementKind + 1) : 0;
}

} // namespace array_storage_detail

// Drops the old contents and leaves exactly count elements, each a null slot or a zero scalar. It
// keeps no values, so callers copy elements in afterwards, and elementKind must already be set
// because it decides which of the two buffers is used.
void resizeArray(ArrayStorage &storage, std::uint64_t count) {
  storage.clear();
  if (storage.elementKind >= kValueElementKind) {
    ensurePointerStorageCapacity(storage.buffers.slots, count);
    // The slots are cleared before count is raised, so the counted range never covers unset
    // pointers.
    std::fill_n(storage.buffers.slots.data, count, 0);
    storage.buffers.slots.count = count;
    return;
  }
  // The width is kept at 1 or more, so a kind whose byte size is reported as 0 still gets a usable
  // stride.
  const std::uint64_t size = std::max<std::uint64_t>(elementKindByteSize(storage.elementKind), 1);
  // The width has to match before capacity is requested, since the same count needs a different
  // number of bytes at another width: 10 elements take 10 bytes at width 1 and 80 at width 8.
  if (storage.buffers.scalars.elementSize != size) storage.buffers.scalars.reset(size);
  ensureScalarStorageCapacity(storage.buffers.scalars, count);
  // With count 0 the buffer may have no memory at all, and memset must not be given a null pointer
  // even for zero bytes.
  if (count > 0) std::memset(storage.buffers.scalars.data, 0, count * size);
  storage.buffers.scalars.count = count;
}

// Sorts packed elements in place by their raw values. A boxed array returns unchanged, because its
// slots hold pointers whose order means nothing; sortLocked handles those by comparing the
// objects.
void sortArrayScalars(ArrayStorage &storage) {
  if (storage.elementKind >= kValueElementKind) return;
  const std::uint64_t size = std::max<std::uint64_t>(elementKindByteSize(storage.elementKind), 1);
  if (storage.buffers.scalars.elementSize != size) storage.buffers.scalars.reset(size);
  sortScalarBuffer(storage.buffers.scalars, array_storage_detail::listKindOf(storage.elementKind));
}

void reverseArray(ArrayStorage &storage) {
  if (storage.elementKind >= kValueElementKind) {
    // Moves the pointers and leaves the objects where they are. With an odd count the middle slot
    // stays put: 1, 2, 3 becomes 3, 2, 1 after one swap.
    std::reverse(storage.buffers.slots.data, storage.buffers.slots.data + storage.buffers.slots.count);
    return;
  }
  reverseScalarBuffer(storage.buffers.scalars, std::max<std::uint64_t>(elementKindByteSize(storage.elementKind), 1));
}

// Finds the element type by trying three sources in turn: the generic arguments of the object's
// type name, those of its class name, then the text between the angle brackets. Null, or a name
// that yields nothing, gives "Object", so the result is never empty on that last path.
std::string arrayElementTypeNameOf(const void *array) {
  if (array == nullptr) return "Object";
  const std::string typeName = objectTypeNameText(array);
  std::vector<std::string> arguments;
  if (genericInstanceArgumentsOf(typeName, arguments) && !arguments.empty()) return arguments.front();
  if (RuntimeObject *object = asRuntimeObject(array)) {
    // The first lookup may have left entries behind, so the vector is emptied before it is used
    // again.
    arguments.clear();
    const std::string &className = classNameText(object);
    if (genericInstanceArgumentsOf(className, arguments) && !arguments.empty()) return arguments.front();
  }
  // Searching for the first '<' and the last '>' keeps nested arguments whole: "Array<List<Int>>"
  // gives "List<Int>". For "Array<Int>" the brackets are at 5 and 9, so three characters are taken
  // from position 6.
  const std::size_t open = typeName.find('<');
  const std::size_t close = typeName.rfind('>');
  if (open != std::string::npos && close != std::string::npos && open < close) {
    const std::string_view inner = trimTypeNameBlanks(std::string_view(typeName).substr(open + 1, close - open - 1));
    if (!inner.empty()) return std::string(inner);
  }
  return "Object";
}

namespace array_natives_detail {

// Looks the storage up through arrayStorageIn instead of arrayStorageOf, and gives null when the
// pointer is not a runtime object. Callers must therefore handle a missing storage.
ArrayStorage *existingStorage(const void *array) {
  RuntimeObject *object = asRuntimeObject(array);
  return object == nullptr ? nullptr : arrayStorageIn(object);
}

// Name and kind are set together because the kind is derived from the name. Code that changes one
// alone would make the buffer choice disagree with the declared type. The buffers are not touched
// here, so resizeArray has to follow.
void setElementType(ArrayStorage &storage, const std::string &elementType) {
  storage.elementTypeName = elementType;
  storage.elementKind = elementKindOfTypeName(elementType);
}

// Copies a source storage's element i into the destination's element j
// (same kind): object slots as they are, scalars through their reads.
void copyElement(ArrayStorage &destination, std::uint64_t j, const ArrayStorage &source, std::uint64_t i) {
  if (source.elementKind >= kValueElementKind) {
    destination.buffers.slots.data[j] = source.buffers.slots.data[i];
    return;
  }
  // The element is read both as an integer and as a double, so neither form has to be derived from
  // the other. A 64-bit integer above 2^53 could lose its low digits if it passed through a double
  // alone.
  setScalarAt(destination, j, elementAsLong(source, i), elementAsDouble(source, i));
}

// The elements [first, first + count) of a slice with step 1, as
// sliceIndices would list them.
void contiguousSliceRange(std::int64_t length, std::int64_t start, std::int64_t stop, bool hasStart, bool hasStop,
                          std::uint64_t &first, std::uint64_t &count) {
  using Wide = __int128;
  // The sums are done in 128 bits because start or stop may be close to the limits of a 64-bit
  // integer, where adding the length could overflow.
  Wide from = hasStart ? Wide(start) : Wide(0);
  Wide to = hasStop ? Wide(stop) : Wide(length);
  // A negative bound counts from the end. With length 5, start -2 and no stop, from is 3 and to is
  // 5, so first is 3 and count is 2.
  if (hasStart && from < 0) from += length;
  if (hasStop && to < 0) to += length;
  // The start is held within 0 to length: for length 5, a start of -10 becomes -5 and then 0,
  // while a start of 9 becomes 5 and selects nothing.
  from = std::clamp<Wide>(from, 0, length);
  // The stop needs no lower limit. If it is still negative after the length was added, it lies
  // below from and the next test yields a count of 0.
  to = std::min<Wide>(to, length);
  first = static_cast<std::uint64_t>(from);
  count = to > from ? static_cast<std::uint64_t>(to - from) : 0;
}

// A slice with step 1 of a scalar array: the bytes copied in one piece.
// False, with the target untouched, when the element widths differ.
bool copyContiguousScalars(ArrayStorage &target, const ArrayStorage &source, std::uint64_t first,
                           std::uint64_t count) {
  const std::uint64_t width = std::max<std::uint64_t>(elementKindByteSize(source.elementKind), 1);
  // The check comes before any change to the target, which lets the slice native fall back to
  // copying element by element into the same result.
  if (source.buffers.scalars.elementSize != width) return false;
  target.clear();
  if (target.buffers.scalars.elementSize != width) target.buffers.scalars.reset(width);
  ensureScalarStorageCapacity(target.buffers.scalars, count);
  // Offsets are in bytes, so the element index is multiplied by the width: first 3, count 2 and
  // width 8 copy 16 bytes from byte 24. An empty slice skips the call, as either pointer may then
  // be null.
  if (count > 0) std::memcpy(target.buffers.scalars.data, source.buffers.scalars.data + first * width, count * width);
  target.buffers.scalars.count = count;
  return true;
}

// Allocates by the runtime type name of the given array, so a result has the same type as its
// source. The name is held in a local because c_str() must stay valid during the call. No size or
// element type is set here; the caller fills the storage.
void *newArrayOfType(const void *array) {
  const std::string typeName = objectTypeNameText(array);
  return Zolv_allocObject(typeName.c_str());
}

// The copy that reverseNew and sortNew make before they work on it.
void *copyArray(void *array) {
  // Allocation comes before both locks, so the source is not held while the new object is made.
  void *result = newArrayOfType(array);
  if (result == nullptr) return nullptr;
  ArrayStorage *source = arrayStorageOf(array);
  ArrayStorage *target = arrayStorageOf(result);
  std::unique_lock<std::mutex> sourceLock = lockArrayStorage(source);
  std::unique_lock<std::mutex> targetLock = lockArrayStorage(target);
  target->assignFrom(*source);
  return result;
}

void sortLocked(ArrayStorage &storage) {
  // Fewer than two elements are already in order, so an empty array never reaches the slot pointer
  // arithmetic below.
  if (storage.size() < 2) return;
  if (storage.elementKind < kValueElementKind) {
    sortArrayScalars(storage);
    return;
  }
  auto **first = reinterpret_cast<void **>(storage.buffers.slots.data);
  // The values are copied first: a comparison may run script code.
  CollectedValueVector values(first, first + storage.buffers.slots.count);
  introSortValues(values);
  // The slots are rewritten after the whole sort has finished. If a comparison throws, this line
  // is not reached and the array keeps its former order.
  std::copy(values.begin(), values.end(), first);
}

// The work done on a copy of the array (under the copy's lock); the copy is
// the result.
template <class Work> void *onLockedCopy(void *array, Work &&work) {
  if (array == nullptr) return nullptr;
  return guardNative<void *>(nullptr, [&]() -> void * {
    void *result = copyArray(array);
    if (result == nullptr) return nullptr;
    ArrayStorage *storage = arrayStorageOf(result);
    // copyArray released both of its locks when it returned, so this one can be taken. A
    // std::mutex must not be locked again by the thread that already holds it.
    std::unique_lock<std::mutex> lock = lockArrayStorage(storage);
    work(*storage);
    return result;
  });
}

// The sum of every element: a scalar through scalarTerm(storage, i), a
// boxed one through boxedTerm(element); a null element raises and the sum
// is zero.
template <class Sum, class ScalarTerm, class BoxedTerm>
Sum sumElements(const ArrayStorage &storage, ScalarTerm scalarTerm, BoxedTerm boxedTerm) {
  Sum sum = 0;
  for (std::uint64_t i = 0; i < storage.size(); ++i) {
    if (storage.elementKind < kValueElementKind) {
      sum += scalarTerm(storage, i);
      continue;
    }
    const void *element = reinterpret_cast<const void *>(storage.buffers.slots.data[i]);
    if (element == nullptr) {
      Zolv_raise(raised::TypeError, "sum does not support null values");
      // The partial sum is thrown away: 4, 5, null gives 0 with the error pending, not 9. Callers
      // need to look at the pending error to tell this from a real zero.
      return 0;
    }
    sum += boxedTerm(element);
  }
  return sum;
}

std::string elementSimpleName(const ArrayStorage &storage) {
  return std::string(runtimeSimpleTypeNameView(storage.elementTypeName));
}

} // namespace array_natives_detail

// Passes the vector as a half-open range, so an empty vector gives two equal pointers and there is
// nothing to sort.
void introSortValues(CollectedValueVector &values) {
  sortRuntimeValues(values.data(), values.data() + values.size(), 16);
}

} // namespace zolv::runtime

namespace arrays = zolv::runtime::array_natives_detail;
namespace rt = zolv::runtime;

extern "C" {

void zolv_collections_Array_ctor(void *array, std::int64_t count) {
  if (array == nullptr) return;
  // The sign is checked before the cast to unsigned further down, where -1 would turn into a huge
  // element count.
  if (count < 0) {
    Zolv_raise(raised::ValueException, "Array size cannot be negative");
    return;
  }
  rt::guardNativeVoid([&] {
    const std::string elementType = rt::arrayElementTypeNameOf(array);
    rt::ArrayStorage *storage = rt::arrayStorageOf(array);
    std::unique_lock<std::mutex> lock = rt::lockArrayStorage(storage);
    // The kind must be set before resizeArray, which uses it to choose between slots and packed
    // scalars and to find the element width.
    arrays::setElementType(*storage, elementType);
    rt::resizeArray(*storage, static_cast<std::uint64_t>(count));
  });
}

void zolv_collections_Array_copyCtor(void *array, void *source) {
  if (array == nullptr) return;
  if (source == nullptr) {
    Zolv_raise(raised::TypeError, "Array copy constructor expects a non-null ordered collection");
    return;
  }
  rt::guardNativeVoid([&] {
    const std::string sourceType = rt::objectTypeNameText(source);
    if (rt::isArrayType(sourceType)) {
      rt::ArrayStorage *from = rt::arrayStorageOf(source);
      rt::ArrayStorage *to = rt::arrayStorageOf(array);
      // Copying an array onto itself has to stop here, because the two lines below would lock the
      // same mutex twice.
      if (from == to) return;
      std::unique_lock<std::mutex> sourceLock = rt::lockArrayStorage(from);
      std::unique_lock<std::mutex> lock = rt::lockArrayStorage(to);
      to->assignFrom(*from);
      return;
    }
    // Lists and tuples have other storages, so they go through a vector of collected values and
    // are stored one by one. Any other type is refused before the destination is touched.
    const bool list = rt::isMutableListType(sourceType) || rt::isImmutableListType(sourceType);
    if (!list && !rt::isTupleType(sourceType)) {
      Zolv_raise(raised::TypeError, "Array copy constructor expects an ordered collection");
      return;
    }
    rt::CollectedValueVector values;
    // The values are gathered before the destination is locked, so the source is not being read
    // while that lock is held.
    rt::collectOrderedElements(source, values);
    // On this path the element type comes from the new array's own type, not from the source, so
    // each value has to pass storeValueAt for that type.
    const std::string elementType = rt::arrayElementTypeNameOf(array);
    rt::ArrayStorage *storage = rt::arrayStorageOf(array);
    std::unique_lock<std::mutex> lock = rt::lockArrayStorage(storage);
    arrays::setElementType(*storage, elementType);
    rt::resizeArray(*storage, values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
      if (!rt::storeValueAt(*storage, i, values[i])) Zolv_raise(raised::TypeError, "Invalid array element type");
  });
}

std::int64_t zolv_collections_Array_size(void *array) {
  return rt::onLockedArray<std::int64_t>(array, 0, [&](rt::ArrayStorage *storage) -> std::int64_t {
    return static_cast<std::int64_t>(storage->size());
  });
}

std::int64_t zolv_collections_Array_rawSize(void *array) {
  // Must use the same three conditions as rawDataPtr. A synchronised array is excluded because a
  // raw buffer would be read without its mutex, and a boxed one because it has no packed scalars.
  const rt::ArrayStorage *storage = arrays::existingStorage(array);
  // 0 exactly when rawDataPtr has no buffer to give.
  if (storage == nullptr || storage->synchronised != 0 || storage->elementKind >= rt::kValueElementKind) return 0;
  return static_cast<std::int64_t>(storage->size());
}

void *zolv_collections_Array_rawDataPtr(void *array) {
  const rt::ArrayStorage *storage = arrays::existingStorage(array);
  if (storage == nullptr || storage->synchronised != 0 || storage->elementKind >= rt::kValueElementKind) return nullptr;
  // This is the storage's own buffer and not a copy, so the pointer must not be used after the
  // storage replaces that buffer.
  return storage->buffers.scalars.data;
}

std::int64_t *zolv_collections_Array_i64DataPtr(void *array) {
  rt::ArrayStorage *storage = arrays::existingStorage(array);
  if (storage == nullptr) storage = array == nullptr ? nullptr : rt::arrayStorageOf(array);
  // Only element kind 6 is handed out as 64-bit integers; any other kind gives null, so callers
  // need another way to reach those elements.
  if (storage == nullptr || storage->elementKind != 6) return nullptr;
  // The stride must be 8 bytes before the buffer is treated as std::int64_t, otherwise element i
  // would be looked for at the wrong byte.
  if (storage->buffers.scalars.elementSize != 8) storage->buffers.scalars.reset(8);
  return reinterpret_cast<std::int64_t *>(storage->buffers.scalars.data);
}

double *zolv_collections_Array_f64DataPtr(void *array) {
  rt::ArrayStorage *storage = arrays::existingStorage(array);
  if (storage == nullptr) storage = array == nullptr ? nullptr : rt::arrayStorageOf(array);
  // The same scheme as i64DataPtr, with kind 9 as the one kind whose elements are read as doubles.
  if (storage == nullptr || storage->elementKind != 9) return nullptr;
  if (storage->buffers.scalars.elementSize != 8) storage->buffers.scalars.reset(8);
  return reinterpret_cast<double *>(storage->buffers.scalars.data);
}

void *zolv_collections_Array_concat(void *a, void *b) {
  if (a == nullptr || b == nullptr) return nullptr;
  return rt::guardNative<void *>(nullptr, [&]() -> void * {
    rt::CollectedValueVector values;
    // The elements of b are collected before a is locked, so a and b may be the same array. Any
    // ordered collection is accepted for b, while the result takes its type from a.
    if (!rt::collectOrderedElements(b, values)) {
      Zolv_raise(raised::TypeError, "array concatenation expects an ordered collection");
      return nullptr;
    }
    void *result = arrays::newArrayOfType(a);
    if (result == nullptr) return nullptr;
    rt::ArrayStorage *source = rt::arrayStorageOf(a);
    rt::ArrayStorage *target = rt::arrayStorageOf(result);
    std::unique_lock<std::mutex> sourceLock = rt::lockArrayStorage(source);
    std::unique_lock<std::mutex> lock = rt::lockArrayStorage(target);
    // Both fields are copied from the source so that the kinds agree, as copyElement requires,
    // before resizeArray picks the buffer.
    target->elementTypeName = source->elementTypeName;
    target->elementKind = source->elementKind;
    const std::uint64_t first = source->size();
    rt::resizeArray(*target, first + values.size());
    for (std::uint64_t i = 0; i < first; ++i) arrays::copyElement(*target, i, *source, i);
    for (std::size_t i = 0; i < values.size(); ++i) {
      // Values of b follow those of a: with 2 elements in a and 3 in b, the result has 5 and b's
      // first value goes to index 2. A value that does not fit the element type abandons the
      // result and returns null.
      if (rt::storeValueAt(*target, first + i, values[i])) continue;
      Zolv_raise(raised::TypeError, "Invalid array element type");
      return nullptr;
    }
    return result;
  });
}

void *zolv_collections_Array_slice(void *array, std::int64_t start, std::int64_t stop, std::int64_t step,
                                   std::int64_t hasStart, std::int64_t hasStop) {
  if (array == nullptr) return nullptr;
  // A zero step would never advance, so it is refused before anything is allocated.
  if (step == 0) {
    Zolv_raise(raised::Exception, "slice step cannot be zero");
    return nullptr;
  }
  return rt::guardNative<void *>(nullptr, [&]() -> void * {
    void *result = arrays::newArrayOfType(array);
    if (result == nullptr) return nullptr;
    rt::ArrayStorage *source = rt::arrayStorageOf(array);
    rt::ArrayStorage *target = rt::arrayStorageOf(result);
    std::unique_lock<std::mutex> sourceLock = rt::lockArrayStorage(source);
    // Packed elements that lie side by side can be copied as one block. Boxed elements, element
    // kind 0 and other steps take the index list below.
    if (step == 1 && source->elementKind != 0 && source->elementKind < rt::kValueElementKind) {
      std::uint64_t first = 0;
      std::uint64_t count = 0;
      arrays::contiguousSliceRange(static_cast<std::int64_t>(source->size()), start, stop, hasStart != 0,
                                   hasStop != 0, first, count);
      // This lock belongs to the inner block. When the block copy is refused, it is released at
      // the closing brace, so the second lock on the target further down does not wait on itself.
      std::unique_lock<std::mutex> lock = rt::lockArrayStorage(target);
      target->elementTypeName = source->elementTypeName;
      target->elementKind = source->elementKind;
      if (arrays::copyContiguousScalars(*target, *source, first, count)) return result;
    }
    // The index list covers any step, including negative ones that walk backwards, and its size is
    // the length of the result.
    const std::vector<std::int64_t> indices = rt::sliceIndices(static_cast<std::int64_t>(source->size()), start, stop,
                                                               step, hasStart != 0, hasStop != 0);
    std::unique_lock<std::mutex> lock = rt::lockArrayStorage(target);
    target->elementTypeName = source->elementTypeName;
    target->elementKind = source->elementKind;
    rt::resizeArray(*target, indices.size());
    for (std::size_t i = 0; i < indices.size(); ++i)
      arrays::copyElement(*target, i, *source, static_cast<std::uint64_t>(indices[i]));
    return result;
  });
}

void zolv_collections_Array_sliceAssign(void *array, std::int64_t start, std::int64_t stop, std::int64_t step,
                                        std::int64_t hasStart, std::int64_t hasStop, void *source) {
  if (array == nullptr) return;
  if (step == 0) {
    Zolv_raise(raised::Exception, "slice step cannot be zero");
    return;
  }
  rt::guardNativeVoid([&] {
    // The source is read in full before the array is locked or changed, so assigning an array to a
    // slice of itself uses the old values throughout.
    rt::CollectedValueVector values;
    if (!rt::collectOrderedElements(source, values)) {
      Zolv_raise(raised::TypeError, "slice assignment source must be an ordered collection");
      return;
    }
    rt::ArrayStorage *storage = rt::arrayStorageOf(array);
    std::unique_lock<std::mutex> lock = rt::lockArrayStorage(storage);
    const std::vector<std::int64_t> indices = rt::sliceIndices(static_cast<std::int64_t>(storage->size()), start, stop,
                                                               step, hasStart != 0, hasStop != 0);
    // The array cannot grow or shrink, so the counts must match exactly. The test precedes the
    // first write, and a mismatch leaves every element as it was.
    if (indices.size() != values.size()) {
      Zolv_raise(raised::ValueException, "fixed array slice assignment requires the same number of values");
      return;
    }
    for (std::size_t i = 0; i < indices.size(); ++i) {
      // Values are written in index order and the loop stops at the first one that does not fit;
      // those stored before it remain.
      if (rt::storeValueAt(*storage, static_cast<std::uint64_t>(indices[i]), values[i])) continue;
      Zolv_raise(raised::TypeError, "Invalid array element type");
      return;
    }
  });
}

void zolv_collections_Array_reverse(void *array) {
  rt::onLockedArrayVoid(array, [&](rt::ArrayStorage *storage) {
    rt::reverseArray(*storage);
  });
}

void *zolv_collections_Array_reverseNew(void *array) {
  return arrays::onLockedCopy(array, [](rt::ArrayStorage &storage) { rt::reverseArray(storage); });
}

void zolv_collections_Array_sort(void *array) {
  rt::onLockedArrayVoid(array, [&](rt::ArrayStorage *storage) {
    arrays::sortLocked(*storage);
  });
}

void *zolv_collections_Array_sortNew(void *array) {
  return arrays::onLockedCopy(array, [](rt::ArrayStorage &storage) { arrays::sortLocked(storage); });
}

char *zolv_collections_Array_join(void *array, const char *separator) {
  return rt::guardNative<char *>(nullptr, [&]() -> char * {
    // A null array joins to an empty string, the same text an array without elements gives.
    if (array == nullptr) return rt::newRuntimeString(std::string_view());
    // Copied under the array's lock, rendered after it is released.
    const rt::RootedValueVector values = rt::arrayStorageOf(array)->snapshotBoxed();
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) {
      // The separator goes in front of each element except the first, so none trails. A null
      // separator adds nothing, and a null element is written as the word: 1, null, 3 with "-"
      // gives "1-null-3".
      if (i > 0 && separator != nullptr) text += separator;
      const char *rendered = values[i] == nullptr ? nullptr : Zolv_objectToString(values[i]);
      text += rendered == nullptr ? "null" : rendered;
    }
    return rt::newRuntimeString(text);
  });
}

std::int64_t zolv_collections_Array_sumI64Fast(void *array) {
  return rt::onLockedArray<std::int64_t>(array, 0, [&](rt::ArrayStorage *storage) -> std::int64_t {
    // The sum is kept unsigned because signed overflow is undefined in C++. A total past the
    // largest 64-bit integer wraps round: the maximum plus 1 comes out as the minimum.
    const std::uint64_t sum = arrays::sumElements<std::uint64_t>(
        *storage,
        [](const rt::ArrayStorage &scalars, std::uint64_t i) {
          return static_cast<std::uint64_t>(rt::elementAsLong(scalars, i));
        },
        [](const void *element) { return static_cast<std::uint64_t>(rt::integerPayloadOf(element)); });
    return static_cast<std::int64_t>(sum);
  });
}

double zolv_collections_Array_sumF64Fast(void *array) {
  return rt::onLockedArray<double>(array, 0.0, [&](rt::ArrayStorage *storage) -> double {
    return arrays::sumElements<double>(
        *storage, [](const rt::ArrayStorage &scalars, std::uint64_t i) { return rt::elementAsDouble(scalars, i); },
        [](const void *element) { return Zolv_getField_double(element, "_value"); });
  });
}

bool zolv_collections_Array_operator_eq(void *a, void *b) { return Zolv_deepEquals(a, b) != 0; }

bool zolv_collections_Array_operator_ne(void *a, void *b) { return Zolv_deepEquals(a, b) == 0; }

void *zolv_collections_Array_operator_index(void *array, std::int64_t index) {
  return rt::onLockedArray<void *>(array, nullptr, [&](rt::ArrayStorage *storage) -> void * {
    // The index is checked under the lock and cast to unsigned after the check. A refused index
    // gives null, which a boxed array may also hold as an ordinary element.
    if (!rt::wrapNativeIndex(index, storage->size())) return nullptr;
    return storage->boxedElementAt(static_cast<std::uint64_t>(index));
  });
}

void zolv_collections_Array_operator_index_eq(void *array, std::int64_t index, void *value) {
  rt::onLockedArrayVoid(array, [&](rt::ArrayStorage *storage) {
    if (!rt::wrapNativeIndex(index, storage->size())) return;
    if (!rt::storeValueAt(*storage, static_cast<std::uint64_t>(index), value))
      Zolv_raise(raised::TypeError, "Invalid array element type");
  });
}

std::int64_t zolv_collections_Array_getInt(void *array, std::int64_t index) {
  return rt::onLockedArray<std::int64_t>(array, 0, [&](rt::ArrayStorage *storage) -> std::int64_t {
    if (!rt::wrapNativeIndex(index, storage->size())) return 0;
    const auto at = static_cast<std::uint64_t>(index);
    // Packed elements cannot be null, so they return directly. Boxed slots may still hold the null
    // that resizeArray put there, hence the check before the payload is read.
    if (storage->elementKind < rt::kValueElementKind) return rt::elementAsLong(*storage, at);
    const void *element = reinterpret_cast<const void *>(storage->buffers.slots.data[at]);
    if (element == nullptr) {
      Zolv_raise(raised::TypeError, "Expected integer array item");
      return 0;
    }
    return rt::integerPayloadOf(element);
  });
}

double zolv_collections_Array_getDouble(void *array, std::int64_t index) {
  return rt::onLockedArray<double>(array, 0.0, [&](rt::ArrayStorage *storage) -> double {
    if (!rt::wrapNativeIndex(index, storage->size())) return 0.0;
    const auto at = static_cast<std::uint64_t>(index);
    if (storage->elementKind < rt::kValueElementKind) return rt::elementAsDouble(*storage, at);
    const void *element = reinterpret_cast<const void *>(storage->buffers.slots.data[at]);
    if (element == nullptr) {
      Zolv_raise(raised::TypeError, "Expected floating array item");
      return 0.0;
    }
    // The box is read according to its own type, not the array's element type: a Double or Float
    // gives its field, anything else goes through the integer payload, so a boxed 3 comes back as
    // 3.0.
    const std::string simple = rt::objectSimpleTypeName(element);
    if (simple == "Double" || simple == "Float") return Zolv_getField_double(element, "_value");
    return static_cast<double>(rt::integerPayloadOf(element));
  });
}

void zolv_collections_Array_setInt(void *array, std::int64_t index, std::int64_t value) {
  rt::onLockedArrayVoid(array, [&](rt::ArrayStorage *storage) {
    if (!rt::wrapNativeIndex(index, storage->size())) return;
    const auto at = static_cast<std::uint64_t>(index);
    const std::string simple = arrays::elementSimpleName(*storage);
    // These two character types are converted from the integer first, so that what is stored is
    // the converted value and not the raw argument.
    if (simple == "CodeUnit") value = Zolv_intToCodeUnit(value);
    else if (simple == "Char") value = Zolv_intToChar(value);
    // The conversions return a plain value and can report failure through the pending error alone.
    // Leaving here keeps the old element when one of them has raised.
    if (Zolv_hasPendingError() != 0) return;
    if (storage->elementKind < rt::kValueElementKind) {
      rt::setScalarAt(*storage, at, value, static_cast<double>(value));
      return;
    }
    // The box is made in the array's element type, so an integer can enter a boxed array of
    // another numeric type. Without a type name it becomes an Int.
    void *boxed = rt::boxIntegerAsType(simple.empty() ? std::string_view("Int") : std::string_view(simple), value);
    if (!rt::storeValueAt(*storage, at, boxed)) Zolv_raise(raised::TypeError, "Invalid array element type");
  });
}

void zolv_collections_Array_setDouble(void *array, std::int64_t index, double value) {
  rt::onLockedArrayVoid(array, [&](rt::ArrayStorage *storage) {
    if (!rt::wrapNativeIndex(index, storage->size())) return;
    const auto at = static_cast<std::uint64_t>(index);
    if (storage->elementKind < rt::kValueElementKind) {
      // Both forms are passed, the integer one cut towards zero: 2.9 is offered as 2 and as 2.9,
      // and -2.9 as -2 and as -2.9.
      rt::setScalarAt(*storage, at, rt::truncateToInt64(value), value);
      return;
    }
    const std::string simple = arrays::elementSimpleName(*storage);
    void *boxed = rt::boxFloatingAsType(simple.empty() ? std::string_view("Double") : std::string_view(simple), value);
    if (!rt::storeValueAt(*storage, at, boxed)) Zolv_raise(raised::TypeError, "Invalid array element type");
  });
}

void zolv_collections_Array_setBool(void *array, std::int64_t index, bool value) {
  rt::onLockedArrayVoid(array, [&](rt::ArrayStorage *storage) {
    if (!rt::wrapNativeIndex(index, storage->size())) return;
    const auto at = static_cast<std::uint64_t>(index);
    if (storage->elementKind < rt::kValueElementKind) {
      // A packed element receives the flag as 1 or 0 in both number forms, so the same call serves
      // whatever scalar kind the array has.
      rt::setScalarAt(*storage, at, value ? 1 : 0, value ? 1.0 : 0.0);
      return;
    }
    if (!rt::storeValueAt(*storage, at, Zolv_boxBool(value ? 1 : 0)))
      Zolv_raise(raised::TypeError, "Invalid array element type");
  });
}

std::int64_t zolv_collections_Array_indexOf(void *array, void *value, std::int64_t start) {
  return rt::onLockedArray<std::int64_t>(array, -1, [&](rt::ArrayStorage *storage) -> std::int64_t {
    const auto size = static_cast<std::int64_t>(storage->size());
    // The start is clamped to 0 and size. With 5 elements, -3 begins at 0 and does not count from
    // the end, while 9 becomes 5, so the loop does not run and the result is -1.
    for (std::int64_t i = std::max<std::int64_t>(0, std::min(start, size)); i < size; ++i)
      if (rt::elementEquals(*storage, static_cast<std::uint64_t>(i), value)) return i;
    return -1;
  });
}

std::int64_t zolv_collections_Array_lastIndexOf(void *array, void *value, std::int64_t start) {
  return rt::onLockedArray<std::int64_t>(array, -1, [&](rt::ArrayStorage *storage) -> std::int64_t {
    const auto size = static_cast<std::int64_t>(storage->size());
    // A start outside the array means the last element: with 5 elements, -1 and 7 both begin at 4,
    // while 2 begins at 2. For an empty array this gives -1, and the loop is skipped.
    const std::int64_t from = start < 0 || start >= size ? size - 1 : start;
    for (std::int64_t i = from; i >= 0; --i)
      if (rt::elementEquals(*storage, static_cast<std::uint64_t>(i), value)) return i;
    return -1;
  });
}

std::int64_t zolv_collections_Array_count(void *array, void *value) {
  return rt::onLockedArray<std::int64_t>(array, 0, [&](rt::ArrayStorage *storage) -> std::int64_t {
    std::int64_t count = 0;
    // Compares every element, since duplicates all count. The membership test below uses the same
    // equality but returns at the first match.
    for (std::uint64_t i = 0; i < storage->size(); ++i)
      if (rt::elementEquals(*storage, i, value)) ++count;
    return count;
  });
}

bool zolv_collections_Array_operator_in(void *array, void *value) {
  return rt::onLockedArray<bool>(array, false, [&](rt::ArrayStorage *storage) -> bool {
    for (std::uint64_t i = 0; i < storage->size(); ++i)
      if (rt::elementEquals(*storage, i, value)) return true;
    return false;
  });
}

} // extern "C"
