// Fixture trees for the class-loader tests: a scratch directory with a
// standard library (ZOLV_HOME/lib with its marker), class-path roots and a
// private cache home, and the Runtime and class-loader state set up to use
// them. Tests run one at a time in a process (the settings are process-wide).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "compiler/context/Context.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/sources/SourcePathServices.h"
#include "driver/Runtime.h"
#include "tests/unit/compiler/sources/SourcesTestSupport.h"

namespace zolv::compiler::testing {

class LoaderFixtureTree {
public:
  LoaderFixtureTree() {
    write("home/lib/zolv/Application.zv", "package zolv\npublic class Application:\n    pass\n");
  }

  const std::filesystem::path &path() const { return scratch_.path(); }
  std::filesystem::path operator/(const std::string &relative) const { return scratch_ / relative; }
  std::string text(const std::string &relative) const { return (scratch_ / relative).string(); }
  std::string canonical(const std::string &relative) const { return canonicalSourcePath(scratch_ / relative); }
  void write(const std::string &relative, const std::string &text) const { writeFile(scratch_ / relative, text); }

  // The library root, the given roots (relative to the tree) on the class
  // path, a private cache home; every cache of the class loader emptied.
  void configure(const std::vector<std::string> &roots) const { configureAt(scratch_.path(), roots); }

  // The same for a tree another process made (home/lib, cache and the roots below it).
  static void configureAt(const std::filesystem::path &tree, const std::vector<std::string> &roots) {
    ::setenv("ZOLV_HOME", (tree / "home").c_str(), 1);
    ::setenv("ZOLV_CACHE_HOME", (tree / "cache").c_str(), 1);
    ::unsetenv("ZLASSPATH");
    ::unsetenv("ZOLVPATH");
    std::string classPath;
    for (const std::string &root : roots) {
      if (!classPath.empty()) classPath += ":";
      classPath += (tree / root).string();
    }
    std::vector<const char *> argv = {"zolvw"};
    if (!classPath.empty()) {
      argv.push_back("-zp");
      argv.push_back(classPath.c_str());
    }
    Runtime::getInstance().initialize(static_cast<int>(argv.size()), argv.data(), nullptr);
    resetLoader();
  }

  // Every per-thread cache of this thread and the process-wide caches.
  static void resetLoader() {
    ClassLoader::resetThreadCaches();
    ClassLoader::resetResolutionCaches();
    ClassLoader::resetSharedSourceMaps();
  }

  // The generics cache directory of the configured Runtime.
  std::filesystem::path genericsDirectory() const { return Runtime::getInstance().genericsCacheDirectory(); }
  std::filesystem::path libraryCacheDirectory() const {
    return Runtime::getInstance().standardLibraryCacheDirectory();
  }

private:
  ScratchDirectory scratch_;
};

// A file scope of a fresh root for a requesting source.
inline std::shared_ptr<Context> requesterContext(const std::string &sourcePath, const std::string &package,
                                                 const std::vector<std::string> &imports) {
  auto root = std::make_shared<Context>(nullptr);
  auto file = std::make_shared<Context>(root);
  file->setSourcePath(sourcePath);
  file->setPackageName(package);
  for (const std::string &imported : imports) file->addImportedPackage(imported);
  return file;
}

} // namespace zolv::compiler::testing
