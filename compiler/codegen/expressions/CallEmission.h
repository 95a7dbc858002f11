// The IR of a call whose callee is chosen, and the small pieces that keep
// the run-time call-frame stack accurate: the current call site before a
// call, a frame of its own for an assertion's failure, the failure path,
// and the Boolean of a three-way comparison result.
#pragma once

#include "compiler/codegen/ir/ILValue.h"
#include "compiler/base/Token.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

class AbstractNode;
class Context;
class ILGenContext;
struct MethodOverload;

// call void @Zolv_updateCurrentCallSite(source, line, column), when the
// context tracks call sites and there is a token; the first form writes
// through the current context.
void emitUpdateCurrentCallSite(const TokenPtr &token);
void emitUpdateCurrentCallSite(ILGenContext &context, const TokenPtr &token);
// The exit of a leaf that enters its frame only at its sites: leaves the
// frame when a site entered it (nothing for any other function).
void emitLazyFrameExit(ILGenContext &context);
// Pops the function's own call frame on an exit, when it has one: a store of
// the depth it found (emitFrameEntry), or Zolv_exitCall when the frame may
// hold locals bound for eval (the call frees their table) or was entered
// through a call.
void emitFrameExit(ILGenContext &context);

// A = call i1 @Zolv_enterCall(function, source, line, column): the name of A,
// true when a frame was pushed.
std::string emitEnterCall(const TokenPtr &token, std::string_view functionName);
// The body of an assertion's failure block: the position of the function's
// own frame moved to the assertion, a frame of the assertion's own, the
// raise of AssertionError with the message, the frame's exit when it was
// entered, and the branch to the error handler.
void emitAssertionFailure(const TokenPtr &token, std::string_view functionName, std::string_view message);
// The same with a message made at run time: `emitMessage` writes its lines
// once the function's frame names the assertion and gives the value text
// of the runtime string.
void emitAssertionFailure(const TokenPtr &token, std::string_view functionName,
                          const std::function<std::string()> &emitMessage);
// The "i1" of an "i32" three-way comparison result (-1, 0, 1; 2 unordered)
// for "==", "!=", "<", ">", "<=" and (any other text) ">=".
ILValue emitCompareResultTest(ILGenContext &context, const std::string &comparison, std::string_view op);

// The call of a chosen overload: arguments bound and converted, the
// receiver first when there is one. A method that a subclass may override,
// an abstract method and an interface method are found at run time by name
// and signature (emitPackedVirtualCall); every other call goes to the
// overload's own symbol. throughSuper marks a call through "super".
ILValue emitResolvedCall(const std::shared_ptr<Context> &context, const TokenPtr &token,
                         const std::string &receiverType, const std::string &declaringClass,
                         const std::string &methodName, const MethodOverload &overload,
                         const std::vector<std::shared_ptr<AbstractNode>> &arguments, bool noReceiver,
                         const ILValue &receiver, bool throughSuper = false);
// The call of a method found at run time: the receiver's class is asked for
// the method by name, parameter signature and count; a missing method raises
// TypeError "Unable to resolve virtual method " + class + "." + method and
// yields the return type's zero value. argumentText begins with the receiver.
ILValue emitPackedVirtualCall(const std::shared_ptr<Context> &context, const TokenPtr &token, const ILValue &receiver,
                              const std::string &declaringClass, const std::string &methodName,
                              const MethodOverload &overload, const std::string &argumentText,
                              const std::string &returnIrType);

} // namespace zolv::compiler
