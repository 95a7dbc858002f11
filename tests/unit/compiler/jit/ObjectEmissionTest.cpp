// Object emission and publication, judged by readelf and LLVM's object tools;
// the choice of optimisation pipeline at its bounds.
#include "compiler/jit/JitSession.h"
#include "compiler/jit/NativeBoolBridge.h"
#include "compiler/jit/ObjectArtifactStore.h"
#include "compiler/jit/ObjectEmission.h"
#include "compiler/jit/ReturnNarrowing.h"
#include "tests/unit/compiler/jit/JitTestSupport.h"

#include <llvm/Analysis/LoopInfo.h>
#include <llvm/IR/Dominators.h>
#include <llvm/IR/LLVMContext.h>
#include <llvm/IR/Instructions.h>
#include <llvm/IR/Module.h>
#include <llvm/IR/Verifier.h>
#include <llvm/Support/raw_ostream.h>

#include <atomic>
#include <csignal>
#include <sys/resource.h>
#include <thread>
#include <string>
#include <vector>

namespace zolv::compiler {
namespace {

using jit_test::readFile;
using jit_test::runTool;
using jit_test::ScratchDirectory;

struct ParsedUnit {
  std::unique_ptr<llvm::LLVMContext> context = std::make_unique<llvm::LLVMContext>();
  std::unique_ptr<llvm::Module> module;
  explicit ParsedUnit(const std::string &ir) {
    initializeNativeTargetOnce();
    module = parseGeneratedIr(ir, *context);
    applyTargetToModule(threadTargetMachine(), *module);
  }
};

const char *const smallUnit = "@.s = private constant [3 x i8] c\"hi\\00\"\n"
                              "declare i32 @puts(i8*)\n"
                              "declare zeroext i1 @Zolv_strEquals(i8*, i8*)\n"
                              "define i32 @small_main() {\n"
                              "  %p = getelementptr [3 x i8], [3 x i8]* @.s, i64 0, i64 0\n"
                              "  %e = call zeroext i1 @Zolv_strEquals(i8* %p, i8* %p)\n"
                              "  call i32 @puts(i8* %p)\n  %r = zext i1 %e to i32\n  ret i32 %r\n}\n";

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
  EXPECT_EQ(readFile(scratch / "section.bin"), manifest + std::string(1, '\0'));
  const auto strings = runTool("llvm-readobj-22 --string-dump=.zolv.artifact " + object);
  EXPECT_NE(strings.output.find("ZOLV-ARTIFACT-1.X.2.G.__zolv_register_types_small."), std::string::npos)
      << strings.output;
  const auto symbols = runTool("readelf -s -W " + object);
  EXPECT_NE(symbols.output.find("WEAK   HIDDEN"), std::string::npos) << symbols.output;
  EXPECT_NE(symbols.output.find("__zolv_artifact_small"), std::string::npos) << symbols.output;
  // Small code model, position independent: direct calls through the PLT,
  // 32-bit relative data addresses, no 64-bit absolute or GOT forms.
  const auto code = runTool("llvm-objdump-22 -dr " + object);
  EXPECT_NE(code.output.find("R_X86_64_PLT32\tputs"), std::string::npos) << code.output;
  EXPECT_NE(code.output.find("R_X86_64_PC32\t.rodata"), std::string::npos) << code.output;
  EXPECT_EQ(code.output.find("R_X86_64_GOTPC64"), std::string::npos) << code.output;
  EXPECT_EQ(code.output.find("R_X86_64_64"), std::string::npos) << code.output;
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
  EXPECT_EQ(unit.module->global_size(), 1u);
  addArtifactManifestGlobal(*unit.module, "__zolv_artifact_x", "ZOLV-ARTIFACT-1\n");
  try {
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
  for (int i = 0; used + 1 < total; ++i, ++used) {
    ir += "  %v" + std::to_string(i) + " = add i64 " + previous + ", 1\n";
    previous = "%v" + std::to_string(i);
  }
  ir += "  ret i64 " + previous + "\n}\n";
  return ir;
}

TEST(ObjectEmission, FullOptimisationOnlyForSmallModulesWithLoopsOrRecursion) {
  struct Case {
    const char *name;
    std::string ir;
    bool optimise;
    OptimizationPipeline expected;
  };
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
      {"a function calling itself",
       "define i64 @down(i64 %n) {\n  %z = icmp eq i64 %n, 0\n  br i1 %z, label %done, label %more\nmore:\n"
       "  %m = sub i64 %n, 1\n  %r = call i64 @down(i64 %m)\n  ret i64 %r\ndone:\n  ret i64 0\n}\n",
       true, OptimizationPipeline::full},
      {"a call of another function", "define i64 @two() {\n  %r = call i64 @filler(i64 1)\n  ret i64 %r\n}\n" +
       moduleOfSize(3, false), true, OptimizationPipeline::light},
  };
  for (const Case &c : cases) {
    ParsedUnit unit(c.ir);
    EXPECT_EQ(chooseOptimizationPipeline(threadTargetMachine(), *unit.module, c.optimise), c.expected) << c.name;
    EXPECT_EQ(runOptimizationPipeline(threadTargetMachine(), *unit.module, c.optimise), c.expected) << c.name;
  }
}

// The Int fib as the compiler writes it: parameters and the sum narrowed to
// 32 bits, the result sign-extended into the 64-bit return slot.
const char *const wrappedFib =
    "define i64 @fib(i64 %n) nounwind {\n"
    "entry:\n  %n32 = trunc i64 %n to i32\n  %small = icmp slt i32 %n32, 2\n"
    "  br i1 %small, label %base, label %more\n"
    "base:\n  %b = sext i32 %n32 to i64\n  ret i64 %b\n"
    "more:\n  %a1 = sub i32 %n32, 1\n  %x1 = sext i32 %a1 to i64\n  %r1 = call i64 @fib(i64 %x1)\n"
    "  %a2 = sub i32 %n32, 2\n  %x2 = sext i32 %a2 to i64\n  %r2 = call i64 @fib(i64 %x2)\n"
    "  %t1 = trunc i64 %r1 to i32\n  %t2 = trunc i64 %r2 to i32\n  %s = add i32 %t1, %t2\n"
    "  %w = sext i32 %s to i64\n  ret i64 %w\n"
    "dead:\n  ret i64 0\n}\n";

std::size_t callsOf(const llvm::Function &function, const llvm::Function *callee) {
  std::size_t count = 0;
  for (const llvm::BasicBlock &block : function) {
    for (const llvm::Instruction &instruction : block) {
      const auto *call = llvm::dyn_cast<llvm::CallBase>(&instruction);
      if (call != nullptr && call->getCalledFunction() == callee) ++count;
    }
  }
  return count;
}

// A function of `statements` statements of the shape that made the
// instruction combiner's time grow with the square of a function's length: a
// local kept in memory, updated by `t = t + g(i)` in a block of its own after
// each call's pending-error test; with a loop around the statements if asked.
std::string longFunction(int statements, bool withLoop) {
  std::string ir = "declare i64 @g(i64)\ndeclare i32* @Zolv_pendingErrorFlagAddress() nounwind readnone\n"
                   "define i64 @long(i64 %n) nounwind {\nentry:\n  %t = alloca i64\n  store i64 0, i64* %t\n";
  ir += withLoop ? "  br label %head\nhead:\n  %i = phi i64 [0, %entry], [%next, %s" + std::to_string(statements) +
                       "]\n  br label %s0\n"
                 : "  br label %s0\n";
  for (int k = 0; k < statements; ++k) {
    const std::string n = std::to_string(k);
    ir += "s" + n + ":\n  %c" + n + " = call i64 @g(i64 " + n + ")\n  %f" + n +
          " = call i32* @Zolv_pendingErrorFlagAddress()\n  %p" + n + " = load i32, i32* %f" + n + "\n  %z" + n +
          " = icmp eq i32 %p" + n + ", 0\n  br i1 %z" + n + ", label %ok" + n + ", label %error\nok" + n +
          ":\n  %o" + n + " = load i64, i64* %t\n  %a" + n + " = add i64 %o" + n + ", %c" + n +
          "\n  store i64 %a" + n + ", i64* %t\n  br label %s" + std::to_string(k + 1) + "\n";
  }
  const std::string last = "s" + std::to_string(statements);
  ir += last + ":\n";
  ir += withLoop ? "  %next = add i64 %i, 1\n  %more = icmp slt i64 %next, %n\n  br i1 %more, label %head, label %done\n"
                   "done:\n"
                 : "";
  ir += "  %r = load i64, i64* %t\n  ret i64 %r\nerror:\n  ret i64 0\n}\n";
  return ir;
}

std::size_t instructionsNamed(const llvm::Function &function, unsigned opcode) {
  std::size_t count = 0;
  for (const llvm::BasicBlock &block : function) {
    for (const llvm::Instruction &instruction : block) count += instruction.getOpcode() == opcode ? 1 : 0;
  }
  return count;
}

// A function past the large-function limit is optimised on its own, in time
// that grows with its length: its local promoted, the flag address read once;
// without a loop (or past the code generator's limit) it is marked for the
// fast code generator. Smaller functions keep the module's pipeline.
TEST(ObjectEmission, LongFunctionsAreOptimisedByALinearPipelineOfTheirOwn) {
  struct Case {
    const char *name;
    int statements;
    bool withLoop;
    bool setAside;
    bool fastSelection;
    bool fastModule;
  };
  // Each statement is 9 instructions, 5 once optimised.
  const Case cases[] = {
      {"below the limit", 590, false, false, false, false},
      {"above, no loop", 700, false, true, true, false},
      {"above, with a loop", 700, true, true, false, false},
      {"past the code generator's limit, with a loop", 5000, true, true, true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ParsedUnit unit(longFunction(c.statements, c.withLoop));
    llvm::Function *function = unit.module->getFunction("long");
    ASSERT_NE(function, nullptr);
    const bool above = [&] {
      std::uint64_t count = 0;
      for (const llvm::BasicBlock &block : *function) count += block.size();
      return count > largeFunctionInstructionLimit;
    }();
    ASSERT_EQ(above, c.setAside);
    runOptimizationPipeline(threadTargetMachine(), *unit.module, true);
    EXPECT_FALSE(llvm::verifyModule(*unit.module, &llvm::errs()));
    EXPECT_FALSE(function->hasFnAttribute("zolv-large-function"));
    EXPECT_EQ(function->hasFnAttribute(llvm::Attribute::OptimizeNone), c.fastSelection);
    EXPECT_EQ(function->hasFnAttribute(llvm::Attribute::NoInline), c.fastSelection);
    EXPECT_EQ(function->hasFnAttribute("zolv-fast-codegen"), c.fastModule);
    EXPECT_EQ(instructionsNamed(*function, llvm::Instruction::Alloca), 0u);
    const llvm::Function *flag = unit.module->getFunction("Zolv_pendingErrorFlagAddress");
    if (c.setAside) {
      EXPECT_EQ(callsOf(*function, flag), 1u);  // common subexpressions merged, the combiner not run
    }
  }
}

// Small functions around a loop, a call cycle and an always-inlined helper,
// and a long straight function that puts the module past the full pipeline's
// limit when asked for. The virtual resolver is declared with its parameter
// types, or without them (as generated code declares it: its calls then
// name a type of their own).
std::string unitOfSmallFunctions(bool pastTheLimit, bool untypedResolver = false) {
  std::string ir =
      "@.area = private constant [5 x i8] c\"area\\00\"\n@.sig = private constant [1 x i8] zeroinitializer\n" +
      std::string(untypedResolver ? "declare i8* @Zolv_resolveVirtualMethodResultAtSite(...)\n"
                                  : "declare i8* @Zolv_resolveVirtualMethodResultAtSite(i8*, i8*, i8*, i64, i64, i8**)\n") +
      "define i64 @looping(i64 %n) {\nentry:\n  %a = call i64 @beforeLoop()\n  br label %body\nbody:\n"
      "  %i = phi i64 [0, %entry], [%next, %body]\n  %c = call i64 @inLoop(i64 %i)\n  %next = add i64 %i, %c\n"
      "  %m = call i8* @Zolv_resolveVirtualMethodResultAtSite(i8* null, i8* getelementptr ([5 x i8], [5 x i8]* "
      "@.area, i64 0, i64 0), i8* getelementptr ([1 x i8], [1 x i8]* @.sig, i64 0, i64 0), i64 0, i64 0, i8** null)\n"
      "  %done = icmp sge i64 %next, %n\n  br i1 %done, label %exit, label %body\nexit:\n"
      "  %b = call i64 @afterLoop()\n  %r = add i64 %a, %b\n  ret i64 %r\n}\n"
      "define i64 @inLoop(i64 %x) {\n  %r = call i64 @belowInLoop(i64 %x)\n  ret i64 %r\n}\n"
      "define i64 @belowInLoop(i64 %x) {\n  %r = add i64 %x, 1\n  ret i64 %r\n}\n"
      // A loop whose block that closes it is laid out before its header.
      "define i64 @latchFirst(i64 %n) {\nentry:\n  br label %head\nlatch:\n  %next = add i64 %i, 1\n"
      "  br label %head\nhead:\n  %i = phi i64 [0, %entry], [%next, %latch]\n  %c = call i64 @inLatchFirst(i64 %i)\n"
      "  %done = icmp sge i64 %c, %n\n  br i1 %done, label %exit, label %latch\nexit:\n  ret i64 %c\n}\n"
      "define i64 @inLatchFirst(i64 %x) {\n  %r = add i64 %x, 2\n  ret i64 %r\n}\n"
      "define i64 @beforeLoop() {\n  ret i64 2\n}\n"
      "define i64 @afterLoop() {\n  %r = call i64 @belowAfterLoop()\n  ret i64 %r\n}\n"
      "define i64 @belowAfterLoop() {\n  ret i64 3\n}\n"
      "define i64 @ping(i64 %n) {\n  %z = icmp eq i64 %n, 0\n  br i1 %z, label %done, label %more\nmore:\n"
      "  %m = sub i64 %n, 1\n  %r = call i64 @pong(i64 %m)\n  ret i64 %r\ndone:\n"
      "  %f = call i64 @belowCycle()\n  ret i64 %f\n}\n"
      "define i64 @pong(i64 %n) {\n  %r = call i64 @ping(i64 %n)\n  ret i64 %r\n}\n"
      "define i64 @belowCycle() {\n  ret i64 4\n}\n"
      "@position = global <2 x i32> zeroinitializer\n"
      "define i64 @once(i64 %x) {\n  store <2 x i32> <i32 5, i32 7>, <2 x i32>* @position, align 4\n"
      "  %l = call i64 @looping(i64 %x)\n  %p = call i64 @ping(i64 %x)\n"
      "  %h = call i64 @helper(i64 %l)\n  %r = add i64 %h, %p\n  ret i64 %r\n}\n"
      "define i64 @helper(i64 %x) alwaysinline {\n  %r = mul i64 %x, 5\n  ret i64 %r\n}\n"
      "define i64 @__zolv_m_Shape_area(i8* %s) {\n  %r = call i64 @belowMethod()\n  ret i64 %r\n}\n"
      "define i64 @__zolv_m_Shape_area__dup2(i8* %s, i64 %x) {\n  ret i64 %x\n}\n"
      "define i64 @belowMethod() {\n  ret i64 6\n}\n"
      "define i64 @__zolv_m_Shape_subarea(i8* %s) {\n  ret i64 7\n}\n"
      "define i64 @__zolv_m_Shape_perimeter(i8* %s) {\n  ret i64 8\n}\n"
      // An entry over the body of the top-level statements, which calls the
      // registration, whose definitions call the body back through a
      // pointer: no cycle of calls.
      "@topLevelEntry = internal global ptr @topLevel\n"
      "define i32 @unitMain() {\n  %r = call i32 @topLevel(i1 false)\n  ret i32 %r\n}\n"
      "define i32 @topLevel(i1 %definitions) {\n  call void @registers()\n  ret i32 0\n}\n"
      "define void @registers() {\n  call void @definitions()\n  ret void\n}\n"
      "define void @definitions() {\n  %body = load volatile ptr, ptr @topLevelEntry\n"
      "  %r = call i32 %body(i1 true)\n  ret void\n}\n";
  return pastTheLimit ? ir + moduleOfSize(fullOptimizationInstructionLimit, false) : ir;
}

// In a user's unit past the full pipeline's limit, and in a unit not
// optimised (the standard library, generated sources) of any size, the
// functions that run once or a few times (no loop, no call cycle, not
// reached from inside a loop or from a cycle, directly or as a method of the
// name a virtual call there resolves) take the linear pipeline and the fast
// instruction selector; the others keep the light pipeline. An optimised
// unit within the limit keeps its pipeline for every function.
TEST(ObjectEmission, FunctionsThatMayRunManyTimesKeepTheOptimisingPipeline) {
  const std::vector<std::string> repeated = {"looping",    "inLoop", "belowInLoop",        "ping",
                                             "pong",       "belowCycle", "helper",          "__zolv_m_Shape_area",
                                             "__zolv_m_Shape_area__dup2", "belowMethod", "latchFirst",
                                             "inLatchFirst"};
  const std::vector<std::string> once = {"beforeLoop", "afterLoop", "belowAfterLoop", "once", "__zolv_m_Shape_subarea",
                                         "__zolv_m_Shape_perimeter", "unitMain", "topLevel", "registers",
                                         "definitions"};
  struct Case {
    const char *name;
    bool pastTheLimit;
    bool optimise;
    bool onceAside;
    bool untypedResolver;
  };
  const Case cases[] = {
      {"past the limit", true, true, true, false},
      {"past the limit, the resolver declared without parameter types", true, true, true, true},
      {"within the limit", false, true, false, false},
      {"past the limit, not optimised", true, false, true, false},
      {"within the limit, not optimised", false, false, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ParsedUnit unit(unitOfSmallFunctions(c.pastTheLimit, c.untypedResolver));
    runOptimizationPipeline(threadTargetMachine(), *unit.module, c.optimise);
    EXPECT_FALSE(llvm::verifyModule(*unit.module, &llvm::errs()));
    for (const std::string &name : repeated) {
      const llvm::Function *function = unit.module->getFunction(name);
      if (function == nullptr) continue;  // inlined by the full pipeline
      EXPECT_FALSE(function->hasFnAttribute(llvm::Attribute::OptimizeNone)) << name;
    }
    for (const std::string &name : once) {
      const llvm::Function *function = unit.module->getFunction(name);
      ASSERT_NE(function, nullptr) << name;
      EXPECT_EQ(function->hasFnAttribute(llvm::Attribute::OptimizeNone), c.onceAside) << name;
      EXPECT_EQ(function->hasFnAttribute(llvm::Attribute::NoInline), c.onceAside) << name;
      EXPECT_FALSE(function->hasFnAttribute("zolv-large-function")) << name;
    }
    // Set aside, its store of a line and column is one 64-bit store of the
    // same bytes (5 and 7 as little-endian 32-bit words).
    const llvm::Function *once = unit.module->getFunction("once");
    const auto *store = llvm::dyn_cast<llvm::StoreInst>(&once->getEntryBlock().front());
    ASSERT_NE(store, nullptr);
    const auto *word = llvm::dyn_cast<llvm::ConstantInt>(store->getValueOperand());
    EXPECT_EQ(word != nullptr, c.onceAside);
    if (word != nullptr) EXPECT_EQ(word->getZExtValue(), 0x0000000700000005u);
    llvm::SmallVector<char, 0> object;
    llvm::raw_svector_ostream stream(object);
    emitObjectFile(threadTargetMachine(), *unit.module, stream);
    EXPECT_FALSE(object.empty());
  }
}

// A shared helper of generated code ("zolv.shared.", always inlined): a
// function that runs once keeps its calls of it (the call sites no-inline),
// one that may run many times takes a copy, as every function does under
// the full pipeline.
std::string unitCallingASharedHelper(bool pastTheLimit) {
  std::string ir =
      "define internal i64 @zolv.shared.twice(i64 %x) alwaysinline nounwind {\n  %r = shl i64 %x, 1\n  ret i64 %r\n}\n"
      "define i64 @looping(i64 %n) {\nentry:\n  br label %body\nbody:\n"
      "  %i = phi i64 [0, %entry], [%next, %body]\n  %c = call i64 @zolv.shared.twice(i64 %i)\n"
      "  %next = add i64 %i, %c\n  %done = icmp sge i64 %next, %n\n  br i1 %done, label %exit, label %body\n"
      "exit:\n  ret i64 %next\n}\n"
      "define i64 @once(i64 %x) {\n  %t = call i64 @zolv.shared.twice(i64 %x)\n"
      "  %l = call i64 @looping(i64 %t)\n  ret i64 %l\n}\n";
  return pastTheLimit ? ir + moduleOfSize(fullOptimizationInstructionLimit, false) : ir;
}

bool callsSharedHelper(const llvm::Function &function) {
  for (const llvm::BasicBlock &block : function)
    for (const llvm::Instruction &instruction : block)
      if (const auto *call = llvm::dyn_cast<llvm::CallInst>(&instruction);
          call != nullptr && call->getCalledFunction() != nullptr &&
          call->getCalledFunction()->getName() == "zolv.shared.twice")
        return true;
  return false;
}

TEST(ObjectEmission, FunctionsThatRunOnceCallTheSharedHelpers) {
  struct Case {
    const char *name;
    bool pastTheLimit;
    bool optimise;
    bool onceCalls;
  };
  const Case cases[] = {
      {"past the limit", true, true, true},
      {"not optimised", false, false, true},
      {"within the limit, optimised", false, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ParsedUnit unit(unitCallingASharedHelper(c.pastTheLimit));
    runOptimizationPipeline(threadTargetMachine(), *unit.module, c.optimise);
    EXPECT_FALSE(llvm::verifyModule(*unit.module, &llvm::errs()));
    const llvm::Function *once = unit.module->getFunction("once");
    ASSERT_NE(once, nullptr);
    EXPECT_EQ(callsSharedHelper(*once), c.onceCalls);
    if (const llvm::Function *looping = unit.module->getFunction("looping")) {
      EXPECT_FALSE(callsSharedHelper(*looping));
    }
    llvm::SmallVector<char, 0> object;
    llvm::raw_svector_ostream stream(object);
    emitObjectFile(threadTargetMachine(), *unit.module, stream);
    EXPECT_FALSE(object.empty());
  }
}

// The full pipeline's limit counts a call of a shared helper as the
// helper's instructions: 3,000 calls of a three-instruction helper in a
// loop are past it (9,000), though the unit holds some 3,000 instructions.
TEST(ObjectEmission, TheLimitCountsASharedHelperCallAsItsInstructions) {
  std::string ir =
      "define internal i64 @zolv.shared.step(i64 %x) alwaysinline nounwind {\n  %a = add i64 %x, 1\n"
      "  %b = mul i64 %a, 3\n  ret i64 %b\n}\n"
      "define i64 @calls(i64 %n) {\nentry:\n  br label %body\nbody:\n  %i = phi i64 [0, %entry], [%v2999, %body]\n";
  std::string previous = "%i";
  for (int i = 0; i < 3000; ++i) {
    ir += "  %v" + std::to_string(i) + " = call i64 @zolv.shared.step(i64 " + previous + ")\n";
    previous = "%v" + std::to_string(i);
  }
  ir += "  %done = icmp sge i64 %v2999, %n\n  br i1 %done, label %exit, label %body\nexit:\n  ret i64 %v2999\n}\n";
  ParsedUnit unit(ir);
  EXPECT_EQ(runOptimizationPipeline(threadTargetMachine(), *unit.module, true), OptimizationPipeline::light);
  ParsedUnit few(unitCallingASharedHelper(false));
  EXPECT_EQ(runOptimizationPipeline(threadTargetMachine(), *few.module, true), OptimizationPipeline::full);
}

// A call position stored as a pair of 32-bit words (line 7, column 5) goes
// to the fast code generator as one 64-bit word of the same bytes; modules
// for the optimising code generator keep the pair.
TEST(ObjectEmission, PositionPairsBecomeOneWordForTheFastCodeGenerator) {
  struct Case {
    const char *name;
    int statements;
    bool oneWord;
  };
  const Case cases[] = {
      {"below the limit", 590, false},
      {"past the code generator's limit", 5000, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string ir = longFunction(c.statements, true);
    const std::string entry = "store i64 0, i64* %t\n";
    ir.replace(ir.find(entry), entry.size(),
               entry + "  store <2 x i32> <i32 7, i32 5>, <2 x i32>* @position, align 4\n");
    ParsedUnit unit("@position = external global <2 x i32>\n" + ir);
    runOptimizationPipeline(threadTargetMachine(), *unit.module, true);
    EXPECT_FALSE(llvm::verifyModule(*unit.module, &llvm::errs()));
    const llvm::StoreInst *position = nullptr;
    for (const llvm::BasicBlock &block : *unit.module->getFunction("long")) {
      for (const llvm::Instruction &instruction : block) {
        const auto *store = llvm::dyn_cast<llvm::StoreInst>(&instruction);
        if (store != nullptr && store->getPointerOperand() == unit.module->getNamedGlobal("position")) position = store;
      }
    }
    ASSERT_NE(position, nullptr);
    const auto *word = llvm::dyn_cast<llvm::ConstantInt>(position->getValueOperand());
    if (!c.oneWord) {
      EXPECT_EQ(word, nullptr);
      EXPECT_TRUE(position->getValueOperand()->getType()->isVectorTy());
      continue;
    }
    ASSERT_NE(word, nullptr);
    EXPECT_EQ(word->getZExtValue(), 7u + (5ull << 32));
    EXPECT_EQ(position->getAlign().value(), 4u);
  }
}

TEST(ReturnNarrowing, OnlyFunctionsWhoseEveryReturnIsASignExtendedInt) {
  struct Case {
    const char *name;
    std::string ir;
    unsigned narrowed;
  };
  const Case cases[] = {
      {"sign-extended results and a constant", wrappedFib, 1},
      {"a plain 64-bit result", "define i64 @id(i64 %x) {\n  ret i64 %x\n}\n", 0},
      {"a constant beyond 32 bits",
       "define i64 @big(i1 %c, i32 %v) {\n  br i1 %c, label %a, label %b\na:\n  %w = sext i32 %v to i64\n"
       "  ret i64 %w\nb:\n  ret i64 4294967296\n}\n",
       0},
      {"only constants", "define i64 @seven() {\n  ret i64 7\n}\n", 0},
      {"a zero-extended result", "define i64 @u(i32 %v) {\n  %w = zext i32 %v to i64\n  ret i64 %w\n}\n", 0},
      {"a 16-bit value sign-extended", "define i64 @h(i16 %v) {\n  %w = sext i16 %v to i64\n  ret i64 %w\n}\n", 0},
      {"a definition another module may replace",
       "define weak i64 @shared(i32 %v) {\n  %w = sext i32 %v to i64\n  ret i64 %w\n}\n", 0},
      {"one of identical definitions in a comdat",
       "$same = comdat any\ndefine weak_odr i64 @same(i32 %v) comdat {\n  %w = sext i32 %v to i64\n"
       "  ret i64 %w\n}\n",
       1},
      {"never inlined",
       "define i64 @kept(i32 %v) noinline {\n  %w = sext i32 %v to i64\n  ret i64 %w\n}\n", 0},
      {"a declaration", "declare i64 @elsewhere(i64)\n", 0},
  };
  for (const Case &c : cases) {
    ParsedUnit unit(c.ir);
    EXPECT_EQ(narrowSignExtendedReturns(*unit.module), c.narrowed) << c.name;
    EXPECT_FALSE(llvm::verifyModule(*unit.module, &llvm::errs())) << c.name;
  }
}

TEST(ReturnNarrowing, KeepsTheSignatureAndLetsRecursiveSumsBecomeLoops) {
  ParsedUnit unit(wrappedFib);
  ASSERT_EQ(narrowSignExtendedReturns(*unit.module), 1u);
  llvm::Function *fib = unit.module->getFunction("fib");
  llvm::Function *twin = unit.module->getFunction("fib.narrow");
  ASSERT_NE(fib, nullptr);
  ASSERT_NE(twin, nullptr);
  // The exported function keeps its name and 64-bit signature and calls the twin.
  EXPECT_TRUE(fib->getReturnType()->isIntegerTy(64));
  EXPECT_TRUE(fib->getFunctionType()->getParamType(0)->isIntegerTy(64));
  EXPECT_FALSE(fib->hasInternalLinkage());
  EXPECT_EQ(callsOf(*fib, twin), 1u);
  EXPECT_TRUE(twin->hasLocalLinkage());
  EXPECT_TRUE(twin->getReturnType()->isIntegerTy(32));
  EXPECT_TRUE(twin->hasFnAttribute(llvm::Attribute::NoUnwind));
  // Through the pipeline, which narrows first: the twin makes one recursive
  // call per level instead of two.
  ParsedUnit optimised(wrappedFib);
  EXPECT_EQ(runOptimizationPipeline(threadTargetMachine(), *optimised.module, true), OptimizationPipeline::full);
  EXPECT_FALSE(llvm::verifyModule(*optimised.module, &llvm::errs()));
  const llvm::Function *loop = optimised.module->getFunction("fib.narrow");
  ASSERT_NE(loop, nullptr);
  EXPECT_EQ(callsOf(*loop, loop), 1u);
}

// A loop over an array as the code generator writes it: a call-site store
// each round, the inline read below the fetched size, and above it the
// native read when the fetched buffer is null (a test that does not change in
// the loop), else a raise that leaves the function.
std::string arrayReadLoop(const std::string &native) {
  const std::string position = ", !tbaa !{!{!\"zolv frame position\", !{!\"zolv words\"}, i64 0}, "
                               "!{!\"zolv frame position\", !{!\"zolv words\"}, i64 0}, i64 0}";
  const std::string element = ", !tbaa !{!{!\"zolv array element\", !{!\"zolv words\"}, i64 0}, "
                              "!{!\"zolv array element\", !{!\"zolv words\"}, i64 0}, i64 0}";
  return "declare double @" + native + "(i8*, i64)\n"
         "define double @total(i8* %array, double* %data, i64 %size, i64 %n, <2 x i32>* %position) {\n"
         "entry:\n  %lacking = icmp eq double* %data, null\n  br label %round\n"
         "round:\n  %i = phi i64 [0, %entry], [%next, %step]\n  %sum = phi double [0.0, %entry], [%added, %step]\n"
         "  store <2 x i32> <i32 7, i32 9>, <2 x i32>* %position" + position + "\n"
         "  %below = icmp ult i64 %i, %size\n  br i1 %below, label %inline, label %outside\n"
         "inline:\n  %address = getelementptr inbounds double, double* %data, i64 %i\n"
         "  %value = load double, double* %address" + element + "\n  br label %step\n"
         "outside:\n  br i1 %lacking, label %native, label %raise\n"
         "native:\n  %read = call double @" + native + "(i8* %array, i64 %i)\n  br label %step\n"
         "raise:\n  ret double -1.0\n"
         "step:\n  %element = phi double [%value, %inline], [%read, %native]\n"
         "  %added = fadd double %sum, %element\n  %next = add i64 %i, 1\n  %more = icmp slt i64 %next, %n\n"
         "  br i1 %more, label %round, label %done\n"
         "done:\n  ret double %added\n}\n";
}

// The loops of a function that neither call nor store.
std::size_t loopsWithoutCallOrStore(llvm::Function &function) {
  llvm::DominatorTree dominators(function);
  llvm::LoopInfo loops(dominators);
  std::size_t count = 0;
  for (const llvm::Loop *loop : loops.getLoopsInPreorder()) {
    bool quiet = true;
    for (const llvm::BasicBlock *block : loop->blocks())
      for (const llvm::Instruction &instruction : *block)
        quiet = quiet && !llvm::isa<llvm::CallBase>(instruction) && !llvm::isa<llvm::StoreInst>(instruction);
    count += quiet ? 1 : 0;
  }
  return count;
}

// A loop that may read an array through the element natives is split on the
// test that sends it there: the copy for an array with an inline buffer
// neither calls nor stores the call site in its rounds (the store is made on
// its way out). A loop calling any other function is left whole.
TEST(ObjectEmission, LoopsOverArraysAreSplitOnTheBufferTest) {
  struct Case {
    const char *native;
    std::size_t quietLoops;
  };
  const Case cases[] = {
      {"zolv_collections_Array_getDouble", 1},
      {"zolv_collections_Array_getInt", 1},
      {"zolv_collections_ArrayList_getDouble", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.native);
    ParsedUnit unit(arrayReadLoop(c.native));
    EXPECT_EQ(runOptimizationPipeline(threadTargetMachine(), *unit.module, true), OptimizationPipeline::full);
    EXPECT_FALSE(llvm::verifyModule(*unit.module, &llvm::errs()));
    llvm::Function *function = unit.module->getFunction("total");
    ASSERT_NE(function, nullptr);
    EXPECT_EQ(loopsWithoutCallOrStore(*function), c.quietLoops);
    EXPECT_EQ(callsOf(*function, unit.module->getFunction(c.native)), 1u);
  }
}

TEST(ObjectEmission, LightPipelineStillInlinesBridges) {
  ParsedUnit unit(smallUnit);
  bridgeNativeBoolAbi(*unit.module);
  ASSERT_NE(unit.module->getFunction("Zolv_strEquals.zolv.bool.bridge"), nullptr);
  EXPECT_EQ(runOptimizationPipeline(threadTargetMachine(), *unit.module, false), OptimizationPipeline::light);
  EXPECT_EQ(unit.module->getFunction("Zolv_strEquals.zolv.bool.bridge"), nullptr);
}

TEST(ObjectEmission, ParseErrorsAreRenderedForZolv) {
  initializeNativeTargetOnce();
  llvm::LLVMContext context;
  try {
    parseGeneratedIr("define i32 @f() {\n  ret i32 %missing\n}\n", context);
    ADD_FAILURE() << "invalid IR parsed";
  } catch (const std::runtime_error &error) {
    const std::string text = error.what();
    EXPECT_NE(text.find("Zolv: "), std::string::npos) << text;
    EXPECT_NE(text.find("zolv.ll:2:"), std::string::npos) << text;
    EXPECT_NE(text.find("error: "), std::string::npos) << text;
  }
}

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
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  limit.rlim_cur = limit.rlim_max = 64;
  ::setrlimit(RLIMIT_FSIZE, &limit);
  ParsedUnit unit(smallUnit);
  try {
    emitAndPublishObject(threadTargetMachine(), *unit.module, "unit.zv", object.string());
  } catch (const std::runtime_error &error) {
    std::fprintf(stderr, "%s\n", error.what());
    std::exit(3);
  }
  std::exit(0);
}

// A write that fails (here: the file-size limit) keeps the old object and
// leaves no temporary file.
TEST(ObjectEmissionDeathTest, FailedWriteKeepsTheOldObject) {
  ScratchDirectory scratch("limit");
  const auto object = scratch / "unit.o";
  jit_test::writeFile(object, "old object");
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
    return "@.pad = constant [" + std::to_string(n) + " x i8] zeroinitializer\ndefine i32 @unit_main() {\n  ret i32 0\n}\n";
  };
  std::vector<std::string> versions;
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
    ParsedUnit unit(version(round % 2 == 0 ? 1000 : 60000));
    emitAndPublishObject(threadTargetMachine(), *unit.module, "unit.zv", object);
  }
  done = true;
  reader.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_TRUE(temporariesIn(scratch.path()).empty());
}

} // namespace
} // namespace zolv::compiler
