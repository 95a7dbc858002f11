#include "compiler/jit/UnitTextParts.h"

#include "compiler/jit/ObjectEmission.h"
#include "tests/unit/compiler/jit/JitTestSupport.h"

#include <gtest/gtest.h>

#include <llvm/AsmParser/Parser.h>
#include <llvm/IR/LLVMContext.h>
#include <llvm/IR/Module.h>
#include <llvm/IR/Verifier.h>
#include <llvm/Support/SourceMgr.h>
#include <llvm/Support/raw_ostream.h>

#include <memory>
#include <string>
#include <vector>

namespace zolv::compiler {
namespace {

// A unit written as the generator writes one (typed pointers, labelled
// blocks, one line a global). By its calls:
// - summaryLoop has a loop; leaf is called inside it, inner by leaf, and the
//   loop resolves the virtual method "total": they may run many times;
// - even and odd call each other;
// - main, helperOnce (named by the table alone besides main),
//   __zolv_m_Item_describe (never resolved in a loop) and the unoptimised
//   registerAll run once;
// - zolv.shared.touch is always inlined.
// Instructions, a call of the helper counted as its 2: summaryLoop 49 (40 of
// them the additions put in for weight), leaf 4, inner 2, each method 2, even
// and odd 6, helperOnce 2, registerAll 1, main 10: 84, 15 of them in the
// functions that run once. Costs of the rest (instructions + 64, a quarter
// more with a loop), in text order: summaryLoop 49 + 64 + 12 = 125, leaf 68,
// inner 66, __zolv_m_Item_total 66, even 70, odd 70, and the 4 global
// variables: 469. The second part takes functions while it holds less than
// half: summaryLoop, leaf (193), inner (259).
const char *const unitTemplate = R"(target triple = "x86_64-pc-linux-gnu"

@.name.total = internal constant [6 x i8] c"total\00"
@counter = global i64 0
@.str.once = private constant [5 x i8] c"once\00"
@table = internal global i8* bitcast (i64 (i64)* @helperOnce to i8*)

define internal i8* @zolv.shared.touch(i8* %p) alwaysinline nounwind {
entry:
    %v = load i64, i64* @counter
    ret i8* %p
}
define i64 @summaryLoop(i8* %items, i64 %n) nounwind {
entry:
    br label %loop
loop:
    %i = phi i64 [0, %entry], [%next, %loop]
    %name = getelementptr [6 x i8], [6 x i8]* @.name.total, i32 0, i32 0
    %target = call i8* @Zolv_resolveVirtualMethodAtSite(i8* %items, i8* %name)
    %x = call i64 @leaf(i64 %i)
WEIGHT
    %next = add i64 %i, 1
    %done = icmp eq i64 %next, %n
    br i1 %done, label %end, label %loop
end:
    ret i64 %x
}
define i64 @leaf(i64 %x) nounwind {
entry:
    %t = call i8* @zolv.shared.touch(i8* null)
    %y = call i64 @inner(i64 %x)
    ret i64 %y
}
define internal i64 @inner(i64 %x) nounwind {
entry:
    %y = add i64 %x, 1
    ret i64 %y
}
define i64 @__zolv_m_Item_total(i8* %self) nounwind {
entry:
    %v = load i64, i64* @counter
    ret i64 %v
}
define i64 @__zolv_m_Item_describe(i8* %self) nounwind {
entry:
    %v = load i64, i64* @counter
    ret i64 %v
}
define i64 @even(i64 %n) nounwind {
entry:
    %zero = icmp eq i64 %n, 0
    br i1 %zero, label %yes, label %more
yes:
    ret i64 1
more:
    %m = sub i64 %n, 1
    %r = call i64 @odd(i64 %m)
    ret i64 %r
}
define i64 @odd(i64 %n) nounwind {
entry:
    %zero = icmp eq i64 %n, 0
    br i1 %zero, label %yes, label %more
yes:
    ret i64 0
more:
    %m = sub i64 %n, 1
    %r = call i64 @even(i64 %m)
    ret i64 %r
}
define internal i64 @helperOnce(i64 %x) nounwind {
entry:
    %y = mul i64 %x, 3
    ret i64 %y
}
define void @registerAll() noinline optnone nounwind {
entry:
    ret void
}
define i32 @main() nounwind {
entry:
    %text = getelementptr [5 x i8], [5 x i8]* @.str.once, i32 0, i32 0
    %t = call i8* @zolv.shared.touch(i8* %text)
    %a = call i64 @summaryLoop(i8* null, i64 3)
    %b = call i64 @even(i64 4)
    %c = call i64 @helperOnce(i64 %a)
    %d = call i64 @inner(i64 %b)
    %e = call i64 @__zolv_m_Item_describe(i8* null)
    call void @registerAll()
    ret i32 0
}
declare i8* @Zolv_resolveVirtualMethodAtSite(...)
)";

std::string unitWithWeight(int additions = 40) {
  std::string weight;
  for (int k = 0; k < additions; ++k) weight += "    %w" + std::to_string(k) + " = add i64 %i, " + std::to_string(k) + "\n";
  std::string text = unitTemplate;
  const std::size_t at = text.find("WEIGHT\n");
  return text.replace(at, 7, weight);
}
const std::string unitText = unitWithWeight();

bool cut(const std::string &text, UnitTextParts &parts) { return splitUnitText(text, 1, 1, 1, parts); }

// Each part's text read alone by LLVM and verified.
struct ReadPart {
  llvm::LLVMContext context;
  std::unique_ptr<llvm::Module> module;
  std::string problem;
  explicit ReadPart(const std::string &text) {
    llvm::SMDiagnostic diagnostic;
    module = llvm::parseAssemblyString(text, diagnostic, context);
    llvm::raw_string_ostream out(problem);
    if (!module) {
      diagnostic.print("part", out);
      return;
    }
    llvm::verifyModule(*module, &out);
  }
  bool defines(const char *name) const {
    const llvm::GlobalValue *value = module->getNamedValue(name);
    return value != nullptr && !value->isDeclaration();
  }
};

TEST(UnitTextParts, EachPartIsReadAloneAndHoldsWhatTheChoiceGivesIt) {
  UnitTextParts parts;
  ASSERT_TRUE(cut(unitText, parts));
  ReadPart first(parts.first);
  ReadPart second(parts.second);
  ReadPart once(parts.once);
  for (const ReadPart *part : {&first, &second, &once}) {
    ASSERT_NE(part->module, nullptr) << part->problem;
    EXPECT_EQ(part->problem, "");
  }
  enum class Where { first, second, once };
  struct Case {
    const char *name;
    Where where;
  };
  const Case cases[] = {{"summaryLoop", Where::second},
                        {"leaf", Where::second},
                        {"inner", Where::second},
                        {"__zolv_m_Item_total", Where::first},
                        {"even", Where::first},
                        {"odd", Where::first},
                        {"__zolv_m_Item_describe", Where::once},
                        {"helperOnce", Where::once},
                        {"registerAll", Where::once},
                        {"main", Where::once},
                        {".name.total", Where::first},
                        {"counter", Where::first},
                        {".str.once", Where::first},
                        {"table", Where::first}};
  const std::pair<Where, const ReadPart *> modules[] = {
      {Where::first, &first}, {Where::second, &second}, {Where::once, &once}};
  for (const Case &c : cases) {
    for (const auto &[where, part] : modules) {
      EXPECT_EQ(part->defines(c.name), where == c.where) << c.name << " in part " << static_cast<int>(where);
    }
  }
  // The always-inlined helper is a local copy in each part that calls it.
  EXPECT_FALSE(first.defines("zolv.shared.touch"));
  for (const ReadPart *part : {&second, &once}) {
    ASSERT_TRUE(part->defines("zolv.shared.touch"));
    EXPECT_TRUE(part->module->getFunction("zolv.shared.touch")->hasLocalLinkage());
  }
  // Locals named across parts are hidden globals while the parts are apart,
  // listed to be made local again; the others keep their linkage.
  EXPECT_EQ(parts.madeExternal, (std::unordered_set<std::string>{".name.total", "inner", "helperOnce"}));
  EXPECT_EQ(parts.madeExternalUnlisted, (std::unordered_set<std::string>{".str.once"}));
  for (const auto &[part, name] : {std::pair{&first, ".name.total"}, std::pair{&second, "inner"},
                                   std::pair{&once, "helperOnce"}, std::pair{&first, ".str.once"}}) {
    const llvm::GlobalValue *value = part->module->getNamedValue(name);
    EXPECT_TRUE(value->hasExternalLinkage()) << name;
    EXPECT_EQ(value->getVisibility(), llvm::GlobalValue::HiddenVisibility) << name;
  }
  EXPECT_TRUE(first.module->getNamedValue("table")->hasLocalLinkage());
  EXPECT_TRUE(second.module->getNamedValue("leaf")->hasExternalLinkage());
  EXPECT_EQ(second.module->getNamedValue("leaf")->getVisibility(), llvm::GlobalValue::DefaultVisibility);
  // What a part names from another it declares, with the same types.
  const llvm::Function *declaredInner = once.module->getFunction("inner");
  ASSERT_NE(declaredInner, nullptr);
  EXPECT_TRUE(declaredInner->isDeclaration());
  std::string declaredType;
  std::string definedType;
  llvm::raw_string_ostream declaredText(declaredType);
  llvm::raw_string_ostream definedText(definedType);
  declaredInner->getFunctionType()->print(declaredText);
  second.module->getFunction("inner")->getFunctionType()->print(definedText);
  EXPECT_EQ(declaredText.str(), definedText.str());
  EXPECT_EQ(declaredText.str(), "i64 (i64)");
  const llvm::GlobalVariable *declaredName = second.module->getGlobalVariable(".name.total");
  ASSERT_NE(declaredName, nullptr);
  EXPECT_TRUE(declaredName->isDeclaration());
  EXPECT_TRUE(declaredName->isConstant());
  std::string type;
  llvm::raw_string_ostream typeText(type);
  declaredName->getValueType()->print(typeText);
  EXPECT_EQ(typeText.str(), "[6 x i8]");
}

// Texts whose form the cut does not know, and units below its minimums,
// are left to the whole module; a rest below the halves' minimum stays
// whole in the first part.
TEST(UnitTextParts, UnknownFormsAndSmallUnitsAreLeftWhole) {
  const std::string text = unitText;
  const auto replaced = [&](const std::string &from, const std::string &to) {
    std::string changed = text;
    const std::size_t at = changed.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return changed.replace(at, from.size(), to);
  };
  struct Case {
    const char *what;
    std::string text;
  };
  const Case cases[] = {
      {"a numbered global", replaced("@counter = global i64 0\n", "@counter = global i64 0\n@0 = internal global i64 1\n")},
      {"an alias", text + "@other = alias i64, i64* @counter\n"},
      {"a thread-local variable", replaced("@counter = global", "@counter = thread_local global")},
      {"a function in a COMDAT group", replaced("define i64 @leaf(i64 %x) nounwind {", "$leaf = comdat any\ndefine i64 @leaf(i64 %x) nounwind comdat {")},
      {"an attribute group", replaced("define i64 @leaf(i64 %x) nounwind {", "define i64 @leaf(i64 %x) #0 {") + "attributes #0 = { nounwind }\n"},
      {"a zeroext result of the unit's own", replaced("define internal i64 @inner(i64 %x) nounwind {", "define internal zeroext i1 @flag() nounwind {\nentry:\n    ret i1 1\n}\ndefine internal i64 @inner(i64 %x) nounwind {")},
      {"a global always-inlined function", replaced("define internal i8* @zolv.shared.touch", "define i8* @zolv.shared.touch")},
      {"a line the cut does not know", text + "module asm \"nop\"\n"},
      {"a global over two lines", replaced("@counter = global i64 0\n", "@counter = global\n  i64 0\n")},
      {"a block taken by address", replaced("    %t = call i8* @zolv.shared.touch(i8* null)\n", "    %t = call i8* @zolv.shared.touch(i8* blockaddress(@leaf, %entry))\n")},
  };
  for (const Case &c : cases) {
    UnitTextParts parts;
    EXPECT_FALSE(cut(c.text, parts)) << c.what;
    EXPECT_TRUE(parts.first.empty() && parts.second.empty() && parts.once.empty()) << c.what;
  }
  UnitTextParts parts;
  ASSERT_TRUE(cut(text, parts)) << "the unchanged text";
  // 84 instructions in bodies, 15 of them in the run-once part, 69 in the
  // rest (see unitTemplate).
  UnitTextParts small;
  EXPECT_FALSE(splitUnitText(text, 85, 1, 1, small));
  EXPECT_FALSE(splitUnitText(text, 1, 16, 1, small));
  EXPECT_TRUE(splitUnitText(text, 84, 15, 69, small));
  EXPECT_FALSE(small.second.empty());
  // Below the halves' minimum the rest stays whole in the first part.
  UnitTextParts whole;
  ASSERT_TRUE(splitUnitText(text, 1, 1, 70, whole));
  EXPECT_TRUE(whole.second.empty());
  ReadPart first(whole.first);
  ReadPart once(whole.once);
  ASSERT_NE(first.module, nullptr) << first.problem;
  ASSERT_NE(once.module, nullptr) << once.problem;
  EXPECT_EQ(first.problem + once.problem, "");
  for (const char *name : {"summaryLoop", "leaf", "inner", "__zolv_m_Item_total", "even", "odd"}) {
    EXPECT_TRUE(first.defines(name)) << name;
    EXPECT_FALSE(once.defines(name)) << name;
  }
  EXPECT_TRUE(once.defines("main"));
  // The string the loop names is now in its own part; main still calls
  // inner, and the table names helperOnce.
  EXPECT_EQ(whole.madeExternal, (std::unordered_set<std::string>{"helperOnce", "inner"}));
  EXPECT_EQ(whole.madeExternalUnlisted, (std::unordered_set<std::string>{".str.once"}));
  // With 2,000 additions in summaryLoop it costs 2,009 + 64 + 502 = 2,575 of
  // the rest's 2,919: a second part of it alone would hold more than three
  // quarters, so the rest stays whole.
  UnitTextParts uneven;
  ASSERT_TRUE(cut(unitWithWeight(2000), uneven));
  EXPECT_TRUE(uneven.second.empty());
  EXPECT_NE(uneven.first.find("define i64 @summaryLoop("), std::string::npos);
}

// A text read in two halves, the second from the first function header
// after its middle line, gives the parts one reading gives: definitions of
// either half keep their places and names (a global, a string a loop's
// virtual call resolves and the method of that name, all after the middle),
// and a header line inside a function body where the second half would
// begin leaves the reading to the first half.
TEST(UnitTextParts, ATextReadInTwoHalvesGivesThePartsOfOneReading) {
  const std::string late = R"(@.name.late = internal constant [5 x i8] c"late\00"
@lateCounter = internal global i64 0
define i64 @lateLoop(i8* %items, i64 %n) nounwind {
entry:
    br label %loop
loop:
    %i = phi i64 [0, %entry], [%next, %loop]
    %name = getelementptr [5 x i8], [5 x i8]* @.name.late, i32 0, i32 0
    %target = call i8* @Zolv_resolveVirtualMethodAtSite(i8* %items, i8* %name)
    %v = load i64, i64* @lateCounter
    %next = add i64 %i, 1
    %done = icmp eq i64 %next, %n
    br i1 %done, label %end, label %loop
end:
    ret i64 %v
}
define i64 @__zolv_m_Item_late(i8* %self) nounwind {
entry:
    %v = call i64 @inner(i64 1)
    ret i64 %v
}
define i64 @lateOnce() nounwind {
entry:
    %v = call i64 @helperOnce(i64 2)
    ret i64 %v
}
)";
  // 400 additions in summaryLoop, a header line among them past the middle.
  std::string inside = unitWithWeight(400);
  const std::string weight = "    %w300 = add i64 %i, 300\n";
  inside.replace(inside.find(weight), weight.size(), "define i64 @notAHeader(i64 %x) nounwind {\n" + weight);
  struct Case {
    const char *what;
    std::string text;
  };
  const Case cases[] = {
      {"definitions after the middle", unitText + late},
      {"a header line inside a body at the middle", inside},
  };
  for (const Case &c : cases) {
    UnitTextParts once;
    UnitTextParts halves;
    ASSERT_TRUE(splitUnitText(c.text, 1, 1, 1, once, std::size_t{1} << 40)) << c.what;
    ASSERT_TRUE(splitUnitText(c.text, 1, 1, 1, halves, 1)) << c.what;
    EXPECT_EQ(halves.first, once.first) << c.what;
    EXPECT_EQ(halves.second, once.second) << c.what;
    EXPECT_EQ(halves.once, once.once) << c.what;
    EXPECT_EQ(halves.madeExternal, once.madeExternal) << c.what;
    EXPECT_EQ(halves.madeExternalUnlisted, once.madeExternalUnlisted) << c.what;
  }
  // The late definitions where the choice puts them: the loop and the method
  // its virtual call resolves may run many times, lateOnce runs once.
  UnitTextParts parts;
  ASSERT_TRUE(splitUnitText(cases[0].text, 1, 1, 1, parts, 1));
  ReadPart first(parts.first);
  ReadPart second(parts.second);
  ReadPart once(parts.once);
  ASSERT_NE(first.module, nullptr) << first.problem;
  ASSERT_NE(second.module, nullptr) << second.problem;
  ASSERT_NE(once.module, nullptr) << once.problem;
  EXPECT_EQ(first.problem + second.problem + once.problem, "");
  for (const char *name : {"lateLoop", "__zolv_m_Item_late"}) {
    EXPECT_TRUE(first.defines(name) || second.defines(name)) << name;
    EXPECT_FALSE(once.defines(name)) << name;
  }
  EXPECT_TRUE(once.defines("lateOnce"));
  EXPECT_TRUE(first.defines("lateCounter"));
}

