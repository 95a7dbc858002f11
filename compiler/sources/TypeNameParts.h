// The parts of a type text: its base name, its top-level generic arguments
// and its trailing "[]" suffixes. A pure function; any thread may call it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

struct TypeNameParts {
  std::string base;                    // before the first '<' (trimmed), or the text without suffixes
  std::vector<std::string> arguments;  // top-level generic arguments, trimmed, empty ones dropped
  std::string arraySuffix;             // "[]" once per pair removed from the end
};

// Splits the text. The '>' of an arrow closes nothing; when the list does not
// close, the arguments are everything after the '<' without trailing '>'.
TypeNameParts splitArraySuffixes(std::string_view text);

} // namespace zolv::compiler
