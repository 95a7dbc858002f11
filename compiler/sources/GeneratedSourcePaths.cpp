#include "compiler/sources/GeneratedSourcePaths.h"

#include "compiler/sources/SourcePathServices.h"
#include "compiler/base/Settings.h"

#include <string>

namespace zolv::compiler {

namespace fs = std::filesystem;

namespace {

// Whether a generated source's stem could stand in the path: the stem is part
// of the text, so a text holding neither "__T_" nor "__GM_" names no
// generated source, and is told so without splitting it into a path.
bool mayNameGeneratedSource(std::string_view pathText) {
  return pathText.find("__T_") != std::string_view::npos || pathText.find("__GM_") != std::string_view::npos;
}

} // namespace

bool isGeneratedSourcePath(const fs::path &path) {
  if (path.empty() || !mayNameGeneratedSource(path.native()) || path.extension() != ".zv") return false;
  const std::string stem = path.stem().string();
  const bool generatedStem = (stem.size() >= 4 && stem.find("__T_") != std::string::npos) ||
                             (stem.size() >= 5 && stem.find("__GM_") != std::string::npos);
  if (!generatedStem) return false;
  Settings &runtime = settings();
  return isSourcePathWithinString(path, runtime.standardLibraryCacheDirectory()) ||
         isSourcePathWithinString(path, runtime.genericsCacheDirectory());
}

bool isGeneratedClassInstancePath(const fs::path &path) {
  if (!isGeneratedSourcePath(path)) return false;
  const std::string stem = path.stem().string();
  return stem.find("__T_") != std::string::npos && stem.find("__GM_") == std::string::npos;
}

bool isSharedDeclarationSource(const fs::path &path) {
  if (path.empty()) return false;
  Settings &runtime = settings();
  if (isGeneratedClassInstancePath(path) && isSourcePathWithinString(path, runtime.standardLibraryCacheDirectory())) {
    return true;
  }
  return runtime.isStandardLibrarySource(path.string());
}

bool isCacheStableSource(const fs::path &path) {
  if (path.empty()) return false;
  if (isGeneratedSourcePath(path)) return true;
  return settings().isStandardLibrarySource(path.string());
}

bool isCacheStableSource(std::string_view pathText) {
  if (pathText.empty()) return false;
  if (!mayNameGeneratedSource(pathText)) return settings().isStandardLibrarySource(std::string(pathText));
  return isCacheStableSource(fs::path(pathText));
}

} // namespace zolv::compiler
