/*
 * Derives a unit's entry symbol from its path and sorts units into kinds by their names. The REPL
 * chunk and snippet tests look at the last path component; isTransientUnitPath combines the chunk
 * test with tests from other headers.
 */
#include "compiler/jit/UnitNaming.h"

#include "compiler/codegen/module/FileNode.h"
#include "compiler/base/SourcePaths.h"
#include "compiler/sources/SourceManager.h"
#include "compiler/base/SourcePaths.h"

#include <filesystem>

namespace zolv::compiler {

// The generator names the entry after the module identifier of the unit's
// canonical key; the runner must seek exactly that name, whatever the
// extension ("x.zvb" keeps its "b").
std::string entrySymbolName(const std::string &sourcePath) {
  // When canonicalPath gives an empty key, the path as given is used instead.
  const std::string key = SourceManager::instance().canonicalPath(sourcePath);
  return moduleIdentifierForFile(key.empty() ? sourcePath : key) + "_main";
}

namespace unit_naming_detail {

std::string_view lastPathComponent(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

} // namespace unit_naming_detail

bool isReplChunkPath(std::string_view path) {
  constexpr std::string_view prefix = "repl_chunk_";
  const std::string_view name = unit_naming_detail::lastPathComponent(path);
  // The name must be longer than the prefix, so a bare "repl_chunk_" without a digit is refused.
  if (name.size() <= prefix.size() || !name.starts_with(prefix)) return false;
  for (const char c : name.substr(prefix.size())) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool isSnippetUnitPath(std::string_view path) {
  const std::string_view name = unit_naming_detail::lastPathComponent(path);
  return name == "zolv_eval.zv" || name.starts_with("zolv_eval_") || name.starts_with("zolv_compile_");
}

bool isTransientUnitPath(const std::string &path) {
  if (path.empty()) return false;
  if (isReplUnitPath(path) || isReplChunkPath(path)) return true;
  const std::filesystem::path file(path);
  if (isEvalUnitPath(file)) return true;
  // Unlike isSnippetUnitPath, this also wants the extension: "zolv_compile_1.txt" passes there but
  // not here.
  return file.filename().string().starts_with("zolv_compile_") && file.extension() == ".zv";
}

} // namespace zolv::compiler
