// The once-only resolution of a try statement's resource and catch types.
#include "compiler/codegen/statements/TryCatchNode.h"
#include "compiler/context/ContextRecords.h"
#include "tests/unit/compiler/codegen/statements/StatementTestSupport.h"

namespace zolv::compiler {
namespace {

using namespace testing;

// Tests how a try node settles the types of its resource and its catch clauses. The fixture
// declares a few classes in a root context and lets typing doubles assign static types to value
// names. Its builder makes a try node with one resource and keeps the declaration and both scopes
// in members, so a test can inspect the places a resolved type must reach. Tests call the resolve
// methods directly or through foldConstants, then read the node's flags, its records and the error
// raised.
class TryResolutionTest : public ::testing::Test {
protected:
  void SetUp() override {
    root = std::make_shared<Context>(nullptr);
    root->declareClass("Exception", "Object", false, false, false);
    // Oops is a valid catch type through its superclass. Plain is known too, but is neither an
    // exception nor closable.
    root->declareClass("Oops", "Exception", false, false, false);
    root->declareClass("Plain", "Object", false, false, false);
    // Of the three shapes of close, the one of Res fits: an instance method without parameters.
    // The other two each break one half of that rule.
    declareClose("Res", {}, false);
    declareClose("NeedsArgument", {"Int"}, false);
    declareClose("StaticClose", {}, true);
    setCodegenDoubles({{{"makeRes", "Res"}, {"makeCloser", "AutoClosable"}}, {}, {}});
  }

  void declareClose(const std::string &owner, std::vector<std::string> parameterTypes, bool isStatic) {
    root->declareClass(owner, "Object", false, false, false);
    MethodOverload close;
    close.parameterTypes = parameterTypes;
    // Keeps the names as long as the types: {"Int"} gives {"p0"}, and an empty list gives no
    // names.
    for (std::size_t i = 0; i < parameterTypes.size(); ++i) close.parameterNames.push_back("p" + std::to_string(i));
    close.returnType = "Void";
    close.isStatic = isStatic;
    root->declareMethod(owner, "close", close);
  }

  // A try node with one resource "r" declared as `declared` and initialised
  // by a value whose static type the typing double gives for `value`.
  std::shared_ptr<TryCatchNode> tryWithResource(const std::string &declared, const std::string &value) {
    // The scopes form a chain, root to statement to blockScope.
    statement = std::make_shared<Context>(root);
    blockScope = std::make_shared<Context>(statement);
    statement->declareParameter("r", declared);
    // The block scope has its own entry for the resource, so a changed type has to be written to
    // both scopes.
    blockScope->declareParameter("r", declared);
    declaration = std::make_shared<DeclarationNode>("r", declared, statement, keyword("r"));
    // The value's name is the key by which the typing double finds its static type.
    declaration->addChild(valueDouble(TokenTypes::IDENTIFIER, value, "i8*", "%v"));
    auto node = std::make_shared<TryCatchNode>(root, keyword("try", 3));
    node->addResource(declaration, "r", declared, statement, blockScope);
    return node;
  }

