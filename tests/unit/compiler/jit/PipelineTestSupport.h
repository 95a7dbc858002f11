// Fixtures of the compile pipeline tests: a private tree holding a cache
// home, an installation with its standard library and an application folder,
// the settings initialised over it; sources and objects of a chosen age; and
// objects built from IR text with a manifest naming chosen dependencies.
#pragma once

#include "compiler/jit/ArtifactManifest.h"
#include "compiler/jit/CachedObjects.h"
#include "compiler/jit/CompilerCacheCheck.h"
#include "compiler/jit/ObjectArtifactStore.h"
#include "compiler/jit/ObjectEmission.h"
#include "compiler/sources/SourceManager.h"
#include "driver/Runtime.h"
#include "tests/unit/driver/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace zolv::compiler::pipeline_test {

namespace fs = std::filesystem;

// The dependency lists of a fixture object's manifest.
struct ManifestLists {
  std::vector<std::string> compile;  // B
  std::vector<std::string> jit;      // J
  std::vector<std::string> type;     // R
  std::vector<std::string> statics;  // I
  std::vector<std::string> symbol;   // E
  bool levelDependent = false;
};

// A manifest naming one symbol dependency (E) or one compile dependency (B).
inline ManifestLists symbolDependency(const fs::path &source) {
  ManifestLists lists;
  lists.symbol.push_back(source.string());
  return lists;
}
inline ManifestLists compileDependency(const fs::path &source) {
  ManifestLists lists;
  lists.compile.push_back(source.string());
  return lists;
}

class PipelineTree : public ::testing::Test {
protected:
  void SetUp() override {
    zolv::testing::clearSettingsEnvironment(environment);
    environment.set("ZOLV_CACHE_HOME", (tree / "cache").string());
    environment.set("ZOLV_HOME", (tree / "inst").string());
    library = tree.standardLibrary("inst/lib");
    app = tree.directory("app");
    const zolv::testing::ArgumentVector arguments({(tree / "inst/bin/zolvw").string()});
    Runtime::getInstance().initialize(arguments.count(), arguments.vector(), nullptr);
    resetCompilerCacheAbiCheck();
    resetInProcessCompilerCaches(true);
    // The branch is stamped before the tests put objects into it.
    ensureCompilerCacheAbi();
  }
  void TearDown() override {
    resetInProcessCompilerCaches(true);
    resetCompilerCacheAbiCheck();
  }

  // Sets the file's write time to `secondsAgo` before the test began (files
  // of equal age have equal times) and makes the process forget what it
  // knew of it.
  void age(const fs::path &path, int secondsAgo) const {
    fs::last_write_time(path, began - std::chrono::seconds(secondsAgo));
    forget(path);
  }
  static void forget(const fs::path &path) {
    SourceManager::instance().invalidatePath(path);
    ObjectArtifactStore::invalidate(path.string());
  }

  // A source file below the tree, `secondsAgo` old.
  fs::path source(const fs::path &relative, const std::string &text, int secondsAgo = 600) {
    const fs::path path = tree.file(relative, text);
    age(path, secondsAgo);
    return SourceManager::instance().canonicalPathOf(path);
  }

  // The cached object of a source, built from IR text with a manifest of
  // the given lists, `secondsAgo` old; returns its path.
  fs::path objectFor(const fs::path &sourcePath, const std::string &ir, const ManifestLists &lists,
                     int secondsAgo = 300) {
    const fs::path object = objectPathForSourcePath(sourcePath);
    fs::create_directories(object.parent_path());
    const ArtifactManifest manifest = writeArtifactManifestText(ir, sourcePath.string(), lists.compile, lists.jit,
                                                                lists.type, lists.statics, lists.symbol,
                                                                lists.levelDependent);
    compileUnitIrToObject(ir, manifest.symbolName, manifest.text, false, sourcePath.string(), object.string());
    age(object, secondsAgo);
    return object;
  }

  zolv::testing::TempTree tree;
  zolv::testing::ScopedEnvironment environment;
  fs::path library;
  fs::path app;
  const fs::file_time_type began = fs::file_time_type::clock::now();
};

} // namespace zolv::compiler::pipeline_test
