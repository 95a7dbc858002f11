// Member accessibility by visibility code, accessing class, package and receiver.
#include "compiler/context/Context.h"
#include "tests/unit/compiler/context/ClassLoaderDouble.h"
#include "tests/unit/compiler/context/ClassLoadingDouble.h"
#include "tests/unit/compiler/context/ContextTestAccess.h"

#include <gtest/gtest.h>

namespace zolv::compiler {
namespace {

using testing::childOf;
using testing::newRoot;

// Checks member access decisions with a table of scopes, owners, visibility codes and receivers.
// One root holds package app with Base, its subclass Derived and the unrelated Other, and child
// scopes set the class from which access is made. The loader double is state shared between tests,
// so it is reset before the root is built. After the table, the same rules are asked through a
// field record.
TEST(Accessibility, Table) {
  testing::resetClassLoaderDouble();
  testing::setLoadableClasses({});
  auto root = newRoot();
  root->setPackageName("app");
  root->declareClass("Base", "", false, false, false);
  root->declareClass("Derived", "Base", false, false, false);
  root->declareClass("Other", "", false, false, false);

  auto inDerived = childOf(root);
  inDerived->setCurrentClassName("Derived");
  auto inBase = childOf(root);
  inBase->setCurrentClassName("Base");
  // Two scopes below inBase with no class set on them, so the accessing class must be found
  // through the enclosing scopes.
  auto nestedInBase = childOf(childOf(inBase));
  auto inOther = childOf(root);
  inOther->setCurrentClassName("Other");
  auto outside = childOf(root);  // code outside any class, package app
  auto qualifiedBase = childOf(root);
  // The current class carries its package here while the owner in the table is plain "Base"; the
  // two must still match.
  qualifiedBase->setCurrentClassName("app.Base");

  struct Case {
    const char *label;
    std::shared_ptr<Context> scope;
    const char *owner;
    std::int32_t visibility;
    const char *receiver;
    bool skipReceiver;
    bool expected;
  };
  // Within Derived, a protected member of Base is reachable through a receiver typed Derived but
  // not through one typed Base. An empty receiver or skipReceiver drops that condition. Other has
  // no such access, since it does not descend from Base.
  const Case cases[] = {
      {"public", inOther, "Base", VisibilityPublic, "", false, true},
      {"unknown code", inOther, "Base", 5, "", false, true},
      {"package, same", outside, "app.Util", VisibilityPackage, "", false, true},
      {"package, other", outside, "lib.Util", VisibilityPackage, "", false, false},
      {"private, own class", inBase, "Base", VisibilityPrivate, "", false, true},
      {"private, nested scope", nestedInBase, "Base", VisibilityPrivate, "", false, true},
      {"private, other class", inDerived, "Base", VisibilityPrivate, "", false, false},
      {"private, outside", outside, "Base", VisibilityPrivate, "", false, false},
      {"protected, receiver Derived", inDerived, "Base", VisibilityProtected, "Derived", false, true},
      {"protected, receiver Base", inDerived, "Base", VisibilityProtected, "Base", false, false},
      {"protected, static member", inDerived, "Base", VisibilityProtected, "Base", true, true},
      {"protected, no receiver", inDerived, "Base", VisibilityProtected, "", false, true},
      {"protected, unrelated", inOther, "Base", VisibilityProtected, "", false, false},
      {"protected, outside", outside, "Base", VisibilityProtected, "", false, false},
      {"private, qualified current", qualifiedBase, "Base", VisibilityPrivate, "", false, true},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.scope->isAccessible(c.owner, c.visibility, c.receiver, c.skipReceiver), c.expected) << c.label;

  FieldInfo field;
  field.visibility = VisibilityProtected;
  // Without a receiver this matches the "no receiver" row; the next call names Base and is
  // refused.
  EXPECT_TRUE(inDerived->isMemberAccessible("Base", field));
  EXPECT_FALSE(inDerived->isMemberAccessibleWithReceiver("Base", field, "Base"));
  // Only the flag changes, yet the refused query now succeeds: a static member is not bound by its
  // receiver's type.
  field.setFlag(FieldInfo::Static, true);
  EXPECT_TRUE(inDerived->isMemberAccessibleWithReceiver("Base", field, "Base"));
  EXPECT_FALSE(inOther->isAccessibleFrom("Base", VisibilityProtected));
}

}  // namespace
}  // namespace zolv::compiler
