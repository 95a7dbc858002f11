// Bundles shared by threads and processes. Two owners whose generic methods
// (return types left to inference) return calls of each other's: compiling
// A's bundle under its lock types A's bodies, which extends B's bundle, and
// the reverse at the same time must not wait in a cycle. Processes that
// extend one bundle keep every specialisation, and a writer killed in the
// middle leaves a valid bundle.
#include "compiler/semantic/generics/GenericMethodBundleSpecializations.h"
#include "compiler/semantic/generics/GenericMethodBundles.h"
#include "compiler/semantic/generics/GenericMethodCacheLock.h"
#include "compiler/semantic/generics/ReturnTypeInference.h"
#include "compiler/codegen/statements/MethodNode.h"
#include "compiler/semantic/generics/SpecializationSymbols.h"
#include "tests/unit/compiler/semantic/generics/BundleTestSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <thread>

#include <csignal>
#include <sys/wait.h>

namespace zolv::compiler::test {
namespace {

constexpr const char *ownersUnit = "/zvtest/app/owners.zv";

const char *const ownersSource = R"(package app

final package class A:
    static fa<T>(x as T):
        return B.fb2(x)

    static fa2<T>(x as T):
        return x

final package class B:
    static fb<T>(x as T):
        return A.fa2(x)

    static fb2<T>(x as T):
        return x

final package class C:
    static c1<T>(x as T) as T:
        return x

    static c2<T>(x as T) as T:
        return x

    static c3<T>(x as T) as T:
        return x

    static c4<T>(x as T) as T:
        return x
)";

const char *const callerSource = R"(def probe():
    A.fa(1)
    C.c1(1)
    C.c2(1)
    C.c3(1)
    C.c4(1)
)";

// The owners and one caller unit parsed on the calling thread (each thread
// and process has trees and Contexts of its own).
struct OwnersAndCaller {
  explicit OwnersAndCaller(const std::string &caller) : owners(parseProgram(ownersSource, ownersUnit)) {
    TreeGenerator parser(caller, tokenizerOver(callerSource, caller), owners.context(), true);
    parser.generateTree();
    collectProbes(parser.root, probes);
  }
  const std::shared_ptr<Context> &callerContext() const { return probes.at(0)->context; }
  std::string bundlePath(const std::string &owner) const {
    return genericMethodBundlePath(owner, {"Int"}, {"Int"}, callerContext(), probes.at(0)->token);
  }
  ParsedProgram owners;
  std::vector<std::shared_ptr<ExpressionNode>> probes;
};

// A bundle of the owner for Int with one declared static method.
std::string bundleWithBlock(const std::string &owner, const std::string &caller, const std::string &method,
                            const std::string &symbol) {
  SpecializedGenericMethod record;
  record.declaration.name = method;
  record.declaration.isStatic = true;
  record.spec.symbolName = symbol;
  record.spec.parameterTypes = {"Int"};
  record.spec.returnType = "Int";
  record.spec.isStatic = true;
  const std::vector<SpecializedGenericMethod> records{record};
  return writeGenericMethodBundleHeader(owner, {"Int"}, {"Int"}, caller, &records);
}

// What the compile pipeline does with a bundle unit: hold its lock, bring the
// owner's declarations into a Context of the bundle, rebuild every block and
// type the rebuilt bodies (as their code generation does).
bool compileBundleUnderItsLock(const std::string &caller, const std::string &owner) {
  resetGenericMethodCaches();
  const OwnersAndCaller program(caller);
  const std::string path = program.bundlePath(owner);
  std::size_t built = 0;
  {
    GenericMethodCacheLock lock(path);
    auto context = std::make_shared<Context>(program.callerContext());
    context->setSourcePath(path);
    std::vector<SpecializedGenericMethod> records;
    materializeBundleSpecializations(context, "app." + owner, {"Int"}, readGenericMethodBundle(path), nullptr, path,
                                     records);
    for (const SpecializedGenericMethod &record : records) {
      if (record.method) inferGenericReturnType(record.method->children, record.method->context);
    }
    built = records.size();
  }
  // The other side may have extended this bundle before its lock was taken.
  return built >= 1 && deferredGenericMethodBundleCount() == 0;
}

