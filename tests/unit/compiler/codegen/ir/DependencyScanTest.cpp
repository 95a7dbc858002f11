// The JIT dependency scan over finished module texts, and the declared type
// names of source texts. The class loader is a table double.
#include "compiler/codegen/ir/DeclaredTypeNames.h"
#include "compiler/codegen/ir/JitDependencyScan.h"
#include "compiler/sources/InMemorySourceRegistry.h"
#include "tests/unit/compiler/codegen/ir/ClassLoaderTableDouble.h"

#include <gtest/gtest.h>

namespace zolv::compiler {
namespace {

using Paths = std::vector<std::string>;

// Gives each test the same tables and, because setting them clears the log, an empty list of
// questions.
class DependencyScanTest : public ::testing::Test {
protected:
  void SetUp() override {
    testing::ClassLoaderTables tables;
    // Resolving Box<Int> takes two lookups: this one gives Box__T_Int, and classSources then maps
    // that name to /gen/Box.zv.
    tables.instances = {{"Box<Int>", "Box__T_Int"}};
    // Broken is also a key of classSources, so a test can tell a failed instantiation from an
    // unknown class.
    tables.instantiationFailures = {"Broken"};
    tables.classSources = {{"Shape", "/src/Shape.zv"},   {"Box__T_Int", "/gen/Box.zv"}, {"Int", "/lib/Int.zv"},
                           {"Base", "/src/Base.zv"},     {"Named", "/src/Named.zv"},  {"Config", "/src/Config.zv"},
                           {"Broken", "/src/Broken.zv"}, {"zolv.String", "/lib/String.zv"},
                           {"zolv.collections.ArrayList", "/lib/ArrayList.zv"}, {"Counter", "/src/Counter.zv"}};
    // __zolv_m_Unknown_f has no entry on purpose: a call of it must add no path to any list.
    tables.symbolSources = {{"__zolv_m_Shape_area", "/src/Shape.zv"},
                            {"__zolv_ctor_Shape", "/src/Shape.zv"},
                            {"__zolv_propget_Config_port", "/src/Config.zv"}};
    testing::setClassLoaderTables(tables);
  }
};

// One module text mixes the sources of dependencies: marker comments, runtime calls that take a
// type name, and calls of compiled members. Type names reach the calls through a chain, for
// example %t2 -> @.str0 -> "Shape", or directly as @.str2. A marker comment without a name, an
// annotation text without the "__implements__:" prefix (Plain1) and a symbol without a source add
// nothing.
TEST_F(DependencyScanTest, CommentsCallsAndMembersFillTheirLists) {
  const std::string text =
      "@.str0 = internal constant [6 x i8] c\"Shape\\00\"\n"
      "@.str1 = internal constant [5 x i8] c\"Base\\00\"\n"
      "@.str2 = internal constant [22 x i8] c\"__implements__:Named\\00\"\n"
      "@.str3 = internal constant [7 x i8] c\"Config\\00\"\n"
      "@.str4 = internal constant [4 x i8] c\"Int\\00\"\n"
      "@.str5 = internal constant [7 x i8] c\"Plain1\\00\"\n"
      "define void @f() {\n"
      "    ; zolv-jit-type-dependency Int\n"
      "  \t; zolv-jit-static-dependency Counter   \n"
      "    ; zolv-jit-type-dependency \n"
      "    %t2 = getelementptr [6 x i8], [6 x i8]* @.str0, i32 0, i32 0\n"
      "    %t3 = getelementptr [5 x i8], [5 x i8]* @.str1, i32 0, i32 0\n"
      "    %t5 = getelementptr [4 x i8], [4 x i8]* @.str4, i32 0, i32 0\n"
      "    %t9 = call i8* @Zolv_typeByName(i8* %t5)\n"
      "    %t7 = call i1 @Zolv_isInstanceOf(i8* %t2, i8* %t2)\n"
      "    call void @Reflection_registerType(i8* %t2, i8* %t2, i32 4, i8* %t3)\n"
      "    call void @Reflection_registerAnnotation(i8* %t2, i8* %t2, i8* %t2, i8* @.str2)\n"
      "    call void @Reflection_registerAnnotation(i8* %t2, i8* %t2, i8* %t2, i8* @.str5)\n"
      "    %t8 = call i64 @Zolv_getStaticField_i64(i8* @.str3, i8* %t2)\n"
      "    %t10 = call i64 @__zolv_m_Shape_area(i8* %x)\n"
      "    %t11 = call i64 @__zolv_m_Shape_area(i8* %x)\n"
      "    call void @__zolv_ctor_Shape(i8* %x)\n"
      "    %t12 = call i64 @__zolv_propget_Config_port(i8* %x)\n"
      "    call void @__zolv_m_Unknown_f(i8* %x)\n"
      "    call void @local_member()\n"
      "}\n"
      "define void @__zolv_m_local_member() {\n"
      "    %t1 = call i8* @Zolv_typeByName(i8* %t2)\n"
      "    call void @__zolv_m_local_member()\n"
      "}\n";
  const JitDependencyLists lists = collectJitDependencies(text, nullptr);
  // Paths stand in the order of first sight, without duplicates. Int and Counter come from the
  // comments, Shape from isInstanceOf, Base from the last argument of registerType, Named from the
  // annotation, Config from the static field read. The later member calls lead to Shape and Config
  // again and add no entry.
  EXPECT_EQ(lists.dependencies, (Paths{"/lib/Int.zv", "/src/Counter.zv", "/src/Shape.zv", "/src/Base.zv",
                                       "/src/Named.zv", "/src/Config.zv"}));
  // Int from the comment (filters off); the typeByName call of Int is builtin-like and skipped.
  EXPECT_EQ(lists.typeDependencies, (Paths{"/lib/Int.zv", "/src/Shape.zv"}));
  // Counter comes from its marker comment, Config from the first argument of the getStaticField
  // call. Both are in the general list as well.
  EXPECT_EQ(lists.staticDependencies, (Paths{"/src/Counter.zv", "/src/Config.zv"}));
  // Two calls of area and one of the constructor give Shape once; the property getter gives
  // Config.
  EXPECT_EQ(lists.memberDependencies, (Paths{"/src/Shape.zv", "/src/Config.zv"}));
  // Each compiled member is asked once; a defined function never.
  std::size_t areaQuestions = 0;
  // Read the log before the second scan below, because questions of that scan would be appended to
  // it.
  for (const std::string &question : testing::classLoaderQuestions()) {
    if (question == "symbol __zolv_m_Shape_area") ++areaQuestions;
    EXPECT_NE(question, "symbol __zolv_m_local_member");
  }
  // The text calls area twice (%t10 and %t11), so a count of 1 shows that a repeated symbol is not
  // asked again.
  EXPECT_EQ(areaQuestions, 1u);
  EXPECT_EQ(collectTypeDependencies(text, nullptr), lists.dependencies);
  EXPECT_TRUE(collectJitDependencies("", nullptr).dependencies.empty());
}

TEST_F(DependencyScanTest, TheCallTableNamesWhichArgumentIsTheType) {
  struct Case {
    const char *call;   // with %a holding "Shape", %b "Base"
    const char *path;   // in dependencies, or "" for none
    int list;           // 1 type, 2 static, 0 dependencies only
  };
  // Positions count i8* arguments and skip the others. typeByName and getStaticField use the
  // first, isInstanceOf and checkedCast the second, registerType the third. So registerType(i8*
  // %a, i32 1, i8* %b) has just two and names no type, while in the test above (i8*, i8*, i32,
  // i8*) the fourth operand is the third pointer. getField is not in the table of calls, although
  // its arguments look like those of getStaticField.
  const Case cases[] = {
      {"call i8* @Zolv_typeByName(i8* %a)", "/src/Shape.zv", 1},
      {"call i8* @Zolv_typeByName()", "", 0},
      {"call i1 @Zolv_isInstanceOf(i8* %a, i8* %b)", "/src/Base.zv", 1},
      {"call i1 @Zolv_isInstanceOf(i64 1, i8* %b)", "", 0},
      {"call i8* @Zolv_checkedCast(i8* %a, i8* %b)", "/src/Base.zv", 1},
      {"call void @Reflection_registerType(i8* %a, i8* %a, i8* %b)", "/src/Base.zv", 0},
      {"call void @Reflection_registerType(i8* %a, i32 1, i8* %b)", "", 0},
      {"call i64 @Zolv_getStaticField_i64(i8* %a, i8* %b)", "/src/Shape.zv", 2},
      {"call double @Zolv_getStaticField_double(i8* %a, i8* %b)", "/src/Shape.zv", 2},
      {"call i1 @Zolv_getStaticField_i1(i8* %a, i8* %b)", "/src/Shape.zv", 2},
      {"call i8* @Zolv_getStaticField_ptr(i8* %a, i8* %b)", "/src/Shape.zv", 2},
      {"call i8* @Zolv_getField_ptr(i8* %a, i8* %b)", "", 0},
  };
  for (const Case &c : cases) {
    const std::string text = "@.str0 = internal constant [6 x i8] c\"Shape\\00\"\n"
                             "@.str1 = internal constant [5 x i8] c\"Base\\00\"\n"
                             "  %a = getelementptr [6 x i8], [6 x i8]* @.str0, i32 0, i32 0\n"
                             "  %b = getelementptr [5 x i8], [5 x i8]* @.str1, i32 0, i32 0\n"
                             "  %r = " + std::string(c.call) + "\n";
    const JitDependencyLists lists = collectJitDependencies(text, nullptr);
    // An empty path means an empty list, not a list holding one empty string.
    const Paths expected = *c.path ? Paths{c.path} : Paths{};
    EXPECT_EQ(lists.dependencies, expected) << c.call;
    // The type and static lists exclude each other here: a row with list 1 must leave the static
    // list empty, and a row with list 0 must leave both empty even when it has a path.
    EXPECT_EQ(lists.typeDependencies, c.list == 1 ? expected : Paths{}) << c.call;
    EXPECT_EQ(lists.staticDependencies, c.list == 2 ? expected : Paths{}) << c.call;
  }
}

TEST_F(DependencyScanTest, ResolutionAppliesItsFilters) {
  struct Case {
    const char *name;
    bool skipBuiltinLike;
    bool skipCollections;
    const char *path;
  };
  // Box<Int> resolves through its concrete name. Broken makes the loader throw, yet the path of
  // the plain name is still expected, so the exception must not reach the caller. Names without an
  // instance, such as Int, are looked up as they stand. The two filters are independent:
  // skipBuiltinLike drops Int and zolv.String but keeps ArrayList, which skipCollections drops.
  const Case cases[] = {
      {"", false, false, ""},
      {"Box<Int>", false, false, "/gen/Box.zv"},
      {"Broken", false, false, "/src/Broken.zv"},
      {"Int", false, false, "/lib/Int.zv"},
      {"Int", true, false, ""},
      {"zolv.String", true, false, ""},
      {"zolv.collections.ArrayList", false, true, ""},
      {"zolv.collections.ArrayList", true, false, "/lib/ArrayList.zv"},
      {"Nowhere", false, false, ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(resolveJitDependency(c.name, nullptr, c.skipBuiltinLike, c.skipCollections), c.path) << c.name;
}

TEST(BuiltinLikeTypeNamesTest, ValueAndCoreTypesAreBuiltinLike) {
  struct Case {
    const char *name;
    bool builtinLike;
  };
  // Outer blanks and a generic part are ignored, whether written <T> or __T_X, so " Int<T> " and
  // "Int__T_X" count as Int. An array suffix is kept, which makes "Int[]" a different name. A
  // zolv. prefix directly before String is accepted, but zolv.lang.String and my.Int are not.
  // "__T_" has nothing left before the generic part and is rejected like "".
  const Case cases[] = {
      {"Void", true},       {"Boolean", true},      {"Bool", true},       {"Byte", true},    {"SByte", true},
      {"Short", true},      {"UShort", true},       {"Int", true},        {"UInt", true},    {"Long", true},
      {"ULong", true},      {"Float", true},        {"Double", true},     {"CodeUnit", true}, {"Char", true},
      {"String", true},     {"Type", true},         {"Object", true},     {"zolv.String", true},
      {" Int<T> ", true},   {"Int__T_X", true},     {"Int[]", false},     {"zolv.lang.String", false},
      {"String2", false},   {"my.Int", false},      {"__T_", false},      {"", false},
  };
  for (const Case &c : cases) EXPECT_EQ(isBuiltinLikeTypeName(c.name), c.builtinLike) << c.name;
}

TEST(DependencyLineReadersTest, StringConstantsAndPointerArguments) {
  std::string name;
  std::string text;
  // Name and text are output parameters. The name comes back without its @ and the text without
  // the closing \00.
  ASSERT_TRUE(parseStringConstantLine("  @.str3 = internal constant [6 x i8] c\"Hello\\00\"", name, text));
  EXPECT_EQ(name, ".str3");
  EXPECT_EQ(text, "Hello");
  // Hex escapes are decoded: \5C is a backslash and \22 a quote. The result has four characters
  // although the array says 3, so the parse does not depend on the declared length; nor does it
  // need a closing \00.
  ASSERT_TRUE(parseStringConstantLine("@m = constant [3 x i8] c\"a\\5Cb\\22\"", name, text));
  EXPECT_EQ(text, "a\\b\"");
  // Rejected in turn: no leading @, no name after the @, no c"..." initialiser, and two texts
  // whose quote is never closed.
  for (const char *line : {"x = c\"a\"", "@ c\"a\"", "@n = [1 x i8] zeroinitializer", "@n = c\"", "@n = c\"open"})
    EXPECT_FALSE(parseStringConstantLine(line, name, text)) << line;

  // The i64 is skipped, and so is the i8* without a value. Extra blanks and the tab do not matter,
  // and %c ends at its parenthesis. The nested (x) must be balanced to find the end of the call,
  // which leaves %d outside.
  EXPECT_EQ(collectPointerCallArguments("call void @f(i8* %a, i64 2, i8*  @b , i8*, i8*\t%c(x)), i8* %d",
                                        "f"),
            (Paths{"%a", "@b", "%c"}));
  // The callee has to match as a whole: @ff is no call of f.
  EXPECT_EQ(collectPointerCallArguments("call void @ff(i8* %a)", "f"), Paths{});
  // An i8** is not an i8* argument, and a value has to be set apart from its type by white space.
  EXPECT_EQ(collectPointerCallArguments("call void @f(i8** %a, i8*%b)", "f"), Paths{});
  // The keys differ: temporaries keep their % sign, while constants are stored without the @, so
  // "@.str0" is found as ".str0".
  const std::unordered_map<std::string, std::string> temporaries = {{"%t1", "Shape"}};
  const std::unordered_map<std::string, std::string> constants = {{".str0", "Base"}};
  EXPECT_EQ(resolveStringArgument("%t1", temporaries, constants), "Shape");
  EXPECT_EQ(resolveStringArgument("@.str0", temporaries, constants), "Base");
  EXPECT_EQ(resolveStringArgument("@.str9", temporaries, constants), "");
  EXPECT_EQ(resolveStringArgument("null", temporaries, constants), "");
}

// ---- Declared type names of source text ----------------------------------------------------

TEST(DeclaredTypeNamesTest, EveryFirstColumnDeclarationCounts) {
  // The indented class and the commented one do not count. Box loses its <T> and its base, and
  // with a package each name is entered twice, bare and qualified.
  EXPECT_EQ(collectDeclaredTypeNames("class Box<T>: Base\n    class Inner\n# class Note\n", "demo"),
            (std::unordered_set<std::string>{"Box", "demo.Box"}));
  // With an empty package just the bare names are entered. A modifier before the keyword is passed
  // over, pkg.Outer is reduced to Outer, a keyword without a usable name adds nothing, and the
  // last line counts without a line break.
  EXPECT_EQ(collectDeclaredTypeNames("enum Color\nannotation Tag\npublic exception Failure\nclass\ninterface pkg.Outer\n"
                                     "class <T>\nclass X",
                                     ""),
            (std::unordered_set<std::string>{"Color", "Tag", "Failure", "Outer", "X"}));
  struct Case {
    const char *token;
    const char *bare;
  };
  // The token is trimmed and cut at < or :, and what follows the last dot remains. " pkg.Outer<T>
  // " becomes pkg.Outer and then Outer; " :x" has nothing before the colon and gives "".
  for (const Case &c : {Case{" pkg.Outer<T> ", "Outer"}, Case{"<T>", ""}, Case{"Box:Base", "Box"}, Case{"", ""},
                        Case{" :x", ""}})
    EXPECT_EQ(bareDeclaredTypeName(c.token), c.bare) << c.token;
  // nextWord takes the view by reference and moves it past the word it returns, so these calls
  // depend on their order. An empty result means that no word is left.
  std::string_view words = "  public  class\tFoo ";
  EXPECT_EQ(nextWord(words), "public");
  EXPECT_EQ(nextWord(words), "class");
  EXPECT_EQ(nextWord(words), "Foo");
  EXPECT_EQ(nextWord(words), "");
}

TEST(DeclaredTypeNamesTest, OnlyTheFirstDeclarationOrAGenericBaseDecides) {
  registerInMemorySourceText("/mem/demo/Box.zv", "package demo\n\nclass Box\nclass Other\n");
  // The marker comment makes a generated instance answer to its generic base too, qualified or
  // bare, besides the class name it declares itself.
  registerInMemorySourceText("/mem/gen/List__T_Int.zv",
                             "# @zolv-generic-base zolv.collections.ArrayList\nclass ArrayList__T_Int\n");
  struct Case {
    const char *path;
    std::unordered_set<std::string> names;
    bool declares;
  };
  // Other is declared in Box.zv but comes second, so it does not count here, unlike in
  // collectDeclaredTypeNames. An unregistered path, an empty path and an empty set of names all
  // give false.
  const Case cases[] = {
      {"/mem/demo/Box.zv", {"Box"}, true},
      {"/mem/demo/Box.zv", {"demo.Box"}, true},
      {"/mem/demo/Box.zv", {"Other"}, false},
      {"/mem/gen/List__T_Int.zv", {"zolv.collections.ArrayList"}, true},
      {"/mem/gen/List__T_Int.zv", {"ArrayList"}, true},
      {"/mem/gen/List__T_Int.zv", {"ArrayList__T_Int"}, true},
      {"/mem/nowhere.zv", {"Box"}, false},
      {"/mem/demo/Box.zv", {}, false},
      {"", {"Box"}, false},
  };
  // EXPECT rather than ASSERT, because an ASSERT would leave the test at the first failure and
  // skip the removals below.
  for (const Case &c : cases) EXPECT_EQ(sourceDeclaresAnyTypeName(c.path, c.names), c.declares) << c.path;
  removeInMemorySource("/mem/demo/Box.zv");
  removeInMemorySource("/mem/gen/List__T_Int.zv");
}

}  // namespace
}  // namespace zolv::compiler
