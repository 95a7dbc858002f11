// The routines of declaration-only reading that need a Context or tokens:
// the file's type resolver, member lines, annotations, headers and parameter
// lists.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "compiler/context/Context.h"
#include "compiler/sources/DeclarationHeaders.h"
#include "compiler/sources/DeclarationMembers.h"
#include "compiler/sources/DeclarationReader.h"
#include "compiler/sources/SourceContents.h"
#include "compiler/sources/FileTypeResolver.h"
#include "compiler/base/Token.h"

namespace zolv::compiler {
namespace {

// A file scope in package "app" that imports "util", with fake class-path answers.
struct ResolverFixture {
  // The file scope is a child of the root, and members are initialized in the order they are
  // declared, so root has to stand before file. Tests register types in the root to see whether
  // the file's resolver picks them up.
  std::shared_ptr<Context> root = std::make_shared<Context>(nullptr);
  std::shared_ptr<Context> file = std::make_shared<Context>(root);
  std::map<std::string, std::string> unitTypes = {{"Local", "app.Local"}};
  // The fake class path knows three classes: Remote in an imported package, Hidden in one that the
  // file cannot see, and Core in zolv. Each path here needs its entry in packages, or its package
  // reads as empty.
  std::map<std::string, std::string> classFiles = {
      {"Remote", "/lib/util/Remote.zv"}, {"Hidden", "/lib/other/Hidden.zv"}, {"Core", "/lib/zolv/Core.zv"}};
  std::map<std::string, std::string> packages = {
      {"/lib/util/Remote.zv", "util"}, {"/lib/other/Hidden.zv", "other"}, {"/lib/zolv/Core.zv", "zolv"}};
  // Counts the class-path lookups, which lets a test tell a cached answer from a repeated search.
  int classFileCalls = 0;
  std::unique_ptr<FileTypeResolver> resolver;

