// TryCatchNode::generateILCode: a try statement as plain blocks around the
// thread's pending error. The statement's catch-dispatch label is the
// innermost exception handler while its resources and try block are written;
// the dispatch reads the pending error and tests the clauses in order; the
// finally code is written on the normal road, on the exceptional road (which
// raises the saved error again afterwards) and at every return, break or
// continue that leaves the statement (the cleanup action).
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/statements/StatementExits.h"
#include "compiler/codegen/statements/TryCatchNode.h"
#include "compiler/codegen/statements/TryErrorState.h"

#include <functional>
#include <ostream>

namespace zolv::compiler {

namespace trylowering {

// The seven labels made up front, in this order.
struct TryLabels {
  explicit TryLabels(ILGenContext &context)
      : dispatch(context.newLabel("catch")), finally(context.newLabel("try_finally")),
        finallyOnError(context.newLabel("try_finally_exc")), afterFinally(context.newLabel("try_after_finally")),
        end(context.newLabel("try_end")), rethrow(context.newLabel("try_rethrow")),
        catchFailure(context.newLabel("catch_failure")) {}
  std::string dispatch;
  std::string finally;
  std::string finallyOnError;
  std::string afterFinally;
  std::string end;
  std::string rethrow;
  std::string catchFailure;
};

bool blockAlwaysExits(const std::shared_ptr<AbstractNode> &block) {
  return block && anyStatementAlwaysExits(block->children);
}

// What the statement has pushed on the context, taken back however the
// generation ends.
struct PushedState {
  explicit PushedState(ILGenContext &context) : context(context) {}
  ~PushedState() {
    for (; handlers > 0; --handlers) context.popExceptionHandler();
    if (cleanup) context.popCleanup();
    for (; scopes > 0; --scopes) context.popScope();
  }
  PushedState(const PushedState &) = delete;
  PushedState &operator=(const PushedState &) = delete;

  void pushScope() {
    context.pushScope();
    ++scopes;
  }
  void popScope() {
    context.popScope();
    --scopes;
  }
  void pushHandler(const std::string &label) {
    context.pushExceptionHandler(label);
    ++handlers;
  }
  void popHandler() {
    context.popExceptionHandler();
    --handlers;
  }

