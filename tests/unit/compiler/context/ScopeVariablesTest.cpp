// Variables, parameters, scoped bindings, the marks on names and the scope
// questions about them.
#include "compiler/context/ScopedVariableBinding.h"
#include "tests/unit/compiler/context/ClassLoaderDouble.h"
#include "tests/unit/compiler/context/ContextTestAccess.h"

#include <gtest/gtest.h>

namespace zolv::compiler {
namespace {

using Access = ContextTestAccess;
using testing::childOf;
using testing::declareSimpleFunction;
using testing::newRoot;
using testing::ThreadCacheClearCounter;

class ScopeVariables : public ::testing::Test {
protected:
  // The class loader double is shared state outside the fixture, so it is reset on both sides of a
  // test: nothing set earlier leaks in, and nothing set here leaks out.
  void SetUp() override { testing::resetClassLoaderDouble(); }
  void TearDown() override { testing::resetClassLoaderDouble(); }
  // GoogleTest builds a new fixture object for each test, so no two tests share a root. This
  // initializer runs during construction, before SetUp resets the double.
  std::shared_ptr<Context> root = newRoot();
};

TEST_F(ScopeVariables, FunctionTypedVariablesCarryTheirSignature) {
  ThreadCacheClearCounter clears;
  const std::uint64_t revision = root->revision();
  root->declareVariable("f", "(Int, String) -> Boolean");
  FunctionTypeParts signature;
  ASSERT_TRUE(root->variableFunctionSignature("f", signature));
  EXPECT_EQ(signature.parameterTypes, (StringList{"Int", "String"}));
  EXPECT_EQ(signature.returnType, "Boolean");
  // Redeclaring the name with a plain type must also drop the signature stored for the old type,
  // or f would still answer as a function.
  root->declareVariable("f", "Int");
  EXPECT_FALSE(root->variableFunctionSignature("f", signature));
  EXPECT_EQ(root->revision(), revision);  // variables never move the revision
  // One clear for each of the two declareVariable calls; the signature lookups in between add
  // none.
  EXPECT_EQ(clears.count(), 2);
}

TEST_F(ScopeVariables, ParametersAreRecordedAtTheFunctionBoundary) {
  auto function = childOf(root);
  function->markFunctionScope();
  auto block = childOf(function);
  // The parameter is declared through the block, but its name is recorded at the nearest scope
  // marked as a function boundary, so the function's set holds x and the block's own set does not.
  block->declareParameter("x", "Int");
  EXPECT_TRUE(Access::parameters(*function).count("x"));
  EXPECT_FALSE(Access::parameters(*block).count("x"));
  EXPECT_TRUE(block->isParameterOfEnclosingFunction("x"));
  EXPECT_FALSE(block->isParameterOfEnclosingFunction(""));
  // Without a boundary the root records it.
  auto loose = childOf(childOf(root));
  // No scope on this chain is marked as a function, so the walk upwards ends at the root and the
  // name is recorded there.
  loose->declareParameter("y", "Int");
  EXPECT_TRUE(Access::parameters(*root).count("y"));
  EXPECT_TRUE(loose->isParameterOfEnclosingFunction("y"));
}

TEST_F(ScopeVariables, ANewScopesParameterKeepsTheTypingCachesOnlyWhenTheBoundaryKnowsTheName) {
  ThreadCacheClearCounter clears;
  auto function = childOf(root);
  function->markFunctionScope();
  // The first scope that declares the name records it at the boundary: the
  // caches are emptied, as declareParameter empties them.
  auto first = childOf(function);
  first->declareParameterOfNewScope("row", "Customer");
  EXPECT_EQ(clears.count(), 1);
  EXPECT_TRUE(Access::parameters(*function).count("row"));
  // A later new scope of the same function changes nothing any typed scope
  // sees: the caches stay.
  auto second = childOf(function);
  // The boundary already knows "row" from the first scope, so its set of names does not change and
  // the count stays at 1. Only the name is shared: the type belongs to the declaring scope, which
  // is why the two siblings answer Order and Customer below.
  second->declareParameterOfNewScope("row", "Order");
  EXPECT_EQ(clears.count(), 1);
  EXPECT_EQ(second->variableType("row"), "Order");
  EXPECT_EQ(first->variableType("row"), "Customer");
  EXPECT_TRUE(second->isParameterOfEnclosingFunction("row"));
  // A function-typed parameter carries its signature either way.
  auto third = childOf(function);
  third->declareParameterOfNewScope("row", "(Int) -> Boolean");
  // Storing a signature is no reason to clear either; the name recorded at the boundary alone
  // decides for a scope that is still new.
  EXPECT_EQ(clears.count(), 1);
  FunctionTypeParts signature;
  ASSERT_TRUE(third->variableFunctionSignature("row", signature));
  EXPECT_EQ(signature.returnType, "Boolean");
  // A scope that holds a variable already is not new: it empties them.
  auto used = childOf(function);
  used->declareVariable("n", "Int");
  // Declaring n empties the caches as well, so the counter restarts here and the next check sees
  // only the parameter's own clear.
  clears.reset();
  used->declareParameterOfNewScope("row", "Customer");
  EXPECT_EQ(clears.count(), 1);
}

TEST_F(ScopeVariables, BindingsRestoreTheirOwnScopeOnly) {
  auto scope = childOf(root);
  root->declareVariable("x", "String");
  scope->declareVariable("y", "Int");
  {
    // The two bindings cover both ways of restoring. The scope has its own y, so its old type Int
    // comes back at the end of the block; x is declared only in the root, so the temporary entry
    // is removed again and the root's String shows through.
    ScopedVariableBinding bindY(scope, "y", "(Int) -> Int");
    ScopedVariableBinding bindX(scope, "x", "Long");
    EXPECT_EQ(scope->variableType("y"), "(Int) -> Int");
    EXPECT_EQ(scope->variableType("x"), "Long");
  }
  EXPECT_EQ(scope->variableType("y"), "Int");
  FunctionTypeParts signature;
  // The temporary type of y was a function type. Its signature must go with it, since y had none
  // before the binding.
  EXPECT_FALSE(scope->variableFunctionSignature("y", signature));
  EXPECT_FALSE(scope->isDeclaredInThisScope("x"));
  EXPECT_EQ(scope->variableType("x"), "String");
  EXPECT_EQ(root->variableType("x"), "String");
  // A previous signature comes back as it was.
  scope->declareVariable("g", "(Int) -> Int");
  { ScopedVariableBinding bindG(scope, "g", "Int"); }
  ASSERT_TRUE(scope->variableFunctionSignature("g", signature));
  EXPECT_EQ(signature.returnType, "Int");
  // Inactive bindings do nothing.
  { ScopedVariableBinding none(nullptr, "z", "Int"); }
  { ScopedVariableBinding unnamed(scope, "", "Int"); }
  EXPECT_FALSE(scope->isDeclaredInThisScope(""));
}

TEST_F(ScopeVariables, SignaturesAndFactsAreClearedWhereDeclared) {
  auto scope = childOf(root);
  root->declareVariable("f", "(Int) -> Int");
  // The call is made on the child, yet the signature disappears from the root, where f is
  // declared.
  scope->clearVariableFunctionSignature("f");
  FunctionTypeParts signature;
  EXPECT_FALSE(root->variableFunctionSignature("f", signature));

  // Facts are set twice for the same name, once through the root and once through the child. The
  // second call must not wipe out the first: the child then finds both size and kind.
  root->setVariableMemberFacts("m", {{"size", "2"}});
  scope->setVariableMemberFacts("m", {{"kind", "map"}});
  std::string fact;
  ASSERT_TRUE(scope->variableMemberFact("m", "size", fact));
  EXPECT_EQ(fact, "2");
  ASSERT_TRUE(scope->variableMemberFact("m", "kind", fact));
  EXPECT_EQ(fact, "map");
  EXPECT_FALSE(scope->variableMemberFact("m", "other", fact));
  // Clearing through the child must take effect for the child's own lookups: kind was readable
  // before this call and is gone after it.
  scope->clearVariableMemberFacts("m");
  EXPECT_FALSE(scope->variableMemberFact("m", "kind", fact));
}

TEST_F(ScopeVariables, SetVariableTypeWritesTheDeclaringScope) {
  ThreadCacheClearCounter clears;
  auto scope = childOf(root);
  root->declareVariable("v", "Int");
  // Drops the clear caused by declareVariable, so the counts below belong to setVariableType
  // alone.
  clears.reset();
  // The child has no v, so the change goes to the root's entry instead of creating a shadowing
  // one. The new text is a function type, so the root's signature is filled in by the same call.
  scope->setVariableType("v", "(Int) -> String");
  EXPECT_FALSE(scope->isDeclaredInThisScope("v"));
  FunctionTypeParts signature;
  ASSERT_TRUE(root->variableFunctionSignature("v", signature));
  EXPECT_EQ(signature.parameterTypes, StringList{"Int"});
  EXPECT_EQ(signature.returnType, "String");
  EXPECT_EQ(clears.count(), 1);
  scope->setVariableType("v", "(Int) -> String");  // same text: nothing
  EXPECT_EQ(clears.count(), 1);
  scope->setVariableType("v", "Int");
  EXPECT_FALSE(root->variableFunctionSignature("v", signature));
  scope->setVariableType("w", "Long");  // undeclared: declared here
  EXPECT_TRUE(scope->isDeclaredInThisScope("w"));

  // No scope declares this name, so the signature is stored at the root although the call is made
  // on the child.
  scope->setVariableFunctionSignature("nowhere", FunctionTypeParts({"Int"}, "Int"));
  ASSERT_TRUE(root->variableFunctionSignature("nowhere", signature));
  clears.reset();
  scope->setVariableFunctionSignature("nowhere", FunctionTypeParts({"Int"}, "Int"));
  // Storing an equal signature changes nothing a typed expression could depend on, so the caches
  // are kept.
  EXPECT_EQ(clears.count(), 0);
}

TEST_F(ScopeVariables, InitializerTypesSkipOpenTypes) {
  struct Case {
    const char *name;
    const char *type;
    bool recorded;
  };
  // An entry is recorded only when the name is not empty and the type is settled: an empty type,
  // Void and the auto-typed marker all leave the table untouched.
  const Case cases[] = {{"a", "Int", true}, {"", "Int", false}, {"b", "", false}, {"c", "Void", false},
                        {"d", AutoTypedMarker, false}};
  auto scope = childOf(root);
  for (const Case &c : cases) {
    scope->setVariableInitializerType(c.name, c.type);
    EXPECT_EQ(Access::initializerTypes(*scope).count(c.name) == 1, c.recorded) << c.name << c.type;
  }
  // The lookup walks up the chain, so a child created afterwards sees the type recorded in its
  // parent.
  EXPECT_EQ(childOf(scope)->variableInitializerType("a"), "Int");
}

TEST_F(ScopeVariables, UndeclareRemovesTheNameAndItsMarks) {
  ThreadCacheClearCounter clears;
  auto scope = childOf(root);
  scope->declareVariable("k", "Int");
  scope->markConstant("k");
  scope->markAtomicVariable("k");
  scope->markVarDeclaredVariable("k");
  scope->markAutoTypedVariable("k");
  scope->markEmptyListLiteralVariable("k");
  scope->setConstantValue("k", testing::literalToken("3"));
  scope->setVariableInitializerType("k", "Int");
  // The setup calls above may empty the caches themselves; after the reset the count shows what
  // undeclareVariable does alone.
  clears.reset();
  EXPECT_TRUE(scope->undeclareVariable("k"));
  // One clear covers the whole removal, however many marks and tables held the name.
  EXPECT_EQ(clears.count(), 1);
  // The whole disjunction must be false, so a single mark that outlives the name fails the test. A
  // leftover mark would otherwise attach itself to a later variable of the same name.
  EXPECT_FALSE(scope->isVariableDeclared("k") || scope->isConstant("k") || scope->isReadonlyVariable("k") ||
               scope->isAtomicVariable("k") || scope->isVarDeclaredVariable("k") || scope->isAutoTypedVariable("k") ||
               scope->isEmptyListLiteralVariable("k"));
  EXPECT_EQ(scope->constantValue("k"), nullptr);
  EXPECT_EQ(scope->variableInitializerType("k"), "");
  // A second removal finds nothing, reports false and leaves the caches alone, so the count stays
  // at 1.
  EXPECT_FALSE(scope->undeclareVariable("k"));
  EXPECT_EQ(clears.count(), 1);
}

TEST_F(ScopeVariables, ShadowingQueries) {
  auto function = childOf(root);
  function->markFunctionScope();
  function->declareVariable("p", "Int");
  auto block = childOf(function);
  auto inner = childOf(block);
  root->declareVariable("global", "String");
  struct Case {
    const Context *scope;
    const char *name;
    bool inOuterBlock;
  };
  // The search starts at the parent and ends after the function boundary. For p from inner it
  // passes block and finds p in function; for global from block it stops at function and never
  // reaches the root. Asked on the boundary itself, it does not start at all. The raw pointers
  // stay valid because the shared pointers above live until the test ends.
  const Case cases[] = {
      {function.get(), "global", false},  // a boundary hides nothing of its own
      {block.get(), "p", true},           // the boundary itself is searched
      {inner.get(), "p", true},
      {block.get(), "global", false},     // outside the function
      {inner.get(), "none", false},
  };
  for (const Case &c : cases) EXPECT_EQ(c.scope->isDeclaredInOuterBlock(c.name), c.inOuterBlock) << c.name;
  EXPECT_TRUE(function->isDeclaredInThisScope("p"));
  EXPECT_FALSE(block->isDeclaredInThisScope("p"));
  // Unlike the outer-block question, this lookup crosses the function boundary and reaches the
  // root.
  EXPECT_TRUE(inner->isVariableDeclared("global"));
  EXPECT_EQ(inner->sourcePathOfVariable("none"), "");
}

TEST_F(ScopeVariables, VariableTypesAndMarksAlongTheChain) {
  auto inner = childOf(root);
  root->declareVariable("v", "String");
  inner->declareVariable("v", "Int");
  EXPECT_EQ(inner->variableType("v"), "Int");
  EXPECT_EQ(root->variableType("v"), "String");

  // Marks do not need a declaration: c and r are never declared here. A constant also counts as
  // read-only, but a read-only name is not a constant.
  root->markConstant("c");
  auto deeper = childOf(inner);
  EXPECT_TRUE(deeper->isConstant("c") && deeper->isReadonlyVariable("c"));
  inner->markReadonlyVariable("r");
  EXPECT_TRUE(deeper->isReadonlyVariable("r") && !deeper->isConstant("r"));
  EXPECT_FALSE(root->isReadonlyVariable("r"));

  inner->setStaticScope(true);
  // The static and constructor flags are inherited downwards only: a scope below the marked one
  // reports them, while the root above stays unaffected.
  EXPECT_TRUE(deeper->isStaticScope());
  EXPECT_FALSE(root->isStaticScope());
  inner->setConstructorScope(true);
  EXPECT_TRUE(deeper->isConstructorScope());

  deeper->setCurrentMemberName("run");
  EXPECT_TRUE(childOf(deeper)->isInsideMember());
  EXPECT_EQ(childOf(deeper)->currentMemberName(), "run");
  EXPECT_FALSE(inner->isInsideMember());

  // A block made before its function's result type is settled (inferred from
  // the returns after the body) reads the final text, not the one seen when
  // it was made; a scope's own text still hides its parent's.
  auto block = childOf(deeper);
  auto nested = childOf(block);
  deeper->setCurrentMemberName("Int");
  EXPECT_EQ(block->currentMemberName(), "Int");
  EXPECT_EQ(nested->currentMemberName(), "Int");
  // The nearest text wins: nested has none of its own and now stops at block with Void, while
  // deeper, above block, keeps Int.
  block->setCurrentMemberName("Void");
  EXPECT_EQ(nested->currentMemberName(), "Void");
  EXPECT_EQ(deeper->currentMemberName(), "Int");
}

TEST_F(ScopeVariables, PackageNameStopsAtAnExplicitlySetScope) {
  auto file = childOf(root);
  auto block = childOf(file);
  EXPECT_EQ(block->packageName(), "");
  root->setPackageName("app");
  EXPECT_EQ(block->packageName(), "app");
  // An empty package name that was set explicitly is an answer and ends the walk. At the first
  // check above the file scope had not been set at all, so the lookup went on to the root.
  file->setPackageName("");
  EXPECT_EQ(block->packageName(), "");
  EXPECT_EQ(root->packageName(), "app");
}

TEST_F(ScopeVariables, FunctionTablesAlongTheChain) {
  auto inner = childOf(root);
  declareSimpleFunction(*root, "f", {"Int"});
  EXPECT_TRUE(inner->isFunction("f"));
  EXPECT_FALSE(inner->isFunction("g"));
  // An entry whose list became empty does not count.
  declareSimpleFunction(*inner, "h", {"Int"});
  EXPECT_TRUE(inner->removeFunctionOverload("h", 1));
  EXPECT_FALSE(inner->isFunction("h"));

  root->declareFunctionInfo("gen", "", 0, {}, {"T"}, {}, false, -1, {}, false, -1, {});
  // The plain queries search the chain and find the root's entry from the child; the variants
  // ending in Here look at one scope only, so the child answers false and the root true.
  EXPECT_TRUE(inner->hasFunctionInfo("gen"));
  EXPECT_FALSE(inner->hasFunctionInfoHere("gen"));
  EXPECT_TRUE(root->hasFunctionInfoHere("gen"));

  EXPECT_TRUE(inner->hasFunctionSignature("f", {"Int"}, false, -1, false, -1));
  EXPECT_FALSE(inner->hasFunctionSignatureHere("f", {"Int"}, false, -1, false, -1));
  EXPECT_TRUE(root->hasFunctionSignatureHere("f", {"Int"}, false, 7, false, 9));  // indices ignored without flags
  EXPECT_FALSE(root->hasFunctionSignatureHere("f", {"String"}, false, -1, false, -1));
  // Name and parameter types match, but raising the first flag is enough to make this a different
  // signature.
  EXPECT_FALSE(root->hasFunctionSignatureHere("f", {"Int"}, true, 0, false, -1));
}

TEST_F(ScopeVariables, EmptyListVariablesAreHiddenByARedeclaration) {
  auto inner = childOf(root);
  root->declareVariable("items", "List<Int>");
  root->markEmptyListLiteralVariable("items");
  root->markEmptyListLiteralVariable("");
  EXPECT_TRUE(inner->isEmptyListLiteralVariable("items"));
  // The mark sits on the root's variable. The new declaration in the child has no mark, and the
  // lookup must stop at that nearest declaration instead of reporting the mark of the hidden one.
  inner->declareVariable("items", "List<Int>");
  EXPECT_FALSE(inner->isEmptyListLiteralVariable("items"));
  EXPECT_FALSE(inner->isEmptyListLiteralVariable("unknown"));
}

TEST_F(ScopeVariables, GenericParametersIgnoreTheEmptyName) {
  auto inner = childOf(root);
  inner->addGenericTypeParameter("T");
  // A type parameter is visible in the scopes below the one that adds it, never above, as the
  // root's answer shows.
  EXPECT_TRUE(childOf(inner)->isGenericTypeParameter("T"));
  EXPECT_FALSE(root->isGenericTypeParameter("T"));
  EXPECT_FALSE(inner->isGenericTypeParameter(""));
}

}  // namespace
}  // namespace zolv::compiler
