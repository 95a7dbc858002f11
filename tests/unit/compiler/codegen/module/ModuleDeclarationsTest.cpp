// What a module declares and how it types and orders its globals: the
// declaration writer and the fixed runtime list, method and accessor
// declarations, declaration collection, the initialisation-order check and
// the typing of auto-typed globals.
#include "compiler/codegen/declarations/AssignmentNode.h"
#include "compiler/codegen/declarations/DeclarationNode.h"
#include "compiler/codegen/ir/Module.h"
#include "compiler/codegen/ir/ModuleOutputStream.h"
#include "compiler/codegen/module/ChunkModule.h"
#include "compiler/codegen/module/DeclarationCollection.h"
#include "compiler/codegen/module/DeclarationWriter.h"
#include "compiler/codegen/module/FileNode.h"
#include "compiler/codegen/module/GlobalTyping.h"
#include "compiler/codegen/module/MethodDeclarations.h"
#include "compiler/codegen/module/ModuleGlobalOrder.h"
#include "compiler/codegen/statements/BlockNode.h"
#include "compiler/codegen/statements/ClassNode.h"
#include "compiler/codegen/statements/ForNode.h"
#include "compiler/codegen/statements/FunctionNode.h"
#include "compiler/codegen/statements/IfNode.h"
#include "compiler/codegen/statements/MethodNode.h"
#include "compiler/context/Context.h"
#include "compiler/base/CompilerException.h"
#include "tests/support/CodegenDoubles.h"
#include "tests/unit/compiler/codegen/ir/LlvmTools.h"

#include <gtest/gtest.h>

