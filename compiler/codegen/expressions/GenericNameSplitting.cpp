#include "compiler/codegen/expressions/GenericNameSplitting.h"

namespace zolv::compiler {

namespace generic_name_detail {

std::string trimSpaceTab(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

}  // namespace generic_name_detail

bool splitGenericTypeName(std::string_view name, std::string &base, std::vector<std::string> &arguments,
                          bool requireQualifiedBase) {
  // A generic name ends in '>' and is no cast.
  if (name.empty() || name.back() != '>' || name.starts_with("__zolv_cast__")) return false;
  // The '<' that opens the final argument list, found from the end.
  std::size_t open = std::string_view::npos;
  int depth = 0;
  for (std::size_t i = name.size(); i-- > 0;) {
    if (name[i] == '>') ++depth;
    else if (name[i] == '<' && --depth == 0) {
      open = i;
      break;
    }
  }
  if (open == std::string_view::npos || open == 0) return false;
  // The base.
  std::string baseName = generic_name_detail::trimSpaceTab(name.substr(0, open));
  if (requireQualifiedBase && baseName.find('.') == std::string::npos) return false;
  // The arguments, cut at commas outside nested brackets.
  const std::string_view inner = name.substr(open + 1, name.size() - open - 2);
  std::vector<std::string> pieces;
  std::size_t start = 0;
  depth = 0;
  for (std::size_t i = 0; i <= inner.size(); ++i) {
    if (i < inner.size() && inner[i] == '<') ++depth;
    else if (i < inner.size() && inner[i] == '>') --depth;
    if (i < inner.size() && (inner[i] != ',' || depth != 0)) continue;
    const std::string_view piece = inner.substr(start, i - start);
    // The piece after the last comma counts only when it holds a character.
    if (i < inner.size() || !piece.empty()) pieces.push_back(generic_name_detail::trimSpaceTab(piece));
    start = i + 1;
  }
  if (pieces.empty()) return false;
  base = std::move(baseName);
  arguments = std::move(pieces);
  return true;
}

} // namespace zolv::compiler
