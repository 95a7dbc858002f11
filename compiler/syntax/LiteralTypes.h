// The type of a parameter's default value told from its tokens alone, before
// any expression is built and without a Context, and the type names of
// numeric literal texts.
#pragma once

#include "compiler/syntax/TokenRuns.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace zolv::compiler {

// Maps the class name of a constructor call to the type name to use.
using TypeNameResolver = std::function<std::string(const std::string &)>;

// The type of a literal, a signed number, a constructor call or a list, set or
// map literal; empty when the tokens are none of these. Never fails.
std::string inferLiteralTypeFromTokens(const TokenRun &tokens, const TypeNameResolver &resolver = {});
// The running element type after the next element's type.
std::string mergeLiteralElementTypes(const std::string &running, const std::string &next);
// Byte, SByte, Short, UShort, Int, UInt, Long, ULong, Float and Double.
bool isLiteralNumericTypeName(std::string_view typeName);

// The result of parsing an integer body: error 0 none, 22 invalid text, 34
// out of range (the values of EINVAL and ERANGE).
struct IntegerLiteralParse {
  std::uint64_t magnitude = 0;
  bool negative = false;
  int error = 0;
};

// The magnitude of an integer body: optional sign, lower-case base prefix,
// digits with '_' only between digits.
IntegerLiteralParse parseIntegerMagnitude(std::string_view body);
// The type of an INT_VALUE text (an optional leading sign included): Int or
// Long by range, the suffix types UInt, Long, ULong, Float, and the complex
// types of imaginary literals.
std::string numericLiteralTypeName(std::string_view text);
// The type of a FLOAT_VALUE text: Float, Double or a complex type.
std::string floatingLiteralTypeName(std::string_view text);

} // namespace zolv::compiler
