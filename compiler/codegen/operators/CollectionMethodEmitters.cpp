/*
 * Writes LLVM IR text for calls on built-in maps, lists and arrays into the current ILGenContext,
 * and hands back the name and type of the result. An emitter lowers its argument expressions where
 * it takes them, brings them to the form a runtime native expects, then emits the call. The map
 * lookups go further: they branch between a native and a method declared by the receiver's own
 * class, and join the outcomes with phis. These depend on the context's current block, which
 * nested emitters may change, so a block's label is read after the nested code has been emitted. A
 * default-value get runs from emitMapGetWithDefault to emitClassMapLookup, and from there to
 * emitOverridableMapLookup or to a call by name.
 */
#include "compiler/codegen/operators/CollectionMethodEmitters.h"

#include "compiler/codegen/expressions/CallEmission.h"
#include "compiler/codegen/expressions/CollectionFamilyTests.h"
#include "compiler/codegen/expressions/MethodCallSymbols.h"
#include "compiler/codegen/expressions/NumericTypeNames.h"
#include "compiler/codegen/expressions/PrimitiveLists.h"
#include "compiler/codegen/expressions/TypeNameQualification.h"
#include "compiler/codegen/expressions/ValueBoxing.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/ir/SharedHelpers.h"
#include "compiler/codegen/ir/StringConstantPool.h"
#include "compiler/codegen/nodes/AbstractNode.h"
#include "compiler/codegen/nodes/ElementAccess.h"
#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"
#include "compiler/codegen/nodes/IrTypes.h"
#include "compiler/codegen/nodes/OffsetAccessIr.h"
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

// Pastes its parts into one call instruction, so the arguments must already carry their IR types.
// For example "i64", "f" and "i8* %1, i8* %2" give a line of the form "%3 = call i64 @f(i8* %1,
// i8* %2)" and an i64 value named %3. It neither declares the callee nor updates the call site; a
// caller that needs either does so first.
ILValue callReturning(const std::string &irType, const std::string &callee, const std::string &arguments) {
  ILGenContext &context = currentILGenContext();
  const std::string result = context.newTemporary();
  context.emit(result + " = call " + irType + " @" + callee + "(" + arguments + ")");
  return makeILValue(irType, result);
}

// A list the list natives may read: a value of a list interface type is
// replaced by the elements of its run-time class.
std::string listOperand(const ILValue &list, bool byRuntimeClass) {
  // With the flag set this emits a call at the point where it is used, so callers place it after
  // the code of the other argument. Without the flag nothing is emitted and the list's own pointer
  // is used.
  if (!byRuntimeClass) return list.value;
  return callReturning("i8*", "zolv_collections_ArrayList_elementsOf", "i8* " + list.value).value;
}

}  // namespace collection_method_detail

namespace cmd = collection_method_detail;

// A null context or an empty type name answers false before the class test is reached.
bool isArrayListOrSubclassName(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &type) {
  return context && !type.empty() && lambdaIsArrayListType(context, token, type);
}

// Compares simple names exactly and considers no widening: an Int value matches a receiver whose
// element name is Int or empty, but not one whose element name is Double. A false answer sends
// emitListAppend to the boxed append.
bool isPrimitiveGenericArgumentMatch(const std::string &receiverType, const std::string &valueType) {
  const std::string simple = simpleTypeName(valueType);
  if (!isPrimitiveScalarTypeName(simple)) return false;
  const std::string element = genericPrimitiveArgumentName(receiverType);
  return element.empty() || (element == simple && isPrimitiveScalarTypeName(element));
}

// Arguments written in the type name win; the class loader's registered ones are asked for only
// when the name has none. An index past the end gives an empty string, so with two arguments index
// 1 is the last that answers.
std::string genericTypeArgument(const std::string &type, std::size_t index) {
  std::string base;
  std::vector<std::string> arguments;
  splitBaseAndGenericArguments(type, base, arguments);
  if (arguments.empty()) ClassLoader::genericInstanceArguments(type, arguments);
  return index < arguments.size() ? arguments[index] : std::string();
}

