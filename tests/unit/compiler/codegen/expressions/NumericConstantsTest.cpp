// Numbers known at compile time: the IR text of double constants and the
// values of floating literals (against Python), the width-exact folding of
// integer operations (against ctypes), floating constants of the tree and
// the type-name vocabulary of numeric lowering.
#include "compiler/codegen/expressions/ConstantEvaluation.h"
#include "compiler/codegen/expressions/NumericLiteralText.h"
#include "compiler/codegen/expressions/NumericTypeNames.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/base/CompilerException.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace zolv::compiler {
namespace {

// Checks how numbers are read, folded and named at compile time. Rows generated from Python and
// ctypes give the expected text of doubles, floating literals and wrapped integer operations, and
// fromPythonHex turns their hexadecimal notation back into exact doubles. The helpers value and op
// build small expression trees without a parser, which the constant evaluation tests then query.
// The last two tests need no tree: they pin the results of the functions that work on type names,
// widths and ranges.
struct TextRow {
  const char *input;
  const char *expected;
};

const TextRow doubleRows[] = {
#define ZOLV_DOUBLE_ROWS
#include "ExpressionOracle.inc"
#undef ZOLV_DOUBLE_ROWS
};

const TextRow floatingLiteralRows[] = {
#define ZOLV_FLOATING_LITERAL_ROWS
#include "ExpressionOracle.inc"
#undef ZOLV_FLOATING_LITERAL_ROWS
};

// Operands are 64-bit patterns whatever the type is, and the type name decides at what width and
// sign they are read. When folds is false the text has no meaning and is not compared.
struct FoldRow {
  const char *op;
  std::uint64_t a;
  std::uint64_t b;
  const char *type;
  const char *text;
  bool folds;
};

const FoldRow foldRows[] = {
#define ZOLV_FOLD_ROWS
#include "ExpressionOracle.inc"
#undef ZOLV_FOLD_ROWS
};

// Python's float.hex() text (or repr of a special value) as a double.
double fromPythonHex(std::string_view text) {
  // The special names have to be handled first, since the steps below cut off a "0x" that these
  // texts do not have.
  if (text == "inf") return std::numeric_limits<double>::infinity();
  if (text == "-inf") return -std::numeric_limits<double>::infinity();
  if (text == "nan") return std::numeric_limits<double>::quiet_NaN();
  // The sign stands before the "0x", and from_chars accepts no such prefix, so both are removed
  // and the sign is applied at the end: -0x1.8p+1 is read as 1.8p+1, which is 3.0, and returned as
  // -3.0. Negating the value also keeps the sign of a negative zero.
  const bool negative = text.front() == '-';
  if (negative) text.remove_prefix(1);
  text.remove_prefix(2);  // "0x"
  double value = 0.0;
  std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::hex);
  return negative ? -value : value;
}

TokenPtr tokenOf(TokenTypes kind, std::string text) { return makeToken(nullptr, kind, std::move(text), 1, 1); }

std::shared_ptr<ValueExpressionNode> value(TokenTypes kind, std::string text) {
  return makeValueNode(nullptr, tokenOf(kind, std::move(text)));
}

std::shared_ptr<OperatorExpressionNode> op(std::string text, std::vector<std::shared_ptr<ExpressionNode>> operands) {
  auto node = std::make_shared<OperatorExpressionNode>(nullptr, tokenOf(TokenTypes::OPERATOR, std::move(text)));
  // Operands are added in the order of the list, which matters for division and power: the first
  // is the left side.
  for (auto &operand : operands) node->addChild(std::move(operand));
  return node;
}

TEST(NumericConstants, DoubleConstantsAsPythonWritesThem) {
  for (const TextRow &row : doubleRows) {
    EXPECT_EQ(doubleToIRConstantText(fromPythonHex(row.input)), row.expected) << row.input;
  }
  // Every NaN is the one quiet word, whatever its sign and payload.
  EXPECT_EQ(doubleToIRConstantText(-std::numeric_limits<double>::quiet_NaN()), "0x7FF8000000000000");
  EXPECT_EQ(doubleToIRConstantText(std::numeric_limits<double>::signaling_NaN()), "0x7FF8000000000000");
}

