/*
 * Keeps array elements in two forms, a list object and a dense block of doubles beside it, and
 * answers questions about either. ndarrayDoubleView joins the two: it sizes the block from the
 * array's stored size, fills it from the list if asked, and marks it valid. Shape and size
 * questions go to the array's native record first and to its named fields when there is none.
 * Lists for one- and two-dimensional shapes come from process-wide caches, so unrelated arrays can
 * hold the same list object and must not change it. newNDArrayWithShape stores the layout before
 * it asks for the view, because the view takes its length from there.
 */
#include "runtime/lib/math/NDArrayModel.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

#include "compiler/base/PrimitiveTypeNames.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/TypeNames.h"
#include "runtime/lib/GcRootSlotGuard.h"
#include "runtime/lib/collections/CollectionNatives.h"
#include "runtime/lib/collections/ElementKinds.h"
#include "runtime/lib/collections/ListStorageOperations.h"

namespace zolv::runtime {

namespace ndarray_model_detail {

// Guards the tables below and the keep-alive list; functions whose names end in Locked expect it
// to be held. It is not recursive, so they must not call cachedDimensionBox or another function
// that takes it.
std::mutex shapeCacheMutex;

// Every cached box and list is appended to this list, which one static root
// slot holds: the caches' entries stay reachable for the collector.
void *keepAliveList = nullptr;
ListStorage *keepAliveStorage = nullptr;

// The caller holds the shape-cache mutex, since both the first-use creation and the append are
// unsynchronised. Nothing is ever removed from the list, which is what lets the caches hand out
// plain pointers.
void keepAlive(void *value) {
  if (keepAliveList == nullptr) {
    keepAliveList = newArrayListObject(false, &keepAliveStorage, true);
    if (keepAliveList == nullptr) throw std::bad_alloc();
    // Registers the address of the variable, not the list it holds, so the variable has to be a
    // static that outlives every collection. It happens once, when the list is made.
    Zolv_gcRegisterRootSlot(&keepAliveList);
  }
  keepAliveStorage->pushBack(value);
}

std::unordered_map<std::uint64_t, void *> dimensionBoxes;
// A null slot means that the list for this length has not been made yet. Slots are read without
// the mutex, so each access goes through std::atomic_ref.
void *shapeLists1DSmall[256];
std::unordered_map<std::uint64_t, void *> shapeLists1DLarge;
void *unitStridesList = nullptr;
void *emptyDataList = nullptr;
std::unordered_map<std::uint64_t, std::pair<void *, void *>> twoDimensionalPairs;

// Holds plain pointers that do not themselves keep the lists alive. They stay valid only because a
// pair is stored here after both its lists are in the keep-alive list. The set flag tells a fresh
// entry from a real key of 0.
struct LastPair {
  std::uint64_t key = 0;
  bool set = false;
  void *shape = nullptr;
  void *strides = nullptr;
};
thread_local LastPair lastTwoDimensionalPair;

// Under the shape-cache mutex.
void *dimensionBoxLocked(std::uint64_t value) {
  auto found = dimensionBoxes.find(value);
  if (found != dimensionBoxes.end()) return found->second;
  void *box = boxIntegerAsType("UInt", static_cast<std::int64_t>(value));
  if (box == nullptr) throw std::bad_alloc();
  // The box is in no rooted place until keepAlive has stored it, and keepAlive may allocate, so
  // the guard covers the gap.
  GcRootSlotGuard rooted(box);
  keepAlive(box);
  dimensionBoxes.emplace(value, box);
  return box;
}

// A new object-form ArrayList of the values (each already reachable).
void *listOfValues(const std::vector<void *> &values) {
  ListStorage *storage = nullptr;
  void *list = newArrayListObject(false, &storage, true);
  if (list == nullptr) throw std::bad_alloc();
  for (void *value : values) storage->pushBack(value);
  return list;
}

void *listOfBoxesLocked(const std::vector<std::uint64_t> &values) {
  std::vector<void *> boxes;
  boxes.reserve(values.size());
  // Each box is already in the keep-alive list when it comes back, so the plain vector may hold it
  // while later boxes and the list itself are allocated.
  for (std::uint64_t value : values) boxes.push_back(dimensionBoxLocked(value));
  return listOfValues(boxes);
}

std::string trimmedTypeName(const void *value) {
  return std::string(trimTypeNameBlanks(Zolv_objectTypeName(value)));
}

} // namespace ndarray_model_detail

namespace nmd = ndarray_model_detail;

// ---- Recognising arrays ----------------------------------------------------------------------------

bool isNDArrayValue(const void *value) {
  if (!isRuntimeObjectPointer(value)) return false;
  const char *name = Zolv_objectTypeName(value);
  if (isNDArrayType(name)) return true;
  // Reached only when the quick test on the raw name fails. The name is then brought to its
  // canonical generic spelling and its base compared, which builds strings and so costs more.
  const std::string generic = canonicalGenericTypeName(name);
  if (generic.empty()) return false;
  const std::string base = runtimeCanonicalTypeName(baseTypeName(generic));
  return base == "NDArray" || base == "zolv.math.NDArray";
}

// Works the answer out from the class name once and keeps it in two flag bits, one for "tested"
// and one for "is double". A negative answer is remembered too, so later calls build no strings.
bool isDoubleNDArray(const void *value) {
  RuntimeObject *object = asRuntimeObject(value);
  if (object == nullptr) return false;
  // Made with its mirror: a double array whatever its class name says.
  if (sideRecordsOf(object).ndarrayViewCache != nullptr && objectHasFlag(object, kObjectFlagNDArrayTypeTested))
    return objectHasFlag(object, kObjectFlagNDArrayIsDouble);
  if (!isNDArrayValue(value)) return false;
  if (!objectHasFlag(object, kObjectFlagNDArrayTypeTested)) {
    const std::string name = nmd::trimmedTypeName(value);
    const bool isDouble = !name.empty() && elementTypeNameOf(name) == "Double";
    // The first argument is the set of bits to change and the second their new values, so a
    // non-double array ends with the tested bit set and the double bit cleared.
    setObjectFlags(object, kObjectFlagNDArrayTypeTested | kObjectFlagNDArrayIsDouble,
                   kObjectFlagNDArrayTypeTested | (isDouble ? kObjectFlagNDArrayIsDouble : 0));
  }
  return objectHasFlag(object, kObjectFlagNDArrayIsDouble);
}

// The native record wins over the named field whenever the object has one; ndarraySizeOf and
// ndarrayDataListOf follow the same order. A value that is not a runtime object gives 0 here, and
// a null list in ndarrayDataListOf.
std::int64_t ndarrayRankOf(const void *array) {
  RuntimeObject *object = asRuntimeObject(array);
  if (object == nullptr) return 0;
  if (const NDArrayRecord *record = sideRecordsOf(object).ndarray) return record->rank;
  return Zolv_getField_i64(array, "_ndim");
}

std::int64_t ndarraySizeOf(const void *array) {
  RuntimeObject *object = asRuntimeObject(array);
  if (object == nullptr) return 0;
  if (const NDArrayRecord *record = sideRecordsOf(object).ndarray) return record->size;
  return Zolv_getField_i64(array, "_size");
}

void *ndarrayDataListOf(const void *array) {
  RuntimeObject *object = asRuntimeObject(array);
  if (object == nullptr) return nullptr;
  if (const NDArrayRecord *record = sideRecordsOf(object).ndarray) return record->data;
  return Zolv_getField_ptr(array, "_data");
}

// ---- Data lists ------------------------------------------------------------------------------------

ListNumericKind numericKindOfList(const ListStorage &storage) {
  // A packed list has one scalar kind for all its elements, so no element need be read. If it
  // carries no type name, Double stands for floating kinds and Int for integer ones.
  const std::uint8_t kind = storage.scalarKind;
  if (kind != kObjectFormKind) {
    const std::string &name = primitiveTypeName(storage);
    if (kind == kBooleanScalarKind) return {kBooleanNumeric, "Boolean"};
    if (isFloatingScalarKind(kind)) return {kFloatingNumeric, name.empty() ? std::string("Double") : name};
    return {kIntegerNumeric, name.empty() ? std::string("Int") : name};
  }
  // In object form the first non-null element decides for the whole list: {null, Int, Double} is
  // classified as integer. A first element that is neither a Boolean nor a number makes the list
  // not numeric. The caller should hold the list's lock when it can be shared, as
  // ndarrayDoubleView does.
  const std::uint64_t count = elementCount(storage);
  for (std::uint64_t i = 0; i < count; ++i) {
    void *element = objectAt(storage, i);
    if (element == nullptr) continue;
    if (!isRuntimeObjectPointer(element)) return {};
    const std::string simple = runtimeSimpleTypeName(Zolv_objectTypeName(element));
    if (simple == "Boolean") return {kBooleanNumeric, "Boolean"};
    if (primitive_types::isIntegralTypeName(simple)) return {kIntegerNumeric, simple};
    if (primitive_types::isFloatingPointType(simple)) return {kFloatingNumeric, simple};
    return {};
  }
  // An empty list and one of nulls alone both end here and count as Double, so callers that need
  // elements must check the count as well.
  return {kFloatingNumeric, "Double"};
}

// The kind chooses which type of field is read, so it must suit the element at this index, not
// just the first one in the list. Integers beyond 2^53 are rounded: 9007199254740993 becomes
// 9007199254740992.
double objectElementAsDouble(const ListStorage &storage, std::uint64_t index, std::uint8_t kind) {
  void *element = objectAt(storage, index);
  if (element == nullptr) return 0.0;
  if (kind == kBooleanNumeric) return Zolv_getField_i1(element, "_value") != 0 ? 1.0 : 0.0;
  if (kind == kIntegerNumeric) return static_cast<double>(Zolv_getField_i64(element, "_value"));
  return Zolv_getField_double(element, "_value");
}

std::int64_t objectElementAsLong(const ListStorage &storage, std::uint64_t index, std::uint8_t kind) {
  void *element = objectAt(storage, index);
  if (element == nullptr) return 0;
  if (kind == kBooleanNumeric) return Zolv_getField_i1(element, "_value") != 0 ? 1 : 0;
  // Read straight as 64 bits, without passing through double, so large integers stay exact.
  if (kind == kIntegerNumeric) return Zolv_getField_i64(element, "_value");
  return truncateToInt64(Zolv_getField_double(element, "_value"));
}

double packedElementAsDouble(const ListStorage &storage, std::uint64_t index) {
  if (isFloatingScalarKind(storage.scalarKind)) return scalarAsDouble(storage, index);
  return static_cast<double>(scalarElementAsLong(storage, index));
}

// ---- The mirror ------------------------------------------------------------------------------------

DoubleView validMirrorView(void *array) {
  NDArrayDoubleCache *mirror = ndarrayDataPointer(array);
  // An array of length 0 with a valid mirror still gives a view that tests true, because the
  // view's truth depends on the mirror pointer and not on the store or count.
  if (mirror == nullptr || mirror->valid == 0) return {};
  double *store = mirror->heapFlag != 0 ? mirror->heapBlock : mirror->inlineValues;
  if (store == nullptr && mirror->length > 0) return {};
  return {store, mirror->length, mirror};
}

// Sizes the store first, then fills it if it is not valid. With a mirror that is already valid and
// of the right length, both load and zeroFill are ignored and the present values come back. An
// empty view means that the array is not a double array or has no mirror.
DoubleView ndarrayDoubleView(void *array, bool load, bool zeroFill) {
  if (!isDoubleNDArray(array)) return {};
  RuntimeObject *object = asRuntimeObject(array);
  NDArrayDoubleCache *mirror = ndarrayAuxRecordOf(array);
  if (mirror == nullptr) return {};
  std::int64_t signedSize = ndarraySizeOf(array);
  const std::uint64_t n = signedSize < 0 ? 0 : static_cast<std::uint64_t>(signedSize);
  double *store = nullptr;
  // Up to 32 elements live in the inline area, and 33 or more in a heap block.
  if (n > kInlineMirrorCount) {
    // The block is reused only at exactly the same length. Going from 40 to 50 elements takes a
    // new block and clears valid, and the old values are not copied over; they have to come from
    // the data list or the caller.
    if (!(mirror->heapFlag != 0 && mirror->length == n && mirror->heapBlock != nullptr)) {
      mirror->heapBlock = gcAllocScalarWords(n);
      mirror->heapFlag = 1;
      mirror->length = n;
      mirror->valid = 0;
      mirror->sumValid = 0;
    }
    store = mirror->heapBlock;
  } else {
    // Dropping the pointer lets go of a block left from a larger size. Shrinking from 40 to 10
    // also changes the length, so the inline values are marked invalid and not mistaken for the
    // array's.
    mirror->heapBlock = nullptr;
    mirror->heapFlag = 0;
    if (mirror->length != n) {
      mirror->length = n;
      mirror->valid = 0;
      mirror->sumValid = 0;
    }
    store = mirror->inlineValues;
  }
  if (mirror->valid == 0) {
    if (load) {
      if (void *data = ndarrayDataListOf(array)) {
        ListStorage *storage = listStorageOf(data);
        // Held through classification and copying, so that the count, the kind and the elements
        // all belong to the same state of the list.
        std::unique_lock<std::mutex> lock = lockListStorage(storage);
        const std::uint64_t count = elementCount(*storage);
        const ListNumericKind numeric = numericKindOfList(*storage);
        // An empty or non-numeric list does not count as loaded, and control falls through to the
        // zero-fill step. That is the case for arrays that hold the shared empty data list.
        if (count > 0 && numeric.kind != kNotNumeric) {
          const std::uint64_t limit = count < n ? count : n;
          double sum = 0.0;
          const bool packed = storage->scalarKind != kObjectFormKind;
          for (std::uint64_t i = 0; i < limit; ++i) {
            const double x = packed ? packedElementAsDouble(*storage, i) : objectElementAsDouble(*storage, i, numeric.kind);
            store[i] = x;
            sum += x;
          }
          // A list shorter than the array is padded: 2 list elements for a size of 5 leave
          // positions 2 to 4 at 0.0. Surplus list elements are ignored.
          for (std::uint64_t i = limit; i < n; ++i) store[i] = 0.0;
          mirror->cachedSum = sum;
          mirror->valid = 1;
          mirror->sumValid = 1;
          return {store, n, mirror};
        }
      }
    }
    if (zeroFill) {
      if (n > 0) std::memset(store, 0, n * sizeof(double));
      mirror->cachedSum = 0.0;
      mirror->sumValid = 1;
    } else {
      // The contents are unspecified at this point, so no sum can be vouched for.
      mirror->sumValid = 0;
    }
    // Set even when nothing was filled, so a caller that passes false for both options must write
    // every element before anyone reads the view.
    mirror->valid = 1;
  }
  return {store, n, mirror};
}

// ---- Shapes ----------------------------------------------------------------------------------------

bool checkedElementCount(const std::vector<std::int64_t> &dims, std::uint64_t &product) {
  std::uint64_t p = 1;
  for (std::int64_t dim : dims) {
    // A negative dimension turns into a huge unsigned value here and is refused by the upper limit
    // below, not by the test for zero.
    const auto b = static_cast<std::uint64_t>(dim);
    if (b == 0) {
      Zolv_raise(raised::ValueException, "shape dimensions must be > 0");
      return false;
    }
    // Dividing the limit avoids multiplying first and overflowing. For 65536 x 65536 the quotient
    // is 65535, which is less than 65536, so it is refused; 65535 x 65537 gives exactly 4294967295
    // and passes. An empty dimension list yields 1, and on refusal the output is left untouched.
    if (b > kLargestElementCount || kLargestElementCount / b < p) {
      Zolv_raise(raised::ValueException, "NDArray element count exceeds UInt.MAX_VALUE");
      return false;
    }
    p *= b;
  }
  product = p;
  return true;
}

// Reads and checks in one pass, then has checkedElementCount test the product. After a refusal
// dims may hold the dimensions read so far, so it must not be used unless the answer is true.
bool readShapeList(void *list, std::vector<std::int64_t> &dims, std::uint64_t &product) {
  static constexpr const char *kNoDimension = "shape must contain at least one dimension";
  dims.clear();
  if (list == nullptr) {
    Zolv_raise(raised::ValueException, kNoDimension);
    return false;
  }
  ListStorage *storage = listStorageOf(list);
  {
    std::unique_lock<std::mutex> lock = lockListStorage(storage);
    const std::uint64_t count = elementCount(*storage);
    if (count == 0) {
      Zolv_raise(raised::ValueException, kNoDimension);
      return false;
    }
    for (std::uint64_t i = 0; i < count; ++i) {
      std::int64_t value = 0;
      if (storage->scalarKind != kObjectFormKind) value = scalarElementAsLong(*storage, i);
      else if (!unboxInteger(objectAt(*storage, i), value)) value = 0;
      if (value < 1) {
        Zolv_raise(raised::ValueException, "shape dimensions must be > 0");
        return false;
      }
      dims.push_back(value);
    }
  }
  return checkedElementCount(dims, product);
}

// Copies the dimensions without checking them: an element that is no integer reads as 0, and an
// array without a shape list gives an empty vector.
std::vector<std::int64_t> ndarrayShapeVector(const void *array) {
  std::vector<std::int64_t> dims;
  RuntimeObject *object = asRuntimeObject(array);
  void *shape = object == nullptr ? nullptr
                : sideRecordsOf(object).ndarray != nullptr ? sideRecordsOf(object).ndarray->shape
                                              : Zolv_getField_ptr(array, "_shape");
  if (shape == nullptr) return dims;
  ListStorage *storage = listStorageOf(shape);
  std::unique_lock<std::mutex> lock = lockListStorage(storage);
  const std::uint64_t count = elementCount(*storage);
  for (std::uint64_t i = 0; i < count; ++i) {
    std::int64_t value = 0;
    if (storage->scalarKind != kObjectFormKind) value = scalarElementAsLong(*storage, i);
    else if (!unboxInteger(objectAt(*storage, i), value)) value = 0;
    dims.push_back(value);
  }
  return dims;
}

bool ndarrayShapesEqual(const void *a, const void *b) {
  RuntimeObject *left = asRuntimeObject(a);
  RuntimeObject *right = asRuntimeObject(b);
  if (left != nullptr && right != nullptr && sideRecordsOf(left).ndarray != nullptr && sideRecordsOf(right).ndarray != nullptr) {
    const NDArrayRecord &x = *sideRecordsOf(left).ndarray;
    const NDArrayRecord &y = *sideRecordsOf(right).ndarray;
    if (x.rank != y.rank || x.size != y.size) return false;
    // Cached lists are shared, so two arrays of one shape often hold the same object and need no
    // element comparison.
    if (x.shape == y.shape) return true;
    // Two cached dimensions settle the matter only up to rank 2. {2, 3, 4, 5} and {2, 3, 5, 4}
    // agree in rank, size and first two dimensions, so higher ranks go on to compare the lists.
    if (x.dimensionsCached != 0 && y.dimensionsCached != 0 && x.rank <= 2)
      return x.firstDimension == y.firstDimension && x.secondDimension == y.secondDimension;
  }
  if (ndarrayRankOf(a) != ndarrayRankOf(b)) return false;
  void *shapeA = Zolv_getField_ptr(a, "_shape");
  void *shapeB = Zolv_getField_ptr(b, "_shape");
  // A missing shape list makes the arrays unequal, even when both lack one.
  if (shapeA == nullptr || shapeB == nullptr) return false;
  return ndarrayShapeVector(a) == ndarrayShapeVector(b);
}

// Writes d0 and d1 only when it answers true; otherwise an exception has been raised and they keep
// their old values.
bool ndarray2DDims(void *array, std::int64_t &d0, std::int64_t &d1) {
  static constexpr const char *kInvalidShape = "Invalid NDArray shape";
  RuntimeObject *object = asRuntimeObject(array);
  if (object != nullptr && sideRecordsOf(object).ndarray != nullptr) {
    NDArrayRecord &record = *sideRecordsOf(object).ndarray;
    if (record.rank == 2) {
      // The cached dimensions are rebuilt from the record on demand. If the refresh leaves them
      // still unset, the shape is reported as invalid.
      if (record.dimensionsCached == 0) refreshNDArrayShapeCache(record);
      if (record.dimensionsCached == 0) {
        Zolv_raise(raised::ValueException, kInvalidShape);
        return false;
      }
      d0 = record.firstDimension;
      d1 = static_cast<std::int64_t>(record.secondDimension);
      return true;
    }
  } else if (object != nullptr && Zolv_getField_i64(array, "_ndim") == 2) {
    // Without a record the dimensions come from the shape list itself, which must have at least
    // two elements.
    void *shape = Zolv_getField_ptr(array, "_shape");
    if (shape != nullptr) {
      ListStorage *storage = listStorageOf(shape);
      std::unique_lock<std::mutex> lock = lockListStorage(storage);
      if (elementCount(*storage) > 1) {
        d0 = elementAsLong(*storage, 0);
        d1 = elementAsLong(*storage, 1);
        return true;
      }
    }
    Zolv_raise(raised::ValueException, kInvalidShape);
    return false;
  }
  Zolv_raise(raised::ValueException, "2D indexing used on non-2D NDArray");
  return false;
}

// ---- Shape caches ----------------------------------------------------------------------------------

void *cachedDimensionBox(std::uint64_t value) {
  std::lock_guard<std::mutex> lock(nmd::shapeCacheMutex);
  return nmd::dimensionBoxLocked(value);
}

// The first look at a small slot takes no lock; the second, under the mutex, catches a list that
// another thread made in between. Lengths from 256 up use the hash map, which can be read only
// under the mutex.
void *cachedShapeList1D(std::uint64_t n) {
  if (n < 256) {
    std::atomic_ref<void *> slot(nmd::shapeLists1DSmall[n]);
    if (void *list = slot.load(std::memory_order_acquire)) return list;
  }
  std::lock_guard<std::mutex> lock(nmd::shapeCacheMutex);
  if (n < 256) {
    std::atomic_ref<void *> slot(nmd::shapeLists1DSmall[n]);
    // Relaxed order is enough because slots are written only under the mutex held here.
    if (void *list = slot.load(std::memory_order_relaxed)) return list;
  } else {
    auto found = nmd::shapeLists1DLarge.find(n);
    if (found != nmd::shapeLists1DLarge.end()) return found->second;
  }
  void *list = nmd::listOfBoxesLocked({n});
  GcRootSlotGuard rooted(list);
  // The list must be in the rooted list before it is published, since another thread can use it as
  // soon as the slot is set. The release store pairs with the acquire load above, so that thread
  // sees a finished list.
  nmd::keepAlive(list);
  if (n < 256) std::atomic_ref<void *>(nmd::shapeLists1DSmall[n]).store(list, std::memory_order_release);
  else nmd::shapeLists1DLarge.emplace(n, list);
  return list;
}

namespace ndarray_model_detail {

// A shared list made once under the shape-cache mutex.
void *sharedList(void *&slot, const std::vector<std::uint64_t> &values) {
  std::atomic_ref<void *> published(slot);
  if (void *list = published.load(std::memory_order_acquire)) return list;
  std::lock_guard<std::mutex> lock(shapeCacheMutex);
  if (void *list = published.load(std::memory_order_relaxed)) return list;
  void *list = listOfBoxesLocked(values);
  GcRootSlotGuard rooted(list);
  keepAlive(list);
  published.store(list, std::memory_order_release);
  return list;
}

} // namespace ndarray_model_detail

void *sharedUnitStridesList() { return nmd::sharedList(nmd::unitStridesList, {1}); }

// One list object serves all callers, so an element added to it would appear as data in every
// array that holds it. Arrays that start with it keep their elements elsewhere, in the mirror or
// in a data list put in its place.
void *sharedEmptyDataList() { return nmd::sharedList(nmd::emptyDataList, {}); }

void *dimensionVectorToList(const std::vector<std::int64_t> &values) {
  std::vector<void *> boxes;
  boxes.reserve(values.size());
  {
    std::lock_guard<std::mutex> lock(nmd::shapeCacheMutex);
    for (std::int64_t value : values) boxes.push_back(nmd::dimensionBoxLocked(static_cast<std::uint64_t>(value)));
  }
  // The mutex is already released here, because only the boxes are shared. The list is new on each
  // call and not kept alive by the caches, so the caller must make it reachable before the next
  // allocation.
  return nmd::listOfValues(boxes);
}

namespace ndarray_model_detail {

std::vector<std::int64_t> rowMajorStrides(const std::vector<std::int64_t> &dims) {
  std::vector<std::int64_t> strides(dims.size(), 1);
  // Runs from the last dimension, whose stride is 1, to the first: {2, 3, 4} gives {12, 4, 1}. The
  // loop condition also makes an empty or single-element vector skip the body.
  for (std::size_t i = dims.size(); i-- > 1;) strides[i - 1] = strides[i] * dims[i];
  return strides;
}

} // namespace ndarray_model_detail

std::pair<void *, void *> shapeAndStridesLists(const std::vector<std::int64_t> &dims) {
  if (dims.size() == 1) return {cachedShapeList1D(static_cast<std::uint64_t>(dims[0])), sharedUnitStridesList()};
  // Both dimensions must fit in 32 bits for the packed key to be unique. A negative value is huge
  // as unsigned and takes the general path below.
  if (dims.size() == 2 && static_cast<std::uint64_t>(dims[0]) <= kLargestElementCount &&
      static_cast<std::uint64_t>(dims[1]) <= kLargestElementCount) {
    // The first dimension fills the upper half: {3, 4} gives 3 * 2^32 + 4 = 12884901892, which
    // differs from the key of {4, 3}.
    const std::uint64_t key = (static_cast<std::uint64_t>(dims[0]) << 32) | static_cast<std::uint64_t>(dims[1]);
    nmd::LastPair &last = nmd::lastTwoDimensionalPair;
    if (last.set && last.key == key) return {last.shape, last.strides};
    std::lock_guard<std::mutex> lock(nmd::shapeCacheMutex);
    auto found = nmd::twoDimensionalPairs.find(key);
    std::pair<void *, void *> pair;
    if (found != nmd::twoDimensionalPairs.end()) {
      pair = found->second;
    } else {
      void *shape = nmd::listOfBoxesLocked({static_cast<std::uint64_t>(dims[0]), static_cast<std::uint64_t>(dims[1])});
      // Building the strides list allocates, so the shape list needs a root of its own meanwhile.
      GcRootSlotGuard rootedShape(shape);
      void *strides = nmd::listOfBoxesLocked({static_cast<std::uint64_t>(dims[1]), 1});
      GcRootSlotGuard rootedStrides(strides);
      pair = {shape, strides};
      // Beyond the cap the pair is built anew on every request; only cached
      // (and so rooted) pairs become the thread's last pair.
      if (nmd::twoDimensionalPairs.size() >= kTwoDimensionalCacheLimit) return pair;
      nmd::keepAlive(shape);
      nmd::keepAlive(strides);
      nmd::twoDimensionalPairs.emplace(key, pair);
    }
    last = {key, true, pair.first, pair.second};
    return pair;
  }
  void *shape = dimensionVectorToList(dims);
  GcRootSlotGuard rootedShape(shape);
  void *strides = dimensionVectorToList(nmd::rowMajorStrides(dims));
  return {shape, strides};
}

void setOneDimensionalLayout(NDArrayRecord &record, std::uint64_t n) {
  // All three lists are fetched before the record is touched, so a failed allocation that throws
  // leaves the old layout whole.
  void *shape = cachedShapeList1D(n);
  void *strides = sharedUnitStridesList();
  void *data = sharedEmptyDataList();
  record.rank = 1;
  record.size = static_cast<std::int64_t>(n);
  record.shape = shape;
  record.strides = strides;
  record.data = data;
  record.firstDimension = static_cast<std::int64_t>(n);
  record.secondDimension = 0;
  record.dimensionsCached = 1;
}

// ---- Result arrays ---------------------------------------------------------------------------------

void *newNDArrayWithShape(const std::string &className, const std::vector<std::int64_t> &dims, DoubleView &view) {
  view = {};
  std::uint64_t product = 0;
  if (!checkedElementCount(dims, product)) return nullptr;
  void *object = Zolv_allocObject(className.c_str());
  if (object == nullptr) {
    Zolv_raise(raised::TypeError, "cannot allocate native NDArray<Double> result");
    return nullptr;
  }
  // The list allocations that follow could otherwise lose the new object; once a list is stored in
  // a field, it is reachable through the object.
  GcRootSlotGuard rooted(object);
  Zolv_setField_i64(object, "_ndim", static_cast<std::int64_t>(dims.size()));
  Zolv_setField_i64(object, "_size", static_cast<std::int64_t>(product));
  void *shape = dimensionVectorToList(dims);
  Zolv_setField_ptr(object, "_shape", shape);
  void *strides = dimensionVectorToList(nmd::rowMajorStrides(dims));
  Zolv_setField_ptr(object, "_strides", strides);
  Zolv_setField_ptr(object, "_data", sharedEmptyDataList());
  // With neither loading nor zero-filling, the elements are unspecified and the caller must write
  // all of them. The view is empty if the class name does not denote a double array, which raises
  // TypeError below.
  view = ndarrayDoubleView(object, false, false);
  if (!view) {
    Zolv_raise(raised::TypeError, "cannot initialize native NDArray<Double> result");
    return nullptr;
  }
  return object;
}

// Copies the layout but not the elements: the new array points to the source's shape and strides
// lists. The slot count n is independent of the copied size, so the caller must pass the number of
// elements it means to store.
void *newNDArrayLike(void *source, const std::string &className, std::uint64_t n, ListStorage **storageOut) {
  void *object = Zolv_allocObject(className.c_str());
  if (object == nullptr) return nullptr;
  GcRootSlotGuard rooted(object);
  NDArrayRecord *record = ndarrayStorageOf(object);
  RuntimeObject *sourceObject = asRuntimeObject(source);
  if (sourceObject != nullptr && sideRecordsOf(sourceObject).ndarray != nullptr) {
    *record = *sideRecordsOf(sourceObject).ndarray;
  } else {
    record->rank = Zolv_getField_i64(source, "_ndim");
    record->size = Zolv_getField_i64(source, "_size");
    record->shape = Zolv_getField_ptr(source, "_shape");
    record->strides = Zolv_getField_ptr(source, "_strides");
    refreshNDArrayShapeCache(*record);
  }
  ListStorage *storage = nullptr;
  void *list = newArrayListObject(false, &storage, true);
  if (list == nullptr) throw std::bad_alloc();
  // Until this line a copied record still points to the source's data list; replacing it keeps
  // writes to the new array out of the source.
  record->data = list;
  resizeSlots(*storage, n, nullptr);
  if (storageOut != nullptr) *storageOut = storage;
  return object;
}

// Keeps the source's own class name as the base and gives a bare or missing one its full name. An
// NDArray<Int> source with element type Double gives zolv.math.NDArray<zolv.Double>; an element
// type that already has a dot is used unchanged.
std::string ndarrayResultClassName(const void *source, std::string_view elementType) {
  std::string t = baseTypeName(nmd::trimmedTypeName(source));
  if (t.empty() || (runtimeSimpleTypeName(t) == "NDArray" && t.find('.') == std::string::npos))
    t = "zolv.math.NDArray";
  const std::string e =
      elementType.find('.') != std::string_view::npos ? std::string(elementType) : "zolv." + std::string(elementType);
  return t + "<" + e + ">";
}

void *newArrayListFromPointers(const void *const *values, std::uint64_t count) {
  void *list = Zolv_allocObject("ArrayList");
  if (list == nullptr) throw std::bad_alloc();
  GcRootSlotGuard rooted(list);
  ListStorage *storage = listStorageOf(list);
  std::unique_lock<std::mutex> lock = lockListStorage(storage);
  storage->clear();
  // Room for all pointers is reserved before the loop. Null pointers are appended like any others,
  // so positions in the list match those in the input.
  ensurePointerStorageCapacity(storage->buffers.slots, count);
  for (std::uint64_t i = 0; i < count; ++i) storage->pushBack(const_cast<void *>(values[i]));
  return list;
}

void *newFilledPrimitiveList(std::uint64_t n, std::string_view elementType, const void *value) {
  const bool floating = primitive_types::isFloatingPointType(elementType);
  if (!primitive_types::isIntegralTypeName(elementType) && !floating && elementType != "Boolean") return nullptr;
  // The copy supplies the terminating zero that c_str needs and a string_view does not promise.
  const std::string name(elementType);
  void *list = nullptr;
  void *buffer = zolv_collections_ArrayList_newPrimitiveData(static_cast<std::int64_t>(n), name.c_str(), &list);
  // A null buffer counts as failure only when elements were asked for; with n of 0 an empty list
  // is a proper result.
  if (list == nullptr || (buffer == nullptr && n > 0)) return nullptr;
  GcRootSlotGuard rooted(list);
  ListStorage &storage = *listStorageOf(list);
  // Integers and Booleans share the 64-bit path; floating values are read as double and written at
  // the width of the list's own scalar kind.
  if (!floating) {
    fillScalars(storage, n, Zolv_getField_i64(value, "_value"));
    return list;
  }
  const double x = Zolv_getField_double(value, "_value");
  matchElementSize(storage, storage.scalarKind);
  storage.buffers.scalars.count = 0;
  reserveScalars(storage, n);
  const std::uint64_t width = storage.buffers.scalars.elementSize;
  for (std::uint64_t i = 0; i < n; ++i)
    writeScalarBytes(storage.scalarKind, storage.buffers.scalars.data + i * width, 0, x);
  // The count is raised only after all the elements have been written, so it never covers
  // unwritten bytes.
  storage.buffers.scalars.count = n;
  return list;
}

// ---- Sums ------------------------------------------------------------------------------------------

double sumDoublesFourWay(const double *values, std::uint64_t count) {
  double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
  std::uint64_t i = 0;
  // Comparing the remainder with 4 avoids the overflow that i + 4 could have, and i never passes
  // count, so the subtraction cannot wrap.
  for (; count - i >= 4; i += 4) {
    s0 += values[i];
    s1 += values[i + 1];
    s2 += values[i + 2];
    s3 += values[i + 3];
  }
  double total = (s3 + s2) + (s1 + s0);
  for (; i < count; ++i) total += values[i];
  return total;
}

// Both inputs must hold at least count values. A count of 0 gives 0.0 without reading either.
double dotProductFourWay(const double *a, const double *b, std::uint64_t count) {
  double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
  std::uint64_t i = 0;
  for (; count - i >= 4; i += 4) {
    s0 += a[i] * b[i];
    s1 += a[i + 1] * b[i + 1];
    s2 += a[i + 2] * b[i + 2];
    s3 += a[i + 3] * b[i + 3];
  }
  double total = (s3 + s2) + (s1 + s0);
  for (; i < count; ++i) total += a[i] * b[i];
  return total;
}

} // namespace zolv::runtime
