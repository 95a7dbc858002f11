/*
 * Compiles constructor calls on primitive types, such as Byte(x) or Double("1.5"), into
 * conversions or run-time calls. A call passes through fixed stages: shape test, argument binding,
 * constant check, evaluation of the argument, then conversion by target type and argument type. An
 * empty optional tells the caller that the call has a shape not handled here, while a call that is
 * handled but invalid raises a type error. Integers, Char and CodeUnit travel as i64, Float and
 * Double as double, Boolean as i1, and texts and objects as i8*. The kind from integerTypeKind
 * selects ranges and parsers, so the tables here follow its order.
 */
#include "compiler/codegen/expressions/PrimitiveConstructorCalls.h"

#include "compiler/base/CompilerException.h"
#include "compiler/codegen/expressions/CallEmission.h"
#include "compiler/codegen/expressions/ConstantEvaluation.h"
#include "compiler/codegen/expressions/NumericConversions.h"
#include "compiler/codegen/expressions/NumericLiteralText.h"
#include "compiler/codegen/expressions/NumericTypeNames.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/context/OverloadBinding.h"
#include "compiler/context/TypeNameGrammar.h"

#include <cmath>

namespace zolv::compiler {

namespace primitive_constructor_detail {

// Declared noreturn because callers rely on it to end a branch, as the last Boolean case does
// without a return of its own.
[[noreturn]] void raiseConstructorError(const TokenPtr &token, std::string message) {
  throw CompilerException(token, std::move(message), CompilerException::TypeErrorKind);
}

// The floating range of integer kind 0..7, only the whole part counting at
// the top (Byte takes 255.9, not -0.5).
bool floatingConstantFits(int kind, double x) {
  // Exclusive upper bounds at powers of two are exact as doubles, whereas the largest 64-bit
  // integers are not. So 255.9 passes for Byte and 256.0 fails.
  constexpr double two31 = 2147483648.0, two32 = 4294967296.0, two63 = 9223372036854775808.0,
                   two64 = 18446744073709551616.0;
  switch (kind) {
  case 0: return x >= 0 && x < 256;
  case 1: return x >= -128 && x < 128;
  case 2: return x >= -32768 && x < 32768;
  case 3: return x >= 0 && x < 65536;
  case 4: return x >= -two31 && x < two31;
  case 5: return x >= 0 && x < two32;
  case 6: return x >= -two63 && x < two63;
  case 7: return x >= 0 && x < two64;
  default: return true;
  }
}

// The value is already a signed 64-bit number, so Long needs no test and ULong only has to refuse
// negatives.
bool integerConstantFits(int kind, std::int64_t value) {
  switch (kind) {
  case 0: return value >= 0 && value <= 255;
  case 1: return value >= -128 && value <= 127;
  case 2: return value >= -32768 && value <= 32767;
  case 3: return value >= 0 && value <= 65535;
  case 4: return value >= INT32_MIN && value <= INT32_MAX;
  case 5: return value >= 0 && value <= 4294967295LL;
  case 6: return true;
  case 7: return value >= 0;
  default: return true;
  }
}

const char *strictParserOf(int kind) {
  static constexpr const char *parsers[] = {"Zolv_parseByteStrict",   "Zolv_parseSByteStrict", "Zolv_parseShortStrict",
                                            "Zolv_parseUShortStrict", "Zolv_parseIntStrict",   "Zolv_parseUIntStrict",
                                            "Zolv_parseLongStrict",   "Zolv_parseULongBits"};
  // There is no bounds check: kind must be 0 to 7, in the order of integerTypeKind.
  return parsers[kind];
}

bool isUnsignedSource(const std::string &p) {
  return p == "Byte" || p == "CodeUnit" || p == "Char" || p == "UShort" || p == "UInt" || p == "ULong";
}

// The call text starts with the function name, without '@', and includes the argument list.
// resultType is used both in the emitted line and as the type of the returned value, which keeps
// the two equal.
ILValue emitValueCall(ILGenContext &context, std::string_view resultType, const std::string &call) {
  const std::string result = context.newTemporary();
  context.emit(result + " = call " + std::string(resultType) + " @" + call);
  return makeILValue(std::string(resultType), result);
}

} // namespace primitive_constructor_detail

namespace pcd = primitive_constructor_detail;

// Returns normally both when the constant fits and when the argument is not a constant; it only
// ever raises for a value known not to fit.
void checkIntegerConstructorArgument(const std::shared_ptr<ExpressionNode> &argument, std::string_view argumentType,
                                     std::string_view targetType, const TokenPtr &token) {
  // Integer targets with an argument only.
  const int kind = integerTypeKind(targetType);
  if (kind < 0 || !argument) return;
  const std::string message = "Invalid " + std::string(targetType) + " value";
  // An integer literal, written or named, is judged by its text.
  TokenPtr literal;
  // Literals are judged by text because 18446744073709551615 is beyond the int64_t that the
  // integer path below works with. A named constant is followed to its literal in the same way.
  if (dynamic_cast<const ValueExpressionNode *>(argument.get()) != nullptr && argument->token &&
      argument->token->type == TokenTypes::INT_VALUE) {
    literal = argument->token;
  } else if (TokenPtr named = constantValueTokenOf(argument.get()); named && named->type == TokenTypes::INT_VALUE) {
    literal = named;
  }
  if (literal) {
    if (!integerLiteralFitsInType(literal, targetType)) pcd::raiseConstructorError(token, message);
    // The verdict on a literal is final, so the numeric tests below are skipped.
    return;
  }
  // Floating constants: only the range counts.
  if (argumentType == "Float" || argumentType == "Double") {
    double value = 0.0;
    // A value that is unknown, infinite or NaN is left to the conversion that is emitted later.
    if (!tryGetFloatingConstant(argument.get(), value) || !std::isfinite(value)) return;
    if (!pcd::floatingConstantFits(kind, value)) pcd::raiseConstructorError(token, message);
    return;
  }
  // Integer constants.
  std::int64_t value = 0;
  if (!tryGetIntegerConstant(argument.get(), value)) return;
  // For Byte, a constant of 300 is above 255 and raises "Invalid Byte value".
  if (!pcd::integerConstantFits(kind, value)) pcd::raiseConstructorError(token, message);
}

std::optional<ILValue> emitPrimitiveConstructorCall(ILGenContext &context, const TokenPtr &callToken,
                                                    std::string_view typeName, const ConstructorOverload &overload,
                                                    const std::vector<CallArgument> &arguments) {
  // Primitive types, one parameter at most.
  const std::string t = simpleTypeName(typeName);
  // isNumericPrimitiveTypeName covers the integers, Float and Double, so the other three
  // primitives are named separately.
  if (!isNumericPrimitiveTypeName(t) && t != "Boolean" && t != "CodeUnit" && t != "Char") return std::nullopt;
  if (overload.positionalVariadic || overload.parameterTypes.size() >= 2 || arguments.size() >= 2) return std::nullopt;
  // The zero of the type.
  if (overload.parameterTypes.empty()) {
    // An argument for an overload without parameters is not handled here.
    if (arguments.size() == 1) return std::nullopt;
    // Float shares the double representation, so both zeros are the same IR constant.
    if (t == "Float" || t == "Double") return makeILValue("double", "0.0");
    if (t == "Boolean") return makeILValue("i1", "0");
    return makeILValue("i64", "0");
  }
  // 4.1 The argument bound to the parameter.
  ArgumentBinding binding;
  // The bound index is tested for missing, negative and too large before it is used, because the
  // line after this test indexes arguments with it.
  if (!bindArgumentsToParameters(arguments, overload.parameterNames, overload.parameterTypes.size(), false, -1, false,
                                 -1, binding) ||
      binding.parameterArguments.empty() || binding.parameterArguments[0] < 0 ||
      static_cast<std::size_t>(binding.parameterArguments[0]) >= arguments.size()) {
    pcd::raiseConstructorError(callToken, "Invalid named constructor arguments");
  }
  const std::shared_ptr<ExpressionNode> &argument = arguments[static_cast<std::size_t>(binding.parameterArguments[0])].value;
  if (!argument) pcd::raiseConstructorError(callToken, "Invalid constructor argument");
  // 4.2 Constants that cannot fit.
  const std::string p = simpleTypeName(overload.parameterTypes[0]);
  const int kind = integerTypeKind(t);
  // Runs before the argument is generated, so a constant that doesn't fit raises before this
  // function emits code for it. Boolean, Char and CodeUnit have kind -1 and skip it.
  if (kind >= 0) checkIntegerConstructorArgument(argument, p, t, callToken);
  // 4.3 Char and CodeUnit.
  if (t == "CodeUnit" || t == "Char") {
    // Neither class takes a text (its declared constructors take numbers
    // and, for CodeUnit, a Char): a String argument has no constructor.
    if (p == "String") pcd::raiseConstructorError(callToken, "No matching constructor for " + t);
    std::int64_t constant = 0;
    if (tryGetIntegerConstant(argument.get(), constant)) {
      // The unsigned cast lets one upper bound catch negatives too: -1 becomes 0xFFFFFFFFFFFFFFFF,
      // far above either limit.
      const auto code = static_cast<std::uint64_t>(constant);
      if (t == "CodeUnit" && code > 0xFFFF) pcd::raiseConstructorError(callToken, "CodeUnit code unit out of range (0..0xFFFF)");
      if (t == "Char" && (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))) {
        pcd::raiseConstructorError(callToken,
                                   "Char value must be a Unicode scalar (0..0x10FFFF, excluding surrogates)");
      }
    }
    const ILValue value = argument->generateILValue();
    // Set after the argument is generated, so that calls inside the argument can't leave their own
    // site in place for this conversion.
    emitUpdateCurrentCallSite(context, callToken);
    const ILValue integer = emitConversionToInt64(value);
    // The target is tested first; only a CodeUnit target distinguishes a Char argument from a
    // number.
    const char *function = t == "Char" ? "Zolv_intToChar" : p == "Char" ? "Zolv_charToCodeUnit" : "Zolv_intToCodeUnit";
    return pcd::emitValueCall(context, "i64", std::string(function) + "(i64 " + integer.value + ")");
  }
  const ILValue v = argument->generateILValue();
  // Boolean.
  if (t == "Boolean") {
    // Already a truth value, so no code is needed.
    if (v.type == "i1") return v;
    const std::string result = context.newTemporary();
    if (p == "String") {
      if (v.type != "i8*") pcd::raiseConstructorError(callToken, "Boolean expects a String value");
      emitUpdateCurrentCallSite(context, callToken);
      const ILValue truth = pcd::emitValueCall(context, "i32", "Zolv_stringToBoolStrict(i8* " + v.value + ")");
      // The parser returns an i32, which the comparison turns into the i1 that a Boolean is held
      // in.
      context.emit(result + " = icmp ne i32 " + truth.value + ", 0");
      return makeILValue("i1", result);
    }
    if (v.type == "i64") {
      context.emit(result + " = icmp ne i64 " + v.value + ", 0");
      return makeILValue("i1", result);
    }
    if (v.type == "double") {
      // The une comparison is true when the operands differ or one is NaN. So NaN becomes true,
      // while 0.0 and -0.0 become false.
      context.emit(result + " = fcmp une double " + v.value + ", 0.0");
      return makeILValue("i1", result);
    }
    pcd::raiseConstructorError(callToken, "Boolean expects a String or numeric value");
  }
  // Float and Double.
  if (t == "Float" || t == "Double") {
    if (p == "String") {
      if (v.type != "i8*") pcd::raiseConstructorError(callToken, t + " expects a String value");
      emitUpdateCurrentCallSite(context, callToken);
      return pcd::emitValueCall(context, "double",
                                std::string(t == "Float" ? "Zolv_parseFloatStrict" : "Zolv_parseDoubleStrict") +
                                    "(i8* " + v.value + ")");
    }
    ILValue real;
    if (p == "CodeUnit" || p == "Char") {
      if (v.type != "i64") pcd::raiseConstructorError(callToken, t + " expects a " + p + " value");
      const std::string converted = context.newTemporary();
      // Character codes are not negative, so the unsigned conversion keeps their value.
      context.emit(converted + " = uitofp i64 " + v.value + " to double");
      real = makeILValue("double", converted);
    } else if (v.type == "i8*") {
      // A value held as an object: a text is parsed, a box read, anything
      // else refused, at run time.
      emitUpdateCurrentCallSite(context, callToken);
      // The last argument of the run-time call tells Float (1) from Double (0).
      return pcd::emitValueCall(context, "double",
                                std::string("Zolv_convertObjectToFloating(i8* ") + v.value +
                                    (t == "Float" ? ", i32 1)" : ", i32 0)"));
    } else {
      real = emitConversionToDouble(v, callArgumentTypeName(argument));
    }
    // Only the branches that fill real get here. The text and object branches returned earlier,
    // having chosen their Float variant in the call itself.
    return t == "Float" ? emitFloatDoubleConversion(real) : real;
  }
  // Integer types.
  if (p == "String") {
    // From here on the target is an integer type, since the other primitives have returned, so
    // kind is a valid index for strictParserOf.
    if (v.type != "i8*") pcd::raiseConstructorError(callToken, t + " expects a String value");
    emitUpdateCurrentCallSite(context, callToken);
    return pcd::emitValueCall(context, "i64", std::string(pcd::strictParserOf(kind)) + "(i8* " + v.value + ")");
  }
  if (p == "CodeUnit" || p == "Char") {
    if (v.type != "i64") pcd::raiseConstructorError(callToken, t + " expects a " + p + " value");
    // The last argument marks the source as unsigned, the same answer that isUnsignedSource gives
    // for these two types.
    return emitIntegerConversionCheck(context, callToken, t, kind, v, true);
  }
  // No range check is needed, since 0 and 1 fit each integer type.
  if (p == "Boolean") return emitConversionToInt64(v);
  // An object's class is known only at run time, so the target kind is passed along for the
  // conversion to use.
  if (v.type == "i8*") {
    emitUpdateCurrentCallSite(context, callToken);
    return pcd::emitValueCall(context, "i64",
                              "Zolv_convertObjectToInteger(i8* " + v.value + ", i32 " + std::to_string(kind) + ")");
  }
  // Must come before the conversion to i64 below, so that the check sees the floating value itself
  // and not an integer already made from it.
  if (v.type == "double") return emitFloatingIntegerConversionCheck(context, callToken, t, kind, v);
  const ILValue integer = emitConversionToInt64(v);
  // An i64 does not show its signedness: the largest ULong has the same bits as -1. The flag tells
  // the check which reading applies, so that Long(x) can tell the two apart.
  return emitIntegerConversionCheck(context, callToken, t, kind, integer, pcd::isUnsignedSource(p));
}

} // namespace zolv::compiler
