/*
 * Splits a type text from the outside in: trailing "[]" pairs first, then the base before the
 * first '<', then the argument list. "Map<String, List<Int>>[]" gives base "Map", arguments
 * "String" and "List<Int>", suffix "[]".
 */
#include "compiler/sources/TypeNameParts.h"

#include "compiler/context/TypeNameGrammar.h"
#include "compiler/sources/SourceLineClassifiers.h"

namespace zolv::compiler {

TypeNameParts splitArraySuffixes(std::string_view text) {
  TypeNameParts parts;
  // The suffixes.
  while (text.size() >= 2 && text.ends_with("[]")) {
    text.remove_suffix(2);
    parts.arraySuffix += "[]";
  }
  // No argument list.
  const std::size_t open = text.find('<');
  if (open == std::string_view::npos) {
    parts.base = std::string(text);
    return parts;
  }
  // The base and the argument text.
  parts.base = std::string(trimScanWhitespace(text.substr(0, open)));
  // Text after the matching '>' is not carried into any part.
  const std::size_t close = findMatchingAngleBracket(text, open);
  std::string_view arguments;
  if (close != std::string_view::npos) arguments = text.substr(open + 1, close - open - 1);
  if (close == std::string_view::npos || arguments.empty()) {
    // An unclosed "List<Int" lands here and still gives "Int"; "List<>" strips down to nothing and
    // gives no arguments.
    arguments = text.substr(open + 1);
    while (!arguments.empty() && arguments.back() == '>') arguments.remove_suffix(1);
  }
  // The top-level pieces.
  for (std::string_view piece : splitTopLevelCommas(arguments)) {
    piece = trimScanWhitespace(piece);
    if (!piece.empty()) parts.arguments.emplace_back(piece);
  }
  return parts;
}

} // namespace zolv::compiler