  ILGenContext &context;
  int scopes = 0;
  int handlers = 0;
  bool cleanup = false;
};

// The catch variable reads the error object; an error raised by type name
// and message alone gets a fresh object of its type holding a copy of the
// message in "message" and "_message".
void bindCatchVariable(ILGenContext &context, const std::string &variableName, const std::string &typeName) {
  const std::string object = context.newTemporary();
  context.emit(object + " = call i8* @Zolv_lastErrorObject()");
  const std::string slot = context.newTemporary();
  context.emit(slot + " = alloca i8*");
  context.emit("store i8* " + object + ", i8** " + slot);
  const std::string isNull = context.newTemporary();
  context.emit(isNull + " = icmp eq i8* " + object + ", null");
  const std::string build = context.newLabel("catch_build");
  const std::string have = context.newLabel("catch_have");
  const std::string join = context.newLabel("catch_join");
  context.emit("br i1 " + isNull + ", label %" + build + ", label %" + have);
  context.emitLabel(build);
  const std::string message = context.newTemporary();
  context.emit(message + " = call i8* @Zolv_lastErrorMessage()");
  const std::string copy = context.newTemporary();
  context.emit(copy + " = call i8* @Zolv_stringDuplicate(i8* " + message + ")");
  const std::string built = context.newTemporary();
  context.emit(built + " = call i8* @Zolv_allocObject(i8* " + typeName + ")");
  const ILValue messageField = context.stringConstant("message");
  const ILValue hiddenMessageField = context.stringConstant("_message");
  context.emit("call void @Zolv_setField_ptr(i8* " + built + ", i8* " + messageField.value + ", i8* " + copy + ")");
  context.emit("call void @Zolv_setField_ptr(i8* " + built + ", i8* " + hiddenMessageField.value + ", i8* " + copy +
               ")");
  context.emit("store i8* " + built + ", i8** " + slot);
  context.emit("br label %" + join);
  context.emitLabel(have);
  context.emit("br label %" + join);
  context.emitLabel(join);
  context.declareLocal(variableName, "i8*", slot, "", false);
}

}  // namespace trylowering

void emitCatchMatch(ILGenContext &context, const std::string &typeName, const std::string &errorObject,
                    const CatchClause &clause, const std::string &matchLabel, const std::string &nextLabel) {
  const std::string &caught = clause.exceptionType;
  const ILValue expected = context.stringConstant(caught);
  // Every error but the cancellation markers is an Exception: no instance test.
  if (caught == "Exception") {
    const std::string matches = context.newTemporary();
    context.emit(matches + " = call i1 @Zolv_errorTypeMatches(i8* " + typeName + ", i8* " + expected.value + ")");
    context.emit("br i1 " + matches + ", label %" + matchLabel + ", label %" + nextLabel);
    return;
  }
  const std::string hasObject = context.newTemporary();
  const std::string objectTest = context.newLabel("catch_match_obj");
  const std::string kindTest = context.newLabel("catch_match_kind");
  context.emit(hasObject + " = icmp ne i8* " + errorObject + ", null");
  context.emit("br i1 " + hasObject + ", label %" + objectTest + ", label %" + kindTest);
  context.emitLabel(objectTest);
  const std::string instance = context.newTemporary();
  context.emit(instance + " = call i1 @Zolv_isInstanceOf(i8* " + errorObject + ", i8* " + expected.value + ")");
  context.emit("br i1 " + instance + ", label %" + matchLabel + ", label %" + kindTest);
  context.emitLabel(kindTest);
  // The constant's address was taken in the block that branched here.
  const std::string matches = context.newTemporary();
  context.emit(matches + " = call i1 @Zolv_errorTypeMatches(i8* " + typeName + ", i8* " + expected.value + ")");
  context.emit("br i1 " + matches + ", label %" + matchLabel + ", label %" + nextLabel);
}

void TryCatchNode::generateILCode(std::ostream &out) {
  resolveResourceTypes();
  resolveCatchTypes();
  ILGenContext &context = currentILGenContext();
  trylowering::PushedState pushed(context);
  pushed.pushScope();
  const trylowering::TryLabels labels(context);

  // The close-error slots.
  TryErrorStateEmitters emitters(*this, context, emitHeldErrorSlots(context));

  // What always exits, decided before anything is written.
  const bool finallyAlwaysExits = trylowering::blockAlwaysExits(finallyBlock);
  const bool tryAlwaysExits = trylowering::blockAlwaysExits(tryBlock);
  bool catchesAlwaysExit = true;
  for (const CatchClause &clause : catches)
    if (!trylowering::blockAlwaysExits(clause.block)) catchesAlwaysExit = false;
  const bool statementAlwaysExits = finallyAlwaysExits || (tryAlwaysExits && catchesAlwaysExit);
  bool insideTryBody = true;

  // The dispatch catches the body's errors; jumps out of the body or a
  // catch block run the cleanup action.
  pushed.pushHandler(labels.dispatch);
  context.pushCleanup([&]() -> bool {
    emitters.emitCloseResources(false);
    // A close error at a jump out of the body goes to this statement's clauses.
    if (insideTryBody) emitters.emitPendingCloseErrorCheck(labels.dispatch);
    if (finallyBlock) finallyBlock->generateILCode(out);
    if (finallyAlwaysExits) return true;
    emitters.emitPendingCloseErrorCheck("");
    return false;
  });
  pushed.cleanup = true;

  // Resources: locals even at file level; a flag set once each
  // declaration has run, so a resource whose declaration raised is never closed.
  const bool topLevel = context.isTopLevelBlock();
  context.setTopLevelBlock(false);
  std::vector<std::string> openFlags;
  for (std::size_t i = 0; i < resources.size(); ++i) {
    openFlags.push_back(context.newTemporary());
    context.emit(openFlags.back() + " = alloca i1");
    context.emit("store i1 0, i1* " + openFlags.back());
  }
  emitters.setOpenFlags(openFlags);
  try {
    for (std::size_t i = 0; i < resources.size(); ++i) {
      if (!resources[i].declaration) continue;
      resources[i].declaration->generateILCode(out);
      emitPendingErrorCheck(context);
      context.emit("store i1 1, i1* " + openFlags[i]);
    }
  } catch (...) {
    context.setTopLevelBlock(topLevel);
    throw;
  }
  context.setTopLevelBlock(topLevel);

  // The body; at its normal end the resources close and a close
  // error is dispatched like an error of the body.
  if (tryBlock) tryBlock->generateILCode(out);
  if (!tryAlwaysExits) {
    emitters.emitCloseResources(false);
    emitters.emitPendingCloseErrorCheck(labels.dispatch);
  }
  pushed.popHandler();
  insideTryBody = false;
  if (!tryAlwaysExits) context.emit("br label %" + labels.finally);

  // The dispatch, with the slots of the error carried over the finally code.
  context.emitLabel(labels.dispatch);
  emitters.setSavedError(emitHeldErrorSlots(context));
  if (catches.empty()) {
    emitters.emitSaveLastErrorState();
    context.emit("br label %" + labels.finallyOnError);
  } else {
    // The clauses in source order; the first match wins.
    const std::string typeName = context.newTemporary();
    context.emit(typeName + " = call i8* @Zolv_lastErrorTypeName()");
    const std::string errorObject = context.newTemporary();
    context.emit(errorObject + " = call i8* @Zolv_lastErrorObject()");
    for (std::size_t k = 0; k < catches.size(); ++k) {
      const CatchClause &clause = catches[k];
      const bool last = k + 1 == catches.size();
      const std::string match = context.newLabel("catch_match");
      const std::string next = context.newLabel(last ? "catch_unhandled" : "catch_next");
      emitCatchMatch(context, typeName, errorObject, clause, match, next);
      context.emitLabel(match);
      pushed.pushScope();
      if (!clause.variableName.empty()) trylowering::bindCatchVariable(context, clause.variableName, typeName);
      // Handled from here on.
      context.emit("call void @Zolv_clearLastErrorState()");
      pushed.pushHandler(labels.catchFailure);
      if (clause.block) clause.block->generateILCode(out);
      pushed.popHandler();
      pushed.popScope();
      if (!trylowering::blockAlwaysExits(clause.block)) context.emit("br label %" + labels.finally);
      context.emitLabel(next);
      if (last) {
        emitters.emitSaveLastErrorState();
        context.emit("br label %" + labels.finallyOnError);
      }
    }
  }

  // An error raised inside a catch block.
  context.emitLabel(labels.catchFailure);
  emitters.emitSaveLastErrorState();
  context.emit("br label %" + labels.finallyOnError);

  // Jumps past this point no longer run the statement's cleanup.
  context.popCleanup();
  pushed.cleanup = false;

  // Normal road: a close error goes to the handlers around the statement.
  context.emitLabel(labels.finally);
  emitters.emitCloseResources(false);
  if (finallyBlock) finallyBlock->generateILCode(out);
  if (!finallyAlwaysExits) {
    emitters.emitPendingCloseErrorCheck("");
    context.emit("br label %" + labels.afterFinally);
  }

  // Exceptional road: close errors are dropped, the saved error is raised again.
  context.emitLabel(labels.finallyOnError);
  emitters.emitCloseResources(true);
  if (finallyBlock) finallyBlock->generateILCode(out);
  if (!finallyAlwaysExits) context.emit("br label %" + labels.rethrow);

  context.emitLabel(labels.rethrow);
  const HeldErrorSlots &saved = emitters.savedError();
  const std::string held = context.newTemporary();
  context.emit(held + " = load i1, i1* " + saved.pending);
  const std::string noRethrow = context.newLabel("try_no_rethrow");
  context.emit("br i1 " + held + ", label %" + labels.end + ", label %" + noRethrow);
  context.emitLabel(noRethrow);
  context.emit("br label %" + labels.afterFinally);

  // The saved error goes to the handlers that enclose the statement.
  context.emitLabel(labels.end);
  const std::string object = context.newTemporary();
  context.emit(object + " = load i8*, i8** " + saved.object);
  const std::string type = context.newTemporary();
  const std::string message = context.newTemporary();
  const std::string trace = context.newTemporary();
  context.emit(type + " = load i8*, i8** " + saved.type);
  context.emit(message + " = load i8*, i8** " + saved.message);
  context.emit(trace + " = load i8*, i8** " + saved.trace);
  context.emit("call void @Zolv_restoreLastErrorState(i8* " + type + ", i8* " + message + ", i8* " + trace + ", i8* " +
               object + ")");
  context.emitBranchToErrorHandler();

  context.emitLabel(labels.afterFinally);
  if (statementAlwaysExits) context.emit("unreachable");
}

} // namespace zolv::compiler
