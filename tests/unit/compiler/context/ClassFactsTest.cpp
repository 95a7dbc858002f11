// Class facts and interface tests: interface, final, abstract and annotation
// sets, subclass walks, declared constructors, re-entry keys.
#include "compiler/context/ClassFacts.h"
#include "compiler/context/Context.h"
#include "compiler/context/ProcessWideCaches.h"
#include "tests/unit/compiler/context/ClassLoaderDouble.h"
#include "tests/unit/compiler/context/ClassLoadingDouble.h"
#include "tests/unit/compiler/context/ContextTestAccess.h"

#include <gtest/gtest.h>

namespace zolv::compiler {
namespace {

using Access = ContextTestAccess;
using testing::newRoot;

// Both class loader doubles are emptied before each test, because their tables are process-wide
// and entries from one test would otherwise answer in the next. With empty tables a name lookup in
// the doubles throws std::runtime_error, so the expected answers rest on what the test declares in
// root.
class ClassFacts : public ::testing::Test {
protected:
  void SetUp() override {
    testing::resetClassLoaderDouble();
    testing::setLoadableClasses({});
  }
  std::shared_ptr<Context> root = newRoot();
};

TEST_F(ClassFacts, InterfaceNamesCompareAsTheSameClass) {
  // The three flags of declareClass read as interface, final and abstract: here true comes first,
  // while the final Leaf and the abstract Shape further down set the second and the third.
  root->declareClass("lib.io.Closeable", "", true, false, false);
  root->declareInterface("lib.io.Closeable");
  root->setPackageName("lib.io");
  struct Case {
    const char *name;
    bool expected;
  };
  // The current package lib.io lets the bare Closeable match. A name that carries another package
  // must not be cut down to its last segment, or other.Closeable would answer true.
  const Case cases[] = {
      {"lib.io.Closeable", true},
      {"Closeable", true},        // unqualified, inside the same package
      {"Closeable<T>", true},
      {"lib.io.Closeable__T_Int", true},
      {"other.Closeable", false}, // another package's class of that name
      {"Runnable", false},
  };
  for (const Case &c : cases) EXPECT_EQ(root->isInterface(c.name), c.expected) << c.name;
}

TEST_F(ClassFacts, InterfaceAnswersAreCachedUntilTheRevisionMoves) {
  // This first query matters: it gives the cache a negative answer for Shape. If declareInterface
  // did not move the revision, the second query would return that stale false.
  EXPECT_FALSE(root->isInterface("Shape"));
  root->declareInterface("Shape");
  EXPECT_TRUE(root->isInterface("Shape"));
}

TEST_F(ClassFacts, ImplementsInterfaceIgnoresArgumentsAndEndsCycles) {
  root->declareInterface("Iterable");
  root->declareClass("ArrayList", "", false, false, false);
  // The interface is declared with the argument T and asked for below with String or with none, so
  // a match needs the arguments dropped on both sides.
  root->declareImplementedInterfaces("ArrayList", "Iterable<T>");
  // A loop of interface declarations.
  root->declareInterface("A");
  root->declareInterface("B");
  root->declareImplementedInterfaces("A", "B");
  root->declareImplementedInterfaces("B", "A");
  struct Case {
    const char *type;
    const char *interfaceName;
    bool expected;
  };
  // The row A, C follows A to B and back to A without meeting C. It can answer false only if the
  // walk ends on the repeated path, otherwise the test would hang. An empty type name implements
  // nothing.
  const Case cases[] = {
      {"ArrayList<Int>", "Iterable<String>", true},
      {"ArrayList", "Iterable", true},
      {"Iterable", "Iterable", true},
      {"A", "C", false},
      {"A", "B", true},
      {"", "Iterable", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(root->implementsInterface(c.type, c.interfaceName), c.expected) << c.type << " : " << c.interfaceName;
}

TEST_F(ClassFacts, FinalAbstractAndAnnotationSets) {
  root->declareClass("Leaf", "", false, true, false);
  root->declareClass("Shape", "", false, false, true);
  root->declareAnnotationType("Entity", {});
  // The class is declared as Leaf and its package is registered for app.Leaf, so the two queries
  // below reach one final class through the qualified and the short spelling.
  root->setRegisteredPackageOfType("app.Leaf", "app");
  EXPECT_TRUE(root->isFinalClass("app.Leaf"));
  EXPECT_TRUE(root->isFinalClass("Leaf"));
  EXPECT_FALSE(root->isFinalClass("Shape"));
  EXPECT_TRUE(root->isAbstractType("Shape"));
  EXPECT_FALSE(root->isAbstractType("Leaf"));
  // The query goes to a child scope, although the annotation type was declared on the root.
  EXPECT_TRUE(testing::childOf(root)->isAnnotationType("Entity"));
  EXPECT_FALSE(root->isAnnotationType("Shape"));
}

TEST_F(ClassFacts, SubclassWalkComparesQualifiedNames) {
  root->declareClass("a.Base", "", false, false, false);
  root->declareClass("a.Mid", "a.Base", false, false, false);
  root->declareClass("a.Leaf", "a.Mid", false, false, false);
  // Two classes now share the simple name Base. A walk that compared simple names would go from
  // a.Leaf to a.Mid to a.Base and wrongly accept b.Base.
  root->declareClass("b.Base", "", false, false, false);
  root->declareClass("Loop1", "Loop2", false, false, false);
  root->declareClass("Loop2", "Loop1", false, false, false);
  EXPECT_TRUE(root->isSameOrSubclassOf("a.Leaf", "a.Base"));
  EXPECT_TRUE(root->isSameOrSubclassOf("a.Leaf", "a.Leaf"));
  EXPECT_FALSE(root->isSameOrSubclassOf("a.Leaf", "b.Base"));
  EXPECT_FALSE(root->isSameOrSubclassOf("a.Base", "a.Leaf"));
  EXPECT_FALSE(root->isSameOrSubclassOf("Loop1", "Other"));  // a cycle ends
}

TEST_F(ClassFacts, DeclaredConstructorsByQualifiedName) {
  root->setPackageName("app");
  // The current package and the registered package both say app, so the short name Point can be
  // read as app.Point below.
  root->setRegisteredPackageOfType("app.Point", "app");
  testing::declareSimpleConstructor(*root, "app.Point", {"Int"});
  testing::declareSimpleConstructor(*root, "other.Shape", {"Int"});
  EXPECT_TRUE(root->hasDeclaredConstructor("app.Point"));
  EXPECT_TRUE(root->hasDeclaredConstructor("Point"));   // the same package
  EXPECT_FALSE(root->hasDeclaredConstructor("Shape"));  // only another package's Shape has one
  EXPECT_FALSE(root->hasDeclaredConstructor("Circle"));
}

TEST_F(ClassFacts, ReentryKeysAndDeclaredClasses) {
  // The key is the tree id, a bar and the guarded name, with 0 as the id when there is no context.
  // The id keeps equal names in two context trees apart.
  EXPECT_EQ(Context::reentryGuardKey(nullptr, "Node.next"), "0|Node.next");
  EXPECT_EQ(Context::reentryGuardKey(root.get(), "Node.next"), std::to_string(root->treeId()) + "|Node.next");
  // This cache is reached through free functions and not through root, and SetUp does not empty
  // it. Another owner stored earlier under the same key would make the expectation below fail.
  storeSharedFieldOwner("1\nzolv.facts.Box.value", "zolv.facts.Box");
  storeSharedFieldOwner("1\nzolv.facts.Box.value", "other");
  std::string owner;
  ASSERT_TRUE(processFieldOwnerCache().lookup("1\nzolv.facts.Box.value", owner));
  EXPECT_EQ(owner, "zolv.facts.Box");  // the first stored owner stays
  // The size is compared with its earlier value, so the check holds whatever a new root already
  // contains. An empty name must add no entry.
  const std::size_t before = Access::declaredClasses(*root).size();
  root->registerDeclaredClass("");
  EXPECT_EQ(Access::declaredClasses(*root).size(), before);
}

}  // namespace
}  // namespace zolv::compiler
