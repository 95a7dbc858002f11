/*
 * Tests the helpers that work on runs of tokens: classifying words, measuring indentation,
 * choosing a position for errors, and reading, joining, splitting and searching runs. Most cases
 * scan a short text with tokensOf, pass the run to a helper and compare a printed form or an
 * index. Cases that scanning can't produce, such as null tokens, are built by hand. Brackets
 * matter throughout: a separator inside them belongs to the enclosed text.
 */
#include "ScanTestSupport.h"

#include "compiler/syntax/LexerMessages.h"
#include "compiler/syntax/TokenRuns.h"

#include <gtest/gtest.h>

namespace zolv::compiler {
namespace {

using test::sharedText;

// The tokens of a text, without LINE_RETURN and COMMENT tokens.
TokenRun tokensOf(const std::string &text) {
  Tokenizer tokenizer(sharedText(text), "r.zv");
  TokenRun run;
  while (TokenPtr token = nextSignificantToken(tokenizer)) run.push_back(std::move(token));
  return run;
}

// Brackets around each part make an empty part visible: "[a][]" has two parts, "[a]" has one.
std::string partsText(const std::vector<TokenRun> &parts) {
  std::string out;
  for (const TokenRun &part : parts) out += "[" + joinTokenTexts(part) + "]";
  return out;
}

TEST(TokenRuns, SoftKeywordsAndWordTests) {
  for (const char *word : {"writeonly", "value", "default", "step", "to", "match", "case", "get"}) {
    EXPECT_TRUE(isSoftKeyword(word)) << word;
  }
  for (const char *word : {"Value", "if", "this", "class", ""}) EXPECT_FALSE(isSoftKeyword(word)) << word;

  // The scanner gives match the type KEYWORD but value the type IDENTIFIER, and both must count as
  // names. Word tests compare case, so Case is not case.
  const TokenRun run = tokensOf("if match value Case \"case\"");
  EXPECT_FALSE(isNameToken(run[0]));  // KEYWORD if
  EXPECT_TRUE(isNameToken(run[1]));   // KEYWORD match
  EXPECT_TRUE(isNameToken(run[2]));   // IDENTIFIER value
  EXPECT_FALSE(isNameToken(nullptr));
  EXPECT_TRUE(isWordToken(run[1], "match"));
  EXPECT_FALSE(isWordToken(run[3], "case"));
  EXPECT_FALSE(isWordToken(run[4], "\"case\""));  // a STRING never is a word
  EXPECT_FALSE(isWordToken(nullptr, "case"));
}

TEST(TokenRuns, IndentLevels) {
  // A level is four columns wide and columns start at 1, so column 5 gives (5 - 1) / 4 = 1 and
  // column 8 still gives 1. The row for column 0 pins the unsigned result: 0 - 1 wraps to
  // 4294967295, and a quarter of that is 1073741823.
  struct Case {
    std::int32_t column;
    std::uint32_t level;
  } cases[] = {{1, 0}, {4, 0}, {5, 1}, {8, 1}, {9, 2}, {13, 3}, {0, 1073741823}};
  for (const Case &c : cases) {
    EXPECT_EQ(tokenIndentLevel(makeToken(nullptr, TokenTypes::IDENTIFIER, "x", c.column, 1)), c.level) << c.column;
  }
  EXPECT_EQ(tokenIndentLevel(nullptr), 0u);
}

TEST(TokenRuns, ErrorPositionToken) {
  auto tokenizer = makeTokenizerFromText(sharedText("a b"), "r.zv");
  EXPECT_EQ(tokenOrLastRead(tokenizer, nullptr), nullptr);  // nothing scanned yet
  const TokenPtr a = tokenizer->nextToken();
  const TokenPtr given = makeToken(nullptr, TokenTypes::IDENTIFIER, "g", 1, 1);
  // A given token wins even though the tokenizer has already read a. The last token read is the
  // fallback for a null one, and with neither the result is null.
  EXPECT_EQ(tokenOrLastRead(tokenizer, given), given);
  EXPECT_EQ(tokenOrLastRead(tokenizer, nullptr), a);
  EXPECT_EQ(tokenOrLastRead(tokenizer.get(), nullptr), a);
  EXPECT_EQ(tokenOrLastRead(std::shared_ptr<Tokenizer>(), nullptr), nullptr);
  EXPECT_EQ(tokenOrLastRead(static_cast<const Tokenizer *>(nullptr), given), given);

  // Without a token or a last token the error has no position.
  CompilerException error(tokenOrLastRead(std::shared_ptr<Tokenizer>(), nullptr), "m");
  EXPECT_STREQ(error.what(), "Error: m");
}

TEST(TokenRuns, CaseHeads) {
  {
    // The colon at index 3 lies inside the brackets and is kept as text; the one after "]" ends
    // the head.
    Tokenizer tokenizer(sharedText("x[1:2]: y"), "r.zv");
    EXPECT_EQ(joinTokenTexts(readTokensUntilColon(tokenizer, nullptr)), "x [ 1 : 2 ]");
    EXPECT_EQ(tokenizer.nextToken()->text, "y");  // the ':' was consumed
  }
  {
    Tokenizer tokenizer(sharedText("{a: 1} /* c */ : y"), "r.zv");
    EXPECT_EQ(joinTokenTexts(readTokensUntilColon(tokenizer, nullptr)), "{ a : 1 }");
  }
  struct Case {
    const char *text;
    const char *message;
    int line;
    int column;
  } failures[] = {
      {"x # c\n: y", LexerMessages::colonBeforeLineEnd, 1, 5},
      {"(x\n):", LexerMessages::colonBeforeLineEnd, 1, 2},
      {"x ::", LexerMessages::caseNeedsColon, 3, 7},
  };
  for (const Case &c : failures) {
    Tokenizer tokenizer(sharedText(c.text), "r.zv");
    const TokenPtr caseToken = makeToken(&tokenizer, TokenTypes::KEYWORD, "case", 7, 3);
    try {
      readTokensUntilColon(tokenizer, caseToken);
      // Without this a call that throws nothing would pass unnoticed.
      ADD_FAILURE() << "no error: " << c.text;
    } catch (const CompilerException &error) {
      EXPECT_EQ(error.message(), c.message) << c.text;
      EXPECT_EQ(error.kind(), CompilerException::SyntaxErrorKind);
      EXPECT_EQ(error.line(), c.line) << c.text;
      EXPECT_EQ(error.column(), c.column) << c.text;
    }
  }
}

TEST(TokenRuns, JoinTexts) {
  EXPECT_EQ(joinTokenTexts({}), "");
  // After "(" the scanner reads -1 as one number, so no space appears in it. The run built below
  // holds sign and digit as two tokens and joins to "- 1".
  EXPECT_EQ(joinTokenTexts(tokensOf("f(-1)")), "f ( -1 )");
  TokenRun signAndNumber = {makeToken(nullptr, TokenTypes::OPERATOR, "-", 1, 1),
                            makeToken(nullptr, TokenTypes::INT_VALUE, "1", 2, 1)};
  EXPECT_EQ(joinTokenTexts(signAndNumber), "- 1");
}

TEST(TokenRuns, SplitAtTopLevelCommas) {
  // A comma at either end leaves an empty part beside it. An unmatched "]" must not push the depth
  // below zero, or the comma after it would no longer count as top level.
  struct Case {
    const char *text;
    const char *parts;
  } cases[] = {
      {"a, b,", "[a][b][]"},
      {", a", "[][a]"},
      {"f(x, y), z", "[f ( x , y )][z]"},
      {"], a", "[]][a]"},
      {"a", "[a]"},
      {"{1, 2}, [3, 4], \"5, 6\"", "[{ 1 , 2 }][[ 3 , 4 ]][\"5, 6\"]"},
  };
  for (const Case &c : cases) {
    const TokenRun run = tokensOf(c.text);
    EXPECT_EQ(partsText(splitTokensAtTopLevelCommas(run, 0, run.size())), c.parts) << c.text;
  }
  const TokenRun run = tokensOf("a, b, c");
  // An empty range gives no parts at all, unlike the operator split below, which gives one empty
  // part for an empty run.
  EXPECT_TRUE(splitTokensAtTopLevelCommas(run, 2, 2).empty());
  // The run is a , b , c at indexes 0 to 4, so 2 to 5 covers "b, c". An end past the run, such as
  // 99, is cut to its size.
  EXPECT_EQ(partsText(splitTokensAtTopLevelCommas(run, 2, 5)), "[b][c]");
  EXPECT_EQ(partsText(splitTokensAtTopLevelCommas(run, 2, 99)), "[b][c]");
  // Null entries are skipped, neither splitting a part nor adding to it.
  TokenRun withHoles = {nullptr, run[0], nullptr, run[1], run[2]};
  EXPECT_EQ(partsText(splitTokensAtTopLevelCommas(withHoles, 0, withHoles.size())), "[a][b]");
}

TEST(TokenRuns, SplitAtTopLevelOperator) {
  struct Case {
    const char *text;
    const char *separator;
    const char *parts;
  } cases[] = {
      {"1 | | 2", "|", "[1][][2]"},
      {"(1 | 2)", "|", "[( 1 | 2 )]"},
      {"", "|", "[]"},
      {"a or b", "or", "[a or b]"},  // only OPERATOR tokens separate
      {"x -> y -> z", "->", "[x][y][z]"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(partsText(splitTokensAtTopLevelOperator(tokensOf(c.text), c.separator)), c.parts) << c.text;
  }
}

TEST(TokenRuns, FindAtTopLevel) {
  // Results are token indexes, not columns, and -1 means not found. In "x[1:2] : y" the tokens
  // before the outer colon are x [ 1 : 2 ], so it has index 6.
  struct Case {
    const char *text;
    std::ptrdiff_t colon;
    std::ptrdiff_t word;  // of "in"
  } cases[] = {
      {"x[1:2] : y", 6, -1},
      {"a :: b", -1, -1},
      {"(a in b) in c", -1, 5},
      {"k, v in m: x", 5, 3},
      {"\"in:\"", -1, -1},
      {"] in :", 2, 1},
  };
  for (const Case &c : cases) {
    const TokenRun run = tokensOf(c.text);
    EXPECT_EQ(findTopLevelColon(run), c.colon) << c.text;
    EXPECT_EQ(findTopLevelWord(run, "in"), c.word) << c.text;
  }
}

} // namespace
} // namespace zolv::compiler
