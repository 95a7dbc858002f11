// Casts: "x as T" reaches the call dispatch as "__zolv_cast__" + T with the
// operand as the only child. Primitive conversions are written inline, boxed
// primitives are read from their "_value" field, numbers and Booleans become
// text through the runtime, and object casts the static type cannot vouch
// for are checked by the runtime.
//
// Narrowing is checked as the constructors check it: an integer cast to
// Byte .. UInt that does not fit, and a Double cast to any integer type that
// is out of range or not a number, raise ValueException "Invalid T value";
// a cast to Float rounds to single precision.
#include "compiler/codegen/calls/CallLowering.h"

#include "compiler/base/CompilerException.h"
#include "compiler/codegen/expressions/CallArguments.h"
#include "compiler/codegen/expressions/CallEmission.h"
#include "compiler/codegen/expressions/CastTargets.h"
#include "compiler/codegen/expressions/LiteralDecoding.h"
#include "compiler/codegen/expressions/NumericConversions.h"
#include "compiler/codegen/expressions/NumericTypeNames.h"
#include "compiler/codegen/expressions/TypeNamePredicates.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/BoxedNumberReads.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/StringConversion.h"
#include "compiler/context/Context.h"
#include "compiler/context/ShownTypeNames.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/sources/ClassLoader.h"

#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

namespace cast_lowering_detail {

inline constexpr std::string_view kCastPrefix = "__zolv_cast__";

[[noreturn]] void raiseCastError(const TokenPtr &token, std::string message) {
  throw CompilerException(token, std::move(message), CompilerException::TypeErrorKind);
}

ILValue emitCall(ILGenContext &context, std::string_view resultType, std::string_view function,
                 const std::string &arguments) {
  const std::string result = context.newTemporary();
  context.emit(result + " = call " + std::string(resultType) + " @" + std::string(function) + "(" + arguments + ")");
  return makeILValue(std::string(resultType), result);
}

// A runtime conversion that can fail: the error it raises is located at the cast.
ILValue emitCheckingCall(ILGenContext &context, const TokenPtr &token, std::string_view resultType,
                         std::string_view function, const std::string &arguments) {
  emitUpdateCurrentCallSite(context, token);
  return emitCall(context, resultType, function, arguments);
}

ILValue readValueField(ILGenContext &context, const ILValue &object, std::string_view irType,
                       std::string_view getter) {
  return emitBoxedNumberRead(context, object.value, irType, getter);
}

// The number of a value held as an object: a box of the wanted kind is read
// in place; any other value goes to the runtime, where a box of another kind
// is converted (a Double checked against the integer target) and null or a
// value of another class raises ClassCastException "Invalid cast: V -> T" at
// the cast.
ILValue readCheckedNumber(ILGenContext &context, const TokenPtr &token, const ILValue &object,
                          std::string_view irType, const std::string &targetText) {
  const char *checker = irType == "i64"      ? "Zolv_checkedUnbox_i64"
                        : irType == "double" ? "Zolv_checkedUnbox_double"
                                             : "Zolv_checkedUnbox_i1";
  const int code = integerTypeKind(simpleTypeName(targetText));
  return emitBoxedNumberRead(context, object.value, irType, [&] {
    const ILValue name = makeStringConstantValue(targetText);
    std::string arguments = "i8* " + object.value + ", i8* " + name.value;
    if (irType == "i64") arguments += ", i32 " + std::to_string(code < 0 ? 6 : code);
    return emitCheckingCall(context, token, irType, checker, arguments).value;
  });
}

ILValue emitCheckedCast(ILGenContext &context, const TokenPtr &token, const ILValue &object,
                        const std::string &targetText) {
  const ILValue name = makeStringConstantValue(targetText);
  return emitCheckingCall(context, token, "i8*", "Zolv_checkedCast", "i8* " + object.value + ", i8* " + name.value);
}

bool isPrimitiveTarget(const std::string &target) {
  return isExactIntegerTypeName(target) || target == "Char" || target == "CodeUnit" || target == "Double" ||
         target == "Float" || target == "Boolean";
}

// An "i64" value cast to an integer type: checked when the target cannot hold
// every value of the operand's type.
ILValue narrowInteger(ILGenContext &context, const TokenPtr &token, const ILValue &value, const std::string &operandSimple,
                      const std::string &targetSimple) {
  const int target = integerTypeKind(targetSimple);
  // Long and ULong take the 64 bits as they are.
  if (target < 0 || target > 5 || operandSimple == targetSimple) return value;
  const bool unsignedOperand = operandSimple == "ULong";
  const std::optional<IntegerRange> source = integerTypeRange(operandSimple);
  const std::optional<IntegerRange> destination = integerTypeRange(targetSimple);
  if (source && destination && !unsignedOperand && source->minimum >= destination->minimum &&
      source->maximum <= destination->maximum) {
    return value;
  }
  if (operandSimple == "Char" || operandSimple == "CodeUnit") {
    if (destination && destination->minimum <= 0 && destination->maximum >= (operandSimple == "Char" ? 0x10FFFF : 0xFFFF))
      return value;
  }
  return emitCheckingCall(context, token, "i64",
                          unsignedOperand ? "Zolv_checkedIntegerFromUnsigned" : "Zolv_checkedIntegerFromSigned",
                  "i64 " + value.value + ", i32 " + std::to_string(target));
}

} // namespace cast_lowering_detail