  // Each call of tryWithResource replaces these three besides root, so checks on an earlier node's
  // scopes must come before the next call.
  std::shared_ptr<Context> root, statement, blockScope;
  std::shared_ptr<DeclarationNode> declaration;
};

// The value "makeRes" is typed Res, and that type must show up in four places: the resource
// record, the declaration node and both scopes.
TEST_F(TryResolutionTest, AConcreteValueTypeReplacesADeclaredAutoClosableEverywhere) {
  const auto node = tryWithResource("AutoClosable", "makeRes");
  node->resolveResourceTypes();
  EXPECT_TRUE(node->resourcesResolved);
  EXPECT_EQ(node->resources[0].typeName, "Res");
  EXPECT_EQ(declaration->declaredType, "Res");
  EXPECT_EQ(statement->variableType("r"), "Res");
  EXPECT_EQ(blockScope->variableType("r"), "Res");
  // A placeholder value type leaves the declared one.
  const auto kept = tryWithResource("Res", "makeCloser");
  // "makeCloser" is typed AutoClosable, which says less than the declared Res and so must not
  // replace it.
  kept->resolveResourceTypes();
  EXPECT_EQ(kept->resources[0].typeName, "Res");
}

TEST_F(TryResolutionTest, AResourceNeedsAnInstanceCloseWithoutParameters) {
  struct Case {
    const char *value;
    std::string message;
  };
  // The four values fail on different grounds: a close that takes an Int, a static close, no close
  // at all, and a class that was never declared.
  setCodegenDoubles({{{"a", "NeedsArgument"}, {"b", "StaticClose"}, {"c", "Plain"}, {"d", "Missing"}}, {}, {}});
  const Case cases[] = {
      {"a", "Resource type NeedsArgument must implement AutoClosable (close())"},
      {"b", "Resource type StaticClose must implement AutoClosable (close())"},
      {"c", "Resource type Plain must implement AutoClosable (close())"},
      {"d", "Unknown resource type Missing"},
  };
  for (const Case &c : cases) {
    // Declared as AutoClosable, so that the value's type is the one judged.
    const auto node = tryWithResource("AutoClosable", c.value);
    std::int32_t kind = -1;
    EXPECT_EQ(compilerError([&] { node->resolveResourceTypes(); }, &kind), c.message) << c.value;
    EXPECT_EQ(kind, CompilerException::TypeErrorKind) << c.value;
    EXPECT_FALSE(node->resourcesResolved) << "a failed resolution runs again" << c.value;
  }
}

// In the first row the variable names a known exception class while the type is unknown, which
// reads as a clause written the wrong way round and gives the syntax hint. Plain in the same
// position is no exception class, so the ordinary type error remains.
TEST_F(TryResolutionTest, CatchTypesMustBeKnownExceptionClasses) {
  struct Case {
    const char *type;
    const char *variable;
    std::string message;
    std::int32_t kind;
  };
  const Case cases[] = {
      {"Nope", "Oops", "catch syntax in Zolv is 'catch variable as Type:'", CompilerException::SyntaxErrorKind},
      {"Nope", "e", "Unknown exception type in catch clause: Nope", CompilerException::TypeErrorKind},
      {"Nope", "Plain", "Unknown exception type in catch clause: Nope", CompilerException::TypeErrorKind},
      {"Plain", "e", "catch type must extend Exception: Plain", CompilerException::TypeErrorKind},
      {"Oops", "e", "", -1},
      {"Exception", "", "", -1},
  };
  for (const Case &c : cases) {
    auto node = std::make_shared<TryCatchNode>(root, keyword("try"));
    const auto scope = std::make_shared<Context>(root);
    // The block holds this scope, which lets the test look up the variable's type in it
    // afterwards.
    node->addCatchClause(c.type, c.variable, block("catch", {}, scope), keyword("catch", 5));
    std::int32_t kind = -1;
    EXPECT_EQ(compilerError([&] { node->resolveCatchTypes(); }, &kind), c.message) << c.type << " " << c.variable;
    EXPECT_EQ(kind, c.kind) << c.type;
    EXPECT_EQ(node->catchesResolved, c.message.empty()) << c.type;
    // A clause without a variable has nothing to look up.
    if (c.message.empty() && *c.variable) EXPECT_EQ(scope->variableType(c.variable), c.type);
  }
}

// Resolved once: a second fold or generation does not ask again.
TEST_F(TryResolutionTest, ResolutionsRunOnce) {
  const auto node = tryWithResource("AutoClosable", "makeRes");
  node->addCatchClause("Oops", "e", nullptr, keyword("catch"));
  // Folding yields no replacement node here, but it resolves both kinds of types on the way.
  EXPECT_EQ(node->foldConstants(), nullptr);
  EXPECT_TRUE(node->resourcesResolved && node->catchesResolved);
  // Neither new name is a declared class. The second fold stays silent only because the flags keep
  // it from resolving them again.
  node->catches[0].exceptionType = "Nope";
  node->resources[0].typeName = "Missing";
  EXPECT_EQ(compilerError([&] { node->foldConstants(); }), "");
}

} // namespace
} // namespace zolv::compiler
