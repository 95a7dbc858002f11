// Costs of the runtime's object model as compiled code meets it: allocation,
// field access, boxing, type lookup and interning. The benchmarks without
// "Threaded" run first, while the runtime takes no object lock; the threaded
// ones mark runtime threads started, so every field access takes the lock.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/GcFront.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/core/objects/RuntimeThreads.h"
#include "runtime/core/objects/TypeRegistry.h"
#include "runtime/core/reflection/ReflectionNatives.h"

namespace {

using namespace zolv::runtime;

// Registers the benchmark's worker threads with the collector.
struct BenchThread {
  // The library runs thread 0 on the thread that called it, which is main's and has already
  // initialised the collector. Only the extra threads of a threaded run need to register.
  explicit BenchThread(const benchmark::State &state) : registered(state.thread_index() != 0) {
    if (registered) Zolv_gcRegisterCurrentThread();
  }
  // Undoes only what the constructor did, when the benchmark function returns and before its
  // worker thread ends.
  ~BenchThread() {
    if (registered) Zolv_gcUnregisterCurrentThread();
  }
  bool registered;
};

// The library calls a benchmark function several times while it looks for a good iteration count,
// so the flag keeps the registration to one pass.
void registerTypes() {
  static bool done = false;
  if (done) return;
  done = true;
  Reflection_beginRegistrationBatch();
  // The 200 types fill the registry, so a lookup of bench.T42 has to find one name among many.
  for (int i = 0; i < 200; ++i)
    Reflection_registerType(("bench.T" + std::to_string(i)).c_str(), nullptr, 0, nullptr);
  Reflection_registerType("bench.Plain", nullptr, 0, nullptr);
  Reflection_endRegistrationBatch();
}

void AllocPlain(benchmark::State &state) {
  BenchThread thread(state);
  for (auto _ : state) benchmark::DoNotOptimize(Zolv_allocObject("bench.Plain"));
}

void AllocWithTwoFields(benchmark::State &state) {
  BenchThread thread(state);
  for (auto _ : state) {
    void *object = Zolv_allocObject("bench.Plain");
    Zolv_setField_i64(object, "x", 1);
    // The object points to itself, so the pointer write needs no second allocation.
    Zolv_setField_ptr(object, "next", object);
    benchmark::DoNotOptimize(object);
  }
}

// The first write of an object's first field: the field map and its node.
void FirstFieldWrite(benchmark::State &state) {
  BenchThread thread(state);
  std::vector<void *> objects(4096);
  // Starting at the end makes the first iteration fill the batch.
  std::size_t next = objects.size();
  for (auto _ : state) {
    // Every 4,096 iterations the objects are replaced with the clock paused, so each timed write
    // meets an object without fields and no allocation is timed.
    if (next == objects.size()) {
      state.PauseTiming();
      for (void *&object : objects) object = Zolv_allocObject("bench.Plain");
      next = 0;
      state.ResumeTiming();
    }
    Zolv_setField_i64(objects[next++], "x", 1);
  }
}

void AllocSynchronisedMap(benchmark::State &state) {
  BenchThread thread(state);
  for (auto _ : state) benchmark::DoNotOptimize(Zolv_allocObject("HashMapSync"));
}

void FieldReadHit(benchmark::State &state) {
  BenchThread thread(state);
  void *object = Zolv_allocObject("bench.Plain");
  // The field exists before the loop starts, so no read meets a missing name.
  Zolv_setField_i64(object, "count", 7);
  for (auto _ : state) benchmark::DoNotOptimize(Zolv_getField_i64(object, "count"));
}

void FieldWriteHit(benchmark::State &state) {
  BenchThread thread(state);
  void *object = Zolv_allocObject("bench.Plain");
  std::int64_t value = 0;
  // Only the first write creates the field; the later ones replace its value, with a different
  // number each time.
  for (auto _ : state) Zolv_setField_i64(object, "count", ++value);
}

// Twenty fields read in turn: the two-entry recent cache misses every time.
void FieldReadMissOfTwenty(benchmark::State &state) {
  BenchThread thread(state);
  void *object = Zolv_allocObject("bench.Plain");
  std::vector<std::string> names;
  for (int i = 0; i < 20; ++i) {
    // The names are built beforehand, so the loop doesn't time the making of strings.
    names.push_back("field" + std::to_string(i));
    Zolv_setField_i64(object, names.back().c_str(), i);
  }
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Zolv_getField_i64(object, names[next].c_str()));
    // Counts 0 to 19 and starts again. A field comes up again only after the nineteen others.
    next = next == 19 ? 0 : next + 1;
  }
}

