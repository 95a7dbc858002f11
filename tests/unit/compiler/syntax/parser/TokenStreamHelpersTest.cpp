// Stream helpers (default values, push-back, recording look-ahead, token-run
// re-parsing) and the generic parameter entries of a generic clause.
#include "compiler/syntax/GenericParameterEntries.h"
#include "compiler/context/Context.h"
#include "compiler/syntax/ParserMessages.h"
#include "compiler/syntax/ParserSupport.h"
#include "tests/unit/compiler/syntax/parser/ParserDoubles.h"
#include "tests/unit/compiler/syntax/parser/ParserTestSupport.h"

#include <gtest/gtest.h>

namespace zolv::compiler::test {
namespace {

// Installs default parser doubles before each test, so settings made by one test do not reach the
// next. The stream tests build a parser or tokenizer over a short source string, call a helper and
// then read on from the same tokenizer, because the next token shows how much the helper consumed.
// The generic parameter test needs no stream: it fills a GenericClauseState by hand and finishes
// its entries one at a time.
class TokenStreamHelpers : public ::testing::Test {
protected:
  void SetUp() override { testing::setParserDoubles(testing::ParserDoubles{}); }
};

TEST_F(TokenStreamHelpers, DefaultValues) {
  struct Case {
    const char *source;
    const char *value;
    const char *next;
  };
  // A value ends before the first "," or ")" outside brackets, and that delimiter stays unread.
  // Commas inside brackets belong to the value, while line breaks and comments are dropped. In
  // "a]) x" the unmatched "]" does not end the value, so the run is "a ]" and ")" comes next.
  const Case cases[] = {
      {"f(a, b), x", "f ( a , b )", ","},
      {"1\n)", "1", ")"},
      {"[1, 2] # list\n, y", "[ 1 , 2 ]", ","},
      {"a]) x", "a ]", ")"},
      {"{k: (1, 2)})", "{ k : ( 1 , 2 ) }", ")"},
  };
  for (const Case &c : cases) {
    auto parser = parserOver(c.source);
    TokenRun value;
    readDefaultValueTokens(*parser, value);
    EXPECT_EQ(joinTokenTexts(value), c.value) << c.source;
    EXPECT_EQ(parser->tokenizer->nextToken()->text, c.next) << c.source;
  }
  const auto error = errorOf([] {
    auto parser = parserOver("def f(x = 1 + 2");
    // Consumes "def", "f", "(", "x" and "=", so the helper starts at "1" as it would inside a real
    // parameter list.
    for (int i = 0; i < 5; ++i) parser->tokenizer->nextToken();
    TokenRun value;
    readDefaultValueTokens(*parser, value);
  });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message, ParserMessages::unterminatedDefaultValue);
  // Input that ends before a delimiter is reported at the last token read, the "2" in column 15.
  EXPECT_EQ(error->where(), "2@1:15");
}

TEST_F(TokenStreamHelpers, RecordingLookAheadAndPushBack) {
  auto parser = parserOver("# c\n\n  x y");
  TokenRun record;
  const TokenPtr x = readRecordingToken(*parser->tokenizer, record);
  ASSERT_TRUE(x);
  EXPECT_EQ(x->text, "x");
  EXPECT_EQ(record.size(), 4u);  // comment, two line ends, x
  // The record goes back in its original order, so the comment is the next token again and "x"
  // follows the two line ends.
  pushBackTokens(*parser, record);
  EXPECT_EQ(parser->tokenizer->nextToken()->type, TokenTypes::COMMENT);
  skipCommentsAndLineBreaks(*parser->tokenizer);
  EXPECT_EQ(parser->tokenizer->nextToken()->text, "x");
  EXPECT_EQ(readRecordingToken(*parser->tokenizer, record)->text, "y");
  // The record still holds earlier tokens; without the clear, the emptiness check after reading at
  // the end of input would fail.
  record.clear();
  EXPECT_FALSE(readRecordingToken(*parser->tokenizer, record));
  EXPECT_TRUE(record.empty());
  // The look-aheads of the reader restore the stream.
  parser = parserOver("\n # c\n )");
  EXPECT_TRUE(nextSignificantIsOperator(*parser, ")"));
  EXPECT_FALSE(nextSignificantIsOperator(*parser, "]"));
  EXPECT_TRUE(continuesOnNextLine(*parser, {")"}, {}, 0));
  EXPECT_FALSE(continuesOnNextLine(*parser, {"]"}, {"else"}, 0));
  EXPECT_EQ(parser->tokenizer->nextToken()->type, TokenTypes::LINE_RETURN);
  parser = parserOver("\n else");
  // With 1 as the last argument the line continues even though both lists are empty. With 0, the
  // next significant token must appear in one of the lists, here "else" among the words.
  EXPECT_TRUE(continuesOnNextLine(*parser, {}, {}, 1));
  EXPECT_FALSE(continuesOnNextLine(*parser, {}, {}, 0));
  EXPECT_TRUE(continuesOnNextLine(*parser, {}, {"else"}, 0));
}

TEST_F(TokenStreamHelpers, QueryHeads) {
  struct Case {
    const char *source;
    bool head;
  };
  // A head is a ":" that comes next, or directly after one balanced parenthesised group; comments
  // and line breaks before it are skipped. An unclosed group, another token after the group, or
  // empty input gives false without an error.
  const Case cases[] = {{": x", true},   {"(a, (b)) :", true}, {"\n # c\n :", true},
                        {"(a) + 1", false}, {"(a", false},    {"+ 1", false}, {"", false}};
  for (const Case &c : cases) {
    auto tokenizer = tokenizerOver(c.source);
    EXPECT_EQ(isQueryHeaderAhead(*tokenizer), c.head) << c.source;
    // Nothing was consumed.
    auto fresh = tokenizerOver(c.source);
    // Reads the probed tokenizer and a fresh one in step to the end, so a token that was lost,
    // repeated or reordered by the look-ahead shows up.
    for (;;) {
      TokenPtr expected = fresh->nextToken();
      TokenPtr actual = tokenizer->nextToken();
      // Both streams must end together; this also keeps the text comparison below from
      // dereferencing a null token.
      ASSERT_EQ(!expected, !actual) << c.source;
      if (!expected) break;
      EXPECT_EQ(expected->text, actual->text) << c.source;
    }
  }
}

TEST_F(TokenStreamHelpers, TokenRunsParseInANestedParser) {
  // The calling parser has an empty stream, so a token pushed into it by the nested parse would be
  // seen by the check further down.
  auto parser = parserOver("");
  // A run recorded across lines parses as one line.
  auto recorded = tokenizerOver("a +\n  f(b,\n c)");
  TokenRun run;
  while (TokenPtr token = recorded->nextToken()) {
    if (token->type != TokenTypes::LINE_RETURN) run.push_back(token);
  }
  auto scope = std::make_shared<Context>(parser->root->context);
  auto tree = parseTokenRun(*parser, run, scope, run.front());
  EXPECT_EQ(describeTree(tree), "(+ a f(b, c))");
  EXPECT_EQ(tree->context, scope);
  EXPECT_EQ(*tree->token->sourceName, "test.zv");
  // The caller's tokenizer is untouched.
  EXPECT_FALSE(parser->tokenizer->nextToken());

  // An empty run has no token of its own to blame, so the error is placed at the fallback token
  // passed last, here "a".
  const auto error = errorOf([&] { parseTokenRun(*parser, {}, scope, run.front()); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message, ParserMessages::invalidExpression);
  EXPECT_EQ(error->nearText, "a");
  // The optional form takes the run as its last argument and answers an empty one with null
  // instead of an error.
  EXPECT_FALSE(parseTokenRunIfAny(*parser, scope, nullptr, {}));
  EXPECT_EQ(describeTree(parseTokenRunIfAny(*parser, scope, nullptr, run)), "(+ a f(b, c))");
  // Errors inside the run are reported within the rebuilt text.
  TokenRun bad = {run[0], run[0]};
  const auto nested = errorOf([&] { parseTokenRun(*parser, bad, scope, nullptr); });
  ASSERT_TRUE(nested);
  EXPECT_EQ(nested->message, ParserMessages::expectedOperator);
  // The run is the same token twice, originally in column 1. Its text is rebuilt as "a a", which
  // puts the second "a" in column 3.
  EXPECT_EQ(nested->where(), "a@1:3");
}

TEST_F(TokenStreamHelpers, MarkerTokens) {
  auto parser = parserOver("f");
  const TokenPtr reference = parser->tokenizer->nextToken();
  const TokenPtr marker = makeMarkerToken(parser->tokenizer.get(), reference, "__zolv_x__");
  EXPECT_EQ(marker->type, TokenTypes::IDENTIFIER);
  EXPECT_EQ(marker->line, 1);
  EXPECT_EQ(marker->column, 1);
  // Both the tokenizer and the reference may be null; the marker then gets column 0 instead of a
  // copied position.
  EXPECT_EQ(makeMarkerToken(nullptr, nullptr, "m")->column, 0);
  std::deque<TokenPtr> stack;
  pushValueCallOperators(stack, reference);
  ASSERT_EQ(stack.size(), 2u);
  // "." lies below the "invoke" call, so popping from the back yields "invoke" first and "." after
  // it, the order a postfix run needs.
  EXPECT_EQ(stack[0]->text, ".");
  EXPECT_EQ(stack[0]->type, TokenTypes::OPERATOR);
  EXPECT_EQ(stack[1]->text, "invoke");
  EXPECT_TRUE(stack[1]->isCall);
  EXPECT_EQ(stack[1]->argumentCount, 1);
  EXPECT_EQ(stack[1]->sourceName, reference->sourceName);
}

// Generic parameter entries, as the generic-clause parser finishes them.
struct Entry {
  const char *name;
  const char *constraint;
  const char *defaultType;
  // The flags are kept apart from the texts so that a clause written without a type differs from
  // one not written: an empty constraint is an error only when this flag is set.
  bool extendsWritten;
  bool defaultWritten;
};

std::optional<ParseError> finishAll(const std::vector<Entry> &entries, GenericClauseState &state) {
  const TokenPtr at = makeToken(nullptr, TokenTypes::OPERATOR, ",", 4, 2);
  return errorOf([&] {
    for (const Entry &entry : entries) {
      state.entry.name = entry.name;
      state.entry.constraint = entry.constraint;
      state.entry.defaultType = entry.defaultType;
      state.extendsWritten = entry.extendsWritten;
      state.defaultWritten = entry.defaultWritten;
      // These two values differ from the ones expected after finishing (0 and true), so the reset
      // is visible.
      state.readingState = 2;
      state.nameExpected = false;
      finishGenericParameter(state, nullptr, at);
    }
  });
}

TEST_F(TokenStreamHelpers, GenericParameterEntries) {
  GenericClauseState state;
  // The trailing comment is cut from the constraint, leaving "Comparable". A default on V is
  // allowed after K without one; the reverse order is an error.
  EXPECT_FALSE(finishAll({{"K", "Comparable # sortable", "", true, false}, {"V", "", "Object", false, true}}, state));
  ASSERT_EQ(state.parameters.size(), 2u);
  EXPECT_EQ(state.parameters[0].constraint, "Comparable");
  EXPECT_EQ(state.parameters[1].defaultType, "Object");
  EXPECT_TRUE(state.earlierHasDefault);
  EXPECT_TRUE(state.entry.name.empty());
  EXPECT_EQ(state.readingState, 0);
  EXPECT_TRUE(state.nameExpected);
  EXPECT_FALSE(state.extendsWritten);
  EXPECT_FALSE(state.defaultWritten);

  struct Case {
    std::vector<Entry> entries;
    std::string message;
  };
  const Case cases[] = {
      {{{"", "", "", false, false}}, ParserMessages::genericNameRequired},
      {{{"T", " # nothing", "", true, false}}, ParserMessages::genericConstraintRequired},
      {{{"T", "", "", false, true}}, ParserMessages::genericDefaultRequired},
      {{{"T", "", "", false, false}, {"T", "", "", false, false}}, "Duplicate generic parameter 'T'"},
      {{{"A", "", "Int", false, true}, {"B", "", "", false, false}}, ParserMessages::requiredAfterDefaulted},
  };
  for (const Case &c : cases) {
    // Each case needs its own state, since earlier names and earlierHasDefault carry over between
    // entries and would cause errors of their own.
    GenericClauseState fresh;
    const auto error = finishAll(c.entries, fresh);
    ASSERT_TRUE(error) << c.message;
    EXPECT_EQ(error->message, c.message);
    EXPECT_EQ(error->where(), ",@2:4");
  }
}

} // namespace
} // namespace zolv::compiler::test
