/*
 * Checks operator precedence in two ways: by looking up powers and associativity, and by running
 * small expressions through a shunting yard. toPostfix asks shouldPopOperator before each push, so
 * the postfix text makes the resulting grouping visible. The table size is checked again after
 * lookups and parses, because unknown operators must not add entries to it.
 */
#include "compiler/syntax/PrecedenceTable.h"

#include <gtest/gtest.h>

#include <cctype>
#include <deque>
#include <sstream>
#include <vector>

namespace zolv::compiler {
namespace {

TokenPtr op(const std::string &text) { return makeToken(nullptr, TokenTypes::OPERATOR, text, 1, 1); }

// A minimal shunting yard over blank-separated operands and binary operators,
// popping exactly as the expression reader does; returns the postfix text.
std::string toPostfix(const std::string &expression) {
  std::istringstream words(expression);
  std::deque<TokenPtr> stack;
  std::vector<std::string> output;
  std::string word;
  while (words >> word) {
    // Of the word operators only not is recognized; and, or and in would be taken for operands.
    // The cast is needed because isalnum is undefined for negative char values.
    const bool operand = std::isalnum(static_cast<unsigned char>(word.front())) && word != "not";
    if (operand) {
      output.push_back(word);
      continue;
    }
    const TokenPtr incoming = op(word);
    // In a - b - c the second - pops the first, which gives a b - before c is read. In a ** b ** c
    // nothing is popped here, so both operators wait for the final loop and the right one comes
    // out first.
    while (shouldPopOperator(stack, incoming)) {
      output.push_back(stack.back()->text);
      stack.pop_back();
    }
    stack.push_back(incoming);
  }
  // What is left leaves from the top down, so the operator pushed last is applied first.
  while (!stack.empty()) {
    output.push_back(stack.back()->text);
    stack.pop_back();
  }
  std::string joined;
  for (const std::string &part : output) joined += (joined.empty() ? "" : " ") + part;
  return joined;
}

TEST(PrecedenceTable, HoldsTheFixedEntries) {
  const PrecedenceTable &table = precedenceTable();
  EXPECT_EQ(table.size(), 53u);
  struct Case {
    const char *text;
    std::uint32_t power;
  } cases[] = {
      {".", 100}, {"[]", 100}, {"--", 95},  {"u~", 93}, {"**", 90},   {"@", 85},   {"-", 80},    {">>", 75},
      {"isnot", 70}, {"=~", 65}, {"&", 62}, {"^", 61},  {"|", 60},    {"not", 57}, {"and", 55},  {"or", 50},
      {"?:if", 45}, {"?:", 45},  {">>=", 20}, {"@=", 20}, {"=", 15},   {":", 10},   {",", 0},
      // Texts without an entry bind like ",".
      {"->", 0},  {"(", 0},    {"", 0},     {"notanop", 0},
  };
  for (const auto &c : cases) EXPECT_EQ(bindingPower(c.text), c.power) << c.text;
  EXPECT_EQ(table.size(), 53u);  // lookups never insert
}

// Associativity decides only between equal powers. An operator without an entry, such as ->, and
// even a null token count as left associative.
TEST(PrecedenceTable, Associativity) {
  for (const char *right : {"=", "+=", "-=", "*=", "/=", "//=", "%=", "**=", "@=", "&=", "|=", "^=", "<<=", ">>=",
                            "++", "--", "**", "u+", "u-", "u~", "?:", "?:if", "not"}) {
    EXPECT_FALSE(isLeftAssociative(op(right))) << right;
  }
  for (const char *left : {"==", "!=", "<=", ">=", "-", "+", ".", ",", "and", "or", "->", "in", "notin", "<", "//"}) {
    EXPECT_TRUE(isLeftAssociative(op(left))) << left;
  }
  EXPECT_TRUE(isLeftAssociative(nullptr));
}

// Mixed assignments follow power, not position: = has 15 and += binds tighter. In a = b += c the
// incoming += leaves = on the stack, while in a += b = c the incoming = pops += first.
TEST(PrecedenceTable, GroupingOfTheShuntingYard) {
  struct Case {
    const char *expression;
    const char *postfix;
  } cases[] = {
      {"a - b - c", "a b - c -"},        // (a - b) - c
      {"a ** b ** c", "a b c ** **"},    // a ** (b ** c)
      {"a = b = c", "a b c = ="},        // a = (b = c)
      {"a = b += c", "a b c += ="},      // a = (b += c)
      {"a += b = c", "a b += c ="},      // (a += b) = c
      {"a < b == c", "a b < c =="},      // (a < b) == c
      {"a < b < c", "a b < c <"},        // (a < b) < c
      {"not not a", "a not not"},        // both stay stacked; the inner applies first
      {"a + b * c", "a b c * +"},
      {"a , b -> c", "a b , c ->"},      // an unknown operator pops a "," like another ","
      {"a -> b -> c", "a b -> c ->"},
  };
  for (const auto &c : cases) EXPECT_EQ(toPostfix(c.expression), c.postfix) << c.expression;
  EXPECT_EQ(precedenceTable().size(), 53u);
}

// Brackets need a rule of their own. An opening ( has power 0 like a comma, so by power and left
// associativity alone a comma would pop it. Even ) does not.
TEST(PrecedenceTable, OpeningBracketsAndEmptyStacksNeverPop) {
  EXPECT_FALSE(shouldPopOperator({}, op(",")));
  for (const char *bracket : {"(", "[", "{"}) {
    for (const char *incoming : {",", "=", ")", "->"}) {
      EXPECT_FALSE(shouldPopOperator({op(bracket)}, op(incoming))) << bracket << " " << incoming;
    }
  }
  // Only the top of the stack counts: * lies above the bracket and gives way to the weaker +.
  EXPECT_TRUE(shouldPopOperator({op("("), op("*")}, op("+")));
}

} // namespace
} // namespace zolv::compiler
