#include "compiler/base/SourcePaths.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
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

  // Kept as text as long as it can be: a path is taken apart into its
  // elements when it is made.
  if (sourceName.front() != '/') return lexicallyNormalText(sourceName);
  const fs::path path(sourceName);

  std::error_code error;
  const fs::path current = fs::current_path(error);
  if (error) return lexicallyNormalText(sourceName);

  const fs::path relative = lexicallyRelativeLongPathAware(path, current);
  const std::string relativeText = relative.string();
  if (relativeText.empty() || relativeText.starts_with("..")) return lexicallyNormalText(sourceName);
  return lexicallyNormal(relative).string();
}

fs::path lexicallyRelativeLongPathAware(const fs::path &path, const fs::path &base) {
  // No device prefixes exist on this platform: the plain lexical rule, as
  // path::lexically_relative gives it, in time linear in the paths' lengths
  // (the library's own appends the result element by element).
  const fs::path from = lexicallyNormal(path);
  const fs::path to = lexicallyNormal(base);
  if (from.native() == "//" || to.native() == "//") return from.lexically_relative(to);  // the library's own reading
  if (from.root_name() != to.root_name() || from.is_absolute() != to.is_absolute() ||
      (!from.has_root_directory() && to.has_root_directory())) {
    return {};
  }
  auto [left, right] = std::mismatch(from.begin(), from.end(), to.begin(), to.end(),
                                     [](const fs::path &a, const fs::path &b) { return a.native() == b.native(); });
  if (left == from.end() && right == to.end()) return ".";
  // One ".." for every name of the base past the common part.
  std::ptrdiff_t steps = 0;
  for (; right != to.end(); ++right) {
    const std::string &name = right->native();
    if (name == "..") {
      --steps;
    } else if (!name.empty() && name != ".") {
      ++steps;
    }
  }
  if (steps < 0) return {};
  if (steps == 0 && (left == from.end() || left->empty())) return ".";
  std::string relative;
  for (std::ptrdiff_t step = 0; step < steps; ++step) relative += step == 0 ? ".." : "/..";
  for (; left != from.end(); ++left) {
    if (!relative.empty() && relative.back() != '/') relative += '/';
    relative += left->native();
  }
  return fs::path(std::move(relative));
}

std::string lexicallyNormalText(std::string_view text) {
  if (text.empty()) return {};
  if (text == "//") return std::string(text);  // the library keeps a lone double separator as it stands
  // The names are kept in the result as they come, so that no list of them
  // is made: a ".." removes the name before it unless that is ".." too, and
  // is dropped right after the root.
  const bool rooted = text.front() == '/';
  std::string normal = rooted ? "/" : "";
  normal.reserve(text.size() + 1);
  const std::size_t root = normal.size();
  const auto lastNameStart = [&] {
    const std::size_t slash = normal.rfind('/');
    return slash == std::string::npos || slash < root ? root : slash + 1;
  };
  bool trailingSeparator = false;  // a removed "." or "name/.." leaves its separator
  std::size_t position = 0;
  while (position < text.size()) {
    if (text[position] == '/') {
      ++position;
      continue;
    }
    std::size_t end = text.find('/', position);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view name = text.substr(position, end - position);
    position = end;
    if (name == ".") {
      trailingSeparator = true;
      continue;
    }
    const bool hasNames = normal.size() > root;
    if (name == ".." && hasNames && std::string_view(normal).substr(lastNameStart()) != "..") {
      const std::size_t start = lastNameStart();
      normal.resize(start > root ? start - 1 : root);
      trailingSeparator = true;
      continue;
    }
    if (name == ".." && rooted && !hasNames) continue;
    if (hasNames) normal += '/';
    normal += name;
    trailingSeparator = false;
  }
  if (text.back() == '/') trailingSeparator = true;

  // A final ".." keeps no separator after it.
  const bool hasNames = normal.size() > root;
  if (trailingSeparator && hasNames && std::string_view(normal).substr(lastNameStart()) != "..") normal += '/';
  if (normal.empty()) normal = ".";
  return normal;
}

fs::path lexicallyNormal(const fs::path &path) { return fs::path(lexicallyNormalText(path.native())); }

bool isPlainAbsolutePath(std::string_view path) {
  if (path.size() < 2 || path.front() != '/') return false;
  std::size_t start = 1;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view element = path.substr(start, end - start);
    if (element.empty() || element == "." || element == "..") return false;
    start = end + 1;
  }
  return true;
}

bool isEvalUnitPath(const std::filesystem::path &source) {
  static constexpr std::string_view evalUnitFileName = "zolv_eval.zv";
  static constexpr std::string_view evalUnitPrefix = "zolv_eval_";
  const std::string name = source.filename().string();
  if (name == evalUnitFileName) return true;
  return name.starts_with(evalUnitPrefix) && source.extension() == ".zv";
}

} // namespace zolv::compiler
