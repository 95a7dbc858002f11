// Context revision, mutation batches, query-cache validation and the
// revision-stamped memo.
#include "compiler/context/ContextMutationBatch.h"
#include "compiler/context/ThreadTypeQueryCaches.h"
#include "tests/unit/compiler/context/ContextTestAccess.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {
namespace {

using Access = ContextTestAccess;
using testing::childOf;
using testing::newRoot;
using testing::ThreadCacheClearCounter;

TEST(ContextRevision, BatchOnAFreshRoot) {
  struct Case {
    bool mutate;
    std::uint64_t afterClose;
  };
  for (const Case c : {Case{false, 2}, Case{true, 3}}) {
    auto root = newRoot();
    {
      ContextMutationBatch batch(root.get());
      EXPECT_EQ(Access::revisionCounter(*root), 2u);
      if (c.mutate) root->declareTypeName("A");
    }
    EXPECT_EQ(Access::revisionCounter(*root), c.afterClose);
    EXPECT_EQ(Access::batchDepth(*root), 0u);
    EXPECT_FALSE(Access::dirty(*root));
  }
}

TEST(ContextRevision, MutationsStepOnlyAfterAnObservation) {
  auto root = newRoot();
  ContextMutationBatch batch(root.get());
  root->declareTypeName("A");
  root->declareTypeName("B");
  EXPECT_EQ(Access::revisionCounter(*root), 2u);
  // A validation observes the revision: the next mutation steps it at once.
  Context::validateQueryCaches(root.get());
  EXPECT_TRUE(Access::observed(*root));
  root->declareTypeName("C");
  EXPECT_EQ(Access::revisionCounter(*root), 3u);
  EXPECT_FALSE(Access::observed(*root));
  root->declareTypeName("D");
  EXPECT_EQ(Access::revisionCounter(*root), 3u);
  // Reading the revision observes it too.
  EXPECT_EQ(root->revision(), 3u);
  root->declareTypeName("E");
  EXPECT_EQ(Access::revisionCounter(*root), 4u);
}

TEST(ContextRevision, ObservedThenMutatedMovesAtOnceAndAtTheEnd) {
  auto root = newRoot();
  {
    ContextMutationBatch batch(root.get());
    (void)root->revision();
    root->declareTypeName("A");
    EXPECT_EQ(Access::revisionCounter(*root), 3u);
  }
  EXPECT_EQ(Access::revisionCounter(*root), 4u);
}

TEST(ContextRevision, NestedBatchesStepAtTheOutermostOnly) {
  auto root = newRoot();
  auto child = childOf(root);
  {
    ContextMutationBatch outer(root.get());
    {
      ContextMutationBatch inner(child.get());
      EXPECT_EQ(Access::batchDepth(*root), 2u);
      child->declareTypeName("A");
    }
    EXPECT_EQ(Access::revisionCounter(*root), 2u);
    EXPECT_TRUE(Access::dirty(*root));
  }
  EXPECT_EQ(Access::revisionCounter(*root), 3u);
}

TEST(ContextRevision, NullBatchDoesNothing) {
  ThreadCacheClearCounter clears;
  { ContextMutationBatch nothing(nullptr); }
  EXPECT_EQ(clears.count(), 0);
}

TEST(ContextRevision, MutationsOutsideABatchStepAndClearThreadCaches) {
  ThreadCacheClearCounter clears;
  auto root = newRoot();
  root->declareTypeName("A");
  root->declareTypeName("A");  // no change, no mark
  EXPECT_EQ(Access::revisionCounter(*root), 2u);
  EXPECT_EQ(clears.count(), 1);
  {
    ContextMutationBatch batch(root.get());  // clears on entry
    root->declareTypeName("B");               // no clear inside
  }                                          // clears on a dirty exit
  EXPECT_EQ(clears.count(), 3);
  {
    ContextMutationBatch batch(root.get());
  }
  EXPECT_EQ(clears.count(), 4);
}

TEST(ContextRevision, ChildCacheOwnerValidatesOnFirstQuery) {
  auto root = newRoot();
  auto file = childOf(root);
  file->setSourcePath("/src/app/Main.zv");
  auto scope = childOf(file);
  EXPECT_EQ(Access::cacheRevision(*file), 0u);
  Access::constructorLookupNamesCache(*file)["Stale"] = {"x"};
  Context::validateQueryCaches(scope.get());
  EXPECT_TRUE(Access::constructorLookupNamesCache(*file).empty());
  EXPECT_EQ(Access::cacheRevision(*file), root->revision());
  // A second query at the same revision reuses the cache.
  Access::constructorLookupNamesCache(*file)["Kept"] = {"y"};
  Context::validateQueryCaches(scope.get());
  EXPECT_EQ(Access::constructorLookupNamesCache(*file).count("Kept"), 1u);
  // A mutation moves the revision and the next validation empties it.
  root->declareTypeName("Z");
  Context::validateQueryCaches(scope.get());
  EXPECT_TRUE(Access::constructorLookupNamesCache(*file).empty());
  Context::validateQueryCaches(nullptr);
}

TEST(ContextRevision, ClearingLeavesTheRootAssignabilityCache) {
  auto root = newRoot();
  Access::rootAssignabilityCache(*root)["Int\nInt"] = true;
  Access::assignabilityCache(*root)["Int\nInt"] = true;
  root->clearQueryCaches();
  EXPECT_EQ(Access::rootAssignabilityCache(*root).size(), 1u);
  EXPECT_TRUE(Access::assignabilityCache(*root).empty());
}

TEST(ContextRevision, MemoEntriesDoNotSurviveARevisionStep) {
  auto root = newRoot();
  auto scope = childOf(root);
  std::string value;
  scope->putScopeMemo("List<Int>", "List__T_Int");
  ASSERT_TRUE(scope->getScopeMemo("List<Int>", value));
  EXPECT_EQ(value, "List__T_Int");
  EXPECT_FALSE(scope->getScopeMemo("Map<Int, Int>", value));
  root->declareTypeName("Moved");
  EXPECT_FALSE(scope->getScopeMemo("List<Int>", value));
  // Stored after the step, it is read again; inside a batch reading observes.
  scope->putScopeMemo("List<Int>", "List__T_Int2");
  ContextMutationBatch batch(root.get());
  EXPECT_FALSE(Access::observed(*root));
  EXPECT_FALSE(scope->getScopeMemo("List<Int>", value));  // the batch moved the revision
  EXPECT_TRUE(Access::observed(*root));
}

// The scopes below one parent that name types as it does (blocks, function
// bodies) share their memo; one that declares a type, a generic parameter or
// an import of its own, or changes its package, source path or class, keeps
// its own. The parent's own memo is never the shared one.
TEST(ContextRevision, ScopesThatNameTypesAsTheirParentShareOneMemo) {
  struct Case {
    const char *change;
    std::function<void(Context &)> apply;
    bool shared;
  };
  const std::vector<Case> cases = {
      {"nothing", [](Context &) {}, true},
      {"a parameter", [](Context &c) { c.declareParameter("row", "Row"); }, true},
      {"a variable", [](Context &c) { c.declareVariable("v", "Int"); }, true},
      {"a member name", [](Context &c) { c.setCurrentMemberName("run"); }, true},
      {"a type of its own", [](Context &c) { c.declareTypeName("Local"); }, false},
      {"a generic parameter", [](Context &c) { c.addGenericTypeParameter("T"); }, false},
      {"an import", [](Context &c) { c.addImportedPackage("zolv.text"); }, false},
      {"a package", [](Context &c) { c.setPackageName("app"); }, false},
      {"a source path", [](Context &c) { c.setSourcePath("/src/other.zv"); }, false},
      {"a class", [](Context &c) { c.setCurrentClassName("Other"); }, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.change);
    auto root = newRoot();
    auto file = childOf(root);
    file->setSourcePath("/src/main.zv");
    auto first = childOf(file);
    auto second = childOf(file);
    c.apply(*second);
    auto nested = childOf(first);
    first->putScopeMemo("List<Row>", "List__T_Row");
    std::string value;
    EXPECT_EQ(second->getScopeMemo("List<Row>", value), c.shared);
    if (c.shared) EXPECT_EQ(value, "List__T_Row");
    value.clear();
    EXPECT_TRUE(nested->getScopeMemo("List<Row>", value));
    EXPECT_EQ(value, "List__T_Row");
    EXPECT_FALSE(file->getScopeMemo("List<Row>", value));
    // A step of the revision empties the shared memo too.
    root->declareTypeName("Moved");
    EXPECT_FALSE(first->getScopeMemo("List<Row>", value));
  }
}

// Every kind of write against the memo: a write that can change what a type
// name (or a member read from a type) resolves to empties the memo or leaves
// the scope reading a memo of its own; a write that names no type keeps it.
// Probed through the file-level scope (its own memo) and through a block
// below it (the memo it shares with the file's other blocks).
TEST(ContextRevision, EachKindOfWriteEmptiesOrKeepsTheMemo) {
  struct Scopes {
    std::shared_ptr<Context> root, file, block;
  };
  struct Case {
    const char *write;
    std::function<void(Scopes &)> apply;
    bool kept;
  };
  const std::vector<Case> cases = {
      // Types, aliases, hierarchy and members of the program.
      {"a type declared after a first lookup", [](Scopes &s) { s.root->declareTypeName("Later"); }, false},
      {"a type declared in the file", [](Scopes &s) { s.file->declareTypeName("Row"); }, false},
      {"a class", [](Scopes &s) { s.root->declareClass("Other", "", false, false, false); }, false},
      {"a nested class", [](Scopes &s) { s.file->declareClass("Row.Inner", "", false, false, false); }, false},
      {"an interface", [](Scopes &s) { s.root->declareInterface("Shape"); }, false},
      {"implemented interfaces", [](Scopes &s) { s.file->declareImplementedInterfaces("Row", "Shape"); }, false},
      {"a field", [](Scopes &s) { s.file->declareField("Row", "extra", "Int", false, false, 0, false); }, false},
      {"a field's type", [](Scopes &s) { s.root->setMemberType("Row", "cells", "ArrayList<Text>"); }, false},
      {"a property",
       [](Scopes &s) {
         s.file->declareProperty("Row", "size", "Int", false, false, true, false, false, false, 0, false, true, false,
                                 false, false);
       },
       false},
      {"a method", [](Scopes &s) { s.file->declareMethod("Row", "width", MethodOverload{}); }, false},
      {"a generic method",
       [](Scopes &s) {
         s.file->declareGenericMethod("Row", "map", "", 0, {}, {"x"}, {"T"}, {}, "T", false, false, false, -1, 0, {},
                                      false, -1, {});
       },
       false},
      {"a package of a type", [](Scopes &s) { s.root->setRegisteredPackageOfType("Row", "lib"); }, false},
      {"a function outside a batch",
       [](Scopes &s) { s.file->declareFunction("f", {"Int"}, "Int", {}, {}, false, -1, {}, false, -1, {}, nullptr, ""); },
       false},
      // Imports and the scope's own naming state.
      {"an import of a name", [](Scopes &s) { Context::addFileImport(s.file.get(), "/src/main.zv", "Row", "lib.Row"); },
       false},
      {"an imported package", [](Scopes &s) { s.file->addImportedPackage("zolv.text"); }, false},
      {"imported packages replaced", [](Scopes &s) { s.file->setImportedPackages({"zolv.io"}); }, false},
      {"a generic parameter of the file's scope", [](Scopes &s) { s.file->addGenericTypeParameter("T"); }, false},
      {"a generic parameter of a method's scope", [](Scopes &s) { s.block->addGenericTypeParameter("T"); }, false},
      {"a class path", [](Scopes &s) { s.file->setCurrentClassName("Row.Inner"); }, false},
      {"a package", [](Scopes &s) { s.file->setPackageName("app"); }, false},
      {"a source path", [](Scopes &s) { s.file->setSourcePath("/src/other.zv"); }, false},
      // A class forgotten (redefined at the prompt) and declarations replayed (eval snippets).
      {"a class forgotten", [](Scopes &s) { s.root->forgetTypes({"Row"}); }, false},
      {"declarations replayed",
       [](Scopes &s) {
         auto other = newRoot();
         other->declareClass("Snippet", "", false, false, false);
         s.root->importDeclarations(*other);
       },
       false},
      // Writes that name no type.
      {"nothing", [](Scopes &) {}, true},
      {"a local variable shadowing a type", [](Scopes &s) { s.block->declareVariable("Row", "Int"); }, true},
      {"a parameter", [](Scopes &s) { s.block->declareParameter("row", "Row"); }, true},
      {"a variable's type", [](Scopes &s) { s.file->setVariableType("total", "Int"); }, true},
      {"a constant", [](Scopes &s) { s.block->markConstant("LIMIT"); }, true},
      {"a member name", [](Scopes &s) { s.block->setCurrentMemberName("run"); }, true},
      {"a child scope", [](Scopes &s) { (void)childOf(s.block); }, true},
      // An f-string's expression is parsed below a scope made with a package
      // of its own: nothing has read it yet.
      {"a child scope made with a package of its own",
       [](Scopes &s) { (void)std::make_shared<Context>(s.block, std::string()); }, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.write);
    Scopes s;
    s.root = newRoot();
    s.root->declareClass("Row", "", false, false, false);
    s.root->declareField("Row", "cells", "ArrayList<Int>", false, false, 0, false);
    s.file = childOf(s.root);
    s.file->setSourcePath("/src/main.zv");
    s.block = childOf(s.file);
    s.file->putScopeMemo("Row", "file's Row");
    s.block->putScopeMemo("Row", "block's Row");
    const std::uint64_t revision = s.root->revision();
    c.apply(s);
    std::string value;
    EXPECT_EQ(s.file->getScopeMemo("Row", value), c.kept);
    if (c.kept) EXPECT_EQ(value, "file's Row");
    value.clear();
    EXPECT_EQ(s.block->getScopeMemo("Row", value), c.kept);
    if (c.kept) EXPECT_EQ(value, "block's Row");
    if (c.kept) EXPECT_EQ(s.root->revision(), revision);
  }
}

// A scope made with a package of its own reads a memo of its own (it names
// types unlike its parent) and moves no revision.
TEST(ContextRevision, AScopeMadeWithItsOwnPackageKeepsItsOwnMemo) {
  auto root = newRoot();
  auto file = childOf(root);
  file->setSourcePath("/src/main.zv");
  file->setPackageName("app");
  auto block = childOf(file);
  block->putScopeMemo("Row", "app.Row");
  const std::uint64_t revision = root->revision();
  auto expression = std::make_shared<Context>(block, std::string());
  EXPECT_EQ(root->revision(), revision);
  EXPECT_EQ(expression->packageName(), "");
  std::string value;
  EXPECT_FALSE(expression->getScopeMemo("Row", value));
  expression->putScopeMemo("Row", "Row");
  ASSERT_TRUE(block->getScopeMemo("Row", value));
  EXPECT_EQ(value, "app.Row");
  ASSERT_TRUE(expression->getScopeMemo("Row", value));
  EXPECT_EQ(value, "Row");
}

// A watch counts a change as outside unless it was made in a private scope or
// below one; a change to the program-wide tables is outside wherever it was
// asked for, and so is a change whose scope is not known.
TEST(ContextRevision, WatchedChangesOutsideThePrivateScopes) {
  struct Scopes {
    std::shared_ptr<Context> root, file, copy, inner, sibling;
  };
  struct Case {
    const char *change;
    std::function<void(Scopes &)> apply;
    bool outside;
  };
  const std::vector<Case> cases = {
      {"nothing", [](Scopes &) {}, false},
      {"package of the private scope", [](Scopes &s) { s.copy->setPackageName("p"); }, false},
      {"variable below it", [](Scopes &s) { s.inner->declareVariable("v", "Int"); }, false},
      {"generic parameter below it", [](Scopes &s) { s.inner->addGenericTypeParameter("T"); }, false},
      {"a batch opened below it", [](Scopes &s) { ContextMutationBatch batch(s.inner.get()); }, false},
      {"function declared below it",
       [](Scopes &s) { s.inner->declareFunction("f", {"Int"}, "Int", {}, {}, false, -1, {}, false, -1, {}, nullptr, ""); },
       false},
      {"function of the parent",
       [](Scopes &s) { s.file->declareFunction("f", {"Int"}, "Int", {}, {}, false, -1, {}, false, -1, {}, nullptr, ""); },
       true},
      {"generic method declared from it",
       [](Scopes &s) {
         s.copy->declareGenericMethod("Local", "m", "", 0, {}, {"x"}, {"T"}, {}, "T", false, false, false, -1, 0, {},
                                      false, -1, {});
       },
       true},
      {"package of a sibling", [](Scopes &s) { s.sibling->setPackageName("p"); }, true},
      {"import of the parent", [](Scopes &s) { s.file->addImportedPackage("q"); }, true},
      {"variable of the parent", [](Scopes &s) { s.file->declareVariable("v", "Int"); }, true},
      {"class declared from below it", [](Scopes &s) { s.inner->declareClass("Local", "", false, false, false); },
       true},
      {"field declared from it", [](Scopes &s) { s.copy->declareField("Local", "f", "Int", false, false, 0, false); },
       true},
      {"a clear of no known scope", [](Scopes &) { clearThreadTypeQueryCaches(); }, true},
  };
  for (const Case &c : cases) {
    Scopes s;
    s.root = newRoot();
    s.file = childOf(s.root);
    s.copy = childOf(s.file);
    s.inner = childOf(s.copy);
    s.sibling = childOf(s.file);
    PrivateScopeWatch watch;
    notePrivateScope(s.copy.get());
    c.apply(s);
    EXPECT_EQ(watch.changedOutside(), c.outside) << c.change;
  }
}

// Watches nest: a scope noted private while both are active is private to
// both; one noted before the inner watch began is private to the outer only.
TEST(ContextRevision, NestedWatchesJudgeByTheScopesNotedWhileTheyWatch) {
  auto root = newRoot();
  auto outerCopy = childOf(root);
  auto innerCopy = childOf(root);
  PrivateScopeWatch outer;
  notePrivateScope(outerCopy.get());
  {
    PrivateScopeWatch inner;
    notePrivateScope(innerCopy.get());
    innerCopy->setPackageName("p");
    EXPECT_FALSE(inner.changedOutside());
    EXPECT_FALSE(outer.changedOutside());
    outerCopy->setPackageName("q");
    EXPECT_TRUE(inner.changedOutside());
    EXPECT_FALSE(outer.changedOutside());
  }
  root->setPackageName("r");
  EXPECT_TRUE(outer.changedOutside());
}

}  // namespace
}  // namespace zolv::compiler
