/*
 * Decides how collection elements compare: compareSortValues gives the order for sorting,
 * collectionValuesEqual the equality for searching. Both go from cheap to costly: identity,
 * numeric values, inline integers, plain strings, boxed numbers by type name, and last the values'
 * own operators or a deep comparison. The order of these steps matters, because later ones assume
 * what earlier ones ruled out. elementEquals tests a packed array element without boxing it. Of
 * the two sorts, the general one calls compareSortValues for each comparison, while the numeric
 * one reads each number once up front and gives up before changing the range if an element is not
 * numeric.
 */
#include "runtime/lib/collections/ElementOrder.h"

#include <cstring>
#include <vector>
#include <string_view>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/GcAllocators.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeThreads.h"
#include "runtime/core/objects/TypeNames.h"
#include "runtime/core/services/NumericComparison.h"
#include "runtime/core/values/ValueDisplay.h"
#include "runtime/core/values/ValueEquality.h"
#include "runtime/lib/collections/ElementKinds.h"
#include "runtime/lib/collections/SortAlgorithms.h"

namespace zolv::runtime {

namespace element_order_detail {

// Removes just the leading "zolv.", so "zolv.Int" becomes "Int", while a name in a nested package
// keeps the rest of its path and matches none of the primitive names.
std::string_view withoutValuePackage(std::string_view name) {
  return name.starts_with("zolv.") ? name.substr(5) : name;
}

bool isInlineInteger(const void *value, std::int64_t &payload) {
  RuntimeObject *object = asRuntimeObject(value);
  if (object == nullptr || object->primitiveKind != PrimitiveKind::Integer) return false;
  // Once threads have started the payload is read under a lock; `payload` stays untouched when the
  // value is not an inline integer.
  auto lock = lockIfThreadsStarted();
  payload = object->intValue;
  return true;
}

// A floating value compared with another as doubles: 0 equal, -1 when the
// second is larger, 1 otherwise (NaN on either side included).
std::int32_t compareAsDoubles(double a, double b) {
  if (a == b) return 0;
  if (a < b) return -1;
  return 1;
}

double doubleOfObject(const void *value, bool floating) {
  return floating ? Zolv_getField_double(value, "_value") : static_cast<double>(integerPayloadOf(value));
}

// Compares instead of subtracting, since a difference such as INT64_MIN - 1 would overflow.
std::int32_t compareSigned(std::int64_t a, std::int64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

std::int32_t compareClassNames(const std::string &a, const std::string &b) {
  // Only the common length may be compared bytewise; if it is equal, the shorter name comes first,
  // so "Set" ranks before "SetView".
  const std::size_t shorter = std::min(a.size(), b.size());
  const int byBytes = std::memcmp(a.data(), b.data(), shorter);
  if (byBytes != 0) return byBytes < 0 ? -1 : 1;
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return 0;
}

} // namespace element_order_detail

bool isFloatingTypeName(const char *typeName) {
  if (typeName == nullptr) return false;
  const std::string_view name = element_order_detail::withoutValuePackage(typeName);
  return name == "Double" || name == "Float";
}

bool isIntegerOrBooleanTypeName(const char *typeName) {
  if (typeName == nullptr) return false;
  // Char and CodeUnit are not listed, so the integer comparison by type name does not apply to
  // them.
  static constexpr std::string_view names[] = {"Boolean", "Int", "UInt", "Long", "ULong", "Short", "UShort", "Byte", "SByte"};
  const std::string_view name = element_order_detail::withoutValuePackage(typeName);
  for (std::string_view candidate : names)
    if (name == candidate) return true;
  return false;
}

std::int64_t integerPayloadOf(const void *value) {
  std::int64_t payload = 0;
  if (element_order_detail::isInlineInteger(value, payload)) return payload;
  return Zolv_getField_i64(value, "_value");
}

bool stringObjectText(const void *value, std::string &text) {
  if (!isRuntimeObject(value) || objectSimpleTypeName(value) != "String") return false;
  const char *rendered = Zolv_objectToString(value);
  text = rendered == nullptr ? std::string() : std::string(rendered);
  return true;
}

std::int32_t compareSortValues(const void *a, const void *b) {
  namespace detail = element_order_detail;
  if (a == b) return 0;
  NumericValue na;
  NumericValue nb;
  // The total variant is used for ordering, whereas collectionValuesEqual uses
  // compareNumericValues. sortNumericRuntimeValues uses the total one as well, so both sorts order
  // numbers alike.
  if (numericValueOfObject(a, na) && numericValueOfObject(b, nb)) return compareNumericValuesTotal(na, nb);
  std::int64_t ia = 0;
  std::int64_t ib = 0;
  const bool aInline = detail::isInlineInteger(a, ia);
  const bool bInline = detail::isInlineInteger(b, ib);
  if (aInline && bInline) return detail::compareSigned(ia, ib);
  const bool aObject = isRuntimeObject(a);
  const bool bObject = isRuntimeObject(b);
  if (!aObject && !bObject) {
    // Both being null was settled by the identity test, so at most one is null here; it ranks
    // before every string, and strcmp never sees it.
    if (a == nullptr) return -1;
    if (b == nullptr) return 1;
    const int byBytes = std::strcmp(static_cast<const char *>(a), static_cast<const char *>(b));
    return byBytes < 0 ? -1 : (byBytes > 0 ? 1 : 0);
  }
  const std::string aName = aObject ? objectTypeNameText(a) : std::string();
  const std::string bName = bObject ? objectTypeNameText(b) : std::string();
  if (aInline != bInline) {
    if (aInline && bObject && isFloatingTypeName(bName.c_str()))
      return detail::compareAsDoubles(static_cast<double>(ia), Zolv_getField_double(b, "_value"));
    if (bInline && aObject && isFloatingTypeName(aName.c_str()))
      return detail::compareAsDoubles(Zolv_getField_double(a, "_value"), static_cast<double>(ib));
  }
  // One side is a runtime object and the other a plain string or null: the plain one comes first.
  if (aObject != bObject) return aObject ? 1 : -1;
  const bool aFloating = isFloatingTypeName(aName.c_str());
  const bool bFloating = isFloatingTypeName(bName.c_str());
  // One floating side is enough to compare both as doubles, so the integer side is converted.
  if (aFloating || bFloating)
    return detail::compareAsDoubles(detail::doubleOfObject(a, aFloating), detail::doubleOfObject(b, bFloating));
  if (isIntegerOrBooleanTypeName(aName.c_str()) && isIntegerOrBooleanTypeName(bName.c_str()))
    return detail::compareSigned(integerPayloadOf(a), integerPayloadOf(b));
  bool equal = false;
  if (!runtimeValuesEqual(a, b, equal) || equal) return 0;
  bool less = false;
  const bool orderedForward = runtimeValuesLess(a, b, less);
  if (orderedForward && less) return -1;
  // An error raised by the values' own operator ends the comparison as a tie, before the operator
  // is run again the other way round.
  if (hasPendingError()) return 0;
  const bool orderedBackward = runtimeValuesLess(b, a, less);
  if (orderedBackward && less) return 1;
  if (hasPendingError()) return 0;
  // Their own operator< puts neither first, either way round: the two rank
  // equal, so a sort keeps them in their order.
  if (orderedForward && orderedBackward) return 0;
  // With no order of their own, values are grouped by class name. Within one class the address
  // decides, which separates distinct objects but says nothing about their content.
  const std::int32_t byName = detail::compareClassNames(aName, bName);
  if (byName != 0) return byName;
  return reinterpret_cast<std::uintptr_t>(a) < reinterpret_cast<std::uintptr_t>(b) ? -1 : 1;
}

bool collectionValuesEqual(const void *a, const void *b) {
  namespace detail = element_order_detail;
  if (a == b) return true;
  NumericValue na;
  NumericValue nb;
  if (numericValueOfObject(a, na) && numericValueOfObject(b, nb)) return compareNumericValues(na, nb) == 0;
  std::int64_t ia = 0;
  std::int64_t ib = 0;
  const bool aInline = detail::isInlineInteger(a, ia);
  const bool bInline = detail::isInlineInteger(b, ib);
  if (aInline && bInline) return ia == ib;
  const bool aObject = isRuntimeObject(a);
  const bool bObject = isRuntimeObject(b);
  if (!aObject && !bObject)
    return Zolv_strEquals(static_cast<const char *>(a), static_cast<const char *>(b)) != 0;
  const std::string aName = aObject ? objectTypeNameText(a) : std::string();
  const std::string bName = bObject ? objectTypeNameText(b) : std::string();
  if (aInline != bInline) {
    if (aInline && bObject && isFloatingTypeName(bName.c_str()))
      return static_cast<double>(ia) == Zolv_getField_double(b, "_value");
    if (bInline && aObject && isFloatingTypeName(aName.c_str()))
      return Zolv_getField_double(a, "_value") == static_cast<double>(ib);
  }
  // A String object equals a plain string with the same text; any other object, or a null on the
  // plain side, is unequal.
  if (aObject != bObject) {
    const void *object = aObject ? a : b;
    const void *plain = aObject ? b : a;
    std::string text;
    if (!stringObjectText(object, text)) return false;
    return plain != nullptr && text == static_cast<const char *>(plain);
  }
  std::string aText;
  std::string bText;
  // Past these two lines neither value is a String object, so a String never reaches the numeric
  // or deep comparison.
  if (stringObjectText(a, aText)) return stringObjectText(b, bText) && aText == bText;
  if (stringObjectText(b, bText)) return false;
  const bool aFloating = isFloatingTypeName(aName.c_str());
  const bool bFloating = isFloatingTypeName(bName.c_str());
  if (aFloating || bFloating) return detail::doubleOfObject(a, aFloating) == detail::doubleOfObject(b, bFloating);
  if (isIntegerOrBooleanTypeName(aName.c_str()) && isIntegerOrBooleanTypeName(bName.c_str()))
    return integerPayloadOf(a) == integerPayloadOf(b);
  return Zolv_deepEquals(a, b) != 0;
}

bool elementEquals(const ArrayStorage &storage, std::uint64_t index, const void *value) {
  // An index out of range answers false instead of raising. A null value can match an empty object
  // slot, but never a packed element.
  if (storage.elementKind >= kValueElementKind)
    return index < storage.buffers.slots.count &&
           collectionValuesEqual(value, reinterpret_cast<const void *>(storage.buffers.slots.data[index]));
  if (value == nullptr || index >= storage.buffers.scalars.count) return false;
  if (isFloatingElementKind(storage.elementKind)) {
    double number = 0.0;
    // The comparison is made in double: a Float element 0.1 widens to about 0.1000000015 and does
    // not equal the Double 0.1. NaN matches nothing.
    return unboxFloating(value, number) && elementAsDouble(storage, index) == number;
  }
  if (storage.elementKind == 10) {
    bool flag = false;
    return unboxBoolean(value, flag) && (elementAsLong(storage, index) != 0) == flag;
  }
  const std::string_view simple = runtimeSimpleTypeNameView(storage.elementTypeName);
  std::int64_t integer = 0;
  bool read = false;
  if (simple == "CodeUnit") read = readCodeUnitValue(value, integer);
  else if (simple == "Char") read = readCharValue(value, integer);
  else read = unboxInteger(value, integer);
  return read && elementAsLong(storage, index) == integer;
}

// A comparison whose operator< raised counts as a tie, and nothing is returned to say so; the
// caller has to look for the pending error itself. Ranges up to the threshold are sorted without
// scratch memory: with a threshold of 16, ten elements take this path.
void sortRuntimeValues(void **first, void **last, std::ptrdiff_t insertionThreshold) {
  const auto less = [](const void *a, const void *b) { return compareSortValues(a, b) < 0; };
  if (last - first <= insertionThreshold) {
    insertionSort(first, last, less);
    return;
  }
  // The scratch half of the merges is scanned by the collector: an element's
  // operator< may allocate while some elements sit only there.
  std::vector<void *, CollectedAllocator<void *>> scratch(static_cast<std::size_t>(last - first));
  stableSort(first, last, scratch.data(), less);
}

bool sortNumericRuntimeValues(void **first, void **last) {
  struct Keyed {
    NumericValue number;
    void *value;
  };
  const auto count = static_cast<std::size_t>(last - first);
  // The entries hold object pointers as well as numbers, so this memory too comes from the
  // collected allocator.
  std::vector<Keyed, CollectedAllocator<Keyed>> keyed;
  keyed.reserve(count);
  for (void **at = first; at < last; ++at) {
    NumericValue number;
    // Nothing has been written back yet, so after false the range is in its old order and can
    // still go to sortRuntimeValues.
    if (!numericValueOfObject(*at, number)) return false;
    keyed.push_back({number, *at});
  }
  std::vector<Keyed, CollectedAllocator<Keyed>> scratch(count);
  stableSort(keyed.data(), keyed.data() + count, scratch.data(), [](const Keyed &a, const Keyed &b) {
    return compareNumericValuesTotal(a.number, b.number) < 0;
  });
  for (std::size_t i = 0; i < count; ++i) first[i] = keyed[i].value;
  return true;
}

} // namespace zolv::runtime
