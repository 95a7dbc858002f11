/*
 * Emits the IR that turns a value into text or prints it, choosing by the value's IR type first
 * and its static type second. Primitives go to a runtime converter or printer. References try the
 * class's own toString through emitClassToStringCall, and fall back to the runtime's object
 * routine when it declines. The emitters append to the context's current block and may leave a
 * different block current, so a caller must read the block label again after using them.
 */
#include "compiler/codegen/nodes/StringConversion.h"

#include "compiler/codegen/expressions/CallEmission.h"
#include "compiler/codegen/expressions/DispatchClassification.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/ir/StringConstantPool.h"
#include "compiler/codegen/nodes/SymbolNames.h"
#include "compiler/context/Context.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/context/TypeSpelling.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/base/CompilerException.h"

namespace zolv::compiler {

namespace string_conversion_detail {

// The runtime converter of a primitive value; false for other IR types. A
// character's converter raises for a value no text can hold (U+0000, a
// surrogate), so its call records the site first.
bool emitPrimitiveToString(ILGenContext &context, const ILValue &value, std::string_view staticType,
                           const TokenPtr &token, ILValue &result) {
  // Holds the symbol, the opening parenthesis and the argument type, so that only the value and
  // the closing parenthesis are added later. An i1 value %3 gives "call i8* @Zolv_boolToString(i1
  // %3)".
  std::string call;
  if (value.type == "i1") {
    call = "Zolv_boolToString(i1 ";
  } else if (value.type == "double") {
    call = "Zolv_doubleToString(double ";
  } else if (value.type == "i64") {
    const std::string simple = simpleTypeName(staticType);
    if (simple == "CodeUnit" || simple == "Char") emitUpdateCurrentCallSite(context, token);
    // Characters, signed and unsigned integers all arrive as i64, so only the static type can tell
    // them apart. Any name not listed, Short for instance, takes Zolv_intToString.
    call = simple == "CodeUnit" ? "Zolv_codeUnitToString(i64 "
           : simple == "Char"   ? "Zolv_charToString(i64 "
           : simple == "ULong"  ? "Zolv_ulongToString(i64 "
                                : "Zolv_intToString(i64 ";
  } else {
    // Nothing has been emitted at this point, so the caller is free to try another conversion.
    return false;
  }
  const std::string text = context.newTemporary();
  context.emit(text + " = call i8* @" + call + value.value + ")");
  result = makeILValue("i8*", text);
  return true;
}

ILValue emitObjectToString(ILGenContext &context, const ILValue &value) {
  const std::string text = context.newTemporary();
  context.emit(text + " = call i8* @Zolv_objectToString(i8* " + value.value + ")");
  return makeILValue("i8*", text);
}

[[noreturn]] void raiseConversion(const TokenPtr &token, const char *message) {
  throw CompilerException(token, message, CompilerException::TypeErrorKind);
}

} // namespace string_conversion_detail

namespace scd = string_conversion_detail;

static void emitClassToStringOnObject(ILGenContext &context, const std::shared_ptr<Context> &scope,
                                      const TokenPtr &token, const ILValue &value, const std::string &className,
                                      const std::string &declaringClass, MethodOverload &overload, ILValue &result);

// Returns false when the static type offers no suitable toString. Every refusal comes before the
// first emission through the context, so the caller can fall back without leaving a half-built
// branch behind. On success the current block is the join block and result is the phi that merges
// both paths.
bool emitClassToStringCall(ILGenContext &context, const std::shared_ptr<Context> &scope, const TokenPtr &token,
                           const ILValue &value, std::string_view staticType, ILValue &result) {
  if (!scope || staticType.empty() || value.type != "i8*") return false;
  std::string className(staticType);
  // A generic spelling such as Box<Int> is replaced by the name of its instantiated class, under
  // which the method is looked up. If instantiation gives no name, the spelling is kept.
  if (className.find('<') != std::string::npos) {
    std::string instance = ClassLoader::instantiateTypeName(className, scope, token);
    if (!instance.empty()) className = std::move(instance);
  }
  if (isObjectTypeName(className)) return false;
  std::string declaringClass;
  MethodOverload overload;
  if (!scope->resolveMethodWithDefaults(className, "toString", declaringClass, overload)) return false;
  // The call below passes the receiver alone and expects text back, so only an instance method
  // with no parameters that returns String will do.
  if (overload.isStatic || overload.isNative || !overload.parameterTypes.empty() || overload.returnType != "String") {
    return false;
  }
  // The symbol and the dispatch both need a declaring class; when the lookup names none, the
  // receiver's class stands in.
  if (declaringClass.empty()) declaringClass = className;
  // A null reference reads as "null": the method is called only on an object.
  const ILValue nullText = context.stringConstant("null");
  const std::string isNull = context.newTemporary();
  context.emit(isNull + " = icmp eq i8* " + value.value + ", null");
  const std::string callLabel = context.newLabel("tostring_call");
  const std::string joinLabel = context.newLabel("tostring_join");
  // Read before the branch ends the block, because the phi must name the block that the null path
  // comes from. The "null" constant is already emitted here, so it is available on that edge.
  const std::string entryLabel = context.currentBlockLabel();
  context.emit("br i1 " + isNull + ", label %" + joinLabel + ", label %" + callLabel);
  context.emitLabel(callLabel);
  ILValue called;
  emitClassToStringOnObject(context, scope, token, value, className, declaringClass, overload, called);
  // The call may have opened blocks of its own, so the phi needs the block current now, which need
  // not be callLabel.
  const std::string calledLabel = context.currentBlockLabel();
  context.emit("br label %" + joinLabel);
  context.emitLabel(joinLabel);
  const std::string text = context.newTemporary();
  context.emit(text + " = phi i8* [" + nullText.value + ", %" + entryLabel + "], [" + called.value + ", %" +
               calledLabel + "]");
  result = makeILValue("i8*", text);
  return true;
}

// Emits the call itself for a receiver already known to be non-null. A final class, on either the
// receiver's or the declaring side, is reported to classifyDispatch, since no override can then
// exist.
static void emitClassToStringOnObject(ILGenContext &context, const std::shared_ptr<Context> &scope,
                                      const TokenPtr &token, const ILValue &value, const std::string &className,
                                      const std::string &declaringClass, MethodOverload &overload, ILValue &result) {
  // A toString that a subclass may override is found at run time.
  DispatchInput dispatch;
  dispatch.referenceReceiver = true;
  dispatch.ownerIsInterface = scope->isInterface(declaringClass);
  dispatch.finalType = scope->isFinalClass(className) || scope->isFinalClass(declaringClass);
  dispatch.overload = &overload;
  const DispatchKind kind = classifyDispatch(dispatch).kind;
  if (kind == DispatchKind::Virtual || kind == DispatchKind::Interface) {
    result = emitPackedVirtualCall(scope, token, value, declaringClass, "toString", overload, "i8* " + value.value,
                                   "i8*");
    return;
  }
  // A direct call binds by name alone, so this spelling must agree with the one the method is
  // defined under. For a declaring class Point the name is "__zolv_m_", the class prefix,
  // "Point_toString" and the suffix that separates overloads.
  const std::string symbol = "__zolv_m_" + classSymbolPrefix(scope, declaringClass) + simpleTypeName(declaringClass) +
                             "_toString" +
                             duplicateSuffix(scope->methodOverloadIndex(declaringClass, "toString", overload));
  const std::string text = context.newTemporary();
  context.emit(text + " = call i8* @" + symbol + "(i8* " + value.value + ")");
  result = makeILValue("i8*", text);
}

// Unlike emitValueToString, this has no scope and so never looks for a class's toString; a
// reference other than a String goes to Zolv_objectToString. A String is returned as it stands,
// with no code emitted.
ILValue emitToStringConversion(ILGenContext &context, const ILValue &value, std::string_view staticType,
                               const TokenPtr &token) {
  if (value.type == "i8*" && staticType == "String") return value;
  ILValue result;
  if (scd::emitPrimitiveToString(context, value, staticType, token, result)) return result;
  if (value.type == "i8*") return scd::emitObjectToString(context, value);
  scd::raiseConversion(token, "Cannot format value as string");
}

ILValue emitValueToString(ILGenContext &context, const std::shared_ptr<Context> &scope, const TokenPtr &token,
                          const ILValue &value, std::string_view staticType) {
  if (value.type == "i8*") {
    // A reference under one of these static types, or under none, is taken to be text already. A
    // Char held as i64 does not come this way and is converted below.
    if (staticType.empty() || staticType == "String" || staticType == "CodeUnit" || staticType == "Char") return value;
    const std::string type(staticType);
    // Loading is tried only for a type the scope does not know yet. Without a scope, or when
    // loading fails, the value is returned unconverted.
    if (!scope || (!scope->isKnownType(type) && !ClassLoader::ensureClassLoaded(type, scope, token))) return value;
    ILValue result;
    if (emitClassToStringCall(context, scope, token, value, staticType, result)) return result;
    return scd::emitObjectToString(context, value);
  }
  ILValue result;
  if (scd::emitPrimitiveToString(context, value, staticType, token, result)) return result;
  scd::raiseConversion(token, "Cannot convert value to String");
}

// Ends a print early when an error is already pending: the generated code then jumps to
// target.endLabel. The caller has to place that label, and referenced tells it that a branch to it
// exists. When the context knows that nothing is pending, no code is emitted and referenced keeps
// its value.
void emitPrintNoneCheck(ILGenContext &context, PrintTarget &target) {
  if (context.pendingErrorKnownClear()) return;
  // The constant goes through the pool, not the block's constant cache.
  const std::int32_t none = currentStringConstantPool().intern("None");
  const std::string noneText = context.newTemporary();
  // The array length is part of the type: four characters of "None" and the terminating zero make
  // 5. Changing the text means changing both numbers.
  context.emit(noneText + " = getelementptr [5 x i8], [5 x i8]* @.str" + std::to_string(none) + ", i32 0, i32 0");
  const std::string pending = context.newTemporary();
  context.emit(pending + " = call i8* @Zolv_lastErrorTypeName()");
  const std::string clear = context.newTemporary();
  context.emit(clear + " = call i1 @Zolv_strEquals(i8* " + pending + ", i8* " + noneText + ")");
  const std::string ok = context.newLabel("print_ok");
  context.emit("br i1 " + clear + ", label %" + ok + ", label %" + target.endLabel);
  context.emitLabel(ok);
  target.referenced = true;
}

void emitPrintValue(ILGenContext &context, PrintTarget &target, const std::shared_ptr<Context> &scope,
                    const TokenPtr &token, const ILValue &value, std::string_view staticType,
                    const ILValue *endText) {
  // The test comes before any output, so an error raised while the value was computed skips the
  // print.
  emitPrintNoneCheck(context, target);
  // With the end text: "%r = call i1 @Zolv_printXThen(value, end)", %r
  // telling the next pending-error test whether an error is pending.
  const auto print = [&](const std::string &native, const std::string &argument) {
    if (endText == nullptr) {
      context.emit("call void @" + native + "(" + argument + ")");
      return;
    }
    // The suffix goes on the native's name: Zolv_printInt becomes Zolv_printIntThen, which also
    // takes the end text. Each native passed to this lambda therefore needs a Then form with an i1
    // result.
    const std::string clear = context.newTemporary();
    context.emit(clear + " = call i1 @" + native + "Then(" + argument + ", i8* " + endText->value + ")");
    context.markPendingErrorClearIf(clear);
  };
  const auto printText = [&](const std::string &text) { print("Zolv_printText", "i8* " + text); };
  if (value.type == "i8*") {
    // A String is printed directly, before any toString lookup is made.
    if (staticType == "String") {
      printText(value.value);
      return;
    }
    ILValue text;
    if (emitClassToStringCall(context, scope, token, value, staticType, text)) {
      printText(text.value);
      return;
    }
    print("Zolv_printObject", "i8* " + value.value);
    return;
  }
  if (value.type == "i64") {
    const std::string simple = simpleTypeName(staticType);
    if (simple == "CodeUnit" || simple == "Char") {
      ILValue text;
      // The result needs no test, because an i64 value is always accepted by the converter.
      scd::emitPrimitiveToString(context, value, staticType, token, text);
      printText(text.value);
    } else {
      print(simple == "ULong" ? "Zolv_printULong" : "Zolv_printInt", "i64 " + value.value);
    }
    return;
  }
  if (value.type == "double") {
    print("Zolv_printDouble", "double " + value.value);
    return;
  }
  // A select between the two constants avoids a branch, so printing a Boolean adds no blocks of
  // its own and can share the text printer.
  if (value.type == "i1") {
    const ILValue trueText = context.stringConstant("true");
    const ILValue falseText = context.stringConstant("false");
    const std::string text = context.newTemporary();
    context.emit(text + " = select i1 " + value.value + ", i8* " + trueText.value + ", i8* " + falseText.value);
    printText(text);
    return;
  }
  scd::raiseConversion(token, "print does not support this value type");
}

} // namespace zolv::compiler
