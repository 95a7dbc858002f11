// Per-call cost of the settings' warm paths: answers from the calling
// thread's records, without locks or system calls.
#include "SettingsBenchSetup.h"

#include <benchmark/benchmark.h>

namespace {

using zolv::compiler::Runtime;

// Times repeated Runtime queries against one shared fixture. Every benchmark reaches fixture()
// before it uses the Runtime, because building the fixture is what initialises that process-wide
// object. The instance is a function-local static: benchmark threads that arrive together wait for
// a single construction, and its tree is removed at process exit.
zolv::bench::SettingsFixture &fixture() {
  static zolv::bench::SettingsFixture instance;
  return instance;
}

void objectPathForSource(benchmark::State &state, const std::vector<std::string> &sources) {
  Runtime &runtime = Runtime::getInstance();
  // Each benchmark thread runs this pass itself before its timed loop, so first-call work, whether
  // per thread or shared, stays out of the result.
  for (const std::string &source : sources) runtime.objectPathForSource(source);
  std::size_t index = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(runtime.objectPathForSource(sources[index]));
    index = (index + 1) % sources.size();
  }
}

void BM_ObjectPathForApplicationSource(benchmark::State &state) {
  objectPathForSource(state, fixture().applicationSources);
}
BENCHMARK(BM_ObjectPathForApplicationSource)->ThreadRange(1, 8);

void BM_ObjectPathForLibrarySource(benchmark::State &state) {
  objectPathForSource(state, fixture().librarySources);
}
BENCHMARK(BM_ObjectPathForLibrarySource)->ThreadRange(1, 8);

void BM_IsStandardLibrarySource(benchmark::State &state) {
  const auto &sources = fixture().librarySources;
  Runtime &runtime = Runtime::getInstance();
  std::size_t index = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(runtime.isStandardLibrarySource(sources[index]));
    index = (index + 1) % sources.size();
  }
}
BENCHMARK(BM_IsStandardLibrarySource)->ThreadRange(1, 8);

template <const std::string &(Runtime::*Getter)()> void derivedPath(benchmark::State &state) {
  // Called only for its effect: the Runtime must be initialised before a getter is asked for a
  // path.
  fixture();
  Runtime &runtime = Runtime::getInstance();
  // Taking data() hands over a pointer, so no string copy enters the timing.
  for (auto _ : state) benchmark::DoNotOptimize((runtime.*Getter)().data());
}
BENCHMARK(derivedPath<&Runtime::versionCacheRoot>)->Name("BM_VersionCacheRoot")->ThreadRange(1, 8);
BENCHMARK(derivedPath<&Runtime::applicationCacheDirectory>)->Name("BM_ApplicationCacheDirectory");
BENCHMARK(derivedPath<&Runtime::genericsCacheDirectory>)->Name("BM_GenericsCacheDirectory");
BENCHMARK(derivedPath<&Runtime::standardLibraryCacheDirectory>)
    ->Name("BM_StandardLibraryCacheDirectory")
    ->ThreadRange(1, 8);

} // namespace

BENCHMARK_MAIN();
