// The primitive type names that the compiler and the runtime both test: one
// table, read by code generation's numeric names and by the runtime's array
// and list natives. The tests are exact (the whole simple name).
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

namespace zolv::primitive_types {

inline constexpr std::array<std::string_view, 8> kIntegralTypeNames = {"Byte", "SByte", "Short", "UShort",
                                                                       "Int",  "UInt",  "Long",  "ULong"};
inline constexpr std::array<std::string_view, 2> kFloatingPointTypeNames = {"Float", "Double"};

inline bool isIntegralTypeName(std::string_view name) {
  return std::find(kIntegralTypeNames.begin(), kIntegralTypeNames.end(), name) != kIntegralTypeNames.end();
}

inline bool isFloatingPointType(std::string_view name) {
  return std::find(kFloatingPointTypeNames.begin(), kFloatingPointTypeNames.end(), name) !=
         kFloatingPointTypeNames.end();
}

} // namespace zolv::primitive_types
