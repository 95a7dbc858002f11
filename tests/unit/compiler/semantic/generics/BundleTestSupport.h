// Helpers of the bundle cache tests: a private cache home per test, the
// units that declare generic methods and call them (in-memory sources
// parsed by the real parser), and bundle files read back.
#pragma once

#include "compiler/syntax/TreeGenerator.h"
#include "compiler/semantic/generics/GenericMethodBundleFormat.h"
#include "compiler/semantic/generics/GenericSpecialization.h"
#include "compiler/semantic/generics/GenericThreadState.h"
#include "driver/Runtime.h"
#include "tests/unit/compiler/semantic/generics/GenericsTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace zolv::compiler::test {

// A scratch directory holding a cache home of mode 0700, made the Runtime's.
class BundleCacheHome {
public:
  BundleCacheHome() {
    char pattern[] = "/tmp/zolv-bundles-XXXXXX";
    if (::mkdtemp(pattern) != nullptr) root_ = pattern;
    cache_ = root_ + "/cache";
    ::mkdir(cache_.c_str(), 0700);
    ::setenv("ZOLV_CACHE_HOME", cache_.c_str(), 1);
    std::vector<const char *> argv = {"zolvw"};
    Runtime::getInstance().initialize(static_cast<int>(argv.size()), argv.data(), nullptr);
  }
  BundleCacheHome(const BundleCacheHome &) = delete;
  BundleCacheHome &operator=(const BundleCacheHome &) = delete;
  ~BundleCacheHome() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  const std::string &root() const { return root_; }
  static std::string genericsDirectory() { return Runtime::getInstance().genericsCacheDirectory(); }
  static std::string libraryDirectory() { return Runtime::getInstance().standardLibraryCacheDirectory(); }

private:
  std::string root_;
  std::string cache_;
};

// The probes of a unit parsed below the Context of the declaring unit.
inline std::vector<std::shared_ptr<ExpressionNode>> parseCallerUnit(const std::string &path, const std::string &text,
                                                                    const std::shared_ptr<Context> &parent) {
  registerInMemorySourceText(path, text);
  TreeGenerator parser(path, tokenizerOver(text, path), parent, true);
  parser.generateTree();
  std::vector<std::shared_ptr<ExpressionNode>> probes;
  collectProbes(parser.root, probes);
  return probes;
}

// A call probe specialised as a generic method call.
inline GenericFunctionSpec specialiseProbe(const std::shared_ptr<ExpressionNode> &call, const std::string &owner,
                                           const std::string &method, bool isStatic) {
  return specializeGenericMethodCall(call->context, owner, method, call->children, call->token, isStatic, {});
}

inline std::string fileText(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void writeFileText(const std::string &path, const std::string &text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The symbols of the bundle's blocks in file order, read from the disk.
inline std::vector<std::string> blockSymbolsOnDisk(const std::string &path) {
  std::vector<std::string> symbols;
  for (const auto &block : parseGenericMethodBundle(fileText(path), path).specializations) symbols.push_back(block.symbol);
  return symbols;
}

inline std::int64_t modificationTime(const std::string &path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return -1;
  return static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
}

}  // namespace zolv::compiler::test