TEST(NumericConstants, FloatingLiteralTextsAsPythonReadsThem) {
  for (const TextRow &row : floatingLiteralRows) {
    // Comparing the IR texts instead of the doubles also works for NaN, which is not equal to
    // itself. It relies on the conversion checked by the test above.
    EXPECT_EQ(doubleToIRConstantText(floatingLiteralTextValue(row.input)), row.expected) << row.input;
  }
  try {
    (void)floatingLiteralTextValue("1e400");
    // Records the failure without leaving the test, so the malformed text and the suffix checks
    // below still run.
    ADD_FAILURE() << "1e400 converted";
  } catch (const std::out_of_range &error) {
    EXPECT_STREQ(error.what(), "stod argument out of range");
  }
  try {
    (void)floatingLiteralTextValue("x1");
    ADD_FAILURE() << "x1 converted";
  } catch (const std::invalid_argument &error) {
    EXPECT_STREQ(error.what(), "invalid stod argument");
  }
  // A float suffix before the j is dropped, but the f at the end of inf is part of the word and
  // must stay.
  EXPECT_EQ(normalizeFloatingLiteralText("2.5fj"), "2.5j");
  EXPECT_EQ(normalizeFloatingLiteralText("inf"), "inf");
}

TEST(NumericConstants, ImaginaryLiteralValues) {
  struct Case {
    const char *text;
    double value;
  };
  // The value is the number in front of the j, so suffixes and hexadecimal notation count as in a
  // plain literal: 0x10j is 16. The last row is the largest 64-bit unsigned number, which a double
  // cannot hold exactly; both sides round to two to the power of 64.
  const Case cases[] = {{"2j", 2.0}, {"2.5j", 2.5}, {"2.5fj", 2.5}, {"1e3j", 1000.0}, {"0x10j", 16.0},
                        {"18446744073709551615ulj", 18446744073709551615.0}};
  // The token is an INT_VALUE even for texts with a fraction or an exponent, so the text and not
  // the kind must decide how the number is read.
  for (const Case &c : cases) EXPECT_EQ(imaginaryLiteralValue(tokenOf(TokenTypes::INT_VALUE, c.text), c.text), c.value) << c.text;
  try {
    (void)imaginaryLiteralValue(tokenOf(TokenTypes::INT_VALUE, "j"), "j");
    ADD_FAILURE();
  } catch (const CompilerException &error) {
    EXPECT_EQ(error.message(), "Invalid imaginary literal");
  }
}

TEST(NumericConstants, IntegerFoldingWrapsAsCtypesDoes) {
  for (const FoldRow &row : foldRows) {
    std::string text;
    const bool folded = foldIntegerConstantOperation(row.op, row.a, row.b, row.type, text);
    EXPECT_EQ(folded, row.folds) << row.op << " " << row.a << " " << row.b << " " << row.type;
    // The text is compared only if folding was expected and took place; a wrong decision has
    // already been reported by the check above.
    if (folded && row.folds) {
      EXPECT_EQ(text, row.text) << row.op << " " << row.a << " " << row.b << " " << row.type;
    }
  }
  std::string text;
  // Folding covers integer types only. The operator / is refused even for 4 and 2, where the
  // quotient is whole, because / gives a floating result, as 1 / 2 does in the next test.
  EXPECT_FALSE(foldIntegerConstantOperation("+", 1, 1, "Double", text));
  EXPECT_FALSE(foldIntegerConstantOperation("/", 4, 2, "Int", text));
  // Byte has 8 bits, so 200 + 100 = 300 wraps to 300 - 256 = 44. The qualified type name is
  // accepted too.
  ASSERT_TRUE(foldIntegerConstantOperation("+", 200, 100, "zolv.Byte", text));
  EXPECT_EQ(text, "44");
}

