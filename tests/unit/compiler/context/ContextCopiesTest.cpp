// Context snapshots, flattened declaration roots and the visible-name
// collections.
#include "compiler/codegen/statements/ClassNode.h"
#include "tests/unit/compiler/context/ClassLoaderDouble.h"
#include "tests/unit/compiler/context/ContextTestAccess.h"

#include <gtest/gtest.h>

namespace zolv::compiler {
namespace {

using Access = ContextTestAccess;
using testing::childOf;
using testing::declareSimpleFunction;
using testing::declareSimpleMethod;
using testing::newRoot;

// Builds a chain of three scopes: class declarations in root, source path, package and file
// variables in file, locals in block. The members must stay in this order, because each scope is
// created from the one declared above it.
class ContextCopies : public ::testing::Test {
protected:
  void TearDown() override { testing::resetClassLoaderDouble(); }
  void SetUp() override {
    testing::resetClassLoaderDouble();
    root->declareClass("app.Shape", "", false, false, true);
    root->setRegisteredPackageOfType("app.Shape", "app");
    declareSimpleMethod(*root, "app.Shape", "area", {}, "Double", false, {}, {{}});
    root->declareField("app.Shape", "x", "Int", false, false, VisibilityPublic, false);
    file->setSourcePath("/src/app/Main.zv");
    file->setPackageName("app");
    file->setFileScope(true);
    file->addImportedPackage("zolv");
    file->declareVariable("count", "Int");
    declareSimpleFunction(*file, "helper", {"Int"});
    block->declareVariable("local", "String");
    block->markConstant("local");
    block->addImportedPackage("app.util");
    declareSimpleFunction(*block, "nested", {});
  }

