// Assignability and member-lookup queries per second over a generated
// standard-library hierarchy of 320 classes, 16 interfaces and 64 generic
// instances. "Cold" queries meet empty per-file and root caches (a fresh
// context tree per batch; the process-wide caches warm up once and stay);
// "warm" queries repeat on one tree. Each thread has trees of its own.
#include "compiler/context/Context.h"
#include "compiler/context/ContextMutationBatch.h"
#include "tests/unit/compiler/context/ClassLoaderDouble.h"
#include "tests/unit/compiler/context/ClassLoadingDouble.h"

#include <benchmark/benchmark.h>

#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using zolv::compiler::Context;
using zolv::compiler::ContextMutationBatch;

// Times isAssignable and hasMethod over a synthetic hierarchy. Each benchmark first installs the
// class-loader tables, then builds trees with buildTree() and runs a fixed list of 256 queries.
// Cold benchmarks build a new tree for every iteration; warm ones build one, ask everything once
// untimed, then repeat. Trees are local to the benchmark function, so threads do not share them.
constexpr int ClassCount = 320;
constexpr int InterfaceCount = 16;
constexpr int InstanceCount = 64;

// The prefix "zolv.b." is seven characters long, and installClassLoaderDouble() relies on that
// when it cuts names.
std::string className(int i) { return "zolv.b.C" + std::to_string(i); }
std::string interfaceName(int i) { return "zolv.b.I" + std::to_string(i); }
std::string instanceName(int i) { return "zolv.b.Box<" + className(i) + ">"; }

void installClassLoaderDouble() {
  static std::once_flag once;
  // Benchmark threads may arrive together; call_once makes the others wait until the tables are
  // installed.
  std::call_once(once, [] {
    zolv::compiler::testing::ClassLoaderDouble tables;
    std::set<std::string> loadable;
    auto add = [&](const std::string &name) {
      // For example, zolv.b.C5 becomes /lib/zolv/b/C5.zv.
      const std::string path = "/lib/zolv/b/" + name.substr(7) + ".zv";
      tables.sourceFiles[name] = path;
      tables.sourcePackages[path] = "zolv.b";
      tables.resolve[name] = name;
      tables.instantiate[name] = name;
      loadable.insert(name);
    };
    for (int i = 0; i < ClassCount; ++i) add(className(i));
    for (int i = 0; i < InterfaceCount; ++i) add(interfaceName(i));
    add("zolv.b.Box");
    // Instances such as zolv.b.Box<zolv.b.C5> get only this entry; the source file and package
    // belong to zolv.b.Box.
    for (int i = 0; i < InstanceCount; ++i) tables.instantiate[instanceName(i)] = instanceName(i);
    zolv::compiler::testing::setClassLoaderDouble(tables);
    zolv::compiler::testing::setLoadableClasses(loadable);
  });
}

// Class i extends class (i - 1) / 2; it implements interface i % 16, which
// extends interface (i % 16) / 2; every class declares one method and field.
std::shared_ptr<Context> buildTree() {
  auto root = std::make_shared<Context>(nullptr);
  // Covers all the declarations below. It holds a raw pointer, which stays valid when the batch is
  // destroyed on return, because the returned shared_ptr already owns the context.
  ContextMutationBatch batch(root.get());
  for (int i = 0; i < InterfaceCount; ++i) {
    root->declareInterface(interfaceName(i));
    root->declareClass(interfaceName(i), "", true, false, false);
    root->registerDeclaredClass(interfaceName(i));
    // Interface 5 extends 2, which extends 1, then 0. The guard keeps interface 0 from extending
    // itself.
    if (i > 0) root->declareImplementedInterfaces(interfaceName(i), interfaceName(i / 2));
  }
  root->declareClass("zolv.b.Box", "", false, false, false);
  root->registerDeclaredClass("zolv.b.Box");
  for (int i = 0; i < ClassCount; ++i) {
    const std::string name = className(i);
    // Halving gives a binary tree whose superclass is always declared earlier. Class 319 reaches
    // the root in eight steps: 159, 79, 39, 19, 9, 4, 1, 0.
    root->declareClass(name, i == 0 ? "" : className((i - 1) / 2), false, false, false);
    root->registerDeclaredClass(name);
    root->declareImplementedInterfaces(name, interfaceName(i % InterfaceCount));
    // The method name carries the class number, so exactly one class declares each name.
    root->declareMethod(name, "m" + std::to_string(i), {"Int"}, "Int", false, false, {"x"}, {{}}, false, -1, false,
                        false, false, 0, {}, false, -1, {}, nullptr);
    root->declareField(name, "f" + std::to_string(i), "Int", false, false, 0, false);
  }
  return root;
}