#include <set>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace zolv::compiler {
namespace {

using namespace testing;

// Compares the whole-file runtime list with the golden file line by line, order included. A change
// to the list therefore needs the golden file and the counts in this file changed with it.
TEST(RuntimeDeclarationsTest, TheFixedListAsItStands) {
  std::ifstream golden(std::string(ZOLV_MODULE_TEST_DIR) + "/golden/runtime_declarations.txt");
  std::vector<std::string> expected;
  // A file that cannot be opened yields no lines, so the size assertion below fails before the
  // lists are compared.
  for (std::string line; std::getline(golden, line);) expected.push_back(line);
  ASSERT_EQ(expected.size(), 457u);
  const auto whole = runtimeDeclarationLines(true);
  EXPECT_EQ(std::vector<std::string>(whole.begin(), whole.end()), expected);

  // The chunk list: ten whole-file lines fewer, Zolv_hasPendingError right
  // after Zolv_raiseTestRunFailure.
  const auto chunk = runtimeDeclarationLines(false);
  // 457 whole-file lines less ten gives 447. Zolv_hasPendingError is moved rather than dropped, so
  // it does not alter the count.
  ASSERT_EQ(chunk.size(), 447u);
  std::vector<std::string> names;
  // Takes the text between the first '@' and the first '(': "declare void
  // @Zolv_testClassStarted(i8*, i8*, i8*)" gives "Zolv_testClassStarted". The names keep the order
  // of the list, which the neighbour check below relies on.
  for (std::string_view line : chunk) names.emplace_back(line.substr(line.find('@') + 1, line.find('(') - line.find('@') - 1));
  for (const char *wholeFileOnly : {"Zolv_testClassStarted", "Zolv_runTestWithTimeout", "Zolv_testClassTimeoutFinish",
                                    "zolv_collections_Map_reserve", "zolv_collections_HashSet_reserve"})
    EXPECT_EQ(std::find(names.begin(), names.end(), wholeFileOnly), names.end()) << wholeFileOnly;
  const auto failure = std::find(names.begin(), names.end(), "Zolv_raiseTestRunFailure");
  // An assertion, because the next line dereferences the position after this one.
  ASSERT_NE(failure, names.end());
  EXPECT_EQ(*(failure + 1), "Zolv_hasPendingError");
}

// A chunk module's own declaration lines against the whole-file golden list:
// the eight test-support and two reserve declarations are gone, and
// Zolv_hasPendingError stands right after Zolv_raiseTestRunFailure.
TEST(RuntimeDeclarationsTest, AChunkModuleDeclaresTheWholeFileListLessTen) {
  // The expected list is derived from the golden file: the ten whole-file lines are left out, one
  // line is moved and the intrinsics are appended. The result is compared with the declarations of
  // a chunk that is actually generated.
  std::ifstream golden(std::string(ZOLV_MODULE_TEST_DIR) + "/golden/runtime_declarations.txt");
  std::vector<std::string> expected;
  // These are matched as full lines, not by symbol. If a signature changes in the golden file but
  // not here, the line is no longer skipped and the size assertion below fails.
  const std::vector<std::string> wholeFileOnly = {
      "declare void @Zolv_testClassStarted(i8*, i8*, i8*)", "declare void @Zolv_testClassFinished()",
      "declare void @Zolv_testMethodStarted(i8*)", "declare void @Zolv_testMethodFinished()",
      "declare i32 @Zolv_runTestWithTimeout(i8*, i8*, i64, i32, i32)", "declare i8* @Zolv_testClassTimeoutStart(i64)",
      "declare i32 @Zolv_testClassTimeoutExpired()", "declare i32 @Zolv_testClassTimeoutFinish(i8*)",
      "declare void @zolv_collections_Map_reserve(i8*, i64)", "declare void @zolv_collections_HashSet_reserve(i8*, i64)"};
  std::string pending;
  std::size_t goldenLines = 0;
  for (std::string line; std::getline(golden, line); ++goldenLines) {
    if (std::find(wholeFileOnly.begin(), wholeFileOnly.end(), line) != wholeFileOnly.end()) continue;
    if (line.find("@Zolv_hasPendingError(") != std::string::npos) {
      // Held back instead of copied, because its new place depends on another line. A placeholder
      // marks that place, so the two lines may come in either order in the golden file.
      pending = line;
      continue;
    }
    expected.push_back(line);
    if (line.find("@Zolv_raiseTestRunFailure(") != std::string::npos) expected.push_back("<pending>");
  }
  ASSERT_FALSE(pending.empty());
  std::replace(expected.begin(), expected.end(), std::string("<pending>"), pending);
  // Then the intrinsics generated code calls (the thread pointer of the
  // pending word's address, the Math members that are intrinsics, the
  // stack address a frame push compares with the stack floor, the stack
  // pointer a narrow copy compares with it).
  for (const char *intrinsic : {"declare i8* @llvm.thread.pointer.p0()", "declare double @llvm.sqrt.f64(double)",
                                "declare double @llvm.floor.f64(double)", "declare double @llvm.ceil.f64(double)",
                                "declare double @llvm.trunc.f64(double)", "declare double @llvm.round.f64(double)",
                                "declare i8* @llvm.addressofreturnaddress.p0()",
                                "declare i64 @llvm.read_register.i64(metadata)"})
    expected.push_back(intrinsic);
  // goldenLines also counts the skipped lines, since the loop's increment runs on continue. With
  // the 457 lines asserted in the test above, this is 457 - 10 + 8 = 455; the moved line leaves
  // one place and takes another.
  ASSERT_EQ(expected.size(), goldenLines - wholeFileOnly.size() + 8);

  // The chunk has no statements, so the declarations in its text should be just the fixed ones.
  FileNode chunk("chunk.zv", nullptr);
  std::ostringstream out;
  generateChunkModuleIR(chunk, out, "active_eval_chunk_0", {}, {}, {}, {}, false, "", true);
  std::vector<std::string> declared;
  std::istringstream lines(out.str());
  // Keeps lines that begin with "declare "; definitions and external globals are not part of this
  // comparison.
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("declare ", 0) == 0) declared.push_back(line);
  EXPECT_EQ(declared, expected);
}

TEST(RuntimeDeclarationsTest, TheWriterDeclaresEachSymbolOnce) {
  // The caller owns the set of declared symbols and the writer records into it. Writers that share
  // a set share the memory of what was declared.
  std::unordered_set<std::string> declared;
  std::ostringstream plain;
  DeclarationWriter writer(plain, declared);
  writer.declareOnce("declare i32 @printf(i8*, ...)");
  writer.declareOnce("declare i64 @printf(i64)");  // the symbol decides, not the text
  // A line without a symbol has nothing to be remembered by, so it is written both times. "declare
  // void @" has the sign but no name after it and is written too.
  writer.declareOnce("; no symbol");
  writer.declareOnce("; no symbol");
  writer.declareOnce("declare void @");
  EXPECT_EQ(plain.str(), "declare i32 @printf(i8*, ...)\n; no symbol\n; no symbol\ndeclare void @\n");

  // Over a module stream the lines are candidates: only used ones remain.
  std::ostringstream full;
  std::unordered_set<std::string> everything;
  DeclarationWriter all(full, everything);
  writeRuntimeDeclarations(all, true);
  const std::string fullText = full.str();
  // The fixed list, eight intrinsics and the pending word's offset.
  EXPECT_EQ(std::count(fullText.begin(), fullText.end(), '\n'), 466);
  EXPECT_NE(fullText.find("\n@Zolv_pendingWordOffset = external constant i64\n"), std::string::npos);
  zir::Module module;
  {
    zir::ModuleOutputStream stream(module);
    // A fresh set is needed: with the one filled above, the symbols would count as declared
    // already and the writer would skip them.
    std::unordered_set<std::string> moduleDeclared;
    DeclarationWriter deferred(stream, moduleDeclared);
    writeRuntimeDeclarations(deferred, true);
    // The function is streamed after the declarations, so which of them are used is not known
    // while they are being written. The choice can only be made once the stream is finished.
    stream << "define void @f() {\n  call void @Zolv_exitCall()\n  ret void\n}\n";
    stream.finish();
  }
  const std::string text = module.render();
  EXPECT_NE(text.find("declare void @Zolv_exitCall()"), std::string::npos);
  // One declaration plus the four lines of @f make five. The count shows that the other
  // declarations are gone, and so is the external global for the pending word's offset.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5) << text;
}

