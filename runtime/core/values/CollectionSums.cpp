/*
 * Adds up the numbers of a list or set, and fills a generator with the boxed values of an integer
 * range. A sum first settles on one element type, then accumulates in a double or a 64-bit word
 * and boxes the result as that type. A sum over unsuitable input raises an error and gives null. A
 * range is written under the lock of the generator's storage; once filling has begun, the storage
 * ends up either complete or empty.
 */
#include "runtime/core/values/CollectionSums.h"

#include <new>
#include <string>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/CollectionStorages.h"
#include "runtime/core/objects/CollectionTypeNames.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/TypeNames.h"
#include "runtime/core/services/LibraryServices.h"

namespace raised = zolv::runtime::raised;

namespace zolv::runtime {

namespace sums_detail {

bool isFloatingName(std::string_view name) { return name == "Float" || name == "Double"; }

void *failSum(const char *message) {
  Zolv_raise(raised::TypeError, message);
  return nullptr;
}

// The sum as a value of the element type, as its own `+` gives it: an
// integer sum wrapped to the type's width, a Float sum rounded to single
// precision.
void *boxSum(const std::string &elementType, double floatingSum, std::int64_t integerSum) {
  // A Float sum is rounded to single precision once, here on the finished double, not after each
  // addition.
  if (isFloatingName(elementType))
    return boxFloatingAsType(elementType, elementType == "Float" ? roundToFloat(floatingSum) : floatingSum);
  return boxWrappedInteger(elementType, integerSum);
}

} // namespace sums_detail

void *sumCollection(void *collection, std::string_view elementTypeHint) {
  if (collection == nullptr) return sums_detail::failSum("sum expects a collection");
  const std::string typeName = objectTypeNameText(collection);
  const bool mutableList = isMutableListType(typeName);
  const bool immutableList = isImmutableListType(typeName);
  const bool set = isHashSetType(typeName) || isSetType(typeName);
  if (!mutableList && !immutableList && !set) return sums_detail::failSum("sum expects a IList or Set");

  // Set elements are taken out once into rooted memory, which gives them an index and keeps them
  // reachable; list elements are fetched one at a time through the library services.
  RootedValueVector setElements;
  std::int64_t count = 0;
  if (set) {
    RuntimeObject *object = asRuntimeObject(collection);
    if (object != nullptr) setElements = setStorageElements(sideRecordsOf(object).setStorage);
    count = static_cast<std::int64_t>(setElements.size());
  } else {
    count = immutableList ? libraryServices().immutableListSize(collection) : libraryServices().listSize(collection);
  }
  const auto elementAt = [&](std::int64_t index) -> void * {
    if (set) return setElements[static_cast<std::size_t>(index)];
    return immutableList ? libraryServices().immutableListElement(collection, index)
                         : libraryServices().listElement(collection, index);
  };

  // The type is settled in three steps, each overriding the one before: the collection's type
  // name, a numeric hint, then the class of the first element. The hint therefore matters only for
  // an empty collection.
  std::string elementType = elementTypeNameOf(typeName);
  if (!elementTypeHint.empty()) {
    const std::string hinted = trimmedSimpleTypeName(elementTypeHint);
    if (sums_detail::isFloatingName(hinted) || isIntegerType(hinted)) elementType = hinted;
  }
  if (count >= 1) {
    const void *first = elementAt(0);
    if (first == nullptr) return sums_detail::failSum("sum does not support null values");
    elementType = trimmedSimpleTypeName(objectTypeNameText(first));
  }
  // An empty collection has to pass this test too, so one whose type name and hint give no numeric
  // type raises an error instead of yielding 0.
  if (!sums_detail::isFloatingName(elementType) && !isIntegerType(elementType))
    return sums_detail::failSum("sum expects numeric collection items");
  if (count == 0) return sums_detail::boxSum(elementType, 0.0, 0);
  if (mutableList && elementType == "Int") return sums_detail::boxSum("Int", 0.0, libraryServices().sumIntList(collection));

  double floatingSum = 0.0;
  // Unsigned, because signed overflow is undefined in C++. The total wraps at 64 bits and boxSum
  // then cuts it to the type's width: Byte items 200 and 100 add up to 300 and give 44.
  std::uint64_t integerSum = 0;
  for (std::int64_t i = 0; i < count; ++i) {
    const void *element = elementAt(i);
    if (element == nullptr) return sums_detail::failSum("sum does not support null values");
    if (sums_detail::isFloatingName(elementType)) floatingSum += Zolv_getField_double(element, "_value");
    else integerSum += static_cast<std::uint64_t>(Zolv_getField_i64(element, "_value"));
  }
  return sums_detail::boxSum(elementType, floatingSum, static_cast<std::int64_t>(integerSum));
}

void *zeroValueOfType(std::string_view typeName) {
  if (sums_detail::isFloatingName(typeName)) return boxFloatingAsType(typeName, 0.0);
  if (isIntegerType(typeName)) return boxIntegerAsType(typeName, 0);
  return sums_detail::failSum("sum expects numeric collection items");
}

} // namespace zolv::runtime

