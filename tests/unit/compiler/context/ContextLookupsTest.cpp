// Packages of types, qualification and known types, scope-chain lookups,
// constructor and overload lookups, supertype references and resolved keys,
// and entity identity types.
#include "tests/unit/compiler/context/ClassLoaderDouble.h"
#include "tests/unit/compiler/context/ContextTestAccess.h"

#include "tests/support/CpuGrowth.h"

#include <gtest/gtest.h>

namespace zolv::compiler {
namespace {

using Access = ContextTestAccess;
using testing::childOf;
using testing::declareSimpleConstructor;
using testing::declareSimpleFunction;
using testing::declareSimpleMethod;
using testing::newRoot;

// The loader tables are process-wide, so they are emptied both before and after each test, and
// entries set here do not reach tests of other fixtures. While a table is empty, the code under
// test has to cope with a loader that throws.
class ContextLookups : public ::testing::Test {
protected:
  void SetUp() override { testing::resetClassLoaderDouble(); }
  void TearDown() override { testing::resetClassLoaderDouble(); }
  std::shared_ptr<Context> root = newRoot();
};

TEST_F(ContextLookups, PackagesOfTypes) {
  root->declareClass("app.Box", "", false, false, false);
  root->setRegisteredPackageOfType("app.Box", "app");
  root->setRegisteredPackageOfType("Custom", "lib");
  testing::ClassLoaderDouble loader;
  // Gives one generated instance a registered base. Box__T_String gets none, so its package has to
  // be found from the name itself.
  loader.instanceBases["Pair__T_Int_Int"] = "lib.pair.Pair";
  testing::setClassLoaderDouble(loader);
  auto scope = childOf(childOf(root));
  struct Case {
    const char *type;
    const char *package;
  };
  // The order of the rules shows in these rows. An array suffix decides first, so app.Box[][]
  // belongs to zolv.collections although its element type is in app. A dotted name that nobody
  // registered yields the text before its last dot, and a plain unknown name yields the empty
  // string.
  const Case cases[] = {
      {"Int", "zolv"},
      {"zolv.Int", "zolv"},
      {"Int[]", "zolv.collections"},
      {"app.Box[][]", "zolv.collections"},
      {"Custom", "lib"},
      {"Box", "app"},                     // the one known type of that simple name
      {"app.Box<Int>", "app"},
      {"Box__T_String", "app"},           // a generated instance of app.Box
      {"Pair__T_Int_Int", "lib.pair"},    // through its registered base
      {"never.registered.Thing", "never.registered"},
      {"Unknown", ""},
      {"", ""},
  };
  // Each query runs at the root and two scopes below it, and the answers must agree.
  for (const Case &c : cases) {
    EXPECT_EQ(root->packageOfType(c.type), c.package) << c.type;
    EXPECT_EQ(scope->packageOfType(c.type), c.package) << "nested: " << c.type;
  }
  // Starts as true, so the first check proves that the call really writes false.
  bool found = true;
  // The flag tells a registered package from a derived one. The answer for Int[] follows from the
  // suffix and the one for never.registered.Thing from the dots, so both report false even though
  // a package is returned.
  EXPECT_EQ(root->registeredPackageOfType("Int[]", found), "zolv.collections");
  EXPECT_FALSE(found);
  EXPECT_EQ(root->registeredPackageOfType("Custom", found), "lib");
  EXPECT_TRUE(found);
  EXPECT_EQ(root->registeredPackageOfType("never.registered.Thing", found), "never.registered");
  EXPECT_FALSE(found);
}

// Scopes of classes nested in a file: a package query at the innermost one
// answers as at the root, at a cost that grows with the depth (a chain four
// times as deep, about four times the time), not with its square.
TEST_F(ContextLookups, PackagesOfTypesDeepInsideNestedScopes) {
  root->declareClass("app.Box", "", false, false, false);
  root->setRegisteredPackageOfType("app.Box", "app");
  root->declareTypeName("app.Box.Inner");
  // Creates one file scope and then depth scopes nested in it, and returns the innermost.
  const auto innermostOf = [&](int depth) {
    auto scope = childOf(root);
    scope->setSourcePath("/src/app/Box.zv");
    scope->setFileScope(true);
    for (int level = 0; level < depth; ++level) scope = childOf(scope);
    return scope;
  };
  const auto shallow = innermostOf(250);
  const auto deep = innermostOf(1000);
  const char *const types[] = {"Int", "Int[]", "Box", "app.Box.Inner", "Box.Inner", "C1.C2.C3", "Unknown"};
  for (const char *type : types) {
    // The answers are compared before the time is measured, since a fast wrong answer would be
    // worthless.
    EXPECT_EQ(deep->packageOfType(type), root->packageOfType(type)) << type;
    EXPECT_EQ(shallow->packageOfType(type), root->packageOfType(type)) << type;
  }
  // Both scales run the same 12 queries, four rounds of three names, so the difference in time
  // comes from the depth of the chain alone.
  const auto queries = [&](int scale) {
    const Context &innermost = scale == 1 ? *shallow : *deep;
    for (int round = 0; round < 4; ++round)
      for (const char *type : {"C1.C2.C3", "Unknown", "Box.Inner"}) innermost.packageOfType(type);
  };
  // The deep chain has 1000 levels against 250. Linear cost gives a factor of about 4, while
  // repeating a whole walk at every level would give about 16.
  EXPECT_LT(zolv::testing::cpuGrowthFromOneToFour(queries), zolv::testing::linearGrowthBound);
}

TEST_F(ContextLookups, QualificationBySuffixImportsAndNesting) {
  root->declareTypeName("a.b.Widget");
  // A simple name resolves when exactly one known type ends in it.
  EXPECT_EQ(root->qualifyTypeName("Widget"), "a.b.Widget");
  EXPECT_TRUE(root->isKnownType("Widget"));
  root->declareTypeName("c.Widget");
  // With a.b.Widget and c.Widget both known the name is ambiguous. The answer is then empty and
  // the type counts as unknown; neither candidate is picked.
  EXPECT_EQ(root->qualifyTypeName("Widget"), "");
  EXPECT_FALSE(root->isKnownType("Widget"));
  EXPECT_EQ(root->qualifyTypeName("Missing"), "");
  EXPECT_FALSE(root->isKnownType("Missing"));
  EXPECT_EQ(root->qualifyTypeName(""), "");

  // The current file's imports decide an ambiguous simple name.
  root->declareTypeName("lib.text.Json");
  // The second Json makes the simple name ambiguous, so the import below is what settles it.
  root->declareTypeName("other.Json");
  root->declareTypeName("lib.text.Json.Reader");
  root->setRegisteredPackageOfType("lib.text.Json", "lib.text");
  auto file = childOf(root);
  file->setSourcePath("/src/app/Main.zv");
  // The import is recorded for a source path, and file carries the same path. The root has none,
  // so the import does not help it later.
  Context::addFileImport(file.get(), "/src/app/Main.zv", "Json", "lib.text.Json");
  EXPECT_EQ(file->qualifyTypeName("Json"), "lib.text.Json");
  // The import fixes the first segment, Json becoming lib.text.Json, and the nested name is then
  // appended.
  EXPECT_EQ(file->qualifyTypeName("Json.Reader"), "lib.text.Json.Reader");
  EXPECT_EQ(file->qualifyTypeName("lib.text.Json"), "lib.text.Json");
  // A wrong qualifier is not repaired by falling back to the imported simple name.
  EXPECT_EQ(file->qualifyTypeName("wrong.Json"), "");
  // Known at the file scope through the root's known names.
  EXPECT_TRUE(file->isKnownType("Json"));
  EXPECT_EQ(root->qualifyTypeName("Json"), "");  // the root has no source file

  // A nested type of the current class.
  root->setCurrentClassName("app.Outer");
  root->setRegisteredPackageOfType("app.Outer", "app");
  root->declareTypeName("Outer.Inner");
  root->declareTypeName("other.Inner");
  // Two known types end in Inner. The current class app.Outer selects the nested one, and the
  // answer is the spelling it was declared with, not app.Outer.Inner.
  EXPECT_EQ(root->qualifyTypeName("Inner"), "Outer.Inner");
}

TEST_F(ContextLookups, DottedNamesKnownUnderTheirSimpleName) {
  root->declareTypeName("Node");
  // The type is declared under its bare name and the package is recorded separately, so a
  // qualified query has to be split and its package compared.
  root->setRegisteredPackageOfType("Node", "app");
  struct Case {
    const char *name;
    const char *qualified;
    bool known;
  };
  // app.Node matches the registered package and comes back as the declared spelling Node.
  // other.Node has the right last segment but the wrong package and must stay unknown.
  const Case cases[] = {
      {"app.Node", "Node", true},
      {"other.Node", "", false},
      {"Node", "Node", true},
  };
  auto scope = childOf(root);
  for (const Case &c : cases) {
    EXPECT_EQ(root->qualifyTypeName(c.name), c.qualified) << c.name;
    EXPECT_EQ(scope->isKnownType(c.name), c.known) << c.name;
  }
  // A simple name known through its package-qualified base.
  root->declareTypeName("app.Gadget");
  root->setRegisteredPackageOfType("Gadget", "app");
  // By suffix alone Gadget is now ambiguous. It stays known because the registered package turns
  // it into app.Gadget, which is declared.
  root->declareTypeName("zz.Gadget");
  EXPECT_TRUE(root->isKnownType("Gadget"));
}

TEST_F(ContextLookups, QualifiedBaseTypeNames) {
  root->setRegisteredPackageOfType("Map", "zolv.collections");
  struct Case {
    const Context *context;
    const char *name;
    const char *base;
  };
  // Array suffixes and type arguments are removed with or without a context, but a package can be
  // added only with one: Map<String, Int>[] gives zolv.collections.Map at the root and Map for
  // null. A name that is already qualified keeps its package, and one without a known package
  // stays bare.
  const Case cases[] = {
      {root.get(), "Map<String, Int>[]", "zolv.collections.Map"},
      {nullptr, "Map<String, Int>[]", "Map"},
      {root.get(), "", ""},
      {root.get(), "Int[][]", "zolv.Int"},
      {root.get(), "lib.X<Int>", "lib.X"},
      {root.get(), "Nowhere", "Nowhere"},
  };
  for (const Case &c : cases) EXPECT_EQ(Context::qualifiedBaseTypeName(c.context, c.name), c.base) << c.name;
}

TEST_F(ContextLookups, DeclaredClasses) {
  root->setRegisteredPackageOfType("Shape", "app");
  root->registerDeclaredClass("Shape");
  // Registered in qualified form, in contrast to Shape. The bare Only must find it, while
  // other.Only must not, although the last segment is the same.
  root->registerDeclaredClass("lib.Only");
  struct Case {
    const char *name;
    bool declared;
  };
  const Case cases[] = {{"Shape", true},           {"app.Shape", true},  {"Shape<Int>", true},
                        {"Only", true},            {"lib.Only", true},   {"other.Only", false},
                        {"Circle", false},         {"", false}};
  // Each query starts in a fresh child scope, so the declared classes are read through the parent.
  for (const Case &c : cases) EXPECT_EQ(childOf(root)->isDeclaredClass(c.name), c.declared) << c.name;
}

TEST_F(ContextLookups, ScopeChainLookups) {
  auto file = childOf(root);
  file->setSourcePath("/src/app/Main.zv");
  file->setFileScope(true);
  file->declareVariable("shared", "Int");
  auto classBody = childOf(file);
  classBody->setCurrentClassName("app.Main");
  auto method = childOf(classBody);
  method->setCurrentFunctionSymbol("__zolv_m_app_Main_run");
  auto block = childOf(method);
  // Class and function names are inherited from outer scopes. The file scope lies outside the
  // class body and therefore still sees no class.
  EXPECT_EQ(block->currentClassName(), "app.Main");
  EXPECT_EQ(file->currentClassName(), "");
  EXPECT_EQ(block->currentFunctionSymbol(), "__zolv_m_app_Main_run");
  // The result is the scope that holds the variable, not the one that asked.
  EXPECT_EQ(block->fileScopeDeclaring("shared"), file.get());
  EXPECT_EQ(block->fileScopeDeclaring("missing"), nullptr);

  // A declaring scope of another source file further up is ignored.
  root->setFileScope(true);
  // Root is now file level too but does not have the source path of file, so a search from block
  // must not take its variable as belonging to the same file.
  root->declareVariable("outer", "Int");
  EXPECT_EQ(block->fileScopeDeclaring("outer"), nullptr);
  // Asked at the root itself, the declaring scope is the asking one, and the variable is found.
  EXPECT_EQ(root->fileScopeDeclaring("outer"), root.get());

  // The null before the declaration must not be remembered: the same query has to succeed once the
  // root knows f.
  EXPECT_EQ(block->findFunctionInfo("f"), nullptr);
  root->declareFunctionInfo("f", "/src/f.zv", 2, {}, {}, {}, false, -1, {}, false, -1, {});
  ASSERT_NE(block->findFunctionInfo("f"), nullptr);
  EXPECT_EQ(block->scopeStringLookup("none"), "");
  // Comparing addresses shows that a nested scope hands out the root's tables themselves, so the
  // tree shares one field table and one method table.
  EXPECT_EQ(&block->fieldTable(), &root->fieldTable());
  EXPECT_EQ(&block->primaryMethodTable(), &root->primaryMethodTable());
}

TEST_F(ContextLookups, LocalFunctionsHideOuterSignatures) {
  auto inner = childOf(root);
  declareSimpleFunction(*root, "f", {"Int"}, "Int", {"outer"});
  declareSimpleFunction(*root, "f", {"String"}, "Int", {"outerString"});
  // zolv.Int and Int name the same type, so this declaration hides the outer f(Int) despite the
  // different spelling.
  declareSimpleFunction(*inner, "f", {"zolv.Int"}, "Int", {"inner"});
  const auto overloads = inner->functionOverloads("f");
  // Two are left of the three declared. The outer f(String) survives and is listed first, the
  // local overload after it.
  ASSERT_EQ(overloads.size(), 2u);
  EXPECT_EQ(overloads[0].parameterNames, StringList{"outerString"});
  EXPECT_EQ(overloads[1].parameterNames, StringList{"inner"});
  // Hiding affects the view from inner only; the root keeps both of its overloads.
  EXPECT_EQ(root->functionOverloads("f").size(), 2u);
  EXPECT_TRUE(inner->functionOverloads("g").empty());
}

TEST_F(ContextLookups, AnnotationTargetsUnderEverySpelling) {
  root->setRegisteredPackageOfType("Entity", "app.orm");
  // Declared under the bare name, with the package registered separately, so the qualified
  // spelling below has to be led back to it.
  root->declareAnnotationType("Entity", {"TYPE"});
  auto scope = childOf(root);
  EXPECT_EQ(scope->annotationTargets("Entity"), StringList{"TYPE"});
  EXPECT_EQ(scope->annotationTargets("app.orm.Entity"), StringList{"TYPE"});
  EXPECT_EQ(scope->annotationTargets("x.y.Entity"), StringList{"TYPE"});  // by its simple name
  EXPECT_TRUE(scope->annotationTargets("Other").empty());
}

TEST_F(ContextLookups, ConstructorsUnderAnySpelling) {
  root->setRegisteredPackageOfType("app.Shape", "app");
  root->declareTypeName("app.Shape");
  declareSimpleConstructor(*root, "app.Shape", {"Int"});
  testing::ClassLoaderDouble loader;
  // The loader knows the generated instance, but constructors are declared only for the template
  // app.Shape, so the lookup has to go on to the base name.
  loader.instantiate["Shape__T_Int"] = "Shape__T_Int";
  loader.instantiate["app.Shape<Int>"] = "app.Shape__T_Int";
  testing::setClassLoaderDouble(loader);
  auto scope = childOf(root);
  // The address is kept, not the contents: each spelling must lead to the stored list itself and
  // not to an equal copy.
  const auto *expected = &Access::constructors(*root).at("app.Shape");
  for (const char *spelling : {"Shape", "app.Shape", "Shape<Int>", "app.Shape<Int>"})
    EXPECT_EQ(&scope->constructorOverloads(spelling), expected) << spelling;
  EXPECT_EQ(scope->firstConstructorParameterTypes("Shape"), StringList{"Int"});

  const auto &unknown = scope->constructorOverloads("Nothing");
  EXPECT_TRUE(unknown.empty());
  // Unknown names share one empty list, which allows a reference to be returned without adding an
  // entry for the name.
  EXPECT_EQ(&scope->constructorOverloads("AlsoNothing"), &unknown);
  EXPECT_TRUE(scope->firstConstructorParameterTypes("Nothing").empty());

  // Whatever the form of the spelling, the candidates must be free of empty names and repeats. The
  // pairwise loop covers names that are not next to each other.
  for (const char *spelling : {"Shape", "app.Shape<Int>[]", "Shape__T_Int", "x"}) {
    const StringList names = scope->constructorLookupNames(spelling);
    for (std::size_t i = 0; i < names.size(); ++i) {
      EXPECT_FALSE(names[i].empty()) << spelling;
      for (std::size_t j = i + 1; j < names.size(); ++j) EXPECT_NE(names[i], names[j]) << spelling;
    }
  }
  // A generated instance is looked up under its own names.
  EXPECT_EQ(scope->constructorLookupNames("Shape__T_Int"), (StringList{"Shape__T_Int", "app.Shape__T_Int"}));
  // The order of the candidates is fixed too: the name as written, the bare base, the instance
  // name from the loader, then the qualified base.
  EXPECT_EQ(scope->constructorLookupNames("app.Shape<Int>"),
            (StringList{"app.Shape<Int>", "Shape", "app.Shape__T_Int", "app.Shape"}));

  ConstructorOverload probe;
  probe.parameterTypes = {"zolv.Int"};
  // The number 7 differs from the declared constructor's 1, so the result shows where it came
  // from. A probe with the equivalent type zolv.Int takes the declared 1, while one with String
  // matches nothing and keeps its own 7.
  probe.overloadIndex = 7;
  EXPECT_EQ(root->constructorOverloadIndex("app.Shape", probe), 1u);
  probe.parameterTypes = {"String"};
  EXPECT_EQ(root->constructorOverloadIndex("app.Shape", probe), 7u);
}

TEST_F(ContextLookups, MethodOverloadsAndStableIndices) {
  root->declareClass("app.Base", "", false, false, false);
  root->declareClass("app.Derived", "app.Base", false, false, false);
  declareSimpleMethod(*root, "app.Base", "draw", {"Int"});
  declareSimpleMethod(*root, "app.Derived", "draw", {"String"});
  declareSimpleMethod(*root, "app.Derived", "draw", {"Int"});
  // Derived numbers its own overloads as they are declared, draw(String) 1 and draw(Int) 2, so
  // element 1 is the one that overrides Base.
  MethodOverload redeclared = Access::methods(*root).at("app.Derived.draw")[1];
  EXPECT_EQ(redeclared.overloadIndex, 2u);
  // The override takes the number of the method it overrides: draw(Int) is 1 in Base, so the 2
  // from Derived's own list is not used.
  EXPECT_EQ(root->methodOverloadIndex("app.Derived", "draw", redeclared), 1u);
  // An overload only Derived declares is numbered above Base's draw, so it
  // never shares the number the override of draw(Int) takes.
  MethodOverload own = Access::methods(*root).at("app.Derived.draw")[0];
  EXPECT_EQ(root->methodOverloadIndex("app.Derived", "draw", own), 2u);
  own.parameterTypes = {"Double"};
  // No declared draw takes a Double, so the number carried by the overload itself is returned.
  own.overloadIndex = 5;
  EXPECT_EQ(root->methodOverloadIndex("app.Derived", "draw", own), 5u);

  // A generic instance finds the methods of its template; ancestors are not searched.
  root->setRegisteredPackageOfType("List", "zolv.collections");
  declareSimpleMethod(*root, "zolv.collections.List", "add", {"T"});
  auto scope = childOf(root);
  EXPECT_EQ(scope->methodOverloads("List<Int>", "add").size(), 1u);
  EXPECT_EQ(scope->methodOverloads("zolv.collections.List<Int>", "add").size(), 1u);
  EXPECT_TRUE(scope->methodOverloads("app.Derived", "missing").empty());
  // Two and not three: Base's draw is not added to the list.
  EXPECT_EQ(scope->methodOverloads("app.Derived", "draw").size(), 2u);
  EXPECT_TRUE(scope->methodOverloads("app.Other", "draw").empty());
  // The list runs from the class itself outwards and ends in Object, although no declaration here
  // names Object as a base.
  EXPECT_EQ(root->typeAndAncestors("app.Derived"), (StringList{"app.Derived", "app.Base", "Object"}));
}

TEST_F(ContextLookups, SupertypeReferences) {
  root->setRegisteredPackageOfType("Shape", "app");
  root->setRegisteredPackageOfType("Known", "lib");
  testing::ClassLoaderDouble loader;
  // The three loader answers cover separate routes: an instance name that is already qualified, a
  // source file whose package is geo, and a source file whose package is empty, which leaves the
  // reference bare.
  loader.instantiate["Loaded"] = "far.Loaded";
  loader.sourceFiles["OnPath"] = "/src/geo/OnPath.zv";
  loader.sourcePackages["/src/geo/OnPath.zv"] = "geo";
  loader.sourceFiles["Bare"] = "/src/Bare.zv";
  loader.sourcePackages["/src/Bare.zv"] = "";
  // Types of one script file keyed by the file ("a$Name"), one packaged file.
  for (const char *name : {"a$Base", "a$Outer", "a$Outer.Part", "a$Outer.Wheel", "a$Leaf", "b$Base",
                           "pkg.s$Shape", "pkg.s$Square", "s$Square.Corner", "s$Square.Tip"})
    root->declareTypeName(name);
  // The key s$Square.Tip has no package in its text, so this registration is what connects it to
  // pkg and lets pkg.Corner below find s$Square.Corner.
  root->setRegisteredPackageOfType("s$Square.Tip", "pkg");
  testing::setClassLoaderDouble(loader);
  struct Case {
    const Context *context;
    const char *className;
    const char *reference;
    const char *qualified;
  };
  // In a script file the search goes outwards from the class: for a$Outer.Wheel, Part is found as
  // a$Outer.Part and Base as a$Base. Otherwise the reference's own package or the loader decides,
  // and failing that the class's package is put in front, so Base<T>[] in app's Shape becomes
  // app.Base<T>[]. Arguments and array suffixes are carried over unchanged. With no context, or no
  // package for the class, the reference stays as written.
  const Case cases[] = {
      {root.get(), "a$Leaf", "Base", "a$Base"},
      {root.get(), "a$Leaf", "Base[]", "a$Base[]"},
      {root.get(), "a$Outer.Wheel", "Part", "a$Outer.Part"},
      {root.get(), "a$Outer.Wheel", "Outer.Part", "a$Outer.Part"},
      {root.get(), "a$Outer.Wheel", "Base", "a$Base"},
      {root.get(), "a$Leaf", "Missing", "Missing"},
      {root.get(), "a$Leaf", "b$Base", "b$Base"},
      {root.get(), "Leaf", "Base", "Base"},
      {root.get(), "pkg.s$Square", "Shape", "pkg.s$Shape"},
      {root.get(), "s$Square.Tip", "pkg.Corner", "s$Square.Corner"},
      {root.get(), "Shape", "Base<T>[]", "app.Base<T>[]"},
      {root.get(), "Shape", "lib.Base", "lib.Base"},
      {root.get(), "Shape", "Object", "Object"},
      {root.get(), "Shape", "Known<Map<K, V>>", "lib.Known<Map<K, V>>"},
      {root.get(), "Shape", "Loaded", "far.Loaded"},
      {root.get(), "Shape", "OnPath[]", "geo.OnPath[]"},
      {root.get(), "Shape", "Bare", "Bare"},
      {root.get(), "Nowhere", "Base", "Base"},
      {nullptr, "Shape", "Base", "Base"},
      {root.get(), "Shape", "", ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Context::qualifySupertypeReference(c.context, c.className, c.reference), c.qualified) << c.reference;
}

TEST_F(ContextLookups, ResolvedTypeKeys) {
  testing::ClassLoaderDouble loader;
  loader.resolve["zolv.collections.Array"] = "zolv.collections.Array";
  // An instance name is turned back into source form from two tables, the base and the arguments;
  // List__T_Int needs both to become zolv.collections.List<Int>.
  loader.instanceBases["List__T_Int"] = "zolv.collections.List";
  loader.instanceArguments["List__T_Int"] = {"Int"};
  loader.instanceBases["Array__T_Int"] = "zolv.collections.Array";
  loader.instanceArguments["Array__T_Int"] = {"Int"};
  loader.instantiate["Alias"] = "Alias";
  loader.instantiate["Shortcut"] = "lib.Target";
  testing::setClassLoaderDouble(loader);
  struct Case {
    const Context *context;
    const char *type;
    const char *key;
  };
  // Array<Int> and Int[] must share one key, so the array class is always rewritten to the suffix
  // form here. A context also qualifies the names inside, giving zolv.Int[], while null leaves
  // them as written. Spacing is made uniform, and text that is only white space gives an empty
  // key. Map stays bare even at the root because this test registers no package for it.
  const Case cases[] = {
      {nullptr, "Array<Int>", "Int[]"},
      {nullptr, "zolv.collections.Array<Int>", "Int[]"},
      {root.get(), "Array<Int>", "zolv.Int[]"},
      {nullptr, "Map<String, List<Int>>", "Map<String, List<Int>>"},
      {root.get(), " Map<String,List<Int>> ", "Map<zolv.String, List<zolv.Int>>"},
      {nullptr, "List__T_Int", "zolv.collections.List<Int>"},
      {nullptr, "Array__T_Int", "Int[]"},
      {nullptr, "Alias", "Alias"},
      {nullptr, "Shortcut", "lib.Target"},
      {root.get(), "\t", ""},
  };
  for (const Case &c : cases) EXPECT_EQ(Context::resolvedTypeKey(c.context, c.type), c.key) << c.type;

  // Unlike the key, the class name loses its array suffix and arguments, and the blanks around it.
  EXPECT_EQ(Context::normalizedClassName(root.get(), " Int[] "), "zolv.Int");
  EXPECT_EQ(Context::normalizedClassName(nullptr, "List__T_Int"), "zolv.collections.List");
  EXPECT_EQ(Context::normalizedClassName(nullptr, "Box<Int>"), "Box");
  EXPECT_EQ(instantiateTypeNameOrSelf(root.get(), "Shortcut"), "lib.Target");
  // The loader has no entry and throws. The function must catch that and return the name it was
  // given.
  EXPECT_EQ(instantiateTypeNameOrSelf(root.get(), "Failing"), "Failing");
  // Without a context the name comes back unchanged even though the table has an entry for it,
  // whereas the key of the same name above is lib.Target.
  EXPECT_EQ(instantiateTypeNameOrSelf(nullptr, "Shortcut"), "Shortcut");
}

TEST_F(ContextLookups, SmallNameOperations) {
  EXPECT_EQ(genericArgumentOrObject("Pair<A, B>", 1), "B");
  // Positions count from 0, so 2 lies past the end of Pair<A, B>. Object stands in for an argument
  // that is not there, and also for a name without arguments.
  EXPECT_EQ(genericArgumentOrObject("Pair<A, B>", 2), "Object");
  EXPECT_EQ(genericArgumentOrObject("Plain", 0), "Object");
  MethodOverload overload;
  overload.returnType = "this";
  substituteThisReturnType("app.Builder", overload);
  EXPECT_EQ(overload.returnType, "app.Builder");
  // Set again because the call above overwrote it. With an empty class name there is nothing to
  // put in place of this, and Object is used.
  overload.returnType = "this";
  substituteThisReturnType("", overload);
  EXPECT_EQ(overload.returnType, "Object");
  overload.returnType = "Int";
  substituteThisReturnType("app.Builder", overload);
  // A return type other than this must pass through untouched.
  EXPECT_EQ(overload.returnType, "Int");
  StringList list;
  pushBackUnique(list, "a");
  // The empty string is dropped as well as the repeated value, which keeps lists of lookup names
  // free of both.
  pushBackUnique(list, "");
  pushBackUnique(list, "a");
  EXPECT_EQ(list, StringList{"a"});
}

TEST_F(ContextLookups, LookupNameVariants) {
  root->setRegisteredPackageOfType("Box", "app");
  testing::ClassLoaderDouble loader;
  // The two loader entries link Box<Int> to its instance and the instance to app.Box, which is how
  // one spelling grows to the five variants expected below.
  loader.instantiate["Box<Int>"] = "Box__T_Int";
  loader.instanceBases["Box__T_Int"] = "app.Box";
  testing::setClassLoaderDouble(loader);
  auto scope = childOf(root);
  EXPECT_EQ(scope->lookupNameVariants("Box"), (StringList{"Box", "app.Box"}));
  EXPECT_EQ(scope->lookupNameVariants("Box<Int>"),
            (StringList{"Box<Int>", "app.Box__T_Int", "Box__T_Int", "app.Box", "Box"}));
  // A registered generated instance adds no base spellings.
  EXPECT_EQ(scope->lookupNameVariants("Box__T_Int"), (StringList{"Box__T_Int", "app.Box__T_Int"}));
  // Answers are kept per file until the revision moves.
  testing::setClassLoaderDouble(testing::ClassLoaderDouble{});
  // The loader tables are now empty, so five variants can come only from the kept answer.
  EXPECT_EQ(scope->lookupNameVariants("Box<Int>").size(), 5u);
  // An unrelated declaration is enough to move the revision. The next query asks the loader again,
  // gets a failure, and the spellings with Box__T_Int disappear.
  root->declareTypeName("Moved");
  EXPECT_EQ(scope->lookupNameVariants("Box<Int>"), (StringList{"Box<Int>", "app.Box<Int>", "Box", "app.Box"}));
}

TEST_F(ContextLookups, ValueOrPackageSegments) {
  struct Case {
    const char *name;
    bool isValue;
  };
  // In these rows the first character settles it: a lower-case letter or an underscore may begin a
  // value or a package, while a capital or a digit may not. The empty name is neither.
  const Case cases[] = {{"", false}, {"Type", false}, {"9x", false}, {"value", true}, {"_hidden", true},
                        {"zolv", true}};
  for (const Case &c : cases) EXPECT_EQ(Context::isValueOrPackageSegment(c.name), c.isValue) << c.name;
}

TEST_F(ContextLookups, EntityIdentityTypes) {
  root->setRegisteredPackageOfType("Order", "shop");
  root->declareClass("Order", "", false, false, false);
  root->setMemberAnnotationMapping("Order", "id", "Long");
  // The same member under the qualified spelling counts once.
  root->setMemberAnnotationMapping("shop.Order", "id", "Long");
  root->declareClass("SpecialOrder", "Order", false, false, false);
  root->declareClass("Line", "", false, false, false);
  root->setMemberAnnotationMapping("Line", "order", "Long");
  // A second mapped member makes the identity of Line ambiguous: the result is 2 and no type is
  // reported.
  root->setMemberAnnotationMapping("Line", "position", "Int");
  root->declareClass("Keyed", "Line", false, false, false);
  // An id class takes precedence over the members inherited from Line, so Keyed has the single
  // identity LineKey and not two.
  root->setEntityIdClass("Keyed", "LineKey");
  root->declareClass("Loop1", "Loop2", false, false, false);
  root->declareClass("Loop2", "Loop1", false, false, false);
  struct Case {
    const char *type;
    int result;
    const char *identity;
  };
  // The result is 0 for no identity, 1 for a single type and 2 for the two members of Line.
  // SpecialOrder has no mapping of its own and gets Long from Order. Loop1 and Loop2 name each
  // other as base, so the walk must end without an answer.
  const Case cases[] = {
      {"Order", 1, "Long"},      {"SpecialOrder", 1, "Long"}, {"Line", 2, ""},
      {"Keyed", 1, "LineKey"},   {"Loop1", 0, ""},            {"", 0, ""},
  };
  auto scope = childOf(root);
  for (const Case &c : cases) {
    // The old text must be overwritten in every case, also when the result is 0, so that a caller
    // never reads a leftover type.
    std::string identity = "stale";
    EXPECT_EQ(scope->entityIdentityType(c.type, identity), c.result) << c.type;
    EXPECT_EQ(identity, c.identity) << c.type;
  }
}

}  // namespace
}  // namespace zolv::compiler

namespace zolv::compiler {
namespace {

// The signature test of the interactive loop's function check: overloads
// visible through the chain, the variadic shape and equivalent type names.
TEST_F(ContextLookups, EquivalentFunctionOverloadsThroughTheChain) {
  root->declareFunction("f", {"Int", "String"}, "Void", {"a", "b"}, {}, false, -1, {}, false, -1, {}, root, "");
  // Here the flag and index after the defaults mark parameter 1 as the positional variadic. The
  // next declaration uses the second pair to mark parameter 0 as the named one, and -1 goes with a
  // flag that is off.
  root->declareFunction("g", {"Int", "Int"}, "Void", {"a", "rest"}, {}, true, 1, {}, false, -1, {}, root, "");
  root->declareFunction("h", {"Int"}, "Void", {"options"}, {}, false, -1, {}, true, 0, {}, root, "");
  const auto inner = childOf(childOf(root));
  // Declared two scopes below the root with a different signature, so it adds an overload and does
  // not hide the f(Int, String) further out.
  inner->declareFunction("f", {"Double"}, "Void", {"x"}, {}, false, -1, {}, false, -1, {}, inner, "");
  struct Case {
    std::string name;
    StringList types;
    bool positional;
    std::int32_t positionalIndex;
    bool named;
    std::int32_t namedIndex;
    bool expected;
  };
  // A match needs equivalent types in the same order and also the same variadic flags and indices.
  // That is why g with two Int parameters fails when it is asked for as an ordinary function, or
  // with index 0 in place of 1.
  const Case cases[] = {
      {"f", {"Int", "String"}, false, -1, false, -1, true},        // from two scopes up
      {"f", {"zolv.Int", "zolv.String"}, false, -1, false, -1, true},  // equivalent spellings
      {"f", {"Double"}, false, -1, false, -1, true},               // the inner overload
      {"f", {"String", "Int"}, false, -1, false, -1, false},
      {"f", {"Int"}, false, -1, false, -1, false},
      {"g", {"Int", "Int"}, true, 1, false, -1, true},
      {"g", {"Int", "Int"}, false, -1, false, -1, false},          // not variadic
      {"g", {"Int", "Int"}, true, 0, false, -1, false},            // another variadic index
      {"h", {"Int"}, false, -1, true, 0, true},
      {"h", {"Int"}, false, -1, false, -1, false},
      {"k", {}, false, -1, false, -1, false},                      // no function of that name
  };
  for (const Case &c : cases) {
    // Asked from the innermost scope, so both the local and the root's overloads are within reach.
    EXPECT_EQ(inner->hasEquivalentFunctionOverload(c.name, c.types, c.positional, c.positionalIndex, c.named,
                                                   c.namedIndex),
              c.expected)
        << c.name << " " << c.types.size() << " " << c.positionalIndex << " " << c.namedIndex;
  }
  // The root does not see the inner overload.
  EXPECT_FALSE(root->hasEquivalentFunctionOverload("f", {"Double"}, false, -1, false, -1));
}

} // namespace
} // namespace zolv::compiler