// ---- Declaration collection and the order check ------------------------------------------

std::shared_ptr<ClassNode> classOf(const std::string &text, std::vector<std::shared_ptr<AbstractNode>> members = {}) {
  // Builds a class with no context, whose two name arguments are the same text; enough for tests
  // that only walk the tree or read names. A nested class has to be given its full dotted name by
  // the caller.
  auto node = std::make_shared<ClassNode>(text, text, "", "Object", std::vector<std::string>{},
                                          std::vector<GenericTypeParam>{}, false, false, false, false,
                                          std::vector<std::string>{}, std::vector<std::shared_ptr<AnnotationNode>>{},
                                          nullptr, codegenToken(TokenTypes::IDENTIFIER, text));
  for (auto &member : members) node->addChild(std::move(member));
  return node;
}

// The default scope is evaluated anew at each call, so functions built without one do not share a
// context.
std::shared_ptr<FunctionNode> functionNamed(const std::string &name, std::vector<std::shared_ptr<AbstractNode>> body = {},
                                            std::shared_ptr<Context> scope = std::make_shared<Context>(nullptr)) {
  auto node = std::make_shared<FunctionNode>(name, std::vector<FunctionParam>{}, "", scope,
                                             codegenToken(TokenTypes::IDENTIFIER, name));
  for (auto &statement : body) node->addChild(std::move(statement));
  return node;
}

// A class comes before the classes nested in it, and those before its next sibling: A, A.B, A.B.C,
// then D. The functions m and top are passed over.
TEST(DeclarationCollectionTest, ClassesInPreOrderAndNestedFunctions) {
  std::vector<std::shared_ptr<AbstractNode>> file = {
      classOf("A", {classOf("A.B", {classOf("A.B.C")}), functionNamed("m")}), functionNamed("top"), classOf("D")};
  std::vector<std::shared_ptr<ClassNode>> classes;
  collectClassNodes(file, classes);
  std::vector<std::string> names;
  for (const auto &node : classes) names.push_back(node->text);
  EXPECT_EQ(names, (std::vector<std::string>{"A", "A.B", "A.B.C", "D"}));

  auto inner = functionNamed("inner", {functionNamed("innermost")});
  // The starting function is not itself collected, only those below it, an outer one before its
  // inner one. The empty block next to it adds nothing.
  auto outer = functionNamed("outer", {inner});
  std::vector<std::shared_ptr<FunctionNode>> nested;
  collectNestedFunctionNodes({outer, std::make_shared<BlockNode>("then", nullptr, nullptr)}, nested, 0);
  // Asserted because the elements are indexed below.
  ASSERT_EQ(nested.size(), 2u);
  EXPECT_EQ(nested[0], inner);
  EXPECT_EQ(nested[1]->text, "innermost");

  // The marker is the full text "__T_" at any position, even alone. "__T" lacks the last
  // underscore and "T__" has the parts the wrong way round.
  for (const char *name : {"__T_", "Box__T_Int", "a__T_b"}) EXPECT_TRUE(hasGenericInstanceMarker(name)) << name;
  for (const char *name : {"__T", "T__", "Box"}) EXPECT_FALSE(hasGenericInstanceMarker(name)) << name;
}

