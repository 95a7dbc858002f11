// The echo of an interactive chunk's value: the lines written for each IR
// type and static type, judged by FileCheck-22; a display wrapped in a
// function passes llvm-as and opt's verifier.
#include "compiler/codegen/module/ReplValueDisplay.h"

#include "compiler/base/CompilerException.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/ir/StringConstantPool.h"
#include "compiler/context/Context.h"
#include "tests/support/CodegenDoubles.h"
#include "tests/unit/compiler/codegen/ir/LlvmTools.h"

#include <gtest/gtest.h>

#include <sstream>

namespace zolv::compiler {
namespace {

using namespace testing;

// Each test gives emitReplValueDisplay one IR value and a static type name and judges the text it
// writes. SetUp fills a Context with classes whose toString methods differ, so the static type
// decides between a direct call, a call resolved at run time and the plain object printer.
class ReplValueDisplayTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The pool outlives a single test, so strings interned by an earlier one would shift the
    // @.strN numbers a later one spells out.
    currentStringConstantPool().clear();
    CodegenDoubleTables tables;
    tables.instances["Box<Int>"] = "Box_Int";
    setCodegenDoubles(tables);
    context = std::make_shared<Context>(nullptr);
    // Shape: a class with its own toString, a subclass inheriting it, a final
    // class, a class with only unusable toString overloads, and a class
    // with two overloads where the second is the usable one.
    context->declareClass("Shape", "", false, false, false);
    declareToString("Shape", {}, "String");
    // Circle declares no toString itself, so a lookup has to climb to Shape and use Shape's
    // symbol.
    context->declareClass("Circle", "Shape", false, false, false);
    context->declareClass("Point", "", false, true, false);
    declareToString("Point", {}, "String");
    context->declareClass("Odd", "", false, false, false);
    declareToString("Odd", {"Int"}, "String");
    context->declareClass("Counter", "", false, false, false);
    declareToString("Counter", {}, "Int");
    context->declareClass("Twice", "", false, true, false);
    // The order counts: the overload taking an Int comes first and the usable one second, which is
    // why the latter's symbol ends in __dup2.
    declareToString("Twice", {"Int"}, "String");
    declareToString("Twice", {}, "String");
    context->declareClass("Box_Int", "", false, true, false);
    declareToString("Box_Int", {}, "String");
  }

  // The context takes several lists that run parallel to the parameters, so all are built to the
  // same length: {"Int"} gives the single name p0, and {} gives empty lists.
  void declareToString(const std::string &owner, const StringList &parameters, const std::string &returnType) {
    StringList names;
    for (std::size_t i = 0; i < parameters.size(); ++i) names.push_back("p" + std::to_string(i));
    context->declareMethod(owner, "toString", parameters, returnType, false, false, names, {}, false, -1, false,
                           false, false, VisibilityPublic, std::vector<bool>(parameters.size(), false), false, -1,
                           std::vector<char>(parameters.size(), 0), context);
  }

  // The lines written for one value, with the counters and pool as the
  // caller left them.
  std::string display(const ILValue &value, const std::string &staticType, bool withContext = true) {
    std::ostringstream out;
    ILGenContext generation(&out);
    // Opens a block for the lines to stand in, which lets a caller wrap the text in a function.
    generation.emitLabel("entry");
    emitReplValueDisplay(generation, withContext ? context : nullptr, codegenToken(TokenTypes::IDENTIFIER, "v"),
                         value, staticType);
    return out.str();
  }

  // A mismatch does not end the test, so a loop goes on to its next case.
  static void expectChecked(const std::string &text, const std::string &patterns) {
    const ToolResult checked = fileCheck(text, patterns);
    EXPECT_EQ(checked.exitCode, 0) << checked.output << text;
  }

  std::shared_ptr<Context> context;
};