namespace cld = cast_lowering_detail;

ILValue emitCheckedObjectRead(ILGenContext &context, const TokenPtr &token, const ILValue &object,
                              const std::string &targetText, const std::shared_ptr<Context> &scope) {
  if (object.type != "i8*") return object;
  const std::string target = stripToSimpleTypeName(targetText);
  if (target == "Void") return makeILValue("void", "");
  if (isExactIntegerTypeName(target)) {
    // Numbers of every integer kind pass; a Double is not cut to one.
    const ILValue number = emitBoxedNumberRead(context, object.value, "i64", [&] {
      const ILValue name = makeStringConstantValue(target);
      emitUpdateCurrentCallSite(context, token);
      const std::string result = context.newTemporary();
      context.emit(result + " = call i64 @Zolv_unboxInteger_i64(i8* " + object.value + ", i8* " + name.value + ")");
      return result;
    });
    return cld::narrowInteger(context, token, number, "Long", target);
  }
  if (target == "Double" || target == "Float") {
    const ILValue number = cld::readCheckedNumber(context, token, object, "double", targetText);
    return target == "Float" ? emitFloatDoubleConversion(number) : number;
  }
  if (target == "Boolean") return cld::readCheckedNumber(context, token, object, "i1", targetText);
  if (target == "CodeUnit" || target == "Char") {
    const ILValue checked = cld::emitCheckedCast(context, token, object, targetText);
    return cld::readValueField(context, checked, "i64", "Zolv_getField_i64");
  }
  if (target == "Object") return object;
  return cld::emitCheckedCast(context, token, object, concreteCastTargetName(scope, token, targetText));
}

bool isCastCall(const CallableExpressionNode &node) { return node.token->text.starts_with(cld::kCastPrefix); }

