// Creation and element access of NDArray values: the fast initialisers, the
// random arrays and buffers that compiled code asks for, and the flat, 1-D
// and 2-D accessors. A double array keeps its elements in its mirror and its
// writes keep the mirror's cached sum up to date.
#include <cstring>
#include <mutex>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/TypeNames.h"
#include "runtime/core/values/CollectionSums.h"
#include "runtime/lib/GcRootSlotGuard.h"
#include "runtime/lib/collections/ListStorageOperations.h"
#include "runtime/lib/collections/NativeGuard.h"
#include "runtime/lib/math/NDArrayModel.h"
#include "runtime/lib/math/NDArrayNatives.h"
#include "runtime/lib/math/RandomSource.h"
#include "runtime/core/objects/RuntimeStrings.h"

namespace raised = zolv::runtime::raised;

namespace zolv::runtime {

namespace ndarray_access_detail {

void raiseIndexOutOfBounds() { Zolv_raise(raised::IndexException, "Index out of bounds"); }
void raiseShapeDimensions() { Zolv_raise(raised::ValueException, "shape dimensions must be > 0"); }

// A new 1-D double array with its mirror holding n elements, left for the
// caller to write; null after raising.
void *newOneDimensionalDoubleArray(const char *className, std::int64_t n, double *&store) {
  // Cleared first, so the caller never sees a stale pointer when a null object comes back.
  store = nullptr;
  if (n <= 0) {
    raiseShapeDimensions();
    return nullptr;
  }
  // One class name per array: the class name's text is interned, so that the
  // object cache of newNDArrayObject never sees a reused address.
  const char *name = className == nullptr || *className == '\0' ? nullptr : internName(className)->c_str();
  void *object = newNDArrayObject(name);
  if (object == nullptr) {
    Zolv_raise(raised::TypeError, "cannot allocate native NDArray<Double>");
    return nullptr;
  }
  // The object is reachable from nowhere else yet, and the mirror block allocated below could
  // start a collection.
  GcRootSlotGuard rooted(object);
  setOneDimensionalLayout(*ndarrayStorageOf(object), static_cast<std::uint64_t>(n));
  NDArrayDoubleCache *mirror = ndarrayAuxRecordOf(object);
  if (mirror == nullptr) {
    Zolv_raise(raised::TypeError, "cannot initialize native NDArray<Double>");
    return nullptr;
  }
  const auto count = static_cast<std::uint64_t>(n);
  // Up to kInlineMirrorCount elements live inside the mirror record itself; a larger count needs a
  // block from the collector.
  if (count > kInlineMirrorCount) {
    // The length tested here is still the one from before this call, as it is written after the
    // branch. A block of exactly the wanted length is kept and its old contents are left for the
    // caller to overwrite.
    if (!(mirror->heapFlag != 0 && mirror->length == count && mirror->heapBlock != nullptr)) {
      mirror->heapBlock = gcAllocScalarWords(count);
      mirror->heapFlag = 1;
    }
    store = mirror->heapBlock;
  } else {
    // Clearing both fields drops any earlier heap block, so that the record describes one store
    // and not two.
    mirror->heapBlock = nullptr;
    mirror->heapFlag = 0;
    store = mirror->inlineValues;
  }
  mirror->length = count;
  return object;
}

// Publishes a mirror whose elements are all written. It must come after the last write to the
// store, because from here on readers take both the values and the sum as they stand.
void finishMirror(void *object, double sum) {
  NDArrayDoubleCache *mirror = ndarrayAuxRecordOf(object);
  mirror->cachedSum = sum;
  mirror->valid = 1;
  mirror->sumValid = 1;
}

// Writes x at index i of a mirror store of n elements, keeping a valid sum.
bool setMirrorElement(const DoubleView &view, std::int64_t index, double x) {
  if (index < 0 || static_cast<std::uint64_t>(index) >= view.count) {
    raiseIndexOutOfBounds();
    return false;
  }
  double &slot = view.values[index];
  // The sum is adjusted by the difference, which needs the old element, so this runs before the
  // slot is overwritten. Replacing 2.0 by 5.0 under a sum of 6.0 gives (5.0 - 2.0) + 6.0 = 9.0. An
  // invalid sum is left alone.
  if (view.mirror->sumValid != 0) view.mirror->cachedSum = (x - slot) + view.mirror->cachedSum;
  slot = x;
  return true;
}

// Stores an object in the array's data list, growing the list when it is shorter than the array's
// size or the index needs. With "_size" 4, two stored elements and index 5, wanted becomes 6 and
// the new slots are filled with null before the value goes in.
void setFlatOnList(void *array, std::int64_t index, void *value) {
  void *data = ndarrayDataListOf(array);
  if (data == nullptr) {
    raiseIndexOutOfBounds();
    return;
  }
  ListStorage *storage = listStorageOf(data);
  // Held to the end of the function, so that the conversion, the growth, the bounds check and the
  // store act on one state of the list.
  std::unique_lock<std::mutex> lock = lockListStorage(storage);
  // Converted before any slot is touched, since the steps below store object pointers, null among
  // them.
  toObjectForm(*storage);
  // The larger of "_size" and index + 1, in unsigned arithmetic (index + 1
  // of the largest index does not fit a signed word).
  const std::int64_t size = ndarraySizeOf(array);
  std::uint64_t wanted = size > 0 ? static_cast<std::uint64_t>(size) : 0;
  if (index >= 0 && static_cast<std::uint64_t>(index) + 1 > wanted) wanted = static_cast<std::uint64_t>(index) + 1;
  if (elementCount(*storage) < wanted) resizeSlots(*storage, wanted, nullptr);
  // After the growth above this catches a negative index, which took no part in computing wanted.
  if (index < 0 || static_cast<std::uint64_t>(index) >= elementCount(*storage)) {
    raiseIndexOutOfBounds();
    return;
  }
  setObjectAt(*storage, static_cast<std::uint64_t>(index), value);
}

// The element as a double: false without raising for a null list element
// (the accessors then answer 0.0), false after raising otherwise.
bool getFlatDouble(void *array, std::int64_t index, double &out) {
  out = 0.0;
  if (array == nullptr) {
    raiseIndexOutOfBounds();
    return false;
  }
  // A mirror that is already valid is tried first; ndarrayDoubleView is the second attempt, and an
  // array that yields no view from either is read through its list.
  DoubleView view = validMirrorView(array);
  if (!view) view = ndarrayDoubleView(array, true, true);
  if (view) {
    if (index < 0 || static_cast<std::uint64_t>(index) >= view.count) {
      raiseIndexOutOfBounds();
      return false;
    }
    out = view.values[index];
    return true;
  }
  void *data = ndarrayDataListOf(array);
  if (data == nullptr) {
    raiseIndexOutOfBounds();
    return false;
  }
  // Fetched under the list lock in the inner block and unboxed after it, so the mutex is not held
  // during the field read.
  void *element = nullptr;
  {
    ListStorage *storage = listStorageOf(data);
    std::unique_lock<std::mutex> lock = lockListStorage(storage);
    if (index < 0 || static_cast<std::uint64_t>(index) >= elementCount(*storage)) {
      raiseIndexOutOfBounds();
      return false;
    }
    element = boxedElementAt(*storage, static_cast<std::uint64_t>(index));
  }
  if (element == nullptr) return false;
  out = Zolv_getField_double(element, "_value");
  return true;
}

// Writes to the mirror when there is one, which also keeps its sum; otherwise the number is boxed
// and goes into the list. A null array raises IndexException, as a bad index does.
void setFlatDouble(void *array, std::int64_t index, double x) {
  if (array == nullptr) {
    raiseIndexOutOfBounds();
    return;
  }
  DoubleView view = validMirrorView(array);
  if (!view) view = ndarrayDoubleView(array, true, true);
  if (view) {
    setMirrorElement(view, index, x);
    return;
  }
  void *boxed = Zolv_boxDouble(x);
  // Keeps the new box alive while setFlatOnList may allocate to convert or grow the list.
  GcRootSlotGuard rooted(boxed);
  setFlatOnList(array, index, boxed);
}

// A negative index counts from the end once; false after raising.
bool wrapIndex(std::int64_t &index, std::int64_t size) {
  // With size 5, -1 becomes 4 and -5 becomes 0, while -6 becomes -1 and raises. The index is
  // changed in place, so the caller goes on with the wrapped value.
  if (index < 0) index += size;
  if (index < 0 || index >= size) {
    raiseIndexOutOfBounds();
    return false;
  }
  return true;
}

} // namespace ndarray_access_detail

namespace nad = ndarray_access_detail;

} // namespace zolv::runtime

