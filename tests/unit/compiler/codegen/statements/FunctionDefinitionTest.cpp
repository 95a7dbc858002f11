// Function definitions: header, frame, parameters, body, exits; the frame and
// pending-check elision; return statements and their conversions.
#include "compiler/codegen/ir/AccessTags.h"
#include "compiler/codegen/statements/FunctionEmission.h"
#include "tests/unit/compiler/codegen/statements/StatementTestSupport.h"

namespace zolv::compiler {
namespace {

using namespace testing;

// Lowers whole function definitions and single return statements and compares the IR they write,
// as exact text where the layout matters and by patterns where a few lines decide. The bodies are
// built from doubles, whose types come from tables set before the lowering. The later tests cover
// the module globals a function sees, including how they follow changes in the file scope, and the
// conversions, cleanups and frame pop of a return. The string pool and the current generation
// context are shared between tests, so they are reset around each use.
class FunctionDefinitionTest : public ::testing::Test {
protected:
  // Emptying the pool makes the first string of a test @.str0. The types set here are the ones
  // expressions report for these names; some tests replace them with tables of their own.
  void SetUp() override {
    currentStringConstantPool().clear();
    CodegenDoubleTables tables;
    tables.expressionTypes = {{"n", "Int"}, {"x", "Int"}, {"u", "UInt"}, {"cu", "CodeUnit"}, {"s", "String"}};
    setCodegenDoubles(tables);
  }
};

TEST_F(FunctionDefinitionTest, AFramedVoidFunction) {
  // The body's single call may raise, which is why this function gets a frame and a pending-error
  // test.
  auto f = functionOf("f", {}, "", [](const auto &) {
    return std::vector<std::shared_ptr<AbstractNode>>{callDouble("zolv_test_work", "void")};
  });
  const std::string text = definitionText(*f);
  // There are three ways out. The normal return stores back the depth read on entry, the error
  // block pops through Zolv_exitCall, and entry_return2 pops nothing because the push was refused
  // and there is no frame. %t0 is drawn before %t1 but written after %t3, so the numbers do not
  // follow the lines.
  EXPECT_EQ(text,
            "define void @f() nounwind {\n"
            "entry:\n"
            "    %t1 = getelementptr [2 x i8], [2 x i8]* @.str0, i32 0, i32 0\n"
            "    %t2 = getelementptr [8 x i8], [8 x i8]* @.str1, i32 0, i32 0\n"
            // The push: the depth the exits store back and the address of
            // the return address, read here; the shared helper stores the
            // frame into the thread's frame array while the machine stack
            // has room and the array a free frame, else the runtime
            // allocates the frames or refuses the call.
            "    %pending_word_thread = call i8* @llvm.thread.pointer.p0()\n"
            "    %pending_word_offset = load i64, i64* @Zolv_pendingWordOffset\n"
            "    %pending_word_byte = getelementptr i8, i8* %pending_word_thread, i64 %pending_word_offset\n"
            "    %pending_word = bitcast i8* %pending_word_byte to i32*\n"
            "    %frame_block = bitcast i32* %pending_word to i8*\n"
            "    %frame_depth_byte = getelementptr i8, i8* %frame_block, i64 16\n"
            "    %frame_depth_address = bitcast i8* %frame_depth_byte to i32*\n"
            "    %frame_depth = load i32, i32* %frame_depth_address\n"
            "    %frame_return_slot = call i8* @llvm.addressofreturnaddress.p0()\n"
            "    %t3 = call i8* @zolv.shared.frame_enter(i8* %frame_block, i32 %frame_depth, i8* "
            "%frame_return_slot, i8* %t1, i8* %t2, i64 3, i64 5)\n"
            "    %t0 = icmp ne i8* %t3, null\n"
            "    br i1 %t0, label %entry_body1, label %entry_return2\n"
            "entry_body1:\n"
            "    call void @zolv_test_work()\n"
            "    %t4 = load i32, i32* %pending_word" + std::string(kPendingWordTag) + "\n"
            "    %t5 = icmp eq i32 %t4, 0\n"
            "    br i1 %t5, label %stmt_ok3, label %entry_error0\n"
            // The pop on a return: the depth found by the push, stored back.
            "stmt_ok3:\n"
            "    store i32 %frame_depth, i32* %frame_depth_address\n"
            "    ret void\n"
            "entry_error0:\n"
            "    call void @Zolv_exitCall()\n"
            "    ret void\n"
            "entry_return2:\n"
            "    ret void\n"
            "}\n\n");
  expectVerified(text);
}

TEST_F(FunctionDefinitionTest, ShapesOfDefinitions) {
  struct Case {
    const char *name;
    // Builds a new function when the row runs, after the string pool has been emptied for it.
    std::function<std::shared_ptr<FunctionNode>()> make;
    // Patterns in the notation of LLVM's FileCheck: CHECK lines match in order, CHECK-NEXT must
    // match on the very next line, and CHECK-NOT forbids a text between its neighbours. A name in
    // double square brackets captures a text for later lines.
    const char *patterns;
  };
  const Case cases[] = {
      {"a frameless body has only its error block",
       [] {
         // Adding 1 to a local calls nothing, so no frame is pushed. The Int arrives as i64 and is
         // cut to its 32-bit slot, while the result travels as i64 again.
         return functionOf("inc", {parameterOf("x", "Int")}, "Int", [](const auto &scope) {
           return std::vector<std::shared_ptr<AbstractNode>>{
               returnOf(scope, operatorDouble("+", "add i64", "i64", {localRead("x"), literal("1")}))};
         });
       },
       "CHECK: define i64 @inc(i64 %__zolv_arg_x) nounwind {\n"
       "CHECK-NOT: Zolv_enter\n"
       "CHECK: [[SLOT:%t[0-9]+]] = alloca i32\n"
       "CHECK: trunc i64 %__zolv_arg_x to i32\n"
       "CHECK-NOT: Zolv_exitCall\n"
       "CHECK: ret i64 {{%t[0-9]+}}\n"
       "CHECK: entry_error0:\n"
       "CHECK-NEXT: ret i64 0\n"
       "CHECK-NOT: entry_return\n"},
      {"Float parameters are stored as float; Double results default to 0.0",
       [] {
         // The slot is narrower than the value: a Float travels as double and is rounded by
         // fptrunc when it is stored.
         return functionOf("g", {parameterOf("v", "Float")}, "Double", [](const auto &scope) {
           return std::vector<std::shared_ptr<AbstractNode>>{returnOf(scope, literal("2.5", "double"))};
         });
       },
       "CHECK: define double @g(double %__zolv_arg_v)\n"
       "CHECK: alloca float\n"
       "CHECK: fptrunc double %__zolv_arg_v to float\n"
       "CHECK: entry_error0:\n"
       "CHECK-NEXT: ret double 0.0\n"},
      {"a notnull String parameter is tested before its slot; class results default to null",
       [] {
         // The third argument of parameterOf marks the parameter notnull. A null raises and goes
         // to the error block before any slot for it exists.
         return functionOf("h", {parameterOf("s", "String", true)}, "Point", [](const auto &scope) {
           return std::vector<std::shared_ptr<AbstractNode>>{returnOf(scope, literal("null", "i8*"))};
         });
       },
       "CHECK: define i8* @h(i8* %__zolv_arg_s)\n"
       "CHECK: [[NULL:%t[0-9]+]] = icmp eq i8* %__zolv_arg_s, null\n"
       "CHECK-NEXT: br i1 [[NULL]], label %param_null{{[0-9]+}}, label %param_not_null{{[0-9]+}}\n"
       "CHECK: call void @Zolv_raise(\n"
       "CHECK-NEXT: br label %entry_error0\n"
       "CHECK: param_not_null{{[0-9]+}}:\n"
       "CHECK-NEXT: alloca i8*\n"
       "CHECK: ret i8* null\n"},
      {"a Boolean result defaults to i1 0",
       [] {
         // The call in the return's value brings the frame back, so here the error block has to
         // pop it before it returns the default.
         return functionOf("b", {}, "Boolean", [](const auto &scope) {
           return std::vector<std::shared_ptr<AbstractNode>>{
               returnOf(scope, callDouble("zolv_test_check", "i1"))};
         });
       },
       "CHECK: define i1 @b()\n"
       "CHECK: zolv.shared.frame_enter\n"
       "CHECK: entry_error0:\n"
       "CHECK-NEXT: call void @Zolv_exitCall()\n"
       "CHECK-NEXT: ret i1 0\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp runs once for the whole table, so each row empties the pool itself and the strings of
    // earlier rows do not shift its numbers.
    currentStringConstantPool().clear();
    auto function = c.make();
    const std::string text = definitionText(*function);
    expectFileCheck(text, c.patterns);
    expectVerified(text);
  }
}

// The recursive fib needs no frame; it may recurse, so it tests the machine
// stack on entry and the pending error after its calls.
TEST_F(FunctionDefinitionTest, FibIsFramelessAndTestsItsStack) {
  // Makes the call fib(n - argument). The lowering is written out here because the double has to
  // produce a real call line for the pending check to follow.
  auto selfCall = [](const std::string &argument) {
    TokenPtr token = codegenToken(TokenTypes::IDENTIFIER, "fib");
    // Marks the token as a call and not as a plain use of the name.
    token->isCall = true;
    auto call = std::make_shared<LoweredDouble<CallableExpressionNode>>(
        nullptr, token, [](ILGenContext &generation, const AbstractNode &self) {
          // The argument is lowered first, since its subtraction must be written before the call
          // that uses the result.
          const ILValue argument = std::static_pointer_cast<ExpressionNode>(self.children.front())->generateILValue();
          const std::string result = generation.newTemporary();
          generation.emit(result + " = call i64 @fib(i64 " + argument.value + ")");
          return makeILValue("i64", result);
        });
    call->addChild(operatorDouble("-", "sub i64", "i64", {name("n", "i64", "%nv"), literal(argument)}));
    return call;
  };
  auto fib = functionOf("fib", {parameterOf("n", "Int")}, "Int", [&](const auto &scope) {
    // The base case n < 2 returns n itself; beyond it the function returns fib(n - 1) + fib(n -
    // 2).
    auto small = operatorDouble("<", "icmp slt i64", "i1", {name("n", "i64", "%nv"), literal("2")});
    return std::vector<std::shared_ptr<AbstractNode>>{
        ifOf(scope, small, {returnOf(scope, name("n", "i64", "%nv"))}),
        returnOf(scope, operatorDouble("+", "add i64", "i64", {selfCall("1"), selfCall("2")}))};
  });
  CodegenDoubleTables tables;
  // Operators are listed under their spelling, next to the names. Without these entries the
  // comparison and the sums would have no type for the condition and return checks.
  tables.expressionTypes = {{"n", "Int"}, {"<", "Boolean"}, {"+", "Int"}, {"-", "Int"}, {"fib", "Int"}};
  setCodegenDoubles(tables);
  const std::string text = definitionText(*fib);
  // None of the frame's calls may appear, nor any update of the call site, although the body calls
  // a function twice.
  for (const char *absent : {"Zolv_enterCall", "Zolv_enterFrame", "Zolv_exitCall", "updateCurrentCallSite"})
    EXPECT_EQ(text.find(absent), std::string::npos) << absent << "\n" << text;
  EXPECT_NE(text.find("call i1 @Zolv_checkStack()"), std::string::npos) << text;
  EXPECT_NE(text.find("getelementptr i8, i8* "), std::string::npos) << text;
}

TEST_F(FunctionDefinitionTest, TheWeakFormDiffersOnlyInLinkageAndComdat) {
  // Two separate but equal functions are made, so that neither text depends on the other's
  // lowering.
  auto make = [] {
    return functionOf("twice", {parameterOf("x", "Int")}, "Int", [](const auto &scope) {
      return std::vector<std::shared_ptr<AbstractNode>>{returnOf(scope, name("x", "i64", "%xv"))};
    });
  };
  auto plain = make();
  auto weak = make();
  const std::string plainText = definitionText(*plain);
  std::string weakText = definitionText(*weak, true);
  const std::string comdat = "$twice = comdat any\n";
  // The comdat line must open the text. It is tested with ASSERT because the erase below cuts off
  // exactly that many characters.
  ASSERT_EQ(weakText.rfind(comdat, 0), 0u) << weakText;
  weakText.erase(0, comdat.size());
  // The lengths are those of the searched texts, 16 and 15 characters. If one is missing, find
  // returns npos and replace throws, which fails the test.
  weakText.replace(weakText.find("define weak_odr "), 16, "define ");
  weakText.replace(weakText.find(" comdat($twice)"), 15, "");
  EXPECT_EQ(weakText, plainText);
}

TEST_F(FunctionDefinitionTest, DefinitionErrors) {
  struct Case {
    const char *name;
    std::function<std::shared_ptr<FunctionNode>()> make;
    const char *message;
    // The error's kind is checked beside its message, since an unassigned out parameter is a type
    // error and the other rows are syntax errors.
    std::int32_t kind;
  };
  const Case cases[] = {
      {"a non-void body ending in an if without else",
       [] {
         // When the condition is false, control falls past the if and reaches the end of an Int
         // function without a value.
         return functionOf("f", {}, "Int", [](const auto &scope) {
           return std::vector<std::shared_ptr<AbstractNode>>{
               ifOf(scope, name("c", "i1", "%c"), {returnOf(scope, literal("1"))})};
         });
       },
       "missing return in function f", CompilerException::SyntaxErrorKind},
      {"a notnull Int parameter",
       [] {
         return functionOf("f", {parameterOf("n", "Int", true)}, "", [](const auto &) {
           return std::vector<std::shared_ptr<AbstractNode>>{};
         });
       },
       "notnull is only valid for reference-type parameters", CompilerException::SyntaxErrorKind},
      {"a top-level function named like a runtime function",
       [] {
         return functionOf("pow", {}, "", [](const auto &) { return std::vector<std::shared_ptr<AbstractNode>>{}; });
       },
       "Function name 'pow' is reserved by the runtime", CompilerException::SyntaxErrorKind},
      {"an out parameter the body never assigns",
       [] {
         // The parameter is passed by out, so the caller expects a value in it on return, but the
         // body is empty and assigns nothing.
         FunctionParam out = parameterOf("r", "Int");
         out.passingMode = FunctionParam::Out;
         return functionOf("f", {out}, "", [](const auto &) { return std::vector<std::shared_ptr<AbstractNode>>{}; });
       },
       "out parameter 'r' must be assigned on every normal exit of f", CompilerException::TypeErrorKind},
  };
  for (const Case &c : cases) {
    auto function = c.make();
    // Starts at -1, so a row that raises no error does not pass with the kind left by the row
    // before.
    std::int32_t kind = -1;
    EXPECT_EQ(compilerError([&] { definitionText(*function); }, &kind), c.message) << c.name;
    EXPECT_EQ(kind, c.kind) << c.name;
  }
  // A name of the runtime is free for a nested function: its symbol differs.
  auto outer = std::make_shared<Context>(nullptr);
  // Giving the outer context a function symbol makes the function below a local of main, so its
  // symbol carries main's name and cannot clash with the runtime's printf.
  outer->setCurrentFunctionSymbol("main");
  auto nested = functionOf("printf", {}, "", [](const auto &) { return std::vector<std::shared_ptr<AbstractNode>>{}; },
                           outer);
  EXPECT_EQ(nested->contextFunctionName(), "__zolv_local_main$printf");
  EXPECT_NO_THROW(definitionText(*nested));
}

TEST_F(FunctionDefinitionTest, ModuleGlobalsAreSeenWithTheirStorage) {
  auto file = std::make_shared<Context>(nullptr);
  file->setFileScope(true);
  // The path becomes part of each global's symbol, with slash and dot turned into underscores.
  // "/src/app.zv" starts with a slash, which explains the double underscore after "global".
  file->setSourcePath("/src/app.zv");
  // The marker stands where a type name would. The expected result shows it treated like Int: an
  // i64 value in i32 storage.
  file->declareVariable("count", "### auto typed var ###");
  file->declareVariable("label", "String");
  std::ostringstream sink;
  ILGenContext generation(&sink);
  declareModuleGlobals(generation, file);
  const LocalVariable count = generation.lookupGlobal("count");
  EXPECT_EQ(count.valueType, "i64");
  EXPECT_EQ(count.storageType, "i32");
  EXPECT_EQ(count.pointer, "@global__src_app_zv_count");
  EXPECT_EQ(generation.lookupGlobal("label").storageType, "i8*");
}

// What each function of a file sees of its globals, after each change of the
// file scope between two functions: the globals are made once per file and
// must follow every such change.
TEST_F(FunctionDefinitionTest, ModuleGlobalsFollowEveryChangeOfTheFileScope) {
  // A context above the file is needed for the step that sets a mark there.
  auto root = std::make_shared<Context>(nullptr);
  auto file = std::make_shared<Context>(root);
  file->setFileScope(true);
  file->setSourcePath("/src/app.zv");
  file->declareVariable("count", "### auto typed var ###");
  file->declareVariable("label", "String");
  file->declareVariable("total", "Double");
  // The var mark is what makes a global atomic, so total is listed as such from the first step on.
  file->markVarDeclaredVariable("total");
  struct Seen {
    std::string order;   // the globals in the order a function sees them (by name), "name:valueType:storage" each
    std::string atomic;  // those accessed atomically
  };
  // Each call uses a new generation context, so whatever one step passes to the next can only come
  // through the file's contexts.
  const auto seenBy = [&](const std::shared_ptr<Context> &scope) {
    std::ostringstream sink;
    ILGenContext generation(&sink);
    declareModuleGlobals(generation, scope);
    Seen seen;
    for (const auto &[name, variable] : generation.orderedSnapshotVariables()) {
      seen.order += (seen.order.empty() ? "" : " ") + name + ":" + variable.valueType + ":" + variable.storageType;
      if (generation.isAtomic(name)) seen.atomic += (seen.atomic.empty() ? "" : " ") + name;
    }
    return seen;
  };
  // Two levels lie between a function's scope and the file, so the globals must be found through a
  // parent chain and not just in the direct parent.
  const auto functionScope = [&] {
    auto body = std::make_shared<Context>(file);
    return std::make_shared<Context>(body);
  };
  struct Step {
    const char *name;
    std::function<void()> change;
    std::function<std::shared_ptr<Context>()> scope;
    const char *order;
    const char *atomic;
  };
  // The steps build on one another and must keep their order: count, retyped to Byte, stays i8 in
  // all later rows, and label stays gone once removed. The second row marks a name in the
  // function's own scope, which makes the global atomic for that function alone. The last row
  // shows that a context that is no file scope offers no globals.
  const Step steps[] = {
      {"as declared", [] {}, functionScope, "count:i64:i32 label:i8*:i8* total:double:double", "total"},
      {"a function's own var of a global's name",
       [] {},
       [&] {
         auto scope = functionScope();
         scope->markVarDeclaredVariable("label");
         return scope;
       },
       "count:i64:i32 label:i8*:i8* total:double:double", "label total"},
      {"the next function does not inherit it", [] {}, functionScope,
       "count:i64:i32 label:i8*:i8* total:double:double", "total"},
      {"a global declared later", [&] { file->declareVariable("done", "Boolean"); }, functionScope,
       "count:i64:i32 done:i1:i1 label:i8*:i8* total:double:double", "total"},
      {"a global typed again", [&] { file->setVariableType("count", "Byte"); }, functionScope,
       "count:i64:i8 done:i1:i1 label:i8*:i8* total:double:double", "total"},
      {"a global removed", [&] { file->undeclareVariable("label"); }, functionScope,
       "count:i64:i8 done:i1:i1 total:double:double", "total"},
      {"a global marked var", [&] { file->markVarDeclaredVariable("count"); }, functionScope,
       "count:i64:i8 done:i1:i1 total:double:double", "count total"},
      {"a var mark above the file", [&] { root->markVarDeclaredVariable("done"); }, functionScope,
       "count:i64:i8 done:i1:i1 total:double:double", "count done total"},
      {"the file no longer a file scope", [&] { file->setFileScope(false); }, functionScope, "", ""},
  };
  for (const Step &step : steps) {
    SCOPED_TRACE(step.name);
    // The change comes before the scope is made, so the function sees the file as it stands after
    // the step.
    step.change();
    const Seen seen = seenBy(step.scope());
    EXPECT_EQ(seen.order, step.order);
    EXPECT_EQ(seen.atomic, step.atomic);
  }
}

// Globals shared by a file's functions under those a function declares
// itself: a declared one replaces a shared one in place, a new one comes
// after them, and a foreign scope's declarations go with it.
TEST_F(FunctionDefinitionTest, GlobalsDeclaredOverSharedOnes) {
  auto file = std::make_shared<Context>(nullptr);
  file->setFileScope(true);
  file->setSourcePath("/src/app.zv");
  file->declareVariable("a", "Int");
  file->declareVariable("b", "String");
  std::ostringstream sink;
  ILGenContext generation(&sink);
  declareModuleGlobals(generation, file);
  // Lists the globals as "name=pointer" in the order the context reports them, which shows both
  // which declaration wins and where it stands.
  const auto order = [&] {
    std::string text;
    for (const auto &[name, variable] : generation.orderedSnapshotVariables())
      text += (text.empty() ? "" : " ") + name + "=" + variable.pointer;
    return text;
  };
  EXPECT_EQ(order(), "a=@global__src_app_zv_a b=@global__src_app_zv_b");
  {
    // Everything declared until the end of this block belongs to the foreign scope and must vanish
    // with it.
    ILGenContext::ForeignNameScope foreign(generation);
    generation.declareGlobal("c", "i64", "@global_lib_c", "i64", false);
    // Hides the shared a without moving it: a still comes first, now with the foreign symbol.
    generation.declareGlobal("a", "i64", "@global_lib_a", "i64", false);
    EXPECT_EQ(order(), "a=@global_lib_a b=@global__src_app_zv_b c=@global_lib_c");
    EXPECT_EQ(generation.snapshotVariables().at("a").pointer, "@global_lib_a");
  }
  // The shared a is visible again, so the foreign declaration covered it and did not overwrite it.
  EXPECT_EQ(order(), "a=@global__src_app_zv_a b=@global__src_app_zv_b");
  EXPECT_FALSE(generation.hasGlobal("c"));
  // Outside a foreign scope the replacement stays. b keeps its place between a and d but changes
  // its pointer and its storage.
  generation.declareGlobal("b", "i64", "@global_other_b", "i32", false);
  generation.declareGlobal("d", "double", "@global_other_d", "double", false);
  EXPECT_EQ(order(), "a=@global__src_app_zv_a b=@global_other_b d=@global_other_d");
  EXPECT_EQ(generation.lookupGlobal("b").storageType, "i32");
  // The storage is i32 as at first, not the i64 of the foreign declaration.
  EXPECT_EQ(generation.lookupGlobal("a").storageType, "i32");
  EXPECT_THROW(generation.lookupGlobal("e"), std::runtime_error);
}

// ---- Return statements ------------------------------------------------------------------

struct ReturnCase {
  const char *name;
  const char *declared;
  std::function<std::shared_ptr<ExpressionNode>()> value;  // null: a bare return
  const char *expected;  // the return's own lines, or the error message
  bool isError;
};

TEST_F(FunctionDefinitionTest, ReturnsConvertTheirValueToTheResultType) {
  // Each row pairs a declared result type with a returned value. A literal adapts when it fits, so
  // 7 is fine for UInt, while 300 does not fit a Byte and is reported as an Int. The signedness of
  // the source picks the conversion: sitofp for an Int, uitofp for a UInt. In the boxing row the
  // result's %t1 is drawn before the type name's %t2, though it is written after it.
  const ReturnCase cases[] = {
      {"bare return in a void function", "", nullptr, "    ret void\n", false},
      {"Int literal in a Double function", "Double", [] { return literal("1"); },
       "    %t1 = sitofp i64 1 to double\n    ret double %t1\n", false},
      {"UInt value in a Double function", "Double", [] { return name("u", "i64", "%uv"); },
       "    %t1 = uitofp i64 %uv to double\n    ret double %t1\n", false},
      {"7 in a UInt function", "UInt", [] { return literal("7"); }, "    ret i64 7\n", false},
      {"null in a String function", "String", [] { return literal("null", "i8*"); }, "    ret i8* null\n", false},
      {"Int value in an object function", "Object", [] { return name("n", "i64", "%nv"); },
       "    %t2 = getelementptr [4 x i8], [4 x i8]* @.str0, i32 0, i32 0\n"
       "    %t1 = call i8* @Zolv_boxIntegerAs(i64 %nv, i8* %t2)\n    ret i8* %t1\n",
       false},
      {"Boolean in an object function", "Object", [] { return literal("true", "i1"); },
       "    %t1 = call i8* @Zolv_boxBool(i1 1)\n    ret i8* %t1\n", false},
      {"value in a void function", "", [] { return literal("1"); }, "return value in void function", true},
      {"no value in an Int function", "Int", nullptr, "return requires a value", true},
      {"null in an Int function", "Int", [] { return literal("null", "i8*"); }, "return type must be Int (not a null)",
       true},
      {"300 in a Byte function", "Byte", [] { return literal("300"); }, "return type must be Byte (not a Int)", true},
  };
  for (const ReturnCase &c : cases) {
    SCOPED_TRACE(c.name);
    // The boxing row expects its type name as @.str0, so strings of earlier rows must not be in
    // the pool.
    currentStringConstantPool().clear();
    CodegenDoubleTables tables;
    tables.expressionTypes = {{"n", "Int"}, {"u", "UInt"}};
    setCodegenDoubles(tables);
    auto file = std::make_shared<Context>(nullptr);
    auto function = std::make_shared<FunctionNode>("r", std::vector<FunctionParam>{}, c.declared, file,
                                                   codegenToken(TokenTypes::IDENTIFIER, "r"));
    auto statement = returnOf(function->context, c.value ? c.value() : nullptr);
    std::ostringstream out;
    ILGenContext generation(&out);
    // Leaves the frame pop out of the expected lines; the next test covers it.
    generation.callTracking = false;
    setCurrentILGenContext(&generation);
    (void)generation.newTemporary();  // as after a function's entry
    std::int32_t kind = -1;
    const std::string error = compilerError([&] { statement->generateILCode(out); }, &kind);
    // The generation context ends with this iteration, so the global pointer must not keep its
    // address.
    setCurrentILGenContext(nullptr);
    if (c.isError) {
      EXPECT_EQ(error, c.expected);
    } else {
      EXPECT_EQ(error, "");
      EXPECT_EQ(out.str(), c.expected);
    }
  }
}

TEST_F(FunctionDefinitionTest, ReturnRunsCleanupsAndPopsTheFrame) {
  auto file = std::make_shared<Context>(nullptr);
  auto function = std::make_shared<FunctionNode>("r", std::vector<FunctionParam>{}, "Int", file,
                                                 codegenToken(TokenTypes::IDENTIFIER, "r"));
  std::ostringstream out;
  ILGenContext generation(&out);
  setCurrentILGenContext(&generation);
  // Returns false, so after the cleanup's text the return goes on with its own frame pop and its
  // ret.
  generation.pushCleanup([&] {
    generation.emit("call void @zolv_test_finally()");
    return false;
  });
  returnOf(function->context, literal("3"))->generateILCode(out);
  // Removed so that the second return runs just the cleanup pushed next.
  generation.popCleanup();
  generation.pushCleanup([&] {
    generation.emit("ret i64 9");
    return true;  // the finally block returned: nothing more
  });
  returnOf(function->context, literal("4"))->generateILCode(out);
  setCurrentILGenContext(nullptr);
  // The first return writes its cleanup before the frame pop, so the cleanup still runs inside the
  // function's frame. The second return writes nothing of its own: neither a pop nor "ret i64 4"
  // follows the cleanup's "ret i64 9".
  EXPECT_EQ(out.str(),
            "    call void @zolv_test_finally()\n    call void @Zolv_exitCall()\n    ret i64 3\n    ret i64 9\n");
}

TEST_F(FunctionDefinitionTest, ReturnOutsideAFunction) {
  std::ostringstream out;
  ILGenContext generation(&out);
  setCurrentILGenContext(&generation);
  // The context is new and belongs to no function, which is what the return has to notice.
  EXPECT_EQ(compilerError([&] { returnOf(std::make_shared<Context>(nullptr))->generateILCode(out); }),
            "return used outside of a function");
  setCurrentILGenContext(nullptr);
}

}  // namespace
}  // namespace zolv::compiler
