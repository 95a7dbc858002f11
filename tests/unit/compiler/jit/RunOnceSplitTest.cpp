// A unit's run-once functions compiled apart from the rest: which functions
// go to which half, the two halves verified by opt-22, their joined object
// judged by readelf, llvm-nm-22 and llc-22, and linked by the host c++ into
// a program whose output is checked.
#include "compiler/jit/JitSession.h"
#include "compiler/jit/NativeBoolBridge.h"
#include "compiler/jit/ObjectEmission.h"
#include "compiler/jit/ObjectJoin.h"
#include "tests/unit/compiler/jit/JitTestSupport.h"

#include <llvm/IR/LLVMContext.h>
#include <llvm/IR/Module.h>
#include <llvm/IR/Verifier.h>
#include <llvm/Support/raw_ostream.h>

#include <initializer_list>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <unordered_set>

namespace zolv::compiler {
namespace {

using jit_test::readFile;
using jit_test::runTool;
using jit_test::ScratchDirectory;
using jit_test::writeFile;

// Two run-once functions (one of them local, with a local counter), a
// function with a loop, a run-once function in a COMDAT group, one that an
// alias names, a private string, two private variables and a table naming
// functions of both halves.
// The helper adds 1, 2, ..., `additions` to its argument.
std::string splitTestUnitText(int additions = 80) {
  const std::string last = "%v" + std::to_string(additions);
  std::string helper = "define internal i64 @once_helper(i64 %x) #0 {\n  %v0 = add i64 %x, 1\n";
  for (int i = 1; i <= additions; ++i) {
    helper += "  %v" + std::to_string(i) + " = add i64 %v" + std::to_string(i - 1) + ", " + std::to_string(i) + "\n";
  }
  // Values live across a call and into another block, which the two
  // register allocators place differently (hot_sum(1) is 0).
  helper += "  %z = call i64 @hot_sum(i64 1)\n  br label %after\nafter:\n"
            "  %c = load i64, ptr @counter\n  %c1 = add i64 %c, 1\n  store i64 %c1, ptr @counter\n"
            "  %r0 = add i64 " + last + ", %c1\n  %r1 = add i64 %r0, %z\n  %r2 = add i64 %r1, %v40\n"
            "  %r3 = sub i64 %r2, %v40\n"
            // Private variables beside each other: 7 and 100 read back.
            "  %p = load i64, ptr @pad\n  %t = load i64, ptr @tally\n  %r4 = add i64 %r3, %p\n"
            "  %r5 = add i64 %r4, %t\n  %r = sub i64 %r5, 107\n  ret i64 %r\n}\n";
  return "@.greeting = private unnamed_addr constant [7 x i8] c\"once:\\0A\\00\"\n"
         "@counter = internal global i64 0\n"
         "@pad = private global i64 7\n"
         "@tally = private global i64 100\n"
         "@table = global [2 x ptr] [ptr @once_entry, ptr @hot_sum]\n"
         "declare i32 @printf(ptr, ...)\n"
         "$kept = comdat any\n"
         "define i64 @hot_sum(i64 %n) {\n"
         "entry:\n  br label %loop\n"
         "loop:\n  %i = phi i64 [ 0, %entry ], [ %i1, %loop ]\n  %a = phi i64 [ 0, %entry ], [ %a1, %loop ]\n"
         "  %a1 = add i64 %a, %i\n  %i1 = add i64 %i, 1\n  %more = icmp slt i64 %i1, %n\n"
         "  br i1 %more, label %loop, label %exit\n"
         "exit:\n  ret i64 %a1\n}\n" +
         helper +
         "define i64 @once_entry(i64 %x) #0 {\n"
         "  %p = call i32 (ptr, ...) @printf(ptr @.greeting)\n"
         "  %h = call i64 @once_helper(i64 %x)\n  %s = call i64 @hot_sum(i64 %h)\n  ret i64 %s\n}\n"
         "define linkonce_odr i64 @once_in_group() #0 comdat($kept) {\n  ret i64 7\n}\n"
         "@once_alias = alias i64 (), ptr @once_aliased\n"
         "define i64 @once_aliased() #0 {\n  ret i64 9\n}\n"
         "attributes #0 = { noinline optnone }\n";
}

struct SplitTestUnit {
  std::unique_ptr<llvm::LLVMContext> context = std::make_unique<llvm::LLVMContext>();
  std::unique_ptr<llvm::Module> module;
  explicit SplitTestUnit(const std::string &ir) {
    initializeNativeTargetOnce();
    module = parseGeneratedIr(ir, *context);
    applyTargetToModule(threadTargetMachine(), *module);
  }
};

std::string splitTestModuleText(const llvm::Module &module) {
  std::string text;
  llvm::raw_string_ostream out(text);
  module.print(out, nullptr);
  return text;
}

std::string splitTestObject(llvm::Module &module, RunOnceHalfThread onceHalf = RunOnceHalfThread::calling) {
  llvm::SmallVector<char, 0> object;
  llvm::raw_svector_ostream stream(object);
  emitObjectFile(threadTargetMachine(), module, stream, onceHalf);
  return std::string(object.data(), object.size());
}

// readelf's symbol table rows: name -> (binding, section index, size).
struct SplitTestSymbolRow {
  std::string binding;
  std::string section;
  unsigned long size = 0;
};
std::map<std::string, SplitTestSymbolRow> splitTestSymbolRows(const std::string &object) {
  const auto table = runTool("readelf -s -W " + object);
  std::map<std::string, SplitTestSymbolRow> rows;
  const std::regex row(R"(^\s*\d+:\s+[0-9a-f]+\s+(\d+)\s+\S+\s+(\S+)\s+\S+\s+(\S+)\s+(\S+)\s*$)");
  std::istringstream lines(table.output);
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (std::regex_match(line, match, row)) rows[match[4]] = {match[2], match[3], std::stoul(match[1])};
  }
  return rows;
}

// The joined object defines each listed name with its binding, lists none of
// `unlisted`, and needs printf alone from outside.
void expectJoinedSymbols(const std::string &object, const std::map<std::string, std::string> &bindings,
                         std::initializer_list<const char *> unlisted) {
  const auto joined = splitTestSymbolRows(object);
  for (const auto &[name, binding] : bindings) {
    ASSERT_TRUE(joined.contains(name)) << name;
    EXPECT_EQ(joined.at(name).binding, binding) << name;
    EXPECT_NE(joined.at(name).section, "UND") << name;
  }
  for (const char *name : unlisted) EXPECT_FALSE(joined.contains(name)) << name;
  const auto undefined = runTool("llvm-nm-22 --undefined-only " + object);
  EXPECT_EQ(undefined.output, "                 U printf\n");
}

// A program linked with the folder's unit.o printing once_entry(3),
// entry(2) and table[1](10), run.
jit_test::ToolResult runLinkedEntries(const ScratchDirectory &scratch, const std::string &entry) {
  writeFile(scratch / "main.cpp", "#include <cstdio>\n"
                                  "extern \"C\" long once_entry(long);\n"
                                  "extern \"C\" long " + entry + "(long);\n"
                                  "extern \"C\" long (*table[2])(long);\n"
                                  "int main() {\n"
                                  "  std::printf(\"%ld\\n\", once_entry(3));\n"
                                  "  std::printf(\"%ld\\n\", " + entry + "(2));\n"
                                  "  std::printf(\"%ld\\n\", table[1](10));\n"
                                  "}\n");
  return runTool("cd " + scratch.path().string() + " && c++ main.cpp unit.o -o program && ./program");
}

// Which part defines each named function: the split-off part when the
// case says so, the unit that was split otherwise (never both).
struct PartCase {
  const char *name;
  bool inSplitPart;
};
void expectDefinedIn(const llvm::Module &splitPart, const llvm::Module &rest, std::initializer_list<PartCase> cases) {
  for (const PartCase &c : cases) {
    const llvm::Function *there = splitPart.getFunction(c.name);
    const llvm::Function *here = rest.getFunction(c.name);
    EXPECT_EQ(there != nullptr && !there->isDeclaration(), c.inSplitPart) << c.name;
    EXPECT_EQ(here != nullptr && !here->isDeclaration(), !c.inSplitPart) << c.name;
  }
}

TEST(RunOnceSplit, RunOnceFunctionsMoveAndTheRestStay) {
  SplitTestUnit unit(splitTestUnitText());
  std::unordered_set<std::string> madeExternal;
  std::unordered_set<std::string> unlisted;
  const std::unique_ptr<llvm::Module> once = splitRunOnceFunctions(*unit.module, madeExternal, unlisted);
  ASSERT_NE(once, nullptr);
  expectDefinedIn(*once, *unit.module,
                  {{"once_entry", true},
                   {"once_helper", true},
                   {"hot_sum", false},
                   {"once_in_group", false},
                   {"once_aliased", false}});
  // Data stays with the rest; the once half declares what it names.
  for (const char *data : {"counter", "table", ".greeting", "pad", "tally"}) {
    EXPECT_FALSE(unit.module->getNamedGlobal(data)->isDeclaration()) << data;
    const llvm::GlobalVariable *declared = once->getNamedGlobal(data);
    EXPECT_TRUE(declared == nullptr || declared->isDeclaration()) << data;
  }
  EXPECT_EQ(once->getNamedGlobal("table"), nullptr) << "the once half names no table";
  EXPECT_EQ(madeExternal, (std::unordered_set<std::string>{"once_helper", "counter"}));
  EXPECT_EQ(unlisted, (std::unordered_set<std::string>{".greeting", "pad", "tally"}));

  // Both halves are well-formed modules by opt-22's verifier.
  ScratchDirectory scratch("run-once-split");
  for (const auto &[name, module] : {std::pair{"once.ll", once.get()}, std::pair{"rest.ll", unit.module.get()}}) {
    writeFile(scratch / name, splitTestModuleText(*module));
    const auto verified = runTool("opt-22 -passes=verify -disable-output " + (scratch / name).string());
    EXPECT_EQ(verified.exitCode, 0) << name << ": " << verified.output;
  }
}

// The moved functions' bodies leave the module (not copies): their
// arguments, names, function attachments and personality go with them, and
// everything they name is the new module's own (LLVM's verifier, in the
// process, refuses a reference into another module).
TEST(RunOnceSplit, MovedBodiesNameTheNewModuleAlone) {
  SplitTestUnit unit(splitTestUnitText() +
                     "declare i32 @handler(...)\n"
                     "define i64 @once_marked(i64 %seed) #0 personality ptr @handler !prof !{!\"function_entry_count\", i64 1} {\n"
                     "  %base = load i64, ptr @counter\n  %sum = add i64 %base, %seed\n"
                     "  %more = call i64 @once_helper(i64 %sum)\n  ret i64 %more\n}\n");
  std::unordered_set<std::string> madeExternal;
  std::unordered_set<std::string> unlisted;
  const std::unique_ptr<llvm::Module> once = splitRunOnceFunctions(*unit.module, madeExternal, unlisted);
  ASSERT_NE(once, nullptr);
  std::string problems;
  llvm::raw_string_ostream report(problems);
  EXPECT_FALSE(llvm::verifyModule(*once, &report)) << problems;
  EXPECT_FALSE(llvm::verifyModule(*unit.module, &report)) << problems;
  const llvm::Function *marked = once->getFunction("once_marked");
  ASSERT_TRUE(marked != nullptr && !marked->isDeclaration());
  EXPECT_EQ(marked->getArg(0)->getName(), "seed");
  EXPECT_NE(marked->getMetadata(llvm::LLVMContext::MD_prof), nullptr);
  ASSERT_TRUE(marked->hasPersonalityFn());
  EXPECT_EQ(llvm::cast<llvm::Function>(marked->getPersonalityFn())->getParent(), once.get());
  for (const llvm::BasicBlock &block : *marked) {
    for (const llvm::Instruction &instruction : block) {
      for (const llvm::Value *operand : instruction.operands()) {
        if (const auto *global = llvm::dyn_cast<llvm::GlobalValue>(operand)) {
          EXPECT_EQ(global->getParent(), once.get()) << global->getName().str();
        }
      }
    }
  }
  const llvm::Function *left = unit.module->getFunction("once_marked");
  ASSERT_NE(left, nullptr);
  EXPECT_TRUE(left->isDeclaration());
  EXPECT_FALSE(left->hasPersonalityFn());
}

TEST(RunOnceSplit, NothingMovesWhenOneHalfWouldBeEmptyOrTheOnceHalfSmall) {
  struct Case {
    const char *what;
    std::string ir;
  };
  const Case cases[] = {
      {"run-once functions only",
       "define i64 @a(i64 %x) #0 {\n  %y = add i64 %x, 1\n  ret i64 %y\n}\nattributes #0 = { noinline optnone }\n"},
      {"no run-once function", "define i64 @b(i64 %x) {\n  %y = add i64 %x, 1\n  ret i64 %y\n}\n"},
      {"a run-once part under the minimum",
       "define i64 @a(i64 %x) #0 {\n  %y = add i64 %x, 1\n  ret i64 %y\n}\n"
       "define i64 @b(i64 %x) {\n  %y = add i64 %x, 1\n  ret i64 %y\n}\nattributes #0 = { noinline optnone }\n"},
  };
  for (const Case &c : cases) {
    SplitTestUnit unit(c.ir);
    const std::string before = splitTestModuleText(*unit.module);
    std::unordered_set<std::string> madeExternal;
    std::unordered_set<std::string> unlisted;
    EXPECT_EQ(splitRunOnceFunctions(*unit.module, madeExternal, unlisted), nullptr) << c.what;
    EXPECT_EQ(splitTestModuleText(*unit.module), before) << c.what;
    EXPECT_TRUE(madeExternal.empty() && unlisted.empty()) << c.what;
  }
}

// The joined object holds each function once, the run-once ones in the fast
// object's text section with the sizes llc-22 gives them at -O0 and the rest
// at -O3; the locals made global to join the halves are local again (the
// private string unlisted); the
// host c++ links it into a program that prints what the IR computes.
// `additions` sets the once half's length (4,100 is past
// runOnceThreadInstructionMinimum), `onceHalf` the thread asked for.
void checkJoinedObject(int additions, RunOnceHalfThread onceHalf, const std::string &expectedOutput) {
  SCOPED_TRACE("additions " + std::to_string(additions) +
               (onceHalf == RunOnceHalfThread::own ? ", own thread" : ", calling thread"));
  ScratchDirectory scratch("run-once-object");
  const std::string object = (scratch / "unit.o").string();
  {
    SplitTestUnit unit(splitTestUnitText(additions));
    writeFile(object, splitTestObject(*unit.module, onceHalf));
  }
  // The halves by llc-22, as the outside measure of each code generator.
  {
    SplitTestUnit unit(splitTestUnitText(additions));
    std::unordered_set<std::string> madeExternal;
    std::unordered_set<std::string> unlisted;
    const std::unique_ptr<llvm::Module> once = splitRunOnceFunctions(*unit.module, madeExternal, unlisted);
    ASSERT_NE(once, nullptr);
    writeFile(scratch / "once.ll", splitTestModuleText(*once));
    writeFile(scratch / "rest.ll", splitTestModuleText(*unit.module));
  }
  const std::string llc = "llc-22 -mtriple=x86_64-pc-linux-gnu -mcpu=generic -relocation-model=pic "
                          "-trap-unreachable -filetype=obj ";
  for (const char *command : {"-O0 -o once-O0.o once.ll", "-O3 -o once-O3.o once.ll", "-O3 -o rest-O3.o rest.ll"}) {
    const auto compiled = runTool("cd " + scratch.path().string() + " && " + llc + command);
    ASSERT_EQ(compiled.exitCode, 0) << command << ": " << compiled.output;
  }
  const auto joined = splitTestSymbolRows(object);
  const auto onceFast = splitTestSymbolRows((scratch / "once-O0.o").string());
  const auto onceOptimised = splitTestSymbolRows((scratch / "once-O3.o").string());
  const auto rest = splitTestSymbolRows((scratch / "rest-O3.o").string());

  struct Case {
    const char *name;
    const char *binding;
    bool runsOnce;
  };
  const Case cases[] = {{"once_entry", "GLOBAL", true},
                        {"once_helper", "LOCAL", true},
                        {"hot_sum", "GLOBAL", false},
                        {"once_in_group", "WEAK", false},
                        {"once_aliased", "GLOBAL", false},
                        {"once_alias", "GLOBAL", false}};
  for (const Case &c : cases) {
    ASSERT_TRUE(joined.contains(c.name)) << c.name;
    const SplitTestSymbolRow &row = joined.at(c.name);
    EXPECT_EQ(row.binding, c.binding) << c.name;
    EXPECT_NE(row.section, "UND") << c.name;
    const auto &measure = c.runsOnce ? onceFast : rest;
    ASSERT_TRUE(measure.contains(c.name)) << c.name;
    EXPECT_EQ(row.size, measure.at(c.name).size) << c.name;
  }
  // The measure tells the code generators apart on the run-once helper.
  EXPECT_NE(onceFast.at("once_helper").size, onceOptimised.at("once_helper").size);
  EXPECT_NE(joined.at("once_entry").section, joined.at("hot_sum").section);
  EXPECT_EQ(joined.at("once_entry").section, joined.at("once_helper").section);
  // The internal counter is a local symbol again; the private string is not
  // listed by its name, as in an object of the whole unit (in its section of
  // mergeable strings it is the temporary label ".L.greeting").
  ASSERT_TRUE(joined.contains("counter"));
  EXPECT_EQ(joined.at("counter").binding, "LOCAL");
  for (const char *unlisted : {".greeting", "pad", "tally"}) EXPECT_FALSE(joined.contains(unlisted)) << unlisted;
  // Every symbol the program needs from outside: printf alone.
  const auto undefined = runTool("llvm-nm-22 --undefined-only " + object);
  EXPECT_EQ(undefined.output, "                 U printf\n");

  writeFile(scratch / "main.cpp", "#include <cstdio>\n"
                                  "extern \"C\" long once_entry(long);\n"
                                  "extern \"C\" long (*table[2])(long);\n"
                                  "int main() {\n"
                                  "  std::printf(\"%ld\\n\", once_entry(3));\n"
                                  "  std::printf(\"%ld\\n\", table[0](0));\n"
                                  "  std::printf(\"%ld\\n\", table[1](10));\n"
                                  "}\n");
  const auto linked = runTool("cd " + scratch.path().string() + " && c++ main.cpp unit.o -o program && ./program");
  EXPECT_EQ(linked.exitCode, 0) << linked.output;
  EXPECT_EQ(linked.output, expectedOutput);
}

TEST(RunOnceSplit, JoinedObjectHoldsBothHalvesCompiledByTheirCodeGenerators) {
  // once_helper(x) = x + 1 + (1 + ... + N) + counter, the counter 1 and
  // then 2; hot_sum(n) = n (n - 1) / 2. With N = 80: once_entry(3) =
  // hot_sum(3245) = 5263390, once_entry(0) = hot_sum(3243) = 5256903; with
  // N = 4100: hot_sum(8407055) = 35339282682985 and hot_sum(8407053) =
  // 35339265868878; hot_sum(10) = 45.
  checkJoinedObject(80, RunOnceHalfThread::own, "once:\n5263390\nonce:\n5256903\n45\n");
  checkJoinedObject(4100, RunOnceHalfThread::calling, "once:\n35339282682985\nonce:\n35339265868878\n45\n");
  checkJoinedObject(4100, RunOnceHalfThread::own, "once:\n35339282682985\nonce:\n35339265868878\n45\n");
}


// Sixteen optimised local functions of 1,000 additions each (by default), reading a
// local counter, and a global entry that calls them in turn, printing a
// private string first: past optimisedSplitInstructionMinimum.
// hot_k(x) = x + (1 + ... + 1000) + 5 = x + 500505.
std::string optimisedHalvesText(int functions = 16, int additions = 1000) {
  std::string text = "@acc = internal global i64 5\n"
                     "@.half = private unnamed_addr constant [7 x i8] c\"half:\\0A\\00\"\n";
  for (int k = 0; k < functions; ++k) {
    text += "define internal i64 @hot_" + std::to_string(k) + "(i64 %x) noinline {\n  %v0 = add i64 %x, 1\n";
    for (int i = 1; i < additions; ++i) {
      text += "  %v" + std::to_string(i) + " = add i64 %v" + std::to_string(i - 1) + ", " + std::to_string(i + 1) + "\n";
    }
    text += "  %a = load i64, ptr @acc\n  %r = add i64 %v" + std::to_string(additions - 1) + ", %a\n  ret i64 %r\n}\n";
  }
  text += "define i64 @hot_entry(i64 %x) {\n  %p = call i32 (ptr, ...) @printf(ptr @.half)\n";
  std::string value = "%x";
  for (int k = 0; k < functions; ++k) {
    text += "  %c" + std::to_string(k) + " = call i64 @hot_" + std::to_string(k) + "(i64 " + value + ")\n";
    value = "%c" + std::to_string(k);
  }
  return text + "  ret i64 " + value + "\n}\n";
}

TEST(RunOnceSplit, OptimisedFunctionsSplitInTwoHalves) {
  SplitTestUnit unit(splitTestUnitText() + optimisedHalvesText());
  std::unordered_set<std::string> madeExternal;
  std::unordered_set<std::string> unlisted;
  const std::unique_ptr<llvm::Module> second = splitOptimisedFunctions(*unit.module, madeExternal, unlisted);
  ASSERT_NE(second, nullptr);
  // The first functions that may move, in module order, until half: hot_sum,
  // the run-once ones and hot_0 to hot_7 (1,000 and more instructions
  // each); the COMDAT and aliased ones stay, and so does the rest.
  expectDefinedIn(*second, *unit.module,
                  {{"hot_sum", true},
                   {"hot_0", true},
                   {"hot_7", true},
                   {"hot_8", false},
                   {"hot_15", false},
                   {"hot_entry", false},
                   {"once_in_group", false},
                   {"once_aliased", false}});
  EXPECT_FALSE(unit.module->getNamedGlobal("acc")->isDeclaration());
  EXPECT_TRUE(madeExternal.contains("acc") && madeExternal.contains("hot_0") && madeExternal.contains("hot_7"));
  EXPECT_FALSE(madeExternal.contains("hot_8"));
  ScratchDirectory scratch("optimised-split");
  for (const auto &[name, module] : {std::pair{"second.ll", second.get()}, std::pair{"first.ll", unit.module.get()}}) {
    writeFile(scratch / name, splitTestModuleText(*module));
    const auto verified = runTool("opt-22 -passes=verify -disable-output " + (scratch / name).string());
    EXPECT_EQ(verified.exitCode, 0) << name << ": " << verified.output;
  }

  // Nothing moves below the minimum, or when one function holds most.
  struct Unmoved {
    const char *what;
    std::string ir;
  };
  const Unmoved unmoved[] = {
      {"below the minimum", "declare i32 @printf(ptr, ...)\n" + optimisedHalvesText(8)},
      {"one function of most instructions", "declare i32 @printf(ptr, ...)\n" + optimisedHalvesText(1, 13000)},
  };
  for (const Unmoved &c : unmoved) {
    SplitTestUnit other(c.ir);
    const std::string before = splitTestModuleText(*other.module);
    std::unordered_set<std::string> external;
    std::unordered_set<std::string> hidden;
    EXPECT_EQ(splitOptimisedFunctions(*other.module, external, hidden), nullptr) << c.what;
    EXPECT_EQ(splitTestModuleText(*other.module), before) << c.what;
  }
}

// Eight functions of a loop (1,000 instructions each: the loop's block
// branches back to itself), eight of straight code (1,000 each), and an
// entry calling them all (24).
std::string loopingHalvesText() {
  std::string text = "declare i32 @printf(ptr, ...)\n";
  for (int k = 0; k < 8; ++k) {
    text += "define internal i64 @loop_" + std::to_string(k) + "(i64 %n) noinline {\nentry:\n  br label %body\n"
            "body:\n  %i = phi i64 [ 0, %entry ], [ %i1, %body ]\n  %v0 = add i64 %i, 1\n";
    for (int i = 1; i < 994; ++i) {
      text += "  %v" + std::to_string(i) + " = add i64 %v" + std::to_string(i - 1) + ", " + std::to_string(i) + "\n";
    }
    text += "  %i1 = sub i64 %v993, 493520\n  %more = icmp slt i64 %i1, %n\n"
            "  br i1 %more, label %body, label %exit\nexit:\n  ret i64 %i1\n}\n";
  }
  for (int k = 0; k < 8; ++k) {
    text += "define internal i64 @flat_" + std::to_string(k) + "(i64 %x) noinline {\n  %v0 = add i64 %x, 1\n";
    for (int i = 1; i < 999; ++i) {
      text += "  %v" + std::to_string(i) + " = add i64 %v" + std::to_string(i - 1) + ", 1\n";
    }
    text += "  ret i64 %v998\n}\n";
  }
  text += "define i64 @halves_entry(i64 %x) {\n";
  std::string value = "%x";
  for (const char *kind : {"loop_", "flat_"}) {
    for (int k = 0; k < 8; ++k) {
      const std::string next = std::string("%") + kind + std::to_string(k);
      text += "  " + next + " = call i64 @" + kind + std::to_string(k) + "(i64 " + value + ")\n";
      value = next;
    }
  }
  return text + "  %r = add i64 " + value + ", 1\n  %s = add i64 %r, 1\n  %t = add i64 %s, 1\n"
                "  %u = add i64 %t, 1\n  %w = add i64 %u, 1\n  %y = add i64 %w, 1\n  %z = add i64 %y, 1\n"
                "  ret i64 %z\n}\n";
}

// A function with a loop weighs a quarter more in the halves, and each
// function 64 instructions more: the cost is 8 * (1,000 + 64 + 250) +
// 8 * (1,000 + 64) + 24 + 64 = 19,112, and the eight loop functions
// (10,512) reach half of it. Counted by instructions alone (16,024), the
// first straight one would move too; a loop weighing half as much again,
// the eighth loop function would stay.
TEST(RunOnceSplit, FunctionsWithLoopsWeighMoreInTheHalves) {
  SplitTestUnit unit(loopingHalvesText());
  std::unordered_set<std::string> madeExternal;
  std::unordered_set<std::string> unlisted;
  const std::unique_ptr<llvm::Module> second = splitOptimisedFunctions(*unit.module, madeExternal, unlisted);
  ASSERT_NE(second, nullptr);
  expectDefinedIn(*second, *unit.module,
                  {{"loop_0", true},
                   {"loop_7", true},
                   {"flat_0", false},
                   {"flat_7", false},
                   {"halves_entry", false}});
}

// Each function weighs 64 instructions more in the halves, and an
// always-inlined one nothing: forty small functions (100 instructions,
// cost 164 each) before eight of 1,000 (cost 1,064), an entry calling them
// (cost 49 + 64) and an always-inlined one (200). The cost is 6,560 +
// 8,512 + 113 = 15,185: the small ones and the first large one (7,624)
// reach half of it. Counted by instructions alone (12,249 with the
// always-inlined one), the second and third large ones would move too.
TEST(RunOnceSplit, EachFunctionWeighsMoreInTheHalves) {
  std::string text = "define internal i64 @inlined(i64 %x) alwaysinline {\n  %v0 = add i64 %x, 1\n";
  for (int i = 1; i < 199; ++i) {
    text += "  %v" + std::to_string(i) + " = add i64 %v" + std::to_string(i - 1) + ", 1\n";
  }
  text += "  ret i64 %v198\n}\n";
  const auto straight = [&text](const std::string &name, int instructions) {
    text += "define internal i64 @" + name + "(i64 %x) noinline {\n  %v0 = add i64 %x, 1\n";
    for (int i = 1; i < instructions - 1; ++i) {
      text += "  %v" + std::to_string(i) + " = add i64 %v" + std::to_string(i - 1) + ", 1\n";
    }
    text += "  ret i64 %v" + std::to_string(instructions - 2) + "\n}\n";
  };
  for (int k = 0; k < 40; ++k) straight("small_" + std::to_string(k), 100);
  for (int k = 0; k < 8; ++k) straight("large_" + std::to_string(k), 1000);
  text += "define i64 @sizes_entry(i64 %x) {\n";
  std::string value = "%x";
  for (const auto &[kind, count] : {std::pair{"small_", 40}, std::pair{"large_", 8}}) {
    for (int k = 0; k < count; ++k) {
      const std::string next = std::string("%") + kind + std::to_string(k);
      text += "  " + next + " = call i64 @" + kind + std::to_string(k) + "(i64 " + value + ")\n";
      value = next;
    }
  }
  text += "  ret i64 " + value + "\n}\n";
  SplitTestUnit unit(text);
  std::unordered_set<std::string> madeExternal;
  std::unordered_set<std::string> unlisted;
  const std::unique_ptr<llvm::Module> second = splitOptimisedFunctions(*unit.module, madeExternal, unlisted);
  ASSERT_NE(second, nullptr);
  expectDefinedIn(*second, *unit.module,
                  {{"small_0", true},
                   {"small_39", true},
                   {"large_0", true},
                   {"large_1", false},
                   {"large_2", false},
                   {"sizes_entry", false}});
}

// Three parts compiled on three threads and joined: the run-once half, and
// the optimised rest in two. Each function once in the object, the split's
// locals local again, the private strings unlisted, and the program prints
// what the IR computes: hot_entry(2) = 2 + 16 * 500505 = 8008082.
TEST(RunOnceSplit, ThreePartsJoinIntoOneObject) {
  ScratchDirectory scratch("optimised-split-object");
  const std::string object = (scratch / "unit.o").string();
  {
    // The rest that the run-once split leaves is split again.
    SplitTestUnit unit(splitTestUnitText(4100) + optimisedHalvesText());
    std::unordered_set<std::string> madeExternal;
    std::unordered_set<std::string> unlisted;
    ASSERT_NE(splitRunOnceFunctions(*unit.module, madeExternal, unlisted), nullptr);
    ASSERT_NE(splitOptimisedFunctions(*unit.module, madeExternal, unlisted), nullptr);
  }
  {
    SplitTestUnit unit(splitTestUnitText(4100) + optimisedHalvesText());
    writeFile(object, splitTestObject(*unit.module, RunOnceHalfThread::own));
  }
  expectJoinedSymbols(object,
                      {{"hot_entry", "GLOBAL"},
                       {"hot_sum", "GLOBAL"},
                       {"once_entry", "GLOBAL"},
                       {"hot_0", "LOCAL"},
                       {"hot_7", "LOCAL"},
                       {"hot_15", "LOCAL"},
                       {"once_helper", "LOCAL"},
                       {"acc", "LOCAL"},
                       {"counter", "LOCAL"}},
                      {".half", ".greeting", "pad", "tally"});
  const auto linked = runLinkedEntries(scratch, "hot_entry");
  EXPECT_EQ(linked.exitCode, 0) << linked.output;
  EXPECT_EQ(linked.output, "once:\n35339282682985\nhalf:\n8008082\n45\n");
}

// A large unit without run-once functions: two halves, joined. hot_entry(2)
// = 8008082 as above.
TEST(RunOnceSplit, TwoOptimisedHalvesJoinIntoOneObject) {
  ScratchDirectory scratch("optimised-halves-object");
  const std::string object = (scratch / "unit.o").string();
  {
    SplitTestUnit unit("declare i32 @printf(ptr, ...)\n" + optimisedHalvesText());
    std::unordered_set<std::string> madeExternal;
    std::unordered_set<std::string> unlisted;
    EXPECT_EQ(splitRunOnceFunctions(*unit.module, madeExternal, unlisted), nullptr);
    ASSERT_NE(splitOptimisedFunctions(*unit.module, madeExternal, unlisted), nullptr);
  }
  {
    SplitTestUnit unit("declare i32 @printf(ptr, ...)\n" + optimisedHalvesText());
    writeFile(object, splitTestObject(*unit.module, RunOnceHalfThread::own));
  }
  const auto joined = splitTestSymbolRows(object);
  for (const char *name : {"hot_0", "hot_15", "acc"}) {
    ASSERT_TRUE(joined.contains(name)) << name;
    EXPECT_EQ(joined.at(name).binding, "LOCAL") << name;
  }
  EXPECT_EQ(joined.at("hot_entry").binding, "GLOBAL");
  EXPECT_FALSE(joined.contains(".half"));
  writeFile(scratch / "main.cpp", "#include <cstdio>\n"
                                  "extern \"C\" long hot_entry(long);\n"
                                  "int main() { std::printf(\"%ld\\n\", hot_entry(2)); }\n");
  const auto linked = runTool("cd " + scratch.path().string() + " && c++ main.cpp unit.o -o program && ./program");
  EXPECT_EQ(linked.exitCode, 0) << linked.output;
  EXPECT_EQ(linked.output, "half:\n8008082\n");
}

// Sixteen local functions with a loop (they may run many times) of 1,000
// additions each, reading a local counter; two of them end in a call of a
// global always-inlined function, and an entry without a loop (it runs
// once) calls them in turn and doubles the result by a local
// always-inlined one. rep_k(x) = x + (1 + ... + 1000) + 5 + (0 + 1 + 2 + 3)
// = x + 500511, plus 1 for rep_3 and rep_12.
std::string repeatedPartsText() {
  std::string text = "@acc = internal global i64 5\n"
                     "define i64 @plus_one(i64 %x) alwaysinline {\n  %r = add i64 %x, 1\n  ret i64 %r\n}\n"
                     "define internal i64 @twice(i64 %x) alwaysinline {\n  %r = mul i64 %x, 2\n  ret i64 %r\n}\n";
  for (int k = 0; k < 16; ++k) {
    text += "define internal i64 @rep_" + std::to_string(k) + "(i64 %x) noinline {\nentry:\n  %v0 = add i64 %x, 1\n";
    for (int i = 1; i < 1000; ++i) {
      text += "  %v" + std::to_string(i) + " = add i64 %v" + std::to_string(i - 1) + ", " + std::to_string(i + 1) + "\n";
    }
    text += "  %a = load i64, ptr @acc\n  %r = add i64 %v999, %a\n  br label %loop\n"
            "loop:\n  %i = phi i64 [ 0, %entry ], [ %i1, %loop ]\n  %s = phi i64 [ %r, %entry ], [ %s1, %loop ]\n"
            "  %s1 = add i64 %s, %i\n  %i1 = add i64 %i, 1\n  %more = icmp slt i64 %i1, 4\n"
            "  br i1 %more, label %loop, label %exit\nexit:\n";
    text += k == 3 || k == 12 ? "  %e = call i64 @plus_one(i64 %s1)\n  ret i64 %e\n}\n" : "  ret i64 %s1\n}\n";
  }
  text += "define i64 @rep_entry(i64 %x) {\n";
  std::string value = "%x";
  for (int k = 0; k < 16; ++k) {
    text += "  %c" + std::to_string(k) + " = call i64 @rep_" + std::to_string(k) + "(i64 " + value + ")\n";
    value = "%c" + std::to_string(k);
  }
  return text + "  %d = call i64 @twice(i64 " + value + ")\n  ret i64 %d\n}\n";
}

// A large unit split before the pipeline: the functions that run once in
// one part, those that may run many times in two, the always-inlined ones
// in each; each part verified by opt-22.
TEST(RunOnceSplit, LargeUnitSplitsBeforeThePipeline) {
  SplitTestUnit unit(splitTestUnitText() + repeatedPartsText());
  UnitParts parts;
  ASSERT_TRUE(splitUnitBeforeOptimisation(threadTargetMachine(), *unit.module, parts));
  ASSERT_NE(parts.once, nullptr);
  ASSERT_NE(parts.second, nullptr);
  // In module order the second half takes hot_sum and rep_0 to rep_8 (half
  // of the cost of what the once part leaves: 72 + 65 + 65 + 16 * 1,326 + 2
  // = 21,420, the always-inlined ones nothing, and 6 for the six global
  // variables); COMDAT and aliased functions stay.
  enum class Where { first, second, once };
  struct Case {
    const char *name;
    Where where;
  };
  const Case cases[] = {{"once_entry", Where::once},    {"once_helper", Where::once},     {"rep_entry", Where::once},
                        {"hot_sum", Where::second},     {"rep_0", Where::second},         {"rep_8", Where::second},
                        {"rep_9", Where::first},        {"rep_15", Where::first},         {"once_in_group", Where::first},
                        {"once_aliased", Where::first}};
  const std::pair<Where, const llvm::Module *> modules[] = {
      {Where::first, unit.module.get()}, {Where::second, parts.second.get()}, {Where::once, parts.once.get()}};
  for (const Case &c : cases) {
    for (const auto &[where, module] : modules) {
      const llvm::Function *function = module->getFunction(c.name);
      EXPECT_EQ(function != nullptr && !function->isDeclaration(), where == c.where) << c.name;
    }
  }
  // The local always-inlined function is a local in each part that calls
  // it, the global one a definition for inlining alone beside the original.
  EXPECT_TRUE(parts.once->getFunction("twice")->hasLocalLinkage());
  EXPECT_FALSE(parts.once->getFunction("twice")->isDeclaration());
  EXPECT_TRUE(unit.module->getFunction("twice")->hasLocalLinkage());
  EXPECT_TRUE(unit.module->getFunction("plus_one")->hasExternalLinkage());
  EXPECT_TRUE(parts.second->getFunction("plus_one")->hasAvailableExternallyLinkage());
  for (const char *name : {"acc", "counter", "rep_0", "rep_15", "once_helper"}) {
    EXPECT_TRUE(parts.madeExternal.contains(name)) << name;
  }
  EXPECT_FALSE(parts.madeExternal.contains("twice"));
  ScratchDirectory scratch("unit-parts");
  for (const auto &[name, module] : {std::pair{"first.ll", unit.module.get()}, std::pair{"second.ll", parts.second.get()},
                                     std::pair{"once.ll", parts.once.get()}}) {
    writeFile(scratch / name, splitTestModuleText(*module));
    const auto verified = runTool("opt-22 -passes=verify -disable-output " + (scratch / name).string());
    EXPECT_EQ(verified.exitCode, 0) << name << ": " << verified.output;
  }

  // A unit within the full pipeline's limit is not split, nor touched.
  SplitTestUnit small(splitTestUnitText());
  const std::string before = splitTestModuleText(*small.module);
  UnitParts none;
  EXPECT_FALSE(splitUnitBeforeOptimisation(threadTargetMachine(), *small.module, none));
  EXPECT_EQ(splitTestModuleText(*small.module), before);
}

// The global variables stay with the first half and weigh on it, one
// instruction each: with G of them more the second half takes functions
// until it holds half of 21,426 + G (see LargeUnitSplitsBeforeThePipeline):
// hot_sum and rep_0 to rep_8 hold 72 + 9 * 1,326 = 12,006, which is half of
// 24,012, so 3,000 more variables (a total of 24,426) give it rep_9 too and
// 2,000 (23,426) do not.
TEST(RunOnceSplit, GlobalVariablesWeighOnTheFirstHalf) {
  struct Case {
    int globals;
    const char *lastOfSecond;
    const char *firstOfFirst;
  };
  const Case cases[] = {{0, "rep_8", "rep_9"}, {2000, "rep_8", "rep_9"}, {3000, "rep_9", "rep_10"}};
  for (const Case &c : cases) {
    std::string variables;
    for (int k = 0; k < c.globals; ++k) variables += "@var_" + std::to_string(k) + " = internal global i64 0\n";
    SplitTestUnit unit(splitTestUnitText() + repeatedPartsText() + variables);
    UnitParts parts;
    ASSERT_TRUE(splitUnitBeforeOptimisation(threadTargetMachine(), *unit.module, parts)) << c.globals;
    ASSERT_NE(parts.second, nullptr) << c.globals;
    for (const auto &[name, inSecond] : {std::pair{c.lastOfSecond, true}, std::pair{c.firstOfFirst, false}}) {
      const llvm::Function *second = parts.second->getFunction(name);
      const llvm::Function *first = unit.module->getFunction(name);
      EXPECT_EQ(second != nullptr && !second->isDeclaration(), inSecond) << c.globals << " " << name;
      EXPECT_EQ(first != nullptr && !first->isDeclaration(), !inSecond) << c.globals << " " << name;
    }
    // The variables stay defined in the first half.
    if (c.globals > 0) {
      const llvm::GlobalVariable *variable = unit.module->getNamedGlobal("var_0");
      ASSERT_NE(variable, nullptr);
      EXPECT_FALSE(variable->isDeclaration());
    }
  }
}

// The three parts optimised and compiled on their threads, joined: each
// function once, the split's locals local again, and the program prints
// what the IR computes: rep_entry(2) = 2 * (2 + 16 * 500511 + 2) =
// 16016360, once_entry(3) = 5263390, hot_sum(10) = 45.
TEST(RunOnceSplit, LargeUnitPartsJoinIntoOneObject) {
  ScratchDirectory scratch("unit-parts-object");
  const std::string object = (scratch / "unit.o").string();
  {
    SplitTestUnit unit(splitTestUnitText() + repeatedPartsText());
    UnitParts parts;
    ASSERT_TRUE(splitUnitBeforeOptimisation(threadTargetMachine(), *unit.module, parts));
    llvm::SmallVector<char, 0> bytes;
    llvm::raw_svector_ostream stream(bytes);
    emitUnitParts(threadTargetMachine(), *unit.module, parts, stream);
    writeFile(object, std::string(bytes.data(), bytes.size()));
  }
  expectJoinedSymbols(object,
                      {{"rep_entry", "GLOBAL"},
                       {"hot_sum", "GLOBAL"},
                       {"once_entry", "GLOBAL"},
                       {"plus_one", "GLOBAL"},
                       {"rep_0", "LOCAL"},
                       {"rep_7", "LOCAL"},
                       {"rep_15", "LOCAL"},
                       {"once_helper", "LOCAL"},
                       {"acc", "LOCAL"},
                       {"counter", "LOCAL"}},
                      {".greeting", "pad", "tally"});
  const auto linked = runLinkedEntries(scratch, "rep_entry");
  EXPECT_EQ(linked.exitCode, 0) << linked.output;
  EXPECT_EQ(linked.output, "once:\n5263390\n16016360\n45\n");
}

// compileUnitIrToObject makes no names of values once the text is read
// (nor do the parts' threads): the object is byte for byte the one of the
// same text read, split and joined on the calling thread with every name
// kept and made, and the program linked with it prints the values computed
// by hand (see LargeUnitPartsJoinIntoOneObject).
TEST(RunOnceSplit, ValueNamesChangeNoByteOfTheObject) {
  ScratchDirectory scratch("unit-names");
  const std::string text = splitTestUnitText() + repeatedPartsText();
  compileUnitIrToObject(text, "", "", /*optimise=*/true, (scratch / "unit.zv").string(),
                        (scratch / "unit.o").string());
  std::string expected;
  {
    SplitTestUnit unit(text);
    ASSERT_FALSE(unit.context->shouldDiscardValueNames());
    bridgeNativeBoolAbi(*unit.module);
    UnitParts parts;
    ASSERT_TRUE(splitUnitBeforeOptimisation(threadTargetMachine(), *unit.module, parts));
    ASSERT_NE(parts.once, nullptr);
    llvm::SmallVector<char, 0> bytes;
    llvm::raw_svector_ostream stream(bytes);
    emitUnitParts(threadTargetMachine(), *unit.module, parts, stream);
    expected.assign(bytes.data(), bytes.size());
  }
  const std::string object = readFile(scratch / "unit.o");
  EXPECT_FALSE(object.empty());
  EXPECT_TRUE(object == expected) << "the objects differ (" << object.size() << " and " << expected.size()
                                  << " bytes)";
  const auto linked = runLinkedEntries(scratch, "rep_entry");
  EXPECT_EQ(linked.exitCode, 0) << linked.output;
  EXPECT_EQ(linked.output, "once:\n5263390\n16016360\n45\n");
}

TEST(RunOnceSplit, JoiningRefusesWhatItCannotJoin) {
  SplitTestUnit unit(splitTestUnitText());
  const std::string object = splitTestObject(*unit.module);
  SplitTestUnit caller("declare i64 @elsewhere()\ndefine i64 @f1() {\n  %r = call i64 @elsewhere()\n  ret i64 %r\n}\n");
  const std::string callerObject = splitTestObject(*caller.module);
  SplitTestUnit other("define i64 @f2() {\n  ret i64 2\n}\n");
  const std::string otherObject = splitTestObject(*other.module);
  struct Case {
    const char *what;
    std::string first;
    std::string second;
    std::unordered_set<std::string> localNames;
    const char *message;
  };
  const Case cases[] = {
      {"not an object", std::string(80, 'x'), object, {},
       "Cannot join objects: not a relocatable 64-bit little-endian ELF object"},
      {"a cut object", object.substr(0, object.size() / 2), otherObject, {},
       "Cannot join objects: a record lies past the end"},
      {"one object twice", object, object, {}, "Cannot join objects: 'hot_sum' is defined in both objects"},
      {"a local name defined nowhere", callerObject, otherObject, {"elsewhere"},
       "Cannot join objects: 'elsewhere' is defined in neither object"},
  };
  for (const Case &c : cases) {
    try {
      joinRelocatableObjects(c.first, c.second, c.localNames);
      ADD_FAILURE() << c.what << ": joined";
    } catch (const std::runtime_error &error) {
      EXPECT_EQ(std::string(error.what()), c.message) << c.what;
    }
  }
}

} // namespace
} // namespace zolv::compiler