void BoxSharedInt(benchmark::State &state) {
  BenchThread thread(state);
  std::int64_t value = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Zolv_boxInt(value));
    // The mask wraps 4095 + 1 back to 0, so the loop stays within 0 to 4095.
    value = (value + 1) & 4095;
  }
}

void BoxLargeInt(benchmark::State &state) {
  BenchThread thread(state);
  // Starts above a million and only rises, so it stays far from the range BoxSharedInt uses and no
  // value comes twice.
  std::int64_t value = 1 << 20;
  for (auto _ : state) benchmark::DoNotOptimize(Zolv_boxInt(++value));
}

void BoxDouble(benchmark::State &state) {
  BenchThread thread(state);
  double value = 0.5;
  for (auto _ : state) benchmark::DoNotOptimize(Zolv_boxDouble(value += 1.0));
}

void FindRuntimeTypeWarm(benchmark::State &state) {
  BenchThread thread(state);
  registerTypes();
  const std::string name = "bench.T42";
  for (auto _ : state) {
    // The lock is held for one lookup and released at the end of each iteration, so its cost is
    // part of the figure.
    RegistryLock lock;
    benchmark::DoNotOptimize(findRuntimeType(name));
  }
}

void TypeIdForName(benchmark::State &state) {
  BenchThread thread(state);
  registerTypes();
  for (auto _ : state) benchmark::DoNotOptimize(typeIdForName("bench.T42"));
}

void InternWarm(benchmark::State &state) {
  BenchThread thread(state);
  // The text stays the same, so after the first call the name is already interned and the loop
  // times finding it.
  const std::string text = "zolv.collections.ArrayList";
  for (auto _ : state) benchmark::DoNotOptimize(internName(text));
}

// A switch rather than a measurement: the call marks threads as started, and the empty loop is
// there because the library expects each benchmark to run its iterations.
void StartThreads(benchmark::State &state) {
  markRuntimeThreadsStarted();
  for (auto _ : state) {
  }
}

// The suffix is joined to each name as a neighbouring string literal, so "/Threaded" gives
// AllocPlain/Threaded. The last line has no semicolon, as each use supplies it.
#define ZOLV_BENCH_ALL(suffix, threads)                                                                                 \
  BENCHMARK(AllocPlain)->Name("AllocPlain" suffix)->Threads(threads);                                                 \
  BENCHMARK(AllocWithTwoFields)->Name("AllocWithTwoFields" suffix)->Threads(threads);                                 \
  BENCHMARK(FirstFieldWrite)->Name("FirstFieldWrite" suffix)->Threads(threads);                                       \
  BENCHMARK(AllocSynchronisedMap)->Name("AllocSynchronisedMap" suffix)->Threads(threads);                             \
  BENCHMARK(FieldReadHit)->Name("FieldReadHit" suffix)->Threads(threads);                                             \
  BENCHMARK(FieldWriteHit)->Name("FieldWriteHit" suffix)->Threads(threads);                                           \
  BENCHMARK(FieldReadMissOfTwenty)->Name("FieldReadMissOfTwenty" suffix)->Threads(threads);                           \
  BENCHMARK(BoxSharedInt)->Name("BoxSharedInt" suffix)->Threads(threads);                                             \
  BENCHMARK(BoxLargeInt)->Name("BoxLargeInt" suffix)->Threads(threads);                                               \
  BENCHMARK(BoxDouble)->Name("BoxDouble" suffix)->Threads(threads);                                                   \
  BENCHMARK(FindRuntimeTypeWarm)->Name("FindRuntimeTypeWarm" suffix)->Threads(threads);                               \
  BENCHMARK(TypeIdForName)->Name("TypeIdForName" suffix)->Threads(threads);                                           \
  BENCHMARK(InternWarm)->Name("InternWarm" suffix)->Threads(threads)

ZOLV_BENCH_ALL("", 1);
// The library runs benchmarks in the order they are registered, so this line divides the runs
// without the lock from those with it and must stay between them. A filter that leaves out
// StartThreads also leaves the mark unset for the threaded ones.
BENCHMARK(StartThreads)->Iterations(1);
ZOLV_BENCH_ALL("/Threaded", 1);
// The same names as the line above; the library adds the thread count to tell them apart.
ZOLV_BENCH_ALL("/Threaded", 8);
#undef ZOLV_BENCH_ALL

} // namespace

int main(int argc, char **argv) {
  // Has to come before the benchmarks run, since they allocate runtime objects on this thread.
  Zolv_gcInitialize();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
