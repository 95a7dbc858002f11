// The Compiler of one unit: paths that are no unit, a current cached object
// reused untouched (also once its source is gone), a run that fails
// releasing its session and the unit's lock, and compilations through the
// real parser with a writer standing in for the code generator: cold, warm
// and forced, the dependency refresh, an eval unit's host, nested units'
// logging entries, a syntax error. Objects are IR fixtures.
#include "compiler/codegen/module/FileNode.h"
#include "compiler/context/Context.h"
#include "compiler/jit/CompilePhases.h"
#include "compiler/jit/Compiler.h"
#include "compiler/jit/DependencyPrecompilation.h"
#include "compiler/jit/JitSession.h"
#include "compiler/jit/UnitNaming.h"
#include "compiler/base/CompilerException.h"
#include "compiler/base/LogCompileOptions.h"
#include "tests/unit/compiler/jit/JitTestSupport.h"
#include "tests/unit/compiler/jit/PipelineTestSupport.h"

#include <future>
#include <thread>
#include <sys/stat.h>

namespace {

int &compilerTestEntryRuns() {
  static int runs = 0;
  return runs;
}

} // namespace

extern "C" __attribute__((used, visibility("default"))) void zolvCompilerTestRan() { ++compilerTestEntryRuns(); }

namespace zolv::compiler {
namespace {

using pipeline_test::PipelineTree;
namespace fs = std::filesystem;

// A script unit whose entry reports that it ran and returns `result`.
std::string entryIr(const fs::path &source, int result) {
  return "declare void @zolvCompilerTestRan()\n"
         "define i32 @" +
         entrySymbolName(source.string()) + "() {\n  call void @zolvCompilerTestRan()\n  ret i32 " +
         std::to_string(result) + "\n}\n";
}

struct ObjectState {
  fs::file_time_type time;
  std::string bytes;
  bool operator==(const ObjectState &) const = default;
};
ObjectState stateOf(const fs::path &object) { return {fs::last_write_time(object), jit_test::readFile(object)}; }

class CompilerUnit : public PipelineTree {
protected:
  void SetUp() override {
    PipelineTree::SetUp();
    compilerTestEntryRuns() = 0;
  }
};

TEST_F(CompilerUnit, PathsThatAreNoUnit) {
  const fs::path directory = tree.directory("app/folder");
  const fs::path fifo = app / "pipe.zv";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path missing = app / "missing.zv";
  struct Case {
    std::string path;
    std::string message;
  };
  const Case cases[] = {
      {directory.string(), "Input path is a directory; expected a Zolv source file: " + directory.string()},
      {fifo.string(), "Input path is not a regular Zolv source file: " + fifo.string()},
      {missing.string(), "Missing source file: " + missing.string()},
      // Respelled: the message names the canonical path.
      {(app / "." / "missing.zv").string(), "Missing source file: " + missing.string()},
      // No cache location at all.
      {"", "Could not open Zolv source file: "},
  };
  for (const Case &c : cases) {
    try {
      const Compiler compiler(c.path, false, true, true);
      ADD_FAILURE() << c.path;
    } catch (const std::runtime_error &error) {
      EXPECT_EQ(error.what(), c.message) << c.path;
    }
  }
  // None of them left an object behind.
  for (const fs::path &path : {directory, fifo, missing}) {
    EXPECT_FALSE(fs::exists(objectPathForSourcePath(path))) << path;
  }
}

TEST_F(CompilerUnit, ACurrentObjectIsReusedAsItIs) {
  const fs::path unit = source("app/main.zv", "print(1)\n");
  const fs::path object = objectFor(unit, entryIr(unit, 0), {});
  const ObjectState before = stateOf(object);
  {
    const Compiler compiler(unit.string(), false, false, true);
    EXPECT_EQ(compiler.sourcePath, unit.string());
    EXPECT_EQ(compiler.objectPath, object.string());
    ASSERT_NE(compiler.context, nullptr);
    EXPECT_EQ(compiler.context->parent(), nullptr);
    EXPECT_EQ(compiler.context->sourcePath(), unit.string());
    EXPECT_EQ(compilerTestEntryRuns(), 0);
  }
  // Running it, also once the source is gone: the object stands for the unit.
  const Compiler ran(unit.string(), false, true, true);
  EXPECT_EQ(compilerTestEntryRuns(), 1);
  fs::remove(unit);
  forget(unit);
  const Compiler ranWithoutSource(unit.string(), false, true, true);
  EXPECT_EQ(compilerTestEntryRuns(), 2);
  EXPECT_EQ(stateOf(object), before);
}

TEST_F(CompilerUnit, AFailingRunReleasesItsSessionAndTheUnit) {
  const fs::path unit = source("app/failing.zv", "x\n");
  (void)objectFor(unit, entryIr(unit, 3), {});
  try {
    const Compiler compiler(unit.string(), false, true, true);
    ADD_FAILURE() << "the run succeeded";
  } catch (const CompilerException &error) {
    EXPECT_EQ(error.message(), "Script execution failed");
  }
  EXPECT_EQ(compilerTestEntryRuns(), 1);
  EXPECT_EQ(activeJitSession.load(), nullptr);
  // Another thread can take the unit at once.
  auto other = std::async(std::launch::async, [&unit] { return lockUnitCompilation(unit).owns_lock(); });
  ASSERT_EQ(other.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_TRUE(other.get());
}

// The back end marks its phases in order on the compiling thread only, and an
// observer removed hears nothing more.
TEST_F(CompilerUnit, BackEndPhasesAreMarkedInOrder) {
  const fs::path unit = source("app/phases.zv", "x\n");
  std::vector<std::string> heard;
  (void)setCompilePhaseObserver([&heard](const char *phase) { heard.emplace_back(phase); });
  // Another thread compiling meanwhile is not heard here.
  std::thread([this] {
    const fs::path other = source("app/other.zv", "y\n");
    (void)objectFor(other, entryIr(other, 0), {});
  }).join();
  (void)objectFor(unit, entryIr(unit, 0), {});
  EXPECT_EQ(heard, (std::vector<std::string>{"llvm-parse", "llvm-prepare", "llvm-optimize", "llvm-emit-object"}));
  EXPECT_TRUE(setCompilePhaseObserver({})); // gives back the one installed
  heard.clear();
  (void)objectFor(unit, entryIr(unit, 1), {});
  EXPECT_TRUE(heard.empty());
}

// Units parsed for real; the writer records which units had IR generated
// and writes an entry for each (or what `body` gives).
class CompilerCompiles : public CompilerUnit {
protected:
  void SetUp() override {
    CompilerUnit::SetUp();
    setUnitIrWriterForTesting([this](FileNode &file, std::ostream &out) {
      written.push_back(file.text);
      out << (body ? body(file) : entryIr(file.text, 0));
    });
  }
  void TearDown() override {
    setUnitIrWriterForTesting({});
    CompilerUnit::TearDown();
  }
  std::vector<std::string> written;
  std::function<std::string(FileNode &)> body;
};

TEST_F(CompilerCompiles, ColdWarmAndForced) {
  const fs::path unit = source("app/main.zv", "x = 1\nprint(x)\n");
  const fs::path object = objectPathForSourcePath(unit);
  std::vector<std::string> phases;
  (void)setCompilePhaseObserver([&phases](const char *phase) { phases.emplace_back(phase); });
  {
    const Compiler cold(unit.string(), false, false, true);
    EXPECT_EQ(cold.objectPath, object.string());
    ASSERT_NE(cold.context, nullptr);
  }
  (void)setCompilePhaseObserver({});
  EXPECT_EQ(phases, (std::vector<std::string>{"parse", "il-build", "il-prepare", "il-jit-deps",
                                              "build-capture-finish", "inject-artifact", "llvm-parse",
                                              "llvm-prepare", "llvm-optimize", "llvm-emit-object"}));
  ASSERT_TRUE(fs::exists(object));
  age(object, 300);
  const ObjectState built = stateOf(object);
  { const Compiler warm(unit.string(), false, true, true); }
  EXPECT_EQ(stateOf(object), built);
  EXPECT_EQ(compilerTestEntryRuns(), 1);
  { const Compiler forced(unit.string(), true, true, true); }
  EXPECT_NE(stateOf(object).time, built.time);
  EXPECT_EQ(written, (std::vector<std::string>{unit.string(), unit.string()}));
  EXPECT_EQ(compilerTestEntryRuns(), 2);
}

// A unit whose object is newer than its source but stale through a changed
// dependency compiles that dependency first, unless the rebuild is forced.
TEST_F(CompilerCompiles, ForcedRebuildsSkipTheDependencyRefresh) {
  for (const bool force : {false, true}) {
    const std::string folder = force ? "app/forced/" : "app/plain/";
    const fs::path dependency = source(folder + "Dep.zv", "def dep() as Int:\n    return 1\n");
    const fs::path unit = source(folder + "main.zv", "x = 1\n");
    (void)objectFor(unit, entryIr(unit, 0), pipeline_test::compileDependency(dependency));
    (void)source(folder + "Dep.zv", "def dep() as Int:\n    return 1\n\ndef other() as Int:\n    return 2\n", 100);
    written.clear();
    { const Compiler compiler(unit.string(), force, false, true); }
    const std::vector<std::string> expected =
        force ? std::vector<std::string>{unit.string()} : std::vector<std::string>{dependency.string(), unit.string()};
    EXPECT_EQ(written, expected) << "force " << force;
  }
}

TEST_F(CompilerCompiles, AnEvalUnitNamesItsHostOnce) {
  const fs::path host = source("app/host.zv", "x = 1\n");
  const fs::path eval = source("app/zolv_eval.zv", "y = 2\n");
  std::vector<std::vector<std::string>> observed;
  const ImportObserver observer = [&observed](const std::vector<std::string> &sources) {
    observed.push_back(sources);
  };
  dependencyCompilationState().importObserver = &observer;
  auto context = std::make_shared<Context>(nullptr);
  context->setSourcePath(host.string());
  { const Compiler intoHost(eval.string(), context, false, false, false); }
  { const Compiler alone(eval.string(), nullptr, false, false, false); }
  dependencyCompilationState().importObserver = nullptr;
  EXPECT_EQ(observed, (std::vector<std::vector<std::string>>{{host.string()}}));
}

// A unit compiled while another one's code is being generated keeps its own
// entry of the logging stack: its logging call marks it alone.
TEST_F(CompilerCompiles, NestedUnitsKeepTheirOwnLoggingEntries) {
  const fs::path inner = source("app/inner.zv", "y = 2\n");
  const fs::path outer = source("app/outer.zv", "x = 1\n");
  std::vector<std::size_t> depths;
  bool outerMarkedAfterInner = true;
  body = [&](FileNode &file) {
    std::vector<bool> &stack = LogCompileOptions::unitLoggingReferences;
    depths.push_back(stack.size());
    if (file.text == outer.string()) {
      { const Compiler nested(inner.string(), false, false, false); }
      outerMarkedAfterInner = stack.back();
    } else {
      stack.back() = true; // as a logging call does
    }
    return entryIr(file.text, 0);
  };
  { const Compiler compiler(outer.string(), false, false, true); }
  EXPECT_EQ(depths, (std::vector<std::size_t>{1, 2}));
  EXPECT_FALSE(outerMarkedAfterInner);
  EXPECT_TRUE(LogCompileOptions::unitLoggingReferences.empty());
  EXPECT_EQ(inspectObjectArtifact(objectPathForSourcePath(outer).string())->logLevel, "neutral");
  EXPECT_NE(inspectObjectArtifact(objectPathForSourcePath(inner).string())->logLevel, "neutral");
}

TEST_F(CompilerCompiles, ASyntaxErrorKeepsThePreviousObject) {
  const fs::path unit = source("app/main.zv", "x = 1\n");
  { const Compiler compiler(unit.string(), false, false, true); }
  const fs::path object = objectPathForSourcePath(unit);
  age(object, 300);
  const ObjectState built = stateOf(object);
  (void)source("app/main.zv", "print(\"a\"\n", 100);
  try {
    const Compiler compiler(unit.string(), false, false, true);
    ADD_FAILURE() << "no syntax error";
  } catch (const CompilerException &error) {
    EXPECT_EQ(error.message(), "'(' opened here is not closed");
    EXPECT_EQ(error.kind(), CompilerException::SyntaxErrorKind);
  }
  EXPECT_EQ(stateOf(object), built);
  EXPECT_TRUE(LogCompileOptions::unitLoggingReferences.empty());
  // Mended, it compiles again on the same thread.
  (void)source("app/main.zv", "print(\"a\")\n", 50);
  { const Compiler compiler(unit.string(), false, false, true); }
  EXPECT_NE(stateOf(object).time, built.time);
}

// Reusing an object built by the real code generator: the new root Context
// gets the unit's declarations from it.
TEST_F(CompilerCompiles, AReusedObjectBringsTheUnitsDeclarations) {
  setUnitIrWriterForTesting({});
  const fs::path unit = source("app/main.zv", "def twice(n as Int) as Int:\n    return n * 2\n\nx = twice(1)\n");
  { const Compiler cold(unit.string(), false, false, true); }
  const fs::path object = objectPathForSourcePath(unit);
  age(object, 300);
  const ObjectState built = stateOf(object);
  const Compiler warm(unit.string(), false, false, true);
  EXPECT_EQ(stateOf(object), built);
  ASSERT_NE(warm.context, nullptr);
  EXPECT_EQ(warm.context->parent(), nullptr);
  EXPECT_TRUE(warm.context->isFunction("twice"));
}

} // namespace
} // namespace zolv::compiler
