// The object path of binary operators: "+" with a text operand joins texts;
// "is" and "isnot" test identity and type; "*" repeats a text; "+" joins two
// arrays or two lists; "*" repeats a list; a class's operator method; the
// arithmetic on boxed numbers. Every other operator goes on to the
// comparisons.
#include "compiler/codegen/expressions/CastTargets.h"
#include "compiler/codegen/expressions/CollectionFamilyTests.h"
#include "compiler/codegen/expressions/CollectionTypeNames.h"
#include "compiler/codegen/expressions/DispatchClassification.h"
#include "compiler/codegen/expressions/MemberAccess.h"
#include "compiler/codegen/expressions/MethodCallSymbols.h"
#include "compiler/codegen/expressions/NumericConversions.h"
#include "compiler/codegen/expressions/NumericTypeNames.h"
#include "compiler/codegen/expressions/ObjectArithmeticTypes.h"
#include "compiler/codegen/expressions/CallEmission.h"
#include "compiler/codegen/expressions/TypeNamePredicates.h"
#include "compiler/codegen/expressions/TypeNameQualification.h"
#include "compiler/codegen/expressions/ValueBoxing.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/ir/SharedHelpers.h"
#include "compiler/codegen/ir/StringConstantPool.h"
#include "compiler/codegen/nodes/BoxedNumberReads.h"
#include "compiler/codegen/nodes/IrTypes.h"
#include "compiler/codegen/nodes/OffsetAccessIr.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/NullReceiverChecks.h"
#include "compiler/codegen/nodes/StringConversion.h"
#include "compiler/codegen/nodes/SymbolNames.h"
#include "compiler/codegen/operators/OperatorLowering.h"
#include "compiler/context/Context.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/base/CompilerException.h"

#include <algorithm>
#include <vector>

