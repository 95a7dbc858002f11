// The lambda description evaluator and callback objects, on trees built
// here by hand as generated code builds them: every kind and error text, the
// operators at edge values against python3, the callback checks, function
// type conformance, and a shared-node tree under forced collections.
#include <gtest/gtest.h>

#include <unistd.h>

#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/core/eval/CallbackObjects.h"
#include "runtime/core/eval/LambdaSpecEvaluator.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/invocation/ReflectiveInvocation.h"
#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/GcFront.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/core/reflection/ReflectionNatives.h"
#include "runtime/core/values/InstanceTests.h"
#include "runtime/core/values/ValueDisplay.h"
#include "tests/unit/runtime/core/LibraryDoubles.h"
#include "tests/unit/runtime/core/RuntimeTestSupport.h"
#include "tests/unit/runtime/core/ValuesTestSupport.h"

// Functions a callback can name; found by name as the runtime finds them.
extern "C" {
// C linkage keeps the symbol unmangled, so the text zolv_lambda_test_twice in a callback's
// _functionName can match it, and the used attribute has the compiler emit the function even where
// it sees no caller. Doubling makes the right target recognisable: 21 in gives 42 out.
[[gnu::used]] std::int64_t zolv_lambda_test_twice(std::int64_t value) { return 2 * value; }
// Counts entries into the decoy over the whole test process; nothing resets it between tests.
// FunctionCallbacksCallOnlyTheNamedFunction requires it to be 0 at its end, so a test that called
// the decoy on purpose would have to restore it.
static int lambdaTestDecoyCalls = 0;
// Its address is stored in callbacks that name another function. Both the -1 and the counter
// betray a call made through that stored address, because the test expects 42 from the named
// function.
[[gnu::used]] std::int64_t zolv_lambda_test_decoy(std::int64_t) {
  ++lambdaTestDecoyCalls;
  return -1;
}
// Raises, as a compiled function does: its result is the type's zero.
[[gnu::used]] std::int64_t zolv_lambda_test_raise() {
  // Leaves a ValueException with the text "no" pending and then returns normally. The 0 that
  // follows looks like a valid Int, so the evaluator has to consult the pending error, not the
  // result, to learn that the call failed.
  Zolv_raise("ValueException", "no");
  return 0;
}
}