  // The callbacks capture this fixture, so it has to stay where it was built for as long as the
  // resolver is used. The package name is set before the resolver is created, and the import is
  // added afterwards through the resolver itself.
  ResolverFixture() {
    file->setPackageName("app");
    FileTypeLookups lookups;
    // An empty string means that the unit does not declare the name. The check inside makes sure
    // that the resolver asks about its own file and no other.
    lookups.qualifyThroughUnitDeclarations = [this](const std::string &name, const std::string &unit) {
      EXPECT_EQ(unit, "/src/app/Main.zv");
      auto found = unitTypes.find(name);
      return found == unitTypes.end() ? std::string() : found->second;
    };
    // The counter rises before the throw, so a failing lookup counts as well. The name Throwing
    // exists to show what the resolver does with an exception from the class path.
    lookups.classFileFor = [this](const std::string &name, const std::shared_ptr<Context> &) {
      ++classFileCalls;
      if (name == "Throwing") throw std::runtime_error("lookup failed");
      auto found = classFiles.find(name);
      return found == classFiles.end() ? std::filesystem::path() : std::filesystem::path(found->second);
    };
    lookups.sourceMetadataForPath = [this](const std::filesystem::path &path) {
      auto metadata = std::make_shared<SourceDeclarationMetadata>();
      metadata->packageName = packages[path.string()];
      return std::shared_ptr<const SourceDeclarationMetadata>(metadata);
    };
    resolver = std::make_unique<FileTypeResolver>(file, "/src/app/Main.zv", std::move(lookups));
    resolver->addImportedPackage("util");
  }
};

TEST(FileTypeResolverTest, QualifiesTypeTextsAsTheFileSeesThem) {
  ResolverFixture fixture;
  // Both types are registered in the root, but util is imported and known.pkg is not. Seen
  // therefore becomes util.Seen, while Known keeps its short form.
  fixture.root->setRegisteredPackageOfType("Known", "known.pkg");
  fixture.root->setRegisteredPackageOfType("Seen", "util");
  struct Case {
    const char *text;
    const char *expected;
  };
  // A name is qualified only if its package is visible to the file; otherwise the text stays as
  // written, as for Hidden, and a lookup that throws counts as no answer. Nested types are handled
  // one by one: in Map<String, (A) -> Remote> only Remote changes. Initializers, a trailing colon
  // and a throws clause are cut off.
  const Case cases[] = {
      {"Int", "Int"},
      {"Local", "app.Local"},
      {"Remote", "util.Remote"},
      {"Core", "zolv.Core"},
      {"Seen", "util.Seen"},
      {"Hidden", "Hidden"},
      {"Known", "Known"},
      {"Throwing", "Throwing"},
      {"List<String>[] throws IOError", "List<String>[]"},
      {"Int = 5", "Int"},
      {"Int:", "Int"},
      {"(Int, Remote) -> Local", "(Int, util.Remote) -> app.Local"},
      {"Map<String, (A) -> Remote>", "Map<String, (A) -> util.Remote>"},
      {"Box< Remote ,Local >", "Box<util.Remote, app.Local>"},
      {"a.b.C", "a.b.C"},
      {"Remote[][]", "util.Remote[][]"},
      {"  ", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(fixture.resolver->qualifyTypeText(c.text), c.expected);
  }
  // The package found for a name the file cannot see is still registered.
  EXPECT_EQ(fixture.file->packageOfType("Hidden"), "other");
}

TEST(FileTypeResolverTest, AnswersRepeatsFromItsCache) {
  ResolverFixture fixture;
  EXPECT_EQ(fixture.resolver->qualifyTypeText("Remote"), "util.Remote");
  const int calls = fixture.classFileCalls;
  // With the fake class path emptied, a new search for Remote would fail, so the qualified answers
  // below can come only from the cache.
  fixture.classFiles.clear();
  EXPECT_EQ(fixture.resolver->qualifyTypeText("Remote"), "util.Remote");
  // The surrounding blanks must not lead to a second entry or a second search.
  EXPECT_EQ(fixture.resolver->qualifyTypeText(" Remote "), "util.Remote");
  EXPECT_EQ(fixture.resolver->qualifyTypeText("List<Remote>"), "List<util.Remote>");
  EXPECT_EQ(fixture.classFileCalls, calls + 1);  // only "List" was new
  // zolv is visible although the fixture never imports it, and app because it is the file's own
  // package. The empty package name counts as not visible.
  EXPECT_TRUE(fixture.resolver->isVisiblePackage("zolv"));
  EXPECT_TRUE(fixture.resolver->isVisiblePackage("app"));
  EXPECT_FALSE(fixture.resolver->isVisiblePackage(""));
  EXPECT_FALSE(fixture.resolver->isVisiblePackage("other"));
}

TEST(DeclarationMembersTest, TypeLists) {
  // Commas split only outside angle brackets, so B<C, D> stays whole. Empty pieces, such as the
  // blank one between the two commas before G, are dropped and leave no empty entry.
  EXPECT_EQ(splitTypeList("A, B<C, D>, Map<K, List<V>> , ,G"),
            (std::vector<std::string>{"A", "B<C, D>", "Map<K, List<V>>", "G"}));
  EXPECT_EQ(cleanDeclaredTypeText("  Map<K, V> = {} "), "Map<K, V>");
  // The equals sign in >= does not start an initializer. Cutting at the first equals sign would
  // leave a broken text here.
  EXPECT_EQ(cleanDeclaredTypeText("a >= b"), "a >= b");
}

TEST(DeclarationMembersTest, PropertySignalAndEventLines) {
  struct Case {
    // The defaults let a rejected row give only its line and false.
    const char *line;
    bool accepted;
    const char *name = "";
    const char *type = "";
    bool isStatic = false, isReadonly = false, isWriteonly = false, isNative = false;
    int visibility = 0;
    bool isSignal = false;
  };
  // An event is stored as a property of type EventDispatcher around its own type, and it comes out
  // readonly. Its native word does not set isNative, unlike the one on a property. The const word
  // also means readonly, a colon at the end of the type is dropped, and myproperty is refused
  // because the keyword must be a whole word.
  const Case cases[] = {
      {"public static property count as Int", true, "count", "Int", true, false, false, false, 0, false},
      {"private readonly property items as List<String> = []", true, "items", "List<String>", false, true, false,
       false, 3, false},
      {"const property limit as Int", true, "limit", "Int", false, true, false, false, 0, false},
      {"signal changed as (Int) -> Void", true, "changed", "(Int) -> Void", false, false, false, false, 0, true},
      {"signal property changed as Int", true, "changed", "Int", false, false, false, false, 0, true},
      {"native writeonly event clicked as ClickEvent", true, "clicked", "zolv.events.EventDispatcher<ClickEvent>",
       false, true, true, false, 0, false},
      {"protected native property size as Int:", true, "size", "Int", false, false, false, true, 2, false},
      {"myproperty x as Int", false},
      {"property x", false},
      {"property as Int", false},
      {"x as Int", false},
      {"", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    PropertyDeclarationLine line;
    // The ASSERT ends the test at the first wrong verdict, since the fields of a line that was not
    // accepted tell nothing. For the same reason a rejected row skips the checks below.
    ASSERT_EQ(parsePropertyDeclarationLine(c.line, line), c.accepted);
    if (!c.accepted) continue;
    EXPECT_EQ(line.name, c.name);
    EXPECT_EQ(line.typeText, c.type);
    EXPECT_EQ(line.isStatic, c.isStatic);
    EXPECT_EQ(line.isReadonly, c.isReadonly);
    EXPECT_EQ(line.isWriteonly, c.isWriteonly);
    EXPECT_EQ(line.isNative, c.isNative);
    EXPECT_EQ(line.visibility, c.visibility);
    EXPECT_EQ(line.isSignal, c.isSignal);
  }
  struct VisibilityCase {
    const char *modifiers;
    int visibility;
  };
  // The levels run from 0 for public or nothing through package and protected to 3 for private,
  // and the strictest word present decides: package protected gives 2. Only whole words count, so
  // privately stays at 0.
  const VisibilityCase visibilities[] = {
      {"", 0}, {"public static", 0}, {"package", 1}, {"package protected", 2}, {"protected private", 3},
      {"privately", 0},
  };
  for (const VisibilityCase &c : visibilities) {
    SCOPED_TRACE(c.modifiers);
    EXPECT_EQ(memberVisibility(c.modifiers), c.visibility);
  }
}

TEST(DeclarationMembersTest, ImplicitMembersWhenATypeCloses) {
  struct Case {
    const char *kind;
    bool valueSeen;
    const char *valueType;
    bool hasConstructor;
    const char *expectedValueType;  // empty: no value field
    std::size_t constructors;
    const char *firstConstructorParameters;  // joined with ", "
  };
  // An enum gets a value field unless one was seen already, and a constructor that takes the
  // value. A class or annotation gets a constructor without parameters, an interface none. Where a
  // constructor was declared, the count of 1 shows that no implicit one was added beside it.
  const Case cases[] = {
      // An enum's class takes its value, as the parser's lowering writes it.
      {"enum", false, "Int", false, "Int", 1, "Int"},
      {"enum", false, "String", false, "String", 1, "String"},
      {"enum", true, "Int", false, "", 1, "Int"},
      {"enum", false, "Int", true, "Int", 1, "Int"},
      {"class", false, "Int", false, "", 1, ""},
      {"class", false, "Int", true, "", 1, "Int"},
      {"annotation", false, "Int", false, "", 1, ""},
      {"interface", false, "Int", false, "", 0, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.valueType);
    // Each row needs its own fixture, because all of them work on app.T and would otherwise find
    // the fields and constructors of the row before.
    ResolverFixture fixture;
    Context &context = *fixture.root;
    if (c.hasConstructor) context.declareConstructor("app.T", {"Int"}, {"x"}, {{}}, false, -1, {false}, false, -1, 0, {0},
                                                     nullptr);
    // finishDeclaredClass writes to this flag, so it needs a local copy that it may change. For an
    // enum the flag has to be true afterwards, whatever it was before.
    bool valueSeen = c.valueSeen;
    finishDeclaredClass("app.T", c.kind, valueSeen, c.hasConstructor, context, *fixture.resolver, c.valueType);
    // With no such field the returned record has an empty type, which is what the rows with an
    // empty expected type rely on.
    const FieldInfo value = context.findField("app.T", "value");
    EXPECT_EQ(value.type, c.expectedValueType);
    const std::vector<ConstructorOverload> &overloads = context.constructorOverloads("app.T");
    ASSERT_EQ(overloads.size(), c.constructors);
    if (!overloads.empty()) {
      std::string joined;
      for (const std::string &type : overloads.front().parameterTypes) joined += (joined.empty() ? "" : ", ") + type;
      EXPECT_EQ(joined, c.firstConstructorParameters);
    }
    if (std::string(c.kind) == "enum") {
      EXPECT_TRUE(valueSeen);
    }
  }
  // No open type: nothing happens.
  ResolverFixture fixture;
  // An empty class name means that no type is open. Even with the kind enum the flag then stays
  // false, unlike in the rows above.
  bool valueSeen = false;
  finishDeclaredClass("", "enum", valueSeen, false, *fixture.root, *fixture.resolver, "Int");
  EXPECT_FALSE(valueSeen);
}

TEST(DeclarationMembersTest, EntityAndTargetAnnotations) {
  struct NameCase {
    const char *name;
    bool identity;
    bool relation;
  };
  // Only the last part of a dotted name is compared, whole and with its case, so x.y.Id counts
  // while ID and IdClass do not.
  const NameCase names[] = {
      {"Id", true, false},         {"zolv.data.EmbeddedId", true, false}, {"x.y.Id", true, false},
      {"ID", false, false},        {"IdClass", false, false},             {"OneToMany", false, true},
      {"a.ManyToMany", false, true}, {"OneToOne", false, true},           {"ManyToOne", false, true},
  };
  for (const NameCase &c : names) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isIdentityAnnotationName(c.name), c.identity);
    EXPECT_EQ(isRelationAnnotationName(c.name), c.relation);
  }
  EXPECT_EQ(firstAnnotationSimpleName("@Version @Id count as Int"), "Version");
  EXPECT_TRUE(hasIdentityAnnotation({"Version", "Id"}));
  EXPECT_FALSE(hasIdentityAnnotation({}));
  EXPECT_TRUE(hasRelationAnnotation({"x.OneToOne"}));
  EXPECT_EQ(firstAnnotationSimpleName("no annotation"), "");
  // An at sign with no name behind it gives an empty string, the same answer as for a line without
  // annotations.
  EXPECT_EQ(firstAnnotationSimpleName("x @"), "");

  struct IdClassCase {
    std::vector<std::string_view> lines;
    const char *expected;
  };
  // The class may stand alone or behind value, and a .type suffix is removed if a name comes
  // before it. Any other argument name gives an empty answer. The first IdClass line decides: one
  // without parentheses ends the search, so the Other in the line after it is not used.
  const IdClassCase idClasses[] = {
      {{"@IdClass(OrderKey)"}, "OrderKey"},
      {{"@Entity", "@IdClass(OrderKey.type)"}, "OrderKey"},
      {{"@IdClass(value = OrderKey)"}, "OrderKey"},
      {{"@IdClass(value=OrderKey.type)"}, "OrderKey"},
      {{"@IdClass(type = OrderKey)"}, ""},
      {{"@IdClass", "@IdClass(Other)"}, ""},
      {{"@IdClass(.type)"}, ".type"},
      {{"@Entity"}, ""},
  };
  for (const IdClassCase &c : idClasses) {
    SCOPED_TRACE(std::string(c.lines.back()));
    EXPECT_EQ(idClassOfAnnotations(c.lines), c.expected);
  }

  struct TargetCase {
    std::vector<std::string_view> lines;
    std::vector<std::string> expected;
  };
  // Within one annotation the targets come in a fixed order, METHOD before FIELD, whichever was
  // written first. Over several lines they are appended as they are, so TYPE can appear twice.
  // Target . TYPE with blanks around the dot is not recognized.
  const TargetCase targets[] = {
      {{"@Target(Target.METHOD, Target.FIELD)"}, {"METHOD", "FIELD"}},
      {{"@Target(Target.FIELD, Target.METHOD)"}, {"METHOD", "FIELD"}},
      {{"@Target(\"PROPERTY\")"}, {"PROPERTY"}},
      {{"@Target(Target . TYPE)"}, {}},
      {{"@Target(Target.TYPE)", "@zolv.Target(Target.TYPE)"}, {"TYPE", "TYPE"}},
      {{"@Other(Target.TYPE)"}, {}},
  };
  for (const TargetCase &c : targets) {
    SCOPED_TRACE(std::string(c.lines.front()));
    EXPECT_EQ(annotationTargets(c.lines), c.expected);
  }
}

TEST(DeclarationHeadersTest, JoiningHeadersOverLines) {
  struct Case {
    std::vector<std::string_view> lines;
    std::size_t start;
    const char *joined;
    std::size_t last;
  };
  // A header goes on while its parameter list is open or it ends in the word as. A throws line is
  // joined only at the header's own indentation, so the deeper one in the third row is left out. A
  // blank line inside an open list ends the joining, while blank lines before the header are
  // skipped and move last forward, here to 2.
  const Case cases[] = {
      {{"    foo(a as Int,", "        b as Int) as Int:", "        pass"}, 0, "foo(a as Int, b as Int) as Int:", 1},
      {{"    foo(a as Int)", "    throws IOError:", "        pass"}, 0, "foo(a as Int) throws IOError:", 1},
      {{"    foo(a as Int)", "        throws IOError:"}, 0, "foo(a as Int)", 0},
      {{"    foo(a as Int) as", "        Int:"}, 0, "foo(a as Int) as Int:", 1},
      {{"    count as Int", "    other as Int"}, 0, "count as Int", 0},
      {{"", "  ", "    run():"}, 0, "run():", 2},
      {{"    f(a,", "", "    b)"}, 0, "f(a,", 0},
      {{"    f(a as Int) extra", "    as X"}, 0, "f(a as Int) extra", 0},
      {{"    f("}, 0, "f(", 0},
      {{"x"}, 3, "", 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.lines.front()));
    // Starting from the row's own start covers the case past the end of the lines: for start 3 the
    // text is empty and last has to remain 3.
    std::size_t last = c.start;
    EXPECT_EQ(joinDeclarationHeader(c.lines, c.lines, c.start, &last), c.joined);
    EXPECT_EQ(last, c.last);
  }
}

TEST(DeclarationHeadersTest, AssignmentsNamesAndGenericClauses) {
  struct AssignmentCase {
    const char *text;
    bool expected;
  };
  // Only a single equals sign outside the parentheses counts, not one that is part of ==, <=, !=
  // or =>. In m = f(x => y) the first sign decides, and the arrow inside the call changes nothing.
  const AssignmentCase assignments[] = {
      {"x = compute(1)", true}, {"f(a == b)", false}, {"f(a <= b)", false}, {"a != b", false},
      {"f(x => y)", false},     {"m = f(x => y)", true}, {"g = h", true},  {"Map<K, V> = x", true},
      {"a => b", false},
      // Compound-assignment operator methods are headers; a name that only
      // begins with "operator" is not an operator.
      {"native operator+=(items as Collection<T>)", false}, {"operator -=(x as Int)", false},
      {"static native operator**=(a, b)", false}, {"operatorCount = f(1)", true},
      {"x = operator+=(y)", true},
  };
  for (const AssignmentCase &c : assignments) {
    SCOPED_TRACE(c.text);
    const std::string_view text = c.text;
    // Rows without a parenthesis, such as g = h, pass npos as the position, so the function has to
    // accept a text with no parameter list.
    EXPECT_EQ(hasTopLevelAssignment(text, text.find('(')), c.expected);
  }
  struct NameCase {
    const char *text;
    const char *name;
    std::vector<GenericParamSpec> generics;
  };
  // Modifiers are dropped and the blank between operator and its symbol goes, so operator +<T> is
  // named operator+. A word that merely starts with operator is a plain name: operator operatorX
  // gives operatorX.
  const NameCase names[] = {
      {"public static operator +<T>", "operator+", {{"T", "", "", false}}},
      {"operator []", "operator[]", {}},
      {"operator operatorX", "operatorX", {}},
      {"def max<T extends Comparable<T>, U = Int>", "max", {{"T", "Comparable<T>", "", false}, {"U", "", "Int", false}}},
      {"static helper", "helper", {}},
      {"run", "run", {}},
      {"", "", {}},
  };
  for (const NameCase &c : names) {
    SCOPED_TRACE(c.text);
    std::string name;
    std::vector<GenericParamSpec> generics;
    splitMethodHeaderName(c.text, name, generics);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(generics, c.generics);
  }
  struct GenericCase {
    const char *text;
    std::vector<GenericParamSpec> expected;
  };
  // The fields of an expected entry are the name, the bound, the default and the variadic mark.
  // Commas inside a bound do not split, as in Map<K, V>, and a piece without a name is dropped, so
  // the text = Int yields no parameter.
  const GenericCase generics[] = {
      {"...T extends Comparable<T> = Int", {{"T", "Comparable<T>", "Int", true}}},
      {"K, V = String", {{"K", "", "", false}, {"V", "", "String", false}}},
      {"T extends Map<K, V>", {{"T", "Map<K, V>", "", false}}},
      {" , X", {{"X", "", "", false}}},
      {"= Int", {}},
  };
  for (const GenericCase &c : generics) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(splitGenericParameterList(c.text), c.expected);
  }
}