TEST_F(ReplValueDisplayTest, AnIntGivesTheWorkedExampleLineForLine) {
  std::ostringstream out;
  ILGenContext generation(&out);
  // Moves the counters to known places: four labels use 0 to 3 and eight temporaries %t0 to %t7,
  // so the display starts at label 4 and %t8. The two interned strings make its own constants
  // @.str2 and @.str3.
  for (int i = 0; i < 4; ++i) generation.newLabel("x");
  for (int i = 0; i < 8; ++i) generation.newTemporary();
  currentStringConstantPool().intern("a");
  currentStringConstantPool().intern("b");
  emitReplValueDisplay(generation, context, codegenToken(TokenTypes::IDENTIFIER, "x"), makeILValue("i64", "%t7"),
                       "Int");
  // The end label is numbered before the ok label, though it is written last. Array lengths count
  // the closing NUL, so [5 x i8] holds four characters and [2 x i8] one. The value is printed when
  // Zolv_strEquals yields true; otherwise control goes straight to the end.
  EXPECT_EQ(out.str(),
            "    %t8 = getelementptr [5 x i8], [5 x i8]* @.str2, i32 0, i32 0\n"
            "    %t9 = call i8* @Zolv_lastErrorTypeName()\n"
            "    %t10 = call i1 @Zolv_strEquals(i8* %t9, i8* %t8)\n"
            "    br i1 %t10, label %repl_display_ok5, label %repl_display_end4\n"
            "repl_display_ok5:\n"
            "    call void @Zolv_printInt(i64 %t7)\n"
            "    %t11 = getelementptr [2 x i8], [2 x i8]* @.str3, i32 0, i32 0\n"
            "    call void @Zolv_printText(i8* %t11)\n"
            "    br label %repl_display_end4\n"
            "repl_display_end4:\n");
}