// Emits the blocks site, ask, asked, own, native and end. The remembered target is tried first,
// the resolver runs only when it is null, and the address found then selects the class's method or
// emitNative's code. The slot is written on the own path only when that method answers true, so a
// caller must test the answer before reading the slot.
MapLookupAnswer emitOverridableMapLookup(const MapLookupCall &call, const std::function<std::string()> &emitNative) {
  ILGenContext &context = currentILGenContext();
  const std::shared_ptr<Context> &scope = call.node->context;
  const TokenPtr &token = call.node->token;
  // The receiver's class's own method, if a program's class declares it.
  const auto displayed = [&](const std::string &type) {
    std::string instance = ClassLoader::instantiateTypeName(type, scope, token);
    return ClassLoader::displayTypeName(instance.empty() ? type : instance, scope, nullptr);
  };
  const ILValue name = context.stringConstant("_tryGet");
  // The two displayed names are joined by the character 0x1F, which marks where the key type ends:
  // names shown as String and Int become String, 0x1F, Int. The method is looked up by this text,
  // so both types have to be named as the overriding declaration's types are.
  const ILValue signature = context.stringConstant(displayed(call.keyType) + '\x1F' + displayed(call.valueType));
  // The answer the site remembers for the receiver's class, else the
  // runtime's, which the site then remembers; a native is answered as the
  // resolving function's own address.
  const std::string resolver = "Zolv_resolveOverridingMethodAtSite";
  context.declareCalledFunction("declare i8* @" + resolver + "(i8*, i8*, i8*, i64, i8**)");
  const std::string siteWord = newVirtualSiteWord();
  const std::string entry = context.newLabel("map_lookup_site");
  // The explicit branch closes whatever block was open and starts one with a known label. The phi
  // that picks the address has to name its predecessor blocks, and this label is one of them.
  context.emit("br label %" + entry);
  context.emitLabel(entry);
  const std::string remembered = context.newTemporary();
  context.emit(remembered + " = call i8* @" + std::string(virtualTargetHelper) + "(i8* " + call.map.value +
               ", i8** " + siteWord + ")");
  const std::string hasAnswer = context.newTemporary();
  context.emit(hasAnswer + " = icmp ne i8* " + remembered + ", null");
  const std::string ask = context.newLabel("map_lookup_ask");
  const std::string asked = context.newLabel("map_lookup_asked");
  context.emit("br i1 " + hasAnswer + ", label %" + asked + ", label %" + ask + kLikelyFirstBranch);
  context.emitLabel(ask);
  const std::string resolved = context.newTemporary();
  context.emit(resolved + " = call i8* @" + resolver + "(i8* " + call.map.value + ", i8* " + name.value + ", i8* " +
               signature.value + ", i64 2, i8** " + siteWord + ")");
  context.emit("br label %" + asked);
  context.emitLabel(asked);
  const std::string address = context.newTemporary();
  // Arriving from the site block the address is the remembered one, known not to be null; arriving
  // from the ask block it is the resolver's reply.
  context.emit(address + " = phi i8* [" + remembered + ", %" + entry + "], [" + resolved + ", %" + ask + "]");
  const std::string declared = context.newTemporary();
  context.emit(declared + " = icmp ne i8* " + address + ", bitcast (i8* (i8*, i8*, i8*, i64, i8**)* @" + resolver +
               " to i8*)");
  const std::string own = context.newLabel("map_lookup_own");
  const std::string native = context.newLabel("map_lookup_native");
  const std::string end = context.newLabel("map_lookup_end");
  context.emit("br i1 " + declared + ", label %" + own + ", label %" + native);
  // The program's method: the key as its parameter type, the value through
  // a cell of the value type, boxed into the slot when found.
  context.emitLabel(own);
  const std::string keyIr = irTypeOf(call.keyType);
  ILValue key = call.key;
  // Runs inside the own block, so the native still receives the key as it was passed in. A boxed
  // key of IR type i8* is turned into, say, i64 when the key type lowers to that; a key whose IR
  // type already matches goes through unchanged. The cast helper for found map values does the
  // conversion, here with the key type as its target.
  if (key.type != keyIr) {
    MapCastRequest cast;
    cast.valueTypeName = call.keyType;
    cast.valueIRType = keyIr;
    cast.node = call.node;
    cast.methodName = "_tryGet";
    key = emitMapGetWithCast(cast, key);
  }
  LocalVariable cell;
  cell.valueType = irTypeOf(call.valueType);
  cell.storageType = primitiveStorageType(call.valueType, cell.valueType);
  cell.isUnsigned = isUnsignedPrimitiveName(call.valueType);
  cell.pointer = context.newTemporary();
  context.emit(cell.pointer + " = alloca " + cell.storageType);
  // The zero has to be spelled for the storage type, as LLVM accepts null only for pointers and
  // wants a floating literal for float and double. An i64 cell gets 0, a double cell 0.0 and an
  // i8* cell null.
  context.emit("store " + cell.storageType + " " + (cell.storageType == "i8*" ? "null" : cell.storageType == "double" ||
               cell.storageType == "float" ? "0.0" : "0") + ", " + cell.storageType + "* " + cell.pointer);
  const std::string function = context.newTemporary();
  // The resolved address is an untyped i8* and must be cast to the method's exact shape: receiver,
  // key, pointer to the value cell, with an i1 result. An i64 key and a double value give i1 (i8*,
  // i64, double*)*. The cell's storage type is used here, not its value type, because the method
  // writes through the pointer.
  context.emit(function + " = bitcast i8* " + address + " to i1 (i8*, " + keyIr + ", " + cell.storageType + "*)*");
  emitUpdateCurrentCallSite(context, token);
  const std::string ownFound = context.newTemporary();
  context.emit(ownFound + " = call i1 " + function + "(i8* " + call.map.value + ", " + keyIr + " " + key.value + ", " +
               cell.storageType + "* " + cell.pointer + ")");
  const std::string boxLabel = context.newLabel("map_lookup_box");
  const std::string ownEnd = context.newLabel("map_lookup_own_end");
  context.emit("br i1 " + ownFound + ", label %" + boxLabel + ", label %" + ownEnd);
  context.emitLabel(boxLabel);
  const ILValue value = context.emitLocalLoad(cell, false);
  const ILValue boxed = emitBoxPrimitive(context, value, simpleTypeName(call.valueType));
  context.emit("store i8* " + boxed.value + ", i8** " + call.slot);
  context.emit("br label %" + ownEnd);
  // Both outcomes of the class's method meet in this block. The final phi can therefore name one
  // predecessor for the own path, whatever blocks the load and the boxing may have opened.
  context.emitLabel(ownEnd);
  context.emit("br label %" + end);
  // The native.
  context.emitLabel(native);
  const std::string nativeFound = emitNative();
  // Read after emitNative has run, because the callback may open blocks of its own and the phi
  // needs the block that really branches to the end. Taking the native label instead would give
  // invalid IR in that case.
  const std::string nativeEnd = context.currentBlockLabel();
  context.emit("br label %" + end);
  context.emitLabel(end);
  const std::string found = context.newTemporary();
  context.emit(found + " = phi i1 [" + ownFound + ", %" + ownEnd + "], [" + nativeFound + ", %" + nativeEnd + "]");
  return {found, declared};
}

