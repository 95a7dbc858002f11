// Stable text dump of a token stream, one line per token:
//   KIND "text" line column
// Texts are quoted with \\, \", \n, \r, \t and \xNN escapes for other
// control bytes. The first lexical error ends the dump with
//   ERROR "message" line column
// Used by the zolv-token-dump tool and by golden-file tests.
#pragma once

#include "compiler/base/Token.h"

#include <iosfwd>
#include <string>
#include <string_view>

namespace zolv::compiler {

class Tokenizer;

// The dump line of one token, without the line feed.
std::string formatTokenDumpLine(const Token &token);

// Dumps every token of the tokenizer; returns false when a lexical error ended the dump.
bool writeTokenDump(Tokenizer &tokenizer, std::ostream &out);

} // namespace zolv::compiler
