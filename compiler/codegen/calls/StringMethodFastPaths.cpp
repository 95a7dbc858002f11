/*
 * Lowers three kinds of member call straight to IR: conversions and prefix or suffix tests on a
 * String, toString on a primitive value, and Application's built-ins. Each entry point answers
 * false before emitting anything when the call is not its own, so the caller can go on to another
 * lowering. On true, result holds the value. A malformed startsWith or endsWith call raises a type
 * error instead of answering false.
 */
#include "compiler/codegen/calls/StringMethodFastPaths.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"

#include "compiler/base/CompilerException.h"
#include "compiler/codegen/expressions/CallArguments.h"
#include "compiler/codegen/expressions/CallEmission.h"
#include "compiler/codegen/expressions/StringConversionMethods.h"
#include "compiler/codegen/expressions/ValueBoxing.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/StringConversion.h"
#include "compiler/context/TypeNameGrammar.h"

#include <string_view>

namespace zolv::compiler {

namespace string_method_detail {

[[noreturn]] void raiseMethodError(const TokenPtr &token, std::string message) {
  throw CompilerException(token, std::move(message), CompilerException::TypeErrorKind);
}

// The callee text of a node for one nested lowering, restored on every way out.
class CalleeTextSwap {
public:
  // The text is saved in the initialiser list, before the body overwrites it. The token is shared,
  // so everyone holding it sees the new text until the destructor runs.
  CalleeTextSwap(const TokenPtr &token, std::string text) : token_(token), saved_(token->text) {
    token_->text = std::move(text);
  }
  ~CalleeTextSwap() { token_->text = std::move(saved_); }
  // A copy would put the old text back at its own destruction, while the first swap is still meant
  // to hold.
  CalleeTextSwap(const CalleeTextSwap &) = delete;
  CalleeTextSwap &operator=(const CalleeTextSwap &) = delete;

private:
  TokenPtr token_;
  std::string saved_;
};

} // namespace string_method_detail

namespace smd = string_method_detail;

bool lowerStringMethodFastPath(ILGenContext &context, const StringMethodCall &call, ILValue &result) {
  if (call.isStatic || call.receiverType.empty() || simpleTypeName(call.receiverType) != "String") return false;
  // The conversions.
  if (call.arguments.empty() || (call.methodName == "removeSGR" && call.arguments.size() == 1)) {
    // A name without a row falls through to the tests below, so startsWith() with no argument ends
    // in the argument-count error there.
    if (const StringConversionMethod *row = stringConversionMethodOf(call.methodName)) {
      // The call site is recorded before the call is emitted, since a conversion that raises on
      // null does so inside that call.
      if (row->raisesOnNull) emitUpdateCurrentCallSite(context, call.token);
      const std::string converted = context.newTemporary();
      context.emit(converted + " = call i8* " + std::string(row->function) + "(i8* " + call.receiverValue.value + ")");
      result = makeILValue("i8*", converted);
      // Only a one-segment receiver is written back: for segments {"s"} the variable s gets the
      // new text, while {"a", "s"} yields just the result. An empty storeBack is skipped, as
      // calling it would throw.
      if (row->storesBack && call.segments.size() == 1 && call.storeBack) call.storeBack(call.segments.front(), result);
      return true;
    }
  }
  // The prefix and suffix tests.
  if (call.methodName != "startsWith" && call.methodName != "endsWith") return false;
  if (call.arguments.size() != 1) {
    smd::raiseMethodError(call.token, "method String." + call.methodName + " expects 1 argument");
  }
  const auto argument = std::dynamic_pointer_cast<ExpressionNode>(call.arguments.front());
  if (!argument) smd::raiseMethodError(call.token, "Invalid method argument");
  const std::string type = callArgumentTypeName(argument);
  // An argument of unknown type or a null literal stays on this path and is left to
  // coerceArgument; another known type is declined while no IR has been written.
  if (!type.empty() && type != "null" && type != "String" && type != "zolv.String") return false;
  // The test reads the prefix or suffix and keeps nothing.
  const ILValue value = lowerReadOnlyTextArgument(argument);
  const ILValue text = coerceArgument(context, value, "i8*", call.token, "String", call.methodName, 0, type);
  const std::string test = context.newTemporary();
  context.emit(test + " = call i1 " + (call.methodName == "startsWith" ? "@Zolv_stringStartsWith" : "@Zolv_stringEndsWith") +
               "(i8* " + call.receiverValue.value + ", i8* " + text.value + ")");
  result = makeILValue("i1", test);
  return true;
}

bool lowerPrimitiveToStringMember(ILGenContext &context, const TokenPtr &token, const std::string &receiverType,
                                  const ILValue &receiverValue, bool isTypeReference, const std::string &memberName,
                                  std::size_t argumentCount, ILValue &result) {
  if (isTypeReference || argumentCount != 0 || memberName != "toString") return false;
  // These are the IR types of primitive values; an i8* receiver, being an object, is declined.
  if (receiverValue.type != "i64" && receiverValue.type != "double" && receiverValue.type != "i1") return false;
  result = emitToStringConversion(context, receiverValue, receiverType, token);
  return true;
}

bool lowerApplicationBuiltinMember(CallableExpressionNode &node, bool isStatic, const std::string &receiverType,
                                   const std::string &methodName, ILValue &result) {
  static constexpr std::string_view members[] = {"print", "input",  "compile",     "eval", "exit",
                                                 "time",  "timeMs", "timeNs", "monotonicMs", "type"};
  if (!isStatic || receiverType != "Application") return false;
  bool listed = false;
  for (std::string_view member : members) listed = listed || methodName == member;
  if (!listed) return false;
  // The swap must outlive generateILValue, which then sees the bare name, for example "print", as
  // the callee. The old text returns even if that lowering throws.
  smd::CalleeTextSwap swap(node.token, methodName);
  result = node.generateILValue();
  return true;
}

} // namespace zolv::compiler