namespace zolv::runtime {
namespace lambda_eval_test {

using namespace zolv::runtime::testing;

// ---- Tree builders ------------------------------------------------------------------------

void *node(const char *kind) {
  // A description node is a plain Object whose _specKind text selects how the evaluator treats it;
  // the remaining fields depend on that kind. The builders below return the node they were given,
  // so calls nest from the inside out and a tree can be written as one expression.
  void *spec = Zolv_allocObject("Object");
  Zolv_setField_ptr(spec, "_specKind", text(kind));
  return spec;
}
// Stores a new runtime text under the field. Names, operators and type names go in this way; a
// child node or boxed value goes through withNode and a number through withInt, because the
// evaluator finds these three sorts of field by different accessors.
void *with(void *spec, const char *field, const char *value) {
  Zolv_setField_ptr(spec, field, text(value));
  return spec;
}
// Stores the pointer itself, without a copy. The same node can therefore hang under two parents,
// which the single-evaluation tests depend on, and a null value is stored as a null field.
void *withNode(void *spec, const char *field, void *value) {
  Zolv_setField_ptr(spec, field, value);
  return spec;
}
// Writes an unboxed 64-bit field. Flags such as _hasStart, _postfix and _hasFormat use it too,
// with 0 for no and 1 for yes, besides real numbers such as _paramIndex and _testMode.
void *withInt(void *spec, const char *field, std::int64_t value) {
  Zolv_setField_i64(spec, field, value);
  return spec;
}
// Wraps a value that is already boxed. constant(nullptr) is a valid node that yields null, which
// differs from a missing node: evaluating the latter gives the error "Invalid lambda expression".
void *constant(void *value) { return withNode(node("const"), "_constValue", value); }
// The index is not checked here. An index below zero or past the call's arguments is a legal tree,
// and the tests expect null from it instead of an error.
void *param(std::int64_t index) { return withInt(node("param"), "_paramIndex", index); }
void *specs(std::initializer_list<void *> items) { return list("ArrayList", items); }
// Builds a two-operand "op" node; arithmetic, comparison, logic, identity and indexing all share
// this shape. Without resultType the _resultType field stays absent and the evaluator has to
// derive the result's type from the operands, which is why several cases come in a typed and an
// untyped form.
void *binary(const char *op, void *left, void *right, const char *resultType = nullptr) {
  void *spec = with(node("op"), "_op", op);
  if (resultType != nullptr) with(spec, "_resultType", resultType);
  withNode(spec, "_leftSpec", left);
  return withNode(spec, "_rightSpec", right);
}
// A one-operand "op" node keeps its operand in _rightSpec and has no _leftSpec. The sign
// operators, "not" and the "++" and "--" of captures and module variables use this form; steps on
// members are built by memberStep instead.
void *unary(const char *op, void *right) { return withNode(with(node("op"), "_op", op), "_rightSpec", right); }
// Stands for the heap cell that a captured local lives in, so that closure and owner see one
// value. The start values are fixed at 41, 1.5 and true, and the expected results below count from
// them. For another type name, such as "ptr", the cell is left without a _value.
void *cell(const char *type) {
  void *object = Zolv_allocObject("Object");
  if (std::string(type) == "i64") Zolv_setField_i64(object, "_value", 41);
  if (std::string(type) == "double") Zolv_setField_double(object, "_value", 1.5);
  if (std::string(type) == "i1") Zolv_setField_i1(object, "_value", 1);
  return object;
}
// The type text tells the evaluator which typed accessor to use on the cell's _value. It has to
// agree with the type the cell was built with; an empty type reads as null.
void *localRef(void *cellObject, const char *type) {
  return with(withNode(with(node("localRef"), "_localName", "n"), "_localCell", cellObject), "_localType", type);
}
// Builds the callback object around a body, as opposed to the bare trees that run() evaluates. The
// count and the type texts drive the argument checks. A count of -1 turns the count check off, and
// an empty type text leaves its parameter unchecked.
void *lambda(void *body, std::int64_t count, std::initializer_list<const char *> types = {},
             const char *returnType = nullptr) {
  void *object = Zolv_allocObject("Object");
  Zolv_setField_ptr(object, "_callbackKind", text("lambdaExpr"));
  Zolv_setField_i64(object, "_paramCount", count);
  int i = 0;
  // The names run _paramType0, _paramType1 and so on in list order. The list may be shorter or
  // longer than count; a parameter without a type field is accepted with a value of whatever type.
  for (const char *type : types) Zolv_setField_ptr(object, ("_paramType" + std::to_string(i++)).c_str(), text(type));
  // An absent _returnType means that the result is not checked, so null must not be stored as an
  // empty type here.
  if (returnType != nullptr) Zolv_setField_ptr(object, "_returnType", text(returnType));
  Zolv_setField_ptr(object, "_exprSpec", body);
  return object;
}

std::string display(const void *value) {
  // Handled first because the calls below need an object. A real text "null" shows as
  // "String:null", so the two cannot be confused in an expected value.
  if (value == nullptr) return "null";
  const char *shown = Zolv_objectToString(value);
  // Prefixes the class name so that equal numbers of different types stay apart: an Int 3 gives
  // "Int:3" and a Long 3 gives "Long:3". The tests rely on this to catch a right value boxed as
  // the wrong type.
  return objectSimpleTypeName(value) + ":" + (shown == nullptr ? "" : shown);
}

// Holds both outcomes of one evaluation. An empty error means success, and then a null value is a
// legitimate result, so a test has to look at error before it reads meaning into null.
struct Evaluation {
  void *value = nullptr;
  std::string error;
};

// Evaluates a bare tree and so bypasses the count and type checks that invokeLambdaExpression
// makes. It does not clear a pending error, which is why tests that provoke one clear it before
// their next run.
Evaluation run(void *spec, std::initializer_list<void *> arguments = {}) {
  Evaluation out;
  LambdaArguments values(arguments);
  // A new cache for each run is what limits a singleEvaluation node to one evaluation per call,
  // not one for the life of the tree.
  SingleEvaluationCache cache;
  out.value = evaluateLambdaSpec(spec, values, out.error, cache);
  return out;
}

// Restores the two pieces of process-wide state these tests change. The pending error and the
// collection interval would otherwise carry over into whichever test runs next.
class LambdaEvaluatorTest : public ::testing::Test {
protected:
  void TearDown() override {
    Zolv_clearLastErrorState();
    LibraryDoubles::collectEveryAppends = 0;
  }
};

// ---- Kinds --------------------------------------------------------------------------------

TEST_F(LambdaEvaluatorTest, EveryKindYieldsItsValue) {
  void *intCell = cell("i64");
  // An empty chain has no steps, so the parameter itself is the result.
  void *chain = with(withInt(node("paramMember"), "_paramIndex", 0), "_memberChain", "");
  void *formatted = withInt(withNode(node("formattedValue"), "_valueSpec", param(0)), "_hasFormat", 0);
  // Kept out of the table and checked after the loop, because its elements are read field by field
  // there instead of through the displayed text.
  void *tupleSpec = withNode(with(node("tuple"), "_tupleType", "Tuple"), "_argSpecs",
                             specs({constant(boxed("Int", 1)), constant(text("b"))}));
  void *listSpec = withNode(with(node("list"), "_listType", "ArrayList"), "_itemSpecs",
                            specs({param(0), constant(boxed("Int", 2))}));
  // With the argument 3 the test 3 < 5 holds, so the then branch supplies "small".
  void *condition = withNode(withNode(withNode(node("conditional"), "_conditionSpec",
                                               binary("<", param(0), constant(boxed("Int", 5)))),
                                      "_thenSpec", constant(text("small"))),
                             "_elseSpec", constant(text("large")));
  // From index 1 with step 2 and no stop the slice takes indexes 1, 3 and 5 of "abcdef", giving
  // "bdf". With _hasStop at 0 there is no _stopSpec to read.
  void *slice = withNode(withInt(withNode(withInt(withNode(node("slice"), "_targetSpec", constant(text("abcdef"))),
                                                  "_hasStart", 1),
                                          "_startSpec", constant(boxed("Int", 1))),
                                 "_hasStop", 0),
                         "_stepSpec", constant(boxed("Int", 2)));
  struct Case {
    const char *name;
    void *spec;
    std::string expected;
  };
  // Char arithmetic works on the code: 'z' minus ' ' is 122 - 32 = 90, shown as cZ, and 2 * 33 =
  // 66 gives cB. With an Int on one side the result is an Int, as in 122 - 3 = 119. Untyped Char
  // plus Int joins texts instead, giving "cz3". In the fstring the null part is written out, hence
  // "x=3null".
  const Case cases[] = {
      {"const", constant(boxed("Int", 7)), "Int:7"},
      {"param", param(0), "Int:3"},
      {"param past the arguments", param(2), "null"},
      {"param below zero", param(-1), "null"},
      {"paramMember without chain", chain, "Int:3"},
      {"localRef i64", localRef(intCell, "i64"), "Int:41"},
      {"localRef double", localRef(cell("double"), "double"), "Double:1.5"},
      {"localRef i1", localRef(cell("i1"), "i1"), "Boolean:true"},
      {"localRef without type", localRef(intCell, ""), "null"},
      {"fstring", withNode(node("fstring"), "_partSpecs",
                           specs({constant(text("x=")), formatted, constant(nullptr)})),
       "String:x=3null"},
      {"conditional", condition, "String:small"},
      {"list", listSpec, "ArrayList:[3, 2]"},
      {"slice of a text", slice, "String:bdf"},
      {"sqrt", withNode(with(node("call"), "_callableName", "Math.sqrt"), "_argSpecs", specs({constant(real(6.25))})),
       "Double:2.5"},
      {"constructor without declared constructors",
       withInt(withNode(with(node("constructor"), "_ownerType", "Object"), "_argSpecs", specs({})), "_index", -1),
       "Object:"},
      {"not", unary("not", constant(Zolv_boxBool(0))), "Boolean:true"},
      {"u-", unary("u-", constant(boxed("Int", 5))), "Int:-5"},
      // Subtracted from 0.0, as compiled code negates a Double.
      {"u- of 0.0", unary("u-", constant(real(0.0))), "Double:-0.0"},
      {"u- of -0.0", unary("u-", constant(real(-0.0))), "Double:0.0"},
      {"u- of 2.5", unary("u-", constant(real(2.5))), "Double:-2.5"},
      {"u+", unary("u+", constant(text("s"))), "String:s"},
      {"text plus Int", binary("+", param(1), param(0)), "String:second3"},
      {"Int plus text", binary("+", param(0), param(1)), "String:3second"},
      {"null String plus Int", binary("+", constant(nullptr), param(0), "String"), "String:3"},
      {"Char minus Char", binary("-", constant(boxed("Char", 'z')), constant(boxed("Char", ' ')), "Char"), "Char:cZ"},
      {"Char minus Char untyped", binary("-", constant(boxed("Char", 'z')), constant(boxed("Char", ' '))), "Char:cZ"},
      {"Char times Char", binary("*", constant(boxed("Char", 2)), constant(boxed("Char", 33)), "Char"), "Char:cB"},
      {"Char minus Int", binary("-", constant(boxed("Char", 'z')), param(0), "Int"), "Int:119"},
      {"Int minus Char untyped", binary("-", param(0), constant(boxed("Char", 'z'))), "Int:-119"},
      {"CodeUnit minus Int", binary("-", constant(boxed("CodeUnit", 'x')), param(0), "Int"), "Int:117"},
      {"Char plus Int untyped", binary("+", constant(boxed("Char", 'z')), param(0)), "String:cz3"},
      {"Boolean plus Int", binary("+", constant(Zolv_boxBool(1)), param(0), "Int"), "Int:4"},
      {"Boolean times Int untyped", binary("*", constant(Zolv_boxBool(0)), param(0)), "Int:0"},
      {"u- of a Boolean", unary("u-", constant(Zolv_boxBool(1))), "Int:-1"},
      {"false before true", binary("<", constant(Zolv_boxBool(0)), constant(Zolv_boxBool(1))), "Boolean:true"},
      {"true before false", binary("<=", constant(Zolv_boxBool(1)), constant(Zolv_boxBool(0))), "Boolean:false"},
      {"Boolean of a Char",
       withNode(with(with(node("primitiveConversion"), "_typeName", "Boolean"), "_operandType", "Char"), "_valueSpec",
                constant(boxed("Char", 'a'))),
       "Boolean:true"},
  };
  for (const Case &c : cases) {
    // The same two arguments serve the whole table: parameter 0 is the Int 3 and parameter 1 the
    // text "second". Changing either alters the expected values of many rows.
    const Evaluation result = run(c.spec, {boxed("Int", 3), text("second")});
    EXPECT_EQ(result.error, "") << c.name;
    const std::string shown = display(result.value);
    // "Object:" is a marker, not a full expectation. For that row only the class name is compared,
    // since the displayed text of a plain Object is not what is under test.
    if (c.expected == "Object:") EXPECT_EQ(objectSimpleTypeName(result.value), "Object") << c.name;
    else EXPECT_EQ(shown, c.expected) << c.name;
  }
  // The tuple is built from constants, so it runs without arguments. Its elements are found under
  // _0 and _1, and its length in the unboxed field size.
  const Evaluation pair = run(tupleSpec);
  ASSERT_EQ(objectSimpleTypeName(pair.value), "Tuple");
  EXPECT_EQ(display(Zolv_getField_ptr(pair.value, "_0")), "Int:1");
  EXPECT_EQ(display(Zolv_getField_ptr(pair.value, "_1")), "String:b");
  EXPECT_EQ(Zolv_getField_i64(pair.value, "size"), 2);
  // The longer qualified name reaches the same square root as "Math.sqrt" does, and an Int operand
  // is accepted. The root of -1 is NaN, which equals nothing, so it is unboxed and tested with
  // isnan instead of being compared.
  const Evaluation root = run(withNode(with(node("call"), "_callableName", "zolv.math.Math.sqrt"), "_argSpecs",
                                       specs({constant(boxed("Int", -1))})));
  double number = 0.0;
  ASSERT_TRUE(unboxFloating(root.value, number));
  EXPECT_TRUE(std::isnan(number));
}

TEST_F(LambdaEvaluatorTest, PrintCallWritesOneLine) {
  void *spec = withNode(with(node("call"), "_callableName", "print"), "_argSpecs",
                        specs({constant(boxed("Int", 1)), constant(nullptr)}));
  ::testing::internal::CaptureStdout();
  // Must run between the start of the capture and GetCapturedStdout, which also ends the capture.
  // The arguments are joined by one blank, null is written as "null", and the call itself yields
  // null.
  const Evaluation result = run(spec);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "1 null\n");
  EXPECT_EQ(result.value, nullptr);
  EXPECT_EQ(result.error, "");
}

TEST_F(LambdaEvaluatorTest, IncrementOfACapturedCellIsSeenByItsOwner) {
  // One cell is used by several trees. Each run gets a new localRef node, so the count can only
  // carry from 41 to 42, 43 and back to 42 through the cell itself.
  void *shared = cell("i64");
  void *doubleCell = cell("double");
  EXPECT_EQ(display(run(unary("++", localRef(shared, "i64"))).value), "Int:42");
  EXPECT_EQ(display(run(unary("++", localRef(shared, "i64"))).value), "Int:43");
  EXPECT_EQ(display(run(unary("--", localRef(shared, "i64"))).value), "Int:42");
  // Reads the cell as the owning function would. A step that changed just a copy would still have
  // displayed plausible results above but would leave 41 here.
  EXPECT_EQ(Zolv_getField_i64(shared, "_value"), 42);
  EXPECT_EQ(display(run(unary("++", localRef(doubleCell, "double"))).value), "Double:2.5");
  EXPECT_EQ(Zolv_getField_double(doubleCell, "_value"), 2.5);
}

// A module variable of generated code, named by the handle the runtime gave
// for its address: changed in its own width, and nothing else reachable.
void *globalRef(std::int64_t handle, const char *type) {
  // The tree carries an integer handle, not an address. _localType names the form in which the
  // value is passed around, "i64" or "double", while the width in memory is the one given when the
  // handle was taken.
  return with(withInt(with(node("globalRef"), "_localName", "g"), "_globalHandle", handle), "_localType", type);
}

TEST_F(LambdaEvaluatorTest, ModuleVariablesChangeInTheirOwnWidth) {
  // Static storage keeps these addresses valid, and distinct from those of other tests' variables,
  // after this test returns. That matters because the runtime remembers an address under its
  // handle.
  static std::int32_t narrow = 2147483647;
  static std::uint8_t small = 255;
  static double real = 0.5;
  const std::int64_t narrowHandle = Zolv_lambdaGlobalHandle(&narrow, "i32", false);
  // The last argument marks the memory as unsigned. With it the byte 255 reads as 255 rather than
  // -1, and adding one wraps to 0 within eight bits.
  const std::int64_t smallHandle = Zolv_lambdaGlobalHandle(&small, "i8", true);
  const std::int64_t realHandle = Zolv_lambdaGlobalHandle(&real, "double", false);
  // Asking again for the same address and type gives the same handle, so generated code that
  // reaches this call repeatedly does not collect new handles.
  EXPECT_EQ(Zolv_lambdaGlobalHandle(&narrow, "i32", false), narrowHandle);
  EXPECT_EQ(display(run(globalRef(narrowHandle, "i64")).value), "Int:2147483647");
  // 2147483647 + 1 does not fit the 32 bits of the variable and wraps to -2147483648. The
  // displayed result is that wrapped value, although the node's type is "i64".
  EXPECT_EQ(display(run(unary("++", globalRef(narrowHandle, "i64"))).value), "Int:-2147483648");
  // Checks the memory itself. The smallest int is written as a subtraction because the literal
  // 2147483648 does not fit an int.
  EXPECT_EQ(narrow, -2147483647 - 1);
  EXPECT_EQ(display(run(unary("--", globalRef(narrowHandle, "i64"))).value), "Int:2147483647");
  EXPECT_EQ(display(run(globalRef(smallHandle, "i64")).value), "Int:255");
  EXPECT_EQ(display(run(unary("++", globalRef(smallHandle, "i64"))).value), "Int:0");
  EXPECT_EQ(display(run(unary("++", globalRef(realHandle, "double"))).value), "Double:1.5");
  EXPECT_EQ(real, 1.5);
  // Handles no generated code took, and memory types of no such kind.
  EXPECT_EQ(run(unary("++", globalRef(-1, "i64"))).error, "Invalid lambda module variable");
  // This handle is far beyond those handed out here. An unknown number has to end in an error,
  // since treating it as a position or an address would touch unrelated memory.
  EXPECT_EQ(run(globalRef(1 << 30, "i64")).error, "Invalid lambda module variable");
  static void *object = nullptr;
  // A pointer is not a numeric memory type, so no handle is given. The -1 returned for a refusal
  // is itself rejected by the evaluator, as the check with handle -1 above shows, so a refused
  // registration cannot be used by mistake.
  EXPECT_EQ(Zolv_lambdaGlobalHandle(&object, "i8*", false), -1);
  EXPECT_EQ(Zolv_lambdaGlobalHandle(nullptr, "i64", false), -1);
}

// "++" and "--" of a captured local, a module variable and a member: the
// postfix form yields the value before, the prefix form the new one, and the
// target takes the new value wrapped to its type (expected values from
// python3's arithmetic modulo the width).
void *step(const char *op, bool postfix, const char *type, void *reference) {
  // The two optional fields are added only when wanted: an absent _postfix means the prefix form,
  // and an absent _resultType leaves the type to be taken from the value.
  void *spec = unary(op, reference);
  if (postfix) withInt(spec, "_postfix", 1);
  if (type != nullptr) with(spec, "_resultType", type);
  return spec;
}
// A step on a member has its object in _targetSpec and the name in _memberName, with no
// _rightSpec. A null object becomes a constant null target, which is how the NullException case is
// made.
void *memberStep(const char *op, bool postfix, void *object, const char *member) {
  void *spec = withNode(with(with(node("op"), "_op", op), "_memberName", member), "_targetSpec", constant(object));
  if (postfix) withInt(spec, "_postfix", 1);
  return spec;
}

TEST_F(LambdaEvaluatorTest, IncrementsYieldTheValueBeforeInThePostfixForm) {
  struct Case {
    const char *name;
    const char *op;
    bool postfix;
    const char *type;
    std::int64_t start;
    std::string result;
    std::int64_t stored;
  };
  // The cell is 64 bits wide, so the wrapping seen here comes from the node's result type and not
  // from the storage. For a UInt, 0 - 1 becomes 2^32 - 1 = 4294967295; for a Short, -32768 - 1
  // becomes -32769 + 65536 = 32767. In the postfix rows result and stored differ, which shows
  // which of the two was returned.
  const Case cells[] = {
      {"x++ of an Int", "++", true, "Int", 41, "Int:41", 42},
      {"++x of an Int", "++", false, "Int", 41, "Int:42", 42},
      {"x-- of an Int", "--", true, "Int", 41, "Int:41", 40},
      {"--x of an Int", "--", false, "Int", 41, "Int:40", 40},
      {"x++ of the largest Int", "++", true, "Int", 2147483647, "Int:2147483647", -2147483648},
      {"++x of the largest Int", "++", false, "Int", 2147483647, "Int:-2147483648", -2147483648},
      {"++x of the largest Byte", "++", false, "Byte", 255, "Byte:0", 0},
      {"x-- of a UInt 0", "--", true, "UInt", 0, "UInt:0", 4294967295},
      {"--x of a UInt 0", "--", false, "UInt", 0, "UInt:4294967295", 4294967295},
      {"--x of the smallest Short", "--", false, "Short", -32768, "Short:32767", 32767},
      {"++x of the largest Long", "++", false, "Long", std::numeric_limits<std::int64_t>::max(),
       "Long:-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"x++ of an untyped node", "++", true, nullptr, 41, "Int:41", 42},
  };
  for (const Case &c : cells) {
    // Every case gets its own cell, and the next line replaces the builder's 41 by the case's
    // start value, so no row depends on the one before it.
    void *counter = cell("i64");
    Zolv_setField_i64(counter, "_value", c.start);
    const Evaluation result = run(step(c.op, c.postfix, c.type, localRef(counter, "i64")));
    EXPECT_EQ(result.error, "") << c.name;
    EXPECT_EQ(display(result.value), c.result) << c.name;
    EXPECT_EQ(Zolv_getField_i64(counter, "_value"), c.stored) << c.name;
  }
  struct Floating {
    const char *name;
    const char *op;
    bool postfix;
    const char *type;
    double start;
    std::string result;
    double stored;
  };
  // The cell holds a double, which could store 16777217 exactly. Finding 16777216 in it afterwards
  // shows that the new value was rounded to Float before it was stored, not just when it was
  // displayed.
  const Floating floating[] = {
      {"x++ of a Double", "++", true, "Double", 1.5, "Double:1.5", 2.5},
      {"--x of a Double", "--", false, "Double", 1.5, "Double:0.5", 0.5},
      // 2^24 + 1 has no Float: the new value rounds to 2^24.
      {"++x of a Float 2^24", "++", false, "Float", 16777216.0, "Float:1.67772e+07", 16777216.0},
  };
  for (const Floating &c : floating) {
    void *counter = cell("double");
    Zolv_setField_double(counter, "_value", c.start);
    const Evaluation result = run(step(c.op, c.postfix, c.type, localRef(counter, "double")));
    EXPECT_EQ(result.error, "") << c.name;
    EXPECT_EQ(display(result.value), c.result) << c.name;
    EXPECT_EQ(Zolv_getField_double(counter, "_value"), c.stored) << c.name;
  }
  // Module variables: the value before, or the one the variable's memory holds.
  static std::int32_t narrow = 2147483647;
  static std::uint8_t small = 0;
  static float single = 16777216.0F;
  const std::int64_t narrowHandle = Zolv_lambdaGlobalHandle(&narrow, "i32", false);
  const std::int64_t smallHandle = Zolv_lambdaGlobalHandle(&small, "i8", true);
  const std::int64_t singleHandle = Zolv_lambdaGlobalHandle(&single, "float", false);
  // These steps share the static variables, so their order counts. The postfix step returns the
  // largest Int and leaves the smallest in memory, and the prefix "--" after it wraps back to the
  // largest.
  EXPECT_EQ(display(run(step("++", true, "Int", globalRef(narrowHandle, "i64"))).value), "Int:2147483647");
  EXPECT_EQ(narrow, -2147483647 - 1);
  EXPECT_EQ(display(run(step("--", false, "Int", globalRef(narrowHandle, "i64"))).value), "Int:2147483647");
  EXPECT_EQ(display(run(step("--", true, "Byte", globalRef(smallHandle, "i64"))).value), "Byte:0");
  EXPECT_EQ(small, 255);
  EXPECT_EQ(display(run(step("++", false, "Float", globalRef(singleHandle, "double"))).value), "Float:1.67772e+07");
  // Members: read and written through the member's paths, in its own type.
  void *object = Zolv_allocObject("Object");
  // The members hold boxed values and the nodes have no _resultType, so the type of the step comes
  // from the value found. The Byte 255 therefore goes to Byte 0 and not to 256.
  Zolv_setField_ptr(object, "n", boxed("Int", 7));
  Zolv_setField_ptr(object, "b", boxed("Byte", 255));
  Zolv_setField_ptr(object, "d", Zolv_boxDouble(0.5));
  Zolv_setField_ptr(object, "flag", Zolv_boxBool(1));
  EXPECT_EQ(display(run(memberStep("++", true, object, "n")).value), "Int:7");
  EXPECT_EQ(display(Zolv_getField_ptr(object, "n")), "Int:8");
  EXPECT_EQ(display(run(memberStep("--", false, object, "n")).value), "Int:7");
  EXPECT_EQ(display(Zolv_getField_ptr(object, "n")), "Int:7");
  EXPECT_EQ(display(run(memberStep("++", false, object, "b")).value), "Byte:0");
  EXPECT_EQ(display(run(memberStep("--", true, object, "d")).value), "Double:0.5");
  // 0.5 - 1 = -0.5 is stored, while the postfix form returned 0.5.
  EXPECT_EQ(display(Zolv_getField_ptr(object, "d")), "Double:-0.5");
  // A Boolean is refused even though unary minus accepts one. The next check makes sure that the
  // refusal comes before anything is written to the member.
  EXPECT_EQ(run(memberStep("++", true, object, "flag")).error, "Increment/decrement not supported for this type");
  EXPECT_EQ(display(Zolv_getField_ptr(object, "flag")), "Boolean:true");
  // Here the failure comes from reading the member, so it shows up twice: as the error text of the
  // evaluation and as a pending NullException. Both have to agree, and the pending one is cleared
  // before the test ends.
  const Evaluation ofNull = run(memberStep("++", true, nullptr, "n"));
  EXPECT_EQ(ofNull.error, "Cannot read Object.n on null");
  EXPECT_STREQ(Zolv_lastErrorTypeName(), "NullException");
  Zolv_clearLastErrorState();
}

// A value that raised is never written: an assignment keeps its member, and
// the pending error stays the one reported.
TEST_F(LambdaEvaluatorTest, AnAssignmentWhoseValueRaisedKeepsItsTarget) {
  void *object = Zolv_allocObject("Object");
  // The 7 tells the outcomes apart: writing the raising call's result of 0 would leave Int:0 in
  // the member.
  Zolv_setField_ptr(object, "n", boxed("Int", 7));
  // A direct function call node, resolved by name to the helper that raises and then returns 0.
  // The same tree is used again as the right operand of the sum below.
  void *raising = withNode(with(with(node("functionCall"), "_functionName", "zolv_lambda_test_raise"), "_returnType",
                                "Int"),
                           "_argSpecs", specs({}));
  withInt(raising, "_paramCount", 0);
  void *assignment = withNode(withNode(with(node("assign"), "_memberName", "n"), "_targetSpec", constant(object)),
                              "_valueSpec", raising);
  const Evaluation result = run(assignment);
  EXPECT_EQ(result.error, "no");
  EXPECT_EQ(result.value, nullptr);
  EXPECT_STREQ(Zolv_lastErrorTypeName(), "ValueException");
  EXPECT_EQ(display(Zolv_getField_ptr(object, "n")), "Int:7");
  // Has to happen before the next run, which would otherwise start with this error pending and
  // could not show that its own right operand raised.
  Zolv_clearLastErrorState();
  // So does an increment inside a value that raised later.
  void *counter = cell("i64");
  // The left operand is evaluated first, so the counter is already 42 when the right one raises.
  // Effects that came before the error stay in place; the evaluator does not undo them.
  const Evaluation sum = run(binary("+", unary("++", localRef(counter, "i64")), raising, "Int"));
  EXPECT_EQ(sum.error, "no");
  EXPECT_EQ(Zolv_getField_i64(counter, "_value"), 42);
  Zolv_clearLastErrorState();
}

TEST_F(LambdaEvaluatorTest, ASingleEvaluationNodeRunsOncePerCall) {
  void *counter = cell("i64");
  // The body below holds this one pointer twice. It is the identity of the node that ties both
  // uses to a single result, so two equal nodes built separately would not make the same tree.
  void *once = withNode(node("singleEvaluation"), "_valueSpec", unary("++", localRef(counter, "i64")));
  void *body = binary("+", once, once, "Int");
  EXPECT_EQ(display(run(body).value), "Int:84");  // 42 + 42: one increment
  // Two increments would have left 43 here and made the sum 42 + 43 = 85. The second call of run
  // starts with an empty cache, increments to 43 and gives 43 + 43 = 86.
  EXPECT_EQ(Zolv_getField_i64(counter, "_value"), 42);
  EXPECT_EQ(display(run(body).value), "Int:86");  // the next call evaluates again
}

TEST_F(LambdaEvaluatorTest, LogicStopsAtTheLeftOperand) {
  void *counter = cell("i64");
  // The increment serves as a probe: the counter tells whether the right operand ran. Its own
  // truth value is false, since 42 < 0 does not hold.
  void *sideEffect = binary("<", unary("++", localRef(counter, "i64")), constant(boxed("Int", 0)));
  EXPECT_EQ(display(run(binary("and", constant(Zolv_boxBool(0)), sideEffect)).value), "Boolean:false");
  EXPECT_EQ(display(run(binary("or", constant(Zolv_boxBool(1)), sideEffect)).value), "Boolean:true");
  // Still at the start value, so "and" after false and "or" after true left their right operand
  // alone. The next call has to evaluate it, which gives false and moves the counter to 42.
  EXPECT_EQ(Zolv_getField_i64(counter, "_value"), 41);
  EXPECT_EQ(display(run(binary("and", constant(Zolv_boxBool(1)), sideEffect)).value), "Boolean:false");
  EXPECT_EQ(Zolv_getField_i64(counter, "_value"), 42);
}

TEST_F(LambdaEvaluatorTest, IdentityAndEquality) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // One box used on both sides, next to a row with two separate boxes of the same number. "is"
  // tells those apart for an Int, whereas two separately boxed Doubles of equal value count as the
  // same, NaN included.
  void *same = boxed("Int", 100000);
  struct Case {
    const char *op;
    void *left;
    void *right;
    bool expected;
  };
  // "==" goes by numeric value across types, so Int 2 equals 2.0. Long -1 and ULong -1 share their
  // bits but stand for -1 and 18446744073709551615, hence "!=" is true. Identity of a NaN holds
  // while its ">=" with itself is false.
  const Case cases[] = {
      {"is", real(nan), real(nan), true},      {"is", real(inf), real(inf), true},
      {"is", real(-inf), real(inf), false},    {"isnot", real(nan), real(nan), false},
      {"is", boxed("Int", 100000), boxed("Int", 100000), false},
      {"is", same, same, true},                {"==", boxed("Int", 2), real(2.0), true},
      {"!=", boxed("Long", -1), boxed("ULong", -1), true},
      {"==", text("ab"), text("ab"), true},    {"<", real(nan), boxed("Int", 1), false},
      {">=", real(nan), real(nan), false},     {"<=", text("a"), text("b"), true},
  };
  for (const Case &c : cases) {
    const Evaluation result = run(binary(c.op, constant(c.left), constant(c.right)));
    EXPECT_EQ(result.error, "") << c.op;
    EXPECT_EQ(display(result.value), c.expected ? "Boolean:true" : "Boolean:false") << c.op << " " << display(c.left);
  }
}

TEST_F(LambdaEvaluatorTest, TypeTestsByTheirMode) {
  // Modes: 0 the runtime's instance test, 1 holds, 2 fails, 3 only null fails.
  struct Case {
    const char *op;
    std::int64_t mode;
    void *value;
    const char *type;
    const char *expected;
  };
  // "isnot" gives the opposite of what the mode says. In modes 1 and 2 the answer is already fixed
  // in the description, and mode 3 looks just at whether the value is null, so the type name does
  // not decide those rows.
  const Case cases[] = {
      {"is", 0, text("a"), "String", "Boolean:true"},        {"is", 0, boxed("Int", 3), "String", "Boolean:false"},
      {"is", 0, nullptr, "String", "Boolean:false"},         {"isnot", 0, boxed("Int", 3), "String", "Boolean:true"},
      {"is", 0, boxed("Int", 3), "Int", "Boolean:true"},     {"is", 1, boxed("Int", 3), "Object", "Boolean:true"},
      {"is", 2, boxed("Int", 3), "Double", "Boolean:false"}, {"isnot", 2, boxed("Int", 3), "Double", "Boolean:true"},
      {"is", 3, nullptr, "String", "Boolean:false"},         {"is", 3, text("a"), "String", "Boolean:true"},
      {"isnot", 3, nullptr, "String", "Boolean:true"},
  };
  for (const Case &c : cases) {
    void *spec = withInt(with(with(node("typeTest"), "_op", c.op), "_typeName", c.type), "_testMode", c.mode);
    const Evaluation result = run(withNode(spec, "_valueSpec", constant(c.value)));
    EXPECT_EQ(result.error, "") << c.op << " " << c.mode;
    EXPECT_EQ(display(result.value), c.expected) << c.op << " " << c.mode << " " << display(c.value) << " " << c.type;
  }
  // The value is evaluated first, and its error ends the test.
  void *failing = withNode(with(with(node("typeTest"), "_op", "is"), "_typeName", "Int"), "_valueSpec",
                           withNode(node("conditional"), "_conditionSpec", constant(boxed("Int", 1))));
  // The Int condition makes the inner conditional fail. Only the presence of an error matters
  // here; its exact text is covered by the table in ErrorTexts.
  EXPECT_NE(run(failing).error, "");
  // 9 is outside the four modes, and such a description must give an error instead of being read
  // as one of them.
  void *unknown = withInt(with(with(node("typeTest"), "_op", "is"), "_typeName", "Int"), "_testMode", 9);
  EXPECT_EQ(run(withNode(unknown, "_valueSpec", constant(boxed("Int", 1)))).error, "Invalid lambda type test");
}

TEST_F(LambdaEvaluatorTest, CastsAreTheRuntimesCheckedCast) {
  void *word = text("ab");
  const auto cast = [](void *value, const char *type) {
    return run(withNode(with(node("cast"), "_typeName", type), "_valueSpec", constant(value)));
  };
  const Evaluation passed = cast(word, "String");
  EXPECT_EQ(passed.error, "");
  // Compares pointers: a cast that passes hands back the same object and makes no copy. Null
  // passes for the String type as well, with no error, so a null value alone does not mean that
  // the cast failed.
  EXPECT_EQ(passed.value, word);
  const Evaluation none = cast(nullptr, "String");
  EXPECT_EQ(none.error, "");
  EXPECT_EQ(none.value, nullptr);
  // A refusal fills the error text, yields null and leaves an error pending. The pending one is
  // left for TearDown to clear.
  const Evaluation refused = cast(boxed("Int", 5), "String");
  EXPECT_EQ(refused.error, "Invalid cast: Int -> String");
  EXPECT_EQ(refused.value, nullptr);
  EXPECT_TRUE(hasPendingError());
}

TEST_F(LambdaEvaluatorTest, ErrorTexts) {
  void *point = Zolv_allocObject("Point");
  // Both bounds are switched off and the step is a valid Int, so the type of the target is the one
  // thing left to object to.
  void *sliceOfPoint = withNode(withInt(withInt(withNode(node("slice"), "_targetSpec", constant(point)), "_hasStart", 0),
                                        "_hasStop", 0),
                                "_stepSpec", constant(boxed("Int", 1)));
  // The target can be sliced here, so the step is what fails: 1.0 is refused because it is a
  // Double, although its value is whole.
  void *floatStep = withNode(withInt(withInt(withNode(node("slice"), "_targetSpec", constant(text("ab"))), "_hasStart", 0),
                                     "_hasStop", 0),
                             "_stepSpec", constant(real(1.0)));
  struct Case {
    const char *name;
    void *spec;
    std::string error;
  };
  // Each tree is complete up to the point it tests, because checks happen in an order and an
  // earlier gap would give another text. For instance, an "op" node without an operator reports
  // the operator, and one with "+" but no operands reports the missing expression.
  const Case cases[] = {
      {"null spec", nullptr, "Invalid lambda expression"},
      {"no kind", Zolv_allocObject("Object"), "Invalid lambda expression kind"},
      {"a text as spec", text("const"), "Invalid lambda expression"},
      {"unknown kind", node("teleport"), "Unsupported lambda expression kind: teleport"},
      {"no operator", node("op"), "Invalid lambda operator"},
      {"no right operand", with(node("op"), "_op", "+"), "Invalid lambda expression"},
      {"non-Boolean condition",
       withNode(node("conditional"), "_conditionSpec", constant(boxed("Int", 1))),
       "Lambda condition requires a Boolean value (got Int)"},
      {"null condition", withNode(node("conditional"), "_conditionSpec", constant(nullptr)),
       "Lambda condition requires a Boolean value (got null)"},
      {"and of an Int", binary("and", constant(boxed("Int", 1)), constant(Zolv_boxBool(1))),
       "Lambda condition requires a Boolean value (got Int)"},
      {"mutable capture without cell", unary("++", with(node("localRef"), "_localType", "i64")),
       "Invalid mutable lambda capture"},
      {"increment of a reference capture", unary("++", localRef(cell("ptr"), "i8*")),
       "Mutable lambda increment requires a numeric local capture"},
      {"u- of a text", unary("u-", constant(text("x"))), "Lambda unary operator requires a numeric operand"},
      {"unknown operator", binary("<>", constant(boxed("Int", 1)), constant(boxed("Int", 2))),
       "Unsupported lambda operator: <>"},
      {"plus of two texts without operator method", binary("+", constant(point), constant(point)),
       "Lambda operator requires compatible operands"},
      {"index of null", binary("[]", constant(nullptr), constant(boxed("Int", 0))),
       "Lambda index target cannot be null"},
      {"slice of a Point", sliceOfPoint, "Type 'Point' does not support slice syntax"},
      {"slice of null", withNode(node("slice"), "_targetSpec", constant(nullptr)), "Lambda slice target cannot be null"},
      {"floating slice step", floatStep, "Lambda slice step must be an integer"},
      {"list without type", node("list"), "Invalid list lambda expression type"},
      {"tuple without type", node("tuple"), "Invalid tuple lambda expression type"},
      {"constructor without type", node("constructor"), "Invalid lambda constructor type"},
      {"static call without owner", node("staticMethodCall"), "Invalid static lambda method call"},
      {"static member without names", node("staticMember"), "Invalid static lambda member"},
      {"method call on null", withNode(with(node("methodCall"), "_methodName", "m"), "_targetSpec", constant(nullptr)),
       "Invalid lambda method call"},
      {"unknown call", with(node("call"), "_callableName", "launch"), "Unsupported lambda call: launch"},
      {"sqrt of two", withNode(with(node("call"), "_callableName", "Math.sqrt"), "_argSpecs",
                               specs({constant(real(1)), constant(real(2))})),
       "Math.sqrt expects one argument"},
      {"sqrt of a text", withNode(with(node("call"), "_callableName", "x.sqrt"), "_argSpecs", specs({constant(text("4"))})),
       "Math.sqrt expects a numeric argument"},
      {"function call without name", withNode(node("functionCall"), "_argSpecs", specs({})),
       "Invalid callback function reference"},
      {"assignment to null", withNode(with(node("assign"), "_memberName", "x"), "_targetSpec", constant(nullptr)),
       "Invalid lambda assignment target"},
      {"assignment without member", withNode(node("assign"), "_targetSpec", constant(point)),
       "Invalid lambda assignment target"},
      {"static member without getter",
       with(with(with(node("staticMember"), "_ownerType", "Nowhere"), "_memberName", "gone"), "_memberType", "Int"),
       "Unable to resolve static property getter Nowhere.gone"},
  };
  for (const Case &c : cases) {
    const Evaluation result = run(c.spec);
    EXPECT_EQ(result.error, c.error) << c.name;
    // A failed evaluation must not leave a half-built value behind, so null is required along with
    // the text.
    EXPECT_EQ(result.value, nullptr) << c.name;
    // Some of these failures also leave an error pending. Clearing it here keeps one row from
    // affecting the next.
    Zolv_clearLastErrorState();
  }
}

// A member chain reads each member from the value before it; an assignment
// writes the member of its target and yields the value; null before a step
// ends the chain with null.
TEST_F(LambdaEvaluatorTest, MemberChainsAndAssignments) {
  // The argument of the chains is outer, whose member a is inner, whose member b is 7. The member
  // hole exists but holds null, so a chain through it has to stop there.
  void *inner = Zolv_allocObject("Object");
  Zolv_setField_ptr(inner, "b", boxed("Int", 7));
  void *outer = Zolv_allocObject("Object");
  Zolv_setField_ptr(outer, "a", inner);
  Zolv_setField_ptr(outer, "hole", nullptr);
  const auto chainOf = [](const char *chain) {
    return with(withInt(node("paramMember"), "_paramIndex", 0), "_memberChain", chain);
  };
  struct Case {
    const char *chain;
    std::string expected;
  };
  // The empty step in "a..b" is passed over, so it reads the same as "a.b". "hole.b" stops at the
  // null and yields null without raising.
  const Case cases[] = {{"a.b", "Int:7"}, {"a..b", "Int:7"}, {"hole.b", "null"}};
  for (const Case &c : cases) {
    const Evaluation result = run(chainOf(c.chain), {outer});
    EXPECT_EQ(result.error, "") << c.chain;
    EXPECT_EQ(display(result.value), c.expected) << c.chain;
    Zolv_clearLastErrorState();
  }
  // The target is parameter 0 followed by its member a, so b is written on inner. The value is
  // parameter 1 plus 1, which makes 41 + 1 = 42.
  void *assignment = withNode(withNode(with(node("assign"), "_memberName", "b"), "_targetSpec", chainOf("a")),
                              "_valueSpec", binary("+", param(1), constant(boxed("Int", 1)), "Int"));
  const Evaluation assigned = run(assignment, {outer, boxed("Int", 41)});
  EXPECT_EQ(assigned.error, "");
  EXPECT_EQ(display(assigned.value), "Int:42");
  // Looks through the original pointer, which shows that the assignment changed the object in
  // place. The value yielded by the assignment is the same 42.
  EXPECT_EQ(display(Zolv_getField_ptr(inner, "b")), "Int:42");
}

TEST_F(LambdaEvaluatorTest, ACyclicTamperedTreeEndsWithAnError) {
  void *loop = with(node("op"), "_op", "u-");
  // The node has to exist before it can refer to itself, so the operand is set in a separate step.
  // Following it would recurse without end; the evaluator's limit on depth turns that into an
  // ordinary error.
  Zolv_setField_ptr(loop, "_rightSpec", loop);
  EXPECT_EQ(run(loop).error, "Lambda expression is nested too deeply");
}

// ---- Operators against python3 -------------------------------------------------------------

struct Operand {
  // A borrowed pointer, so the characters must outlive the operand. The tables below use literals;
  // the query test passes c_str() of strings that it reads anew for each line.
  const char *type;  // a class name; "Double" for floating operands
  // The raw 64 bits: the pattern of the double for a Double, otherwise the integer, sign-extended
  // if negative. Passing bits to the oracle as hex avoids rounding through decimal text and lets
  // NaN and the infinities through.
  std::uint64_t word;
  // Allocates a new box at every call. The tests call it again for their labels instead of keeping
  // the boxes they gave to the operator.
  void *box() const {
    if (std::string(type) == "Double") return Zolv_boxDouble(std::bit_cast<double>(word));
    return Zolv_boxIntegerAs(static_cast<std::int64_t>(word), type);
  }
};

// The integer classes' widths and wrapping, for the python oracles below.
constexpr const char *kIntegerWrapping = R"PY(
import math, struct, sys
BITS = {"Byte": 8, "SByte": 8, "Short": 16, "UShort": 16, "Int": 32, "UInt": 32}
UNSIGNED = {"Byte", "UShort", "UInt", "ULong"}
def wrap(v, t):
    bits = BITS.get(t, 64)
    v &= (1 << bits) - 1
    if t not in UNSIGNED and v >> (bits - 1):
        v -= 1 << bits
    return v
)PY";

