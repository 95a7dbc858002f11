// Member lookup over the class hierarchy: method owners, method and field
// presence, field initializers, and the per-file caches behind them.
#include "compiler/context/Context.h"
#include "compiler/context/ProcessWideCaches.h"
#include "tests/unit/compiler/context/ClassLoaderDouble.h"
#include "tests/unit/compiler/context/ClassLoadingDouble.h"
#include "tests/unit/compiler/context/ContextTestAccess.h"

#include <gtest/gtest.h>

namespace zolv::compiler {
namespace {

using testing::newRoot;

class MemberLookup : public ::testing::Test {
protected:
  void SetUp() override {
    testing::resetClassLoaderDouble();
    testing::setLoadableClasses({});
    // Leaf -> Mid -> Base; Base implements Sized, Sized declares size();
    // Mid declares run(); Base has the field count.
    root->declareInterface("Sized");
    root->declareClass("Base", "", false, false, false);
    root->declareImplementedInterfaces("Base", "Sized");
    root->declareClass("Mid", "Base", false, false, false);
    root->declareClass("Leaf", "Mid", false, false, false);
    testing::declareSimpleMethod(*root, "Sized", "size", {}, "Int");
    testing::declareSimpleMethod(*root, "Mid", "run", {}, "Void");
    root->declareField("Base", "count", "Int", false, false, VisibilityPublic, false);
    // A loop of interfaces.
    root->declareInterface("P");
    root->declareInterface("Q");
    root->declareImplementedInterfaces("P", "Q");
    root->declareImplementedInterfaces("Q", "P");
  }
  std::shared_ptr<Context> root = newRoot();
};

TEST_F(MemberLookup, MethodOwnersAlongTheHierarchy) {
  struct Case {
    const char *type;
    const char *method;
    const char *owner;
  };
  const Case cases[] = {
      {"Leaf", "size", "Sized"}, {"Leaf", "run", "Mid"}, {"Mid", "run", "Mid"},
      {"Base", "run", ""},       {"Leaf", "missing", ""}, {"P", "anything", ""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(root->resolveMethodOwnerByName(c.type, c.method), c.owner) << c.type << "." << c.method;
    EXPECT_EQ(root->hasMethod(c.type, c.method), std::string(c.owner) != "") << c.type << "." << c.method;
  }
}

TEST_F(MemberLookup, AncestorQuestionsAreRecordedOnTheWay) {
  auto file = testing::childOf(root);
  file->setSourcePath("/src/app/Main.zv");
  EXPECT_TRUE(file->hasMethod("Leaf", "size"));
  // The superclass's own question, answered during the walk, agrees.
  EXPECT_TRUE(file->hasMethod("Mid", "size"));
  EXPECT_EQ(file->resolveMethodOwnerByName("Mid", "size"), "Sized");
}

TEST_F(MemberLookup, NamedArgumentsUseAnotherOwnerKey) {
  EXPECT_EQ(root->resolveMethodOwner("Leaf", "run", {"x"}, {"Int"}), "Mid");
  EXPECT_EQ(root->resolveMethodOwner("Leaf", "run", {}, {}), "Mid");
  EXPECT_TRUE(root->hasMethod("Leaf", "run"));
}

TEST_F(MemberLookup, Fields) {
  EXPECT_TRUE(root->hasField("Base", "count"));
  EXPECT_TRUE(root->hasField("Leaf", "count"));
  EXPECT_EQ(root->fieldOwner("Leaf", "count"), "Base");
  EXPECT_FALSE(root->hasField("Leaf", "missing"));
  EXPECT_FALSE(root->hasField("P", "missing"));  // a cycle of interfaces ends
  EXPECT_EQ(root->fieldOwner("Leaf", "missing"), "");
}

TEST_F(MemberLookup, FieldInitializersFollowScopesNotTheHierarchy) {
  root->declareFieldInitializer("Base", "count", nullptr);
  EXPECT_EQ(root->fieldInitializer("Leaf", "count"), nullptr);
  EXPECT_EQ(root->fieldInitializer("Base", "missing"), nullptr);
  EXPECT_EQ(&root->methodTable(), &testing::childOf(root)->methodTable());
}

TEST_F(MemberLookup, OnlyStandardLibraryAnswersAreSharedBetweenFiles) {
  // The script's own classes never reach the process-wide caches.
  const std::size_t methodsBefore = processMethodOwnerCache().size();
  const std::size_t fieldsBefore = processFieldOwnerCache().size();
  EXPECT_TRUE(root->hasMethod("Leaf", "run"));
  EXPECT_TRUE(root->hasField("Leaf", "count"));
  EXPECT_EQ(processMethodOwnerCache().size(), methodsBefore);
  EXPECT_EQ(processFieldOwnerCache().size(), fieldsBefore);
  // A declared class with a standard-library source does; another tree
  // then answers from the shared entry.
  testing::ClassLoaderDouble tables;
  tables.sourceFiles["zolv.text.Rope"] = "/lib/zolv/text/Rope.zv";
  tables.sourcePackages["/lib/zolv/text/Rope.zv"] = "zolv.text";
  testing::setClassLoaderDouble(tables);
  root->declareClass("zolv.text.Rope", "", false, false, false);
  root->registerDeclaredClass("zolv.text.Rope");
  testing::declareSimpleMethod(*root, "zolv.text.Rope", "concatAll", {}, "Int");
  EXPECT_TRUE(root->hasMethod("zolv.text.Rope", "concatAll"));
  EXPECT_FALSE(root->hasMethod("zolv.text.Rope", "absentEverywhere"));
  EXPECT_EQ(processMethodOwnerCache().size(), methodsBefore + 2);
  auto other = newRoot();
  other->registerDeclaredClass("zolv.text.Rope");
  EXPECT_FALSE(other->hasMethod("zolv.text.Rope", "absentEverywhere"));
  testing::resetClassLoaderDouble();
}

TEST_F(MemberLookup, ASharedOwnerCountsOnlyWhereItIsKnown) {
  // A standard-library class inherits its members: the process-wide caches
  // hold the superclass as the owner.
  testing::ClassLoaderDouble tables;
  for (const char *name : {"zolv.text.Piece", "zolv.text.Chunk"}) {
    tables.sourceFiles[name] = std::string("/lib/zolv/text/") + (name + 10) + ".zv";
    tables.sourcePackages[tables.sourceFiles[name]] = "zolv.text";
  }
  testing::setClassLoaderDouble(tables);
  root->declareClass("zolv.text.Chunk", "", false, false, false);
  root->declareClass("zolv.text.Piece", "zolv.text.Chunk", false, false, false);
  root->registerDeclaredClass("zolv.text.Chunk");
  root->registerDeclaredClass("zolv.text.Piece");
  testing::declareSimpleMethod(*root, "zolv.text.Chunk", "weigh", {}, "Int");
  root->declareField("zolv.text.Chunk", "weight", "Int", false, false, VisibilityPublic, false);
  EXPECT_TRUE(root->hasMethod("zolv.text.Piece", "weigh"));
  EXPECT_TRUE(root->hasField("zolv.text.Piece", "weight"));
  // A tree that declares both takes the shared answers; one that knows the
  // class but neither declares nor can load the owner asks its own tables.
  auto both = newRoot();
  both->registerDeclaredClass("zolv.text.Chunk");
  both->registerDeclaredClass("zolv.text.Piece");
  EXPECT_TRUE(both->hasMethod("zolv.text.Piece", "weigh"));
  EXPECT_TRUE(both->hasField("zolv.text.Piece", "weight"));
  auto classOnly = newRoot();
  classOnly->registerDeclaredClass("zolv.text.Piece");
  EXPECT_FALSE(classOnly->hasMethod("zolv.text.Piece", "weigh"));
  EXPECT_FALSE(classOnly->hasField("zolv.text.Piece", "weight"));
  testing::resetClassLoaderDouble();
}

}  // namespace
}  // namespace zolv::compiler
