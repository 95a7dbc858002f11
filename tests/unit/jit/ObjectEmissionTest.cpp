// Object emission and publication, judged by readelf and LLVM's object tools;
// the choice of optimisation pipeline at its bounds.
#include "compiler/jit/JitSession.h"
#include "compiler/jit/NativeBoolBridge.h"
#include "compiler/jit/ObjectArtifactStore.h"
#include "compiler/jit/ObjectEmission.h"
#include "tests/unit/jit/JitTestSupport.h"

#include <llvm/IR/LLVMContext.h>
#include <llvm/IR/Module.h>

#include <atomic>
#include <csignal>
#include <sys/resource.h>
#include <thread>

namespace zolv::compiler {
namespace {

using jit_test::readFile;
using jit_test::runTool;
using jit_test::ScratchDirectory;

// The module lives in the context and must be destroyed before it. Members are destroyed in
// reverse order of declaration, so the context has to stay declared first.
struct ParsedUnit {
  std::unique_ptr<llvm::LLVMContext> context = std::make_unique<llvm::LLVMContext>();
  std::unique_ptr<llvm::Module> module;
  explicit ParsedUnit(const std::string &ir) {
    initializeNativeTargetOnce();
    module = parseGeneratedIr(ir, *context);
    applyTargetToModule(threadTargetMachine(), *module);
  }
};

// Holds what the tests below look for: an external call to puts, a native returning i1 that gets a
// bridge, and exactly one global variable, which ManifestGlobalNames counts.
const char *const smallUnit = "@.s = private constant [3 x i8] c\"hi\\00\"\n"
                              "declare i32 @puts(i8*)\n"
                              "declare zeroext i1 @Zolv_strEquals(i8*, i8*)\n"
                              "define i32 @small_main() {\n"
                              "  %p = getelementptr [3 x i8], [3 x i8]* @.s, i64 0, i64 0\n"
                              "  %e = call zeroext i1 @Zolv_strEquals(i8* %p, i8* %p)\n"
                              "  call i32 @puts(i8* %p)\n  %r = zext i1 %e to i32\n  ret i32 %r\n}\n";

// Takes a unit through the steps in order: bridges before the pipeline, so that it can inline
// them, and the manifest before emission, so that it lands in the object. An empty manifest passes
// an empty global name, which adds no global.
std::string publish(const ScratchDirectory &scratch, const std::string &ir, const std::string &name,
                    const std::string &manifest) {
  ParsedUnit unit(ir);
  bridgeNativeBoolAbi(*unit.module);
  addArtifactManifestGlobal(*unit.module, manifest.empty() ? "" : "__zolv_artifact_" + name, manifest);
  runOptimizationPipeline(threadTargetMachine(), *unit.module, true);
  const std::string object = (scratch / (name + ".o")).string();
  emitAndPublishObject(threadTargetMachine(), *unit.module, name + ".zv", object);
  return object;
}

TEST(ObjectEmission, PublishedObjectIsAnElfRelocatableWithItsManifest) {
  ScratchDirectory scratch("emit");
  const std::string manifest = "ZOLV-ARTIFACT-1\nX\t2\nG\t__zolv_register_types_small\n";
  const std::string object = publish(scratch, smallUnit, "small", manifest);

  const auto header = runTool("readelf -h " + object);
  EXPECT_NE(header.output.find("ELF64"), std::string::npos) << header.output;
  EXPECT_NE(header.output.find("REL (Relocatable file)"), std::string::npos) << header.output;
  const auto sections = runTool("readelf -S -W " + object);
  EXPECT_NE(sections.output.find(".zolv.artifact"), std::string::npos) << sections.output;
  EXPECT_EQ(sections.output.find(".comdat"), std::string::npos) << "no COMDAT group on ELF";
  const auto groups = runTool("readelf -g " + object);
  EXPECT_NE(groups.output.find("There are no section groups"), std::string::npos) << groups.output;
  // The section holds the manifest and one NUL, nothing else.
  const auto dump = runTool("llvm-objcopy-22 --dump-section=.zolv.artifact=" + (scratch / "section.bin").string() +
                            " " + object + " " + (scratch / "copy.o").string());
  ASSERT_EQ(dump.exitCode, 0) << dump.output;
  // The NUL is appended as a string of length one, because a literal "\0" would convert to an
  // empty string and add nothing.
  EXPECT_EQ(readFile(scratch / "section.bin"), manifest + std::string(1, '\0'));
  const auto strings = runTool("llvm-readobj-22 --string-dump=.zolv.artifact " + object);
  // The dump prints unprintable characters as dots, so each tab and newline of the manifest
  // appears as one, including the last newline.
  EXPECT_NE(strings.output.find("ZOLV-ARTIFACT-1.X.2.G.__zolv_register_types_small."), std::string::npos)
      << strings.output;
  const auto symbols = runTool("readelf -s -W " + object);
  EXPECT_NE(symbols.output.find("WEAK   HIDDEN"), std::string::npos) << symbols.output;
  EXPECT_NE(symbols.output.find("__zolv_artifact_small"), std::string::npos) << symbols.output;
  // Large code model, position independent: 64-bit GOT-relative relocations.
  const auto code = runTool("llvm-objdump-22 -dr " + object);
  EXPECT_NE(code.output.find("R_X86_64_GOTPC64"), std::string::npos) << code.output;
  EXPECT_NE(code.output.find("R_X86_64_GOT64\tputs"), std::string::npos) << code.output;
  // Such a relocation holds a 32-bit displacement and reaches only about 2 GiB, too little for
  // code that may lie anywhere in the address space.
  EXPECT_EQ(code.output.find("R_X86_64_PLT32"), std::string::npos) << code.output;
  // The bridge was inlined: no bridge function is left, the native is called.
  EXPECT_EQ(code.output.find("zolv.bool.bridge"), std::string::npos) << code.output;
  EXPECT_NE(code.output.find("Zolv_strEquals"), std::string::npos) << code.output;
  // The store reads it back.
  const auto inspection = ObjectArtifactStore::inspectSections(object);
  ASSERT_TRUE(inspection);
  EXPECT_TRUE(inspection->isObjectFile);
  EXPECT_TRUE(inspection->hasManifest);
  const auto runtime = ObjectArtifactStore::runtimeManifest(object);
  ASSERT_TRUE(runtime);
  EXPECT_TRUE(runtime->isVersion2);
  EXPECT_EQ(runtime->registrationFunctions, std::vector<std::string>{"__zolv_register_types_small"});
}

TEST(ObjectEmission, ManifestGlobalNames) {
  ParsedUnit unit(smallUnit);
  addArtifactManifestGlobal(*unit.module, "", "ignored");
  // Only global variables are counted, not functions, so the 1 is the string constant and the
  // empty name added nothing.
  EXPECT_EQ(unit.module->global_size(), 1u);
  addArtifactManifestGlobal(*unit.module, "__zolv_artifact_x", "ZOLV-ARTIFACT-1\n");
  try {
    // LLVM by itself would rename a second global of the same name, so a duplicate has to be
    // refused explicitly.
    addArtifactManifestGlobal(*unit.module, "__zolv_artifact_x", "ZOLV-ARTIFACT-1\n");
    ADD_FAILURE() << "a second manifest of one name";
  } catch (const std::runtime_error &error) {
    EXPECT_STREQ(error.what(), "Duplicate LLVM artifact manifest: __zolv_artifact_x");
  }
}

// A module of `total` instructions in defined functions, with or without a loop.
std::string moduleOfSize(int total, bool withLoop) {
  std::string ir;
  int used = 0;
  if (withLoop) {
    // 5 instructions: br; phi, add, icmp, br; plus ret = 6.
    ir += "define i64 @loop(i64 %n) {\nentry:\n  br label %body\nbody:\n"
          "  %i = phi i64 [0, %entry], [%next, %body]\n  %next = add i64 %i, 1\n"
          "  %done = icmp eq i64 %next, %n\n  br i1 %done, label %exit, label %body\nexit:\n  ret i64 %next\n}\n";
    used = 6;
  }
  ir += "define i64 @filler(i64 %x) {\n";
  std::string previous = "%x";
  // Leaves room for the final ret. With a total of 7500 and a loop, used starts at 6 and the loop
  // adds 7493 instructions up to 7499; the ret makes 7500. Without a loop, a total of 40 gives 39
  // adds and the ret.
  for (int i = 0; used + 1 < total; ++i, ++used) {
    ir += "  %v" + std::to_string(i) + " = add i64 " + previous + ", 1\n";
    previous = "%v" + std::to_string(i);
  }
  ir += "  ret i64 " + previous + "\n}\n";
  return ir;
}

TEST(ObjectEmission, FullOptimisationOnlyForSmallModulesWithLoops) {
  struct Case {
    const char *name;
    std::string ir;
    bool optimise;
    OptimizationPipeline expected;
  };
  // 7500 is the largest size that still gets the full pipeline and 7501 the first that does not.
  // The self-branching block has an entry block ahead of it because LLVM allows no branch back to
  // a function's entry.
  const Case cases[] = {
      {"7,500 with a loop", moduleOfSize(7500, true), true, OptimizationPipeline::full},
      {"7,501 with a loop", moduleOfSize(7501, true), true, OptimizationPipeline::light},
      {"no loop", moduleOfSize(40, false), true, OptimizationPipeline::light},
      {"not asked", moduleOfSize(40, true), false, OptimizationPipeline::light},
      {"a block branching to itself",
       "define void @spin(i1 %c) {\nentry:\n  br label %again\nagain:\n  br i1 %c, label %again, label %out\nout:\n"
       "  ret void\n}\n",
       true, OptimizationPipeline::full},
      {"one block that returns", "define i32 @one() {\n  ret i32 1\n}\n", true, OptimizationPipeline::light},
  };
  for (const Case &c : cases) {
    ParsedUnit unit(c.ir);
    // The choice is asked for before the run, since the passes may change the instructions and
    // loops it depends on.
    EXPECT_EQ(chooseOptimizationPipeline(threadTargetMachine(), *unit.module, c.optimise), c.expected) << c.name;
    EXPECT_EQ(runOptimizationPipeline(threadTargetMachine(), *unit.module, c.optimise), c.expected) << c.name;
  }
}

TEST(ObjectEmission, LightPipelineStillInlinesBridges) {
  ParsedUnit unit(smallUnit);
  bridgeNativeBoolAbi(*unit.module);
  // Shows that the bridge existed beforehand; otherwise the check for its absence after the run
  // would prove nothing.
  ASSERT_NE(unit.module->getFunction("Zolv_strEquals.zolv.bool.bridge"), nullptr);
  EXPECT_EQ(runOptimizationPipeline(threadTargetMachine(), *unit.module, false), OptimizationPipeline::light);
  EXPECT_EQ(unit.module->getFunction("Zolv_strEquals.zolv.bool.bridge"), nullptr);
}

TEST(ObjectEmission, ParseErrorsAreRenderedForZolv) {
  // No ParsedUnit is built here, so the test initialises the target itself.
  initializeNativeTargetOnce();
  llvm::LLVMContext context;
  try {
    // The undefined value stands on the second line of the text, which the position zolv.ll:2:
    // must report.
    parseGeneratedIr("define i32 @f() {\n  ret i32 %missing\n}\n", context);
    ADD_FAILURE() << "invalid IR parsed";
  } catch (const std::runtime_error &error) {
    const std::string text = error.what();
    EXPECT_NE(text.find("Zolv: "), std::string::npos) << text;
    EXPECT_NE(text.find("zolv.ll:2:"), std::string::npos) << text;
    EXPECT_NE(text.find("error: "), std::string::npos) << text;
  }
}

// Lists the entries whose names start with ".zolv-", so that the tests can tell whether publishing
// left a temporary file behind.
std::vector<std::string> temporariesIn(const std::filesystem::path &directory) {
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".zolv-")) names.push_back(name);
  }
  return names;
}

