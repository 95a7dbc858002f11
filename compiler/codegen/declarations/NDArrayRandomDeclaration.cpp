// Random NDArray declarations kept as raw double buffers.
#include "compiler/codegen/declarations/NDArrayRandomDeclaration.h"

#include "compiler/codegen/declarations/DeclarationNode.h"
#include "compiler/codegen/declarations/PrimitiveListBuffers.h"
#include "compiler/codegen/expressions/CallArguments.h"
#include "compiler/codegen/expressions/CallEmission.h"
#include "compiler/codegen/expressions/NumericConversions.h"
#include "compiler/codegen/expressions/NumericTypeNames.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/base/CompilerException.h"

namespace zolv::compiler {

namespace ndarray_random_detail {

// NDArray, or an instance name of it ("NDArray__T_..."), after cutting the
// package and the type arguments.
bool namesNDArrayByText(const std::string &typeText) {
  const std::string simple = simpleTypeName(typeText);
  return simple == "NDArray" || (simple.size() >= 11 && simple.rfind("NDArray__T_", 0) == 0);
}

bool resolvesToNDArray(const std::string &typeText, const std::shared_ptr<Context> &context, const TokenPtr &token) {
  if (!context) return false;
  try {
    return ClassLoader::resolveTypeName(typeText, context, token) == "zolv.math.NDArray";
  } catch (const CompilerException &) {
    return false;
  }
}

bool matchRandomCall(const std::shared_ptr<ExpressionNode> &expression, const std::shared_ptr<Context> &context,
                     const TokenPtr &token, bool elementFromText, std::shared_ptr<ExpressionNode> &count,
                     std::string &typeName) {
  // A call with exactly one argument.
  const auto call = std::dynamic_pointer_cast<CallableExpressionNode>(expression);
  if (!call || !call->token || call->children.size() != 1) return false;
  // "Receiver.random", the receiver without a package.
  const std::string &callee = call->token->text;
  const std::size_t dot = callee.find('.');
  if (dot == std::string::npos || callee.compare(dot + 1, std::string::npos, "random") != 0) return false;
  // The receiver names the NDArray class.
  const std::string receiver = callee.substr(0, dot);
  const std::string element =
      elementFromText ? firstTypeArgumentSimpleNameFromText(receiver) : firstTypeArgumentSimpleName(receiver);
  if (!resolvesToNDArray(receiver, context, token) && !namesNDArrayByText(receiver)) return false;
  // Of Double, or without element type.
  if (!element.empty() && element != "Double") return false;
  // The count, a named argument by its value (a "," chain is several).
  std::vector<CallArgument> arguments;
  try {
    arguments = normalizeNamedArguments(call->children);
  } catch (const CompilerException &) {
    return false;  // the general path reports the arguments' error
  }
  if (arguments.size() != 1 || !arguments.front().value) return false;
  count = arguments.front().value;
  // The array type.
  typeName = "zolv.math.NDArray<Double>";
  if (context) {
    try {
      std::string instance = ClassLoader::instantiateTypeName(typeName, context, token);
      if (!instance.empty()) typeName = std::move(instance);
    } catch (const CompilerException &) {
      // The literal name still names the class at run time.
    }
  }
  return true;
}

} // namespace ndarray_random_detail

namespace nrd = ndarray_random_detail;

bool matchNDArrayRandomCall(const std::shared_ptr<ExpressionNode> &expression, const std::shared_ptr<Context> &context,
                            const TokenPtr &token, std::shared_ptr<ExpressionNode> &count, std::string &typeName) {
  return nrd::matchRandomCall(expression, context, token, false, count, typeName);
}

bool matchNDArrayRandomCallFromText(const std::shared_ptr<ExpressionNode> &expression,
                                    const std::shared_ptr<Context> &context, const TokenPtr &token,
                                    std::shared_ptr<ExpressionNode> &count, std::string &typeName) {
  return nrd::matchRandomCall(expression, context, token, true, count, typeName);
}

bool isDoubleNDArrayTypeName(const std::string &typeText, const std::shared_ptr<Context> &context,
                             const TokenPtr &token) {
  if (typeText.empty()) return false;
  if (!nrd::namesNDArrayByText(typeText) && !nrd::resolvesToNDArray(typeText, context, token)) return false;
  const std::string element = firstTypeArgumentSimpleName(typeText);
  return element.empty() || element == "Double";
}

namespace {

// The random call of a buffered array: its count expression, of an integral
// type, and the array type; false when the value is no such call.
bool matchBufferedRandomValue(const std::shared_ptr<ExpressionNode> &value, const std::string &variableType,
                              const std::shared_ptr<Context> &context, const TokenPtr &token,
                              std::shared_ptr<ExpressionNode> &countExpression, std::string &typeName) {
  if (!value || !isDoubleNDArrayTypeName(variableType, context, token)) return false;
  if (!matchNDArrayRandomCall(value, context, token, countExpression, typeName)) return false;
  return isIntegralTypeName(simpleTypeName(inferExpressionType(countExpression)));
}

// Fills a new buffer of the count's random doubles, stores null in the
// variable's object slot and binds the buffer to the name.
void emitRandomBuffer(ILGenContext &generation, const std::string &name, const TokenPtr &token,
                      const std::shared_ptr<ExpressionNode> &countExpression, const std::string &typeName,
                      const LocalVariable &slot) {
  // The count.
  ILValue count = countExpression->generateILValue();
  if (count.type != "i64") count = int64ValueOf(count, token);
  // The buffer, the address of its sum and the sum. A count that is not
  // positive or an allocation that fails leaves the buffer null with the
  // error pending: the sum is then never read.
  // A trace of the native's error names the declaration's line.
  emitUpdateCurrentCallSite(generation, token);
  const std::string buffer = generation.newTemporary();
  const std::string sumPointer = generation.newTemporary();
  const std::string sum = generation.newTemporary();
  generation.emit(buffer + " = call double* @zolv_math_NDArray_randomDoubleBufferNative(i64 " + count.value + ")");
  generation.emit(sumPointer + " = getelementptr double, double* " + buffer + ", i64 " + count.value);
  const std::string failed = generation.newTemporary();
  const std::string filled = generation.newLabel("ndarray_random_filled_");
  const std::string failure = generation.newLabel("ndarray_random_failed_");
  generation.emit(failed + " = icmp eq double* " + buffer + ", null");
  generation.emit("br i1 " + failed + ", label %" + failure + ", label %" + filled);
  generation.emitLabel(failure);
  generation.emitBranchToErrorHandler();
  generation.emitLabel(filled);
  // The collector knows a block by its start only: the start stays in a
  // stack cell of the frame for as long as the function runs, so a loop that
  // walks the buffer by a moved pointer cannot lose it.
  const std::string keeper = generation.newTemporary();
  generation.emit(keeper + " = alloca double*");
  generation.emit("store volatile double* " + buffer + ", double** " + keeper);
  generation.emit(sum + " = load double, double* " + sumPointer);
  generation.emit("store i8* null, i8** " + slot.pointer);
  // The binding.
  PrimitiveBufferInfo info;
  info.elementTypeName = "Double";
  info.elementIrType = "double";
  info.dataPointer = buffer;
  info.lengthValue = count.value;
  info.knownLength = -1;
  info.isFloatingPoint = true;
  info.isNDArrayBuffer = true;
  info.ndArrayTypeName = typeName;
  info.sumValue = sum;
  generation.bindPrimitiveBuffer(name, info);
}

} // namespace

bool emitNDArrayRandomDeclaration(const DeclarationNode &node, const std::shared_ptr<ExpressionNode> &value,
                                  const std::string &effectiveType) {
  // The tests; nothing is written before the slot.
  std::shared_ptr<ExpressionNode> countExpression;
  std::string typeName;
  if (!matchBufferedRandomValue(value, effectiveType, node.context, node.token, countExpression, typeName)) {
    return false;
  }
  // The object slot; module-level code has none.
  ILGenContext &generation = currentILGenContext();
  LocalVariable slot;
  if (!ensureObjectVariableSlot(generation, node.text, slot)) return false;
  emitRandomBuffer(generation, node.text, node.token, countExpression, typeName, slot);
  return true;
}

bool tryBufferNDArrayRandomAssignment(const std::string &name, const std::shared_ptr<Context> &context,
                                      const TokenPtr &token, const std::shared_ptr<AbstractNode> &value,
                                      const std::string &targetType, const LocalVariable &slot) {
  if (slot.valueType != "i8*" || slot.pointer.empty()) return false;
  ILGenContext &generation = currentILGenContext();
  // A lambda's cell holds the variable's object itself.
  if (generation.hasCapturedVariable(name)) return false;
  std::shared_ptr<ExpressionNode> countExpression;
  std::string typeName;
  if (!matchBufferedRandomValue(std::dynamic_pointer_cast<ExpressionNode>(value), targetType, context, token,
                                countExpression, typeName)) {
    return false;
  }
  generation.forgetPrimitiveBuffer(name);
  generation.forgetArrayFastPath(name);
  emitRandomBuffer(generation, name, token, countExpression, typeName, slot);
  return true;
}

} // namespace zolv::compiler