TEST(NumericConstants, FloatingConstantsOfTheTree) {
  const double pi = std::acos(-1.0);
  struct Case {
    std::shared_ptr<ExpressionNode> node;
    bool constant;
    double value;
  };
  // A named constant is found both as one dotted identifier and as a "." operator over two names.
  // Integer operands of / divide as floating numbers, so 1 / 2 is 0.5. A zero divisor of either
  // sign makes the expression no constant, leaving the division to run time, and // is not treated
  // as floating. The suffix in inff and the underscore in 1_000.5 do not get in the way.
  const Case cases[] = {
      {value(TokenTypes::IDENTIFIER, "Math.TAU"), true, pi + pi},
      {value(TokenTypes::IDENTIFIER, "zolv.math.Math.E"), true, std::exp(1.0)},
      {op(".", {value(TokenTypes::IDENTIFIER, "Math"), value(TokenTypes::IDENTIFIER, "TAU")}), true, pi + pi},
      {op("/", {value(TokenTypes::INT_VALUE, "1"), value(TokenTypes::INT_VALUE, "2")}), true, 0.5},
      {op("/", {value(TokenTypes::FLOAT_VALUE, "1.0"), value(TokenTypes::FLOAT_VALUE, "0.0")}), false, 0.0},
      {op("/", {value(TokenTypes::FLOAT_VALUE, "1.0"), value(TokenTypes::FLOAT_VALUE, "-0.0")}), false, 0.0},
      {op("**", {value(TokenTypes::INT_VALUE, "2"), value(TokenTypes::FLOAT_VALUE, "0.5")}), true, std::sqrt(2.0)},
      {op("u-", {value(TokenTypes::FLOAT_VALUE, "inff")}), true, -std::numeric_limits<double>::infinity()},
      {value(TokenTypes::FLOAT_VALUE, "1_000.5"), true, 1000.5},
      {op("//", {value(TokenTypes::INT_VALUE, "7"), value(TokenTypes::INT_VALUE, "2")}), false, 0.0},
      {value(TokenTypes::IDENTIFIER, "x"), false, 0.0},
  };
  for (const Case &c : cases) {
    double result = 0.0;
    EXPECT_EQ(tryGetFloatingConstant(c.node.get(), result), c.constant) << c.node->text;
    if (c.constant) {
      // This comparison allows a few units in the last place, for values such as the square root
      // that may be computed in another way, and it still accepts equal infinities.
      EXPECT_DOUBLE_EQ(result, c.value) << c.node->text;
    }
  }
  // 1 / 2 is no integer constant.
  std::int64_t integer = 0;
  EXPECT_FALSE(tryGetIntegerConstant(op("/", {value(TokenTypes::INT_VALUE, "1"), value(TokenTypes::INT_VALUE, "2")}).get(), integer));
}

