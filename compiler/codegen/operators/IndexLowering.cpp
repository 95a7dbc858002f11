// The "[]" operator node: the choice of its form, the receiver kinds in
// their fixed order, the element reads of each collection family, operator[]
// of classes and the fallback through the runtime's element natives.
#include "compiler/codegen/operators/IndexLowering.h"

#include "compiler/base/CompilerException.h"
#include "compiler/codegen/expressions/TypeNameQualification.h"
#include "compiler/codegen/expressions/CallArguments.h"
#include "compiler/codegen/expressions/CallEmission.h"
#include "compiler/codegen/expressions/CollectionTypeNames.h"
#include "compiler/codegen/expressions/ConstantEvaluation.h"
#include "compiler/codegen/expressions/DispatchClassification.h"
#include "compiler/codegen/expressions/IntegerBounds.h"
#include "compiler/codegen/expressions/MethodCallSymbols.h"
#include "compiler/codegen/expressions/NumericConversions.h"
#include "compiler/codegen/expressions/NumericTypeNames.h"
#include "compiler/codegen/expressions/PrimitiveLists.h"
#include "compiler/codegen/expressions/ValueBoxing.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/ElementAccess.h"
#include "compiler/codegen/nodes/BoxedNumberReads.h"
#include "compiler/codegen/nodes/PackedIntListAccess.h"
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"
#include "compiler/codegen/nodes/IrTypes.h"
#include "compiler/codegen/nodes/NullReceiverChecks.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/SymbolNames.h"
#include "compiler/codegen/nodes/TreeWalkers.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/codegen/operators/CollectionMethodEmitters.h"
#include "compiler/context/CollectionClasses.h"
#include "compiler/context/Context.h"
#include "compiler/context/KnownTypes.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/context/TypeSpelling.h"
#include "compiler/sources/ClassLoader.h"

