// Strict parsing of number and Boolean texts and the checked conversions
// between the integer types. A failure raises ValueException "Invalid " +
// type name + " value" and gives 0. Texts are read with strtoull, strtoll and
// strtod, which must consume the whole text; the process keeps the "C"
// numeric locale, so "." is the decimal point. The casts of a value held as
// an object to a primitive type read a box's number here too; a value that is
// no box raises ClassCastException "Invalid cast: V -> T".
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/CharacterConversions.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/values/InstanceTests.h"
#include "runtime/lib/text/TextNatives.h"

namespace raised = zolv::runtime::raised;

namespace zolv::runtime {

namespace parsing_detail {

struct IntegerTypeRange {
  const char *name;
  std::int64_t minimum;
  std::uint64_t maximum;
};

inline constexpr IntegerTypeRange kIntegerTypeRanges[8] = {
    {"Byte", 0, 255},
    {"SByte", -128, 127},
    {"Short", -32768, 32767},
    {"UShort", 0, 65535},
    {"Int", -2147483648LL, 2147483647ULL},
    {"UInt", 0, 4294967295ULL},
    {"Long", INT64_MIN, static_cast<std::uint64_t>(INT64_MAX)},
    {"ULong", 0, UINT64_MAX},
};

inline bool isKnownCode(std::int32_t code) { return code >= 0 && code <= 7; }

inline bool isCBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The unsigned decimal value of the whole text, or false.
bool parseUnsigned(const char *text, std::uint64_t &value) {
  if (text == nullptr || text[0] == '\0') return false;
  const char *first = text;
  while (isCBlank(*first)) ++first;
  if (*first == '-') return false;
  char *end = nullptr;
  errno = 0;
  const unsigned long long parsed = std::strtoull(text, &end, 10);
  if (errno == ERANGE || end == text || *end != '\0') return false;
  value = parsed;
  return true;
}

bool parseSigned(const char *text, std::int64_t &value) {
  if (text == nullptr || text[0] == '\0') return false;
  char *end = nullptr;
  errno = 0;
  const long long parsed = std::strtoll(text, &end, 10);
  if (errno == ERANGE || end == text || *end != '\0') return false;
  value = parsed;
  return true;
}

bool parseFloating(const char *text, double &value) {
  if (text == nullptr || text[0] == '\0') return false;
  char *end = nullptr;
  errno = 0;
  const double parsed = std::strtod(text, &end);
  if (end == text || *end != '\0') return false;
  // glibc reports a result in the subnormal range as a range error too, yet
  // gives it rounded correctly: only an overflow to infinity and an
  // underflow to zero lose the value (a literal is refused in both cases).
  if (errno == ERANGE && (parsed == 0.0 || std::isinf(parsed))) return false;
  value = parsed;
  return true;
}

std::int64_t parseUnsignedAs(const char *text, std::int32_t code) {
  std::uint64_t value = 0;
  if (!parseUnsigned(text, value) || value > kIntegerTypeRanges[code].maximum) {
    raiseInvalidValue(kIntegerTypeRanges[code].name);
    return 0;
  }
  return static_cast<std::int64_t>(value);
}

std::int64_t parseSignedAs(const char *text, std::int32_t code) {
  std::int64_t value = 0;
  const IntegerTypeRange &range = kIntegerTypeRanges[code];
  if (!parseSigned(text, value) || value < range.minimum ||
      (value > 0 && static_cast<std::uint64_t>(value) > range.maximum)) {
    raiseInvalidValue(range.name);
    return 0;
  }
  return value;
}

// The boxes whose 64 bits are read as unsigned, by the simple class name.
bool isUnsignedBoxName(const char *name) {
  if (name == nullptr) return false;
  std::string_view simple(name);
  if (const std::size_t dot = simple.rfind('.'); dot != std::string_view::npos) simple.remove_prefix(dot + 1);
  return simple == "Byte" || simple == "UShort" || simple == "UInt" || simple == "ULong" || simple == "Char" ||
         simple == "CodeUnit";
}

} // namespace parsing_detail

namespace psd = parsing_detail;

const char *integerTypeName(std::int32_t code) {
  return psd::isKnownCode(code) ? psd::kIntegerTypeRanges[code].name : "integer";
}

bool parseDoubleText(const char *text, double &value) { return psd::parseFloating(text, value); }

double roundToSingle(double value) {
  // Halfway above the largest float rounds to infinity (its last digit is odd).
  constexpr double kSingleOverflow = 0x1.ffffffp127;
  if (std::isfinite(value) && std::fabs(value) >= kSingleOverflow) return std::copysign(HUGE_VAL, value);
  return static_cast<double>(static_cast<float>(value));
}

void raiseInvalidValue(const char *typeName) {
  const std::string name = typeName == nullptr || typeName[0] == '\0' ? "value" : typeName;
  Zolv_raise(raised::ValueException, ("Invalid " + name + " value").c_str());
}

// A value a cast to a primitive type can read: a box of any primitive kind
// or a raw small value. Anything else, null included, raises.
bool isCastableBox(const void *value, const char *typeName) {
  if (isRawSmallValue(value)) return true;
  if (const RuntimeObject *object = asRuntimeObject(value);
      object != nullptr && object->primitiveKind != PrimitiveKind::None)
    return true;
  const char *name = typeName != nullptr ? typeName : "";
  try {
    const std::string message = value == nullptr ? std::string("Invalid cast: null -> ") + name
                                                 : "Invalid cast: " + objectTypeNameText(value) + " -> " + name;
    Zolv_raise(raised::ClassCastException, message.c_str());
  } catch (const std::bad_alloc &) {
    raiseOutOfMemoryError();
  }
  return false;
}

std::uintptr_t rawSmallValue(const void *value) { return reinterpret_cast<std::uintptr_t>(value); }

} // namespace zolv::runtime

