// Regular-expression literals: /pattern/flags. The pattern is passed on
// exactly as written; the only flag letter is i (bit value 1). Errors are
// SyntaxError CompilerExceptions at the literal's token.
#pragma once

#include "compiler/base/Token.h"

#include <cstdint>
#include <string>

namespace zolv::compiler {

struct RegexLiteral {
  std::string pattern;
  std::int64_t flags = 0;
};

// Splits a REGEX token's text into its pattern and flag bits.
RegexLiteral parseRegexLiteral(const TokenPtr &token);

} // namespace zolv::compiler
