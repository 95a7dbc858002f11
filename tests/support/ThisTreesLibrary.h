// The process settings of tests that load classes through the real class
// loader: the standard library is the given lib/ directory of this source
// tree, the cache home a private temporary one. Made once per process,
// before the first load.
#pragma once

#include "driver/Runtime.h"
#include "tests/unit/driver/SettingsTestSupport.h"

#include <filesystem>

namespace zolv::testing {

inline void useThisTreesLibrary(const std::filesystem::path &libraryDirectory) {
  static TempTree cache;
  static ScopedEnvironment environment;
  static const bool ready = [&] {
    clearSettingsEnvironment(environment);
    environment.set("HOME", (cache / "home").string());
    environment.set("ZOLV_CACHE_HOME", (cache / "cache").string());
    environment.set("ZOLV_HOME", libraryDirectory.parent_path().string());
    const ArgumentVector arguments({(cache / "bin" / "zolvw").string()});
    zolv::compiler::Runtime::getInstance().initialize(arguments.count(), arguments.vector(), nullptr);
    return true;
  }();
  (void)ready;
}

} // namespace zolv::testing
