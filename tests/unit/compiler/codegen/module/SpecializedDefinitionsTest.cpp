// Specialised generic methods as a unit's module writes them: weak_odr
// definitions each in a comdat of its own, declarations of those another
// module defines, forwarding wrappers of natives, the missing-return error
// and specialisations registered while another body is generated. Finished
// modules are judged by opt's verifier and FileCheck.
#include "compiler/base/CompilerException.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/ir/Module.h"
#include "compiler/codegen/ir/ModuleFinishing.h"
#include "compiler/codegen/ir/ModuleOutputStream.h"
#include "compiler/codegen/ir/StringConstantPool.h"
#include "compiler/codegen/module/FileNode.h"
#include "compiler/codegen/module/SpecializedDefinitions.h"
#include "compiler/codegen/statements/FunctionEmission.h"
#include "compiler/codegen/statements/MethodNode.h"
#include "compiler/codegen/statements/ReturnNode.h"
#include "compiler/context/ClassLoaderFacade.h"
#include "compiler/context/Context.h"
#include "tests/support/ClassLoaderDoubleLayer.h"
#include "tests/support/CodegenDoubles.h"
#include "tests/unit/compiler/codegen/ir/LlvmTools.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace zolv::compiler {
namespace {

using namespace testing;

// Serves as the FileNode's path, its context's source path and the key under which specialise()
// registers methods. The stem, app, matters too: an unrecorded generic member belongs to the unit
// if the stem follows the member prefix.
constexpr const char *kUnit = "/src/app.zv";

FunctionParam parameter(const std::string &name, const std::string &type) {
  FunctionParam result;
  result.name = name;
  result.type = type;
  result.typeText = type;
  result.token = codegenToken(TokenTypes::IDENTIFIER, name);
  return result;
}

// A test registers methods with specialise(), adds statements to the nodes it gets back, and calls
// finished() for the module's text. Bodies may be filled after registering because the
// registration and the test share one MethodNode. Members are public because a plain TEST further
// down uses the nested table.
class SpecializedDefinitionsTest : public ::testing::Test {
public:
  // Nothing is recorded for any symbol unless a test says so.
  class SymbolSourceTable : public ClassLoaderDoubleLayer {
  public:
    std::map<std::string, std::string> sources;
    // An empty result means no record. The fixture's own tests add none, so there ownership rests
    // on the symbol's spelling and the unit's path.
    std::string sourceFileForSymbol(const std::string &symbol) override {
      const auto hit = sources.find(symbol);
      return hit == sources.end() ? std::string() : hit->second;
    }
  };

  void SetUp() override {
    currentStringConstantPool().clear();
    setCodegenDoubles({});
    unit = std::make_shared<FileNode>(kUnit);
    unit->context->setSourcePath(kUnit);
  }

  // A specialised method of Box registered for the unit under the symbol.
  std::shared_ptr<MethodNode> specialise(const std::string &symbol, const std::string &name,
                                         const std::string &returnType, std::vector<FunctionParam> parameters,
                                         std::vector<std::string> modifiers = {}, bool constructor = false,
                                         const std::string &native = "") {
    auto method = std::make_shared<MethodNode>(name, returnType, std::move(parameters), std::move(modifiers),
                                               std::vector<std::shared_ptr<AnnotationNode>>{}, constructor,
                                               unit->context, codegenToken(TokenTypes::IDENTIFIER, name, 7, 5));
    // The owner gives frame names their prefix, as in demo.Box.get. A non-empty native name turns
    // the definition into a wrapper that forwards to it.
    Context::declareGenericMethodTemplate(unit->context.get(), kUnit, symbol, "demo.Box", method, native);
    return method;
  }

  // The node is not attached here; the caller adds it to the method.
  static std::shared_ptr<ReturnNode> returning(const std::shared_ptr<MethodNode> &method,
                                               std::shared_ptr<ExpressionNode> value) {
    auto node = std::make_shared<ReturnNode>(method->context, codegenToken(TokenTypes::KEYWORD, "return"));
    node->addChild(std::move(value));
    return node;
  }