// The oracle's answers, one a line, to the lines of `input`.
std::string oracleAnswers(const std::string &script, const std::string &input) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path();
  // The process id keeps test processes that run at the same time from overwriting each other's
  // files. Within one process the names repeat, so calls have to follow one another, as they do
  // here.
  const std::string stem = "zolv_lambda_oracle_" + std::to_string(::getpid());
  const std::filesystem::path program = dir / (stem + ".py");
  const std::filesystem::path in = dir / (stem + ".in");
  const std::filesystem::path out = dir / (stem + ".out");
  // The stream is a temporary that is flushed and closed at the end of the statement. The script
  // and the input are therefore complete on disk before the command starts.
  std::ofstream(program) << script;
  std::ofstream(in) << input;
  const std::string command =
      std::string(ZOLV_TEST_PYTHON) + " " + program.string() + " < " + in.string() + " > " + out.string();
  const int status = std::system(command.c_str());
  std::ostringstream answers;
  // If python fails the result stays empty. The callers notice because their first read of an
  // answer fails, so an oracle that did not run cannot pass as agreement.
  if (status == 0) answers << std::ifstream(out).rdbuf();
  std::filesystem::remove(program);
  std::filesystem::remove(in);
  std::filesystem::remove(out);
  return answers.str();
}

// Answers with a tag and a value: "D" with a double in hex, which loses no digits, "I" with an
// integer, or "E" with the name of the exception to expect. For "//" and "%" the operands are
// first wrapped to the result type. A negative exponent goes through floating power and is cut to
// an integer: 2 ** -3 is 0.125 and gives 0.
const std::string kOperatorOracle = std::string(kIntegerWrapping) + R"PY(
INTEGERS = {"Byte", "SByte", "Short", "UShort", "Int", "UInt", "Long", "ULong"}
def boxed(v, t):
    # an integer result boxed for a type that is no integer type is an Int
    return wrap(v, t if t in INTEGERS else "Int")
