// "is" and "isnot": identity, not value. The right operand may be nan, inf
// or -inf (a floating test of the left value), null, true or false, a type
// (decided at compile time where the static type settles it, else
// Zolv_isInstanceOf), or another value (the same object). "isnot" is the
// negation of "is". Two primitive values are left to the comparison, which
// compares them by value.
#include "compiler/codegen/expressions/ConstantEvaluation.h"
#include "compiler/codegen/expressions/NumericLiteralText.h"
#include "compiler/codegen/expressions/TypeNameQualification.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/CodegenTypeNames.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/codegen/operators/OperatorLowering.h"
#include "compiler/context/Context.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/base/CompilerException.h"

#include <limits>

namespace zolv::compiler {

namespace identity_test_detail {

// Prefix on the text of an identifier token; what follows it is the type name as written, so
// "__zolv_typeexpr__Shape" stands for "Shape". It has to be cut off before the name is looked up.
constexpr std::string_view typeExpressionMarker = "__zolv_typeexpr__";

// The test's answer: "is" as it stands, "isnot" negated.
ILValue testResult(BinaryOperands &operands, const std::string &isValue) {
  if (operands.op == "is") return makeILValue("i1", isValue);
  const std::string negated = operands.context.newTemporary();
  operands.context.emit(negated + " = xor i1 " + isValue + ", true");
  return makeILValue("i1", negated);
}

// Answers at compile time without emitting an instruction. The caller passes the answer for "is"
// and the flip for "isnot" happens here, so callers must not negate it themselves: isHolds false
// under "isnot" gives the constant "1".
ILValue constantResult(BinaryOperands &operands, bool isHolds) {
  const bool holds = operands.op == "is" ? isHolds : !isHolds;
  return makeILValue("i1", holds ? "1" : "0");
}

// Gives nullptr for a null node, another kind of node, a missing token or a token that is no
// identifier. A non-null result therefore guarantees a token, and callers read value->token
// without a check.
const ValueExpressionNode *identifierNode(const std::shared_ptr<ExpressionNode> &node) {
  const auto *value = dynamic_cast<const ValueExpressionNode *>(node.get());
  return value != nullptr && value->token && value->token->type == TokenTypes::IDENTIFIER ? value : nullptr;
}

// Loading is tried only when the context does not know the name yet. The context is dereferenced,
// so callers test it for null first.
bool knownOrLoadable(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &name) {
  return context->isKnownType(name) || ClassLoader::ensureClassLoaded(name, context, token);
}

// Nan, inf and -inf on the right: a floating test of the left value.
ILValue floatSpecialTest(BinaryOperands &operands, const FloatSpecial &special) {
  const std::string expected = special.isFloat ? "Float" : "Double";
  // Float and Double values are both "double" in the IR, so the IR type alone cannot tell them
  // apart; the static type name has to match the literal's kind as well.
  const std::string leftSimple = simpleTypeName(operands.leftType());
  if (operands.leftValue.type != "double" || leftSimple != expected) {
    // Rebuilds the literal for the message: kind 1 is nan, 2 is inf and 3 is -inf, with "f" added
    // for a Float. Kind 3 with isFloat reads "-inff".
    std::string spelling = special.kind == 1 ? "nan" : "inf";
    if (special.isFloat) spelling += "f";
    if (special.kind == 3) spelling = "-" + spelling;
    throw CompilerException(operands.node.token,
                            "'is " + spelling + "' requires a " + expected + " left operand (not " +
                                (leftSimple.empty() ? std::string("unknown") : leftSimple) + ")",
                            CompilerException::TypeErrorKind);
  }
  const std::string &left = operands.leftValue.value;
  const std::string test = operands.context.newTemporary();
  if (special.kind == 1) {
    // A NaN is unequal even to itself, so an equality test could not find it. "uno" of the value
    // with itself is true exactly when the value is a NaN.
    operands.context.emit(test + " = fcmp uno double " + left + ", " + left);
  } else {
    const double infinity = special.kind == 2 ? std::numeric_limits<double>::infinity()
                                              : -std::numeric_limits<double>::infinity();
    // The ordered predicate is false for a NaN, so a NaN "is inf" gives false and "isnot inf"
    // gives true.
    operands.context.emit(test + " = fcmp oeq double " + left + ", " + doubleToIRConstantText(infinity));
  }
  return testResult(operands, test);
}

// The type named by the right operand; empty when it names none. A type
// operand (the parser's mark) that names no type is refused.
std::string testedTypeName(BinaryOperands &operands) {
  const std::shared_ptr<Context> &scope = operands.node.context;
  const std::shared_ptr<ExpressionNode> &right = operands.right;
  std::string name;
  if (const ValueExpressionNode *value = identifierNode(right)) {
    const std::string &text = value->token->text;
    // A declared variable hides a type of the same name: the operand then counts as a value, and
    // both the lookup and the spelling rule below are passed over.
    const bool isVariable = scope && scope->isVariableDeclared(text);
    const bool marked = text.starts_with(typeExpressionMarker);
    if (scope && !isVariable) {
      if (marked) {
        const std::string written = text.substr(typeExpressionMarker.size());
        // Instantiation goes first, so that its concrete name wins; the written name is used only
        // when there is no instance and the name itself is known or can be loaded.
        name = ClassLoader::instantiateTypeName(written, scope, value->token);
        if (name.empty() && knownOrLoadable(scope, value->token, written)) name = written;
        if (name.empty()) {
          throw CompilerException(operands.node.token, "Unknown type " + written, CompilerException::TypeErrorKind);
        }
      } else if (knownOrLoadable(scope, value->token, text)) {
        name = text;
      } else {
        // The text is no type as it stands. Its instantiated name counts only if that type is
        // known or loads; otherwise the name stays empty and the spelling decides below.
        std::string instance = ClassLoader::instantiateTypeName(text, scope, value->token);
        if (!instance.empty() && knownOrLoadable(scope, value->token, instance)) name = std::move(instance);
      }
    }
    if (name.empty() && !isVariable) {
      if (marked) {
        // With a context, a marked name has been resolved or refused above, so this serves a node
        // that has no context: the written name is taken unchecked.
        name = text.substr(typeExpressionMarker.size());
      } else if (text.find('.') == std::string::npos && text != "null" && text != "true" && text != "false") {
        // Nothing resolved the name, so its spelling decides: "Box<Int>" has the base "Box", whose
        // capital letter A to Z makes it a type, while "count" stays a value. Without a "<" the
        // base is the whole text.
        const std::string base = text.substr(0, text.find('<'));
        if (!base.empty() && base.front() >= 'A' && base.front() <= 'Z') name = text;
      }
    }
  }
  if (name.empty() && scope) {
    const auto *call = dynamic_cast<const CallableExpressionNode *>(right.get());
    // A node that is really a call yields a value, so only a callable node written without a call
    // can name a type.
    if (call != nullptr && call->token && !call->token->isCall) {
      std::string text = call->token->text;
      if (text.find('<') != std::string::npos) {
        std::string instance = ClassLoader::instantiateTypeName(text, scope, call->token);
        // When instantiation gives nothing, the text stays as written and must still pass the
        // lookup below.
        if (!instance.empty()) text = std::move(instance);
      }
      if (knownOrLoadable(scope, call->token, text)) name = text;
    }
  }
  return name;
}

// Returns no result only for a primitive left value whose type is unknown; lowerIdentityTest then
// goes on to its object comparison.
std::optional<ILValue> typeTest(BinaryOperands &operands, std::string tested) {
  const std::shared_ptr<Context> &scope = operands.node.context;
  const TokenPtr &token = operands.node.token;
  ILGenContext &generation = operands.context;
  const ILValue &left = operands.leftValue;
  // The tested name made concrete.
  if (scope) {
    const TokenPtr &at = operands.right->token ? operands.right->token : token;
    std::string instance = ClassLoader::instantiateTypeName(tested, scope, at);
    if (!instance.empty()) tested = std::move(instance);
  }
  // A type on the left: a compile-time subtype test.
  if (const ValueExpressionNode *value = identifierNode(operands.left); value != nullptr && scope) {
    std::string leftType = ClassLoader::instantiateTypeName(value->token->text, scope, value->token);
    if (leftType.empty()) leftType = scope->qualifyTypeName(value->token->text);
    // The left name is a type only if no variable bears it and the type can be found; otherwise
    // the operand is handled as a value.
    if (!leftType.empty() && !scope->isVariableDeclared(value->token->text) &&
        knownOrLoadable(scope, value->token, leftType)) {
      return constantResult(operands, typeConformsTo(scope, token, leftType, tested));
    }
  }
  // The left value's type.
  std::string type = operands.leftType();
  // A missing or Object static type says too little, so the IR type stands in: an i64 becomes Int,
  // a double Double and an i1 Boolean. This must come before the primitive case, which gives up on
  // an empty type. A pointer keeps what it had.
  if (type.empty() || type == "Object" || type == "zolv.Object") {
    if (left.type == "i64") type = "Int";
    else if (left.type == "double") type = "Double";
    else if (left.type == "i1") type = "Boolean";
  }
  // A primitive value: its type decides.
  if (left.type != "i8*") {
    if (type.empty()) return std::nullopt;
    return constantResult(operands, typeConformsTo(scope, token, type, tested));
  }
  // An object whose static type settles it, or the test against Object:
  // only null fails.
  if ((!type.empty() && typeConformsTo(scope, token, type, tested)) || tested == "zolv.Object" || tested == "Object") {
    const std::string test = generation.newTemporary();
    // The predicate already carries the "isnot" sense ("eq" instead of "ne"), so the result is
    // returned directly; passing it through testResult would negate it twice. A null is thus an
    // instance of no type.
    generation.emit(test + " = icmp " + (operands.op == "is" ? "ne" : "eq") + " i8* " + left.value + ", null");
    return makeILValue("i1", test);
  }
  // The run-time test.
  const ILValue name = generation.stringConstant(tested);
  const std::string test = generation.newTemporary();
  generation.emit(test + " = call i1 @Zolv_isInstanceOf(i8* " + left.value + ", i8* " + name.value + ")");
  return testResult(operands, test);
}

} // namespace identity_test_detail

namespace itd = identity_test_detail;

// Judges by the node alone, without looking up a type. An unmarked type name, null, true and false
// give false here, although lowerIdentityTest treats them specially too.
bool isUnevaluatedIdentityOperand(const std::shared_ptr<ExpressionNode> &right) {
  if (floatSpecialLiteral(right.get()).kind != 0) return true;
  const ValueExpressionNode *value = itd::identifierNode(right);
  return value != nullptr && value->token->text.starts_with(itd::typeExpressionMarker);
}

// The order matters: the literals are recognised before type names, and type names before the
// comparison of two values, since a right operand that names a type has no object to compare.
std::optional<ILValue> lowerIdentityTest(BinaryOperands &operands) {
  ILGenContext &generation = operands.context;
  const ILValue &left = operands.leftValue;
  // Nan, inf, -inf.
  const FloatSpecial special = floatSpecialLiteral(operands.right.get());
  if (special.kind != 0) return itd::floatSpecialTest(operands, special);
  const auto *rightValue = dynamic_cast<const ValueExpressionNode *>(operands.right.get());
  const std::string rightText = rightValue != nullptr && rightValue->token ? rightValue->token->text : std::string();
  // Null: a primitive is never null.
  if (rightValue != nullptr && rightText == "null") {
    if (left.type != "i8*") return itd::constantResult(operands, false);
    const std::string test = generation.newTemporary();
    generation.emit(test + " = icmp eq i8* " + left.value + ", null");
    return itd::testResult(operands, test);
  }
  // True and false: a Boolean value, or the shared boxed Boolean.
  if (rightValue != nullptr && (rightText == "true" || rightText == "false")) {
    const std::string constant = rightText == "true" ? "1" : "0";
    if (left.type == "i1") {
      const std::string test = generation.newTemporary();
      generation.emit(test + " = icmp eq i1 " + left.value + ", " + constant);
      return itd::testResult(operands, test);
    }
    const std::string &type = operands.leftType();
    if (left.type == "i8*" && (type == "Boolean" || type == "zolv.Boolean")) {
      const std::string boxed = generation.newTemporary();
      // Boxing the constant gives the shared object to compare with by address. The left pointer
      // is never read, so a null Boolean needs no check of its own.
      generation.emit(boxed + " = call i8* @Zolv_boxBool(i1 " + constant + ")");
      const std::string test = generation.newTemporary();
      generation.emit(test + " = icmp eq i8* " + left.value + ", " + boxed);
      return itd::testResult(operands, test);
    }
    return itd::constantResult(operands, false);
  }
  // A type.
  const std::string tested = itd::testedTypeName(operands);
  if (!tested.empty()) {
    // An empty answer from the type test is not an error; control falls through to the comparisons
    // below.
    if (std::optional<ILValue> result = itd::typeTest(operands, tested)) return result;
  }
  // The same object; an object is never the same as a primitive value.
  const ILValue &right = operands.rightValue;
  if (left.type == "i8*" && right.type == "i8*") {
    const std::string test = generation.newTemporary();
    generation.emit(test + " = icmp eq i8* " + left.value + ", " + right.value);
    return itd::testResult(operands, test);
  }
  if (left.type == "i8*" || right.type == "i8*") return itd::constantResult(operands, false);
  // Both values are primitive here. lowerComparison reads "is" as "==" and "isnot" as "!=", and
  // skips operator methods for them.
  return std::nullopt;
}

} // namespace zolv::compiler
