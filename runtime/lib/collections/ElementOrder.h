// The one ordering and the one equality of values inside collections:
// compareSortValues behind the sorts of lists of runtime values,
// collectionValuesEqual behind indexOf, count, remove, `in` and
// containsValue, the element comparison of an ArrayStorage, and the
// NaN-last order of packed floating elements. Numbers of every class compare
// by exact value; NaN sorts after every number and equals nothing.
//
// An error raised by a user class's operator== or operator< stays pending;
// the comparison that met it answers 0 (equivalent).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/core/objects/CollectionStorages.h"

namespace zolv::runtime {

std::int32_t compareSortValues(const void *a, const void *b);
bool collectionValuesEqual(const void *a, const void *b);
bool elementEquals(const ArrayStorage &storage, std::uint64_t index, const void *value);

template <class Floating> inline bool nanLastLess(Floating a, Floating b) {
  const bool aNaN = std::isnan(a);
  const bool bNaN = std::isnan(b);
  if (aNaN || bNaN) return !aNaN && bNaN;
  return a < b;
}

// "Double"/"Float" and the integer names with Boolean, with or without the
// "zolv." prefix, compared exactly; false for null.
bool isFloatingTypeName(const char *typeName);
bool isIntegerOrBooleanTypeName(const char *typeName);
// The inline payload of an integer-family object, else its "_value" field.
std::int64_t integerPayloadOf(const void *value);
// The text of an object of the class String; false for anything else.
bool stringObjectText(const void *value, std::string &text);

// Sorts runtime values ascending by compareSortValues, stably: insertion sort
// up to `insertionThreshold` values, a merge sort above.
void sortRuntimeValues(void **first, void **last, std::ptrdiff_t insertionThreshold);
// Sorts by numeric value in the total order of compareSortValues when every
// value is a number (stably, as sortRuntimeValues); false, with nothing
// moved, when one is not.
bool sortNumericRuntimeValues(void **first, void **last);

} // namespace zolv::runtime
