// Type equivalence over a Context: overload equivalence, structural
// equivalence, qualification through the class loader and access identity.
#include "compiler/context/TypeEquivalence.h"

#include "tests/unit/compiler/context/ClassLoaderDouble.h"
#include "tests/unit/compiler/context/ContextTestAccess.h"

#include <gtest/gtest.h>

#include <string>

namespace zolv::compiler {
namespace {

using testing::newRoot;

class TypeNameEquivalence : public ::testing::Test {
protected:
  void SetUp() override {
    testing::resetClassLoaderDouble();
    root = newRoot();
    root->setRegisteredPackageOfType("Node", "app");
    root->setRegisteredPackageOfType("Foo", "a");
  }
  void TearDown() override { testing::resetClassLoaderDouble(); }

  std::shared_ptr<Context> root;
};

struct PairCase {
  std::string a;
  std::string b;
  bool expected;
};

TEST_F(TypeNameEquivalence, StructuralEquivalence) {
  const PairCase cases[] = {
      {"List", "List<Object>", true},  // a raw type equals its instance over Object
      {"List<Object, zolv.Object>", "List", true},
      {"List", "List<String>", false},
      {"Map<String, List<Int>>", "Map<zolv.String, List<zolv.Int>>", true},
      {"Map<String, Int>", "Map<String, Int, Int>", false},
      {"Map<String, Int>", "HashMap<String, Int>", false},
      {"Int[]", "zolv.Int[]", true},
      {"Int[]", "Int", false},
      {"Int[][]", "Int[]", false},
      {"Array<Int>", "Int[]", true},  // the array class is spelled as an array
      {"zolv.collections.Array<Int>", "Int[]", true},
      {"Node", "app.Node", true},
      {"Node", "other.Node", true},  // an unqualified side compares by simple name
      {"a.Node", "b.Node", false},
      {"Int", "Long", false},
      {"", "", true},
  };
  for (const PairCase &c : cases) {
    EXPECT_EQ(typeNamesEquivalent(root.get(), c.a, c.b), c.expected) << c.a << " / " << c.b;
    EXPECT_EQ(typeNamesEquivalent(root.get(), c.b, c.a), c.expected) << c.b << " / " << c.a;
  }
}

TEST_F(TypeNameEquivalence, EquivalenceForOverload) {
  const PairCase cases[] = {
      {"Foo", "a.b.Foo", true},  // one side unqualified, same simple name
      {"Foo", "a.Foo", true},    // equal qualified bases
      {"a.Foo", "b.Foo", false},
      {"Node", "Node", true},
      {"Node", "Nodes", false},
      {"List<Int>", "List<zolv.Int>", true},  // generic types compare structurally
      {"Int[]", "Int", false},
      {"[]", "[]", true},
  };
  for (const PairCase &c : cases) {
    EXPECT_EQ(typesEquivalentForOverload(root.get(), c.a, c.b), c.expected) << c.a << " / " << c.b;
    EXPECT_EQ(typesEquivalentForOverload(root.get(), c.b, c.a), c.expected) << c.b << " / " << c.a;
  }
}

TEST_F(TypeNameEquivalence, QualificationThroughTheLoader) {
  testing::ClassLoaderDouble loader;
  loader.instantiate = {{"List<Int>", "zolv.collections.List__T_Int__1"}, {"Alias", "Node"}, {"Empty", ""}};
  testing::setClassLoaderDouble(loader);
  struct Case {
    const Context *context;
    std::string name;
    std::string expected;
  };
  const Case cases[] = {
      {root.get(), "List<Int>", "zolv.collections.List__T_Int__1"},
      {root.get(), "Alias", "app.Node"},  // undotted answers take their package
      {root.get(), "Node", "app.Node"},   // a failing class loader keeps the name
      {root.get(), "Empty", "Empty"},     // so does an empty answer
      {root.get(), "Unknown", "Unknown"},
      {root.get(), "x.Unknown", "x.Unknown"},
      {root.get(), "", ""},
      {nullptr, "Node", ""},
  };
  for (const Case &c : cases) EXPECT_EQ(qualifiedTypeNameThroughLoader(c.context, c.name), c.expected) << c.name;
}

TEST_F(TypeNameEquivalence, SameClassForAccess) {
  testing::ClassLoaderDouble loader;
  loader.instanceBases = {{"Box__T_Int__1", "app.Box"}};
  testing::setClassLoaderDouble(loader);
  const PairCase cases[] = {
      {"Node", "app.Node", true},
      {"Node[]", "app.Node<T>", true},
      {"Box__T_Int__1", "app.Box", true},  // a generated instance by its generic class
      {"Unknown", "x.Unknown", true},      // an unqualified side compares by simple name
      {"a.Node", "b.Node", false},
      {"Node", "Other", false},
  };
  for (const PairCase &c : cases) {
    EXPECT_EQ(sameClassForAccess(root.get(), c.a, c.b), c.expected) << c.a << " / " << c.b;
    EXPECT_EQ(sameClassForAccess(root.get(), c.b, c.a), c.expected) << c.b << " / " << c.a;
  }
}

}  // namespace
}  // namespace zolv::compiler