namespace {

// A map type argument that a direct call of a class's own _tryGet can be
// written for: a type the scope knows, not Object nor a generic parameter.
bool isKnownLookupType(const std::shared_ptr<Context> &scope, const std::string &type) {
  // Object, an empty name and a null scope are refused first, so the scope is dereferenced only
  // when it exists. One refused type, key or value, is enough to send emitClassMapLookup to the
  // call by name.
  if (type.empty() || simpleTypeName(type) == "Object" || !scope) return false;
  return isBuiltinTypeName(type) || scope->isKnownType(type) ||
         !ClassLoader::instantiateTypeName(type, scope, nullptr).empty();
}

} // namespace

std::string emitClassMapLookup(const MapLookupCall &call, const ILValue *fallback) {
  ILGenContext &context = currentILGenContext();
  const std::shared_ptr<Context> &scope = call.node->context;
  if (isKnownLookupType(scope, call.keyType) && isKnownLookupType(scope, call.valueType)) {
    return emitOverridableMapLookup(call, [&] {
             const std::string stored = context.newTemporary();
             context.emit(stored + " = call i1 @zolv_collections_Map_tryGet(i8* " + call.map.value + ", i8* " +
                          call.key.value + ", i8** " + call.slot + ")");
             return stored;
           })
        .found;
  }
  // A map type that does not give its key and value types (Map or HashMap
  // without type arguments): the class's get, found by name when the
  // program runs, asks its own lookup; it raises for a missing key when
  // there is no default.
  std::string arguments = "i64 " + std::string(fallback ? "2" : "1") + ", i8* " + call.key.value;
  // The literal call takes a count followed by that many objects, so the count and the appended
  // pointers must change together: "i64 2" with key and default, "i64 1" with the key alone. The
  // key is written as i8* without conversion, so on this route it must already be an object.
  if (fallback) arguments += ", i8* " + fallback->value;
  const std::string list = context.newTemporary();
  context.emit(list + " = call i8* (i64, ...) @zolv_collections_ArrayList_literal(" + arguments + ")");
  const ILValue name = context.stringConstant("get");
  emitUpdateCurrentCallSite(context, call.node->token);
  const std::string value = context.newTemporary();
  context.emit(value + " = call i8* @Zolv_invokeReflectedMethod(i8* " + call.map.value + ", i8* " + name.value +
               ", i8* " + list + ")");
  emitPendingErrorCheck(context);
  context.emit("store i8* " + value + ", i8** " + call.slot);
  // The literal i1 constant serves as an operand wherever a temporary would. With a default given,
  // a missing key also counts as found here: get itself returned the default, it lies in the slot,
  // and the caller reads it from there like a stored value.
  return "true";
}