  std::string finished() {
    currentStringConstantPool().clear();
    zir::Module module;
    {
      // The inner scope ends the stream's life before the module is read, so no writer is still
      // open when the text is taken.
      zir::ModuleOutputStream stream(module);
      unit->generateILCode(stream);
      stream.finish();
    }
    return finishModuleTextForCompile(module);
  }

  static void expectVerifiedAndChecked(const std::string &text, const std::string &patterns) {
    const ToolResult verified = assembleAndVerify(text);
    EXPECT_EQ(verified.exitCode, 0) << verified.output << text;
    const ToolResult checked = fileCheck(text, patterns);
    EXPECT_EQ(checked.exitCode, 0) << checked.output << text;
  }

  SymbolSourceTable symbolSources;
  // Must stay below symbolSources: members are built in this order and destroyed in reverse, so
  // the table exists before its address is handed over and outlives this object.
  ScopedSeamInstall<ClassLoaderOperations> installedSources{classLoaderSeam(), &symbolSources};
  std::shared_ptr<FileNode> unit;
};

TEST_F(SpecializedDefinitionsTest, DefinedMethodsAreWeakOdrEachInItsOwnComdat) {
  auto get = specialise("__zolv_m_demo_Box_get__G_Int", "get", "Int", {parameter("x", "Int")});
  get->addChild(returning(get, localRead("x")));
  // A static method gets no %__self, so with no parameters of its own its list is empty.
  auto make = specialise("__zolv_m_demo_Box_make__G_Int", "make", "Int", {}, {"static"});
  make->addChild(returning(make, literal("3")));
  // A non-void method with an empty body returns the default value.
  specialise("__zolv_m_demo_Box_none__G_Int", "none", "Double", {});
  // The empty return type becomes void.
  specialise("__zolv_ctor_demo_Box__G_Int", "Box", "", {parameter("seed", "Int")}, {}, true);
  // The error exit also has to return something of the method's type: after Zolv_exitCall the
  // constructor gives ret void and none gives ret double 0.0. The frame names use CHECK-DAG, so
  // either constant may come first.
  expectVerifiedAndChecked(
      finished(),
      // Key order: the constructor, then get, make and none.
      "CHECK: $__zolv_ctor_demo_Box__G_Int = comdat any\n"
      "CHECK-NEXT: define weak_odr void @__zolv_ctor_demo_Box__G_Int(i8* %__self, i64 %{{[a-z_0-9]+}}) nounwind "
      "comdat($__zolv_ctor_demo_Box__G_Int) {\n"
      // The frame is pushed by the shared helper; the ordinary exit pops it
      // with a store, the error exit through the runtime.
      "CHECK: call i8* @zolv.shared.frame_enter(i8* %frame_block, i32 %frame_depth, i8* %frame_return_slot, "
      "i8* {{.*}}, i8* {{.*}}, i64 7, i64 5)\n"
      "CHECK: store {{(volatile )?}}i8* %__self, i8** %t{{[0-9]+}}\n"
      "CHECK: store i32 %frame_depth, i32* %frame_depth_address\n"
      "CHECK-NEXT: ret void\n"
      "CHECK: call void @Zolv_exitCall()\n"
      "CHECK-NEXT: ret void\n"
      "CHECK: $__zolv_m_demo_Box_get__G_Int = comdat any\n"
      "CHECK-NEXT: define weak_odr i64 @__zolv_m_demo_Box_get__G_Int(i8* %__self, i64 %{{[a-z_0-9]+}}) nounwind "
      "comdat($__zolv_m_demo_Box_get__G_Int) {\n"
      "CHECK: store {{(volatile )?}}i8* %__self\n"
      "CHECK: ret i64\n"
      "CHECK: $__zolv_m_demo_Box_make__G_Int = comdat any\n"
      "CHECK-NEXT: define weak_odr i64 @__zolv_m_demo_Box_make__G_Int() nounwind "
      "comdat($__zolv_m_demo_Box_make__G_Int) {\n"
      "CHECK-NOT: %__self\n"
      "CHECK: ret i64 3\n"
      "CHECK: define weak_odr double @__zolv_m_demo_Box_none__G_Int(i8* %__self)\n"
      "CHECK: call void @Zolv_exitCall()\n"
      "CHECK-NEXT: ret double 0.0\n"
      // The frame names: owner + ".<init>" and owner + "." + name.
      "CHECK-DAG: c\"demo.Box.<init>\\00\"\n"
      "CHECK-DAG: c\"demo.Box.get\\00\"\n");
}

TEST_F(SpecializedDefinitionsTest, AMethodAnotherModuleDefinesIsDeclaredOnce) {
  // A member of a generic instance that is not this unit's own: declared.
  auto elsewhere = specialise("__zolv_m_Bag__T_Int_take__G_Int", "take", "Int", {parameter("x", "Int")});
  elsewhere->addChild(returning(elsewhere, localRead("x")));
  // This call refers to the symbol, and the module would not assemble without a line declaring it.
  unit->addChild(callDouble("__zolv_m_Bag__T_Int_take__G_Int", "i64"));
  const std::string text = finished();
  expectVerifiedAndChecked(text,
                           "CHECK: declare i64 @__zolv_m_Bag__T_Int_take__G_Int(i8*, i64)\n"
                           "CHECK-NOT: define {{.*}}@__zolv_m_Bag__T_Int_take__G_Int\n");

  // Declared already by another writer of the module: no second line.
  std::ostringstream out;
  // With the symbol already in the set there is neither a declaration nor a definition to write,
  // so not even a comdat line appears.
  std::unordered_set<std::string> declared{"__zolv_m_Bag__T_Int_take__G_Int"};
  ComdatWriter comdats(out);
  emitSpecializedMethodDefinitions(out, unit->context, kUnit, declared, comdats);
  EXPECT_EQ(out.str(), "");
}

TEST_F(SpecializedDefinitionsTest, ANativeBackedMethodForwardsToItsNative) {
  // No body is added; the native's name is what makes this a wrapper and not a method returning a
  // default value.
  specialise("__zolv_m_demo_Box_has__G_Int", "has", "Boolean", {parameter("flag", "Boolean"), parameter("n", "Int")},
             {}, false, "demo_Box_has");
  // A second specialisation of the same native declares it once.
  specialise("__zolv_m_demo_Box_has__G_Str", "has", "Boolean", {parameter("flag", "Boolean"), parameter("n", "Int")},
             {}, false, "demo_Box_has");
  specialise("__zolv_m_demo_Box_ping__G_Int", "ping", "", {}, {"static"}, false, "demo_Box_ping");
  const std::string text = finished();
  // CHECK-NEXT from the opening brace to the ret leaves no room for a frame to be entered. The
  // parameters bound as F and N must reach the native in the same order, after %__self.
  expectVerifiedAndChecked(
      text,
      "CHECK: $__zolv_m_demo_Box_has__G_Int = comdat any\n"
      "CHECK-NEXT: define weak_odr i1 @__zolv_m_demo_Box_has__G_Int(i8* %__self, i1 %[[F:[a-z_0-9]+]], "
      "i64 %[[N:[a-z_0-9]+]]) nounwind comdat($__zolv_m_demo_Box_has__G_Int) {\n"
      "CHECK-NEXT: entry:\n"
      "CHECK-NEXT: %__native_result = call i1 @demo_Box_has(i8* %__self, i1 %[[F]], i64 %[[N]])\n"
      "CHECK-NEXT: ret i1 %__native_result\n"
      "CHECK-NEXT: }\n"
      "CHECK: define weak_odr i1 @__zolv_m_demo_Box_has__G_Str(\n"
      "CHECK: define weak_odr void @__zolv_m_demo_Box_ping__G_Int() nounwind\n"
      "CHECK-NEXT: entry:\n"
      "CHECK-NEXT: call void @demo_Box_ping()\n"
      "CHECK-NEXT: ret void\n");
  // The native's own declaration: Boolean as "zeroext i1" result and
  // "i1 zeroext" parameter, written once for both specialisations.
  const ToolResult declared = fileCheck(text,
                                        "DECL: declare zeroext i1 @demo_Box_has(i8*, i1 zeroext, i64)\n"
                                        "DECL-NOT: declare {{.*}}@demo_Box_has(\n",
                                        "DECL");
  EXPECT_EQ(declared.exitCode, 0) << declared.output;
  // A plain search, since this declaration may stand anywhere among the other lines.
  EXPECT_NE(text.find("declare void @demo_Box_ping()"), std::string::npos);
}

TEST_F(SpecializedDefinitionsTest, ANonVoidBodyThatFallsThroughIsMissingItsReturn) {
  auto method = specialise("__zolv_m_demo_Box_count__G_Int", "count", "Int", {});
  // The void call makes the body non-empty. An empty one would get a default return, but here
  // control runs off the end of a method that owes an Int.
  method->addChild(callDouble("zolv_test_work", "void"));
  try {
    finished();
    ADD_FAILURE() << "no error";
  } catch (const CompilerException &error) {
    EXPECT_EQ(error.message(), "missing return in method count");
    EXPECT_EQ(error.kind(), CompilerException::SyntaxErrorKind);
    EXPECT_EQ(error.line(), 7);
    EXPECT_EQ(error.column(), 5);
  }
}

TEST_F(SpecializedDefinitionsTest, ASpecialisationMetWhileGeneratingIsDefinedInALaterPass) {
  // "z" sorts last: generating its body registers "a", which sorts first and
  // so is only reached by a second pass.
  auto outer = specialise("__zolv_m_demo_Box_z__G_Int", "z", "", {});
  // The callback runs when z's body is lowered, not when the node is made, so the registration
  // happens in the middle of emission.
  auto registering = std::make_shared<LoweredDouble<CallableExpressionNode>>(
      outer->context, codegenToken(TokenTypes::IDENTIFIER, "register"),
      [this](ILGenContext &generation, const AbstractNode &) {
        // A single pass in key order would already be beyond this symbol and leave the call below
        // without a definition.
        specialise("__zolv_m_demo_Box_a__G_Int", "a", "", {});
        generation.emit("call void @__zolv_m_demo_Box_a__G_Int(i8* null)");
        return makeILValue("void", "");
      });
  outer->addChild(registering);
  // Patterns match in sequence, so a must be defined after z although its symbol sorts first.
  expectVerifiedAndChecked(finished(),
                           "CHECK: define weak_odr void @__zolv_m_demo_Box_z__G_Int(\n"
                           "CHECK: call void @__zolv_m_demo_Box_a__G_Int(i8* null)\n"
                           "CHECK: define weak_odr void @__zolv_m_demo_Box_a__G_Int(i8* %__self)\n");
}

TEST_F(SpecializedDefinitionsTest, ABundleUnitDefinesEverySpecialisation) {
  // Stands where other units have a path; the prefix marks the unit as a bundle.
  const std::string bundle = "__zolv_generic_method_bundle_demo";
  auto method = std::make_shared<MethodNode>("take", "Int", std::vector<FunctionParam>{}, std::vector<std::string>{},
                                             std::vector<std::shared_ptr<AnnotationNode>>{}, false, unit->context,
                                             codegenToken(TokenTypes::IDENTIFIER, "take"));
  // Registered directly because specialise() uses kUnit. The same symbol is merely declared when
  // the unit is app.zv.
  Context::declareGenericMethodTemplate(unit->context.get(), bundle, "__zolv_m_Bag__T_Int_take__G_Int", "Bag", method,
                                        "");
  std::ostringstream out;
  std::unordered_set<std::string> declared;
  ComdatWriter comdats(out);
  emitSpecializedMethodDefinitions(out, unit->context, bundle, declared, comdats);
  EXPECT_NE(out.str().find("define weak_odr i64 @__zolv_m_Bag__T_Int_take__G_Int(i8* %__self)"), std::string::npos)
      << out.str();
  // Defining a method leaves the set of declared symbols untouched.
  EXPECT_TRUE(declared.empty());
}

TEST(ComdatWriterTest, EachComdatLineIsWrittenOnce) {
  std::ostringstream out;
  ComdatWriter comdats(out);
  comdats.emitComdatOnce("a");
  comdats.emitComdatOnce("b");
  // The repeated name writes nothing; a second line for one comdat would be a redefinition in the
  // module.
  comdats.emitComdatOnce("a");
  EXPECT_EQ(out.str(), "$a = comdat any\n$b = comdat any\n");
  EXPECT_EQ(comdatSuffix("a"), " comdat($a)");
}

// Asks the ownership question directly, without generating a module. A bundle unit is settled
// first, then a recorded source, then the symbol's spelling: pick in util_Tools is elsewhere by
// its record, although the symbol has no __T_ part.
TEST(SpecializationOwnerTest, WhoDefinesASpecialisation) {
  SpecializedDefinitionsTest::SymbolSourceTable table;
  table.sources = {
      {"__zolv_m_Bag__T_Int_take", "/cache/generics/Bag__T_Int.zv"},
      {"__zolv_m_util_Tools_pick__G_Int", "/cache/generics/util/Tools__GM_d7.zv"},
      {"__zolv_m_app_Own_pick__G_Int", "/src/app.zv"},
      {"__zolv_m_lib_Plain_pick__G_Int", "/src/lib/Plain.zv"},
  };
  ScopedSeamInstall<ClassLoaderOperations> installed(classLoaderSeam(), &table);
  struct Case {
    const char *unit;
    const char *symbol;
    // True when the unit may only declare the symbol, false when it has to define it.
    bool elsewhere;
  };
  // In the unrecorded rows, __T_ marks a generic instance, and the prefixes with m, ctor, propget
  // and propset are recognised while method is not. For /gen/Box__T_Int.zv the stem comes right
  // after __zolv_m_, so the member is its own; app in __zolv_m_app_Box__T_Int_get works the same
  // way.
  const Case cases[] = {
      // A bundle unit defines all it holds, whatever the records say.
      {"__zolv_generic_method_bundle_Bag", "__zolv_m_Bag__T_Int_take", false},
      // Recorded in a generated instance or a bundle source: another module.
      {"/src/app.zv", "__zolv_m_Bag__T_Int_take", true},
      {"/src/app.zv", "__zolv_m_util_Tools_pick__G_Int", true},
      // Recorded in the unit itself, or in a plain source: defined here.
      {"/src/app.zv", "__zolv_m_app_Own_pick__G_Int", false},
      {"/src/app.zv", "__zolv_m_lib_Plain_pick__G_Int", false},
      {"/cache/generics/Bag__T_Int.zv", "__zolv_m_Bag__T_Int_take", false},
      // Not recorded: a generic instance's member is elsewhere unless the
      // unit's stem follows the member prefix.
      {"/src/app.zv", "__zolv_m_Box__T_Int_get", true},
      {"/src/app.zv", "__zolv_ctor_Box__T_Int", true},
      {"/src/app.zv", "__zolv_propget_Box__T_Int_size", true},
      {"/src/app.zv", "__zolv_propset_Box__T_Int_size", true},
      {"/gen/Box__T_Int.zv", "__zolv_m_Box__T_Int_get", false},
      {"/src/app.zv", "__zolv_m_app_Box__T_Int_get", false},
      {"/src/app.zv", "__zolv_method_Box__T_Int_get", false},
      {"/src/app.zv", "__zolv_m_Box_get__G_Int", false},
      {"", "__zolv_m_Box__T_Int_get", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(isSpecializationDefinedElsewhere(c.unit, c.symbol), c.elsewhere) << c.unit << " " << c.symbol;
}

TEST(ModuleGlobalsTest, VarGlobalsAreAtomicWhereverTheyAreDeclared) {
  auto file = std::make_shared<Context>(nullptr);
  file->setFileScope(true);
  file->setSourcePath("/src/app.zv");
  file->declareVariable("counter", "Int");
  // The variable limit is declared alike but not marked, which shows that the mark, not the scope
  // or type, makes a global atomic.
  file->markVarDeclaredVariable("counter");
  file->declareVariable("limit", "Int");
  // A child of the file's context, so the globals must be found one level up.
  auto method = std::make_shared<Context>(file);
  // No stream is given, as the test reads what the generator recorded and not text.
  ILGenContext generation(nullptr);
  declareModuleGlobals(generation, method);
  EXPECT_TRUE(generation.isAtomic("counter"));
  EXPECT_FALSE(generation.isAtomic("limit"));
}

} // namespace
} // namespace zolv::compiler
