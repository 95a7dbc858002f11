// The String conversions that lower straight to a runtime function, written
// as a method call (s.lower()) or as a property (s.lower): the method name,
// the runtime function (with its "@") and whether the short form stores the
// result back into a plain variable, and whether the function raises for a
// null text (so the call names its line first). One table for every lowering
// that takes them; looked up in this order.
#pragma once

#include <string_view>

namespace zolv::compiler {

struct StringConversionMethod {
  std::string_view method;
  std::string_view function;
  bool storesBack;
  bool raisesOnNull = false;
};

inline constexpr StringConversionMethod stringConversionMethods[] = {
    {"toLower", "@Zolv_stringToLower", false},
    {"lower", "@Zolv_stringToLower", true},
    {"toUpper", "@Zolv_stringToUpper", false, true},
    {"upper", "@Zolv_stringToUpper", true, true},
    {"toCapitalize", "@Zolv_stringCapitalize", false},
    {"capitalize", "@Zolv_stringCapitalize", true},
    {"toTitle", "@Zolv_stringTitle", false},
    {"title", "@Zolv_stringTitle", true},
    {"trim", "@Zolv_stringTrim", true},
    {"ltrim", "@Zolv_stringTrimStart", true},
    {"rtrim", "@Zolv_stringTrimEnd", true},
    {"removeSGR", "@Zolv_stringRemoveSGR", false},
    {"toRemoveAccents", "@Zolv_stringRemoveAccents", false},
    {"removeAccents", "@Zolv_stringRemoveAccents", true},
};

inline const StringConversionMethod *stringConversionMethodOf(std::string_view method) {
  for (const StringConversionMethod &row : stringConversionMethods)
    if (row.method == method) return &row;
  return nullptr;
}

} // namespace zolv::compiler
