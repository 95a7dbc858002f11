#include "runtime/lib/query/QueryOperations.h"

#include <cmath>
#include <cstring>
#include <string>

#include "runtime/core/objects/CollectionTypeNames.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/core/eval/LambdaSpecEvaluator.h"
#include "runtime/core/services/NumericComparison.h"
#include "runtime/core/values/ValueEquality.h"
#include "runtime/lib/collections/CollectionNatives.h"
#include "runtime/lib/query/QueryValues.h"
#include "runtime/lib/text/TextNatives.h"

namespace zolv::runtime::query::qir_operations {

namespace {

bool missing(ValueView values, std::size_t index) {
  return index >= values.size() || values[index] == nullptr;
}

}  // namespace

std::string_view lastSegment(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

bool isFloatingTypeName(std::string_view name) {
  const std::string_view simple = lastSegment(name);
  return simple == "Float" || simple == "Double";
}

IntegralType integralTypeOf(std::string_view name) {
  const std::string_view simple = lastSegment(name);
  IntegralType type;
  auto set = [&](bool isUnsigned, __int128 minimum, __int128 maximum, const char *boxName) {
    type.isUnsigned = isUnsigned;
    type.minimum = minimum;
    type.maximum = maximum;
    type.boxName = boxName;
  };
  if (simple == "SByte") set(false, -128, 127, "SByte");
  else if (simple == "Short") set(false, -32768, 32767, "Short");
  else if (simple == "Int") set(false, -2147483648LL, 2147483647LL, "Int");
  else if (simple == "Long") set(false, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(), "Long");
  else if (simple == "Byte") set(true, 0, 255, "Byte");
  else if (simple == "UShort") set(true, 0, 65535, "UShort");
  else if (simple == "UInt") set(true, 0, 4294967295LL, "UInt");
  else if (simple == "ULong") set(true, 0, static_cast<__int128>(std::numeric_limits<std::uint64_t>::max()), "ULong");
  return type;
}

const char *overflowMessage(const IntegralType &type, bool aggregate) {
  if (aggregate) return type.isUnsigned ? "ZQL unsigned aggregate overflow" : "ZQL signed aggregate overflow";
  return type.isUnsigned ? "ZQL unsigned arithmetic overflow" : "ZQL signed arithmetic overflow";
}

void *boxIntegralResult(__int128 value, const IntegralType &type, bool aggregate) {
  if (value < type.minimum || value > type.maximum) {
    Zolv_raise(raised::ProviderExecutionException, overflowMessage(type, aggregate));
    return nullptr;
  }
  return Zolv_boxIntegerAs(static_cast<std::int64_t>(static_cast<std::uint64_t>(value)), type.boxName);
}

namespace {

// An arithmetic result under an integral type: it must lie in the 64-bit
// range of the type's signedness; a narrower type then wraps to its width,
// as the language's own operators wrap an Int or a UInt.
void *boxArithmeticResult(__int128 value, const IntegralType &type) {
  const bool fits = type.isUnsigned
                        ? value >= 0 && value <= static_cast<__int128>(std::numeric_limits<std::uint64_t>::max())
                        : value >= std::numeric_limits<std::int64_t>::min() &&
                              value <= std::numeric_limits<std::int64_t>::max();
  if (!fits) {
    Zolv_raise(raised::ProviderExecutionException, overflowMessage(type, false));
    return nullptr;
  }
  const auto word = static_cast<std::int64_t>(static_cast<std::uint64_t>(value));
  return Zolv_boxIntegerAs(wrapToIntegerType(word, type.boxName), type.boxName);
}

// Boxes a floating result computed for an integral type: it must lie in the
// type's range (a NaN never does) and is truncated toward zero.
void *boxIntegralFromDouble(double value, const IntegralType &type) {
  const double low = static_cast<double>(type.minimum);
  const double high = static_cast<double>(type.maximum) + 1.0;
  const bool inRange = type.isUnsigned ? (value > -1.0 && value < high) : (value > low - 1.0 && value < high);
  if (!inRange) {
    Zolv_raise(raised::ProviderExecutionException, overflowMessage(type, false));
    return nullptr;
  }
  const double truncated = std::trunc(value);
  __int128 exact = 0;
  if (type.isUnsigned) exact = static_cast<__int128>(static_cast<std::uint64_t>(truncated));
  else exact = static_cast<__int128>(static_cast<std::int64_t>(truncated));
  return boxArithmeticResult(exact, type);
}

}  // namespace

void *boxFloatingResult(double value, std::string_view typeName) {
  const std::string simple(lastSegment(typeName));
  // A floating result under an integral type name (a division of two
  // integers) is a Double: a box of an integer class never holds a double.
  return Zolv_boxFloatingAs(value, isFloatingTypeName(simple) ? simple.c_str() : "Double");
}

double toDouble(const NumericValue &number) {
  switch (number.kind) {
  case NumericKind::FloatingPoint:
    return number.doubleValue;
  case NumericKind::UnsignedInteger:
    return static_cast<double>(number.integerBits);
  default:
    return static_cast<double>(static_cast<std::int64_t>(number.integerBits));
  }
}

__int128 toWide(const NumericValue &number) {
  if (number.kind == NumericKind::UnsignedInteger) return static_cast<__int128>(number.integerBits);
  return static_cast<__int128>(static_cast<std::int64_t>(number.integerBits));
}

namespace {

bool isBinaryNumericCode(std::int64_t code) { return code >= kAdd && code <= kPower; }

void *zeroDivision() {
  Zolv_raise(raised::ZeroDivisionException, "division by zero");
  return nullptr;
}

// base ** exponent in 128 bits by squaring; false when it leaves them. A
// negative exponent reads as the language's own "**" of integers: 1 and -1
// keep their magnitude, every other base gives 0.
bool integralPower(__int128 base, __int128 exponent, __int128 &result) {
  if (exponent < 0) {
    result = base == 1 ? 1 : base == -1 ? ((exponent & 1) != 0 ? -1 : 1) : 0;
    return true;
  }
  result = 1;
  while (exponent > 0) {
    if ((exponent & 1) != 0 && __builtin_mul_overflow(result, base, &result)) return false;
    exponent >>= 1;
    if (exponent > 0 && __builtin_mul_overflow(base, base, &base)) return false;
  }
  return true;
}

const char *operatorText(std::int64_t code) {
  switch (code) {
  case kAdd: return "+";
  case kSubtract: return "-";
  case kMultiply: return "*";
  case kDivide: return "/";
  case kFloorDivide: return "//";
  case kModulo: return "%";
  case kPower: return "**";
  default: return nullptr;
  }
}

// Whether a result type names one of the ten number classes.
bool isNumberTypeName(std::string_view name) {
  static constexpr std::string_view kNames[] = {"SByte", "Short", "Int",   "Long",  "Byte",
                                                 "UShort", "UInt", "ULong", "Float", "Double"};
  const std::string_view simple = lastSegment(name);
  for (std::string_view known : kNames)
    if (simple == known) return true;
  return false;
}

// The numeric operations: exact in integers for an integral result type
// (a 64-bit result range, a narrower type wrapping), in doubles for a
// floating one and for DIVIDE. POWER of integers under an integral type is
// exact too; 0 to a negative power stays a floating one. "+" with a text
// and a type naming no number take the language's own operators.
void *applyNumericOperation(std::int64_t code, ValueView values, std::string_view typeName) {
  const bool binary = isBinaryNumericCode(code);
  // "+" with a text on either side joins texts, as the language's "+" does:
  // a null on either side joins as no text, so "a" + null is "a".
  if (code == kAdd && values.size() == 2 &&
      (isRuntimeText(values[0]) || isRuntimeText(values[1]) || lastSegment(typeName) == "String"))
    return Zolv_operatorDynamic("+", "String", values[0], values[1]);
  if (missing(values, 0) || (binary && missing(values, 1))) return nullptr;
  // A result type that names no number (Object, or a type the query could
  // not settle): computed by the classes the operands hold, through the
  // operator compiled code calls for values typed Object, so both give one
  // value (a Double when either is floating, else a Long) and one error.
  if (binary && !typeName.empty() && !isNumberTypeName(typeName))
    return Zolv_operatorDynamic(operatorText(code), "Object", values[0], values[1]);
  NumericValue x, y;
  if (!numericValueOfObject(values[0], x) || (binary && !numericValueOfObject(values[1], y))) {
    raiseTranslation("ZQL numeric expression requires a numeric value");
    return nullptr;
  }
  const bool floatingOperands =
      x.kind == NumericKind::FloatingPoint || (binary && y.kind == NumericKind::FloatingPoint);
  std::string type = typeName.empty() ? std::string("Double") : std::string(typeName);
  // A unary operation under a type naming no number keeps the operand's
  // kind: a Double stays one, an integer is a Long.
  if (!isNumberTypeName(type)) type = floatingOperands ? "Double" : "Long";
  if (code == kBitwiseNot) {
    std::uint64_t word = x.integerBits;
    if (x.kind == NumericKind::FloatingPoint) word = static_cast<std::uint64_t>(static_cast<std::int64_t>(x.doubleValue));
    const IntegralType integral = integralTypeOf(type);
    return Zolv_boxIntegerAs(static_cast<std::int64_t>(~word), integral.boxName);
  }
  const bool exactPower = code == kPower && !isFloatingTypeName(type) && !floatingOperands &&
                          !(toWide(x) == 0 && toWide(y) < 0);
  const bool floatingResult =
      isFloatingTypeName(type) || code == kDivide || (code == kPower && !exactPower);
  if (floatingResult || floatingOperands) {
    const double a = toDouble(x);
    const double b = binary ? toDouble(y) : 0.0;
    if ((code == kDivide || code == kFloorDivide || code == kModulo) && b == 0.0) return zeroDivision();
    double result = 0.0;
    switch (code) {
    case kNegate: result = -a; break;
    case kAdd: result = a + b; break;
    case kSubtract: result = a - b; break;
    case kMultiply: result = a * b; break;
    case kDivide: result = a / b; break;
    case kFloorDivide: result = std::floor(a / b); break;
    case kModulo: result = std::fmod(a, b); break;
    case kPower: result = std::pow(a, b); break;
    case kAbs: result = std::fabs(a); break;
    case kRound: result = std::round(a); break;
    case kFloor: result = std::floor(a); break;
    case kCeiling: result = std::ceil(a); break;
    default: break;
    }
    if (floatingResult) return boxFloatingResult(result, type);
    return boxIntegralFromDouble(result, integralTypeOf(type));
  }
  // Integral operands under an integral type: exact in 128 bits, then the
  // range of the type.
  const IntegralType integral = integralTypeOf(type);
  const __int128 a = toWide(x);
  const __int128 b = binary ? toWide(y) : 0;
  __int128 result = 0;
  bool overflow = false;
  switch (code) {
  case kNegate: result = -a; break;
  case kAdd: overflow = __builtin_add_overflow(a, b, &result); break;
  case kSubtract: overflow = __builtin_sub_overflow(a, b, &result); break;
  case kMultiply: overflow = __builtin_mul_overflow(a, b, &result); break;
  case kPower: overflow = !integralPower(a, b, result); break;
  case kFloorDivide:
  case kModulo: {
    if (b == 0) return zeroDivision();
    // Floored, as the language's own integer "//" and "%": the remainder
    // takes the divisor's sign, so a == (a // b) * b + a % b.
    const __int128 quotient = a / b;
    const __int128 remainder = a % b;
    const bool signsDiffer = remainder != 0 && ((remainder < 0) != (b < 0));
    if (code == kModulo) result = signsDiffer ? remainder + b : remainder;
    else result = signsDiffer ? quotient - 1 : quotient;
    break;
  }
  case kAbs: result = a < 0 ? -a : a; break;
  case kRound:
  case kFloor:
  case kCeiling: result = a; break;
  default: break;
  }
  if (overflow) {
    Zolv_raise(raised::ProviderExecutionException, overflowMessage(integral, false));
    return nullptr;
  }
  return boxArithmeticResult(result, integral);
}

bool isFloatingValue(void *value, double &out) {
  NumericValue number;
  if (value == nullptr || !numericValueOfObject(value, number) || number.kind != NumericKind::FloatingPoint) return false;
  out = number.doubleValue;
  return true;
}

bool isIntegralValue(void *value, std::int64_t &out) {
  NumericValue number;
  if (!numericValueOfObject(value, number) || number.kind == NumericKind::FloatingPoint) return false;
  out = static_cast<std::int64_t>(number.integerBits);
  return true;
}

// A string function's operand must be a text: anything else would be read
// as one.
const char *textOperand(void *value) {
  if (isRuntimeText(value)) return static_cast<const char *>(value);
  raiseTranslation("ZQL string function requires a String value");
  return nullptr;
}

std::int64_t listLength(void *list, bool immutable) {
  return immutable ? zolv_collections_ImmutableList_size(list) : zolv_collections_ArrayList_size(list);
}

void *listItem(void *list, bool immutable, std::int64_t index) {
  return immutable ? zolv_collections_ImmutableList_operator_index(list, index)
                   : zolv_collections_ArrayList_operator_index(list, index);
}

void *applyIn(ValueView values) {
  if (missing(values, 1)) return nullptr;
  void *list = values[1];
  const std::string simple = simpleValueTypeName(list);
  if (simple != "ArrayList" && simple != "ImmutableList" && simple != "IList") {
    raiseTranslation("ZQL 'in' requires a canonical list parameter");
    return nullptr;
  }
  const bool immutable = isImmutableListType(Zolv_objectTypeName(list));
  const std::int64_t count = listLength(list, immutable);
  for (std::int64_t i = 0; i < count && !pending(); ++i)
    if (Zolv_deepEquals(values.empty() ? nullptr : values[0], listItem(list, immutable, i)) != 0) return boxBool(true);
  return pending() ? nullptr : boxBool(false);
}

void *applySlice(ValueView values) {
  if (values.size() < 4 || values[0] == nullptr || values[3] == nullptr) return nullptr;
  std::int64_t start = 0, stop = 0, step = 0;
  const bool hasStart = values[1] != nullptr;
  const bool hasStop = values[2] != nullptr;
  if ((hasStart && !isIntegralValue(values[1], start)) || (hasStop && !isIntegralValue(values[2], stop)) ||
      !isIntegralValue(values[3], step)) {
    raiseTranslation("ZQL string slice boundaries must be integral values");
    return nullptr;
  }
  const char *text = textOperand(values[0]);
  if (text == nullptr) return nullptr;
  return zolv_String__slice(text, start, stop, step, hasStart, hasStop);
}

void *applyIeeePredicate(std::int64_t code, ValueView values) {
  double value = 0.0;
  if (values.empty() || !isFloatingValue(values[0], value)) {
    raiseTranslation("ZQL IEEE identity predicate requires a floating-point value");
    return nullptr;
  }
  if (code == kIsNan) return boxBool(std::isnan(value));
  const bool infinite = std::isinf(value);
  return boxBool(infinite && (code == kIsPositiveInfinity ? !std::signbit(value) : std::signbit(value)));
}

}  // namespace

void *applyOperation(std::int64_t code, ValueView values, const std::string &typeName) {
  switch (code) {
  case kNot: {
    const int truth = qirPredicateTruth(missing(values, 0) ? nullptr : values[0]);
    return truth == kTruthUnknown ? nullptr : boxBool(truth == kTruthFalse);
  }
  case kAnd:
  case kOr: {
    const int x = qirPredicateTruth(missing(values, 0) ? nullptr : values[0]);
    if (pending()) return nullptr;
    const int y = qirPredicateTruth(missing(values, 1) ? nullptr : values[1]);
    if (pending()) return nullptr;
    const int decisive = code == kAnd ? kTruthFalse : kTruthTrue;
    if (x == decisive || y == decisive) return boxBool(decisive == kTruthTrue);
    if (x == kTruthUnknown || y == kTruthUnknown) return nullptr;
    return boxBool(decisive != kTruthTrue);
  }
  case kEqual:
  case kNotEqual: {
    // As the language's == reads it, also in a plain where: null equals
    // null and nothing else, so "x == null" tests x and is never unknown.
    if (values.size() < 2) return nullptr;
    const bool equal = (values[0] == nullptr || values[1] == nullptr)
                           ? values[0] == values[1]
                           : Zolv_deepEquals(values[0], values[1]) != 0;
    return boxBool(code == kEqual ? equal : !equal);
  }
  case kLess:
  case kLessEqual:
  case kGreater:
  case kGreaterEqual: {
    if (missing(values, 0) || missing(values, 1)) return nullptr;
    const std::int64_t order = compareQirValues(values[0], values[1]);
    if (pending()) return nullptr;
    if (code == kLess) return boxBool(order < 0);
    if (code == kLessEqual) return boxBool(order <= 0);
    if (code == kGreater) return boxBool(order > 0);
    return boxBool(order >= 0);
  }
  case kIn:
    return applyIn(values);
  case kIs:
    if (values.empty()) return boxBool(true);
    if (values.size() == 1) return boxBool(values[0] == nullptr);
    return boxBool((values[0] == nullptr) == (values[1] == nullptr));
  case kLower:
  case kUpper:
  case kTrim:
  case kLength: {
    if (missing(values, 0)) return nullptr;
    const char *text = textOperand(values[0]);
    if (text == nullptr) return nullptr;
    if (code == kLower) return Zolv_stringToLower(text);
    if (code == kUpper) return Zolv_stringToUpper(text);
    if (code == kTrim) return Zolv_stringTrim(text);
    return Zolv_boxIntegerAs(__zolv_propget_zolv_String_size(text), "Long");
  }
  case kSlice:
    return applySlice(values);
  case kStartsWith:
  case kEndsWith: {
    if (missing(values, 0) || missing(values, 1)) return nullptr;
    const char *text = textOperand(values[0]);
    const char *part = text == nullptr ? nullptr : textOperand(values[1]);
    if (part == nullptr) return nullptr;
    return boxBool(code == kStartsWith ? Zolv_stringStartsWith(text, part) : Zolv_stringEndsWith(text, part));
  }
  case kCoalesce:
    for (void *value : values)
      if (value != nullptr) return value;
    return nullptr;
  case kNullIf:
    if (values.empty()) return nullptr;
    if (!missing(values, 0) && !missing(values, 1) && Zolv_deepEquals(values[0], values[1]) != 0) return nullptr;
    return values[0];
  case kIsNan:
  case kIsPositiveInfinity:
  case kIsNegativeInfinity:
    return applyIeeePredicate(code, values);
  case kNegate:
  case kBitwiseNot:
  case kAdd:
  case kSubtract:
  case kMultiply:
  case kDivide:
  case kFloorDivide:
  case kModulo:
  case kPower:
  case kAbs:
  case kRound:
  case kFloor:
  case kCeiling:
    return applyNumericOperation(code, values, typeName);
  default:
    raiseTranslation("Unknown canonical ZQL operation " + std::to_string(code));
    return nullptr;
  }
}

}  // namespace zolv::runtime::query::qir_operations
