// Constant folding before IR generation and the compile-time maths calls:
// literal operator expressions against Python's arithmetic (ctypes widths,
// floor // and %, '%.17g', struct's single precision), the maths functions
// bit for bit against Python's math (the same C library), gcd and fact, the
// refusals and their positions, and the domain errors of constant maths calls.
#include "compiler/codegen/expressions/ConstantFolding.h"
#include "compiler/codegen/expressions/MathConstantCalls.h"
#include "compiler/codegen/expressions/NumericLiteralText.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/NodeUtilities.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/base/CompilerException.h"
#include "compiler/context/Context.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace zolv::compiler {
namespace {

// Checks that constant expressions fold to the exact text, type and position expected, and that
// what cannot be folded is left alone or refused with the right error. The expected values come
// partly from tables in FoldingOracle.inc and partly from rows written in the tests. Small helpers
// turn literal texts into tokens and nodes; the tests then call foldConstants on operator and call
// nodes, or evaluateConstantMathCall and predictMathDomainError on maths calls. Row texts must
// follow the helpers' conventions, since the spelling of an operand decides its token kind.
struct OperatorFoldRow {
  const char *left;
  const char *op;
  const char *right;
  const char *expected;  // empty: not folded
};

// The same include file feeds three tables. The macro defined just before each include selects the
// rows for that table, and it is undefined right after so that the next include does not pull them
// in again.
const OperatorFoldRow operatorFoldRows[] = {
#define ZOLV_OPERATOR_FOLD_ROWS
#include "FoldingOracle.inc"
#undef ZOLV_OPERATOR_FOLD_ROWS
};

// The expected result is kept as the 64 bits of a double, not as decimal text, so no rounding on
// reading the table can hide a difference in the last bit.
struct MathFoldRow {
  const char *function;
  const char *argument;
  std::uint64_t bits;
};

const MathFoldRow mathFoldRows[] = {
#define ZOLV_MATH_FOLD_ROWS
#include "FoldingOracle.inc"
#undef ZOLV_MATH_FOLD_ROWS
};

// Covers calls of one and of two arguments; the empty second text marks the former and must never
// reach leaf as an operand.
struct IntegerCallRow {
  const char *function;
  const char *first;
  const char *second;  // empty: one argument
  std::int64_t expected;
};

const IntegerCallRow integerCallRows[] = {
#define ZOLV_GCD_FACT_ROWS
#include "FoldingOracle.inc"
#undef ZOLV_GCD_FACT_ROWS
};

// The order of the tests matters. "true" and "false" contain an "e" and would pass for floats if
// the keywords were not taken first, and a quoted string may hold a dot or an "e" as well.
// Suffixes such as "12L" and "12u" stay integers, while a final "f" makes a float. The text must
// not be empty, because front and back are read unchecked.
TokenTypes literalKind(const std::string &text) {
  if (text == "true" || text == "false" || text == "null") return TokenTypes::KEYWORD;
  if (text.front() == '"') return TokenTypes::STRING;
  if (text.find_first_of(".eE") != std::string::npos || text.back() == 'f') return TokenTypes::FLOAT_VALUE;
  return TokenTypes::INT_VALUE;
}

// A text that starts with a lower-case letter and is no keyword becomes an identifier, so "x"
// stands for an unknown operand. Other texts go by literalKind, and a sign belongs to the literal:
// "-1" is one integer token, not a negation. A name such as "Math" or "_tmp" therefore gets the
// integer kind.
std::shared_ptr<ExpressionNode> leaf(const std::string &text) {
  const TokenTypes kind = text.front() >= 'a' && text.front() <= 'z' && literalKind(text) != TokenTypes::KEYWORD
                              ? TokenTypes::IDENTIFIER
                              : literalKind(text);
  return makeValueNode(nullptr, makeToken(nullptr, kind, text, 1, 1));
}

std::shared_ptr<OperatorExpressionNode> binary(const std::string &left, const std::string &op, const std::string &right) {
  auto node = std::make_shared<OperatorExpressionNode>(nullptr, makeToken(nullptr, TokenTypes::OPERATOR, op, 7, 3));
  node->addChild(leaf(left));
  node->addChild(leaf(right));
  return node;
}

// The callee keeps its dotted name in a single token that is flagged as a call. The node starts
// without a Context; a test that needs one sets it afterwards.
std::shared_ptr<CallableExpressionNode> mathCall(const std::string &callee, std::initializer_list<std::string> arguments) {
  auto token = makeToken(nullptr, TokenTypes::IDENTIFIER, callee, 5, 2);
  token->isCall = true;
  auto call = std::make_shared<CallableExpressionNode>(nullptr, token);
  for (const std::string &argument : arguments) call->addChild(leaf(argument));
  return call;
}

// The literal a fold produced: its text, "" for no fold.
std::string foldedText(const std::shared_ptr<AbstractNode> &folded) {
  // No fold and an empty expected column are the same text, so a table row can state "not folded"
  // without a separate flag.
  if (!folded) return "";
  const auto *literal = dynamic_cast<const ValueExpressionNode *>(folded.get());
  EXPECT_NE(literal, nullptr);
  EXPECT_TRUE(literal->isLiteral);
  return literal->token->text;
}

// foldConstants returns the replacement node, or null when nothing folds, so the position and kind
// checks are made just for rows that produced a literal.
TEST(ConstantFolding, LiteralOperatorsFoldAsPythonComputes) {
  for (const OperatorFoldRow &row : operatorFoldRows) {
    SCOPED_TRACE(std::string(row.left) + " " + row.op + " " + row.right);
    auto node = binary(row.left, row.op, row.right);
    const std::shared_ptr<AbstractNode> folded = node->foldConstants();
    EXPECT_EQ(foldedText(folded), row.expected);
    if (folded) {
      // The literal stands at the operator's position and reads back as its kind.
      EXPECT_EQ(folded->token->line, 3);
      EXPECT_EQ(folded->token->column, 7);
      const std::string text = folded->token->text;
      // The expected kind is read off the folded text itself. Booleans come first for the same
      // reason as in literalKind: their "e" would otherwise make them floats.
      const TokenTypes expectedKind = text == "true" || text == "false" ? TokenTypes::KEYWORD
                                      : text.find_first_of(".eE") != std::string::npos ? TokenTypes::FLOAT_VALUE
                                                                                       : TokenTypes::INT_VALUE;
      EXPECT_EQ(folded->token->type, expectedKind);
    }
  }
}

TEST(ConstantFolding, BooleanLiteralsAndNestedOperandsFold) {
  struct Row {
    const char *left;
    const char *op;
    const char *right;
    const char *expected;
  };
  // The last three rows are left alone without an error: an unknown operand, an integer under
  // "and", and two strings. That differs from "true + 1", which the next test expects to be
  // refused.
  const Row rows[] = {
      {"true", "and", "false", "false"}, {"false", "or", "true", "true"}, {"true", "==", "false", "false"},
      {"true", "!=", "false", "true"},   {"x", "+", "1", ""},             {"1", "and", "true", ""},
      {"\"a\"", "+", "\"b\"", ""},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(std::string(row.left) + " " + row.op + " " + row.right);
    EXPECT_EQ(foldedText(binary(row.left, row.op, row.right)->foldConstants()), row.expected);
  }
  // not over a Boolean literal; not over an integer stays.
  auto negation = std::make_shared<OperatorExpressionNode>(nullptr, makeToken(nullptr, TokenTypes::OPERATOR, "not", 1, 1));
  // A unary operator is a node with one child.
  negation->addChild(leaf("true"));
  EXPECT_EQ(foldedText(negation->foldConstants()), "false");
  auto notInteger = std::make_shared<OperatorExpressionNode>(nullptr, makeToken(nullptr, TokenTypes::OPERATOR, "not", 1, 1));
  notInteger->addChild(leaf("1"));
  EXPECT_EQ(notInteger->foldConstants(), nullptr);
  // (3 - 10) // 2: the inner difference folds to -7 first, then floors to -4.
  auto outer = std::make_shared<OperatorExpressionNode>(nullptr, makeToken(nullptr, TokenTypes::OPERATOR, "//", 1, 1));
  outer->addChild(binary("3", "-", "10"));
  outer->addChild(leaf("2"));
  EXPECT_EQ(foldedText(outer->foldConstants()), "-4");
  // 3j + 1 stays for the complex lowering.
  auto imaginary = binary("1", "+", "1");
  // The token carries the integer kind, so nothing but the "j" in its text marks the value as
  // imaginary. Folding it as a plain 3 would lose that.
  imaginary->children[0] = makeValueNode(nullptr, makeToken(nullptr, TokenTypes::INT_VALUE, "3j", 1, 1));
  EXPECT_EQ(imaginary->foldConstants(), nullptr);
}

// A refusal is thrown as a CompilerException, whereas "cannot fold" is a null result; the rows
// keep the two apart.
TEST(ConstantFolding, RefusalsCarryKindTypeNameAndPosition) {
  struct Row {
    const char *left;
    const char *op;
    const char *right;
    const char *message;  // empty: no error
    std::int32_t kind;
  };
  // A zero divisor is refused even when the left side is the unknown x, so the check does not wait
  // for two constants. It depends on operator and type: "%" by 0.0 and "/" by -0.0 are errors, but
  // "//" by 0.0 is not.
  const Row rows[] = {
      {"1", "/", "0", "Division by zero constant", CompilerException::SyntaxErrorKind},
      {"x", "//", "0", "Division by zero constant", CompilerException::SyntaxErrorKind},
      {"x", "%", "0.0", "Division by zero constant", CompilerException::SyntaxErrorKind},
      {"x", "/", "-0.0", "Division by zero constant", CompilerException::SyntaxErrorKind},
      {"x", "//", "0.0", "", 0},
      {"x", "/", "0.5", "", 0},
      {"null", "==", "null", "operator not supported for these constant operands", CompilerException::TypeErrorKind},
      {"true", "+", "1", "operator not supported for these constant operands", CompilerException::TypeErrorKind},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(std::string(row.left) + " " + row.op + " " + row.right);
    auto node = binary(row.left, row.op, row.right);
    // Rows without a message assert just that nothing is thrown; whether the expression folds is
    // not looked at here.
    if (row.message[0] == '\0') {
      EXPECT_NO_THROW((void)node->foldConstants());
      continue;
    }
    try {
      (void)node->foldConstants();
      // Reached when foldConstants returns normally, which is itself the failure for a row that
      // expects an error.
      ADD_FAILURE() << "no error";
    } catch (const CompilerException &error) {
      EXPECT_EQ(error.message(), row.message);
      EXPECT_EQ(error.kind(), row.kind);
      EXPECT_EQ(error.line(), 3);
      EXPECT_EQ(error.column(), 7);
      if (std::string(row.message) == "Division by zero constant") {
        EXPECT_EQ(error.errorTypeName(), "ZeroDivisionSyntaxError");
      }
    }
  }
}

// Seventeen significant digits are printed, enough to read the same double back. That is why 1e300
// shows its trailing 1, and why 3.0 loses its point and becomes "3". The sign of a NaN is kept.
TEST(ConstantFolding, FoldedDoubleTexts) {
  EXPECT_EQ(formatFoldedDouble(0.1 + 0.2), "0.30000000000000004");
  EXPECT_EQ(formatFoldedDouble(3.0), "3");
  EXPECT_EQ(formatFoldedDouble(std::nan("")), "nan");
  EXPECT_EQ(formatFoldedDouble(-std::nan("")), "-nan");
  EXPECT_EQ(formatFoldedDouble(-HUGE_VAL), "-inf");
  EXPECT_EQ(formatFoldedDouble(1e300), "1.0000000000000001e+300");
  // integerConstantAsDouble reads the value at the type's width.
  EXPECT_EQ(integerConstantAsDouble(-1, "Byte"), 255.0);
  // The same -1 gives 255 for Byte, which is 2^8 - 1, but stays -1 for the signed type of equal
  // width.
  EXPECT_EQ(integerConstantAsDouble(-1, "SByte"), -1.0);
  EXPECT_EQ(integerConstantAsDouble(-1, "UInt"), 4294967295.0);
  // 2^64 - 1 has no exact double, so both sides round to 2^64.
  EXPECT_EQ(integerConstantAsDouble(-1, "ULong"), 18446744073709551615.0);
  // An unordered comparison holds only for "!=".
  for (const char *op : {"==", "<", "<=", ">", ">="}) EXPECT_FALSE(comparisonHolds(2, op)) << op;
  // The 2 stands for the unordered outcome, as when one side is NaN.
  EXPECT_TRUE(comparisonHolds(2, "!="));
  EXPECT_EQ(gcdUnsigned(12, 18), 6u);
  // Zero is neutral: gcd(7, 0) is 7. With both operands zero the result is 0, so a caller must not
  // divide by it unchecked.
  EXPECT_EQ(gcdUnsigned(7, 0), 7u);
  EXPECT_EQ(gcdUnsigned(0, 0), 0u);
}

TEST(ConstantFolding, GcdLiteralsFoldInTheirType) {
  // An initializer_list does not own its strings. They live as long as the rows array because each
  // row is initialised in place with braces; a copy of a row kept beyond the array would refer to
  // dead strings.
  struct Row {
    std::initializer_list<std::string> arguments;
    const char *expected;
  };
  // The operands must share one type, so "12" with "18L" stays unfolded, and the suffix returns in
  // the result. Signs are dropped and more than two arguments are allowed: -12 and 18 give 6, and
  // 6 with 30 gives 6. For -2147483648 and 0 the result would be 2147483648, one above the largest
  // Int, while 4294967295u still fits its unsigned type.
  const Row rows[] = {
      {{"12", "18"}, "6"},     {{"12L", "18L"}, "6L"}, {{"0", "0"}, "0"},  {{"12", "18L"}, ""},
      {{"-12", "18", "30"}, "6"}, {{"12u", "18u"}, "6u"}, {{}, ""},       {{"1.5", "3"}, ""},
      // A gcd that wraps to the smallest value is left to the lowering,
      // which folds it at the type's width.
      {{"-2147483648", "0"}, ""}, {{"-9223372036854775808L", "0L"}, ""}, {{"-2147483648", "1073741824"}, "1073741824"},
      {{"4294967295u", "0u"}, "4294967295u"},
  };
  for (const Row &row : rows) {
    auto call = mathCall("Math.gcd", row.arguments);
    // Without a Context a call folds nothing.
    EXPECT_EQ(call->foldConstants(), nullptr);
    // Set on the same node that was just tried, so the Context is the sole difference between the
    // two calls.
    call->context = std::make_shared<Context>(nullptr);
    EXPECT_EQ(foldedText(call->foldConstants()), row.expected);
  }
}

TEST(MathConstantCalls, FunctionsFoldBitForBitAsPythonMath) {
  for (const MathFoldRow &row : mathFoldRows) {
    SCOPED_TRACE(std::string(row.function) + "(" + row.argument + ")");
    // Unlike foldConstants on a call, this evaluation needs no Context.
    const ConstantMathCall result = evaluateConstantMathCall(*mathCall(std::string("Math.") + row.function, {row.argument}));
    ASSERT_EQ(result.outcome, ConstantMathCall::Outcome::Value);
    // Every one-argument function folds to a Double, sqrt of an integer too.
    EXPECT_EQ(result.value.type, "double");
    double expected = 0.0;
    // Copying the bytes rebuilds the double exactly; a cast would convert the integer's value
    // instead.
    std::memcpy(&expected, &row.bits, sizeof expected);
    EXPECT_EQ(result.value.value, doubleToIRConstantText(expected));
  }
  // The fully qualified callee is recognised too, and two integer arguments still give a floating
  // result, 1024.0.
  const ConstantMathCall power = evaluateConstantMathCall(*mathCall("zolv.math.Math.pow", {"2", "10"}));
  EXPECT_EQ(power.value.value, doubleToIRConstantText(1024.0));
}

TEST(MathConstantCalls, GcdAndFactWrapAsPythonComputes) {
  for (const IntegerCallRow &row : integerCallRows) {
    SCOPED_TRACE(std::string(row.function) + "(" + row.first + ", " + row.second + ")");
    // The one-argument form must be chosen before leaf sees the second text, since leaf reads the
    // first character and an empty text has none.
    auto call = row.second[0] == '\0' ? mathCall(std::string("Math.") + row.function, {row.first})
                                      : mathCall(std::string("Math.") + row.function, {row.first, row.second});
    const ConstantMathCall result = evaluateConstantMathCall(*call);
    ASSERT_EQ(result.outcome, ConstantMathCall::Outcome::Value);
    // Both functions yield a 64-bit integer, in contrast to the double of the other maths
    // functions.
    EXPECT_EQ(result.value.type, "i64");
    EXPECT_EQ(result.value.value, std::to_string(row.expected));
  }
}

// Each row is put to two functions that must agree: evaluateConstantMathCall tells value, domain
// error and unknown apart, while predictMathDomainError answers true for the domain error alone.
TEST(MathConstantCalls, DomainErrorsAreKnownAtCompileTime) {
  struct Row {
    const char *callee;
    std::initializer_list<std::string> arguments;
    const char *message;  // empty: a value; "?": nothing known
  };
  // The bounds follow the messages: atanh excludes both -1 and 1, acos includes -1. -0.0 equals
  // zero and so fails "> 0" for log, whereas 1e-300 passes. A wrong kind or number of arguments,
  // as in fact(2.5) or sqrt(4, 2), is unknown and not a domain error, and so is a callee of
  // another class.
  const Row rows[] = {
      {"Math.sqrt", {"-1"}, "sqrt expects a value >= 0"},
      {"Math.sqrt", {"0"}, ""},
      {"zolv.math.Math.log", {"0.0"}, "log expects a value > 0"},
      {"Math.log", {"-0.0"}, "log expects a value > 0"},
      {"Math.log", {"1e-300"}, ""},
      {"Math.atanh", {"1"}, "atanh expects a value in (-1, 1)"},
      {"Math.atanh", {"-1"}, "atanh expects a value in (-1, 1)"},
      {"Math.atanh", {"0.5"}, ""},
      {"Math.asin", {"1.0000001"}, "asin expects a value in [-1, 1]"},
      {"Math.acos", {"-1"}, ""},
      {"Math.acosh", {"0.5"}, "acosh expects a value >= 1"},
      {"Math.fact", {"-3"}, "fact expects a value >= 0"},
      {"Math.fact", {"2.5"}, "?"},
      {"Math.fact", {"3"}, ""},
      {"Math.sqrt", {"x"}, "?"},
      {"Math.pow", {"2", "-1"}, ""},
      {"Math.sqrt", {"4", "2"}, "?"},
      {"MyMath.sqrt", {"-1"}, "?"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.callee);
    auto call = mathCall(row.callee, row.arguments);
    const ConstantMathCall result = evaluateConstantMathCall(*call);
    // A marker value, so that the rows with a plain value can show that the output is not written
    // when nothing is predicted.
    std::string errorType = "unchanged";
    const bool predicted = predictMathDomainError(call, errorType);
    // The "?" must be tested before the last branch, which would otherwise take it for an expected
    // error message.
    if (std::string(row.message) == "?") {
      EXPECT_EQ(result.outcome, ConstantMathCall::Outcome::Unknown);
      EXPECT_FALSE(predicted);
    } else if (row.message[0] == '\0') {
      EXPECT_EQ(result.outcome, ConstantMathCall::Outcome::Value);
      EXPECT_FALSE(predicted);
      EXPECT_EQ(errorType, "unchanged");
    } else {
      EXPECT_EQ(result.outcome, ConstantMathCall::Outcome::DomainError);
      EXPECT_EQ(result.message, row.message);
      EXPECT_TRUE(predicted);
      EXPECT_EQ(errorType, "ValueException");
    }
  }
}

TEST(NodeUtilities, BooleanLiteralsAndTypeLookingNames) {
  // Starts as false, so the check after the first call proves that the literal's value was written
  // through the reference.
  bool value = false;
  EXPECT_TRUE(booleanLiteralValue(leaf("true"), value));
  EXPECT_TRUE(value);
  EXPECT_FALSE(booleanLiteralValue(leaf("null"), value));
  // The text is "true" but the token is a string, so the token kind counts and not just the
  // spelling.
  EXPECT_FALSE(booleanLiteralValue(makeValueNode(nullptr, makeToken(nullptr, TokenTypes::STRING, "true", 1, 1)), value));
  // The last part of a dotted name decides: "zolv.math.Complex" ends in a capitalised part and
  // "zolv.io" does not. A leading underscore does not make a type name either.
  for (const char *name : {"Math", "zolv.math.Complex", "Point"}) EXPECT_TRUE(tokenNamesType(*leaf(name))) << name;
  for (const char *name : {"count", "_tmp", "zolv.io"}) EXPECT_FALSE(tokenNamesType(*leaf(name))) << name;
  auto literal = makeIntegerLiteralNode(*leaf("x"), "42");
  EXPECT_TRUE(literal->isLiteral);
  // The new node has the integer kind although the node passed in was an identifier, so the kind
  // is not taken over from it.
  EXPECT_EQ(literal->token->type, TokenTypes::INT_VALUE);
}

} // namespace
} // namespace zolv::compiler