ILValue lowerCastCall(CallableExpressionNode &node, ILGenContext &context) {
  const TokenPtr &token = node.token;
  // One operand.
  std::shared_ptr<ExpressionNode> operand;
  if (node.children.size() == 1) operand = std::dynamic_pointer_cast<ExpressionNode>(node.children.front());
  if (!operand) cld::raiseCastError(token, "Invalid cast expression");
  // The target.
  const std::string targetText = token->text.substr(cld::kCastPrefix.size());
  const std::string target = stripToSimpleTypeName(targetText);
  const bool genericTarget = targetText.find('<') != std::string::npos || targetText.find("__T_") != std::string::npos;
  // The general cast.
  const ILValue value = operand->generateILValue();
  const std::string operandType = callArgumentTypeName(operand);
  const std::string operandSimple = operandType.empty() || operandType == "null" ? std::string() : simpleTypeName(operandType);
  const std::string &v = value.value;
  // A text is no boxed primitive: its "_value" would read as 0.
  if (value.type == "i8*" && operandSimple == "String" && cld::isPrimitiveTarget(target)) {
    cld::raiseCastError(token, "Cannot cast " + operandType + " to " + targetText);
  }

  if (target == "CodeUnit" || target == "Char") {
    const bool codeUnit = target == "CodeUnit";
    if (value.type == "i64") {
      if (operandSimple == target) return value;
      const char *function = codeUnit ? (operandSimple == "Char" ? "Zolv_charToCodeUnit" : "Zolv_intToCodeUnit")
                                      : "Zolv_intToChar";
      return cld::emitCheckingCall(context, token, "i64", function, "i64 " + v);
    }
    if (value.type == "i8*") {
      const ILValue checked = cld::emitCheckedCast(context, token, value, targetText);
      return cld::readValueField(context, checked, "i64", "Zolv_getField_i64");
    }
    cld::raiseCastError(token, codeUnit ? "CodeUnit casts require a CodeUnit or an integral UTF-16 code-unit value"
                                        : "Char casts require a Char, CodeUnit, or integral Unicode scalar value");
  }
  if (isExactIntegerTypeName(target)) {
    if (value.type == "i64") return cld::narrowInteger(context, token, value, operandSimple, target);
    if (value.type == "double") {
      return cld::emitCheckingCall(context, token, "i64", "Zolv_checkedIntegerFromDouble",
                           "double " + v + ", i32 " + std::to_string(integerTypeKind(target)));
    }
    if (value.type == "i1") return emitConversionToInt64(value);
    // A box of a known integer type narrows from that type. Any other may
    // hold any integer: the runtime reads it by its own signedness and
    // checks that the target holds it (a ULong above a Long's range is not
    // cut to a negative number, nor a negative number to a ULong).
    if (value.type == "i8*" && isExactIntegerTypeName(operandSimple)) {
      const ILValue number = cld::readCheckedNumber(context, token, value, "i64", targetText);
      return cld::narrowInteger(context, token, number, operandSimple, target);
    }
    if (value.type == "i8*") {
      const ILValue name = makeStringConstantValue(targetText);
      return cld::emitCheckingCall(context, token, "i64", "Zolv_castToInteger_i64",
                                   "i8* " + v + ", i8* " + name.value + ", i32 " +
                                       std::to_string(integerTypeKind(target)));
    }
  }
  if (target == "Double" || target == "Float") {
    ILValue number;
    if (value.type == "double") number = value;
    else if (value.type == "i64" || value.type == "i1") number = emitConversionToDouble(value, operandType);
    else if (value.type == "i8*") number = cld::readCheckedNumber(context, token, value, "double", targetText);
    if (!number.type.empty()) {
      if (target == "Float" && operandSimple != "Float") return emitFloatDoubleConversion(number);
      return number;
    }
  }
  if (target == "Boolean") {
    if (value.type == "i1") return value;
    const std::string result = context.newTemporary();
    if (value.type == "i64") {
      context.emit(result + " = icmp ne i64 " + v + ", 0");
      return makeILValue("i1", result);
    }
    if (value.type == "double") {
      // Unordered or not equal: NaN is true, as Boolean(x) has it.
      context.emit(result + " = fcmp une double " + v + ", 0.0");
      return makeILValue("i1", result);
    }
    if (value.type == "i8*") return cld::readCheckedNumber(context, token, value, "i1", targetText);
  }
  // An Object-typed operand may hold anything: a cast to a class or to
  // String is checked at run time rather than reinterpreting the value.
  const bool fromObject = operandType == "Object" || operandType == "zolv.Object";
  if (target == "String") {
    if (value.type == "i8*") {
      if (!fromObject) return value;
      return cld::emitCheckedCast(context, token, value, concreteCastTargetName(node.context, token, targetText));
    }
    // The text of a primitive, as str and toString give it; a Char or
    // CodeUnit that is no character raises at the cast.
    if (value.type == "i64" || value.type == "double" || value.type == "i1") {
      if (operandSimple == "Char" || operandSimple == "CodeUnit") emitUpdateCurrentCallSite(context, token);
      return emitToStringConversion(context, value, operandType == "null" ? "" : operandType, token);
    }
  }
  if (value.type == "i8*") {
    if (isPathTypeName(targetText) || genericTarget) return cld::emitCheckedCast(context, token, value, targetText);
    // A class the operand's static type does not conform to, or any class
    // for an Object operand, is checked at run time; an up-cast, or an
    // operand of no known type, passes.
    const std::shared_ptr<Context> &scope = node.context;
    if (scope && !operandType.empty() && operandType != "null" && isKnownCastType(*scope, targetText) &&
        (fromObject ? target != "Object" : !scope->isAssignable(targetText, operandType))) {
      // Two classes of which neither extends the other have no object in
      // common. An interface, asked by the name it is registered under (a
      // script's own under its file's key), may be implemented by a subclass.
      const std::string concreteTarget = concreteCastTargetName(scope, token, targetText);
      if (!fromObject && isKnownCastType(*scope, operandType) && !scope->isInterface(concreteTarget) &&
          !scope->isInterface(operandType) && !scope->isAssignable(operandType, targetText)) {
        cld::raiseCastError(token, "Cannot cast " + shownCastOperandType(operandType) + " to " + targetText);
      }
      return cld::emitCheckedCast(context, token, value, concreteTarget);
    }
  }
  return value;
}

} // namespace zolv::compiler
