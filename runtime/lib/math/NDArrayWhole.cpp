// Whole-array operations of NDArray values: the matrix product of two 2-D
// double arrays, the sums (boxed, and as a double for compiled code), the
// ascending sort of a 1-D array and the random fill. Each prefers the
// array's mirror and falls back to the data list; the product has no
// fallback.
#include <cmath>
#include <mutex>
#include <utility>
#include <vector>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/TypeNames.h"
#include "runtime/core/values/CollectionSums.h"
#include "runtime/lib/GcRootSlotGuard.h"
#include "runtime/lib/collections/ElementKinds.h"
#include "runtime/lib/collections/ListStorageOperations.h"
#include "runtime/lib/collections/NativeGuard.h"
#include "runtime/lib/collections/SortAlgorithms.h"
#include "runtime/lib/math/NDArrayModel.h"
#include "runtime/lib/math/NDArrayNatives.h"
#include "runtime/lib/math/RandomSource.h"

namespace raised = zolv::runtime::raised;

namespace zolv::runtime {

namespace ndarray_whole_detail {

// Ascending, NaN after every number: a strict weak order even with NaNs, so
// the sorts stay inside the array.
inline bool lessNaNLast(double x, double y) { return x < y || (!std::isnan(x) && std::isnan(y)); }

// A count of 0 or 1 returns before values is touched. The values {2, NaN, 1} become {1, 2, NaN};
// 0.0 and -0.0 compare as equal, so their order relative to each other is not fixed.
void sortDoubles(double *values, std::uint64_t count) {
  if (count < 2) return;
  sortWithThreshold(values, values + count, 32, [](double x, double y) { return lessNaNLast(x, y); });
}

// Multiplies an m x k array by a k x n one into a new m x n array. A null left operand answers
// null without raising; the other rejections raise first and then return null, so a caller must
// tell the two apart by the pending error.
void *matmul(void *a, void *b) {
  if (a == nullptr) return nullptr;
  // Both operands stay rooted across the allocation of the result, since their values are read
  // again after it.
  GcRootSlotGuard rootedA(a);
  GcRootSlotGuard rootedB(b);
  static constexpr const char *kRequires2D = "matrix multiplication requires 2D arrays";
  if (!isNDArrayValue(b)) {
    Zolv_raise(raised::TypeError, "matrix multiplication expects a NDArray operand");
    return nullptr;
  }
  if (ndarrayRankOf(a) != 2 || ndarrayRankOf(b) != 2) {
    Zolv_raise(raised::ValueException, kRequires2D);
    return nullptr;
  }
  const DoubleView left = ndarrayDoubleView(a, true, true);
  // The right view is asked for only once the left one exists; an empty view on either side ends
  // in the same TypeError.
  const DoubleView right = left ? ndarrayDoubleView(b, true, true) : DoubleView{};
  if (!left || !right) {
    Zolv_raise(raised::TypeError, "matrix multiplication native path expects NDArray<Double>");
    return nullptr;
  }
  const std::vector<std::int64_t> shapeA = ndarrayShapeVector(a);
  const std::vector<std::int64_t> shapeB = ndarrayShapeVector(b);
  // The rank was answered by a separate call, so the lengths of the shape vectors are tested again
  // before they are indexed.
  if (shapeA.size() != 2 || shapeB.size() != 2) {
    Zolv_raise(raised::ValueException, kRequires2D);
    return nullptr;
  }
  const std::int64_t m = shapeA[0], k = shapeA[1], n = shapeB[1];
  if (k != shapeB[0]) {
    Zolv_raise(raised::ValueException, "matrix multiplication shape mismatch");
    return nullptr;
  }
  // The views must hold the shapes' elements: a "_size" that disagrees with
  // the shape would otherwise read past a store.
  if (static_cast<std::uint64_t>(m * k) != left.count || static_cast<std::uint64_t>(k * n) != right.count) {
    Zolv_raise(raised::ValueException, "matrix multiplication shape mismatch");
    return nullptr;
  }
  DoubleView out;
  void *result = newNDArrayWithShape(std::string(trimTypeNameBlanks(Zolv_objectTypeName(a))), {m, n}, out);
  if (result == nullptr) return nullptr;
  GcRootSlotGuard rootedResult(result);
  // The views are taken afresh after the allocation, so the loops below do not depend on value
  // pointers obtained before it.
  const DoubleView av = validMirrorView(a);
  const DoubleView bv = validMirrorView(b);
  // Holds the right operand column by column, so that each dot product walks two contiguous runs
  // of k doubles. With k = 2 and n = 3, the element in row 1, column 0 is bv.values[3] and moves
  // to transposed[1], next to transposed[0] from row 0 of the same column.
  std::vector<double> transposed(static_cast<std::size_t>(k * n));
  for (std::int64_t t = 0; t < k; ++t)
    for (std::int64_t j = 0; j < n; ++j) transposed[j * k + t] = bv.values[t * n + j];
  double total = 0.0;
  for (std::int64_t i = 0; i < m; ++i) {
    const double *row = av.values + i * k;
    for (std::int64_t j = 0; j < n; ++j) {
      const double c = dotProductFourWay(row, transposed.data() + j * k, static_cast<std::uint64_t>(k));
      out.values[i * n + j] = c;
      total += c;
    }
  }
  // The total gathered on the way becomes the cached sum, so a later sum of the result needs no
  // pass over it. It was added in row order, which can round differently from sumDoublesFourWay.
  out.mirror->cachedSum = total;
  out.mirror->sumValid = 1;
  return result;
}

// Sums the data list and boxes the result. A missing list and an empty one raise the same
// ValueException. The storage lock is held until return, so the count and the form of the list
// stay valid for the loops.
void *sumOfList(void *data) {
  static constexpr const char *kEmpty = "empty NDArray";
  static constexpr const char *kNullValues = "sum does not support null values";
  if (data == nullptr) {
    Zolv_raise(raised::ValueException, kEmpty);
    return nullptr;
  }
  ListStorage *storage = listStorageOf(data);
  std::unique_lock<std::mutex> lock = lockListStorage(storage);
  const std::uint64_t count = elementCount(*storage);
  if (count == 0) {
    Zolv_raise(raised::ValueException, kEmpty);
    return nullptr;
  }
  if (storage->scalarKind != kObjectFormKind) {
    if (isFloatingScalarKind(storage->scalarKind)) {
      double sum = 0.0;
      for (std::uint64_t i = 0; i < count; ++i) sum += scalarAsDouble(*storage, i);
      return boxFloatingAsType(primitiveTypeName(*storage), sum);
    }
    // The addition is unsigned so that an overflow wraps modulo 2^64 instead of being undefined:
    // the largest 64-bit signed value plus 1 comes out as the smallest.
    std::uint64_t sum = 0;
    for (std::uint64_t i = 0; i < count; ++i) sum += static_cast<std::uint64_t>(scalarElementAsLong(*storage, i));
    return Zolv_boxInt(static_cast<std::int64_t>(sum));
  }
  void *first = objectAt(*storage, 0);
  if (first == nullptr) {
    Zolv_raise(raised::TypeError, kNullValues);
    return nullptr;
  }
  // The first element's type picks the field reader and the box of the result for the whole list;
  // the loops below test later elements for null only.
  const std::string simple = runtimeSimpleTypeName(Zolv_objectTypeName(first));
  bool uniform = true;
  // Uniform means that every slot holds the very same object, compared by pointer, and the scan
  // stops at the first difference. As first is not null, a null further on clears the flag and is
  // then caught by the element loop.
  for (std::uint64_t i = 1; uniform && i < count; ++i) uniform = objectAt(*storage, i) == first;
  if (simple == "Float" || simple == "Double") {
    double sum = 0.0;
    if (uniform) {
      // One field read and one multiplication replace the loop. This rounds once, where repeated
      // addition rounds at each step: ten slots sharing 0.1 give 1.0, while adding 0.1 ten times
      // gives 0.9999999999999999.
      sum = Zolv_getField_double(first, "_value") * static_cast<double>(count);
    } else {
      for (std::uint64_t i = 0; i < count; ++i) {
        void *element = objectAt(*storage, i);
        if (element == nullptr) {
          Zolv_raise(raised::TypeError, kNullValues);
          return nullptr;
        }
        sum += Zolv_getField_double(element, "_value");
      }
    }
    return boxFloatingAsType(simple, sum);
  }
  static constexpr std::string_view kIntegers[] = {"Int", "UInt", "Long", "ULong", "Short", "UShort", "Byte", "SByte"};
  bool integral = false;
  for (std::string_view name : kIntegers) integral = integral || simple == name;
  if (!integral) {
    Zolv_raise(raised::TypeError, "sum expects numeric NDArray items");
    return nullptr;
  }
  std::uint64_t sum = 0;
  if (uniform) {
    // The unsigned product wraps modulo 2^64 exactly as the addition loop would.
    sum = static_cast<std::uint64_t>(Zolv_getField_i64(first, "_value")) * count;
  } else {
    for (std::uint64_t i = 0; i < count; ++i) {
      void *element = objectAt(*storage, i);
      if (element == nullptr) {
        Zolv_raise(raised::TypeError, kNullValues);
        return nullptr;
      }
      sum += static_cast<std::uint64_t>(Zolv_getField_i64(element, "_value"));
    }
  }
  return boxIntegerAsType(simple, static_cast<std::int64_t>(sum));
}

// The cached sum of a view, computed and cached when not valid.
double viewSum(const DoubleView &view) {
  // The view must not be empty, as its mirror is dereferenced. Code that changes the values has to
  // clear sumValid or store a matching sum, otherwise the old sum is answered here.
  if (view.mirror->sumValid == 0) {
    view.mirror->cachedSum = sumDoublesFourWay(view.values, view.count);
    view.mirror->sumValid = 1;
  }
  return view.mirror->cachedSum;
}

// Answers a plain double for compiled code: a cached sum first, then a sum over the double view,
// then sumCollection with its boxed result unpacked. Null gives 0.0 without raising, unlike the
// boxed sum, and so does a null box from sumCollection.
double compiledSum(void *a, const char *elementType) {
  if (a == nullptr) return 0.0;
  if (isRuntimeObjectPointer(a)) {
    const DoubleView valid = validMirrorView(a);
    if (valid && valid.mirror->sumValid != 0) return valid.mirror->cachedSum;
  }
  if (const DoubleView view = ndarrayDoubleView(a, true, true)) return viewSum(view);
  void *boxed = sumCollection(a, elementType);
  return boxed == nullptr ? 0.0 : Zolv_getField_double(boxed, "_value");
}

// The keys of an object-form list and its slots rewritten in key order.
template <class Key> void sortSlotsByKey(ListStorage &storage, std::uint64_t count, bool floating) {
  // Each key is read once and travels with its element, so comparisons read no object fields. A
  // null element keeps the key 0 and sorts among the zeros: 3, null, -1 becomes -1, null, 3.
  std::vector<std::pair<Key, void *>> keyed(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    void *element = objectAt(storage, i);
    Key key{};
    if (element != nullptr) {
      if constexpr (std::is_same_v<Key, double>) key = Zolv_getField_double(element, "_value");
      else key = Zolv_getField_i64(element, "_value");
    }
    keyed[i] = {key, element};
  }
  (void)floating;
  const auto less = [](const std::pair<Key, void *> &x, const std::pair<Key, void *> &y) {
    if constexpr (std::is_same_v<Key, double>) return lessNaNLast(x.first, y.first);
    else return x.first < y.first;
  };
  sortWithThreshold(keyed.data(), keyed.data() + count, 32, less);
  // The slots are written only after the sort is complete; until then the list keeps its former
  // order.
  for (std::uint64_t i = 0; i < count; ++i) setObjectAt(storage, i, keyed[i].second);
}

// Sorts in place, trying the mirror, then scalar storage, then boxed elements. A null array or a
// missing data list is left alone without an error.
void sort1D(void *a) {
  if (a == nullptr) return;
  DoubleView view = validMirrorView(a);
  if (!view) view = ndarrayDoubleView(a, true, true);
  if (view) {
    // Sorting only reorders the values, so sumValid and cachedSum are not touched.
    sortDoubles(view.values, view.count);
    return;
  }
  void *data = ndarrayDataListOf(a);
  if (data == nullptr) return;
  ListStorage *storage = listStorageOf(data);
  std::unique_lock<std::mutex> lock = lockListStorage(storage);
  const std::uint64_t count = elementCount(*storage);
  if (count < 2) return;
  if (storage->scalarKind != kObjectFormKind) {
    sortScalars(*storage);
    return;
  }
  void *first = objectAt(*storage, 0);
  const std::string name = first == nullptr ? std::string() : std::string(Zolv_objectTypeName(first));
  // Both the short and the qualified type names are accepted; other names are sorted by their
  // integer value.
  if (name == "Float" || name == "Double" || name == "zolv.Float" || name == "zolv.Double")
    sortSlotsByKey<double>(*storage, count, true);
  else
    sortSlotsByKey<std::int64_t>(*storage, count, false);
}

} // namespace ndarray_whole_detail

namespace nwd = ndarray_whole_detail;

} // namespace zolv::runtime