namespace rt = zolv::runtime;

extern "C" {

std::int64_t Zolv_checkedIntegerFromSigned(std::int64_t value, std::int32_t code) {
  if (rt::psd::isKnownCode(code)) {
    const rt::psd::IntegerTypeRange &range = rt::psd::kIntegerTypeRanges[code];
    if (value >= range.minimum && (value < 0 || static_cast<std::uint64_t>(value) <= range.maximum)) return value;
  }
  rt::raiseInvalidValue(rt::integerTypeName(code));
  return 0;
}

std::int64_t Zolv_checkedIntegerFromUnsigned(std::int64_t bits, std::int32_t code) {
  if (rt::psd::isKnownCode(code) && static_cast<std::uint64_t>(bits) <= rt::psd::kIntegerTypeRanges[code].maximum)
    return bits;
  rt::raiseInvalidValue(rt::integerTypeName(code));
  return 0;
}

std::int64_t Zolv_checkedIntegerFromDouble(double x, std::int32_t code) {
  constexpr double two31 = 2147483648.0;
  constexpr double two32 = 4294967296.0;
  constexpr double two63 = 9223372036854775808.0;
  constexpr double two64 = 18446744073709551616.0;
  bool accepted = false;
  if (std::isfinite(x)) {
    switch (code) {
    case 0: accepted = x >= 0 && x <= 255; break;
    case 1: accepted = x >= -128 && x <= 127; break;
    case 2: accepted = x >= -32768 && x <= 32767; break;
    case 3: accepted = x >= 0 && x <= 65535; break;
    case 4: accepted = x >= -two31 && x < two31; break;
    case 5: accepted = x >= 0 && x < two32; break;
    case 6: accepted = x >= -two63 && x < two63; break;
    case 7: accepted = x >= 0 && x < two64; break;
    default: break;
    }
  }
  if (!accepted) {
    rt::raiseInvalidValue(rt::integerTypeName(code));
    return 0;
  }
  if (code == 7 && x >= two63)
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(std::trunc(x - two63)) | 0x8000000000000000ULL);
  return static_cast<std::int64_t>(std::trunc(x));
}

