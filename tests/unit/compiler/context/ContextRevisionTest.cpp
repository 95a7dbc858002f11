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