namespace zolv::compiler {

namespace object_operator_detail {

[[noreturn]] void raiseObjectOperatorError(const OperatorExpressionNode &node, const char *message) {
  throw CompilerException(node.token, message, CompilerException::TypeErrorKind);
}

ILValue emitCollectionCall(ILGenContext &context, const std::string &symbol, const std::string &arguments) {
  const std::string result = context.newTemporary();
  context.emit(result + " = call i8* @" + symbol + "(" + arguments + ")");
  return makeILValue("i8*", result);
}

// The join of two arrays or two lists; a null operand raises at the
// operator, before the join.
ILValue emitGuardedConcat(ILGenContext &context, const OperatorExpressionNode &node, const std::string &symbol,
                          const ILValue &left, const std::string &leftType, const ILValue &right,
                          const std::string &rightType) {
  NullReceiverGuard leftGuard(context, left, node.token, NullMemberAccess::Concatenate, leftType, "");
  NullReceiverGuard rightGuard(context, right, node.token, NullMemberAccess::Concatenate, rightType, "");
  const ILValue joined = emitCollectionCall(context, symbol, "i8* " + left.value + ", i8* " + right.value);
  return leftGuard.finish(rightGuard.finish(joined));
}

// The number a boxed operand holds, for the arithmetic on objects: a boxed
// number of its static type, or, for Object and unknown types, a Double when
// the other operand is floating or the operator is "/", else a Long, which a
// box holding a Double or Float does not give (it raises rather than being
// cut); an abstract number class as Object. Any other object has no number.
bool unboxArithmeticOperand(BinaryOperands &operands, ILValue &value, std::string &type, bool otherIsFloating) {
  if (value.type != "i8*") return true;
  const std::string simple = simpleTypeName(type);
  const bool unknown = type.empty() || isHeldNumberTypeName(simple);
  if (!unknown && !isNumericPrimitiveTypeName(simple)) return false;
  if (simple == "Double" || simple == "Float" || (unknown && (otherIsFloating || operands.op == "/"))) {
    value = emitConversionToDouble(value, unknown ? "Double" : type);
    if (unknown) type = "Double";
    return true;
  }
  value = unknown ? emitArithmeticIntegerRead(value) : emitConversionToInt64(value);
  if (unknown) type = "Long";
  return true;
}

// left OP right by the run-time rules of the values held: arithmetic in
// Double when either is floating, else in Long; a bitwise operator at the
// width of the integer classes held.
ILValue emitDynamicOperation(BinaryOperands &operands, const ILValue &leftValue, const ILValue &rightValue,
                             const std::string &leftType, const std::string &rightType, bool bitwise) {
  ILGenContext &context = operands.context;
  const ILValue left = emitBoxPrimitive(context, leftValue, simpleTypeName(leftType));
  const ILValue right = emitBoxPrimitive(context, rightValue, simpleTypeName(rightType));
  const ILValue op = context.stringConstant(operands.op);
  const ILValue resultType = context.stringConstant(bitwise ? "" : "Object");
  emitUpdateCurrentCallSite(context, operands.node.token);
  const std::string result = context.newTemporary();
  context.emit(result + " = call i8* @Zolv_operatorDynamic(i8* " + op.value + ", i8* " + resultType.value + ", i8* " +
               left.value + ", i8* " + right.value + ")");
  return makeILValue("i8*", result);
}

// A value typed Object beside an integer or another such value: a bitwise
// operator by the run-time rules; arithmetic with a floating number held
// by the run-time rules too, and with integers held (the common case) by
// the arithmetic on numbers inline, its Long (ULong) result boxed.
ILValue emitHeldValueOperation(BinaryOperands &operands, const std::string &leftType, const std::string &rightType) {
  ILGenContext &context = operands.context;
  const std::string &name = operands.op;
  const ILValue left = operands.leftValue;
  const ILValue right = operands.rightValue;
  const bool bitwise = name == "&" || name == "|" || name == "^" || name == "<<" || name == ">>";
  if (bitwise) return emitDynamicOperation(operands, left, right, leftType, rightType, true);
  std::string floating;
  for (const ILValue *value : {&left, &right}) {
    if (value->type != "i8*") continue;
    const std::string test = emitFloatingBoxTest(context, value->value);
    if (floating.empty()) {
      floating = test;
      continue;
    }
    const std::string either = context.newTemporary();
    context.emit(either + " = or i1 " + floating + ", " + test);
    floating = either;
  }
  if (floating.empty()) return emitDynamicOperation(operands, left, right, leftType, rightType, false);
  const std::string dynamicLabel = context.newLabel("held_floating");
  const std::string integerLabel = context.newLabel("held_integer");
  const std::string end = context.newLabel("held_end");
  context.emit("br i1 " + floating + ", label %" + dynamicLabel + ", label %" + integerLabel);
  context.emitLabel(integerLabel);
  ILValue leftNumber = left;
  ILValue rightNumber = right;
  std::string leftNumberType = leftType;
  std::string rightNumberType = rightType;
  if (!unboxArithmeticOperand(operands, leftNumber, leftNumberType, false) ||
      !unboxArithmeticOperand(operands, rightNumber, rightNumberType, false)) {
    raiseObjectOperatorError(operands.node, "Arithmetic operators require numeric operands");
  }
  operands.leftValue = leftNumber;
  operands.rightValue = rightNumber;
  operands.setOperandTypes(leftNumberType, rightNumberType);
  operands.bothPrimitive = true;
  const ILValue number = lowerNumericArithmetic(operands);
  const std::string resultType = numericPromotionType(leftNumberType, rightNumberType);
  const ILValue boxed = emitBoxPrimitive(context, number, simpleTypeName(resultType));
  const std::string integerEnd = context.currentBlockLabel();
  context.emit("br label %" + end);
  context.emitLabel(dynamicLabel);
  const ILValue computed = emitDynamicOperation(operands, left, right, leftType, rightType, false);
  const std::string dynamicEnd = context.currentBlockLabel();
  context.emit("br label %" + end);
  context.emitLabel(end);
  const std::string joined = context.newTemporary();
  context.emit(joined + " = phi i8* [" + boxed.value + ", %" + integerEnd + "], [" + computed.value + ", %" +
               dynamicEnd + "]");
  return makeILValue("i8*", joined);
}

bool isFloatingOperand(const ILValue &value, const std::string &type) {
  const std::string simple = simpleTypeName(type);
  return value.type == "double" || simple == "Double" || simple == "Float";
}

bool isOneOf(std::string_view op, std::initializer_list<std::string_view> operators) {
  for (std::string_view candidate : operators) {
    if (op == candidate) return true;
  }
  return false;
}

// The text of one operand of a join. A String in the qualified spelling
// (the type of String(x)) is the text itself, or "null" for null, as the
// general conversion reads it; the join copies it, so no copy is made here.
ILValue joinedText(ILGenContext &context, const OperatorExpressionNode &node, const ILValue &value,
                   const std::string &type) {
  if (value.type != "i8*" || type != "zolv.String")
    return emitValueToString(context, node.context, node.token, value, type);
  const ILValue nullText = context.stringConstant("null");
  const std::string isNull = context.newTemporary();
  context.emit(isNull + " = icmp eq i8* " + value.value + ", null");
  const std::string text = context.newTemporary();
  context.emit(text + " = select i1 " + isNull + ", i8* " + nullText.value + ", i8* " + value.value);
  return makeILValue("i8*", text);
}

} // namespace object_operator_detail

namespace ood = object_operator_detail;

bool isTextOperandType(std::string_view staticType) { return isTextTypeName(stripRootPackagePrefix(staticType)); }

std::optional<ILValue> lowerObjectOperator(BinaryOperands &operands) {
  ILGenContext &context = operands.context;
  const OperatorExpressionNode &node = operands.node;
  const std::string &op = operands.op;
  operands.inferOperandTypes();
  const std::string leftType = operands.leftType();
  const std::string rightType = operands.rightNotEvaluated ? std::string() : operands.rightType();
  const ILValue &left = operands.leftValue;
  const ILValue &right = operands.rightValue;
  // Text concatenation: a text operand on either side.
  if (op == "+" && (isTextOperandType(leftType) || isTextOperandType(rightType))) {
    if (operands.leftIntText || operands.rightIntText) {
      const bool numberFirst = operands.leftIntText;
      const ILValue text = numberFirst ? ood::joinedText(context, node, right, rightType)
                                       : ood::joinedText(context, node, left, leftType);
      const ILValue &number = numberFirst ? left : right;
      return ood::emitCollectionCall(context, "Zolv_stringJoinInt",
                                     "i8* " + text.value + ", i64 " + number.value + ", i32 " +
                                         (numberFirst ? "1" : "0"));
    }
    const ILValue leftText = ood::joinedText(context, node, left, leftType);
    const ILValue rightText = ood::joinedText(context, node, right, rightType);
    return ood::emitCollectionCall(context, "Zolv_stringConcat", "i8* " + leftText.value + ", i8* " + rightText.value);
  }
  // Identity and type tests.
  if (op == "is" || op == "isnot") {
    if (std::optional<ILValue> result = lowerIdentityTest(operands)) return result;
    return std::nullopt;
  }
  // Text repetition, the count on the right.
  if (op == "*" && isTextOperandType(leftType)) {
    if (right.type == "i8*") ood::raiseObjectOperatorError(node, "String repetition expects a numeric count");
    const ILValue count = emitConversionToInt64(right);
    // A text too long to make raises here.
    emitUpdateCurrentCallSite(context, node.token);
    return ood::emitCollectionCall(context, "Zolv_stringRepeat", "i8* " + left.value + ", i64 " + count.value);
  }
  // Arrays and lists.
  const auto isArray = [&](const std::string &type) { return lambdaIsArrayType(node.context, node.token, type); };
  const auto isArrayList = [&](const std::string &type) {
    return lambdaIsArrayListType(node.context, node.token, type);
  };
  if (op == "+" && isArray(leftType) && isArray(rightType)) {
    if (left.type != "i8*" || right.type != "i8*") {
      ood::raiseObjectOperatorError(node, "Array concatenation expects array operands");
    }
    return ood::emitGuardedConcat(context, node, "zolv_collections_Array_concat", left, leftType, right, rightType);
  }
  if (op == "+" && isListLikeTypeName(node.context, node.token, leftType) && isListLikeTypeName(node.context, node.token, rightType)) {
    if (left.type != "i8*" || right.type != "i8*") {
      ood::raiseObjectOperatorError(node, "List concatenation expects list operands");
    }
    return ood::emitGuardedConcat(context, node, "zolv_collections_ArrayList_concat", left, leftType, right,
                                  rightType);
  }
  if (op == "*" && isArrayList(leftType)) {
    if (left.type != "i8*") ood::raiseObjectOperatorError(node, "List repetition expects a list on the left");
    const ILValue count = emitConversionToInt64(right);
    NullReceiverGuard guard(context, left, node.token, NullMemberAccess::Repeat, leftType, "");
    return guard.finish(ood::emitCollectionCall(context, "zolv_collections_ArrayList_repeat",
                                                "i8* " + left.value + ", i64 " + count.value));
  }
  if (op == "*" && isArrayList(rightType)) {
    if (right.type != "i8*") ood::raiseObjectOperatorError(node, "List repetition expects a list on the right");
    const ILValue count = emitConversionToInt64(left);
    NullReceiverGuard guard(context, right, node.token, NullMemberAccess::Repeat, rightType, "");
    return guard.finish(ood::emitCollectionCall(context, "zolv_collections_ArrayList_repeat",
                                                "i8* " + right.value + ", i64 " + count.value));
  }
  // Operator methods of the operands' classes.
  if (ood::isOneOf(op, {"+", "-", "*", "/", "//", "%", "**", "@", "&", "|", "^", "<<", ">>"})) {
    const OperatorCallSite site(operands);
    if (std::optional<ILValue> result = emitOperatorMethodCall(site, leftType, false)) return result;
    if (std::optional<ILValue> result = emitOperatorMethodCall(site, rightType, true)) return result;
  }
  // A value typed Object beside an integer or another such value: computed
  // with the classes the values hold when it runs.
  if (!operands.rightNotEvaluated &&
      objectOperationType(op, simpleTypeName(leftType), simpleTypeName(rightType)) == "Object") {
    return ood::emitHeldValueOperation(operands, leftType, rightType);
  }
  // Arithmetic on boxed numbers: read out, then the arithmetic on numbers
  // with its floor rules and checks.
  if (ood::isOneOf(op, {"+", "-", "*", "/", "//", "%", "**"}) && !operands.rightNotEvaluated) {
    ILValue leftNumber = left;
    ILValue rightNumber = right;
    std::string leftNumberType = leftType;
    std::string rightNumberType = rightType;
    const bool leftFloating = ood::isFloatingOperand(left, leftType);
    const bool rightFloating = ood::isFloatingOperand(right, rightType);
    if (!ood::unboxArithmeticOperand(operands, leftNumber, leftNumberType, rightFloating) ||
        !ood::unboxArithmeticOperand(operands, rightNumber, rightNumberType, leftFloating)) {
      ood::raiseObjectOperatorError(node, "Arithmetic operators require numeric operands");
    }
    operands.leftValue = leftNumber;
    operands.rightValue = rightNumber;
    operands.setOperandTypes(leftNumberType, rightNumberType);
    operands.bothPrimitive = true;
    return lowerNumericArithmetic(operands);
  }
  // The comparisons.
  return std::nullopt;
}

// ---- Operator methods -----------------------------------------------------------------------------
//
// "operator" + the operator text declared by a class, as an instance method
// taking the right operand or a static method taking both. The arithmetic,
// bitwise and "@" operators call them through emitOperatorMethodCall, the
// comparisons through emitUserOperatorCall; both are tried with the left
// operand's type, then with the right one's.


namespace operator_method_detail {

[[noreturn]] void raiseOperatorMethodError(const OperatorCallSite &site, const char *message) {
  throw CompilerException(site.node.token, message, CompilerException::TypeErrorKind);
}

// The overload of "operator" + op on one spelling of the receiver, tried in
// the order both operands, the right operand, defaults.
struct FoundOperatorMethod {
  std::string owner;
  MethodOverload overload;
};

bool resolveOperatorMethodOn(const OperatorCallSite &site, const std::vector<std::string> &spellings,
                             const std::string &method, FoundOperatorMethod &found) {
  const Context &scope = *site.node.context;
  for (const std::string &spelling : spellings) {
    if (scope.resolveMethodPositional(spelling, method, {site.leftType, site.rightType}, found.owner, found.overload)) {
      return true;
    }
  }
  for (const std::string &spelling : spellings) {
    if (scope.resolveMethodPositional(spelling, method, {site.rightType}, found.owner, found.overload)) return true;
  }
  for (const std::string &spelling : spellings) {
    if (scope.resolveMethodWithDefaults(spelling, method, found.owner, found.overload)) return true;
  }
  return false;
}

// The method is called directly, so it must be a class's: the lookup names
// an interface before the superclass when a class implements an interface
// that declares the operator and inherits its body from its superclass; the
// superclass's method is taken then.
bool resolveOperatorMethod(const OperatorCallSite &site, const std::vector<std::string> &spellings,
                           const std::string &method, FoundOperatorMethod &found) {
  if (!resolveOperatorMethodOn(site, spellings, method, found)) return false;
  const Context &scope = *site.node.context;
  if (!scope.isInterface(found.owner)) return true;
  for (const std::string &spelling : spellings) {
    std::string type = spelling;
    for (int depth = 0; depth < 64; ++depth) {
      const std::string superType = scope.superClassOf(type);
      if (superType.empty()) break;
      type = instantiateTypeNameOrKeep(superType, site.node.context, site.node.token);
      FoundOperatorMethod inherited;
      if (!resolveOperatorMethodOn(site, {type}, method, inherited)) break;
      if (inherited.owner.empty()) inherited.owner = type;
      if (scope.isInterface(inherited.owner)) continue;
      found = std::move(inherited);
      return true;
    }
  }
  return true;
}

// Whether a subclass may declare the instance operator method again: the
// object's own class then gives the one that runs, as for any other method.
bool isOverridableOperator(const std::shared_ptr<Context> &scope, const std::string &receiverType,
                           const std::string &owner, const MethodOverload &overload) {
  if (!scope) return false;
  DispatchInput dispatch;
  dispatch.referenceReceiver = true;
  dispatch.finalType = scope->isFinalClass(receiverType) || scope->isFinalClass(owner);
  dispatch.overload = &overload;
  return classifyDispatch(dispatch).kind == DispatchKind::Virtual;
}

// The call of an instance operator method through the address the left
// operand's class gives for it (remembered by the site for the last class,
// else asked of the runtime); the found method itself is called directly
// when that is the address, and for a null receiver, which has no class.
ILValue emitOverridableOperatorCall(const OperatorCallSite &site, const std::string &owner, const std::string &method,
                                    const MethodOverload &overload, const std::string &symbol,
                                    const std::string &arguments) {
  const std::shared_ptr<Context> &scope = site.node.context;
  const TokenPtr &token = site.node.token;
  ILGenContext &generation = site.context;
  const std::string returnType = irTypeOf(overload.returnType);
  const std::string functionType = returnType + " (i8*, " + irTypeOf(overload.parameterTypes[0]) + ")*";
  emitJitTypeDependencies(scope, token, owner);
  const ILValue name = generation.stringConstant(method);
  const ILValue signature = generation.stringConstant(buildSignatureTypeList(scope, token, overload, 1));
  const std::string siteWord = newVirtualSiteWord();
  const std::string entry = generation.newLabel("operator_site");
  generation.emit("br label %" + entry);
  generation.emitLabel(entry);
  const std::string remembered = generation.newTemporary();
  generation.emit(remembered + " = call i8* @" + std::string(virtualTargetHelper) + "(i8* " + site.leftValue.value +
                  ", i8** " + siteWord + ")");
  const std::string hasTarget = generation.newTemporary();
  generation.emit(hasTarget + " = icmp ne i8* " + remembered + ", null");
  const std::string ask = generation.newLabel("operator_ask");
  const std::string asked = generation.newLabel("operator_asked");
  generation.emit("br i1 " + hasTarget + ", label %" + asked + ", label %" + ask + kLikelyFirstBranch);
  generation.emitLabel(ask);
  const std::string resolved = generation.newTemporary();
  generation.emit(resolved + " = call i8* @Zolv_resolveVirtualMethodAtSite(i8* " + site.leftValue.value + ", i8* " +
                  name.value + ", i8* " + signature.value + ", i64 1, i8** " + siteWord + ")");
  generation.emit("br label %" + asked);
  generation.emitLabel(asked);
  const std::string target = generation.newTemporary();
  generation.emit(target + " = phi i8* [" + remembered + ", %" + entry + "], [" + resolved + ", %" + ask + "]");
  const std::string found = generation.newTemporary();
  generation.emit(found + " = icmp ne i8* " + target + ", null");
  const std::string own = generation.newTemporary();
  generation.emit(own + " = icmp ne i8* " + target + ", bitcast (" + functionType + " @" + symbol + " to i8*)");
  const std::string other = generation.newTemporary();
  generation.emit(other + " = and i1 " + found + ", " + own);
  const std::string viaClass = generation.newLabel("operator_virtual");
  const std::string viaFound = generation.newLabel("operator_found");
  const std::string end = generation.newLabel("operator_end");
  generation.emit("br i1 " + other + ", label %" + viaClass + ", label %" + viaFound);
  const std::string call = returnType == "void" ? "call void " : " = call " + returnType + " ";
  // The receiver's class's own method.
  generation.emitLabel(viaClass);
  const std::string function = generation.newTemporary();
  generation.emit(function + " = bitcast i8* " + target + " to " + functionType);
  const std::string fromClass = returnType == "void" ? std::string() : generation.newTemporary();
  generation.emit(fromClass + call + function + "(" + arguments + ")");
  generation.emit("br label %" + end);
  // The method found for the static type.
  generation.emitLabel(viaFound);
  const std::string fromFound = returnType == "void" ? std::string() : generation.newTemporary();
  generation.emit(fromFound + call + "@" + symbol + "(" + arguments + ")");
  generation.emit("br label %" + end);
  generation.emitLabel(end);
  if (returnType == "void") return makeILValue("void", "");
  const std::string joined = generation.newTemporary();
  generation.emit(joined + " = phi " + returnType + " [" + fromClass + ", %" + viaClass + "], [" + fromFound + ", %" +
                  viaFound + "]");
  return makeILValue(returnType, joined);
}

// The call of a found operator method; a Void method is called as a statement.
ILValue emitOperatorMethodCallLine(const OperatorCallSite &site, const std::string &receiverType,
                                   const FoundOperatorMethod &found, const std::string &method, bool receiverIsRight) {
  const std::shared_ptr<Context> &scope = site.node.context;
  const TokenPtr &token = site.node.token;
  ILGenContext &generation = site.context;
  const MethodOverload &overload = found.overload;
  const std::string owner = found.owner.empty() ? receiverType : found.owner;
  std::string symbol = resolveMethodCallSymbol(scope, token, receiverType, owner, method, overload);
  if (!findBuiltinNativeMethodForReceiver(scope, token, receiverType, owner, method, overload)) {
    symbol += duplicateSuffix(overloadIndexFor(scope, owner, method, overload));
  }
  const std::string returnType = irTypeOf(overload.returnType);
  std::string arguments;
  if (!overload.isStatic) {
    // The left operand is the receiver: it must be an object of the class
    // that declares the method, also when the method was found through the
    // right operand's class.
    if (overload.parameterTypes.size() != 1) raiseOperatorMethodError(site, "operator expects 1 argument");
    if (site.leftValue.type != "i8*") raiseOperatorMethodError(site, "Invalid operator receiver");
    if (receiverIsRight && !typeConformsTo(scope, token, site.leftType, owner)) {
      raiseOperatorMethodError(site, "Invalid operator receiver");
    }
    const std::string &parameter = overload.parameterTypes[0];
    const ILValue right =
        coerceArgument(generation, site.rightValue, irTypeOf(parameter), token, parameter, method, 0, site.rightType);
    // An interface's method has no body to call: the receiver's class
    // gives the implementation.
    if (scope->isInterface(owner))
      return emitInterfaceOperatorCall(generation, scope, token, site.leftValue, owner, method, overload, right,
                                       parameter);
    arguments = "i8* " + site.leftValue.value + ", " + irTypeOf(parameter) + " " + right.value;
    if (isOverridableOperator(scope, receiverType, owner, overload)) {
      // A method whose result an override may declare in another IR kind
      // is invoked by name on the receiver's class, its result unboxed.
      if (!directResultIsSound(scope, overload))
        return emitInterfaceOperatorCall(generation, scope, token, site.leftValue, owner, method, overload, right,
                                         parameter);
      return emitOverridableOperatorCall(site, owner, method, overload, symbol, arguments);
    }
  } else {
    if (overload.parameterTypes.size() != 2) raiseOperatorMethodError(site, "operator expects 2 arguments");
    const std::string &first = overload.parameterTypes[0];
    const std::string &second = overload.parameterTypes[1];
    const ILValue left =
        coerceArgument(generation, site.leftValue, irTypeOf(first), token, first, method, 0, site.leftType);
    const ILValue right =
        coerceArgument(generation, site.rightValue, irTypeOf(second), token, second, method, 1, site.rightType);
    arguments = irTypeOf(first) + " " + left.value + ", " + irTypeOf(second) + " " + right.value;
  }
  if (returnType == "void") {
    generation.emit("call void @" + symbol + "(" + arguments + ")");
    return makeILValue("void", "");
  }
  const std::string result = generation.newTemporary();
  generation.emit(result + " = call " + returnType + " @" + symbol + "(" + arguments + ")");
  return makeILValue(returnType, result);
}


// What an operand's static type says of it against the class an operator
// method takes: an object of the class (or a value the argument conversion
// judges), one that may be of it when it runs (Object, an interface, a
// superclass), or one that no object of the class can be (two classes of
// which neither extends the other). The type context's assignability
// compares the names, so spellings of one type (a package prefix, the
// arguments of a generic instance) are one type.
enum class OperandFit { Is, MayBe, Cannot };

OperandFit operandFit(const OperatorCallSite &site, const ILValue &value, const std::string &staticType,
                      const std::string &required) {
  const std::shared_ptr<Context> &scope = site.node.context;
  const TokenPtr &token = site.node.token;
  if (!scope || value.type != "i8*" || value.value == "null" || staticType.empty() || staticType == "null" ||
      required.empty() || isBuiltinTypeName(required) || simpleTypeName(required) == "Object" ||
      !isKnownCastType(*scope, required)) {
    return OperandFit::Is;
  }
  if (scope->isAssignable(required, staticType) || typeConformsTo(scope, token, staticType, required))
    return OperandFit::Is;
  if (simpleTypeName(staticType) == "Object") return OperandFit::MayBe;
  if (!isKnownCastType(*scope, staticType)) return OperandFit::Is;
  if (scope->isInterface(concreteCastTargetName(scope, token, required)) || scope->isInterface(staticType) ||
      scope->isAssignable(staticType, required) || typeConformsTo(scope, token, required, staticType)) {
    return OperandFit::MayBe;
  }
  return OperandFit::Cannot;
}

// One operand of a found operator method against the class it must be of:
// the receiver of an instance method found through the right operand's
// class, the argument of an instance method, the two of a static one.
struct OperandCheck {
  bool left = false;
  bool receiver = false;
  std::size_t index = 0;
  std::string required;
  OperandFit fit = OperandFit::Is;
};

std::vector<OperandCheck> operandChecks(const OperatorCallSite &site, const std::string &receiverType,
                                        const FoundOperatorMethod &found, bool receiverIsRight) {
  const MethodOverload &overload = found.overload;
  const std::vector<std::string> &parameters = overload.parameterTypes;
  std::vector<OperandCheck> checks;
  if (!overload.isStatic && parameters.size() == 1) {
    if (receiverIsRight && site.leftValue.type == "i8*") {
      checks.push_back({true, true, 0, found.owner.empty() ? receiverType : found.owner});
    }
    checks.push_back({false, false, 0, parameters[0]});
  } else if (overload.isStatic && parameters.size() == 2) {
    checks.push_back({true, false, 0, parameters[0]});
    checks.push_back({false, false, 1, parameters[1]});
  }
  for (OperandCheck &check : checks) {
    check.fit = check.left ? operandFit(site, site.leftValue, site.leftType, check.required)
                           : operandFit(site, site.rightValue, site.rightType, check.required);
  }
  return checks;
}

bool anyFit(const std::vector<OperandCheck> &checks, OperandFit fit) {
  return std::any_of(checks.begin(), checks.end(), [fit](const OperandCheck &check) { return check.fit == fit; });
}

// An operand no object of the method's class can be: the receiver is the
// error of a receiver of another class, an argument the argument error with
// both types named.
[[noreturn]] void raiseOperandMismatch(const OperatorCallSite &site, const OperandCheck &check,
                                       const std::string &method) {
  if (check.receiver) raiseOperatorMethodError(site, "Invalid operator receiver");
  const std::string &actual = check.left ? site.leftType : site.rightType;
  throw CompilerException(site.node.token,
                          argumentMismatchMessage(check.index, method, shownCastOperandType(check.required),
                                                  shownCastOperandType(actual)),
                          CompilerException::TypeErrorKind);
}

// The site with each operand that may be of another class cast to the
// class the method takes: ClassCastException at the operator when it is of
// another (null passes, as it would typed so). receiverIsRight is cleared
// once the receiver is so checked.
OperatorCallSite castOperands(const OperatorCallSite &site, const std::vector<OperandCheck> &checks,
                              bool &receiverIsRight) {
  OperatorCallSite checked = site;
  const std::shared_ptr<Context> &scope = site.node.context;
  const TokenPtr &token = site.node.token;
  ILGenContext &generation = site.context;
  for (const OperandCheck &check : checks) {
    if (check.fit != OperandFit::MayBe) continue;
    ILValue &value = check.left ? checked.leftValue : checked.rightValue;
    const ILValue name = generation.stringConstant(concreteCastTargetName(scope, token, check.required));
    emitUpdateCurrentCallSite(generation, token);
    const std::string cast = generation.newTemporary();
    generation.emit(cast + " = call i8* @Zolv_checkedCast(i8* " + value.value + ", i8* " + name.value + ")");
    emitPendingErrorCheck(generation);
    value = makeILValue("i8*", cast);
    if (check.receiver) receiverIsRight = false;
  }
  return checked;
}

} // namespace operator_method_detail

namespace omd = operator_method_detail;

ILValue emitInterfaceOperatorCall(ILGenContext &generation, const std::shared_ptr<Context> &scope, const TokenPtr &token,
                                  const ILValue &receiver, const std::string &owner, const std::string &method,
                                  const MethodOverload &overload, const ILValue &argument,
                                  const std::string &parameter) {
  const ILValue boxed = emitBoxPrimitive(generation, argument, parameter);
  const std::string list = generation.newTemporary();
  generation.emit(list + " = call i8* (i64, ...) @zolv_collections_ArrayList_literal(i64 1, i8* " + boxed.value + ")");
  emitJitTypeDependencies(scope, token, owner);
  const ILValue name = generation.stringConstant(method);
  const ILValue signature = generation.stringConstant(buildSignatureTypeList(scope, token, overload, 1));
  emitUpdateCurrentCallSite(generation, token);
  const std::string result = generation.newTemporary();
  generation.emit(result + " = call i8* @Zolv_invokeReflectedMethodSig(i8* " + receiver.value + ", i8* " + name.value +
                  ", i8* " + signature.value + ", i8* " + list + ")");
  const std::string irType = irTypeOf(overload.returnType);
  if (irType == "void") return makeILValue("void", "");
  if (irType != "i64" && irType != "double" && irType != "i1") return makeILValue("i8*", result);
  const ILValue field = generation.stringConstant("_value");
  const std::string value = generation.newTemporary();
  generation.emit(value + " = call " + irType + " @Zolv_getField_" + irType + "(i8* " + result + ", i8* " +
                  field.value + ")");
  return makeILValue(irType, value);
}

OperatorCallSite::OperatorCallSite(BinaryOperands &operands)
    : node(operands.node), op(operands.op), leftType(operands.leftType()),
      rightType(operands.rightNotEvaluated ? std::string() : operands.rightType()), context(operands.context),
      leftValue(operands.leftValue), rightValue(operands.rightValue) {}

std::optional<ILValue> emitOperatorMethodCall(const OperatorCallSite &site, const std::string &receiverType,
                                              bool receiverIsRight) {
  const std::shared_ptr<Context> &scope = site.node.context;
  const TokenPtr &token = site.node.token;
  // A class type, its canonical spelling, both loaded.
  if (!scope || receiverType.empty()) return std::nullopt;
  std::string written = receiverType;
  if (written.find('<') != std::string::npos) {
    std::string instance = ClassLoader::instantiateTypeName(written, scope, token);
    if (!instance.empty()) written = std::move(instance);
  }
  const std::string canonical = resolveCanonicalTypeName(written, scope, token);
  (void)ClassLoader::ensureClassLoaded(written, scope, token);
  if (canonical != written && !canonical.empty()) (void)ClassLoader::ensureClassLoaded(canonical, scope, token);
  if (isBuiltinTypeName(written) && (canonical.empty() || isBuiltinTypeName(canonical))) return std::nullopt;
  // The method.
  const std::string method = "operator" + site.op;
  std::vector<std::string> spellings{written};
  if (!canonical.empty() && canonical != written) spellings.push_back(canonical);
  omd::FoundOperatorMethod found;
  if (!omd::resolveOperatorMethod(site, spellings, method, found)) return std::nullopt;
  // The operands the method cannot take are refused; those that may be of
  // another class are checked when they run.
  const std::vector<omd::OperandCheck> checks = omd::operandChecks(site, written, found, receiverIsRight);
  for (const omd::OperandCheck &check : checks) {
    if (check.fit == omd::OperandFit::Cannot) omd::raiseOperandMismatch(site, check, method);
  }
  bool throughRight = receiverIsRight;
  const OperatorCallSite checked = omd::castOperands(site, checks, throughRight);
  // The call.
  return omd::emitOperatorMethodCallLine(checked, written, found, method, throughRight);
}

std::optional<ILValue> emitUserOperatorCall(const OperatorCallSite &site, const std::string &receiverType,
                                            bool receiverIsRight, const std::function<ILValue()> &builtinEquality) {
  const std::shared_ptr<Context> &scope = site.node.context;
  const TokenPtr &token = site.node.token;
  // A class type, loaded; built-in value types have no operator methods.
  if (!scope || receiverType.empty()) return std::nullopt;
  std::string type = receiverType;
  if (type.find('<') != std::string::npos) {
    std::string instance = ClassLoader::instantiateTypeName(type, scope, token);
    if (!instance.empty()) type = std::move(instance);
  }
  (void)ClassLoader::ensureClassLoaded(type, scope, token);
  if (isBuiltinTypeName(type)) return std::nullopt;
  // The overload; a "!=" without its own method negates "operator==", but
  // against the null literal it stays the test of identity with null (the
  // method itself may test its argument so).
  std::string method = "operator" + site.op;
  omd::FoundOperatorMethod found;
  bool negated = false;
  if (!omd::resolveOperatorMethod(site, {type}, method, found)) {
    if (site.op != "!=" || site.leftValue.value == "null" || site.rightValue.value == "null") return std::nullopt;
    method = "operator==";
    found = {};
    if (!omd::resolveOperatorMethod(site, {type}, method, found)) return std::nullopt;
    negated = true;
  }
  ILGenContext &generation = site.context;
  // The call; a comparison method must answer a Boolean.
  const auto call = [&](const OperatorCallSite &callSite, bool throughRight) {
    ILValue result = omd::emitOperatorMethodCallLine(callSite, type, found, method, throughRight);
    if (result.type != "i1") result = generation.requireBooleanCondition(result, token);
    if (!negated) return result;
    const std::string opposite = generation.newTemporary();
    generation.emit(opposite + " = xor i1 " + result.value + ", true");
    return makeILValue("i1", opposite);
  };
  const std::vector<omd::OperandCheck> checks = omd::operandChecks(site, type, found, receiverIsRight);
  const bool equality = builtinEquality && (site.op == "==" || site.op == "!=");
  // An ordering is called as the arithmetic operators are: an operand the
  // method cannot take is refused, one that may be of another class is cast.
  if (!equality) {
    for (const omd::OperandCheck &check : checks) {
      if (check.fit == omd::OperandFit::Cannot) omd::raiseOperandMismatch(site, check, method);
    }
    bool throughRight = receiverIsRight;
    const OperatorCallSite checked = omd::castOperands(site, checks, throughRight);
    return call(checked, throughRight);
  }
  // Equality with an operand that no object of the method's classes can be
  // is the built-in equality; with one of a wider type (Object, an
  // interface, a superclass) the classes are tested when it runs: the
  // method for objects of them, the built-in equality for anything else
  // (null included).
  if (omd::anyFit(checks, omd::OperandFit::Cannot)) return builtinEquality();
  if (!omd::anyFit(checks, omd::OperandFit::MayBe)) return call(site, receiverIsRight);
  std::string isOwner;
  for (const omd::OperandCheck &check : checks) {
    if (check.fit != omd::OperandFit::MayBe) continue;
    const ILValue &value = check.left ? site.leftValue : site.rightValue;
    const ILValue name = generation.stringConstant(concreteCastTargetName(scope, token, check.required));
    const std::string test = generation.newTemporary();
    generation.emit(test + " = call i1 @Zolv_isInstanceOf(i8* " + value.value + ", i8* " + name.value + ")");
    if (isOwner.empty()) {
      isOwner = test;
      continue;
    }
    const std::string both = generation.newTemporary();
    generation.emit(both + " = and i1 " + isOwner + ", " + test);
    isOwner = both;
  }
  const std::string methodLabel = generation.newLabel("operator_receiver");
  const std::string builtinLabel = generation.newLabel("operator_builtin");
  const std::string endLabel = generation.newLabel("operator_compared");
  generation.emit("br i1 " + isOwner + ", label %" + methodLabel + ", label %" + builtinLabel);
  generation.emitLabel(methodLabel);
  const ILValue byMethod = call(site, false);
  const std::string methodEnd = generation.currentBlockLabel();
  generation.emit("br label %" + endLabel);
  generation.emitLabel(builtinLabel);
  const ILValue byBuiltin = builtinEquality();
  const std::string builtinEnd = generation.currentBlockLabel();
  generation.emit("br label %" + endLabel);
  generation.emitLabel(endLabel);
  const std::string joined = generation.newTemporary();
  generation.emit(joined + " = phi i1 [" + byMethod.value + ", %" + methodEnd + "], [" + byBuiltin.value + ", %" +
                  builtinEnd + "]");
  return makeILValue("i1", joined);
}

} // namespace zolv::compiler