namespace rt = zolv::runtime;

extern "C" {

void *zolv_Application__sumNative(void *collection) {
  try {
    return rt::sumCollection(collection, "");
  } catch (const std::bad_alloc &) {
    rt::raiseOutOfMemoryError();
    return nullptr;
  }
}

void *zolv_Application__sumNativeTyped(void *collection, const char *elementType) {
  try {
    return rt::sumCollection(collection, elementType == nullptr ? "" : elementType);
  } catch (const std::bad_alloc &) {
    rt::raiseOutOfMemoryError();
    return nullptr;
  }
}

std::int64_t zolv_Application_sum(void *collection) {
  const void *sum = zolv_Application__sumNative(collection);
  // A failed sum gives 0 as well; only the pending error tells it from a real 0.
  return sum == nullptr ? 0 : Zolv_getField_i64(sum, "_value");
}

std::int64_t zolv_Application_sum__dup2(void *) __attribute__((alias("zolv_Application_sum")));
std::int64_t zolv_Application_sum__dup3(void *) __attribute__((alias("zolv_Application_sum")));

void zolv_collections_Generator_range_ctor(void *generator, std::int64_t start, std::int64_t end, std::int64_t step) {
  if (generator == nullptr) return;
  if (step == 0) {
    Zolv_raise(raised::ValueException, "range() step must not be 0");
    return;
  }
  rt::ListStorage *storage = nullptr;
  try {
    // A Generator without an integer element type (no type argument gives
    // Object) holds Int values: a box of class Object would print and compare
    // as a bare object.
    std::string elementType = rt::elementTypeNameOf(rt::objectTypeNameText(generator));
    if (!rt::isIntegralOrCharSimpleName(elementType)) elementType = "Int";
    storage = rt::listStorageOf(generator);
    std::unique_lock<std::mutex> lock = rt::lockListStorage(storage);
    storage->clear();
    std::uint64_t count = 0;
    if (step > 0 && start < end) {
      // The unsigned difference is right even where the signed one would overflow. A remainder
      // adds one more element: 0 to 10 by 3 has span 10, so 3 + 1 = 4 elements, 0, 3, 6 and 9, and
      // the end itself is left out.
      const std::uint64_t span = static_cast<std::uint64_t>(end) - static_cast<std::uint64_t>(start);
      const auto stride = static_cast<std::uint64_t>(step);
      count = span / stride + (span % stride != 0 ? 1 : 0);
    } else if (step < 0 && end < start) {
      const std::uint64_t span = static_cast<std::uint64_t>(start) - static_cast<std::uint64_t>(end);
      // Negating in unsigned arithmetic also works for the lowest 64-bit step, which has no
      // positive signed counterpart. From 10 down to 0 by -4, span 10 and stride 4 give 2 + 1 = 3
      // elements: 10, 6 and 2.
      const std::uint64_t stride = 0 - static_cast<std::uint64_t>(step);
      count = span / stride + (span % stride != 0 ? 1 : 0);
    }
    // The storage was cleared above, so a refused range leaves the generator empty.
    if (count > rt::kLargestMaterialisedRange) {
      Zolv_raise(raised::ValueException, "range() is too large to materialize");
      return;
    }
    if (storage->linked == 0) rt::ensurePointerStorageCapacity(storage->buffers.slots, count);
    // Kept unsigned because the step is added once more after the last element, which may carry
    // the value past the signed range.
    std::uint64_t value = static_cast<std::uint64_t>(start);
    for (std::uint64_t i = 0; i < count; ++i, value += static_cast<std::uint64_t>(step)) {
      void *box = rt::boxIntegerAsType(elementType, static_cast<std::int64_t>(value));
      if (box == nullptr) {
        // No partial range: the fill ends empty with the error pending.
        storage->clear();
        if (Zolv_hasPendingError() == 0) rt::raiseOutOfMemoryError();
        return;
      }
      storage->pushBack(box);
    }
  } catch (const std::bad_alloc &) {
    // Unwinding has already released the lock taken in the try block, so it can be taken again
    // here. A null storage means the failure came before there was anything to clear.
    if (storage != nullptr) {
      std::unique_lock<std::mutex> lock = rt::lockListStorage(storage);
      storage->clear();
    }
    rt::raiseOutOfMemoryError();
  }
}

} // extern "C"
