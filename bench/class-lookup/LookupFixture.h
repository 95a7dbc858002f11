// A class-path tree for the lookup benchmarks, created once per process in
// the temporary directory, with the Runtime set up to use it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "compiler/context/Context.h"
#include "driver/Runtime.h"

namespace zolv::bench {

struct LookupFixture {
  std::filesystem::path root;
  std::vector<std::string> shortNames;      // found through the requester's package and imports
  std::vector<std::string> qualifiedNames;  // package.Class and generic applications
  std::vector<std::string> sources;         // source paths
  std::string requester;

  // A fresh file scope of the requester (package p1, importing p2 and p3).
  std::shared_ptr<compiler::Context> requesterContext() const {
    auto rootContext = std::make_shared<compiler::Context>(nullptr);
    auto file = std::make_shared<compiler::Context>(rootContext);
    file->setSourcePath(requester);
    file->setPackageName("p1");
    file->addImportedPackage("p2");
    file->addImportedPackage("p3");
    return file;
  }
};

inline const LookupFixture &lookupFixture() {
  static const LookupFixture fixture = [] {
    LookupFixture f;
    f.root = std::filesystem::temp_directory_path() / ("zolv-lookup-bench-" + std::to_string(::getpid()));
    auto write = [&](const std::string &relative, const std::string &text) {
      const std::filesystem::path path = f.root / relative;
      std::filesystem::create_directories(path.parent_path());
      std::ofstream(path) << text;
    };
    write("home/lib/zolv/Application.zv", "package zolv\npublic class Application:\n    pass\n");
    for (int i = 0; i < 64; ++i) {
      const std::string package = "p" + std::to_string(1 + i % 3);
      const std::string name = "Class" + std::to_string(i);
      write("src/" + package + "/" + name + ".zv",
            "package " + package + "\nimport p2\npublic class " + name + ":\n    pass\n");
      f.shortNames.push_back(name);
      f.qualifiedNames.push_back(package + "." + name);
      f.qualifiedNames.push_back(package + "." + name + "<Int>");
      f.sources.push_back((f.root / ("src/" + package + "/" + name + ".zv")).string());
    }
    f.shortNames.push_back("Missing");
    f.requester = (f.root / "src/p1/Class0.zv").string();
    ::setenv("ZOLV_HOME", (f.root / "home").c_str(), 1);
    ::setenv("ZOLV_CACHE_HOME", (f.root / "cache").c_str(), 1);
    const std::string classPath = (f.root / "src").string();
    const char *argv[] = {"zolvw", "-zp", classPath.c_str()};
    compiler::Runtime::getInstance().initialize(3, argv, nullptr);
    return f;
  }();
  return fixture;
}

} // namespace zolv::bench