ILValue emitMapGetWithDefault(const MapGetRequest &request) {
  ILGenContext &context = currentILGenContext();
  const AbstractNode &node = *request.node;
  const std::string keySimple = simpleTypeName(request.keyType);
  const std::string valueIr = irTypeOf(request.valueType);
  // The key, converted to the key type, as an object.
  ILValue key = request.key->generateILValue();
  // With a declared key type the key is converted first and then boxed as that type, so an Int
  // expression for a Double key is boxed as a Double. When the key type is Object there is nothing
  // to convert to, and the expression's own static type decides the box.
  if (keySimple != "Object") {
    key = coerceArgument(context, key, irTypeOf(request.keyType), node.token, request.keyType, request.methodName, 0,
                         request.keyStaticType);
  }
  const ILValue keyObject = boxMapKey(node, key, keySimple == "Object" ? request.keyStaticType : request.keyType);
  // The default, evaluated whether the key is present or not.
  ILValue fallback = request.fallback->generateILValue();
  // The default must have the result's IR type, since it becomes an operand of the select and phi
  // instructions below. Being emitted before any branch, it is available on every path that
  // reaches them.
  fallback = coerceArgument(context, fallback, valueIr, node.token, request.valueType, request.methodName, 1,
                            inferExpressionType(request.fallback));
  // A found value of another type raises ClassCastException in the lookup
  // or the cast below: the trace names this line.
  emitUpdateCurrentCallSite(context, node.token);
  // The found object's slot, which a map class's own _tryGet writes too.
  const std::string slot = context.newTemporary();
  context.emit(slot + " = alloca i8*");
  MapLookupCall lookup;
  lookup.node = &node;
  lookup.map = request.map;
  lookup.key = keyObject;
  lookup.keyType = request.keyType;
  // The lookup uses the map's value type while the cast uses the result's type; the two may
  // differ. An empty map value type becomes Object, which makes emitClassMapLookup choose the call
  // by name.
  lookup.valueType = request.mapValueType.empty() ? std::string("Object") : request.mapValueType;
  lookup.slot = slot;
  MapCastRequest cast;
  cast.valueTypeName = request.valueType;
  cast.valueIRType = valueIr;
  cast.node = &node;
  cast.methodName = request.methodName;
  // The native answers 2 for an object of a program's class extending the
  // map: that class's own _tryGet (if it declares one) is asked then.
  // The class's own _tryGet, else the stored entries: the i1 answer, the
  // found value in the slot.
  const auto askClass = [&] {
    // The default is boxed inside the deferred block, so a lookup the native answers itself does
    // not pay for it. The pointer passed on refers to a local and is used only during this call.
    const ILValue fallbackObject = emitBoxPrimitive(context, fallback, simpleTypeName(request.valueType));
    return emitClassMapLookup(lookup, &fallbackObject);
  };
  constexpr const char *rarely = ", !prof !{!\"branch_weights\", i32 1, i32 2000}";
  // Turns the native's three-way answer into one i1: 1 gives true, 0 gives false, and 2 asks the
  // class and takes its reply. The comparison with 1 is made before the branch so that its result
  // exists in the direct block. The label of the own path's end is read after askClass, which
  // opens blocks of its own. Code emitted afterwards continues in the read block.
  const auto deferred = [&](const std::string &answer) {
    const std::string isDeferred = context.newTemporary();
    context.emit(isDeferred + " = icmp eq i32 " + answer + ", 2");
    const std::string answered = context.newTemporary();
    context.emit(answered + " = icmp eq i32 " + answer + ", 1");
    const std::string own = context.newLabel("map_get_deferred");
    const std::string read = context.newLabel("map_get_read");
    const std::string direct = context.currentBlockLabel();
    context.emit("br i1 " + isDeferred + ", label %" + own + ", label %" + read + rarely);
    context.emitLabel(own);
    const std::string asked = askClass();
    const std::string ownEnd = context.currentBlockLabel();
    context.emit("br label %" + read);
    context.emitLabel(read);
    const std::string found = context.newTemporary();
    context.emit(found + " = phi i1 [" + answered + ", %" + direct + "], [" + asked + ", %" + ownEnd + "]");
    return found;
  };
  // A value read as an Int comes back as its number from one native, which
  // reads the found value as the boxed read below does (a number the map
  // holds is never boxed for it); a class's own _tryGet gives an object.
  if (valueIr == "i64") {
    const std::string number = context.newTemporary();
    context.emit(number + " = alloca i64");
    const std::string answer = context.newTemporary();
    context.declareCalledFunction("declare i32 @zolv_collections_Map_tryGetIntOrDefer(i8*, i8*, i64*, i32)");
    context.emit(answer + " = call i32 @zolv_collections_Map_tryGetIntOrDefer(i8* " + request.map.value + ", i8* " +
                 keyObject.value + ", i64* " + number + ", i32 " +
                 std::to_string(integerTypeKind(simpleTypeName(request.valueType))) + ")");
    const std::string isDeferred = context.newTemporary();
    context.emit(isDeferred + " = icmp eq i32 " + answer + ", 2");
    const std::string own = context.newLabel("map_get_deferred");
    const std::string ownHit = context.newLabel("map_get_own_hit");
    const std::string nativeRead = context.newLabel("map_get_native");
    const std::string end = context.newLabel("map_get_end");
    context.emit("br i1 " + isDeferred + ", label %" + own + ", label %" + nativeRead + rarely);
    context.emitLabel(own);
    context.emit("store i8* null, i8** " + slot);
    const std::string asked = askClass();
    const std::string ownEnd = context.currentBlockLabel();
    context.emit("br i1 " + asked + ", label %" + ownHit + ", label %" + end);
    context.emitLabel(ownHit);
    const std::string object = context.newTemporary();
    context.emit(object + " = load i8*, i8** " + slot);
    const ILValue ownValue = emitMapGetWithCast(cast, makeILValue("i8*", object));
    const std::string ownHitEnd = context.currentBlockLabel();
    context.emit("br label %" + end);
    context.emitLabel(nativeRead);
    const std::string found = context.newTemporary();
    context.emit(found + " = icmp eq i32 " + answer + ", 1");
    const std::string read = context.newTemporary();
    context.emit(read + " = load i64, i64* " + number);
    const std::string selected = context.newTemporary();
    // The number is loaded on a miss as well, and the select then drops it. With a default of 3,
    // answer 1 and number 7 give 7, while answer 0 gives 3.
    context.emit(selected + " = select i1 " + found + ", i64 " + read + ", i64 " + fallback.value);
    context.emit("br label %" + end);
    context.emitLabel(end);
    const std::string merged = context.newTemporary();
    // Three edges arrive here: the class found nothing and the default is used, the class found an
    // object and its cast value is used, or the native answered and the select has already chosen.
    // The native block opens no further block, so its own label is still right for the phi.
    context.emit(merged + " = phi i64 [" + fallback.value + ", %" + ownEnd + "], [" + ownValue.value + ", %" +
                 ownHitEnd + "], [" + selected + ", %" + nativeRead + "]");
    return makeILValue(valueIr, merged);
  }
  // The lookup and the two outcomes.
  const std::string answer = context.newTemporary();
  context.declareCalledFunction("declare i32 @zolv_collections_Map_tryGetOrDefer(i8*, i8*, i8**)");
  context.emit(answer + " = call i32 @zolv_collections_Map_tryGetOrDefer(i8* " + request.map.value + ", i8* " +
               keyObject.value + ", i8** " + slot + ")");
  const std::string found = deferred(answer);
  const std::string hit = context.newLabel("map_get_hit");
  const std::string miss = context.newLabel("map_get_miss");
  const std::string end = context.newLabel("map_get_end");
  context.emit("br i1 " + found + ", label %" + hit + ", label %" + miss);
  context.emitLabel(hit);
  const std::string stored = context.newTemporary();
  context.emit(stored + " = load i8*, i8** " + slot);
  // The slot is loaded only on this side, where the lookup answered true and has filled it. The
  // cast may open blocks, which is why the phi below takes the label read after it rather than the
  // hit label.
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

ILValue emitMapRemove(const AbstractNode &node, const ILValue &map, const std::shared_ptr<ExpressionNode> &key,
                      const std::string &declaredKeyType) {
  std::string keyType = inferExpressionType(key);
  // The conversion comes before boxing, so the native is given a key of the kind the map declares.
  // When the caller names no declared type, the empty default is passed on.
  const ILValue lowered = keyOfDeclaredType(node, key->generateILValue(), keyType, declaredKeyType);
  const ILValue boxed = boxMapKey(node, lowered, keyType);
  return cmd::callReturning("i1", "zolv_collections_Map_remove", "i8* " + map.value + ", i8* " + boxed.value);
}

ILValue emitMapListCall(const ILValue &map, std::string_view method) {
  // The native's name is built from the method's, so "keys" calls zolv_collections_Map_keys. The
  // name is not checked here: callers may pass only methods whose native takes just the map and
  // returns an i8*.
  return cmd::callReturning("i8*", "zolv_collections_Map_" + std::string(method), "i8* " + map.value);
}

ILValue emitMapClear(const ILValue &map) {
  currentILGenContext().emit("call void @zolv_collections_Map_clear(i8* " + map.value + ")");
  return cmd::voidValue();
}

bool emitArrayListAddPrimitive(ILGenContext &context, const ILValue &list, const ILValue &element,
                               const std::string &elementType) {
  // Both the language type and the IR type have to fit. An Int held as i64 goes to addPrimitiveI64
  // with the name Int, and a Float held as double goes to addPrimitiveDouble with the name Float,
  // which tells the two floating types apart. A Float whose IR type is something else returns
  // false before any text is emitted, so the caller can still emit another append.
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

ILValue emitListAppend(const AbstractNode &node, const ILValue &list, const std::string &listType,
                       const ILValue &element, const std::string &elementType) {
  ILGenContext &context = currentILGenContext();
  const bool primitiveMatch = isPrimitiveGenericArgumentMatch(listType, elementType);
  // An Int goes straight into a list packed as Int while its buffer has room.
  // The natives raise (a null list, an element the list refuses): their
  // trace names this line.
  if (primitiveMatch && simpleTypeName(elementType) == "Int" && element.type == "i64") {
    // The callback emits the ordinary typed append for the case the inline store cannot take. The
    // call site is updated inside it, so the inline store carries no such cost.
    emitPackedIntListAppend(context, list.value, element.value, [&] {
      emitUpdateCurrentCallSite(context, node.token);
      emitArrayListAddPrimitive(context, list, element, elementType);
    });
    return cmd::voidValue();
  }
  emitUpdateCurrentCallSite(context, node.token);
  // A false answer has emitted nothing, so falling through to the boxed append adds the element
  // once.
  if (primitiveMatch && emitArrayListAddPrimitive(context, list, element, elementType)) return cmd::voidValue();
  const ILValue boxed = emitBoxPrimitive(context, element, elementType);
  context.emit("call void @zolv_collections_ArrayList_add(i8* " + list.value + ", i8* " + boxed.value + ")");
  return cmd::voidValue();
}

ILValue emitListInsert(const AbstractNode &node, const ILValue &list, const std::shared_ptr<ExpressionNode> &index,
                       const std::shared_ptr<ExpressionNode> &element, const std::string &methodName) {
  ILGenContext &context = currentILGenContext();
  // Index and element are lowered in argument order. The element is boxed whatever the list's
  // element type is; insertion has no typed route like the one for appending.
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
  // The routine is picked while compiling, from the static list type, and works on the list passed
  // in; no value comes back, unlike sortNew, which returns a pointer.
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
  // The argument's code is emitted before the elements are taken, so for a receiver typed by an
  // interface the elements are fetched after the argument has been evaluated.
  const ILValue boxed = cmd::loweredAndBoxed(value);
  const std::string operand = cmd::listOperand(list, byRuntimeClass);
  return cmd::callReturning("i64", "zolv_collections_ArrayList_count", "i8* " + operand + ", i8* " + boxed.value);
}

ILValue emitListJoin(const AbstractNode &node, const ILValue &list, bool byRuntimeClass,
                     const std::shared_ptr<ExpressionNode> &separator, const std::string &methodName) {
  ILGenContext &context = currentILGenContext();
  ILValue text = separator->generateILValue();
  // The separator must be a string pointer by the time of the call, so it is coerced to String. As
  // in count, the elements are taken only after that.
  text = coerceArgument(context, text, "i8*", node.token, "String", methodName, 0, "");
  const std::string operand = cmd::listOperand(list, byRuntimeClass);
  return cmd::callReturning("i8*", "zolv_collections_ArrayList_join", "i8* " + operand + ", i8* " + text.value);
}

} // namespace zolv::compiler
