// Context structure, lifecycle and member records.
#include "tests/unit/compiler/context/ContextTestAccess.h"

#include <gtest/gtest.h>

#include <sstream>

namespace zolv::compiler {
namespace {

using testing::childOf;
using testing::newRoot;

// The built-in names a root is seeded with, in the documented order.
constexpr const char *DocumentedBuiltinNames =
    "Void, Boolean, Byte, SByte, Short, UShort, Int, UInt, Long, ULong, Float, Double, CodeUnit, Char, String, "
    "Type, Object, Enum, Exception, TypeError";

// The FieldInfo flags, in the documented record order.
constexpr const char *DocumentedFieldFlags =
    "0 static; 1 property; 2 bodiless accessors; 3 stored; 4 readable; 5 writable; 6 readonly; 7 const; 8 signal; "
    "9 accessor code; 10 abstract; 11 final; 12 override";

TEST(ContextStructure, NewRootHoldsOnlyTheBuiltinNames) {
  auto root = newRoot();
  std::vector<std::string> expected;
  std::istringstream names(DocumentedBuiltinNames);
  // The std::ws step drops the blank after each comma before getline reads up to the next one, so
  // the names come out without leading spaces.
  for (std::string name; std::getline(names >> std::ws, name, ',');) expected.push_back(name);
  ASSERT_EQ(expected.size(), 20u);
  std::vector<std::string> seeded(builtinTypeNameList().begin(), builtinTypeNameList().end());
  // Compared as vectors, so a changed order fails as well as a missing name; the set of known
  // names below cannot show order.
  EXPECT_EQ(seeded, expected);

  const auto &known = ContextTestAccess::knownTypes(*root);
  EXPECT_EQ(known.size(), 20u);
  for (const std::string &name : expected) EXPECT_TRUE(known.count(name)) << name;

  // Nothing else in any table: apart from its known names, a root dumps
  // like an empty child.
  auto child = childOf(root);
  EXPECT_TRUE(ContextTestAccess::knownTypes(*child).empty());
  // Cuts the text from the "known " label to the end of that line. This relies on the dump writing
  // that label even for an empty set, as it does for the child.
  auto withoutKnown = [](std::string dump) {
    const std::size_t start = dump.find("known ");
    return dump.erase(start, dump.find('\n', start) - start);
  };
  EXPECT_EQ(withoutKnown(ContextTestAccess::dumpTables(*root)), withoutKnown(ContextTestAccess::dumpTables(*child)));
  // A new root starts with its counter and cache revision both at 1, while a child's cache
  // revision starts at 0.
  EXPECT_EQ(ContextTestAccess::revisionCounter(*root), 1u);
  EXPECT_EQ(ContextTestAccess::cacheRevision(*root), 1u);
  EXPECT_EQ(ContextTestAccess::cacheRevision(*child), 0u);
}

TEST(ContextStructure, TreeIdsAreConsecutiveAndShared) {
  auto first = newRoot();
  auto second = newRoot();
  // Holds only if no other root is made between the two, since each new root takes the next id.
  EXPECT_EQ(second->treeId(), first->treeId() + 1);
  auto child = childOf(second);
  auto grandchild = childOf(child);
  EXPECT_EQ(child->treeId(), second->treeId());
  EXPECT_EQ(grandchild->treeId(), second->treeId());
  EXPECT_EQ(&grandchild->root(), second.get());
}

TEST(ContextStructure, ChildrenCopyStringsButNotTheSetFlag) {
  auto root = newRoot();
  auto file = childOf(root);
  file->setSourcePath("/src/app/Main.zv");
  file->setPackageName("app");
  file->setCurrentClassName("app.Main");
  file->addImportedPackage("zolv");
  file->addGenericTypeParameter("T");
  // The inner scopes are made after the setters on the file scope, because a child copies the
  // strings when it is constructed.
  auto body = childOf(file);
  auto block = childOf(body);

  EXPECT_EQ(block->sourcePath(), "/src/app/Main.zv");
  // Block, body and file share one path, and the owner is the outermost scope that has it. The
  // root has no path, so the search stops at the file.
  EXPECT_EQ(Context::cacheOwner(block.get()), file.get());
  EXPECT_EQ(Context::cacheOwner(root.get()), root.get());
  EXPECT_EQ(Context::cacheOwner(static_cast<Context *>(nullptr)), nullptr);
  // The body holds a copy of the package name but not the flag, which marks the scope where the
  // name was actually set.
  EXPECT_TRUE(ContextTestAccess::ownPackageNameSet(*file));
  EXPECT_FALSE(ContextTestAccess::ownPackageNameSet(*body));
  EXPECT_EQ(ContextTestAccess::ownPackageName(*body), "app");
  EXPECT_EQ(block->currentClassName(), "app.Main");
  EXPECT_TRUE(ContextTestAccess::importedPackageSet(*block).count("zolv"));
  EXPECT_TRUE(block->isGenericTypeParameter("T"));
  // A chain whose path never changes is owned by its root.
  auto plain = childOf(childOf(newRoot()));
  EXPECT_EQ(Context::cacheOwner(plain.get()), &plain->root());
}

// The alias wraps a raw pointer without sharing ownership: its end must leave the root alive, and
// it must not be used once the root is gone. A null pointer gives a null alias.
TEST(ContextStructure, AliasPointerDoesNotOwn) {
  auto root = newRoot();
  std::weak_ptr<Context> watch = root;
  {
    std::shared_ptr<Context> alias = aliasContextPtr(root.get());
    EXPECT_EQ(alias.get(), root.get());
  }
  EXPECT_FALSE(watch.expired());
  EXPECT_EQ(aliasContextPtr(nullptr).get(), nullptr);
}

// The reference from sourcePath is kept past the life of the whole chain and then read. For a
// chain without a path it must therefore refer to a string that no context owns.
TEST(ContextStructure, SourcePathOfAPathlessChainOutlivesIt) {
  const std::string *path = nullptr;
  {
    auto chain = childOf(newRoot());
    path = &chain->sourcePath();
  }
  EXPECT_TRUE(path->empty());
}

TEST(ContextRecords, DefaultsAreAsDocumented) {
  MethodOverload method;
  EXPECT_EQ(method.overloadIndex, 1u);
  // An index of -1 means there is no variadic parameter, since 0 would already name the first one.
  // Overload indexes begin at 1.
  EXPECT_EQ(method.positionalVariadicIndex, -1);
  EXPECT_EQ(method.namedVariadicIndex, -1);
  EXPECT_FALSE(method.isStatic || method.isNative || method.isAbstract || method.isFinal || method.isOverride ||
               method.positionalVariadic);
  EXPECT_EQ(method.visibility, 0);

  FieldInfo field;
  for (std::size_t flag = 0; flag < FieldInfo::FlagCount; ++flag) {
    // Three flags start true, 3 stored, 4 readable and 5 writable; the other ten start false.
    const bool expected = flag == FieldInfo::Stored || flag == FieldInfo::Readable || flag == FieldInfo::Writable;
    EXPECT_EQ(field.flags[flag], expected) << fieldInfoFlagNames()[flag];
  }
  EXPECT_TRUE(field.type.empty());
  EXPECT_EQ(field.visibility, 0);

  ConstructorOverload constructor;
  FunctionOverload function;
  EXPECT_EQ(constructor.overloadIndex, 1u);
  EXPECT_EQ(function.overloadIndex, 1u);
  EXPECT_EQ(constructor.positionalVariadicIndex, -1);
  EXPECT_EQ(function.namedVariadicIndex, -1);
}

// Rebuilds the documented text from the enum count and the name list, so adding, moving or
// renaming a flag fails here until the text is changed too.
TEST(ContextRecords, FieldFlagOrderMatchesTheDocumentedOrder) {
  std::string listed;
  for (std::size_t flag = 0; flag < FieldInfo::FlagCount; ++flag) {
    if (flag != 0) listed += "; ";
    listed += std::to_string(flag) + " " + fieldInfoFlagNames()[flag];
  }
  EXPECT_EQ(listed, DocumentedFieldFlags);
  EXPECT_EQ(static_cast<std::size_t>(FieldInfo::Override), 12u);
}

TEST(ContextRecords, CopiesObserveTheDeclaringScopeWeakly) {
  MethodOverload record;
  {
    // This is the sole owner of the scope, so the scope dies at the closing brace while the record
    // lives on. A strong pointer in the record would keep it alive.
    auto scope = newRoot();
    record.declaringScope = scope;
    record.defaultValues = {{testing::literalToken("1")}};
  }
  MethodOverload copy = record;
  EXPECT_TRUE(record.declaringScope.expired());
  EXPECT_TRUE(copy.declaringScope.expired());
  // Copying a record copies the token pointers, not the tokens, so both records refer to the same
  // token object.
  EXPECT_EQ(copy.defaultValues[0][0].get(), record.defaultValues[0][0].get());
}

// A run does not count when it is empty or is exactly one null keyword. Two null keywords count,
// and so does a literal whose text is null, because the token type is checked too.
TEST(ContextRecords, CountingDefaults) {
  struct Case {
    TokenRun run;
    bool counts;
  };
  const Case cases[] = {
      {{}, false},
      {{testing::keywordToken("null")}, false},
      {{testing::literalToken("null")}, true},  // not the keyword
      {{testing::keywordToken("true")}, true},
      {{testing::keywordToken("null"), testing::keywordToken("null")}, true},
      {{testing::literalToken("0")}, true},
  };
  for (const Case &c : cases) EXPECT_EQ(isCountingDefault(c.run), c.counts);
  DefaultValueRuns runs;
  for (const Case &c : cases) runs.push_back(c.run);
  // Six runs less the empty one and the lone null keyword leave four.
  EXPECT_EQ(countingDefaultCount(runs), 4u);
}

}  // namespace
}  // namespace zolv::compiler