def value(t, word):
    if t == "Double":
        return struct.unpack("<d", struct.pack("<Q", word))[0]
    return word if t in UNSIGNED else wrap(word, "Long")
def out_float(v):
    print("D", "nan" if math.isnan(v) else v.hex())
def fmod(x, y):
    try:
        return math.fmod(x, y)
    except ValueError:
        return float("nan")
for line in sys.stdin:
    op, r, lt, lw, rt, rw = line.split()
    l, m = value(lt, int(lw, 16)), value(rt, int(rw, 16))
    floating = lt == "Double" or rt == "Double" or op == "/"
    if floating and op == "//":
        # the floor of the exact quotient, as a floating value
        x, y = float(l), float(m)
        if y == 0:
            print("E ZeroDivisionException"); continue
        out_float(x // y); continue
    if op in ("/", "//", "%") and m == 0:
        print("E ZeroDivisionException"); continue
    if floating:
        x, y = float(l), float(m)
        if op == "+": out_float(x + y)
        elif op == "-": out_float(x - y)
        elif op == "*": out_float(x * y)
        elif op == "/": out_float(x / y)
        elif op == "%": out_float(fmod(x, y))
        continue
    if op in ("+", "-", "*"):
        v = {"+": l + m, "-": l - m, "*": l * m}[op]
        print("I", boxed(v, r)); continue
    if op in ("//", "%"):
        a, b = wrap(l, r), wrap(m, r)
        if b == 0:
            print("E ZeroDivisionException"); continue
        if r not in UNSIGNED and b == -1 and a == -(1 << (BITS.get(r, 64) - 1)):
            print("E ValueException" if op == "//" else "I 0"); continue
        print("I", boxed(a // b if op == "//" else a % b, r)); continue
    if op == "**":
        if m >= 0:
            print("I", boxed(pow(l % (1 << 64), m, 1 << 64), r)); continue
        try:
            v = math.pow(float(l), float(m))
        except (ValueError, ZeroDivisionError, OverflowError):
            print("E ValueException"); continue
        if math.isnan(v) or not (-2.0**63 <= v < 2.0**63):
            print("E ValueException"); continue
        print("I", boxed(int(v), r)); continue
)PY";

TEST_F(LambdaEvaluatorTest, OperatorsAgreeWithPython) {
  const double inf = std::numeric_limits<double>::infinity();
  // The values sit at the edges of the types: the ends of Int and Long, numbers whose Byte form is
  // smaller, such as 256, which becomes 0, and the exponents 63 and 64. The order matters as well,
  // since three entries are picked by index for the mixed table.
  const std::vector<Operand> integers = {
      {"Int", static_cast<std::uint64_t>(std::int64_t{-2147483648})}, {"Int", static_cast<std::uint64_t>(-7)},
      {"Int", static_cast<std::uint64_t>(-1)}, {"Int", 0}, {"Int", 2}, {"Int", 7}, {"Int", 2147483647},
      {"Int", 256}, {"Long", static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::min())},
      {"Long", static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())},
      {"Long", static_cast<std::uint64_t>(-3)}, {"Byte", 200}, {"Byte", 100}, {"ULong", ~std::uint64_t{0}},
      {"Long", 63}, {"Long", 64}};
  const std::vector<Operand> doubles = {
      {"Double", std::bit_cast<std::uint64_t>(2.5)}, {"Double", std::bit_cast<std::uint64_t>(-0.0)},
      {"Double", std::bit_cast<std::uint64_t>(-7.5)},
      {"Double", std::bit_cast<std::uint64_t>(std::numeric_limits<double>::quiet_NaN())},
      {"Double", std::bit_cast<std::uint64_t>(inf)}, {"Double", std::bit_cast<std::uint64_t>(-inf)},
      {"Double", std::bit_cast<std::uint64_t>(9223372036854775808.0)}};
  struct Line {
    std::string op;
    std::string resultType;
    Operand left;
    Operand right;
  };
  std::vector<Line> lines;
  // "**" is tried on integers only; the floating list below leaves it out, and the oracle has no
  // floating branch for it.
  const char *integerOps[] = {"+", "-", "*", "/", "//", "%", "**"};
  // With 16 operands on each side, 7 operators and these 5 result types the loops make 8960 lines.
  // A ULong result could not simply be added, because the expected integer is read with stoll,
  // which throws beyond the largest Long.
  const char *resultTypes[] = {"Int", "Long", "Byte", "SByte", "UInt"};
  for (const Operand &a : integers)
    for (const Operand &b : integers)
      for (const char *op : integerOps)
        for (const char *r : resultTypes) lines.push_back({op, r, a, b});
  const char *floatingOps[] = {"+", "-", "*", "/", "//", "%"};
  std::vector<Operand> mixed = doubles;
  // Adds Int -7, Int 0 and the largest Long. Pairs of two of these are integer operations with the
  // result type "Double", which is no integer type; apart from "/", their result is then boxed as
  // an Int.
  mixed.push_back(integers[1]);
  mixed.push_back(integers[3]);
  mixed.push_back(integers[9]);
  for (const Operand &a : mixed)
    for (const Operand &b : mixed)
      for (const char *op : floatingOps) lines.push_back({op, "Double", a, b});

  std::string input;
  {
    char buffer[160];
    for (const Line &line : lines) {
      // One line per operation, with type names as plain words and the bits in hex. Neither may
      // contain a blank, since the script splits the line at blanks.
      std::snprintf(buffer, sizeof buffer, "%s %s %s %" PRIx64 " %s %" PRIx64 "\n", line.op.c_str(),
                    line.resultType.c_str(), line.left.type, line.left.word, line.right.type, line.right.word);
      input += buffer;
    }
  }
  std::istringstream results(oracleAnswers(kOperatorOracle, input));
  for (const Line &line : lines) {
    std::string tag;
    std::string expected;
    // Fatal on purpose: answers are matched to operations by position alone, so after one missing
    // answer the rest would be compared with the wrong lines.
    ASSERT_TRUE(results >> tag >> expected);
    std::string error;
    void *value = applyLambdaOperator(line.op, line.resultType, line.left.box(), line.right.box(), true, error);
    const std::string label = line.op + " " + line.resultType + " " + display(line.left.box()) + " " +
                              display(line.right.box());
    // For an error line the second word is the exception's name. The text just has to be
    // non-empty, as DivisionErrorsSetTextAndPendingError checks the wording; the type of the
    // pending error has to match exactly.
    if (tag == "E") {
      EXPECT_EQ(value, nullptr) << label;
      EXPECT_FALSE(error.empty()) << label;
      EXPECT_STREQ(Zolv_lastErrorTypeName(), expected.c_str()) << label;
      // The next operation must begin without a pending error, or its own outcome could not be
      // told from this one.
      Zolv_clearLastErrorState();
      continue;
    }
    ASSERT_EQ(error, "") << label;
    NumericOperand result;
    ASSERT_TRUE(readNumericOperand(value, result)) << label;
    if (tag == "D") {
      // Guards the kind as well as the number: 7 divided by 7 must come back as a floating 1.0,
      // not as an integer 1.
      ASSERT_EQ(result.value.kind, NumericKind::FloatingPoint) << label;
      const double got = result.value.doubleValue;
      // NaN is unequal to itself, so it is sent as a word and tested apart. For other values
      // strtod reads python's hex form back to the exact same double, which makes a plain equality
      // test possible.
      if (expected == "nan") EXPECT_TRUE(std::isnan(got)) << label;
      else EXPECT_EQ(got, std::strtod(expected.c_str(), nullptr)) << label << " python " << expected;
      continue;
    }
    if (line.resultType != "Double") EXPECT_EQ(result.className, line.resultType) << label;
    const std::int64_t wanted = std::stoll(expected);
    // Mirrors the oracle's rule that an integer result for a type that is no integer type is boxed
    // as an Int. The class name check above is skipped for those lines.
    const std::string boxedAs = line.resultType == "Double" ? "Int" : line.resultType;
    // Both sides are wrapped to the type before they are compared, so the test depends on the
    // value at that width and not on how the upper bits of integerBits are filled.
    EXPECT_EQ(wrapToIntegerType(static_cast<std::int64_t>(result.value.integerBits), boxedAs),
              wrapToIntegerType(wanted, boxedAs))
        << label << " python " << expected;
  }
}