TEST(DeclarationHeadersTest, ParameterListCloses) {
  // The index of the ')' that closes the list opened at the first '('.
  struct CloseCase {
    const char *text;
    std::size_t expected;
  };
  // Parentheses in function types and in quoted text must not end the list. In the fourth row the
  // one at 17 lies inside the string, and the one at 19 closes the list. In the row broken the
  // opening at 6 is never matched, so the last closing one, at 16, is returned.
  const CloseCase cases[] = {
      {"counter() as () -> Int:", 8},
      {"adder(k as Int) as (Int) -> Int:", 14},
      {"twice(f as (Int) -> Int) as (Int) -> Int:", 23},
      {"m(s as String = \")\") as () -> String:", 19},
      {"m(c as Char = ')', t as String = \"\\\")\")", 38},
      {"plain(a as Int) as Int:", 14},
      // An unclosed list: the last ')' of the header, or none.
      {"broken(a as (Int) -> Int", 16},
      {"open(a", std::string_view::npos},
  };
  for (const CloseCase &c : cases) {
    SCOPED_TRACE(c.text);
    const std::string_view text = c.text;
    EXPECT_EQ(closingParameterParen(text, text.find('(')), c.expected);
  }
}

// Joins the tokens with one blank each, so a run can be compared as a string whatever the spacing
// of the source was.
std::string tokenTexts(const TokenRun &run) {
  std::string text;
  for (const TokenPtr &token : run) text += (text.empty() ? "" : " ") + token->text;
  return text;
}

