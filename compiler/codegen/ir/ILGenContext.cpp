// ILGenContext: writing, temporaries and labels, error routing, loops,
// cleanups, the thread's current context, string constant references and
// the small shared writers. The variable tables are in ILGenVariables.cpp.
#include "compiler/codegen/ir/ILGenContext.h"

#include "compiler/codegen/ir/AccessTags.h"
#include "compiler/codegen/ir/ModuleOutputStream.h"
#include "compiler/codegen/ir/StringConstantPool.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/base/CompilerException.h"

#include <algorithm>
#include <array>
#include <ostream>
#include <stdexcept>

namespace zolv::compiler {

namespace ilgen {

struct CurrentContexts {
  ILGenContext *current = nullptr;
  std::vector<ILGenContext *> saved;
};

CurrentContexts &threadContexts() {
  thread_local CurrentContexts contexts;
  return contexts;
}

bool isWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view trimWhiteSpace(std::string_view text) {
  while (!text.empty() && isWhiteSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isWhiteSpace(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace ilgen

ILGenContext::ScopeGuard::ScopeGuard(ILGenContext &context) : context_(&context) { context.pushScope(); }

ILGenContext::ScopeGuard::~ScopeGuard() {
  if (context_ != nullptr) context_->popScope();
  context_ = nullptr;
}

ILGenContext::ILGenContext(std::ostream *stream)
    : stream_(stream), moduleStream_(dynamic_cast<zir::ModuleOutputStream *>(stream)) {
  // Each table starts with one scope, so there is an innermost scope before the first pushScope.
  // The cast above gives null for any other kind of stream, and writing then falls back to plain
  // stream output.
  localScopes_.emplace_back();
  localOrder_.emplace_back();
  primitiveBufferScopes_.emplace_back();
  arrayFastPathScopes_.emplace_back();
  capturedVariableScopes_.emplace_back();
  knownIntegerScopes_.emplace_back();
  variableKindScopes_.emplace_back();
  atomicScopes_.emplace_back();
}

ILGenContext::~ILGenContext() = default;

// ---- Writing ------------------------------------------------------------------------------

void ILGenContext::emit(std::string line) {
  if (stream_ == nullptr) throw std::runtime_error("ILGenContext output stream is null");
  // Both flags note that a call or invoke was written since they were reset. The match is on the
  // line's text, and once both are set the searches are skipped.
  if ((!callSinceClear_ || !callSinceClearValue_) &&
      (line.find("call ") != std::string::npos || line.find("invoke ") != std::string::npos)) {
    callSinceClear_ = true;
    callSinceClearValue_ = true;
  }
  if (moduleStream_ != nullptr) {
    moduleStream_->appendIndentedLine(line);
  } else {
    *stream_ << "    " << line << '\n';
  }
  blockHasInstructions_ = true;
}

void ILGenContext::declareCalledFunction(std::string line) {
  if (moduleStream_ != nullptr) moduleStream_->appendLine(std::move(line));
}

std::string ILGenContext::newTemporary() { return "%t" + std::to_string(temporaryCounter_++); }

// One counter serves all prefixes: if "stmt_ok" becomes "stmt_ok7", a "test_timeout_poll" label
// made next is "test_timeout_poll8".
std::string ILGenContext::newLabel(std::string_view prefix) {
  std::string label(prefix);
  label += std::to_string(labelCounter_++);
  return label;
}

void ILGenContext::emitLabel(const std::string &label) {
  // An LLVM block must end in a terminator, so an empty block gets a branch to the new one. A
  // block that has instructions gets nothing, and the caller has to end it before asking for a
  // label.
  if (!currentBlock_.empty() && !blockHasInstructions_) emit("br label %" + label);
  currentBlock_ = label;
  // A temporary made in one block need not dominate the next, so cached string addresses are
  // forgotten at each label.
  for (CachedStringConstant &slot : stringCache_) slot.index = -1;
  // Reset after the branch above, because emit sets this flag.
  blockHasInstructions_ = false;
  if (moduleStream_ != nullptr) moduleStream_->appendLine(label + ":");
  else if (stream_ != nullptr) *stream_ << label << ":\n";
}

// The innermost handler wins over the error target. Each of the three lines is a terminator, so
// the current block is finished afterwards and the next thing written must be a label.
void ILGenContext::emitBranchToErrorHandler() {
  if (!exceptionHandlers_.empty()) emit("br label %" + exceptionHandlers_.back());
  else if (!errorTarget_.empty()) emit("br label %" + errorTarget_);
  else emit("unreachable");
}

ILValue ILGenContext::requireBooleanCondition(ILValue value, const std::shared_ptr<Token> &token) {
  if (value.type == "i1") return value;
  const char *message = value.type == "void" ? "Expression of type Void cannot be used as a Boolean condition"
                                             : "Boolean condition required; expression is not Boolean";
  throw CompilerException(token, message, CompilerException::TypeErrorKind);
}

// ---- Error routing, loops and cleanups --------------------------------------------------------

const std::string &ILGenContext::errorTarget() const {
  if (errorTarget_.empty()) throw std::runtime_error("No error target in context");
  return errorTarget_;
}

void ILGenContext::popExceptionHandler() {
  if (!exceptionHandlers_.empty()) exceptionHandlers_.pop_back();
}

const std::string &ILGenContext::currentExceptionHandler() const {
  if (exceptionHandlers_.empty()) throw std::runtime_error("No exception handler in context");
  return exceptionHandlers_.back();
}

// The cleanup depth at entry marks which cleanups belong to the loop's body. With one cleanup
// active at entry and a second pushed inside, the depth is 1, and emitCleanupsDownTo(1) writes the
// second alone.
void ILGenContext::pushLoop(std::string breakLabel, std::string continueLabel) {
  loops_.push_back(LoopInfo{std::move(breakLabel), std::move(continueLabel),
                            cleanups_.size()});
}

void ILGenContext::popLoop() {
  if (!loops_.empty()) loops_.pop_back();
}

std::string ILGenContext::currentBreakLabel() const { return loops_.empty() ? std::string() : loops_.back().breakLabel; }

std::string ILGenContext::currentContinueLabel() const {
  return loops_.empty() ? std::string() : loops_.back().continueLabel;
}

std::uint64_t ILGenContext::loopCleanupDepth() const {
  if (!loops_.empty()) return loops_.back().cleanupDepth;
  // Outside a loop the depth is the current one, for which emitCleanupsDownTo writes nothing.
  return cleanups_.size();
}

void ILGenContext::pushCleanup(std::function<bool()> action) {
  // The newest handler is taken to be the statement's own and is left out, so an error in the
  // cleanup code goes to the next one out: with two handlers active, 1 is recorded. Pushing the
  // handler therefore comes before pushing its cleanup. The empty test keeps the unsigned
  // subtraction from wrapping.
  const std::uint64_t handlers = exceptionHandlers_.empty() ? 0 : exceptionHandlers_.size() - 1;
  cleanups_.push_back(CleanupEntry{std::move(action), handlers});
}

void ILGenContext::popCleanup() {
  if (!cleanups_.empty()) cleanups_.pop_back();
}

// Writes the pending cleanups from the innermost outwards: with three active and a target of 1,
// index 2 and then index 1. The stacks are put back at the end, so popping the entries stays with
// the caller. An action that returns true ends the walk, and the caller gets true with the outer
// cleanups unwritten.
bool ILGenContext::emitCleanupsDownTo(std::uint64_t targetDepth) {
  if (cleanups_.size() <= targetDepth) return false;
  // Each action is written with the stacks cut back to what encloses its
  // statement: a return, break or continue inside the finally code it writes
  // runs the cleanups outside the statement and those that code pushes itself
  // (a try inside the finally block), never this one again, and a break or
  // continue there leaves a loop around the statement, not one inside it.
  const std::vector<std::string> savedHandlers = exceptionHandlers_;
  // The loop walks this copy because an action may push and pop on cleanups_, which could leave a
  // reference into it dangling.
  const std::vector<CleanupEntry> savedCleanups = cleanups_;
  const std::vector<LoopInfo> savedLoops = loops_;
  auto restore = [&] {
    exceptionHandlers_ = savedHandlers;
    cleanups_ = savedCleanups;
    loops_ = savedLoops;
  };
  try {
    for (std::uint64_t index = savedCleanups.size(); index-- > targetDepth;) {
      const CleanupEntry &entry = savedCleanups[index];
      cleanups_.assign(savedCleanups.begin(), savedCleanups.begin() + static_cast<std::ptrdiff_t>(index));
      // Each step starts from the saved stacks again, since the previous action may have changed
      // them. A loop whose recorded depth is above index began after this cleanup was pushed, so
      // it lies inside the statement and is dropped; one with a depth equal to index encloses it
      // and stays.
      loops_ = savedLoops;
      while (!loops_.empty() && loops_.back().cleanupDepth > index) loops_.pop_back();
      exceptionHandlers_ = savedHandlers;
      if (exceptionHandlers_.size() > entry.handlerCount) exceptionHandlers_.resize(entry.handlerCount);
      if (entry.action && entry.action()) {
        restore();
        return true;
      }
    }
  } catch (...) {
    restore();
    throw;
  }
  restore();
  return false;
}

// ---- String constants ---------------------------------------------------------------------

ILValue ILGenContext::stringConstant(std::string_view text) {
  const std::int32_t index = currentStringConstantPool().intern(text);
  // Four slots, chosen by the low two bits: constants 5 and 9 share slot 1, so the later one
  // replaces the earlier. Comparing the full index tells them apart, and -1 marks an empty slot.
  CachedStringConstant &slot = stringCache_[index & 3];
  if (slot.index == index) return makeILValue("i8*", slot.temporary);
  const std::string length = std::to_string(text.size() + 1);
  std::string temporary = newTemporary();
  emit(temporary + " = getelementptr [" + length + " x i8], [" + length + " x i8]* @.str" + std::to_string(index) +
       ", i32 0, i32 0");
  slot.index = index;
  slot.temporary = temporary;
  return makeILValue("i8*", std::move(temporary));
}

// Unlike stringConstant this neither reads nor fills the cache, so each call writes an address of
// its own.
std::string emitStringConstantRef(ILGenContext &context, std::string_view text) {
  const std::int32_t index = currentStringConstantPool().intern(text);
  const std::string length = std::to_string(text.size() + 1);
  std::string temporary = context.newTemporary();
  context.emit(temporary + " = getelementptr [" + length + " x i8], [" + length + " x i8]* @.str" +
               std::to_string(index) + ", i32 0, i32 0");
  return temporary;
}

// ---- Test time-out polls ------------------------------------------------------------------

void ILGenContext::emitLoopTimeoutPoll() {
  // Without a handler or error target a cancelled test would have nowhere to go, so no poll is
  // written.
  if (!testTimeoutPolling || (!hasExceptionHandler() && !hasErrorTarget())) return;
  if (loopPollCounter.empty()) {
    emitTestTimeoutPollCall();
    return;
  }
  // The call is made on one pass in 256: a counter that starts at 0 reaches a multiple of 256 at
  // passes 256, 512 and so on. Overflow of the i32 keeps the rhythm, as 2 to the 32nd is a
  // multiple of 256.
  const std::string t1 = newTemporary();
  const std::string t2 = newTemporary();
  const std::string t3 = newTemporary();
  const std::string t4 = newTemporary();
  emit(t1 + " = load i32, i32* " + loopPollCounter);
  emit(t2 + " = add i32 " + t1 + ", 1");
  emit("store i32 " + t2 + ", i32* " + loopPollCounter);
  emit(t3 + " = and i32 " + t2 + ", 255");
  emit(t4 + " = icmp eq i32 " + t3 + ", 0");
  const std::string poll = newLabel("test_timeout_poll");
  const std::string backEdge = newLabel("test_timeout_backedge");
  emit("br i1 " + t4 + ", label %" + poll + ", label %" + backEdge);
  emitLabel(poll);
  emitTestTimeoutPollCall();
  emit("br label %" + backEdge);
  emitLabel(backEdge);
}

// A non-zero result leaves for cancelTarget, or for the error handler when that is empty. The
// current block afterwards is the resume label, so the caller goes on writing as if in a straight
// line.
void ILGenContext::emitTestTimeoutPollCall(const std::string &cancelTarget) {
  if (!testTimeoutPolling || (!hasExceptionHandler() && !hasErrorTarget())) return;
  const std::string t1 = newTemporary();
  emit(t1 + " = call i32 @Zolv_testTimeoutPoll()");
  const std::string t2 = newTemporary();
  emit(t2 + " = icmp ne i32 " + t1 + ", 0");
  const std::string cancel = newLabel("test_timeout_cancel");
  const std::string resume = newLabel("test_timeout_continue");
  emit("br i1 " + t2 + ", label %" + cancel + ", label %" + resume);
  emitLabel(cancel);
  if (cancelTarget.empty())
    emitBranchToErrorHandler();
  else
    emit("br label %" + cancelTarget);
  emitLabel(resume);
}

// ---- The thread's current context -------------------------------------------------------------

ILGenContext &currentILGenContext() {
  ILGenContext *current = ilgen::threadContexts().current;
  if (current == nullptr) throw std::runtime_error("ILGenContext is not initialized");
  return *current;
}

// Null means go back one, not clear: after A, B and null, A is current again, and a second null
// restores what preceded A. Each call with a context needs a matching call with null.
void setCurrentILGenContext(ILGenContext *context) {
  ilgen::CurrentContexts &contexts = ilgen::threadContexts();
  if (context != nullptr) {
    contexts.saved.push_back(contexts.current);
    contexts.current = context;
    return;
  }
  if (contexts.saved.empty()) {
    contexts.current = nullptr;
    return;
  }
  contexts.current = contexts.saved.back();
  contexts.saved.pop_back();
}

// ---- Small shared writers -----------------------------------------------------------------

void emitAllocObject(ILGenContext &context, const std::string &destination, const ILValue &className) {
  context.emit(destination + " = call i8* @Zolv_allocObject(i8* " + className.value + ")");
}

bool isObjectTypeName(std::string_view typeName) {
  typeName = ilgen::trimWhiteSpace(typeName);
  return typeName == "Object" || typeName == "zolv.Object";
}

bool hasParametersOrNonBuiltinReturn(const MethodOverload &overload) {
  static constexpr std::array<std::string_view, 17> kBuiltinNames = {
      "Object", "String", "CodeUnit", "Char", "Boolean", "Bool", "Byte",  "SByte", "Short",
      "UShort", "Int",    "UInt",     "Long", "ULong",   "Float", "Double", "Type"};
  if (!overload.parameterNames.empty()) return true;
  const std::string_view returnType = ilgen::trimWhiteSpace(overload.returnType);
  if (returnType.empty() || returnType == "Void" || returnType == "void") return false;
  // Both generic spellings are settled before the package is cut off; a name such as
  // "Box__T_a.Int" would otherwise shrink to "Int" and pass for builtin.
  if (returnType.find('<') != std::string_view::npos) return true;
  if (returnType.size() >= 4 && returnType.find("__T_") != std::string_view::npos) return true;
  const std::size_t dot = returnType.rfind('.');
  const std::string_view simple = dot == std::string_view::npos ? returnType : returnType.substr(dot + 1);
  return std::find(kBuiltinNames.begin(), kBuiltinNames.end(), simple) == kBuiltinNames.end();
}

namespace {

// Both address forms use this value, and an LLVM name may be defined only once in a function, so
// the flag lets whichever form comes first write it.
void emitPendingWordOffset(ILGenContext &context) {
  if (context.pendingWordOffsetWritten) return;
  context.emit("%pending_word_offset = load i64, i64* @Zolv_pendingWordOffset");
  context.pendingWordOffsetWritten = true;
}

} // namespace

std::string emitPendingWordSegmentAddress(ILGenContext &context) {
#if defined(__x86_64__)
  // LLVM's x86 back end treats address space 257 as relative to the FS segment, so the offset
  // alone is the address and no thread pointer is fetched.
  if (!context.pendingWordSegmentWritten) {
    emitPendingWordOffset(context);
    context.emit("%pending_word_segment = inttoptr i64 %pending_word_offset to ptr addrspace(257)");
    context.pendingWordSegmentWritten = true;
  }
  return "%pending_word_segment";
#else
  return emitPendingWordAddress(context);
#endif
}

std::string emitPendingWordAddress(ILGenContext &context) {
  if (!context.pendingWordWritten) {
    // Written once, where first needed; the module's finishing moves these
    // lines to the entry block, so the one address serves the whole function.
    context.emit("%pending_word_thread = call i8* @llvm.thread.pointer.p0()");
    emitPendingWordOffset(context);
    context.emit("%pending_word_byte = getelementptr i8, i8* %pending_word_thread, i64 %pending_word_offset");
    context.emit("%pending_word = bitcast i8* %pending_word_byte to i32*");
    context.pendingWordWritten = true;
  }
  return "%pending_word";
}

void emitPendingErrorCheck(ILGenContext &context) {
  if (!context.pendingErrorChecks || (!context.hasExceptionHandler() && !context.hasErrorTarget())) return;
  // Nothing since the last test of this block could have raised.
  if (context.pendingErrorKnownClear()) return;
  // A result still known from an earlier test serves as the branch condition again, which spares
  // the load and compare.
  std::string clear = context.pendingErrorClearValue();
  if (clear.empty()) {
    // The narrow copy of a self-recursive function tests the word through
    // its segment address, as its stack test reads the floor: its loop then
    // keeps one register for the block.
    const bool segment = !context.narrowBodySymbol.empty();
    const std::string flagAddress = segment ? emitPendingWordSegmentAddress(context) : emitPendingWordAddress(context);
    const std::string flag = context.newTemporary();
    context.emit(flag + " = load i32, " + std::string(segment ? kPendingWordSegmentType : "i32*") + " " + flagAddress +
                 kPendingWordTag);
    clear = context.newTemporary();
    context.emit(clear + " = icmp eq i32 " + flag + ", 0");
  }
  const std::string ok = context.newLabel("stmt_ok");
  const std::string &handler =
      context.hasExceptionHandler() ? context.currentExceptionHandler() : context.errorTarget();
  context.emit("br i1 " + clear + ", label %" + ok + ", label %" + handler);
  context.emitLabel(ok);
  // The mark comes after emitLabel because it holds for the block that the success path has just
  // entered, not for the one the branch ended.
  context.markPendingErrorClear();
}

}  // namespace zolv::compiler
