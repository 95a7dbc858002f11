/*
 * Emits the instructions that print the value of an interactive expression, followed by a line
 * feed. emitReplValueDisplay first emits a test for a pending error, then chooses the print by the
 * value's IR type and refines it by the static type. Objects go through findDisplayMethod and
 * mayBeOverridden, which decide between a generic object print, a direct toString() call and a
 * lookup at run time. All output goes in order into the one ILGenContext, so each helper must
 * leave an open block in which the next instruction can follow.
 */
#include "compiler/codegen/module/ReplValueDisplay.h"

#include "compiler/base/CompilerException.h"
#include "compiler/codegen/expressions/DispatchClassification.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/SymbolNames.h"
#include "compiler/context/ClassLoaderFacade.h"
#include "compiler/context/Context.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/context/TypeSpelling.h"

namespace zolv::compiler {

namespace {

// The toString() that shows a value of the static type: the overload and its
// declaring class, when the method is usable (no parameters, returns String,
// neither static nor native).
struct DisplayMethod {
  // Names the class in the symbol of the direct call; findDisplayMethod fills in the receiver type
  // when the lookup leaves it empty.
  std::string declaringClass;
  // Its position among the overloads gives the symbol's suffix, and its properties feed the
  // dispatch decision.
  MethodOverload overload;
};

// The two output parameters are meaningful only when the result is true; on false the caller falls
// back to the generic object print.
bool findDisplayMethod(const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token,
                       const std::string &staticType, std::string &receiverType, DisplayMethod &found) {
  if (!context || staticType.empty() || staticType == "Type" || staticType == "zolv.Type") return false;
  receiverType = staticType;
  if (receiverType.find('<') != std::string::npos) {
    // Methods are looked up under the instance name, so a type written with generic arguments is
    // instantiated first.
    receiverType = ClassLoader::instantiateTypeName(receiverType, context, token);
  }
  if (isObjectTypeName(receiverType)) return false;
  if (!context->resolveMethodWithDefaults(receiverType, "toString", found.declaringClass, found.overload)) return false;
  const MethodOverload &overload = found.overload;
  // The emitted call passes the receiver alone and uses the result as text, so a method with
  // parameters or another return type cannot serve.
  if (!overload.parameterTypes.empty() || overload.returnType != "String") return false;
  if (overload.isStatic || overload.isNative) return false;
  if (found.declaringClass.empty()) found.declaringClass = receiverType;
  return true;
}

// A subclass may declare toString() again unless the method, its declaring
// class or the value's static type rules that out: the same rules as an
// ordinary method call.
bool mayBeOverridden(const std::shared_ptr<Context> &context, const std::string &receiverType,
                     const DisplayMethod &method) {
  // Fields not set here keep their defaults. A final receiver type is enough to count as final,
  // even when the method comes from a class that can be extended.
  DispatchInput dispatch;
  dispatch.referenceReceiver = true;
  dispatch.ownerIsInterface = context->isInterface(method.declaringClass);
  dispatch.finalType = context->isFinalClass(receiverType) || context->isFinalClass(method.declaringClass);
  dispatch.overload = &method.overload;
  return classifyDispatch(dispatch).kind == DispatchKind::Virtual;
}

// Emits one of three forms: the generic print without a usable toString(), a direct call when no
// subclass can replace the method, or else a run-time lookup with the declared method as fallback.
void emitObjectDisplay(ILGenContext &generation, const std::shared_ptr<Context> &context,
                       const std::shared_ptr<Token> &token, const ILValue &value, const std::string &staticType) {
  const std::string text = generation.newTemporary();
  std::string receiverType;
  DisplayMethod method;
  if (!findDisplayMethod(context, token, staticType, receiverType, method)) {
    generation.emit("call void @Zolv_printObject(i8* " + value.value + ")");
    return;
  }
  const std::string &owner = method.declaringClass;
  // This must equal the name under which the method is defined, or the call refers to an unknown
  // symbol. The suffix tells overloads of toString apart.
  const std::string symbol = "__zolv_m_" + classSymbolPrefix(context, owner) + simpleTypeName(owner) + "_toString" +
                             duplicateSuffix(overloadIndexFor(context, owner, "toString", method.overload));
  if (!mayBeOverridden(context, receiverType, method)) {
    generation.emit(text + " = call i8* @" + symbol + "(i8* " + value.value + ")");
    generation.emit("call void @Zolv_printText(i8* " + text + ")");
    return;
  }
  // The value's run-time class gives its own toString(); the declaring
  // class's method serves when the class provides none.
  const ILValue name = generation.stringConstant("toString");
  const ILValue signature = generation.stringConstant("");
  const std::string address = generation.newTemporary();
  generation.emit(address + " = call i8* @Zolv_resolveVirtualMethodLiteralSig(i8* " + value.value + ", i8* " +
                  name.value + ", i8* " + signature.value + ", i64 0)");
  const std::string found = generation.newTemporary();
  // A null address means the lookup found no method, and the branch then goes to the declared one.
  generation.emit(found + " = icmp ne i8* " + address + ", null");
  const std::string direct = generation.newLabel("repl_display_virtual");
  const std::string declared = generation.newLabel("repl_display_declared");
  const std::string joined = generation.newLabel("repl_display_text");
  generation.emit("br i1 " + found + ", label %" + direct + ", label %" + declared);
  generation.emitLabel(direct);
  const std::string function = generation.newTemporary();
  // The address is a plain i8* and needs a function type before the call. Receiver in, i8* out is
  // right because findDisplayMethod accepted only a toString() without parameters that returns
  // String.
  generation.emit(function + " = bitcast i8* " + address + " to i8* (i8*)*");
  const std::string overridden = generation.newTemporary();
  generation.emit(overridden + " = call i8* " + function + "(i8* " + value.value + ")");
  generation.emit("br label %" + joined);
  generation.emitLabel(declared);
  const std::string inherited = generation.newTemporary();
  generation.emit(inherited + " = call i8* @" + symbol + "(i8* " + value.value + ")");
  generation.emit("br label %" + joined);
  generation.emitLabel(joined);
  // A phi must stand first in its block and name the blocks that branch to it. Both arms emit no
  // label between their own label and the branch, so direct and declared are still those blocks;
  // an arm that gained inner blocks would have to name its last one here.
  generation.emit(text + " = phi i8* [" + overridden + ", %" + direct + "], [" + inherited + ", %" + declared + "]");
  generation.emit("call void @Zolv_printText(i8* " + text + ")");
}

// For the static types that share i64, the IR type does not tell how to show the number, so the
// static type decides. The two character types are first converted to text.
void emitIntegerDisplay(ILGenContext &generation, const ILValue &value, const std::string &staticType) {
  const std::string simple = simpleTypeName(staticType);
  if (simple == "CodeUnit" || simple == "Char") {
    const std::string text = generation.newTemporary();
    const std::string converter = simple == "CodeUnit" ? "Zolv_codeUnitToString" : "Zolv_charToString";
    generation.emit(text + " = call i8* @" + converter + "(i64 " + value.value + ")");
    generation.emit("call void @Zolv_printText(i8* " + text + ")");
    return;
  }
  // i64 carries no sign: the same 64 set bits read as 18446744073709551615 unsigned and as -1
  // signed, so ULong needs its own print function.
  if (simple == "ULong") {
    generation.emit("call void @Zolv_printULong(i64 " + value.value + ")");
    return;
  }
  generation.emit("call void @Zolv_printInt(i64 " + value.value + ")");
}

} // namespace

void emitReplValueDisplay(ILGenContext &generation, const std::shared_ptr<Context> &context,
                          const std::shared_ptr<Token> &token, const ILValue &value, const std::string &staticType) {
  const std::string &type = value.type;
  // Nothing is emitted for void, not even the error test or the line feed.
  if (type == "void") return;
  // Skip the print when the expression left an error pending.
  const std::string end = generation.newLabel("repl_display_end");
  // The runtime's error name is compared with this text; equality means that no error is pending.
  const std::string none = emitStringConstantRef(generation, "None");
  const std::string pending = generation.newTemporary();
  generation.emit(pending + " = call i8* @Zolv_lastErrorTypeName()");
  const std::string clear = generation.newTemporary();
  generation.emit(clear + " = call i1 @Zolv_strEquals(i8* " + pending + ", i8* " + none + ")");
  const std::string ok = generation.newLabel("repl_display_ok");
  // With an error pending, control jumps past the print and the line feed. Nothing here clears the
  // error, so the code that follows still finds it.
  generation.emit("br i1 " + clear + ", label %" + ok + ", label %" + end);
  generation.emitLabel(ok);

  if (type == "i8*") {
    // A String is already the text to print and needs no toString() call.
    if (simpleTypeName(staticType) == "String") {
      generation.emit("call void @Zolv_printText(i8* " + value.value + ")");
    } else {
      emitObjectDisplay(generation, context, token, value, staticType);
    }
  } else if (type == "i64") {
    emitIntegerDisplay(generation, value, staticType);
  } else if (type == "double") {
    generation.emit("call void @Zolv_printDouble(double " + value.value + ")");
  } else if (type == "i1") {
    // A select picks the text without new blocks, since both constants are available before it.
    const std::string yes = emitStringConstantRef(generation, "true");
    const std::string no = emitStringConstantRef(generation, "false");
    const std::string text = generation.newTemporary();
    generation.emit(text + " = select i1 " + value.value + ", i8* " + yes + ", i8* " + no);
    generation.emit("call void @Zolv_printText(i8* " + text + ")");
  } else {
    // An IR type without a branch above stops generation with a type error at the token. The error
    // test and the ok label have been emitted by then, so the output holds an unfinished block.
    throw CompilerException(token, std::string(replDisplayUnsupportedMessage), CompilerException::TypeErrorKind);
  }

  // Emitted once for all branches above; after an object display it lands in the block where the
  // two toString() arms join.
  const std::string lineFeed = emitStringConstantRef(generation, "\n");
  generation.emit("call void @Zolv_printText(i8* " + lineFeed + ")");
  // A block does not fall through to the next label in this IR, so the jump has to be explicit.
  generation.emit("br label %" + end);
  // The end block stays open, and the caller's next instruction goes there. It is also reached
  // when the print was skipped, so temporaries made after the ok label must not be used from here
  // on.
  generation.emitLabel(end);
}

} // namespace zolv::compiler
