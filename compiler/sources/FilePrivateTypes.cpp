#include "compiler/sources/FilePrivateTypes.h"

namespace zolv::compiler {

std::string declaringFileStem(std::string_view pathText) {
  if (pathText.empty() || pathText.front() == '<') return {};
  // The file name after the last '/'; ':' is an ordinary byte of a name here.
  const std::size_t slash = pathText.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? pathText : pathText.substr(slash + 1);
  std::string_view stem = name;
  if (name != "." && name != "..") {
    const std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && dot != 0) stem = name.substr(0, dot);
  }
  if (stem.empty() || stem.front() == '<') return {};
  if (stem.find("__T_") != std::string_view::npos || stem.find("__GM_") != std::string_view::npos) return {};
  if (stem.starts_with("__zolv_")) return {};
  return std::string(stem);
}

bool declaredNameDiffers(std::string_view name, bool hasExplicitVisibility, bool isExplicitlyPrivate,
                         std::string_view pathText) {
  if (name.empty()) return false;
  if (hasExplicitVisibility) return isExplicitlyPrivate;
  const std::string stem = declaringFileStem(pathText);
  return !stem.empty() && stem != name;
}

std::string combineGeneratedTypeName(const std::string &name, bool isFilePrivate, std::string_view pathText) {
  if (name.empty() || !isFilePrivate || name.find('$') != std::string::npos) return name;
  const std::string stem = declaringFileStem(pathText);
  if (stem.empty() || stem == name) return name;
  return stem + "$" + name;
}

} // namespace zolv::compiler