// Tests the exact result against the 64-bit range of the result type's signedness before any
// wrapping. 200 * 200 = 40000 for a Byte lies inside that range and wraps to 64, whereas 3 -
// 4294967295 for a UInt is negative and raises. Success gives the 64-bit pattern in hex, failure
// the whole message.
const std::string kQueryClauseOracle = std::string(kIntegerWrapping) + R"PY(
for line in sys.stdin:
    op, r, lt, lw, rt, rw = line.split()
    l = int(lw, 16) if lt in UNSIGNED else wrap(int(lw, 16), "Long")
    m = int(rw, 16) if rt in UNSIGNED else wrap(int(rw, 16), "Long")
    exact = {"+": l + m, "-": l - m, "*": l * m}[op]
    low, high = (0, 2**64 - 1) if r in UNSIGNED else (-2**63, 2**63 - 1)
    if low <= exact <= high:
        print("V", format(wrap(exact, r) & (2**64 - 1), "x"))
    else:
        print("E", "ZQL unsigned arithmetic overflow" if r in UNSIGNED else "ZQL signed arithmetic overflow")
)PY";

// Integer "+", "-" and "*" in a query's clause: the exact result must lie in
// the 64-bit range of the result type's signedness, else the query raises;
// inside it the result wraps to the type's width as anywhere else.
TEST_F(LambdaEvaluatorTest, QueryClauseArithmeticRaisesBeyondSixtyFourBits) {
  // The operands lie on both sides of the limits. 3037000500 squared is 9223372037000250000, just
  // above the largest Long but within the unsigned range, so the same product raises for a Long
  // result and succeeds for a ULong one.
  const std::vector<Operand> integers = {
      {"Long", static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::min())},
      {"Long", static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())},
      {"Long", std::uint64_t{1} << 62}, {"Long", static_cast<std::uint64_t>(-1)}, {"Long", 0},
      {"Long", 3037000500}, {"ULong", ~std::uint64_t{0}}, {"ULong", std::uint64_t{1} << 63}, {"UInt", 3},
      {"UInt", 4294967295}, {"Int", 2147483647}, {"Int", 4}, {"Byte", 200}};
  const char *ops[] = {"+", "-", "*"};
  const char *resultTypes[] = {"Long", "ULong", "UInt", "Int", "Byte"};
  std::ostringstream input;
  for (const Operand &a : integers)
    for (const Operand &b : integers)
      for (const char *op : ops)
        for (const char *r : resultTypes)
          input << op << " " << r << " " << a.type << " " << std::hex << a.word << " " << b.type << " " << b.word
                << std::dec << "\n";
  std::istringstream results(oracleAnswers(kQueryClauseOracle, input.str()));
  // The same text that was sent to the oracle is parsed again here, so operations and answers
  // share one order without a separate list of lines.
  std::istringstream lines(input.str());
  std::string op, resultType, leftType, rightType, tag, expected;
  std::uint64_t leftWord = 0, rightWord = 0;
  int raised = 0;
  while (lines >> op >> resultType >> leftType >> std::hex >> leftWord >> rightType >> rightWord >> std::dec) {
    // The message of an error holds blanks, so the rest of the line is taken whole. Skipping the
    // white space first drops the blank that follows the tag.
    ASSERT_TRUE(results >> tag && std::getline(results >> std::ws, expected));
    // Points into leftType, which the loop condition overwrites when it reads the next line. The
    // operand must not be kept beyond this round.
    const Operand left{leftType.c_str(), leftWord};
    const Operand right{rightType.c_str(), rightWord};
    const std::string label = op + " " + resultType + " " + display(left.box()) + " " + display(right.box());
    std::string error;
    void *value = applyQueryClauseOperator(op, resultType, left.box(), right.box(), true, error);
    if (tag == "E") {
      ++raised;
      EXPECT_EQ(value, nullptr) << label;
      EXPECT_EQ(error, expected) << label;
      EXPECT_STREQ(Zolv_lastErrorTypeName(), "zolv.data.ProviderExecutionException") << label;
      Zolv_clearLastErrorState();
      continue;
    }
    ASSERT_EQ(error, "") << label;
    NumericOperand result;
    ASSERT_TRUE(readNumericOperand(value, result)) << label;
    EXPECT_EQ(result.className, resultType) << label;
    EXPECT_EQ(wrapToIntegerType(static_cast<std::int64_t>(result.value.integerBits), resultType),
              wrapToIntegerType(static_cast<std::int64_t>(std::stoull(expected, nullptr, 16)), resultType))
        << label << " python " << expected;
  }
  // Makes sure that the error branch was really taken; without it a table with no overflow would
  // pass unnoticed.
  EXPECT_GT(raised, 0);
  // The same operations outside a query wrap.
  std::string error;
  // Twice the largest Long is 2^64 - 2, which wraps to -2. It is the same pair that a query
  // refuses, so the two entry points differ in this check and not in the arithmetic.
  void *wrapped = applyLambdaOperator("+", "Long", integers[1].box(), integers[1].box(), true, error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(display(wrapped), display(Zolv_boxIntegerAs(-2, "Long")));
}