// A fixed mix of pairs: subclass, interface, generic instance, numeric.
const std::vector<std::pair<std::string, std::string>> &assignabilityPairs() {
  static const auto pairs = [] {
    std::vector<std::pair<std::string, std::string>> out;
    for (int i = 0; i < 256; ++i) {
      // Yields 160 to 319, exactly the classes without subclasses, since class 159 is the last
      // with a child (319). For i = 1 it is 312.
      const int leaf = ClassCount - 1 - (i * 7) % 160;
      switch (i % 4) {
      // Gives both answers: C0 is an ancestor of C319 (i = 0), but C4 is not one of C291 (i = 4).
      case 0: out.emplace_back(className(i % 32), className(leaf)); break;
      case 1: out.emplace_back(interfaceName(i % InterfaceCount), className(leaf)); break;
      // The two instances always differ, as in Box<C2> and Box<C3> for i = 2.
      case 2: out.emplace_back(instanceName(i % InstanceCount), instanceName((i + 1) % InstanceCount)); break;
      // Alternates: i = 3 asks Long from Int, i = 7 asks Box from Box<C7>.
      default: out.emplace_back(i % 8 == 3 ? "Long" : "zolv.b.Box", i % 8 == 3 ? "Int" : instanceName(i % 64)); break;
      }
    }
    return out;
  }();
  return pairs;
}

std::vector<std::pair<std::string, std::string>> memberQueries() {
  std::vector<std::pair<std::string, std::string>> out;
  // Mixes hits and misses: C319 has m0 through the root, while no ancestor of C317 declares m2.
  // The pair of remainders first repeats after 320 steps, so all 256 queries differ.
  for (int i = 0; i < 256; ++i) out.emplace_back(className(ClassCount - 1 - i % 64), "m" + std::to_string(i % 40));
  return out;
}

void BM_AssignabilityCold(benchmark::State &state) {
  installClassLoaderDouble();
  const auto &pairs = assignabilityPairs();
  for (auto _ : state) {
    // Building the tree is kept off the clock, yet each iteration still starts with that tree's
    // caches unused.
    state.PauseTiming();
    auto root = buildTree();
    state.ResumeTiming();
    for (const auto &[target, source] : pairs) benchmark::DoNotOptimize(root->isAssignable(target, source));
  }
  // Counts queries rather than iterations, so the reported rate is queries per second.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(pairs.size()));
}

void BM_AssignabilityWarm(benchmark::State &state) {
  installClassLoaderDouble();
  const auto &pairs = assignabilityPairs();
  auto root = buildTree();
  for (const auto &[target, source] : pairs) root->isAssignable(target, source);
  for (auto _ : state)
    for (const auto &[target, source] : pairs) benchmark::DoNotOptimize(root->isAssignable(target, source));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(pairs.size()));
}

void BM_MemberLookupCold(benchmark::State &state) {
  installClassLoaderDouble();
  const auto queries = memberQueries();
  for (auto _ : state) {
    state.PauseTiming();
    auto root = buildTree();
    state.ResumeTiming();
    for (const auto &[type, method] : queries) benchmark::DoNotOptimize(root->hasMethod(type, method));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(queries.size()));
}

void BM_MemberLookupWarm(benchmark::State &state) {
  installClassLoaderDouble();
  const auto queries = memberQueries();
  auto root = buildTree();
  for (const auto &[type, method] : queries) root->hasMethod(type, method);
  for (auto _ : state)
    for (const auto &[type, method] : queries) benchmark::DoNotOptimize(root->hasMethod(type, method));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(queries.size()));
}

// Real time bases the rates on elapsed time rather than CPU time, which matters when eight threads
// run at once.
BENCHMARK(BM_AssignabilityCold)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_AssignabilityWarm)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_MemberLookupCold)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_MemberLookupWarm)->Threads(1)->Threads(8)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