// A use of a variable: an identifier node whose text is the name. A dotted name passed here
// remains one text and does not become a member access.
std::shared_ptr<ValueExpressionNode> read(const std::string &name) {
  return valueDouble(TokenTypes::IDENTIFIER, name, "i64", "%" + name);
}
// Without a value the node has no children: it defines the name and reads nothing.
std::shared_ptr<DeclarationNode> declare(const std::string &name, std::shared_ptr<ExpressionNode> value = nullptr) {
  auto node = std::make_shared<DeclarationNode>(name, "Int", nullptr, codegenToken(TokenTypes::IDENTIFIER, name));
  if (value) node->addChild(std::move(value));
  return node;
}
// The value becomes a child of the assignment, while the target is only text; writing to a name is
// therefore not a read node in the tree.
std::shared_ptr<AssignmentNode> assign(const std::string &target, std::shared_ptr<ExpressionNode> value) {
  auto node = std::make_shared<AssignmentNode>(target, "=", nullptr, codegenToken(TokenTypes::IDENTIFIER, target));
  node->addChild(std::move(value));
  return node;
}
// A member access as a tree, with the object first and the member second. The order matters to the
// check, which treats the object as a read but not the member.
std::shared_ptr<OperatorExpressionNode> dot(std::shared_ptr<ExpressionNode> object, std::shared_ptr<ExpressionNode> member) {
  return operatorDouble(".", "add i64", "i64", {std::move(object), std::move(member)});
}

// Runs a table of small trees through the order check and compares the message. A read counts as
// too early when the module defines the name only further on. Names that no statement in the list
// defines are not reported, such as q and w in the dotted-target case.
TEST(ModuleGlobalOrderTest, ReadsBeforeTheDefinitionAreErrors) {
  // A lambda is represented as a call to a marker name with the body as its child. The body runs
  // later, so its read of "late" is accepted even though the declaration follows.
  auto lambda = [] {
    auto call = callDouble("__zolv_lambda_expr__", "i8*");
    call->addChild(read("late"));
    return call;
  };
  auto ifReading = [](const char *name) {
    auto node = std::make_shared<IfNode>(nullptr, codegenToken(TokenTypes::KEYWORD, "if"));
    node->condition = read(name);  // a field: not checked
    auto then = std::make_shared<BlockNode>("then", nullptr, nullptr);
    then->addChild(read(name));
    node->addChild(then);
    return node;
  };
  // for <variable> ...: reading <name> in its body.
  auto loopReading = [](const char *variable, const char *name) {
    auto node = std::make_shared<ForNode>(nullptr, codegenToken(TokenTypes::KEYWORD, "for"));
    // The loop binds its variable through this list rather than through a declaration node, so the
    // check has to take the name from here to recognise reads in the body.
    node->loopVariables.push_back({variable, "Int", false, codegenToken(TokenTypes::IDENTIFIER, variable)});
    node->addChild(read(name));
    return node;
  };
  struct Case {
    const char *name;
    // A function instead of a finished tree, so that a case's nodes are built when the case runs
    // and are not shared with another.
    std::function<std::vector<std::shared_ptr<AbstractNode>>()> nodes;
    const char *error;  // "" when accepted
  };
  const Case cases[] = {
      {"a loop's own variable, named like a later module variable",
       [&] { return std::vector<std::shared_ptr<AbstractNode>>{loopReading("n", "n"), declare("n")}; }, ""},
      {"a later module variable read in a loop body",
       [&] { return std::vector<std::shared_ptr<AbstractNode>>{loopReading("n", "late"), declare("late"), declare("n")}; },
       "Module variable 'late' cannot be read before its declaration"},
      {"a name a loop body assigns, then reads, named like a later module variable",
       [&] {
         // The assignment goes to the front, so the body reads: label = n, n, label. Assigning
         // makes "label" a name of the loop body, and the last read means that one, not the module
         // variable declared after the loop.
         auto loop = loopReading("n", "n");
         loop->children.insert(loop->children.begin(), assign("label", read("n")));
         loop->addChild(read("label"));
         return std::vector<std::shared_ptr<AbstractNode>>{loop, declare("label")};
       },
       ""},
      {"a loop variable is bound only inside its loop",
       [&] {
         // The first read of "n" is inside the loop and means the loop's variable. The second
         // comes after the loop, where that binding has ended, and so means the module variable
         // that is declared last.
         return std::vector<std::shared_ptr<AbstractNode>>{loopReading("n", "n"), read("n"), declare("n")};
       },
       "Module variable 'n' cannot be read before its declaration"},
      {"defined then read", [&] { return std::vector<std::shared_ptr<AbstractNode>>{declare("x"), read("x")}; }, ""},
      {"read then defined",
       [&] { return std::vector<std::shared_ptr<AbstractNode>>{read("y"), declare("y")}; },
       "Module variable 'y' cannot be read before its declaration"},
      {"read in its own first definition",
       [&] { return std::vector<std::shared_ptr<AbstractNode>>{declare("x", read("x"))}; },
       "Module variable 'x' cannot be read before its declaration"},
      {"assignment defines; a dotted target does not",
       [&] {
         // The assignment to "a.b" changes a member and defines no variable. The one to "a" does
         // define it, so the read that follows is in order.
         return std::vector<std::shared_ptr<AbstractNode>>{assign("a.b", read("q")), assign("a", read("w")),
                                                           read("a")};
       },
       ""},
      {"read in a function or a lambda",
       [&] {
         return std::vector<std::shared_ptr<AbstractNode>>{functionNamed("f", {read("late")}), lambda(),
                                                           declare("late")};
       },
       ""},
      {"read in an if's then-block, not its condition",
       [&] { return std::vector<std::shared_ptr<AbstractNode>>{ifReading("late"), declare("late")}; },
       "Module variable 'late' cannot be read before its declaration"},
      {"the object of a member access, not the member",
       [&] { return std::vector<std::shared_ptr<AbstractNode>>{dot(read("late"), read("member")), declare("late")}; },
       "Module variable 'late' cannot be read before its declaration"},
      {"a dotted name is one text", [&] {
         return std::vector<std::shared_ptr<AbstractNode>>{read("late.member"), declare("late")};
       }, ""},
  };
  for (const Case &c : cases) {
    // Stays empty when the tree is accepted, which is how the table spells success. The error's
    // kind is checked only when something is thrown.
    std::string error;
    try {
      validateModuleGlobalInitializationOrder(c.nodes());
    } catch (const CompilerException &e) {
      error = e.message();
      EXPECT_EQ(e.kind(), CompilerException::SyntaxErrorKind);
    }
    EXPECT_EQ(error, c.error) << c.name;
  }
}