TEST_F(ReplValueDisplayTest, EachTypeIsPrintedByItsRoutine) {
  struct Case {
    ILValue value;
    std::string staticType;
    // Spliced in after the ok label, so a leading CHECK-NEXT here means the line right below that
    // label.
    std::string checks;  // what follows the pending-error branch
  };
  // Where one IR type serves several static types, the name decides: an i64 goes to Zolv_printInt
  // as Long, to Zolv_printULong as ULong, and through a string conversion as Char. A Boolean picks
  // one of two constants with a select, so it needs no further blocks.
  const Case cases[] = {
      {{"i8*", "%v"}, "String", "CHECK-NEXT: call void @Zolv_printText(i8* %v)\n"},
      {{"i8*", "%v"}, "zolv.String", "CHECK-NEXT: call void @Zolv_printText(i8* %v)\n"},
      {{"i64", "%v"}, "Long", "CHECK-NEXT: call void @Zolv_printInt(i64 %v)\n"},
      {{"i64", "%v"}, "ULong", "CHECK-NEXT: call void @Zolv_printULong(i64 %v)\n"},
      {{"i64", "%v"}, "zolv.ULong", "CHECK-NEXT: call void @Zolv_printULong(i64 %v)\n"},
      {{"i64", "%v"}, "Char",
       "CHECK-NEXT: [[C:%t[0-9]+]] = call i8* @Zolv_charToString(i64 %v)\n"
       "CHECK-NEXT: call void @Zolv_printText(i8* [[C]])\n"},
      {{"i64", "%v"}, "CodeUnit",
       "CHECK-NEXT: [[C:%t[0-9]+]] = call i8* @Zolv_codeUnitToString(i64 %v)\n"
       "CHECK-NEXT: call void @Zolv_printText(i8* [[C]])\n"},
      {{"double", "%v"}, "Double", "CHECK-NEXT: call void @Zolv_printDouble(double %v)\n"},
      {{"double", "%v"}, "Float", "CHECK-NEXT: call void @Zolv_printDouble(double %v)\n"},
      {{"i1", "%v"}, "Boolean",
       "CHECK-NEXT: [[T:%t[0-9]+]] = getelementptr [5 x i8], [5 x i8]* @.str{{[0-9]+}}, i32 0, i32 0\n"
       "CHECK-NEXT: [[F:%t[0-9]+]] = getelementptr [6 x i8], [6 x i8]* @.str{{[0-9]+}}, i32 0, i32 0\n"
       "CHECK-NEXT: [[S:%t[0-9]+]] = select i1 %v, i8* [[T]], i8* [[F]]\n"
       "CHECK-NEXT: call void @Zolv_printText(i8* [[S]])\n"},
      // A final class's own toString, called by its symbol.
      {{"i8*", "%v"}, "Point",
       "CHECK-NEXT: [[R:%t[0-9]+]] = call i8* @__zolv_m_Point_toString(i8* %v)\n"
       "CHECK-NEXT: call void @Zolv_printText(i8* [[R]])\n"},
      // The second overload is the usable one of a final class.
      {{"i8*", "%v"}, "Twice", "CHECK-NEXT: {{%t[0-9]+}} = call i8* @__zolv_m_Twice_toString__dup2(i8* %v)\n"},
      // A generic instance is looked up by its instance name.
      {{"i8*", "%v"}, "Box<Int>", "CHECK-NEXT: {{%t[0-9]+}} = call i8* @__zolv_m_Box_Int_toString(i8* %v)\n"},
      // No usable toString: a parameter, another return type, Object, Type,
      // no static type.
      {{"i8*", "%v"}, "Odd", "CHECK-NEXT: call void @Zolv_printObject(i8* %v)\n"},
      {{"i8*", "%v"}, "Counter", "CHECK-NEXT: call void @Zolv_printObject(i8* %v)\n"},
      {{"i8*", "%v"}, "Object", "CHECK-NEXT: call void @Zolv_printObject(i8* %v)\n"},
      {{"i8*", "%v"}, "zolv.Object", "CHECK-NEXT: call void @Zolv_printObject(i8* %v)\n"},
      {{"i8*", "%v"}, "Type", "CHECK-NEXT: call void @Zolv_printObject(i8* %v)\n"},
      {{"i8*", "%v"}, "zolv.Type", "CHECK-NEXT: call void @Zolv_printObject(i8* %v)\n"},
      {{"i8*", "%v"}, "", "CHECK-NEXT: call void @Zolv_printObject(i8* %v)\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value.type + " " + c.staticType);
    currentStringConstantPool().clear();
    const std::string text = display(c.value, c.staticType);
    // The branch binds OK, SHOW and END and later lines must repeat them, which ties the labels
    // together without fixing their numbers. The newline is sought with CHECK, not CHECK-NEXT,
    // because cases such as Twice leave the printing of the result unmatched in between.
    expectChecked(text, "CHECK: call i8* @Zolv_lastErrorTypeName()\n"
                        "CHECK-NEXT: [[OK:%t[0-9]+]] = call i1 @Zolv_strEquals(\n"
                        "CHECK-NEXT: br i1 [[OK]], label %[[SHOW:repl_display_ok[0-9]+]], label "
                        "%[[END:repl_display_end[0-9]+]]\n"
                        "CHECK-NEXT: [[SHOW]]:\n" +
                            c.checks +
                            "CHECK: [[NL:%t[0-9]+]] = getelementptr [2 x i8]\n"
                            "CHECK-NEXT: call void @Zolv_printText(i8* [[NL]])\n"
                            "CHECK-NEXT: br label %[[END]]\n"
                            "CHECK-NEXT: [[END]]:\n");
  }
  // Without a Context nothing is looked up.
  expectChecked(display({"i8*", "%v"}, "Point", false), "CHECK: call void @Zolv_printObject(i8* %v)\n");
}

TEST_F(ReplValueDisplayTest, AToStringASubclassMayOverrideIsAskedOfTheRunTimeClass) {
  // Circle inherits Shape's toString; a subclass of either may declare its own.
  for (const std::string type : {"Shape", "Circle"}) {
    SCOPED_TRACE(type);
    const std::string text = display({"i8*", "%v"}, type);
    // Follows both paths to their join: V calls through the resolved address, D calls Shape's
    // symbol when the address is null, and the phi must pair each result with the block it came
    // from. The phi's brackets are wrapped in a regex because [[ would begin a FileCheck variable.
    expectChecked(text,
                  "CHECK: [[A:%t[0-9]+]] = call i8* @Zolv_resolveVirtualMethodLiteralSig(i8* %v, i8* "
                  "{{%t[0-9]+}}, i8* {{%t[0-9]+}}, i64 0)\n"
                  "CHECK-NEXT: [[F:%t[0-9]+]] = icmp ne i8* [[A]], null\n"
                  "CHECK-NEXT: br i1 [[F]], label %[[V:repl_display_virtual[0-9]+]], label "
                  "%[[D:repl_display_declared[0-9]+]]\n"
                  "CHECK-NEXT: [[V]]:\n"
                  "CHECK-NEXT: [[FN:%t[0-9]+]] = bitcast i8* [[A]] to i8* (i8*)*\n"
                  "CHECK-NEXT: [[O:%t[0-9]+]] = call i8* [[FN]](i8* %v)\n"
                  "CHECK-NEXT: br label %[[J:repl_display_text[0-9]+]]\n"
                  "CHECK-NEXT: [[D]]:\n"
                  "CHECK-NEXT: [[I:%t[0-9]+]] = call i8* @__zolv_m_Shape_toString(i8* %v)\n"
                  "CHECK-NEXT: br label %[[J]]\n"
                  "CHECK-NEXT: [[J]]:\n"
                  "CHECK-NEXT: [[R:%t[0-9]+]] = phi i8* {{\\[}}[[O]], %[[V]]{{\\]}}, {{\\[}}[[I]], %[[D]]{{\\]}}\n"
                  "CHECK-NEXT: call void @Zolv_printText(i8* [[R]])\n");
    // Wrapped in a function, the lines are a valid module.
    std::string module = "declare i8* @Zolv_lastErrorTypeName()\ndeclare i1 @Zolv_strEquals(i8*, i8*)\n"
                         "declare void @Zolv_printText(i8*)\ndeclare i8* @__zolv_m_Shape_toString(i8*)\n"
                         "declare i8* @Zolv_resolveVirtualMethodLiteralSig(i8*, i8*, i8*, i64)\n";
    // The display names its constants without defining them, so the definitions are built from the
    // pool; an entry's position is the N of @.strN.
    const auto &entries = currentStringConstantPool().entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
      std::string bytes;
      for (char ch : *entries[i]) {
        char escaped[4];
        // Every byte becomes an escape, so quotes and backslashes need no case of their own; a
        // newline gives \0A. Without the cast a negative char would widen to eight hex digits and
        // be cut to FF. The buffer just fits a backslash, two digits and the NUL.
        std::snprintf(escaped, sizeof escaped, "\\%02X", static_cast<unsigned char>(ch));
        bytes += escaped;
      }
      module += "@.str" + std::to_string(i) + " = internal constant [" + std::to_string(entries[i]->size() + 1) +
                " x i8] c\"" + bytes + "\\00\"\n";
    }
    // The text stops at the end label with no terminator, so the ret void completes the last
    // block.
    module += "define void @show(i8* %v) {\n" + text + "    ret void\n}\n";
    const ToolResult verified = assembleAndVerify(module);
    EXPECT_EQ(verified.exitCode, 0) << verified.output << module;
    currentStringConstantPool().clear();
  }
}

