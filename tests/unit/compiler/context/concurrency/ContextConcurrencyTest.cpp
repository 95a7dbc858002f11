// Many threads building their own context trees at once: each registers the
// declarations of many classes into roots of its own, replays one shared,
// read-only declaration context, and reads and stores the process-wide caches
// that every tree shares. Run under ThreadSanitizer (label "tsan").
#include "compiler/context/Context.h"
#include "compiler/context/ContextMutationBatch.h"
#include "compiler/context/ProcessWideCaches.h"
#include "compiler/context/ThreadTypeQueryCaches.h"
#include "tests/unit/compiler/context/ClassLoaderDouble.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace zolv::compiler {
namespace {

constexpr int ThreadCount = 8;
constexpr int RootsPerThread = 4;
constexpr int ClassesPerRoot = 60;

thread_local int threadClears = 0;
void countClear() { ++threadClears; }

// A standard-library-like declaration context, built once and then only read.
std::shared_ptr<Context> buildSharedLibrary() {
  auto library = std::make_shared<Context>(nullptr);
  ContextMutationBatch batch(library.get());
  library->setSourcePath("/lib/zolv/collections/List.zv");
  for (int i = 0; i < 40; ++i) {
    const std::string name = "zolv.collections.C" + std::to_string(i);
    library->setRegisteredPackageOfType(name, "zolv.collections");
    library->declareClass(name, i == 0 ? "" : "zolv.collections.C" + std::to_string(i - 1), false, false, false);
    library->registerDeclaredClass(name);
    library->declareMethod(name, "size", {}, "Int", false, false, {}, {}, false, -1, false, false, false, 0, {},
                           false, -1, {}, nullptr);
    library->declareField(name, "count", "Int", false, false, 0, false);
  }
  Context::addFileImport(library.get(), "/lib/zolv/collections/List.zv", "C0", "zolv.collections.C0");
  return library;
}

// One thread's work: several independent roots, each a small program.
void compileUnits(int thread, const Context &library, std::atomic<int> &failures) {
  installThreadTypeQueryCacheClearer(&countClear);
  for (int unit = 0; unit < RootsPerThread; ++unit) {
    auto root = std::make_shared<Context>(nullptr);
    root->importDeclarations(library);
    auto file = std::make_shared<Context>(root);
    const std::string package = "app" + std::to_string(thread) + "_" + std::to_string(unit);
    file->setSourcePath("/src/" + package + "/Main.zv");
    file->setPackageName(package);
    file->setFileScope(true);
    {
      ContextMutationBatch batch(file.get());
      for (int i = 0; i < ClassesPerRoot; ++i) {
        const std::string name = package + ".K" + std::to_string(i);
        file->setRegisteredPackageOfType(name, package);
        file->declareClass(name, i == 0 ? "zolv.collections.C3" : package + ".K" + std::to_string(i - 1), false,
                           i % 7 == 0, false);
        file->registerDeclaredClass(name);
        file->declareImplementedInterfaces(name, "zolv.collections.C1");
        file->declareMethod(name, "run", {"Int"}, "Int", false, false, {"x"}, {}, false, -1, false, false, false, 0,
                            {}, false, -1, {}, file);
        file->declareMethod(name, "run", {"String"}, "Int", false, false, {"s"}, {}, false, -1, false, false, false,
                            0, {}, false, -1, {}, file);
        file->declareField(name, "value", "Int", false, false, 0, false);
        file->declareConstructor(name, {"Int"}, {"v"}, {}, false, -1, {}, false, -1, 0, {}, file);
        // Queries inside the batch observe the revision.
        if (file->packageOfType(name) != package) ++failures;
        if (file->constructorOverloads(name).size() != 1) ++failures;
      }
    }
    auto body = std::make_shared<Context>(file);
    body->markFunctionScope();
    body->declareParameter("p", "(Int) -> Int");
    if (body->typeAndAncestors(package + ".K5").size() != 11) ++failures;  // K5..K0, C3..C0, Object
    if (!body->isKnownType("K7")) ++failures;
    if (body->methodOverloads(package + ".K9", "run").size() != 2) ++failures;

    // Snapshots and flattened roots of this thread's own tree.
    std::shared_ptr<Context> copy;
    body->snapshotInto(copy);
    std::shared_ptr<Context> flat;
    Context::flattenDeclarations(*body, flat);
    if (copy->variableType("p") != "(Int) -> Int") ++failures;
    if (flat->methodOverloads(package + ".K1", "run").size() != 2 || flat->isVariableDeclared("p")) ++failures;

    // The process-wide caches: answers about library classes are shared.
    for (int i = 0; i < 40; ++i) {
      const std::string key = "1\nzolv.collections.C" + std::to_string(i) + ".size";
      std::string owner;
      if (!processMethodOwnerCache().lookup(key, owner))
        processMethodOwnerCache().store(key, "zolv.collections.C" + std::to_string(i));
      SharedFieldRecord record{"zolv.collections.C" + std::to_string(i), FieldInfo{}};
      processFieldRecordCache().store(key, record);
      processAssignabilityCache().store("1\nObject\n" + key, true);
      MethodResolutionEntry resolution;
      resolution.found = true;
      resolution.owner = record.owner;
      processMethodResolutionCache().store(key + "()", resolution);
    }
  }
  installThreadTypeQueryCacheClearer(nullptr);
}

TEST(ContextConcurrency, SeparateTreesShareOnlyTheProcessWideCaches) {
  testing::resetClassLoaderDouble();
  const std::shared_ptr<Context> library = buildSharedLibrary();
  const std::uint64_t firstTree = std::make_shared<Context>(nullptr)->treeId();

  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < ThreadCount; ++t)
    threads.emplace_back([t, &library, &failures] { compileUnits(t, *library, failures); });
  for (std::thread &thread : threads) thread.join();

  EXPECT_EQ(failures.load(), 0);
  // Every root took its own tree id: one per unit, per snapshot and per flattened root.
  const std::uint64_t next = std::make_shared<Context>(nullptr)->treeId();
  EXPECT_EQ(next - firstTree - 1, static_cast<std::uint64_t>(ThreadCount * RootsPerThread * 3));
  // The first value stored under a key stayed.
  std::string owner;
  ASSERT_TRUE(processMethodOwnerCache().lookup("1\nzolv.collections.C5.size", owner));
  EXPECT_EQ(owner, "zolv.collections.C5");
  EXPECT_GE(processFieldRecordCache().size(), 40u);
  // The shared library context was only read.
  EXPECT_EQ(library->packageOfType("zolv.collections.C7"), "zolv.collections");
}

}  // namespace
}  // namespace zolv::compiler