namespace rt = zolv::runtime;

extern "C" {

void *zolv_math_NDArray__matmulNative(void *a, void *b) {
  return rt::guardNative<void *>(nullptr, [&] { return rt::nwd::matmul(a, b); });
}

// The null test raises before the array is rooted or read. An array without a double view goes to
// sumOfList, which does its own tests for a missing or empty list.
void *zolv_math_NDArray_sumNative(void *a) {
  if (a == nullptr) {
    Zolv_raise(raised::NullException, "Cannot call NDArray.sum() on null");
    return nullptr;
  }
  return rt::guardNative<void *>(nullptr, [&]() -> void * {
    rt::GcRootSlotGuard rooted(a);
    if (const rt::DoubleView view = rt::ndarrayDoubleView(a, true, true)) {
      if (view.mirror->sumValid == 0 && view.count == 0) {
        Zolv_raise(raised::ValueException, "empty NDArray");
        return nullptr;
      }
      return Zolv_boxDouble(rt::nwd::viewSum(view));
    }
    return rt::nwd::sumOfList(rt::ndarrayDataListOf(a));
  });
}

double zolv_Application_sumNDArrayDoubleNative(void *a) {
  return rt::guardNative<double>(0.0, [&] { return rt::nwd::compiledSum(a, "Double"); });
}

// The element name matters only in the sumCollection fallback; an array with a double view is
// summed the same way through either entry.
double zolv_Application_sumNDArrayFloatNative(void *a) {
  return rt::guardNative<double>(0.0, [&] { return rt::nwd::compiledSum(a, "Float"); });
}

void zolv_math_NDArray_sort1DNative(void *a) {
  rt::guardNativeVoid([&] { rt::nwd::sort1D(a); });
}

// Answers the array itself, sorted in place, so calls can be chained. An array of another rank
// raises and comes back unsorted.
void *zolv_math_NDArray_sort(void *a) {
  if (a == nullptr) return nullptr;
  if (rt::ndarrayRankOf(a) != 1) {
    Zolv_raise(raised::ValueException, "sort() without axis requires a 1D NDArray");
    return a;
  }
  zolv_math_NDArray_sort1DNative(a);
  return a;
}

void zolv_math_NDArray_fillRandomNative(void *a) {
  if (a == nullptr) return;
  rt::guardNativeVoid([&] {
    rt::GcRootSlotGuard rooted(a);
    if (const rt::DoubleView view = rt::ndarrayDoubleView(a, false, false)) {
      // The fill returns the sum of what it wrote, so the cache is valid at once and replaces the
      // sum of the overwritten values. This path draws from the thread's buffer generator, the
      // list path below from the general one, so the two give different sequences.
      view.mirror->cachedSum = rt::fillRandomDoubles(view.values, view.count);
      view.mirror->sumValid = 1;
      return;
    }
    if (void *data = rt::ndarrayDataListOf(a)) rt::fillListRandom(data, rt::ndarraySizeOf(a));
  });
}

} // extern "C"