std::int64_t Zolv_checkedUnbox_i64(const void *value, const char *typeName, std::int32_t code) {
  if (!rt::isCastableBox(value, typeName)) return 0;
  if (rt::isRawSmallValue(value)) return static_cast<std::int64_t>(rt::rawSmallValue(value));
  // A Double is checked as its own cast to the integer type is; an integer
  // box gives its bits, which the caller narrows.
  if (rt::asRuntimeObject(value)->primitiveKind == rt::PrimitiveKind::Floating)
    return Zolv_checkedIntegerFromDouble(Zolv_getField_double(value, "_value"), code);
  return Zolv_getField_i64(value, "_value");
}

// The integer an object holds, cast to the integer type of `code`: a box of
// any integer kind gives its value when the type holds it (a ULong above a
// Long's range is not read as a negative number, nor a negative number as a
// ULong), else ValueException "Invalid T value"; a Double or Float is checked
// as its own cast to the type is; null and a value that is no number raise
// ClassCastException.
std::int64_t Zolv_castToInteger_i64(const void *value, const char *typeName, std::int32_t code) {
  if (!rt::isCastableBox(value, typeName)) return 0;
  if (rt::isRawSmallValue(value)) return Zolv_checkedIntegerFromSigned(static_cast<std::int64_t>(rt::rawSmallValue(value)), code);
  if (rt::asRuntimeObject(value)->primitiveKind == rt::PrimitiveKind::Floating)
    return Zolv_checkedIntegerFromDouble(Zolv_getField_double(value, "_value"), code);
  const std::int64_t bits = Zolv_getField_i64(value, "_value");
  const std::string name = rt::objectTypeNameText(value);
  return rt::psd::isUnsignedBoxName(name.c_str()) ? Zolv_checkedIntegerFromUnsigned(bits, code)
                                                  : Zolv_checkedIntegerFromSigned(bits, code);
}

// The integer an object holds where arithmetic reads it as one: a box of an
// integer kind gives its bits; a Double or Float is not cut to an integer but
// raises ClassCastException ("Invalid cast: Double -> Long"), as null and a
// value that is no number do.
std::int64_t Zolv_unboxInteger_i64(const void *value, const char *typeName) {
  if (!rt::isCastableBox(value, typeName)) return 0;
  if (rt::isRawSmallValue(value)) return static_cast<std::int64_t>(rt::rawSmallValue(value));
  if (rt::asRuntimeObject(value)->primitiveKind == rt::PrimitiveKind::Floating) {
    try {
      const std::string message =
          "Invalid cast: " + rt::objectSimpleTypeName(value) + " -> " + (typeName != nullptr ? typeName : "");
      Zolv_raise(rt::raised::ClassCastException, message.c_str());
    } catch (const std::bad_alloc &) {
      rt::raiseOutOfMemoryError();
    }
    return 0;
  }
  return Zolv_getField_i64(value, "_value");
}

double Zolv_checkedUnbox_double(const void *value, const char *typeName) {
  if (!rt::isCastableBox(value, typeName)) return 0.0;
  if (rt::isRawSmallValue(value)) return static_cast<double>(rt::rawSmallValue(value));
  // An unsigned box gives its bits as an unsigned number: a ULong at or
  // above 2^63 is no negative value.
  if (rt::asRuntimeObject(value)->primitiveKind == rt::PrimitiveKind::Integer &&
      rt::psd::isUnsignedBoxName(Zolv_objectTypeName(value)))
    return static_cast<double>(static_cast<std::uint64_t>(Zolv_getField_i64(value, "_value")));
  return Zolv_getField_double(value, "_value");
}

std::int32_t Zolv_checkedUnbox_i1(const void *value, const char *typeName) {
  if (!rt::isCastableBox(value, typeName)) return 0;
  if (rt::isRawSmallValue(value)) return 1;
  return Zolv_getField_i1(value, "_value") != 0 ? 1 : 0;
}

