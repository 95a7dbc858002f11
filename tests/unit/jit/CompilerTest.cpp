// The Compiler of one unit: paths that are no unit, a current cached object
// reused untouched (also once its source is gone), and a run that fails
// releasing its session and the unit's lock. Objects are IR fixtures.
#include "compiler/context/Context.h"
#include "compiler/jit/CompilePhases.h"
#include "compiler/jit/Compiler.h"
#include "compiler/jit/JitSession.h"
#include "compiler/jit/UnitNaming.h"
#include "compiler/syntax/CompilerException.h"
#include "tests/unit/jit/JitTestSupport.h"
#include "tests/unit/jit/PipelineTestSupport.h"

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

} // namespace
} // namespace zolv::compiler
