/*
 * Lowers a return statement to IR: the value is typed, evaluated, converted to the IR type of the
 * declared result, and handed to a ret line. Cleanups run after the conversion, and the frame is
 * popped last, directly before the ret. Two free functions share the type rules:
 * isReturnTypeCompatible judges mainly by language types, convertReturnValue then bridges the IR
 * types, and a failure of either ends in the same type error.
 */
#include "compiler/codegen/statements/ReturnNode.h"

#include "compiler/codegen/expressions/CallEmission.h"

#include "compiler/codegen/expressions/ConstantEvaluation.h"
#include "compiler/codegen/expressions/NumericLiteralText.h"
#include "compiler/codegen/expressions/ObjectArithmeticTypes.h"
#include "compiler/codegen/nodes/RaiseAnalysis.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/IrTypes.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/codegen/statements/CodegenMessages.h"
#include "compiler/context/Context.h"
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"
#include "compiler/base/CompilerException.h"

#include "compiler/codegen/statements/BlockNode.h"
#include "compiler/codegen/nodes/NodeMessages.h"

namespace zolv::compiler {

ReturnNode::ReturnNode(std::shared_ptr<Context> context, TokenPtr token)
    : AbstractNode("return", std::move(context), std::move(token)) {}

ReturnNode::~ReturnNode() = default;

std::shared_ptr<AbstractNode> ReturnNode::foldConstants() { return foldChildStatements(*this); }

namespace returncodegen {

// Being noreturn, it can end a function or lambda that has a result, such as mismatch in
// convertReturnValue, without a return statement.
[[noreturn]] void raise(const TokenPtr &token, std::string_view message, std::int32_t kind) {
  throw CompilerException(token, std::string(message), kind);
}

// A name "a.b.Void" gives "Void"; a name without a dot comes back whole.
std::string_view afterLastDot(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

// The language type an IR value of unknown static type stands for.
std::string typeOfIrValue(std::string_view irType) {
  // Other IR types, i8* among them, give an empty name, which isReturnTypeCompatible lets through
  // unchecked.
  if (irType == "i64") return "Int";
  if (irType == "double") return "Double";
  if (irType == "i1") return "Boolean";
  return {};
}

// A closing instruction of the function: the frame is popped first when the
// function has one.
void emitReturn(ILGenContext &context, const std::string &returnLine) {
  // Both exits must precede the ret, since a ret ends its basic block and nothing may follow it
  // there.
  emitFrameExit(context);
  emitLazyFrameExit(context);
  context.emit(returnLine);
}

}  // namespace returncodegen

void ReturnNode::generateILCode(std::ostream &) {
  using namespace codegen_messages;
  if (!context || !context->isInsideMember()) returncodegen::raise(token, returnOutsideFunction, CompilerException::SyntaxErrorKind);
  // Used as the declared result type, whatever the method's name suggests: irTypeOf maps it and
  // the value's type is checked against it.
  const std::string declared = context->currentMemberName();
  const std::string resultType = irTypeOf(declared);
  ILGenContext &generation = currentILGenContext();
  if (children.empty()) {
    if (resultType != "void") returncodegen::raise(token, returnRequiresValue, CompilerException::TypeErrorKind);
    // When this gives true, neither frame exit nor ret is written here. The same test stands
    // before each later ret.
    if (generation.emitCleanupsDownTo(0)) return;
    returncodegen::emitReturn(generation, "ret void");
    return;
  }
  const auto value = std::dynamic_pointer_cast<ExpressionNode>(children.front());
  if (!value) returncodegen::raise(token, returnExpressionInvalid, CompilerException::SyntaxErrorKind);
  const std::string inferred = inferExpressionType(value);
  if (resultType == "void" && returncodegen::afterLastDot(inferred) == "Void") {
    // The value of a call that gives nothing, as a generic class's method
    // returns its result of type R when R is Void: the call runs for its
    // effects and the function returns nothing.
    (void)value->generateILValue();
    // Checked right after the evaluation, so that the cleanups and the ret belong to the path
    // without an error.
    if (expressionMayRaise(value)) emitPendingErrorCheck(generation);
    if (generation.emitCleanupsDownTo(0)) return;
    returncodegen::emitReturn(generation, "ret void");
    return;
  }
  const std::string valueType = inferExpressionTypeWithExpected(value, declared, inferred);
  ILValue lowered = value->generateILValue();
  if (expressionMayRaise(value)) emitPendingErrorCheck(generation);
  // (arithmetic on Object values for a number: the number it holds)
  if (valueType.empty() || simpleTypeName(valueType) == "Object") {
    lowered = emitHeldArithmeticRead(value, std::move(lowered), resultType, declared);
  }
  // Converted before the cleanups: the conversion still reads the value and, in the Char case, can
  // raise an error itself.
  const ILValue converted =
      convertReturnValue(generation, lowered, resultType, token, declared, valueType, context, value);
  if (generation.emitCleanupsDownTo(0)) return;
  // The ret must match the i32 result. The truncation keeps the low half only: 4294967297 would
  // come back as 1.
  if (!generation.narrowBodySymbol.empty() && resultType == "i64") {
    // The narrow copy of a self-recursive function returns the 32 bits.
    const std::string narrow = generation.newTemporary();
    generation.emit(narrow + " = trunc i64 " + converted.value + " to i32");
    returncodegen::emitReturn(generation, "ret i32 " + narrow);
    return;
  }
  returncodegen::emitReturn(generation, "ret " + resultType + " " + converted.value);
}

bool isReturnTypeCompatible(const std::shared_ptr<Context> &context, const std::string &declared,
                            const std::string &valueType, const std::string &resultType,
                            const std::shared_ptr<ExpressionNode> &value) {
  // An unknown type on either side passes here; convertReturnValue can then still refuse it by its
  // IR type.
  if (declared.empty() || valueType.empty()) return true;
  // Null needs a result held as a pointer; an i64 or double result refuses it.
  if (valueType == "null") return resultType == "i8*";
  if ((declared == "ULong" || declared == "UInt" || declared == "UShort" || declared == "Byte") && valueType == "Int") {
    // A non-negative integer literal that fits the unsigned type.
    const auto *literal = dynamic_cast<const ValueExpressionNode *>(value.get());
    // Only a literal itself qualifies: 7 passes for UInt, while an Int variable falls through to
    // the general rule below.
    if (literal && literal->token && literal->token->type == TokenTypes::INT_VALUE &&
        integerLiteralValue(*literal) >= 0 && integerLiteralFitsInType(literal->token, declared))
      return true;
  }
  return context ? context->isAssignable(declared, valueType) : declared == valueType;
}

// Gives the value back unchanged when its IR type already fits, otherwise a new temporary holding
// the converted value. It raises a type error when the language types disagree or no conversion
// exists.
ILValue convertReturnValue(ILGenContext &generation, const ILValue &value, const std::string &resultType,
                           const TokenPtr &token, const std::string &declared, const std::string &valueType,
                           const std::shared_ptr<Context> &context, const std::shared_ptr<ExpressionNode> &expression) {
  using namespace codegen_messages;
  if (resultType == "void") returncodegen::raise(token, returnValueInVoidFunction, CompilerException::TypeErrorKind);
  // With no static type, the IR type supplies one (i64 gives "Int"), which serves the check, the
  // message and the boxing calls.
  const std::string type = valueType.empty() ? returncodegen::typeOfIrValue(value.type) : valueType;
  auto mismatch = [&]() -> ILValue {
    const std::string wanted = declared.empty() ? irTypeDisplayName(resultType) : declared;
    const std::string given = type.empty() ? irTypeDisplayName(value.type) : type;
    returncodegen::raise(token, std::string(returnTypeMustBe) + wanted + " (not a " + given + ")",
                         CompilerException::TypeErrorKind);
  };
  if (!isReturnTypeCompatible(context, declared, type, resultType, expression)) return mismatch();
  // This must come before the test for equal IR types: both sides are i64, so the code unit would
  // otherwise be returned without the call and its error check.
  if (returncodegen::afterLastDot(declared) == "Char" && returncodegen::afterLastDot(type) == "CodeUnit" &&
      value.type == "i64") {
    const std::string result = generation.newTemporary();
    generation.emit(result + " = call i64 @Zolv_intToChar(i64 " + value.value + ")");
    emitPendingErrorCheck(generation);
    return makeILValue("i64", result);
  }
  if (value.type == resultType) return value;
  const std::string result = generation.newTemporary();
  if (resultType == "double" && value.type == "i64") {
    // The signedness comes from the language type, as i64 carries none: with all 64 bits set,
    // uitofp gives about 1.8e19 and sitofp gives -1.0.
    generation.emit(result + " = " + (isUnsignedPrimitiveName(type) ? "uitofp" : "sitofp") + " i64 " + value.value +
                    " to double");
  } else if (resultType == "i8*" && value.type == "i64") {
    // The type name goes along with the number because i64 alone does not tell an unsigned type
    // from Int.
    const std::string typeName = emitStringConstantRef(generation, type);
    generation.emit(result + " = call i8* @Zolv_boxIntegerAs(i64 " + value.value + ", i8* " + typeName + ")");
  } else if (resultType == "i8*" && value.type == "i1") {
    generation.emit(result + " = call i8* @Zolv_boxBool(i1 " + value.value + ")");
  } else if (resultType == "i8*" && value.type == "double") {
    const std::string typeName = emitStringConstantRef(generation, type);
    generation.emit(result + " = call i8* @Zolv_boxFloatingAs(double " + value.value + ", i8* " + typeName + ")");
  } else if (resultType == "i64" && value.type == "i1") {
    // Zero extension makes true 1; a sign extension would make it -1.
    generation.emit(result + " = zext i1 " + value.value + " to i64");
  } else {
    // Pairs without a case, such as double to i64, are refused rather than narrowed silently.
    return mismatch();
  }
  return makeILValue(resultType, result);
}

// Wording for error messages only: unlike typeOfIrValue it names i8* "String", and it returns an
// unlisted type as it stands.
std::string irTypeDisplayName(std::string_view irType) {
  if (irType == "i64") return "Int";
  if (irType == "double") return "Double";
  if (irType == "i1") return "Boolean";
  if (irType == "i8*") return "String";
  return std::string(irType);
}

} // namespace zolv::compiler
