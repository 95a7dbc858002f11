// The values of Char and CodeUnit literal tokens: the Unicode scalar value
// of a Char literal ('x') and the UTF-16 code unit of a CodeUnit literal
// (`x`); string texts are decoded by StringLiteralText.h, included here.
// Pure functions of the token text; every error is a SyntaxError
// CompilerException at the literal's token.
#pragma once

#include "compiler/codegen/expressions/StringLiteralText.h"
#include "compiler/codegen/ir/ILValue.h"
#include "compiler/base/Token.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace zolv::compiler {

// The scalar value of a Char literal token.
std::uint32_t charLiteralValue(const TokenPtr &token);
// Exactly one UTF-8 sequence; label names the literal kind in messages.
std::uint32_t decodeSingleScalarValue(std::string_view bytes, const TokenPtr &token, std::string_view label);
// The code unit of a CodeUnit literal token.
std::uint32_t codeUnitLiteralValue(const TokenPtr &token);

// The address of the text's module string constant in the current emission
// context: {"i8*", temporary}.
ILValue makeStringConstantValue(std::string_view text);

} // namespace zolv::compiler
