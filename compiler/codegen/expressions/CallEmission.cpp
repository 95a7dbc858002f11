// Call-site tracking, assertion frames and comparison results. The calls of
// chosen overloads are in ResolvedCalls.cpp.
#include "compiler/codegen/expressions/CallEmission.h"
#include "compiler/codegen/ir/SourceSites.h"

#include <climits>
#include <cstdint>

#include "compiler/base/CallFrameLayout.h"
#include "compiler/codegen/ir/AccessTags.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/ir/SharedHelpers.h"
#include "compiler/codegen/nodes/NumericComparisonIr.h"

namespace zolv::compiler {

// Writes the LLVM IR text that keeps the runtime's call stack in step with the source position,
// and the IR for failed assertions and ordered comparisons. A call site either enters or moves a
// lazily entered frame, stores straight into the function's own frame, or calls the runtime,
// depending on what the ILGenContext holds. Frame entry yields an i1 that says whether a frame was
// pushed, and the matching exit has to be guarded by it. An assertion failure strings these pieces
// together: move the site, enter a frame, raise, leave, branch to the handler. Functions without a
// context parameter work on the current one.
void emitUpdateCurrentCallSite(const TokenPtr &token) { emitUpdateCurrentCallSite(currentILGenContext(), token); }

namespace callemission {

// The position stored into the function's own frame, as
// Zolv_updateCurrentCallSite would: an empty path, a line or a column that
// is not positive leaves that field as it was.
void emitFramePositionStores(ILGenContext &context, const std::string &source, std::int64_t line,
                             std::int64_t column) {
  namespace frame_layout = zolv::call_frame_layout;
  // Emits two instructions each time it is called and returns the typed pointer's name. Used
  // inside the argument of an emit, it runs while that string is still being built, so the address
  // is computed ahead of the store that uses it. The offset counts bytes, hence the i8 element
  // type.
  const auto field = [&](std::uint64_t offset, const std::string &type) {
    const std::string address = context.newTemporary();
    context.emit(address + " = getelementptr inbounds i8, i8* " + context.framePointer + ", i64 " +
                 std::to_string(offset));
    const std::string typed = context.newTemporary();
    context.emit(typed + " = bitcast i8* " + address + " to " + type + "*");
    return typed;
  };
  // The frame fields are 32 bits wide while the values come in as 64, so a line of 2147483648
  // counts as no change instead of being cut to a wrong number.
  const bool lineChanges = line > 0 && line <= INT32_MAX;
  const bool columnChanges = column > 0 && column <= INT32_MAX;
  if (!source.empty() && lineChanges && columnChanges) {
    // Path, line and column: the shared helper's stores.
    const ILValue sourceName = context.stringConstant(source);
    context.emit("call void @" + std::string(framePositionHelper) + "(i8* " + context.framePointer + ", i8* " +
                 sourceName.value + ", i64 " + std::to_string(line) + ", i64 " + std::to_string(column) + ")");
    return;
  }
  if (!source.empty()) {
    // The text's address as a word: a constant, not a collector root.
    const ILValue sourceName = context.stringConstant(source);
    const std::string word = context.newTemporary();
    context.emit(word + " = ptrtoint i8* " + sourceName.value + " to i64");
    context.emit("store i64 " + word + ", i64* " + field(frame_layout::kFrameSourcePathOffset, "i64") +
                 kFramePositionTag);
  }
  if (lineChanges && columnChanges) {
    // Line and column side by side, one store.
    context.emit("store <2 x i32> <i32 " + std::to_string(line) + ", i32 " + std::to_string(column) +
                 ">, <2 x i32>* " + field(frame_layout::kFrameLineOffset, "<2 x i32>") + ", align 4" + kFramePositionTag);
    return;
  }
  if (lineChanges)
    context.emit("store i32 " + std::to_string(line) + ", i32* " + field(frame_layout::kFrameLineOffset, "i32") +
                 kFramePositionTag);
  if (columnChanges)
    context.emit("store i32 " + std::to_string(column) + ", i32* " + field(frame_layout::kFrameColumnOffset, "i32") +
                 kFramePositionTag);
}

} // namespace callemission

// A null token emits nothing. The lazy slot is tested before callTracking, so a function with such
// a slot gets its site code even when tracking is off.
void emitUpdateCurrentCallSite(ILGenContext &context, const TokenPtr &written) {
  if (!written) return;
  const TokenPtr token = sourceSiteToken(written);
  const std::string &source = token->sourceName ? *token->sourceName : *unknownSourceName();
  if (!context.lazyFrameSlot.empty()) {
    // A site of a leaf without a frame: the frame it would have had,
    // entered here at the site's position (once; a later site moves its
    // position), so the trace is the same. Every exit leaves it.
    const std::string was = context.newTemporary();
    const std::string enter = context.newLabel("lazy_frame_enter");
    const std::string move = context.newLabel("lazy_frame_move");
    const std::string done = context.newLabel("lazy_frame_entered");
    // Whether the frame exists is known only at run time, because different paths may reach this
    // site with or without an earlier one. The slot must therefore hold false before the first
    // site runs, or that site would move a frame that was never entered.
    context.emit(was + " = load i1, i1* " + context.lazyFrameSlot);
    context.emit("br i1 " + was + ", label %" + move + ", label %" + enter);
    context.emitLabel(enter);
    const ILValue function = context.stringConstant(context.lazyFrameName);
    const ILValue path = context.stringConstant(context.lazyFramePath);
    const std::string entered = context.newTemporary();
    context.emit(entered + " = call i1 @Zolv_enterCall(i8* " + function.value + ", i8* " + path.value + ", i64 " +
                 std::to_string(token->line) + ", i64 " + std::to_string(token->column) + ")");
    // The slot keeps the entry's result, not a plain true: after a refused entry it stays false,
    // so the next site tries again and the exit pops nothing.
    context.emit("store i1 " + entered + ", i1* " + context.lazyFrameSlot);
    context.emit("br label %" + done);
    context.emitLabel(move);
    const ILValue sourceName = context.stringConstant(source);
    context.emit("call void @Zolv_updateCurrentCallSite(i8* " + sourceName.value + ", i64 " +
                 std::to_string(token->line) + ", i64 " + std::to_string(token->column) + ")");
    context.emit("br label %" + done);
    context.emitLabel(done);
    return;
  }
  if (!context.callTracking) return;
  if (!context.framePointer.empty()) {
    callemission::emitFramePositionStores(context, source, token->line, token->column);
    return;
  }
  const ILValue sourceName = currentILGenContext().stringConstant(source);
  context.emit("call void @Zolv_updateCurrentCallSite(i8* " + sourceName.value + ", i64 " +
               std::to_string(token->line) + ", i64 " + std::to_string(token->column) + ")");
}

// Tests the slot at run time, since a path may return without having passed any site. The slot is
// not cleared here, so this code must run once per path; a second run would pop a frame belonging
// to a caller.
void emitLazyFrameExit(ILGenContext &context) {
  if (context.lazyFrameSlot.empty()) return;
  const std::string entered = context.newTemporary();
  const std::string leave = context.newLabel("lazy_frame_exit");
  const std::string done = context.newLabel("lazy_frame_done");
  context.emit(entered + " = load i1, i1* " + context.lazyFrameSlot);
  context.emit("br i1 " + entered + ", label %" + leave + ", label %" + done);
  context.emitLabel(leave);
  context.emit("call void @Zolv_exitCall()");
  context.emit("br label %" + done);
  context.emitLabel(done);
}

void emitFrameExit(ILGenContext &context) {
  if (!context.callTracking) return;
  // With a known depth, leaving is a single store of that depth instead of a runtime call. A
  // function that binds call locals takes the runtime call even when the depth is known.
  if (context.frameDepth.empty() || context.bindsCallLocals) {
    context.emit("call void @Zolv_exitCall()");
    return;
  }
  context.emit("store i32 " + context.frameDepth + ", i32* " + context.frameDepthAddress);
}

std::string emitEnterCall(const TokenPtr &written, std::string_view functionName) {
  ILGenContext &context = currentILGenContext();
  const TokenPtr token = sourceSiteToken(written);
  const ILValue function = context.stringConstant(shownFrameName(std::string(functionName)));
  const std::string source = token && token->sourceName ? *token->sourceName : std::string("<unknown>");
  const ILValue sourceName = context.stringConstant(source);
  const std::string entered = context.newTemporary();
  context.emit(entered + " = call i1 @Zolv_enterCall(i8* " + function.value + ", i8* " + sourceName.value + ", i64 " +
               std::to_string(token ? token->line : 0) + ", i64 " + std::to_string(token ? token->column : 0) + ")");
  return entered;
}

void emitAssertionFailure(const TokenPtr &token, std::string_view functionName, std::string_view message) {
  emitAssertionFailure(token, functionName,
                       [&] { return currentILGenContext().stringConstant(message).value; });
}

// The message comes from a callback so that the instructions computing it land inside the failure
// path, after the assertion's frame is entered and before the raise that uses the text.
void emitAssertionFailure(const TokenPtr &token, std::string_view functionName,
                          const std::function<std::string()> &emitMessage) {
  ILGenContext &context = currentILGenContext();
  // The function's own frame names the assertion's line, and the
  //    assertion has a frame of its own there: the trace shows both.
  emitUpdateCurrentCallSite(context, token);
  const std::string entered = emitEnterCall(token, functionName);
  // The raise.
  const ILValue errorType = context.stringConstant("AssertionError");
  const std::string text = emitMessage();
  context.emit("call void @Zolv_raise(i8* " + errorType.value + ", i8* " + text + ")");
  // The frame is left only when it was entered: a refused entry (a stack
  //    at its limit) pushed nothing to pop.
  const std::string exitFrame = context.newLabel("assert_frame_exit");
  const std::string leave = context.newLabel("assert_frame_done");
  context.emit("br i1 " + entered + ", label %" + exitFrame + ", label %" + leave);
  context.emitLabel(exitFrame);
  context.emit("call void @Zolv_exitCall()");
  context.emit("br label %" + leave);
  context.emitLabel(leave);
  // Out through the handler.
  context.emitBranchToErrorHandler();
}

// Turns an i32 comparison code into an i1, with -1 for less, 0 for equal and 1 for greater. "!="
// accepts every nonzero code.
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
  // For "<=" the second test is against -1, so a code of -1 gives false or true, hence true. Any
  // operator not handled above, not just ">=", is tested against 1, so callers must pass only the
  // six comparison operators.
  const ILValue ordered = emitCompareResultEquals(context, comparison, op == "<=" ? -1 : 1);
  const std::string result = context.newTemporary();
  context.emit(result + " = or i1 " + equal.value + ", " + ordered.value);
  return makeILValue("i1", result);
}

} // namespace zolv::compiler