TEST(NumericConstants, SpecialLiteralsAndTheVariableOfAnExpression) {
  struct Special {
    std::shared_ptr<ExpressionNode> node;
    int kind;
    bool isFloat;
  };
  // Kind 1 is NaN, 2 is positive infinity, 3 is negative infinity and 0 is none of them. A minus
  // is recognised before infinity but not before NaN, and isFloat is true when the literal carries
  // the f suffix.
  const Special specials[] = {
      {value(TokenTypes::FLOAT_VALUE, "nan"), 1, false},
      {value(TokenTypes::FLOAT_VALUE, "inff"), 2, true},
      {op("u-", {value(TokenTypes::FLOAT_VALUE, "inff")}), 3, true},
      {op("u-", {value(TokenTypes::FLOAT_VALUE, "nan")}), 0, false},
      {value(TokenTypes::FLOAT_VALUE, "1.0"), 0, false},
  };
  for (const Special &s : specials) {
    const FloatSpecial special = floatSpecialLiteral(s.node.get());
    EXPECT_EQ(special.kind, s.kind) << s.node->text;
    EXPECT_EQ(special.isFloat, s.isFloat) << s.node->text;
  }
  const auto call = std::make_shared<CallableExpressionNode>(nullptr, tokenOf(TokenTypes::IDENTIFIER, "x"));
  struct Named {
    std::shared_ptr<ExpressionNode> node;
    const char *name;
  };
  // A unary ++ or minus passes on the name of its operand, and a call node gives its own text.
  // Binary + and not have no single variable; for them the name must also stay empty, as the
  // second check demands.
  const Named named[] = {
      {op("++", {value(TokenTypes::IDENTIFIER, "x")}), "x"},
      {op("u-", {value(TokenTypes::IDENTIFIER, "x")}), "x"},
      {call, "x"},
      {op("+", {value(TokenTypes::IDENTIFIER, "a"), value(TokenTypes::IDENTIFIER, "b")}), ""},
      {op("not", {value(TokenTypes::IDENTIFIER, "x")}), ""},
  };
  for (const Named &n : named) {
    std::string name;
    EXPECT_EQ(variableNameOfExpression(n.node.get(), name), *n.name != '\0') << n.node->text;
    EXPECT_EQ(name, n.name);
  }
  std::string name;
  // A dotted name is refused: plain means a single segment.
  EXPECT_FALSE(plainIdentifierName(value(TokenTypes::IDENTIFIER, "a.b").get(), name));
  // A literal passes if it converts to Float without loss, as 1000.25 does, or if it has the f
  // suffix, as in 0.1f. The plain 0.1 has no exact binary form, and 1e39 is above the largest
  // Float. For 1e400, which does not even fit a double, the answer is false and not the
  // out_of_range exception seen earlier.
  EXPECT_TRUE(isExactFloatLiteral(value(TokenTypes::FLOAT_VALUE, "1_000.25").get()));
  EXPECT_TRUE(isExactFloatLiteral(value(TokenTypes::FLOAT_VALUE, "0.1f").get()));
  EXPECT_FALSE(isExactFloatLiteral(value(TokenTypes::FLOAT_VALUE, "0.1").get()));
  EXPECT_FALSE(isExactFloatLiteral(value(TokenTypes::FLOAT_VALUE, "1e39").get()));
  EXPECT_FALSE(isExactFloatLiteral(value(TokenTypes::FLOAT_VALUE, "1e400").get()));
}

