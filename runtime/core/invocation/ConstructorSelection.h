// Choosing a constructor of a type by the values of the arguments: every
// registered constructor is scored against them (exact types first, then
// numeric widening, subclasses by their distance, Object last) and the one
// best constructor's index is given, for a Constructor descriptor to invoke.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

extern "C" {
// The index of the best constructor in the type's constructor list, or -1
// with a pending TypeError (no match, a tie, a null type, a bad argument
// container); -1 at once when an error is already pending.
std::int64_t zolv_Type__resolveConstructorIndex(void *type, void *arguments);
}

namespace zolv::runtime {

// What selection knows of a built-in numeric type, by its simple name.
// Minimum and maximum are doubles (the 64-bit limits are powers of two);
// bits is an integer type's width or a floating type's significand precision.
struct NumericTypeInfo {
  bool numeric = false;
  bool integer = false;
  bool floating = false;
  double minimum = 0;
  double maximum = 0;
  int bits = 0;
};

NumericTypeInfo numericTypeInfo(std::string_view typeName);
// 100 for the same type, 80.. for a widening that keeps every value, -1 when
// the argument type does not pass to the parameter type.
int numericConversionScore(std::string_view parameterType, std::string_view argumentType);
bool isExactTypeMatch(std::string_view parameterType, std::string_view argumentType);
bool arrayElementTypeName(std::string_view typeName, std::string &element);
// Steps from the argument's type up to the parameter type over super types
// and implemented interfaces (breadth first), or -1.
int inheritanceDistance(std::string_view argumentType, std::string_view parameterType);
// The element type of a variadic parameter: the text between the first '<'
// and the last '>', else "Object".
std::string variadicElementTypeName(std::string_view typeName);
// 0 or more, or -1 when the argument cannot be passed.
int scoreArgumentForParameter(void *argument, std::string_view parameterType);
// A copy without leading and trailing " \t\r\n".
std::string trimmedString(std::string_view text);

} // namespace zolv::runtime
