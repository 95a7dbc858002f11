/*
 * Attaches array records to runtime objects, creates array objects, allocates raw storage for
 * doubles and caches an array's leading dimensions. Records hang off an object's side records and
 * are made on first request, except that newNDArrayObject places object, side records and double
 * cache in one block. Later lookups find that embedded cache through ndarrayViewCache before they
 * consider a separate one. Exhausted memory throws std::bad_alloc, but newNDArrayObject returns
 * null.
 */
#include "runtime/core/objects/NDArrayRecords.h"

#include <cstring>
#include <new>
#include <string>

#include "runtime/core/objects/CollectionStorages.h"
#include "runtime/core/objects/GcFront.h"
#include "runtime/core/objects/TypeNames.h"
#include "runtime/core/objects/TypeRegistry.h"
#include "runtime/core/objects/RuntimeStrings.h"

namespace zolv::runtime {

namespace ndarray_detail {

template <class T> T *allocateZeroed() {
  void *block = Zolv_gcAlloc(sizeof(T));
  if (block == nullptr) throw std::bad_alloc();
  std::memset(block, 0, sizeof(T));
  return static_cast<T *>(block);
}

// The last class name seen by newNDArrayObject on this thread.
struct NDArrayClassCache {
  const char *pointer = nullptr;
  std::string text;
  std::int32_t typeId = 0;
};
thread_local NDArrayClassCache ndarrayClassCache;

// Tries the direct name lookup first and takes the registry lock only when that yields 0. The
// record is read while the lock is still held. A result of 0 means the name has no type id.
std::int32_t resolveClassTypeId(const std::string &className) {
  if (std::int32_t id = typeIdForName(className)) return id;
  RegistryLock lock;
  const RuntimeTypeRecord *record = findRuntimeType(className);
  return record == nullptr ? 0 : record->typeId;
}

} // namespace ndarray_detail

NDArrayRecord *ndarrayStorageOf(void *objectPointer) {
  RuntimeObject *object = asRuntimeObject(objectPointer);
  if (object == nullptr) return nullptr;
  ObjectSideRecords &side = sideRecordsFor(object);
  if (side.ndarray == nullptr) side.ndarray = ndarray_detail::allocateZeroed<NDArrayRecord>();
  return side.ndarray;
}

NDArrayDoubleCache *ndarrayAuxRecordOf(void *objectPointer) {
  RuntimeObject *object = asRuntimeObject(objectPointer);
  if (object == nullptr) return nullptr;
  // An object built by newNDArrayObject already carries its cache in its own block, so this
  // returns before a second one could be allocated.
  if (NDArrayDoubleCache *view = sideRecordsOf(object).ndarrayViewCache) return view;
  ObjectSideRecords &side = sideRecordsFor(object);
  if (side.ndarrayCache == nullptr) side.ndarrayCache = ndarray_detail::allocateZeroed<NDArrayDoubleCache>();
  return side.ndarrayCache;
}

NDArrayDoubleCache *ndarrayDataPointer(void *objectPointer) {
  RuntimeObject *object = asRuntimeObject(objectPointer);
  if (object == nullptr) return nullptr;
  return ndarrayDoublesOf(object);
}

void *newNDArrayObject(const char *className) {
  // Null and empty names share one constant's address, so repeated default requests hit the
  // per-thread cache by pointer comparison alone.
  const char *name = className == nullptr || *className == '\0' ? kDefaultNDArrayClassName.data() : className;
  ndarray_detail::NDArrayClassCache &cache = ndarray_detail::ndarrayClassCache;
  if (cache.pointer != name) {
    cache.pointer = name;
    cache.text = name;
    cache.typeId = ndarray_detail::resolveClassTypeId(cache.text);
  }
  // The object, its side records and its cache in one block, in that order.
  void *block = Zolv_gcAlloc(sizeof(RuntimeObject) + sizeof(ObjectSideRecords) + sizeof(NDArrayDoubleCache));
  if (block == nullptr) return nullptr;
  auto *object = static_cast<RuntimeObject *>(block);
  pinRecentAllocation(object);
  initializeRuntimeObjectHeader(object);
  // The name is interned only when no type id was found. Both flags are preset, so the class test
  // counts as already done.
  setNewObjectClass(object, objectClassIdOf(cache.typeId == 0 ? internName(cache.text) : nullptr, cache.typeId) |
                                kObjectFlagNDArrayTypeTested | kObjectFlagNDArrayIsDouble);
  auto *side = reinterpret_cast<ObjectSideRecords *>(static_cast<unsigned char *>(block) + sizeof(RuntimeObject));
  auto *doubles = reinterpret_cast<NDArrayDoubleCache *>(side + 1);
  *side = ObjectSideRecords{};
  std::memset(static_cast<void *>(doubles), 0, sizeof(NDArrayDoubleCache));
  side->ndarrayViewCache = doubles;
  // Published last, once the side records and the zeroed cache are complete, so the object never
  // leads to half-filled records.
  publishSideRecords(object, side);
  return object;
}

double *gcAllocScalarWords(std::uint64_t count) {
  if (count == 0) return nullptr;
  // The largest accepted count, 2^61 - 1, gives 2^64 - 8 bytes; one more would wrap the byte size
  // to 0.
  if (count > (std::uint64_t{1} << 61) - 1) throw std::bad_alloc();
  void *block = Zolv_gcAllocAtomic(count * 8);
  if (block == nullptr) throw std::bad_alloc();
  pinRecentAllocationBytes(block, count * 8);
  return static_cast<double *>(block);
}

bool isNDArrayType(std::string_view name) {
  if (name.find("NDArray__T_") != std::string_view::npos) return true;
  const std::string base = runtimeCanonicalTypeName(baseTypeName(name));
  return base == "NDArray" || base == "zolv.math.NDArray";
}

bool isNDArrayObject(const RuntimeObject *object) {
  return object != nullptr && isNDArrayType(classNameText(object));
}

// Clears the cached state first, so every early return leaves dimensionsCached at 0. Rank 1 needs
// one shape element, higher ranks two: shape [2, 3, 4] with rank 3 caches 2 and 3.
void refreshNDArrayShapeCache(NDArrayRecord &record) {
  record.firstDimension = 0;
  record.secondDimension = 0;
  record.dimensionsCached = 0;
  RuntimeObject *shape = asRuntimeObject(record.shape);
  ListStorage *shapeList = shape == nullptr ? nullptr : listStorageIn(shape);
  if (shapeList == nullptr || record.rank < 1) return;
  ListStorage &list = *shapeList;
  // Held until return, so the size check and both element reads see the same list.
  std::unique_lock<std::mutex> lock = lockListStorage(&list);
  const std::uint64_t needed = record.rank == 1 ? 1 : 2;
  if (list.size() < needed) return;
  // Read into locals, so a failed second read leaves no half-updated record.
  std::int64_t first = 0;
  std::int64_t second = 0;
  if (!listElementAsInteger(list, 0, first)) return;
  if (list.size() > 1 && !listElementAsInteger(list, 1, second)) return;
  record.firstDimension = first;
  record.secondDimension = static_cast<std::uint64_t>(second);
  record.dimensionsCached = 1;
}

} // namespace zolv::runtime
