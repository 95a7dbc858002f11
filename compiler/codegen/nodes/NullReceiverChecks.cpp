/*
 * Wraps the code of one member access in a null test, split in two because the access is written
 * between the halves. The constructor emits the compare and opens the non-null block, the caller
 * then emits the access, and finish writes the null block and the join. Label, message and token
 * are kept in the guard from one half to the other.
 */
#include "compiler/codegen/nodes/NullReceiverChecks.h"

#include "compiler/codegen/expressions/CallEmission.h"
#include "compiler/codegen/operators/CollectionMethodEmitters.h"

namespace zolv::compiler {

std::string nullReceiverMessage(NullMemberAccess access, const std::string &receiverType, const std::string &member) {
  const std::string shown = shownTypeName(receiverType);
  switch (access) {
  case NullMemberAccess::Read: return "Cannot read " + shown + "." + member + " on null";
  case NullMemberAccess::Write: return "Cannot write " + shown + "." + member + " on null";
  case NullMemberAccess::Iterate: return "Cannot iterate over null " + shown;
  case NullMemberAccess::Concatenate: return "Cannot concatenate null " + shown;
  case NullMemberAccess::Repeat: return "Cannot repeat null " + shown;
  case NullMemberAccess::Call: break;
  }
  return "Cannot call " + shown + "." + member + "() on null";
}

NullReceiverGuard::NullReceiverGuard(ILGenContext &context, const ILValue &receiver, TokenPtr token,
                                     NullMemberAccess access, const std::string &receiverType,
                                     const std::string &member)
    : context_(context), token_(std::move(token)) {
  // A receiver left untested keeps active_ false, so finish hands the accessed value back and
  // emits nothing.
  if (receiver.type != "i8*" || receiver.value.empty()) return;
  active_ = true;
  message_ = nullReceiverMessage(access, receiverType, member);
  nullLabel_ = context_.newLabel("null_receiver");
  const std::string object = context_.newLabel("receiver_object");
  const std::string isNull = context_.newTemporary();
  context_.emit(isNull + " = icmp eq i8* " + receiver.value + ", null");
  context_.emit("br i1 " + isNull + ", label %" + nullLabel_ + ", label %" + object);
  context_.emitLabel(object);
}

ILValue NullReceiverGuard::finish(const ILValue &accessed) {
  if (!active_) return accessed;
  active_ = false;
  const bool handled = context_.hasExceptionHandler() || context_.hasErrorTarget();
  // The access may have opened blocks of its own, so the phi needs the block open now, not the one
  // the constructor opened. It must be read before the next label is emitted.
  const std::string accessEnd = context_.currentBlockLabel();
  const std::string join = context_.newLabel("receiver_end");
  context_.emit("br label %" + join);
  context_.emitLabel(nullLabel_);
  emitUpdateCurrentCallSite(context_, token_);
  const ILValue type = context_.stringConstant("NullException");
  const ILValue message = context_.stringConstant(message_);
  context_.emit("call void @Zolv_raise(i8* " + type.value + ", i8* " + message.value + ")");
  if (handled) {
    // The null block leaves for the handler, so the join has one predecessor and the accessed
    // value is usable there without a phi.
    context_.emitBranchToErrorHandler();
    context_.emitLabel(join);
    return accessed;
  }
  context_.emit("br label %" + join);
  context_.emitLabel(join);
  if (accessed.type.empty() || accessed.type == "void" || accessed.value.empty()) return accessed;
  const std::string zero = accessed.type == "double"  ? "0.0"
                           : accessed.type == "i8*" || accessed.type.ends_with("*") ? "null"
                                                                                     : "0";
  const std::string joined = context_.newTemporary();
  // The phi names nullLabel_ as the null side's predecessor, so nothing emitted since that label
  // may open another block.
  context_.emit(joined + " = phi " + accessed.type + " [" + accessed.value + ", %" + accessEnd + "], [" + zero +
                ", %" + nullLabel_ + "]");
  return makeILValue(accessed.type, joined);
}

} // namespace zolv::compiler
