#include "compiler/codegen/expressions/ValueBoxing.h"

#include "compiler/codegen/expressions/CallEmission.h"
#include "compiler/codegen/expressions/ConstantEvaluation.h"
#include "compiler/codegen/expressions/NumericConversions.h"
#include "compiler/codegen/expressions/NumericLiteralText.h"
#include "compiler/codegen/expressions/NumericTypeNames.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"
#include "compiler/base/CompilerException.h"

namespace zolv::compiler {

ILValue emitBoxPrimitive(ILGenContext &context, const ILValue &value, std::string_view boxTypeName) {
  if (value.type == "i1") {
    const std::string boxed = context.newTemporary();
    context.emit(boxed + " = call i8* @Zolv_boxBool(i1 " + value.value + ")");
    return makeILValue("i8*", boxed);
  }
  if (value.type != "i64" && value.type != "double") return value;
  const bool integer = value.type == "i64";
  // A number whose static type reads only as Object (the arithmetic of two
  // Object operands computes in Long or Double) is boxed as that number: a
  // box of class Object would hold no number at all.
  const bool unnamed = boxTypeName.empty() || simpleTypeName(boxTypeName) == "Object";
  // The temporary is taken before the name's constant.
  const std::string boxed = context.newTemporary();
  const ILValue name = context.stringConstant(!unnamed             ? boxTypeName
                                              : boxTypeName.empty() ? (integer ? "Int" : "Double")
                                                                    : (integer ? "Long" : "Double"));
  context.emit(boxed + (integer ? " = call i8* @Zolv_boxIntegerAs(i64 " : " = call i8* @Zolv_boxFloatingAs(double ") +
               value.value + ", i8* " + name.value + ")");
  return makeILValue("i8*", boxed);
}

ILValue boxCollectionLiteralValue(ILGenContext &context, const ILValue &value, const std::string &typeName,
                                  const TokenPtr &token) {
  const std::string boxType = !typeName.empty() ? typeName : languageTypeNameForIRType(value.type);
  ILValue boxed = emitBoxPrimitive(context, value, boxType);
  if (boxed.type != "i8*") {
    throw CompilerException(token, "Unsupported map/list literal value type", CompilerException::TypeErrorKind);
  }
  return boxed;
}

bool needsImplicitConversion(const std::string &expectedType, const std::string &actualType,
                             const std::shared_ptr<ExpressionNode> &node) {
  // The expression types differently where this type is expected.
  const std::string contextual = inferExpressionTypeWithExpected(node, expectedType, actualType);
  if (!contextual.empty() && contextual != actualType) return true;
  const std::string expected = simpleTypeName(expectedType);
  const std::string actual = simpleTypeName(actualType);
  // A literal for an unsigned parameter, when it fits that parameter.
  if (isUnsignedIntegerTypeName(expected) && actual == "Int") {
    if (isNonNegativeIntegerLiteral(node.get()) && integerLiteralFitsInType(node->token, expected)) return true;
  }
  // An integer that Float holds exactly.
  if (expected == "Float" && actual == "Int") {
    std::int64_t value = 0;
    return tryGetIntegerConstant(node.get(), value) && value >= -16777216 && value <= 16777216;
  }
  // A floating literal that Float holds.
  if (expected == "Float" && actual == "Double") return isExactFloatLiteral(node.get());
  return false;
}

bool boxesPrimitiveInto(std::string_view targetType, std::string_view sourceType) {
  const std::string target = simpleTypeName(targetType);
  if (target == "Object") return true;
  const std::string source = simpleTypeName(sourceType);
  if (!isNumericPrimitiveTypeName(source)) return false;
  const bool integer = isIntegralTypeName(source);
  if (target == "AbstractNumber") return true;
  if (target == "AbstractFloat") return !integer;
  if (target == "AbstractInt") return integer;
  if (target == "AbstractSignedInt") return integer && !isUnsignedPrimitiveName(source);
  if (target == "AbstractUnsignedInt") return integer && isUnsignedPrimitiveName(source);
  return false;
}

std::string primitiveBoxTypeName(const ILValue &value, std::string_view staticType) {
  if (staticType.empty() && value.type == "double") return "Double";
  return std::string(staticType);
}

ILValue coerceArgument(ILGenContext &context, ILValue value, std::string_view targetIrType, const TokenPtr &token,
                       std::string_view targetType, std::string_view functionName, std::size_t argumentIndex,
                       std::string_view sourceType) {
  // A CodeUnit for a Char: checked at run time (surrogates raise).
  if (simpleTypeName(targetType) == "Char" && simpleTypeName(sourceType) == "CodeUnit" && value.type == "i64") {
    emitUpdateCurrentCallSite(context, token);
    const std::string character = context.newTemporary();
    context.emit(character + " = call i64 @Zolv_intToChar(i64 " + value.value + ")");
    emitPendingErrorCheck(context);
    return makeILValue("i64", character);
  }
  // The same shape, widening to double, Boolean to integer.
  if (value.type == targetIrType) return value;
  if (targetIrType == "double" && (value.type == "i64" || value.type == "i1")) {
    return emitConversionToDouble(std::move(value), sourceType);
  }
  if (targetIrType == "i64" && value.type == "i1") return emitConversionToInt64(std::move(value));
  // Boxing into Object or an abstract number class, as an object of the
  // argument's own static type.
  if (const std::string boxType = primitiveBoxTypeName(value, sourceType);
      targetIrType == "i8*" && boxesPrimitiveInto(targetType, boxType)) {
    return emitBoxPrimitive(context, value, boxType);
  }
  // No implicit narrowing.
  const std::string expected = !targetType.empty() ? std::string(targetType) : languageTypeNameForIRType(targetIrType);
  throw CompilerException(token,
                          argumentMismatchMessage(argumentIndex, functionName, expected,
                                                  languageTypeNameForIRType(value.type)),
                          CompilerException::TypeErrorKind);
}

std::string argumentMismatchMessage(std::size_t argumentIndex, std::string_view functionName,
                                    std::string_view expected, std::string_view actual) {
  return "argument " + std::to_string(argumentIndex + 1) + " of " + std::string(functionName) + " must be " +
         std::string(expected) + " (not a " + std::string(actual) + ")";
}

} // namespace zolv::compiler