// Int(o), Double(o) and the other conversions of a value held as an object:
// a text is parsed as the conversion of a String parses it, a box gives its
// number under the target's range checks (unsigned boxes read as unsigned),
// and anything else, null included, raises ClassCastException as the cast
// to the type does.
std::int64_t Zolv_convertObjectToInteger(const void *value, std::int32_t code) {
  if (!rt::psd::isKnownCode(code)) code = 6;
  const char *typeName = rt::psd::kIntegerTypeRanges[code].name;
  if (value != nullptr && !rt::isRawSmallValue(value) && rt::asRuntimeObject(value) == nullptr) {
    const char *text = static_cast<const char *>(value);
    const bool isUnsigned = code == 0 || code == 3 || code == 5 || code == 7;
    return isUnsigned ? rt::psd::parseUnsignedAs(text, code) : rt::psd::parseSignedAs(text, code);
  }
  if (!rt::isCastableBox(value, typeName)) return 0;
  if (rt::isRawSmallValue(value)) return Zolv_checkedIntegerFromSigned(static_cast<std::int64_t>(rt::rawSmallValue(value)), code);
  const rt::RuntimeObject *box = rt::asRuntimeObject(value);
  switch (box->primitiveKind) {
  case rt::PrimitiveKind::Floating: return Zolv_checkedIntegerFromDouble(Zolv_getField_double(value, "_value"), code);
  case rt::PrimitiveKind::Boolean: return Zolv_getField_i1(value, "_value") != 0 ? 1 : 0;
  default: break;
  }
  const std::int64_t bits = Zolv_getField_i64(value, "_value");
  return rt::psd::isUnsignedBoxName(Zolv_objectTypeName(value)) ? Zolv_checkedIntegerFromUnsigned(bits, code)
                                                                 : Zolv_checkedIntegerFromSigned(bits, code);
}

double Zolv_convertObjectToFloating(const void *value, std::int32_t single) {
  const char *typeName = single != 0 ? "Float" : "Double";
  if (value != nullptr && !rt::isRawSmallValue(value) && rt::asRuntimeObject(value) == nullptr) {
    const char *text = static_cast<const char *>(value);
    return single != 0 ? Zolv_parseFloatStrict(text) : Zolv_parseDoubleStrict(text);
  }
  if (!rt::isCastableBox(value, typeName)) return 0.0;
  double result = 0.0;
  if (rt::isRawSmallValue(value)) {
    result = static_cast<double>(rt::rawSmallValue(value));
  } else {
    const rt::RuntimeObject *box = rt::asRuntimeObject(value);
    if (box->primitiveKind == rt::PrimitiveKind::Floating) {
      result = Zolv_getField_double(value, "_value");
    } else if (box->primitiveKind == rt::PrimitiveKind::Boolean) {
      result = Zolv_getField_i1(value, "_value") != 0 ? 1.0 : 0.0;
    } else {
      const std::int64_t bits = Zolv_getField_i64(value, "_value");
      result = rt::psd::isUnsignedBoxName(Zolv_objectTypeName(value)) ? static_cast<double>(static_cast<std::uint64_t>(bits))
                                                                       : static_cast<double>(bits);
    }
  }
  return single != 0 ? rt::roundToSingle(result) : result;
}

std::int64_t Zolv_parseByteStrict(const char *text) { return rt::psd::parseUnsignedAs(text, 0); }
std::int64_t Zolv_parseUShortStrict(const char *text) { return rt::psd::parseUnsignedAs(text, 3); }
std::int64_t Zolv_parseUIntStrict(const char *text) { return rt::psd::parseUnsignedAs(text, 5); }
std::int64_t Zolv_parseULongBits(const char *text) { return rt::psd::parseUnsignedAs(text, 7); }
std::int64_t Zolv_parseSByteStrict(const char *text) { return rt::psd::parseSignedAs(text, 1); }
std::int64_t Zolv_parseShortStrict(const char *text) { return rt::psd::parseSignedAs(text, 2); }
std::int64_t Zolv_parseIntStrict(const char *text) { return rt::psd::parseSignedAs(text, 4); }
std::int64_t Zolv_parseLongStrict(const char *text) { return rt::psd::parseSignedAs(text, 6); }

double Zolv_parseDoubleStrict(const char *text) {
  double value = 0.0;
  if (rt::psd::parseFloating(text, value)) return value;
  rt::raiseInvalidValue("Double");
  return 0.0;
}

double Zolv_parseFloatStrict(const char *text) {
  double value = 0.0;
  if (rt::psd::parseFloating(text, value)) return rt::roundToSingle(value);
  rt::raiseInvalidValue("Float");
  return 0.0;
}

