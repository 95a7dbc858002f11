#include "compiler/base/SourcePaths.h"

#include <system_error>

namespace zolv::compiler {

namespace fs = std::filesystem;

bool isReplUnitPath(std::string_view sourceName) {
  const auto slash = sourceName.find_last_of("/\\");
  const std::string_view file = slash == std::string_view::npos ? sourceName : sourceName.substr(slash + 1);
  if (file == "<REPL>.zv") return true;
  return file.size() > 10 && file.starts_with("<REPL-") && file.ends_with(">.zv");
}

std::string displaySourcePath(const std::string &sourceName) {
  if (sourceName.empty()) return {};
  if (isReplUnitPath(sourceName)) return "<REPL>.zv";
  if (sourceName.front() == '<') return sourceName;

  const fs::path path(sourceName);
  if (path.is_relative()) return path.lexically_normal().string();

  std::error_code error;
  const fs::path current = fs::current_path(error);
  if (error) return path.lexically_normal().string();

  const fs::path relative = lexicallyRelativeLongPathAware(path, current);
  const std::string relativeText = relative.string();
  if (relativeText.empty() || relativeText.starts_with("..")) return path.lexically_normal().string();
  return relative.lexically_normal().string();
}

fs::path lexicallyRelativeLongPathAware(const fs::path &path, const fs::path &base) {
  // No device prefixes exist on this platform: the plain lexical rule.
  return path.lexically_normal().lexically_relative(base.lexically_normal());
}

bool isEvalUnitPath(const std::filesystem::path &source) {
  static constexpr std::string_view evalUnitFileName = "zolv_eval.zv";
  static constexpr std::string_view evalUnitPrefix = "zolv_eval_";
  const std::string name = source.filename().string();
  if (name == evalUnitFileName) return true;
  return name.starts_with(evalUnitPrefix) && source.extension() == ".zv";
}

} // namespace zolv::compiler