// Emits under a file-size limit of 64 bytes; exits 3 with the error text.
[[noreturn]] void publishUnderSizeLimit(const std::filesystem::path &object) {
  // By default this signal ends the process when the limit is passed. Ignored, it lets the write
  // fail with an error that the emitter can report.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  // An ELF64 header alone fills 64 bytes, so no object fits. The hard limit is lowered too and an
  // unprivileged process cannot raise it again, so this function belongs only in the child process
  // of a death test.
  limit.rlim_cur = limit.rlim_max = 64;
  ::setrlimit(RLIMIT_FSIZE, &limit);
  ParsedUnit unit(smallUnit);
  try {
    emitAndPublishObject(threadTargetMachine(), *unit.module, "unit.zv", object.string());
  } catch (const std::runtime_error &error) {
    // The death test matches its expected message against stderr, so the error text has to go
    // there.
    std::fprintf(stderr, "%s\n", error.what());
    std::exit(3);
  }
  // Reached only when publishing succeeded; status 0 then fails the test, which expects 3.
  std::exit(0);
}

// A write that fails (here: the file-size limit) keeps the old object and
// leaves no temporary file.
TEST(ObjectEmissionDeathTest, FailedWriteKeepsTheOldObject) {
  ScratchDirectory scratch("limit");
  const auto object = scratch / "unit.o";
  jit_test::writeFile(object, "old object");
  // The statement runs in a child process, so the size limit and the exit do not touch the test
  // itself, which then inspects the files the child left.
  EXPECT_EXIT(publishUnderSizeLimit(object), ::testing::ExitedWithCode(3),
              "LLVM could not write object file for unit.zv: ");
  EXPECT_EQ(readFile(object), "old object");
  EXPECT_TRUE(temporariesIn(scratch.path()).empty());
}

