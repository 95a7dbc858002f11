// The type of a parameter's default value told from its tokens alone, before
// any expression is built and without a Context, and the type names of
// numeric literal texts (NumericLiteralText.h).
#pragma once

#include "compiler/codegen/expressions/NumericLiteralText.h"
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

} // namespace zolv::compiler
