// Type texts of generic specialisation: shapes, substitution, operator method
// names, specialisation and index keys, and the stable name hash (expected
// hashes computed with python3's FNV-1a, offset basis 0x14650fb0739d0383).
#include "compiler/context/TypeEquivalence.h"
#include "compiler/semantic/generics/OperatorMethodNames.h"
#include "compiler/semantic/generics/SpecializationKeys.h"
#include "compiler/semantic/generics/TypeShapes.h"
#include "compiler/sources/SourceHashing.h"

#include <gtest/gtest.h>

#include <set>

namespace zolv::compiler {
namespace {

TEST(GenericTypeTexts, ShapesSplitBaseArgumentsAndArraySuffix) {
  struct Case {
    const char *text;
    TypeShape shape;
  };
  // Outer blanks are dropped and commas split only outside nested brackets, so List<Int> stays one
  // argument. The ">" of an arrow closes nothing, an empty argument is left out, and an unclosed
  // "Box<T" is taken whole as the base.
  const Case cases[] = {
      {" Map<String, List<Int>>[] ", {"Map", {"String", "List<Int>"}, "[]"}},
      {"Int", {"Int", {}, ""}},
      {"Int[][]", {"Int", {}, "[][]"}},
      {"Box<T", {"Box<T", {}, ""}},
      {"Fn<(A, B) -> C, D>", {"Fn", {"(A, B) -> C", "D"}, ""}},
      {"Pair<, X>", {"Pair", {"X"}, ""}},
      {"[]", {"", {}, "[]"}},
  };
  for (const Case &c : cases) EXPECT_EQ(parseTypeShape(c.text), c.shape) << c.text;
}

TEST(GenericTypeTexts, SubstitutionReplacesWholeNamesOnly) {
  // Names and arguments pair up by position: T becomes Int and U becomes String.
  const std::vector<std::string> names = {"T", "U"};
  const std::vector<std::string> arguments = {"Int", "String"};
  struct Case {
    const char *text;
    const char *substituted;
  };
  const Case cases[] = {
      {"T", "Int"},
      {"Box<T>", "Box<Int>"},
      {"(T) -> U", "(Int) -> String"},
      {"Map<T, List<U>>", "Map<Int, List<String>>"},
      {"Tally", "Tally"},
      {"List<T>[]", "List<Int>[]"},
      {"", ""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(substituteGenericParameters(c.text, names, arguments), c.substituted) << c.text;
  }
  // Arrays of a parameter are substituted by the generics' own form only.
  const Case arrays[] = {
      {"T[]", "Int[]"},           {"U[][]", "String[][]"}, {" T[] ", "Int[]"},       {"Tally[]", "Tally[]"},
      {"Box<T>[]", "Box<Int>[]"}, {"T", "Int"},            {"(T) -> U", "(Int) -> String"}, {"[]", "[]"},
  };
  // The suffix is set aside and put back after the base is replaced: "U[][]" gives "String[][]".
  // Outer blanks are lost, and a bare "[]" has no base to replace.
  for (const Case &c : arrays) {
    EXPECT_EQ(substituteTypeParametersAndArrays(c.text, names, arguments), c.substituted) << c.text;
  }
  // The plain form leaves an array of a bare parameter alone, although it does replace the T
  // inside "List<T>[]" above.
  EXPECT_EQ(substituteGenericParameters("T[]", names, arguments), "T[]");
  // Only the leading Name<...> of a text whose whole substitution changes nothing.
  EXPECT_EQ(substituteInGenericHead("Box<T>.make", names, arguments), "Box<Int>.make");
  // Without a closed argument list there is no head to work on, so the text comes back as it was.
  EXPECT_EQ(substituteInGenericHead("make", names, arguments), "make");
  EXPECT_EQ(substituteInGenericHead("Box<T", names, arguments), "Box<T");
}

TEST(GenericTypeTexts, GenericArgumentListsMustBeClosedByTheirOwnBracket) {
  struct Case {
    const char *text;
    bool closed;
  };
  // Counting starts at the first "<", so the stray ")" in "x)<y>" does no harm, while one inside
  // the list, as in "Box<a)>", makes it fail. An opening "[" left unclosed is tolerated, text
  // after the list is allowed, and an arrow's ">" does not close it.
  const Case cases[] = {
      {"Box<Int>", true},         {"Fn<(T) -> R>", true}, {"Fn<(T) -> R", false}, {"a < b", false},
      {"Box<Int>.make()", true},  {"", false},            {"x)<y>", true},        {"Box<a)>", false},
      {"Box<List<Int>>", true},   {"Box<]>", false}, {"Box<[>", true},
  };
  for (const Case &c : cases) EXPECT_EQ(hasGenericArgumentList(c.text), c.closed) << c.text;
}

TEST(GenericTypeTexts, EveryDeclarableOperatorHasItsOwnMethodName) {
  const char *const operators[] = {"[]", "[]=", "+",  "-",  "*",  "/",   "//",  "%",  "**",  "@",  "==",
                                   "!=", "<",   "<=", ">",  ">=", "&&",  "||",  "!",  "+=",  "-=", "*=",
                                   "/=", "//=", "%=", "**=", "@=", "++", "--",  "&",  "|",   "^",  "~",
                                   "<<", ">>",  "&=", "|=", "^=", "<<=", ">>=", "=~", "in"};
  std::set<std::string> names;
  for (const char *symbol : operators) {
    const std::string name = operatorMethodName(std::string("operator") + symbol);
    // The insert fails when two operators share a name, which would make their methods
    // indistinguishable; the message then shows the second of the two.
    EXPECT_TRUE(names.insert(name).second) << symbol << " gives " << name;
    // The cast is needed because isalnum is undefined for negative char values.
    for (char c : name) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '_') << name;
  }
  EXPECT_EQ(names.size(), std::size(operators));
  EXPECT_EQ(operatorMethodName("operator+"), "operator_plus");
  EXPECT_EQ(operatorMethodName("operator&"), "operator_bitand");
  EXPECT_EQ(operatorMethodName("operator<<="), "operator_shl_eq");
  // A name without the operator prefix passes through unchanged.
  EXPECT_EQ(operatorMethodName("find"), "find");
}

TEST(GenericTypeTexts, KeysJoinTheirPartsWithoutBlanks) {
  // With no argument types the specialisation key still ends in the separator of that empty part;
  // the index key has no such part and ends after the flag.
  EXPECT_EQ(genericMethodSpecializationKey("a.B", "m", true, {}, {}, ""), "a.B|m|1|");
  EXPECT_EQ(genericMethodIndexKey("a.B", "m", true, ""), "a.B|m|1");
  // Argument types are joined by commas, explicit type arguments follow in angle brackets, and the
  // caller comes last. The index key below leaves out both type parts, so all specialisations of
  // one method for that caller share it.
  EXPECT_EQ(genericMethodSpecializationKey("a.B", "m", false, {"#:Int", "k=String"}, {"Int"}, "u"),
            "a.B|m|0|#:Int,k=String|<Int>|caller:u");
  EXPECT_EQ(genericMethodIndexKey("a.B", "m", false, "u"), "a.B|m|0|caller:u");
  EXPECT_EQ(joinTypeList({}), "");
  // Only the joining adds no blank; one inside a type's own text is kept.
  EXPECT_EQ(joinTypeList({"Int", "Map<String, Int>"}), "Int,Map<String, Int>");
}

TEST(GenericTypeTexts, ArgumentFitWithoutAContextIsExactText) {
  // The first list holds what is declared, the second what is passed. Passing more than declared
  // fails, passing fewer is accepted as in the last check, and an empty passed type fits anything.
  // Without a context String does not fit Object, since only equal texts match.
  EXPECT_FALSE(argumentTypesFit({"Int"}, {"Int", "Int"}, nullptr));
  EXPECT_TRUE(argumentTypesFit({"Object", "Int"}, {"", "Int"}, nullptr));
  EXPECT_FALSE(argumentTypesFit({"Object", "Int"}, {"String", "Int"}, nullptr));
  EXPECT_TRUE(argumentTypesFit({"Int", "Long"}, {"Int"}, nullptr));
}

TEST(GenericTypeTexts, StableNameHashMatchesFnv1aWithItsBasis) {
  struct Case {
    const char *text;
    const char *hash;
  };
  // The empty text gives the basis itself, as no byte is mixed in. The last two texts differ only
  // in the path before the separator and so hash apart. The last hash has 15 digits because
  // leading zeros are not written.
  const Case cases[] = {
      {"", "14650fb0739d0383"},
      {"a", "44bd8ad473cd9906"},
      {"zolv.data.Repo.find|overload:1<gen:Int>", "7ec3e2e37e0299af"},
      {"|pick<gen:Int|args:Int,Int|ret:Int>", "88e3314b7e5d715a"},
      {"/zvtest/other.zv|pick<gen:Int|args:Int,Int|ret:Int>", "b0c3085c6fba050"},
  };
  for (const Case &c : cases) EXPECT_EQ(stableNameHash(c.text), c.hash) << c.text;
}

}  // namespace
}  // namespace zolv::compiler
