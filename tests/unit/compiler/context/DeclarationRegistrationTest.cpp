// Declaration registration: types and hierarchy, members, overloads,
// templates, imports and class nodes.
#include "compiler/codegen/statements/ClassNode.h"
#include "compiler/context/ContextMutationBatch.h"
#include "compiler/context/SourceKeys.h"
#include "tests/unit/compiler/context/ClassLoaderDouble.h"
#include "tests/unit/compiler/context/ContextTestAccess.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

namespace zolv::compiler {
namespace {

using Access = ContextTestAccess;
using testing::childOf;
using testing::declareSimpleConstructor;
using testing::declareSimpleFunction;
using testing::declareSimpleMethod;
using testing::newRoot;

// Declares types, members, overloads, imports and templates on a fresh root or a scope below it,
// then reads the tables back through ContextTestAccess. Three rules recur: repeating a declaration
// merges into the existing record, a type with a registered package is stored under its short and
// its qualified name, and the root's revision counter moves for a change but not for a repeat. The
// package has to be registered before the declaration, as the tests do, for the qualified copy to
// appear. Many checks depend on the order of the calls above them, because each call builds on the
// records already there.
class DeclarationRegistration : public ::testing::Test {
protected:
  // The double is reset through a free function, so its state is shared between tests. Resetting
  // on both sides shields this test from earlier ones and later ones from this test.
  void SetUp() override { testing::resetClassLoaderDouble(); }
  void TearDown() override { testing::resetClassLoaderDouble(); }
  // Built by a member initializer, so newRoot() runs while the fixture is constructed, before
  // SetUp resets the class loader double.
  std::shared_ptr<Context> root = newRoot();
};

TEST_F(DeclarationRegistration, StoredSupertypes) {
  struct Case {
    const char *name;
    const char *supertype;
    bool isInterface;
    const char *stored;
  };
  // An empty supertype becomes "Object", except for Object itself, which would otherwise be its
  // own superclass, and for an interface. A supertype that is given is stored as written here,
  // since no package is registered.
  const Case cases[] = {
      {"Plain", "", false, "Object"},
      {"Object", "", false, ""},
      {"Closeable", "", true, ""},
      {"Derived", "Plain", false, "Plain"},
      {"Leaf", "zolv.Exception", false, "zolv.Exception"},
  };
  for (const Case &c : cases) {
    root->declareClass(c.name, c.supertype, c.isInterface, false, false);
    auto found = Access::superclasses(*root).find(c.name);
    // Stops the test before found->second could dereference end(). It also tells a missing entry
    // from one that holds an empty text, which is what Object and Closeable must have.
    ASSERT_NE(found, Access::superclasses(*root).end()) << c.name;
    EXPECT_EQ(found->second, c.stored) << c.name;
  }
  // Both names were declared with the abstract argument false; being an interface is enough to
  // enter the abstract set.
  EXPECT_TRUE(Access::abstractTypes(*root).count("Closeable"));
  EXPECT_FALSE(Access::abstractTypes(*root).count("Plain"));
}

TEST_F(DeclarationRegistration, QualifiedCopiesOfAClass) {
  root->setRegisteredPackageOfType("Shape", "app");
  // The last two arguments are final and abstract. Both are set so that one declaration shows the
  // qualified copy in each of the sets checked below.
  root->declareClass("Shape", "", false, true, true);
  for (const char *spelling : {"Shape", "app.Shape"}) {
    EXPECT_TRUE(Access::knownTypes(*root).count(spelling)) << spelling;
    EXPECT_TRUE(Access::finalClasses(*root).count(spelling)) << spelling;
    EXPECT_TRUE(Access::abstractTypes(*root).count(spelling)) << spelling;
    EXPECT_EQ(Access::superclasses(*root).at(spelling), "Object");
  }
  // A dotted name gets no further copy.
  root->declareClass("lib.Widget", "", false, false, false);
  EXPECT_TRUE(Access::knownTypes(*root).count("lib.Widget"));
  EXPECT_EQ(Access::superclasses(*root).count("lib.lib.Widget"), 0u);
}

TEST_F(DeclarationRegistration, SupertypeQualifiedRelativeToTheDeclaringClass) {
  root->setRegisteredPackageOfType("Shape", "app");
  root->declareClass("Shape", "Base<T>[]", false, false, false);
  // Base has no registered package, so it takes that of the declaring class, app. Only the head of
  // the type is qualified: the argument <T> and the suffix [] are carried over unchanged.
  EXPECT_EQ(Access::superclasses(*root).at("Shape"), "app.Base<T>[]");
}

TEST_F(DeclarationRegistration, RedeclaringAClass) {
  root->declareClass("A", "", false, true, false);
  // Read after the first declaration, so the comparisons below count the redeclarations alone.
  const std::uint64_t revision = Access::revisionCounter(*root);
  root->declareClass("A", "", false, true, false);
  EXPECT_EQ(Access::revisionCounter(*root), revision);
  // Differs from the earlier calls only in the final argument. The flag is not sticky: the last
  // declaration takes A out of the final set again, and that counts as one change.
  root->declareClass("A", "", false, false, false);
  EXPECT_FALSE(Access::finalClasses(*root).count("A"));
  EXPECT_EQ(Access::revisionCounter(*root), revision + 1);
}

TEST_F(DeclarationRegistration, HierarchyChangesOfDeclaredClassesEmptyTheRootAssignabilityCache) {
  root->declareClass("A", "", false, false, false);
  // Planted by hand, with a key of two type names joined by a newline. The test asks whether the
  // entry survives, not whether the answer is right.
  Access::rootAssignabilityCache(*root)["Object\nA"] = true;
  root->declareClass("A", "B", false, false, false);
  EXPECT_EQ(Access::rootAssignabilityCache(*root).size(), 1u);  // not a declared class yet
  root->registerDeclaredClass("A");
  // The cache is looked at after both calls, so what holds is the end state: once A is a declared
  // class and has gained an interface, no earlier answer is left.
  root->declareImplementedInterfaces("A", "I");
  EXPECT_TRUE(Access::rootAssignabilityCache(*root).empty());
}

TEST_F(DeclarationRegistration, ImplementedInterfacesAreAppendedOnce) {
  root->setRegisteredPackageOfType("Shape", "app");
  root->setRegisteredPackageOfType("Drawable", "app");
  root->declareImplementedInterfaces("Shape", "Drawable");
  // The names are compared after qualification: "Drawable" becomes "app.Drawable", which the first
  // call already stored, so the list does not grow. "lib.Printable" already has a package and is
  // kept as it is.
  root->declareImplementedInterfaces("Shape", "Drawable");
  root->declareImplementedInterfaces("Shape", "lib.Printable");
  const StringList expected{"app.Drawable", "lib.Printable"};
  EXPECT_EQ(Access::interfaceLists(*root).at("Shape"), expected);
  EXPECT_EQ(Access::interfaceLists(*root).at("app.Shape"), expected);
  root->declareImplementedInterfaces("Shape", "");
  EXPECT_EQ(Access::interfaceLists(*root).at("Shape"), expected);
}

TEST_F(DeclarationRegistration, InterfacesAnnotationTypesAndDeclaredClasses) {
  root->setRegisteredPackageOfType("Tagged", "app");
  auto scope = childOf(root);
  // Declared through a child scope but looked up in the root, because these type tables belong to
  // the whole tree and not to the scope that declares.
  scope->declareInterface("Tagged");
  EXPECT_TRUE(Access::interfaces(*root).count("Tagged"));
  EXPECT_TRUE(Access::interfaces(*root).count("app.Tagged"));

  scope->declareAnnotationType("Tagged", {"TYPE", "METHOD"});
  // A dotted annotation name is also entered under its last segment, so "lib.Marker" can be found
  // as "Marker" without a registered package.
  scope->declareAnnotationType("lib.Marker", {});
  scope->declareAnnotationType("", {"TYPE"});
  for (const char *spelling : {"Tagged", "app.Tagged", "lib.Marker", "Marker"})
    EXPECT_TRUE(Access::annotationTypes(*root).count(spelling)) << spelling;
  EXPECT_EQ(Access::annotationTargetTable(*root).at("app.Tagged"), (StringList{"TYPE", "METHOD"}));
  // at() throws for a missing key, so this also shows that an annotation type without targets
  // still gets an entry, with an empty list.
  EXPECT_TRUE(Access::annotationTargetTable(*root).at("Marker").empty());
  // An empty list never replaces a known one.
  scope->declareAnnotationType("Tagged", {});
  EXPECT_EQ(Access::annotationTargetTable(*root).at("Tagged").size(), 2u);
  EXPECT_EQ(scope->annotationTargets("Tagged"), (StringList{"TYPE", "METHOD"}));

  scope->registerDeclaredClass("Tagged");
  scope->registerDeclaredClass("");
  // The two entries are "Tagged" and "app.Tagged"; the empty name added nothing.
  EXPECT_EQ(Access::declaredClasses(*root).size(), 2u);
  EXPECT_TRUE(Access::declaredClasses(*root).count("app.Tagged"));
}

TEST_F(DeclarationRegistration, FieldsAndProperties) {
  root->declareField("A", "count", "Int", true, false, VisibilityPrivate, false);
  const FieldInfo &field = Access::members(*root).at("A.count");
  EXPECT_TRUE(field.flag(FieldInfo::Static));
  EXPECT_FALSE(field.flag(FieldInfo::Property));
  // A plain field gets these three flags although the call passes none of them, whereas a property
  // is told each one by its caller.
  EXPECT_TRUE(field.flag(FieldInfo::Readable) && field.flag(FieldInfo::Writable) && field.flag(FieldInfo::Stored));
  const std::uint64_t revision = Access::revisionCounter(*root);
  root->declareField("A", "count", "Int", true, false, VisibilityPrivate, false);
  EXPECT_EQ(Access::revisionCounter(*root), revision);

  // Varies only type, visibility and stored, and holds the other arguments fixed, so that a
  // difference between two steps comes from one of these three.
  auto declare = [&](const std::string &type, std::int32_t visibility, bool stored) {
    root->declareProperty("A", "size", type, false, stored, true, true, false, false, visibility, false, false, false,
                          false, false);
  };
  struct Step {
    const char *type;
    std::int32_t visibility;
    bool stored;
    const char *typeAfter;
    std::int32_t visibilityAfter;
  };
  // The rows run in order against the one record A.size, so each depends on those above it. The
  // marker gives way to Int; Object does not replace Int; zolv.Int counts as the same type and
  // keeps the short spelling; Long does replace it. Visibility stays Private throughout, whatever
  // the later rows pass.
  const Step steps[] = {
      {AutoTypedMarker, VisibilityPrivate, true, AutoTypedMarker, VisibilityPrivate},
      {"Int", VisibilityPublic, true, "Int", VisibilityPrivate},
      {"Object", VisibilityPublic, false, "Int", VisibilityPrivate},
      {"zolv.Int", VisibilityProtected, true, "Int", VisibilityPrivate},
      {"Long", VisibilityPackage, true, "Long", VisibilityPrivate},
  };
  for (const Step &step : steps) {
    declare(step.type, step.visibility, step.stored);
    const FieldInfo &property = Access::members(*root).at("A.size");
    EXPECT_EQ(property.type, step.typeAfter);
    EXPECT_EQ(property.visibility, step.visibilityAfter);
    EXPECT_TRUE(property.flag(FieldInfo::Property));
  }
  // Only the third row passed stored as false, and the two after it passed true again. Once
  // cleared, the flag stays off.
  EXPECT_FALSE(Access::members(*root).at("A.size").flag(FieldInfo::Stored));

  root->declareProperty("B", "x", "Int", false, true, true, true, false, false, VisibilityProtected, false, false,
                        false, false, false);
  root->declareProperty("B", "x", "Int", false, true, true, true, false, false, VisibilityPackage, false, false,
                        false, false, false);
  // Here the second declaration does win: Protected gives way to Package. The stored visibility is
  // therefore not simply the first one seen, even though A.size kept its Private.
  EXPECT_EQ(Access::members(*root).at("B.x").visibility, VisibilityPackage);

  root->declareFieldInitializer("A", "count", nullptr);
  // A null initializer leaves no entry at all, so a lookup need not expect null values from such a
  // call.
  EXPECT_TRUE(Access::fieldInitializers(*root).empty());
}

TEST_F(DeclarationRegistration, MethodsMergeByTheirSignature) {
  // One run for each parameter, in order: the empty run says that the Int has no default, the
  // second gives the String the literal 1. That is why one default is counted below while the
  // stored list has two runs.
  const DefaultValueRuns defaults{{}, {testing::literalToken("1")}};
  // Declared without names or defaults first; the second call has the same signature and fills
  // them in on the existing overload.
  declareSimpleMethod(*root, "A", "m", {"Int", "String"});
  declareSimpleMethod(*root, "A", "m", {"Int", "String"}, "Void", false, {"x", "s"}, defaults);
  const auto &overloads = Access::methods(*root).at("A.m");
  ASSERT_EQ(overloads.size(), 1u);
  EXPECT_EQ(overloads[0].parameterNames, (StringList{"x", "s"}));
  EXPECT_EQ(countingDefaultCount(overloads[0].defaultValues), 1u);
  EXPECT_EQ(Access::methodDefaults(*root).at("A.m").size(), 2u);
  // The primary copy follows the merge of the first overload.
  EXPECT_EQ(Access::primaryMethods(*root).at("A.m").parameterNames, (StringList{"x", "s"}));

  // Same parameter types as before, but static. That is part of the signature, so this becomes a
  // second overload instead of merging into the first.
  declareSimpleMethod(*root, "A", "m", {"Int", "String"}, "Void", true);
  declareSimpleMethod(*root, "A", "m", {"Long"}, "Int");
  ASSERT_EQ(Access::methods(*root).at("A.m").size(), 3u);
  // Positions in the list start at 0 and overload numbers at 1, so position 1 holds number 2.
  EXPECT_EQ(Access::methods(*root).at("A.m")[1].overloadIndex, 2u);
  EXPECT_EQ(Access::methods(*root).at("A.m")[2].overloadIndex, 3u);
  // The primary copy stays with the first overload, however many are added after it.
  EXPECT_EQ(Access::primaryMethods(*root).at("A.m").overloadIndex, 1u);
}

// Two declarations of the same parameter types are one overload only when
// their variadic shapes agree; an index counts only when its flag is set.
TEST_F(DeclarationRegistration, VariadicShapesKeepOverloadsApart) {
  struct Variadic {
    bool positional;
    std::int32_t positionalIndex;
    bool named;
    std::int32_t namedIndex;
  };
  struct Case {
    Variadic first;
    Variadic second;
    std::size_t overloads;
  };
  // In the first row both positional flags are on and the indices 0 and 1 differ, so two overloads
  // remain. In the fourth row the indices differ as well, 0 against 1 and 3 against 4, but the
  // flags are off, so they are ignored and the declarations merge into one.
  const Case cases[] = {
      {{true, 0, false, -1}, {true, 1, false, -1}, 2u},
      {{false, -1, true, 0}, {false, -1, true, 1}, 2u},
      {{true, 0, false, -1}, {false, -1, true, 0}, 2u},
      {{false, 0, false, 3}, {false, 1, false, 4}, 1u},
      {{true, 1, true, 0}, {true, 1, true, 0}, 1u},
  };
  for (const Case &c : cases) {
    // A new root for each row, as the overloads of earlier rows would otherwise add to the counts.
    auto scope = newRoot();
    for (const Variadic &v : {c.first, c.second}) {
      scope->declareMethod("A", "m", {"Int", "Int"}, "Void", false, false, {"a", "b"}, {}, v.positional,
                           v.positionalIndex, false, false, false, VisibilityPublic, {}, v.named, v.namedIndex, {},
                           nullptr);
      // The same pair of shapes is declared as a function too, because methods and functions must
      // follow the same rule.
      scope->declareFunction("f", {"Int", "Int"}, "Void", {"a", "b"}, {}, v.positional, v.positionalIndex, {},
                             v.named, v.namedIndex, {}, nullptr, "");
    }
    const auto &methods = Access::methods(*scope).at("A.m");
    EXPECT_EQ(methods.size(), c.overloads) << c.second.positionalIndex << " " << c.second.namedIndex;
    EXPECT_EQ(Access::functions(*scope).at("f").size(), c.overloads);
    // A flag that is off keeps no index.
    if (!c.first.positional) EXPECT_EQ(methods[0].positionalVariadicIndex, -1);
    // In the fourth row the first declaration passes 0 and 3 with both flags off, and -1 is stored
    // for each. Position 0 still belongs to the first declaration, since a merge does not move it.
    if (!c.first.named) EXPECT_EQ(methods[0].namedVariadicIndex, -1);
  }
}

TEST_F(DeclarationRegistration, ReturnTypeIsReplacedOnlyByAResolvableOne) {
  // The parameter list is empty in all three calls, so they meet in one overload. "Unknown" is not
  // resolvable and yields to Int; "Other" is not resolvable either, so Int stays.
  declareSimpleMethod(*root, "A", "f", {}, "Unknown");
  declareSimpleMethod(*root, "A", "f", {}, "Int");
  EXPECT_EQ(Access::methods(*root).at("A.f")[0].returnType, "Int");
  declareSimpleMethod(*root, "A", "f", {}, "Other");
  EXPECT_EQ(Access::methods(*root).at("A.f")[0].returnType, "Int");
}

TEST_F(DeclarationRegistration, QualifiedOwnerSharesTheOverloadIndex) {
  root->setRegisteredPackageOfType("A", "p");
  declareSimpleMethod(*root, "A", "m", {"Int"});
  declareSimpleMethod(*root, "A", "m", {"String"});
  // Declared under the qualified owner, then repeated under the short one on the next line. Both
  // keys must end with 1, 2, 3: the Long overload gets one number for the two spellings, and the
  // repeat merges instead of taking a 4.
  declareSimpleMethod(*root, "p.A", "m", {"Long"});
  declareSimpleMethod(*root, "A", "m", {"Long"});
  auto indices = [&](const std::string &key) {
    std::vector<std::uint64_t> found;
    for (const MethodOverload &overload : Access::methods(*root).at(key)) found.push_back(overload.overloadIndex);
    return found;
  };
  EXPECT_EQ(indices("A.m"), (std::vector<std::uint64_t>{1, 2, 3}));
  EXPECT_EQ(indices("p.A.m"), (std::vector<std::uint64_t>{1, 2, 3}));
}

TEST_F(DeclarationRegistration, GenericMethodsContinueTheNumbering) {
  // These two ordinary overloads take the numbers 1 and 2, so the first generic declaration of the
  // same name has to start at 3.
  declareSimpleMethod(*root, "A", "map", {"Int"});
  declareSimpleMethod(*root, "A", "map", {"String"});
  const std::vector<GenericParameterEntry> parameters{{"T", "", "", false}};
  auto declareGeneric = [&](const StringList &types, const std::string &path, std::int32_t line) {
    return root->declareGenericMethod("A", "map", path, line, parameters, {"x"}, types, {}, "T", false, false, false,
                                      -1, VisibilityPublic, {}, false, -1, {});
  };
  EXPECT_EQ(declareGeneric({"T"}, "", 0), 3u);
  // Same parameter types as the call before, so the number 3 comes back and the declaration gains
  // the source path and line it lacked.
  EXPECT_EQ(declareGeneric({"T"}, "/src/A.zv", 12), 3u);
  // Generic declarations have a list of their own, so the one numbered 3 sits at position 0 here.
  // Number and position must not be mixed up.
  const GenericMethodDeclaration &declaration = Access::genericMethods(*root).at("A.map")[0];
  EXPECT_EQ(declaration.sourcePath, "/src/A.zv");
  EXPECT_EQ(declaration.line, 12);
  EXPECT_EQ(declareGeneric({"T", "Int"}, "", 0), 4u);
}

TEST_F(DeclarationRegistration, ConstructorsMergeAndNumber) {
  const DefaultValueRuns defaults{{testing::literalToken("0")}};
  declareSimpleConstructor(*root, "Point", {"Int"});
  // Merges into the first constructor by its parameter types. Names are filled in, and the
  // visibility given here, Private, replaces the earlier Public.
  declareSimpleConstructor(*root, "Point", {"Int"}, {"x"}, defaults, VisibilityPrivate);
  declareSimpleConstructor(*root, "Point", {"Int", "Int"}, {"x", "y"});
  const auto &overloads = Access::constructors(*root).at("Point");
  ASSERT_EQ(overloads.size(), 2u);
  EXPECT_EQ(overloads[0].parameterNames, StringList{"x"});
  EXPECT_EQ(overloads[0].visibility, VisibilityPrivate);
  EXPECT_EQ(overloads[1].overloadIndex, 2u);
  // These tables hold one entry for a class, and it describes the first overload: a single Int,
  // although the second constructor takes two.
  EXPECT_EQ(Access::constructorParameterTypes(*root).at("Point"), StringList{"Int"});
  EXPECT_EQ(Access::constructorDefaults(*root).at("Point").size(), 1u);
  // The notnull bits widen and merge.
  root->declareConstructor("Point", {"Int"}, {}, {}, false, -1, {true}, false, -1, VisibilityPrivate, {}, nullptr);
  EXPECT_EQ(Access::constructors(*root).at("Point")[0].notnullBits, std::vector<bool>{true});
}

TEST_F(DeclarationRegistration, FunctionsContinueTheNumberingOfOuterScopes) {
  auto inner = childOf(childOf(root));
  EXPECT_EQ(declareSimpleFunction(*root, "f", {"Int"}), 1u);
  EXPECT_EQ(declareSimpleFunction(*root, "f", {"String"}), 2u);
  // Numbering looks through the enclosing scopes. The root already has 1 and 2, so the scope two
  // levels down continues with 3 instead of starting over.
  EXPECT_EQ(declareSimpleFunction(*inner, "f", {"Long"}), 3u);
  // A redeclaration merges: the return type fills in a "Void".
  EXPECT_EQ(declareSimpleFunction(*root, "f", {"Int"}, "Int", {"x"}), 1u);
  EXPECT_EQ(Access::functions(*root).at("f")[0].returnType, "Int");
  EXPECT_EQ(Access::functions(*root).at("f")[0].emittedSymbol, "f");
  // The primary tables follow the merge of the first overload, so a reader of them sees the new
  // return type and names as well.
  EXPECT_EQ(Access::primaryReturnTypes(*root).at("f"), "Int");
  EXPECT_EQ(Access::primaryParameterNames(*root).at("f"), StringList{"x"});

  // The named flag is off, so the 5 passed with it is dropped and -1 is stored. The positional
  // flag is on, so its 0 is kept. The parameter count comes from the list passed in.
  root->declareFunctionInfo("g", "/src/g.zv", 3, {"a"}, {"Int"}, {}, true, 0, {}, false, 5, {});
  const FunctionSignature &info = Access::functionInfos(*root).at("g");
  EXPECT_EQ(info.parameterCount, 1u);
  EXPECT_EQ(info.positionalVariadicIndex, 0);
  EXPECT_EQ(info.namedVariadicIndex, -1);
}

// Function overloads, function records and generic method declarations are
// changes like any other: each moves the revision once when it changed a
// record, and not at all when it repeats what is recorded.
TEST_F(DeclarationRegistration, FunctionAndGenericMethodRecordsMoveTheRevisionWhenTheyChange) {
  const std::vector<GenericParameterEntry> parameters{{"T", "", "", false}};
  auto genericMap = [&](Context &c, const std::string &path, std::int32_t line) {
    c.declareGenericMethod("A", "map", path, line, parameters, {"x"}, {"T"}, {}, "T", false, false, false, -1,
                           VisibilityPublic, {}, false, -1, {});
  };
  auto functionRecord = [](Context &c, std::int32_t line) {
    c.declareFunctionInfo("g", "/src/g.zv", line, {"a"}, {"T"}, {}, false, -1, {}, false, -1, {});
  };
  struct Case {
    const char *change;
    std::function<void(Context &)> before;  // recorded first
    std::function<void(Context &)> apply;   // applied twice
  };
  // Some entries capture the two helper lambdas above by reference. That holds because the list is
  // used up within this same test, while both helpers are still alive.
  const std::vector<Case> cases = {
      {"a new function overload", [](Context &) {}, [](Context &c) { declareSimpleFunction(c, "f", {"Int"}); }},
      {"a valueless overload given a result type", [](Context &c) { declareSimpleFunction(c, "f", {"Int"}); },
       [](Context &c) { declareSimpleFunction(c, "f", {"Int"}, "Int"); }},
      {"an overload given parameter names", [](Context &c) { declareSimpleFunction(c, "f", {"Int"}, "Int"); },
       [](Context &c) { declareSimpleFunction(c, "f", {"Int"}, "Int", {"x"}); }},
      {"an overload withdrawn", [](Context &c) { declareSimpleFunction(c, "f", {"Int"}); },
       [](Context &c) { c.removeFunctionOverload("f", 1); }},
      {"a new function record", [](Context &) {}, [&](Context &c) { functionRecord(c, 3); }},
      {"a function record moved to another line", [&](Context &c) { functionRecord(c, 3); },
       [&](Context &c) { functionRecord(c, 4); }},
      {"a new generic method", [](Context &) {}, [&](Context &c) { genericMap(c, "", 0); }},
      {"a generic method given its source", [&](Context &c) { genericMap(c, "", 0); },
       [&](Context &c) { genericMap(c, "/src/A.zv", 12); }},
  };
  for (const Case &c : cases) {
    auto fresh = newRoot();
    // The records go into a child scope while the counter is read from the root, so a change below
    // the root has to reach the shared counter.
    auto scope = childOf(fresh);
    c.before(*scope);
    // Taken after the preparing step, so what was recorded first does not count towards the one
    // expected move.
    const std::uint64_t revision = Access::revisionCounter(*fresh);
    c.apply(*scope);
    EXPECT_EQ(Access::revisionCounter(*fresh), revision + 1) << c.change;
    // The same call again finds nothing left to change. For the withdrawn overload this means that
    // removing one that is already gone is harmless and leaves the counter alone.
    c.apply(*scope);
    EXPECT_EQ(Access::revisionCounter(*fresh), revision + 1) << c.change << " (repeated)";
  }
}

// Inside a batch a function change does not move an observed revision (the
// batch's end does); the function resolutions cached before it are dropped.
TEST_F(DeclarationRegistration, FunctionChangesInsideABatchDropTheResolutionsBeforeThem) {
  auto file = childOf(root);
  file->setSourcePath("/src/app/Main.zv");
  auto body = childOf(file);
  declareSimpleFunction(*file, "f", {"Int"}, "Double");
  // Declared outside the block because it is compared once more after the batch has ended.
  std::uint64_t revision = 0;
  {
    ContextMutationBatch batch(root.get());
    FunctionOverload found;
    // Resolving first matters: it gives the cache an answer, "Double", that the following removal
    // has to drop. Without this lookup the checks below would show nothing about stale answers.
    ASSERT_TRUE(body->resolveFunction("f", {}, {"Int"}, found));
    EXPECT_EQ(found.returnType, "Double");
    revision = Access::revisionCounter(*root);
    file->removeFunctionOverload("f", 1);
    // A kept resolution would still report the removed function here.
    EXPECT_FALSE(body->resolveFunction("f", {}, {"Int"}, found));
    declareSimpleFunction(*file, "f", {"Int"}, "String");
    // The failed lookup must not stick either: the very same call now has to find the new
    // declaration.
    ASSERT_TRUE(body->resolveFunction("f", {}, {"Int"}, found));
    EXPECT_EQ(found.returnType, "String");
    EXPECT_EQ(Access::revisionCounter(*root), revision);
  }
  // The batch ended with the block, and the removal and the new declaration together cost a single
  // step.
  EXPECT_EQ(Access::revisionCounter(*root), revision + 1);
}

TEST_F(DeclarationRegistration, FileImportsPackagesAndGenericParameters) {
  const std::uint64_t revision = Access::revisionCounter(*root);
  // Each of these four calls lacks one part: the imported name, the full type, the path or the
  // context. They are ignored as a whole and do not move the revision.
  Context::addFileImport(root.get(), "/src/app/Main.zv", "", "lib.Json");
  Context::addFileImport(root.get(), "/src/app/Main.zv", "Json", "");
  Context::addFileImport(root.get(), "", "Json", "lib.Json");
  Context::addFileImport(nullptr, "/src/app/Main.zv", "Json", "lib.Json");
  EXPECT_TRUE(Access::fileImports(*root).empty());
  EXPECT_EQ(Access::revisionCounter(*root), revision);

  auto scope = childOf(root);
  // Passed through a child with "./" in the path, yet stored in the root under the path without
  // it. The next call uses the clean spelling and therefore counts as a repeat.
  Context::addFileImport(scope.get(), "/src/app/./Main.zv", "Json", "lib.Json");
  EXPECT_EQ(Access::fileImports(*root).at("/src/app/Main.zv").at("Json"), "lib.Json");
  EXPECT_EQ(Access::revisionCounter(*root), revision + 1);
  Context::addFileImport(scope.get(), "/src/app/Main.zv", "Json", "lib.Json");
  EXPECT_EQ(Access::revisionCounter(*root), revision + 1);

  scope->addImportedPackage("zolv");
  scope->addImportedPackage("zolv");
  scope->addGenericTypeParameter("");
  scope->addGenericTypeParameter("T");
  // One step came from the import, one from the package "zolv" and one from the parameter T. The
  // repeated package and the empty parameter name added none.
  EXPECT_EQ(Access::revisionCounter(*root), revision + 3);
  EXPECT_FALSE(scope->isGenericTypeParameter(""));
  // An imported package stays with the scope that added it, whereas the file import above went to
  // the root.
  EXPECT_TRUE(Access::importedPackageSet(*root).empty());
}

TEST_F(DeclarationRegistration, ClassNodesOncePerNameInTheFileScope) {
  auto file = childOf(root);
  file->setSourcePath("/src/app/Main.zv");
  auto body = childOf(file);
  auto node = [&](const std::string &name) {
    return std::make_shared<ClassNode>(name, name, "app", "Object", StringList{}, std::vector<GenericTypeParam>{},
                                       false, false, false, false, StringList{},
                                       std::vector<std::shared_ptr<AnnotationNode>>{}, nullptr, nullptr);
  };
  // Registered from the body, but the node is kept by the enclosing scope that has the source
  // path, so nodes from nested scopes collect in one list per file.
  body->registerClassNode(node("Main"), "Main");
  // A different object with the same name. Nodes are told apart by name, not by pointer, so this
  // one is not added; nor is the null node below.
  body->registerClassNode(node("Main"), "Main");
  body->registerClassNode(node("Helper"), "Helper");
  body->registerClassNode(nullptr, "Nothing");
  ASSERT_EQ(file->classNodes().size(), 2u);
  EXPECT_EQ(file->classNodes()[1]->text, "Helper");
  EXPECT_TRUE(root->classNodes().empty());
}

// Keys every path by its file name alone: two folders' files of one name
// share their tables.
class FileNameKeys final : public SourceKeys {
public:
  std::string canonicalSourceKey(const std::string &path) override {
    ++asked;
    // Without a slash find_last_of returns npos, and adding 1 wraps it to 0, so the whole path is
    // returned. "/src/a/One.zv" gives "One.zv".
    return path.substr(path.find_last_of('/') + 1);
  }
  int asked = 0;
};

TEST_F(DeclarationRegistration, FileTablesAreKeyedByTheInstalledSourceKeys) {
  auto file = childOf(root);
  file->setSourcePath("/src/a/One.zv");
  // Declared before the block so that it outlives its installation and can still be asked for its
  // count afterwards.
  FileNameKeys keys;
  {
    ScopedSeamInstall<SourceKeys> install(sourceKeysSeam(), &keys);
    // The template itself may be null here, as the test is about the key. Both the declaration and
    // the later lookups turn their path into a key through the installed object, so
    // "/elsewhere/One.zv" meets this entry.
    Context::declareGenericFunctionTemplate(file.get(), "/src/a/One.zv", "map", nullptr);
    EXPECT_TRUE(Context::hasGenericFunctionTemplate(file.get(), "/elsewhere/One.zv", "map"));
    EXPECT_FALSE(Context::hasGenericFunctionTemplate(file.get(), "/src/a/Two.zv", "map"));
    EXPECT_EQ(canonicalSourceKeyOf(""), "");
  }
  // One question for each of the three template calls is the least that can have been asked; the
  // exact number is left open.
  EXPECT_GE(keys.asked, 3);
  // Nothing installed: one internal error naming the seam.
  ScopedSeamInstall<SourceKeys> none(sourceKeysSeam(), nullptr);
  // FAIL() records the failure and returns from the test, so the handler is reached only when the
  // call really throws a logic_error.
  try {
    Context::hasGenericFunctionTemplate(file.get(), "/src/a/One.zv", "map");
    FAIL() << "no error";
  } catch (const std::logic_error &error) {
    EXPECT_STREQ(error.what(), "internal error: the seam 'source keys' is used before anything installed it");
  }
}

TEST_F(DeclarationRegistration, GenericTemplatesPerCanonicalFile) {
  auto file = childOf(root);
  file->setSourcePath("/src/a/One.zv");
  Context::declareGenericFunctionTemplate(file.get(), "/src/a/One.zv", "map", nullptr);
  Context::declareGenericFunctionTemplate(file.get(), "/src/b/Two.zv", "map", nullptr);
  Context::declareGenericFunctionTemplate(file.get(), "", "snippet", nullptr);
  // The path reduces to "/src/a/One.zv", so the method template lands beside that file's other
  // templates and is found under the plain spelling below.
  Context::declareGenericMethodTemplate(file.get(), "/src/a/../a/One.zv", "List.map", "List", nullptr, "x");
  Context::declareGenericFunctionTemplate(nullptr, "", "lost", nullptr);

  EXPECT_TRUE(Context::hasGenericFunctionTemplate(file.get(), "/src/a/One.zv", "map"));
  // "snippet" was declared with an empty path. It is kept apart from the templates of a file and
  // is found only by asking with an empty path.
  EXPECT_FALSE(Context::hasGenericFunctionTemplate(file.get(), "/src/a/One.zv", "snippet"));
  EXPECT_TRUE(Context::hasGenericFunctionTemplate(file.get(), "", "snippet"));
  EXPECT_FALSE(Context::hasGenericFunctionTemplate(file.get(), "/src/c/None.zv", "map"));
  EXPECT_TRUE(Context::hasGenericMethodTemplate(file.get(), "/src/a/One.zv", "List.map"));
  EXPECT_FALSE(Context::hasGenericMethodTemplate(nullptr, "", "List.map"));
  EXPECT_EQ(Context::genericMethodTemplatesOfFile(file.get(), "/src/a/One.zv").at("List.map").extraText, "x");
  // An unknown file and a null context both give an empty table, so a caller can iterate over the
  // result without checking first.
  EXPECT_EQ(Context::genericFunctionTemplatesOfFile(file.get(), "/src/c/None.zv").size(), 0u);
  EXPECT_EQ(Context::genericFunctionTemplatesOfFile(nullptr, "").size(), 0u);

  // The current file's table; without one the asked context's own global table.
  EXPECT_EQ(Context::genericFunctionTemplates(file.get()).count("map"), 1u);
  // "snippet" was declared through the file scope, yet the root answers for it: templates without
  // a path are kept there, not in the declaring scope.
  EXPECT_EQ(Context::genericFunctionTemplates(root.get()).count("snippet"), 1u);
  auto other = childOf(root);
  other->setSourcePath("/src/c/None.zv");
  // This scope has a path but no templates of its own. The result is empty and does not fall back
  // to the table without a path, which still holds "snippet".
  EXPECT_TRUE(Context::genericFunctionTemplates(other.get()).empty());
  EXPECT_TRUE(Context::genericMethodTemplates(nullptr).empty());
}

TEST_F(DeclarationRegistration, ResolvableTypeNames) {
  // Registered with its package only, yet the short name "Known" is expected to resolve below, so
  // the last segment is enough to find it.
  root->declareTypeName("app.Known");
  struct Case {
    const char *name;
    bool resolvable;
  };
  // True does not promise that the type was declared: "a.b" and "Box__T_Int" pass although this
  // test declares neither. A plain name such as "Unknown" has to be known, and the empty name is
  // never resolvable.
  const Case cases[] = {{"", false},          {"this", true},         {"Int", true},       {"Type", true},
                        {"Enum", true},        {"List<Int>", true},    {"Box__T_Int", true}, {"a.b", true},
                        {"Unknown", false},   {"Known", true}};
  for (const Case &c : cases) EXPECT_EQ(root->isResolvableTypeName(c.name), c.resolvable) << c.name;
}

TEST_F(DeclarationRegistration, IdentityMembersAndClasses) {
  root->setMemberAnnotationMapping("Order", "id", "Int");
  // Replaces the type recorded for "id" and keeps its place in the list, so "id" still comes
  // before "code". The empty member name that follows is ignored.
  root->setMemberAnnotationMapping("Order", "id", "Long");
  root->setMemberAnnotationMapping("Order", "", "Long");
  root->setMemberAnnotationMapping("Order", "code", "String");
  const MemberAnnotationList expected{{"id", "Long"}, {"code", "String"}};
  EXPECT_EQ(Access::identityMembers(*root).at("Order"), expected);
  // An empty id class is not stored as an empty text; the table gets no entry for Order at all.
  root->setEntityIdClass("Order", "");
  EXPECT_TRUE(Access::idClasses(*root).empty());
}

}  // namespace
}  // namespace zolv::compiler
