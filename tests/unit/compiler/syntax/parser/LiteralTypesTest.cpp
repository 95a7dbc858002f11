// Literal types from tokens (parameter defaults without a declared type) and
// the type names of numeric literal texts.
#include "compiler/syntax/LiteralTypes.h"
#include "tests/unit/compiler/syntax/parser/ParserTestSupport.h"

#include <gtest/gtest.h>

namespace zolv::compiler::test {
namespace {

// Every token of the source (layout dropped), as a parameter parser records a default value.
TokenRun tokensOf(const std::string &source) {
  auto tokenizer = tokenizerOver(source);
  TokenRun run;
  // A null token marks the end of the input and ends the loop.
  while (TokenPtr token = tokenizer->nextToken()) {
    if (token->type != TokenTypes::LINE_RETURN && token->type != TokenTypes::COMMENT) run.push_back(token);
  }
  return run;
}

// An empty expected string means that no type can be told from the tokens, as for a bare name,
// which could be a variable, or for "this".
TEST(LiteralTypes, FromTokens) {
  struct Case {
    const char *source;
    const char *expected;
  };
  // Element types are merged from left to right, and Object gives way to a more exact type that
  // follows. So ["a", 1] merges String and Int to Object, and the further 2 in ["a", 1, 2] turns
  // that Object into Int. 4000000000 is above the Int maximum of 2147483647 and becomes Long. The
  // t: and ts: prefixes give a type for empty braces but none for a set of values.
  const Case cases[] = {
      {"42", "Int"},
      {"4000000000", "Long"},
      {"7u", "UInt"},
      {"1.5", "Double"},
      {"1.5f", "Float"},
      {"2j", "zolv.math.Complex<Double>"},
      {"'c'", "Char"},
      {"`c`", "CodeUnit"},
      {"\"s\"", "String"},
      {"/a+/", "RegEx"},
      {"true", "Boolean"},
      {"null", "Object"},
      {"this", ""},
      {"Point(1, 2)", "Point"},
      {"Point", ""},
      {"- x", ""},
      {"[]", "zolv.collections.ArrayList<Object>"},
      {"[1, 2.5]", "zolv.collections.ArrayList<Double>"},
      {"[null, \"a\"]", "zolv.collections.ArrayList<String>"},
      {"[\"a\", 1]", "zolv.collections.ArrayList<Object>"},
      {"[\"a\", 1, 2]", "zolv.collections.ArrayList<Int>"},
      {"[[1]]", "zolv.collections.ArrayList<zolv.collections.ArrayList<Int>>"},
      {"[1, ]", "zolv.collections.ArrayList<Int>"},
      {"{}", "zolv.collections.HashMap<Object, Object>"},
      {"{\"k\": 1}", "zolv.collections.HashMap<String, Int>"},
      {"{1, 2}", "zolv.collections.HashSet<Int>"},
      {"{1, 2: 3}", "zolv.collections.HashMap<Int, Int>"},
      {"{\"k\": [1]}", "zolv.collections.HashMap<String, zolv.collections.ArrayList<Int>>"},
      {"s:{1}", "zolv.collections.HashSetSync<Int>"},
      {"s:{1: 2}", "zolv.collections.HashMapSync<Int, Int>"},
      {"t:{1}", ""},
      {"ts:{1}", ""},
      {"t:{}", "zolv.collections.SortedMap<Object, Object>"},
      {"ts:{}", "zolv.collections.SortedMapSync<Object, Object>"},
      {"s:[1]", ""},
      {"q:{1}", ""},
      // A prefix counts only when written against its ':' and brace.
      {"s : {1}", ""},
      {"s: {1}", ""},
  };
  for (const Case &c : cases) EXPECT_EQ(inferLiteralTypeFromTokens(tokensOf(c.source)), c.expected) << c.source;
}

TEST(LiteralTypes, SignedNumbersAndResolver) {
  // The sign takes part in the range decision.
  TokenRun minusInt = {makeToken(nullptr, TokenTypes::OPERATOR, "-", 1, 1),
                       makeToken(nullptr, TokenTypes::INT_VALUE, "2147483648", 1, 2)};
  // The digits alone exceed the Int maximum by one, but with the minus sign the value is exactly
  // the Int minimum, -2147483648.
  EXPECT_EQ(inferLiteralTypeFromTokens(minusInt), "Int");
  // The same token is changed in place, so only the sign differs between the two checks.
  minusInt[0]->text = "+";
  EXPECT_EQ(inferLiteralTypeFromTokens(minusInt), "Long");
  TokenRun minusFloat = {makeToken(nullptr, TokenTypes::OPERATOR, "-", 1, 1),
                         makeToken(nullptr, TokenTypes::FLOAT_VALUE, "2.5f", 1, 2)};
  EXPECT_EQ(inferLiteralTypeFromTokens(minusFloat), "Float");
  // The resolver receives the name as written in the call, and the string it returns becomes the
  // type.
  EXPECT_EQ(inferLiteralTypeFromTokens(tokensOf("Point(1)"), [](const std::string &name) { return "geo." + name; }),
            "geo.Point");
  EXPECT_EQ(inferLiteralTypeFromTokens({}), "");
  // A run holding one null token is a different case from an empty run: there is an element, but
  // nothing in it to read.
  EXPECT_EQ(inferLiteralTypeFromTokens({nullptr}), "");
}

// An empty name and Object both stand for "nothing known yet", so the other side wins, and two
// empty names give Object. Numeric types widen, as Int with Long gives Long, but two small types
// meet at Int: Byte with Short. A number with a String has only Object in common.
TEST(LiteralTypes, MergeElementTypes) {
  struct Case {
    const char *running;
    const char *next;
    const char *expected;
  };
  const Case cases[] = {
      {"", "", "Object"},         {"", "Int", "Int"},          {"Object", "String", "String"},
      {"Int", "Object", "Int"},   {"Int", "", "Int"},          {"Int", "Int", "Int"},
      {"Byte", "Short", "Int"},   {"Int", "Long", "Long"},     {"UInt", "Int", "UInt"},
      {"Float", "Long", "Float"}, {"ULong", "Double", "Double"}, {"Int", "String", "Object"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(mergeLiteralElementTypes(c.running, c.next), c.expected) << c.running << " + " << c.next;
  }
  EXPECT_TRUE(isLiteralNumericTypeName("SByte"));
  EXPECT_FALSE(isLiteralNumericTypeName("Char"));
}

} // namespace
} // namespace zolv::compiler::test
