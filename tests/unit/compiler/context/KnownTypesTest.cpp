/*
 * Checks the fixed sets of built-in type names and the functions that judge or take apart a type
 * name given as text. The set tests run a predicate over one shared list of candidate names and
 * compare all names it accepts with an expected set, so that a missing name and an extra one both
 * fail. The other tests are tables of inputs with expected results. No compiler context is
 * involved: each answer depends on the arguments and the fixed lists alone.
 */
#include "compiler/context/KnownTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace zolv::compiler {
namespace {

// Every name any of the fixed sets holds, and some near misses.
const std::vector<std::string> &candidateNames() {
  // A name that is added to one of the predicates must be added here too, or namesWhere cannot
  // notice it. Near misses such as int, Integer and Strings catch predicates that ignore case or
  // match a part of a name.
  static const std::vector<std::string> names = {
      "Void", "Boolean", "Bool", "Byte", "SByte", "Short", "UShort", "Int", "UInt", "Long", "ULong", "Float",
      "Double", "CodeUnit", "Char", "String", "Type", "Object", "Enum", "Exception", "TypeError", "ValueType",
      "AbstractNumber", "AbstractInt", "AbstractSignedInt", "AbstractUnsignedInt", "AbstractFloat", "int", "",
      "Integer", "Str", "Strings", "Decimal", "Abstract"};
  return names;
}

// The names for which a predicate holds, among the candidates.
template <class Predicate>
std::set<std::string> namesWhere(Predicate predicate) {
  // An ordered set makes the comparison independent of the order of the candidates, and a failure
  // prints the names sorted.
  std::set<std::string> result;
  for (const std::string &name : candidateNames()) {
    if (predicate(name)) result.insert(name);
  }
  return result;
}

TEST(KnownTypes, BuiltinTypeNamesAreTheTwentyRootNames) {
  // The list as the root's seeding order gives it.
  const std::vector<std::string_view> expected = {"Void",   "Boolean", "Byte",     "SByte", "Short",
                                                  "UShort", "Int",     "UInt",     "Long",  "ULong",
                                                  "Float",  "Double",  "CodeUnit", "Char",  "String",
                                                  "Type",   "Object",  "Enum",     "Exception", "TypeError"};
  const auto list = builtinTypeNameList();
  // Compared as vectors, so the order counts as well as the content.
  EXPECT_EQ(std::vector<std::string_view>(list.begin(), list.end()), expected);
  const TypeNameSet &set = builtinTypeNames();
  // Both calls must return the same object: the set is shared, not built anew for each caller.
  EXPECT_EQ(&set, &builtinTypeNames());
  // The size together with the loop below proves equality: 20 entries, and each of the 20 expected
  // names among them.
  EXPECT_EQ(set.size(), 20u);
  for (std::string_view name : expected) EXPECT_TRUE(set.contains(name)) << name;
  // The set itself matches whole names. zolv.Int is not found although Int is, so a caller must
  // reduce a qualified name first.
  for (std::string_view name : {"Bool", "AbstractInt", "zolv.Int", "ValueType"}) EXPECT_FALSE(set.contains(name)) << name;
}

TEST(KnownTypes, FixedNameSetsMatchTheirLists) {
  // These are the twenty root names without Enum.
  const std::set<std::string> core = {"Void", "Boolean", "Byte",     "SByte", "Short",  "UShort", "Int",
                                      "UInt", "Long",    "ULong",    "Float", "Double", "CodeUnit", "Char",
                                      "String", "Type",  "Object",   "Exception", "TypeError"};
  EXPECT_EQ(namesWhere(isCoreTypeName), core);

  // Compared with the twenty root names, Bool and ValueType come in while Enum, Exception and
  // TypeError drop out, which leaves 19.
  const std::set<std::string> plain = {"Void",  "Boolean", "Bool",     "Byte", "SByte",  "Short",  "UShort",
                                       "Int",   "UInt",    "Long",     "ULong", "Float", "Double", "CodeUnit",
                                       "Char",  "String",  "Object",   "Type", "ValueType"};
  EXPECT_EQ(namesWhere(isBuiltinPlainTypeName), plain);

  // The root names without Exception and TypeError, plus the five abstract number types: 20 - 2 +
  // 5 = 23.
  const std::set<std::string> qualification = {
      "Void",  "Boolean", "Byte",   "SByte",    "Short", "UShort", "Int",    "UInt",
      "Long",  "ULong",   "Float",  "Double",   "CodeUnit", "Char", "String", "Type",
      "Object", "AbstractNumber", "AbstractInt", "AbstractSignedInt", "AbstractUnsignedInt", "AbstractFloat", "Enum"};
  // This checks the expected list itself: a set silently drops a name written twice, and the size
  // would then fall below 23.
  EXPECT_EQ(qualification.size(), 23u);
  EXPECT_EQ(namesWhere(isBuiltinQualificationName), qualification);

  // The fifteen root names that remain without Type, Object, Enum, Exception and TypeError.
  const std::set<std::string> primitive = {"Void", "Double", "Float", "Boolean", "String", "CodeUnit", "Char", "Int",
                                           "UInt", "Long",   "ULong", "Short",   "UShort", "Byte",     "SByte"};
  EXPECT_EQ(namesWhere(isPrimitiveTypeName), primitive);

  const std::set<std::string> abstractNumbers = {"AbstractNumber", "AbstractInt", "AbstractSignedInt",
                                                 "AbstractUnsignedInt", "AbstractFloat"};
  EXPECT_EQ(namesWhere(isAbstractNumberTypeName), abstractNumbers);
  // By the simple name, as the other predicates that take a type.
  EXPECT_TRUE(isAbstractNumberTypeName("zolv.AbstractInt"));
  EXPECT_FALSE(isAbstractNumberTypeName("zolv.Int"));
}

TEST(KnownTypes, NameReductionPerPredicate) {
  struct Case {
    std::string name;
    bool core;
    bool plain;
    bool primitive;
  };
  // The core predicate compares the text as it is, so zolv.Int is not core. The other two first
  // drop the package, type arguments and array suffixes: zolv.Int[][] and String<X> count as Int
  // and String. Case matters, and a trailing space is not trimmed.
  const Case cases[] = {
      {"Bool", false, true, false},
      {"zolv.Bool[]", false, true, false},
      {"zolv.Int[][]", false, true, true},
      {"String<X>", false, true, true},
      {"my.pkg.Int", false, true, true},  // only the simple name counts
      {"zolv.Int", false, true, true},
      {"Exception", true, false, false},
      {"int", false, false, false},
      {"Int ", false, false, false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(isCoreTypeName(c.name), c.core) << c.name;
    EXPECT_EQ(isBuiltinPlainTypeName(c.name), c.plain) << c.name;
    EXPECT_EQ(isPrimitiveTypeName(c.name), c.primitive) << c.name;
  }
}

TEST(KnownTypes, NumericTypeInformation) {
  struct Case {
    std::string name;
    bool isInteger;
    bool isFloat;
    double minimum;
    double maximum;
    int bits;
  };
  // The bounds are doubles. The largest Long, 2^63 - 1, has no exact double and rounds up to 2^63,
  // so that maximum is already one past the last valid value; ULong with 2^64 is alike. For Float
  // and Double the bounds stay 0, and bits gives the precision of the significand, 24 and 53, not
  // the storage width.
  const Case cases[] = {
      {"SByte", true, false, -128, 127, 8},
      {"Short", true, false, -32768, 32767, 16},
      {"Byte", true, false, 0, 255, 8},
      {"UShort", true, false, 0, 65535, 16},
      {"Int", true, false, -2147483648.0, 2147483647.0, 32},
      {"UInt", true, false, 0, 4294967295.0, 32},
      {"Long", true, false, -std::ldexp(1.0, 63), std::ldexp(1.0, 63), 64},
      {"ULong", true, false, 0, std::ldexp(1.0, 64), 64},
      {"Float", false, true, 0, 0, 24},
      {"Double", false, true, 0, 0, 53},
  };
  for (const Case &c : cases) {
    // The package and the array suffix must not matter: Int, zolv.Int and Int[] all give the
    // record of Int.
    for (const std::string &spelling : {c.name, "zolv." + c.name, c.name + "[]"}) {
      const NumericTypeInfo info = numericTypeInfo(spelling);
      EXPECT_TRUE(info.isNumeric) << spelling;
      EXPECT_EQ(info.isInteger, c.isInteger) << spelling;
      EXPECT_EQ(info.isFloat, c.isFloat) << spelling;
      EXPECT_EQ(info.minimum, c.minimum) << spelling;
      EXPECT_EQ(info.maximum, c.maximum) << spelling;
      EXPECT_EQ(info.bits, c.bits) << spelling;
    }
  }
  EXPECT_EQ(numericTypeInfo("Long").maximum, 9223372036854775808.0);
  // Anything not numeric, including Char and CodeUnit, gives a record with all flags false and all
  // numbers 0, so callers must look at isNumeric before they use the bounds.
  for (const char *other : {"Boolean", "Char", "CodeUnit", "String", "", "int", "Decimal"}) {
    const NumericTypeInfo info = numericTypeInfo(other);
    EXPECT_FALSE(info.isNumeric || info.isInteger || info.isFloat) << other;
    EXPECT_EQ(info.minimum, 0) << other;
    EXPECT_EQ(info.maximum, 0) << other;
    EXPECT_EQ(info.bits, 0) << other;
  }
}

TEST(KnownTypes, PackageOfQualifiedName) {
  struct Case {
    std::string name;
    std::string package;
  };
  // Type arguments have to go before the last dot is sought: in a.b.C<d.E>[] the dot inside the
  // brackets would otherwise split the name at the wrong place. A $ does not end a package, so
  // p.Outer$Inner gives p.
  const Case cases[] = {{"a.b.C<d.E>[]", "a.b"}, {"C", ""},         {"", ""},
                        {"zolv.Int[][]", "zolv"}, {"List<a.B>", ""}, {"p.Outer$Inner", "p"}};
  for (const Case &c : cases) EXPECT_EQ(packageOfQualifiedName(c.name), c.package) << c.name;
}

TEST(KnownTypes, UniqueKnownTypeForSimpleName) {
  struct Case {
    std::unordered_set<std::string> known;
    std::string simple;
    std::string expected;
  };
  // A known name matches when it ends in the simple name with a dot, underscore or $ directly
  // before it and some text before that; a.bWidget therefore fails. Two matches give no answer,
  // since picking one would depend on the iteration order of an unordered set.
  const Case cases[] = {
      {{"a.b.Widget"}, "Widget", "a.b.Widget"},
      {{"a.b.Widget", "c.Widget"}, "Widget", ""},                // ambiguous
      {{"a.b.Widget", "c.Widget", "Widget"}, "Widget", "Widget"},  // an exact entry wins
      {{"Outer$Widget"}, "Widget", "Outer$Widget"},
      {{"file_Widget"}, "Widget", "file_Widget"},
      {{".Widget", "_Widget", "$Widget"}, "Widget", ""},         // nothing before the separator
      {{"a.bWidget", "a.Widgets"}, "Widget", ""},
      {{"a.Widget"}, "", ""},
      {{}, "Widget", ""},
  };
  for (const Case &c : cases) EXPECT_EQ(uniqueKnownTypeForSimpleName(c.known, c.simple), c.expected) << c.simple;
  // Works over the transparent set type too.
  TypeNameSet known = {"app.Node", "Int"};
  EXPECT_EQ(uniqueKnownTypeForSimpleName(known, "Node"), "app.Node");
  EXPECT_EQ(uniqueKnownTypeForSimpleName(known, "Int"), "Int");
}

}  // namespace
}  // namespace zolv::compiler
