// Member records along the hierarchy: field records specialised for generic
// arguments, nearest method overloads, generic method declarations, implementors.
#include "compiler/context/Context.h"
#include "tests/unit/compiler/context/ClassLoaderDouble.h"
#include "tests/unit/compiler/context/ClassLoadingDouble.h"
#include "tests/unit/compiler/context/ContextTestAccess.h"

#include <gtest/gtest.h>

namespace zolv::compiler {
namespace {

using Access = ContextTestAccess;
using testing::newRoot;

// A small hierarchy for lookups: Derived extends Base, Base implements Named, and Box is generic
// in T. Members sit on different levels, so a test can tell an inherited answer from a direct one.
class MemberRecords : public ::testing::Test {
protected:
  void SetUp() override {
    testing::resetClassLoaderDouble();
    // With no loadable classes, the answers have to come from what is declared below.
    testing::setLoadableClasses({});
    root->declareClass("Box", "", false, false, false);
    Access::setClassGenericParameters(*root, "Box", {"T"});
    root->declareField("Box", "value", "T", false, false, VisibilityPublic, false);
    root->declareInterface("Named");
    root->declareField("Named", "name", "String", false, false, VisibilityPublic, false);
    root->declareClass("Base", "", false, false, false);
    root->declareImplementedInterfaces("Base", "Named");
    root->declareClass("Derived", "Base", false, false, false);
    root->declareInterface("Loop");
    // The interface extends itself, so a walk that did not remember visited types would never end
    // on it.
    root->declareImplementedInterfaces("Loop", "Loop");
    testing::declareSimpleMethod(*root, "Base", "area", {"Int"}, "Double");
  }
  std::shared_ptr<Context> root = newRoot();
};

TEST_F(MemberRecords, FieldRecords) {
  struct Case {
    const char *type;
    const char *member;
    const char *fieldType;
    const char *owner;
  };
  // The owner is reported without type arguments. Box<String> replaces T with String in the field
  // type, while plain Box has no argument to put in and keeps T.
  const Case cases[] = {
      {"Box<String>", "value", "String", "Box"},
      {"Box", "value", "T", "Box"},
      {"Derived", "name", "String", "Named"},  // on an interface of the superclass
      {"Derived", "missing", "", ""},
      {"Loop", "missing", "", ""},              // a cycle answers absent
  };
  for (const Case &c : cases) {
    EXPECT_EQ(root->findField(c.type, c.member).type, c.fieldType) << c.type << "." << c.member;
    EXPECT_EQ(root->fieldOwner(c.type, c.member), c.owner) << c.type << "." << c.member;
  }
}

TEST_F(MemberRecords, NearestMethodOverload) {
  EXPECT_EQ(root->nearestMethodOverload("Derived", "area").returnType, "Double");
  // A lookup that finds nothing still returns a record, so callers must recognise absence by its
  // content; the overload index alone, 1 here, does not show it.
  const MethodOverload absent = root->nearestMethodOverload("Derived", "missing");
  EXPECT_EQ(absent.returnType, "");
  EXPECT_EQ(absent.overloadIndex, 1u);
  EXPECT_EQ(root->nearestMethodOverload("Loop", "missing").returnType, "");
}

TEST_F(MemberRecords, GenericMethodDeclarationsAndImplementors) {
  root->declareGenericMethod("Base", "map", "/src/Base.zv", 3, {GenericParameterEntry{"R", "", "", false}}, {"f"},
                             {"(T) -> R"}, {{}}, "R", false, false, false, -1, VisibilityPublic, {}, false, -1, {});
  // The method is declared on Base and found from Derived.
  EXPECT_EQ(root->genericMethodDeclarationsNamed("Derived", "map").size(), 1u);
  EXPECT_TRUE(root->genericMethodDeclarationsNamed("Derived", "other").empty());
  EXPECT_EQ(root->genericMethodDeclarationsOf("Derived").size(), 1u);
  EXPECT_TRUE(root->hasGenericMethod("Derived", "map"));
  // Lookup goes up the hierarchy, not down: Named does not gain the methods of a class that
  // implements it.
  EXPECT_FALSE(root->hasGenericMethod("Named", "map"));
  const StringList implementors = root->implementorsOf("Named");
  // Searched with find because the order of the result is left open. Derived counts although it
  // implements Named only through Base; the interface itself does not.
  EXPECT_NE(std::find(implementors.begin(), implementors.end(), "Base"), implementors.end());
  EXPECT_NE(std::find(implementors.begin(), implementors.end(), "Derived"), implementors.end());
  EXPECT_EQ(std::find(implementors.begin(), implementors.end(), "Named"), implementors.end());
}

}  // namespace
}  // namespace zolv::compiler
