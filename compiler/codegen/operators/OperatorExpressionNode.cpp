// OperatorExpressionNode and its lowering: one ordered dispatch on the
// operator text and the number of operands; the first family that takes the
// node lowers it (OperatorLowering.h lists the families).
#include "compiler/codegen/nodes/OperatorExpressionNode.h"

#include "compiler/codegen/expressions/CallEmission.h"
#include "compiler/codegen/expressions/ConstantFolding.h"
#include "compiler/codegen/expressions/NumericConversions.h"
#include "compiler/codegen/expressions/ObjectArithmeticTypes.h"
#include "compiler/codegen/expressions/PrimitiveLists.h"
#include "compiler/codegen/expressions/StringLiteralText.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/NodeMessages.h"
#include "compiler/codegen/nodes/TreeWalkers.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/codegen/operators/IndexLowering.h"
#include "compiler/codegen/operators/OperatorLowering.h"
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"
#include "compiler/base/CompilerException.h"
#include "compiler/context/TypeNameGrammar.h"

#include <array>
#include <string_view>

namespace zolv::compiler {

namespace operator_dispatch_detail {

[[noreturn]] void raiseRequiresTwoOperands(const OperatorExpressionNode &node) {
  throw CompilerException(node.token, "Operator requires two operands", CompilerException::SyntaxErrorKind);
}

bool isOneOf(std::string_view op, std::initializer_list<std::string_view> operators) {
  for (std::string_view candidate : operators) {
    if (op == candidate) return true;
  }
  return false;
}

bool isArithmeticOperator(std::string_view op) { return isOneOf(op, {"+", "-", "*", "/", "//", "%", "**"}); }

// Whether an operand is a plain string literal (not formatted).
bool isPlainStringLiteral(const std::shared_ptr<ExpressionNode> &operand) {
  const auto *literal = dynamic_cast<const ValueExpressionNode *>(operand.get());
  return literal != nullptr && literal->token && literal->token->type == TokenTypes::STRING &&
         !isFormattedStringLiteralToken(literal->token);
}

} // namespace operator_dispatch_detail

namespace odd = operator_dispatch_detail;

OperatorExpressionNode::OperatorExpressionNode(std::shared_ptr<Context> context, TokenPtr token)
    : ExpressionNode(std::move(context), std::move(token)) {}

OperatorExpressionNode::~OperatorExpressionNode() = default;

std::shared_ptr<AbstractNode> OperatorExpressionNode::foldConstants() { return foldOperatorExpression(*this); }

// The statement form: xs.sort() on a local kept as a primitive buffer sorts
// the buffer in place; anything else is evaluated and its value dropped.
void OperatorExpressionNode::generateILCode(std::ostream &) {
  if (token && token->text == "." && children.size() == 2) {
    const auto receiver = std::dynamic_pointer_cast<ValueExpressionNode>(children[0]);
    const auto *call = dynamic_cast<const CallableExpressionNode *>(children[1].get());
    if (receiver && receiver->token && receiver->token->type == TokenTypes::IDENTIFIER && call && call->token &&
        call->token->text == "sort" && call->children.empty() &&
        tryEmitInlinePrimitiveSort(receiver->token->text, token)) {
      return;
    }
  }
  (void)generateILValue();
}

ILValue OperatorExpressionNode::generateILValueImpl() {
  const std::string &op = token->text;
  const std::size_t count = children.size();
  // Indexing, member access, matching and membership.
  if (op == "[]" && count >= 2) return lowerIndexExpression(*this);
  if (op == "." && count == 2) return lowerMemberOperator(*this);
  if (op == "=~" && count == 2) return lowerRegexMatch(*this);
  if ((op == "in" || op == "notin") && count == 2) return lowerMembershipTest(*this);
  // One operand.
  if (count == 1) {
    if (odd::isOneOf(op, {"+", "-", "u+", "u-", "u~", "not"})) return lowerUnaryOperator(*this);
    if (op == "++" || op == "--") return lowerIncrementDecrement(*this);
    odd::raiseRequiresTwoOperands(*this);
  }
  // Neither one nor two operands.
  if (count != 2) odd::raiseRequiresTwoOperands(*this);
  // The binary frame.
  auto left = std::dynamic_pointer_cast<ExpressionNode>(children[0]);
  auto right = std::dynamic_pointer_cast<ExpressionNode>(children[1]);
  if (!left || !right) {
    throw CompilerException(token, "Invalid operator operands", CompilerException::TypeErrorKind);
  }
  BinaryOperands operands(*this, std::move(left), std::move(right), currentILGenContext());
  // The families that lower their operands themselves.
  if (op == "and" || op == "or") return lowerShortCircuitLogic(operands);
  if (op == "//" || op == "/" || op == "%") rejectConstantZeroDivisor(operands);
  if (op == ",") return lowerTupleConstruction(operands);
  if (isOrderingOperator(op)) {
    if (std::optional<ILValue> chain = lowerComparisonChain(operands)) return *chain;
  }
  if (op == "::") return lowerBindingReference(operands);
  if (op == "==" || op == "!=") {
    if (std::optional<ILValue> test = lowerRemainderZeroTest(operands)) return *test;
  }
  // The operands, left first.
  if (op == "is" || op == "isnot") operands.rightNotEvaluated = isUnevaluatedIdentityOperand(operands.right);
  operands.lowerOperands();
  // An element's ++ or -- on a character: the code plus or minus 1, the
  // element's type kept.
  if (stepsElement) {
    const std::string element = simpleTypeName(operands.leftType());
    if (element == "Char" || element == "CodeUnit") {
      ILGenContext &generation = operands.context;
      const ILValue code = emitConversionToInt64(operands.leftValue);
      const ILValue step = emitConversionToInt64(operands.rightValue);
      const std::string changed = generation.newTemporary();
      generation.emit(changed + (op == "-" ? " = sub i64 " : " = add i64 ") + code.value + ", " + step.value);
      // A Char stays a Unicode scalar and a CodeUnit in 0..0xFFFF: checked
      // before the element is written.
      return emitCheckedCharacter(generation, token, makeILValue("i64", changed), element);
    }
  }
  return lowerEvaluatedBinary(operands);
}

ILValue lowerEvaluatedBinary(BinaryOperands &operands) {
  const std::string &op = operands.op;
  // Integer bitwise operators and shifts.
  if (odd::isOneOf(op, {"&", "|", "^", "<<", ">>"}) && !operands.rightNotEvaluated) {
    if (std::optional<ILValue> value = lowerBitwiseOperator(operands)) return *value;
  }
  // Arithmetic on numbers. A "+" with a Char or CodeUnit operand is typed
  // as a text and joins texts, both operands primitive or not.
  if (operands.bothPrimitive && odd::isArithmeticOperator(op)) {
    const bool joinsText = op == "+" && !operands.rightNotEvaluated &&
                           (isTextOperandType(operands.leftType()) || isTextOperandType(operands.rightType()));
    if (!joinsText) return lowerNumericArithmetic(operands);
  }
  // The object path.
  if (std::optional<ILValue> value = lowerObjectOperator(operands)) return *value;
  // Comparisons and equality.
  return lowerComparison(operands);
}

// ---- The binary operand state ------------------------------------------------------------------------

BinaryOperands::BinaryOperands(OperatorExpressionNode &node, std::shared_ptr<ExpressionNode> left,
                               std::shared_ptr<ExpressionNode> right, ILGenContext &context)
    : node(node), left(std::move(left)), right(std::move(right)), context(context), op(node.token->text) {}

// An operand that is arithmetic on Object values is the number it is
// computed in (a Long or a Double), whatever the typing calls it.
const std::string &BinaryOperands::leftType() {
  if (!leftType_) {
    std::string computed = objectArithmeticResultType(left);
    leftType_ = computed.empty() ? inferExpressionType(left) : std::move(computed);
  }
  return *leftType_;
}

const std::string &BinaryOperands::rightType() {
  if (!rightType_) {
    std::string computed = objectArithmeticResultType(right);
    rightType_ = computed.empty() ? inferExpressionType(right) : std::move(computed);
  }
  return *rightType_;
}

void BinaryOperands::inferOperandTypes() {
  (void)leftType();
  if (!rightNotEvaluated) (void)rightType();
}

void BinaryOperands::setOperandTypes(std::string left, std::string right) {
  leftType_ = std::move(left);
  rightType_ = std::move(right);
}

void BinaryOperands::lowerOperands() {
  // A String literal operand of "+" makes the node a join of texts, which
  // makes a new string and keeps neither operand: the literal is read from
  // its pooled constant rather than a fresh copy that would be garbage at once.
  // So is one of "==" and "!=" between two Strings, which compares their
  // bytes and keeps neither.
  const bool join = op == "+" && !rightNotEvaluated;
  const auto isText = [](const std::string &type) { return type == "String" || type == "zolv.String"; };
  const bool textEquality = (op == "==" || op == "!=") && !rightNotEvaluated && isText(leftType()) && isText(rightType());
  const auto pooledLiteral = [&](const std::shared_ptr<ExpressionNode> &operand, bool isLeft, ILValue &value) {
    if (!odd::isPlainStringLiteral(operand)) return false;
    if (!textEquality && (!join || (isLeft ? leftType() : rightType()) != "String")) return false;
    value = context.stringConstant(decodeStringLiteralText(operand->token));
    return true;
  };
  // An operand String(n) of an Int n (the qualified String type is that of
  // the construction) makes the node a join as well: the join writes the
  // number's text itself, without a string of its own.
  const auto intText = [&](const std::shared_ptr<ExpressionNode> &operand, bool isLeft, ILValue &value) {
    if (!join || leftIntText) return false;
    const auto *call = dynamic_cast<const CallableExpressionNode *>(operand.get());
    if (call == nullptr || !call->token || call->token->text != "String" || call->children.size() != 1) return false;
    const auto argument = std::dynamic_pointer_cast<ExpressionNode>(call->children.front());
    if (!argument || (isLeft ? leftType() : rightType()) != "zolv.String") return false;
    const std::string argumentType = inferExpressionType(argument);
    if (argumentType != "Int" && argumentType != "zolv.Int") return false;
    const ILValue number = argument->generateILValue();
    emitUpdateCurrentCallSite(context, call->token);
    if (number.type != "i64") {
      // Not held as a number after all: the construction's own conversion.
      const std::string text = context.newTemporary();
      context.emit(text + " = call i8* @Zolv_objectToString(i8* " + number.value + ")");
      value = makeILValue("i8*", text);
      return true;
    }
    value = number;
    (isLeft ? leftIntText : rightIntText) = true;
    return true;
  };
  if (!pooledLiteral(left, true, leftValue) && !intText(left, true, leftValue)) leftValue = left->generateILValue();
  if (rightNotEvaluated) {
    rightValue = makeILValue("i8*", "null");
  } else if (!pooledLiteral(right, false, rightValue) && !intText(right, false, rightValue)) {
    rightValue = right->generateILValue();
  }
  bothPrimitive = !rightNotEvaluated && !leftIntText && !rightIntText && leftValue.type != "i8*" &&
                  rightValue.type != "i8*";
}

void emitRaiseBlock(ILGenContext &context, const std::string &label, const TokenPtr &token,
                    const std::string &errorType, const std::string &message) {
  context.emitLabel(label);
  emitUpdateCurrentCallSite(context, token);
  const ILValue type = context.stringConstant(errorType);
  const ILValue text = context.stringConstant(message);
  context.emit("call void @Zolv_raise(i8* " + type.value + ", i8* " + text.value + ")");
  context.emitBranchToErrorHandler();
}

void raiseUnsupportedOperator(const OperatorExpressionNode &node) {
  throw CompilerException(node.token,
                          "Operator not supported for IL generation: '" + node.token->text + "' with " +
                              std::to_string(node.children.size()) + " operand(s)",
                          CompilerException::TypeErrorKind);
}

} // namespace zolv::compiler
