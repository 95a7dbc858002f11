// Warm class lookups per second: classFileFor of short names from a
// requesting context, ClassLoader::sourceUnitOf of sources, and
// ClassLoader::resolveTypeName of qualified and generic names, each asked
// before on the same thread; one and eight threads.
#include <benchmark/benchmark.h>

#include "bench/class-lookup/LookupFixture.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/sources/ClassSourceLookup.h"

namespace {

using namespace zolv;

// Runs once on each benchmark thread, so each has its own context and makes its own pass over the
// names before timing starts. The list ends with a name that has no class, so one lookup in 65 is
// a miss.
void BM_ClassFileFor(benchmark::State &state) {
  const bench::LookupFixture &fixture = bench::lookupFixture();
  const auto context = fixture.requesterContext();
  for (const std::string &name : fixture.shortNames) compiler::classFileFor(name, context);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(compiler::classFileFor(fixture.shortNames[i++ % fixture.shortNames.size()], context));
  }
  // Each thread reports its own iterations and the library adds them up, so the rate is the total
  // over all threads.
  state.SetItemsProcessed(state.iterations());
}
// The range grows by a factor of eight by default, which gives runs with one and eight threads.
// Real time makes the rate reflect elapsed time, not summed CPU time.
BENCHMARK(BM_ClassFileFor)->ThreadRange(1, 8)->UseRealTime();

void BM_SourceUnitOf(benchmark::State &state) {
  const bench::LookupFixture &fixture = bench::lookupFixture();
  for (const std::string &source : fixture.sources) compiler::ClassLoader::sourceUnitOf(source);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(compiler::ClassLoader::sourceUnitOf(fixture.sources[i++ % fixture.sources.size()]));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SourceUnitOf)->ThreadRange(1, 8)->UseRealTime();

// Plain and generic names alternate in the list, so half of the lookups carry a type argument.
void BM_ResolveTypeName(benchmark::State &state) {
  const bench::LookupFixture &fixture = bench::lookupFixture();
  const auto context = fixture.requesterContext();
  for (const std::string &name : fixture.qualifiedNames) compiler::ClassLoader::resolveTypeName(name, context, nullptr);
  std::size_t i = 0;
  for (auto _ : state) {
    // Bound by reference, so no string copy is timed.
    const std::string &name = fixture.qualifiedNames[i++ % fixture.qualifiedNames.size()];
    benchmark::DoNotOptimize(compiler::ClassLoader::resolveTypeName(name, context, nullptr));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ResolveTypeName)->ThreadRange(1, 8)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