namespace rt = zolv::runtime;

extern "C" {

// Gives an existing array object a 1-D layout of n elements. A null array is ignored, while n <= 0
// raises before the array is touched. A double array is set up through its mirror, other element
// types through named fields and a list.
void zolv_math_NDArray_init1DFastNative(void *a, std::int64_t n, bool zeroFill) {
  if (a == nullptr) return;
  if (n <= 0) {
    rt::nad::raiseShapeDimensions();
    return;
  }
  rt::guardNativeVoid([&] {
    rt::GcRootSlotGuard rooted(a);
    if (rt::isDoubleNDArray(a)) {
      rt::setOneDimensionalLayout(*rt::ndarrayStorageOf(a), static_cast<std::uint64_t>(n));
      rt::NDArrayDoubleCache *mirror = rt::ndarrayAuxRecordOf(a);
      // A fresh layout: the mirror is rebuilt for it.
      if (mirror != nullptr) mirror->valid = 0;
      const rt::DoubleView view = rt::ndarrayDoubleView(a, false, zeroFill);
      if (!view) {
        Zolv_raise(raised::TypeError, "cannot initialize native NDArray<Double>");
        return;
      }
      view.mirror->cachedSum = 0.0;
      // Without zeroFill the elements have no defined values yet, so the sum of 0.0 must not count
      // as valid.
      view.mirror->sumValid = zeroFill ? 1 : 0;
      return;
    }
    Zolv_setField_i64(a, "_ndim", 1);
    Zolv_setField_i64(a, "_size", n);
    Zolv_setField_ptr(a, "_shape", rt::cachedShapeList1D(static_cast<std::uint64_t>(n)));
    Zolv_setField_ptr(a, "_strides", rt::sharedUnitStridesList());
    rt::ListStorage *storage = nullptr;
    void *list = rt::newArrayListObject(false, &storage, true);
    if (list == nullptr) throw std::bad_alloc();
    // The list hangs on the array only once "_data" is set at the end, so it needs its own root
    // while the zero values are made.
    rt::GcRootSlotGuard rootedList(list);
    // Without zeroFill no slots are added here; setFlatOnList grows the list to "_size" on the
    // first write.
    if (zeroFill) {
      const std::string elementType = rt::elementTypeNameOf(rt::trimTypeNameBlanks(Zolv_objectTypeName(a)));
      rt::resizeSlots(*storage, static_cast<std::uint64_t>(n), nullptr);
      for (std::int64_t i = 0; i < n; ++i) rt::setObjectAt(*storage, i, rt::zeroValueOfType(elementType));
    }
    Zolv_setField_ptr(a, "_data", list);
  });
}

// Lays an existing array out with the given shape and puts one value in every position. If
// readShapeList refuses the shape, the function returns before any field of the array has changed.
void zolv_math_NDArray_initFilledFastNative(void *a, void *shape, void *value) {
  if (a == nullptr) return;
  rt::guardNativeVoid([&] {
    rt::GcRootSlotGuard rootedA(a);
    rt::GcRootSlotGuard rootedShape(shape);
    rt::GcRootSlotGuard rootedValue(value);
    std::vector<std::int64_t> dims;
    std::uint64_t product = 0;
    if (!rt::readShapeList(shape, dims, product)) return;
    const auto lists = rt::shapeAndStridesLists(dims);
    rt::NDArrayRecord &record = *rt::ndarrayStorageOf(a);
    record.rank = static_cast<std::int64_t>(dims.size());
    record.size = static_cast<std::int64_t>(product);
    record.shape = lists.first;
    record.strides = lists.second;
    // The first two dimensions are cached beside the lists; a 1-D array gets 0 as its second one.
    // Reading dims[0] needs at least one dimension.
    record.firstDimension = dims[0];
    record.secondDimension = dims.size() > 1 ? static_cast<std::uint64_t>(dims[1]) : 0;
    record.dimensionsCached = 1;
    if (rt::isDoubleNDArray(a)) {
      record.data = rt::sharedEmptyDataList();
      // The mirror still describes the earlier layout, so it is marked invalid before a view is
      // asked for under the new shape.
      if (rt::NDArrayDoubleCache *mirror = rt::ndarrayAuxRecordOf(a)) mirror->valid = 0;
      const rt::DoubleView view = rt::ndarrayDoubleView(a, false, false);
      if (!view) {
        Zolv_raise(raised::TypeError, "cannot initialize native NDArray<Double>");
        return;
      }
      const double x = value == nullptr ? 0.0 : Zolv_getField_double(value, "_value");
      for (std::uint64_t i = 0; i < view.count; ++i) view.values[i] = x;
      // A product replaces adding up the elements: shape 2 x 3 filled with 1.5 gives 6 * 1.5 =
      // 9.0.
      view.mirror->cachedSum = static_cast<double>(product) * x;
      view.mirror->sumValid = 1;
      return;
    }
    const std::string elementType = rt::elementTypeNameOf(rt::trimTypeNameBlanks(Zolv_objectTypeName(a)));
    void *list = rt::newFilledPrimitiveList(product, elementType, value);
    // A null list means that this element type or value has no primitive form here; a general list
    // is then built with the value pointer as the fill for its slots.
    if (list == nullptr) {
      rt::ListStorage *storage = nullptr;
      list = rt::newArrayListObject(false, &storage, true);
      if (list == nullptr) throw std::bad_alloc();
      rt::resizeSlots(*storage, product, value);
    }
    record.data = list;
  });
}

void *zolv_math_NDArray_random1DFastNative(const char *className, std::int64_t n) {
  return rt::guardNative<void *>(nullptr, [&]() -> void * {
    double *store = nullptr;
    void *object = rt::nad::newOneDimensionalDoubleArray(className, n, store);
    if (object == nullptr) return nullptr;
    // fillRandomDoubles writes the elements and returns their sum in the same pass, so the sum is
    // ready when finishMirror marks the mirror valid.
    rt::nad::finishMirror(object, rt::fillRandomDoubles(store, static_cast<std::uint64_t>(n)));
    return object;
  });
}

// Returns n random doubles followed by their sum: for n = 3 the block has 4 doubles, or 32 bytes,
// and values[3] holds the sum. A caller must not treat that last slot as an element.
double *zolv_math_NDArray_randomDoubleBufferNative(std::int64_t n) {
  if (n <= 0) {
    rt::nad::raiseShapeDimensions();
    return nullptr;
  }
  const auto count = static_cast<std::uint64_t>(n);
  // The bound keeps the byte count from wrapping: the largest count let through, 2^60 - 1, needs
  // 2^60 * 8 = 2^63 bytes, which fits an unsigned 64-bit word.
  void *block = count < (std::uint64_t{1} << 60) ? Zolv_gcAllocAtomic((count + 1) * sizeof(double)) : nullptr;
  if (block == nullptr) {
    Zolv_raise(raised::OutOfMemoryError, "Cannot allocate NDArray<Double> random buffer");
    return nullptr;
  }
  zolv::runtime::pinRecentAllocationBytes(block, (count + 1) * sizeof(double));
  auto *values = static_cast<double *>(block);
  values[count] = rt::fillRandomDoubles(values, count);
  return values;
}

// Copies n doubles into a new array, which then no longer depends on the buffer. The sum is taken
// as given and not recomputed, so it must match the elements: later writes adjust it by
// differences and would carry an error along.
void *zolv_math_NDArray_fromDoubleBufferFastNative(const char *className, const double *buffer, std::int64_t n,
                                                   double sum) {
  // For a positive n a null buffer adds no error here; randomDoubleBufferNative, for one, has
  // already raised when it returns null.
  if (buffer == nullptr) {
    if (n <= 0) rt::nad::raiseShapeDimensions();
    return nullptr;
  }
  return rt::guardNative<void *>(nullptr, [&]() -> void * {
    double *store = nullptr;
    void *object = rt::nad::newOneDimensionalDoubleArray(className, n, store);
    if (object == nullptr) return nullptr;
    std::memcpy(store, buffer, static_cast<std::uint64_t>(n) * sizeof(double));
    rt::nad::finishMirror(object, sum);
    return object;
  });
}

// Reads by flat position, without the wrapping of the 1-D and 2-D accessors, so -1 raises. A
// double comes back in a new box; a null list element comes back as null with no error raised.
void *zolv_math_NDArray_getFlatNative(void *a, std::int64_t index) {
  if (a == nullptr) {
    rt::nad::raiseIndexOutOfBounds();
    return nullptr;
  }
  return rt::guardNative<void *>(nullptr, [&]() -> void * {
    if (rt::DoubleView view = rt::ndarrayDoubleView(a, true, true)) {
      if (index < 0 || static_cast<std::uint64_t>(index) >= view.count) {
        rt::nad::raiseIndexOutOfBounds();
        return nullptr;
      }
      return Zolv_boxDouble(view.values[index]);
    }
    void *data = rt::ndarrayDataListOf(a);
    if (data == nullptr) {
      rt::nad::raiseIndexOutOfBounds();
      return nullptr;
    }
    rt::ListStorage *storage = rt::listStorageOf(data);
    // One lock spans the bounds check and the read, so the list cannot shrink between them through
    // another holder of this mutex.
    std::unique_lock<std::mutex> lock = rt::lockListStorage(storage);
    if (index < 0 || static_cast<std::uint64_t>(index) >= rt::elementCount(*storage)) {
      rt::nad::raiseIndexOutOfBounds();
      return nullptr;
    }
    return rt::boxedElementAt(*storage, static_cast<std::uint64_t>(index));
  });
}

void zolv_math_NDArray_setFlatNative(void *a, std::int64_t index, void *value) {
  if (a == nullptr) {
    rt::nad::raiseIndexOutOfBounds();
    return;
  }
  rt::guardNativeVoid([&] {
    rt::GcRootSlotGuard rootedA(a);
    rt::GcRootSlotGuard rootedValue(value);
    if (rt::DoubleView view = rt::ndarrayDoubleView(a, true, true)) {
      // Checked ahead of the value, so a bad index with a non-numeric value raises IndexException
      // and not TypeError.
      if (index < 0 || static_cast<std::uint64_t>(index) >= view.count) {
        rt::nad::raiseIndexOutOfBounds();
        return;
      }
      double x = 0.0;
      if (value == nullptr || !rt::unboxFloating(value, x)) {
        Zolv_raise(raised::TypeError, "NDArray<Double> expects numeric values");
        return;
      }
      rt::nad::setMirrorElement(view, index, x);
      return;
    }
    // On this path null is a legal value, and an index past the end grows the list instead of
    // raising.
    rt::nad::setFlatOnList(a, index, value);
  });
}

double zolv_math_NDArray_getDouble1DNative(void *a, std::int64_t i) {
  if (a == nullptr) {
    rt::nad::raiseIndexOutOfBounds();
    return 0.0;
  }
  return rt::guardNative<double>(0.0, [&]() -> double {
    if (rt::ndarrayRankOf(a) != 1) {
      Zolv_raise(raised::ValueException, "1D indexing used on non-1D NDArray");
      return 0.0;
    }
    if (!rt::nad::wrapIndex(i, rt::ndarraySizeOf(a))) return 0.0;
    // The short path for a valid mirror. When there is none, or it holds fewer elements than
    // "_size", getFlatDouble decides.
    const rt::DoubleView view = rt::validMirrorView(a);
    if (view && static_cast<std::uint64_t>(i) < view.count) return view.values[i];
    double out = 0.0;
    // The result flag can be ignored: out is 0.0 whenever the call returns false, with or without
    // an error raised.
    rt::nad::getFlatDouble(a, i, out);
    return out;
  });
}

void zolv_math_NDArray_setDouble1DNative(void *a, std::int64_t i, double x) {
  if (a == nullptr) {
    rt::nad::raiseIndexOutOfBounds();
    return;
  }
  rt::guardNativeVoid([&] {
    if (rt::ndarrayRankOf(a) != 1) {
      Zolv_raise(raised::ValueException, "1D set used on non-1D NDArray");
      return;
    }
    // The bound is "_size", not the length of the list, so a list still without its slots can be
    // written here and grows in setFlatOnList.
    if (!rt::nad::wrapIndex(i, rt::ndarraySizeOf(a))) return;
    rt::nad::setFlatDouble(a, i, x);
  });
}

double zolv_math_NDArray_getDouble2DNative(void *a, std::int64_t i, std::int64_t j) {
  if (a == nullptr) {
    rt::nad::raiseIndexOutOfBounds();
    return 0.0;
  }
  return rt::guardNative<double>(0.0, [&]() -> double {
    std::int64_t d0 = 0, d1 = 0;
    if (!rt::ndarray2DDims(a, d0, d1)) return 0.0;
    if (!rt::nad::wrapIndex(i, d0) || !rt::nad::wrapIndex(j, d1)) return 0.0;
    // Elements are addressed row by row, without reading the strides list. In a 3 x 4 array, (-1,
    // 1) wraps to (2, 1) and gives 2 * 4 + 1 = 9. Both indices must be wrapped first, or a
    // negative column would land in the row before.
    const std::int64_t flat = i * d1 + j;
    const rt::DoubleView view = rt::validMirrorView(a);
    if (view && static_cast<std::uint64_t>(flat) < view.count) return view.values[flat];
    double out = 0.0;
    rt::nad::getFlatDouble(a, flat, out);
    return out;
  });
}

void zolv_math_NDArray_setDouble2DNative(void *a, std::int64_t i, std::int64_t j, double x) {
  if (a == nullptr) {
    rt::nad::raiseIndexOutOfBounds();
    return;
  }
  rt::guardNativeVoid([&] {
    std::int64_t d0 = 0, d1 = 0;
    if (!rt::ndarray2DDims(a, d0, d1)) return;
    // The row is tested first and stops the test of the column, so one call raises at most one
    // index error here.
    if (!rt::nad::wrapIndex(i, d0) || !rt::nad::wrapIndex(j, d1)) return;
    rt::nad::setFlatDouble(a, i * d1 + j, x);
  });
}

} // extern "C"