TEST(NumericTypeNames, PromotionAndBitwiseResults) {
  // The common column is the result of isNumericTypeName, which takes two names and returns a type
  // name, or an empty text when it finds none; it is not a yes or no.
  struct Case {
    const char *left;
    const char *right;
    const char *promoted;
    const char *common;
  };
  // Promotion accepts more pairs than the common type does: Byte with Int promotes to Int but has
  // no common type, while Byte with UShort has both. Char promotes with Int, yet not with
  // CodeUnit. A qualified operand comes back unqualified, as zolv.ULong does.
  const Case cases[] = {
      {"Int", "Float", "Float", "Float"},  {"UInt", "Long", "Long", ""},     {"UInt", "Int", "UInt", ""},
      {"Byte", "UShort", "UShort", "UShort"}, {"Int", "Double", "Double", "Double"}, {"Byte", "Int", "Int", ""},
      {"Char", "Int", "Int", ""},          {"Char", "CodeUnit", "", ""},     {"zolv.ULong", "Long", "ULong", ""},
      {"String", "Boolean", "", ""},       {"SByte", "Short", "Short", "Short"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(numericPromotionType(c.left, c.right), c.promoted) << c.left << " " << c.right;
    EXPECT_EQ(isNumericTypeName(c.left, c.right), c.common) << c.left << " " << c.right;
  }
  struct Bitwise {
    const char *left;
    const char *right;
    bool isShift;
    const char *result;
  };
  // A shift keeps the type of its left operand, so Byte shifted by Long stays Byte. The other
  // operators do not simply follow promotion: Byte with Int gives UInt here, where
  // numericPromotionType gives Int.
  const Bitwise bitwise[] = {
      {"Int", "Long", false, "Long"},  {"Int", "UInt", false, "UInt"},  {"Byte", "Int", false, "UInt"},
      {"Byte", "Long", true, "Byte"},  {"Char", "Int", false, "Int"},   {"Char", "CodeUnit", false, ""},
      {"SByte", "Byte", false, "Byte"}, {"Short", "Short", false, "Short"},
  };
  for (const Bitwise &b : bitwise) {
    EXPECT_EQ(bitwiseResultType(b.left, b.right, b.isShift), b.result) << b.left << " " << b.right;
  }
}

TEST(NumericTypeNames, WidthsStorageAndNames) {
  // Qualified names are not treated alike by these functions. For zolv.Int this one returns 0 and
  // the next 32, and integerTypeRange further down has no result, so one cannot replace another
  // without checking the form of the name.
  EXPECT_EQ(integerTypeBitWidthForIr("zolv.Int"), 0);
  EXPECT_EQ(integerStorageBits("zolv.Int"), 32);
  EXPECT_TRUE(isUnsignedIntegerTypeName("zolv.UInt"));
  EXPECT_TRUE(isUnsignedIntegerTypeName("UInt<X>"));
  EXPECT_FALSE(isSignedIntegerTypeName("Byte"));
  EXPECT_EQ(primitiveStorageIrType("Int"), "i32");
  EXPECT_EQ(primitiveStorageIrType("zolv.Int"), "i8");
  EXPECT_EQ(primitiveStorageIrType("Boolean"), "i8");
  EXPECT_EQ(integerTypeKind("Char"), -1);
  EXPECT_EQ(integerTypeKind("ULong"), 7);
  EXPECT_EQ(applicationMemberType("pid"), "UInt");
  EXPECT_EQ(applicationMemberType("nope"), "Object");
  EXPECT_TRUE(isReflectionKindTypeName(""));
  EXPECT_TRUE(isReflectionKindTypeName("zolv.reflection.Method"));
  EXPECT_FALSE(isReflectionKindTypeName("Methods"));
  // The two conversions differ for an IR type they do not map: the first answers Unknown, the
  // second returns the IR type itself.
  EXPECT_EQ(irTypeToLanguageType("i32"), "Unknown");
  EXPECT_EQ(languageTypeNameForIRType("i32"), "i32");
  // The first argument ends at the first comma, and blanks around it and around the base do not
  // matter.
  EXPECT_EQ(firstGenericArgumentText("Map< String , List<Int, Long>>"), "String");
  EXPECT_EQ(firstGenericArgumentText("Int"), "");
  struct Argument {
    const char *type;
    const char *name;
  };
  // The argument is found in source form, where its package is dropped, and in mangled form after
  // __T_, where it ends at the next underscore: Foo_Bar therefore gives Foo.
  const Argument arguments[] = {{"List<zolv.Int>", "Int"},        {"ArrayList__T_UInt__x", "UInt"},
                                {"ArrayList__T_Long_extra", "Long"}, {"ArrayList__T_ULong", "ULong"},
                                {"ArrayList__T_Foo_Bar", "Foo"},    {"Plain", ""}};
  for (const Argument &a : arguments) EXPECT_EQ(genericPrimitiveArgumentName(a.type), a.name) << a.type;
  // Keeps the low bits and reads them as signed: 255 in 8 bits is 255 - 256 = -1, 127 still fits,
  // and 256 loses its ninth bit and becomes 0.
  EXPECT_EQ(wrapToSignedBits(255, 8), -1);
  EXPECT_EQ(wrapToSignedBits(127, 8), 127);
  EXPECT_EQ(wrapToSignedBits(256, 8), 0);
  // The full width is an edge case of its own, because shifting a 64-bit value by 64 is undefined
  // in C++, so a mask built that way would not work here.
  EXPECT_EQ(wrapToSignedBits(0x8000000000000000ULL, 64), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(primitiveByteSize("zolv.Char"), 4);
  EXPECT_EQ(primitiveByteSize("String"), std::nullopt);
  // An assertion, as the next line dereferences the optional result.
  ASSERT_TRUE(integerTypeRange("ULong"));
  // The upper bound given for ULong is the largest signed 64-bit value, so it must not be taken
  // for the type's full range.
  EXPECT_EQ(integerTypeRange("ULong")->maximum, std::numeric_limits<std::int64_t>::max());
  EXPECT_FALSE(integerTypeRange("zolv.Int"));
  EXPECT_TRUE(isCompositeTypeName("(Int) -> Int"));
  EXPECT_FALSE(isCompositeTypeName("zolv.collections.Array"));
}

} // namespace
} // namespace zolv::compiler