// A chunk of the interactive loop: a global of an earlier chunk that the
// chunk assigns is that global, readable before and in the assignment; a
// declaration declares the name again, and other names keep the rule.
TEST(ModuleGlobalOrderTest, EarlierChunksGlobalsAreReadBeforeTheirAssignment) {
  // Names that already exist when the chunk starts. Passing them lifts the order rule for
  // assignments to them, as in n = n + 1, but not for a declaration: that makes a new variable,
  // whose own initialiser cannot read it yet.
  const std::set<std::string> earlier = {"n", "xs"};
  struct Case {
    const char *name;
    std::function<std::vector<std::shared_ptr<AbstractNode>>()> nodes;
    const char *error;  // "" when accepted
  };
  const Case cases[] = {
      {"n = n + 1", [&] { return std::vector<std::shared_ptr<AbstractNode>>{assign("n", read("n"))}; }, ""},
      {"read, then assigned", [&] { return std::vector<std::shared_ptr<AbstractNode>>{read("xs"), assign("xs", read("xs"))}; },
       ""},
      {"a declaration declares the name again",
       [&] { return std::vector<std::shared_ptr<AbstractNode>>{declare("n", read("n"))}; },
       "Module variable 'n' cannot be read before its declaration"},
      {"a name no earlier chunk declared",
       [&] { return std::vector<std::shared_ptr<AbstractNode>>{assign("m", read("m"))}; },
       "Module variable 'm' cannot be read before its declaration"},
  };
  for (const Case &c : cases) {
    std::string error;
    try {
      validateModuleGlobalInitializationOrder(c.nodes(), earlier);
    } catch (const CompilerException &e) {
      error = e.message();
    }
    EXPECT_EQ(error, c.error) << c.name;
  }
  // Without the earlier chunk's globals, n = n + 1 reads n before it.
  EXPECT_THROW(validateModuleGlobalInitializationOrder({assign("n", read("n"))}), CompilerException);
}

// ---- Method and accessor declarations ---------------------------------------------------

