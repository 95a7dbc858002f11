// Eight threads asking type-relation questions at once, each with context
// trees of its own, over one standard-library hierarchy whose answers enter
// the shared process-wide caches. Every thread must get the answers a single
// thread gets. Run under ThreadSanitizer (label "tsan").
#include "compiler/context/Context.h"
#include "compiler/context/ContextMutationBatch.h"
#include "compiler/context/ProcessWideCaches.h"
#include "tests/unit/compiler/context/ClassLoaderDouble.h"
#include "tests/unit/compiler/context/ClassLoadingDouble.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace zolv::compiler {
namespace {

constexpr int ThreadCount = 8;
constexpr int RootsPerThread = 6;
// Deep enough that a question about the last class, C23, walks 23 superclass steps to reach C0.
constexpr int Depth = 24;

std::string libraryClass(int i) { return "zolv.q.C" + std::to_string(i); }

// A chain C0 <- C1 <- ... with an interface on every fourth class.
std::shared_ptr<Context> buildTree() {
  auto root = std::make_shared<Context>(nullptr);
  // The batch holds a raw pointer to the root and ends when this function returns. The returned
  // shared pointer keeps the root alive past that point.
  ContextMutationBatch batch(root.get());
  root->declareInterface("zolv.q.Sized");
  root->declareClass("zolv.q.Sized", "", true, false, false);
  root->registerDeclaredClass("zolv.q.Sized");
  root->declareMethod("zolv.q.Sized", "size", {}, "Int", false, false, {}, {}, false, -1, true, false, false, 0, {},
                      false, -1, {}, nullptr);
  for (int i = 0; i < Depth; ++i) {
    const std::string name = libraryClass(i);
    root->setRegisteredPackageOfType(name, "zolv.q");
    root->declareClass(name, i == 0 ? "" : libraryClass(i - 1), false, false, false);
    root->registerDeclaredClass(name);
    // This holds for C0, C4, C8, C12, C16 and C20. The other classes reach Sized only through a
    // superclass, C23 first at C20, so both direct and inherited interfaces are asked about.
    if (i % 4 == 0) root->declareImplementedInterfaces(name, "zolv.q.Sized");
    // Each class has a method and a field name of its own, so a lookup from the leaf has one right
    // owner: m5 must come from C5.
    root->declareMethod(name, "m" + std::to_string(i), {"Int"}, "Int", false, false, {"x"}, {{}}, false, -1, false,
                        false, false, 0, {}, false, -1, {}, nullptr);
    root->declareField(name, "f" + std::to_string(i), "Int", false, false, 0, false);
  }
  return root;
}

// The answers of one pass over a tree, as text.
std::string askAll(const Context &context) {
  // Each class adds seven letters, upper case for yes and lower case for no, and then the owner
  // that the resolution reported. One differing answer is enough to change the whole text.
  std::string answers;
  for (int i = 0; i < Depth; ++i) {
    const std::string leaf = libraryClass(Depth - 1);
    const std::string name = libraryClass(i);
    // The same pair is asked in both orders, so a cache key that lost the order would show up. For
    // C23 the leaf is compared with itself.
    answers += context.isAssignable(name, leaf) ? 'A' : 'a';
    answers += context.isAssignable(leaf, name) ? 'B' : 'b';
    answers += context.isAssignable("zolv.q.Sized", name) ? 'S' : 's';
    answers += context.hasMethod(leaf, "m" + std::to_string(i)) ? 'M' : 'm';
    answers += context.hasField(leaf, "f" + std::to_string(i)) ? 'F' : 'f';
    answers += context.hasMethod(name, "size") ? 'Z' : 'z';
    // Declared inside the loop, so a failed resolution cannot append the owner of the previous
    // round.
    std::string owner;
    MethodOverload overload;
    answers += context.resolveMethod(leaf, "m" + std::to_string(i), {}, {"Int"}, 0, owner, overload) ? 'R' : 'r';
    answers += owner;
  }
  return answers;
}

TEST(QueriesConcurrency, EightThreadsGetTheSingleThreadAnswers) {
  testing::ClassLoaderDouble tables;
  for (int i = 0; i < Depth; ++i) {
    const std::string path = "/lib/zolv/q/C" + std::to_string(i) + ".zv";
    tables.sourceFiles[libraryClass(i)] = path;
    tables.sourcePackages[path] = "zolv.q";
  }
  tables.sourceFiles["zolv.q.Sized"] = "/lib/zolv/q/Sized.zv";
  tables.sourcePackages["/lib/zolv/q/Sized.zv"] = "zolv.q";
  testing::setClassLoaderDouble(tables);
  testing::setLoadableClasses({});

  // The baseline is complete before any thread starts, and the two cache assertions below show
  // that the shared caches hold entries by then.
  const std::string expected = askAll(*buildTree());
  // No class name contains an R, so the letter can only come from a resolved method. Without this
  // check, equal texts in which nothing resolved would pass.
  ASSERT_NE(expected.find('R'), std::string::npos);
  ASSERT_GT(processAssignabilityCache().size(), 0u);
  ASSERT_GT(processMethodOwnerCache().size(), 0u);

  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < ThreadCount; ++t) {
    // Capturing by reference is sound because the threads are joined before expected and
    // mismatches go out of scope.
    threads.emplace_back([&] {
      for (int r = 0; r < RootsPerThread; ++r) {
        auto root = buildTree();
        if (askAll(*root) != expected) ++mismatches;
        if (askAll(*root) != expected) ++mismatches;  // warm: per-file caches
      }
    });
  }
  for (std::thread &thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
  testing::resetClassLoaderDouble();
}

}  // namespace
}  // namespace zolv::compiler