TEST_F(ReplValueDisplayTest, VoidWritesNothingAndOtherTypesFailAfterTheTest) {
  // For a void value even the pending-error test is left out; what remains is the label display()
  // wrote.
  EXPECT_EQ(display({"void", ""}, "Void"), "entry:\n");
  std::ostringstream out;
  ILGenContext generation(&out);
  try {
    // An i32 is refused although Int is displayable as an i64, so the static name alone is not
    // enough. The token's position, 3 and 5, must come back in the error.
    emitReplValueDisplay(generation, context, codegenToken(TokenTypes::IDENTIFIER, "v", 3, 5), {"i32", "%v"}, "Int");
    FAIL() << "no error";
  } catch (const CompilerException &error) {
    EXPECT_EQ(error.message(), "REPL display does not support this value type");
    EXPECT_EQ(error.kind(), CompilerException::TypeErrorKind);
    EXPECT_EQ(error.line(), 3);
    EXPECT_EQ(error.column(), 5);
  }
  // The exception comes partway: the branch and the ok label are already in the stream when the
  // type is refused, and no printing line follows them.
  expectChecked(out.str(), "CHECK: br i1 {{%t[0-9]+}}, label %repl_display_ok{{[0-9]+}}, label "
                           "%repl_display_end{{[0-9]+}}\n"
                           "CHECK-NEXT: repl_display_ok{{[0-9]+}}:\n"
                           "CHECK-EMPTY:\n");
}

} // namespace
} // namespace zolv::compiler
