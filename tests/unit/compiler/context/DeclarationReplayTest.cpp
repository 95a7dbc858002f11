// Declaration replay: merging a parsed file's declarations into a target root.
#include "compiler/codegen/statements/ClassNode.h"
#include "compiler/context/ContextMutationBatch.h"
#include "tests/unit/compiler/context/ClassLoaderDouble.h"
#include "tests/unit/compiler/context/ContextTestAccess.h"

#include <gtest/gtest.h>

namespace zolv::compiler {
namespace {

using Access = ContextTestAccess;
using testing::childOf;
using testing::declareSimpleConstructor;
using testing::declareSimpleFunction;
using testing::declareSimpleMethod;
using testing::newRoot;

// Each test gets two fresh roots: source, which SetUp fills with many kinds of declaration around
// lib.Box, and target, which starts without them. The tests import source into target and read
// target's tables through ContextTestAccess. A declaration added to SetUp also takes part in the
// repeated-import, merge and batch tests, so their expectations must still hold with it.
class DeclarationReplay : public ::testing::Test {
protected:
  // The class loader double is state outside the two contexts, so it is reset after the test as
  // well as before it. Tables left behind could otherwise answer lookups in a later test of the
  // same process.
  void TearDown() override { testing::resetClassLoaderDouble(); }
  void SetUp() override {
    testing::resetClassLoaderDouble();
    source->setRegisteredPackageOfType("lib.Box", "lib");
    source->declareClass("lib.Box", "lib.Base", false, false, false);
    source->declareInterface("lib.Sized");
    // Two calls for one class add up instead of replacing each other: after the import the list
    // must be lib.B, lib.C, in this order.
    source->declareImplementedInterfaces("lib.Box", "lib.B");
    source->declareImplementedInterfaces("lib.Box", "lib.C");
    source->declareAnnotationType("lib.Marker", {"TYPE"});
    source->registerDeclaredClass("lib.Box");
    declareSimpleMethod(*source, "lib.Box", "get", {}, "Int");
    declareSimpleMethod(*source, "lib.Box", "put", {"Int"}, "Void", false, {"value"});
    declareSimpleConstructor(*source, "lib.Box", {"Int"}, {"value"});
    source->declareField("lib.Box", "value", "Int", false, false, VisibilityPrivate, false);
    // The property is auto typed and public here. The merge test declares the same property in the
    // target beforehand as a private Long, so the two records disagree on purpose.
    source->declareProperty("lib.Box", "size", AutoTypedMarker, false, true, true, false, true, false,
                            VisibilityPublic, false, false, false, false, false);
    declareSimpleFunction(*source, "boxOf", {"Int"}, "lib.Box");
    source->declareFunctionInfo("boxOf", "/lib/Box.zv", 4, {"v"}, {"Int"}, {}, false, -1, {}, false, -1, {});
    source->setMemberAnnotationMapping("lib.Box", "value", "Int");
    source->setEntityIdClass("lib.Box", "lib.BoxKey");
    Context::addFileImport(source.get(), "/lib/Box.zv", "Base", "lib.Base");
    ContextTestAccess::setClassGenericParameters(*source, "lib.Box", {"T"});
    ContextTestAccess::setSupertypeText(*source, "lib.Box", "Base");
    ContextTestAccess::setSupertypeText(*source, "lib.Empty", "");
    source->registerClassNode(std::make_shared<ClassNode>(
        "Box", "Box", "lib", "lib.Base", StringList{}, std::vector<GenericTypeParam>{}, false, false, false, false,
        StringList{}, std::vector<std::shared_ptr<AnnotationNode>>{}, nullptr, nullptr),
        "Box");
  }

