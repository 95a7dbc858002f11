// Random NDArray declarations kept as buffers: which calls and declared types
// the recognisers take (by their text, without a Context), the binding a
// taken declaration leaves, the declarations that write nothing and take the
// general path, and the array object made from such a buffer. Expected texts
// are typed by hand.
#include "compiler/codegen/declarations/DeclarationNode.h"
#include "compiler/codegen/declarations/NDArrayRandomDeclaration.h"
#include "compiler/codegen/expressions/PrimitiveLists.h"
#include "compiler/base/CompilerException.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/ir/StringConstantPool.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/context/Context.h"
#include "NodeTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

namespace zolv::compiler {
namespace {

using testing::tokenOf;

// The scope the counts are typed in.
const std::shared_ptr<Context> &ndarrayTestScope() {
  // Created on first use and shared by all literal nodes, so the reference returned stays valid
  // for the rest of the run.
  static const auto scope = std::make_shared<Context>(nullptr);
  return scope;
}

// Literals get a real scope, unlike the operator and call nodes below, which are built with a null
// Context.
std::shared_ptr<ValueExpressionNode> literalNode(TokenTypes type, const std::string &text) {
  return std::make_shared<ValueExpressionNode>(ndarrayTestScope(), tokenOf(type, text));
}

std::shared_ptr<OperatorExpressionNode> operatorNode(const std::string &op, std::shared_ptr<ExpressionNode> left,
                                                     std::shared_ptr<ExpressionNode> right) {
  auto node = std::make_shared<OperatorExpressionNode>(nullptr, tokenOf(TokenTypes::OPERATOR, op));
  // The order matters: the left operand is child 0 and the right one child 1.
  node->children.push_back(std::move(left));
  node->children.push_back(std::move(right));
  return node;
}

enum class RandomArgument { Count, Named, TwoCounts, None };

// callee(argument): "3"; "n = 7"; "3, 4"; or no argument.
std::shared_ptr<CallableExpressionNode> randomCall(const std::string &callee, RandomArgument argument) {
  // The whole callee, dots included, is the text of a single identifier token and not a tree of
  // member accesses; this is the text the recognisers read.
  auto call = std::make_shared<CallableExpressionNode>(nullptr, tokenOf(TokenTypes::IDENTIFIER, callee));
  switch (argument) {
  case RandomArgument::Count:
    call->children.push_back(literalNode(TokenTypes::INT_VALUE, "3"));
    break;
  case RandomArgument::Named:
    // A named argument is an "=" node with the name on the left. The recogniser has to return the
    // right side, the 7, as the count.
    call->children.push_back(operatorNode("=", literalNode(TokenTypes::IDENTIFIER, "n"),
                                          literalNode(TokenTypes::INT_VALUE, "7")));
    break;
  case RandomArgument::TwoCounts:
    // Two arguments are still one child, a "," node, so counting the children of the call does not
    // tell them from a single count.
    call->children.push_back(
        operatorNode(",", literalNode(TokenTypes::INT_VALUE, "3"), literalNode(TokenTypes::INT_VALUE, "4")));
    break;
  case RandomArgument::None:
    break;
  }
  return call;
}

// The matcher and its FromText form get the same call and have to agree on every row, both with a
// null Context.
TEST(NDArrayRandomDeclaration, RecognisesTheRandomCallOnTheClassByItsText) {
  struct Case {
    const char *callee;
    RandomArgument argument;
    bool taken;
    const char *count;  // the count expression's text when taken
  };
  // A bare NDArray stands for the Double array, and the instance name "NDArray__T_Double" is taken
  // as well. The receiver has to be spelled exactly: neither "NDArrays" nor the name with its
  // package is accepted, nor is anything after "random".
  const Case cases[] = {
      {"NDArray.random", RandomArgument::Count, true, "3"},
      {"NDArray<Double>.random", RandomArgument::Count, true, "3"},
      {"NDArray__T_Double.random", RandomArgument::Count, true, "3"},
      {"NDArray.random", RandomArgument::Named, true, "7"},
      {"NDArray<Float>.random", RandomArgument::Count, false, ""},
      {"NDArray__T_Float.random", RandomArgument::Count, false, ""},
      {"zolv.math.NDArray.random", RandomArgument::Count, false, ""},
      {"NDArray.random", RandomArgument::TwoCounts, false, ""},
      {"NDArray.random", RandomArgument::None, false, ""},
      {"NDArray.randomize", RandomArgument::Count, false, ""},
      {"NDArray.random.random", RandomArgument::Count, false, ""},
      {"Matrix.random", RandomArgument::Count, false, ""},
      {"NDArrays.random", RandomArgument::Count, false, ""},
      {"random", RandomArgument::Count, false, ""},
  };
  for (const Case &c : cases) {
    std::shared_ptr<ExpressionNode> count;
    std::string typeName;
    const auto call = randomCall(c.callee, c.argument);
    ASSERT_EQ(matchNDArrayRandomCall(call, nullptr, call->token, count, typeName), c.taken) << c.callee;
    std::shared_ptr<ExpressionNode> countFromText;
    std::string typeFromText;
    EXPECT_EQ(matchNDArrayRandomCallFromText(call, nullptr, call->token, countFromText, typeFromText), c.taken)
        << c.callee;
    // The outputs mean something only for a taken call, so declined rows stop here.
    if (!c.taken) continue;
    ASSERT_TRUE(count && count->token) << c.callee;
    EXPECT_EQ(count->token->text, c.count) << c.callee;
    // Whichever way the receiver was written, the type comes back in one full form:
    // "NDArray__T_Double.random" also gives "zolv.math.NDArray<Double>".
    EXPECT_EQ(typeName, "zolv.math.NDArray<Double>") << c.callee;
    // Compares pointers: both forms have to return the very node from the call's arguments, not an
    // equal copy.
    EXPECT_EQ(countFromText, count) << c.callee;
  }
}

TEST(NDArrayRandomDeclaration, DoubleArrayTypeNames) {
  struct Case {
    const char *type;
    bool isDoubleArray;
  };
  // Unlike the receiver of a random call, a declared type may carry its package, and so may its
  // element type.
  const Case cases[] = {
      {"NDArray<Double>", true},        {"NDArray", true},
      {"zolv.math.NDArray<zolv.Double>", true}, {"NDArray__T_Double", true},
      {"NDArray<Float>", false},        {"NDArray__T_Int", false},
      {"NDArray<Int>", false},          {"ArrayList<Double>", false},
      {"NDArrays<Double>", false},      {"", false},
  };
  for (const Case &c : cases) EXPECT_EQ(isDoubleNDArrayTypeName(c.type, nullptr, nullptr), c.isDoubleArray) << c.type;
}

// A function body's generation context over a string, current while it lives.
struct FunctionGeneration {
  FunctionGeneration() : generation(&out) {
    currentStringConstantPool().clear();
    setCurrentILGenContext(&generation);
    // The label is written before the position is noted, so written() returns only what the code
    // under test adds.
    generation.emitLabel("entry");
    start = out.str().size();
  }
  // The body of a destructor runs before the members are destroyed, so the current pointer is
  // reset while the generation still exists and is not left dangling.
  ~FunctionGeneration() { setCurrentILGenContext(nullptr); }
  std::string written() const { return out.str().substr(start); }

