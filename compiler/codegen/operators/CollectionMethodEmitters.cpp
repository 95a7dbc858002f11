#include "compiler/codegen/operators/CollectionMethodEmitters.h"

#include "compiler/codegen/expressions/CallEmission.h"
#include "compiler/codegen/expressions/CollectionFamilyTests.h"
#include "compiler/codegen/expressions/NumericTypeNames.h"
#include "compiler/codegen/expressions/PrimitiveLists.h"
#include "compiler/codegen/expressions/TypeNameQualification.h"
#include "compiler/codegen/expressions/ValueBoxing.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/AbstractNode.h"
#include "compiler/codegen/nodes/ElementAccess.h"
#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"
#include "compiler/codegen/nodes/IrTypes.h"
#include "compiler/codegen/nodes/PackedIntListAccess.h"
#include "compiler/context/CollectionClasses.h"
#include "compiler/context/Context.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/sources/ClassLoader.h"

#include <vector>

namespace zolv::compiler {

namespace collection_method_detail {

ILValue voidValue() { return makeILValue("void", ""); }

// The value lowered and boxed as its static type.
ILValue loweredAndBoxed(const std::shared_ptr<ExpressionNode> &expression) {
  const ILValue value = expression->generateILValue();
  return emitBoxPrimitive(currentILGenContext(), value, inferExpressionType(expression));
}

ILValue callReturning(const std::string &irType, const std::string &callee, const std::string &arguments) {
  ILGenContext &context = currentILGenContext();
  const std::string result = context.newTemporary();
  context.emit(result + " = call " + irType + " @" + callee + "(" + arguments + ")");
  return makeILValue(irType, result);
}

// A list the list natives may read: a value of a list interface type is
// replaced by the elements of its run-time class.
std::string listOperand(const ILValue &list, bool byRuntimeClass) {
  if (!byRuntimeClass) return list.value;
  return callReturning("i8*", "zolv_collections_ArrayList_elementsOf", "i8* " + list.value).value;
}

}  // namespace collection_method_detail

namespace cmd = collection_method_detail;

bool isArrayListOrSubclassName(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &type) {
  return context && !type.empty() && lambdaIsArrayListType(context, token, type);
}

bool isPrimitiveGenericArgumentMatch(const std::string &receiverType, const std::string &valueType) {
  const std::string simple = simpleTypeName(valueType);
  if (!isPrimitiveScalarTypeName(simple)) return false;
  const std::string element = genericPrimitiveArgumentName(receiverType);
  return element.empty() || (element == simple && isPrimitiveScalarTypeName(element));
}

std::string genericTypeArgument(const std::string &type, std::size_t index) {
  std::string base;
  std::vector<std::string> arguments;
  splitBaseAndGenericArguments(type, base, arguments);
  if (arguments.empty()) ClassLoader::genericInstanceArguments(type, arguments);
  return index < arguments.size() ? arguments[index] : std::string();
}

ILValue emitMapGetWithDefault(const MapGetRequest &request) {
  ILGenContext &context = currentILGenContext();
  const AbstractNode &node = *request.node;
  const std::string keySimple = simpleTypeName(request.keyType);
  const std::string valueIr = irTypeOf(request.valueType);
  // The key, converted to the key type, as an object.
  ILValue key = request.key->generateILValue();
  if (keySimple != "Object") {
    key = coerceArgument(context, key, irTypeOf(request.keyType), node.token, request.keyType, request.methodName, 0,
                         request.keyStaticType);
  }
  const ILValue keyObject = boxMapKey(node, key, keySimple == "Object" ? request.keyStaticType : request.keyType);
  // The default, evaluated whether the key is present or not.
  ILValue fallback = request.fallback->generateILValue();
  fallback = coerceArgument(context, fallback, valueIr, node.token, request.valueType, request.methodName, 1,
                            inferExpressionType(request.fallback));
  // A value read as an Int comes back as its number from one native, which
  // reads the found value as the boxed read below does (a number the map
  // holds is never boxed for it).
  if (valueIr == "i64") {
    const std::string slot = context.newTemporary();
    context.emit(slot + " = alloca i64");
    const std::string found = context.newTemporary();
    context.emit(found + " = call i1 @zolv_collections_Map_tryGetInt(i8* " + request.map.value + ", i8* " +
                 keyObject.value + ", i64* " + slot + ", i32 " +
                 std::to_string(integerTypeKind(simpleTypeName(request.valueType))) + ")");
    const std::string read = context.newTemporary();
    context.emit(read + " = load i64, i64* " + slot);
    const std::string merged = context.newTemporary();
    context.emit(merged + " = select i1 " + found + ", i64 " + read + ", i64 " + fallback.value);
    return makeILValue(valueIr, merged);
  }
  // The lookup and the two outcomes.
  const std::string slot = context.newTemporary();
  context.emit(slot + " = alloca i8*");
  const std::string found = context.newTemporary();
  context.emit(found + " = call i1 @zolv_collections_Map_tryGet(i8* " + request.map.value + ", i8* " +
               keyObject.value + ", i8** " + slot + ")");
  const std::string hit = context.newLabel("map_get_hit");
  const std::string miss = context.newLabel("map_get_miss");
  const std::string end = context.newLabel("map_get_end");
  context.emit("br i1 " + found + ", label %" + hit + ", label %" + miss);
  context.emitLabel(hit);
  const std::string stored = context.newTemporary();
  context.emit(stored + " = load i8*, i8** " + slot);
  MapCastRequest cast;
  cast.valueTypeName = request.valueType;
  cast.valueIRType = valueIr;
  cast.node = &node;
  cast.methodName = request.methodName;
  const ILValue value = emitMapGetWithCast(cast, makeILValue("i8*", stored));
  const std::string hitEnd = context.currentBlockLabel();
  context.emit("br label %" + end);
  context.emitLabel(miss);
  context.emit("br label %" + end);
  context.emitLabel(end);
  const std::string merged = context.newTemporary();
  context.emit(merged + " = phi " + valueIr + " [" + value.value + ", %" + hitEnd + "], [" + fallback.value + ", %" +
               miss + "]");
  return makeILValue(valueIr, merged);
}

ILValue emitMapContainsValue(const AbstractNode &node, const ILValue &map, const std::shared_ptr<ExpressionNode> &value) {
  const ILValue lowered = value->generateILValue();
  const ILValue boxed = boxMapValue(node, lowered, inferExpressionType(value));
  return cmd::callReturning("i1", "zolv_collections_Map_containsValue", "i8* " + map.value + ", i8* " + boxed.value);
}

ILValue emitMapRemove(const AbstractNode &node, const ILValue &map, const std::shared_ptr<ExpressionNode> &key) {
  const ILValue lowered = key->generateILValue();
  const ILValue boxed = boxMapKey(node, lowered, inferExpressionType(key));
  return cmd::callReturning("i1", "zolv_collections_Map_remove", "i8* " + map.value + ", i8* " + boxed.value);
}

ILValue emitMapListCall(const ILValue &map, std::string_view method) {
  return cmd::callReturning("i8*", "zolv_collections_Map_" + std::string(method), "i8* " + map.value);
}

ILValue emitMapClear(const ILValue &map) {
  currentILGenContext().emit("call void @zolv_collections_Map_clear(i8* " + map.value + ")");
  return cmd::voidValue();
}

bool emitArrayListAddPrimitive(ILGenContext &context, const ILValue &list, const ILValue &element,
                               const std::string &elementType) {
  const std::string simple = simpleTypeName(elementType);
  if (simple == "Boolean" && element.type == "i1") {
    context.emit("call void @zolv_collections_ArrayList_addPrimitiveBool(i8* " + list.value + ", i1 " + element.value +
                 ")");
    return true;
  }
  const bool integral = isIntegralOrCharTypeName(simple) && element.type == "i64";
  const bool floating = (simple == "Float" || simple == "Double") && element.type == "double";
  if (!integral && !floating) return false;
  const std::string name = emitStringConstantRef(context, simple);
  context.emit("call void @zolv_collections_ArrayList_addPrimitive" + std::string(integral ? "I64" : "Double") +
               "(i8* " + list.value + ", " + element.type + " " + element.value + ", i8* " + name + ")");
  return true;
}

ILValue emitListAppend(const ILValue &list, const std::string &listType, const ILValue &element,
                       const std::string &elementType) {
  ILGenContext &context = currentILGenContext();
  const bool primitiveMatch = isPrimitiveGenericArgumentMatch(listType, elementType);
  // An Int goes straight into a list packed as Int while its buffer has room.
  if (primitiveMatch && simpleTypeName(elementType) == "Int" && element.type == "i64") {
    emitPackedIntListAppend(context, list.value, element.value,
                            [&] { emitArrayListAddPrimitive(context, list, element, elementType); });
    return cmd::voidValue();
  }
  if (primitiveMatch && emitArrayListAddPrimitive(context, list, element, elementType)) return cmd::voidValue();
  const ILValue boxed = emitBoxPrimitive(context, element, elementType);
  context.emit("call void @zolv_collections_ArrayList_add(i8* " + list.value + ", i8* " + boxed.value + ")");
  return cmd::voidValue();
}

ILValue emitListInsert(const AbstractNode &node, const ILValue &list, const std::shared_ptr<ExpressionNode> &index,
                       const std::shared_ptr<ExpressionNode> &element, const std::string &methodName) {
  ILGenContext &context = currentILGenContext();
  ILValue position = index->generateILValue();
  position = coerceArgument(context, position, "i64", node.token, "Int", methodName, 0, inferExpressionType(index));
  const ILValue boxed = cmd::loweredAndBoxed(element);
  // The insert raises for a position outside the list: its trace names this line.
  emitUpdateCurrentCallSite(context, node.token);
  context.emit("call void @zolv_collections_ArrayList_addAt(i8* " + list.value + ", i64 " + position.value + ", i8* " +
               boxed.value + ")");
  return cmd::voidValue();
}

ILValue emitListClear(const ILValue &list) {
  currentILGenContext().emit("call void @zolv_collections_ArrayList_clear(i8* " + list.value + ")");
  return cmd::voidValue();
}

ILValue emitListSort(const ILValue &list, const std::string &listType) {
  currentILGenContext().emit("call void @" + sortRoutineFor(listType) + "(i8* " + list.value + ")");
  return cmd::voidValue();
}

ILValue emitListSortNew(const ILValue &list) {
  return cmd::callReturning("i8*", "zolv_collections_ArrayList_sortNew", "i8* " + list.value);
}

ILValue emitNDArraySort(const ILValue &array) {
  return cmd::callReturning("i8*", "zolv_math_NDArray_sort", "i8* " + array.value);
}

ILValue emitListCount(const AbstractNode &, const ILValue &list, bool byRuntimeClass,
                      const std::shared_ptr<ExpressionNode> &value) {
  const ILValue boxed = cmd::loweredAndBoxed(value);
  const std::string operand = cmd::listOperand(list, byRuntimeClass);
  return cmd::callReturning("i64", "zolv_collections_ArrayList_count", "i8* " + operand + ", i8* " + boxed.value);
}

ILValue emitListJoin(const AbstractNode &node, const ILValue &list, bool byRuntimeClass,
                     const std::shared_ptr<ExpressionNode> &separator, const std::string &methodName) {
  ILGenContext &context = currentILGenContext();
  ILValue text = separator->generateILValue();
  text = coerceArgument(context, text, "i8*", node.token, "String", methodName, 0, "");
  const std::string operand = cmd::listOperand(list, byRuntimeClass);
  return cmd::callReturning("i8*", "zolv_collections_ArrayList_join", "i8* " + operand + ", i8* " + text.value);
}

} // namespace zolv::compiler
