// Canonical type spelling and the Context-aware spelling operations:
// symbol prefixes, open generic types and concrete instance names.
#include "compiler/context/TypeSpelling.h"

#include "tests/unit/compiler/context/ClassLoaderDouble.h"
#include "tests/unit/compiler/context/ClassLoadingDouble.h"
#include "tests/unit/compiler/context/ContextTestAccess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zolv::compiler {
namespace {

using testing::childOf;
using testing::newRoot;

class TypeNameSpelling : public ::testing::Test {
protected:
  void SetUp() override {
    testing::resetClassLoaderDouble();
    testing::setLoadableClasses({});
  }
  void TearDown() override {
    testing::resetClassLoaderDouble();
    testing::setLoadableClasses({});
  }
};

TEST_F(TypeNameSpelling, CanonicalSpellingOfSourceTypes) {
  struct Case {
    std::string name;
    std::string expected;
  };
  const Case cases[] = {
      {"(Int,String)->Boolean", "(zolv.Int, zolv.String) -> zolv.Bool"},
      {"Map<String,List<Int>>[]", "Map<zolv.String, List<zolv.Int>>[]"},
      {"zolv.collections.Array<Int>", "zolv.collections.Array<zolv.Int>"},  // source level stays generic
      {"List<Int>.Tail", "List<zolv.Int>"},                                   // text after the last '>' is dropped
      {"List<Int>[][]", "List<zolv.Int>[][]"},
      {"Int[]", "zolv.Int[]"},
      {"Bool", "Bool"},
      {"Widget", "Widget"},
      {"A>B<C", "A>B<C"},
      {"List<(Int)->Boolean>", "List<(zolv.Int) -> zolv.Bool>"},
      {"(List<Int>) -> (Char) -> Void", "(List<zolv.Int>) -> (zolv.Char) -> zolv.Void"},
      {"Pair< Int ,  >", "Pair<zolv.Int>"},
      {"", ""},
  };
  for (const Case &c : cases) EXPECT_EQ(canonicalTypeSpelling(c.name), c.expected) << c.name;
}

TEST_F(TypeNameSpelling, CanonicalSpellingOfGeneratedInstances) {
  testing::ClassLoaderDouble loader;
  loader.instanceBases = {{"Array__T_Int__1", "zolv.collections.Array"},
                          {"Map__T_String_Boolean__2", "zolv.collections.Map"},
                          {"Box__T_Array__T_Int__1__3", "app.Box"},
                          {"Raw__T___4", "app.Raw"},
                          {"Pair__T_Int_Int__5", "zolv.collections.Array"}};
  loader.instanceArguments = {{"Array__T_Int__1", {"Int"}},
                              {"Map__T_String_Boolean__2", {"String", "Boolean"}},
                              {"Box__T_Array__T_Int__1__3", {"Array__T_Int__1"}},
                              {"Raw__T___4", {}},
                              {"Pair__T_Int_Int__5", {"Int", "Int"}}};
  testing::setClassLoaderDouble(loader);
  struct Case {
    std::string name;
    std::string expected;
  };
  const Case cases[] = {
      {"Array__T_Int__1", "zolv.Int[]"},  // a generated array instance is spelled as an array
      {"Array__T_Int__1[][]", "zolv.Int[][][]"},
      {"Map__T_String_Boolean__2", "zolv.collections.Map<zolv.String, zolv.Bool>"},
      {"Box__T_Array__T_Int__1__3", "app.Box<zolv.Int[]>"},
      {"Raw__T___4", "Raw__T___4"},                                     // no arguments: as written
      {"Pair__T_Int_Int__5", "zolv.collections.Array<zolv.Int, zolv.Int>"},  // two arguments stay generic
      {"(Array__T_Int__1) -> Void", "(zolv.Int[]) -> zolv.Void"},
  };
  for (const Case &c : cases) EXPECT_EQ(canonicalTypeSpelling(c.name), c.expected) << c.name;
}

TEST_F(TypeNameSpelling, ClassSymbolPrefix) {
  auto root = newRoot();
  root->setRegisteredPackageOfType("geo.shapes.Point", "geo.shapes");
  root->setRegisteredPackageOfType("p.Outer.Inner", "p");
  root->setRegisteredPackageOfType("app.Outer$Inner", "app");
  root->setRegisteredPackageOfType("Node", "app");
  auto scope = childOf(root);
  scope->setPackageName("cur");
  struct Case {
    std::shared_ptr<Context> context;
    std::string name;
    std::string expected;
  };
  const Case cases[] = {
      {root, "Widget", ""},                       // no package, no dots
      {nullptr, "Widget", ""},
      {root, "geo.shapes.Point", "geo_shapes_"},
      {root, "p.Outer.Inner", "p_Outer_"},
      {root, "p.Outer.Inner<Int>", "p_Outer_"},
      {root, "app.Outer$Inner", "app_"},          // '$' adds nothing beyond the package
      {root, "Node", "app_"},
      {root, "Int", "zolv_"},
      {nullptr, "geo.shapes.Point", "geo_shapes_"},  // without a Context only the dots count
      {scope, "Widget", ""},                      // an undotted name has no fallback
      {scope, "Box<a.B>", "cur_"},                // the current package as the last resort
      {scope, "Outer$Box<a.B>", ""},              // not for a qualifier with '$'
  };
  for (const Case &c : cases) EXPECT_EQ(classSymbolPrefix(c.context, c.name), c.expected) << c.name;
  EXPECT_EQ("__zolv_ctor_" + classSymbolPrefix(root, "geo.shapes.Point") + simpleTypeName("geo.shapes.Point"),
            "__zolv_ctor_geo_shapes_Point");
}

TEST_F(TypeNameSpelling, OpenGenericArguments) {
  auto root = newRoot();
  auto method = childOf(root);
  method->addGenericTypeParameter("T");
  auto body = childOf(method);
  struct Case {
    std::shared_ptr<Context> context;
    std::string name;
    bool open;
  };
  const Case cases[] = {
      {body, "List<Map<String, T>>", true},  // a parameter of an ancestor scope
      {body, "Map<T, Int>[]", true},
      {body, "List<Map<String, Int>>", false},
      {body, "T", false},                   // no argument list
      {body, "List", false},
      {body, "List<TT>", false},
      {body, "A>T<", false},
      {root, "List<T>", false},             // not visible at the root
      {nullptr, "List<T>", false},
  };
  for (const Case &c : cases) EXPECT_EQ(hasOpenGenericArguments(c.name, c.context), c.open) << c.name;
}

TEST_F(TypeNameSpelling, ConcreteInstanceThroughTheClassLoader) {
  auto root = newRoot();
  root->declareTypeName("app.Box__T_Long__2");
  testing::ClassLoaderDouble loader;
  loader.resolve = {{"Box", "app.Box"}, {"Same", "app.Same"}, {"Empty", ""}, {"Throws<X>", ""}};
  loader.instantiate = {{"app.Box<Int>", "app.Box__T_Int__1"},
                        {"app.Box<Long>", "app.Box__T_Long__2"},
                        {"app.Box<Char>", "app.Box__T_Char__3"},
                        {"app.Box<Map<K, V>, Int>", "app.Box__T_Map__4"},
                        {"app.Same<Int>", "app.Same<Int>"},
                        {"Empty<Int>", "Empty__T_Int__5"},
                        {"Throws<Int>", ""}};
  testing::setClassLoaderDouble(loader);
  testing::setLoadableClasses({"app.Box__T_Int__1", "app.Box__T_Map__4", "Empty__T_Int__5"});
  const TokenPtr token = testing::keywordToken("Box");
  struct Case {
    std::string base;
    std::vector<std::string> arguments;
    std::shared_ptr<Context> context;
    std::string expected;
  };
  const Case cases[] = {
      {"Box", {"Int"}, root, "app.Box__T_Int__1"},           // loads
      {"Box", {"Long"}, root, ""},                           // loading throws: empty, although known
      {"Box", {"Char"}, root, ""},                           // neither loads nor is known
      {"Box", {"Map<K, V>", "Int"}, root, "app.Box__T_Map__4"},  // arguments joined as written
      {"Same", {"Int"}, root, ""},                           // no instance was made
      {"Empty", {"Int"}, root, "Empty__T_Int__5"},           // an empty resolution keeps the base
      {"Throws<X>", {"Int"}, root, ""},                      // instantiation answers nothing
      {"Unresolvable", {"Int"}, root, ""},                   // the class loader throws
      {"", {"Int"}, root, ""},
      {"Box", {}, root, ""},
      {"Box", {"Int"}, nullptr, ""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(resolveTypeNameThroughClassLoader(c.base, c.arguments, c.context, token), c.expected) << c.base;
  }
}

}  // namespace
}  // namespace zolv::compiler
