// The calls of chosen overloads: direct calls of a method's symbol, and
// calls whose target the receiver's class gives at run time.
#include "compiler/codegen/expressions/CallArguments.h"
#include "compiler/codegen/expressions/CallEmission.h"
#include "compiler/codegen/expressions/DispatchClassification.h"
#include "compiler/codegen/expressions/MethodCallSymbols.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/CallArgumentLowering.h"
#include "compiler/codegen/nodes/IrTypes.h"
#include "compiler/codegen/nodes/SymbolNames.h"
#include "compiler/context/Context.h"
#include "compiler/context/ContextRecords.h"

namespace zolv::compiler {

// Lowers the arguments first, then picks the symbol, then leaves by one of three ways: a native
// call with boxed out slots, a lookup at run time, or a direct call. All three share the same
// argument text, so the receiver must already stand first in it.
ILValue emitResolvedCall(const std::shared_ptr<Context> &context, const TokenPtr &token,
                         const std::string &receiverType, const std::string &declaringClass,
                         const std::string &methodName, const MethodOverload &overload,
                         const std::vector<std::shared_ptr<AbstractNode>> &arguments, bool noReceiver,
                         const ILValue &receiver, bool throughSuper) {
  ILGenContext &generation = currentILGenContext();
  // The receiver, then the arguments.
  std::string argumentText = noReceiver ? std::string() : receiver.type + " " + receiver.value;
  // A native writes an object through each out parameter, whatever the
  //    parameter's type: it writes a slot of its own, which the variable
  //    takes as its type after the call.
  const bool boxedOut = writesBoxedOuts(overload);
  // Filled by emitCallArguments only when boxedOut holds, and read back by
  // emitNativeCallWithBoxedOuts; in the other cases a null pointer is passed and the list stays
  // empty.
  std::vector<BoxedOutSlot> outSlots;
  const std::string lowered =
      emitCallArguments(context, token, normalizeNamedArguments(arguments), overload, receiverType + "." + methodName,
                        nullptr, -1, boxedOut ? &outSlots : nullptr);
  // The comma is added only between two non-empty parts: receiver "i8* %1" and arguments "i64 5"
  // give "i8* %1, i64 5", while a call without receiver gives just "i64 5".
  if (!lowered.empty()) argumentText += (argumentText.empty() ? "" : ", ") + lowered;
  // The symbol and its overload suffix (never on a built-in native).
  std::string symbol = resolveMethodCallSymbol(context, token, receiverType, declaringClass, methodName, overload);
  if (!findBuiltinNativeMethodForReceiver(context, token, receiverType, declaringClass, methodName, overload)) {
    symbol += duplicateSuffix(overloadIndexFor(context, declaringClass, methodName, overload));
  }
  // Comes after the arguments are lowered, because a call nested in an argument may emit a call
  // site of its own, which would otherwise be the last one set when this call runs.
  emitUpdateCurrentCallSite(generation, token);
  const std::string returnType = irTypeOf(overload.returnType);
  // Returns before the dispatch test, so a call with boxed out slots goes to its symbol and is not
  // looked up by the receiver's class.
  if (boxedOut) return emitNativeCallWithBoxedOuts(symbol, returnType, argumentText, outSlots);
  // Targets found at run time: abstract and interface methods, and any
  //    method a subclass may override.
  if (context && !noReceiver) {
    DispatchInput dispatch;
    dispatch.explicitBase = throughSuper;
    dispatch.referenceReceiver = receiver.type == "i8*";
    dispatch.ownerIsInterface = context->isInterface(declaringClass);
    dispatch.finalType = context->isFinalClass(receiverType) || context->isFinalClass(declaringClass);
    dispatch.overload = &overload;
    const DispatchKind kind = classifyDispatch(dispatch).kind;
    // Abstract and interface methods take the lookup whatever the classifier answers; for the
    // others its kind decides, with a call through super handed to it as explicitBase.
    if (overload.isAbstract || dispatch.ownerIsInterface || kind == DispatchKind::Virtual) {
      return emitPackedVirtualCall(context, token, receiver, declaringClass, methodName, overload, argumentText,
                                   returnType);
    }
  }
  // A direct call.
  if (returnType == "void") {
    // LLVM does not let a void call name a result, so this case is emitted without a temporary and
    // yields an empty value.
    generation.emit("call void @" + symbol + "(" + argumentText + ")");
    return makeILValue("void", "");
  }
  const std::string result = generation.newTemporary();
  generation.emit(result + " = call " + returnType + " @" + symbol + "(" + argumentText + ")");
  return makeILValue(returnType, result);
}

// Emits a lookup, a branch on its result, and two blocks that meet at the end label. The
// receiver's value is written as an i8* operand without a check here, so callers must pass a
// receiver of that type, and argumentText must already begin with it.
ILValue emitPackedVirtualCall(const std::shared_ptr<Context> &context, const TokenPtr &token, const ILValue &receiver,
                              const std::string &declaringClass, const std::string &methodName,
                              const MethodOverload &overload, const std::string &argumentText,
                              const std::string &returnIrType) {
  ILGenContext &generation = currentILGenContext();
  // The lookup by name, signature and parameter count.
  emitJitTypeDependencies(context, token, declaringClass);
  emitUpdateCurrentCallSite(generation, token);
  const ILValue name = generation.stringConstant(methodName);
  // Counts the declared parameters only; the receiver is not included, neither here nor in the
  // signature built from this count.
  const std::size_t count = overload.parameterTypes.size();
  const ILValue signature = generation.stringConstant(buildSignatureTypeList(context, token, overload, count));
  const std::string target = generation.newTemporary();
  generation.emit(target + " = call i8* @Zolv_resolveVirtualMethodLiteralSig(i8* " + receiver.value + ", i8* " +
                  name.value + ", i8* " + signature.value + ", i64 " + std::to_string(count) + ")");
  const std::string found = generation.newTemporary();
  generation.emit(found + " = icmp ne i8* " + target + ", null");
  const std::string callLabel = generation.newLabel("packed_virtual_call");
  const std::string missingLabel = generation.newLabel("packed_virtual_missing");
  const std::string endLabel = generation.newLabel("packed_virtual_end");
  generation.emit("br i1 " + found + ", label %" + callLabel + ", label %" + missingLabel);
  // The function type; the receiver comes first.
  std::string functionType = returnIrType + " (i8*";
  for (std::size_t i = 0; i < count; ++i) {
    const std::string &type = overload.parameterTypes[i];
    // A passing mode list shorter than the parameter list means by value for the rest. The types
    // must agree with argumentText: for a void method with an i64 parameter and an out parameter
    // stored as double, the result is "void (i8*, i64, double*)*".
    const bool byReference = i < overload.passingModes.size() && overload.passingModes[i] == 1;
    functionType += ", " + (byReference ? primitiveStorageType(type, irTypeOf(type)) + "*" : irTypeOf(type));
  }
  functionType += ")*";
  // The call.
  generation.emitLabel(callLabel);
  const std::string function = generation.newTemporary();
  // The lookup yields a plain i8*, which must be cast to the built function type before it can be
  // called.
  generation.emit(function + " = bitcast i8* " + target + " to " + functionType);
  std::string result;
  if (returnIrType == "void") {
    generation.emit("call void " + function + "(" + argumentText + ")");
  } else {
    result = generation.newTemporary();
    generation.emit(result + " = call " + returnIrType + " " + function + "(" + argumentText + ")");
  }
  // Each block needs its own branch to the end label, since an LLVM basic block must finish with a
  // terminator.
  generation.emit("br label %" + endLabel);
  // The missing method: the caller's pending-error test takes over.
  generation.emitLabel(missingLabel);
  const ILValue errorType = generation.stringConstant("TypeError");
  const ILValue message =
      generation.stringConstant("Unable to resolve virtual method " + declaringClass + "." + methodName);
  generation.emit("call void @Zolv_raise(i8* " + errorType.value + ", i8* " + message.value + ")");
  generation.emit("br label %" + endLabel);
  // The join.
  generation.emitLabel(endLabel);
  if (returnIrType == "void") return makeILValue("void", "");
  // The phi needs a value for the path where no method was found, written in a form its type
  // accepts: 0.0 for double, null for i8*, 0 for the rest. It only fills the slot, as an error has
  // been raised on that path.
  const std::string zero = returnIrType == "double" ? "0.0" : returnIrType == "i8*" ? "null" : "0";
  const std::string joined = generation.newTemporary();
  // The phi names callLabel as a predecessor, which holds because no other label is emitted
  // between the call and its branch. Code that opens a new block there must change this name too.
  generation.emit(joined + " = phi " + returnIrType + " [" + result + ", %" + callLabel + "], [" + zero + ", %" +
                  missingLabel + "]");
  return makeILValue(returnIrType, joined);
}

} // namespace zolv::compiler
