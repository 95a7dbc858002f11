// Declaration text scanners, the file-private rule and the text path of the
// declaration metadata.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/sources/DeclarationTextScanners.h"
#include "compiler/sources/FilePrivateTypes.h"
#include "compiler/sources/SourceContents.h"
#include "compiler/sources/SourceDeclarationScan.h"
#include "compiler/sources/TypeNameParts.h"

namespace zolv::compiler {
namespace {

TEST(DeclarationTextTest, ClauseReplacementAndArgumentRemoval) {
  struct ClauseCase {
    std::string text;
    const char *marker;
    const char *replacement;
    const char *terminator;
    const char *expected;
  };
  // The new text takes the place of everything between the marker and the terminator, or the
  // closing colon if the terminator does not occur. A marker inside angle brackets is passed over,
  // so in Box<X extends Y> only the outer clause changes. A missing marker or an empty replacement
  // leaves the text as it was.
  const ClauseCase clauses[] = {
      {"class Box<T> extends Base<T> implements I<T>:", "extends ", "Base__T_Int", " implements ",
       "class Box<T> extends Base__T_Int implements I<T>:"},
      {"class Box<T> extends Base<T>:", "extends ", "B2", " implements ", "class Box<T> extends B2:"},
      {"class Box<T> implements I, J:", "implements ", "K", "", "class Box<T> implements K:"},
      {"class Box<X extends Y> extends Z:", "extends ", "W", " implements ", "class Box<X extends Y> extends W:"},
      {"class Box:", "extends ", "W", "", "class Box:"},
      {"class Box extends A:", "extends ", "", "", "class Box extends A:"},
  };
  for (const ClauseCase &c : clauses) {
    SCOPED_TRACE(c.text);
    // The function edits its argument in place, so it works on a copy and the trace keeps the
    // input.
    std::string text = c.text;
    replaceTopLevelClause(text, c.marker, c.replacement, c.terminator);
    EXPECT_EQ(text, c.expected);
  }
  struct StripCase {
    std::string text;
    const char *name;
    const char *expected;
  };
  // Only the bracketed part goes, so "Box <T> x" keeps both spaces around it. The '>' of an arrow
  // does not close the list, Boxer is not taken for Box, and an unclosed list is left alone.
  const StripCase strips[] = {
      {"Box<T>", "Box", "Box"},
      {"Box <T> x", "Box", "Box  x"},
      {"Box<(T) -> T, U> y", "Box", "Box y"},
      {"Boxer<T> Box<A<B>>", "Box", "Boxer<T> Box"},
      {"Box<T", "Box", "Box<T"},
      {"Box", "Box", "Box"},
  };
  for (const StripCase &c : strips) {
    SCOPED_TRACE(c.text);
    std::string text = c.text;
    stripGenericArgumentsAfterName(text, c.name);
    EXPECT_EQ(text, c.expected);
  }
}

TEST(DeclarationTextTest, WordsAndGenericParameterLists) {
  // A word must end at a character that cannot belong to a name; '_' can, which is why final_x
  // does not count.
  EXPECT_TRUE(lineContainsWord("public final class X:", "final"));
  EXPECT_FALSE(lineContainsWord("def finalizer():", "final"));
  EXPECT_FALSE(lineContainsWord("final_x as Int", "final"));
  EXPECT_TRUE(lineContainsWord("final", "final"));

  // The dots of a variadic parameter stay with its name, while bounds and defaults are dropped.
  // The comma inside Comparable<T> would not split, and empty pieces are skipped.
  EXPECT_EQ(splitGenericParameterNames("K, ...V"), (std::vector<std::string>{"K", "...V"}));
  EXPECT_EQ(splitGenericParameterNames("T extends Comparable<T> = Int, U"), (std::vector<std::string>{"T", "U"}));
  EXPECT_EQ(splitGenericParameterNames(" , X"), (std::vector<std::string>{"X"}));

  // The last field marks V as variadic, so a matching header has to write it as "...V".
  const std::vector<GenericParamSpec> kv = {{"K", "", "", false}, {"V", "", "", true}};
  struct Case {
    const char *text;
    std::size_t position;
    bool expected;
  };
  // The position is where the name starts: 6 is the offset just after "class ". An empty list
  // matches any parameters, and spaces before '<' and bounds are accepted. A missing "...", a
  // missing parameter, no list or an unclosed one does not match.
  const Case cases[] = {
      {"class Map<K, ...V>:", 6, true},
      {"class Map<>:", 6, true},
      {"class Map<K, V>:", 6, false},
      {"class Map<K>:", 6, false},
      {"class Map <K, ...V extends X>:", 6, true},
      {"class Map:", 6, false},
      {"class Map<K, ...V", 6, false},
      {"Map", 0, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(matchesGenericParameterList("Map", kv, c.text, c.position), c.expected);
  }
}

TEST(DeclarationTextTest, AnnotationUsages) {
  struct Case {
    const char *text;
    const char *rest;
    std::vector<std::string> names;
    std::vector<std::string> texts;
  };
  // The quoted ')' in the second row must not end the argument list. An annotation with an
  // unclosed list is not removed at all and adds neither a name nor a text. In the last row the
  // trailing dot belongs to the text "@a." but not to the name.
  const Case cases[] = {
      {"@Id x as Int", "x as Int", {"Id"}, {"@Id"}},
      {"  @zolv.data.Column(name = \")\", size = 3) @Version  count as Int", "count as Int",
       {"zolv.data.Column", "Version"}, {"@zolv.data.Column(name = \")\", size = 3)", "@Version"}},
      {"@Open(x count as Int", "@Open(x count as Int", {}, {}},
      {"plain as Int", "plain as Int", {}, {}},
      {"@ x", "@ x", {}, {}},
      {"@a. rest", "rest", {"a"}, {"@a."}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    // The views point into the literal behind c.text, which outlives them; they are copied into
    // strings for the comparison.
    std::vector<std::string_view> names;
    std::vector<std::string_view> texts;
    EXPECT_EQ(std::string(stripLeadingAnnotations(c.text, &names, &texts)), c.rest);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()), c.names);
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.end()), c.texts);
  }
  // An unclosed argument list leaves the position at the '@'.
  std::size_t position = 0;
  EXPECT_FALSE(scanAnnotation(position, "@A(\"x", nullptr, nullptr));
  EXPECT_EQ(position, 0u);
}

