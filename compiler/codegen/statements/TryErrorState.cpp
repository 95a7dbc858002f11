/*
 * Emits the IR that closes a try statement's resources and carries errors across the finally code
 * in stack slots. The close-error slots come in through the constructor, while the open flags and
 * the saved-error slots are set later, before the emitters that use them run. Closing a resource
 * clears its flag, calls close() and captures what it raised; a later check re-raises the captured
 * error if the pending slot is 1. Flags and slots are tested at run time, so the same sequence can
 * be written on several roads and a resource is still closed only once.
 */
#include "compiler/codegen/statements/TryErrorState.h"

#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/statements/TryCatchNode.h"

namespace zolv::compiler {

namespace tryerrorstate {

// A resource variable: a local of the statement, or a module variable that
// an assignment resource reuses.
LocalVariable resourceVariable(const ILGenContext &context, const std::string &name) {
  // A local hides a module variable of the same name; a name found in neither place still goes to
  // the local lookup.
  if (!context.hasLocal(name) && context.hasGlobal(name)) return context.lookupGlobal(name);
  return context.lookupLocal(name);
}

}  // namespace tryerrorstate

HeldErrorSlots emitHeldErrorSlots(ILGenContext &context) {
  HeldErrorSlots slots;
  slots.type = context.newTemporary();
  slots.message = context.newTemporary();
  slots.trace = context.newTemporary();
  slots.object = context.newTemporary();
  slots.pending = context.newTemporary();
  for (const std::string *slot : {&slots.type, &slots.message, &slots.trace, &slots.object})
    context.emit(*slot + " = alloca i8*");
  context.emit(slots.pending + " = alloca i1");
  for (const std::string *slot : {&slots.type, &slots.message, &slots.trace, &slots.object})
    context.emit("store i8* null, i8** " + *slot);
  // The check loads this slot even on a road where no close ran, so it must hold 0 from the start.
  context.emit("store i1 0, i1* " + slots.pending);
  return slots;
}

TryErrorStateEmitters::TryErrorStateEmitters(const TryCatchNode &node, ILGenContext &context,
                                             HeldErrorSlots closeError)
    : node_(node), context_(context), closeError_(std::move(closeError)) {}

void TryErrorStateEmitters::emitCloseResources(bool suppress) const {
  if (node_.resources.empty()) return;
  const ILValue closeName = context_.stringConstant("close");
  // The test compares before it decrements, so the unsigned index ends cleanly at 0: three
  // resources are visited as 2, 1, 0.
  for (std::size_t i = node_.resources.size(); i-- > 0;) {
    const TryResource &resource = node_.resources[i];
    const std::string flag = i < openFlags_.size() ? openFlags_[i] : std::string();
    // Without a flag nothing could tell at run time whether the resource was opened, so no close
    // is written for it.
    if (resource.variableName.empty() || flag.empty()) continue;
    const std::string open = context_.newTemporary();
    const std::string closeLabel = context_.newLabel("close_resource");
    const std::string after = context_.newLabel("close_resource_after");
    context_.emit(open + " = load i1, i1* " + flag);
    context_.emit("br i1 " + open + ", label %" + closeLabel + ", label %" + after);
    context_.emitLabel(closeLabel);
    // Closed from here on, whatever close() does.
    context_.emit("store i1 0, i1* " + flag);
    const LocalVariable variable = tryerrorstate::resourceVariable(context_, resource.variableName);
    ILValue value = context_.emitLocalLoad(variable, context_.isAtomic(resource.variableName));
    // The null test and the runtime call both take i8*, so a variable of another pointer type is
    // cast first.
    if (variable.valueType != "i8*") {
      const std::string pointer = context_.newTemporary();
      context_.emit(pointer + " = bitcast " + variable.valueType + " " + value.value + " to i8*");
      value = makeILValue("i8*", pointer);
    }
    // A resource that was opened with null skips both the call and the capture; its flag is
    // already 0 by then.
    const std::string isNull = context_.newTemporary();
    const std::string invoke = context_.newLabel("close_invoke");
    context_.emit(isNull + " = icmp eq i8* " + value.value + ", null");
    context_.emit("br i1 " + isNull + ", label %" + after + ", label %" + invoke);
    context_.emitLabel(invoke);
    context_.emit(context_.newTemporary() + " = call i8* @Zolv_invokeReflectedMethod(i8* " + value.value + ", i8* " +
                  closeName.value + ", i8* null)");
    // Captured before the next resource is closed, so that one close() never starts with the error
    // of another still pending.
    emitResourceCloseErrorCapture(suppress);
    context_.emit("br label %" + after);
    context_.emitLabel(after);
  }
}

// Passes the slots by address, so the runtime call fills them itself. The last argument is 1 on
// the exceptional road, where the error already saved takes precedence over close errors.
void TryErrorStateEmitters::emitResourceCloseErrorCapture(bool suppress) const {
  context_.emit("call void @Zolv_captureResourceCleanupError(i8** " + closeError_.type + ", i8** " +
                closeError_.message + ", i8** " + closeError_.trace + ", i8** " + closeError_.object + ", i1* " +
                closeError_.pending + ", i32 " + (suppress ? "1" : "0") + ")");
}

void TryErrorStateEmitters::emitPendingCloseErrorCheck(const std::string &target) const {
  // Without resources no capture is ever written, so the pending slot would stay 0 and the check
  // would be dead code.
  if (node_.resources.empty()) return;
  const std::string held = context_.newTemporary();
  const std::string raise = context_.newLabel("try_pending_close");
  const std::string after = context_.newLabel("try_after_pending_close");
  context_.emit(held + " = load i1, i1* " + closeError_.pending);
  context_.emit("br i1 " + held + ", label %" + raise + ", label %" + after);
  context_.emitLabel(raise);
  const std::string object = context_.newTemporary();
  const std::string type = context_.newTemporary();
  const std::string message = context_.newTemporary();
  const std::string trace = context_.newTemporary();
  context_.emit(object + " = load i8*, i8** " + closeError_.object);
  context_.emit(type + " = load i8*, i8** " + closeError_.type);
  context_.emit(message + " = load i8*, i8** " + closeError_.message);
  context_.emit(trace + " = load i8*, i8** " + closeError_.trace);
  context_.emit("call void @Zolv_restoreLastErrorState(i8* " + type + ", i8* " + message + ", i8* " + trace +
                ", i8* " + object + ")");
  // Cleared before the jump, because a later road tests the same slot. If a catch clause handles
  // this error, the normal road's check would otherwise raise it a second time.
  context_.emit("store i1 0, i1* " + closeError_.pending);
  if (target.empty()) context_.emitBranchToErrorHandler();
  else context_.emit("br label %" + target);
  context_.emitLabel(after);
}

// Needs the saved-error slots to be set first, as the stores below name them. The three texts are
// duplicated, while the object is stored as the pointer it is.
void TryErrorStateEmitters::emitSaveLastErrorState() const {
  const std::string type = context_.newTemporary();
  const std::string message = context_.newTemporary();
  const std::string trace = context_.newTemporary();
  const std::string object = context_.newTemporary();
  const std::string typeCopy = context_.newTemporary();
  const std::string messageCopy = context_.newTemporary();
  const std::string traceCopy = context_.newTemporary();
  context_.emit(type + " = call i8* @Zolv_lastErrorTypeName()");
  context_.emit(message + " = call i8* @Zolv_lastErrorMessage()");
  context_.emit(trace + " = call i8* @Zolv_lastErrorStackTrace()");
  context_.emit(object + " = call i8* @Zolv_lastErrorObject()");
  // The getters return text the error state holds, which the clear releases.
  context_.emit(typeCopy + " = call i8* @Zolv_stringDuplicate(i8* " + type + ")");
  context_.emit(messageCopy + " = call i8* @Zolv_stringDuplicate(i8* " + message + ")");
  context_.emit(traceCopy + " = call i8* @Zolv_stringDuplicate(i8* " + trace + ")");
  context_.emit("store i8* " + typeCopy + ", i8** " + savedError_.type);
  context_.emit("store i8* " + messageCopy + ", i8** " + savedError_.message);
  context_.emit("store i8* " + traceCopy + ", i8** " + savedError_.trace);
  context_.emit("store i8* " + object + ", i8** " + savedError_.object);
  context_.emit("store i1 1, i1* " + savedError_.pending);
  context_.emit("call void @Zolv_clearLastErrorState()");
}

} // namespace zolv::compiler
