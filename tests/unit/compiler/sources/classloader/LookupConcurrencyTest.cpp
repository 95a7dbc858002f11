// Eight threads doing overlapping class lookups over one fixture tree: every
// thread gets the answers one thread alone gets. Also run under
// ThreadSanitizer (label "tsan").
#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <barrier>
#include <string>
#include <thread>
#include <vector>

#include "compiler/sources/ClassSourceLookup.h"
#include "compiler/sources/GenericInstanceRegistry.h"
#include "tests/unit/compiler/sources/classloader/ClassLoaderTestSupport.h"

namespace zolv::compiler {
namespace {

// One thread's answers. The files are sorted before comparing because each thread starts at a
// different name; units and resolved are filled in a fixed order and compared as they come.
struct Answers {
  std::vector<std::string> files;
  std::vector<std::string> units;
  std::vector<std::string> resolved;
  bool operator==(const Answers &) const = default;
};

TEST(LookupConcurrencyTest, OverlappingLookupsAgree) {
  testing::LoaderFixtureTree tree;
  std::vector<std::string> names;
  // Sixteen classes over four packages, so p1 holds C1, C5, C9 and C13. Each file imports the next
  // package, and p3 wraps round to p0.
  for (int i = 0; i < 16; ++i) {
    const std::string package = "p" + std::to_string(i % 4);
    const std::string name = "C" + std::to_string(i);
    tree.write("src/" + package + "/" + name + ".zv",
               "package " + package + "\nimport p" + std::to_string((i + 1) % 4) + "\npublic class " + name +
                   ":\n    pass\n");
    names.push_back(name);
    names.push_back(package + "." + name);
  }
  names.push_back("Missing");
  names.push_back("p1.Missing");
  tree.configure({"src"});
  registerGenericInstanceInfo("Box__T_Int__1", {"p0.Box", {"T"}, {"Int"}}, "p0");
  const std::string requester = tree.canonical("src/p1/C1.zv");

  auto lookUp = [&](int thread) {
    // Each call builds a context of its own, so the threads meet in the loader's state and not in
    // a Context.
    const auto context = testing::requesterContext(requester, "p1", {"p2"});
    Answers answers;
    for (std::size_t i = 0; i < names.size(); ++i) {
      // The start moves by three names per thread and wraps at the end of the 34: thread 1 begins
      // at p1.C1, thread 7 at p2.C10.
      const std::string &name = names[(i + static_cast<std::size_t>(thread) * 3) % names.size()];
      const std::filesystem::path file = classFileFor(name, context);
      // A name without a file is recorded as "Missing=", so failed lookups are compared too.
      answers.files.push_back(name + "=" + (file.empty() ? std::string() : canonicalSourcePath(file)));
    }
    for (int i = 0; i < 16; ++i) {
      answers.units.push_back(ClassLoader::sourceUnitOf(tree.text("src/p" + std::to_string(i % 4) + "/C" +
                                                                  std::to_string(i) + ".zv")));
    }
    for (const char *type : {"p0.C0<Int>", "List", "Box__T_Int__1", "(Int) -> Int", "p3.C3"}) {
      answers.resolved.push_back(ClassLoader::resolveTypeName(type, context, nullptr));
    }
    std::sort(answers.files.begin(), answers.files.end());
    return answers;
  };
  const Answers expected = lookUp(0);
  // The lone run has just answered the same questions; the reset keeps the threads from starting
  // on what it left behind.
  testing::LoaderFixtureTree::resetLoader();

  std::vector<Answers> results(8);
  std::barrier start(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      // Each thread writes only its own element of a vector sized beforehand, so no lock is
      // needed. A round replaces the last one's answers.
      for (int round = 0; round < 3; ++round) results[t] = lookUp(t);
    });
  }
  for (std::thread &thread : threads) thread.join();
  for (const Answers &answers : results) EXPECT_EQ(answers, expected);
  // Agreement alone would also hold if every run were wrong in the same way, so the resolved names
  // are checked against literals.
  EXPECT_EQ(expected.resolved,
            (std::vector<std::string>{"p0.C0", "zolv.collections.List", "p0.Box", "zolv.reflection.Invocable", "p3.C3"}));
}

} // namespace
} // namespace zolv::compiler