TEST(MethodDeclarationsTest, OtherUnitsMethodsAreDeclaredOncePerOverload) {
  // The method table lives in the context. The package registered for a type tells where its name
  // splits into package and class.
  auto root = std::make_shared<Context>(nullptr);
  root->setRegisteredPackageOfType("geo.Shape", "geo");
  root->setRegisteredPackageOfType("zolv.io.Path", "zolv.io");
  const std::vector<bool> noBits;
  const std::vector<char> noModes;
  // Fills in the many arguments of declareMethod. The per-parameter lists (names, defaults, flags,
  // modes) are sized from the types, so that they stay parallel to them.
  auto method = [&](const std::string &owner, const std::string &name, std::vector<std::string> types,
                    const std::string &result, bool isStatic, bool isNative) {
    std::vector<std::string> names(types.size(), "p");
    root->declareMethod(owner, name, types, result, isStatic, isNative, names, DefaultValueRuns(types.size()), false,
                        -1, false, false, false, VisibilityPublic, std::vector<bool>(types.size(), false), false, -1,
                        std::vector<char>(types.size(), 0), root);
  };
  method("geo.Shape", "area", {}, "Double", false, false);
  // The second overload of a name gets a suffix, here __dup2, to keep the symbols apart. An
  // instance method takes its receiver as a leading i8*, so (Int, String) becomes (i8*, i64, i8*).
  // The static make has no receiver and becomes (i64, i8*).
  method("geo.Shape", "area", {"Int", "String"}, "Double", false, false);
  method("geo.Shape", "make", {"Int", "String"}, "geo.Shape", true, false);
  // A single parameter of type "Void" stands for no parameters, so the declaration has an empty
  // list. It is written before make although it is declared after it: the output is sorted by
  // name.
  method("geo.Shape", "empty", {"Void"}, "Boolean", true, false);
  // Native methods use the bare runtime symbol, zolv_io_Path_normalize, without the __zolv_m_
  // prefix of compiled methods.
  method("zolv.io.Path", "normalize", {}, "zolv.io.Path", false, true);
  method("zolv.io.Path", "exists", {"Boolean"}, "Boolean", false, true);

  std::ostringstream out;
  // The set holds symbol names, not method keys. Path.exists therefore appears in the table but
  // not in the output.
  NameKeySet declared = {"zolv_io_Path_exists"};  // declared already, as by the runtime list
  emitUsedMethodDeclarations(out, root, {}, {}, declared);
  EXPECT_EQ(out.str(),
            "declare double @__zolv_m_geo_Shape_area(i8*)\n"
            "declare double @__zolv_m_geo_Shape_area__dup2(i8*, i64, i8*)\n"
            "declare i1 @__zolv_m_geo_Shape_empty()\n"
            "declare i8* @__zolv_m_geo_Shape_make(i64, i8*)\n"
            "declare i8* @zolv_io_Path_normalize(i8*)\n"
            "\n");
  // A module that defines Shape.area declares no overload of it.
  std::ostringstream defining;
  // A new set, so that "area" can be missing only because of the defined key and not because the
  // first call had declared it.
  NameKeySet again;
  emitUsedMethodDeclarations(defining, root, {"geo.Shape.area"}, {}, again);
  EXPECT_EQ(defining.str().find("area"), std::string::npos) << defining.str();
  // An empty method table writes nothing at all.
  std::ostringstream empty;
  // Even the blank line that closes the list in the first case is left out here.
  emitUsedMethodDeclarations(empty, std::make_shared<Context>(nullptr), {}, {}, again);
  EXPECT_EQ(empty.str(), "");
}

TEST(MethodDeclarationsTest, NativeOwnersAndDefinedKeys) {
  auto root = std::make_shared<Context>(nullptr);
  // The package and the type arguments are cut off: "pkg.Box<Int>" gives "Box". LinkedList is the
  // special case, since it is served by ArrayList's native functions.
  EXPECT_EQ(nativeOwnerName(root, "zolv.collections.LinkedList"), "ArrayList");
  EXPECT_EQ(nativeOwnerName(root, "zolv.io.Path"), "Path");
  EXPECT_EQ(nativeOwnerName(root, "pkg.Box<Int>"), "Box");

  auto method = [](const char *name, std::vector<std::string> modifiers) {
    return std::make_shared<MethodNode>(name, "Int", std::vector<FunctionParam>{}, std::move(modifiers),
                                        std::vector<std::shared_ptr<AnnotationNode>>{}, false,
                                        std::make_shared<Context>(nullptr), codegenToken(TokenTypes::IDENTIFIER, name));
  };
  // One method for each outcome. The plain get is a defined key, in the form owner.name. The
  // native fetch and the abstract operator+ go to the excluded set under their symbol names, with
  // '+' spelled out as _plus. The static abstract make goes to neither set.
  auto box = classOf("Box__T_Int", {method("get", {}), method("fetch", {"native"}), method("make", {"static", "abstract"}),
                                   method("operator+", {"abstract"})});
  NameKeySet defined;
  NameKeySet excluded;
  collectClassMethodKeys(defined, excluded, box);
  // A null class is accepted and adds nothing.
  collectClassMethodKeys(defined, excluded, nullptr);
  EXPECT_EQ(defined, (NameKeySet{"Box__T_Int.get"}));
  EXPECT_EQ(excluded, (NameKeySet{"__zolv_m_Box__T_Int_fetch", "__zolv_m_Box__T_Int_operator_plus"}));
}

// ---- Typing of auto-typed globals --------------------------------------------------------

