// Rewriting of type names: built-in qualification, whole-name rewriting and
// generic parameter substitution.
#include "compiler/context/TypeEquivalence.h"
#include "compiler/context/TypeSpelling.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zolv::compiler {
namespace {

using Strings = std::vector<std::string>;

TEST(TypeNameRewriting, QualifiedBuiltinTypeName) {
  struct Case {
    std::string name;
    std::string expected;
  };
  const Case cases[] = {
      {"Boolean", "zolv.Bool"},       {"zolv.Boolean", "zolv.Bool"},  {"Int", "zolv.Int"},
      {"AbstractFloat", "zolv.AbstractFloat"}, {"Enum", "zolv.Enum"}, {"Object", "zolv.Object"},
      {"Bool", "Bool"},               {"zolv.Int", "zolv.Int"},       {"Exception", "Exception"},
      {"TypeError", "TypeError"},     {"app.Int", "app.Int"},         {"Widget", "Widget"},
      {"", ""},                       {"Int[]", "Int[]"},             {"List<Int>", "List<Int>"},
  };
  for (const Case &c : cases) EXPECT_EQ(qualifiedBuiltinTypeName(c.name), c.expected) << c.name;
}

TEST(TypeNameRewriting, RewriteTypeNames) {
  struct Case {
    std::string name;
    Strings from;
    Strings to;
    std::string expected;
  };
  const Strings t = {"T"};
  const Strings toInt = {"Int"};
  const Case cases[] = {
      {"T", t, toInt, "Int"},
      {"List<T>[]", t, toInt, "List<Int>[]"},
      {"(T) -> T", t, toInt, "(Int) -> Int"},
      {"T<T>", t, toInt, "T<Int>"},  // the generic class name is never rewritten
      {"TT", t, toInt, "TT"},        // whole names only
      {"T[][]", t, toInt, "Int[][]"},
      {"Map<K,  V>", {"K", "V"}, {"String", "List<V>"}, "Map<String, List<V>>"},  // no second pass
      {"Pair<(T) -> T, T>", t, toInt, "Pair<(Int) -> Int, Int>"},
      {"Box<T>.Inner", t, toInt, "Box<Int>.Inner"},
      {"Box<, T,>", t, toInt, "Box<Int>"},  // empty pieces are skipped
      {"Box<T", t, toInt, "Box<T"},         // no closing bracket
      {"T", t, {}, "T"},                    // no replacements
      {"T", {}, toInt, "T"},
      {"", t, toInt, ""},
      {"B", {"A", "B"}, {"X"}, "B"},        // positions present in both lists only
      {"A", {"A", "A"}, {"X", "Y"}, "X"},   // the first match wins
  };
  for (const Case &c : cases) EXPECT_EQ(rewriteTypeNames(c.name, c.from, c.to), c.expected) << c.name;
}

TEST(TypeNameRewriting, SubstituteGenericParameters) {
  struct Case {
    std::string type;
    Strings parameters;
    Strings arguments;
    std::string expected;
  };
  const Strings kv = {"K", "V"};
  const Strings stringInt = {"String", "Int"};
  const Case cases[] = {
      {"Map<K, List<V>>[]", kv, stringInt, "Map<String, List<Int>>[]"},
      {"  K\t", kv, stringInt, "String"},
      {"Node", kv, stringInt, "Node"},
      {"(K) -> V", kv, stringInt, "(String) -> Int"},
      {"Map<K,V,>", kv, stringInt, "Map<String, Int>"},      // a trailing empty piece is dropped
      {"Map<,V>", kv, stringInt, "Map<, Int>"},              // other empty pieces stay
      {"Pair<(K) -> V, K>", kv, stringInt, "Pair<(String) -> Int, String>"},
      {"Fn<(K, V) -> K, V>", kv, stringInt, "Fn<(String, Int) -> String, Int>"},
      {"List<K>", {"K", "V"}, {"String"}, "List<String>"},  // only positions both lists have
      {"List<V>", {"K", "V"}, {"String"}, "List<V>"},
      {"", kv, stringInt, ""},
      {" \t", kv, stringInt, ""},
      {"A>B<K", kv, stringInt, "A>B<K"},                     // '>' before '<'
  };
  for (const Case &c : cases) EXPECT_EQ(substituteGenericParameters(c.type, c.parameters, c.arguments), c.expected) << c.type;
}

TEST(TypeNameRewriting, SameTypeName) {
  EXPECT_TRUE(sameTypeName("zolv.collections.List<Int>", "List"));
  EXPECT_TRUE(sameTypeName("a.Foo", "b.Foo"));
  EXPECT_TRUE(sameTypeName("Foo[]", "Foo"));
  EXPECT_TRUE(sameTypeName("", ""));
  EXPECT_FALSE(sameTypeName("Foo", "Bar"));
  EXPECT_FALSE(sameTypeName("Outer$Foo", "Foo"));
}

}  // namespace
}  // namespace zolv::compiler
