// A unit's file must be source text before it is tokenized: a ZIP archive
// (a ZAR or ZAB built by this tool above all) or any file holding a NUL byte
// is refused with a message that says what the file is and what to do with
// it, instead of the tokenizer's complaint about its first byte.
#pragma once

#include <string>
#include <string_view>

namespace zolv::compiler {

// Throws std::runtime_error with the refusal when text is not source text;
// returns otherwise. The message names the file by its display path.
void requireSourceText(const std::string &sourcePath, std::string_view text);

// The refusal for the text, or an empty string when it is source text.
std::string sourceTextRefusal(const std::string &displayPath, std::string_view text);

} // namespace zolv::compiler
