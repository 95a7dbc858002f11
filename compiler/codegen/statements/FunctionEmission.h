// The pieces of a function definition that method and specialised function
// emitters share: the notnull test of a parameter at entry, the receiver,
// the exits of a body and the module globals as the function sees them.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/base/Token.h"
#include "compiler/codegen/ir/ILValue.h"

namespace zolv::compiler {

class Context;
class ILGenContext;
struct FunctionParam;

// Raises NullException "Parameter '<name>' cannot be null" at run time for a
// null argument of a notnull parameter; a notnull parameter whose IR type is
// not "i8*" is a SyntaxError.
void emitParameterNotNullCheck(ILGenContext &context, const FunctionParam &parameter, const std::string &irType);
// Each parameter in a slot of its own holding its narrowed copy, with its
// not-null check; an out parameter lives in the caller's slot, which every
// read and write goes through. A parameter holding an array of primitives
// also gets its data and size fetched once (type names resolved in `scope`).
void emitParameterSlots(ILGenContext &generation, const std::vector<FunctionParam> &parameters,
                        const std::shared_ptr<Context> &scope);
// The exits that close a function or method body: the fall-through return
// of the result type's default value, the error exit at errorLabel and,
// when calls are tracked (each of the first two after Zolv_exitCall) or the
// stack is checked, the frame-failure exit at frameFailure; the error target
// is cleared.
// The entry test of a function without a call frame that may recurse: on to
// a new block while the machine stack has room, else to the label returned
// (the frame-failure exit, the stack overflow pending).
// `entered` = whether the function's call frame was entered (Zolv_enterFrame);
// the frame's address becomes the context's framePointer.
void emitFrameEntry(ILGenContext &generation, const std::string &entered, const ILValue &name, const ILValue &path,
                    const TokenPtr &token);
// `deferred`: the test waits for emitDeferredStackCheck, which the
// function body's statement sequence calls before its first statement that
// is not a guard (isCallFreeGuard): a base case returns without it.
std::string emitStackCheck(ILGenContext &generation, bool deferred = false);
void emitStackTest(ILGenContext &generation, const std::string &refused);
void emitDeferredStackCheck(ILGenContext &generation);
// After Zolv_enterCall pushed the function's frame: the frame's address (the
// thread's frame array at depth - 1) becomes the context's framePointer, so
// call sites store their positions into it directly.
void emitPushedFramePointer(ILGenContext &generation);
// `errorValue`: what the error and frame-failure exits return (empty: the
// type's default value).
void emitBodyExits(ILGenContext &generation, const std::string &resultType, const std::string &errorLabel,
                   const std::string &frameFailure, const std::string &errorValue = {});
// The receiver loaded from the "this" slot; a GeneralError with the message
// at the token when the function has none.
std::string emitReceiverLoad(ILGenContext &generation, const TokenPtr &token, std::string_view missingReceiver);
// Declares the file's module-level variables as globals of the context; a
// var global is marked atomic.
void declareModuleGlobals(ILGenContext &context, const std::shared_ptr<Context> &scope);

} // namespace zolv::compiler
