/*
 * Checks the tokenizer from source text to tokens, mostly through tables whose rows pair an input
 * with its described tokens. expectTokens scans each row with a new tokenizer, while the error
 * table goes through firstScanError and compares message, near text and position. The remaining
 * tests look at state that lasts between calls, such as reading on after an error, and at rules
 * that depend on the source name or on single bytes. Lines and columns count from 1, and columns
 * count bytes.
 */
#include "ScanTestSupport.h"

#include "compiler/syntax/LexerMessages.h"
#include "compiler/syntax/ReservedWords.h"

#include <gtest/gtest.h>

#include <sstream>

namespace zolv::compiler {
namespace {

using test::firstScanError;
using test::scanDescription;
using test::sharedText;

// The expected text is the format of describe: kind, text and line:column, joined by " | ". A
// LINE_RETURN has empty text and therefore shows two blanks in a row.
struct TokensCase {
  const char *input;
  const char *expected;
};

// Takes a half-open range, so end is not read.
void expectTokens(const TokensCase *begin, const TokensCase *end) {
  for (const TokensCase *c = begin; c != end; ++c) {
    // The error is caught per row, so one input that throws is reported and the rows after it
    // still run.
    try {
      EXPECT_EQ(scanDescription(c->input), c->expected) << "input: " << c->input;
    } catch (const CompilerException &error) {
      ADD_FAILURE() << "input: " << c->input << " threw " << error.what();
    }
  }
}

TEST(Scanner, Operators) {
  // The longest operator wins: **= is one token, not ** and =. An @ directly before a name forms
  // an ANNOTATION, whose text drops the @ but whose column is that of the @; with blanks around
  // it, it is an operator. Dots belong to the annotation name, so in @zolv.Test(1) the bracket
  // stands in column 11.
  const TokensCase cases[] = {
      {"x+=1", "IDENTIFIER x 1:1 | OPERATOR += 1:2 | INT_VALUE 1 1:4"},
      {"a**=b", "IDENTIFIER a 1:1 | OPERATOR **= 1:2 | IDENTIFIER b 1:5"},
      {"a//b", "IDENTIFIER a 1:1 | OPERATOR // 1:2 | IDENTIFIER b 1:4"},
      {"a//=b**c", "IDENTIFIER a 1:1 | OPERATOR //= 1:2 | IDENTIFIER b 1:5 | OPERATOR ** 1:6 | IDENTIFIER c 1:8"},
      {"a...b", "IDENTIFIER a 1:1 | OPERATOR ... 1:2 | IDENTIFIER b 1:5"},
      {"<<= >>= << >> <= >= < >", "OPERATOR <<= 1:1 | OPERATOR >>= 1:5 | OPERATOR << 1:9 | OPERATOR >> 1:12 | "
                                  "OPERATOR <= 1:15 | OPERATOR >= 1:18 | OPERATOR < 1:21 | OPERATOR > 1:23"},
      {"== =~ = ++ += -- -= -> %= ^= &= |= != :: :",
       "OPERATOR == 1:1 | OPERATOR =~ 1:4 | OPERATOR = 1:7 | OPERATOR ++ 1:9 | OPERATOR += 1:12 | "
       "OPERATOR -- 1:15 | OPERATOR -= 1:18 | OPERATOR -> 1:21 | OPERATOR %= 1:24 | OPERATOR ^= 1:27 | "
       "OPERATOR &= 1:30 | OPERATOR |= 1:33 | OPERATOR != 1:36 | OPERATOR :: 1:39 | OPERATOR : 1:42"},
      {"~,()[]{}%^&|", "OPERATOR ~ 1:1 | OPERATOR , 1:2 | OPERATOR ( 1:3 | OPERATOR ) 1:4 | OPERATOR [ 1:5 | "
                       "OPERATOR ] 1:6 | OPERATOR { 1:7 | OPERATOR } 1:8 | OPERATOR % 1:9 | OPERATOR ^ 1:10 | "
                       "OPERATOR & 1:11 | OPERATOR | 1:12"},
      // Not operators: they split into their characters.
      {"a=>b<>c", "IDENTIFIER a 1:1 | OPERATOR = 1:2 | OPERATOR > 1:3 | IDENTIFIER b 1:4 | OPERATOR < 1:5 | "
                  "OPERATOR > 1:6 | IDENTIFIER c 1:7"},
      {"a != b", "IDENTIFIER a 1:1 | OPERATOR != 1:3 | IDENTIFIER b 1:6"},
      {"@Test", "ANNOTATION Test 1:1"},
      {"@zolv.Test(1)", "ANNOTATION zolv.Test 1:1 | OPERATOR ( 1:11 | INT_VALUE 1 1:12 | OPERATOR ) 1:13"},
      {"a @ b", "IDENTIFIER a 1:1 | OPERATOR @ 1:3 | IDENTIFIER b 1:5"},
      {"m @= n", "IDENTIFIER m 1:1 | OPERATOR @= 1:3 | IDENTIFIER n 1:6"},
      {"    ++i", "OPERATOR ++ 1:5 | IDENTIFIER i 1:7"},
  };
  expectTokens(std::begin(cases), std::end(cases));
}

// After something that can end an operand, such as a name, a number, true or ], a - is an
// operator; elsewhere it joins the number, so f(-2) yields INT_VALUE -2. The rule for regular
// expressions is not the same: after the keyword and, -1 is a signed number, but /x/ is two
// divisions around a name. A blank after the first slash also prevents a pattern.
TEST(Scanner, SignsAndRegularExpressionsFollowTheLastToken) {
  const TokensCase cases[] = {
      {"y = [1] -2", "IDENTIFIER y 1:1 | OPERATOR = 1:3 | OPERATOR [ 1:5 | INT_VALUE 1 1:6 | OPERATOR ] 1:7 | "
                     "OPERATOR - 1:9 | INT_VALUE 2 1:10"},
      {"f(-2)", "IDENTIFIER f 1:1 | OPERATOR ( 1:2 | INT_VALUE -2 1:3 | OPERATOR ) 1:5"},
      // Line ends do not reset the last token.
      {"x\n-2", "IDENTIFIER x 1:1 | LINE_RETURN  1:1 | OPERATOR - 2:1 | INT_VALUE 2 2:2"},
      {"-2", "INT_VALUE -2 1:1"},
      {"a and -1", "IDENTIFIER a 1:1 | KEYWORD and 1:3 | INT_VALUE -1 1:7"},
      {"(-0x1F", "OPERATOR ( 1:1 | INT_VALUE -0x1F 1:2"},
      {"a -0x1F", "IDENTIFIER a 1:1 | OPERATOR - 1:3 | INT_VALUE 0x1F 1:4"},
      {"true -1", "KEYWORD true 1:1 | OPERATOR - 1:6 | INT_VALUE 1 1:7"},
      {"a = /ab+/i", "IDENTIFIER a 1:1 | OPERATOR = 1:3 | REGEX /ab+/i 1:5"},
      {"a /b/ c", "IDENTIFIER a 1:1 | OPERATOR / 1:3 | IDENTIFIER b 1:4 | OPERATOR / 1:5 | IDENTIFIER c 1:7"},
      {"return /x/", "KEYWORD return 1:1 | REGEX /x/ 1:8"},
      {"a and /x/", "IDENTIFIER a 1:1 | KEYWORD and 1:3 | OPERATOR / 1:7 | IDENTIFIER x 1:8 | OPERATOR / 1:9"},
      {"/a\\/b/g.", "REGEX /a\\/b/g 1:1 | OPERATOR . 1:8"},
      {"= / x/", "OPERATOR = 1:1 | OPERATOR / 1:3 | IDENTIFIER x 1:5 | OPERATOR / 1:6"},
      // An unclosed pattern gives every byte back, line and columns included.
      {"= /ab\nc", "OPERATOR = 1:1 | OPERATOR / 1:3 | IDENTIFIER ab 1:4 | LINE_RETURN  1:5 | IDENTIFIER c 2:1"},
      {"x = (1) /2", "IDENTIFIER x 1:1 | OPERATOR = 1:3 | OPERATOR ( 1:5 | INT_VALUE 1 1:6 | OPERATOR ) 1:7 | "
                     "OPERATOR / 1:9 | INT_VALUE 2 1:10"},
  };
  expectTokens(std::begin(cases), std::end(cases));
}

TEST(Scanner, LinesCommentsAndJoins) {
  // A LINE_RETURN has the column of the last character before it, or 0 on an empty line. A
  // backslash before the line end, with or without a carriage return, joins the lines without a
  // token, yet the line number goes up. Blanks after a line comment are cut from its text but
  // still count for columns, so the LINE_RETURN after "# note" stands in column 11. At the end of
  // the input they stay in the text.
  const TokensCase cases[] = {
      {"\n", "LINE_RETURN  1:0"},
      {"x = 1\n", "IDENTIFIER x 1:1 | OPERATOR = 1:3 | INT_VALUE 1 1:5 | LINE_RETURN  1:5"},
      {"x = 1\n\ny", "IDENTIFIER x 1:1 | OPERATOR = 1:3 | INT_VALUE 1 1:5 | LINE_RETURN  1:5 | LINE_RETURN  2:0 | "
                    "IDENTIFIER y 3:1"},
      {"a \\\n  b", "IDENTIFIER a 1:1 | IDENTIFIER b 2:3"},
      {"a \\\r\n  b", "IDENTIFIER a 1:1 | IDENTIFIER b 2:3"},
      {"x # note  \t\ny", "IDENTIFIER x 1:1 | COMMENT # note 1:3 | LINE_RETURN  1:11 | IDENTIFIER y 2:1"},
      {"x # end  ", "IDENTIFIER x 1:1 | COMMENT # end   1:3"},
      {"a /* b\n * c */ d", "IDENTIFIER a 1:1 | COMMENT /* b\n * c */ 1:3 | IDENTIFIER d 2:9"},
      {"/***/x", "COMMENT /***/ 1:1 | IDENTIFIER x 1:6"},
      {"x\r\ny\r\n", "IDENTIFIER x 1:1 | LINE_RETURN  1:1 | IDENTIFIER y 2:1 | LINE_RETURN  2:1"},
      // A lone carriage return vanishes without taking a column.
      {"x = a\r+b", "IDENTIFIER x 1:1 | OPERATOR = 1:3 | IDENTIFIER a 1:5 | OPERATOR + 1:6 | IDENTIFIER b 1:7"},
      {"ab", "IDENTIFIER ab 1:1"},
  };
  expectTokens(std::begin(cases), std::end(cases));
}

TEST(Scanner, NamesAndReservedWords) {
  // A dotted path is one name, so if.x is an IDENTIFIER although if alone is a KEYWORD, and t.0 is
  // a name too. Reserved words are case-sensitive. The letters f and fr act as prefixes only
  // directly before a quote, and ff is no prefix at all, so ff"x" gives a name and a string.
  const TokensCase cases[] = {
      {"if If iff if.x", "KEYWORD if 1:1 | IDENTIFIER If 1:4 | IDENTIFIER iff 1:7 | IDENTIFIER if.x 1:11"},
      {"a.b.c t.0", "IDENTIFIER a.b.c 1:1 | IDENTIFIER t.0 1:7"},
      {"inf nanf nan inff", "FLOAT_VALUE inf 1:1 | FLOAT_VALUE nanf 1:5 | FLOAT_VALUE nan 1:10 | FLOAT_VALUE inff 1:14"},
      {"fr x", "IDENTIFIER fr 1:1 | IDENTIFIER x 1:4"},
      {"ff\"x\"", "IDENTIFIER ff 1:1 | STRING \"x\" 1:3"},
      {"format", "IDENTIFIER format 1:1"},
      {"f\nx", "IDENTIFIER f 1:1 | LINE_RETURN  1:1 | IDENTIFIER x 2:1"},
      {"_a1 __zolv_x", "IDENTIFIER _a1 1:1 | IDENTIFIER __zolv_x 1:5"},
  };
  expectTokens(std::begin(cases), std::end(cases));

  // Every reserved word but the four number words is a KEYWORD.
  EXPECT_EQ(reservedWords().size(), 67u);
  for (std::string_view word : reservedWordList) {
    // A new tokenizer per word keeps the word before it from having any influence.
    Tokenizer tokenizer(sharedText(std::string(word)), "t.zv");
    const TokenPtr token = tokenizer.nextToken();
    ASSERT_TRUE(token);
    const bool number = word == "nan" || word == "nanf" || word == "inf" || word == "inff";
    EXPECT_EQ(token->type, number ? TokenTypes::FLOAT_VALUE : TokenTypes::KEYWORD) << word;
  }
}

TEST(Scanner, LiteralsKeepTheirText) {
  // Token text keeps prefix, quotes and escapes as written. In a raw string a backslash does not
  // protect the quote, so r"a\" ends there. A triple-quoted string ends at the last three quotes
  // of a run: after """a five quotes follow, and the first two are content. The row with \xC3\xA9
  // shows columns counting bytes: the string fills columns 1 to 4, so x stands in column 6, not 5.
  const TokensCase cases[] = {
      {"\"a b\"", "STRING \"a b\" 1:1"},
      {"\"a\\\"b\" x", "STRING \"a\\\"b\" 1:1 | IDENTIFIER x 1:8"},
      {"r\"a\\\" x", "STRING r\"a\\\" 1:1 | IDENTIFIER x 1:7"},
      {"fr\"{x}\" rf\"\"", "STRING fr\"{x}\" 1:1 | STRING rf\"\" 1:9"},
      {"\"\"", "STRING \"\" 1:1"},
      {"\"\"\"a\"\"\"\"\"", "STRING \"\"\"a\"\"\"\"\" 1:1"},
      {"\"\"\"a\n\"b\" \"\"c\"\"\" x", "STRING \"\"\"a\n\"b\" \"\"c\"\"\" 1:1 | IDENTIFIER x 2:12"},
      // Interpolations: nested literals do not end the string.
      {"f\"{d[\"}\"]}\" x", "STRING f\"{d[\"}\"]}\" 1:1 | IDENTIFIER x 1:13"},
      {"f\"{'\"'}\"", "STRING f\"{'\"'}\" 1:1"},
      {"f\"{r\"\\\"}\" x", "STRING f\"{r\"\\\"}\" 1:1 | IDENTIFIER x 1:11"},
      {"f\"{\"\"\"a\"b\"\"\"}\"", "STRING f\"{\"\"\"a\"b\"\"\"}\" 1:1"},
      {"f\"{{x}}\"", "STRING f\"{{x}}\" 1:1"},
      {"\"{\" x", "STRING \"{\" 1:1 | IDENTIFIER x 1:5"},
      {"f\"\"\"{x}\n\"\"\"", "STRING f\"\"\"{x}\n\"\"\" 1:1"},
      {"'\\'' x", "CHAR '\\'' 1:1 | IDENTIFIER x 1:6"},
      {"'\\\\' x", "CHAR '\\\\' 1:1 | IDENTIFIER x 1:6"},
      {"'ab`' `'`", "CHAR 'ab`' 1:1 | CODE_UNIT `'` 1:7"},
      {"\"\xC3\xA9\" x", "STRING \"\xC3\xA9\" 1:1 | IDENTIFIER x 1:6"},
  };
  expectTokens(std::begin(cases), std::end(cases));
}

TEST(Scanner, NumbersAsScanned) {
  // A number ends where its form ends, and the rest starts a new token without an error: 0b102
  // gives 0b10 and 2, and 0X1F gives 0 and the name X1F because the prefix must be lower case. For
  // .5 the text gains a 0 but columns follow the source, so in a[.5] the closing bracket stands in
  // column 5.
  const TokensCase cases[] = {
      {"0X1F", "INT_VALUE 0 1:1 | IDENTIFIER X1F 1:2"},
      {"0b102", "INT_VALUE 0b10 1:1 | INT_VALUE 2 1:5"},
      {"0o79", "INT_VALUE 0o7 1:1 | INT_VALUE 9 1:4"},
      {".5", "FLOAT_VALUE 0.5 1:1"},
      {"a[.5]", "IDENTIFIER a 1:1 | OPERATOR [ 1:2 | FLOAT_VALUE 0.5 1:3 | OPERATOR ] 1:5"},
      {"5.x", "FLOAT_VALUE 5. 1:1 | IDENTIFIER x 1:3"},
      {"5u 5UL 5lU 3j 1fj 1.5fj 2.5f 1e-3 0x1e", "INT_VALUE 5u 1:1 | INT_VALUE 5UL 1:4 | INT_VALUE 5lU 1:8 | "
                                               "INT_VALUE 3j 1:12 | FLOAT_VALUE 1fj 1:15 | FLOAT_VALUE 1.5fj 1:19 | "
                                               "FLOAT_VALUE 2.5f 1:25 | FLOAT_VALUE 1e-3 1:30 | INT_VALUE 0x1e 1:35"},
      {"1_000 0b1_0", "INT_VALUE 1_000 1:1 | INT_VALUE 0b1_0 1:7"},
      {"1e+5+1", "FLOAT_VALUE 1e+5 1:1 | OPERATOR + 1:5 | INT_VALUE 1 1:6"},
      {"1ux", "INT_VALUE 1u 1:1 | IDENTIFIER x 1:3"},
      {"x.5", "IDENTIFIER x.5 1:1"},
  };
  expectTokens(std::begin(cases), std::end(cases));
}

TEST(Scanner, ErrorsCarryMessageNearTextAndPosition) {
  // For each input the first error counts. The near text is the offending piece, and line and
  // column give its start, not the point where scanning stopped.
  struct Case {
    std::string input;
    std::string message;
    std::string nearText;
    int line;
    int column;
  };
  // These messages are put together from the prefix, the character and an ending, which is a plain
  // closing quote or a suffix with a hint.
  const std::string unknown = LexerMessages::unknownTokenPrefix;
  // An ordinary string stops at the line end, so its near text is "abc without the line feed;
  // triple-quoted strings and block comments run to the end of the input and include it. A
  // trailing separator gives one message before a blank (1_ ) and another before a line end or the
  // end of the input. The gr row is split into two literals because the e would otherwise be read
  // as a further hex digit of \x9F.
  const Case cases[] = {
      {"x = 'a\n", LexerMessages::unterminatedChar, "'a", 1, 5},
      {"'a", LexerMessages::unterminatedChar, "'a", 1, 1},
      {"  `a", LexerMessages::unterminatedCodeUnit, "`a", 1, 3},
      {"\"abc\nx\"", LexerMessages::unterminatedString, "\"abc", 1, 1},
      {"x\n\"\"\"abc\n", LexerMessages::unterminatedString, "\"\"\"abc\n", 2, 1},
      {"f\"{\"a\n\"}\"", LexerMessages::unterminatedString, "f\"{\"a", 1, 1},
      {"f\"{\"\\\"}\"", LexerMessages::unterminatedString, "f\"{\"\\\"}\"", 1, 1},
      {"a /* b\n", LexerMessages::unterminatedBlockComment, "/* b\n", 1, 3},
      {"  f'x'", LexerMessages::stringPrefixQuote, "f'", 1, 3},
      {"rf`x`", LexerMessages::stringPrefixQuote, "rf`", 1, 1},
      {"my$name", LexerMessages::dollarReserved, "$", 1, 3},
      {"@a$b", LexerMessages::dollarReserved, "$", 1, 3},
      {"!x", LexerMessages::bangOperator, "!", 1, 1},
      {"a !~ b", LexerMessages::bangOperator, "!", 1, 3},
      {"a && b", LexerMessages::andAndOperator, "&&", 1, 3},
      {"a || b", LexerMessages::orOrOperator, "||", 1, 3},
      {"a ? b", unknown + "?" + LexerMessages::questionSuffix, "?", 1, 3},
      {"a;", unknown + ";'", ";", 1, 2},
      {"$x", unknown + "$'", "$", 1, 1},
      {"a \\ b", unknown + "\\'", "\\", 1, 3},
      {"x\x01", unknown + "\x01'", "\x01", 1, 2},
      {"x\v", unknown + "\v'", "\v", 1, 2},
      {"ab\xC3\xA9", unknown + "\xC3\xA9" + LexerMessages::asciiNamesSuffix, "\xC3\xA9", 1, 3},  // the whole character
      {"a..b", LexerMessages::emptyPathSegment, "a..b", 1, 1},
      // A name that ends with its ".": the error stands at that ".", also
      // after two line feeds read ahead (one line of look-back).
      {"a.\n\nb", LexerMessages::nameAfterDot, ".", 1, 2},
      {"a.\nb", LexerMessages::nameAfterDot, ".", 1, 2},
      {"a.\"s\"", LexerMessages::nameAfterDot, ".", 1, 2},
      {"  print(p.)", LexerMessages::nameAfterDot, ".", 1, 10},
      {"x = a.b.", LexerMessages::nameAfterDot, ".", 1, 8},
      {"@zolv.Test.", LexerMessages::nameAfterDot, ".", 1, 11},
      {"a ?: b", unknown + "?" + LexerMessages::elvisSuffix, "?", 1, 3},
      {"a?.b", unknown + "?" + LexerMessages::safeCallSuffix, "?", 1, 2},
      {"gr\xC3\xB6\xC3\x9F" "e = 3", unknown + "\xC3\xB6" + LexerMessages::asciiNamesSuffix, "\xC3\xB6", 1, 3},
      {"x = \xFF", unknown + "\\xFF" + LexerMessages::notUtf8Suffix, "\\xFF", 1, 5},
      {"x @a..b", LexerMessages::emptyPathSegment, "a..b", 1, 3},
      {"1..2", LexerMessages::floatTwoPoints, "1..2", 1, 1},
      {"007", LexerMessages::leadingZeros, "007", 1, 1},
      {"0x ", LexerMessages::basePrefixNeedsDigit, "0x", 1, 1},
      {"1__0", LexerMessages::separatorBetweenDigits, "1_", 1, 1},
      {"1_ ", LexerMessages::separatorInLastPosition, "1_", 1, 1},
      {"1_\n", LexerMessages::separatorBetweenDigits, "1_", 1, 1},
      {"1_", LexerMessages::separatorBetweenDigits, "1_", 1, 1},
      {"1e", LexerMessages::exponentNeedsDigit, "1e", 1, 1},
      {"x = 1e5.0", LexerMessages::floatTwoPoints, "1e5.0", 1, 5},
      {"0x1.5", LexerMessages::floatInvalidCharacter, "0x1.5", 1, 1},
      {"x\ty", LexerMessages::tabInSource, "\\t", 1, 2},
      {"\tx", LexerMessages::tabInSource, "\\t", 1, 1},
  };
  for (const Case &c : cases) {
    const auto error = firstScanError(c.input);
    // Leaves the whole test at the first row without an error, since the lines below dereference
    // the result.
    ASSERT_TRUE(error.has_value()) << "no error for: " << c.input;
    EXPECT_EQ(error->message, c.message) << c.input;
    EXPECT_EQ(error->nearText, c.nearText) << c.input;
    EXPECT_EQ(error->line, c.line) << c.input;
    EXPECT_EQ(error->column, c.column) << c.input;
  }
}

// The ? is consumed along with its error, so the next call goes on with b at column 5 instead of
// failing at the same place again.
TEST(Scanner, ScanningGoesOnAfterAnError) {
  Tokenizer tokenizer(sharedText("a ? b"), "t.zv");
  EXPECT_EQ(tokenizer.nextToken()->text, "a");
  EXPECT_THROW(tokenizer.nextToken(), CompilerException);
  const TokenPtr after = tokenizer.nextToken();
  ASSERT_TRUE(after);
  EXPECT_EQ(test::describe(*after), "IDENTIFIER b 1:5");
  // The end is stable: once reached, each further call returns null again.
  EXPECT_FALSE(tokenizer.nextToken());
  EXPECT_FALSE(tokenizer.nextToken());
}

TEST(Scanner, ErrorsAreSyntaxErrorsInTheSource) {
  try {
    Tokenizer tokenizer(sharedText("a && b"), "/src/App.zv");
    test::scanAll(tokenizer);
    FAIL() << "no error";
  } catch (const CompilerException &error) {
    // Lexical errors share the kind of parser errors, and what() gives the position column first.
    EXPECT_EQ(error.kind(), CompilerException::SyntaxErrorKind);
    EXPECT_STREQ(error.what(), "Error in /src/App.zv [column 3, line 1], near &&: Operator '&&' is not supported. "
                               "Use keyword 'and'.");
  }
}

// Only the source name differs from the default test.zv, under which the error table rejects the
// same tabs and dollars. A $ may then stand inside a name but still not begin one, as the $x check
// shows.
TEST(Scanner, GeneratedSourcesAllowTabsAndDollars) {
  const std::string generated = "/cache/app/generics/List__T_Int.zv";
  // Between tokens a tab takes four columns: one puts x in column 5, two put y in column 9.
  EXPECT_EQ(scanDescription("\tx\n\t\ty", generated),
            "IDENTIFIER x 1:5 | LINE_RETURN  1:5 | IDENTIFIER y 2:9");
  // Inside a string a tab takes a single column, so the string covers columns 5 to 7 and the line
  // end reports 7.
  EXPECT_EQ(scanDescription("s = \"\t\"\n", generated),
            "IDENTIFIER s 1:1 | OPERATOR = 1:3 | STRING \"\t\" 1:5 | LINE_RETURN  1:7");
  EXPECT_EQ(scanDescription("my$name @a$b", "/x/f__GM_1.zv"), "IDENTIFIER my$name 1:1 | ANNOTATION a$b 1:9");
  const auto dollar = firstScanError("$x", generated);
  ASSERT_TRUE(dollar);
  EXPECT_EQ(dollar->message, std::string(LexerMessages::unknownTokenPrefix) + "$'");
}

// The ban on tabs in ordinary sources applies between tokens only. In strings, characters,
// comments and patterns a tab is content and takes one column: "a\tb" covers columns 5 to 9, which
// puts the comment in column 11.
TEST(Scanner, TabsInsideLiteralsAndCommentsOfOrdinarySources) {
  EXPECT_EQ(scanDescription("s = \"a\tb\" # c\td\n'\t' /*\t*/"),
            "IDENTIFIER s 1:1 | OPERATOR = 1:3 | STRING \"a\tb\" 1:5 | COMMENT # c\td 1:11 | LINE_RETURN  1:15 | "
            "CHAR '\t' 2:1 | COMMENT /*\t*/ 2:5");
  EXPECT_EQ(scanDescription("x = /a\tb/"), "IDENTIFIER x 1:1 | OPERATOR = 1:3 | REGEX /a\tb/ 1:5");
}

// Where char is signed, the byte 0xFF becomes -1 as an int, the usual value of EOF. A reader that
// mixes up the two would stop early and silently drop the rest of the source.
TEST(Scanner, ByteFFIsAnOrdinaryByteNotTheEnd) {
  // Inside literals and comments it is content, and the rest is read.
  EXPECT_EQ(scanDescription("s = \"\xFF\"\n# \xFF\ny = 1"),
            "IDENTIFIER s 1:1 | OPERATOR = 1:3 | STRING \"\xFF\" 1:5 | LINE_RETURN  1:7 | COMMENT # \xFF 2:1 | "
            "LINE_RETURN  2:3 | IDENTIFIER y 3:1 | OPERATOR = 3:3 | INT_VALUE 1 3:5");
  // Outside them it is an unknown token: a UTF-16 file never reads as empty.
  // The byte is shown as \xFF, so the message stays UTF-8 text.
  const std::string unknownFF = std::string(LexerMessages::unknownTokenPrefix) + "\\xFF" + LexerMessages::notUtf8Suffix;
  // The explicit length 4 keeps the zero byte in the first input; without it the string would end
  // before that byte.
  for (const std::string &input : {std::string("\xFF\xFEx\0", 4), std::string("x\xFFy"), std::string("ab\xFF")}) {
    const auto error = firstScanError(input);
    ASSERT_TRUE(error) << input;
    EXPECT_EQ(error->message, unknownFF);
    EXPECT_EQ(error->nearText, "\\xFF");
  }
  // The same through a stream.
  std::istringstream stream(std::string("a\xFF"));
  // The tokenizer gets a pointer to the stream, so the stream is declared first and outlives it.
  Tokenizer fromStream(&stream, "s.zv");
  // The name before the byte is delivered first; the error comes with the next call and is not
  // taken for the end of the input.
  EXPECT_EQ(fromStream.nextToken()->text, "a");
  EXPECT_THROW(fromStream.nextToken(), CompilerException);
}

} // namespace
} // namespace zolv::compiler