TEST_F(LambdaEvaluatorTest, QueryClauseOrderingsOfANaNRaise) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char *op;
    void *left;
    void *right;
    const char *expected; // the Boolean, or the message raised
  };
  // A null in the last column means that the row must raise. This concerns the four orderings when
  // one side or both are NaN; "==" and "!=" still answer, and orderings of ordinary numbers are
  // unaffected.
  const Case cases[] = {
      {"<", real(nan), boxed("Int", 1), nullptr},      {"<=", boxed("Long", 2), real(nan), nullptr},
      {">", real(nan), real(nan), nullptr},            {">=", real(-nan), boxed("ULong", 7), nullptr},
      {"==", real(nan), real(nan), "Boolean:false"},   {"!=", real(nan), boxed("Int", 1), "Boolean:true"},
      {"<", real(1.5), boxed("Int", 2), "Boolean:true"}, {">=", real(-0.0), real(0.0), "Boolean:true"},
  };
  for (const Case &c : cases) {
    const std::string label = std::string(c.op) + " " + display(c.left) + " " + display(c.right);
    std::string error;
    void *value = applyQueryClauseOperator(c.op, "Boolean", c.left, c.right, true, error);
    if (c.expected == nullptr) {
      EXPECT_EQ(value, nullptr) << label;
      EXPECT_EQ(error, "NaN has no portable ZQL ordering") << label;
      EXPECT_STREQ(Zolv_lastErrorTypeName(), "zolv.data.QueryTranslationException") << label;
      Zolv_clearLastErrorState();
      // Outside a query the ordering is false.
      std::string plain;
      // A separate error string is used so that the message of the query form cannot be mistaken
      // for one from this call. The same operands have to give a plain false here.
      EXPECT_EQ(display(applyLambdaOperator(c.op, "Boolean", c.left, c.right, true, plain)), "Boolean:false") << label;
      EXPECT_EQ(plain, "") << label;
      continue;
    }
    EXPECT_EQ(error, "") << label;
    EXPECT_EQ(display(value), c.expected) << label;
  }
}

// Python compares an integer with a float by exact value and does not convert the integer first,
// so its True or False can serve as the reference for mixed operands. Signed words are turned back
// from their 64-bit pattern; Byte, UShort, UInt and ULong words are taken as they are.
constexpr const char *kComparisonOracle = R"PY(
import struct, sys
UNSIGNED = {"Byte", "UShort", "UInt", "ULong"}
def value(t, word):
    if t == "Double":
        return struct.unpack("<d", struct.pack("<Q", word))[0]
    if t in UNSIGNED:
        return word
    return word - (1 << 64) if word >> 63 else word
for line in sys.stdin:
    op, lt, lw, rt, rw = line.split()
    l, m = value(lt, int(lw, 16)), value(rt, int(rw, 16))
    print({"<": l < m, "<=": l <= m, ">": l > m, ">=": l >= m, "==": l == m, "!=": l != m}[op])
)PY";

// Comparison and equality of two numbers of any classes, exact as python3
// compares them (an integer against a double by value, NaN unordered).
TEST_F(LambdaEvaluatorTest, ComparisonsAgreeWithPython) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The largest Long and the double 9223372036854775808.0 are the telling pair. They differ by
  // one, but converting the Long to a double would round it up to the same number, so "<" would
  // wrongly be false and "==" true.
  const std::vector<Operand> operands = {
      {"Int", static_cast<std::uint64_t>(-7)}, {"Int", 2}, {"Long", 2},
      {"Long", static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())},
      {"ULong", ~std::uint64_t{0}}, {"Byte", 200},
      {"Double", std::bit_cast<std::uint64_t>(2.0)}, {"Double", std::bit_cast<std::uint64_t>(-7.5)},
      {"Double", std::bit_cast<std::uint64_t>(nan)},
      {"Double", std::bit_cast<std::uint64_t>(9223372036854775808.0)}};
  const char *ops[] = {"<", "<=", ">", ">=", "==", "!="};
  struct Line {
    const char *op;
    Operand left;
    Operand right;
  };
  std::vector<Line> lines;
  for (const Operand &a : operands)
    for (const Operand &b : operands)
      for (const char *op : ops) lines.push_back({op, a, b});
  const std::filesystem::path dir = std::filesystem::temp_directory_path();
  const std::string stem = "zolv_lambda_compare_" + std::to_string(::getpid());
  const std::filesystem::path script = dir / (stem + ".py");
  const std::filesystem::path input = dir / (stem + ".in");
  const std::filesystem::path output = dir / (stem + ".out");
  std::ofstream(script) << kComparisonOracle;
  {
    // Declared in its own block so that it is closed, and its buffer written out, before python
    // opens the file.
    std::ofstream stream(input);
    char buffer[160];
    for (const Line &line : lines) {
      std::snprintf(buffer, sizeof buffer, "%s %s %" PRIx64 " %s %" PRIx64 "\n", line.op, line.left.type,
                    line.left.word, line.right.type, line.right.word);
      stream << buffer;
    }
  }
  const std::string command =
      std::string(ZOLV_TEST_PYTHON) + " " + script.string() + " < " + input.string() + " > " + output.string();
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream results(output);
  for (const Line &line : lines) {
    std::string expected;
    ASSERT_TRUE(results >> expected);
    std::string error;
    void *value = applyLambdaOperator(line.op, "Boolean", line.left.box(), line.right.box(), true, error);
    const std::string label =
        std::string(line.op) + " " + display(line.left.box()) + " " + display(line.right.box());
    ASSERT_EQ(error, "") << label;
    bool truth = false;
    // Unpacks the Boolean result; it would fail for a value of another type, so the operator has
    // to return a true Boolean and not a number.
    ASSERT_TRUE(lambdaTruthValue(value, truth, error)) << label;
    EXPECT_EQ(truth ? "True" : "False", expected) << label;
  }
  std::filesystem::remove(script);
  std::filesystem::remove(input);
  std::filesystem::remove(output);
}

TEST_F(LambdaEvaluatorTest, DivisionErrorsSetTextAndPendingError) {
  std::string error;
  // The quotient would be 2147483648, one more than the largest Int. It is reported as a
  // ValueException and not wrapped, unlike the results of "+", "-" and "*".
  EXPECT_EQ(applyLambdaOperator("//", "Int", boxed("Int", -2147483648), boxed("Int", -1), true, error), nullptr);
  EXPECT_EQ(error, "Int floor division overflow: MIN_VALUE // -1 is not representable");
  EXPECT_STREQ(Zolv_lastErrorTypeName(), "ValueException");
  Zolv_clearLastErrorState();
  // The string is passed in by reference and an empty one means success, so it is emptied before
  // each further call to keep the checks independent.
  error.clear();
  // A floating divisor of 0.0 raises as well and does not give infinity.
  EXPECT_EQ(applyLambdaOperator("/", "Double", boxed("Int", 1), real(0.0), true, error), nullptr);
  EXPECT_EQ(error, "division by zero");
  EXPECT_STREQ(Zolv_lastErrorTypeName(), "ZeroDivisionException");
  Zolv_clearLastErrorState();
  error.clear();
  // 256 becomes 0 as a Byte.
  EXPECT_EQ(applyLambdaOperator("%", "Byte", boxed("Int", 7), boxed("Int", 256), true, error), nullptr);
  EXPECT_EQ(error, "division by zero");
}

TEST_F(LambdaEvaluatorTest, IntegerTypeFunctions) {
  EXPECT_TRUE(isUnsignedIntegerTypeName("Byte"));
  EXPECT_FALSE(isUnsignedIntegerTypeName("SByte"));
  EXPECT_EQ(integerTypeBits("UShort"), 16);
  EXPECT_EQ(integerTypeBits("Long"), 64);
  EXPECT_EQ(integerTypeBits("Point"), 64);
  // Wrapping keeps the low bits and then applies the sign: 300 - 256 = 44 for the unsigned Byte,
  // 200 - 256 = -56 for the SByte, and -1 + 2^32 = 4294967295 for the UInt. A name that is no
  // integer type, such as "Point" above, counts as 64 bits wide.
  EXPECT_EQ(wrapToIntegerType(300, "Byte"), 44);
  EXPECT_EQ(wrapToIntegerType(200, "SByte"), -56);
  EXPECT_EQ(wrapToIntegerType(-1, "UInt"), 4294967295);
  EXPECT_EQ(wrapToIntegerType(std::numeric_limits<std::int64_t>::min(), "Long"), std::numeric_limits<std::int64_t>::min());
}

// ---- Collector visibility -----------------------------------------------------------------

TEST_F(LambdaEvaluatorTest, SharedNodeValuesSurviveCollectionsDuringACall) {
  // The shared node's value, a fresh text, is held only by the call's cache
  // while the list between its two uses allocates more texts than the
  // recent-allocation ring keeps and forces collections as it grows.
  void *shared = withNode(node("singleEvaluation"), "_valueSpec",
                          withNode(node("fstring"), "_partSpecs", specs({constant(text("kept-")), param(0)})));
  // Not a singleEvaluation node, so although the list holds the same pointer 12000 times, each
  // occurrence is evaluated afresh and allocates another text.
  void *noise = withNode(node("fstring"), "_partSpecs", specs({constant(text("noise-")), param(0)}));
  void *items = Zolv_allocObject("ArrayList");
  for (int i = 0; i < 12000; ++i) libraryServices().appendListElement(items, noise);
  void *garbage = withNode(with(node("list"), "_listType", "ArrayList"), "_itemSpecs", items);
  // The order of the parts is the point of the test: the shared node is evaluated first, the large
  // list is built and dropped, and then the shared value is needed again. Comparing the list with
  // null reduces it to the short text "false".
  void *body = withNode(node("fstring"), "_partSpecs",
                        specs({shared, constant(text("|")), binary("is", garbage, constant(nullptr)),
                               constant(text("|")), shared}));
  // Set after the item list has been filled, so the interval applies to the evaluations below and
  // not to the 12000 appends that build the tree. TearDown puts it back to 0.
  LibraryDoubles::collectEveryAppends = 3000;
  for (int round = 0; round < 3; ++round) {
    // The argument changes with the round, so a value left over from an earlier call would show as
    // the wrong number after "kept-".
    const Evaluation result = run(body, {boxed("Int", round)});
    ASSERT_EQ(result.error, "");
    const std::string kept = "kept-" + std::to_string(round);
    EXPECT_EQ(std::string(static_cast<const char *>(result.value)), kept + "|false|" + kept);
  }
}

// ---- Callbacks ----------------------------------------------------------------------------

