/*
 * Tests the token object itself and the mapping between token types and their names. Tokens are
 * made directly with makeToken, so little here depends on scanning. Several checks compare the
 * pointers of source names rather than their text, because tokens are meant to share one name
 * object until one of them is given another.
 */
#include "compiler/base/Token.h"
#include "compiler/syntax/Tokenizer.h"

#include <gtest/gtest.h>

namespace zolv::compiler {
namespace {

TEST(Token, WithoutTokenizerSharesUnknownName) {
  auto a = makeToken(nullptr, TokenTypes::IDENTIFIER, "a", 1, 1);
  auto b = makeToken(nullptr, TokenTypes::IDENTIFIER, "b", 2, 1);
  EXPECT_EQ(*a->sourceName, "<unknown>");
  EXPECT_EQ(a->sourceName.get(), b->sourceName.get());
  EXPECT_FALSE(a->isCall);
  EXPECT_FALSE(a->isPostfix);
  EXPECT_EQ(a->argumentCount, 0);
}

TEST(Token, TokensOfOneTokenizerShareItsName) {
  // The text is empty because the tokenizer serves here just as the owner of a name.
  Tokenizer tokenizer(std::make_shared<const std::string>(""), "src/App.zv");
  auto a = makeToken(&tokenizer, TokenTypes::KEYWORD, "class", 1, 1);
  auto b = makeToken(&tokenizer, TokenTypes::IDENTIFIER, "App", 7, 1);
  EXPECT_EQ(a->sourceName.get(), b->sourceName.get());
  EXPECT_EQ(*a->sourceName, "src/App.zv");
  EXPECT_EQ(a->tokenizer, &tokenizer);
}

TEST(Token, SetSourceNameChangesOnlyThatToken) {
  auto a = makeToken(nullptr, TokenTypes::IDENTIFIER, "a", 1, 1);
  auto b = std::make_shared<Token>(*a);
  EXPECT_EQ(a->sourceName.get(), b->sourceName.get());  // a copy shares the name object
  // Setting a name must replace the pointer in b, not write through it, since a still points to
  // the same object. shareSourceName then makes a point to the name b holds.
  b->setSourceName("lib/zolv/List.zv");
  EXPECT_EQ(*a->sourceName, "<unknown>");
  EXPECT_EQ(*b->sourceName, "lib/zolv/List.zv");
  a->shareSourceName(*b);
  EXPECT_EQ(a->sourceName.get(), b->sourceName.get());
}

TEST(TokenTypes, NamesRoundTripAndRejectOthers) {
  // The types with names have the values 1 to 13. A new type needs this bound and the 14 below
  // raised together.
  for (int t = 1; t <= 13; ++t) {
    const auto type = static_cast<TokenTypes>(t);
    EXPECT_FALSE(tokenTypeName(type).empty());
    EXPECT_EQ(tokenTypeFromName(tokenTypeName(type)), type);
  }
  EXPECT_EQ(tokenTypeName(TokenTypes::NONE), "");
  EXPECT_EQ(tokenTypeName(static_cast<TokenTypes>(14)), "");
  EXPECT_EQ(tokenTypeName(TokenTypes::LINE_CONTINUATION), "LINE_CONTINUATION");
  // Names match exactly, including case and trailing spaces; anything else gives NONE instead of
  // an exception.
  for (const char *bad : {"keyword", "KEYWORDS", "", "KEY WORD", "STRING "}) {
    EXPECT_EQ(tokenTypeFromName(bad), TokenTypes::NONE) << bad;
  }
}

TEST(ComprehensionBindingToken, TakesFirstBindingAndPosition) {
  auto position = makeToken(nullptr, TokenTypes::KEYWORD, "for", 5, 3);
  position->setSourceName("a.zv");
  std::vector<TokenPtr> bindings = {makeToken(nullptr, TokenTypes::IDENTIFIER, "x", 9, 3),
                                    makeToken(nullptr, TokenTypes::IDENTIFIER, "y", 12, 3),
                                    makeToken(nullptr, TokenTypes::IDENTIFIER, "z", 15, 3)};
  // Text comes from the first binding, but line, column and source name come from the position
  // token: column 5 of "for", not 9 of "x". Each binding gets a flag that starts false.
  ComprehensionBindingToken token(position, std::move(bindings));
  EXPECT_EQ(token.type, TokenTypes::STRING);
  EXPECT_EQ(token.text, "x");
  EXPECT_EQ(token.column, 5);
  EXPECT_EQ(token.line, 3);
  EXPECT_EQ(token.bindings.size(), 3u);
  EXPECT_EQ(token.bindsExistingVariable, std::vector<bool>(3, false));
  EXPECT_EQ(token.sourceName.get(), position->sourceName.get());
}

TEST(LambdaExpressionToken, IsFoundThroughTokenPointer) {
  TokenPtr token = std::make_shared<LambdaExpressionToken>(nullptr, TokenTypes::IDENTIFIER, "__zolv_lambda_expr__", 1, 1);
  // The cast checks that the derived object survives being held as a TokenPtr, which is how code
  // holding plain tokens can reach the lambda's own fields.
  auto *lambda = dynamic_cast<LambdaExpressionToken *>(token.get());
  ASSERT_NE(lambda, nullptr);
  EXPECT_TRUE(lambda->parameterTypes.empty());
  EXPECT_TRUE(lambda->returnType.empty());
}

} // namespace
} // namespace zolv::compiler