  std::shared_ptr<Context> root = newRoot();
  std::shared_ptr<Context> file = childOf(root);
  std::shared_ptr<Context> block = childOf(file);
};

TEST_F(ContextCopies, SnapshotCopiesEveryTableIntoANewTree) {
  std::shared_ptr<Context> copy;
  // Called on the innermost scope, the snapshot has to rebuild the ancestors too, so the result is
  // a chain of three and not a lone scope.
  block->snapshotInto(copy);
  ASSERT_TRUE(copy && copy->parent() && copy->parent()->parent());
  const Context &copiedRoot = copy->root();
  EXPECT_NE(copy->treeId(), block->treeId());
  // All scopes of one tree share its id. The copy has a new id, which also keeps keys built from
  // tree ids apart.
  EXPECT_EQ(copy->treeId(), copiedRoot.treeId());
  EXPECT_EQ(Access::dumpTables(*copy), Access::dumpTables(*block));
  EXPECT_EQ(Access::dumpTables(copiedRoot), Access::dumpTables(*root));
  // Only the file-scope flag and the revision state are not copied.
  EXPECT_FALSE(copy->parent()->isFileScope());
  // The copied tree starts its revision count at 1 again, however many declarations the source
  // tree has seen.
  EXPECT_EQ(Access::revisionCounter(*copy), 1u);
  OrderedNameMap<std::string> variables;
  // The copied file scope has lost its flag, so no scope of the copy counts as file level and
  // count is not reported. The original chain still reports that one variable.
  EXPECT_TRUE(Context::fileScopeVariables(*copy, variables).empty());
  EXPECT_EQ(Context::fileScopeVariables(*block, variables).size(), 1u);
  // The copies are independent.
  copy->declareVariable("extra", "Int");
  // One change is made on each side after the copy, and neither may show on the other.
  root->declareTypeName("app.Later");
  EXPECT_FALSE(block->isDeclaredInThisScope("extra"));
  EXPECT_FALSE(Access::knownTypes(copiedRoot).count("app.Later"));
}

TEST_F(ContextCopies, FlatteningKeepsDeclarationsButNoScopeState) {
  std::shared_ptr<Context> flat;
  // The function returns a reference to the caller's own pointer, so the address must be that of
  // flat.
  EXPECT_EQ(&Context::flattenDeclarations(*block, flat), &flat);
  ASSERT_TRUE(flat && flat->isRoot());
  EXPECT_NE(flat->treeId(), root->treeId());
  // Both count and local are gone: variables belong to scopes, and the flat root has none of the
  // old scopes.
  EXPECT_TRUE(Access::variables(*flat).empty());
  EXPECT_FALSE(flat->isConstant("local"));
  EXPECT_EQ(flat->sourcePath(), "");
  EXPECT_EQ(flat->packageName(), "");
  // helper came from the file scope and nested from the block, so functions of every level of the
  // chain end up in the single root.
  EXPECT_TRUE(flat->isFunction("helper"));
  EXPECT_TRUE(flat->isFunction("nested"));
  EXPECT_EQ(Access::methods(*flat).count("app.Shape.area"), 1u);
  EXPECT_EQ(Access::members(*flat).count("app.Shape.x"), 1u);
  EXPECT_TRUE(Access::importedPackageSet(*flat).count("zolv"));
  EXPECT_TRUE(Access::importedPackageSet(*flat).count("app.util"));
  EXPECT_EQ(flat->packageOfType("app.Shape"), "app");
  // The count is above the 1 a snapshot starts with, unlike in the copy test.
  EXPECT_GT(Access::revisionCounter(*flat), 1u);
}

TEST_F(ContextCopies, VisibleFunctionsKeepTheOuterDeclaration) {
  auto inner = childOf(block);
  // Declared inner first, both scopes number their f(Int) 1.
  EXPECT_EQ(declareSimpleFunction(*inner, "f", {"Int"}, "Int", {"inner"}), 1u);
  EXPECT_EQ(declareSimpleFunction(*root, "f", {"Int"}, "Int", {"outer"}), 1u);
  EXPECT_EQ(declareSimpleFunction(*inner, "f", {"String"}, "Int", {"second"}), 2u);
  OrderedNameMap<std::vector<FunctionOverload>> visible;
  // Overloads are merged by signature and the outermost one wins: f(Int) is taken from root, while
  // f(String) exists only in inner and is added after it.
  inner->collectVisibleFunctions(visible);
  ASSERT_EQ(visible.at("f").size(), 2u);
  EXPECT_EQ(visible.at("f")[0].parameterNames, StringList{"outer"});
  EXPECT_EQ(visible.at("f")[1].parameterNames, StringList{"second"});
  EXPECT_TRUE(visible.count("helper") && visible.count("nested"));
  // Scope-chain lookups see the inner declaration instead.
  const auto overloads = inner->functionOverloads("f");
  ASSERT_EQ(overloads.size(), 2u);
  EXPECT_EQ(overloads[0].parameterNames, StringList{"inner"});
}

TEST_F(ContextCopies, VisibleVariablesPreferInnerDeclarations) {
  root->declareVariable("count", "Long");
  // count now exists three times along the chain: Long in root, Int in file, Double in block. The
  // declaration nearest to the asking scope wins.
  block->declareVariable("count", "Double");
  OrderedNameMap<std::string> visible;
  block->collectVisibleVariables(visible);
  EXPECT_EQ(visible.at("count"), "Double");
  EXPECT_EQ(visible.at("local"), "String");

  // This scope sits inside the block but is marked as file level. Its Short hides the Int of the
  // outer file scope, and the block in between is skipped along with its Double.
  auto nestedFile = childOf(block);
  nestedFile->setFileScope(true);
  nestedFile->declareVariable("count", "Short");
  OrderedNameMap<std::string> fileVariables;
  Context::fileScopeVariables(*nestedFile, fileVariables);
  EXPECT_EQ(fileVariables.at("count"), "Short");
  EXPECT_EQ(fileVariables.count("local"), 0u);  // the block is no file-level scope

  NameSet packages;
  // The asking scope imports nothing itself; zolv comes from the file and app.util from the block.
  childOf(block)->importedPackages(packages);
  EXPECT_EQ(packages, (NameSet{"zolv", "app.util"}));
}

}  // namespace
}  // namespace zolv::compiler