TEST(DeclarationTextTest, TopLevelAssignmentCut) {
  struct Case {
    const char *text;
    const char *expected;
  };
  // The cut falls at the first single '=' outside brackets, and the result is trimmed. In the
  // second row that is the one before "a <= b"; in the third, "a = 1" is inside parentheses and
  // stays. The '=' in "==", "!=" and ">=" is no assignment.
  const Case cases[] = {
      {"count as Int = 5", "count as Int"},
      {"  x as Boolean = a <= b ", "x as Boolean"},
      {"f(a = 1) as Int = 2", "f(a = 1) as Int"},
      {"a == b", "a == b"},
      {"a != b", "a != b"},
      {"a >= b", "a >= b"},
      {"Map<K, V> = {}", "Map<K, V>"},
      {"x", "x"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(cutAtTopLevelAssignment(c.text), c.expected);
  }
}

TEST(DeclarationTextTest, TypeNameParts) {
  struct Case {
    const char *text;
    const char *base;
    std::vector<std::string> arguments;
    const char *suffix;
  };
  // Arguments are trimmed, but a name without arguments keeps its spaces, as " Int " shows. Only
  // brackets after the closing '>' count as the array suffix, so the ones in List<Int[]> stay with
  // the argument. Broken input still gives parts: "Box<A" keeps the argument read so far, and the
  // extra '>' in "Box<A>>" is dropped.
  const Case cases[] = {
      {"Map< K , List<V> >[][]", "Map", {"K", "List<V>"}, "[][]"},
      {"F<(A) -> B, C>", "F", {"(A) -> B", "C"}, ""},
      {"Box<", "Box", {}, ""},
      {"Box<A", "Box", {"A"}, ""},
      {"Box<A>>", "Box", {"A"}, ""},
      {"Box<>", "Box", {}, ""},
      {"[]", "", {}, "[]"},
      {"", "", {}, ""},
      {"List<Int>[]", "List", {"Int"}, "[]"},
      {"List<Int[]>", "List", {"Int[]"}, ""},
      {" Int ", " Int ", {}, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    const TypeNameParts parts = splitArraySuffixes(c.text);
    EXPECT_EQ(parts.base, c.base);
    EXPECT_EQ(parts.arguments, c.arguments);
    EXPECT_EQ(parts.arraySuffix, c.suffix);
  }
}

TEST(DeclarationTextTest, FilePrivateRule) {
  struct StemCase {
    const char *path;
    const char *stem;
  };
  // The last dot ends the stem unless it is part of a leading one, so ".zv" and ".." stay whole
  // while "a." becomes "a". Names that start with '<' or carry a mark such as "__T_", "__GM_" or
  // "__zolv_" give an empty stem, and with it no file-private types.
  const StemCase stems[] = {
      {"src/app/Main.zv", "Main"},
      {"a/b.c.zv", "b.c"},
      {"/x/Name", "Name"},
      {"dir/weird:name.zv", "weird:name"},
      {"dir/.zv", ".zv"},
      {"dir/..", ".."},
      {"dir/a.", "a"},
      {"", ""},
      {"<REPL>.zv", ""},
      {"gen/List__T_Int.zv", ""},
      {"gen/f__GM_1.zv", ""},
      {"gen/__zolv_x.zv", ""},
      {"dir/<odd>.zv", ""},
  };
  for (const StemCase &c : stems) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(declaringFileStem(c.path), c.stem);
  }
  struct RuleCase {
    const char *name;
    bool explicitVisibility;
    bool isPrivate;
    const char *path;
    bool differs;
    const char *registered;
  };
  // A type is file-private if it is explicitly private, or if it has no explicit visibility and
  // its name is not the file's stem. The registered name then gets the file key and '$' in front.
  // Two kinds of name stay unchanged even so: one equal to the stem, as with a private Main in
  // Main.zv, and one that already contains '$'.
  const RuleCase rules[] = {
      {"Helper", false, false, "src/Main.zv", true, "Main$Helper"},
      {"Main", false, false, "src/Main.zv", false, "Main"},
      {"Helper", true, false, "src/Main.zv", false, "Helper"},
      {"Helper", true, true, "src/Main.zv", true, "Main$Helper"},
      {"Main", true, true, "src/Main.zv", true, "Main"},
      {"Helper", false, false, "gen/Box__T_Int.zv", false, "Helper"},
      {"Helper", false, false, "<REPL>", false, "Helper"},
      {"", false, false, "src/Main.zv", false, ""},
      {"A$B", false, false, "src/Main.zv", true, "A$B"},
      {"Box", false, false, "src/my-app.zv", true, "_f_my_2dapp$Box"},
      {"Shape", false, false, "src/02-shapes.zv", true, "_f_02_2dshapes$Shape"},
  };
  for (const RuleCase &c : rules) {
    SCOPED_TRACE(std::string(c.name) + " in " + c.path);
    // The computed result, not the expected one, goes on to the name builder, so the two functions
    // are tested as a pair.
    const bool differs = declaredNameDiffers(c.name, c.explicitVisibility, c.isPrivate, c.path);
    EXPECT_EQ(differs, c.differs);
    EXPECT_EQ(combineGeneratedTypeName(c.name, differs, c.path), c.registered);
  }
}

// File keys: a plain stem is its own key; any other is written with letters,
// digits and '_' only, and decodes back to the stem.
TEST(DeclarationTextTest, FileKeysAreNamesThatDecodeToTheirStems) {
  struct KeyCase {
    const char *stem;
    const char *key;
  };
  // An encoded key starts with "_f_" and writes each byte that is not a letter or digit as '_' and
  // two hex digits: '-' is 0x2d, so my-app gives "_f_my_2dapp". Once a stem needs encoding its
  // underscores are escaped too, as in x_y-z. A leading digit forces encoding, and so does a stem
  // that itself begins with "_f_", since it would otherwise be decoded as a key.
  const KeyCase keys[] = {
      {"Main", "Main"},
      {"my_app", "my_app"},
      {"_private", "_private"},
      {"my-app", "_f_my_2dapp"},
      {"02-shapes", "_f_02_2dshapes"},
      {"2d", "_f_2d"},
      {"a b", "_f_a_20b"},
      {"v1.2", "_f_v1_2e2"},
      {"r\xc3\xa9sum\xc3\xa9", "_f_r_c3_a9sum_c3_a9"},
      {"x_y-z", "_f_x_5fy_2dz"},
      {"_f_x", "_f__5ff_5fx"},
      {"x_2d", "x_2d"},
  };
  for (const KeyCase &c : keys) {
    SCOPED_TRACE(c.stem);
    // Checked in both directions, because two stems with the same key would give their private
    // types the same names.
    EXPECT_EQ(encodeFileKey(c.stem), c.key);
    EXPECT_EQ(decodeFileKey(c.key), c.stem);
  }
  // A text the encoding did not write stays as it is.
  EXPECT_EQ(decodeFileKey("_f_bad_zz"), "_f_bad_zz");
  // Only one digit follows the last underscore, so the escape is incomplete and the whole text
  // comes back, prefix included.
  EXPECT_EQ(decodeFileKey("_f_cut_2"), "_f_cut_2");
}

// The metadata text scan over a file's lines.
SourceDeclarationMetadata scanText(const std::string &path, const std::string &text) {
  // The lines come from the given text, so the path need not exist; it supplies the stem for the
  // file-private rule.
  auto contents = makeSourceContents(text);
  SourceDeclarationMetadata record;
  scanSourceDeclarationLines(path, contents->lines, record);
  return record;
}

// Joins simple name, registered name and the private flag as 0 or 1, in the order of the record,
// so "Helper|Main$Helper|1" is a type hidden in Main.zv.
std::vector<std::string> typeNames(const SourceDeclarationMetadata &record) {
  std::vector<std::string> names;
  for (const DeclaredTypeEntry &entry : record.topLevelTypes) {
    names.push_back(entry.simpleName + "|" + entry.typeName + "|" + std::to_string(entry.filePrivate));
  }
  return names;
}

TEST(DeclarationTextTest, MetadataTextScan) {
  struct Case {
    const char *name;
    std::string text;
    const char *package;
    std::vector<std::string> imports;
    std::vector<std::string> types;
  };
  // Nested types such as Inner are not listed. An indented import counts, but a package line does
  // so only unindented, before any import and if it is the only one. A '#' cuts an import even
  // inside quotes, which is why the last import there is "\"x". A private Main is flagged but
  // keeps its name.
  const Case cases[] = {
      {"package, imports and types",
       "# header\npackage app.models\n\nimport zolv.collections\n    import nested.pkg # note\nclass Main:\n"
       "    class Inner:\n        pass\nclass Helper:\n    pass\npublic interface Shape:\n    pass\n",
       "app.models",
       {"zolv.collections", "nested.pkg"},
       {"Main|Main|0", "Helper|Main$Helper|1", "Shape|Shape|0"}},
      {"import before package", "import a.b\npackage app\nclass Main:\n", "", {"a.b"}, {"Main|Main|0"}},
      {"two package lines", "package app\npackage other\nclass Main:\n", "", {}, {"Main|Main|0"}},
      {"indented package line", " package app\nclass Main:\n", "", {}, {"Main|Main|0"}},
      {"annotations before a header", "@Entity @Table(name = \"t\") public class Main:\n", "", {}, {"Main|Main|0"}},
      {"annotation header over three lines",
       "annotation Column(name as String,\n    size as Int,\n    scale as Int)\nclass Main:\n", "", {},
       {"Column|Main$Column|1", "Main|Main|0"}},
      {"comments and strings", "/* class Hidden:\n*/ class Main:\nimport a#b\nimport \"x#y\"\n", "", {"a", "\"x"},
       {"Main|Main|0"}},
      {"private type", "private class Main:\nprivate class Other:\n", "", {}, {"Main|Main|1", "Other|Main$Other|1"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The stem of this path is Main, so in these cases a plain class Main is public and a plain
    // Helper is not.
    const SourceDeclarationMetadata record = scanText("/src/app/models/Main.zv", c.text);
    EXPECT_EQ(record.packageName, c.package);
    EXPECT_EQ(record.imports, c.imports);
    EXPECT_EQ(typeNames(record), c.types);
  }
  // Generated sources are exempt from the file-private rule.
  EXPECT_EQ(typeNames(scanText("/cache/Box__T_Int__7.zv", "class Box__T_Int__7:\nclass Other:\n")),
            (std::vector<std::string>{"Box__T_Int__7|Box__T_Int__7|0", "Other|Other|0"}));
}

} // namespace
} // namespace zolv::compiler
