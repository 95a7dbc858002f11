// IndexedAssignmentNode: target[index] = value and target[a:b:c] = value.
// The common checks, the dispatch on the target's static type and the IR of
// every family: one runtime store for collections, an inline bounds-checked
// store for Arrays of primitive elements, a character store into a string
// written back into its variable, and a class's own operator[]=.
#include "compiler/codegen/declarations/IndexedAssignmentNode.h"
#include "compiler/codegen/operators/CollectionMethodEmitters.h"

#include "compiler/base/CompilerException.h"
#include "compiler/codegen/declarations/AssignmentSupport.h"
#include "compiler/codegen/declarations/IndexedTargets.h"
#include "compiler/codegen/expressions/CallEmission.h"
#include "compiler/codegen/expressions/CollectionTypeNames.h"
#include "compiler/codegen/expressions/IntegerBounds.h"
#include "compiler/codegen/expressions/MemberAccess.h"
#include "compiler/codegen/expressions/NumericConversions.h"
#include "compiler/codegen/expressions/NumericTypeNames.h"
#include "compiler/codegen/expressions/ValueBoxing.h"
#include "compiler/codegen/ir/AccessTags.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/CodegenTypeNames.h"
#include "compiler/codegen/nodes/ElementAccess.h"
#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"
#include "compiler/codegen/nodes/IrTypes.h"
#include "compiler/codegen/nodes/NullReceiverChecks.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/PackedIntListAccess.h"
#include "compiler/codegen/nodes/TreeWalkers.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/codegen/operators/IndexLowering.h"
#include "compiler/context/ShownTypeNames.h"
#include "compiler/context/Context.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/sources/ClassLoader.h"