std::vector<std::string> sortedBlockSymbols(const std::string &path) {
  std::vector<std::string> symbols = blockSymbolsOnDisk(path);
  std::sort(symbols.begin(), symbols.end());
  return symbols;
}

bool startsWith(const std::vector<std::string> &symbols, std::size_t index, const std::string &prefix) {
  return index < symbols.size() && symbols[index].starts_with(prefix);
}

class BundleConcurrencyTest : public ::testing::Test {
protected:
  void SetUp() override {
    testing::ParserDoubles doubles = typingDoubles();
    doubles.loadableClasses.insert({"A", "B", "C"});
    testing::setParserDoubles(doubles);
    registerInMemorySourceText(ownersUnit, ownersSource);
  }
  // The round's caller unit, and A's and B's bundles declaring fa and fb.
  std::string prepareRound(int round) {
    const std::string caller = "/zvtest/app/round" + std::to_string(round) + ".zv";
    registerInMemorySourceText(caller, callerSource);
    const OwnersAndCaller program(caller);
    writeFileText(program.bundlePath("A"), bundleWithBlock("app.A", caller, "fa", "__round_fa"));
    writeFileText(program.bundlePath("B"), bundleWithBlock("app.B", caller, "fb", "__round_fb"));
    return caller;
  }
  // Each bundle declares its own block and the method the other's body
  // called, each once.
  void expectBothBundlesComplete(const std::string &caller, int round) {
    const OwnersAndCaller program(caller);
    const std::vector<std::string> a = sortedBlockSymbols(program.bundlePath("A"));
    const std::vector<std::string> b = sortedBlockSymbols(program.bundlePath("B"));
    ASSERT_EQ(a.size(), 2u) << "round " << round;
    ASSERT_EQ(b.size(), 2u) << "round " << round;
    EXPECT_EQ(a[0], "__round_fa");
    EXPECT_TRUE(startsWith(a, 1, "__zolv_m_app_A_fa2__T_")) << a[1];
    EXPECT_EQ(b[0], "__round_fb");
    EXPECT_TRUE(startsWith(b, 1, "__zolv_m_app_B_fb2__T_")) << b[1];
  }
  BundleCacheHome home;
};

