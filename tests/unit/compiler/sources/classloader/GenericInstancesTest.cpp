// Generic class instances: their names (checked against FNV-1a computed
// outside the code), the generated sources byte for byte, instantiation with
// its defaults, counts, constraints and errors, reuse and refresh of the
// generated files, generic signatures and the queries built on them.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "compiler/context/Context.h"
#include "compiler/context/TypeEquivalence.h"
#include "compiler/sources/ClassLoaderState.h"
#include "compiler/sources/ClassSourceLookup.h"
#include "compiler/sources/GenericInstanceGenerator.h"
#include "compiler/sources/GenericInstanceHeaders.h"
#include "compiler/sources/GenericInstanceNaming.h"
#include "compiler/sources/InMemorySourceRegistry.h"
#include "compiler/sources/SourceHashing.h"
#include "compiler/sources/SourcePathServices.h"
#include "compiler/base/CompilerException.h"
#include "tests/unit/compiler/sources/classloader/ClassLoaderTestSupport.h"

namespace zolv::compiler {
namespace {

namespace fs = std::filesystem;
using testing::LoaderFixtureTree;
using testing::requesterContext;

// Binary mode keeps line ends as they are on disk, which the byte-for-byte comparisons need. A
// path that cannot be opened yields an empty string instead of an error, so a missing file shows
// up as a failed comparison of texts, not as an exception.
std::string readAll(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// The token says which source asks: its source name is the requester's path, while the position 5,
// 1 is the same for every token made here. Tests pass a text of their own where the token stands
// for a particular name, such as "Raw" or "Cell"; otherwise the placeholder serves.
TokenPtr tokenAt(const std::string &sourcePath, const std::string &text = "Name") {
  TokenPtr token = makeToken(nullptr, TokenTypes::IDENTIFIER, text, 5, 1);
  token->setSourceName(sourcePath);
  return token;
}

// A standard library with a few generic classes; the application's sources under src.
void writeLibrary(const LoaderFixtureTree &tree) {
  // Many expected texts below depend on these files to the line and column, since generated
  // headers record the line of the class and bodies are compared as text. Adding a line above a
  // class here changes the expected "source-line" values.
  tree.write("home/lib/zolv/Object.zv", "package zolv\npublic class Object:\n    pass\n");
  // Array suffixes are instantiated through this class: String[] becomes an Array__T_String
  // instance, so the array cases need it in the library.
  tree.write("home/lib/zolv/collections/Array.zv",
             "package zolv.collections\npublic class Array<T>:\n    native get(index as Int) as T\n");
  // List is the supertype that Box and ArrayList name with their own parameter, so an instance of
  // either one needs the List instance for the same argument.
  tree.write("home/lib/zolv/collections/List.zv",
             "package zolv.collections\npublic interface List<T>:\n    get(index as Int) as T\n");
  tree.write("home/lib/zolv/collections/ArrayList.zv",
             "package zolv.collections\npublic class ArrayList<T> implements List<T>:\n    native get(index as Int) as T\n");
  tree.write("home/lib/zolv/collections/Box.zv",
             "package zolv.collections\n"
             "\n"
             "import zolv.text\n"
             "\n"
             "# class Box in a comment, and a class whose name begins with Box:\n"
             "class BoxFactory:\n"
             "    pass\n"
             "\n"
             "public class Box<T> implements List<T>:\n"
             "    item as T\n"
             "    entry as T.Entry\n"
             "    other as Tx\n"
             "    def same() as Box<T>:\n"
             "        return this\n"
             "    def ints() as Box<Int>:\n"
             "        return null\n"
             "    def entries() as Box<T.Entry>:\n"
             "        return null\n"
             "\n"
             "def helper():\n"
             "    pass\n");
  tree.write("home/lib/zolv/collections/Cell.zv",
             "package zolv.collections\npublic class Cell<T>:\n    value as T\n");
  // B has a default, so Pair<Int> and Pair<Int, String> must meet in one instance, while Pair with
  // three arguments is too many.
  tree.write("home/lib/zolv/collections/Pair.zv",
             "package zolv.collections\npublic class Pair<A, B = String>:\n    first as A\n    second as B\n");
  // Pack's single parameter is variadic and accepts no arguments at all; Keyed, which follows, has
  // a fixed K in front and so needs at least one.
  tree.write("home/lib/zolv/collections/Pack.zv",
             "package zolv.collections\npublic class Pack<...T>:\n    items as T\n");
  tree.write("home/lib/zolv/collections/Keyed.zv",
             "package zolv.collections\npublic class Keyed<K, ...V>:\n    key as K\n");
  tree.write("home/lib/zolv/collections/Plain.zv", "package zolv.collections\npublic class Plain:\n    pass\n");
  // The constraint is written with its full name, and Plain itself satisfies it. An unrelated
  // class such as app.Fine must be refused.
  tree.write("home/lib/zolv/collections/Bounded.zv",
             "package zolv.collections\npublic class Bounded<T extends zolv.collections.Plain>:\n    value as T\n");
  tree.write("home/lib/zolv/collections/Outer.zv",
             "package zolv.collections\n"
             "public class Outer:\n"
             "    class Inner<T>:\n"
             "        value as T\n"
             "    def other():\n"
             "        pass\n");
}

// ---- Names --------------------------------------------------------------------------------

TEST(GenericInstanceNamesTest, HashesAndManglingFollowTheNamingRules) {
  // Hashes computed with python3 (FNV-1a 64, basis 0x14650fb0739d0383).
  EXPECT_EQ(stableNameHash(""), "14650fb0739d0383");
  // The result has 15 digits, not 16: the hash is printed without padding, so code that takes a
  // hash out of a name cannot count on a fixed width.
  EXPECT_EQ(stableNameHash("k2200"), "5095607c2c86f24");  // leading zero nibble dropped
  EXPECT_EQ(stableNameHash("@zolv-stdlib/zolv/collections/HashMap.zv#zolv.collections.HashMap<String,Int>"),
            "55e27a22a8223dad");
  // Traced on my.Map<String, List<Int>>[]: the package is dropped, "<" turns into two underscores,
  // arguments are joined by one underscore and each [] adds "Arr", which gives
  // Map__String_List__IntArr. In a function type every character that cannot stand in a name
  // becomes one underscore, so the five characters between Int and String give five. An empty text
  // still yields a usable name, "T", and an unclosed list is cut off at its "<".
  struct Case {
    const char *text;
    const char *mangled;
  } cases[] = {
      {"Int", "Int"},
      {"zolv.collections.List", "List"},
      {"Int[][]", "IntArrArr"},
      {"my.Map<String, List<Int>>[]", "Map__String_List__IntArr"},
      {"(Int) -> String", "_Int_____String"},
      {"", "T"},
      {"Box<>", "Box__"},
      {"Box<Int", "Box"},
  };
  for (const Case &c : cases) EXPECT_EQ(mangleTypeArgument(c.text), c.mangled) << c.text;
  // The hash part is cut to 16 characters: the 20 given here lose their last four.
  EXPECT_EQ(genericInstanceClassName("HashMap", {"String", "Int"}, "0123456789abcdef0123"),
            "HashMap__T_String_Int__0123456789abcdef");
  // Without arguments the word "Args" fills the argument part, so the name keeps its three-part
  // shape. The shorter hash is taken as it is, without padding.
  EXPECT_EQ(genericInstanceClassName("F", {}, "5095607c2c86f24"), "F__T_Args__5095607c2c86f24");
  const std::string longName(120, 'A');
  // The argument part is capped at 96 characters, here 96 of the 120 letters. Two long argument
  // lists can therefore read alike in the name, and only the hash behind them tells the instances
  // apart.
  EXPECT_EQ(genericInstanceClassName("B", {longName}, "1"), "B__T_" + std::string(96, 'A') + "__1");
}

TEST(GenericInstanceNamesTest, ArgumentsDecodeFromInstanceNames) {
  // One underscore both joins arguments and can occur inside one, so the name alone does not say
  // where to split. The count decides: String_Int is two arguments for a count of 2, the single
  // argument String_Int for a count of 1, and undecodable for a count of 3.
  struct Case {
    const char *name;
    std::size_t count;
    bool decoded;
    std::vector<std::string> arguments;
  } cases[] = {
      {"Map__T_String_Int__0a1b", 2, true, {"String", "Int"}},
      {"Map__T_String_Int__0a1b", 3, false, {"untouched"}},
      {"Map__T_String_Int__0a1b", 1, true, {"String_Int"}},
      {"Map__T___0a1b", 1, false, {"untouched"}},
      {"Map", 1, false, {"untouched"}},
      {"__T_", 1, false, {"untouched"}},
  };
  for (const Case &c : cases) {
    // The marker shows that a failed decoding leaves the caller's list as it was, so a caller may
    // keep an earlier value when the answer is false.
    std::vector<std::string> arguments = {"untouched"};
    EXPECT_EQ(decodeInstanceArguments(c.name, c.count, arguments), c.decoded) << c.name << " " << c.count;
    EXPECT_EQ(arguments, c.arguments) << c.name << " " << c.count;
  }
}

TEST(GenericInstanceNamesTest, ArgumentCountsFollowTheParameterList) {
  // The last member of each spec marks the parameter as variadic; the two lists differ in nothing
  // else. For K, V the count must be exactly 2, while a variadic V turns that into a lower bound
  // of 1.
  const std::vector<GenericParamSpec> two = {{"K", "", "", false}, {"V", "", "", false}};
  const std::vector<GenericParamSpec> variadic = {{"K", "", "", false}, {"V", "", "", true}};
  struct Case {
    const std::vector<GenericParamSpec> *parameters;
    std::size_t count;
    bool accepted;
  } cases[] = {
      {&two, 1, false}, {&two, 2, true},      {&two, 3, false},
      {&variadic, 0, false}, {&variadic, 1, true}, {&variadic, 4, true},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(acceptsGenericArgumentCount(*c.parameters, c.count), c.accepted) << c.count;
  }
  // The variadic parameter may stay empty and so does not add to the minimum: of K and ...V only K
  // counts.
  EXPECT_EQ(minimumGenericArgumentCount(variadic), 1u);
}

TEST(GenericInstanceNamesTest, IdentityKeysMarkClassesOutsideTheLibraryWithTheirSource) {
  LoaderFixtureTree tree;
  writeLibrary(tree);
  // This Pair shares its simple name with the library's Pair, and its key must still tell whose
  // class it is.
  tree.write("src/my/Pair.zv", "package my\npublic class Pair<A, B>:\n    pass\n");
  tree.write("src/my/Point.zv", "package my\npublic class Point:\n    pass\n");
  tree.configure({"src"});
  // Each class from outside the library carries its canonical path in @[...], also inside the
  // argument list, so equally named classes from two source files get different keys. Int stays
  // bare, the arguments are joined by a comma without a blank, and the array suffix closes the
  // key.
  EXPECT_EQ(typeIdentityKey("my.Pair<Int, my.Point>[]", ""),
            "my.Pair@[" + tree.canonical("src/my/Pair.zv") + "]<Int,my.Point@[" + tree.canonical("src/my/Point.zv") +
                "]>[]");
  // Library classes and built-in types need no path mark, so their keys do not depend on where the
  // tree lies on disk.
  EXPECT_EQ(typeIdentityKey("zolv.collections.Cell<String>", ""), "zolv.collections.Cell<String>");
  // A name that is already an instance name passes through unchanged, as does a text with nothing
  // but an array suffix.
  EXPECT_EQ(typeIdentityKey("Cell__T_Int__1", ""), "Cell__T_Int__1");
  EXPECT_EQ(typeIdentityKey("[]", ""), "[]");
}

// ---- Texts in generated sources ---------------------------------------------------------

TEST(GenericTypeTextTest, UnqualifiedNamesAndLibraryTexts) {
  LoaderFixtureTree tree;
  writeLibrary(tree);
  tree.write("src/app/Point.zv", "package app\npublic class Point:\n    pass\n");
  tree.configure({"src"});
  // The two questions differ in two rows. An instance name such as Box__T_Int__1 counts as an
  // unqualified type but not as an unqualified class, and a function type is searched for class
  // names but is not itself an unqualified type. Names shaped like a parameter, such as T, and
  // built-in types count as neither.
  struct Case {
    const char *text;
    bool unqualifiedClass;
    bool unqualifiedType;
  } cases[] = {
      {"Box__T_Int__1", false, true},
      {"T", false, false},
      {"Int", false, false},
      {"app.Point", false, false},
      {"Point[]", true, true},
      {"Point<Int>", true, true},
      {"(Int) -> Point", true, false},
      {"", false, false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(mentionsUnqualifiedClassName(c.text), c.unqualifiedClass) << c.text;
    EXPECT_EQ(mentionsUnqualifiedTypeName(c.text), c.unqualifiedType) << c.text;
  }
  // A function type belongs to the library when its parts do. A name that resolves to nothing does
  // not, so an unknown class is never taken for a library class.
  EXPECT_TRUE(isStandardLibraryTypeText("(Int, String) -> Boolean"));
  EXPECT_TRUE(isStandardLibraryTypeText("zolv.collections.Cell<Int>[]"));
  EXPECT_FALSE(isStandardLibraryTypeText("app.Point"));
  EXPECT_FALSE(isStandardLibraryTypeText("Nowhere"));
  const std::string cell = tree.text("home/lib/zolv/collections/Cell.zv");
  // Template and arguments decide the directory together: Cell with Int stays in the library's
  // cache, but one application class among the arguments moves the instance to the generics
  // directory. A template from the application goes there even with no arguments.
  EXPECT_EQ(generatedSourceDirectoryFor(cell, {"Int"}), tree.libraryCacheDirectory().string());
  EXPECT_EQ(generatedSourceDirectoryFor(cell, {"app.Point"}), tree.genericsDirectory().string());
  EXPECT_EQ(generatedSourceDirectoryFor(tree.text("src/app/Point.zv"), {}), tree.genericsDirectory().string());
  // By type name: a library class with library arguments stays in the library's cache.
  auto context = requesterContext(tree.text("src/app/Point.zv"), "app", {"zolv.collections"});
  const std::string library = tree.libraryCacheDirectory().string();
  const std::string generics = tree.genericsDirectory().string();
  // The last member is a reference to one of the two strings declared just above, so these must
  // outlive the table. With no scope, a short name such as Nowhere cannot be resolved and falls to
  // the generics directory, the same answer an unresolved name gets with a scope.
  struct AreaCase {
    const char *type;
    std::vector<std::string> arguments;
    std::shared_ptr<Context> scope;
    const std::string &expected;
  } areas[] = {
      {"zolv.collections.Cell", {"Int"}, nullptr, library},
      {"zolv.collections.Cell", {"zolv.collections.Cell<String>"}, nullptr, library},
      {"zolv.collections.Cell", {"app.Point"}, nullptr, generics},
      {"Cell", {"Int"}, context, library},  // found through the imports
      {"Nowhere", {"Int"}, context, generics},
      {"Nowhere", {"Int"}, nullptr, generics},
  };
  for (const AreaCase &c : areas) {
    EXPECT_EQ(generatedSourceDirectoryForType(c.type, c.arguments, c.scope, nullptr), c.expected) << c.type;
  }
}

TEST(GenericTypeTextTest, ConcreteArgumentsNameNoParameter) {
  LoaderFixtureTree tree;
  writeLibrary(tree);
  tree.configure({"src"});
  // Without a scope the shape of a name decides much: T, K2 and T_KEY look like parameters and are
  // not concrete. A qualified name is concrete even though my.Thing has no file in this tree,
  // whereas the bare, unresolvable Nowhere is not. One open part, as in (Int) -> T or Cell<T>,
  // makes the whole text open.
  struct Case {
    const char *text;
    bool concrete;
  } cases[] = {
      {"T", false},       {"K2", false}, {"T_KEY", false}, {"Int", true},
      {"my.Thing", true}, {"Box__T_Int__1", true},         {"zolv.collections.Cell<T>", false},
      {"(Int) -> T", false}, {"(Int) -> String", true},    {"Nowhere", false},
  };
  for (const Case &c : cases) EXPECT_EQ(isConcreteTypeArgument(c.text, nullptr, nullptr), c.concrete) << c.text;
}

// The substitution that fills defaults and supertypes: "->" closes no list.
TEST(GenericTypeTextTest, SubstitutionReplacesWholeParameterNames) {
  const std::vector<std::string> names = {"T", "U"};
  // Names are matched whole, so TList keeps its T. The walk enters argument lists and function
  // types: Box<(T) -> T, U> becomes Box<(Int) -> Int, String>, which works only if the ">" of the
  // arrow does not close Box's list. Rebuilt lists are joined by a comma and a blank. T[] at the
  // top level comes back as written, while List<T>[] changes inside its brackets. A parameter that
  // has no argument, like U with one argument given, keeps its name.
  struct Case {
    const char *text;
    std::vector<std::string> arguments;
    const char *expected;
  } cases[] = {
      {"T", {"Int", "String"}, "Int"},
      {"Map<T, List<U>>", {"Int", "String"}, "Map<Int, List<String>>"},
      {"(T) -> U", {"Int", "String"}, "(Int) -> String"},
      {"List<T>[]", {"Int", "String"}, "List<Int>[]"},
      {"T[]", {"Int", "String"}, "T[]"},
      {"TList", {"Int", "String"}, "TList"},
      {"Map<T,U>", {"Int", "String"}, "Map<Int, String>"},
      {"U", {"Int"}, "U"},
      {"Box<(T) -> T, U>", {"Int", "String"}, "Box<(Int) -> Int, String>"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(substituteGenericParameters(c.text, names, c.arguments), c.expected) << c.text;
  }
  // With no parameters there is nothing to replace, and the text comes back as it was given.
  EXPECT_EQ(substituteGenericParameters("(T) -> U", {}, {}), "(T) -> U");
}

TEST(GenericTypeTextTest, ContextImportsAreTriedInByteOrder) {
  LoaderFixtureTree tree;
  writeLibrary(tree);
  // Both packages declare a Thing, so the short name is ambiguous on purpose and the result shows
  // which import was tried first.
  tree.write("src/zeta/Thing.zv", "package zeta\npublic class Thing:\n    pass\n");
  tree.write("src/alpha/Thing.zv", "package alpha\npublic class Thing:\n    pass\n");
  tree.write("src/app/Main.zv", "package app\npublic class Main:\n    pass\n");
  tree.configure({"src"});
  // Many orders of import: the answer never depends on the set's order.
  for (const std::vector<std::string> &imports : std::vector<std::vector<std::string>>{
           {"zeta", "alpha"}, {"alpha", "zeta"}, {"zeta", "m1", "m2", "m3", "alpha", "m4"}}) {
    // The extra packages m1 to m4 have no files. They change the size and layout of the import
    // set, and the answer must still be alpha, the first of the two in byte order.
    auto context = requesterContext(tree.text("src/app/Main.zv"), "app", imports);
    EXPECT_EQ(qualifyThroughContextImports("Thing[]", context), "alpha.Thing[]");
  }
  auto context = requesterContext(tree.text("src/app/Main.zv"), "app", {});
  // No my.Exception exists in the tree, and the expected answer drops the package and leaves the
  // bare name with its array suffix.
  EXPECT_EQ(qualifyThroughContextImports("my.Exception[]", context), "Exception[]");
  // Without a context there are no imports to try, so the text passes through, argument list and
  // suffix included.
  EXPECT_EQ(qualifyThroughContextImports("Map<K, V>[]", nullptr), "Map<K, V>[]");
}

// Type texts written into generated sources: the caller's unit first, then
// the declaring unit, then imports, used sources and the context.
TEST(GenericTypeTextTest, GeneratedTextsAreQualifiedCallerFirst) {
  LoaderFixtureTree tree;
  writeLibrary(tree);
  // Thing is declared here and in Decl.zv, so a row that names it shows which unit was searched
  // first. It is the second class of its file, which is why the expected name goes through Main.
  tree.write("src/app/Main.zv",
             "package app\nimport zolv.collections\npublic class Main:\n    pass\nclass Thing:\n    pass\n");
  // A class with a lower-case name, to show that such a name is found through the caller's unit
  // but not through the context alone.
  tree.write("src/app/int.zv", "package app\nclass int:\n    pass\n");
  tree.write("src/lib/Decl.zv",
             "package lib\npublic class Decl<T>:\n    pass\nclass Thing:\n    pass\nclass Only:\n    pass\n");
  tree.configure({"src"});
  const std::string main = tree.text("src/app/Main.zv");
  const std::string decl = tree.text("src/lib/Decl.zv");
  // All rows share this context, whose package is app. What varies is the caller and the declaring
  // unit, so a row with both empty shows what the context alone contributes.
  auto context = requesterContext(main, "app", {"zolv.collections"});
  // The first function row also shows the spacing being normalised: (Thing,Int[])->Thing[] comes
  // back with a blank after the comma and around the arrow. Int[] keeps its built-in name, and
  // both mentions of Thing resolve to the caller's class. Empty text and a bare array suffix have
  // no name to qualify and come back unchanged.
  struct Case {
    const char *text;
    std::string caller;
    std::string declaring;
    const char *expected;
  } cases[] = {
      {"", main, decl, ""},
      {"[][]", main, decl, "[][]"},
      // A second class of a file goes by its package-relative name.
      {"(Thing,Int[])->Thing[]", main, decl, "(app.Main$Thing, Int[]) -> app.Main$Thing[]"},  // the caller wins
      {"Only", main, decl, "lib.Decl$Only"},  // then the declaring unit
      {"Thing", decl, decl, "lib.Decl$Thing"},  // a caller inside the declaring unit adds nothing
      {"Cell<K,V>[]", main, "", "zolv.collections.Cell<K, V>[]"},
      {"zolv.String[]", main, decl, "String[]"},  // no class file: the bare built-in
      {"zolv.collections.Cell", "", "", "zolv.collections.Cell"},
      {"int[]", "", "", "int[]"},  // lower case: never through the context
      {"int[]", main, "", "app.int[]"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(qualifyGeneratedTypeText(c.text, context, c.caller, c.declaring), c.expected)
        << c.text << " from " << c.caller;
  }
}

// ---- Generated sources ------------------------------------------------------------------------

std::string header(const std::string &package, const std::vector<std::string> &imports) {
  // The package line and the import block each end with a blank line, and a missing one leaves no
  // blank behind. A source without a package therefore begins directly with its imports.
  std::string text = package.empty() ? "" : "package " + package + "\n\n";
  for (const std::string &line : imports) text += line + "\n";
  return imports.empty() ? text : text + "\n";
}

TEST(GeneratedInstanceSourceTest, AnInstanceOfALibraryClassIsWrittenByteForByte) {
  LoaderFixtureTree tree;
  writeLibrary(tree);
  tree.write("src/app/Main.zv", "package app\nimport zolv.collections\npublic class Main:\n    pass\n");
  tree.configure({"src"});
  const std::string main = tree.text("src/app/Main.zv");
  auto context = requesterContext(main, "app", {"zolv.collections"});
  // The names are written out with their hashes instead of being computed, so a change in what
  // goes into the hash fails here. Such a change would also rename instances already lying in a
  // cache.
  const std::string box = "Box__T_String__10844c2a40cebb36";
  const std::string list = "List__T_String__9c29028d335a6340";
  // The rest of the test builds its path from this name, so a wrong name ends the test at once.
  ASSERT_EQ(ClassLoader::instantiateTypeName("Box<String>", context, tokenAt(main)), box);
  // Directories follow the template's package: zolv.collections becomes zolv/collections below the
  // cache.
  const fs::path file = tree.libraryCacheDirectory() / "zolv/collections" / (box + ".zv");
  // The imports come in a fixed order: zolv, then the template's own imports, then the template's
  // package, so that short names in the copied body still resolve. The supertype already carries
  // its instance name, List<T> having been instantiated first, while Box<Int> and
  // Box<String.Entry> in the body remain applications. Neither the comment and BoxFactory above
  // the class nor helper() below it is copied.
  EXPECT_EQ(readAll(file), header("zolv.collections", {"import zolv", "import zolv.text", "import zolv.collections"}) +
                               "# @zolv-generic-version 72\n"
                               "# @zolv-generic-base zolv.collections.Box\n"
                               "# @zolv-generic-source-unit " + tree.canonical("home/lib/zolv/collections/Box.zv") +
                               "\n"
                               "# @zolv-generic-source-line 9\n"
                               "# @zolv-generic-param T\n"
                               "# @zolv-generic-arg String\n"
                               "\n"
                               "public class " + box + " implements " + list + ":\n"
                               "    item as String\n"
                               "    entry as String.Entry\n"
                               "    other as Tx\n"
                               "    def same() as " + box + ":\n"
                               "        return this\n"
                               "    def ints() as Box<Int>:\n"
                               "        return null\n"
                               "    def entries() as Box<String.Entry>:\n"
                               "        return null\n"
                               "\n");
  // The supertype's instance was made on the way, and both are registered.
  EXPECT_TRUE(fs::exists(tree.libraryCacheDirectory() / "zolv/collections" / (list + ".zv")));
  std::string base;
  std::vector<std::string> arguments;
  // Both queries work from the registered record and accept the bare instance name as well as the
  // one with its package.
  EXPECT_TRUE(ClassLoader::genericInstanceBaseName(box, base));
  EXPECT_EQ(base, "zolv.collections.Box");
  EXPECT_TRUE(ClassLoader::genericInstanceArguments("zolv.collections." + box, arguments));
  EXPECT_EQ(arguments, std::vector<std::string>{"String"});
}

TEST(GeneratedInstanceSourceTest, GeneratorInputsShapeTheHeader) {
  LoaderFixtureTree tree;
  writeLibrary(tree);
  // Point is the second class in the requester's file, so a generated source can name it only
  // through that file, as app.Main$Point. The two imports are there to show when the requester's
  // imports are carried over and when they are not.
  tree.write("src/app/Main.zv",
             "package app\nimport zolv.text\nimport zolv.io\npublic class Main:\n    pass\nclass Point:\n    pass\n");
  tree.write("src/NoPackage.zv", "public class Lone<T>:\n    value as T\n");
  tree.configure({"src"});
  const std::string main = tree.text("src/app/Main.zv");
  const std::string cell = tree.text("home/lib/zolv/collections/Cell.zv");
  // The generator is handed its output path directly, so these cases do not depend on how a cache
  // directory is chosen or how an instance name is hashed. The names in the table are made up with
  // short numbers for that reason.
  const std::string out = (tree.path() / "out/Instance.zv").string();
  const std::vector<GenericParamSpec> t = {{"T", "", "", false}};
  const std::vector<GenericParamSpec> variadic = {{"T", "", "", true}};
  // Every row has the same requester, so the differences in the expected headers come from the
  // template and the arguments. Point forces a caller unit and the requester's imports into the
  // header; Int in the next row brings neither.
  struct Case {
    const char *label;
    std::string instance, base, package, templatePath, requester;
    std::vector<GenericParamSpec> parameters;
    std::vector<std::string> arguments;
    std::string expected;
  } cases[] = {
      // A class private to the requesting script: its unit is kept with its imports.
      {"kept caller unit", "Cell__T_Point__1", "Cell", "zolv.collections", cell, main, t, {"Point"},
       header("zolv.collections", {"import zolv", "import zolv.text", "import zolv.io", "import zolv.collections"}) +
           "# @zolv-generic-version 72\n# @zolv-generic-base zolv.collections.Cell\n"
           "# @zolv-generic-caller-source-unit " + tree.canonical("src/app/Main.zv") + "\n"
           "# @zolv-generic-source-unit " + tree.canonical("home/lib/zolv/collections/Cell.zv") + "\n"
           "# @zolv-generic-source-line 2\n"
           "# @zolv-generic-param T\n# @zolv-generic-arg app.Main$Point\n\n"
           "public class Cell__T_Point__1:\n    value as app.Main$Point\n"},
      // A library argument: no caller unit, no imports of the requester.
      {"library argument", "Cell__T_Int__2", "Cell", "zolv.collections", cell, main, t, {"Int"},
       header("zolv.collections", {"import zolv", "import zolv.collections"}) +
           "# @zolv-generic-version 72\n# @zolv-generic-base zolv.collections.Cell\n"
           "# @zolv-generic-source-unit " + tree.canonical("home/lib/zolv/collections/Cell.zv") + "\n"
           "# @zolv-generic-source-line 2\n"
           "# @zolv-generic-param T\n# @zolv-generic-arg Int\n\n"
           "public class Cell__T_Int__2:\n    value as Int\n"},
      // No package: "import zolv" alone, the bare base.
      {"no package", "Lone__T_Int__3", "Lone", "", tree.text("src/NoPackage.zv"), main, t, {"Int"},
       header("", {"import zolv"}) +
           "# @zolv-generic-version 72\n# @zolv-generic-base Lone\n"
           "# @zolv-generic-source-unit " + tree.canonical("src/NoPackage.zv") + "\n"
           "# @zolv-generic-source-line 1\n"
           "# @zolv-generic-param T\n# @zolv-generic-arg Int\n\n"
           "public class Lone__T_Int__3:\n    value as Int\n"},
      // A variadic parameter: listed once by name; two arguments leave it unreplaced.
      {"variadic", "Pack__T_Int_Long__4", "Pack", "zolv.collections", tree.text("home/lib/zolv/collections/Pack.zv"),
       main, variadic, {"Int", "Long"},
       header("zolv.collections", {"import zolv", "import zolv.collections"}) +
           "# @zolv-generic-version 72\n# @zolv-generic-base zolv.collections.Pack\n"
           "# @zolv-generic-source-unit " + tree.canonical("home/lib/zolv/collections/Pack.zv") + "\n"
           "# @zolv-generic-source-line 2\n"
           "# @zolv-generic-param T\n# @zolv-generic-arg Int\n# @zolv-generic-arg Long\n\n"
           "public class Pack__T_Int_Long__4:\n    items as T\n"},
      // A nested class's block stands at the left margin of its instance
      // source, which is a source of its own (indented, the class would not
      // parse); the base names Outer$Inner.
      {"nested", "Inner__T_Int__5", "Outer$Inner", "zolv.collections", tree.text("home/lib/zolv/collections/Outer.zv"),
       main, t, {"Int"},
       header("zolv.collections", {"import zolv", "import zolv.collections"}) +
           "# @zolv-generic-version 72\n# @zolv-generic-base zolv.collections.Outer$Inner\n"
           "# @zolv-generic-source-unit " + tree.canonical("home/lib/zolv/collections/Outer.zv") + "\n"
           "# @zolv-generic-source-line 3\n"
           "# @zolv-generic-param T\n# @zolv-generic-arg Int\n\n"
           "class Inner__T_Int__5:\n    value as Int\n"},
  };
  for (const Case &c : cases) {
    // The rows share one output file. Without the removal, a row that wrote nothing could be
    // compared with the text left by the row before it.
    fs::remove(out);
    // A failed generation ends the test here, as there would be no text worth comparing.
    ASSERT_TRUE(generateGenericInstanceUncoordinated(c.instance, c.base, c.package, c.templatePath, c.requester,
                                                     c.parameters, c.arguments, out))
        << c.label;
    // The whole text is compared, so the order of the directives, the blank line before the class
    // and the final line end are part of what is fixed.
    EXPECT_EQ(readAll(out), c.expected) << c.label;
  }
}

TEST(GeneratedInstanceSourceTest, UnsafeOrMissingInputsFailAndAnUnchangedTextIsNotRewritten) {
  LoaderFixtureTree tree;
  writeLibrary(tree);
  tree.configure({"src"});
  const std::string cell = tree.text("home/lib/zolv/collections/Cell.zv");
  const std::string out = (tree.path() / "out/Cell__T_Int__1.zv").string();
  const std::vector<GenericParamSpec> t = {{"T", "", "", false}};
  // A line break in a header value would end the directive: refused, nothing written.
  EXPECT_FALSE(generateGenericInstanceUncoordinated("Cell__T_X__1", "Cell", "zolv.collections", cell, cell, t,
                                                    {"my.X\n# @zolv-generic-arg Int"}, out));
  EXPECT_FALSE(fs::exists(out));
  try {
    // A template that cannot be opened is reported by an exception that names the path, unlike the
    // refused argument above, which gives false. Callers have to handle both ways of failing.
    generateGenericInstance("Cell__T_Int__1", "Cell", "zolv.collections", "/nowhere/Cell.zv", cell, t, {"Int"}, out);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error &error) {
    EXPECT_STREQ(error.what(), "Could not open generic template source: /nowhere/Cell.zv");
  }
  ASSERT_TRUE(generateGenericInstance("Cell__T_Int__1", "Cell", "zolv.collections", cell, cell, t, {"Int"}, out));
  const auto written = fs::last_write_time(out);
  // Setting the stamp back an hour makes a rewrite visible: writing again would stamp the file
  // with the present time. Comparing with the original stamp could miss a rewrite that falls
  // within the same clock tick.
  fs::last_write_time(out, written - std::chrono::hours(1));
  ASSERT_TRUE(generateGenericInstance("Cell__T_Int__1", "Cell", "zolv.collections", cell, cell, t, {"Int"}, out));
  EXPECT_EQ(fs::last_write_time(out), written - std::chrono::hours(1));
}

TEST(TemplateSourceTest, TheClassBlockIsFoundByItsHeader) {
  LoaderFixtureTree tree;
  // The name "class Box" appears three times before the real header: in a comment, in a string and
  // as the start of BoxFactory. Inside the class, the blank line and the tab-indented line must
  // not end the block; print(1) at the left margin must. The import after the class still belongs
  // to the unit and has to be collected.
  tree.write("src/script.zv",
             "package app\n"
             "import zolv.text\n"
             "# class Box in a comment\n"
             "s = \"class Box\"\n"
             "class BoxFactory:\n"
             "    pass\n"
             "class Box<T>:\n"
             "    value as T\n"
             "\n"
             "    def get() as T:\n"
             "\treturn value\n"
             "\n"
             "print(1)\n"
             "import zolv.io\n");
  tree.configure({"src"});
  const std::string script = tree.text("src/script.zv");
  const fs::path first = generateTemplateSource(script, "Box");
  ASSERT_FALSE(first.empty());
  // The hash is taken over the script's path and the class name joined by a colon, so two scripts
  // that both declare a Box get separate template files.
  EXPECT_EQ(first.filename().string(), "Box__template_" + stableNameHash(script + ":Box") + ".zv");
  // Both imports are moved in front of the class, although the second one stands behind it in the
  // script. The body keeps its blank lines and its tab, and the blank line before print(1) still
  // counts as part of the block.
  EXPECT_EQ(readAll(first),
            "package app\nimport zolv.text\nimport zolv.io\n"
            "class Box<T>:\n    value as T\n\n    def get() as T:\n\treturn value\n\n");
  // Asked again, the same text is not written again.
  const auto written = fs::last_write_time(first);
  fs::last_write_time(first, written - std::chrono::hours(1));
  EXPECT_EQ(generateTemplateSource(script, "Box"), first);
  EXPECT_EQ(fs::last_write_time(first), written - std::chrono::hours(1));
  // A class the script does not declare gives an empty path instead of an exception, so callers
  // must test the result before they open it.
  EXPECT_TRUE(generateTemplateSource(script, "Missing").empty());
}

TEST(TemplateSourceTest, ANestedClassStandsAtTheLeftMarginOfItsTemplate) {
  LoaderFixtureTree tree;
  // Shelf's Holder is indented by four spaces; its body by eight, one line
  // by a tab and four spaces (a tab counts four), one by two tabs, one by
  // two spaces, a tab and two spaces (the tab reaches past the class's four
  // columns: two of its columns stay as spaces); a blank line and a comment
  // inside the block stay.
  tree.write("src/shelf.zv",
             "class Shelf:\n"
             "    class Holder<T>:\n"
             "        item as T\n"
             "\n"
             "\t    # kept\n"
             "\t\tHolder(item as T):\n"
             "            this.item = item\n"
             "  \t  this.item = item\n"
             "    size() as Int:\n"
             "        return 1\n");
  tree.configure({"src"});
  // No outer class is passed, and the name alone finds the Holder nested in Shelf.
  const fs::path file = generateTemplateSource(tree.text("src/shelf.zv"), "Holder");
  ASSERT_FALSE(file.empty());
  // Four columns are taken off each line. For the last one, two spaces and a tab reach column six;
  // removing four leaves two, which together with the two spaces behind the tab make the four seen
  // here. The line with two tabs loses exactly one. size() stands at the class's own indentation,
  // so it ends the block and is not copied.
  EXPECT_EQ(readAll(file),
            "class Holder<T>:\n    item as T\n\n    # kept\n\tHolder(item as T):\n        this.item = item\n"
            "    this.item = item\n");
}

TEST(TemplateSourceTest, ANestedClassIsCutFromTheBlockOfItsOuterClasses) {
  LoaderFixtureTree tree;
  // Two outer classes nest a Holder; Right's is found in Right's block, its
  // body's short names of Right's other classes (and of Mid's, for Mid's
  // Holder) are named through the outer classes, another instance of
  // itself too; its own parameter list and parameter (which hides Right's
  // class T), its constructor, member names, a name behind a dot and a
  // text stay.
  tree.write("src/shelf.zv",
             "class Left:\n"
             "    class Holder<T>:\n"
             "        left as T\n"
             "class Right:\n"
             "    class Plain:\n"
             "        n as Int\n"
             "    class T:\n"
             "        n as Int\n"
             "    class Holder<T>:\n"
             "        p as Plain\n"
             "        t as T\n"
             "        Holder(p as Plain):\n"
             "            this.p = Plain.make(\"Plain\")\n"
             "        other() as Holder<Int>:\n"
             "            return Holder<Int>(this.Plain)\n"
             "        same() as Holder<T>:\n"
             "            return Mid(1)\n"
             "    class Mid:\n"
             "        class Tag:\n"
             "            t as Int\n"
             "        class Holder<T>:\n"
             "            tag as Tag\n"
             "            mid as Mid\n"
             "            plain as Plain\n");
  tree.configure({"src"});
  const std::string script = tree.text("src/shelf.zv");
  // A template cut out by way of its outer classes begins with this directive, which names the
  // script it came from. The two tests above pass no outer classes and expect no such line.
  const std::string unit = "# @zolv-generic-source-unit " + canonicalSourcePathString(script) + "\n";
  // The list names the path of enclosing classes from the outside in. Here it selects Right's
  // Holder and passes over the one in Left, which comes first in the script.
  const fs::path right = generateTemplateSource(script, "Holder", {"Right"});
  ASSERT_FALSE(right.empty());
  // Plain and Mid become Right.Plain and Right.Mid because the cut-out class no longer stands
  // inside Right. Holder<Int> is another instance and gets the prefix, while Holder<T> means the
  // class itself and stays. this.Plain and the string "Plain" are not type names in scope and are
  // left alone.
  EXPECT_EQ(readAll(right), unit +
                                "class Holder<T>:\n    p as Right.Plain\n    t as T\n    Holder(p as Right.Plain):\n"
                                "        this.p = Right.Plain.make(\"Plain\")\n    other() as Right.Holder<Int>:\n"
                                "        return Right.Holder<Int>(this.Plain)\n    same() as Holder<T>:\n"
                                "        return Right.Mid(1)\n");
  const fs::path mid = generateTemplateSource(script, "Holder", {"Right", "Mid"});
  ASSERT_FALSE(mid.empty());
  // The prefix is the path of the class that declares the name, not of the one that uses it: Tag
  // belongs to Mid and becomes Right.Mid.Tag, but Plain, used in the same body, belongs to Right
  // and becomes Right.Plain.
  EXPECT_EQ(readAll(mid), unit + "class Holder<T>:\n    tag as Right.Mid.Tag\n    mid as Right.Mid\n"
                                 "    plain as Right.Plain\n");
  const fs::path left = generateTemplateSource(script, "Holder", {"Left"});
  ASSERT_FALSE(left.empty());
  // This body names no other class of Left, so nothing in it is qualified.
  EXPECT_EQ(readAll(left), unit + "class Holder<T>:\n    left as T\n");
  // Each its own template; an outer class that does not nest it gives none.
  EXPECT_NE(right, left);
  // The outer path must enter into the identity of the template file; the class name and the
  // script are the same for all of these, and one shared file would be overwritten by the other.
  EXPECT_NE(right, mid);
  EXPECT_TRUE(generateTemplateSource(script, "Holder", {"Plain"}).empty());
  // Mid does nest a Holder, but Mid itself lies inside Right. The path has to start at an
  // outermost class, so {"Mid"} alone finds nothing where {"Right", "Mid"} does.
  EXPECT_TRUE(generateTemplateSource(script, "Holder", {"Mid"}).empty());
}

// ---- Instantiation ----------------------------------------------------------------------------

TEST(GenericInstantiationTest, ApplicationsBecomeInstanceNames) {
  LoaderFixtureTree tree;
  writeLibrary(tree);
  tree.write("src/app/Main.zv", "package app\nimport zolv.collections\npublic class Main:\n    pass\n");
  tree.configure({"src"});
  const std::string main = tree.text("src/app/Main.zv");
  auto context = requesterContext(main, "app", {"zolv.collections"});
  const TokenPtr token = tokenAt(main);
  // The one-dimensional array name is also the argument part of the two-dimensional one:
  // String[][] is an Array whose argument is the Array instance for String.
  const std::string arrayOfString = "Array__T_String__39c08628b9fdb1b6";
  // The first rows are texts that come back as they are: built-in types, names shaped like
  // parameters, "this" and the cast marker by itself. An empty list behind an instance name is
  // dropped. Pair<Int> and the fully qualified Pair<Int, String> must give the same name, because
  // the default is filled in and the class resolved before the hash is taken. A cast prefix and a
  // function type keep their own text, and only the application inside is replaced.
  struct Case {
    const char *text;
    std::string expected;
  } cases[] = {
      {"", ""},
      {"Int", "Int"},
      {"T", "T"},
      {"K_V", "K_V"},
      {"this", "this"},
      {"__zolv_cast__", "__zolv_cast__"},
      {"Box__T_Int__1a<>", "Box__T_Int__1a"},
      {"a.b.member<Int>", "a.b.member<Int>"},
      {"String[]", arrayOfString},
      {"String[][]", "Array__T_" + arrayOfString + "__146c4e17021429e9"},
      {"Pair<Int>", "Pair__T_Int_String__b7b76f2e88b0ee61"},
      {"zolv.collections.Pair<Int, String>", "Pair__T_Int_String__b7b76f2e88b0ee61"},
      {"__zolv_cast__Pair<Int>", "__zolv_cast__Pair__T_Int_String__b7b76f2e88b0ee61"},
      {"(Int) -> Pair<Int>", "(Int) -> Pair__T_Int_String__b7b76f2e88b0ee61"},
  };
  for (const Case &c : cases) EXPECT_EQ(ClassLoader::instantiateTypeName(c.text, context, token), c.expected) << c.text;
  // The variadic class accepts none and many arguments.
  EXPECT_TRUE(ClassLoader::instantiateTypeName("Pack<>", context, nullptr).starts_with("Pack__T_Args__"));
  // The three arguments all land in the one variadic parameter and appear in the name in the order
  // given. Only the prefix is checked, so no hash is fixed for this row.
  EXPECT_TRUE(ClassLoader::instantiateTypeName("Pack<Int, Long, Byte>", context, token).starts_with("Pack__T_Int_Long_Byte__"));
  // An argument that is still a parameter keeps the text, and it is not memoised.
  EXPECT_EQ(ClassLoader::instantiateTypeName("Cell<T>", context, token), "zolv.collections.Cell<T>");
}

// D<> names the instance with default arguments, except inside D's own file
// where it stands for the class itself; a raw generic name with defaults is
// its default instance.
TEST(GenericInstantiationTest, EmptyArgumentListsAndRawNames) {
  LoaderFixtureTree tree;
  writeLibrary(tree);
  tree.write("src/app/Main.zv", "package app\nimport pkg\nimport zolv.collections\npublic class Main:\n    pass\n");
  // D's parameter has no default, which makes the empty list fall back to Object; Raw in the next
  // file declares Int as its default.
  tree.write("src/pkg/D.zv", "package pkg\npublic class D<T>:\n    value as T\n");
  tree.write("src/pkg/Raw.zv", "package pkg\npublic class Raw<T = Int>:\n    value as T\n");
  tree.configure({"src"});
  const std::string main = tree.text("src/app/Main.zv");
  const std::string own = tree.text("src/pkg/D.zv");
  auto context = requesterContext(main, "app", {"pkg", "zolv.collections"});
  // This context stands inside D.zv itself. It differs from the first one in its source path and
  // package, which is what lets the same text D<> mean the class and not an instance.
  auto ownContext = requesterContext(own, "pkg", {});
  // Comparing the two results shows that the empty list leads to the very same instance, hash
  // included, and not merely to a similar one.
  EXPECT_EQ(ClassLoader::instantiateTypeName("D<>", context, tokenAt(main)),
            ClassLoader::instantiateTypeName("D<Object>", context, tokenAt(main)));
  EXPECT_TRUE(ClassLoader::instantiateTypeName("D<>", context, tokenAt(main)).starts_with("D__T_Object__"));
  EXPECT_EQ(ClassLoader::instantiateTypeName("D<>", ownContext, tokenAt(own)), "pkg.D<T>");
  // The token carries the text Raw because here the name stands alone in the source, without an
  // argument list.
  EXPECT_EQ(ClassLoader::instantiateTypeName("Raw", context, tokenAt(main, "Raw")),
            ClassLoader::instantiateTypeName("Raw<Int>", context, tokenAt(main, "Raw")));
  // An argument whose own instantiation fails (two arguments for Cell<T>) stays as written.
  EXPECT_TRUE(ClassLoader::instantiateTypeName("Cell<Cell<Int, Long>>", context, tokenAt(main))
                  .starts_with("Cell__T_Cell__Int_Long__"));
}

TEST(GenericInstantiationTest, FailuresNameTheGenericType) {
  LoaderFixtureTree tree;
  writeLibrary(tree);
  tree.write("src/app/Main.zv", "package app\nimport zolv.collections\npublic class Main:\n    pass\n");
  // Fine exists and resolves, so the Bounded case below fails on the constraint and not on a
  // missing class.
  tree.write("src/app/Fine.zv", "package app\npublic class Fine:\n    pass\n");
  tree.configure({"src"});
  const std::string main = tree.text("src/app/Main.zv");
  auto context = requesterContext(main, "app", {"zolv.collections"});
  // The order of checks can be read from the rows: a class that is not found, too many arguments,
  // a required one missing, a class without parameters, and last an argument that breaks its
  // constraint. The messages use the name as the request wrote it, so Pair appears without its
  // package.
  struct Case {
    const char *text;
    const char *message;
    const char *errorType;
  } cases[] = {
      {"Nope<Int>", "Unknown generic type Nope", "ClassNotFoundException"},
      {"Pair<Int, Long, Byte>", "Invalid number of generic arguments for Pair", ""},
      {"Keyed<>", "Missing generic argument for Keyed", ""},
      {"Plain<Int>", "Generic parameters not found for Plain", ""},
      {"Bounded<app.Fine>", "Type app.Fine does not satisfy generic constraint zolv.collections.Plain", ""},
  };
  for (const Case &c : cases) {
    try {
      // No token is passed, so the message has to be complete without a source position. Returning
      // normally counts as a failure, which the next statement records.
      ClassLoader::instantiateTypeName(c.text, context, nullptr);
      ADD_FAILURE() << c.text << ": no exception";
    } catch (const CompilerException &error) {
      EXPECT_EQ(error.message(), c.message) << c.text;
      EXPECT_EQ(error.kind(), CompilerException::TypeErrorKind) << c.text;
      // Just the unknown class carries an error type name; for the other rows it is empty, though
      // all of them share the same kind.
      EXPECT_EQ(error.errorTypeName(), c.errorType) << c.text;
    }
  }
  EXPECT_TRUE(ClassLoader::instantiateTypeName("Bounded<zolv.collections.Plain>", context, nullptr)
                  .starts_with("Bounded__T_Plain__"));
}

TEST(GenericInstantiationTest, AnInstanceIsGeneratedOnceAndAgainWhenDeleted) {
  LoaderFixtureTree tree;
  writeLibrary(tree);
  tree.configure({"src"});
  // The name is fully qualified because there is neither a context nor a token through which a
  // short name could be resolved.
  const std::string name = ClassLoader::instantiateTypeName("zolv.collections.Cell<Int>", nullptr, nullptr);
  const fs::path file = tree.libraryCacheDirectory() / "zolv/collections" / (name + ".zv");
  ASSERT_TRUE(fs::exists(file));
  const auto written = fs::last_write_time(file);
  // The loader is reset before each further request, so that the answer has to come from the file
  // on disk and not from what the first request left in memory.
  testing::LoaderFixtureTree::resetLoader();
  EXPECT_EQ(ClassLoader::instantiateTypeName("zolv.collections.Cell<Int>", nullptr, nullptr), name);
  // The same stamp shows that the existing file was accepted and not written a second time.
  EXPECT_EQ(fs::last_write_time(file), written);
  fs::remove(file);
  testing::LoaderFixtureTree::resetLoader();
  EXPECT_EQ(ClassLoader::instantiateTypeName("zolv.collections.Cell<Int>", nullptr, nullptr), name);
  // A deleted file is made again under the same name, so clearing the cache costs time but does
  // not change what other generated sources refer to.
  EXPECT_TRUE(fs::exists(file));
}

// ---- Refresh ------------------------------------------------------------------------------------

TEST(GenericRefreshTest, StaleSourcesAreRegeneratedAndMismatchedOnesRefused) {
  LoaderFixtureTree tree;
  writeLibrary(tree);
  tree.configure({"src"});
  const std::string name = ClassLoader::instantiateTypeName("zolv.collections.Cell<Int>", nullptr, nullptr);
  const fs::path file = tree.libraryCacheDirectory() / "zolv/collections" / (name + ".zv");
  const std::string generated = readAll(file);
  const auto written = fs::last_write_time(file);
  // Each check starts from a reset loader, because a file already confirmed in memory might not be
  // examined again. The answer is true both when the file was current and when it has been brought
  // up to date; the assertions that follow tell the two apart.
  auto fresh = [&]() {
    testing::LoaderFixtureTree::resetLoader();
    return refreshGeneratedGenericSourceIfNeeded(file, nullptr);
  };
  // Untouched: current, time stamp unchanged.
  EXPECT_TRUE(fresh());
  EXPECT_EQ(fs::last_write_time(file), written);
  // Another generator version, or none: regenerated.
  for (const char *version : {"# @zolv-generic-version 71\n", ""}) {
    std::string old = generated;
    // 27 is the length of the version line including its line end, so the empty replacement
    // removes the whole line and does not leave a blank one.
    old.replace(old.find("# @zolv-generic-version 72\n"), 27, version);
    tree.write(fs::relative(file, tree.path()).string(), old);  // as another process would
    // Text registered in memory for a path is read before the file on disk, so a copy left from
    // the generation would hide the altered file.
    removeInMemorySource(file.string());
    EXPECT_TRUE(fresh()) << version;
    // The regenerated text equals the first one to the byte, so the outdated version line is the
    // only thing that had called for the new generation.
    EXPECT_EQ(readAll(file), generated) << version;
  }
  // The template edited after the file: regenerated from the new text.
  fs::last_write_time(file, written - std::chrono::hours(1));
  tree.write("home/lib/zolv/collections/Cell.zv", "package zolv.collections\npublic class Cell<T>:\n    other as T\n");
  EXPECT_TRUE(fresh());
  // The field is now called other, which shows that the body was taken from the edited template
  // and not from a remembered one.
  EXPECT_NE(readAll(file).find("    other as Int\n"), std::string::npos);
  // A stem that does not match its header: refused, not rewritten.
  const fs::path moved = file.parent_path() / "Cell__T_Int__0000000000000000.zv";
  // The copy has a valid header, but its stem carries a hash that does not belong to that header.
  // Regenerating it would write an instance under a name no request would ask for.
  fs::copy_file(file, moved);
  const std::string movedText = readAll(moved);
  EXPECT_FALSE(fresh() && refreshGeneratedGenericSourceIfNeeded(moved, nullptr));
  EXPECT_EQ(readAll(moved), movedText);
  // Not an instance source: nothing to do.
  EXPECT_TRUE(refreshGeneratedGenericSourceIfNeeded(tree.text("home/lib/zolv/collections/Cell.zv"), nullptr));
  // A generic method bundle is used as it is, whatever its stem says.
  const std::string bundle = "# @zolv-generic-method-bundle-version 7\n"
                             "# @zolv-generic-method-owner zolv.collections.Cell\n"
                             "# @zolv-generic-method-arg Int\n";
  // The second stem looks just like an instance name. The header has to decide, since judging by
  // the stem alone would refuse the bundle as a mismatch.
  for (const char *stem : {"Cell__GM_1", "Cell__T_Int__1111111111111111"}) {
    const fs::path path = file.parent_path() / (std::string(stem) + ".zv");
    tree.write(fs::relative(path, tree.path()).string(), bundle);
    EXPECT_TRUE(fresh() && refreshGeneratedGenericSourceIfNeeded(path, nullptr)) << stem;
    // The unchanged text shows that the bundle was neither regenerated nor given an instance
    // header.
    EXPECT_EQ(readAll(path), bundle) << stem;
  }
}

// An instance whose argument is a class of the requesting script depends on
// that script: editing it regenerates the instance, editing another script
// does not, and once the class is gone the file is refused, not rewritten.
TEST(GenericRefreshTest, AnInstanceOverAScriptClassFollowsThatScript) {
  LoaderFixtureTree tree;
  writeLibrary(tree);
  // Item is private to this script, so no file named after it exists and the instance can reach it
  // only through the script. The print statement gives the test something to edit without touching
  // the class.
  tree.write("src/script.zv", "class Item:\n    pass\n\nprint(1)\n");
  tree.write("src/other.zv", "print(2)\n");
  tree.configure({"src"});
  const std::string script = tree.text("src/script.zv");
  const std::string name = ClassLoader::instantiateTypeName("zolv.collections.Cell<Item>",
                                                            requesterContext(script, "", {}), tokenAt(script, "Cell"));
  fs::path file;
  for (const auto &entry : fs::recursive_directory_iterator(tree / "cache")) {
    // The file is searched for by its stem below the whole cache, since an argument from a script
    // keeps the instance out of the library's own directory.
    if (entry.path().stem() == name) file = entry.path();
  }
  ASSERT_FALSE(file.empty()) << name;
  // The argument is recorded with the script's name in front, which is what lets a later refresh
  // find the source it depends on.
  EXPECT_NE(readAll(file).find("# @zolv-generic-arg script$Item\n"), std::string::npos);
  const std::string text = readAll(file);
  auto refreshes = [&]() {  // true when the refresh answered true and rewrote the body
    testing::LoaderFixtureTree::resetLoader();
    const bool current = refreshGeneratedGenericSourceIfNeeded(file, nullptr);
    // Text and time stamp cannot show a regeneration here, because an unchanged text is not
    // written again. The occurrence cache can: it is filled when a template body is rewritten, and
    // the reset before the refresh makes sure that an entry comes from this call.
    return current && !classLoaderState().templateOccurrenceCache.empty();
  };
  // Both edits change only a print statement, so the instance text stays the same either way. What
  // differs is whether the refresh has to do the work, and that depends on which script was
  // edited.
  struct Case {
    const char *edit;
    const char *relative;
    const char *text;
    bool regenerated;
  } cases[] = {
      {"another script edited", "src/other.zv", "print(3)\n", false},
      {"the script edited", "src/script.zv", "class Item:\n    pass\n\nprint(4)\n", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.edit);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // the edit is newer than the file
    tree.write(c.relative, c.text);
    EXPECT_EQ(refreshes(), c.regenerated);
    EXPECT_EQ(readAll(file), text);
  }
  // The class removed from the script: no unit resolves the argument.
  tree.write("src/script.zv", "print(5)\n");
  testing::LoaderFixtureTree::resetLoader();
  // The answer is false and the old file stays as it is, so a caller learns that the source cannot
  // be used without the last good text being destroyed.
  EXPECT_FALSE(refreshGeneratedGenericSourceIfNeeded(file, nullptr));
  EXPECT_EQ(readAll(file), text);
}

// ---- Signatures and queries -----------------------------------------------------------------------

TEST(GenericSignatureTest, ParametersAndBoundArguments) {
  LoaderFixtureTree tree;
  writeLibrary(tree);
  tree.write("src/app/Main.zv", "package app\nimport zolv.collections\npublic class Main:\n    pass\n");
  tree.configure({"src"});
  auto context = requesterContext(tree.text("src/app/Main.zv"), "app", {"zolv.collections"});
  // The argument list comes back complete, with defaults filled in: Pair<Int> yields Int and
  // String. For a variadic class the two lists differ in length, as Pack has one parameter and two
  // arguments here, so they cannot be paired by index. Array suffixes are ignored and the element
  // type is described.
  struct Case {
    const char *type;
    bool found;
    std::vector<std::string> parameters;
    std::vector<std::string> arguments;
  } cases[] = {
      {"", false, {}, {}},
      {"zolv.collections.Pair<Int>", true, {"A", "B"}, {"Int", "String"}},
      {"zolv.collections.Pair<Int>[][]", true, {"A", "B"}, {"Int", "String"}},
      {"zolv.collections.Pair<Int, Long, Byte>", false, {}, {}},
      {"zolv.collections.Pack<Int, Long>", true, {"T"}, {"Int", "Long"}},
      {"Plain", false, {}, {}},
      {"Cell", false, {}, {}},  // a parameter without a default
  };
  for (const Case &c : cases) {
    std::vector<std::string> parameters;
    std::vector<std::string> arguments;
    EXPECT_EQ(ClassLoader::genericSignatureOf(c.type, context, nullptr, parameters, arguments), c.found) << c.type;
    // For a negative answer this table fixes nothing about the two lists, so their contents are
    // not compared.
    if (!c.found) continue;
    EXPECT_EQ(parameters, c.parameters) << c.type;
    EXPECT_EQ(arguments, c.arguments) << c.type;
  }
  // An instance name: unknown first, described once it is made.
  const std::string instance = ClassLoader::instantiateTypeName("zolv.collections.Pair<Long>", context, nullptr);
  std::vector<std::string> parameters;
  std::vector<std::string> arguments;
  ASSERT_TRUE(ClassLoader::genericSignatureOf(instance, context, nullptr, parameters, arguments));
  EXPECT_EQ(parameters, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(arguments, (std::vector<std::string>{"Long", "String"}));
}

TEST(GenericQueriesTest, VariadicInstancesAndCollectionClasses) {
  LoaderFixtureTree tree;
  writeLibrary(tree);
  tree.write("src/app/Main.zv", "package app\nimport zolv.collections\npublic class Main:\n    pass\n");
  tree.configure({"src"});
  auto context = requesterContext(tree.text("src/app/Main.zv"), "app", {"zolv.collections"});
  // Arguments given as a list and arguments written in the text must lead to the same instance, or
  // two callers would end up with two incompatible classes.
  EXPECT_EQ(ClassLoader::instantiateGenericType("Pack", {"Int", "Long"}, context, nullptr),
            ClassLoader::instantiateTypeName("Pack<Int, Long>", context, nullptr));
  EXPECT_TRUE(ClassLoader::instantiateGenericType("Pack", {}, context, nullptr).starts_with("Pack__T_Args__"));
  // Void and an empty text cannot be type arguments. This entry point answers with an empty name
  // instead of throwing, so callers have to check for it.
  EXPECT_EQ(ClassLoader::instantiateGenericType("Pack", {"Int", "Void"}, context, nullptr), "");
  EXPECT_EQ(ClassLoader::instantiateGenericType("Pack", {""}, context, nullptr), "");
  EXPECT_EQ(ClassLoader::instantiateGenericType("Keyed", {"Int"}, context, nullptr), "");  // two parameters
  EXPECT_EQ(ClassLoader::instantiateGenericType("Cell", {"Int"}, context, nullptr), "");   // not variadic
  EXPECT_TRUE(ClassLoader::hasVariadicGenericParameter("zolv.collections.Pack", context, nullptr));
  // Keyed does have a variadic parameter, yet the call above refuses it: having one is not enough
  // there, it must be the class's sole parameter.
  EXPECT_TRUE(ClassLoader::hasVariadicGenericParameter("zolv.collections.Keyed", context, nullptr));
  EXPECT_FALSE(ClassLoader::hasVariadicGenericParameter("zolv.collections.Cell", context, nullptr));
  EXPECT_FALSE(ClassLoader::hasVariadicGenericParameter("", context, nullptr));
  // A collection interface constructs its implementing class's instance.
  EXPECT_EQ(ClassLoader::resolveTypeNameLenient("List<Int>", context, nullptr),
            ClassLoader::instantiateTypeName("zolv.collections.ArrayList<Int>", context, nullptr));
  // The equality above would also hold if both sides were wrong in the same way, so the prefix is
  // checked on its own.
  EXPECT_TRUE(ClassLoader::resolveTypeNameLenient("List<Int>", context, nullptr).starts_with("ArrayList__T_Int__"));
}

} // namespace
} // namespace zolv::compiler