std::int32_t Zolv_stringToBoolStrict(const char *text) {
  if (text != nullptr) {
    std::string word(text);
    for (char &c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::size_t first = word.find_first_not_of(" \t\r\n\f\v");
    const std::size_t last = word.find_last_not_of(" \t\r\n\f\v");
    word = first == std::string::npos ? std::string() : word.substr(first, last - first + 1);
    if (word == "true") return 1;
    if (word == "false") return 0;
  }
  Zolv_raise(raised::ValueException, "Invalid Boolean value");
  return 0;
}

} // extern "C"

namespace zolv::runtime {

namespace parsing_detail {

// The kinds a cast's operand is converted from, as generated code holds them.
enum class HeldKind { Object, Integer, Floating, Boolean };

std::string_view simpleOfType(std::string_view type) {
  type = type.substr(0, type.find('<'));
  if (const std::size_t dot = type.rfind('.'); dot != std::string_view::npos) type.remove_prefix(dot + 1);
  return type;
}

std::int32_t integerCode(std::string_view simple) {
  for (std::int32_t code = 0; code < 8; ++code)
    if (simple == kIntegerTypeRanges[code].name) return code;
  return -1;
}

HeldKind kindOfStaticType(std::string_view simple) {
  if (integerCode(simple) >= 0 || simple == "Char" || simple == "CodeUnit") return HeldKind::Integer;
  if (simple == "Double" || simple == "Float") return HeldKind::Floating;
  if (simple == "Boolean") return HeldKind::Boolean;
  return HeldKind::Object;
}

HeldKind kindOfBox(const void *value) {
  if (isRawSmallValue(value)) return HeldKind::Integer;
  const RuntimeObject *object = asRuntimeObject(value);
  if (object == nullptr) return HeldKind::Object;
  switch (object->primitiveKind) {
  case PrimitiveKind::Integer: return HeldKind::Integer;
  case PrimitiveKind::Floating: return HeldKind::Floating;
  case PrimitiveKind::Boolean: return HeldKind::Boolean;
  default: return HeldKind::Object;
  }
}

std::int64_t heldInteger(const void *value) {
  if (isRawSmallValue(value)) return static_cast<std::int64_t>(rawSmallValue(value));
  return Zolv_getField_i64(value, "_value");
}

// An integer of the static type `operand` narrowed to the integer type of
// `code`: Long and ULong take the 64 bits, a ULong is read as unsigned.
std::int64_t narrowHeldInteger(std::int64_t bits, std::string_view operand, std::int32_t code) {
  if (code > 5 || operand == kIntegerTypeRanges[code].name) return bits;
  return operand == "ULong" ? Zolv_checkedIntegerFromUnsigned(bits, code) : Zolv_checkedIntegerFromSigned(bits, code);
}

} // namespace parsing_detail

// The conversions of the cast lowering, on the operand's box: an operand of a
// primitive static type is read as the box of that type (a box of another
// kind by its own class), any other as an Object, through the checked
// unboxing natives that compiled casts of an Object call.
void *convertHeldValueForCast(void *value, const char *operandType, const char *targetType) {
  const std::string_view targetText = targetType != nullptr ? targetType : "";
  const std::string_view target = psd::simpleOfType(targetText);
  const std::string targetName(targetText);
  std::string_view operand = operandType != nullptr ? psd::simpleOfType(operandType) : std::string_view();
  psd::HeldKind kind = psd::kindOfStaticType(operand);
  std::string boxName;
  if (kind != psd::HeldKind::Object && psd::kindOfBox(value) != kind) {
    kind = psd::kindOfBox(value);
    boxName = isRawSmallValue(value) ? std::string("Int") : std::string(psd::simpleOfType(objectTypeNameText(value)));
    operand = boxName;
  }
  const std::int32_t code = psd::integerCode(target);
  const auto failed = [] { return Zolv_hasPendingError() != 0; };
  if (target == "Char" || target == "CodeUnit") {
    const bool codeUnit = target == "CodeUnit";
    std::int64_t result = 0;
    if (kind == psd::HeldKind::Integer) {
      const std::int64_t bits = psd::heldInteger(value);
      result = operand == target ? bits
               : codeUnit        ? (operand == "Char" ? Zolv_charToCodeUnit(bits) : Zolv_intToCodeUnit(bits))
                                 : Zolv_intToChar(bits);
    } else {
      void *checked = Zolv_checkedCast(value, targetName.c_str());
      if (failed()) return nullptr;
      result = Zolv_getField_i64(checked, "_value");
    }
    return failed() ? nullptr : Zolv_boxIntegerAs(result, codeUnit ? "CodeUnit" : "Char");
  }
  if (code >= 0) {
    std::int64_t result = 0;
    switch (kind) {
    case psd::HeldKind::Integer: result = psd::narrowHeldInteger(psd::heldInteger(value), operand, code); break;
    case psd::HeldKind::Floating: result = Zolv_checkedIntegerFromDouble(Zolv_getField_double(value, "_value"), code); break;
    case psd::HeldKind::Boolean: result = Zolv_getField_i1(value, "_value") != 0 ? 1 : 0; break;
    case psd::HeldKind::Object: {
      const std::int64_t bits = Zolv_checkedUnbox_i64(value, targetName.c_str(), code);
      if (failed()) return nullptr;
      result = psd::narrowHeldInteger(bits, "Long", code);
      break;
    }
    }
    return failed() ? nullptr : Zolv_boxIntegerAs(result, psd::kIntegerTypeRanges[code].name);
  }
  if (target == "Double" || target == "Float") {
    double result = 0.0;
    switch (kind) {
    case psd::HeldKind::Integer: {
      const std::int64_t bits = psd::heldInteger(value);
      const bool asUnsigned = psd::isUnsignedBoxName(std::string(operand).c_str());
      result = asUnsigned ? static_cast<double>(static_cast<std::uint64_t>(bits)) : static_cast<double>(bits);
      break;
    }
    case psd::HeldKind::Floating: result = Zolv_getField_double(value, "_value"); break;
    case psd::HeldKind::Boolean: result = Zolv_getField_i1(value, "_value") != 0 ? 1.0 : 0.0; break;
    case psd::HeldKind::Object: result = Zolv_checkedUnbox_double(value, targetName.c_str()); break;
    }
    if (failed()) return nullptr;
    if (target == "Float" && operand != "Float") result = static_cast<double>(static_cast<float>(result));
    return Zolv_boxFloatingAs(result, target == "Float" ? "Float" : "Double");
  }
  if (target == "Boolean") {
    bool result = false;
    switch (kind) {
    case psd::HeldKind::Integer: result = psd::heldInteger(value) != 0; break;
    // Unordered or not equal: NaN is true.
    case psd::HeldKind::Floating: result = !(Zolv_getField_double(value, "_value") == 0.0); break;
    case psd::HeldKind::Boolean: result = Zolv_getField_i1(value, "_value") != 0; break;
    case psd::HeldKind::Object: result = Zolv_checkedUnbox_i1(value, targetName.c_str()) != 0; break;
    }
    return failed() ? nullptr : Zolv_boxBool(result ? 1 : 0);
  }
  if (target == "String") {
    char *text = nullptr;
    switch (kind) {
    case psd::HeldKind::Integer: {
      const std::int64_t bits = psd::heldInteger(value);
      text = operand == "CodeUnit" ? Zolv_codeUnitToString(bits)
             : operand == "Char"   ? Zolv_charToString(bits)
             : operand == "ULong"  ? Zolv_ulongToString(bits)
                                   : Zolv_intToString(bits);
      break;
    }
    case psd::HeldKind::Floating: text = Zolv_doubleToString(Zolv_getField_double(value, "_value")); break;
    case psd::HeldKind::Boolean: text = Zolv_boolToString(Zolv_getField_i1(value, "_value") != 0); break;
    case psd::HeldKind::Object: return Zolv_checkedCast(value, targetName.c_str());
    }
    return failed() ? nullptr : text;
  }
  Zolv_raise(raised::TypeError, ("Cannot convert a value to " + targetName).c_str());
  return nullptr;
}

} // namespace zolv::runtime