// A unit the back end cuts: summaryLoop with 12,000 additions, and 60 more
// in main, 12,104 instructions in bodies, 75 of them in the run-once part
// (see unitTemplate).
std::string unitTheBackEndCuts() {
  std::string text = unitWithWeight(12000);
  std::string once;
  for (int k = 0; k < 60; ++k) once += "    %o" + std::to_string(k) + " = add i64 %a, " + std::to_string(k) + "\n";
  const std::string call = "    call void @registerAll()\n";
  return text.replace(text.find(call), call.size(), once + call);
}

// The cut begun on its thread while the caller goes on: begun only for a
// unit the back end would cut (optimised, with an object, long enough), it
// gives the parts the calling thread's cut gives, and the object compiled
// from them is the one compiled without it.
TEST(UnitTextCut, BegunOnlyForAUnitTheBackEndCutsAndGivesTheSameParts) {
  const std::string large = unitTheBackEndCuts();
  const std::string refused = large + "module asm \"nop\"\n";
  struct Case {
    const char *what;
    const std::string &text;
    bool optimise;
    const char *objectPath;
    bool begun;
    bool cut;
  };
  const Case cases[] = {
      {"an optimised unit with an object", large, true, "unit.o", true, true},
      {"an unoptimised unit", large, false, "unit.o", false, false},
      {"a unit without an object", large, true, "", false, false},
      {"a text too short to hold the minimum", unitText, true, "unit.o", false, false},
      {"a text the cut refuses", refused, true, "unit.o", true, false},
  };
  for (const Case &c : cases) {
    UnitTextCut cut(c.text, c.optimise, c.objectPath);
    EXPECT_EQ(cut.begun(), c.begun) << c.what;
    EXPECT_EQ(cut.cut(), c.cut) << c.what;
    if (!c.cut) {
      EXPECT_TRUE(cut.parts().first.empty() && cut.parts().once.empty()) << c.what;
      continue;
    }
    UnitTextParts direct;
    ASSERT_TRUE(splitUnitText(c.text, unitPartsInstructionMinimum, runOnceModuleInstructionMinimum,
                              optimisedSplitInstructionMinimum, direct));
    EXPECT_TRUE(cut.parts().first == direct.first && cut.parts().second == direct.second &&
                cut.parts().once == direct.once)
        << c.what;
    EXPECT_EQ(cut.parts().madeExternal, direct.madeExternal) << c.what;
    EXPECT_EQ(cut.parts().madeExternalUnlisted, direct.madeExternalUnlisted) << c.what;
    ReadPart first(cut.parts().first);
    ReadPart once(cut.parts().once);
    ASSERT_NE(first.module, nullptr) << first.problem;
    ASSERT_NE(once.module, nullptr) << once.problem;
    EXPECT_TRUE(first.defines("summaryLoop"));
    EXPECT_TRUE(once.defines("main"));
  }
  jit_test::ScratchDirectory scratch("unit-text-cut");
  const std::string source = (scratch / "unit.zv").string();
  const std::string withCut = (scratch / "with-cut.o").string();
  const std::string without = (scratch / "without.o").string();
  {
    UnitTextCut cut(large, true, withCut);
    compileUnitIrToObject(large, "", "", true, source, withCut, &cut);
  }
  compileUnitIrToObject(large, "", "", true, source, without);
  const std::string object = jit_test::readFile(withCut);
  EXPECT_FALSE(object.empty());
  EXPECT_TRUE(object == jit_test::readFile(without)) << "the objects differ";
}

} // namespace
} // namespace zolv::compiler