TEST(ObjectEmission, ReadersSeeTheOldOrTheNewObjectNeverAPart) {
  ScratchDirectory scratch("swap");
  const std::string object = (scratch / "unit.o").string();
  // Two versions of one unit, told apart by a constant's size.
  const auto version = [](int n) {
    // A constant's zeros take real space in the object, unlike those of a writable global, so the
    // two versions differ by about 59000 bytes and a partly written file equals neither.
    return "@.pad = constant [" + std::to_string(n) + " x i8] zeroinitializer\ndefine i32 @unit_main() {\n  ret i32 0\n}\n";
  };
  std::vector<std::string> versions;
  // Records the reference bytes before the reader starts: versions[0] has the small constant,
  // versions[1] the large one. The comparison relies on the same IR giving the same bytes each
  // time.
  for (int n : {1000, 60000}) {
    ParsedUnit unit(version(n));
    emitAndPublishObject(threadTargetMachine(), *unit.module, "unit.zv", object);
    versions.push_back(readFile(object));
  }
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!done.load()) {
      const std::string bytes = readFile(object);
      if (bytes != versions[0] && bytes != versions[1]) ++torn;
    }
  });
  for (int round = 0; round < 20; ++round) {
    // The file holds the large version when round 0 writes the small one, so every round changes
    // the bytes under the reader.
    ParsedUnit unit(version(round % 2 == 0 ? 1000 : 60000));
    emitAndPublishObject(threadTargetMachine(), *unit.module, "unit.zv", object);
  }
  // Has to be set before the join, because the reader loops until it sees it.
  done = true;
  reader.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_TRUE(temporariesIn(scratch.path()).empty());
}

} // namespace
} // namespace zolv::compiler