TEST_F(LambdaEvaluatorTest, LambdaCallbackChecks) {
  void *sum = binary("+", param(0), param(1), "Int");
  struct Case {
    const char *name;
    void *callback;
    std::vector<void *> arguments;
    bool succeeds;
    std::string error;
  };
  // The row with types "" and "Int" has one parameter: its own type is empty and thus unchecked,
  // and the second type belongs to no parameter. In the Void row the Int result is accepted,
  // because that return type asks for no check.
  const Case cases[] = {
      {"two of two", lambda(sum, 2), {boxed("Int", 2), boxed("Int", 3)}, true, ""},
      {"three of two", lambda(sum, 2), {boxed("Int", 1), boxed("Int", 2), boxed("Int", 3)}, false,
       "lambda expects 2 arguments (got 3)"},
      {"unchecked count", lambda(param(2), -1), {boxed("Int", 1), boxed("Int", 2), boxed("Int", 3)}, true, ""},
      {"null for an Int", lambda(param(0), 1, {"Int"}), {nullptr}, false,
       "argument 1 of lambda must be a Int (not a null)"},
      {"text for an Int", lambda(param(0), 1, {"", "Int"}), {text("x")}, true, ""},
      {"Int for a String result", lambda(sum, 2, {}, "String"), {boxed("Int", 2), boxed("Int", 3)}, false,
       "lambda return type must be String (not Int)"},
      {"Void result", lambda(sum, 2, {}, "Void"), {boxed("Int", 2), boxed("Int", 3)}, true, ""},
      {"null callback", nullptr, {}, false, "Invalid lambda callback"},
  };
  for (const Case &c : cases) {
    LambdaArguments arguments(c.arguments.begin(), c.arguments.end());
    void *result = nullptr;
    std::string error;
    EXPECT_EQ(invokeLambdaExpression(c.callback, arguments, result, error), c.succeeds) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
}

// A lambda called again reads its description as it stands at that call:
// a field rewritten, added or given another kind between two calls counts,
// and so does every lambda after many others have been called.
std::string callOnce(void *callback, std::initializer_list<void *> values) {
  LambdaArguments arguments(values);
  // Starts as null so that a refused call cannot show a value from elsewhere.
  void *result = nullptr;
  std::string error;
  // Folds both outcomes into one text, so a table needs a single expected column. The prefix keeps
  // an error apart from a result, which begins with its class name.
  if (!invokeLambdaExpression(callback, arguments, result, error)) return "error: " + error;
  return display(result);
}

// A number of a narrower type given for a declared parameter, or computed
// for a declared result, passes as the declared type, as a compiled call
// converts it; a narrowing or a value of another kind is refused.
TEST_F(LambdaEvaluatorTest, NarrowerNumbersPassAsTheDeclaredType) {
  void *doubled = binary("*", param(0), constant(boxed("Int", 2)));
  struct Case {
    const char *name;
    void *callback;
    void *argument;
    std::string expected;
  };
  // Which types widen depends on whether the target holds the source in full: a Short passes for a
  // Float, but an Int does not. ULong -1 is 18446744073709551615 and shows as 1.84467e+19. In the
  // row "computed with" the argument is converted before the body runs, so 3 becomes 3.0 and the
  // product is Double:6.0 and not Int:6.
  const Case cases[] = {
      {"Int for a Double", lambda(param(0), 1, {"Double"}), boxed("Int", 3), "Double:3.0"},
      {"Long for a Double", lambda(param(0), 1, {"Double"}), boxed("Long", 5000000000), "Double:5e+09"},
      {"ULong for a Double", lambda(param(0), 1, {"Double"}), boxed("ULong", -1), "Double:1.84467e+19"},
      {"Float for a Double", lambda(param(0), 1, {"Double"}), Zolv_boxFloatingAs(1.5, "Float"), "Double:1.5"},
      {"Int for a Long", lambda(param(0), 1, {"Long"}), boxed("Int", -7), "Long:-7"},
      {"Short for an Int", lambda(param(0), 1, {"Int"}), boxed("Short", 9), "Int:9"},
      {"Short for a Float", lambda(param(0), 1, {"Float"}), boxed("Short", 9), "Float:9.0"},
      {"Int for a Double, computed with", lambda(doubled, 1, {"Double"}), boxed("Int", 3), "Double:6.0"},
      {"Int result for a Double", lambda(param(0), 1, {"Int"}, "Double"), boxed("Int", 4), "Double:4.0"},
      {"Long for an Int", lambda(param(0), 1, {"Int"}), boxed("Long", 1),
       "error: argument 1 of lambda must be a Int (not a Long)"},
      {"Int for a Float", lambda(param(0), 1, {"Float"}), boxed("Int", 1),
       "error: argument 1 of lambda must be a Float (not a Int)"},
      {"Double for a Float", lambda(param(0), 1, {"Float"}), Zolv_boxDouble(1.5),
       "error: argument 1 of lambda must be a Float (not a Double)"},
      {"Int for a UInt", lambda(param(0), 1, {"UInt"}), boxed("Int", 1),
       "error: argument 1 of lambda must be a UInt (not a Int)"},
      {"null for a Double", lambda(param(0), 1, {"Double"}), nullptr,
       "error: argument 1 of lambda must be a Double (not a null)"},
      {"text for a Double", lambda(param(0), 1, {"Double"}), text("1"),
       "error: argument 1 of lambda must be a Double (not a String)"},
      {"Double result for an Int", lambda(param(0), 1, {}, "Int"), Zolv_boxDouble(1.5),
       "error: lambda return type must be Int (not Double)"},
  };
  for (const Case &c : cases) EXPECT_EQ(callOnce(c.callback, {c.argument}), c.expected) << c.name;
}

// A call site that takes the result as a type of its own (a lambda with
// parameters of no type, typed there with the arguments' types): such a
// lambda's result is checked against that type instead of its own result
// type; a lambda whose parameters are typed is checked against both.
TEST_F(LambdaEvaluatorTest, CallSiteResultTypes) {
  void *doubled = binary("*", param(0), constant(boxed("Int", 2)));
  struct Case {
    const char *name;
    void *callback;
    void *argument;
    const char *siteType;
    std::string expected;
  };
  // The untyped rows declare an Int result, yet 1.5 * 2 passes at a Double site because the site's
  // type takes its place. In the typed rows the lambda's own check comes first, so an Int refused
  // as a String fails even though the site asks for an Int. When both are met the value ends as
  // the site's type, Long:4.
  const Case cases[] = {
      {"untyped, a Double at a Double site", lambda(doubled, 1, {}, "Int"), Zolv_boxDouble(1.5), "Double",
       "Double:3.0"},
      {"untyped, a Long at a Long site", lambda(param(0), 1, {}, "Int"), boxed("Long", 5000000000), "Long",
       "Long:5000000000"},
      {"untyped, an Int at a Double site", lambda(param(0), 1, {}, "Int"), boxed("Int", 4), "Double", "Double:4.0"},
      {"untyped, a Double at an Int site", lambda(param(0), 1, {}, "Int"), Zolv_boxDouble(1.5), "Int",
       "error: lambda return type must be Int (not Double)"},
      {"untyped, a text at a Long site", lambda(param(0), 1, {}, "Int"), text("t"), "Long",
       "error: lambda return type must be Long (not String)"},
      {"typed, its own type kept", lambda(param(0), 1, {"Int"}, "String"), boxed("Int", 4), "Int",
       "error: lambda return type must be String (not Int)"},
      {"typed, both types met", lambda(param(0), 1, {"Int"}, "Int"), boxed("Int", 4), "Long", "Long:4"},
  };
  for (const Case &c : cases) {
    LambdaArguments arguments{c.argument};
    void *result = nullptr;
    std::string error;
    // The return value says whether the object was a callback that took the call, not whether the
    // call succeeded. It is true even in the rows that fail, and the failure is found in the error
    // text.
    EXPECT_TRUE(invokeCallbackValuesAs(c.callback, arguments, c.siteType, result, error)) << c.name;
    EXPECT_EQ(error.empty() ? display(result) : "error: " + error, c.expected) << c.name;
  }
  // An object that is no callback runs nothing here.
  LambdaArguments none;
  void *result = nullptr;
  std::string error;
  EXPECT_FALSE(invokeCallbackValuesAs(text("plain"), none, "Int", result, error));
}

TEST_F(LambdaEvaluatorTest, ARepeatedCallSeesTheDescriptionAsItIsNow) {
  struct Case {
    const char *name;
    std::string before;
    std::string after;
  };
  // x * 2 + 1, its nodes named for the changes below.
  void *times = binary("*", param(0), constant(boxed("Int", 2)));
  void *one = constant(boxed("Int", 1));
  void *plus = binary("+", times, one);
  void *callback = lambda(plus, 1);
  // Makes one named change in place. The changes add up and are not undone, so the order of the
  // rows is part of the expected values.
  const auto change = [&](const char *name) {
    const std::string which(name);
    if (which == "operator rewritten") with(times, "_op", "-");
    if (which == "constant replaced") withNode(one, "_constValue", boxed("Int", 100));
    if (which == "result type added") with(plus, "_resultType", "Byte");
    if (which == "parameter type added") Zolv_setField_ptr(callback, "_paramType0", text("String"));
    if (which == "body replaced") withNode(callback, "_exprSpec", constant(text("new")));
    // Puts a number where a type text belongs. Such a field counts as no return type, so the
    // result stays as it was; the next change replaces it by a real type.
    if (which == "kind becomes an integer") withInt(callback, "_returnType", 7);
    if (which == "return type added") with(callback, "_returnType", "String");
  };
  // python3: 100*2+1 = 201; 100-2+1 = 99; (100-2+100) = 198; 198 % 256 as a
  // Byte = 198.
  const Case cases[] = {
      {"operator rewritten", "Int:201", "Int:99"},
      {"constant replaced", "Int:99", "Int:198"},
      {"result type added", "Int:198", "Byte:198"},
      {"kind becomes an integer", "Byte:198", "Byte:198"},
      {"return type added", "Byte:198", "error: lambda return type must be String (not Byte)"},
      {"parameter type added", "error: lambda return type must be String (not Byte)",
       "error: argument 1 of lambda must be a String (not a Int)"},
  };
  // The value before a change repeats the value after the previous one. Calling once on each side
  // of the change shows that the call just before it did not fix the answer.
  for (const Case &c : cases) {
    EXPECT_EQ(callOnce(callback, {boxed("Int", 100)}), c.before) << c.name;
    change(c.name);
    EXPECT_EQ(callOnce(callback, {boxed("Int", 100)}), c.after) << c.name;
  }
  void *texts = lambda(constant(text("old")), 0);
  EXPECT_EQ(callOnce(texts, {}), "String:old");
  withNode(texts, "_exprSpec", constant(text("new")));
  EXPECT_EQ(callOnce(texts, {}), "String:new");

  // Many lambdas, each called twice with collections between: every one
  // keeps its own answer.
  RootedValueVector many; // seen by the collector
  // Lambda i adds i to its argument, so with the argument 1 it must give i + 1. An answer that
  // belonged to another lambda would be off by a visible amount.
  for (int i = 0; i < 3000; ++i) many.push_back(lambda(binary("+", param(0), constant(boxed("Int", i))), 1));
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 3000; ++i) {
      ASSERT_EQ(callOnce(many[static_cast<std::size_t>(i)], {boxed("Int", 1)}), "Int:" + std::to_string(i + 1))
          << round << " " << i;
    }
    // Runs between the two rounds, so the second round calls the lambdas after a collection has
    // reclaimed what the first one left behind.
    Zolv_gcCollect();
  }
}

// A bound method call runs the named method of the target its spec gives
// with the leaf arguments; any other invocable object runs its own invoke.
std::vector<std::string> &invokedCalls() {
  // A local static gives the plain function wrappers below a place to record their calls, since
  // they receive just a target and a list. It outlives a test, so it has to be cleared before use.
  static std::vector<std::string> calls;
  return calls;
}
void *recordInvoke(void *, void *list) {
  invokedCalls().push_back("invoke " + std::to_string(libraryServices().listSize(list)));
  return nullptr;
}
void *recordGreet(void *, void *list) {
  // The size is tested before the element is read, so an empty list is recorded as "greet null".
  const void *first = libraryServices().listSize(list) > 0 ? libraryServices().listElement(list, 0) : nullptr;
  invokedCalls().push_back("greet " + display(first));
  return nullptr;
}

