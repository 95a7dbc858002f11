// Costs of the runtime's frames, errors and value services as compiled code
// meets them.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "runtime/core/frames/CallFrames.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/CollectionStorages.h"
#include "runtime/core/objects/GcFront.h"
#include "runtime/core/objects/MapKeyValue.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/reflection/ReflectionNatives.h"
#include "runtime/core/values/InstanceTests.h"
#include "runtime/core/values/StructuralHash.h"
#include "runtime/core/values/ValueDisplay.h"
#include "runtime/core/values/ValueEquality.h"

namespace {

using namespace zolv::runtime;

constexpr int kElements = 10000;

// A list of boxed Ints and a hashed map of text keys to boxed Ints, built
// straight into their storages; static, so the collector sees them.
void *benchList(int salt) {
  // The salt, 0 or 1, picks one of two lists with equal contents. Being separate objects, they
  // make the equality benchmark compare elements instead of one object with itself.
  static void *lists[2];
  if (lists[salt] == nullptr) {
    lists[salt] = Zolv_allocObject("ArrayList");
    for (int i = 0; i < kElements; ++i) listStorageOf(lists[salt])->pushBack(Zolv_boxInt(i));
  }
  return lists[salt];
}

void *benchMap(int salt) {
  static void *maps[2];
  if (maps[salt] == nullptr) {
    maps[salt] = Zolv_allocObject("HashMap");
    MapStorage *storage = mapStorageOf(maps[salt]);
    for (int i = 0; i < kElements; ++i) {
      void *key = newRuntimeString("key" + std::to_string(i));
      // The entry is filed under the key's comparable form, while MapEntry keeps the key object
      // itself beside the boxed value.
      storage->hashedEntries.tryEmplace(toMapKeyValue(key), MapEntry{key, Zolv_boxInt(i)});
    }
  }
  return maps[salt];
}

void EnterExitWithPendingTest(benchmark::State &state) {
  // The address is fetched once and the flag is read in every iteration, the way a caller tests
  // for an error after a call.
  std::int32_t *pending = Zolv_pendingErrorFlagAddress();
  std::int64_t line = 0;
  for (auto _ : state) {
    // A result of 0 means the call was not entered, so only a successful enter is paired with an
    // exit.
    if (Zolv_enterCall("f", "/bench/F.zv", ++line, 1) != 0) {
      Zolv_updateCurrentCallSite(nullptr, line, 2);
      Zolv_exitCall();
    }
    benchmark::DoNotOptimize(*pending);
  }
}

void RaiseAndClearWithTenFrames(benchmark::State &state) {
  // The frames are pushed outside the loop, so every raise meets the same stack of ten. They are
  // popped afterwards, so later benchmarks start at the old depth.
  for (int i = 0; i < 10; ++i) Zolv_enterCall("frame", "/bench/Frames.zv", i + 1, 1);
  for (auto _ : state) {
    Zolv_raise("ValueException", "bench");
    // Clearing in the same iteration means each raise starts with no error pending.
    Zolv_clearLastErrorState();
  }
  for (int i = 0; i < 10; ++i) Zolv_exitCall();
}

void DeepEqualsLists(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(Zolv_deepEquals(benchList(0), benchList(1)));
}

void DeepEqualsMaps(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(Zolv_deepEquals(benchMap(0), benchMap(1)));
}

void HashList(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(zolv_Object_hash(benchList(0)));
}

void HashMap(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(zolv_Object_hash(benchMap(0)));
}

void IsInstanceOfWarm(benchmark::State &state) {
  Reflection_registerType("bench.Base", nullptr, 0, nullptr);
  // The derived type names its base, so the test below has to get from bench.Derived to bench.Base
  // instead of matching the value's own type.
  Reflection_registerType("bench.Derived", nullptr, 0, "bench.Base");
  void *value = Zolv_allocObject("bench.Derived");
  for (auto _ : state) benchmark::DoNotOptimize(Zolv_isInstanceOf(value, "bench.Base"));
}

// Each print writes one text and flushes (to /dev/null here).
void PrintThroughput(benchmark::State &state) {
  // Empties the buffer while descriptor 1 is still the real output; otherwise earlier report lines
  // would end up in /dev/null.
  std::fflush(stdout);
  const int saved = ::dup(1);
  const int sink = ::open("/dev/null", O_WRONLY);
  ::dup2(sink, 1);
  const char *text = Zolv_stringDuplicate("a line of output\n");
  for (auto _ : state) Zolv_printText(text);
  // Flushes before descriptor 1 is restored, so no leftover benchmark text reaches the real
  // output.
  std::fflush(stdout);
  ::dup2(saved, 1);
  ::close(saved);
  ::close(sink);
  // 17 is the length of the text with its newline.
  state.SetBytesProcessed(state.iterations() * 17);
}

BENCHMARK(EnterExitWithPendingTest);
BENCHMARK(RaiseAndClearWithTenFrames);
// These four walk 10,000 elements per iteration, so they are reported in microseconds.
BENCHMARK(DeepEqualsLists)->Unit(benchmark::kMicrosecond);
BENCHMARK(DeepEqualsMaps)->Unit(benchmark::kMicrosecond);
BENCHMARK(HashList)->Unit(benchmark::kMicrosecond);
BENCHMARK(HashMap)->Unit(benchmark::kMicrosecond);
BENCHMARK(IsInstanceOfWarm);
BENCHMARK(PrintThroughput);

} // namespace

int main(int argc, char **argv) {
  // The collector must be ready before the benchmarks allocate their first objects.
  Zolv_gcInitialize();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
