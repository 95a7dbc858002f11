// The object path of binary operators: "+" with a text operand joins texts;
// "*" repeats a text; "+" joins two arrays or two lists; "*" repeats a list.
// Operator methods of classes and the arithmetic on boxed operands come
// with a later stage; every other operator goes on to the comparisons.
#include "compiler/codegen/expressions/NumericConversions.h"
#include "compiler/codegen/expressions/TypeNameQualification.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/NodeMessages.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/StringConversion.h"
#include "compiler/codegen/operators/OperatorLowering.h"
#include "compiler/context/Context.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/base/CompilerException.h"

namespace zolv::compiler {

namespace object_operator_detail {

[[noreturn]] void raiseObjectOperatorError(const OperatorExpressionNode &node, const char *message) {
  throw CompilerException(node.token, message, CompilerException::TypeErrorKind);
}

ILValue emitCollectionCall(ILGenContext &context, const std::string &symbol, const std::string &arguments) {
  const std::string result = context.newTemporary();
  context.emit(result + " = call i8* @" + symbol + "(" + arguments + ")");
  return makeILValue("i8*", result);
}

bool isListType(BinaryOperands &operands, const std::string &type) {
  const OperatorExpressionNode &node = operands.node;
  if (typeNamesMatch(node.context, node.token, type, "ArrayList")) return true;
  if (node.context && ClassLoader::resolveTypeName(type, node.context, node.token) == "zolv.collections.List") {
    return true;
  }
  return simpleTypeName(type) == "List";
}

// An operator method of a class (never of a built-in value type) belongs to
// the operators on objects, which come with a later stage.
void rejectOperatorMethod(BinaryOperands &operands, const std::string &receiverType) {
  const OperatorExpressionNode &node = operands.node;
  if (!node.context || receiverType.empty()) return;
  std::string type = receiverType;
  if (type.find('<') != std::string::npos) {
    std::string instance = ClassLoader::instantiateTypeName(type, node.context, node.token);
    if (!instance.empty()) type = std::move(instance);
  }
  (void)ClassLoader::ensureClassLoaded(type, node.context, node.token);
  if (isBuiltinTypeName(type)) return;
  if (node.context->hasMethod(type, "operator" + operands.op)) raiseFeatureUnavailable(node.token, "operator methods");
}

bool isOneOf(std::string_view op, std::initializer_list<std::string_view> operators) {
  for (std::string_view candidate : operators) {
    if (op == candidate) return true;
  }
  return false;
}

} // namespace object_operator_detail

namespace ood = object_operator_detail;

bool isTextOperandType(std::string_view staticType) {
  if (staticType.starts_with("zolv.")) staticType.remove_prefix(5);
  return staticType == "String" || staticType == "CodeUnit" || staticType == "Char";
}

std::optional<ILValue> lowerObjectOperator(BinaryOperands &operands) {
  ILGenContext &context = operands.context;
  const OperatorExpressionNode &node = operands.node;
  const std::string &op = operands.op;
  operands.inferOperandTypes();
  const std::string &leftType = operands.leftType();
  const std::string &rightType = operands.rightType();
  const ILValue &left = operands.leftValue;
  const ILValue &right = operands.rightValue;
  // 1. Text concatenation: a text operand on either side.
  if (op == "+" && (isTextOperandType(leftType) || isTextOperandType(rightType))) {
    const ILValue leftText = emitValueToString(context, node.context, node.token, left, leftType);
    const ILValue rightText = emitValueToString(context, node.context, node.token, right, rightType);
    return ood::emitCollectionCall(context, "Zolv_stringConcat", "i8* " + leftText.value + ", i8* " + rightText.value);
  }
  // 3. Text repetition, the count on the right.
  if (op == "*" && isTextOperandType(leftType)) {
    if (right.type == "i8*") ood::raiseObjectOperatorError(node, "String repetition expects a numeric count");
    const ILValue count = emitConversionToInt64(right);
    return ood::emitCollectionCall(context, "Zolv_stringRepeat", "i8* " + left.value + ", i64 " + count.value);
  }
  // 4. Arrays and lists.
  const auto isArray = [&](const std::string &type) { return typeNamesMatch(node.context, node.token, type, "Array"); };
  const auto isArrayList = [&](const std::string &type) {
    return typeNamesMatch(node.context, node.token, type, "ArrayList");
  };
  if (op == "+" && isArray(leftType) && isArray(rightType)) {
    if (left.type != "i8*" || right.type != "i8*") {
      ood::raiseObjectOperatorError(node, "Array concatenation expects array operands");
    }
    return ood::emitCollectionCall(context, "zolv_collections_Array_concat", "i8* " + left.value + ", i8* " + right.value);
  }
  if (op == "+" && ood::isListType(operands, leftType) && ood::isListType(operands, rightType)) {
    if (left.type != "i8*" || right.type != "i8*") {
      ood::raiseObjectOperatorError(node, "List concatenation expects list operands");
    }
    return ood::emitCollectionCall(context, "zolv_collections_ArrayList_concat",
                                   "i8* " + left.value + ", i8* " + right.value);
  }
  if (op == "*" && isArrayList(leftType)) {
    if (left.type != "i8*") ood::raiseObjectOperatorError(node, "List repetition expects a list on the left");
    const ILValue count = emitConversionToInt64(right);
    return ood::emitCollectionCall(context, "zolv_collections_ArrayList_repeat",
                                   "i8* " + left.value + ", i64 " + count.value);
  }
  if (op == "*" && isArrayList(rightType)) {
    if (right.type != "i8*") ood::raiseObjectOperatorError(node, "List repetition expects a list on the right");
    const ILValue count = emitConversionToInt64(left);
    return ood::emitCollectionCall(context, "zolv_collections_ArrayList_repeat",
                                   "i8* " + right.value + ", i64 " + count.value);
  }
  // 5. Operator methods of the operands' classes.
  if (ood::isOneOf(op, {"+", "-", "*", "/", "//", "%", "**", "@", "&", "|", "^", "<<", ">>"})) {
    ood::rejectOperatorMethod(operands, leftType);
    ood::rejectOperatorMethod(operands, rightType);
  }
  // 6. Arithmetic on boxed operands.
  if (ood::isOneOf(op, {"+", "-", "*", "/", "//", "%", "**"})) {
    raiseFeatureUnavailable(node.token, "arithmetic on objects");
  }
  // 7. The comparisons.
  return std::nullopt;
}

} // namespace zolv::compiler