TEST_F(LambdaEvaluatorTest, BoundMethodsAndInvocableObjectsRunThroughReflection) {
  // Registration is process-wide, so a fresh type name keeps these methods from meeting those of
  // another test.
  const std::string type = uniqueName("cb.Greeter");
  Reflection_registerType(type.c_str(), type.c_str(), 0, nullptr);
  const struct {
    const char *name;
    void *(*wrapper)(void *, void *);
  } methods[] = {{"invoke", &recordInvoke}, {"greet", &recordGreet}};
  for (const auto &method : methods) {
    // The type is registered before its methods, and the method before its parameter, arity and
    // address, because the later calls refer to the earlier entries by name.
    Reflection_registerMethod(type.c_str(), method.name, "Void", 1);
    Reflection_registerMethodParameter(type.c_str(), method.name, "value", "Object");
    Reflection_registerMethodArity(type.c_str(), method.name, 1, 1);
    Reflection_registerMethodInvokeAddress(type.c_str(), method.name, reinterpret_cast<void *>(method.wrapper));
  }
  void *target = Zolv_allocObject(type.c_str());
  invokedCalls().clear();
  // The target and the arguments are stored as specs and not as values, so they are evaluated at
  // the time of the call. param(0) therefore stands for whatever the caller passes, here the Int
  // 7.
  void *bound = Zolv_allocObject("Object");
  Zolv_setField_ptr(bound, "_callbackKind", text("methodCall"));
  Zolv_setField_ptr(bound, "_targetSpec", constant(target));
  Zolv_setField_ptr(bound, "_methodName", text("greet"));
  Zolv_setField_ptr(bound, "_argSpecs", specs({param(0)}));
  invokeCallbackObject(bound, LambdaArguments{boxed("Int", 7)});
  EXPECT_FALSE(hasPendingError()) << Zolv_lastErrorMessage();
  // A bound call without its target does nothing.
  Zolv_setField_ptr(bound, "_targetSpec", constant(nullptr));
  invokeCallbackObject(bound, LambdaArguments{boxed("Int", 8)});
  // The target has no _callbackKind, so the call goes to its registered invoke method and not
  // through a description. The recorded "invoke 1" tells that one argument reached it in the list.
  invokeCallbackObject(target, LambdaArguments{boxed("Int", 1)});
  EXPECT_FALSE(hasPendingError()) << Zolv_lastErrorMessage();
  // The log has two entries for three calls. The 8 that was passed to the bound call with a null
  // target does not appear, and no error was raised for it either.
  EXPECT_EQ(invokedCalls(), (std::vector<std::string>{"greet Int:7", "invoke 1"}));
  // An object without an invoke method leaves the reflective call's error.
  invokeCallbackObject(Zolv_allocObject("Object"), LambdaArguments{});
  EXPECT_TRUE(hasPendingError());
  Zolv_clearLastErrorState();
}

TEST_F(LambdaEvaluatorTest, CallbackObjectsRaiseOnlyWhenNothingIsPending) {
  LambdaArguments one{boxed("Int", 1)};
  // invokeCallbackObject hands back no error text, so a failed check has to show up as a pending
  // TypeError.
  invokeCallbackObject(lambda(param(0), 2), one);
  EXPECT_STREQ(Zolv_lastErrorTypeName(), "TypeError");
  EXPECT_STREQ(Zolv_lastErrorMessage(), "lambda expects 2 arguments (got 1)");
  Zolv_clearLastErrorState();
  Zolv_raise("KeyException", "first");
  // The same failing call as above, now with a KeyException already pending. The earlier error has
  // to survive, because it is the one that explains what went wrong first.
  invokeCallbackObject(lambda(param(0), 2), one);
  EXPECT_STREQ(Zolv_lastErrorTypeName(), "KeyException");
  Zolv_clearLastErrorState();
}

// The direct call of a function value: only "invoke" and "call" of a
// callback object take it; its failures are raised as the reflective
// "invoke" raises them.
TEST_F(LambdaEvaluatorTest, DirectCallsOfCallbackValues) {
  void *sum = lambda(binary("+", param(0), param(1), "Int"), 2);
  void *plain = Zolv_allocObject("Object");
  struct Probe {
    const char *name;
    void *target;
    const char *method;
    std::int32_t expected;
  };
  // The answer depends on both arguments: the target must be a callback object and the method
  // "invoke" or "call". A text that merely reads "invoke" does not qualify, and a null on either
  // side gives 0 without raising.
  const Probe probes[] = {{"invoke of a lambda", sum, "invoke", 1},
                          {"call of a lambda", sum, "call", 1},
                          {"another method of a lambda", sum, "apply", 0},
                          {"invoke of a plain object", plain, "invoke", 0},
                          {"invoke of a text", text("invoke"), "invoke", 0},
                          {"null target", nullptr, "invoke", 0},
                          {"null method", sum, nullptr, 0}};
  for (const Probe &probe : probes)
    EXPECT_EQ(Zolv_isCallbackValue(probe.target, probe.method), probe.expected) << probe.name;

  // The argument count stands directly before the arguments and has to match them, because a
  // variadic function cannot find out how many it was given.
  void *five = Zolv_invokeCallbackValueAt(sum, "/src/calls.zv", 3, 7, 2, boxed("Int", 2), boxed("Int", 3));
  EXPECT_EQ(display(five), "Int:5");
  EXPECT_FALSE(hasPendingError());
  // A wrong count yields null and leaves the same TypeError text that invokeCallbackObject raises
  // for a lambda.
  EXPECT_EQ(Zolv_invokeCallbackValueAt(sum, "/src/calls.zv", 3, 7, 1, boxed("Int", 2)), nullptr);
  EXPECT_STREQ(Zolv_lastErrorTypeName(), "TypeError");
  EXPECT_STREQ(Zolv_lastErrorMessage(), "lambda expects 2 arguments (got 1)");
  Zolv_clearLastErrorState();
}

// Builds a callback that names a function instead of carrying a body. The address goes into
// _functionSymbol beside the name, which lets the tests below give the two conflicting targets.
void *functionReference(const char *name, std::int64_t count, void *address) {
  void *object = Zolv_allocObject("Object");
  Zolv_setField_ptr(object, "_callbackKind", text("functionCall"));
  Zolv_setField_ptr(object, "_functionName", text(name));
  Zolv_setField_ptr(object, "_functionSymbol", address);
  Zolv_setField_ptr(object, "_returnType", text("Int"));
  Zolv_setField_i64(object, "_paramCount", count);
  // Declares every parameter as an Int. With a negative count the loop does not run, so the object
  // has the bad count and no parameter types.
  for (std::int64_t i = 0; i < count; ++i)
    Zolv_setField_ptr(object, ("_paramType" + std::to_string(i)).c_str(), text("Int"));
  return object;
}

TEST_F(LambdaEvaluatorTest, FunctionCallbacksCallOnlyTheNamedFunction) {
  LambdaArguments one{boxed("Int", 21)};
  struct Case {
    const char *name;
    void *callback;
    bool succeeds;
    std::string error;
    bool typeError;
    std::string result;
  };
  void *decoy = reinterpret_cast<void *>(&zolv_lambda_test_decoy);
  void *twice = reinterpret_cast<void *>(&zolv_lambda_test_twice);
  // The rows with the decoy's address still expect 42, so the name decides. For an unknown name
  // the stored address does not serve as a substitute either: the call fails as unresolved. That
  // failure is the one not flagged as a type error; the bad count, the negative count and the
  // empty name are.
  const Case cases[] = {
      {"by name", functionReference("zolv_lambda_test_twice", 1, nullptr), true, "", false, "Int:42"},
      {"stored address of the function", functionReference("zolv_lambda_test_twice", 1, twice), true, "", false,
       "Int:42"},
      {"stored address of another function", functionReference("zolv_lambda_test_twice", 1, decoy), true, "", false,
       "Int:42"},
      {"address stored twice", functionReference("zolv_lambda_test_twice", 1, decoy), true, "", false, "Int:42"},
      {"unknown name", functionReference("zolv_lambda_test_missing", 1, decoy), false,
       "Unresolved callback function: zolv_lambda_test_missing", false, "null"},
      {"count", functionReference("zolv_lambda_test_twice", 2, nullptr), false,
       "callback function zolv_lambda_test_twice expects 2 arguments (got 1)", true, "null"},
      {"negative count", functionReference("zolv_lambda_test_twice", -1, nullptr), false,
       "Invalid callback function signature metadata", true, "null"},
      {"no name", functionReference("", 1, nullptr), false, "Invalid callback function reference", true, "null"},
  };
  for (const Case &c : cases) {
    void *result = nullptr;
    std::string error;
    // Starts as the opposite of the expected flag. The check below can then pass only if the call
    // writes the flag itself, on success as well as on failure.
    bool typeError = !c.typeError;
    EXPECT_EQ(invokeFunctionCallback(c.callback, one, result, error, &typeError), c.succeeds) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
    EXPECT_EQ(typeError, c.typeError) << c.name;
    EXPECT_EQ(display(result), c.result) << c.name;
  }
  // Catches a decoy call whose result was thrown away, which the comparison of results could not
  // reveal.
  EXPECT_EQ(lambdaTestDecoyCalls, 0);
}

TEST_F(LambdaEvaluatorTest, FunctionalCallbacksAndArgumentLists) {
  void *callback = lambda(param(0), 1);
  // Ties the lambda to one method name. A call under another name is not taken at all, which the
  // false for "accept" shows.
  Zolv_setField_ptr(callback, "_functionalMethod", text("apply"));
  void *two = list("ArrayList", {boxed("Int", 1), boxed("Int", 2)});
  void *result = nullptr;
  std::string error;
  EXPECT_FALSE(tryInvokeFunctionalCallback(callback, "accept", two, result, error));
  // True means that the callback was responsible, even though the call failed: two arguments were
  // given for one parameter. Whoever calls this has to look at the error text as well.
  EXPECT_TRUE(tryInvokeFunctionalCallback(callback, "apply", two, result, error));
  EXPECT_EQ(error, "Functional callback apply expects 1 argument(s), got 2");
  void *one = list("ArrayList", {boxed("Int", 9)});
  EXPECT_TRUE(tryInvokeFunctionalCallback(callback, "apply", one, result, error));
  // The string still held the previous message when it was passed in, so a successful call also
  // has to empty it.
  EXPECT_EQ(error, "");
  EXPECT_EQ(display(result), "Int:9");
  EXPECT_FALSE(tryInvokeCallbackObject(Zolv_allocObject("Object"), one, result, error));
  // A list holding one list passes that list as the one argument.
  void *nested = list("ArrayList", {one});
  // The outer list is the argument list and the inner one its single element. Only one level is
  // opened: the vector holds the inner list itself and not the 9 inside it, and a null list gives
  // no arguments.
  const LambdaArguments spread = callbackArgumentsToVector(nested);
  ASSERT_EQ(spread.size(), 1u);
  EXPECT_EQ(spread[0], one);
  EXPECT_TRUE(callbackArgumentsToVector(nullptr).empty());
}

TEST_F(LambdaEvaluatorTest, FunctionTypeConformance) {
  struct Case {
    const char *target;
    const char *source;
    bool assignable;
  };
  // A function fits where its result is at least as specific and its parameters are at least as
  // general, so (Object) -> String serves as (Int) -> Object. For a parameter that is itself a
  // function the direction turns round: a source taking (Int) -> Object can be handed an (Int) ->
  // Int, but not the reverse.
  const Case cases[] = {
      {"(Int) -> Object", "(Object) -> String", true}, {"(String) -> Object", "(Int) -> Object", false},
      {"(Int, Int) -> Int", "(Int) -> Int", false},     {"(Int) -> Int", "Int", false},
      {"Object", "String", true},                       {"Int", "Int", true},
      {"String", "Int", false},                         {"() -> Void", "() -> Void", true},
      {"((Int) -> Object) -> Int", "((Int) -> Int) -> Int", false},
      {"((Int) -> Int) -> Int", "((Int) -> Object) -> Int", true},
      {"((Object) -> Int) -> Int", "((Int) -> Int) -> Int", true},
  };
  for (const Case &c : cases)
    EXPECT_EQ(runtimeTypeAssignable(c.target, c.source), c.assignable) << c.target << " <- " << c.source;

  // The body is not run here; the match uses the declared count, parameter type and return type
  // alone.
  void *typed = lambda(param(0), 1, {"Int"}, "String");
  EXPECT_TRUE(callbackMatchesFunctionType(typed, "(Int) -> Object"));
  EXPECT_FALSE(callbackMatchesFunctionType(typed, "(Int, Int) -> Object"));
  EXPECT_FALSE(callbackMatchesFunctionType(typed, "(String) -> String"));
  EXPECT_TRUE(Zolv_isInstanceOf(typed, "(Int) -> String") != 0);
  EXPECT_FALSE(callbackMatchesFunctionType(text("x"), "(Int) -> Object"));
  void *wrapper = Zolv_allocObject("Object");
  // An object without a callback kind of its own is matched through the callback it points at.
  Zolv_setField_ptr(wrapper, "_functionPointer", typed);
  EXPECT_TRUE(callbackMatchesFunctionType(wrapper, "(Int) -> String"));
  // Two objects pointing at each other answer, they do not loop.
  void *other = Zolv_allocObject("Object");
  Zolv_setField_ptr(other, "_functionPointer", wrapper);
  // Replaces the link to the typed lambda, so the two objects now lead just to each other. With no
  // callback to be found the answer is false, though the same wrapper matched a moment ago.
  Zolv_setField_ptr(wrapper, "_functionPointer", other);
  EXPECT_FALSE(callbackMatchesFunctionType(wrapper, "(Int) -> String"));
}

} // namespace lambda_eval_test
} // namespace zolv::runtime
