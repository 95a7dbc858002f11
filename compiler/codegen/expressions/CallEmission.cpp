// Call-site tracking, assertion frames and comparison results. The calls of
// chosen overloads are in ResolvedCalls.cpp.
#include "compiler/codegen/expressions/CallEmission.h"

#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/NumericComparisonIr.h"

namespace zolv::compiler {

void emitUpdateCurrentCallSite(const TokenPtr &token) { emitUpdateCurrentCallSite(currentILGenContext(), token); }

void emitUpdateCurrentCallSite(ILGenContext &context, const TokenPtr &token) {
  if (!context.callTracking || !token) return;
  const std::string &source = token->sourceName ? *token->sourceName : *unknownSourceName();
  const ILValue sourceName = currentILGenContext().stringConstant(source);
  context.emit("call void @Zolv_updateCurrentCallSite(i8* " + sourceName.value + ", i64 " +
               std::to_string(token->line) + ", i64 " + std::to_string(token->column) + ")");
}

std::string emitEnterCall(const TokenPtr &token, std::string_view functionName) {
  ILGenContext &context = currentILGenContext();
  const ILValue function = context.stringConstant(functionName);
  const std::string source = token && token->sourceName ? *token->sourceName : std::string("<unknown>");
  const ILValue sourceName = context.stringConstant(source);
  const std::string entered = context.newTemporary();
  context.emit(entered + " = call i1 @Zolv_enterCall(i8* " + function.value + ", i8* " + sourceName.value + ", i64 " +
               std::to_string(token ? token->line : 0) + ", i64 " + std::to_string(token ? token->column : 0) + ")");
  return entered;
}

void emitAssertionFailure(const TokenPtr &token, std::string_view functionName, std::string_view message) {
  ILGenContext &context = currentILGenContext();
  // 1. A frame of its own, so that the trace shows the assertion's position.
  const std::string entered = emitEnterCall(token, functionName);
  // 2. The raise.
  const ILValue errorType = context.stringConstant("AssertionError");
  const ILValue text = context.stringConstant(message);
  context.emit("call void @Zolv_raise(i8* " + errorType.value + ", i8* " + text.value + ")");
  // 3. The frame is left only when it was entered: a refused entry (a stack
  //    at its limit) pushed nothing to pop.
  const std::string exitFrame = context.newLabel("assert_frame_exit");
  const std::string leave = context.newLabel("assert_frame_done");
  context.emit("br i1 " + entered + ", label %" + exitFrame + ", label %" + leave);
  context.emitLabel(exitFrame);
  context.emit("call void @Zolv_exitCall()");
  context.emit("br label %" + leave);
  context.emitLabel(leave);
  // 4. Out through the handler.
  context.emitBranchToErrorHandler();
}

ILValue emitCompareResultTest(ILGenContext &context, const std::string &comparison, std::string_view op) {
  const auto test = [&](const char *predicate, const char *constant) {
    const std::string result = context.newTemporary();
    context.emit(result + " = icmp " + predicate + " i32 " + comparison + ", " + constant);
    return result;
  };
  if (op == "==") return emitCompareResultEquals(context, comparison, 0);
  if (op == "!=") return makeILValue("i1", test("ne", "0"));
  if (op == "<") return emitCompareResultEquals(context, comparison, -1);
  if (op == ">") return emitCompareResultEquals(context, comparison, 1);
  const ILValue equal = emitCompareResultEquals(context, comparison, 0);
  const ILValue ordered = emitCompareResultEquals(context, comparison, op == "<=" ? -1 : 1);
  const std::string result = context.newTemporary();
  context.emit(result + " = or i1 " + equal.value + ", " + ordered.value);
  return makeILValue("i1", result);
}

} // namespace zolv::compiler
