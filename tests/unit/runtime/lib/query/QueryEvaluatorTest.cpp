// The QIR evaluator over records, rows, plans and groups built by hand: the
// operation tables (three-valued logic, comparisons, string functions, exact
// integral arithmetic with the range of the result type), aggregates over a
// group, the row and group natives, and EXISTS subqueries with their joins,
// offsets, distinct values and aggregates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/core/reflection/ReflectionNatives.h"
#include "runtime/core/services/NumericComparison.h"
#include "runtime/lib/collections/CollectionNatives.h"
#include "runtime/lib/query/EntityRelationshipNatives.h"
#include "runtime/lib/query/QueryEvaluator.h"
#include "runtime/lib/query/QueryRuntimeNatives.h"
#include "runtime/lib/query/QueryValues.h"
#include "tests/unit/runtime/lib/query/RelationshipFixture.h"
#include "tests/unit/runtime/core/RuntimeTestSupport.h"

namespace zolv::runtime::testing::qir_evaluation {
namespace {

namespace rq = zolv::runtime::query;

// Drives the query evaluator with hand-built expression trees and compares what comes back as
// text. Small factories box values and assemble records, rows, plans, joins and subquery
// descriptors as runtime objects with named fields; the tests evaluate these in a context of plan
// and row, or through the row and group natives. The result, or the pending error raised on the
// way, is turned into one string, so a table entry can expect either. The pending error is state
// shared by the whole flow: it has to be cleared before an evaluation and taken right after it, or
// one case would report the error of another. Since EXISTS answers just true or false, the
// subquery tests count result rows by moving the offset until the answer turns.
void *str(const char *value) { return newRuntimeString(std::string(value)); }
// The value travels as 64 raw bits and the type name decides how they are read: the numeric table
// passes -1 as ULong to get 18446744073709551615.
void *num(const char *type, std::int64_t value) { return Zolv_boxIntegerAs(value, type); }
void *dbl(double value) { return Zolv_boxDouble(value); }
void *yes() { return Zolv_boxBool(1); }
void *no() { return Zolv_boxBool(0); }

// An empty string means that no error was pending, and callers branch on that. Taking the error
// also clears it, so a second call in a row answers the empty string.
std::string takeError() {
  if (!hasPendingError()) return "";
  // The text is copied into a std::string before the clear below, so the result doesn't depend on
  // what the clear does to the stored message.
  std::string text = std::string(Zolv_lastErrorTypeName()) + ": " + Zolv_lastErrorMessage();
  clearPendingError();
  return text;
}

// The type is registered once, on the first call, by the initializer of the static; later calls
// return the same name. Objects built here therefore share one type and differ just in the fields
// set on them.
const std::string &plainType() {
  static const std::string type = [] {
    std::string name = uniqueName("QirObject");
    Reflection_registerType(name.c_str(), name.c_str(), 0, nullptr);
    return name;
  }();
  return type;
}

void *newObject() { return Zolv_allocObject(plainType().c_str()); }

// An empty initializer gives an empty list and not null. The factories below rely on this to say
// "no arguments", "no joins" or "no groups".
void *listOf(std::initializer_list<void *> values) {
  void *list = zolv_collections_ArrayList_literal0();
  for (void *value : values) zolv_collections_ArrayList_add(list, value);
  return list;
}

// Operations of a record and kinds of a join are stored as an object whose "value" field holds the
// number, not as a bare number, so both are built through this helper.
void *constant(std::int64_t code) {
  void *object = newObject();
  Zolv_setField_i64(object, "value", code);
  return object;
}

// The common shape of an expression node: operation, result type, name, operands and an optional
// payload. The payload carries the value of a literal or parameter and the descriptor of an
// EXISTS; for the other nodes it stays null.
void *record(std::int64_t code, const char *typeName, const char *name, std::initializer_list<void *> arguments = {},
             void *value = nullptr) {
  void *result = newObject();
  Zolv_setField_ptr(result, "operation", constant(code));
  // A null type name stays a null field and is not turned into an empty text. The two are tested
  // apart: ADD with a null type computes a Double, while a TUPLE with an empty type name is
  // refused.
  Zolv_setField_ptr(result, "typeName", typeName == nullptr ? nullptr : str(typeName));
  Zolv_setField_ptr(result, "name", name == nullptr ? nullptr : str(name));
  Zolv_setField_ptr(result, "arguments", listOf(arguments));
  Zolv_setField_ptr(result, "value", value);
  return result;
}

// Codes of the operations the tables use.
enum : std::int64_t {
  // Each number is written out because it has to equal the evaluator's own code, and the list has
  // gaps at 5, 14 and 15. Letting the compiler count on, for instance after TUPLE = 4, would give
  // NOT the value 5 and make its cases run another operation.
  ALIAS = 0, PROPERTY = 1, PARAMETER = 2, VALUE = 3, TUPLE = 4, NOT = 6, NEGATE = 7, BITWISE_NOT = 8, AND = 9,
  OR = 10, EQUAL = 11, NOT_EQUAL = 12, LESS = 13, GREATER_EQUAL = 16, ADD = 17, SUBTRACT = 18, MULTIPLY = 19,
  DIVIDE = 20, FLOOR_DIVIDE = 21, MODULO = 22, POWER = 23, IN = 24, IS = 25, LOWER = 26, UPPER = 27, TRIM = 28,
  LENGTH = 29, SLICE = 30, STARTS_WITH = 31, ENDS_WITH = 32, COALESCE = 33, NULL_IF = 34, ABS = 35, ROUND = 36,
  FLOOR = 37, CEILING = 38, COUNT = 39, SUM = 40, AVERAGE = 41, MINIMUM = 42, MAXIMUM = 43, EXISTS = 44,
  IS_NAN = 45, IS_POSITIVE_INFINITY = 46, IS_NEGATIVE_INFINITY = 47,
};

// With a null value this is the null literal, which still is a record of its own and not a missing
// operand. The value may also be a list, as the right side of IN needs.
void *lit(void *value, const char *type = "Object") { return record(VALUE, type, "", {}, value); }
// The type is the result type the query claims, not the type of the operands. The numeric table
// varies the two separately, for example Double operands under Long.
void *op(std::int64_t code, const char *type, std::initializer_list<void *> arguments) {
  return record(code, type, "", arguments);
}
void *alias(const char *name) { return record(ALIAS, "Object", name); }
// The dotted path goes whole into the name field, and the alias it starts from is the single
// operand. So "address.city" on "c" is one node, and splitting the path is the evaluator's work.
void *property(const char *aliasName, const char *path, const char *type = "Object") {
  return record(PROPERTY, type, path, {alias(aliasName)});
}

// A value as the tables write it: null, true/false, 'text', or the simple
// type name and the number.
std::string render(void *value) {
  if (value == nullptr) return "null";
  // Texts are handled first and put in quotes, so the text '1' can't be mistaken for a number or
  // the text 'null' for a null result.
  if (isRuntimeText(value)) return "'" + std::string(static_cast<const char *>(value)) + "'";
  const std::string type = rq::simpleValueTypeName(value);
  if (type == "Boolean") return Zolv_getField_i1(value, "_value") != 0 ? "true" : "false";
  NumericValue number;
  // The call both tests for a number and fills in the variable. A value that is no number falls
  // through to the bare type name at the end.
  if (numericValueOfObject(value, number)) {
    if (number.kind == NumericKind::FloatingPoint) {
      char text[64];
      // Seventeen significant digits tell any two different doubles apart, and %g drops trailing
      // zeros, so 4.5 prints as "4.5", 1024.0 as "1024" and NaN as "nan".
      std::snprintf(text, sizeof text, "%.17g", number.doubleValue);
      return type + " " + text;
    }
    // The bits are printed unsigned here and cast to signed below. The same 64 one-bits read as
    // 18446744073709551615 for ULong and as -1 for Long, so the kind has to be checked first.
    if (number.kind == NumericKind::UnsignedInteger) return type + " " + std::to_string(number.integerBits);
    return type + " " + std::to_string(static_cast<std::int64_t>(number.integerBits));
  }
  return type;
}

// Evaluates in a context and renders the result, or the error it raised.
std::string outcome(void *expression, const rq::QirEvaluationContext &context) {
  // An error left over from an earlier step would otherwise be reported as the outcome of this
  // expression.
  clearPendingError();
  void *value = rq::evaluateQirExpression(expression, context);
  const std::string error = takeError();
  // An evaluation that fails is also expected to return null. If a value comes back together with
  // an error, the prefix makes the text differ from the expected message, so the case fails
  // instead of hiding it.
  if (!error.empty()) return (value == nullptr ? "" : "(not null) ") + error;
  return render(value);
}

// The smallest plan a row can be read with: an alias for the root and the list of joins. What a
// subquery needs beyond that is added by nestedPlan.
void *plan(const char *aliasName, void *joins = nullptr) {
  void *result = newObject();
  Zolv_setField_ptr(result, "alias", str(aliasName));
  // The field gets an empty list when no joins are given, so a plan built here has a joins list in
  // both cases.
  Zolv_setField_ptr(result, "joins", joins == nullptr ? listOf({}) : joins);
  return result;
}

// The expected text is either a rendered value or an error in the form "type: message".
// Expressions are built while the table is being filled, and records such as the null literal are
// shared by many cases, so evaluating one must not change it.
struct Case {
  const char *what;
  void *expression;
  std::string expected;
};

void runCases(const std::vector<Case> &cases, const rq::QirEvaluationContext &context) {
  // EXPECT_EQ lets the loop go on after a mismatch, so one run lists the failing cases together,
  // each named by its label.
  for (const Case &c : cases) EXPECT_EQ(outcome(c.expression, context), c.expected) << c.what;
}

// Chosen to sit at the edge of Long: 2^62 + 2^62 is 2^63, one more than Long can hold, while 2^62
// + (2^62 - 1) is 9223372036854775807 and just fits.
const std::int64_t kTwo62 = std::int64_t{1} << 62;

// Null is treated in two ways here. Ordering and logic pass it on as "unknown", so null < 1 is
// null, but equality decides it: null = 1 is false, null <> 1 is true and null = null is true.
TEST(QueryEvaluator, LogicComparisonsAndStrings) {
  void *n = lit(nullptr);
  void *t = lit(yes(), "Boolean");
  void *f = lit(no(), "Boolean");
  void *one = lit(num("Int", 1), "Int");
  // Raised when an operand of AND or OR that does get evaluated is neither Boolean nor null. In
  // "true or a text" the left side already decides, so the text is never looked at and no error
  // appears.
  const std::string notBoolean = "zolv.data.QueryTranslationException: ZQL predicate did not evaluate to Boolean";
  // Operation 99 exists nowhere, so it serves as a probe: its error shows that an operand was
  // evaluated. A missing operand counts like a null one: AND with a single true gives null, and IS
  // with no operand gives true. LENGTH counts characters and not bytes, so the six bytes of
  // "héllo" give 5. SLICE takes text, start, end and step, with the end left out: 1:3 of "abcdef"
  // is "bc". Null bounds mean open ends, and a step of -1 walks backwards.
  const std::vector<Case> cases = {
      {"false and null", op(AND, "Boolean", {f, n}), "false"},
      {"null and false", op(AND, "Boolean", {n, f}), "false"},
      {"true and null", op(AND, "Boolean", {t, n}), "null"},
      {"true and true", op(AND, "Boolean", {t, t}), "true"},
      {"true or null", op(OR, "Boolean", {t, n}), "true"},
      {"false or null", op(OR, "Boolean", {f, n}), "null"},
      {"false or false", op(OR, "Boolean", {f, f}), "false"},
      {"and with one operand", op(AND, "Boolean", {t}), "null"},
      {"not null", op(NOT, "Boolean", {n}), "null"},
      {"not false", op(NOT, "Boolean", {f}), "true"},
      // The right side runs unless the left one decides; a null left side
      // decides nothing.
      {"false and an error", op(AND, "Boolean", {f, op(99, "Boolean", {})}), "false"},
      {"null and an error", op(AND, "Boolean", {n, op(99, "Boolean", {})}),
       "zolv.data.QueryTranslationException: Unknown canonical ZQL operation 99"},
      {"true and an error", op(AND, "Boolean", {t, op(99, "Boolean", {})}),
       "zolv.data.QueryTranslationException: Unknown canonical ZQL operation 99"},
      {"true or a text", op(OR, "Boolean", {t, lit(str("x"), "String")}), "true"},
      {"null or a text", op(OR, "Boolean", {n, lit(str("x"), "String")}), notBoolean},
      {"a text and false", op(AND, "Boolean", {lit(str("x"), "String"), f}), notBoolean},
      {"null = 1", op(EQUAL, "Boolean", {n, one}), "false"},
      {"null = null", op(EQUAL, "Boolean", {n, n}), "true"},
      {"null <> 1", op(NOT_EQUAL, "Boolean", {n, one}), "true"},
      {"1 = Double 1.0", op(EQUAL, "Boolean", {one, lit(dbl(1.0), "Double")}), "true"},
      {"1 <> 2", op(NOT_EQUAL, "Boolean", {one, lit(num("Int", 2), "Int")}), "true"},
      {"null < 1", op(LESS, "Boolean", {n, one}), "null"},
      {"'B' < 'a'", op(LESS, "Boolean", {lit(str("B")), lit(str("a"))}), "true"},
      {"UInt 2^32 >= Long -1", op(GREATER_EQUAL, "Boolean", {lit(num("UInt", std::int64_t{1} << 32)), lit(num("Long", -1))}),
       "true"},
      {"NaN < 1", op(LESS, "Boolean", {lit(dbl(std::nan(""))), one}),
       "zolv.data.QueryTranslationException: NaN has no portable ZQL ordering"},
      {"true < 'x'", op(LESS, "Boolean", {t, lit(str("x"))}),
       "zolv.data.QueryTranslationException: Values of type Boolean and String do not have a canonical ZQL ordering"},
      {"is without operands", op(IS, "Boolean", {}), "true"},
      {"null is", op(IS, "Boolean", {n}), "true"},
      {"1 is null", op(IS, "Boolean", {one, n}), "false"},
      {"null is null", op(IS, "Boolean", {n, n}), "true"},
      {"1 is a value", op(IS, "Boolean", {one, one}), "true"},
      {"null is a value", op(IS, "Boolean", {n, one}), "false"},
      {"1 in [2, 1]", op(IN, "Boolean", {one, lit(listOf({num("Int", 2), num("Int", 1)}))}), "true"},
      {"3 in [2, 1]", op(IN, "Boolean", {lit(num("Int", 3)), lit(listOf({num("Int", 2), num("Int", 1)}))}), "false"},
      {"1 in null", op(IN, "Boolean", {one, n}), "null"},
      {"1 in 'x'", op(IN, "Boolean", {one, lit(str("x"))}),
       "zolv.data.QueryTranslationException: ZQL 'in' requires a canonical list parameter"},
      {"lower", op(LOWER, "String", {lit(str("AbC"))}), "'abc'"},
      {"upper", op(UPPER, "String", {lit(str("AbC"))}), "'ABC'"},
      {"trim", op(TRIM, "String", {lit(str("  a b "))}), "'a b'"},
      {"lower of null", op(LOWER, "String", {n}), "null"},
      {"lower of a number", op(LOWER, "String", {one}),
       "zolv.data.QueryTranslationException: ZQL string function requires a String value"},
      {"length", op(LENGTH, "Long", {lit(str("h\xc3\xa9llo"))}), "Long 5"},
      {"starts with", op(STARTS_WITH, "Boolean", {lit(str("zolv")), lit(str("zo"))}), "true"},
      {"null starts with", op(STARTS_WITH, "Boolean", {n, lit(str("zo"))}), "null"},
      {"ends with", op(ENDS_WITH, "Boolean", {lit(str("zolv")), lit(str("zo"))}), "false"},
      {"slice 1:3", op(SLICE, "String", {lit(str("abcdef")), lit(num("Int", 1)), lit(num("Int", 3)), lit(num("Int", 1))}),
       "'bc'"},
      {"slice ::-1", op(SLICE, "String", {lit(str("abc")), n, n, lit(num("Int", -1))}), "'cba'"},
      {"slice with a floating bound",
       op(SLICE, "String", {lit(str("abc")), lit(dbl(1.0)), n, lit(num("Int", 1))}),
       "zolv.data.QueryTranslationException: ZQL string slice boundaries must be integral values"},
      {"slice with three operands", op(SLICE, "String", {lit(str("abc")), n, n}), "null"},
      {"coalesce", op(COALESCE, "Object", {n, lit(str("b")), lit(str("c"))}), "'b'"},
      {"coalesce of nulls", op(COALESCE, "Object", {n, n}), "null"},
      {"coalesce of nothing", op(COALESCE, "Object", {}), "null"},
      {"nullif equal", op(NULL_IF, "Int", {one, lit(num("Int", 1))}), "null"},
      {"nullif different", op(NULL_IF, "Int", {one, lit(num("Int", 2))}), "Int 1"},
      {"is nan", op(IS_NAN, "Boolean", {lit(dbl(std::nan("")))}), "true"},
      {"is +inf", op(IS_POSITIVE_INFINITY, "Boolean", {lit(dbl(INFINITY))}), "true"},
      {"is -inf of +inf", op(IS_NEGATIVE_INFINITY, "Boolean", {lit(dbl(INFINITY))}), "false"},
      {"is -inf", op(IS_NEGATIVE_INFINITY, "Boolean", {lit(dbl(-INFINITY))}), "true"},
      {"is nan of an Int", op(IS_NAN, "Boolean", {one}),
       "zolv.data.QueryTranslationException: ZQL IEEE identity predicate requires a floating-point value"},
      {"is nan of null", op(IS_NAN, "Boolean", {n}),
       "zolv.data.QueryTranslationException: ZQL IEEE identity predicate requires a floating-point value"},
      {"a record without operation", record(-1, "Object", ""),
       "zolv.data.QueryTranslationException: Unknown canonical ZQL operation -1"},
      {"a parameter", record(PARAMETER, "Int", "limit", {}, num("Int", 7)), "Int 7"},
  };
  // The context has neither plan nor row, so expressions in this table may use literals,
  // parameters and operations on them, but no alias or property.
  runCases(cases, rq::QirEvaluationContext{});
}

// Results are computed in the integral type the query names and not by way of Double. 2^53 + 1
// proves it: a double can't hold 9007199254740993 and would give 9007199254740992.
TEST(QueryEvaluator, NumericOperationsAreExactInTheirType) {
  void *n = lit(nullptr);
  // These three helpers give the literal the same type as the boxed value. Cases that need another
  // pairing, such as Short or Byte values, call lit directly and leave the literal typed Object.
  auto L = [](std::int64_t value) { return lit(num("Long", value), "Long"); };
  auto I = [](std::int64_t value) { return lit(num("Int", value), "Int"); };
  auto D = [](double value) { return lit(dbl(value), "Double"); };
  // Raised when a Long result leaves its range, and also when a floating operand leads to a value
  // the integral type can't hold: 1.5e9 * 2 is 3e9, too large for Int, and NaN fits no integer.
  // Integral operands under Int wrap instead: 2147483647 + 1 is -2147483648.
  const std::string signedOverflow = "zolv.data.ProviderExecutionException: ZQL signed arithmetic overflow";
  // UInt wraps upwards but not below zero: its maximum plus 1 is 0, while 1 - 2 and the negation
  // of 3 raise this error. ULong raises it at the upper end too, where its maximum plus 1 no
  // longer fits in 64 bits.
  const std::string unsignedOverflow = "zolv.data.ProviderExecutionException: ZQL unsigned arithmetic overflow";
  // A zero divisor is refused whether it is integral or floating, so 1 / 0.0 does not become
  // infinity. NaN is no zero: 1 / NaN passes and gives NaN.
  const std::string zero = "ZeroDivisionException: division by zero";
  // Integral division rounds down and the remainder follows the divisor's sign: -7 // 2 is -4 and
  // -7 % 2 is 1, as -4 * 2 + 1 = -7. A floating remainder follows the dividend, so -7.5 % 2 is
  // -1.5. ROUND moves halves away from zero. 3037000499 squared is 9223372030926249001, just below
  // 2^63, and has to be exact to the last digit. Narrow types keep their low bits: Short 200 * 200
  // is 40000 - 65536 = -25536. "/" yields a Double even under Int: 7 / 2 is 3.5.
  const std::vector<Case> cases = {
      {"-7 % 2", op(MODULO, "Long", {L(-7), L(2)}), "Long 1"},
      {"7 % -2", op(MODULO, "Long", {L(7), L(-2)}), "Long -1"},
      {"-7 // 2", op(FLOOR_DIVIDE, "Long", {L(-7), L(2)}), "Long -4"},
      {"7 // 2", op(FLOOR_DIVIDE, "Long", {L(7), L(2)}), "Long 3"},
      {"-7.0 // 2", op(FLOOR_DIVIDE, "Double", {D(-7.0), L(2)}), "Double -4"},
      {"-7.5 % 2", op(MODULO, "Double", {D(-7.5), L(2)}), "Double -1.5"},
      {"round -2.5", op(ROUND, "Double", {D(-2.5)}), "Double -3"},
      {"round 2.5", op(ROUND, "Double", {D(2.5)}), "Double 3"},
      {"floor -2.5", op(FLOOR, "Double", {D(-2.5)}), "Double -3"},
      {"ceiling -2.5", op(CEILING, "Double", {D(-2.5)}), "Double -2"},
      {"abs -3", op(ABS, "Int", {I(-3)}), "Int 3"},
      {"Int 7 / Int 2 under Int", op(DIVIDE, "Int", {I(7), I(2)}), "Double 3.5"},
      {"2 ** 10", op(POWER, "Double", {I(2), I(10)}), "Double 1024"},
      {"Int 3 ** 2", op(POWER, "Int", {I(3), I(2)}), "Int 9"},
      {"Long 3037000499 ** 2", op(POWER, "Long", {L(3037000499), L(2)}), "Long 9223372030926249001"},
      {"Long 2 ** 63", op(POWER, "Long", {L(2), L(63)}), signedOverflow},
      {"Long -1 ** -3", op(POWER, "Long", {L(-1), L(-3)}), "Long -1"},
      {"Long 2 ** -1", op(POWER, "Long", {L(2), L(-1)}), "Long 0"},
      {"1 / 0.0", op(DIVIDE, "Double", {I(1), D(0.0)}), zero},
      {"1 / 0", op(DIVIDE, "Double", {I(1), I(0)}), zero},
      {"1 // 0", op(FLOOR_DIVIDE, "Long", {L(1), L(0)}), zero},
      {"1 % 0", op(MODULO, "Long", {L(1), L(0)}), zero},
      {"1 / NaN", op(DIVIDE, "Double", {I(1), D(std::nan(""))}), "Double nan"},
      {"Long 2^62 + 2^62", op(ADD, "Long", {L(kTwo62), L(kTwo62)}), signedOverflow},
      {"Long 2^62 + (2^62 - 1)", op(ADD, "Long", {L(kTwo62), L(kTwo62 - 1)}), "Long 9223372036854775807"},
      {"Long 2^53 + 1", op(ADD, "Long", {L(std::int64_t{1} << 53), L(1)}), "Long 9007199254740993"},
      // A type narrower than 64 bits wraps, as the language's own operators do.
      {"Int 2^31-1 + 1", op(ADD, "Int", {I(2147483647), I(1)}), "Int -2147483648"},
      {"Int -2^31 - 1", op(SUBTRACT, "Int", {I(-2147483647 - 1), I(1)}), "Int 2147483647"},
      {"Int 2^31-1 + 0", op(ADD, "Int", {I(2147483647), I(0)}), "Int 2147483647"},
      {"Long min // -1", op(FLOOR_DIVIDE, "Long", {L(std::numeric_limits<std::int64_t>::min()), L(-1)}), signedOverflow},
      {"Long 2^32 * 2^32", op(MULTIPLY, "Long", {L(std::int64_t{1} << 32), L(std::int64_t{1} << 32)}), signedOverflow},
      {"Long 3037000499^2", op(MULTIPLY, "Long", {L(3037000499), L(3037000499)}), "Long 9223372030926249001"},
      {"Short 200 * 200", op(MULTIPLY, "Short", {lit(num("Short", 200)), lit(num("Short", 200))}), "Short -25536"},
      {"Byte 255 + 1", op(ADD, "Byte", {lit(num("Byte", 255)), lit(num("Byte", 1))}), "Byte 0"},
      {"UInt max + 1", op(ADD, "UInt", {lit(num("UInt", 4294967295)), lit(num("UInt", 1))}), "UInt 0"},
      {"Byte 250 + 5", op(ADD, "Byte", {lit(num("Byte", 250)), lit(num("Byte", 5))}), "Byte 255"},
      {"negate UInt 3", op(NEGATE, "UInt", {lit(num("UInt", 3))}), unsignedOverflow},
      {"negate UInt 0", op(NEGATE, "UInt", {lit(num("UInt", 0))}), "UInt 0"},
      {"ULong max + 0", op(ADD, "ULong", {lit(num("ULong", -1)), lit(num("ULong", 0))}), "ULong 18446744073709551615"},
      {"ULong max + 1", op(ADD, "ULong", {lit(num("ULong", -1)), lit(num("ULong", 1))}), unsignedOverflow},
      {"UInt 1 - 2", op(SUBTRACT, "UInt", {lit(num("UInt", 1)), lit(num("UInt", 2))}), unsignedOverflow},
      {"Long 1.5 * 2 (floating operand)", op(MULTIPLY, "Long", {D(1.5), L(2)}), "Long 3"},
      {"Int 3e9 (floating operand)", op(MULTIPLY, "Int", {D(1.5e9), L(2)}), signedOverflow},
      {"Long NaN (floating operand)", op(ADD, "Long", {D(std::nan("")), L(2)}), signedOverflow},
      {"bitwise not", op(BITWISE_NOT, "Int", {I(5)}), "Int -6"},
      {"null + 1", op(ADD, "Long", {n, L(1)}), "null"},
      {"1 + null", op(ADD, "Long", {L(1), n}), "null"},
      {"negate null", op(NEGATE, "Long", {n}), "null"},
      // "+" with a text joins texts, whatever the type the query gave it.
      {"'a' + 1", op(ADD, "Long", {lit(str("a")), L(1)}), "'a1'"},
      {"'a' + 2.5 under String", op(ADD, "String", {lit(str("a")), D(2.5)}), "'a2.5'"},
      {"1 + 'b' under Object", op(ADD, "Object", {I(1), lit(str("b"))}), "'1b'"},
      // A null beside a text joins as no text, as the language's "+" joins it.
      {"'a' + null", op(ADD, "String", {lit(str("a")), n}), "'a'"},
      {"null + 'b' under Object", op(ADD, "Object", {n, lit(str("b"))}), "'b'"},
      {"null + null under String", op(ADD, "String", {n, n}), "''"},
      {"null + 1 under String", op(ADD, "String", {n, L(1)}), "'1'"},
      {"'a' - 1", op(SUBTRACT, "Long", {lit(str("a")), L(1)}),
       "zolv.data.QueryTranslationException: ZQL numeric expression requires a numeric value"},
      // Under Object, by the classes the values hold: a Double when either
      // is floating, else a Long, as compiled code computes values typed Object.
      {"Object 2.5 + Int 1", op(ADD, "Object", {D(2.5), I(1)}), "Double 3.5"},
      {"Object Int 1 - 2.5", op(SUBTRACT, "Object", {I(1), D(2.5)}), "Double -1.5"},
      {"Object 1.5 * 3", op(MULTIPLY, "Object", {D(1.5), I(3)}), "Double 4.5"},
      {"Object Int 2 + Long 3", op(ADD, "Object", {I(2), L(3)}), "Long 5"},
      {"Object 7 // -2", op(FLOOR_DIVIDE, "Object", {I(7), I(-2)}), "Long -4"},
      {"Object 7 % -2", op(MODULO, "Object", {I(7), I(-2)}), "Long -1"},
      {"Object 7.5 // 2", op(FLOOR_DIVIDE, "Object", {D(7.5), I(2)}), "Double 3"},
      {"Object 2.5 ** 2", op(POWER, "Object", {D(2.5), I(2)}), "Double 6.25"},
      {"Object 1 / 0", op(DIVIDE, "Object", {I(1), I(0)}), zero},
      {"Object negate 2.5", op(NEGATE, "Object", {D(2.5)}), "Double -2.5"},
      {"Object abs -2.5", op(ABS, "Object", {D(-2.5)}), "Double 2.5"},
      {"Object negate Int 3", op(NEGATE, "Object", {I(3)}), "Long -3"},
      {"no type: Double", op(ADD, nullptr, {I(1), I(2)}), "Double 3"},
  };
  runCases(cases, rq::QirEvaluationContext{});
}

// A row object with the given pointer fields.
void *rowWith(std::initializer_list<std::pair<const char *, void *>> fields) {
  void *row = newObject();
  // A field listed with nullptr exists and holds null, which is not the same as a field left out.
  // A path over the first ends in null, and a path over the second raises an unknown member error.
  for (const auto &[name, value] : fields) Zolv_setField_ptr(row, name, value);
  return row;
}

TEST(QueryEvaluator, RowsAliasesAndMemberPaths) {
  void *address = rowWith({{"city", str("Oslo")}});
  void *customer = rowWith({{"name", str("Ada")}, {"address", address}, {"age", num("Int", 36)}});
  // The address field is present but null, so the path "address.city" stops halfway on a member
  // that does exist.
  void *homeless = rowWith({{"name", str("Bo")}, {"address", nullptr}, {"age", nullptr}});
  void *p = plan("c");
  EXPECT_EQ(outcome(property("c", "address.city"), {p, customer}), "'Oslo'");
  // A null member on the way ends the path with null, without an error.
  EXPECT_EQ(outcome(property("c", "address.city"), {p, homeless}), "null");
  // A null row makes its members null too, without an error. The unmatched side of an outer join
  // depends on this when a condition or predicate reads a member of it.
  EXPECT_EQ(outcome(property("c", "age"), {p, nullptr}), "null");
  EXPECT_EQ(outcome(alias("x"), {p, customer}), "zolv.data.QueryTranslationException: Unknown ZQL runtime alias: x");
  // Searching with rfind from position 0 tests whether the text starts with the given words. The
  // rest of the message is left open.
  EXPECT_EQ(outcome(property("c", "missing"), {p, customer}).rfind("TypeError: Unknown member", 0), 0u);
  // A row of two joins: ((c, o), l) with the joins o and l.
  void *joinO = rowWith({{"alias", str("o")}});
  void *joinL = rowWith({{"alias", str("l")}});
  // The order of this list matters: it tells which level of the nested row belongs to which alias.
  void *joined = plan("c", listOf({joinO, joinL}));
  void *order = rowWith({{"total", num("Long", 12)}});
  void *line = rowWith({{"sku", str("x-1")}});
  // Every join wraps the row so far as "left" and puts its own side in "right", so the last join
  // is outermost. From this row, l is right, o is left.right and c is left.left.
  void *row = rowWith({{"left", rowWith({{"left", customer}, {"right", order}})}, {"right", line}});
  EXPECT_EQ(outcome(property("c", "name"), {joined, row}), "'Ada'");
  EXPECT_EQ(outcome(property("o", "total"), {joined, row}), "Long 12");
  EXPECT_EQ(outcome(property("l", "sku"), {joined, row}), "'x-1'");
  // Only the joins applied so far may be named.
  void *halfRow = rowWith({{"left", customer}, {"right", order}});
  // The trailing 1 is the number of joins applied so far. The row has one level of nesting then,
  // so o is found at right and c at left, although the plan lists two joins.
  EXPECT_EQ(outcome(property("o", "total"), {joined, halfRow, nullptr, nullptr, 1}), "Long 12");
  // The alias l is in the plan, but its join has not been applied at this stage, so it is treated
  // as unknown and not read from the wrong level.
  EXPECT_EQ(outcome(property("l", "sku"), {joined, halfRow, nullptr, nullptr, 1}),
            "zolv.data.QueryTranslationException: Unknown ZQL runtime alias: l");
  // An alias of no plan part is looked up in the enclosing context.
  const rq::QirEvaluationContext outer{joined, row};
  // The inner plan knows just the alias x, so o is resolved with the plan and row of the outer
  // context. That context is passed by address and must stay alive during the evaluation, which is
  // why it is a named local.
  EXPECT_EQ(outcome(property("o", "total"), {plan("x"), line, nullptr, &outer}), "Long 12");

  // The natives: a row expression refuses aggregates, a predicate answers
  // true only for a Boolean true.
  clearPendingError();
  EXPECT_EQ(render(zolv_data_internal_QueryRuntime_evaluateRowExpression(property("c", "name"), p, customer)), "'Ada'");
  // A refused call returns null, which is also a legal result, so the error check that follows is
  // what tells the two apart.
  EXPECT_EQ(zolv_data_internal_QueryRuntime_evaluateRowExpression(op(COUNT, "Long", {}), p, customer), nullptr);
  EXPECT_EQ(takeError(), "zolv.data.QueryTranslationException: Aggregate ZQL expression requires a complete group context");
  EXPECT_EQ(zolv_data_internal_QueryRuntime_evaluateRowExpression(property("c", "name"), nullptr, customer), nullptr);
  EXPECT_EQ(takeError(), "zolv.data.QueryTranslationException: Incomplete canonical ZQL row expression context");
  // A null predicate is a plain "no" without an error. The text predicate further down also
  // answers false but leaves an error pending, so the return value alone doesn't show whether the
  // evaluation worked.
  EXPECT_FALSE(zolv_data_internal_QueryRuntime_evaluateRowPredicate(lit(nullptr), p, customer));
  EXPECT_EQ(takeError(), "");
  EXPECT_TRUE(zolv_data_internal_QueryRuntime_evaluateRowPredicate(
      op(LESS, "Boolean", {property("c", "age"), lit(num("Int", 40))}), p, customer));
  EXPECT_FALSE(zolv_data_internal_QueryRuntime_evaluateRowPredicate(property("c", "name"), p, customer));
  EXPECT_EQ(takeError(), "zolv.data.QueryTranslationException: ZQL predicate did not evaluate to Boolean");
  EXPECT_FALSE(zolv_data_internal_QueryRuntime_evaluateRowPredicate(nullptr, p, customer));
  EXPECT_EQ(takeError(), "zolv.data.QueryTranslationException: Incomplete canonical ZQL row predicate context");
  // The missing row list is what is refused here. An empty list is a valid group, for which COUNT
  // gives 0 in the aggregate test.
  EXPECT_EQ(zolv_data_internal_QueryRuntime_evaluateGroupExpression(op(COUNT, "Long", {}), p, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(takeError(), "zolv.data.QueryTranslationException: Incomplete grouped ZQL evaluation context");
  // A tuple projection of the row.
  const std::string tupleType = plainType();
  // The type name of the record selects the class of the object to build, so a registered type has
  // to be named. The operands become its components in their order.
  void *tuple = zolv_data_internal_QueryRuntime_evaluateRowExpression(
      record(TUPLE, tupleType.c_str(), "", {property("c", "name"), property("c", "age")}), p, customer);
  // ASSERT ends the test here if nothing was built, since the lines below read fields from this
  // pointer.
  ASSERT_NE(tuple, nullptr);
  EXPECT_EQ(Zolv_getField_i64(tuple, "size"), 2);
  // Components are numbered from zero, so "_1" is the second operand, the age, and not the name.
  EXPECT_EQ(render(Zolv_getField_ptr(tuple, "_1")), "Int 36");
  EXPECT_EQ(zolv_data_internal_QueryRuntime_evaluateRowExpression(record(TUPLE, "", "", {}), p, customer), nullptr);
  EXPECT_EQ(takeError(), "zolv.data.QueryTranslationException: ZQL construction has no result type");
}

// A member path over an entity relationship reads it as its accessor does:
// an unloaded one loads through its loader once, a detached one refuses.
TEST(QueryEvaluator, MemberPathsLoadRelationships) {
  // The loader's record is shared state that outlives a single test, so the counter and the mode
  // are set before anything can load.
  loaderRecord().runs = 0;
  loaderRecord().mode = LoaderMode::Store;
  void *order = newOrder(1);
  zolv_data_internal_EntityRelationshipRuntime_initialize(order, "customer", false, nullptr, newLoader(), nullptr, "");
  void *p = plan("o");
  EXPECT_EQ(outcome(property("o", "customer.name"), {p, order}), "'loaded'");
  // The same path is read again on purpose: the value must now come from the relationship itself,
  // which the counter below confirms by staying at 1.
  EXPECT_EQ(outcome(property("o", "customer.name"), {p, order}), "'loaded'");
  EXPECT_EQ(loaderRecord().runs.load(), 1);
  void *detached = newOrder(2);
  // The loader argument is null this time, which is what makes the relationship detached. With
  // nothing to load from, the path has to fail and may not answer null.
  zolv_data_internal_EntityRelationshipRuntime_initialize(detached, "customer", false, nullptr, nullptr, nullptr, "");
  EXPECT_EQ(outcome(property("o", "customer.name"), {p, detached}),
            "zolv.data.UnloadedRelationshipException: Cannot load detached relationship 'customer'");
  // Without state the backing field is read as it is.
  EXPECT_EQ(outcome(property("o", "customer"), {p, newOrder(3)}), "null");
}

// Works like outcome but goes through the group native with a list of rows in place of one row.
// The plan's alias is fixed to "o", so the expressions of the aggregate table have to name their
// rows by it.
std::string groupOutcome(void *expression, void *rows) {
  clearPendingError();
  void *value = zolv_data_internal_QueryRuntime_evaluateGroupExpression(expression, plan("o"), nullptr, rows);
  const std::string error = takeError();
  return error.empty() ? render(value) : error;
}

TEST(QueryEvaluator, AggregatesOverAGroup) {
  auto order = [](void *total) { return rowWith({{"total", total}}); };
  // The null in the middle tells counting rows from counting values: COUNT without operand gives
  // 3, COUNT of total gives 2. The average skips it as well, so it is 12 / 2 = 6 and not 12 / 3 =
  // 4.
  void *rows = listOf({order(num("Long", 5)), order(nullptr), order(num("Long", 7))});
  // A group with rows but no values, next to one without rows. In both, COUNT of what isn't there
  // is 0, while a sum, average or minimum without any value is null and not 0.
  void *nulls = listOf({order(nullptr), order(nullptr)});
  void *empty = listOf({});
  // Two values of 2^62 add up to 2^63, one past the largest Long, so the sum has to raise an error
  // and not turn negative. Under Int the same group fails too.
  void *huge = listOf({order(num("Long", kTwo62)), order(num("Long", kTwo62))});
  void *total = property("o", "total", "Long");
  struct GroupCase {
    const char *what;
    void *expression;
    void *rows;
    std::string expected;
  };
  // The last case puts an aggregate inside an addition: 3 rows plus 1 is 4. This shows that the
  // group reaches operands below the top of the tree.
  const GroupCase cases[] = {
      {"count()", op(COUNT, "Long", {}), rows, "Long 3"},
      {"count(total)", op(COUNT, "Long", {total}), rows, "Long 2"},
      {"count(total) of nulls", op(COUNT, "Long", {total}), nulls, "Long 0"},
      {"sum", op(SUM, "Long", {total}), rows, "Long 12"},
      {"avg", op(AVERAGE, "Double", {total}), rows, "Double 6"},
      {"min", op(MINIMUM, "Long", {total}), rows, "Long 5"},
      {"max", op(MAXIMUM, "Long", {total}), rows, "Long 7"},
      {"sum of nulls", op(SUM, "Long", {total}), nulls, "null"},
      {"avg of nulls", op(AVERAGE, "Double", {total}), nulls, "null"},
      {"min of nothing", op(MINIMUM, "Long", {total}), empty, "null"},
      {"count() of nothing", op(COUNT, "Long", {}), empty, "Long 0"},
      {"sum near 2^63", op(SUM, "Long", {total}), huge, "zolv.data.ProviderExecutionException: ZQL signed aggregate overflow"},
      {"sum under Int", op(SUM, "Int", {total}), huge, "zolv.data.ProviderExecutionException: ZQL signed aggregate overflow"},
      {"sum of texts", op(SUM, "Long", {lit(str("x"))}), rows,
       "zolv.data.QueryTranslationException: ZQL numeric expression requires a numeric value"},
      {"sum of two operands", op(SUM, "Long", {total, total}), rows, "zolv.data.QueryTranslationException: Invalid ZQL aggregate arity"},
      {"count + 1", op(ADD, "Long", {op(COUNT, "Long", {}), lit(num("Long", 1))}), rows, "Long 4"},
  };
  for (const GroupCase &c : cases) EXPECT_EQ(groupOutcome(c.expression, c.rows), c.expected) << c.what;
}

// A source whose asQuery answers itself and whose toList answers its rows.
void *sourceAsQuery(void *self, void *) { return self; }
// Answers the list that source() stored in the object, so a test decides the rows of an
// independent subquery or an explicit join by what it passes there.
void *sourceToList(void *self, void *) { return Zolv_getField_ptr(self, "_rows"); }

const std::string &sourceType() {
  static const std::string type = [] {
    std::string name = uniqueName("QirSource");
    Reflection_registerType(name.c_str(), name.c_str(), 0, nullptr);
    // Both methods are declared with no parameters, so they can be found and called by name. The
    // code to run is attached separately after the loop.
    for (const char *method : {"asQuery", "toList"}) {
      Reflection_registerMethod(name.c_str(), method, "Object", 0);
      Reflection_registerMethodArity(name.c_str(), method, 0, 0);
    }
    // The cast removes the signature, so the compiler can't check it. Both functions must keep the
    // shape that a reflective call uses: the receiver first, then a second pointer, which is
    // ignored here.
    Reflection_registerMethodInvokeAddress(name.c_str(), "asQuery", reinterpret_cast<void *>(sourceAsQuery));
    Reflection_registerMethodInvokeAddress(name.c_str(), "toList", reinterpret_cast<void *>(sourceToList));
    return name;
  }();
  return type;
}

// The object stands in wherever a query source is expected, either as the subquery's own source or
// as an entry in the list of join sources.
void *source(void *rows) {
  void *result = Zolv_allocObject(sourceType().c_str());
  Zolv_setField_ptr(result, "_rows", rows);
  return result;
}

// The tests fill this with designated initializers, which have to follow the order of declaration,
// so moving a member breaks cases that name several. Null pointers mean "not given" and are
// replaced or kept by nestedPlan.
struct NestedQuery {
  const char *alias = "x";
  void *joins = nullptr;
  void *predicate = nullptr;
  void *projection = nullptr;
  void *groups = nullptr;
  void *having = nullptr;
  // A negative offset skips nothing: with -5 the three rows are still there.
  std::int64_t offset = 0;
  // The default of -1 stands for no limit. Zero is a real limit that lets no row through, so it
  // can't serve as the default.
  std::int64_t limit = -1;
  bool distinct = false;
  bool aggregate = false;
};

void *nestedPlan(const NestedQuery &q) {
  void *result = plan(q.alias, q.joins);
  // Without a predicate the subquery gets a literal true, so every row passes. A null literal
  // would not do, since a null predicate counts as no match.
  Zolv_setField_ptr(result, "predicate", q.predicate == nullptr ? lit(yes(), "Boolean") : q.predicate);
  // The default projection is the row itself, named by the query's own alias, so the alias has to
  // be set before this function is called.
  Zolv_setField_ptr(result, "projection", q.projection == nullptr ? alias(q.alias) : q.projection);
  Zolv_setField_ptr(result, "groups", q.groups == nullptr ? listOf({}) : q.groups);
  Zolv_setField_ptr(result, "having", q.having);
  Zolv_setField_i64(result, "offset", q.offset);
  Zolv_setField_i64(result, "limit", q.limit);
  Zolv_setField_i1(result, "distinct", q.distinct ? 1 : 0);
  Zolv_setField_i1(result, "aggregate", q.aggregate ? 1 : 0);
  return result;
}

// Rows come from one of two places. A correlated subquery names an alias of the enclosing query
// and a path from it; an independent one leaves both empty and passes a source. An alias without a
// path is refused as a partial correlation, and both empty without a source is refused as well.
void *existsOver(void *nested, const char *sourceAlias, const char *sourcePath, void *independent = nullptr,
                 void *joinSources = nullptr) {
  void *descriptor = rowWith({{"plan", nested}, {"sourceAlias", str(sourceAlias)}, {"sourcePath", str(sourcePath)},
                              {"source", independent}, {"joinSources", joinSources == nullptr ? listOf({}) : joinSources}});
  // The descriptor travels in the value field, the same place where a literal keeps its value, and
  // the record has no operands.
  return record(EXISTS, "Boolean", "", {}, descriptor);
}

// Describes two sorts of join. An association join names an earlier alias and a path from it and
// uses -1 as source index. An explicit join leaves these texts empty and gives the position of its
// source in the list of join sources. The last flag tells that the path leads to a list, whose
// elements are joined one by one.
void *join(std::int64_t kind, const char *joinAlias, const char *associationAlias, const char *associationPath,
           std::int64_t sourceIndex, void *condition, bool collection) {
  void *result = rowWith({{"alias", str(joinAlias)}, {"kind", constant(kind)}, {"associationAlias", str(associationAlias)},
                          {"associationPath", str(associationPath)}, {"condition", condition}});
  Zolv_setField_i64(result, "sourceIndex", sourceIndex);
  Zolv_setField_i1(result, "collection", collection ? 1 : 0);
  return result;
}

// These numbers have to match the evaluator's join kinds, as they are stored in the join through
// constant().
enum : std::int64_t { INNER = 0, LEFT_JOIN = 1, RIGHT_JOIN = 2, FULL_JOIN = 3, CROSS = 4 };

// An EXISTS doesn't tell how many rows it found, so the cases measure it with the offset: with n
// result rows, offset n - 1 still answers true and offset n answers false. Three rows are thus
// shown by true at 2 and false at 3.
TEST(QueryEvaluator, ExistsSubqueries) {
  auto line = [](std::int64_t quantity, void *product) {
    return rowWith({{"quantity", num("Long", quantity)}, {"product", product}});
  };
  // The two tags let the collection join produce two candidates per pen, of which its condition
  // keeps one.
  void *pen = rowWith({{"name", str("pen")}, {"tags", listOf({str("a"), str("b")})}});
  // Three lines with the quantities 1, 3 and 3, where the middle one has no product. The repeated
  // 3 serves the distinct and grouping cases, and the missing product separates inner from left
  // joins.
  void *order = rowWith({{"lines", listOf({line(1, pen), line(3, nullptr), line(3, pen)})}});
  // The second order has a null list of lines, so the path "orders.lines" meets a null on its way
  // through the first list.
  void *customer = rowWith({{"orders", listOf({order, rowWith({{"lines", nullptr}})})}});
  void *outerPlan = plan("c");
  // This is the enclosing row. The subqueries start from its alias c, and their own expressions
  // can name c too.
  const rq::QirEvaluationContext context{outerPlan, customer};
  void *quantity = property("l", "quantity", "Long");
  void *t = lit(yes(), "Boolean");
  auto atLeast = [&](std::int64_t n) { return op(GREATER_EQUAL, "Boolean", {quantity, lit(num("Long", n))}); };
  // The argument is taken by value, so the alias can be set on the copy. It has to be "l" because
  // the shared expressions above and the joins below name the lines that way.
  auto lines = [&](NestedQuery q) {
    q.alias = "l";
    return existsOver(nestedPlan(q), "c", "orders.lines");
  };
  void *productJoin = [&](std::int64_t kind) {
    return join(kind, "p", "l", "product", -1, t, false);
  }(INNER);
  void *leftProductJoin = join(LEFT_JOIN, "p", "l", "product", -1, t, false);
  // Starts from p, so it can follow a product join in the list but not stand before it.
  void *tagJoin = join(INNER, "g", "p", "tags", -1, op(EQUAL, "Boolean", {alias("g"), lit(str("b"))}), true);
  // The rows of this source are plain texts, so its alias is compared directly, without a member
  // path.
  void *names = source(listOf({str("pen"), str("ink")}));
  // An explicit join: no association, and index 0 into the join sources. Its condition reads p, so
  // a product join has to come first.
  void *nameJoin = join(FULL_JOIN, "n", "", "", 0, op(EQUAL, "Boolean", {property("p", "name"), alias("n")}), false);
  // Grouping by quantity gives two groups: one line with 1 and two lines with 3. HAVING with a
  // count of at least 2 keeps just the second, so offset 1 finds nothing. The inner product join
  // leaves two of the three lines, and joining their tags gives 2 * 2 candidates, of which the two
  // with "b" remain: true at offset 1, false at 2.
  const std::vector<Case> cases = {
      // The path fans out over both lists; the order without lines adds nothing.
      {"any line", lines({}), "true"},
      {"quantity >= 3", lines({.predicate = atLeast(3)}), "true"},
      {"quantity >= 4", lines({.predicate = atLeast(4)}), "false"},
      {"offset 2 of three rows", lines({.offset = 2}), "true"},
      {"offset 3 of three rows", lines({.offset = 3}), "false"},
      {"negative offset", lines({.offset = -5}), "true"},
      {"limit 0", lines({.limit = 0}), "false"},
      // Distinct quantities are 1 and 3: two result rows.
      {"distinct offset 1", lines({.projection = quantity, .offset = 1, .distinct = true}), "true"},
      {"distinct offset 2", lines({.projection = quantity, .offset = 2, .distinct = true}), "false"},
      // Two null projections count once.
      {"distinct nulls", lines({.projection = lit(nullptr), .offset = 1, .distinct = true}), "false"},
      {"nulls without distinct", lines({.projection = lit(nullptr), .offset = 1}), "true"},
      // An aggregate without keys has its one group even over no rows.
      {"count over no rows", lines({.predicate = atLeast(9), .projection = op(COUNT, "Long", {}), .aggregate = true}),
       "true"},
      {"grouped over no rows", lines({.predicate = atLeast(9), .projection = quantity, .groups = listOf({quantity})}),
       "false"},
      {"two groups, offset 1", lines({.projection = quantity, .groups = listOf({quantity}), .offset = 1}), "true"},
      {"two groups, offset 2", lines({.projection = quantity, .groups = listOf({quantity}), .offset = 2}), "false"},
      {"having count >= 2",
       lines({.projection = quantity, .groups = listOf({quantity}),
              .having = op(GREATER_EQUAL, "Boolean", {op(COUNT, "Long", {}), lit(num("Long", 2))}), .offset = 1}),
       "false"},
      {"having of a text", lines({.projection = quantity, .groups = listOf({quantity}), .having = lit(str("x"))}),
       "zolv.data.QueryTranslationException: ZQL predicate did not evaluate to Boolean"},
      {"a predicate of a text", lines({.predicate = lit(str("x"))}),
       "zolv.data.QueryTranslationException: ZQL predicate did not evaluate to Boolean"},
      // Inner join drops the line without product; left keeps it with null.
      {"inner join, 2 rows", lines({.joins = listOf({productJoin}), .offset = 1}), "true"},
      {"inner join, no third", lines({.joins = listOf({productJoin}), .offset = 2}), "false"},
      {"left join keeps all three", lines({.joins = listOf({leftProductJoin}), .offset = 2}), "true"},
      {"left join null side",
       lines({.joins = listOf({leftProductJoin}), .predicate = op(IS, "Boolean", {alias("p"), lit(nullptr)})}), "true"},
      // A collection join over each pen's tags keeps the tag "b" only.
      {"collection join", lines({.joins = listOf({productJoin, tagJoin}), .offset = 1}), "true"},
      {"collection join, no third", lines({.joins = listOf({productJoin, tagJoin}), .offset = 2}), "false"},
      // The condition of the first join cannot name the second join.
      {"a later join named early",
       lines({.joins = listOf({join(INNER, "p", "l", "product", -1, op(IS, "Boolean", {alias("g"), lit(nullptr)}), false),
                               tagJoin})}),
       "zolv.data.QueryTranslationException: Unknown ZQL runtime alias: g"},
      {"right association join", lines({.joins = listOf({join(RIGHT_JOIN, "p", "l", "product", -1, t, false)})}),
       "zolv.data.ProviderCapabilityException: Local association joins support only inner and left semantics"},
      {"the enclosing alias", lines({.predicate = op(IS, "Boolean", {alias("c"), alias("c")})}), "true"},
      {"partial correlation", existsOver(nestedPlan({}), "c", ""),
       "zolv.data.QueryTranslationException: Canonical ZQL subquery has a partial correlation path"},
      {"no source", existsOver(nestedPlan({}), "", ""),
       "zolv.data.QueryTranslationException: Independent ZQL subquery source is unavailable"},
      {"no plan", existsOver(nullptr, "c", "orders"),
       "zolv.data.QueryTranslationException: Incomplete canonical ZQL subquery descriptor"},
      {"independent source", existsOver(nestedPlan({.predicate = op(EQUAL, "Boolean", {alias("x"), lit(str("ink"))})}), "", "", names),
       "true"},
      {"independent source, no match",
       existsOver(nestedPlan({.predicate = op(EQUAL, "Boolean", {alias("x"), lit(str("cap"))})}), "", "", names), "false"},
  };
  // The table runs against the customer row, unlike the earlier tables, because the correlated
  // paths need an enclosing alias to start from.
  runCases(cases, context);

  // A full explicit join: pen, null-product line, pen, then the unmatched
  // "ink" with a null left side: offset 3 needs the fourth row.
  auto fullJoin = [&](std::int64_t offset, void *predicate) {
    NestedQuery q;
    q.alias = "l";
    // The left join comes first so that the line without product survives to the full join. There
    // its product name is null, which equals neither name, so the line is kept unmatched and gets
    // a row of its own.
    q.joins = listOf({leftProductJoin, nameJoin});
    q.offset = offset;
    q.predicate = predicate;
    return existsOver(nestedPlan(q), "c", "orders.lines", nullptr, listOf({names}));
  };
  EXPECT_EQ(outcome(fullJoin(3, nullptr), context), "true");
  EXPECT_EQ(outcome(fullJoin(4, nullptr), context), "false");
  // No line is null in the three rows that come from the left side, so this predicate can be met
  // only by the row made for the unmatched "ink".
  EXPECT_EQ(outcome(fullJoin(0, op(IS, "Boolean", {alias("l"), lit(nullptr)})), context), "true");
  // A cross join pairs all three lines with both names, no condition read.
  void *crossJoin = join(CROSS, "n", "", "", 0, lit(str("never read")), false);
  auto cross = [&](std::int64_t offset) {
    NestedQuery q;
    q.alias = "l";
    q.joins = listOf({crossJoin});
    q.offset = offset;
    return existsOver(nestedPlan(q), "c", "orders.lines", nullptr, listOf({names}));
  };
  // Three lines times two names make six rows, so offset 5 still finds the last one and offset 6
  // finds none.
  EXPECT_EQ(outcome(cross(5), context), "true");
  EXPECT_EQ(outcome(cross(6), context), "false");
  NestedQuery badIndex;
  badIndex.alias = "l";
  // The index 1 points past the single source passed below, whose index is 0. It has to end in an
  // error and not in an empty join.
  badIndex.joins = listOf({join(INNER, "n", "", "", 1, t, false)});
  EXPECT_EQ(outcome(existsOver(nestedPlan(badIndex), "c", "orders.lines", nullptr, listOf({names})), context),
            "zolv.data.QueryTranslationException: Canonical ZQL explicit join source is unavailable");
}

} // namespace
} // namespace zolv::runtime::testing::qir_evaluation