  // Has to stay declared before generation, which keeps a pointer to it: members are constructed
  // in this order and destroyed in reverse.
  std::ostringstream out;
  ILGenContext generation;
  std::size_t start = 0;
};

TEST(NDArrayRandomDeclaration, TakenDeclarationBindsTheBuffer) {
  // Has to exist before the declaration is emitted, because it makes its generation the current
  // one.
  FunctionGeneration function;
  DeclarationNode node("a", "NDArray<Double>", nullptr, tokenOf(TokenTypes::IDENTIFIER, "a"));
  const auto call = randomCall("NDArray.random", RandomArgument::Count);
  ASSERT_TRUE(emitNDArrayRandomDeclaration(node, call, "NDArray<Double>"));
  const std::string text = function.written();
  EXPECT_NE(text.find("call double* @zolv_math_NDArray_randomDoubleBufferNative(i64 3)"), std::string::npos) << text;
  // The variable also gets an object slot, which starts as null because only the buffer exists so
  // far.
  EXPECT_NE(text.find("store i8* null, i8** "), std::string::npos) << text;
  PrimitiveBufferInfo buffer;
  ASSERT_TRUE(function.generation.lookupPrimitiveBuffer("a", buffer));
  EXPECT_EQ(buffer.elementTypeName, "Double");
  EXPECT_EQ(buffer.elementIrType, "double");
  EXPECT_EQ(buffer.lengthValue, "3");
  // -1 although the count is the literal 3: the length is carried in lengthValue only.
  EXPECT_EQ(buffer.knownLength, -1);
  EXPECT_TRUE(buffer.isFloatingPoint);
  EXPECT_FALSE(buffer.isUnsigned || buffer.isBoolean || buffer.hasKnownMinimum);
  EXPECT_TRUE(buffer.isNDArrayBuffer);
  EXPECT_EQ(buffer.ndArrayTypeName, "zolv.math.NDArray<Double>");
  // The sum is the temporary that loads the element behind the last one.
  EXPECT_NE(text.find(buffer.sumValue + " = load double, double* "), std::string::npos) << text;
  // Three elements fill the indexes 0 to 2, so the sum is read at index 3.
  EXPECT_NE(text.find(", i64 3\n"), std::string::npos) << text;
  const LocalVariable slot = function.generation.lookupLocal("a");
  EXPECT_EQ(slot.valueType, "i8*");
}

// After a refusal the general path handles the declaration, so no text, buffer or local may be
// left behind under the name "a".
TEST(NDArrayRandomDeclaration, DeclinedDeclarationsWriteNothing) {
  struct Case {
    const char *name;
    const char *effectiveType;
    std::shared_ptr<ExpressionNode> value;
    bool topLevel;
  };
  const auto floatingCount = std::make_shared<CallableExpressionNode>(
      nullptr, tokenOf(TokenTypes::IDENTIFIER, "NDArray.random"));
  floatingCount->children.push_back(literalNode(TokenTypes::FLOAT_VALUE, "2.5"));
  // Each row departs in one respect from the accepted form, a NDArray<Double> declared inside a
  // function with one integer count, so a failure points to a single condition.
  const Case cases[] = {
      {"module-level code", "NDArray<Double>", randomCall("NDArray.random", RandomArgument::Count), true},
      {"floating count", "NDArray<Double>", floatingCount, false},
      {"array of Float", "NDArray<Float>", randomCall("NDArray.random", RandomArgument::Count), false},
      {"list type", "ArrayList<Double>", randomCall("NDArray.random", RandomArgument::Count), false},
      {"receiver with its package", "NDArray<Double>", randomCall("zolv.math.NDArray.random", RandomArgument::Count), false},
      {"two counts", "NDArray<Double>", randomCall("NDArray.random", RandomArgument::TwoCounts), false},
      {"no value", "NDArray<Double>", nullptr, false},
  };
  for (const Case &c : cases) {
    FunctionGeneration function;
    function.generation.setTopLevelBlock(c.topLevel);
    DeclarationNode node("a", c.effectiveType, nullptr, tokenOf(TokenTypes::IDENTIFIER, "a"));
    EXPECT_FALSE(emitNDArrayRandomDeclaration(node, c.value, c.effectiveType)) << c.name;
    EXPECT_EQ(function.written(), "") << c.name;
    EXPECT_FALSE(function.generation.hasPrimitiveBuffer("a")) << c.name;
    EXPECT_FALSE(function.generation.hasLocal("a")) << c.name;
  }
}

// An NDArray buffer bound by hand: n doubles at %data, the given sum.
PrimitiveBufferInfo ndarrayBuffer(const std::string &irType, const std::string &sum) {
  // The element type name stays "Double" whatever irType is, which lets a later test bind a buffer
  // whose two type fields disagree. An empty sum means that it is not known.
  PrimitiveBufferInfo buffer;
  buffer.elementTypeName = "Double";
  buffer.elementIrType = irType;
  buffer.dataPointer = "%data";
  buffer.lengthValue = "%n";
  buffer.isFloatingPoint = true;
  buffer.isNDArrayBuffer = true;
  buffer.sumValue = sum;
  return buffer;
}

TEST(NDArrayRandomDeclaration, ArrayObjectMadeFromTheBuffer) {
  struct Case {
    const char *name;
    const char *sum;        // the buffer's sum, "" when not known
    bool slot;              // the variable has an object slot
    bool sumLoop;           // an inline summing loop comes first
    const char *sumPassed;  // the sum argument of the native ("" when computed)
  };
  const Case cases[] = {
      {"kept sum, with a slot", "%s", true, false, "%s"},
      {"kept sum, without a slot", "%s", false, false, "%s"},
      {"no sum", "", true, true, ""},
  };
  for (const Case &c : cases) {
    FunctionGeneration function;
    // Only these rows give the variable a place for the finished object; in the other row there is
    // nothing to load from or store to.
    if (c.slot) function.generation.declareLocal("a", "i8*", "%slot", "", false);
    function.generation.bindPrimitiveBuffer("a", ndarrayBuffer("double", c.sum));
    const ILValue object = materializePrimitiveList("a", tokenOf(TokenTypes::IDENTIFIER, "a"));
    const std::string text = function.written();
    EXPECT_EQ(object.type, "i8*") << c.name;
    // The position of the native call is kept because the checks below depend on what stands
    // before it and what follows it.
    const std::size_t call = text.find("@zolv_math_NDArray_fromDoubleBufferFastNative(i8* ");
    ASSERT_NE(call, std::string::npos) << c.name << "\n" << text;
    // The search starts at the call, so the sum is looked for among its arguments. In the row
    // without a sum the expected text ends after "double ", and any computed value fits.
    EXPECT_NE(text.find("double* %data, i64 %n, double " + std::string(c.sumPassed), call), std::string::npos)
        << c.name << "\n" << text;
    // A missing label gives npos, the largest size_t, which is not less than the call's position.
    // One comparison thus covers both "no loop" and "loop before the call".
    EXPECT_EQ(text.find("plist_sum_cond_") < call, c.sumLoop) << c.name << "\n" << text;
    EXPECT_EQ(text.find("load i8*, i8** %slot") != std::string::npos, c.slot) << c.name << "\n" << text;
    EXPECT_EQ(text.find("store i8* ") != std::string::npos, c.slot) << c.name << "\n" << text;
    // With a slot, the object loaded from it and a newly made one come together in a phi; without
    // a slot there is one path and no phi.
    EXPECT_EQ(text.find("phi i8*") != std::string::npos, c.slot) << c.name << "\n" << text;
    // The binding is gone afterwards, so the name no longer stands for the raw buffer.
    EXPECT_FALSE(function.generation.hasPrimitiveBuffer("a")) << c.name;
  }
}

// The buffer says "Double" by name but has the IR type "i64", so it is the IR type that leads to
// the error.
TEST(NDArrayRandomDeclaration, OnlyDoubleBuffersMakeArrays) {
  FunctionGeneration function;
  function.generation.bindPrimitiveBuffer("a", ndarrayBuffer("i64", "%s"));
  try {
    (void)materializePrimitiveList("a", tokenOf(TokenTypes::IDENTIFIER, "a"));
    // FAIL records the failure and returns from the test; it does not throw the exception caught
    // below.
    FAIL() << "no error";
  } catch (const CompilerException &error) {
    EXPECT_EQ(error.kind(), CompilerException::TypeErrorKind);
    EXPECT_EQ(error.message(), "Only NDArray<Double> scalar materialization is supported");
  }
  // The error has to come before the native call is written, or half-finished code would remain in
  // the output.
  EXPECT_EQ(function.written().find("fromDoubleBuffer"), std::string::npos);
}

} // namespace
} // namespace zolv::compiler
