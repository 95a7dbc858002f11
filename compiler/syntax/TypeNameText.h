// Small, pure text functions over type names as the parser meets them:
// cleaning a written type, simple names, generic argument texts, declared
// names of file-private types and the numeric type-name predicates. None
// consults a Context; any thread may call them.
//
// isPrimitiveTypeName lives with the built-in type tables (KnownTypes.h); the
// simple name of a type (cut at '<', then after the last '.') is
// simpleTypeName of the type-name grammar (TypeNameGrammar.h).
#pragma once

#include "compiler/codegen/expressions/NumericTypeNames.h"

#include <string>
#include <string_view>

namespace zolv::compiler {

// Cut before the first '#', then spaces, tabs, carriage returns and line
// feeds removed at both ends.
std::string normalizeTypeText(std::string_view text);
// White space of the standard locale removed at both ends, then normalizeTypeText.
std::string trimTypeText(std::string_view text);

// The text after the last '.', cut at its first '<', then at "__T_".
std::string baseSimpleName(std::string_view typeText);
// Blanks and tabs trimmed, cut at the first '<', then the text after the last '.'.
std::string bareSimpleName(std::string_view typeText);
// The text between the first '<' and the last '>', trimmed of blanks and tabs.
std::string genericArgumentsText(std::string_view typeText);
// The first top-level argument between the first '<' and the last '>'.
std::string leadingTypeArgument(std::string_view typeText);

// isIntegerTypeName (the integer names by simple name) is code generation's
// (compiler/codegen/expressions/NumericTypeNames.h).
// The integer names and Float, Double, Boolean, CodeUnit, Char, Void.
bool classifyPrimitiveTypeName(std::string_view typeText);

} // namespace zolv::compiler
