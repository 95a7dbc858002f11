/*
 * Unboxes a number object into a NumericValue tagged signed, unsigned or floating, and offers two
 * C-linkage functions that compare a 64-bit integer with a double, each side keeping its own kind.
 */
#include "runtime/core/services/NumericComparison.h"

#include <cmath>
#include <string_view>

#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeThreads.h"

namespace zolv::runtime {

bool numericValueOfObject(const void *value, NumericValue &out) {
  RuntimeObject *object = asRuntimeObject(value);
  if (object == nullptr) return false;
  std::string_view name = classNameText(object);
  // Both "zolv.Int" and "Int" match below; any other class name returns false with out untouched.
  if (name.size() >= 5 && name.starts_with("zolv.")) name.remove_prefix(5);
  NumericKind kind;
  if (name == "Byte" || name == "UInt" || name == "UShort" || name == "ULong") kind = NumericKind::UnsignedInteger;
  else if (name == "SByte" || name == "Short" || name == "Int" || name == "Long") kind = NumericKind::SignedInteger;
  else if (name == "Float" || name == "Double") kind = NumericKind::FloatingPoint;
  else return false;
  const bool floating = kind == NumericKind::FloatingPoint;
  const PrimitiveKind payload = floating ? PrimitiveKind::Floating : PrimitiveKind::Integer;
  // The object's own payload counts only when its kind agrees with the class name; otherwise the
  // "_value" field is read.
  if (object->primitiveKind == payload) {
    auto lock = lockIfThreadsStarted();
    // The cast keeps the bits, so a Long of -1 is stored as 18446744073709551615 and only kind
    // tells the two apart.
    out = floating ? NumericValue::fromDouble(object->doubleValue)
                   : NumericValue{kind, static_cast<std::uint64_t>(object->intValue), 0.0};
    return true;
  }
  out = floating ? NumericValue::fromDouble(Zolv_getField_double(value, "_value"))
                 : NumericValue{kind, static_cast<std::uint64_t>(Zolv_getField_i64(value, "_value")), 0.0};
  return true;
}

} // namespace zolv::runtime

extern "C" {

// Exactness matters above 2^53: 9007199254740993 against 9007199254740992.0 gives 1, though
// rounding a to double would make them equal.
std::int32_t Zolv_compareSignedDouble(std::int64_t a, double x) {
  return zolv::runtime::compareNumericValues(zolv::runtime::NumericValue::fromSigned(a),
                                             zolv::runtime::NumericValue::fromDouble(x));
}

// The parameter carries unsigned bits in a signed type: -1 stands for 18446744073709551615 and
// compares above 1.0.
std::int32_t Zolv_compareUnsignedDouble(std::int64_t a, double x) {
  return zolv::runtime::compareNumericValues(zolv::runtime::NumericValue::fromUnsigned(static_cast<std::uint64_t>(a)),
                                             zolv::runtime::NumericValue::fromDouble(x));
}

} // extern "C"