// Waits for the child processes; a child still running after the limit is
// killed and the test fails (it would have hung).
void waitForChildren(const std::vector<pid_t> &children, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (const pid_t child : children) {
    int status = 0;
    pid_t done = 0;
    while ((done = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (done == 0) {
      for (const pid_t other : children) ::kill(other, SIGKILL);
      ::waitpid(child, &status, 0);
      ADD_FAILURE() << "a process waited for a bundle lock";
      continue;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  }
}

TEST_F(BundleConcurrencyTest, TwoThreadsCompilingEachOthersCalleesNeverWaitInACycle) {
  for (int round = 0; round < 12; ++round) {
    const std::string caller = prepareRound(round);
    bool builtA = false;
    bool builtB = false;
    std::promise<void> doneA;
    std::promise<void> doneB;
    std::thread first([&] {
      builtA = compileBundleUnderItsLock(caller, "A");
      doneA.set_value();
    });
    std::thread second([&] {
      builtB = compileBundleUnderItsLock(caller, "B");
      doneB.set_value();
    });
    // Threads waiting for each other never finish: fail at once instead of hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    if (doneA.get_future().wait_until(deadline) != std::future_status::ready ||
        doneB.get_future().wait_until(deadline) != std::future_status::ready) {
      std::fprintf(stderr, "round %d: two threads wait for each other's bundle lock\n", round);
      std::_Exit(1);
    }
    first.join();
    second.join();
    EXPECT_TRUE(builtA && builtB) << "round " << round;
    expectBothBundlesComplete(caller, round);
  }
}

TEST_F(BundleConcurrencyTest, TwoProcessesCompilingEachOthersCalleesNeverWaitInACycle) {
  for (int round = 0; round < 6; ++round) {
    const std::string caller = prepareRound(round);
    std::vector<pid_t> children;
    for (const char *owner : {"A", "B"}) {
      const pid_t child = ::fork();
      if (child == 0) {
        bool built = false;
        try {
          built = compileBundleUnderItsLock(caller, owner);
        } catch (...) {
        }
        std::_Exit(built ? 0 : 1);
      }
      children.push_back(child);
    }
    waitForChildren(children, std::chrono::seconds(60));
    expectBothBundlesComplete(caller, round);
  }
}

TEST_F(BundleConcurrencyTest, TwoProcessesExtendingOneBundleKeepTheUnion) {
  for (int round = 0; round < 10; ++round) {
    const std::string caller = "/zvtest/app/union" + std::to_string(round) + ".zv";
    registerInMemorySourceText(caller, callerSource);
    std::vector<pid_t> children;
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    for (const std::vector<std::size_t> &calls : {std::vector<std::size_t>{1, 2}, std::vector<std::size_t>{3, 4}}) {
      const pid_t child = ::fork();
      if (child == 0) {
        int failures = 0;
        try {
          resetGenericMethodCaches();
          const OwnersAndCaller program(caller);
          char go = 0;
          if (::read(start[0], &go, 1) != 1) ++failures;  // both start together
          for (const std::size_t probe : calls) {
            specialiseProbe(program.probes.at(probe), "C", "c" + std::to_string(probe), true);
          }
        } catch (...) {
          ++failures;
        }
        std::_Exit(failures);
      }
      children.push_back(child);
    }
    (void)!::write(start[1], "gg", 2);
    ::close(start[0]);
    ::close(start[1]);
    waitForChildren(children, std::chrono::seconds(60));
    const OwnersAndCaller program(caller);
    const std::vector<std::string> symbols = sortedBlockSymbols(program.bundlePath("C"));
    ASSERT_EQ(symbols.size(), 4u) << "round " << round;
    for (std::size_t i = 0; i < symbols.size(); ++i) {
      EXPECT_TRUE(symbols[i].starts_with("__zolv_m_app_C_c" + std::to_string(i + 1) + "__T_")) << symbols[i];
    }
  }
}

TEST_F(BundleConcurrencyTest, AWriterKilledInTheMiddleLeavesAValidBundle) {
  const std::string caller = prepareRound(100);
  const OwnersAndCaller program(caller);
  const std::string path = program.bundlePath("C");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    // Rewrites the bundle with one to sixty-four blocks, forever.
    std::vector<SpecializedGenericMethod> records;
    for (int i = 0; i < 64; ++i) {
      SpecializedGenericMethod record;
      record.declaration.name = "c1";
      record.declaration.isStatic = true;
      record.spec.symbolName = "__killed_writer_" + std::to_string(i);
      record.spec.parameterTypes = {"Int"};
      record.spec.returnType = "Int";
      records.push_back(record);
    }
    // The first text is in place before the parent starts the clock.
    rewriteGenericMethodBundle(path, "app.C", {"Int"}, {"Int"}, {records.front()});
    (void)!::write(ready[1], "x", 1);
    for (std::size_t count = 2;; count = count % 64 + 1) {
      const std::vector<SpecializedGenericMethod> some(records.begin(),
                                                       records.begin() + static_cast<std::ptrdiff_t>(count));
      rewriteGenericMethodBundle(path, "app.C", {"Int"}, {"Int"}, some);
    }
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  const GenericMethodBundle bundle = parseGenericMethodBundle(fileText(path), path);
  EXPECT_TRUE(bundle.valid);
  EXPECT_FALSE(bundle.specializations.empty());
}

}  // namespace
}  // namespace zolv::compiler::test
