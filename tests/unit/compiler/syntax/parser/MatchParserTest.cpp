// match statements and match values, their patterns and case checks, and the
// zero values of typed declarations initialised by a match.
#include "tests/unit/compiler/syntax/parser/StatementTestSupport.h"

#include "compiler/syntax/MatchPatterns.h"

#include <gtest/gtest.h>

namespace zolv::compiler::test {
namespace {

// Gives the tests one shared set of type tables, so the subject names in the sources carry a
// meaning: n is an Int, s a String and o an Object, while x and y have no configured type. A row
// that depends on a type check has to use one of the first three.
class MatchParserTest : public ::testing::Test {
protected:
  // Runs before each test and replaces the whole table set, so a failure or name configured by an
  // earlier test cannot leak in. The same call empties this thread's event log.
  void SetUp() override {
    testing::ParserDoubles doubles;
    // The loader double answers ensureClassLoaded with true for just these names. Bool is not
    // among them, so ZeroValuesOfTypes can use it as an unknown type next to Boolean.
    doubles.loadableClasses = {"Int", "Double", "String", "Object", "Boolean", "Char", "CodeUnit", "Float",
                               "Byte", "SByte", "Short", "UShort", "UInt", "Long", "ULong", "Exception", "Point"};
    // The subjects "n" and "s" have known types; "o" is an Object.
    doubles.expressionTypes = {{"n", "Int"}, {"s", "String"}, {"o", "Object"}};
    testing::setParserDoubles(doubles);
  }
};

// The statement form stores its subject in a hidden variable, so the subject is evaluated once
// however many clauses compare against it. The variable takes the next number that the program
// leaves free: with __zolv_match_subject_1 already declared, the first match gets 0 and the second
// skips to 2.
TEST_F(MatchParserTest, StatementsLowerToIfChains) {
  // Each row pairs a source with the complete dump expected for it, and the numbering of hidden
  // variables starts at 0 again in each row. In the interval row a subject of 10 passes both >= 4
  // and <= 10 and runs b(), while 11 falls through to the else arm and runs c().
  expectStatementDumps({
      // Alternatives join by "or" from the left; an interval is inclusive at both ends.
      {"match x:\n    case 1 | 2 | 3:\n        a()\n    case 4 to 10:\n        b()\n    default:\n        c()\n",
       "var __zolv_match_subject_0 as auto = x\n"
       "if (or (or (== __zolv_match_subject_0 1) (== __zolv_match_subject_0 2)) (== __zolv_match_subject_0 3))\n"
       "    a()\n"
       "elif (and (>= __zolv_match_subject_0 4) (<= __zolv_match_subject_0 10))\n"
       "    b()\n"
       "else\n"
       "    c()\n"},
      // Only a default: its block follows the subject, and always runs.
      {"match x:\n    default:\n        a()\n", "var __zolv_match_subject_0 as auto = x\nblock match_default\n    a()\n"},
      // Comments and empty lines between clauses; the next statement at the match's level.
      {"match x:\n    case 1:\n        a()\n\n    # two\n    case 2:\n        b()\nc()\n",
       "var __zolv_match_subject_0 as auto = x\nif (== __zolv_match_subject_0 1)\n    a()\n"
       "elif (== __zolv_match_subject_0 2)\n    b()\nc()\n"},
      // Two matches, and a subject name the program already declares.
      {"__zolv_match_subject_1 = 0\nmatch x:\n    case 1:\n        a()\nmatch y:\n    case 2:\n        b()\n",
       "var __zolv_match_subject_1 as auto = 0\nvar __zolv_match_subject_0 as auto = x\n"
       "if (== __zolv_match_subject_0 1)\n    a()\nvar __zolv_match_subject_2 as auto = y\n"
       "if (== __zolv_match_subject_2 2)\n    b()\n"},
      // The subject ends at the first ':' outside brackets; "|" inside parentheses is an operator.
      {"match a[1:2]:\n    case (1 | 2):\n        f()\n",
       "var __zolv_match_subject_0 as auto = __zolv_slice_expr__(a, 1, 2)\n"
       "if (== __zolv_match_subject_0 (| 1 2))\n    f()\n"},
      // A regular expression is matched with "=~".
      {"match s:\n    case /a+/:\n        f()\n", "var __zolv_match_subject_0 as auto = s\nif (=~ __zolv_match_subject_0 /a+/)\n    f()\n"},
  });
}

// The blamed token depends on what is missing. A match without subject or cases is reported at the
// match keyword, a clause without a block at its own case or default keyword, and a misplaced
// clause or stray word at that word itself.
TEST_F(MatchParserTest, StatementErrors) {
  // Positions read text@line:column, both counted from 1. An empty text before the @ means that
  // the line ended too early: in "match x" the error is "@1:7", the column of the x, and in "
  // case 1" it is "@2:10", the column of the 1.
  expectFileErrors({
      {"match:\n    default:\n        a()\n", "match statement requires a subject expression", "match@1:1", Syntax},
      {"match x\n    case 1:\n        a()\n", "Expected ':' after match subject", "@1:7", Syntax},
      {"match x:\n        case 1:\n            a()\n", "Indentation error: invalid match case indentation",
       "case@2:9", Syntax},
      {"match x:\n    default:\n        a()\n    case 1:\n        b()\n", "match case cannot appear after default",
       "case@4:5", Syntax},
      {"match x:\n    case 1:\n        a()\n    else:\n        b()\n",
       "Expected 'case' or 'default' in match statement", "else@4:5", Syntax},
      {"match x:\n    default:\n        a()\n    default:\n        b()\n", "match statement has duplicate default",
       "default@4:5", Syntax},
      {"match x:\n    default x:\n        a()\n", "Expected ':' after default", "x@2:13", Syntax},
      {"match x:\n    case 1:\n    case 2:\n        a()\n", "match case requires a non-empty block", "case@2:5", Syntax},
      {"match x:\n    default:\nb()\n", "match default requires a non-empty block", "default@2:5", Syntax},
      {"match x:\nb()\n", "match statement requires at least one case", "match@1:1", Syntax},
      {"match x:\n    case 1\n        a()\n", "Expected ':' before end of line", "@2:10", Syntax},
  });
}

// The value form yields an expression instead of an if chain, so the subject is shared through a
// "once" node rather than a hidden variable. Hidden variables appear here only for return and
// assert, which need a name to hold the result.
TEST_F(MatchParserTest, ValuesLowerToNestedConditionals) {
  // The dump of a conditional lists the result first, then the condition, then the alternative.
  // With x = 2 in the first row, the outer test against 1 fails, the nested test against 2 holds
  // and y becomes 20; with x = 5 all three tests fail and the innermost alternative gives 40.
  expectStatementDumps({
      // Three cases and a default nest from the first case outwards over one shared subject.
      {"y = match x:\n    case 1:\n        10\n    case 2:\n        20\n    case 3:\n        30\n    default:\n        40\n",
       "var y as Object = (?: 10 (== (once x) 1) (?: 20 (== (once x) 2) (?: 30 (== (once x) 3) 40)))\n"},
      // A declared variable is assigned; the next statement follows the match.
      {"y = 0\ny = match x:\n    case 1:\n        10\n    default:\n        20\nz = 3\n",
       "var y as auto = 0\ny = (?: 10 (== (once x) 1) 20)\nvar z as auto = 3\n"},
      // A typed declaration holds its zero value until the match assigns it.
      {"n as Int = match x:\n    case 1:\n        10\n    default:\n        20\n",
       "var n as Int = 0\nn = (?: 10 (== (once x) 1) 20)\n"},
      // return match and assert match go through hidden variables.
      {"def f(x as Int):\n    return match x:\n        case 1:\n            \"one\"\n        default:\n            \"many\"\n",
       "def f(x as Int) -> Object\n    var __zolv_match_return_0 as Object = (?: \"one\" (== (once x) 1) \"many\")\n"
       "    return __zolv_match_return_0\n"},
      {"assert match x:\n    case 1:\n        true\n    default:\n        false\n",
       "var __zolv_match_assert_0 as Object = (?: true (== (once x) 1) false)\n"
       "assert __zolv_match_assert_0 <<match expression>>\n"},
      // A result on the clause's own line counts when it stands at the result level.
      {"y = match x:\n    case 1:10\n    default:\n        20\n", "var y as Object = (?: 10 (== (once x) 1) 20)\n"},
      // return and assert without match are ordinary statements.
      {"def f():\n    return x\n", "def f() -> Object\n    return x\n"},
  });
}

// Unlike the statement form, a match used as a value must have a default, because the expression
// needs a result for every subject. It also needs at least one case, so a default alone, which the
// statement form accepts, is an error here.
TEST_F(MatchParserTest, ValueErrors) {
  // A missing result is reported in two ways. When another clause follows directly, that clause is
  // taken as a badly indented body and blamed, as in default@3:5; when the input ends, the clause
  // lacking the result is blamed. The column of a result on the clause's line matters too: "case
  // 1:10" puts it at column 12 and is accepted above, "case 1: 10" puts it at column 13 and fails.
  expectFileErrors({
      {"y = match:\n", "match expression requires a subject expression", "match@1:5", Syntax},
      {"y = match x:\n    case 1:\n        1\n", "match expression requires a default clause", "match@1:5", Syntax},
      {"y = match x:\n    default:\n        1\n", "match expression requires at least one case", "match@1:5", Syntax},
      // With neither, the default is reported first.
      {"y = match x:\nz = 1\n", "match expression requires a default clause", "match@1:5", Syntax},
      {"y = match x:\n    other:\n        1\n", "Expected 'case' or 'default' in match expression", "other@2:5",
       Syntax},
      {"y = match x:\n    default:\n        1\n    default:\n        2\n", "match expression has duplicate default",
       "default@4:5", Syntax},
      {"y = match x:\n    case 1:\n        1\n    default:\n", "match expression case requires a result expression",
       "default@4:5", Syntax},
      {"y = match x:\n    case 1: 10\n    default:\n        20\n",
       "Indentation error: invalid match expression case body", "10@2:13", Syntax},
      {"y = match x:\n    case 1:\n    default:\n        20\n",
       "Indentation error: invalid match expression case body", "default@3:5", Syntax},
      {"y = match x:\n    default:\n        1\n    case 2:\n        2\n", "match case cannot appear after default",
       "case@4:5", Syntax},
  });
}

// Covers what a single pattern may be and how patterns of one match relate. Duplicates are found
// by key: integer constants are reduced to their value, so 1, 0x1 and ONE all give integer:1 and 1
// + 1 gives integer:2, while other literals are compared by spelling, so "a" and 'a' differ.
// Intervals give no duplicate error, and each match statement starts with an empty set of keys.
TEST_F(MatchParserTest, PatternChecks) {
  auto matchOf = [](const char *cases) { return std::string("match n:\n") + cases; };
  struct Case {
    std::string source;
    // An empty message also turns off the comparison of where and kind, so accepted rows fill
    // those with placeholders.
    std::string message;  // empty: accepted
    const char *where;
    int kind;
  };
  // NaN is rejected when it is the whole pattern, an alternative or an interval bound, seen
  // through signs and parentheses; as an operand, as in (nan) + 1, it passes. For the type rows,
  // an Int subject refuses String and RegEx, a String subject takes a RegEx, and an Object subject
  // takes all three kinds tried.
  const Case cases[] = {
      // Empty alternatives and intervals.
      {matchOf("    case 1 |:\n        a()\n"), "match alternative requires a pattern", "case@2:5", Syntax},
      {matchOf("    case | 1:\n        a()\n"), "match alternative requires a pattern", "case@2:5", Syntax},
      {matchOf("    case:\n        a()\n"), "match alternative requires a pattern", "case@2:5", Syntax},
      {matchOf("    case 1 to:\n        a()\n"), "match interval requires start and end expressions", "case@2:5",
       Syntax},
      {matchOf("    case to 3:\n        a()\n"), "match interval requires start and end expressions", "case@2:5",
       Syntax},
      // NaN in any spelling, at the nan token.
      {matchOf("    case nan:\n        a()\n"),
       "NaN cannot be used as a match pattern because it is unequal to every value, including itself", "nan@2:10",
       Syntax},
      {matchOf("    case 1 | -nan:\n        a()\n"),
       "NaN cannot be used as a match pattern because it is unequal to every value, including itself", "nan@2:15",
       Syntax},
      {matchOf("    case ((nanf)):\n        a()\n"),
       "NaN cannot be used as a match pattern because it is unequal to every value, including itself", "nanf@2:12",
       Syntax},
      {matchOf("    case 1 to nan:\n        a()\n"),
       "NaN cannot be used as a match pattern because it is unequal to every value, including itself", "nan@2:15",
       Syntax},
      {matchOf("    case (nan) + 1:\n        a()\n"), "", "", 0},
      // Duplicate keys: integer values, and literals as written.
      {matchOf("    case 1:\n        a()\n    case 0x1:\n        b()\n"), "Duplicate literal match case: integer:1",
       "case@4:5", Syntax},
      {matchOf("    case -1:\n        a()\n    case -1:\n        b()\n"), "Duplicate literal match case: integer:-1",
       "case@4:5", Syntax},
      {matchOf("    case 2 | 1 + 1:\n        a()\n"), "Duplicate literal match case: integer:2", "case@2:5", Syntax},
      {std::string("const ONE = 1\n") + matchOf("    case ONE:\n        a()\n    case 1:\n        b()\n"),
       "Duplicate literal match case: integer:1", "case@5:5", Syntax},
      {"match x:\n    case 1.5:\n        a()\n    case +1.5:\n        b()\n", "Duplicate literal match case: 1.5",
       "case@4:5", Syntax},
      {"match x:\n    case - 1.5:\n        a()\n    case - 1.5:\n        b()\n", "Duplicate literal match case: - 1.5",
       "case@4:5", Syntax},
      {"match x:\n    case \"a\":\n        a()\n    case 'a':\n        b()\n", "", "", 0},
      {matchOf("    case 1 to 3:\n        a()\n    case 1 to 3:\n        b()\n"), "", "", 0},
      {matchOf("    case 1:\n        a()\n") + matchOf("    case 1:\n        a()\n"), "", "", 0},
      // Pattern types against the subject's.
      {matchOf("    case \"s\":\n        a()\n"), "match case type String is not compatible with selector type Int",
       "\"s\"@2:10", Type},
      {matchOf("    case /a/:\n        a()\n"), "match case type RegEx is not compatible with selector type Int",
       "/a/@2:10", Type},
      {matchOf("    case 1 to \"z\":\n        a()\n"),
       "match case type String is not compatible with selector type Int", "\"z\"@2:15", Type},
      {"match o:\n    case \"s\" | 1 | /a/:\n        a()\n", "", "", 0},
      {"match s:\n    case /a/:\n        a()\n", "", "", 0},
      // A duplicate of the wrong type is reported as the duplicate.
      {matchOf("    case \"s\":\n        a()\n    case \"s\":\n        b()\n"),
       "match case type String is not compatible with selector type Int", "\"s\"@2:10", Type},
      {"match o:\n    case \"s\":\n        a()\n    case \"s\":\n        b()\n", "Duplicate literal match case: \"s\"",
       "case@4:5", Syntax},
  };
  for (const Case &c : cases) {
    const auto error = fileError(c.source);
    if (c.message.empty()) {
      EXPECT_FALSE(error.has_value()) << c.source << ": " << (error ? error->message : "");
      // An accepted row is finished here; going on would dereference an error that is not there.
      continue;
    }
    if (!error) {
      // Reports the row without ending the test, so the remaining rows still run, and the continue
      // keeps the checks below from reading an empty result.
      ADD_FAILURE() << c.source << ": no error";
      continue;
    }
    EXPECT_EQ(error->message, c.message) << c.source;
    EXPECT_EQ(error->where(), c.where) << c.source;
    EXPECT_EQ(error->kind, c.kind) << c.source;
  }
}

// Calls the pattern parser directly with an empty token list. The source "case:" does not give
// this message, as PatternChecks shows: it is reported as an alternative without a pattern.
TEST_F(MatchParserTest, PatternOfNoTokensIsInvalid) {
  auto parser = parserOver("");
  // The column comes before the line in makeToken: 5, 2 is expected back as case@2:5.
  const TokenPtr caseToken = makeToken(parser->tokenizer.get(), TokenTypes::KEYWORD, "case", 5, 2);
  const auto error = errorOf([&] { parseMatchPatternExpression(*parser, parser->root->context, {}, caseToken); });
  // Fatal on purpose, since the next two lines dereference the error.
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->message, "Invalid match case pattern");
  EXPECT_EQ(error->where(), "case@2:5");
}

// Checks the literal that stands in for a variable until its match assigns it, such as the 0 in
// "var n as Int = 0" above. The token's kind matters as much as its text, and a type without a
// literal of its own gets the keyword null.
TEST_F(MatchParserTest, ZeroValuesOfTypes) {
  struct Case {
    const char *type;
    TokenTypes kind;
    const char *text;
  };
  // Both qualified and plain names are tried: zolv.String and zolv.ULong are recognised like the
  // short forms. Bool gets null like Point, so it is not treated as another name for Boolean. The
  // text is the source spelling, with its quotes and escapes.
  const Case cases[] = {
      {"Boolean", TokenTypes::KEYWORD, "false"},        {"zolv.String", TokenTypes::STRING, "\"\""},
      {"Float", TokenTypes::FLOAT_VALUE, "0.0"},        {"Double", TokenTypes::FLOAT_VALUE, "0.0"},
      {"CodeUnit", TokenTypes::CODE_UNIT, "`\\u0000`"}, {"Char", TokenTypes::CHAR, "'\\u0000'"},
      {"Byte", TokenTypes::INT_VALUE, "0"},             {"SByte", TokenTypes::INT_VALUE, "0"},
      {"Short", TokenTypes::INT_VALUE, "0"},            {"UShort", TokenTypes::INT_VALUE, "0"},
      {"Int", TokenTypes::INT_VALUE, "0"},              {"UInt", TokenTypes::INT_VALUE, "0"},
      {"Long", TokenTypes::INT_VALUE, "0"},             {"zolv.ULong", TokenTypes::INT_VALUE, "0"},
      {"Point", TokenTypes::KEYWORD, "null"},           {"Bool", TokenTypes::KEYWORD, "null"},
  };
  auto parser = parserOver("");
  const TokenPtr position = makeToken(parser->tokenizer.get(), TokenTypes::IDENTIFIER, "v", 7, 3);
  for (const Case &c : cases) {
    const auto value = defaultValueForType(*parser, parser->root->context, c.type, position);
    ASSERT_TRUE(value && value->token) << c.type;
    EXPECT_EQ(value->token->type, c.kind) << c.type;
    EXPECT_EQ(value->token->text, c.text) << c.type;
    EXPECT_EQ(value->token->line, 3) << c.type;
    EXPECT_EQ(value->token->column, 7) << c.type;
  }
  // Without a position token the literal stands at line 1, column 1.
  const auto value = defaultValueForType(*parser, parser->root->context, "Int", nullptr);
  EXPECT_EQ(value->token->line, 1);
  EXPECT_EQ(value->token->column, 1);
}

} // namespace
} // namespace zolv::compiler::test
