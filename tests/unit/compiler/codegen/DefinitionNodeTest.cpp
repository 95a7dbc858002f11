/*
 * Builds declaration nodes (functions, methods, classes, annotations, files) directly in C++,
 * without parsing source, and checks the names, scopes and flags they derive. FunctionNode and
 * MethodNode open a child Context under the one they are given and publish their symbol,
 * parameters and result type in it, so a setter must update both the node and that scope, and the
 * tests read both back. ClassNode and FileNode work on the given Context itself. The symbols rest
 * on the sanitizing helpers, which are tested first. FoldProbe children show what folding does to
 * a body, and string streams show that the nodes tested for output write nothing here.
 */
#include "NodeTestSupport.h"

#include "compiler/codegen/statements/AnnotationNode.h"
#include "compiler/codegen/statements/BlockNode.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/statements/ClassNode.h"
#include "compiler/codegen/module/FileNode.h"
#include "compiler/codegen/statements/FunctionNode.h"
#include "compiler/codegen/statements/IfNode.h"
#include "compiler/codegen/statements/MethodNode.h"
#include "compiler/codegen/nodes/NodeMessages.h"
#include "compiler/codegen/nodes/SymbolNames.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/context/Context.h"
#include "compiler/base/CompilerException.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace zolv::compiler {
namespace {

using testing::FoldProbe;
using testing::tokenOf;

FunctionParam parameter(std::string name, std::string type, bool readonly = false) {
  FunctionParam p;
  p.name = std::move(name);
  // The type is copied here and moved on the next line. In the other order this line would read a
  // moved-from string.
  p.type = type;
  p.typeText = std::move(type);
  p.readonly = readonly;
  return p;
}

// ---- Symbol names ------------------------------------------------------------

TEST(SymbolNames, IdentifierAndModuleForms) {
  // The three helpers replace characters alike and differ in how they treat an empty text and a
  // leading digit, so each row lists all three results.
  struct Case {
    const char *text;
    const char *identifier;
    const char *symbol;
    const char *module;
  };
  // Letters, digits and underscores stay, and every other byte becomes one underscore, so the
  // two-byte UTF-8 letter in the accented row gives two. A leading digit gets an underscore in
  // front, except from sanitizeSymbolText: "2d-shapes" gives "_2d_shapes", "2d_shapes" and
  // "_2d_shapes". Empty text gives "Void", nothing and "unit" in that order.
  const Case cases[] = {
      {"", "Void", "", "unit"},
      {"area", "area", "area", "area"},
      {"geo.Shape", "geo_Shape", "geo_Shape", "geo_Shape"},
      {"2d-shapes", "_2d_shapes", "2d_shapes", "_2d_shapes"},
      {"f$g", "f_g", "f_g", "f_g"},
      {"Map<K, V>[]", "Map_K__V___", "Map_K__V___", "Map_K__V___"},
      {"\xc3\xa9t\xc3\xa9", "__t__", "__t__", "__t__"},
      {"_x9", "_x9", "_x9", "_x9"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(sanitizeIdentifier(c.text), c.identifier) << c.text;
    EXPECT_EQ(sanitizeSymbolText(c.text), c.symbol) << c.text;
    EXPECT_EQ(sanitizeModuleIdentifier(c.text), c.module) << c.text;
  }
  // The appended part is sanitized as a name of its own, not as the tail of the prefix. "9lives"
  // therefore still becomes "_9lives", and together with the prefix's last underscore that makes
  // two in a row.
  std::string appended = "__zolv_m_";
  appendSanitizedIdentifier(appended, "9lives");
  EXPECT_EQ(appended, "__zolv_m__9lives");
}

// ---- FunctionNode ----------------------------------------------------------------

TEST(FunctionNode, SymbolsAtFileLevelAndNested) {
  // Each nested function takes the Context of the function around it, so the nodes have to be
  // built from the outside in. A function counts as local when its enclosing scope already carries
  // a function symbol; the file scope carries none.
  auto file = std::make_shared<Context>(nullptr);
  auto f = std::make_shared<FunctionNode>("f", std::vector<FunctionParam>{}, "Void", file, nullptr);
  auto g = std::make_shared<FunctionNode>("g", std::vector<FunctionParam>{}, "Void", f->context, nullptr);
  auto h = std::make_shared<FunctionNode>("h", std::vector<FunctionParam>{}, "Void", g->context, nullptr);
  auto dashed = std::make_shared<FunctionNode>("my-fn", std::vector<FunctionParam>{}, "", file, nullptr);
  auto digit = std::make_shared<FunctionNode>("2nd", std::vector<FunctionParam>{}, "", dashed->context, nullptr);
  auto rootless = std::make_shared<FunctionNode>("solo", std::vector<FunctionParam>{}, "", nullptr, nullptr);

  struct Case {
    std::shared_ptr<FunctionNode> node;
    const char *symbol;
  };
  // At file level the name is kept as written, even "my-fn". A local symbol is "__zolv_local_",
  // the sanitized symbol of the enclosing function, "$" and the sanitized own name. For h the
  // enclosing symbol "__zolv_local_f$g" becomes "__zolv_local_f_g", which leaves exactly one "$"
  // in the result, before the "h".
  const Case cases[] = {
      {f, "f"},
      {g, "__zolv_local_f$g"},
      {h, "__zolv_local___zolv_local_f_g$h"},
      {dashed, "my-fn"},
      {digit, "__zolv_local_my_fn$_2nd"},
      {rootless, "solo"},
  };
  // All three ways to ask for the symbol agree as long as the duplicate index is 1, since that
  // index adds no suffix.
  for (const auto &c : cases) {
    EXPECT_EQ(c.node->symbolName, c.symbol);
    EXPECT_EQ(c.node->contextFunctionName(), c.symbol);
    EXPECT_EQ(c.node->context->currentFunctionSymbol(), c.symbol);
    EXPECT_EQ(c.node->duplicateIndex, 1u);
    EXPECT_FALSE(c.node->isGeneric);
    EXPECT_TRUE(c.node->genericParameters.empty());
  }
  // The function's own scope sits under the enclosing one.
  EXPECT_EQ(f->context->parent(), file);
  EXPECT_EQ(g->context->parent(), f->context);
  EXPECT_TRUE(rootless->context->isRoot());
}

TEST(FunctionNode, OverloadsAndRenamesAreRecordedInTheScope) {
  auto file = std::make_shared<Context>(nullptr);
  FunctionNode area("area", {}, "Double", file, nullptr);
  // The index shows up only in the name kept for the scope: 2 gives "area__dup2" there while
  // symbolName stays "area". Code that needs to tell overloads apart has to ask
  // contextFunctionName() or the scope.
  area.setDuplicateIndex(2);
  EXPECT_EQ(area.contextFunctionName(), "area__dup2");
  EXPECT_EQ(area.context->currentFunctionSymbol(), "area__dup2");
  EXPECT_EQ(area.symbolName, "area");
  // Zero is accepted and, like 1, gives the name without a suffix.
  area.setDuplicateIndex(0);
  EXPECT_EQ(area.contextFunctionName(), "area");

  FunctionNode special("max", {}, "Int", file, nullptr);
  special.setDuplicateIndex(3);
  // Renaming after the index was set must not lose the index. The scope symbol is built again from
  // the new name and the stored 3, giving "max__Int__dup3".
  special.setSymbolName("max__Int");
  EXPECT_EQ(special.symbolName, "max__Int");
  EXPECT_EQ(special.context->currentFunctionSymbol(), "max__Int__dup3");
}

TEST(FunctionNode, ParametersAndResultTypeAreDeclaredInItsScope) {
  auto file = std::make_shared<Context>(nullptr);
  // The third argument of parameter() sets the readonly flag, so factor is readonly in the scope
  // and count is not.
  FunctionNode node("scale", {parameter("factor", "Double", true), parameter("count", "Int")}, "Double", file,
                    tokenOf(TokenTypes::IDENTIFIER, "scale"));
  const auto &scope = *node.context;
  EXPECT_EQ(scope.variableType("factor"), "Double");
  EXPECT_EQ(scope.variableType("count"), "Int");
  EXPECT_TRUE(scope.isReadonlyVariable("factor"));
  EXPECT_FALSE(scope.isReadonlyVariable("count"));
  // Parameters must not leak into the enclosing scope, or sibling functions would see each other's
  // names.
  EXPECT_FALSE(file->isVariableDeclared("factor"));
  // The result type is the scope's member text, which return statements read.
  EXPECT_EQ(std::make_shared<Context>(node.context)->currentMemberName(), "Double");
  // The new type has to reach the scope as well as the field. A Context created under the function
  // afterwards, as for a nested block, must also report "Int", or its return statements would work
  // with the old type.
  node.setReturnType("Int");
  EXPECT_EQ(node.returnType, "Int");
  EXPECT_EQ(node.context->currentMemberName(), "Int");
  EXPECT_EQ(std::make_shared<Context>(node.context)->currentMemberName(), "Int");
}

// A type list whose length differs from the parameter count is ignored as a whole; no prefix of it
// is applied.
TEST(FunctionNode, SetParameterTypesNeedsOneTypePerParameter) {
  auto file = std::make_shared<Context>(nullptr);
  FunctionNode pair("pair", {parameter("a", "T"), parameter("b", "T")}, "T", file, nullptr);
  struct Case {
    std::vector<std::string> types;
    const char *expectedA;
    const char *expectedB;
  };
  // The rows share one node and run in order. The two lists of the wrong length come first, while
  // both types are still "T"; after the matching list has been applied, their expectations would
  // no longer hold.
  const Case cases[] = {
      {{"Int"}, "T", "T"},
      {{"Int", "Int", "Int"}, "T", "T"},
      {{"Int", "String"}, "Int", "String"},
  };
  for (const auto &c : cases) {
    pair.setParameterTypes(c.types);
    EXPECT_EQ(pair.parameters[0].type, c.expectedA);
    // type and typeText have to change together, and the declaration in the scope with them, so
    // the row checks all three for the first parameter.
    EXPECT_EQ(pair.parameters[0].typeText, c.expectedA);
    EXPECT_EQ(pair.parameters[1].type, c.expectedB);
    EXPECT_EQ(pair.context->variableType("a"), c.expectedA);
    EXPECT_EQ(pair.context->variableType("b"), c.expectedB);
  }
  FunctionNode none("none", {}, "", file, nullptr);
  // Zero types for zero parameters is a matching count, and the empty list is a valid call.
  none.setParameterTypes({});
  EXPECT_TRUE(none.parameters.empty());
}

TEST(FunctionNode, FoldsItsBody) {
  FunctionNode node("f", {}, "", nullptr, tokenOf(TokenTypes::IDENTIFIER, "f"));
  const auto replacement = std::make_shared<FoldProbe>("new");
  node.addChild(std::make_shared<FoldProbe>("old", replacement));
  // A null result means that the node itself stays in place. The body still changes: the child's
  // replacement takes over slot 0.
  EXPECT_EQ(node.foldConstants(), nullptr);
  EXPECT_EQ(node.children[0], replacement);
}

// ---- MethodNode ------------------------------------------------------------------

std::shared_ptr<Context> classScope(const std::string &className) {
  auto scope = std::make_shared<Context>(std::make_shared<Context>(nullptr));
  if (!className.empty()) scope->setCurrentClassName(className);
  return scope;
}

// Builds an ordinary method, not a constructor, with no modifiers, annotations or token, so that a
// test spells out just the parts it checks.
std::shared_ptr<MethodNode> methodIn(const std::shared_ptr<Context> &scope, const std::string &name,
                                     std::vector<FunctionParam> parameters = {}, const std::string &type = "Void") {
  return std::make_shared<MethodNode>(name, type, std::move(parameters), std::vector<std::string>{},
                                      std::vector<std::shared_ptr<AnnotationNode>>{}, false, scope, nullptr);
}

TEST(MethodNode, ScopeSymbols) {
  struct Case {
    const char *className;
    const char *method;
    const char *symbol;
  };
  // The symbol is "__zolv_method_", the sanitized class name, "$" and the sanitized method name. A
  // "$" inside the class name turns into an underscore, so the separator stays the only one:
  // "Outer$Inner" with "2nd-area" gives "__zolv_method_Outer_Inner$_2nd_area". An empty method
  // name becomes "Void", as in sanitizeIdentifier.
  const Case cases[] = {
      {"geo.Shape", "area", "__zolv_method_geo_Shape$area"},
      {"", "area", "__zolv_method_anonymous$area"},
      {"Outer$Inner", "2nd-area", "__zolv_method_Outer_Inner$_2nd_area"},
      {"Box<T>", "", "__zolv_method_Box_T_$Void"},
  };
  for (const auto &c : cases) {
    const auto method = methodIn(classScope(c.className), c.method);
    EXPECT_EQ(method->symbolName, c.symbol);
    EXPECT_EQ(method->context->currentFunctionSymbol(), c.symbol);
  }
  // With no enclosing scope there is no class name to find, and the result is the same "anonymous"
  // as for a scope without one.
  const auto detached = std::make_shared<MethodNode>("run", "", std::vector<FunctionParam>{},
                                                     std::vector<std::string>{},
                                                     std::vector<std::shared_ptr<AnnotationNode>>{}, false, nullptr,
                                                     nullptr);
  EXPECT_EQ(detached->symbolName, "__zolv_method_anonymous$run");
}

TEST(MethodNode, DuplicateIndexChangesOnlyTheScopeSymbol) {
  const auto method = methodIn(classScope("geo.Shape"), "area");
  // An equal index leaves the Context alone.
  method->context->setCurrentFunctionSymbol("marker");
  method->setDuplicateIndex(1);
  // The marker shows whether the setter wrote at all. Had it stored the derived symbol again, the
  // marker would be gone.
  EXPECT_EQ(method->context->currentFunctionSymbol(), "marker");

  // A different index rebuilds the scope symbol from symbolName, which also replaces the marker.
  // symbolName itself keeps its form without the suffix.
  method->setDuplicateIndex(2);
  EXPECT_EQ(method->duplicateIndex, 2u);
  EXPECT_EQ(method->symbolName, "__zolv_method_geo_Shape$area");
  EXPECT_EQ(method->context->currentFunctionSymbol(), "__zolv_method_geo_Shape$area__dup2");
}

TEST(MethodNode, ParametersResultTypeAndFlags) {
  auto scope = classScope("Counter");
  auto annotation = std::make_shared<AnnotationNode>("Test", AnnotationNode::ValueMap{}, AnnotationNode::KindMap{},
                                                     AnnotationNode::TokenMap{}, nullptr, nullptr);
  // The boolean after the annotations is the constructor flag. It is taken as passed: the method
  // is named "add" in class "Counter" and still counts as a constructor.
  MethodNode method("add", "Int", {parameter("step", "Int", true), parameter("label", "String")},
                    {"static", "final"}, {annotation}, true, scope, nullptr);
  EXPECT_TRUE(method.isConstructor);
  EXPECT_FALSE(method.isGeneric);
  EXPECT_EQ(method.modifiers, (std::vector<std::string>{"static", "final"}));
  ASSERT_EQ(method.annotations.size(), 1u);
  EXPECT_EQ(method.annotations[0], annotation);
  EXPECT_EQ(method.context->parent(), scope);
  EXPECT_TRUE(method.context->isReadonlyVariable("step"));
  EXPECT_FALSE(method.context->isReadonlyVariable("label"));
  EXPECT_EQ(method.context->variableType("label"), "String");

  EXPECT_EQ(std::make_shared<Context>(method.context)->currentMemberName(), "Int");
  method.setReturnType("Long");
  EXPECT_EQ(method.context->currentMemberName(), "Long");
  EXPECT_EQ(std::make_shared<Context>(method.context)->currentMemberName(), "Long");

  // One type for two parameters is ignored, as for functions, so step keeps "Int". The next call
  // has the right count and changes both.
  method.setParameterTypes({"Long"});
  EXPECT_EQ(method.parameters[0].type, "Int");
  method.setParameterTypes({"Long", "Char"});
  EXPECT_EQ(method.parameters[1].typeText, "Char");
  EXPECT_EQ(method.context->variableType("label"), "Char");
}

// Folding and output are checked on the same node: folding swaps the child in place, and writing
// the method afterwards produces no text, even with a body.
TEST(MethodNode, WritesNoIRAndFoldsItsBody) {
  const auto method = methodIn(classScope("C"), "run");
  const auto replacement = std::make_shared<FoldProbe>("new");
  method->addChild(std::make_shared<FoldProbe>("old", replacement));
  EXPECT_EQ(method->foldConstants(), nullptr);
  EXPECT_EQ(method->children[0], replacement);
  std::ostringstream out;
  method->generateILCode(out);
  EXPECT_EQ(out.str(), "");
}

// ---- ClassNode ---------------------------------------------------------------------

std::shared_ptr<AnnotationNode> annotation(const std::string &name, const char *timeout = nullptr) {
  // A null timeout leaves the key out of the map, while "" stores the key with an empty value. The
  // timeout table needs both cases.
  AnnotationNode::ValueMap values;
  if (timeout) values["timeout"] = timeout;
  return std::make_shared<AnnotationNode>(name, values, AnnotationNode::KindMap{}, AnnotationNode::TokenMap{},
                                          nullptr, nullptr);
}

TEST(ClassNode, ConstructionCopiesTheDeclaration) {
  GenericTypeParam key;
  key.name = "K";
  GenericTypeParam value;
  value.name = "V";
  auto context = std::make_shared<Context>(nullptr);
  // Of the four booleans only the third is true, and it must arrive as isNested alone. Mixing up
  // two neighbours in this long argument list would still compile, which is why the other three
  // flags are checked too.
  ClassNode node("Outer.Entry", "Entry", "geo", "Object", {"Comparable"}, {key, value}, false, false, true, false,
                 {"final"}, {annotation("TestClass")}, context, tokenOf(TokenTypes::IDENTIFIER, "Entry"));
  EXPECT_EQ(node.text, "Outer.Entry");
  EXPECT_EQ(node.getName(), "Entry");
  EXPECT_EQ(node.package, "geo");
  EXPECT_EQ(node.parentName, "Object");
  EXPECT_EQ(node.interfaces, (std::vector<std::string>{"Comparable"}));
  EXPECT_EQ(node.genericParameterNames(), (std::vector<std::string>{"K", "V"}));
  EXPECT_TRUE(node.isNested);
  EXPECT_FALSE(node.isInterface || node.isAnnotation || node.isFilePrivate);
  EXPECT_EQ(node.modifiers, (std::vector<std::string>{"final"}));
  // The class keeps the Context it was given, whereas functions and methods open a child scope
  // below theirs.
  EXPECT_EQ(node.context, context);

  ClassNode plain("Plain", "Plain", "", "Object", {}, {}, false, false, false, false, {}, {}, nullptr, nullptr);
  EXPECT_TRUE(plain.genericParameterNames().empty());
  // A class without members writes no definition.
  std::ostringstream out;
  plain.generateILCode(out);
  EXPECT_EQ(out.str(), "");
}

TEST(ClassNode, TimeoutAnnotation) {
  struct Case {
    std::vector<std::shared_ptr<AnnotationNode>> annotations;
    bool expected;
    const char *what;
  };
  // Underscores, blanks and suffix letters such as L or u are dropped, and the remaining text is
  // compared, not its numeric value. "0L" becomes "0" and "_UL" becomes "", which both mean no
  // timeout, while "0_0" becomes "00" and counts as one. The annotation matches by its full name
  // or by the part after the last dot, so "zolv.test.Test" matches and "MyTest" does not. The
  // first match decides, even if a later one has another value.
  const Case cases[] = {
      {{annotation("Test")}, false, "no timeout argument"},
      {{annotation("Test", "0")}, false, "0"},
      {{annotation("Test", "0L")}, false, "0L"},
      {{annotation("Test", "0u")}, false, "0u"},
      {{annotation("Test", " \t0 ")}, false, "blanks around 0"},
      {{annotation("Test", "")}, false, "empty"},
      {{annotation("Test", "_UL")}, false, "cleans to nothing"},
      {{annotation("Test", "00")}, true, "00"},
      {{annotation("Test", "0_0")}, true, "0_0"},
      {{annotation("Test", "1_500")}, true, "1_500"},
      {{annotation("Test", "5s")}, true, "5s"},
      {{annotation("zolv.test.Test", "100")}, true, "qualified name"},
      {{annotation("MyTest", "100")}, false, "other name"},
      {{annotation("Test", "0"), annotation("Test", "100")}, false, "first decides (0)"},
      {{annotation("Test", "100"), annotation("Test", "0")}, true, "first decides (100)"},
      {{nullptr, annotation("Other"), annotation("Test", "7")}, true, "null entries skipped"},
      {{}, false, "no annotations"},
  };
  for (const auto &c : cases) EXPECT_EQ(hasTimeoutAnnotation(c.annotations, "Test"), c.expected) << c.what;
}

TEST(ClassNode, TimedTestMethod) {
  auto scope = classScope("Suite");
  auto timed = std::make_shared<MethodNode>("slow", "Void", std::vector<FunctionParam>{}, std::vector<std::string>{},
                                            std::vector<std::shared_ptr<AnnotationNode>>{annotation("Test", "50")},
                                            false, scope, nullptr);
  auto untimed = methodIn(scope, "fast");
  // The member list may hold fields and null entries; both are passed over, and a method without a
  // timeout does not count.
  EXPECT_FALSE(hasTimedTestMethod({untimed, std::make_shared<FoldProbe>("field"), nullptr}));
  EXPECT_TRUE(hasTimedTestMethod({std::make_shared<FoldProbe>("field"), untimed, timed}));
  EXPECT_FALSE(hasTimedTestMethod({}));
}

TEST(ClassNode, ConstructorBodyShape) {
  auto scope = classScope("Child");
  // The isCall flag on the token, not the node type, marks a call. Passing false builds the same
  // node for a bare mention of the name.
  auto call = [](const char *callee, bool isCall = true) {
    auto token = tokenOf(TokenTypes::IDENTIFIER, callee);
    token->isCall = isCall;
    return std::make_shared<CallableExpressionNode>(nullptr, token);
  };
  auto statement = [] { return std::make_shared<FoldProbe>("x = 1"); };
  // The statements become direct children in the given order. That order matters, because a call
  // of "this" counts only as the first statement.
  auto constructorWith = [&](std::vector<std::shared_ptr<AbstractNode>> body) {
    auto method = methodIn(scope, "Child");
    for (auto &s : body) method->addChild(std::move(s));
    return method;
  };
  // Puts the super call two levels down, inside a block inside an if. Only direct children of the
  // constructor are searched, so this one must not count.
  auto superInBranch = std::make_shared<IfNode>(nullptr, nullptr);
  auto branch = std::make_shared<BlockNode>("then", nullptr, nullptr);
  branch->addChild(call("super"));
  superInBranch->addChild(branch);

  struct Case {
    std::shared_ptr<MethodNode> constructor;
    bool callsSuper;
    bool delegatesToThis;
    const char *what;
  };
  // A super call counts at any position of the top level, also as a plain value node on a keyword
  // token. A null constructor answers false to both questions.
  const Case cases[] = {
      {constructorWith({call("super")}), true, false, "super first"},
      {constructorWith({statement(), call("super")}), true, false, "super after others"},
      {constructorWith({superInBranch}), false, false, "super inside if"},
      {constructorWith({makeValueNode(nullptr, tokenOf(TokenTypes::KEYWORD, "super"))}), true, false,
       "super as expression"},
      {constructorWith({call("this")}), false, true, "this first"},
      {constructorWith({statement(), call("this")}), false, false, "this second"},
      {constructorWith({call("this", false)}), false, false, "this without call marker"},
      {constructorWith({}), false, false, "empty body"},
      {nullptr, false, false, "no constructor"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(constructorCallsSuper(c.constructor), c.callsSuper) << c.what;
    EXPECT_EQ(constructorDelegatesToThis(c.constructor), c.delegatesToThis) << c.what;
  }
}

// ---- AnnotationNode -------------------------------------------------------------------

TEST(AnnotationNode, KeepsCopiesOfItsArgumentsAndWritesNothing) {
  AnnotationNode::ValueMap values{{"timeout", "500"}};
  AnnotationNode::KindMap kinds{{"timeout", TokenTypes::INT_VALUE}};
  const auto literal = tokenOf(TokenTypes::INT_VALUE, "500");
  AnnotationNode::TokenMap tokens{{"timeout", {literal}}};
  AnnotationNode node("Test", values, kinds, tokens, nullptr, tokenOf(TokenTypes::ANNOTATION, "Test"));
  // Changing the caller's maps after construction shows that the node holds its own copies: it
  // still reports "500" and the kind that was cleared here.
  values["timeout"] = "1";
  kinds.clear();
  EXPECT_EQ(node.text, "Test");
  EXPECT_EQ(node.argumentValues.at("timeout"), "500");
  EXPECT_EQ(node.argumentKinds.at("timeout"), TokenTypes::INT_VALUE);
  // The vectors are compared by pointer, so the copied map still refers to the same token object.
  EXPECT_EQ(node.argumentTokens.at("timeout"), std::vector<TokenPtr>{literal});
  EXPECT_EQ(node.foldConstants(), nullptr);
  std::ostringstream out;
  node.generateILCode(out);
  EXPECT_EQ(out.str(), "");
}

// ---- FileNode ------------------------------------------------------------------------

TEST(FileNode, ModuleIdentifierFromFileName) {
  // One ".zv" is taken out wherever it stands, not just at the end, and the rest is sanitized as a
  // module name. "x.zvb" gives "xb", "a.zv.zv" keeps one and gives "a_zv", and ".zv" leaves
  // nothing and gives "unit". Directories stay part of the name, so files with the same name in
  // different folders get different identifiers.
  const std::pair<const char *, const char *> cases[] = {
      {"app.zv", "app"},         {"3d.zv", "_3d"},           {".zv", "unit"},          {"my-app.zv", "my_app"},
      {"a.zv.zv", "a_zv"},       {"x.zvb", "xb"},            {"ab", "ab"},             {"zv", "zv"},
      {"", "unit"},              {"/src/app.zv", "_src_app"}, {"C:/src/app.zv", "C__src_app"},
      {"caf\xc3\xa9.zv", "caf__"}, {"lib/zolv/Application.zv", "lib_zolv_Application"},
  };
  for (const auto &[fileName, identifier] : cases) {
    EXPECT_EQ(moduleIdentifierForFile(fileName), identifier) << fileName;
    EXPECT_EQ(FileNode(fileName).moduleIdentifier, identifier) << fileName;
  }
}

TEST(FileNode, ContextsAndPosition) {
  FileNode own("app.zv");
  ASSERT_NE(own.context, nullptr);
  EXPECT_TRUE(own.context->isRoot());
  EXPECT_TRUE(own.context->isFileScope());
  EXPECT_EQ(own.text, "app.zv");
  EXPECT_EQ(own.token, nullptr);

  // This Context has a parent, so being a file scope does not depend on being a root.
  auto given = std::make_shared<Context>(std::make_shared<Context>(nullptr));
  FileNode over("lib/List.zv", given);
  EXPECT_EQ(over.context, given);
  EXPECT_TRUE(given->isFileScope());
  EXPECT_EQ(over.moduleIdentifier, "lib_List");

  // An explicit null is kept. Only the constructor without a Context argument creates one.
  FileNode none("bundle.zv", nullptr);
  EXPECT_EQ(none.context, nullptr);
}

TEST(FileNode, IndentLevelIsMinusOneAndFoldingKeepsChildren) {
  FileNode file("app.zv");
  const auto original = std::make_shared<FoldProbe>("top", std::make_shared<FoldProbe>("replacement"));
  file.addChild(original);
  // A null child takes up a slot, and folding has to step over it without failing.
  file.addChild(nullptr);
  EXPECT_EQ(file.indentLevel(), -1);
  EXPECT_EQ(file.foldConstants(), nullptr);
  // The child was folded once, yet its replacement is not put into the slot. This differs from
  // functions and methods, where the replacement takes the child's place.
  EXPECT_EQ(original->foldCount, 1);
  ASSERT_EQ(file.children.size(), 2u);
  EXPECT_EQ(file.children[0], original);
  // addChild handed the file's context to the contextless child.
  EXPECT_EQ(original->context, file.context);
}

} // namespace
} // namespace zolv::compiler
