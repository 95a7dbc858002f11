// NDArray native records: an n-dimensional array object keeps its shape data
// in an NDArrayRecord and a dense cache of its values in an NDArrayDoubleCache
// that it owns or borrows as a view. Both live in scanned collected memory
// hung from the RuntimeObject; they carry no lock of their own (the field
// natives hold `runtimeObjectMutex` once runtime threads have started).
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/core/objects/RuntimeObject.h"

namespace zolv::runtime {

struct NDArrayRecord {
  std::int64_t rank;
  std::int64_t size;
  void *shape;
  void *strides;
  void *data;
  std::int64_t firstDimension;
  std::uint64_t secondDimension;
  std::uint8_t dimensionsCached;
};

struct NDArrayDoubleCache {
  double inlineValues[32];
  double *heapBlock;
  std::uint64_t length;
  double cachedSum;
  std::uint8_t heapFlag;
  std::uint8_t valid;
  std::uint8_t sumValid;
};

inline constexpr std::string_view kDefaultNDArrayClassName = "zolv.math.NDArray<zolv.Double>";

NDArrayRecord *ndarrayStorageOf(void *object);
NDArrayDoubleCache *ndarrayAuxRecordOf(void *object);
NDArrayDoubleCache *ndarrayDataPointer(void *object);
// The Double cache an NDArray object reads: its view's when it has one, else
// its own (null when it has neither).
inline NDArrayDoubleCache *ndarrayDoublesOf(const RuntimeObject *object) {
  const ObjectSideRecords &side = sideRecordsOf(object);
  return side.ndarrayViewCache != nullptr ? side.ndarrayViewCache : side.ndarrayCache;
}
void *newNDArrayObject(const char *className);
double *gcAllocScalarWords(std::uint64_t count);

// "NDArray__T_" anywhere, or a canonical base name of exactly "NDArray" or
// "zolv.math.NDArray".
bool isNDArrayType(std::string_view name);
bool isNDArrayObject(const RuntimeObject *object);
// Re-reads the two cached leading extents from the record's shape list. The
// caller holds `runtimeObjectMutex` when runtime threads have started.
void refreshNDArrayShapeCache(NDArrayRecord &record);

} // namespace zolv::runtime
