// The n-dimensional array model that the NDArray natives share: the tests
// that recognise array values, the dense double mirror as a view, the
// classification of a data list, the shape checks and the shared shape and
// strides lists, and the builders of result arrays and their data lists.
//
// Shape caches: process-wide, behind one mutex (the shape-cache mutex), never
// evicted; every cached box and list is kept reachable by one rooted list.
// The 1-D table slots and the shared lists are read without the mutex once
// set; each thread remembers its last 2-D pair. Records and mirrors take no
// lock of their own: an array must not be used by two threads at once while
// one of them writes it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/core/objects/CollectionStorages.h"
#include "runtime/core/objects/NDArrayRecords.h"

namespace zolv::runtime {

inline constexpr std::uint64_t kLargestElementCount = 0xFFFFFFFFULL;
inline constexpr std::uint64_t kInlineMirrorCount = 32;
inline constexpr std::size_t kTwoDimensionalCacheLimit = 2048;

// The elements of a double array's mirror: store and count (null and 0 when
// the value has none).
struct DoubleView {
  double *values = nullptr;
  std::uint64_t count = 0;
  NDArrayDoubleCache *mirror = nullptr;
  explicit operator bool() const { return mirror != nullptr; }
};

// NumericKind of a data list: 0 not numeric, 1 Boolean, 2 integer, 3 floating.
enum : std::uint8_t { kNotNumeric = 0, kBooleanNumeric = 1, kIntegerNumeric = 2, kFloatingNumeric = 3 };

struct ListNumericKind {
  std::uint8_t kind = kNotNumeric;
  std::string elementTypeName;
};

bool isNDArrayValue(const void *value);
bool isDoubleNDArray(const void *value);
// The mirror as the array's element store (see the model's life cycle): a
// size change moves it between the inline area and a heap block; an invalid
// mirror is loaded from the data list (load), or zero-filled (zeroFill), or
// left for the caller to write in full.
DoubleView ndarrayDoubleView(void *array, bool load, bool zeroFill);
// The mirror that is already valid, or an empty view; builds nothing.
DoubleView validMirrorView(void *array);
ListNumericKind numericKindOfList(const ListStorage &storage);

std::int64_t ndarrayRankOf(const void *array);
std::int64_t ndarraySizeOf(const void *array);
void *ndarrayDataListOf(const void *array);

bool ndarrayShapesEqual(const void *a, const void *b);
// Both raise ValueException and answer false for a refused shape.
bool checkedElementCount(const std::vector<std::int64_t> &dims, std::uint64_t &product);
bool readShapeList(void *list, std::vector<std::int64_t> &dims, std::uint64_t &product);
std::vector<std::int64_t> ndarrayShapeVector(const void *array);
bool ndarray2DDims(void *array, std::int64_t &d0, std::int64_t &d1);

void *cachedDimensionBox(std::uint64_t value);
void *cachedShapeList1D(std::uint64_t n);
void *sharedUnitStridesList();
void *sharedEmptyDataList();
void *dimensionVectorToList(const std::vector<std::int64_t> &values);
std::pair<void *, void *> shapeAndStridesLists(const std::vector<std::int64_t> &dims);
// The record of a 1-D array of n elements, from the caches.
void setOneDimensionalLayout(NDArrayRecord &record, std::uint64_t n);

// A new array of the class with the given shape and its (unfilled) mirror
// view; null after raising.
void *newNDArrayWithShape(const std::string &className, const std::vector<std::int64_t> &dims, DoubleView &view);
// A new array of the class with the source's record (shared shape lists) and
// a data list of n null slots; null when no object could be made.
void *newNDArrayLike(void *source, const std::string &className, std::uint64_t n, ListStorage **storageOut);
std::string ndarrayResultClassName(const void *source, std::string_view elementType);

void *newArrayListFromPointers(const void *const *values, std::uint64_t count);
// A packed list of n copies of the value's "_value" for a primitive element
// type; null for any other type name.
void *newFilledPrimitiveList(std::uint64_t n, std::string_view elementType, const void *value);

// Four accumulators over the values, then ((s3 + s2) + (s1 + s0)), then the
// last (at most three) values in order. The grouping is part of the result.
double sumDoublesFourWay(const double *values, std::uint64_t count);
// The same grouping over products a[i] * b[i].
double dotProductFourWay(const double *a, const double *b, std::uint64_t count);

// Element i of an object-form list of NumericKind k as a double (a null slot
// reads 0).
double objectElementAsDouble(const ListStorage &storage, std::uint64_t index, std::uint8_t kind);
// The same as a 64-bit integer (floating values truncated toward zero).
std::int64_t objectElementAsLong(const ListStorage &storage, std::uint64_t index, std::uint8_t kind);
// A packed element as a double: Float widened, Double as is, others converted.
double packedElementAsDouble(const ListStorage &storage, std::uint64_t index);

} // namespace zolv::runtime
