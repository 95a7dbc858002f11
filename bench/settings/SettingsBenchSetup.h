// A settings object initialised over a private temporary tree, and the
// source texts the warm calls ask about.
#pragma once

#include "driver/Runtime.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace zolv::bench {

// Creates a throwaway installation, points the process at it through environment variables and
// then initialises the shared Runtime. The tree and both variables come before initialize(), so
// that it can find them.
struct SettingsFixture {
  std::filesystem::path root;
  std::vector<std::string> applicationSources;
  std::vector<std::string> librarySources;

  SettingsFixture() {
    namespace fs = std::filesystem;
    // mkdtemp overwrites the X characters in place, so it needs this writable string.
    std::string pattern = (fs::temp_directory_path() / "zolv-settings-bench-XXXXXX").string();
    root = fs::path(::mkdtemp(pattern.data()));
    fs::create_directories(root / "inst/lib/zolv");
    std::ofstream(root / "inst/lib/zolv/Application.zv") << "class Application\n";
    ::setenv("ZOLV_HOME", (root / "inst").c_str(), 1);
    ::setenv("ZOLV_CACHE_HOME", (root / "cache").c_str(), 1);
    const std::string program = (root / "prefix/bin/zolvw").string();
    const char *arguments[] = {program.c_str(), nullptr};
    compiler::Runtime::getInstance().initialize(1, arguments, nullptr);
    // These are names only; no such files are created.
    for (int index = 0; index < 64; ++index) {
      applicationSources.push_back((root / "app/pkg" / ("Unit" + std::to_string(index) + ".zv")).string());
      librarySources.push_back((root / "inst/lib/zolv/pkg" / ("Class" + std::to_string(index) + ".zv")).string());
    }
  }
  ~SettingsFixture() {
    // The error_code overload reports failure without throwing, which a destructor must not do.
    std::error_code error;
    std::filesystem::remove_all(root, error);
  }
};

} // namespace zolv::bench
