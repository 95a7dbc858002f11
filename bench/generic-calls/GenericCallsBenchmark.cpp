// Bundle cache costs on a private cache home: taking and releasing an
// uncontended bundle lock (outermost and nested), and extending a bundle of
// N blocks by one block under its lock (the fresh read, the new text and its
// atomic publication).
#include "compiler/semantic/generics/GenericMethodBundles.h"
#include "compiler/semantic/generics/GenericMethodCacheLock.h"
#include "driver/Runtime.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace zolv::compiler;

// A cache home of mode 0700 below /tmp, removed at exit.
struct BenchCacheHome {
  BenchCacheHome() {
    char pattern[] = "/tmp/zolv-bench-bundles-XXXXXX";
    if (::mkdtemp(pattern) != nullptr) root = pattern;
    const std::string cache = root + "/cache";
    ::mkdir(cache.c_str(), 0700);
    ::setenv("ZOLV_CACHE_HOME", cache.c_str(), 1);
    std::vector<const char *> argv = {"zolvw"};
    Runtime::getInstance().initialize(static_cast<int>(argv.size()), argv.data(), nullptr);
  }
  ~BenchCacheHome() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  std::string root;
};

BenchCacheHome &home() {
  static BenchCacheHome instance;
  return instance;
}

void BM_UncontendedOutermostLock(benchmark::State &state) {
  const std::string path = home().root + "/app/Box__GM_1.zv";
  for (auto _ : state) {
    GenericMethodCacheLock lock(path);
    benchmark::DoNotOptimize(&lock);
  }
}
BENCHMARK(BM_UncontendedOutermostLock);

void BM_UncontendedNestedLock(benchmark::State &state) {
  const std::string path = home().root + "/app/Box__GM_1.zv";
  GenericMethodCacheLock outer(path);
  for (auto _ : state) {
    GenericMethodCacheLock lock(path);
    benchmark::DoNotOptimize(&lock);
  }
}
BENCHMARK(BM_UncontendedNestedLock);

std::vector<SpecializedGenericMethod> benchBlocks(std::size_t count) {
  std::vector<SpecializedGenericMethod> records(count);
  for (std::size_t i = 0; i < count; ++i) {
    records[i].declaration.name = "method" + std::to_string(i);
    records[i].spec.symbolName = "__zolv_m_app_Box_method" + std::to_string(i) + "__T_0123456789abcdef";
    records[i].spec.parameterTypes = {"Int"};
    records[i].spec.returnType = "Int";
  }
  return records;
}

// Every iteration extends the bundle of N blocks by its (N+1)th and takes it
// back, so each publication changes the file.
void BM_BundleExtensionUnderLock(benchmark::State &state) {
  const auto blocks = static_cast<std::size_t>(state.range(0));
  const std::string path = home().root + "/app/Box__GM_ext" + std::to_string(blocks) + ".zv";
  const std::vector<SpecializedGenericMethod> all = benchBlocks(blocks + 1);
  const std::vector<SpecializedGenericMethod> fewer(all.begin(), all.end() - 1);
  rewriteGenericMethodBundle(path, "app.Box", {"Int"}, {"Int"}, fewer);
  bool grow = true;
  for (auto _ : state) {
    GenericMethodCacheLock lock(path);
    rewriteGenericMethodBundle(path, "app.Box", {"Int"}, {"Int"}, grow ? all : fewer);
    grow = !grow;
  }
}
BENCHMARK(BM_BundleExtensionUnderLock)->Arg(1)->Arg(16)->Arg(128);

}  // namespace

BENCHMARK_MAIN();