class GlobalTypingTest : public ::testing::Test {
protected:
  // The doubles answer type questions by an expression's text: reading "big" is a Long and calling
  // "v" is Void. Point is the one loadable class, so another type-like name counts as unknown.
  void SetUp() override {
    context->setFileScope(true);
    CodegenDoubleTables tables;
    tables.expressionTypes = {{"List", "List<Int>"}, {"Point", "Point"}, {"v", "Void"}, {"big", "Long"}};
    tables.loadableClasses = {"Point"};
    setCodegenDoubles(tables);
  }
  // Creates the node and also registers the name in the context with the auto-type marker.
  // Inference works on both: it reads the initialiser from the tree and replaces the marker in the
  // context. A null value gives a declaration without an initialiser.
  std::shared_ptr<DeclarationNode> autoDeclare(const std::string &name, std::shared_ptr<ExpressionNode> value) {
    auto node = std::make_shared<DeclarationNode>(name, "### auto typed var ###", context,
                                                  codegenToken(TokenTypes::IDENTIFIER, name, 4, 1));
    context->declareVariable(name, "### auto typed var ###");
    if (value) node->addChild(std::move(value));
    return node;
  }
  // GoogleTest constructs a new fixture object for each test, so types resolved in one test do not
  // reach another.
  std::shared_ptr<Context> context = std::make_shared<Context>(nullptr);
};

// The first plain definition types a global, as a declaration types a
// local: a later "=" of another type and any compound assignment do not.
TEST_F(GlobalTypingTest, FirstPlainDefinitionTypesTheGlobal) {
  auto assignment = [&](const char *target, const char *op, std::shared_ptr<ExpressionNode> value) {
    auto node = std::make_shared<AssignmentNode>(target, op, context, codegenToken(TokenTypes::IDENTIFIER, target));
    node->addChild(std::move(value));
    return node;
  };
  // Declares a name with the marker, which also puts an already typed name back to untyped. Needed
  // for globals that only assignments define, since autoDeclare does this just for declarations.
  auto marked = [&](const char *name) { context->declareVariable(name, "### auto typed var ###"); };
  marked("late");
  marked("first");
  // Traced by name: "total" is Long from its declaration, and the later = 2 changes nothing.
  // "late" skips += although its value is a Long, and takes Int from = 1. "first" skips -=, takes
  // Long from = big and ignores the final = 1.
  std::vector<std::shared_ptr<AbstractNode>> nodes = {
      autoDeclare("total", read("big")), assignment("total", "+=", literal("1")), assignment("total", "=", literal("2")),
      assignment("late", "+=", read("big")), assignment("late", "=", literal("1")),
      assignment("first", "-=", literal("1")), assignment("first", "=", read("big")), assignment("first", "=", literal("1"))};
  struct Case {
    const char *name;
    const char *type;
  };
  for (const Case &c : {Case{"total", "Long"}, Case{"late", "Int"}, Case{"first", "Long"}}) {
    EXPECT_EQ(resolveReplGlobalType(nodes, context, c.name), c.type) << c.name;
  }
  // The inference that runs first agrees.
  marked("late");
  marked("first");
  inferReplAutoGlobals(nodes, context, {});
  EXPECT_EQ(context->variableType("late"), "Int");
  EXPECT_EQ(context->variableType("first"), "Long");
}

TEST_F(GlobalTypingTest, InferableInitialisersTypeTheirGlobals) {
  auto listLiteral = callDouble("__zolv_list_literal__", "i8*");
  listLiteral->text = "List";  // typed as List<Int> by the double
  auto constructor = callDouble("Point", "i8*");
  // Covers an initialiser typed at once, a collection literal, a constructor call, a call without
  // a value and a declaration hidden in a function body.
  std::vector<std::shared_ptr<AbstractNode>> nodes = {
      autoDeclare("count", literal("3")), autoDeclare("items", listLiteral), autoDeclare("origin", constructor),
      autoDeclare("nothing", callDouble("v", "void")), functionNamed("f", {autoDeclare("hidden", literal("1"))})};
  // The last argument lists names that the inference must not touch; "count" keeps its marker here
  // although its literal could be typed.
  inferReplAutoGlobals(nodes, context, {"count"});
  EXPECT_EQ(context->variableType("count"), "### auto typed var ###");  // left alone
  // The double answers with the short "List<Int>", and the stored type is the qualified name. The
  // declaration node is updated as well, so the tree and the context agree on the type.
  EXPECT_EQ(context->variableType("items"), "zolv.collections.List<Int>");
  EXPECT_EQ(std::static_pointer_cast<DeclarationNode>(nodes[1])->declaredType, "zolv.collections.List<Int>");
  EXPECT_EQ(context->variableType("origin"), "### auto typed var ###");  // a constructor call waits
  // Void is not a type a variable can have, so the global stays unresolved instead of being given
  // it.
  EXPECT_EQ(context->variableType("nothing"), "### auto typed var ###");
  // The later pass types the constructor call.
  EXPECT_EQ(resolveReplGlobalType(nodes, context, "origin"), "Point");
  EXPECT_EQ(context->variableType("origin"), "Point");
  // The inference can run again over the same nodes: with no name held back, "count" is now typed
  // from its literal.
  inferReplAutoGlobals(nodes, context, {});
  EXPECT_EQ(context->variableType("count"), "Int");

  // The question is whether a statement at the top level defines the name, not whether its type is
  // known, so the untyped "nothing" counts. "hidden" is local to f, and an empty name matches no
  // definition.
  EXPECT_TRUE(definesGlobalNameInNodes(nodes, "nothing"));
  EXPECT_FALSE(definesGlobalNameInNodes(nodes, "hidden"));
  EXPECT_FALSE(definesGlobalNameInNodes(nodes, ""));
}

