/*
 * Checks the text grammar of type names on plain strings, with no scope or class loader involved.
 * Function types travel from text into FunctionTypeParts and back to a canonical text, which must
 * parse to the same parts again; the other helpers split, trim or shorten names. Bracket depth
 * decides nearly everything: commas and arrows count as separators only outside the brackets that
 * shelter them, and the '>' of an arrow never closes an angle bracket. The functions differ in
 * what they do to their output arguments on failure, so several tests fill these with stale values
 * first.
 */
#include "compiler/context/TypeNameGrammar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zolv::compiler {
namespace {

using Strings = std::vector<std::string>;

TEST(TypeNameGrammar, ValidTypeNames) {
  struct Case {
    std::string text;
    bool valid;
  };
  // Balance alone is not enough: "A>B<" has one bracket of each direction but closes before it
  // opens. In "A<B->C>" the arrow lies at angle depth 1 and its '>' is skipped, so the last '>'
  // closes the bracket; in "A<B>->C" the depth is back to 0 at the arrow, which makes the name
  // invalid.
  const Case cases[] = {
      {"Int", true},
      {"  zolv.collections.List<Int>\t\r\n", true},
      {"Outer$Inner", true},
      {"_private", true},
      {"Map<String, List<Int>>[][]", true},
      {"List<(Int) -> Bool>", true},          // an arrow inside an angle bracket
      {"Holder((Int) -> Bool)", true},        // or inside parentheses
      {"A(B<C)>", true},                      // kinds are counted independently
      {"T?", true},
      {"Ptr*", true},
      {"Name\vWith\fBlanks", true},           // any C white space inside
      {"A<B>\v", true},                       // not trimmed, still white space
      {"", false},
      {" \t\r\n", false},
      {"1Int", false},
      {"$Int", false},
      {"(Int) -> Bool", false},               // a function type is no plain name
      {"Int -> Bool", false},
      {"Int[-> Bool]", false},                // square brackets do not shelter an arrow
      {"List<Int", false},
      {"List<Int>>", false},
      {"Int]", false},
      {"A>B<", false},
      {"A)(", false},
      {"In\xC3\xA4t", false},                 // bytes above 127
      {"Int\x7f", false},
      {"A+B", false},
      {"A;B", false},
      {"A-B", true},
      {"A<B->C>", true},                      // '>' after '-' never closes
      {"A<B>->C", false},
  };
  for (const Case &c : cases) EXPECT_EQ(isValidTypeName(c.text), c.valid) << '"' << c.text << '"';
}

TEST(TypeNameGrammar, ParsesFunctionTypes) {
  struct Case {
    std::string text;
    Strings parameters;
    std::string result;
    std::string canonical;
  };
  // The first arrow after the parameter list splits the text and the rest is the result, so "(Int)
  // -> (Int) -> Int" takes an Int and returns a function. Nested function types are rewritten
  // canonically, but the spacing inside generic arguments is kept: "(Int)->Int" gains blanks while
  // "Map<K,V>" does not.
  const Case cases[] = {
      {"(Int,String)->Bool", {"Int", "String"}, "Bool", "(Int, String) -> Bool"},
      {"(   ) -> Void", {}, "Void", "() -> Void"},
      {"() -> Void", {}, "Void", "() -> Void"},
      {"(Int) -> (Int) -> Int", {"Int"}, "(Int) -> Int", "(Int) -> (Int) -> Int"},
      {"((Int)->Int, List<Map<K,V>>) -> T[]", {"(Int) -> Int", "List<Map<K,V>>"}, "T[]",
       "((Int) -> Int, List<Map<K,V>>) -> T[]"},
      {"  (A)\v\f-> B  ", {"A"}, "B", "(A) -> B"},              // C white space before the arrow
      {"(A) -> B\v", {"A"}, "B\v", "(A) -> B\v"},                // the vertical tab stays
      {"(Pair<A, (B) -> C>) -> D", {"Pair<A, (B) -> C>"}, "D", "(Pair<A, (B) -> C>) -> D"},
      {"(Int[]) -> ((A) -> B)->C", {"Int[]"}, "((A) -> B) -> C", "(Int[]) -> ((A) -> B) -> C"},
  };
  for (const Case &c : cases) {
    FunctionTypeParts parts;
    ASSERT_TRUE(parseFunctionType(c.text, parts)) << c.text;
    EXPECT_EQ(parts.parameterTypes, c.parameters) << c.text;
    EXPECT_EQ(parts.returnType, c.result) << c.text;
    EXPECT_EQ(formatFunctionType(parts), c.canonical) << c.text;
    EXPECT_TRUE(isFunctionTypeName(c.text)) << c.text;
    // The canonical text must parse back to equal parts, so formatting loses nothing and can stand
    // in for the original text.
    FunctionTypeParts again;
    ASSERT_TRUE(parseFunctionType(formatFunctionType(parts), again)) << c.text;
    EXPECT_EQ(again, parts) << c.text;
  }
}

TEST(TypeNameGrammar, RejectsMalformedFunctionTypes) {
  const char *texts[] = {
      "",
      "   ",
      "(Int,) -> Int",       // trailing comma
      "(,Int) -> Int",       // leading comma
      "(Int,,Int) -> Int",   // doubled comma
      "(Int) Int",           // no arrow
      "(Int) ->",            // nothing after the arrow
      "(Int) ->   \t",       // only white space after it
      "(Int -> Bool",        // never closed
      "(Int) -",             // half an arrow
      "Int -> Bool",         // no parameter list
      "x(Int) -> Bool",
      "(Int) -> (Bool)",     // a parenthesised plain type is no reference
      "(1Int) -> Bool",
      "(List<Int) -> Bool",  // unbalanced parameter
      "(Int>) -> Bool",
      "(Int) -> Bool Bool>",
      "(Int) -> Bool)",
  };
  for (const char *text : texts) {
    // The stale contents prove that a failed parse empties both fields; a caller never sees half a
    // result or the values of an earlier call.
    FunctionTypeParts parts{{"stale"}, "stale"};
    EXPECT_FALSE(parseFunctionType(text, parts)) << text;
    EXPECT_TRUE(parts.parameterTypes.empty()) << text;
    EXPECT_TRUE(parts.returnType.empty()) << text;
    EXPECT_FALSE(isFunctionTypeName(text)) << text;
  }
}

TEST(TypeNameGrammar, NormalizesTypeReferences) {
  struct Case {
    std::string text;
    bool ok;
    std::string normalized;
  };
  const Case cases[] = {
      {"  Int  ", true, "Int"},
      {"(A,B)->C", true, "(A, B) -> C"},
      {"\tMap<String,Int>\n", true, "Map<String,Int>"},  // argument spacing is kept
      {"(Int)", false, ""},
      {"", false, ""},
      {"9", false, ""},
  };
  for (const Case &c : cases) {
    // Unlike parseFunctionType, a failed normalization leaves the output as it was, so a caller
    // must look at the return value before using it.
    std::string out = "untouched";
    EXPECT_EQ(normalizeTypeReference(c.text, out), c.ok) << c.text;
    EXPECT_EQ(out, c.ok ? c.normalized : "untouched") << c.text;
  }
}

TEST(TypeNameGrammar, FormatsHandBuiltParts) {
  // Parts that callers assemble themselves are trimmed, and function-type
  // parts are written canonically.
  const FunctionTypeParts parts{{" Int ", "(A,B)->C", "Map<K,V>"}, " (X)->Y "};
  EXPECT_EQ(formatFunctionType(parts), "(Int, (A, B) -> C, Map<K,V>) -> (X) -> Y");
  // Formatting does not validate. Empty parts give an arrow with nothing after it, which is not a
  // function type the parser accepts.
  EXPECT_EQ(formatFunctionType(FunctionTypeParts{}), "() -> ");
}

TEST(TypeNameGrammar, MoveLeavesPartsEmpty) {
  FunctionTypeParts source{{"A", "B"}, "C"};
  FunctionTypeParts target(std::move(source));
  EXPECT_EQ(target, (FunctionTypeParts{{"A", "B"}, "C"}));
  // The standard leaves a moved-from std::string valid but unspecified, so the emptiness checked
  // here and after the assignment is a promise of FunctionTypeParts itself.
  EXPECT_TRUE(source.parameterTypes.empty());  // NOLINT(bugprone-use-after-move)
  EXPECT_TRUE(source.returnType.empty());
  FunctionTypeParts assigned;
  assigned = std::move(target);
  EXPECT_TRUE(target.returnType.empty());  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(assigned.returnType, "C");
}

TEST(TypeNameGrammar, SplitsTopLevelCommas) {
  struct Case {
    std::string text;
    Strings pieces;
  };
  // Pieces keep their blanks and empty pieces are kept too, so there is one more piece than there
  // are top-level commas, and the empty text gives one empty piece. In the first row the commas
  // inside "<K, V>" and "(X, Y)" lie at depth 1, which leaves two cuts and three pieces.
  const Case cases[] = {
      {"A, Map<K, V>, (X, Y) -> Z", {"A", " Map<K, V>", " (X, Y) -> Z"}},
      {"", {""}},
      {"A,", {"A", ""}},
      {"Pair<A, (B) -> C>, D", {"Pair<A, (B) -> C>", " D"}},
      {"A[x, y], B", {"A[x, y]", " B"}},
      {")A, B", {")A, B"}},  // unbalanced: no depth is zero at the comma
  };
  for (const Case &c : cases) {
    Strings pieces;
    for (std::string_view piece : splitTopLevelCommas(c.text)) pieces.emplace_back(piece);
    EXPECT_EQ(pieces, c.pieces) << c.text;
  }
}

TEST(TypeNameGrammar, SplitsGenericArguments) {
  struct Case {
    std::string text;
    Strings arguments;
  };
  // In contrast to splitTopLevelCommas, pieces are trimmed and blank ones dropped: "A, ,B" gives
  // two arguments, and the empty text gives none.
  const Case cases[] = {
      {"String, List<Int>", {"String", "List<Int>"}},
      {"A, ,B", {"A", "B"}},
      {"", {}},
      {" \t ", {}},
      {"(Int) -> Bool, T[]", {"(Int) -> Bool", "T[]"}},
      {"K,V", {"K", "V"}},
  };
  for (const Case &c : cases) EXPECT_EQ(splitGenericArguments(c.text), c.arguments) << c.text;
}

TEST(TypeNameGrammar, SimpleNamesAndStripping) {
  struct Case {
    std::string name;
    std::string stripped;
    std::string simple;
    std::string simpleView;
  };
  // Stripping cuts at the '<' and takes an array suffix behind the arguments with it, but
  // "a.b.C[]" has no arguments and keeps its suffix. The simple name is what follows the last '.'
  // of the stripped text, so a trailing '.' leaves nothing.
  const Case cases[] = {
      {"zolv.collections.List<zolv.Int>", "zolv.collections.List", "List", "List"},
      {"Outer$Inner", "Outer$Inner", "Outer$Inner", "Outer$Inner"},
      {"a.b.C<d.E>[][]", "a.b.C", "C", "C"},
      {"a.b.C[]", "a.b.C[]", "C[]", "C"},  // simpleTypeName keeps array suffixes
      {"Box<a.b>", "Box", "Box", "Box"},   // a '.' in the arguments never counts
      {"", "", "", ""},
      {"a.", "a.", "", ""},
      {"[]", "[]", "[]", ""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(stripGenericArguments(c.name), c.stripped) << c.name;
    EXPECT_EQ(simpleTypeName(c.name), c.simple) << c.name;
    EXPECT_EQ(simpleTypeNameView(c.name), c.simpleView) << c.name;
    EXPECT_EQ(simpleTypeNameCopy(c.name), c.simpleView) << c.name;
  }
}

TEST(TypeNameGrammar, ValueOrPackageSegments) {
  // The first character decides: an underscore or a lower-case ASCII letter is accepted, while an
  // upper-case letter, a digit, '$' or a byte above 127 is refused.
  for (const char *segment : {"_x", "x", "zolv", "value1", "_"}) EXPECT_TRUE(isValueOrPackageSegment(segment)) << segment;
  for (const char *segment : {"", "X", "Int", "1a", "$a", "\xC3\xA4"}) EXPECT_FALSE(isValueOrPackageSegment(segment)) << segment;
}

TEST(TypeNameGrammar, TrimsAndStripsArraySuffixes) {
  EXPECT_EQ(trimWhitespaceView(" \t\r\nA B\n\r\t "), "A B");
  // Vertical tab and form feed are not trimmed, although isValidTypeName accepts them as white
  // space.
  EXPECT_EQ(trimWhitespaceView("\vA\f"), "\vA\f");
  {
    // Only the space and the tab go; an all-blank text gives the empty text.
    struct Trim {
      const char *text;
      const char *trimmed;
    };
    // Trimming stops at the first character that is neither blank nor tab: in the first row the
    // trailing blank and tab go, but the line feed before them shields the carriage return.
    const Trim trims[] = {
        {" \tA\r\n\t ", "A\r\n"}, {" \t ", ""}, {"", ""}, {"\vA B\f", "\vA B\f"},
        {"\t\tList<Int, Long>  ", "List<Int, Long>"}, {"\nA\n", "\nA\n"},
    };
    // PrintToString shows control characters escaped, so a failing row can be told apart in the
    // output.
    for (const Trim &t : trims) EXPECT_EQ(trimSpacesAndTabs(t.text), t.trimmed) << ::testing::PrintToString(t.text);
  }

  struct Case {
    std::string name;
    int removed;
    std::string rest;
  };
  // Only complete "[]" pairs at the very end are removed. In "A[] []" the blank before the last
  // pair ends the loop after one removal, and the pair inside "List<Int[]>" is not at the end.
  const Case cases[] = {{"Int", 0, "Int"}, {"Int[][]", 2, "Int"}, {"List<Int[]>[]", 1, "List<Int[]>"},
                        {"[][]", 2, ""},   {"Int[", 0, "Int["}, {"A[] []", 1, "A[] "}};
  for (const Case &c : cases) {
    // stripArraySuffixes changes its argument in place, so it works on a copy and the table row
    // stays available for withoutArraySuffixes.
    std::string name = c.name;
    EXPECT_EQ(stripArraySuffixes(name), c.removed) << c.name;
    EXPECT_EQ(name, c.rest) << c.name;
    EXPECT_EQ(withoutArraySuffixes(c.name), c.rest) << c.name;
  }
}

TEST(TypeNameGrammar, FindsMatchingAngleBracket) {
  struct Case {
    std::string text;
    std::size_t start;
    std::size_t expected;
  };
  constexpr std::size_t none = std::string::npos;
  // In the first row the '>' at index 19 belongs to the arrow and is skipped, so the bracket
  // opened at 3 closes at 25. In "A<B<C>>[]" the start picks the level: from 1 the match is 6,
  // from 3 it is 5. A start beyond the end gives npos.
  const Case cases[] = {
      {"Map<String, (Int) -> Bool>", 3, 25},
      {"A<B", 1, none},
      {"A<)(B>", 1, none},  // a ')' before any '(' stops the scan
      {"A<B>", 0, none},    // start is no '<'
      {"A<B>", 9, none},
      {"A<B<C>>[]", 1, 6},
      {"A<B<C>>[]", 3, 5},
      {"A<B[>]>", 1, 4},    // kinds are counted independently
  };
  for (const Case &c : cases) EXPECT_EQ(findMatchingAngleBracket(c.text, c.start), c.expected) << c.text;
}

TEST(TypeNameGrammar, SplitsBaseAndGenericArguments) {
  struct Case {
    std::string text;
    bool generic;
    std::string base;
    Strings arguments;
  };
  // The result says whether a well-formed argument list was found, not whether it holds anything:
  // "List<>" is generic with no arguments. An array suffix appears in neither output, so
  // "Map<String, List<Int>>[]" gives plain "Map".
  const Case cases[] = {
      {"Map<String, List<Int>>[]", true, "Map", {"String", "List<Int>"}},
      {"Pair<A, (B) -> C>", true, "Pair", {"A", "(B) -> C"}},
      {" \tzolv.List <\n Int\t> ", true, "zolv.List", {"Int"}},
      {"List<>", true, "List", {}},
      {"List< , >", true, "List", {}},
      {"Int", false, "Int", {}},
      {"  Int\t", false, "Int", {}},
      {"List<Int", false, "List<Int", {}},
      {"A<)>", false, "A<)>", {}},
  };
  for (const Case &c : cases) {
    // Both outputs are overwritten even when the result is false: the base becomes the whole
    // trimmed text and the argument list is emptied.
    std::string base = "stale";
    Strings arguments = {"stale"};
    EXPECT_EQ(splitBaseAndGenericArguments(c.text, base, arguments), c.generic) << c.text;
    EXPECT_EQ(base, c.base) << c.text;
    EXPECT_EQ(arguments, c.arguments) << c.text;
  }
}

}  // namespace
}  // namespace zolv::compiler