TEST(DeclarationHeadersTest, ParameterLists) {
  // The qualifier marks what it qualified, so the tests see which texts went through it.
  const TypeTextQualifier qualify = [](std::string_view text) { return "q." + std::string(text); };
  // The lists run in parallel, one entry for each parameter, and a parameter without a default has
  // an empty text in its place. An index of -1 means that there is no variadic parameter of that
  // kind.
  struct Case {
    const char *text;
    std::vector<std::string> names;
    std::vector<std::string> types;
    std::vector<std::string> defaults;
    std::vector<bool> notnull;
    std::vector<char> modes;
    int positionalIndex;
    int namedIndex;
  };
  // A positional variadic becomes an ArrayList of its type and a named one a Map; the q. mark
  // stands only on the inner types, so the wrapper does not pass through the qualifier. A missing
  // type is taken from the default, Int for 0 and String for a quoted text, or stays empty. The
  // passing mode is 1 for out and 0 otherwise. Dots, commas and colons inside quotes separate
  // nothing.
  const Case cases[] = {
      {"a as Int, b as String", {"a", "b"}, {"q.Int", "q.String"}, {"", ""}, {false, false}, {0, 0}, -1, -1},
      {"notnull out result as Int, values... as String",
       {"result", "values"},
       {"q.Int", "zolv.collections.ArrayList<q.String>"},
       {"", ""},
       {true, false},
       {1, 0},
       1,
       -1},
      {"options... as String: Int", {"options"}, {"zolv.collections.Map<q.String, q.Int>"}, {""}, {false}, {0}, -1, 0},
      {"suffix as String = \"...\"", {"suffix"}, {"q.String"}, {"\"...\""}, {false}, {0}, -1, -1},
      {"count = 0", {"count"}, {"q.Int"}, {"0"}, {false}, {0}, -1, -1},
      {"sep as String = \"a, b\", n as Int", {"sep", "n"}, {"q.String", "q.Int"}, {"\"a, b\"", ""}, {false, false},
       {0, 0}, -1, -1},
      {"sep = \":\"", {"sep"}, {"q.String"}, {"\":\""}, {false}, {0}, -1, -1},
      {"x: Int = 5", {"x"}, {"q.Int"}, {"5"}, {false}, {0}, -1, -1},
      {"readonly const in item as T", {"item"}, {"q.T"}, {""}, {false}, {0}, -1, -1},
      {"@NotEmpty name as String", {"name"}, {"q.String"}, {""}, {false}, {0}, -1, -1},
      {"f as (Int, Int) -> Int, g as Map<K, V>", {"f", "g"}, {"q.(Int, Int) -> Int", "q.Map<K, V>"}, {"", ""},
       {false, false}, {0, 0}, -1, -1},
      {"x as Int throws E", {"x"}, {"q.Int"}, {""}, {false}, {0}, -1, -1},
      {"untyped", {"untyped"}, {""}, {""}, {false}, {0}, -1, -1},
      {"notnull, , a as Int", {"a"}, {"q.Int"}, {""}, {false}, {0}, -1, -1},
      {"", {}, {}, {}, {}, {}, -1, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    ParameterListRecord record;
    readParameterList(c.text, qualify, "/src/Main.zv", 6, record);
    EXPECT_EQ(record.names, c.names);
    EXPECT_EQ(record.types, c.types);
    std::vector<std::string> defaults;
    // Every parameter has a run, empty when it has no default, which keeps the defaults in step
    // with the names.
    for (const TokenRun &run : record.defaultValues) defaults.push_back(tokenTexts(run));
    EXPECT_EQ(defaults, c.defaults);
    EXPECT_EQ(record.notnullBits, c.notnull);
    EXPECT_EQ(record.passingModes, c.modes);
    EXPECT_EQ(record.positionalVariadic, c.positionalIndex >= 0);
    EXPECT_EQ(record.positionalVariadicIndex, c.positionalIndex);
    EXPECT_EQ(record.namedVariadic, c.namedIndex >= 0);
    EXPECT_EQ(record.namedVariadicIndex, c.namedIndex);
  }
  // Default value tokens carry the header's line and the source name.
  const TokenRun run = tokenizeDefaultValue("f(1, \"x\")", "/src/Main.zv", 6);
  // Without this check an empty run would pass, because the loop below would have nothing to look
  // at.
  ASSERT_FALSE(run.empty());
  for (const TokenPtr &token : run) {
    // The line is handed over counting from zero and stored counting from one, so 6 becomes 7.
    EXPECT_EQ(token->line, 7);
    EXPECT_EQ(*token->sourceName, "/src/Main.zv");
    EXPECT_EQ(token->tokenizer, nullptr);
  }
  EXPECT_EQ(tokenTexts(run), "f ( 1 , \"x\" )");
}

// Where a type's name stands in its header, as a cycle through a class read
// from object metadata is reported: the first header of the name, past its
// kind's word, with comments and annotations before it.
TEST(DeclarationHeadersTest, TypeHeaderPositions) {
  struct Case {
    const char *what;
    const char *text;
    const char *name;
    std::int32_t line;
    std::int32_t column;
  };
  const Case cases[] = {
      {"a plain class", "package p\n\npublic class Alpha extends Beta:\n    pass\n", "Alpha", 3, 14},
      {"an interface after a comment", "# class Alpha in a comment\ninterface Alpha:\n    pass\n", "Alpha", 2, 11},
      {"an annotated header", "@Entity class Alpha:\n    pass\n", "Alpha", 1, 15},
      {"a name inside the kind's word", "class Class:\n    pass\n", "Class", 1, 7},
      {"the second type of the file", "class A:\n    pass\nenum Beta:\n    ONE\n", "Beta", 3, 6},
      {"a name the file does not declare", "class A:\n    pass\n", "Gamma", 0, 0},
      {"inside a block comment", "/* class Alpha: */\nclass Beta:\n    pass\n", "Alpha", 0, 0},
  };
  for (const Case &c : cases) {
    const auto contents = makeSourceContents(c.text);
    EXPECT_EQ(findTypeHeaderPosition(*contents, c.name), std::make_pair(c.line, c.column)) << c.what;
  }
}

} // namespace
} // namespace zolv::compiler