  std::shared_ptr<Context> source = newRoot();
  std::shared_ptr<Context> target = newRoot();
};

TEST_F(DeclarationReplay, CopiesWhatTheTargetLacks) {
  // The import starts from a child scope, yet the assertions read the root: the declarations must
  // land in the root's tables, while the child's own list of class nodes stays empty.
  auto scope = childOf(target);
  scope->importDeclarations(*source);
  const Context &t = *target;
  EXPECT_EQ(t.packageOfType("lib.Box"), "lib");
  EXPECT_TRUE(Access::knownTypes(t).count("lib.Box"));
  EXPECT_EQ(Access::superclasses(t).at("lib.Box"), "lib.Base");
  EXPECT_EQ(Access::interfaceLists(t).at("lib.Box"), (StringList{"lib.B", "lib.C"}));
  EXPECT_TRUE(Access::interfaces(t).count("lib.Sized"));
  EXPECT_TRUE(Access::annotationTypes(t).count("lib.Marker"));
  EXPECT_EQ(t.annotationTargets("lib.Marker"), StringList{"TYPE"});
  EXPECT_TRUE(t.isDeclaredClass("lib.Box"));
  EXPECT_EQ(Access::methods(t).at("lib.Box.put")[0].parameterNames, StringList{"value"});
  EXPECT_EQ(Access::primaryMethods(t).count("lib.Box.get"), 1u);
  EXPECT_EQ(t.constructorOverloads("lib.Box").size(), 1u);
  EXPECT_EQ(Access::members(t).at("lib.Box.value").visibility, VisibilityPrivate);
  EXPECT_TRUE(t.isFunction("boxOf"));
  EXPECT_EQ(Access::primaryReturnTypes(t).at("boxOf"), "lib.Box");
  EXPECT_EQ(t.findFunctionInfo("boxOf")->line, 4);
  std::string identity;
  // The answer comes in two parts, 1 as the return value and the type through the out parameter,
  // so both are checked.
  EXPECT_EQ(t.entityIdentityType("lib.Box", identity), 1);
  EXPECT_EQ(identity, "lib.BoxKey");
  EXPECT_EQ(Access::fileImports(t).at("/lib/Box.zv").at("Base"), "lib.Base");
  EXPECT_EQ(Access::classGenericParameters(t).at("lib.Box"), StringList{"T"});
  EXPECT_EQ(Access::supertypeTexts(t).at("lib.Box"), "Base");
  ASSERT_EQ(t.classNodes().size(), 1u);
  EXPECT_TRUE(scope->classNodes().empty());
  // The source is not changed.
  EXPECT_FALSE(Access::knownTypes(*source).count("Later"));
}

// The target's own class Logger of no package beside a source's lib.Logger,
// recorded under both spellings as a parsed file records it: the source's
// class and its members arrive under the qualified name only, the target's
// own records stay as they were.
TEST_F(DeclarationReplay, AClassOfAPackageLeavesTheSimpleNameOfAClassOfNone) {
  auto library = newRoot();
  // The package is recorded for both spellings, but the class, field, method and constructor below
  // are declared with the simple one. The target must therefore end up with keys moved to the
  // qualified name, for example Logger.level as lib.Logger.level.
  library->setRegisteredPackageOfType("Logger", "lib");
  library->setRegisteredPackageOfType("lib.Logger", "lib");
  // The second flag is true here and false for the target's own Logger. That difference lets the
  // finalClasses assertions tell which of the two records sits under which name.
  library->declareClass("Logger", "Object", false, true, false);
  library->declareField("Logger", "level", "Int", true, false, VisibilityPublic, false);
  declareSimpleMethod(*library, "Logger", "warning", {"String"}, "Void", true);
  declareSimpleConstructor(*library, "Logger", {}, {});
  target->setRegisteredPackageOfType("Logger", "");
  target->declareClass("Logger", "Object", false, false, false);
  target->declareField("Logger", "count", "Int", true, false, VisibilityPublic, false);
  target->importDeclarations(*library);

  const Context &t = *target;
  EXPECT_EQ(t.packageOfType("Logger"), "");
  EXPECT_EQ(t.packageOfType("lib.Logger"), "lib");
  EXPECT_FALSE(Access::finalClasses(t).count("Logger"));
  EXPECT_TRUE(Access::finalClasses(t).count("lib.Logger"));
  // The two classes have differently named fields, so a mix-up would show: count must stay under
  // Logger, and level must appear under lib.Logger alone.
  EXPECT_TRUE(Access::members(t).count("Logger.count"));
  EXPECT_FALSE(Access::members(t).count("Logger.level"));
  EXPECT_TRUE(Access::members(t).count("lib.Logger.level"));
  EXPECT_FALSE(Access::methods(t).count("Logger.warning"));
  EXPECT_TRUE(Access::methods(t).count("lib.Logger.warning"));
  EXPECT_FALSE(Access::constructors(t).count("Logger"));
  EXPECT_EQ(Access::constructors(t).at("lib.Logger").size(), 1u);
  // Without a class of no package of that name the source arrives as it is.
  auto plain = newRoot();
  // The same library goes into a root that has no Logger of its own, so nothing has to give way
  // and Logger.level keeps its key. The renaming thus depends on what the target holds, not on the
  // source alone.
  plain->importDeclarations(*library);
  EXPECT_EQ(plain->packageOfType("Logger"), "lib");
  EXPECT_TRUE(Access::members(*plain).count("Logger.level"));
}

TEST_F(DeclarationReplay, ImportingTwiceChangesNothingMore) {
  target->importDeclarations(*source);
  // The dump after the first import is the reference. A second import that appended an overload or
  // an interface again would change the text.
  const std::string once = Access::dumpTables(*target);
  target->importDeclarations(*source);
  EXPECT_EQ(Access::dumpTables(*target), once);
  // Class nodes are counted apart from the dump: the second import must recognise the node it
  // already holds and not add another.
  EXPECT_EQ(target->classNodes().size(), 1u);
  target->importDeclarations(*target);  // a root into itself: nothing
  EXPECT_EQ(Access::dumpTables(*target), once);
}

TEST_F(DeclarationReplay, ExistingEntriesMergeThroughTheDeclarationRules) {
  // The target already knows some of the same members.
  declareSimpleMethod(*target, "lib.Box", "get", {}, "Unresolved");
  // The source has get() but not get(String). Its get() must merge into the target's first
  // overload, so two overloads remain afterwards, not three.
  declareSimpleMethod(*target, "lib.Box", "get", {"String"}, "Int");
  // For a property known to both sides the target's record wins: type Long and private visibility
  // survive the source's auto typed, public one.
  target->declareProperty("lib.Box", "size", "Long", false, true, true, true, false, false, VisibilityPrivate, false,
                          false, false, false, false);
  // The parameter list equals that of the source's boxOf, so the import updates this overload: its
  // return type goes from Void to lib.Box.
  declareSimpleFunction(*target, "boxOf", {"Int"}, "Void");
  target->declareImplementedInterfaces("lib.Box", "lib.A");
  // lib.B is on both sides. The merged list keeps the target's order, skips the duplicate and
  // appends what is new: A, B plus B, C gives A, B, C.
  target->declareImplementedInterfaces("lib.Box", "lib.B");
  ContextTestAccess::setSupertypeText(*target, "lib.Empty", "Kept");
  target->importDeclarations(*source);

  const auto &gets = Access::methods(*target).at("lib.Box.get");
  ASSERT_EQ(gets.size(), 2u);
  EXPECT_EQ(gets[0].returnType, "Int");  // a resolvable return type replaces an unresolved one
  // The primary record is kept apart from the overload list, so the better return type has to
  // reach both places.
  EXPECT_EQ(Access::primaryMethods(*target).at("lib.Box.get").returnType, "Int");
  const FieldInfo &size = Access::members(*target).at("lib.Box.size");
  EXPECT_EQ(size.type, "Long");
  EXPECT_EQ(size.visibility, VisibilityPrivate);
  EXPECT_TRUE(size.flag(FieldInfo::Readonly));
  EXPECT_EQ(Access::functions(*target).at("boxOf")[0].returnType, "lib.Box");
  EXPECT_EQ(Access::interfaceLists(*target).at("lib.Box"), (StringList{"lib.A", "lib.B", "lib.C"}));
  EXPECT_EQ(Access::supertypeTexts(*target).at("lib.Empty"), "Kept");
}

TEST_F(DeclarationReplay, NewMethodKeyTakesTheFirstOverloadAsPrimary) {
  auto other = newRoot();
  // The order of these two declarations decides the result: with no primary record to copy, the
  // import takes the overload at the front of the list, run(Int), and not run(Long).
  declareSimpleMethod(*other, "lib.Q", "run", {"Int"});
  declareSimpleMethod(*other, "lib.Q", "run", {"Long"});
  // A source without a primary record for the key.
  ContextTestAccess::erasePrimaryMethod(*other, "lib.Q.run");
  target->importDeclarations(*other);
  EXPECT_EQ(Access::primaryMethods(*target).at("lib.Q.run").parameterTypes, StringList{"Int"});
}

TEST_F(DeclarationReplay, RunsAsOneBatch) {
  testing::ThreadCacheClearCounter clears;
  // Read directly before the import, because the declarations made in a root can move the counter
  // too.
  const std::uint64_t before = Access::revisionCounter(*target);
  target->importDeclarations(*source);
  EXPECT_EQ(Access::batchDepth(*target), 0u);
  // The source holds well over two declarations, so a rise of exactly 2 shows that the single
  // declarations inside the batch do not move the revision one by one.
  EXPECT_EQ(Access::revisionCounter(*target), before + 2);  // entering and leaving the batch
  EXPECT_EQ(clears.count(), 3);
  {
    // An outer batch is open while the import runs its own inside it. The import must return the
    // depth to 1, not to 0, or the outer batch would end before its scope does.
    ContextMutationBatch outer(target.get());
    target->importDeclarations(*source);
    EXPECT_EQ(Access::batchDepth(*target), 1u);
  }
}

}  // namespace
}  // namespace zolv::compiler
