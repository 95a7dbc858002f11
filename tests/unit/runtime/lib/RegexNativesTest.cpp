// The regular-expression engine and the RegEx and RegExMatcher natives,
// called by their symbol names: UTF-8 translation, offsets, iteration,
// replacement, splitting, matchers, errors and the engine's bounds.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/lib/regex/RegexEngine.h"
#include "runtime/lib/regex/RegexNatives.h"
#include "tests/unit/runtime/lib/CollectionsTestSupport.h"

namespace zolv::runtime::testing {
namespace {

// Runs the constructor native on a freshly allocated object. A pattern that does not compile still
// returns the object and leaves a pending error, which the caller reads with takeError.
void *newRegex(const std::string &pattern, std::int64_t flags = 0) {
  void *regex = Zolv_allocObject("zolv.regex.RegEx");
  zolv_regex_RegEx_ctor(regex, newRuntimeString(pattern), flags);
  return regex;
}

void *rtext(const std::string &value) { return newRuntimeString(value); }

// Maps null to "<null>", so a null result can be told from an empty text. The copy stops at the
// first zero byte.
std::string textOrNull(const void *value) {
  return value == nullptr ? std::string("<null>") : std::string(static_cast<const char *>(value));
}

// A null array becomes the single element "<null>", so a failed call never compares equal to an
// empty array.
std::vector<std::string> arrayTexts(void *array) {
  std::vector<std::string> texts;
  if (array == nullptr) return {"<null>"};
  for (std::int64_t i = 0; i < zolv_collections_Array_size(array); ++i) {
    texts.push_back(textOrNull(zolv_collections_Array_operator_index(array, i)));
  }
  return texts;
}

// findAll returns match objects rather than strings, so the text of each is read from its "_value"
// field. Null is handled as in arrayTexts.
std::vector<std::string> findAllTexts(void *regex, const std::string &subject) {
  void *array = zolv_regex_RegEx_findAll(regex, rtext(subject));
  if (array == nullptr) return {"<null>"};
  std::vector<std::string> texts;
  for (std::int64_t i = 0; i < zolv_collections_Array_size(array); ++i) {
    texts.push_back(textOrNull(Zolv_getField_ptr(zolv_collections_Array_operator_index(array, i), "_value")));
  }
  return texts;
}

const std::string eAcute = "\xC3\xA9";    // é
const std::string eAcuteUp = "\xC3\x89";  // É

TEST(RegexEngine, SequenceLengths) {
  struct Case {
    std::string text;
    std::size_t offset;
    std::size_t length;
  };
  // An offset at the end of the text gives 0, and a byte that does not begin a well-formed
  // sequence gives 1, so a caller stepping by this length still moves on. E0 9F 80 is overlong, ED
  // A0 80 would be a surrogate, F4 90 80 80 lies above U+10FFFF, and E1 80 is cut short: all four
  // give 1.
  const Case cases[] = {
      {"", 0, 0},           {"a", 1, 0},           {"a", 0, 1},           {"\xC2\x80", 0, 2},
      {"\xC2", 0, 1},       {"\xC1\x80", 0, 1},    {"\xE0\xA0\x80", 0, 3}, {"\xE0\x9F\x80", 0, 1},
      {"\xED\x9F\xBF", 0, 3}, {"\xED\xA0\x80", 0, 1}, {"\xF0\x90\x80\x80", 0, 4}, {"\xF0\x8F\x80\x80", 0, 1},
      {"\xF4\x8F\xBF\xBF", 0, 4}, {"\xF4\x90\x80\x80", 0, 1}, {"\xF5\x80\x80\x80", 0, 1}, {"\xE1\x80", 0, 1},
      {"\x80", 0, 1},       {"\xEF\xBF\xBF", 0, 3}, {"\xF3\x80\x80", 0, 1},
  };
  for (const Case &row : cases) {
    SCOPED_TRACE(::testing::PrintToString(row.text));
    EXPECT_EQ(utf8SequenceLengthAt(row.text, row.offset), row.length);
  }
}

TEST(RegexEngine, PatternTranslation) {
  const std::string dot = utf8DotAlternation();
  // The size is pinned because the substring below cuts by fixed positions: 15 characters from the
  // front and the closing parenthesis from the back, which leaves 197.
  EXPECT_EQ(dot.size(), 213u);
  // The dot's alternatives after its ASCII byte: every multi-byte character.
  const std::string multiByte = dot.substr(15, dot.size() - 16);
  struct Case {
    std::string pattern;
    std::string translated;
  };
  const Case cases[] = {
      {eAcute + "+", "(?:" + eAcute + ")+"},
      {"[" + eAcute + "]", "(?:" + eAcute + ")"},
      {"[a" + eAcute + "]", "(?:[a]|" + eAcute + ")"},
      {"[" + eAcute + "^-]", "(?:[\\^\\-]|" + eAcute + ")"},
      {"[^a]", "(?:[^a\\x80-\\xFF]|(?:" + multiByte + "))"},
      {"[^" + eAcute + "]", "(?:[^\\x80-\\xFF]|(?!" + eAcute + ")(?:" + multiByte + "))"},
      {"[^\\W]", "(?:[^\\x00-\\x2F\\x3A-\\x40\\x5B-\\x5E\\x60\\x7B-\\x7F\\x80-\\xFF])"},
      {"[\\W" + eAcute + "]", "(?:(?![\\x80-\\xFF])[\\x00-\\x2F\\x3A-\\x40\\x5B-\\x5E\\x60\\x7B-\\x7F]|" + multiByte + ")"},
      {"[A-z]", "(?:[\\x41-\\x5A\\x5B-\\x60\\x61-\\x7A])"},
      {"[\u00e0-\u00ff]", "(?:[\\xC3-\\xC3][\\xA0-\\xBF])"},
      {"[a-\\u0100]", "(?:[a-\\x7F]|[\\xC2-\\xC3][\\x80-\\xBF]|[\\xC4-\\xC4][\\x80-\\x80])"},
      {"\\W", "(?:[^\\w\\x80-\\xFF]|" + multiByte + ")"},
      {"[a-z]", "[a-z]"},
      {"\\.", "\\."},
      {"a.c", "a" + dot + "c"},
      {"[.]", "[.]"},
      {"\\[.\\]", "\\[" + dot + "\\]"},
      {"\\u00e9", "(?:" + eAcute + ")"},
      {"\\u0041", "\\x41"},
      {"[\\u00e9]", "(?:" + eAcute + ")"},
      {"\\uD83D\\uDE00", "(?:\xF0\x9F\x98\x80)"},
      {"\\\\u0041", "\\\\u0041"},
      {"\\u12", "\\u12"},
      {"\xFF", "(?:\xFF)"},
  };
  for (const Case &row : cases) {
    SCOPED_TRACE(row.pattern);
    EXPECT_EQ(translateRegexPatternForUtf8(row.pattern), row.translated);
  }
}

// Every match of a compiled form over a text: start, end and the groups'
// offsets, in the engine's own iteration.
std::vector<std::vector<long>> matchOffsets(const boost::regex &regex, const std::string &text) {
  // Works on the compiled forms directly, without the natives, so the offsets are in bytes and the
  // two forms of one pattern can be compared exactly.
  std::vector<std::vector<long>> found;
  for (auto it = boost::sregex_iterator(text.begin(), text.end(), regex); it != boost::sregex_iterator(); ++it) {
    std::vector<long> offsets;
    for (std::size_t g = 0; g < it->size(); ++g) {
      // Each group adds two numbers, its start and its length. A group that took no part adds -1
      // and -1, which keeps it apart from one that matched empty text, whose length is 0.
      offsets.push_back((*it)[g].matched ? static_cast<long>(it->position(g)) : -1);
      offsets.push_back((*it)[g].matched ? static_cast<long>(it->length(g)) : -1);
    }
    found.push_back(offsets);
  }
  return found;
}

TEST(RegexEngine, AsciiFormMatchesTheSameOverAsciiTexts) {
  // The byte-wise form as written by hand.
  const std::pair<std::string, std::string> forms[] = {
      {"[^,]+", "[^,]+"},
      {"\\S+", "\\S+"},
      {"a.c", "a[\\x00-\\x7F]c"},
      {"[" + eAcute + "]", "[^\\x00-\\xFF]"},
      {"[^" + eAcute + "]", "[\\x00-\\x7F]"},
      {"[a-" + eAcute + "]", "[a-\\x7F]"},
      {"[\\W" + eAcute + "]", "[\\x00-\\x2F\\x3A-\\x40\\x5B-\\x5E\\x60\\x7B-\\x7F]"},
      {"[^\\W\\d]", "[^\\x00-\\x2F\\x3A-\\x40\\x5B-\\x5E\\x60\\x7B-\\x7F\\d]"},
      {"\\u00e9[^\\u0041]", "(?:" + eAcute + ")[^\\x41]"},
  };
  // With true as the second argument the translation may assume a text of ASCII bytes only, so
  // classes stay single byte classes. "[é]" can then match nothing and becomes a class that
  // excludes every byte, while "[^é]" accepts all of ASCII.
  for (const auto &[pattern, ascii] : forms) {
    SCOPED_TRACE(pattern);
    EXPECT_EQ(translateRegexPatternForUtf8(pattern, true), ascii);
  }
  const std::string patterns[] = {
      "[^,]+", "\\S+", "\\W+", "\\D+", "[^a-z]+", "[^\\W\\d]+", "[\\W\\d]+", "[^" + eAcute + ",]+",
      "[a-" + eAcute + "]+", "[^" + eAcute + "]+", "[A-z]+", "[\\W\\D]+", "[\\x41-" + eAcute + "]+", ".+", "a.c", "^[^ ]+", "[^ ]+$", "\\b\\S+\\b", "(?=[^,])\\S",
      "(\\S)\\1", "([^ ])\\1+|(\\W)", "[^\\n]*\\n", "(?i)[^b]+", "[" + eAcute + "]|x"};
  // The last text is built with an explicit length of 5, because the zero byte inside it would
  // otherwise end it after "x".
  const std::string texts[] = {"alpha,beta,,Gamma delta\nepsilon 42", "aA bb,Cc dd-EE x1y2  ", "", "\t,\n",
                               std::string("x\0y,z", 5)};
  // Flag 1 ignores case, so each pattern is compared both with and without case folding.
  for (const std::int64_t flags : {0, 1}) {
    for (const std::string &pattern : patterns) {
      SCOPED_TRACE(pattern + " flags " + std::to_string(flags));
      std::shared_ptr<RegexRuntimeState> state = compileRegexState(pattern, flags);
      ASSERT_TRUE(state);
      // An empty asciiPattern means that no separate form was kept. Each pattern in the list must
      // have one, or the comparison below would prove nothing.
      ASSERT_FALSE(state->asciiPattern.empty());
      // The two addresses must differ, since otherwise the loop would compare one compiled form
      // with itself. The argument tells regexFor whether the text is ASCII, and false must give
      // the general form.
      EXPECT_NE(&state->regexFor(true), &state->regex);
      EXPECT_EQ(&state->regexFor(false), &state->regex);
      for (const std::string &text : texts) {
        SCOPED_TRACE(::testing::PrintToString(text));
        EXPECT_EQ(matchOffsets(state->regexFor(true), text), matchOffsets(state->regex, text));
      }
    }
  }
  // One form when the two would be the same.
  EXPECT_TRUE(compileRegexState("[a-z]+\\d", 0)->asciiPattern.empty());
  // The zero byte and 7F both count as ASCII. The explicit length keeps the zero byte from ending
  // the text early.
  EXPECT_TRUE(isAsciiText(std::string("a\0\x7F", 3)));
  EXPECT_FALSE(isAsciiText("ab\x80"));
  EXPECT_FALSE(isAsciiText(eAcute));
}

TEST(RegexEngine, OffsetsToCharacterIndexes) {
  const std::string e = eAcute;
  // The text is one character of two bytes. Offset 0 is its start and offset 2 the end of the
  // text, which counts as index 1. Offset 1 falls inside the character and offset 3 past the end,
  // so both give -1.
  const auto checkpoints = charOffsetCheckpoints(e);
  EXPECT_EQ(byteOffsetToCharIndex(e, checkpoints, 0), 0);
  EXPECT_EQ(byteOffsetToCharIndex(e, checkpoints, 1), -1);
  EXPECT_EQ(byteOffsetToCharIndex(e, checkpoints, 2), 1);
  EXPECT_EQ(byteOffsetToCharIndex(e, checkpoints, 3), -1);
  const std::string ascii(130, 'x');
  const auto marks = charOffsetCheckpoints(ascii);
  // There is one checkpoint per 64 characters, holding the byte offset where that character
  // starts. With 130 ASCII characters these are characters 0, 64 and 128, at the same byte
  // offsets.
  EXPECT_EQ(marks, (std::vector<std::uint64_t>{0, 64, 128}));
  EXPECT_EQ(byteOffsetToCharIndex(ascii, marks, 129), 129);
  // A text of exactly 64 characters still gets a second checkpoint, which then equals the end of
  // the text.
  EXPECT_EQ(charOffsetCheckpoints(std::string(64, 'x')), (std::vector<std::uint64_t>{0, 64}));
  // Two-byte characters: character 64 starts at byte 128.
  std::string wide;
  for (int i = 0; i < 70; ++i) wide += e;
  const auto wideMarks = charOffsetCheckpoints(wide);
  EXPECT_EQ(wideMarks, (std::vector<std::uint64_t>{0, 128}));
  // Checkpoint 1 stands for character 64 at byte 128. Byte 130 is one two-byte character further,
  // so the index is 65; byte 131 is in the middle of a character and has none.
  EXPECT_EQ(byteOffsetToCharIndex(wide, wideMarks, 130), 65);
  EXPECT_EQ(byteOffsetToCharIndex(wide, wideMarks, 131), -1);
}

// What the JavaScript engine answers for the same cases (regex_oracle.js).
struct OracleCase {
  // The members are filled by position from the included rows, so their order here must agree with
  // the order of the values there.
  const char *pattern;
  std::int64_t flags;
  const char *subject;
  const char *replacement;
  std::vector<std::string> matches;
  const char *replaced;
  // Whether the pattern matches the subject from end to end, which is what the matches native
  // answers.
  bool whole;
};

TEST(RegexNatives, AgreeWithTheJavaScriptEngineOnAsciiText) {
  const OracleCase cases[] = {
#include "tests/unit/runtime/lib/RegexOracle.inc"
  };
  for (const OracleCase &row : cases) {
    SCOPED_TRACE(std::string(row.pattern) + " on " + row.subject);
    void *regex = newRegex(row.pattern, row.flags);
    // A pattern that fails to compile ends the run here, as the calls below would only repeat the
    // same failure.
    ASSERT_EQ(takeError(), "");
    EXPECT_EQ(findAllTexts(regex, row.subject), row.matches);
    EXPECT_EQ(textOrNull(zolv_regex_RegEx_replace(regex, rtext(row.subject), rtext(row.replacement))), row.replaced);
    EXPECT_EQ(zolv_regex_RegEx_matches(regex, rtext(row.subject)), row.whole);
    EXPECT_EQ(takeError(), "");
  }
}

// Where this engine and the JavaScript one differ, by design.
TEST(RegexNatives, KnownDifferencesFromTheJavaScriptEngine) {
  // "." matches line breaks (JavaScript: not without the s flag).
  EXPECT_EQ(findAllTexts(newRegex("."), "a\nb"), (std::vector<std::string>{"a", "\n", "b"}));
  // After an empty match a non-empty match at the same point is tried
  // first (JavaScript moves on one code unit).
  EXPECT_EQ(findAllTexts(newRegex("a*?"), "aa"), (std::vector<std::string>{"", "a", "", "a", ""}));
  // POSIX classes in brackets are classes.
  EXPECT_EQ(findAllTexts(newRegex("[[:alpha:]]"), "a1"), (std::vector<std::string>{"a"}));
  // "$" and two digits name the two-digit group even when only group 1
  // exists (JavaScript falls back to group 1 and the digit).
  EXPECT_EQ(textOrNull(zolv_regex_RegEx_replace(newRegex("(a)"), rtext("a"), rtext("[$12]"))), "[]");
  // "$`" is the text since the end of the previous match (JavaScript: since
  // the start of the text).
  EXPECT_EQ(textOrNull(zolv_regex_RegEx_replace(newRegex("a|b"), rtext("abcab"), rtext("[$`]"))), "[][]c[c][]");
  // Case folding is ASCII only.
  EXPECT_FALSE(zolv_regex_RegEx_matches(newRegex(eAcute, 1), rtext(eAcuteUp)));
}

TEST(RegexNatives, Utf8Subjects) {
  EXPECT_TRUE(zolv_regex_RegEx_matches(newRegex(eAcute + "+"), rtext(eAcute + eAcute + eAcute)));
  EXPECT_TRUE(zolv_regex_RegEx_matches(newRegex("a.c"), rtext("a" + eAcute + "c")));
  EXPECT_TRUE(zolv_regex_RegEx_matches(newRegex("a.c"), rtext("a\nc")));
  // The dot takes whole well-formed characters, so a lone FF byte is not matched. The literal is
  // split in two because the "c" would otherwise be read as another hex digit of the escape.
  EXPECT_FALSE(zolv_regex_RegEx_matches(newRegex("a.c"), rtext("a\xFF" "c")));
  EXPECT_TRUE(zolv_regex_RegEx_matches(newRegex("abc", 1), rtext("ABC")));
  EXPECT_FALSE(zolv_regex_RegEx_matches(newRegex("abc"), rtext("ABC")));
  // The whole text has to match: "b" occurs in "abc" but does not cover it.
  EXPECT_FALSE(zolv_regex_RegEx_matches(newRegex("b"), rtext("abc")));
  EXPECT_TRUE(zolv_regex_RegEx_matches(newRegex("\\u00e9t\\u00e9"), rtext(eAcute + "t" + eAcute)));
  EXPECT_EQ(findAllTexts(newRegex("\\."), "a.b"), (std::vector<std::string>{"."}));
  EXPECT_EQ(findAllTexts(newRegex("."), "h" + eAcute + "\xF0\x9F\x98\x80"),
            (std::vector<std::string>{"h", eAcute, "\xF0\x9F\x98\x80"}));
  // No match gives null. An empty match gives an empty string: "b*" already succeeds at offset 0,
  // before the "b", and the leftmost match wins even when it is empty.
  EXPECT_EQ(textOrNull(zolv_regex_RegEx__findRaw(newRegex("x"), rtext("abc"))), "<null>");
  EXPECT_EQ(textOrNull(zolv_regex_RegEx__findRaw(newRegex("b*"), rtext("abc"))), "");
  void *found = zolv_regex_RegEx_find(newRegex("l+"), rtext("h" + eAcute + "llo"));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(textOrNull(Zolv_getField_ptr(found, "_value")), "ll");
  EXPECT_EQ(takeError(), "");
}

TEST(RegexNatives, SplitAndReplace) {
  struct SplitCase {
    std::string pattern;
    std::string subject;
    std::vector<std::string> pieces;
  };
  // Empty pieces at the front and in the middle are kept, but the one after a final separator is
  // dropped, so "a,b," gives two pieces. An empty subject still gives one empty piece.
  const SplitCase splits[] = {
      {",", "a,b,,c", {"a", "b", "", "c"}},
      {",", "a,b,", {"a", "b"}},
      {",", ",a", {"", "a"}},
      {",", "", {""}},
      {",", "abc", {"abc"}},
      {"\\s*;\\s*", "x ; y;z", {"x", "y", "z"}},
      {eAcute, "a" + eAcute + "b", {"a", "b"}},
  };
  for (const SplitCase &row : splits) {
    SCOPED_TRACE(row.pattern + " / " + row.subject);
    EXPECT_EQ(arrayTexts(zolv_regex_RegEx_split(newRegex(row.pattern), rtext(row.subject))), row.pieces);
  }
  struct ReplaceCase {
    std::string pattern;
    std::string subject;
    std::string replacement;
    std::string all;
    std::string first;
    std::string last;
  };
  // replace and replaceFirst expand references in the replacement, while replaceLast inserts it
  // literally: "$&" over "aXbXc" leaves the text unchanged in the first two and gives "aXb$&c" in
  // the third. In expanded text a group that does not exist or took no part becomes empty, so "$5"
  // vanishes, but "$0", "$00" and a final "$" stay as they are.
  const ReplaceCase replaces[] = {
      {"(\\d+)-(\\d+)-(\\d+)", "2024-05-06", "$3.$2.$1", "06.05.2024", "06.05.2024", "$3.$2.$1"},
      {"X", "aXbXc", "$&", "aXbXc", "aXbXc", "aXb$&c"},
      {"a", "aaa", "b", "bbb", "baa", "aab"},
      {"a", "xyz", "b", "xyz", "xyz", "xyz"},
      {"b", "abc", "$0|$00|$5|$", "a$0|$00||$c", "a$0|$00||$c", "a$0|$00|$5|$c"},
      {"b", "abc", "$x$", "a$x$c", "a$x$c", "a$x$c"},
      {"(x)?b", "abc", "[$1]", "a[]c", "a[]c", "a[$1]c"},
      {"l", "h" + eAcute + "llo", "L", "h" + eAcute + "LLo", "h" + eAcute + "Llo", "h" + eAcute + "lLo"},
  };
  for (const ReplaceCase &row : replaces) {
    SCOPED_TRACE(row.pattern + " / " + row.subject + " / " + row.replacement);
    void *regex = newRegex(row.pattern);
    EXPECT_EQ(textOrNull(zolv_regex_RegEx_replace(regex, rtext(row.subject), rtext(row.replacement))), row.all);
    EXPECT_EQ(textOrNull(zolv_regex_RegEx_replaceFirst(regex, rtext(row.subject), rtext(row.replacement))), row.first);
    EXPECT_EQ(textOrNull(zolv_regex_RegEx_replaceLast(regex, rtext(row.subject), rtext(row.replacement))), row.last);
  }
  // Null texts are empty; a null RegEx leaves the text unchanged.
  EXPECT_EQ(textOrNull(zolv_regex_RegEx_replace(newRegex("a"), nullptr, nullptr)), "");
  EXPECT_EQ(textOrNull(zolv_regex_RegEx_replace(nullptr, rtext("abc"), rtext("x"))), "abc");
  // The raw variant returns the matched strings themselves, not match objects, so arrayTexts can
  // read the array directly.
  EXPECT_EQ(arrayTexts(zolv_regex_RegEx__findAllRaw(newRegex("\\d"), rtext("a1b2"))), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(takeError(), "");
}

// The outcome of one call to find, with the bounds and text of group 0. The step that finds
// nothing is recorded as -1, -1 and an empty text.
struct Step {
  bool found;
  std::int64_t start;
  std::int64_t end;
  std::string group;
};

// Calls find until it fails and records that failure as the last step. The limit keeps a matcher
// that never finishes from hanging the run: it would yield eight found steps without a closing
// one, and so differ from the expected list.
std::vector<Step> matcherSteps(void *matcher, int limit = 8) {
  std::vector<Step> steps;
  for (int i = 0; i < limit; ++i) {
    if (!zolv_regex_RegExMatcher_find(matcher)) {
      steps.push_back({false, -1, -1, ""});
      break;
    }
    steps.push_back({true, zolv_regex_RegExMatcher_start(matcher, 0), zolv_regex_RegExMatcher_end(matcher, 0),
                     textOrNull(zolv_regex_RegExMatcher_group(matcher, 0))});
  }
  return steps;
}

// Needed to compare vectors of steps with EXPECT_EQ. GoogleTest picks up PrintTo below by argument
// lookup to show the steps when a comparison fails, so both stay in the namespace of Step.
bool operator==(const Step &a, const Step &b) {
  return a.found == b.found && a.start == b.start && a.end == b.end && a.group == b.group;
}
void PrintTo(const Step &s, std::ostream *out) {
  *out << (s.found ? "found " : "none ") << s.start << ".." << s.end << " '" << s.group << "'";
}

TEST(RegexMatcher, StepsThroughTheText) {
  struct Case {
    std::string pattern;
    std::string subject;
    std::vector<Step> steps;
  };
  // Positions count characters, not bytes: in "héllo" the "ll" is at 2..4, although its bytes are
  // 3..5. "x*" over a single é matches empty at 0 and then at 1, never between the two bytes. "^a"
  // matches twice in "aa", because "^" also holds where the next find starts.
  const Case cases[] = {
      {"^a", "aa", {{true, 0, 1, "a"}, {true, 1, 2, "a"}, {false, -1, -1, ""}}},
      {"x*", eAcute, {{true, 0, 0, ""}, {true, 1, 1, ""}, {false, -1, -1, ""}}},
      {"l+", "h" + eAcute + "llo", {{true, 2, 4, "ll"}, {false, -1, -1, ""}}},
      {"\\d", "1" + eAcute + "2", {{true, 0, 1, "1"}, {true, 2, 3, "2"}, {false, -1, -1, ""}}},
  };
  for (const Case &row : cases) {
    SCOPED_TRACE(row.pattern + " on " + row.subject);
    void *matcher = zolv_regex_RegEx_matcher(newRegex(row.pattern), rtext(row.subject));
    ASSERT_NE(matcher, nullptr);
    // The expected list ends with a failed step, so the matcher is exhausted after this line, and
    // the find that follows must keep failing.
    EXPECT_EQ(matcherSteps(matcher), row.steps);
    // Done until reset; then the same steps again.
    EXPECT_FALSE(zolv_regex_RegExMatcher_find(matcher));
    zolv_regex_RegExMatcher_reset(matcher);
    EXPECT_EQ(matcherSteps(matcher), row.steps);
  }
  // Unlike the matcher, findAll goes through the text in one pass, where "^" holds only at the
  // real start, so the same pattern gives one match here.
  EXPECT_EQ(findAllTexts(newRegex("^a"), "aa"), (std::vector<std::string>{"a"}));
  EXPECT_EQ(takeError(), "");
}

TEST(RegexMatcher, GroupsAndTheirErrors) {
  void *matcher = zolv_regex_RegEx_matcher(newRegex("(a)|(b)"), rtext("b"));
  // No find has been called yet, so even group 0 is an error and not merely null.
  EXPECT_EQ(textOrNull(zolv_regex_RegExMatcher_group(matcher, 0)), "<null>");
  EXPECT_EQ(takeError(), "IllegalStateException: No successful regular expression match is current");
  ASSERT_TRUE(zolv_regex_RegExMatcher_find(matcher));
  // Group 1 exists but took no part, since "b" matched through the second alternative. That gives
  // null and -1 with no error, unlike an index out of range.
  EXPECT_EQ(textOrNull(zolv_regex_RegExMatcher_group(matcher, 1)), "<null>");
  EXPECT_EQ(zolv_regex_RegExMatcher_start(matcher, 1), -1);
  EXPECT_EQ(textOrNull(zolv_regex_RegExMatcher_group(matcher, 2)), "b");
  EXPECT_EQ(zolv_regex_RegExMatcher_end(matcher, 2), 1);
  EXPECT_EQ(takeError(), "");
  struct Bad {
    std::int64_t index;
  };
  // The pattern has two groups, so 0 to 2 are valid and 3 is the first index past them. The return
  // value is the same -1 as for an unmatched group; only the pending error tells them apart.
  for (const Bad bad : {Bad{-1}, Bad{3}, Bad{5}}) {
    SCOPED_TRACE(bad.index);
    EXPECT_EQ(zolv_regex_RegExMatcher_start(matcher, bad.index), -1);
    EXPECT_EQ(takeError(), "IndexException: Regular expression group index is out of bounds");
  }
  EXPECT_EQ(zolv_regex_RegExMatcher_end(matcher, 2), 1);  // the last valid index
  // A failed find also discards the current match, so asking for its end afterwards raises the
  // same error as asking before the first find.
  EXPECT_FALSE(zolv_regex_RegExMatcher_find(matcher));
  EXPECT_EQ(zolv_regex_RegExMatcher_end(matcher, 0), -1);
  EXPECT_EQ(takeError(), "IllegalStateException: No successful regular expression match is current");
  // A matcher the registry does not know.
  EXPECT_FALSE(zolv_regex_RegExMatcher_find(Zolv_allocObject("zolv.regex.RegExMatcher")));
  EXPECT_EQ(takeError(), "IllegalStateException: RegExMatcher is not initialized");
  // A null matcher is reported in the same way as one that was allocated but never made by
  // RegEx_matcher.
  EXPECT_FALSE(zolv_regex_RegExMatcher_find(nullptr));
  EXPECT_EQ(takeError(), "IllegalStateException: RegExMatcher is not initialized");
}

TEST(RegexNatives, PatternsThatDoNotCompile) {
  const std::string prefix = "zolv.regex.RegExException: Invalid regular expression: ";
  struct Case {
    std::string pattern;
    std::string description;
  };
  const Case cases[] = {
      {"(", "regex_error(error_paren): The expression contained mismatched ( and )."},
      {"a)", "regex_error(error_paren): The expression contained mismatched ( and )."},
      {"[a", "regex_error(error_brack): The expression contained mismatched [ and ]."},
      {"a{3,2}", "regex_error(error_badbrace): The expression contained an invalid range in a {} expression."},
      {"[\\d-z]",
       "regex_error(error_range): The expression contained an invalid character range, such as [b-a] in most "
       "encodings."},
      {"*a", "regex_error(error_badrepeat): One of *?+{ was not preceded by a valid regular expression."},
      {"a\\", "regex_error(error_escape): The expression contained an invalid escaped character, or a trailing "
              "escape."},
      {"[b-a]",
       "regex_error(error_range): The expression contained an invalid character range, such as [b-a] in most "
       "encodings."},
      {"[[:nope:]]", "regex_error(error_ctype): The expression contained an invalid character class name."},
  };
  for (const Case &row : cases) {
    SCOPED_TRACE(row.pattern);
    void *regex = Zolv_allocObject("zolv.regex.RegEx");
    // Set before the constructor runs, so that a constructor storing the pattern ahead of a
    // successful compile would show up as a changed field.
    Zolv_setField_ptr(regex, "_pattern", rtext("kept"));
    zolv_regex_RegEx_ctor(regex, rtext(row.pattern), 0);
    EXPECT_EQ(takeError(), prefix + row.description);
    // The fields stay as they were.
    EXPECT_EQ(textOrNull(Zolv_getField_ptr(regex, "_pattern")), "kept");
  }
  // A RegEx whose fields name a bad pattern fails at its first use.
  void *regex = Zolv_allocObject("zolv.regex.RegEx");
  // The fields are written directly and no constructor runs, so the pattern is first compiled
  // inside replace, and the error surfaces there.
  Zolv_setField_ptr(regex, "_pattern", rtext("("));
  Zolv_setField_i64(regex, "_revision", 7);
  // A replace that cannot compile its pattern returns the subject unchanged, whereas split returns
  // a null array. Both leave an error, so the failure is reported again on the second use.
  EXPECT_EQ(textOrNull(zolv_regex_RegEx_replace(regex, rtext("abc"), rtext("x"))), "abc");
  EXPECT_EQ(takeError(), prefix + "regex_error(error_paren): The expression contained mismatched ( and ).");
  EXPECT_EQ(arrayTexts(zolv_regex_RegEx_split(regex, rtext("abc"))), (std::vector<std::string>{"<null>"}));
  EXPECT_NE(takeError(), "");
}

TEST(RegexNatives, RevisionDecidesRecompilation) {
  void *regex = newRegex("a");
  // Writing the pattern field alone changes nothing for the natives. They go on using the compiled
  // state until the revision differs from the one it was built for.
  Zolv_setField_ptr(regex, "_pattern", rtext("b"));
  EXPECT_TRUE(zolv_regex_RegEx_matches(regex, rtext("a")));  // same revision: the cached pattern
  // Made while the compiled pattern is still "a", although the field already says "b". This is
  // what the last checks on the matcher depend on.
  void *matcher = zolv_regex_RegEx_matcher(regex, rtext("ab"));
  // The new revision makes the next use compile again from the field, so from here on "b" matches
  // and "a" no longer does.
  Zolv_setField_i64(regex, "_revision", 1);
  EXPECT_TRUE(zolv_regex_RegEx_matches(regex, rtext("b")));
  EXPECT_FALSE(zolv_regex_RegEx_matches(regex, rtext("a")));
  // The matcher keeps the pattern it was made with.
  ASSERT_TRUE(zolv_regex_RegExMatcher_find(matcher));
  EXPECT_EQ(textOrNull(zolv_regex_RegExMatcher_group(matcher, 0)), "a");
  // A null RegEx matches nothing and raises no error.
  EXPECT_EQ(zolv_regex_RegEx_matches(nullptr, rtext("a")), false);
  EXPECT_EQ(takeError(), "");
}

// A compiled state follows its RegEx object through a disappearing link: an
// entry whose owner the collector freed is never handed to another object at
// the same address, and such entries leave the map as it grows.
std::shared_ptr<RegexRuntimeState> deadStateOf(const std::string &pattern) {
  auto state = compileRegexState(pattern, 0);
  state->owner = nullptr;  // as the collector leaves it once the owner is freed
  // The two fields together mark the entry as dead: the link was made, yet the owner is null.
  state->ownerLinked = true;
  return state;
}

TEST(RegexNatives, StatesFollowTheirOwners) {
  void *regex = newRegex("b");
  RegexStateMap<RegexRuntimeState> &cache = regexStateCache();
  // Entries are keyed by the object's address in the form this call gives it, so a lookup must
  // convert the pointer in the same way.
  const std::uint64_t key = Zolv_gcHidePointerAsKey(regex);
  {
    // The mutex guards the entries. The block releases it before the natives below use the same
    // cache.
    std::lock_guard<std::mutex> lock(cache.mutex);
    ASSERT_EQ(cache.entries.count(key), 1u);
    EXPECT_TRUE(cache.entries[key]->ownerLinked);
    EXPECT_EQ(cache.entries[key]->owner, regex);
    // What a freed object compiled from "a" at this address would have left.
    cache.entries[key] = deadStateOf("a");
  }
  // The planted entry was compiled from "a". Matching "b" succeeds only if that entry is
  // recognised as dead and replaced by one compiled from the object's own pattern.
  EXPECT_TRUE(zolv_regex_RegEx_matches(regex, rtext("b")));
  EXPECT_FALSE(zolv_regex_RegEx_matches(regex, rtext("a")));
  std::size_t before = 0;
  {
    std::lock_guard<std::mutex> lock(cache.mutex);
    before = cache.entries.size();
    // Adds a thousand dead entries under made-up keys, enough growth for the next insertion to
    // have to clear them out.
    for (std::uint64_t fake = 1; fake <= 1000; ++fake) cache.entries[fake] = deadStateOf("x");
  }
  newRegex("c");
  {
    std::lock_guard<std::mutex> lock(cache.mutex);
    // Only the entry for "c" may be left over in addition to the earlier ones. The bound is not an
    // exact count, because earlier entries whose owners have died may leave as well.
    EXPECT_LE(cache.entries.size(), before + 1);
    EXPECT_EQ(cache.entries.count(1), 0u);
  }
  EXPECT_EQ(takeError(), "");
}

// Patterns whose matching grows without bound end with the engine's
// complexity error well within a second; long subjects do not exhaust the
// stack.
// The processor time this thread has used: what the bounds below are about,
// unlike the wall clock, which other processes on a loaded machine stretch.
std::chrono::nanoseconds threadCpuTime() {
  // The clock covers only the calling thread, so a difference of two readings is meaningful only
  // when both are taken on the same thread.
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

TEST(RegexNatives, CatastrophicPatternsEndQuickly) {
  std::string manyDots;
  // Twelve rounds of five bytes each make 60 bytes, every fourth round ending in the two-byte é.
  // With the "!" added below the pattern has 61, so it is past the length up to which the message
  // quotes the pattern in full.
  for (int i = 0; i < 12; ++i) manyDots += i % 4 == 3 ? ".+?" + eAcute : ".+?.?";
  const std::string prefix = "zolv.regex.RegExException: Regular expression \"";
  const std::string kind = "\" is too complex to match: regex_error(error_";
  struct Case {
    std::string pattern;
    std::string subject;
  };
  // Each subject lacks the last character its pattern demands, such as the "b" of "(a+)+b". The
  // match must therefore fail, and it could do so only after trying the many ways to divide the
  // run between the nested repeats.
  const Case cases[] = {
      {"(a+)+b", std::string(40, 'a')},
      {"(a|aa)+c", std::string(60, 'a')},
      {"(x+x+)+y", std::string(40, 'x')},
      // Many dots over a text with multi-byte characters: each dot is an
      // alternation of byte sequences, which made the bound grow with the
      // cube of the translated pattern's length.
      {manyDots + "!", manyDots + "?"},
  };
  for (const Case &row : cases) {
    SCOPED_TRACE(row.pattern);
    // Read before the RegEx is made, so the one-second limit covers compiling, the search and the
    // replace together.
    const auto start = threadCpuTime();
    void *regex = newRegex(row.pattern);
    EXPECT_EQ(textOrNull(zolv_regex_RegEx__findRaw(regex, rtext(row.subject))), "<null>");
    const std::string error = takeError();
    EXPECT_EQ(error.substr(0, prefix.size()), prefix) << error;
    // (The message shows the first 60 characters of a longer pattern.)
    if (row.pattern.size() <= 60) EXPECT_EQ(error.substr(prefix.size(), row.pattern.size() + kind.size()), row.pattern + kind);
    // When matching is given up, replace returns an empty text, not the subject as it does for a
    // pattern that cannot be compiled.
    EXPECT_EQ(textOrNull(zolv_regex_RegEx_replace(regex, rtext(row.subject), rtext("x"))), "");
    EXPECT_NE(takeError(), "");
    EXPECT_LT(threadCpuTime() - start, std::chrono::seconds(1));
  }
  // Every third character is é, so the 300000 characters take 400000 bytes: 100000 of two bytes
  // and 200000 of one.
  std::string longText;
  for (int i = 0; i < 300000; ++i) longText += (i % 3 == 0) ? eAcute : "x";
  const auto start = threadCpuTime();
  EXPECT_TRUE(zolv_regex_RegEx_matches(newRegex(".*"), rtext(longText)));
  // Comparing the byte length with the whole text shows that the repeat ran to the very end and
  // did not stop early. All three searches share the single time limit below.
  EXPECT_EQ(textOrNull(zolv_regex_RegEx__findRaw(newRegex("(.)*"), rtext(longText))).size(), longText.size());
  EXPECT_EQ(textOrNull(zolv_regex_RegEx__findRaw(newRegex("(?:x|" + eAcute + ")+"), rtext(longText))).size(),
            longText.size());
  EXPECT_EQ(takeError(), "");
  EXPECT_LT(threadCpuTime() - start, std::chrono::seconds(1));
}

} // namespace
} // namespace zolv::runtime::testing