TEST_F(GlobalTypingTest, InferabilityAndTypeLikeNames) {
  struct Case {
    const char *name;
    std::function<std::shared_ptr<ExpressionNode>()> expression;
    bool inferable;
  };
  auto callWith = [](const char *callee, std::shared_ptr<ExpressionNode> argument) {
    auto call = callDouble(callee, "i64");
    call->addChild(std::move(argument));
    return call;
  };
  // Member access, indexing and dotted names are not inferable, whether they are the whole
  // expression or sit inside a call's arguments: f(1) passes and f(a.b) does not. A call to a
  // type-like name is refused as well, because constructor calls are left to the later pass.
  const Case cases[] = {
      {"a literal", [] { return literal("1"); }, true},
      {"a plain name", [] { return read("x"); }, true},
      {"a dotted name", [] { return read("a.b"); }, false},
      {"x + 1", [] { return operatorDouble("+", "add i64", "i64", {read("x"), literal("1")}); }, true},
      {"member access", [] { return operatorDouble(".", "add i64", "i64", {read("x"), read("y")}); }, false},
      {"indexing", [] { return operatorDouble("[]", "add i64", "i64", {read("x"), literal("0")}); }, false},
      {"a set literal", [] { return callDouble("__zolv_set_literal__", "i8*"); }, true},
      {"a constructor call", [] { return callDouble("Point", "i8*"); }, false},
      {"a dotted callee", [] { return callDouble("a.f", "i8*"); }, false},
      {"f(1)", [&] { return callWith("f", literal("1")); }, true},
      {"f(a.b)", [&] { return callWith("f", read("a.b")); }, false},
  };
  for (const Case &c : cases) EXPECT_EQ(isReplInferableExpression(c.expression()), c.inferable) << c.name;
  // What counts is the last segment without its type arguments: "zolv.Point<Int>" comes down to
  // "Point", which starts with a capital. "a.b" comes down to "b", and "<T>" leaves no name at
  // all.
  for (const char *name : {"zolv.Point<Int>", "Point"}) EXPECT_TRUE(looksLikeTypeName(name)) << name;
  for (const char *name : {"point", "<T>", "", "a.b"}) EXPECT_FALSE(looksLikeTypeName(name)) << name;
  // Markers of collection literals are recognised by name; a list comprehension has a similar
  // marker but is not a literal.
  EXPECT_TRUE(isCollectionLiteralMarker("__zolv_tuple_literal__"));
  EXPECT_FALSE(isCollectionLiteralMarker("__zolv_list_comprehension__"));
}

TEST_F(GlobalTypingTest, UnknownTypesAreReportedAtTheirToken) {
  // A constructor call of an unknown type-like name, found before any trial generation.
  auto nodes = std::vector<std::shared_ptr<AbstractNode>>{autoDeclare("g", callDouble("Nowhere", "i8*"))};
  try {
    // Called for its exception, not for the token it is named after: "Nowhere" looks like a type
    // but is not among the loadable classes of the doubles.
    tokenForUnresolvedAutoGlobal(nodes, context, "g");
    ADD_FAILURE();
  } catch (const CompilerException &e) {
    EXPECT_EQ(e.message(), "Unknown type Nowhere");
    EXPECT_EQ(e.kind(), CompilerException::TypeErrorKind);
    EXPECT_EQ(e.errorTypeName(), "ClassNotFoundException");
  }
  // reportUnknownTypeToken ignores lower-case names, underscores, functions and non-identifiers.
  for (const char *text : {"point", "_Point"})
    EXPECT_NO_THROW(reportUnknownTypeToken(codegenToken(TokenTypes::IDENTIFIER, text), context)) << text;
  // The same text as in the last line but with another token type, so it is the type that decides
  // here.
  EXPECT_NO_THROW(reportUnknownTypeToken(codegenToken(TokenTypes::STRING, "Nowhere"), context));
  EXPECT_THROW(reportUnknownTypeToken(codegenToken(TokenTypes::IDENTIFIER, "Nowhere"), context), CompilerException);
}

}  // namespace
}  // namespace zolv::compiler