namespace zolv::compiler {

namespace index_lowering_detail {

using NodePtr = std::shared_ptr<ExpressionNode>;

[[noreturn]] void raiseIndexError(const TokenPtr &token, const std::string &message) {
  throw CompilerException(token, message, CompilerException::TypeErrorKind);
}

NodePtr operand(const OperatorExpressionNode &node, std::size_t index) {
  return index < node.children.size() ? std::dynamic_pointer_cast<ExpressionNode>(node.children[index]) : nullptr;
}

// The plain identifier an expression is, or empty.
std::string plainIdentifier(const NodePtr &expression) {
  const auto *value = dynamic_cast<const ValueExpressionNode *>(expression.get());
  if (value == nullptr || !value->token || value->token->type != TokenTypes::IDENTIFIER) return {};
  const std::string &name = value->token->text;
  return name.find('.') == std::string::npos ? name : std::string();
}

// The receiver lowered; a non-object is the receiver family's error.
ILValue lowerReceiver(const OperatorExpressionNode &node, const char *message) {
  ILValue receiver = operand(node, 0)->generateILValue();
  if (receiver.type != "i8*") raiseIndexError(node.token, message);
  return receiver;
}

// An index lowered and made "i64": a Double through the checked conversion
// (ValueException "Invalid Long value" for NaN and out-of-range values), an
// object index only when its static type is a number.
ILValue lowerIndexValue(const OperatorExpressionNode &node, const NodePtr &index) {
  const std::string type = inferExpressionType(index);
  ILValue value = index->generateILValue();
  if ((value.type == "i8*" || value.type == "void") && !isNumericIndexTypeName(type)) {
    raiseIndexError(node.token, "Index expression must be an integer");
  }
  return emitConversionToInt64(value);
}

std::string elementTypeAt(const std::vector<std::string> &arguments, std::size_t position) {
  return position < arguments.size() ? arguments[position] : std::string();
}

// The receiver's instantiated class (for a type with generic arguments).
std::string instantiatedReceiverType(const OperatorExpressionNode &node, const std::string &type) {
  if (type.empty() || type.find('<') == std::string::npos || !node.context) return type;
  const std::string instance = ClassLoader::instantiateTypeName(type, node.context, node.token);
  return instance.empty() ? type : instance;
}

bool isKnownOrLoadable(const OperatorExpressionNode &node, const std::string &type) {
  if (type.empty() || !node.context) return false;
  if (node.context->isKnownType(type)) return true;
  try {
    return ClassLoader::ensureClassLoaded(type, node.context, node.token);
  } catch (const CompilerException &) {
    return false;
  }
}

// The return type of the class's operator[], when it declares one.
std::string declaredIndexResultType(const OperatorExpressionNode &node, const std::string &type) {
  if (!node.context) return {};
  const std::string instance = instantiatedReceiverType(node, type);
  try {
    (void)ClassLoader::ensureClassLoaded(instance, node.context, node.token);
  } catch (const CompilerException &) {
  }
  if (!node.context->hasMethod(instance, "operator[]")) return {};
  return node.context->nearestMethodOverload(instance, "operator[]").returnType;
}

// emitNullCheckedUnbox: a null element reads as the zero of its type.
ILValue emitNullCheckedUnbox(const ILValue &object, const std::string &elementType, const std::string &prefix) {
  std::string irType;
  std::string zero;
  if (elementType == "Boolean") {
    irType = "i1";
    zero = "0";
  } else if (elementType == "Double" || elementType == "Float") {
    irType = "double";
    zero = "0.0";
  } else if (isIntegerLikeTypeName(elementType)) {
    irType = "i64";
    zero = "0";
  } else {
    return object;
  }
  ILGenContext &context = currentILGenContext();
  const std::string isNull = context.newTemporary();
  context.emit(isNull + " = icmp eq i8* " + object.value + ", null");
  const std::string nullLabel = context.newLabel(prefix + "_null");
  const std::string valueLabel = context.newLabel(prefix + "_val");
  const std::string endLabel = context.newLabel(prefix + "_end");
  context.emit("br i1 " + isNull + ", label %" + nullLabel + ", label %" + valueLabel);
  context.emitLabel(valueLabel);
  const ILValue field = emitUnboxValueField(object, elementType);
  const std::string valueBlock = context.currentBlockLabel();
  context.emit("br label %" + endLabel);
  context.emitLabel(nullLabel);
  context.emit("br label %" + endLabel);
  context.emitLabel(endLabel);
  const std::string joined = context.newTemporary();
  context.emit(joined + " = phi " + irType + " [" + field.value + ", %" + valueBlock + "], [" + zero + ", %" +
               nullLabel + "]");
  return makeILValue(irType, joined);
}

// ---- Array construction and the receiver families ------------------------------------------------------

// The qualified type a name child denotes (T in T[n]); empty when the child
// is no type name (a variable of that name hides the type).
std::string typeNameOfChild(const OperatorExpressionNode &node, const NodePtr &child) {
  const auto *value = dynamic_cast<const ValueExpressionNode *>(child.get());
  // A dotted type name (pkg.Type[n]): the path the operators spell, qualified.
  if (value == nullptr && node.context && child && child->token && child->token->text == ".") {
    return qualifyTypeNameFromNodeContext(node.context, node.token, child);
  }
  if (value == nullptr || !value->token || value->token->type != TokenTypes::IDENTIFIER || !node.context) return {};
  const std::string &name = value->token->text;
  const std::string simple = simpleTypeName(name);
  if (simple.empty() || !(simple[0] >= 'A' && simple[0] <= 'Z')) return {};
  ILGenContext &generation = currentILGenContext();
  if (generation.hasLocal(name) || generation.hasGlobal(name)) return {};
  if (node.context->isVariableDeclared(name) || node.context->isConstant(name)) return {};
  if (!node.context->isKnownType(name) && !isPrimitiveTypeName(name)) {
    try {
      if (!ClassLoader::ensureClassLoaded(name, node.context, node.token)) return {};
    } catch (const CompilerException &) {
      return {};
    }
  }
  try {
    const std::string resolved = ClassLoader::resolveTypeName(name, node.context, node.token);
    return resolved.empty() ? name : resolved;
  } catch (const CompilerException &) {
    return name;
  }
}

ILValue lowerArrayConstruction(const OperatorExpressionNode &node, const std::string &typeName) {
  const NodePtr size = operand(node, 1);
  // The size is of an integer type.
  const std::string sizeType = simpleTypeName(inferExpressionType(size));
  if (!isIntegerLikeTypeName(sizeType) || sizeType == "Char" || sizeType == "CodeUnit") raiseIndexError(node.token, "Array size must be an integer");
  // The array class.
  std::string arrayClass = ClassLoader::instantiateTypeName(typeName + "[]", node.context, node.token);
  if (arrayClass.empty()) arrayClass = "zolv.collections.Array<" + typeName + ">";
  try {
    (void)ClassLoader::ensureClassLoaded(arrayClass, node.context, node.token);
  } catch (const CompilerException &) {
  }
  const ILValue count = emitConversionToInt64(size->generateILValue());
  ILGenContext &context = currentILGenContext();
  const ILValue className = context.stringConstant(arrayClass);
  const std::string array = context.newTemporary();
  emitAllocObject(context, array, className);
  // The constructor raises for a negative size: its trace names this line.
  emitUpdateCurrentCallSite(context, node.token);
  context.emit("call void @zolv_collections_Array_ctor(i8* " + array + ", i64 " + count.value + ")");
  context.recordArraySize(array, count.value);
  return makeILValue("i8*", array);
}

ILValue lowerSetIndex(const OperatorExpressionNode &node, const std::string &type) {
  const ILValue receiver = lowerReceiver(node, "Expected object value for set access");
  const ILValue index = lowerIndexValue(node, operand(node, 1));
  ILGenContext &context = currentILGenContext();
  const std::string item = context.newTemporary();
  emitUpdateCurrentCallSite(context, node.token);
  context.emit(item + " = call i8* @zolv_collections_HashSet_operator_index(i8* " + receiver.value + ", i64 " +
               index.value + ")");
  return emitUnboxValueField(makeILValue("i8*", item),
                             elementTypeAt(elementTypeArgumentsOf(type, node.context, node.token), 0));
}

// The type a map literal stored under a string-literal key of the variable
// it was assigned to, as typing records it; empty when nothing is recorded.
std::string recordedMemberType(const OperatorExpressionNode &node) {
  const std::string name = plainIdentifier(operand(node, 0));
  std::string text;
  if (name.empty() || !node.context || !stringLiteralIndexKey(node.children[1].get(), text)) return {};
  std::string fact;
  if (!node.context->variableMemberFact(name, text, fact)) return {};
  return fact;
}

// The value found under a key of a map typed with a class as its value type
// is of that class (or null): a map shared with code that sees it as
// Map<String, Object> may hold anything. The class of a generic value type
// is tested without its arguments, and a type that is no known class (a
// generic parameter, a function or array type) is not tested.
void emitMapValueClassTest(const OperatorExpressionNode &node, const std::string &value, const std::string &valueType) {
  const std::string checked = valueType.substr(0, valueType.find('<'));
  if (checked.empty() || simpleTypeName(checked) == "Object" || !node.context) return;
  if (checked.find_first_of("[(-> ") != std::string::npos || !node.context->isKnownType(checked)) return;
  ILGenContext &context = currentILGenContext();
  const ILValue name = context.stringConstant(checked);
  const std::string instance = context.newTemporary();
  context.emit(instance + " = call i1 @Zolv_isInstanceOf(i8* " + value + ", i8* " + name.value + ")");
  const std::string isNull = context.newTemporary();
  context.emit(isNull + " = icmp eq i8* " + value + ", null");
  const std::string passes = context.newTemporary();
  context.emit(passes + " = or i1 " + isNull + ", " + instance);
  const std::string okLabel = context.newLabel("map_value_class_ok");
  const std::string failLabel = context.newLabel("map_value_class_fail");
  context.emit("br i1 " + passes + ", label %" + okLabel + ", label %" + failLabel);
  context.emitLabel(failLabel);
  emitUpdateCurrentCallSite(context, node.token);
  const ILValue errorType = context.stringConstant("TypeError");
  // A script's class is named in the message as it is written, without its file part.
  std::string written = valueType;
  if (const std::size_t dollar = written.find('$'); dollar != std::string::npos) written = written.substr(dollar + 1);
  const ILValue message = context.stringConstant("Cannot cast map value to " + written);
  context.emit("call void @Zolv_raise(i8* " + errorType.value + ", i8* " + message.value + ")");
  context.emit("br label %" + okLabel);
  context.emitLabel(okLabel);
}

ILValue lowerMapIndex(const OperatorExpressionNode &node, const std::string &type) {
  // The map and its boxed key.
  const ILValue receiver = lowerReceiver(node, "Expected object value for map access");
  const NodePtr keyNode = operand(node, 1);
  std::string keyType = inferExpressionType(keyNode);
  ILValue keyValue = keyNode->generateILValue();
  ILGenContext &context = currentILGenContext();
  // The value type: the second argument.
  std::string base;
  std::vector<std::string> arguments;
  if (!splitBaseAndGenericArguments(type, base, arguments) || arguments.size() < 2) {
    arguments.clear();
    completeTypeArguments(type, arguments, node.context, node.token);
  }
  std::string valueType = arguments.size() >= 2 ? arguments[1] : std::string();
  const std::string mapKeyType = arguments.empty() ? std::string() : arguments[0];
  keyValue = keyOfDeclaredType(node, keyValue, keyType, mapKeyType);
  const std::string mapValueType = valueType;
  bool typedByFact = false;
  if (valueType.empty() || simpleTypeName(valueType) == "Object") {
    const std::string fact = recordedMemberType(node);
    if (!fact.empty()) {
      valueType = fact;
      typedByFact = true;
    }
  }
  std::string irType = "i8*";
  std::string missing = "null";
  if (valueType == "Boolean") {
    irType = "i1";
    missing = "0";
  } else if (valueType == "Double" || valueType == "Float") {
    irType = "double";
    missing = "0.0";
  } else if (isIntegerLikeTypeName(valueType)) {
    irType = "i64";
    missing = "0";
  }
  // Membership and the value from one probe, before any branch: the
  // native raises as operator[] does (KeyException for a missing key). An
  // integer value comes back as its number, read by the native as the
  // value block would read it from a box (an Int the map holds unboxed is
  // never boxed for the read). A type known only from a literal's facts
  // takes the boxed read, whose value is checked first.
  // An Int key of an integer read goes as its number too.
  const bool integer = irType == "i64" && !typedByFact;
  const bool intKey = integer && keyValue.type == "i64" && simpleTypeName(keyType) == "Int";
  const ILValue key = intKey ? keyValue : boxMapKey(node, keyValue, keyType);
  const std::string value = context.newTemporary();
  const std::string present = context.newTemporary();
  const std::string slot = context.newTemporary();
  emitUpdateCurrentCallSite(context, node.token);
  // The native reads the value as the value type (its code as the casts
  // number it): a map viewed as holding a narrower type than it does gives
  // the number exactly or raises, never a part of it.
  const std::string widthCode = ", i32 " + std::to_string(integerTypeKind(simpleTypeName(valueType))) + ")";
  // A program's class extending the map may declare its own _tryGet,
  // which then answers for the class's objects; a missing key raises
  // KeyException as the stored entries' read does.
  const std::string readType = integer ? "i64" : "i8*";
  const std::string missingLabel = context.newLabel("map_missing");
  const std::string valueLabel = context.newLabel("map_value");
  const std::string doneLabel = context.newLabel("map_done");
  context.emit(slot + " = alloca " + readType);
  MapLookupCall lookup;
  lookup.node = &node;
  lookup.map = receiver;
  lookup.key = key;
  lookup.keyType = mapKeyType;
  lookup.valueType = mapValueType;
  lookup.slot = context.newTemporary();
  context.emit(lookup.slot + " = alloca i8*");
  context.emit("store i8* null, i8** " + lookup.slot);
  // The stored entries' read, which raises for a missing key.
  const auto storedRead = [&] {
    const std::string found = context.newTemporary();
    if (intKey) {
      context.emit(found + " = call i1 @zolv_collections_Map_readIntKeyed(i8* " + receiver.value + ", i64 " +
                   key.value + ", i64* " + slot + widthCode);
    } else if (integer) {
      context.emit(found + " = call i1 @zolv_collections_Map_readIntForIndex(i8* " + receiver.value + ", i8* " +
                   key.value + ", i64* " + slot + widthCode);
    } else {
      context.emit(found + " = call i1 @zolv_collections_Map_readForIndex(i8* " + receiver.value + ", i8* " +
                   key.value + ", i8** " + slot + ")");
    }
    return found;
  };
  // The value the class's lookup found, as the read gives it.
  const auto ownValue = [&] {
    const std::string object = context.newTemporary();
    context.emit(object + " = load i8*, i8** " + lookup.slot);
    if (!integer) return makeILValue("i8*", object);
    MapCastRequest cast;
    cast.valueTypeName = valueType;
    cast.valueIRType = "i64";
    cast.node = &node;
    cast.methodName = "operator[]";
    return emitMapGetWithCast(cast, makeILValue("i8*", object));
  };
  std::vector<std::pair<std::string, std::string>> reads;  // value, block
  // A hit of the class's lookup joins the value block; a miss of it (or of
  // the stored entries) has the stored entries' read raise KeyException.
  const auto ownHitBlock = [&](const std::string &label) {
    context.emitLabel(label);
    const ILValue own = ownValue();
    reads.emplace_back(own.value, context.currentBlockLabel());
    context.emit("br label %" + valueLabel);
  };
  const auto raisingMissBlock = [&](const std::string &label) {
    context.emitLabel(label);
    (void)storedRead();
    context.emit("br label %" + missingLabel);
  };
  if (intKey) {
    // An Int key stays a number: the class is asked at the site (which
    // remembers the answer for the map's class) before the read.
    const MapLookupAnswer asked = emitOverridableMapLookup(lookup, storedRead);
    const std::string hit = context.newLabel("map_hit");
    const std::string ownHit = context.newLabel("map_own_hit");
    const std::string storedHit = context.newLabel("map_stored_hit");
    const std::string miss = context.newLabel("map_miss");
    const std::string ownMiss = context.newLabel("map_own_miss");
    context.emit("br i1 " + asked.found + ", label %" + hit + ", label %" + miss);
    context.emitLabel(hit);
    context.emit("br i1 " + asked.own + ", label %" + ownHit + ", label %" + storedHit);
    ownHitBlock(ownHit);
    context.emitLabel(storedHit);
    const std::string stored = context.newTemporary();
    context.emit(stored + " = load i64, i64* " + slot);
    reads.emplace_back(stored, storedHit);
    context.emit("br label %" + valueLabel);
    context.emitLabel(miss);
    context.emit("br i1 " + asked.own + ", label %" + ownMiss + ", label %" + missingLabel);
    raisingMissBlock(ownMiss);
  } else {
    // One native call for a plain map; 2 for an object of a program's
    // class extending the map, whose class is asked then.
    const std::string answer = context.newTemporary();
    if (integer) {
      context.declareCalledFunction("declare i32 @zolv_collections_Map_tryGetIntOrDefer(i8*, i8*, i64*, i32)");
      context.emit(answer + " = call i32 @zolv_collections_Map_tryGetIntOrDefer(i8* " + receiver.value + ", i8* " +
                   key.value + ", i64* " + slot + widthCode);
    } else {
      context.declareCalledFunction("declare i32 @zolv_collections_Map_tryGetOrDefer(i8*, i8*, i8**)");
      context.emit(answer + " = call i32 @zolv_collections_Map_tryGetOrDefer(i8* " + receiver.value + ", i8* " +
                   key.value + ", i8** " + slot + ")");
    }
    const std::string deferredLabel = context.newLabel("map_deferred");
    const std::string storedLabel = context.newLabel("map_stored");
    const std::string storedMiss = context.newLabel("map_stored_miss");
    const std::string ownHit = context.newLabel("map_own_hit");
    const std::string ownMiss = context.newLabel("map_own_miss");
    const std::string isDeferred = context.newTemporary();
    context.emit(isDeferred + " = icmp eq i32 " + answer + ", 2");
    context.emit("br i1 " + isDeferred + ", label %" + deferredLabel + ", label %" + storedLabel +
                 ", !prof !{!\"branch_weights\", i32 1, i32 2000}");
    context.emitLabel(deferredLabel);
    const std::string ownFound = emitClassMapLookup(lookup);
    context.emit("br i1 " + ownFound + ", label %" + ownHit + ", label %" + ownMiss);
    ownHitBlock(ownHit);
    context.emitLabel(storedLabel);
    const std::string stored = context.newTemporary();
    context.emit(stored + " = load " + readType + ", " + readType + "* " + slot);
    reads.emplace_back(stored, storedLabel);
    context.emit(present + " = icmp eq i32 " + answer + ", 1");
    context.emit("br i1 " + present + ", label %" + valueLabel + ", label %" + storedMiss);
    raisingMissBlock(storedMiss);
    raisingMissBlock(ownMiss);
  }
  context.emitLabel(missingLabel);
  emitUpdateCurrentCallSite(context, node.token);
  const ILValue errorType = context.stringConstant("KeyException");
  const ILValue message = context.stringConstant("Key not found");
  context.emit("call void @Zolv_raise(i8* " + errorType.value + ", i8* " + message.value + ")");
  context.emit("br label %" + doneLabel);
  // The found value, read as the value type.
  context.emitLabel(valueLabel);
  std::string incoming;
  for (const auto &[read, block] : reads) incoming += (incoming.empty() ? "[" : ", [") + read + ", %" + block + "]";
  context.emit(value + " = phi " + readType + " " + incoming);
  // The literal's type under this key is only what the map held when it was
  // assigned: the value found must still be of it, or the read is refused
  // rather than reinterpreted.
  std::string found = value;
  if (typedByFact) {
    const std::string checkedName = valueType.substr(0, valueType.find('<'));
    const ILValue name = context.stringConstant(checkedName);
    found = context.newTemporary();
    emitUpdateCurrentCallSite(context, node.token);
    context.emit(found + " = call i8* @Zolv_checkedCast(i8* " + value + ", i8* " + name.value + ")");
  } else if (irType == "i8*") {
    emitMapValueClassTest(node, value, valueType);
  }
  const ILValue read =
      integer ? makeILValue("i64", value) : emitUnboxValueField(makeILValue("i8*", found), valueType);
  const std::string readBlock = context.currentBlockLabel();
  context.emit("br label %" + doneLabel);
  context.emitLabel(doneLabel);
  const std::string joined = context.newTemporary();
  context.emit(joined + " = phi " + irType + " [" + read.value + ", %" + readBlock + "], [" + missing + ", %" +
               missingLabel + "]");
  return makeILValue(irType, joined);
}

ILValue lowerObjectIndex(const OperatorExpressionNode &node) {
  const ILValue receiver = lowerReceiver(node, "Expected object value for indexed access");
  const NodePtr keyNode = operand(node, 1);
  const std::string keyType = inferExpressionType(keyNode);
  const ILValue key = boxMapKey(node, keyNode->generateILValue(), keyType);
  ILGenContext &context = currentILGenContext();
  const std::string value = context.newTemporary();
  emitUpdateCurrentCallSite(context, node.token);
  context.emit(value + " = call i8* @Zolv_indexDynamic(i8* " + receiver.value + ", i8* " + key.value + ")");
  return makeILValue("i8*", value);
}

// The element type of a tuple read: the one argument, the common argument,
// or the argument at a literal index.
std::string tupleElementType(const OperatorExpressionNode &node, const std::string &type) {
  std::string element = "Object";
  const std::vector<std::string> arguments = elementTypeArgumentsOf(type, node.context, node.token);
  if (arguments.size() == 1) {
    element = arguments.front();
  } else if (arguments.size() >= 2) {
    bool allEqual = !arguments.front().empty();
    for (const std::string &argument : arguments) allEqual = allEqual && argument == arguments.front();
    if (allEqual) element = arguments.front();
    const NodePtr index = operand(node, 1);
    const auto *literal = dynamic_cast<const ValueExpressionNode *>(index.get());
    if (literal != nullptr && literal->token && literal->token->type == TokenTypes::INT_VALUE) {
      const std::int64_t position = integerLiteralValue(*literal);
      if (position >= 0 && static_cast<std::uint64_t>(position) < arguments.size()) element = arguments[position];
    }
  }
  return element;
}

ILValue lowerTupleIndex(const OperatorExpressionNode &node, const std::string &type) {
  const ILValue receiver = lowerReceiver(node, "Expected object value for tuple access");
  const ILValue index = lowerIndexValue(node, operand(node, 1));
  ILGenContext &context = currentILGenContext();
  const std::string item = context.newTemporary();
  emitUpdateCurrentCallSite(context, node.token);
  context.emit(item + " = call i8* @zolv_collections_Tuple_operator_index(i8* " + receiver.value + ", i64 " +
               index.value + ")");
  std::string element = tupleElementType(node, type);
  if (element == "Object") {
    const std::string declared = declaredIndexResultType(node, type);
    if (!declared.empty()) element = declared;
  }
  return emitNullCheckedUnbox(makeILValue("i8*", item), element, "tuple");
}

// The element type of a list: its first argument, else what its class's
// operator[] returns.
std::string listElementType(const OperatorExpressionNode &node, const std::string &type) {
  std::string element = elementTypeAt(elementTypeArgumentsOf(type, node.context, node.token), 0);
  if (element.empty()) element = declaredIndexResultType(node, type);
  return element;
}

// Whether a list element of this type is read by one of the typed readers
// (Boolean, Double, Float, integer kinds) rather than as a runtime value.
bool isPrimitiveElementRead(const std::string &element) {
  return element == "Boolean" || element == "Double" || element == "Float" || isIntegerLikeTypeName(element);
}

ILValue lowerListIndex(const OperatorExpressionNode &node, const std::string &type) {
  const ILValue receiver = lowerReceiver(node, "Expected object value for list access");
  const ILValue index = lowerIndexValue(node, operand(node, 1));
  const std::string element = listElementType(node, type);
  ILGenContext &context = currentILGenContext();
  const std::string arguments = "(i8* " + receiver.value + ", i64 " + index.value + ")";
  // An Int list packed as Int is read in place; the reader runs otherwise.
  if (simpleTypeName(element) == "Int") {
    return emitPackedIntListRead(context, receiver.value, index.value, [&] {
      emitUpdateCurrentCallSite(context, node.token);
      const std::string item = context.newTemporary();
      context.emit(item + " = call i64 @zolv_collections_ArrayList_getIntFast" + arguments);
      // A raise of the reader leaves here, before the element is used.
      emitPendingErrorCheck(context);
      return item;
    });
  }
  // A Double list packed as Double likewise.
  if (simpleTypeName(element) == "Double") {
    return emitPackedDoubleListRead(context, receiver.value, index.value, [&] {
      emitUpdateCurrentCallSite(context, node.token);
      const std::string item = context.newTemporary();
      context.emit(item + " = call double @zolv_collections_ArrayList_getDouble" + arguments);
      // A raise of the reader leaves here, before the element is used.
      emitPendingErrorCheck(context);
      return item;
    });
  }
  // The readers raise IndexException (and NullException): their trace names this line.
  if (!isPrimitiveElementRead(element)) {
    // A list of runtime values is read in place when its form allows.
    return emitSlotListRead(context, receiver.value, index.value, [&] {
      emitUpdateCurrentCallSite(context, node.token);
      const std::string item = context.newTemporary();
      context.emit(item + " = call i8* @zolv_collections_ArrayList_operator_index" + arguments);
      // A raise of the reader leaves here, before the element is used.
      emitPendingErrorCheck(context);
      return item;
    });
  }
  emitUpdateCurrentCallSite(context, node.token);
  if (element == "Boolean") {
    const std::string item = context.newTemporary();
    const std::string flag = context.newTemporary();
    context.emit(item + " = call i64 @zolv_collections_ArrayList_getIntFast" + arguments);
    context.emit(flag + " = icmp ne i64 " + item + ", 0");
    return makeILValue("i1", flag);
  }
  const std::string item = context.newTemporary();
  if (element == "Double" || element == "Float") {
    context.emit(item + " = call double @zolv_collections_ArrayList_getDouble" + arguments);
    return makeILValue("double", item);
  }
  context.emit(item + " = call i64 @zolv_collections_ArrayList_getIntFast" + arguments);
  return makeILValue("i64", item);
}

ILValue lowerImmutableListIndex(const OperatorExpressionNode &node, const std::string &type) {
  const ILValue receiver = lowerReceiver(node, "Expected object value for immutable list access");
  const ILValue index = lowerIndexValue(node, operand(node, 1));
  ILGenContext &context = currentILGenContext();
  const std::string item = context.newTemporary();
  emitUpdateCurrentCallSite(context, node.token);
  context.emit(item + " = call i8* @zolv_collections_ImmutableList_operator_index(i8* " + receiver.value + ", i64 " +
               index.value + ")");
  return emitNullCheckedUnbox(makeILValue("i8*", item), listElementType(node, type), "ilist");
}

ILValue lowerArrayElementRead(const OperatorExpressionNode &node, const std::string &type) {
  const ILValue receiver = lowerReceiver(node, "Expected object value for array access");
  const NodePtr indexNode = operand(node, 1);
  const ILValue index = lowerIndexValue(node, indexNode);
  // A non-negative index, by constant or by the known bounds of its
  //    operands; the fast read compares it unsigned.
  const std::optional<std::int64_t> bound = evaluateIntegerLowerBound(indexNode);
  // The element type.
  const std::string element = listElementType(node, type);
  // The local's fetched data pointer and size.
  ArrayFastIndexRequest request;
  const std::string name = plainIdentifier(operand(node, 0));
  if (!name.empty()) request.hasCachedArray = currentILGenContext().lookupArrayFastPath(name, request.cachedArray);
  request.ilContext = &currentILGenContext();
  request.array = receiver;
  request.index = index;
  request.indexKnownNonNegative = bound.has_value() && *bound >= 0;
  request.node = &node;
  // The typed accessors: the read of any other array, and of one without
  //    an inline buffer after the inline read's bounds test.
  ILGenContext &context = currentILGenContext();
  const std::string arguments = "(i8* " + receiver.value + ", i64 " + index.value + ")";
  const std::string simple = simpleTypeName(element);
  const auto typedRead = [&]() -> ILValue {
    const std::string item = context.newTemporary();
    emitUpdateCurrentCallSite(context, node.token);
    if (simple == "Boolean") {
      const std::string flag = context.newTemporary();
      context.emit(item + " = call i64 @zolv_collections_Array_getInt" + arguments);
      context.emit(flag + " = icmp ne i64 " + item + ", 0");
      return makeILValue("i1", flag);
    }
    if (simple == "Double" || simple == "Float") {
      context.emit(item + " = call double @zolv_collections_Array_getDouble" + arguments);
      return makeILValue("double", item);
    }
    if (isIntegerLikeTypeName(simple)) {
      context.emit(item + " = call i64 @zolv_collections_Array_getInt" + arguments);
      return makeILValue("i64", item);
    }
    context.emit(item + " = call i8* @zolv_collections_Array_operator_index" + arguments);
    return makeILValue("i8*", item);
  };
  // A null array raises at the read: in the inline read's failure block,
  // else before the typed accessor (which would give 0 or null).
  request.nullMessage = nullReceiverMessage(NullMemberAccess::Call, type, "operator[]");
  // Inline for raw elements.
  if (!isFlaggedBuiltinCollectionType(type)) {
    request.generalRead = typedRead;
    const FastIndexResult fast = emitArrayFastIndex(request, simple);
    if (fast.handled) return fast.value;
  }
  NullReceiverGuard guard(context, receiver, node.token, NullMemberAccess::Call, type, "operator[]");
  return guard.finish(typedRead());
}

ILValue lowerStringIndex(const OperatorExpressionNode &node) {
  const ILValue receiver = operand(node, 0)->generateILValue();
  const ILValue index = lowerIndexValue(node, operand(node, 1));
  if (receiver.type != "i8*") raiseIndexError(node.token, "String index requires a pointer value");
  ILGenContext &context = currentILGenContext();
  const std::string character = context.newTemporary();
  emitUpdateCurrentCallSite(context, node.token);
  context.emit(character + " = call i64 @Zolv_stringCharAt(i8* " + receiver.value + ", i64 " + index.value + ")");
  return makeILValue("i64", character);
}

// ---- operator[] of classes ---------------------------------------------------------------------------

std::optional<ILValue> lowerClassIndexOperator(const OperatorExpressionNode &node, const std::string &receiverType) {
  const NodePtr index = operand(node, 1);
  // The one-argument overload; an unsigned parameter also takes an Int.
  const std::string indexType = inferExpressionType(index);
  std::string owner = receiverType;
  MethodOverload overload;
  bool found = node.context->resolveMethodPositional(receiverType, "operator[]", {indexType}, owner, overload);
  if (!found && needsImplicitConversion("UInt", indexType, index)) {
    owner = receiverType;
    found = node.context->resolveMethodPositional(receiverType, "operator[]", {"UInt"}, owner, overload);
  }
  if (!found) return std::nullopt;
  // A class of the program extending a built-in collection without an
  // operator[] of its own reaches the collection's native reader, which
  // returns the element as a runtime value: the collection's own read,
  // typed by the instance that owns the native, converts it.
  if (overload.isNative) {
    const std::shared_ptr<Context> &scope = node.context;
    if (isArrayListCollectionName(owner, scope, node.token)) return lowerListIndex(node, owner);
    if (isImmutableListTypeName(owner, scope, node.token)) return lowerImmutableListIndex(node, owner);
    if (isMapTypeName(owner, scope, node.token)) return lowerMapIndex(node, owner);
  }
  const MethodOverload rewritten = rewriteOverloadForReceiver(node.context, node.token, receiverType, overload);
  if (rewritten.isStatic) raiseIndexError(node.token, "Invalid static operator[] access for " + receiverType);
  if (rewritten.parameterTypes.size() != 1) raiseIndexError(node.token, "operator[] expects 1 argument");
  const ILValue receiver = lowerReceiver(node, "Expected object value for operator[]");
  const ILValue argument = index->generateILValue();
  return emitOperatorIndexCall(node.context, node.token, receiverType, owner, rewritten, receiver, {argument}, true);
}

// A class of the program's own whose operator[] takes no value of the
// index's type: its nearest overload is called, so that the index is
// converted to the parameter's type or refused with the argument's message,
// instead of reading the object as a map.
ILValue lowerNearestClassIndexOperator(const OperatorExpressionNode &node, const std::string &receiverType) {
  const MethodOverload overload = node.context->nearestMethodOverload(receiverType, "operator[]");
  std::string owner = node.context->resolveMethodOwnerByName(receiverType, "operator[]");
  if (owner.empty()) owner = receiverType;
  const MethodOverload rewritten = rewriteOverloadForReceiver(node.context, node.token, receiverType, overload);
  if (rewritten.isStatic) raiseIndexError(node.token, "Invalid static operator[] access for " + receiverType);
  if (rewritten.parameterTypes.size() != 1) raiseIndexError(node.token, "operator[] expects 1 argument");
  const ILValue receiver = lowerReceiver(node, "Expected object value for operator[]");
  const NodePtr index = operand(node, 1);
  const ILValue argument = index->generateILValue();
  const std::string &parameter = rewritten.parameterTypes.front();
  const ILValue converted = coerceArgument(currentILGenContext(), argument, irTypeOf(parameter), node.token, parameter,
                                           "operator[]", 0, inferExpressionType(index));
  return emitOperatorIndexCall(node.context, node.token, receiverType, owner, rewritten, receiver, {converted}, true);
}

// ---- The fallback -------------------------------------------------------------------------------------

ILValue lowerIndexFallback(const OperatorExpressionNode &node, const std::string &type, const std::string &instance) {
  const ILValue receiver = operand(node, 0)->generateILValue();
  if (receiver.type != "i8*") raiseIndexError(node.token, "Unsupported index access for type '" + instance + "'");
  const std::shared_ptr<Context> &scope = node.context;
  const TokenPtr &token = node.token;
  ILGenContext &context = currentILGenContext();
  const auto either = [&](bool (*test)(const std::string &, const std::shared_ptr<Context> &, const TokenPtr &)) {
    return test(type, scope, token) || test(instance, scope, token);
  };
  const auto elementRead = [&](const char *native) {
    const ILValue index = lowerIndexValue(node, operand(node, 1));
    const std::string item = context.newTemporary();
    emitUpdateCurrentCallSite(context, token);
    context.emit(item + " = call i8* @" + native + "(i8* " + receiver.value + ", i64 " + index.value + ")");
    return makeILValue("i8*", item);
  };
  if (either(&isTupleClassName)) {
    const ILValue item = elementRead("zolv_collections_Tuple_operator_index");
    const std::string element = tupleElementType(node, isTupleClassName(type, scope, token) ? type : instance);
    if (element == "Boolean" || element == "Double" || element == "Float") {
      return emitNullCheckedUnbox(item, element, "tuple");
    }
    return item;
  }
  if (either(&isArrayListCollectionName)) return elementRead("zolv_collections_ArrayList_operator_index");
  if (either(&isImmutableListTypeName)) return elementRead("zolv_collections_ImmutableList_operator_index");
  if (either(&isFixedArrayClassName)) return elementRead("zolv_collections_Array_operator_index");
  // Read as a map.
  const NodePtr keyNode = operand(node, 1);
  const std::string keyType = inferExpressionType(keyNode);
  const ILValue key = boxMapKey(node, keyNode->generateILValue(), keyType);
  const std::string value = context.newTemporary();
  emitUpdateCurrentCallSite(context, token);
  context.emit(value + " = call i8* @zolv_collections_Map_operator_index(i8* " + receiver.value + ", i8* " +
               key.value + ")");
  return makeILValue("i8*", value);
}

// ---- Several indices ----------------------------------------------------------------------------------

// The NDArray read of grid[i, j] on an NDArray of Double.
ILValue emitNDArrayRead(const OperatorExpressionNode &node, const NodePtr &base, const ILValue &first,
                        const ILValue &second, bool recordCallSite) {
  const ILValue receiver = base->generateILValue();
  if (receiver.type != "i8*") raiseIndexError(node.token, "Expected NDArray object for indexed access");
  ILGenContext &context = currentILGenContext();
  const ILValue row = coerceArgument(context, first, "i64", node.token, "Int", "operator[]", 0, "");
  const ILValue column = coerceArgument(context, second, "i64", node.token, "Int", "operator[]", 1, "");
  const std::string value = context.newTemporary();
  if (recordCallSite) emitUpdateCurrentCallSite(context, node.token);
  context.emit(value + " = call double @zolv_math_NDArray_getDouble2DNative(i8* " + receiver.value + ", i64 " +
               row.value + ", i64 " + column.value + ")");
  return makeILValue("double", value);
}

std::vector<ILValue> lowerEach(const std::vector<NodePtr> &indices) {
  std::vector<ILValue> values;
  for (const NodePtr &index : indices) values.push_back(index->generateILValue());
  return values;
}

// x[a, b, ...]: the operator[] that takes that many indices, the NDArray
// read, else nested single indices. The form is chosen from the indices'
// types before any of them is lowered, so each index is lowered once.
ILValue lowerMultiIndexAccess(OperatorExpressionNode &node) {
  const NodePtr receiverNode = operand(node, 0);
  if (!receiverNode) raiseIndexError(node.token, "Invalid index access");
  const std::string type = inferExpressionType(receiverNode);
  if (type.empty()) raiseIndexError(node.token, "Cannot infer index target type");
  const std::string instance = instantiatedReceiverType(node, type);
  if (!node.context || !isKnownOrLoadable(node, instance)) {
    raiseIndexError(node.token, "Unsupported index access for type '" + type + "'");
  }
  // The indices and their types.
  std::vector<NodePtr> indices;
  std::vector<std::string> indexTypes;
  for (std::size_t i = 1; i < node.children.size(); ++i) {
    const NodePtr index = operand(node, i);
    if (!index) raiseIndexError(node.token, "Invalid index argument");
    indices.push_back(index);
    indexTypes.push_back(inferExpressionType(index));
  }
  // An NDArray of Double.
  if (indices.size() == 2 && ndArrayElementTypeName(type, node.context, node.token)) {
    const std::vector<ILValue> values = lowerEach(indices);
    return emitNDArrayRead(node, receiverNode, values[0], values[1], true);
  }
  // A map's key is one value: m[a, b] and m[(a, b)] read the tuple key
  // (a, b), as the store m[a, b] = v writes it.
  if (isMapTypeName(type, node.context, node.token)) {
    TokenPtr tupleToken = makeSyntheticToken(node.token, TokenTypes::IDENTIFIER, "__zolv_tuple_literal__");
    tupleToken->isCall = true;
    tupleToken->argumentCount = static_cast<std::int32_t>(indices.size());
    auto key = std::make_shared<CallableExpressionNode>(node.context, tupleToken);
    for (const NodePtr &index : indices) key->addChild(index);
    auto read = std::make_shared<OperatorExpressionNode>(node.context, node.token);
    read->addChild(node.children[0]);
    read->addChild(key);
    return read->generateILValue();
  }
  // The overload, else nested single indices.
  std::string owner = instance;
  MethodOverload overload;
  bool found = node.context->resolveMethodPositional(instance, "operator[]", indexTypes, owner, overload);
  std::string display;
  if (!found && ClassLoader::genericInstanceDisplayName(instance, display) && !display.empty() && display != instance) {
    owner = display;
    found = node.context->resolveMethodPositional(display, "operator[]", indexTypes, owner, overload);
  }
  if (!found) return lowerNestedIndexChain(node.children[0], node);
  if (overload.isStatic) raiseIndexError(node.token, "No matching operator[] overload");
  const MethodOverload rewritten = rewriteOverloadForReceiver(node.context, node.token, instance, overload);
  if (rewritten.parameterTypes.size() != indices.size()) return lowerNestedIndexChain(node.children[0], node);
  // Indices first, then the receiver.
  const std::vector<ILValue> values = lowerEach(indices);
  const ILValue receiver = lowerReceiver(node, "Expected object value for operator[]");
  return emitOperatorIndexCall(node.context, node.token, instance, owner, rewritten, receiver, values, true);
}

// x[i][j] (or x[i, j] held in one operand) on a class whose operator[]
// takes that many indices; nothing written when it declines.
std::optional<ILValue> lowerChainedIndexAccess(OperatorExpressionNode &node) {
  NodePtr base = operand(node, 0);
  std::vector<NodePtr> indices;
  const auto *inner = dynamic_cast<const OperatorExpressionNode *>(base.get());
  if (inner != nullptr && inner->token && inner->token->text == "[]" && inner->children.size() >= 2 &&
      std::dynamic_pointer_cast<ExpressionNode>(inner->children[0])) {
    NodePtr innerBase = std::dynamic_pointer_cast<ExpressionNode>(inner->children[0]);
    for (std::size_t i = 1; i < inner->children.size(); ++i) {
      if (auto index = std::dynamic_pointer_cast<ExpressionNode>(inner->children[i])) indices.push_back(index);
    }
    base = innerBase;
  }
  const auto *second = dynamic_cast<const OperatorExpressionNode *>(node.children[1].get());
  if (second != nullptr && second->token && second->token->text == "[]" && second->children.size() == 2) {
    const auto *first = dynamic_cast<const ValueExpressionNode *>(second->children[0].get());
    if (first != nullptr && first->token && first->token->type != TokenTypes::IDENTIFIER) {
      if (auto a = std::dynamic_pointer_cast<ExpressionNode>(second->children[0])) indices.push_back(a);
      if (auto b = std::dynamic_pointer_cast<ExpressionNode>(second->children[1])) indices.push_back(b);
    }
  }
  if (!(second != nullptr && second->token && second->token->text == "[]" && second->children.size() == 2 &&
        dynamic_cast<const ValueExpressionNode *>(second->children[0].get()) != nullptr &&
        second->children[0]->token && second->children[0]->token->type != TokenTypes::IDENTIFIER)) {
    flattenArgumentExpressions(std::dynamic_pointer_cast<ExpressionNode>(node.children[1]), indices);
  }
  if (indices.size() < 2) return std::nullopt;
  const std::string type = inferExpressionType(base);
  if (type.empty() || !node.context) return std::nullopt;
  const std::string instance = instantiatedReceiverType(node, type);
  if (!isKnownOrLoadable(node, instance)) return std::nullopt;
  std::vector<std::string> indexTypes;
  for (const NodePtr &index : indices) indexTypes.push_back(inferExpressionType(index));
  std::string owner = instance;
  MethodOverload overload;
  if (!node.context->resolveMethodPositional(instance, "operator[]", indexTypes, owner, overload) ||
      overload.isStatic || overload.parameterTypes.size() != indices.size()) {
    return std::nullopt;
  }
  const std::vector<ILValue> values = lowerEach(indices);
  if (values.size() == 2 && ndArrayElementTypeName(type, node.context, node.token)) {
    return emitNDArrayRead(node, base, values[0], values[1], false);
  }
  const MethodOverload rewritten = rewriteOverloadForReceiver(node.context, node.token, instance, overload);
  const ILValue receiver = base->generateILValue();
  if (receiver.type != "i8*") raiseIndexError(node.token, "Expected object value for operator[]");
  return emitOperatorIndexCall(node.context, node.token, instance, owner, rewritten, receiver, values, false);
}

// ---- The reflective call --------------------------------------------------------------------------------

ILValue emitReflectiveOperatorCall(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                   const std::string &receiverType, const std::string &owner,
                                   const MethodOverload &overload, const ILValue &receiver,
                                   const std::vector<ILValue> &arguments, std::string_view methodName) {
  ILGenContext &generation = currentILGenContext();
  std::string list = "i64 " + std::to_string(arguments.size());
  for (std::size_t k = 0; k < arguments.size(); ++k) {
    const ILValue boxed = emitBoxPrimitive(generation, arguments[k], overload.parameterTypes[k]);
    list += ", i8* " + boxed.value;
  }
  const std::string packed = generation.newTemporary();
  generation.emit(packed + " = call i8* (i64, ...) @zolv_collections_ArrayList_literal(" + list + ")");
  emitJitTypeDependencies(context, token, owner.empty() ? receiverType : owner);
  const ILValue name = generation.stringConstant(methodName);
  const ILValue signature = generation.stringConstant(buildSignatureTypeList(context, token, overload, arguments.size()));
  const std::string result = generation.newTemporary();
  generation.emit(result + " = call i8* @Zolv_invokeReflectedMethodSig(i8* " + receiver.value + ", i8* " + name.value +
                  ", i8* " + signature.value + ", i8* " + packed + ")");
  return makeILValue("i8*", result);
}

} // namespace index_lowering_detail

namespace ild = index_lowering_detail;

bool stringLiteralIndexKey(const AbstractNode *index, std::string &key) {
  const auto *literal = dynamic_cast<const ValueExpressionNode *>(index);
  if (literal == nullptr || !literal->token || literal->token->type != TokenTypes::STRING) return false;
  key = literal->token->text;
  if (key.size() >= 2 && ((key.front() == '"' && key.back() == '"') || (key.front() == '\'' && key.back() == '\''))) {
    key = key.substr(1, key.size() - 2);
  }
  return true;
}

ILValue emitUnboxValueField(const ILValue &object, std::string_view elementType) {
  std::string irType;
  if (elementType == "Boolean") {
    irType = "i1";
  } else if (elementType == "Double" || elementType == "Float") {
    irType = "double";
  } else if (isIntegerLikeTypeName(elementType)) {
    irType = "i64";
  } else {
    return makeILValue("i8*", object.value);
  }
  return emitBoxedNumberRead(currentILGenContext(), object.value, irType, "Zolv_getField_" + irType);
}

MethodOverload rewriteOverloadForReceiver(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                          const std::string &receiverType, const MethodOverload &overload) {
  MethodOverload rewritten = overload;
  std::vector<std::string> names;
  std::vector<std::string> arguments;
  try {
    if (!context || !ClassLoader::genericSignatureOf(receiverType, context, token, names, arguments)) return rewritten;
  } catch (const CompilerException &) {
    return rewritten;
  }
  for (std::string &parameter : rewritten.parameterTypes) parameter = rewriteTypeNames(parameter, names, arguments);
  rewritten.returnType = rewriteTypeNames(rewritten.returnType, names, arguments);
  return rewritten;
}

ILValue emitOperatorIndexCall(const std::shared_ptr<Context> &context, const TokenPtr &token,
                              const std::string &receiverType, const std::string &owner,
                              const MethodOverload &overload, const ILValue &receiver,
                              const std::vector<ILValue> &arguments, bool recordCallSite,
                              std::string_view methodName) {
  ILGenContext &generation = currentILGenContext();
  const std::string method(methodName);
  // Each argument as its parameter's type.
  std::vector<ILValue> converted;
  for (std::size_t k = 0; k < arguments.size() && k < overload.parameterTypes.size(); ++k) {
    const std::string &parameter = overload.parameterTypes[k];
    converted.push_back(coerceArgument(generation, arguments[k], irTypeOf(parameter), token, parameter, method, k, ""));
  }
  if (recordCallSite) emitUpdateCurrentCallSite(generation, token);
  std::string symbol = resolveMethodCallSymbol(context, token, receiverType, owner, method, overload);
  if (!findBuiltinNativeMethodForReceiver(context, token, receiverType, owner, method, overload)) {
    symbol += duplicateSuffix(overloadIndexFor(context, owner, method, overload));
  }
  const std::string returnType = irTypeOf(overload.returnType);
  std::string argumentText = "i8* " + receiver.value;
  for (std::size_t k = 0; k < converted.size(); ++k) {
    argumentText += ", " + irTypeOf(overload.parameterTypes[k]) + " " + converted[k].value;
  }
  // An interface: the reflective call only (a Void result is dropped).
  const bool ownerIsInterface = context && (context->isInterface(receiverType) || context->isInterface(owner));
  if (ownerIsInterface) {
    const ILValue result = ild::emitReflectiveOperatorCall(context, token, receiverType, owner, overload, receiver,
                                                           converted, methodName);
    if (returnType == "void") return makeILValue("void", "");
    if (returnType == "i8*") return result;
    return emitUnboxValueField(result, returnType == "i1" ? "Boolean" : returnType == "double" ? "Double" : "Long");
  }
  // A method a subclass may override is found at run time.
  if (context) {
    DispatchInput dispatch;
    dispatch.referenceReceiver = receiver.type == "i8*";
    dispatch.finalType = context->isFinalClass(receiverType) || context->isFinalClass(owner);
    dispatch.overload = &overload;
    if (classifyDispatch(dispatch).kind == DispatchKind::Virtual) {
      return emitPackedVirtualCall(context, token, receiver, owner, method, overload, argumentText, returnType);
    }
  }
  // Object results of a class method: the receiver's class tested first.
  if (!overload.isNative && returnType == "i8*" && receiver.type == "i8*" && context) {
    const std::string matches = emitRuntimeOwnerTypeMatches(
        receiver.value, ClassLoader::resolveTypeName(owner, context, token), simpleTypeName(owner));
    const std::string directLabel = generation.newLabel("class_direct");
    const std::string reflectLabel = generation.newLabel("class_reflect");
    const std::string endLabel = generation.newLabel("class_call_end");
    generation.emit("br i1 " + matches + ", label %" + directLabel + ", label %" + reflectLabel);
    generation.emitLabel(directLabel);
    const std::string direct = generation.newTemporary();
    generation.emit(direct + " = call i8* @" + symbol + "(" + argumentText + ")");
    generation.emit("br label %" + endLabel);
    generation.emitLabel(reflectLabel);
    const ILValue reflected = ild::emitReflectiveOperatorCall(context, token, receiverType, owner, overload, receiver,
                                                              converted, methodName);
    const std::string reflectBlock = generation.currentBlockLabel();
    generation.emit("br label %" + endLabel);
    generation.emitLabel(endLabel);
    const std::string joined = generation.newTemporary();
    generation.emit(joined + " = phi i8* [" + direct + ", %" + directLabel + "], [" + reflected.value + ", %" +
                    reflectBlock + "]");
    return makeILValue("i8*", joined);
  }
  // A direct call.
  if (returnType == "void") {
    generation.emit("call void @" + symbol + "(" + argumentText + ")");
    return makeILValue("void", "");
  }
  const std::string result = generation.newTemporary();
  generation.emit(result + " = call " + returnType + " @" + symbol + "(" + argumentText + ")");
  return makeILValue(returnType, result);
}

ILValue lowerIndexExpression(OperatorExpressionNode &node) {
  // Several indices in one node.
  if (node.children.size() >= 3) return ild::lowerMultiIndexAccess(node);
  // Both children are expressions.
  const ild::NodePtr receiverNode = ild::operand(node, 0);
  const ild::NodePtr indexNode = ild::operand(node, 1);
  if (!receiverNode || !indexNode) ild::raiseIndexError(node.token, "Invalid index access");
  // A local kept as a primitive buffer, read in place.
  const std::string name = ild::plainIdentifier(receiverNode);
  PrimitiveBufferInfo buffer;
  if (!name.empty() && lookupReadableBuffer(name, buffer)) {
    return emitPrimitiveListElement(buffer, ild::lowerIndexValue(node, indexNode), node.token);
  }
  // T[n].
  const std::string arrayElement = ild::typeNameOfChild(node, receiverNode);
  if (!arrayElement.empty()) return ild::lowerArrayConstruction(node, arrayElement);
  // X[i][j] on a class taking two indices.
  if (std::optional<ILValue> chained = ild::lowerChainedIndexAccess(node)) return *chained;
  // The receiver families, first match wins.
  const std::string type = inferExpressionType(receiverNode);
  const std::shared_ptr<Context> &scope = node.context;
  const TokenPtr &token = node.token;
  if (isSetTypeName(type, scope, token)) return ild::lowerSetIndex(node, type);
  if (isMapTypeName(type, scope, token)) return ild::lowerMapIndex(node, type);
  if (type == "Object") return ild::lowerObjectIndex(node);
  if (isTupleClassName(type, scope, token)) return ild::lowerTupleIndex(node, type);
  if (isArrayListCollectionName(type, scope, token)) return ild::lowerListIndex(node, type);
  if (isImmutableListTypeName(type, scope, token)) return ild::lowerImmutableListIndex(node, type);
  if (isFixedArrayClassName(type, scope, token)) return ild::lowerArrayElementRead(node, type);
  // A text typed by its qualified name (String(45) is typed "zolv.String").
  if (type == "String" || type == "zolv.String") return ild::lowerStringIndex(node);
  // A class with its own operator[].
  const std::string instance = ild::instantiatedReceiverType(node, type);
  if (ild::isKnownOrLoadable(node, instance)) {
    if (std::optional<ILValue> value = ild::lowerClassIndexOperator(node, instance)) return *value;
    const bool ownClass = findBuiltinCollectionClass(instance) == nullptr &&
                          !isPrimitiveTypeName(simpleTypeName(instance)) && simpleTypeName(instance) != "Object" &&
                          !node.context->isAssignable("zolv.collections.Map<Object, Object>", instance);
    if (ownClass && node.context->hasMethod(instance, "operator[]")) {
      return ild::lowerNearestClassIndexOperator(node, instance);
    }
    // A class of the program's own with no operator[] at all is no map.
    if (ownClass) {
      std::string shown = type;
      try {
        shown = ClassLoader::displayTypeName(type, node.context, node.token);
      } catch (const CompilerException &) {
      }
      ild::raiseIndexError(node.token, "Unsupported index access for type '" + (shown.empty() ? type : shown) + "'");
    }
  }
  return ild::lowerIndexFallback(node, type, instance);
}

} // namespace zolv::compiler
