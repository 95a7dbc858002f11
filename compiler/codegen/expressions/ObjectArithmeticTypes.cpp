/*
 * Works out the type of arithmetic that has an Object operand, and reads the result into a typed
 * slot. The two public typing functions, one for expression nodes and one for type names, share
 * the rule table in operationType, where an empty string means that the rule doesn't apply.
 * Operands are typed recursively, so a nested operation passes its result type up to the enclosing
 * one. emitHeldArithmeticRead uses that same answer to decide whether a boxed result needs a
 * conversion or a class check.
 */
#include "compiler/codegen/expressions/ObjectArithmeticTypes.h"

#include "compiler/codegen/expressions/CallEmission.h"
#include "compiler/codegen/expressions/NumericConversions.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/context/KnownTypes.h"
#include "compiler/context/TypeNameGrammar.h"

#include <array>
#include <string_view>

namespace zolv::compiler {

namespace object_arithmetic_detail {

// The numbers the lowering reads beside an Object operand with a known result.
bool isPlainNumberName(std::string_view simple) {
  // Char, CodeUnit and Boolean are missing on purpose of the rule: such an operand fails the fits
  // test in operationType, and the expression gets no type here.
  static constexpr std::array<std::string_view, 10> names = {"Byte", "SByte", "Short", "UShort", "Int",
                                                             "UInt", "Long",  "ULong", "Float",  "Double"};
  for (std::string_view name : names) {
    if (simple == name) return true;
  }
  return false;
}

bool isFloatingName(std::string_view simple) { return simple == "Double" || simple == "Float"; }

// The operand's simple type name; an operand that is such arithmetic itself
// counts as a held number (objectLike) of the type it computes in.
std::string operandType(const std::shared_ptr<ExpressionNode> &operand, bool &objectLike) {
  // A child that is not an ExpressionNode arrives as null after the cast; its empty name then
  // makes operationType return empty.
  if (!operand) return {};
  // Asked before ordinary inference, because that may leave nested arithmetic untyped. For an
  // Object x, (x / 2) + 1 has a left side of Double with objectLike set, so the whole is Double.
  if (std::string computed = objectArithmeticResultType(operand); !computed.empty()) {
    objectLike = true;
    return computed;
  }
  const std::string simple = simpleTypeName(inferExpressionType(operand));
  if (!isHeldNumberTypeName(simple)) return simple;
  objectLike = true;
  // Abstract number classes become plain Object here, so operationType has one name to compare.
  return "Object";
}

std::string operationType(std::string_view op, std::string_view left, std::string_view right, bool objectLike) {
  const bool bitwise = op == "&" || op == "|" || op == "^" || op == "<<" || op == ">>";
  if (!bitwise && op != "+" && op != "-" && op != "*" && op != "/" && op != "//" && op != "%" && op != "**") {
    return {};
  }
  // With no held number on either side, Int + Int for example, the expression belongs to ordinary
  // typing.
  if (!objectLike) return {};
  const auto fits = [](std::string_view simple) { return simple == "Object" || isPlainNumberName(simple); };
  if (!fits(left) || !fits(right)) return {};
  const bool floating = isFloatingName(left) || isFloatingName(right);
  // Bitwise operators have no floating form, so Object & Double gets no type.
  if (bitwise) return floating ? std::string() : std::string("Object");
  // Object / Int is Double even without a floating operand, whereas Object // Int stays Object and
  // Object // Double is Double.
  if (op == "/" || floating) return "Double";
  return "Object";
}

} // namespace object_arithmetic_detail

namespace oad = object_arithmetic_detail;

bool isHeldNumberTypeName(std::string_view type) {
  return simpleTypeNameView(type) == "Object" || isAbstractNumberTypeName(type);
}

std::string objectOperationType(std::string_view op, std::string_view left, std::string_view right) {
  // AbstractInt + Int is judged as Object + Int and gives Object.
  const std::string_view leftKind = isHeldNumberTypeName(left) ? "Object" : left;
  const std::string_view rightKind = isHeldNumberTypeName(right) ? "Object" : right;
  return oad::operationType(op, leftKind, rightKind, leftKind == "Object" || rightKind == "Object");
}

std::string objectArithmeticResultType(const std::shared_ptr<ExpressionNode> &expression) {
  const auto *node = dynamic_cast<const OperatorExpressionNode *>(expression.get());
  if (node == nullptr || !node->token || node->children.size() != 2) return {};
  const std::string &op = node->token->text;
  // Two Object operands are accepted under each supported operator, so an empty answer can only
  // mean a different operator. This saves the inference below.
  if (oad::operationType(op, "Object", "Object", true).empty()) return {};
  // A definite type from ordinary inference wins; only an open or Object result is worked out
  // here.
  if (const std::string typed = inferExpressionType(expression); !typed.empty() && simpleTypeName(typed) != "Object") {
    return {};
  }
  // Shared by both calls, since one held operand on either side is enough.
  bool objectLike = false;
  const std::string left =
      oad::operandType(std::dynamic_pointer_cast<ExpressionNode>(node->children[0]), objectLike);
  const std::string right =
      oad::operandType(std::dynamic_pointer_cast<ExpressionNode>(node->children[1]), objectLike);
  return oad::operationType(op, left, right, objectLike);
}

ILValue emitHeldArithmeticRead(const std::shared_ptr<ExpressionNode> &expression, ILValue value,
                               std::string_view slotIrType, std::string_view declaredType) {
  // A value that is not a pointer is already unboxed and needs no read.
  if (value.type != "i8*") return value;
  const bool numberSlot = slotIrType == "i64" || slotIrType == "double";
  // Goes on for a number slot, or for an object slot whose declared class is an abstract number.
  if (!numberSlot && !(slotIrType == "i8*" && isAbstractNumberTypeName(declaredType))) return value;
  if (objectArithmeticResultType(expression) != "Object") return value;
  if (numberSlot) {
    return slotIrType == "double" ? emitConversionToDouble(std::move(value), "Double")
                                  : emitArithmeticIntegerRead(std::move(value));
  }
  ILGenContext &context = currentILGenContext();
  const ILValue name = context.stringConstant("zolv." + std::string(simpleTypeNameView(declaredType)));
  // The call site is set before the checked cast, and the pending error is tested straight after
  // it, so the cast result is not used once an error has been raised.
  emitUpdateCurrentCallSite(context, currentExpressionDiagnosticToken());
  const std::string checked = context.newTemporary();
  context.emit(checked + " = call i8* @Zolv_checkedCast(i8* " + value.value + ", i8* " + name.value + ")");
  emitPendingErrorCheck(context);
  return makeILValue("i8*", checked);
}

} // namespace zolv::compiler