namespace zolv::compiler {

namespace indexed_assignment_detail {

using NodePtr = std::shared_ptr<ExpressionNode>;

// Declared noreturn so that value-returning functions such as convertIndexToInt64 can end on a
// call to it without a return of their own.
[[noreturn]] void raiseTypeError(const TokenPtr &token, const std::string &message) {
  throw CompilerException(token, message, CompilerException::TypeErrorKind);
}

[[noreturn]] void raiseSyntaxError(const TokenPtr &token, const std::string &message) {
  throw CompilerException(token, message, CompilerException::SyntaxErrorKind);
}

std::string unqualifiedTypeName(const std::string &type) { return simpleTypeName(type); }

// The generated target, which must be an object.
ILValue lowerTarget(const IndexedAssignmentNode &node, const std::string &message) {
  ILValue target = node.targetExpression->generateILValue();
  // The family was chosen from the static type's name, while this tests the IR type really
  // produced. The store calls pass the target as an i8*, so a target lowered to a number such as
  // i64 has to stop here and not end up in malformed IR.
  if (target.type != "i8*") raiseTypeError(node.token, message);
  return target;
}

// Also the null test for the context: a true result means node.context is set, and generateILCode
// relies on that when it calls hasMethod right after this. An empty type name is unknown.
bool knownType(const IndexedAssignmentNode &node, const std::string &type) {
  if (type.empty() || !node.context) return false;
  if (node.context->isKnownType(type)) return true;
  // A class not yet registered is loaded on demand. A load that throws counts as "not known", so
  // the dispatch moves on to its own type error about the target and does not report the failed
  // load.
  try {
    return ClassLoader::ensureClassLoaded(type, node.context, node.token);
  } catch (const CompilerException &) {
    return false;
  }
}

// The class's operator[] overload, when the type is known and declares one.
bool indexOperatorOf(const IndexedAssignmentNode &node, const std::string &type, MethodOverload &overload) {
  // The overload parameter is written only when the result is true, so callers must test the
  // result before reading it.
  if (!node.context) return false;
  std::string instance = type;
  // A generic name such as Box<Int> has to be instantiated first, because methods are looked up
  // under the instance's name. When the instantiation gives no name, the written one is used for
  // the lookup.
  if (type.find('<') != std::string::npos) {
    const std::string made = ClassLoader::instantiateTypeName(type, node.context, node.token);
    if (!made.empty()) instance = made;
  }
  if (!knownType(node, instance) || !node.context->hasMethod(instance, "operator[]")) return false;
  overload = node.context->nearestMethodOverload(instance, "operator[]");
  return true;
}

} // namespace indexed_assignment_detail

namespace iad = indexed_assignment_detail;

// ---- Operand conversions ---------------------------------------------------------------------------------

ILValue convertOperand(ILGenContext &context, const ILValue &value, std::string_view targetIrType, const TokenPtr &token,
                       std::string_view targetType, std::string_view contextName, std::size_t argumentIndex,
                       std::string_view sourceType) {
  // The argumentIndex parameter counts from 0 and the message from 1: the value of target[index] =
  // value is passed as 1 and reported as "argument 2 of operator[]=".
  const std::string target = simpleTypeName(targetType);
  const std::string source = simpleTypeName(sourceType);
  // A character slot takes a character of its own kind only.
  if ((target == "CodeUnit" || target == "Char") && !source.empty() && source != target &&
      !(target == "Char" && source == "CodeUnit" && value.type == "i64")) {
    iad::raiseTypeError(token, "argument " + std::to_string(argumentIndex + 1) + " of " + std::string(contextName) +
                                   " must be " + target + " (not a " + source + ")");
  }
  return coerceArgument(context, value, targetIrType, token, targetType, contextName, argumentIndex, sourceType);
}

ILValue convertToCharCode(ILGenContext &context, const ILValue &value, const TokenPtr &token,
                          std::string_view sourceType) {
  const std::string source = simpleTypeName(sourceType);
  // A character already held as i64 is its own code and needs no conversion. Anything else is
  // converted as if to a Char slot, so an Int is refused with "argument 2 of operator[]= must be
  // Char (not a Int)" and is not taken as a character code.
  if (value.type == "i64" && (source == "CodeUnit" || source == "Char")) return value;
  return convertOperand(context, value, "i64", token, "Char", "operator[]=", 1, sourceType);
}

// An index or slice bound as "i64": a Boolean zero-extended, a Double through
// the checked Long conversion (NaN and values out of range raise
// ValueException "Invalid Long value" rather than yield poison).
ILValue convertIndexToInt64(const ILValue &value, const TokenPtr &token) {
  if (value.type == "i64") return value;
  if (value.type == "i1") return emitConversionToInt64(value);
  if (value.type == "double") {
    return emitFloatingIntegerConversionCheck(currentILGenContext(), token, "Long", integerTypeKind("Long"), value);
  }
  // Reached for IR types other than i64, i1 and double, for instance an object index held as i8*.
  // Such an index is refused at compile time for the built-in families; a class's own operator[]=
  // does not pass through here and may take any index type.
  iad::raiseTypeError(token, "Index expression must be an integer");
}

// ---- The Array fast store ------------------------------------------------------------------------------

namespace indexed_assignment_detail {

// An integer element takes only values its type holds, as a variable of
// that type does: a plain literal out of range and a Long or ULong for any
// other element type are refused here; a value of a narrower type that the
// element cannot hold for every value (an Int into a Byte, a UInt into an
// Int) is checked when it is stored, raising ValueException "Invalid T
// value" before the element changes. Integer arithmetic is Int, so a byte
// buffer filled from Int expressions still compiles.
ILValue checkIntegerElementValue(ILGenContext &context, const ILValue &value, const TokenPtr &token,
                                 const std::string &element, const std::string &sourceType, const NodePtr &valueNode) {
  const int elementKind = integerTypeKind(element);
  // A negative kind means the element is no integer type, and a value not held as i64 has no
  // integer range to compare. Both go back unchanged, which lets callers pass their value here
  // without sorting the element types first.
  if (elementKind < 0 || value.type != "i64") return value;
  const std::string source = simpleTypeName(sourceType);
  // A plain literal is decided at compile time, so no run-time check is emitted for it. The error
  // is placed on the literal's own token, not on the assignment: 300 stored into a Byte array is
  // reported at the 300.
  if (isUnsuffixedIntegerLiteral(valueNode)) {
    if (integerLiteralFitsTarget(valueNode, element)) return value;
    raiseTypeError(valueNode->token, "argument 2 of operator[]= must be " + element + " (value out of range)");
  }
  const int sourceKind = integerTypeKind(source);
  const bool character = source == "Char" || source == "CodeUnit";
  // A source that is neither an integer type nor a character, including one that could not be
  // inferred, has no range to compare and is passed on without a check.
  if (sourceKind < 0 && !character) return value;
  // This must stay ahead of the refusal of Long and ULong below, or a Long could not be stored
  // into an array of Long.
  if (source == element) return value;
  // A character's range is its code range. A Char ends at 0x10FFFF, or 1114111, so it fits an Int
  // element without a run-time check, while a 16-bit element, which ends at 65535 at most, cannot
  // hold every Char and gets the check.
  const std::optional<IntegerRange> held = character ? std::optional<IntegerRange>(IntegerRange{
                                                           0, source == "Char" ? 0x10FFFF : 0xFFFF})
                                                     : integerTypeRange(source);
  const std::optional<IntegerRange> room = integerTypeRange(element);
  // When the whole source range lies inside the element's range, no value can fail and nothing is
  // emitted. ULong is kept out of this shortcut whatever its recorded range is, and goes on to the
  // refusal.
  if (source != "ULong" && held && room && held->minimum >= room->minimum && held->maximum <= room->maximum) {
    return value;
  }
  if (source == "Long" || source == "ULong") {
    raiseTypeError(token, "argument 2 of operator[]= must be " + element + " (not a " + source + ")");
  }
  // (below 64 bits every value is held exactly, an unsigned one too)
  return emitIntegerConversionCheck(context, token, element, elementKind, value, false);
}

// What lowerArrayStore hands to emitArrayFastStore. The target and index are already lowered, so
// the store must use these results and not generate the nodes again. The name is set only for a
// target that is a bare identifier; for any other target it stays empty, found stays false and the
// record must not be read.
struct FastStoreInput {
  std::string elementType;  // unqualified
  bool found = false;
  ArrayFastPathInfo record;
  ILValue target;
  ILValue index;
  std::string name;
  std::string nullMessage;  // raised for a null array
};

bool emitArrayFastStore(const IndexedAssignmentNode &node, ILGenContext &context, const FastStoreInput &input,
                        const NodePtr &valueNode) {
  const std::string &element = input.elementType;
  const std::string storage = rawElementIRType(element);
  // The one way to return false, and it comes before any IR is emitted. The caller depends on
  // this: it then lowers the same value node through the typed setter, and a value already
  // generated here would run twice.
  if (storage.empty()) return false;
  // A record found under the name is used only if its element type and its IR storage both agree
  // with the static type. Otherwise the bounds test gets a null record and the recorded data and
  // size are not used.
  const bool usable = input.found && input.record.elementTypeName == element && input.record.elementIrType == storage;
  // The value.
  const ILValue value = valueNode->generateILValue();
  // Holds the value in its wide form: i1, double or i64. The inline store narrows it to the
  // storage type later, while the general branch passes this same wide value to the runtime
  // setter, so it must not be narrowed here.
  ILValue stored;
  if (element == "Boolean") {
    stored = convertOperand(context, value, "i1", node.token, "Boolean", "operator[]=", 1, "");
  } else if (element == "Float" || element == "Double") {
    stored = convertOperand(context, value, "double", node.token, element, "operator[]=", 1,
                            inferExpressionType(valueNode));
  } else {
    const std::string source = inferExpressionType(valueNode);
    stored = convertOperand(context, value, "i64", node.token, element, "operator[]=", 1, source);
    stored = checkIntegerElementValue(context, stored, node.token, element, source, valueNode);
  }
  // Data and size, the recorded buffer's when usable; an index known
  //       to be non-negative is compared unsigned: a value that wrapped below
  //       zero fails the test instead of reaching memory before the data.
  const std::optional<std::int64_t> bound = evaluateIntegerLowerBound(node.indexExpression);
  const bool nonNegative = bound.has_value() && *bound >= 0;
  const ArrayBoundsTest bounds = emitArrayBoundsTest(context, input.target.value, input.index.value, nonNegative,
                                                     usable ? &input.record : nullptr);
  const std::string &data = bounds.data;
  const std::string &position = bounds.position;
  const std::string &inRange = bounds.inRange;
  // The store.
  const std::string okLabel = context.newLabel("array_fast_store_ok");
  const std::string outOfBoundsLabel = context.newLabel("array_fast_store_oob");
  const std::string endLabel = context.newLabel("array_fast_store_end");
  // Three blocks follow: the inline store, the failure block and the common end. A block must
  // close with a branch or other terminator before the next label, which is why the branches to
  // the end label are written out by hand.
  context.emit("br i1 " + inRange + ", label %" + okLabel + ", label %" + outOfBoundsLabel);
  context.emitLabel(okLabel);
  const std::string typed = context.newTemporary();
  context.emit(typed + " = bitcast i8* " + data + " to " + storage + "*");
  const std::string address = context.newTemporary();
  context.emit(address + " = getelementptr inbounds " + storage + ", " + storage + "* " + typed + ", i64 " + position);
  // Integer trunc drops the high bits without any error, so the range check has to come before
  // this step: 300 cut down to i8 would be stored as 44. A Boolean is widened instead, from i1 to
  // an i8 of 0 or 1, and i64 and double storage take the value as it is.
  std::string narrowed = stored.value;
  if (element == "Boolean") {
    narrowed = context.newTemporary();
    context.emit(narrowed + " = zext i1 " + stored.value + " to i8");
  } else if (element == "Float") {
    narrowed = context.newTemporary();
    context.emit(narrowed + " = fptrunc double " + stored.value + " to float");
  } else if (storage != "i64" && storage != "double") {
    narrowed = context.newTemporary();
    context.emit(narrowed + " = trunc i64 " + stored.value + " to " + storage);
  }
  context.emit("store " + storage + " " + narrowed + ", " + storage + "* " + address + kArrayElementTag);
  // The elements' lower bound, in every record of the name.
  if (usable && !input.name.empty()) {
    const std::optional<std::int64_t> valueBound = evaluateIntegerLowerBound(valueNode);
    context.weakenArrayFastPathBound(input.name, valueBound.has_value(), valueBound.value_or(0));
  }
  // The out-of-bounds block: an array without an inline buffer is
  //         written by the typed setter, anything else raises.
  context.emit("br label %" + endLabel);
  context.emitLabel(outOfBoundsLabel);
  // The general branch is left out when the record is usable and says the array has its buffer,
  // since the failure can then only be a null array or an index out of range. In the other cases
  // emitArrayWithoutBufferBranch tells the two situations apart at run time.
  if (!usable || input.record.mayLackBuffer) {
    const std::string generalLabel = context.newLabel("array_fast_store_general");
    const std::string raiseLabel = context.newLabel("array_fast_store_raise");
    emitArrayWithoutBufferBranch(context, input.target.value, data, generalLabel, raiseLabel);
    context.emitLabel(generalLabel);
    const std::string setter = element == "Boolean"                        ? "setBool"
                               : element == "Float" || element == "Double" ? "setDouble"
                                                                           : "setInt";
    emitUpdateCurrentCallSite(context, node.token);
    // The setter gets the index as written and the wide value, not the position and narrowed value
    // of the inline store, because it does its own lookup. The pending-error check follows before
    // the jump to the end, so a failed setter does not continue as a finished store.
    context.emit("call void @zolv_collections_Array_" + setter + "(i8* " + input.target.value + ", i64 " +
                 input.index.value + ", " + stored.type + " " + stored.value + ")");
    emitPendingErrorCheck(context);
    context.emit("br label %" + endLabel);
    context.emitLabel(raiseLabel);
  }
  emitUpdateCurrentCallSite(context, node.token);
  // NullException for a null array, else IndexException naming the index as
  // written and the size.
  emitArrayAccessFailure(context, input.target.value, input.index.value, bounds.size, input.nullMessage);
  context.emitLabel(endLabel);
  return true;
}

// ---- Families --------------------------------------------------------------------------------------------

void storeStringBack(const IndexedAssignmentNode &node, const std::string &result, const std::string &message) {
  // The string runtime calls hand back a resulting string, so the store takes effect only once
  // that result is assigned to the variable. This needs a target with a name: an element of a
  // call's result, for instance, has no place to write to and raises the caller's message.
  const auto *target = dynamic_cast<const ValueExpressionNode *>(node.targetExpression.get());
  if (target == nullptr || !target->token || target->token->type != TokenTypes::IDENTIFIER) {
    raiseTypeError(node.token, message);
  }
  // A local, a member of this by its bare name, or a global it does not shadow.
  if (!emitMemberAssignment(node.context, target->token, target->token->text, makeILValue("i8*", result))) {
    raiseTypeError(node.token, message);
  }
}

// The caller guarantees one or two indices. For two, as in m[i, j] = v, the operands are lowered
// in the order target, i, v, j, so the value runs before the second index; anyone reordering these
// lines changes the order of side effects in compiled programs.
void lowerNDArrayStore(const IndexedAssignmentNode &node, ILGenContext &context, const std::vector<NodePtr> &indices,
                       const NodePtr &valueNode) {
  const ILValue target = lowerTarget(node, "Indexed assignment requires a NDArray object");
  const ILValue first = convertIndexToInt64(indices[0]->generateILValue(), node.token);
  const std::string source = inferExpressionType(valueNode);
  // Passing the number of indices as the argument index gives the right position in the message:
  // the value is argument 2 of m[i] = v and argument 3 of m[i, j] = v.
  const ILValue value = convertOperand(context, valueNode->generateILValue(), "double", node.token, "Double",
                                       "operator[]=", indices.size(), source);
  if (indices.size() == 1) {
    // The call site is updated directly before the runtime call, after the operands are lowered,
    // because calls inside the operands may set a call site of their own. The other stores keep
    // the same order.
    emitUpdateCurrentCallSite(context, node.token);
    context.emit("call void @zolv_math_NDArray_setDouble1DNative(i8* " + target.value + ", i64 " + first.value +
                 ", double " + value.value + ")");
    return;
  }
  const ILValue second = convertIndexToInt64(indices[1]->generateILValue(), node.token);
  emitUpdateCurrentCallSite(context, node.token);
  context.emit("call void @zolv_math_NDArray_setDouble2DNative(i8* " + target.value + ", i64 " + first.value +
               ", i64 " + second.value + ", double " + value.value + ")");
}

// A map literal's types under its string keys describe the variable's map
// as assigned. A store under such a key of a value of another type, or under
// a key not known at compile time, leaves them stale: later reads take the
// map's own value type again.
void forgetStaleMemberFacts(const IndexedAssignmentNode &node, const std::string &storedType) {
  std::string name;
  // Facts are kept under a variable's name, so a target that is not a bare identifier has none to
  // forget.
  if (!node.context || !IndexedAssignmentNode::targetIdentifierName(node.targetExpression, name)) return;
  std::string key;
  if (!stringLiteralIndexKey(node.indexExpression.get(), key)) {
    node.context->forgetVariableMemberFacts(name, "");
    return;
  }
  std::string fact;
  // After m = {"a": 1}, the store m["a"] = 2 keeps the Int fact, while m["a"] = "x" drops it for
  // "a" alone. A key without a recorded fact needs no work.
  if (node.context->variableMemberFact(name, key, fact) && fact != storedType) {
    node.context->forgetVariableMemberFacts(name, key);
  }
}

void lowerMapStore(const IndexedAssignmentNode &node, ILGenContext &context, const std::string &base,
                   const NodePtr &valueNode) {
  // The declared key and value types.
  std::string keyType = inferExpressionType(node.indexExpression);
  std::string valueType = inferExpressionType(valueNode);
  std::string written;
  std::vector<std::string> arguments;
  // The declared types come from the first source that has them: the arguments written in the type
  // name, then those registered for a generic instance, then the parameter and return types of the
  // class's operator[]. Types still empty after that switch off the checks below.
  genericArgumentsOf(base, written, arguments);
  if (arguments.size() < 2) {
    std::vector<std::string> registered;
    if (ClassLoader::genericInstanceArguments(base, registered) && registered.size() >= 2) arguments = registered;
  }
  std::string declaredKey = arguments.size() >= 2 ? arguments[0] : std::string();
  std::string declaredValue = arguments.size() >= 2 ? arguments[1] : std::string();
  MethodOverload indexOperator;
  if (iad::indexOperatorOf(node, base, indexOperator)) {
    // A map typed without its arguments (a parsed JSON object cast to
    // SortedMap) leaves the operator's types as the class's parameter names,
    // which bind nothing: such a key or value is not checked.
    const auto bound = [&](const std::string &type) {
      return !node.context || type.empty() || node.context->isKnownType(type) ? type : std::string();
    };
    if (declaredKey.empty() && !indexOperator.parameterTypes.empty()) declaredKey = bound(indexOperator.parameterTypes[0]);
    // The type that operator[] returns on a read stands for the type a store must supply.
    if (declaredValue.empty()) declaredValue = bound(indexOperator.returnType);
  }
  // The key and the value must fit them.
  if (node.context) {
    // The value's type is inferred again with the declared type as the expected one, since some
    // expressions take their type from where they are used. This result also decides the boxing
    // and the remembered facts, so it must be settled before the value is lowered.
    if (!declaredValue.empty()) valueType = inferExpressionTypeWithExpected(valueNode, declaredValue, "");
    if (!declaredKey.empty() && !keyType.empty() && !node.context->isAssignable(declaredKey, keyType)) {
      raiseTypeError(node.token, "Map key must be a " + shownTypeName(declaredKey) +
                                     " (not a " + shownTypeName(keyType) + ")");
    }
    // A declared Object takes a value of any type, and a type that could not be inferred is not
    // refused here. The key test above has no such exception for Object and leaves it to
    // isAssignable.
    if (!declaredValue.empty() && declaredValue != "Object" && !valueType.empty() &&
        !node.context->isAssignable(declaredValue, valueType)) {
      raiseTypeError(node.token, "Map value must be a " + shownTypeName(declaredValue) +
                                     " (not a " + shownTypeName(valueType) + ")");
    }
  }
  const ILValue target = lowerTarget(node, "Indexed assignment requires a map object");
  // An Int key is boxed after the value only when the value is no Int: an
  // Int key and an Int value both go to the map as numbers.
  const ILValue keyValue =
      keyOfDeclaredType(node, node.indexExpression->generateILValue(), keyType, declaredKey);
  // The i64 alone is not enough, as other integer types and characters are held as i64 too. A Long
  // key must be boxed as a Long and not take the Int route. Unlike a value, a key whose type is
  // unknown does not count as Int.
  const bool intKey = keyValue.type == "i64" && simpleTypeName(keyType) == "Int";
  // For an Int key this is still the raw i64 and must not reach a call that expects an i8* key. It
  // is boxed further down, once the value turns out not to be an Int. Other keys are boxed here,
  // before the value's code runs.
  const ILValue earlyKey = intKey ? keyValue : boxMapKey(node, keyValue, keyType);
  const ILValue generated = valueNode->generateILValue();
  // An Int that would be boxed as "Int" goes to the map as its number: the
  // entry holds it without a box.
  const bool intValue = generated.type == "i64" && (valueType.empty() || simpleTypeName(valueType) == "Int");
  // An Int key with an Int value calls putIntKeyed with two numbers. A String key with an Int
  // value calls putInt with a boxed key. A value that is not an Int calls operator_index_eq with
  // both boxed, whatever the key is.
  if (intKey && intValue) {
    emitUpdateCurrentCallSite(context, node.token);
    context.emit("call void @zolv_collections_Map_putIntKeyed(i8* " + target.value + ", i64 " + keyValue.value +
                 ", i64 " + generated.value + ")");
  } else {
    const ILValue key = intKey ? boxMapKey(node, keyValue, keyType) : earlyKey;
    if (intValue) {
      emitUpdateCurrentCallSite(context, node.token);
      context.emit("call void @zolv_collections_Map_putInt(i8* " + target.value + ", i8* " + key.value + ", i64 " +
                   generated.value + ")");
    } else {
      const ILValue value = boxMapValue(node, generated, valueType);
      emitUpdateCurrentCallSite(context, node.token);
      context.emit("call void @zolv_collections_Map_operator_index_eq(i8* " + target.value + ", i8* " + key.value +
                   ", i8* " + value.value + ")");
    }
  }
  // Done last, so that a value which reads the same map, as in m["a"] = f(m["a"]), is still
  // lowered with the facts that held before the store.
  forgetStaleMemberFacts(node, valueType);
}

// Shared by ArrayList, Tuple and ImmutableList, which differ in the runtime function and in the
// message for a target that is no object. Nothing here decides whether the container accepts a
// store; that is left to the native function.
void lowerListStore(const IndexedAssignmentNode &node, ILGenContext &context, const NodePtr &valueNode,
                    const std::string &message, const std::string &native) {
  const ILValue target = lowerTarget(node, message);
  const ILValue index = convertIndexToInt64(node.indexExpression->generateILValue(), node.token);
  const ILValue value = boxMapValue(node, valueNode->generateILValue(), inferExpressionType(valueNode));
  emitUpdateCurrentCallSite(context, node.token);
  context.emit("call void @" + native + "(i8* " + target.value + ", i64 " + index.value + ", i8* " + value.value + ")");
}

// A list of Char or CodeUnit takes no text, which a character joined with
// a number is (cs[i] += 1): refused where it is written, as the list would
// refuse it when the store runs.
void checkCharacterListStore(const IndexedAssignmentNode &node, const std::string &base, const NodePtr &valueNode) {
  const std::vector<std::string> arguments = elementTypeArgumentsOf(base, node.context, node.token);
  // A list without exactly one known element type is not checked here and is left to the list's
  // own test at run time.
  if (arguments.size() != 1) return;
  const std::string element = simpleTypeName(arguments.front());
  if (element != "Char" && element != "CodeUnit") return;
  const std::string valueType = inferExpressionType(valueNode);
  // For an ArrayList<Char>, cs[0] = "ab" stops here with "ArrayList<Char> cannot accept String".
  // Other value types pass and are handled by the stores that follow.
  if (valueType != "String" && valueType != "zolv.String") return;
  raiseTypeError(node.token, "ArrayList<" + element + "> cannot accept String");
}

// An ArrayList<Int> element store of an Int: written in place when the list
// is packed as Int and the index is in range, else boxed for the list's
// store native. False (nothing written) for every other list or value.
bool lowerPackedIntListStore(const IndexedAssignmentNode &node, ILGenContext &context, const std::string &base,
                             const NodePtr &valueNode) {
  const std::vector<std::string> arguments = elementTypeArgumentsOf(base, node.context, node.token);
  // Both refusals are decided from static types before any IR is emitted. That lets the caller go
  // on to lowerListStore with the same nodes without running the target, the index or the value
  // twice.
  if (arguments.empty() || simpleTypeName(arguments.front()) != "Int") return false;
  const std::string valueType = inferExpressionType(valueNode);
  if (simpleTypeName(valueType) != "Int") return false;
  const ILValue target = lowerTarget(node, "Indexed assignment requires a list object");
  const ILValue index = convertIndexToInt64(node.indexExpression->generateILValue(), node.token);
  const ILValue value = valueNode->generateILValue();
  // The static type says Int, but the value may still be lowered to something other than i64. It
  // then cannot be written into packed storage and goes boxed through the list's native function;
  // the store is complete, so the result is true.
  if (value.type != "i64") {
    const ILValue boxed = boxMapValue(node, value, valueType);
    emitUpdateCurrentCallSite(context, node.token);
    context.emit("call void @zolv_collections_ArrayList_operator_index_eq(i8* " + target.value + ", i64 " + index.value +
                 ", i8* " + boxed.value + ")");
    return true;
  }
  // The callback emits the path for a list that is not packed as Int or an index out of range. It
  // boxes the value already computed and must not generate the value node again, as the
  // expression's side effects would then be emitted twice.
  emitPackedIntListStore(context, target.value, index.value, value.value, [&] {
    const ILValue boxed = boxMapValue(node, value, valueType);
    emitUpdateCurrentCallSite(context, node.token);
    context.emit("call void @zolv_collections_ArrayList_operator_index_eq(i8* " + target.value + ", i64 " + index.value +
                 ", i8* " + boxed.value + ")");
  });
  return true;
}

void emitTypedArraySetter(const IndexedAssignmentNode &node, ILGenContext &context, const ILValue &target,
                          const ILValue &index, const std::string &unqualified, const NodePtr &valueNode);

void lowerArrayStore(const IndexedAssignmentNode &node, ILGenContext &context, const std::string &base,
                     const NodePtr &valueNode) {
  const ILValue target = lowerTarget(node, "Indexed assignment requires an array object");
  const ILValue index = convertIndexToInt64(node.indexExpression->generateILValue(), node.token);
  // The element type.
  std::string element = base.size() > 2 && base.ends_with("[]") ? base.substr(0, base.size() - 2)
                                                                 : firstGenericArgument(base);
  if (element.empty()) {
    std::vector<std::string> registered;
    if (ClassLoader::genericInstanceArguments(base, registered) && !registered.empty()) element = registered.front();
  }
  if (element.empty()) {
    MethodOverload indexOperator;
    if (iad::indexOperatorOf(node, base, indexOperator)) element = indexOperator.returnType;
  }
  const std::string unqualified = unqualifiedTypeName(element);
  // The inline store.
  FastStoreInput input;
  input.elementType = unqualified;
  input.target = target;
  input.index = index;
  if (const auto *name = dynamic_cast<const ValueExpressionNode *>(node.targetExpression.get());
      name != nullptr && name->token && name->token->type == TokenTypes::IDENTIFIER) {
    input.name = name->token->text;
    // The lookup comes after the target and the index are lowered, so it sees the records as they
    // stand at that point and not as they were before the index expression.
    input.found = context.lookupArrayFastPath(input.name, input.record);
  }
  // A null array raises at the store: in the inline store's failure block,
  // else before the typed setter (which would do nothing), its value unread.
  input.nullMessage = nullReceiverMessage(NullMemberAccess::Call, base, "operator[]=");
  // Flagged built-in collection types go straight to the setters. For the rest, false from
  // emitArrayFastStore means nothing was emitted, so the value node is still free to be lowered
  // below.
  if (!isFlaggedBuiltinCollectionType(base) && emitArrayFastStore(node, context, input, valueNode)) return;
  // The guard opens before the value is lowered and finish closes it after the setter call, so the
  // value's code and the call both belong to the non-null path. The void result says that the
  // guarded part yields no value.
  NullReceiverGuard guard(context, target, node.token, NullMemberAccess::Call, base, "operator[]=");
  emitTypedArraySetter(node, context, target, index, unqualified, valueNode);
  guard.finish(makeILValue("void", ""));
}

void emitTypedArraySetter(const IndexedAssignmentNode &node, ILGenContext &context, const ILValue &target,
                          const ILValue &index, const std::string &unqualified, const NodePtr &valueNode) {
  // The typed setters.
  const std::string source = inferExpressionType(valueNode);
  const ILValue value = valueNode->generateILValue();
  // Opens the argument list that the four setter calls share; each branch adds its typed value and
  // the closing parenthesis.
  const std::string prefix = "(i8* " + target.value + ", i64 " + index.value + ", ";
  if (isIntegerLikeTypeName(unqualified)) {
    ILValue converted = convertOperand(context, value, "i64", node.token, unqualified, "operator[]=", 1, source);
    // The setter receives an i64 whatever the element's width is, so the element's own range has
    // to be enforced here, as the inline store does it.
    converted = iad::checkIntegerElementValue(context, converted, node.token, unqualified, source, valueNode);
    emitUpdateCurrentCallSite(context, node.token);
    context.emit("call void @zolv_collections_Array_setInt" + prefix + "i64 " + converted.value + ")");
  } else if (unqualified == "Double" || unqualified == "Float") {
    const ILValue converted =
        convertOperand(context, value, "double", node.token, unqualified, "operator[]=", 1, source);
    emitUpdateCurrentCallSite(context, node.token);
    context.emit("call void @zolv_collections_Array_setDouble" + prefix + "double " + converted.value + ")");
  } else if (unqualified == "Boolean") {
    const ILValue converted = convertOperand(context, value, "i1", node.token, "Boolean", "operator[]=", 1, "");
    emitUpdateCurrentCallSite(context, node.token);
    context.emit("call void @zolv_collections_Array_setBool" + prefix + "i1 " + converted.value + ")");
  } else {
    // Elements that are no integer, floating or Boolean type are stored as objects, so a primitive
    // value is boxed under its inferred type first.
    const ILValue boxed = boxMapValue(node, value, source);
    emitUpdateCurrentCallSite(context, node.token);
    context.emit("call void @zolv_collections_Array_operator_index_eq" + prefix + "i8* " + boxed.value + ")");
  }
}

void lowerStringStore(const IndexedAssignmentNode &node, ILGenContext &context, const NodePtr &valueNode) {
  const ILValue target = lowerTarget(node, "String indexed assignment requires a string base");
  const ILValue index = convertIndexToInt64(node.indexExpression->generateILValue(), node.token);
  const ILValue value = valueNode->generateILValue();
  const ILValue character = convertToCharCode(context, value, node.token, inferExpressionType(valueNode));
  const std::string result = context.newTemporary();
  emitUpdateCurrentCallSite(context, node.token);
  context.emit(result + " = call i8* @Zolv_stringSetCharAt(i8* " + target.value + ", i64 " + index.value + ", i64 " +
               character.value + ")");
  // The check stands between the call and the write-back on purpose: if the character store
  // raised, the result must not be assigned, and the variable keeps its old string.
  emitPendingErrorCheck(context);
  storeStringBack(node, result, "String indexed assignment requires an assignable target");
}

// The runtime call returns nothing and works on the builder object itself, so unlike a string
// store there is no write-back and the target may be any expression that yields an object.
void lowerBuilderStore(const IndexedAssignmentNode &node, ILGenContext &context, const NodePtr &valueNode) {
  const ILValue target = lowerTarget(node, "StringBuilder indexed assignment requires an object base");
  const ILValue index = convertIndexToInt64(node.indexExpression->generateILValue(), node.token);
  const ILValue value = valueNode->generateILValue();
  const ILValue character = convertToCharCode(context, value, node.token, inferExpressionType(valueNode));
  emitUpdateCurrentCallSite(context, node.token);
  context.emit("call void @Zolv_stringBuilderSetCharAt(i8* " + target.value + ", i64 " + index.value + ", i64 " +
               character.value + ")");
}

// The class's operator[]= chosen by the index's and the value's types (an
// inherited or second overload included), called as operator[] is: a
// subclass's override is found at run time.
void lowerUserOperatorStore(const IndexedAssignmentNode &node, ILGenContext &context, const std::string &base,
                            const NodePtr &valueNode) {
  std::string instance = base;
  if (base.find('<') != std::string::npos) {
    const std::string made = ClassLoader::instantiateTypeName(base, node.context, node.token);
    if (!made.empty()) instance = made;
  }
  const std::string indexType = inferExpressionType(node.indexExpression);
  const std::string valueType = inferExpressionType(valueNode);
  std::string owner = instance;
  MethodOverload overload;
  // On success this also fills in the owner, the class whose method was chosen. If no overload
  // matches the inferred types, the nearest one by name is taken, and the conversions below either
  // adapt the arguments to its parameters or report the one that does not fit.
  if (!node.context->resolveMethodPositional(instance, "operator[]=", {indexType, valueType}, owner, overload)) {
    owner = node.context->resolveMethodOwnerByName(instance, "operator[]=");
    if (owner.empty()) owner = instance;
    overload = node.context->nearestMethodOverload(instance, "operator[]=");
  }
  if (overload.isStatic) raiseTypeError(node.token, "Invalid static operator[] assignment for " + base);
  // Needed before the parameter types are read by position, since [0] and [1] are not checked
  // there.
  if (overload.parameterTypes.size() != 2) raiseTypeError(node.token, "operator[]= expects 2 arguments");
  // The overload may come from a generic or inherited declaration, so its types are rewritten for
  // this receiver before they choose the IR types of the arguments.
  const MethodOverload rewritten = rewriteOverloadForReceiver(node.context, node.token, instance, overload);
  const ILValue target = lowerTarget(node, "Expected object value for operator[]=");
  // The index is not forced to i64 as in the built-in families: a class may declare operator[]=
  // with a String index, for example. The declared parameter type decides the conversion.
  const ILValue index = node.indexExpression->generateILValue();
  const ILValue value = valueNode->generateILValue();
  const std::string &p0 = rewritten.parameterTypes[0];
  const std::string &p1 = rewritten.parameterTypes[1];
  const ILValue a0 = convertOperand(context, index, irTypeOf(p0), node.token, p0, "operator[]=", 0, indexType);
  const ILValue a1 = convertOperand(context, value, irTypeOf(p1), node.token, p1, "operator[]=", 1, valueType);
  (void)emitOperatorIndexCall(node.context, node.token, instance, owner, rewritten, target, {a0, a1}, true,
                              "operator[]=");
}

// ---- Slices ----------------------------------------------------------------------------------------------

struct SliceBounds {
  ILValue start;
  ILValue stop;
  ILValue step;
};

SliceBounds lowerSliceBounds(const IndexedAssignmentNode &node) {
  // a[:3] = v gives start 0, stop 3 and step 1, with the start flag false. a[0:3] = v gives the
  // same three numbers with the flag true. The step needs no flag, because leaving it out means
  // exactly 1.
  const auto bound = [&](bool present, const NodePtr &expression, const char *fallback) {
    if (present && expression) return convertIndexToInt64(expression->generateILValue(), node.token);
    return makeILValue("i64", fallback);
  };
  SliceBounds bounds;
  bounds.start = bound(node.hasSliceStart, node.sliceStart, "0");
  bounds.stop = bound(node.hasSliceStop, node.sliceStop, "0");
  bounds.step = bound(node.sliceStep != nullptr, node.sliceStep, "1");
  return bounds;
}

void lowerStringSliceAssignment(const IndexedAssignmentNode &node, ILGenContext &context, const NodePtr &valueNode) {
  // The call below names a method of the String class by its symbol, so the class is loaded first.
  // A load that raises is not reported here and the lowering goes on.
  try {
    if (node.context) (void)ClassLoader::ensureClassLoaded("String", node.context, node.token);
  } catch (const CompilerException &) {
  }
  const ILValue target = lowerTarget(node, "String slice assignment requires a string base");
  // The 6 is the value's place in the runtime call counted from 0, after the target, three bounds
  // and two flags, so a mismatch is reported as argument 7. The value is lowered before the
  // bounds, so its side effects come first.
  const ILValue value =
      convertOperand(context, valueNode->generateILValue(), "i8*", node.token, "String", "slice assignment", 6, "");
  const SliceBounds bounds = lowerSliceBounds(node);
  const std::string result = context.newTemporary();
  emitUpdateCurrentCallSite(context, node.token);
  // This function takes the two presence flags as i1, while the collection slice functions take
  // them as i64; the IR types must follow the function being called.
  context.emit(result + " = call i8* @__zolv_m_zolv_String__sliceAssign(i8* " + target.value + ", i64 " +
               bounds.start.value + ", i64 " + bounds.stop.value + ", i64 " + bounds.step.value + ", i1 " +
               (node.hasSliceStart ? "true" : "false") + ", i1 " + (node.hasSliceStop ? "true" : "false") + ", i8* " +
               value.value + ")");
  // As a character store: a failed assignment leaves the variable as it was.
  emitPendingErrorCheck(context);
  storeStringBack(node, result, "String slice assignment requires an assignable target");
}

void lowerCollectionSliceAssignment(const IndexedAssignmentNode &node, ILGenContext &context,
                                    const NodePtr &valueNode, const std::string &native) {
  const ILValue target = lowerTarget(node, "Slice assignment requires a collection object");
  const ILValue value = valueNode->generateILValue();
  // This catches primitives only. An object that is no ordered collection has the same i8* type
  // and cannot be told apart here, so it is left to the runtime function.
  if (value.type != "i8*") raiseTypeError(node.token, "Slice assignment source must be an ordered collection");
  const SliceBounds bounds = lowerSliceBounds(node);
  emitUpdateCurrentCallSite(context, node.token);
  context.emit("call void @" + native + "(i8* " + target.value + ", i64 " + bounds.start.value + ", i64 " +
               bounds.stop.value + ", i64 " + bounds.step.value + ", i64 " + (node.hasSliceStart ? "1" : "0") +
               ", i64 " + (node.hasSliceStop ? "1" : "0") + ", i8* " + value.value + ")");
}

// Raised for maps and for every sliced target that is no String, ArrayList or Array, so an element
// store may be accepted for a type whose slice store ends here.
[[noreturn]] void raiseSliceTargetError(const IndexedAssignmentNode &node, const std::string &base) {
  raiseTypeError(node.token, "Slice assignment requires a mutable Array or ArrayList target (base type: " +
                                 shownTypeName(base) + ")");
}

} // namespace indexed_assignment_detail

// The index expression stays null in a slice node, and the assigned value is no parameter: it must
// be added as the first child before generateILCode runs. The two flags record whether a bound was
// written.
IndexedAssignmentNode::IndexedAssignmentNode(std::shared_ptr<ExpressionNode> target,
                                             std::shared_ptr<ExpressionNode> start,
                                             std::shared_ptr<ExpressionNode> stop,
                                             std::shared_ptr<ExpressionNode> step, bool hasStart, bool hasStop,
                                             std::string operatorText, std::shared_ptr<Context> context,
                                             TokenPtr token)
    : AbstractNode("slice_assign", std::move(context), std::move(token)), operatorText(std::move(operatorText)),
      targetExpression(std::move(target)), isSlice(true), sliceStart(std::move(start)), sliceStop(std::move(stop)),
      sliceStep(std::move(step)), hasSliceStart(hasStart), hasSliceStop(hasStop) {}

IndexedAssignmentNode::IndexedAssignmentNode(std::shared_ptr<ExpressionNode> target,
                                             std::shared_ptr<ExpressionNode> index, std::string operatorText,
                                             std::shared_ptr<Context> context, TokenPtr token)
    : AbstractNode("indexed_assign", std::move(context), std::move(token)), operatorText(std::move(operatorText)),
      targetExpression(std::move(target)), indexExpression(std::move(index)) {}

IndexedAssignmentNode::~IndexedAssignmentNode() = default;

std::shared_ptr<AbstractNode> IndexedAssignmentNode::foldConstants() {
  // The expressions of the target, the index and the slice.
  for (std::shared_ptr<ExpressionNode> *part : {&targetExpression, &indexExpression, &sliceStart, &sliceStop, &sliceStep}) {
    if (!*part) continue;
    if (std::shared_ptr<AbstractNode> folded = (*part)->foldConstants()) {
      *part = std::dynamic_pointer_cast<ExpressionNode>(folded);
    }
  }
  // The children.
  for (std::shared_ptr<AbstractNode> &child : children) {
    if (!child) continue;
    if (std::shared_ptr<AbstractNode> folded = child->foldConstants()) child = folded;
  }
  // The parts were replaced in place and the assignment itself remains, so there is no new node to
  // hand to the parent.
  return nullptr;
}

// Covers a bare name in two cases: a constant visible in the scope, and a Const field of the
// current class used without a receiver. The name is resolved in the target node's own context.
// Storing an element counts as changing the constant, even though the variable would keep the same
// object.
bool IndexedAssignmentNode::isConstantTarget(const std::shared_ptr<ExpressionNode> &target) {
  const auto *name = dynamic_cast<const ValueExpressionNode *>(target.get());
  if (name == nullptr || !name->token || name->token->type != TokenTypes::IDENTIFIER) return false;
  const std::string &text = name->token->text;
  const std::shared_ptr<Context> &scope = name->context;
  if (!scope || text.empty()) return false;
  if (scope->isConstant(text)) return true;
  std::string owner = scope->currentClassName();
  if (owner.empty()) return false;
  // Inside a generic class the fields are looked up under the instantiated name; if there is none,
  // the plain class name is used.
  const std::string instance = ClassLoader::instantiateTypeName(owner, scope, name->token);
  if (!instance.empty()) owner = instance;
  if (!scope->hasField(owner, text)) return false;
  return scope->findField(owner, text).flag(FieldInfo::Const);
}

// The name parameter is left untouched when the result is false, so callers must not read it then.
bool IndexedAssignmentNode::targetIdentifierName(const std::shared_ptr<ExpressionNode> &target, std::string &name) {
  const auto *value = dynamic_cast<const ValueExpressionNode *>(target.get());
  if (value == nullptr || !value->token || value->token->type != TokenTypes::IDENTIFIER) return false;
  name = value->token->text;
  return true;
}

void IndexedAssignmentNode::generateILCode(std::ostream &) {
  // The node's shape.
  if (!targetExpression || (!isSlice && !indexExpression)) iad::raiseSyntaxError(token, "Invalid indexed assignment");
  if (children.empty()) iad::raiseSyntaxError(token, "Indexed assignment requires a value");
  // Just a plain "=" can be lowered here. A compound form such as += must have been turned into a
  // plain assignment of the combined value before this point, or it is refused.
  if (operatorText != "=") iad::raiseTypeError(token, "Compound assignment not supported for indexed values");
  const auto value = std::dynamic_pointer_cast<ExpressionNode>(children.front());
  if (!value) iad::raiseSyntaxError(token, "Indexed assignment requires an expression");
  ILGenContext &generation = currentILGenContext();
  // The element keeps its value when the index or the value raises.
  const StoringStatementLowering storing(generation);
  const std::string written = inferExpressionType(targetExpression);
  // A class of the program extending ArrayList without an operator[]= of
  // its own stores as the ArrayList among its ancestors does.
  std::string listAncestor = arrayListAncestorOf(written, context, token);
  // A class with its own operator[]= must have it called, so the ancestor is dropped and the
  // dispatch goes by the class's own type. The map search below then skips the class too, since it
  // asks for a class without that method.
  if (!listAncestor.empty() && iad::knownType(*this, written) && context->hasMethod(written, "operator[]=")) {
    listAncestor.clear();
  }
  // One extending a map, likewise, as the map among its ancestors does.
  std::string mapAncestor;
  if (listAncestor.empty() && context && !written.empty() && iad::knownType(*this, written) &&
      !targetIsMap(written, context, token) && !context->hasMethod(written, "operator[]=")) {
    for (const std::string &ancestor : context->typeAndAncestors(written)) {
      // The list of ancestors can contain the class itself, which was already found to be no map.
      // The first map in the list's order wins.
      if (ancestor == written || !targetIsMap(ancestor, context, token)) continue;
      mapAncestor = ancestor;
      break;
    }
  }
  // Two names are kept apart from here on: base picks the family and its element types, while
  // written stays the type the program used and appears in the final error. For a class Scores
  // extending ArrayList, base is the ArrayList ancestor.
  const std::string base = !listAncestor.empty() ? listAncestor : !mapAncestor.empty() ? mapAncestor : written;
  // Tested before anything is lowered, so it holds for every family alike. It is reported as a
  // syntax error at the target's token, whereas unsuitable types are type errors at the
  // assignment's token.
  if (isConstantTarget(targetExpression)) {
    throw CompilerException(targetExpression->token, "Cannot assign to constant '" + targetExpression->token->text + "'",
                            CompilerException::SyntaxErrorKind);
  }
  // The dispatch on the target's type, first match wins.
  if (!isSlice && targetIsDoubleNDArray(base, context, token)) {
    std::vector<iad::NodePtr> indices;
    flattenArgumentExpressions(indexExpression, indices);
    // m[i, j] arrives as one index expression and is flattened into two. Any other number of
    // indices falls through to the tests below.
    if (indices.size() == 1 || indices.size() == 2) return iad::lowerNDArrayStore(*this, generation, indices, value);
  }
  if (targetIsMap(base, context, token)) {
    if (isSlice) iad::raiseSliceTargetError(*this, base);
    return iad::lowerMapStore(*this, generation, base, value);
  }
  if (isSlice) {
    if (targetIsString(base, context, token)) return iad::lowerStringSliceAssignment(*this, generation, value);
    if (targetIsArrayList(base, context, token)) {
      return iad::lowerCollectionSliceAssignment(*this, generation, value, "zolv_collections_ArrayList_sliceAssign");
    }
    if (targetIsArray(base, context, token)) {
      return iad::lowerCollectionSliceAssignment(*this, generation, value, "zolv_collections_Array_sliceAssign");
    }
    // Does not return, so the code below handles plain element stores only and can rely on
    // indexExpression being set.
    iad::raiseSliceTargetError(*this, base);
  }
  if (targetIsArrayList(base, context, token)) {
    iad::checkCharacterListStore(*this, base, value);
    // The order matters: the character check may raise, the packed store may take over the whole
    // assignment, and the general store is used only when the packed one has emitted nothing.
    if (iad::lowerPackedIntListStore(*this, generation, base, value)) return;
    return iad::lowerListStore(*this, generation, value, "Indexed assignment requires a list object",
                               "zolv_collections_ArrayList_operator_index_eq");
  }
  if (targetIsTuple(base, context, token)) {
    return iad::lowerListStore(*this, generation, value, "Indexed assignment requires a tuple object",
                               "zolv_collections_Tuple_operator_index_eq");
  }
  if (targetIsImmutableList(base, context, token)) {
    return iad::lowerListStore(*this, generation, value, "Indexed assignment requires a immutable list object",
                               "zolv_collections_ImmutableList_operator_index_eq");
  }
  if (targetIsArray(base, context, token)) return iad::lowerArrayStore(*this, generation, base, value);
  if (targetIsString(base, context, token)) return iad::lowerStringStore(*this, generation, value);
  // Comes after the built-in families, so their direct runtime calls take precedence over an
  // operator[]= found by name. The null test on the context here is what lets
  // lowerUserOperatorStore use it unchecked.
  if (!base.empty() && context && iad::knownType(*this, base) && context->hasMethod(base, "operator[]=")) {
    return iad::lowerUserOperatorStore(*this, generation, base, value);
  }
  const std::string unqualified = simpleTypeName(base);
  // The builders are recognised by their simple name and come last, so a known class of that name
  // that declares operator[]= has already been handled above.
  if (unqualified == "StringBuilder" || unqualified == "StringBuilderSync") {
    return iad::lowerBuilderStore(*this, generation, value);
  }
  iad::raiseTypeError(token, "Indexed assignment requires an assignable indexed target (base type: " +
                                  shownTypeName(written) + ")");
}

} // namespace zolv::compiler
