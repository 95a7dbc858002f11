// The simple-name and suffix indexes of the root tables answer as a full scan
// of their tables would, after registration, copies, replay and pruning.
#include "tests/unit/compiler/context/ClassLoaderDouble.h"
#include "tests/unit/compiler/context/ContextTestAccess.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace zolv::compiler {
namespace {

using Access = ContextTestAccess;
using testing::childOf;
using testing::newRoot;
using KeySet = std::set<std::string>;

// Names that clash by simple name and by suffix ('.', '_', '$').
void declareSample(Context &c) {
  c.setRegisteredPackageOfType("app.Item", "app");
  c.declareClass("app.Item", "app.Base", false, false, false);
  c.declareClass("lib.Item", "", false, false, false);
  c.declareClass("Shop_Item", "app.Item", false, false, false);
  c.declareClass("app.Base", "", false, false, false);
  c.declareImplementedInterfaces("app.Item", "app.Sized");
  c.declareImplementedInterfaces("lib.Item", "lib.Sized");
  c.declareImplementedInterfaces("Order$Line", "app.Sized");
  c.declareTypeName("Order$Line");
  c.declareTypeName("Solo_Kind");
}

// The probe names: every grouping name of the sample and some absent ones.
const StringList &probes() {
  static const StringList names = {"Item", "Base", "Shop_Item", "Line", "Order$Line", "Kind", "Solo_Kind",
                                   "Sized", "Int", "String", "Absent", "app.Item", "", "lib"};
  return names;
}

KeySet asKeySet(const TypeNameIndex::KeySet *keys) {
  KeySet copy;
  if (keys != nullptr)
    for (const std::string_view key : *keys) copy.emplace(key);
  return copy;
}

template <class Table>
KeySet scanBySimpleName(const Table &table, std::string_view name) {
  KeySet keys;
  for (const auto &entry : table)
    if (simpleTypeNameView(entry.first) == name) keys.insert(entry.first);
  return keys;
}

KeySet scanBySuffix(const NameSet &known, std::string_view name) {
  KeySet keys;
  for (const std::string &entry : known)
    if (endsWithSimpleNameSuffix(entry, name)) keys.insert(entry);
  return keys;
}

void expectIndexesMatchScans(const Context &root, const std::string &label) {
  for (const std::string &name : probes()) {
    SCOPED_TRACE(label + " / " + name);
    // The unique-suffix rule asks only by names without '.'.
    if (name.find('.') == std::string::npos) {
      EXPECT_EQ(asKeySet(Access::knownTypeSuffixIndex(root).keysUnder(name)),
                scanBySuffix(Access::knownTypes(root), name));
    }
    EXPECT_EQ(asKeySet(Access::superclassIndex(root).keysUnder(name)),
              scanBySimpleName(Access::superclasses(root), name));
    EXPECT_EQ(asKeySet(Access::interfaceListIndex(root).keysUnder(name)),
              scanBySimpleName(Access::interfaceLists(root), name));
    if (name.find('.') == std::string::npos) {
      EXPECT_EQ(root.resolveSimpleTypeName(name), uniqueKnownTypeForSimpleName(Access::knownTypes(root), name));
    }
  }
}

class TypeNameIndexes : public ::testing::Test {
protected:
  void SetUp() override { testing::resetClassLoaderDouble(); }
  void TearDown() override { testing::resetClassLoaderDouble(); }
};

TEST_F(TypeNameIndexes, AnswerAsAFullScanAfterEveryTableWrite) {
  struct Case {
    const char *label;
    // Builds a root from the sample; the root whose indexes are checked.
    std::function<std::shared_ptr<Context>()> build;
  };
  const Case cases[] = {
      {"registered", [] {
         auto root = newRoot();
         declareSample(*root);
         return root;
       }},
      {"snapshot, then changed", [] {
         auto root = newRoot();
         declareSample(*root);
         std::shared_ptr<Context> copy;
         childOf(root)->snapshotInto(copy);
         std::shared_ptr<Context> copiedRoot = copy->parent();
         copiedRoot->declareClass("x.Line", "", false, false, false);
         expectIndexesMatchScans(*root, "original after the copy changed");
         return copiedRoot;
       }},
      {"replayed into a root with entries", [] {
         auto source = newRoot();
         declareSample(*source);
         auto target = newRoot();
         target->declareClass("lib.Item", "lib.Other", false, false, false);
         target->declareTypeName("Other_Kind");
         target->importDeclarations(*source);
         return target;
       }},
      {"flattened from a chain", [] {
         auto root = newRoot();
         declareSample(*root);
         auto block = childOf(root);
         block->declareTypeName("Local_Item");
         std::shared_ptr<Context> flat;
         return Context::flattenDeclarations(*block, flat);
       }},
      {"pruned", [] {
         auto root = newRoot();
         declareSample(*root);
         root->retainOnlyTypes({"app.Item", "Shop_Item", "Order$Line"});
         return root;
       }},
      {"pruned of the keys that were indexed first", [] {
         auto root = newRoot();
         declareSample(*root);
         root->retainOnlyTypes({"lib.Item", "Shop_Item", "Solo_Kind"});
         return root;
       }},
      {"pruned to nothing, then registered again", [] {
         auto root = newRoot();
         declareSample(*root);
         root->retainOnlyTypes({});
         root->declareClass("z.Item", "", false, false, false);
         return root;
       }},
  };
  for (const Case &c : cases) expectIndexesMatchScans(*c.build(), c.label);
}

// A name may begin with several imported short names; the one whose
// qualified candidate is known wins, whichever the import table holds first.
TEST_F(TypeNameIndexes, QualifiesThroughEachImportedPrefixOfAName) {
  struct Case {
    const char *name;
    StringList known;
    const char *expected;
  };
  const Case cases[] = {
      {"Json.Reader.Mode", {"lib.Json.Reader.Mode"}, "lib.Json.Reader.Mode"},
      {"Json.Reader.Mode", {"x.Reader.Mode"}, "x.Reader.Mode"},
      {"Json.Reader.Mode", {}, ""},
      {"Json.Writer", {"lib.Json.Writer"}, "lib.Json.Writer"},
      {"Jsonish.Writer", {"lib.Json.Writer", "lib.Jsonish.Writer"}, ""},
  };
  for (const Case &c : cases) {
    auto root = newRoot();
    for (const std::string &name : c.known) root->declareTypeName(name);
    auto file = childOf(root);
    file->setSourcePath("/src/app/Main.zv");
    Context::addFileImport(file.get(), "/src/app/Main.zv", "Json", "lib.Json");
    Context::addFileImport(file.get(), "/src/app/Main.zv", "Json.Reader", "x.Reader");
    EXPECT_EQ(file->qualifyTypeName(c.name), c.expected) << c.name;
  }
}

} // namespace
} // namespace zolv::compiler
