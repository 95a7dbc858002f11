// The source-line classifiers, lookup type names and line preparation of the
// declaration scanners: one table per routine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/sources/LookupTypeNames.h"
#include "compiler/sources/ScannedLines.h"
#include "compiler/sources/SourceContents.h"
#include "compiler/sources/SourceLineClassifiers.h"
#include "tests/unit/compiler/sources/SourcesTestSupport.h"

namespace zolv::compiler {
namespace {

// Runs three routines on each name: the test for a generated instance name, its normal form and
// the form used for lookup.
TEST(LookupTypeNamesTest, GeneratedInstanceNamesAndLookupForms) {
  struct Case {
    const char *name;
    bool isInstance;
    const char *normalized;
    const char *lookup;
  };
  // The marker "__T_" has to stand before any type arguments: List<Box__T_Int__1f> is no instance,
  // and "__T" lacks the last underscore. Empty arguments are dropped from instance names only, so
  // "Box__T_Int__1f< >[][]" becomes "Box__T_Int__1f[][]" while "Box<>" stays. The lookup form also
  // cuts "zolv." from Int and String, with array brackets kept, but not from Bool, MyClass or a
  // name in a deeper package.
  const Case cases[] = {
      {"__T", false, "__T", "__T"},
      {"__T_", true, "__T_", "__T_"},
      {"Box__T_Int__1f", true, "Box__T_Int__1f", "Box__T_Int__1f"},
      {"List<Box__T_Int__1f>", false, "List<Box__T_Int__1f>", "List<Box__T_Int__1f>"},
      {"Box__T_Int__1f<>", true, "Box__T_Int__1f", "Box__T_Int__1f"},
      {"Box__T_Int__1f< >[][]", true, "Box__T_Int__1f[][]", "Box__T_Int__1f[][]"},
      {"Box__T_Int__1f<Int>", true, "Box__T_Int__1f<Int>", "Box__T_Int__1f<Int>"},
      {"Box<>", false, "Box<>", "Box<>"},
      {"zolv.Int[][]", false, "zolv.Int[][]", "Int[][]"},
      {"zolv.String", false, "zolv.String", "String"},
      {"zolv.Bool", false, "zolv.Bool", "zolv.Bool"},
      {"zolv.collections.List", false, "zolv.collections.List", "zolv.collections.List"},
      {"zolv.MyClass", false, "zolv.MyClass", "zolv.MyClass"},
      {"app.Int", false, "app.Int", "app.Int"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isGenericInstanceName(c.name), c.isInstance);
    EXPECT_EQ(normalizeGenericInstanceName(c.name), c.normalized);
    EXPECT_EQ(normalizeLookupTypeName(c.name), c.lookup);
  }
}

TEST(LineClassifiersTest, IndentationAndComments) {
  struct Case {
    std::string line;
    int indentation;
    bool commentBefore;
    std::string withoutBlockComments;
    bool commentAfter;
    std::string withoutLineComment;
  };
  const Case cases[] = {
      {"    x = 1", 4, false, "    x = 1", false, "    x = 1"},
      {"\t  x", 6, false, "\t  x", false, "\t  x"},
      {"a /* b */ c", 0, false, "a  c", false, "a  c"},
      {"/* start", 0, false, "", true, ""},
      {"still inside", 0, true, "", true, ""},
      {"end */ x # y", 0, true, " x # y", false, " x "},
      {"s = \"/* not */\" # c", 0, false, "s = \"/* not */\" # c", false, "s = \"/* not */\" "},
      {"x = 1 # /* c", 0, false, "x = 1 # /* c", false, "x = 1 "},
      {"t = '#' + `#`", 0, false, "t = '#' + `#`", false, "t = '#' + `#`"},
      {"e = \"a\\\"#\" # c", 0, false, "e = \"a\\\"#\" # c", false, "e = \"a\\\"#\" "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(indentationWidth(c.line), c.indentation);
    // Goes in as the state left by the previous line and comes out as the state for the next one.
    // Each row sets it by itself, so the rows don't depend on each other.
    bool inComment = c.commentBefore;
    std::string scratch;
    const std::string stripped(stripBlockComments(c.line, inComment, scratch));
    EXPECT_EQ(stripped, c.withoutBlockComments);
    EXPECT_EQ(inComment, c.commentAfter);
    EXPECT_EQ(std::string(stripLineComment(stripped)), c.withoutLineComment);
  }
}

TEST(LineClassifiersTest, DeclarationBalance) {
  struct Case {
    std::vector<std::string> lines;
    bool open;
    int angle;
  };
  // An angle bracket counts only where it can belong to a type: not in "operator<", not in the
  // arrow "->" and not in an initializer such as "a < b". In "Map<String, (A) -> B>" the arrow is
  // skipped and the last ">" closes the list, giving depth 0. An unclosed string keeps the
  // declaration open, and the escaped quote in the row after it doesn't close the string; the
  // quote on the next line does.
  const Case cases[] = {
      {{"def f(a as Int,"}, true, 0},
      {{"def f(a as Int,", "      b as Int):"}, false, 0},
      {{"class Box<T"}, true, 1},
      {{"def operator<(other as T) as Boolean:"}, false, 0},
      {{"def f(g as (Int) -> Int) as Int:"}, false, 0},
      {{"property m as Map<String, (A) -> B>"}, false, 0},
      {{"x as Boolean = a < b"}, false, 0},
      {{"s as String = \"(\""}, false, 0},
      {{"s as String = \"abc"}, true, 0},
      {{"s as String = \"a\\\"", "\""}, false, 0},
      {{"a = [1,", "2]"}, false, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lines.front());
    // scan adds to the counts of the lines before it, so each declaration needs a fresh balance.
    // "def f(a as Int," leaves one parenthesis open, and the second line closes it.
    DeclarationBalance balance;
    for (const std::string &line : c.lines) balance.scan(line);
    EXPECT_EQ(balance.isOpen(), c.open);
    EXPECT_EQ(balance.angleDepth, c.angle);
  }
}

TEST(LineClassifiersTest, WordsIdentifiersAndTypeTexts) {
  EXPECT_EQ(splitOnWhitespace("  public \t static  x "), (std::vector<std::string_view>{"public", "static", "x"}));
  EXPECT_TRUE(splitOnWhitespace(" \t ").empty());
  struct Case {
    const char *text;
    bool identifier;
    bool type;
  };
  // Type text is judged by its characters and balanced brackets, not by grammar, which is why "x
  // y" passes. A hyphen is accepted only as part of "->", so "a-b" fails. A surplus closing
  // bracket is rejected just like a missing one.
  const Case cases[] = {
      {"name", true, true},
      {"_x$1", true, true},
      {"1x", false, false},
      {"a.b", false, true},
      {"List<String>[]", false, true},
      {"Map<String, Int>", false, true},
      {"List<String>>", false, false},
      {"Int]", false, false},
      {"List<String", false, false},
      {"(Int, String) -> Boolean", false, true},
      {"(Int", false, false},
      {"Int?", false, true},
      {"x y", false, true},
      {"", false, false},
      {"a-b", false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(isIdentifierText(c.text), c.identifier);
    EXPECT_EQ(isTypeText(c.text), c.type);
  }
}

TEST(LineClassifiersTest, TopLevelCharactersAndBlockHeaders) {
  struct CharCase {
    const char *text;
    char byte;
    std::size_t start;
    std::size_t expected;
  };
  // Expected values are byte offsets into the whole text, also when the search starts later. In
  // "f(a = 1) = 2" the "=" at 4 is inside parentheses, so the answer is 9. In the row that starts
  // at 3, the "=" at 2 is already passed and the other one is quoted, so nothing is found. The
  // unmatched ")" in "a)b = c" must not push the depth below zero, or the "=" at 4 would no longer
  // count as top level.
  const CharCase chars[] = {
      {"a = 1", '=', 0, 2},
      {"f(a = 1) = 2", '=', 0, 9},
      {"Map<K, V> = x", '=', 0, 10},
      {"s = \"=\"", '=', 3, std::string::npos},
      {"{a = 1}", '=', 0, std::string::npos},
      {"a)b = c", '=', 0, 4},
      {"x", '=', 0, std::string::npos},
  };
  for (const CharCase &c : chars) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(findTopLevelChar(c.text, c.byte, c.start), c.expected);
  }
  struct HeaderCase {
    const char *line;
    const char *keyword;
    bool expected;
  };
  // The keyword must be the first whole word and the colon the last character, with blanks allowed
  // around them. Other words may stand between, as in "set value:", but a parenthesis directly
  // after the keyword, a modifier before it or code after the colon rules the line out.
  const HeaderCase headers[] = {
      {"  get:", "get", true},       {"get :", "get", true},     {"private get:", "get", false},
      {"getter:", "get", false},     {"get", "get", false},      {"set(value):", "set", false},
      {"set value:", "set", true},   {"get: x", "get", false},
  };
  for (const HeaderCase &c : headers) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(isKeywordBlockHeader(c.line, c.keyword), c.expected);
  }
}

TEST(LineClassifiersTest, FunctionHeaders) {
  struct Case {
    const char *line;
    bool expected;
  };
  // Covers headers written without "def"; a line with it is not accepted. One visibility word may
  // come first, but "public static" fails. Only the shape is judged, so "while (x):" passes as
  // well, and telling control statements apart is up to the caller. The ")" inside the default
  // "x)" doesn't end the parameter list.
  const Case cases[] = {
      {"def main():", false},
      {"main():", true},
      {"public run(a as Int, b as String = \"x)\") as Int:", true},
      {"max<T extends Comparable<T>>(a as T, b as T) as T:", true},
      {"private helper() throws IOError:", true},
      {"f(x) as Int", false},
      {"f(x) extra:", false},
      {"f<T(x):", false},
      {"f(x:", false},
      {"while (x):", true},
      {"public static f():", false},
      {"  g ( ) :", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(isFunctionHeaderLine(c.line), c.expected);
  }
}

TEST(LineClassifiersTest, NameValueLines) {
  struct Case {
    const char *line;
    bool accepted;
    const char *name;
    const char *value;
  };
  // The line is split at the first "=" outside quotes and brackets, so "F = f(a = 1)" gives the
  // value "f(a = 1)". A bare name is accepted with an empty value, and both parts come back
  // trimmed.
  const Case cases[] = {
      {"RED", true, "RED", ""},
      {"  GREEN = 2 ", true, "GREEN", "2"},
      {"BLUE = \"b=c\"", true, "BLUE", "\"b=c\""},
      {"F = f(a = 1)", true, "F", "f(a = 1)"},
      {"get:", false, "", ""},
      {"a b = 1", false, "", ""},
      {"", false, "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    // The stale text shows that an accepted line overwrites both outputs: for "RED" the value has
    // to become empty, not merely stay unset.
    std::string name = "stale";
    std::string value = "stale";
    EXPECT_EQ(parseNameValueLine(c.line, name, value), c.accepted);
    // The outputs are compared only for accepted lines; the test promises nothing about them after
    // a rejection.
    if (c.accepted) {
      EXPECT_EQ(name, c.name);
      EXPECT_EQ(value, c.value);
    }
  }
}

TEST(LineClassifiersTest, FieldDeclarationLines) {
  struct Case {
    const char *line;
    bool accepted;
    // The defaults let a rejected row give just its line and false.
    DeclaredVisibility visibility = DeclaredVisibility::Public;
    bool isStatic = false, isReadonly = false, isConst = false, isAtomic = false, isNative = false;
    const char *name = "";
    const char *type = "";
    const char *initializer = "";
  };
  using V = DeclaredVisibility;
  // A field without a visibility word is public, and of two such words the last one wins. "const"
  // alone also sets static and readonly. The other modifiers may come in any order, but an unknown
  // one such as "override" rejects the line, as do a trailing colon and unbalanced brackets in the
  // type. In "f as (Int) -> String = g" the type ends at the "=", with the arrow kept.
  const Case cases[] = {
      {"count as Int", true, V::Public, false, false, false, false, false, "count", "Int", ""},
      {"private static items as List<String> = []", true, V::Private, true, false, false, false, false, "items",
       "List<String>", "[]"},
      {"const LIMIT as Int = 10", true, V::Public, true, true, true, false, false, "LIMIT", "Int", "10"},
      {"protected atomic native readonly n as Long", true, V::Protected, false, true, false, true, true, "n", "Long",
       ""},
      {"public private x as Int", true, V::Private, false, false, false, false, false, "x", "Int", ""},
      {"f as (Int) -> String = g", true, V::Public, false, false, false, false, false, "f", "(Int) -> String", "g"},
      {"bad as List<Int>>", false},
      {"bad as Int]", false},
      {"override x as Int", false},
      {"x as Int:", false},
      {"x = 1", false},
      {"as Int", false},
      {"a as", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    FieldDeclarationLine field;
    // A wrong verdict ends the whole test here, since the comparisons below would look at a field
    // that was not parsed as expected.
    ASSERT_EQ(parseFieldDeclarationLine(c.line, field), c.accepted);
    if (!c.accepted) continue;
    EXPECT_EQ(field.visibility, c.visibility);
    EXPECT_EQ(field.isStatic, c.isStatic);
    EXPECT_EQ(field.isReadonly, c.isReadonly);
    EXPECT_EQ(field.isConst, c.isConst);
    EXPECT_EQ(field.isAtomic, c.isAtomic);
    EXPECT_EQ(field.isNative, c.isNative);
    EXPECT_EQ(field.name, c.name);
    EXPECT_EQ(field.typeText, c.type);
    EXPECT_EQ(field.initializerText, c.initializer);
  }
}

TEST(LineClassifiersTest, TypeDeclarationHeaders) {
  struct Case {
    const char *line;
    bool accepted;
    const char *kind = "";
    const char *name = "";
    const char *generics = "";
    const char *annotationParameters = "";
    const char *extendsText = "";
    const char *implementsText = "";
    // Kept apart from the visibility itself because a header without such a word also reports
    // Private. Only this flag tells "class A:" from a class declared private.
    bool explicitVisibility = false;
    DeclaredVisibility visibility = DeclaredVisibility::Private;
    bool isFinal = false, isAbstract = false;
  };
  using V = DeclaredVisibility;
  const Case cases[] = {
      {"class A:", true, "class", "A", "", "", "", "", false, V::Private, false, false},
      {"public final class Box<T extends Comparable<T>> extends Base<T> implements I, J<T>:", true, "class", "Box",
       "T extends Comparable<T>", "", "Base<T>", "I, J<T>", true, V::Public, true, false},
      {"abstract protected interface Shape extends A, B:", true, "interface", "Shape", "", "", "A, B", "", true,
       V::Protected, false, true},
      {"annotation Column(name as String, size as Int = 10)", true, "annotation", "Column", "", "name as String, size as Int = 10",
       "", "", false, V::Private, false, false},
      {"enum Color implements I:", true, "enum", "Color", "", "", "", "I", false, V::Private, false, false},
      {"class A implements I extends B:", true, "class", "A", "", "", "", "I extends B", false, V::Private, false,
       false},
      {"class A", false},
      {"static class A:", false},
      {"class A(B):", false},
      {"class :", false},
      {"class A<T:", false},
      {"class A extends:", true, "class", "A", "", "", "", "", false, V::Private, false, false},
      {"class A extra:", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    TypeDeclarationHeader header;
    ASSERT_EQ(parseTypeDeclarationHeaderLine(c.line, header), c.accepted);
    if (!c.accepted) continue;
    EXPECT_EQ(header.kind, c.kind);
    EXPECT_EQ(header.name, c.name);
    EXPECT_EQ(header.genericParameterText, c.generics);
    EXPECT_EQ(header.annotationParameterText, c.annotationParameters);
    // Clause texts come back as written: "A, B" is one string, and splitting it is left to the
    // caller.
    EXPECT_EQ(header.extendsText, c.extendsText);
    EXPECT_EQ(header.implementsText, c.implementsText);
    EXPECT_EQ(header.hasExplicitVisibility, c.explicitVisibility);
    EXPECT_EQ(header.visibility, c.visibility);
    EXPECT_EQ(header.isFinal, c.isFinal);
    EXPECT_EQ(header.isAbstract, c.isAbstract);
  }
}

TEST(LineClassifiersTest, LiteralClasses) {
  struct Case {
    const char *text;
    int literalClass;
  };
  // Quoted texts are judged by their delimiters: two quotes are enough, so "''" is a char, but a
  // lone quote is nothing. A number needs at least one digit, which rules out "_", "UL", "." and
  // "-f". The suffix "f" needs a dot or an exponent before it, as "10f" is rejected and "1.5f" is
  // not. An exponent needs digits and may occur once.
  const Case cases[] = {
      {"true", LiteralKeyword},  {" null ", LiteralKeyword},   {"'a'", LiteralChar},
      {"`a`", LiteralCodeUnit},  {"\"s\"", LiteralString},     {"\"", LiteralNone},
      {"''", LiteralChar},       {"1_000", LiteralInteger},    {"-42", LiteralInteger},
      {"+7UL", LiteralInteger},  {"7ULL", LiteralNone},        {"UL", LiteralNone},
      {"_", LiteralNone},        {"10f", LiteralNone},         {"1.5f", LiteralFloat},
      {"1.", LiteralFloat},      {".5", LiteralFloat},         {".", LiteralNone},
      {"1e10", LiteralFloat},    {"1.5E-3", LiteralFloat},     {"1e", LiteralNone},
      {"1e5e5", LiteralNone},    {"1.2.3", LiteralNone},       {"-f", LiteralNone},
      {"2_5.0_1", LiteralFloat}, {"abc", LiteralNone},         {"1.5x", LiteralNone},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(classifyLiteralText(c.text), c.literalClass);
  }
}

TEST(ScannedLinesTest, CodeLinesAcrossLines) {
  struct Case {
    std::vector<std::string> lines;
    std::vector<std::string> code;
  };
  const Case cases[] = {
      {{"x = 1 # note"}, {"x = 1 "}},
      {{"s = \"a # b\" # c"}, {"s = \"a # b\" "}},
      {{"/* start", "inside", "still */ y = 2"}, {"", "", " y = 2"}},
      {{"d = \"\"\"text", "more # text /*", "end\"\"\" + 1"}, {"d = ", "", " + 1"}},
      {{"t = `#/*` + 'x' # c"}, {"t = `#/*` + 'x' "}},
      {{"d = \"\"\"two \"\" quotes\"\"\" + x # c"}, {"d =  + x "}},
      {{"q = \"\\\"#\" # c"}, {"q = \"\\\"#\" "}},
      {{"plain line"}, {"plain line"}},
      {{"s = \"open", "next # c"}, {"s = \"open", "next "}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lines.front());
    // One state runs through all lines of a case, since an open block comment or triple-quoted
    // string has to carry over to the next line. A new case starts outside both.
    ScannedLineState state;
    ASSERT_EQ(c.lines.size(), c.code.size());
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      const std::string_view code = stripLineComments(c.lines[i], state);
      EXPECT_EQ(std::string(code), c.code[i]) << "line " << i;
      // Stripping only removes text, so the result can't be longer than the line.
      EXPECT_LE(code.size(), c.lines[i].size());
    }
  }
  // An untouched line comes back as itself, without a copy.
  ScannedLineState state;
  const std::string line = "def f(a as Int):";
  // Equal data pointers prove that the view refers to the line itself; equal text alone would not
  // rule out a copy.
  EXPECT_EQ(stripLineComments(line, state).data(), line.data());
}

TEST(ScannedLinesTest, ParenthesisBalance) {
  struct Case {
    const char *line;
    int balance;
  };
  // A surplus ")" gives a negative balance, so the results of several lines can be added up.
  // Double-quoted text is skipped, including an escaped quote inside it. Single quotes are not
  // treated as strings: "f('(')" has two opening parentheses and one closing, hence 1.
  const Case cases[] = {
      {"g(x,", 1}, {")", -1}, {"f(\")\")", 0}, {"f(\"\\\")\")", 0}, {"f('(')", 1}, {"((a)", 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(parenBalance(c.line), c.balance);
  }
}

TEST(ScannedLinesTest, SharedSourceStreamReadsTheTextInPlace) {
  auto contents = makeSourceContents("line one\nline two\n");
  SharedSourceInputStream stream(contents);
  std::string first;
  std::string second;
  std::string third;
  ASSERT_TRUE(std::getline(stream, first));
  ASSERT_TRUE(std::getline(stream, second));
  // The newline at the end of the text closes the second line and doesn't start an empty third
  // one.
  EXPECT_FALSE(std::getline(stream, third));
  EXPECT_EQ(first, "line one");
  EXPECT_EQ(second, "line two");

  SharedSourceInputStream empty(makeSourceContents(""));
  // An empty text has to report the end on the very first read.
  EXPECT_EQ(empty.get(), std::char_traits<char>::eof());
}

TEST(ScannedLinesTest, PurgeDropsEntriesWhoseFilesAreGone) {
  testing::ScratchDirectory scratch;
  testing::writeFile(scratch / "A.zv", "class A:\n    pass\n");
  std::filesystem::create_directories(scratch / "Dir.zv");
  std::unordered_map<std::string, std::string> sources = {
      {"A", (scratch / "A.zv").string()},
      {"B", (scratch / "B.zv").string()},
      {"D", (scratch / "Dir.zv").string()},
  };
  // The result is the number of entries removed, and the map is changed in place. B was never
  // created and D names a directory, which doesn't count as a source file even though the path
  // exists.
  EXPECT_EQ(purgeMissingSourceEntries(sources), 2u);
  ASSERT_EQ(sources.size(), 1u);
  EXPECT_TRUE(sources.contains("A"));
}

} // namespace
} // namespace zolv::compiler
