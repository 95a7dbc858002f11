/*
 * Sorts symbol names and object paths into families purely by matching text: prefixes,
 * underscore-separated segments and suffix markers, with no symbol table and no shared state.
 */
#include "compiler/jit/SymbolFamilies.h"

#include <algorithm>
#include <filesystem>

namespace zolv::compiler {

bool classifyZolvSymbol(std::string_view symbolName) {
  if (!symbolName.starts_with("__zolv_")) return false;
  return std::none_of(reservedZolvSymbolPrefixes.begin(), reservedZolvSymbolPrefixes.end(),
                      [symbolName](std::string_view prefix) { return symbolName.starts_with(prefix); });
}

MemberSymbolOwner decodeMemberSymbolOwner(std::string_view symbolName) {
  std::string_view rest;
  for (const std::string_view prefix : memberSymbolPrefixes) {
    if (!symbolName.starts_with(prefix)) continue;
    rest = symbolName.substr(prefix.size());
    break;
  }
  // An unmatched prefix leaves rest empty, so it ends here just like a bare prefix with nothing
  // after it.
  if (rest.empty() || rest.find("__T_") != std::string_view::npos) return {};
  // The first segment starting with A to Z is the class; those before it are the package. For
  // "__zolv_m_app_util_Box_size", Box starts at 9, so the first 8 characters, "app_util", give
  // "app.util.Box".
  for (std::size_t start = 0;;) {
    const std::size_t end = std::min(rest.find('_', start), rest.size());
    const std::string_view segment = rest.substr(start, end - start);
    if (!segment.empty() && segment.front() >= 'A' && segment.front() <= 'Z') {
      MemberSymbolOwner owner;
      owner.simpleName = std::string(segment);
      if (start == 0) {
        owner.qualifiedName = owner.simpleName;
      } else {
        owner.qualifiedName = std::string(rest.substr(0, start - 1));
        std::replace(owner.qualifiedName.begin(), owner.qualifiedName.end(), '_', '.');
        owner.qualifiedName += '.';
        owner.qualifiedName += segment;
      }
      return owner;
    }
    if (end >= rest.size()) return {};
    start = end + 1;
  }
}

bool isGenericMethodObjectPath(const std::string &objectPath) {
  // Taking the stem first keeps a marker in a directory name from counting.
  const std::string stem = std::filesystem::path(objectPath).stem().string();
  return stem.find("__GM_") != std::string::npos || stem.find("__gm_") != std::string::npos;
}

bool isMethodSymbolOf(std::string_view symbol, std::string_view name) {
  if (!symbol.starts_with("__zolv_m_")) return false;
  // At least one digit must follow "__dup", because the digit search alone would also accept an
  // empty tail.
  if (const std::size_t dup = symbol.rfind("__dup"); dup != std::string_view::npos && dup + 5 < symbol.size() &&
                                                       symbol.substr(dup + 5).find_first_not_of("0123456789") ==
                                                           std::string_view::npos) {
    symbol = symbol.substr(0, dup);
  }
  // The length test keeps the index from wrapping below zero; the underscore test stops "size"
  // from matching "__zolv_m_Box_resize".
  return symbol.size() > name.size() + 1 && symbol.ends_with(name) && symbol[symbol.size() - name.size() - 1] == '_';
}

} // namespace zolv::compiler
