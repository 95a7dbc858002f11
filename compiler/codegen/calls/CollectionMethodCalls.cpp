// Dotted calls of the built-in collection methods lowered straight to their
// natives: the receiver-method family (sort and sortNew of an array list,
// sort of an NDArray, the map methods), the sort, add and get fast paths of
// the member path, and the list methods sort, sortNew, count and join.
#include "compiler/codegen/calls/CallLowering.h"

#include "compiler/codegen/expressions/CollectionFamilyTests.h"
#include "compiler/codegen/expressions/IdentifierResolution.h"
#include "compiler/codegen/expressions/MemberAccess.h"
#include "compiler/codegen/expressions/NumericTypeNames.h"
#include "compiler/codegen/expressions/PrimitiveLists.h"
#include "compiler/codegen/expressions/ValueBoxing.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/CodegenTypeNames.h"
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"
#include "compiler/codegen/nodes/IrTypes.h"
#include "compiler/codegen/nodes/NullReceiverChecks.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/codegen/operators/CollectionMethodEmitters.h"
#include "compiler/context/ShownTypeNames.h"
#include "compiler/context/CollectionClasses.h"
#include "compiler/context/Context.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/context/ThreadTypeQueryCaches.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/base/CompilerException.h"

#include <string>
#include <vector>

namespace zolv::compiler {

namespace collection_call_detail {

[[noreturn]] void raiseTypeError(const TokenPtr &token, const std::string &message) {
  throw CompilerException(token, message, CompilerException::TypeErrorKind);
}

// The count must match exactly. A caller that accepts a range of counts, as add does with one or
// two, tests site.arguments itself.
void requireArgumentCount(const CallSite &site, std::size_t count, const std::string &message) {
  if (site.arguments.size() != count) raiseTypeError(site.node.token, message);
}

// The argument's value expression (a named argument's value); null when it
// is no expression.
std::shared_ptr<ExpressionNode> argumentAt(const CallSite &site, std::size_t index) {
  // An index past the end gives null too, so one null test at the caller covers both a missing
  // argument and one that is no expression.
  return index < site.arguments.size() ? site.arguments[index].value : nullptr;
}

// The class the type names, through a generated instance's generic base.
std::string resolvedClassName(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &type) {
  // Without a '<', find returns npos and substr keeps the whole text;
  // "zolv.collections.ArrayList<String>" becomes "zolv.collections.ArrayList".
  std::string base = type.substr(0, type.find('<'));
  std::string generic;
  if (ClassLoader::genericInstanceDisplayName(base, generic)) base = generic.substr(0, generic.find('<'));
  // A name that still carries an instance suffix is cut at its first "__T_", so "Box__T_String" is
  // looked up as "Box".
  if (const std::size_t cut = base.find("__T_"); cut != std::string::npos) base = base.substr(0, cut);
  const std::string resolved = ClassLoader::resolveTypeName(base, context, token);
  // An unresolved name comes back as the cut text rather than empty, so a type already written in
  // full still matches the qualified names that callers compare with.
  return resolved.empty() ? base : resolved;
}

// The type of a receiver written as a dotted or implicit-member name, told by
// typing alone: nothing of the receiver is lowered.
std::string receiverTypeByTyping(const CallableExpressionNode &node, const std::string &receiverText) {
  // The token is copied because node.token still has to hold the whole callee text, method name
  // included, for the lowering that follows.
  auto token = std::make_shared<Token>(*node.token);
  token->text = receiverText;
  token->type = TokenTypes::IDENTIFIER;
  token->isCall = false;
  try {
    return inferExpressionType(makeValueNode(node.context, token));
  } catch (const CompilerException &) {
    // A receiver that cannot be typed is no error at this point: the empty type makes
    // lowerReceiverMethodFamily decline the call and leave it to a later path.
    return {};
  }
}

// A list type that names no element type: no written argument, no
// primitive element, no registered instance argument.
bool hasNoElementType(const std::string &listType) {
  // The cheap tests on the type text come first; a generated instance may show no argument in its
  // name, so the class loader's record of instances is asked last.
  if (!firstGenericArgumentText(listType).empty() || !genericPrimitiveArgumentName(listType).empty()) return false;
  std::vector<std::string> arguments;
  ClassLoader::genericInstanceArguments(listType, arguments);
  return arguments.empty();
}

// A call of one of the six map methods on a receiver of a built-in map class.
bool isMapMethod(const std::string &method) {
  // Tests the name alone; the caller must pair it with a test that the receiver is a map. A name
  // added here also needs its own branch in lowerMapMethod, where whatever is not otherwise
  // handled goes to emitMapListCall.
  return method == "containsValue" || method == "keys" || method == "values" || method == "items" ||
         method == "clear" || method == "remove";
}

// Expects a method name that isMapMethod accepted and a map already lowered. The argument is
// passed on as an expression, so its code is generated by the emitter and not here.
ILValue lowerMapMethod(CallSite &site, const ILValue &map, const std::string &method, const std::string &mapType) {
  const CallableExpressionNode &node = site.node;
  if (map.type != "i8*") raiseTypeError(node.token, "Expected map instance");
  if (method == "containsValue" || method == "remove") {
    requireArgumentCount(site, 1, method + " expects 1 argument");
    const auto argument = argumentAt(site, 0);
    if (!argument) raiseTypeError(node.token, "Invalid method argument");
    // remove finds its entry by key and so gets the map's first type argument, String for a
    // Map<String, Double>; containsValue needs no key type.
    return method == "remove" ? emitMapRemove(node, map, argument, genericTypeArgument(mapType, 0))
                              : emitMapContainsValue(node, map, argument);
  }
  requireArgumentCount(site, 0, method + " expects 0 arguments");
  return method == "clear" ? emitMapClear(map) : emitMapListCall(map, method);
}

}  // namespace collection_call_detail

namespace ccd = collection_call_detail;

// Returns false to hand the call to a later path, and writes `result` only when it returns true. A
// call that belongs to the family but has wrong arguments throws instead. The class of the
// receiver is settled by typing before the receiver is lowered; keep that order, or a declined
// call would evaluate its receiver twice.
bool lowerReceiverMethodFamily(CallSite &site, ILValue &result) {
  CallableExpressionNode &node = site.node;
  const auto &context = node.context;
  const TokenPtr &token = node.token;
  const std::string &text = token->text;
  // Entry test: a dotted callee that does not name a type.
  if (text.find('.') == std::string::npos || !context || !context->qualifyTypeName(text).empty()) return false;
  std::vector<std::string> segments = splitQualifiedName(text);
  if (segments.size() < 2) return false;
  const std::string method = segments.back();
  // With the method taken off, the segments left are the receiver: "a.b.sort" leaves "a" and "b".
  segments.pop_back();
  // An in-place sort of a local still held as a primitive buffer.
  if (segments.size() == 1 && method == "sort" && site.arguments.empty()) {
    PrimitiveBufferInfo buffer;
    // When the inline sort is not emitted, control goes on to the ordinary receiver handling below
    // instead of failing.
    if (currentILGenContext().lookupPrimitiveBuffer(segments.front(), buffer) &&
        tryEmitInlinePrimitiveSort(segments.front(), token)) {
      result = makeILValue("void", "");
      return true;
    }
  }
  // The receiver's type, told before anything of it is lowered, so a
  // receiver the family does not take is evaluated once, by the later path.
  const bool isVariable = segments.size() == 1 && namesVariable(context, token, segments.front());
  std::string receiverType;
  // The variable test comes first, so a variable that shares its name with a class is taken as the
  // variable, and no class is loaded for it.
  if (isVariable) {
    receiverType = context->variableType(segments.front());
  } else if (segments.size() == 1 && (context->isKnownType(segments.front()) ||
                                      ClassLoader::ensureClassLoaded(segments.front(), context, token))) {
    return false;  // a static use
  }
  std::string receiverText;
  for (const std::string &segment : segments) receiverText += (receiverText.empty() ? "" : ".") + segment;
  // The recorded variable type wins. Inference is the fallback for member chains, for variables
  // without a recorded type and for those still marked as auto-typed.
  if (receiverType.empty() || receiverType == AutoTypedMarker) receiverType = ccd::receiverTypeByTyping(node, receiverText);
  if (receiverType.empty()) return false;
  // Which method of the family applies.
  const std::string receiverClass = builtinCollectionQualifiedName(receiverType);
  // An argument count is part of the NDArray test but not of the list test: sort with an argument
  // on an ArrayList is claimed here and then rejected with a type error, while on an NDArray it is
  // declined and passed on.
  const bool listSort = receiverClass == "zolv.collections.ArrayList" && (method == "sort" || method == "sortNew");
  const bool arraySort = receiverClass == "zolv.math.NDArray" && method == "sort" && site.arguments.empty();
  const bool mapMethod = isMapFamilyDescriptorName(receiverType) && ccd::isMapMethod(method);
  if (!listSort && !arraySort && !mapMethod) return false;
  if (listSort) ccd::requireArgumentCount(site, 0, method + " expects 0 arguments");
  // The receiver, lowered once.
  ILValue receiver;
  if (isVariable) {
    receiver = emitTypedFieldLoad(segments.front(), token);
  } else {
    std::string ignored;
    receiver = emitMemberAccess(context, token, segments, ignored);
  }
  // The guard needs the lowered receiver, and the native call has to be emitted between its
  // construction and finish, which takes the call's result and gives back the one to use.
  NullReceiverGuard guard(currentILGenContext(), receiver, token, NullMemberAccess::Call, receiverType, method);
  if (listSort) result = method == "sort" ? emitListSort(receiver, receiverType) : emitListSortNew(receiver);
  else if (arraySort) result = emitNDArraySort(receiver);
  else result = ccd::lowerMapMethod(site, receiver, method, receiverType);
  result = guard.finish(result);
  return true;
}

// Sorts by variable name, without a receiver value from the caller. As in the receiver family,
// false leaves `result` unwritten, and a list sort with arguments throws.
bool lowerVariableSortFastPaths(CallSite &site, const std::string &methodName, const std::string &name,
                                ILValue &result) {
  CallableExpressionNode &node = site.node;
  const auto &context = node.context;
  if (name.empty() || !context || (methodName != "sort" && methodName != "sortNew")) return false;
  ILGenContext &generation = currentILGenContext();
  // A local held as a primitive buffer sorts in place.
  PrimitiveBufferInfo buffer;
  if (methodName == "sort" && generation.lookupPrimitiveBuffer(name, buffer)) {
    // The count is checked before the inline attempt, so a buffer sort with arguments is a type
    // error here even if the inline form could not have been emitted.
    ccd::requireArgumentCount(site, 0, "sort expects 0 arguments");
    if (tryEmitInlinePrimitiveSort(name, node.token)) {
      result = makeILValue("void", "");
      return true;
    }
  }
  // A list or NDArray variable sorts through its typed native (a member of
  // this that shadows a global is sorted as a member).
  if (!generation.hasLocal(name) && !reachesGlobal(context, node.token, name)) return false;
  std::string declared = context->variableType(name);
  // A variable with no usable recorded type is judged by the type of its initializer.
  if (declared.empty() || declared == AutoTypedMarker) declared = context->variableInitializerType(name);
  // `base` serves only to compare classes; the emitters and the guard get `declared`, which still
  // has its type arguments.
  const std::string base = ccd::resolvedClassName(context, node.token, declared);
  if (base == "zolv.collections.ArrayList") {
    ccd::requireArgumentCount(site, 0, methodName + " expects 0 arguments");
    const ILValue list = emitTypedFieldLoad(name, node.token);
    NullReceiverGuard guard(generation, list, node.token, NullMemberAccess::Call, declared, methodName);
    result = guard.finish(methodName == "sort" ? emitListSort(list, declared) : emitListSortNew(list));
    return true;
  }
  if (base == "zolv.math.NDArray" && methodName == "sort" && site.arguments.empty()) {
    const ILValue array = emitTypedFieldLoad(name, node.token);
    NullReceiverGuard guard(generation, array, node.token, NullMemberAccess::Call, declared, methodName);
    result = guard.finish(emitNDArraySort(array));
    return true;
  }
  return false;
}

// Works on a receiver that is already lowered, so no path here evaluates it again. `receiver.type`
// is both input and output: add may replace it with a more precise list type, and may do so even
// when the function then returns false and a later path lowers the call.
bool lowerCollectionMethodFastPaths(CallSite &site, const std::string &method, MemberCallReceiver &receiver,
                                    ILValue &result) {
  CallableExpressionNode &node = site.node;
  const auto &context = node.context;
  const TokenPtr &token = node.token;
  // This is a reference into the caller's receiver, so assigning to it below changes what later
  // paths see; the copies next to it keep the type as it arrived.
  std::string &receiverType = receiver.type;
  const std::string declaredType = receiver.type;  // before it is made concrete
  const std::string &firstSegment = receiver.variableName;
  const std::string listType = declaredType;
  // True for ArrayList itself, not for its subclasses; those are admitted by the wider test ahead
  // of the last list methods.
  const bool plainList = ccd::resolvedClassName(context, token, receiverType) == "zolv.collections.ArrayList";
  // Also vouches for a non-null context: the variable lookups by firstSegment, and the calls that
  // learn an element type, run only under this flag.
  const bool namedVariable = !firstSegment.empty() && context;
  // The instance sort by the list's primitive element.
  if (plainList && method == "sort" && site.arguments.empty()) {
    // For a variable the context is asked first, because an element type learned by an earlier add
    // is recorded there.
    const std::string element = genericPrimitiveArgumentName(namedVariable ? context->variableType(firstSegment) : listType);
    if (isIntegralOrCharTypeName(element) || element == "Boolean" || element == "Float" || element == "Double") {
      // A receiver with no type text gets one built from the element: Double gives
      // "zolv.collections.ArrayList<Double>". Lists with other elements fall through to the
      // general sort below.
      result = emitListSort(receiver.value, listType.empty() ? "zolv.collections.ArrayList<" + element + ">" : listType);
      return true;
    }
  }
  // add: the append or insertion; a list variable without an element type
  // learns it from the first value added.
  if (method == "add") {
    // When inference gives nothing better than Object, a call whose name starts with an ASCII
    // capital is read as a constructor: for add(Point(1, 2)) the element type becomes "Point". A
    // more precise inferred type is kept.
    const auto refineByConstructor = [&](const std::shared_ptr<ExpressionNode> &argument, std::string type) {
      const auto *call = dynamic_cast<const CallableExpressionNode *>(argument.get());
      if ((type.empty() || type == "Object" || type == "zolv.Object") && call && call->token &&
          call->token->type == TokenTypes::IDENTIFIER && !call->token->text.empty() &&
          call->token->text[0] >= 'A' && call->token->text[0] <= 'Z') {
        type = call->token->text;
      }
      return type;
    };
    const auto learnElementType = [&](const std::string &elementType) {
      // These types say nothing useful about the elements. Leaving the list untyped lets a later
      // add still supply the element type.
      if (elementType.empty() || elementType == "Void" || elementType == "Object" || elementType == "zolv.Object") return;
      const std::string retyped = "zolv.collections.ArrayList<" + elementType + ">";
      context->setVariableType(firstSegment, retyped);
      // Cached type queries may have been answered with the variable's old type, so they are
      // dropped once the new one is recorded.
      clearThreadTypeQueryCaches();
      receiverType = retyped;
    };
    if (plainList) {
      if (site.arguments.empty() || site.arguments.size() > 2)
        ccd::raiseTypeError(token, "method " + shownTypeName(receiverType) + ".add expects 1 or 2 arguments");
      const auto first = ccd::argumentAt(site, 0);
      if (!first) ccd::raiseTypeError(token, "Invalid method argument");
      if (site.arguments.size() == 2) {
        const auto second = ccd::argumentAt(site, 1);
        if (!second) ccd::raiseTypeError(token, "Invalid method argument");
        // The two-argument form hands both expressions over unlowered and teaches the variable no
        // element type.
        result = emitListInsert(node, receiver.value, first, second, method);
        return true;
      }
      // The element is lowered before the variable is retyped, so an argument that itself mentions
      // the list is compiled against the type the list had until now.
      const ILValue element = first->generateILValue();
      std::string listDeclared = listType;
      if (namedVariable) {
        listDeclared = context->variableType(firstSegment);
        // Only a list still without an element type learns one. After a first add of a String the
        // variable is "zolv.collections.ArrayList<String>", and a later add of another type leaves
        // that as it is.
        if (ccd::hasNoElementType(listDeclared)) {
          learnElementType(refineByConstructor(first, inferExpressionType(first)));
          // Read again because learning may have changed the recorded type, and the append must be
          // emitted for the new one.
          listDeclared = context->variableType(firstSegment);
        }
      }
      result = emitListAppend(node, receiver.value, listDeclared, element, inferExpressionType(first));
      return true;
    }
    // Reached when the receiver's own type is not a plain ArrayList but the variable's recorded
    // type may be. This only learns the element type; the add itself is not lowered here, and the
    // function goes on to return false.
    if (namedVariable && site.arguments.size() == 1) {
      const std::string declared = context->variableType(firstSegment);
      if (ccd::hasNoElementType(declared) &&
          ccd::resolvedClassName(context, token, declared) == "zolv.collections.ArrayList") {
        const auto first = ccd::argumentAt(site, 0);
        if (first) learnElementType(refineByConstructor(first, inferExpressionType(first)));
      }
    }
  }
  // m.get(key, default) on a map.
  if (method == "get" && site.arguments.size() == 2 && context &&
      (isMapFamilyDescriptorName(declaredType) || isMapFamilyDescriptorName(receiverType))) {
    const auto key = ccd::argumentAt(site, 0);
    const auto fallback = ccd::argumentAt(site, 1);
    if (!key || !fallback) ccd::raiseTypeError(token, "Invalid Map.get argument");
    // The type as it arrived is preferred, with the current receiver type filling in for a missing
    // key or value argument. If neither names a key type, Object is used, which switches off the
    // key check below.
    const std::string mapType = declaredType.empty() ? receiverType : declaredType;
    std::string keyType = genericTypeArgument(mapType, 0);
    if (keyType.empty()) keyType = genericTypeArgument(receiverType, 0);
    if (keyType.empty()) keyType = "Object";
    const std::string keySimple = simpleTypeName(keyType);
    std::string keyStatic = inferExpressionType(key);
    // Keys are checked only when both types are known and the map's key type is not Object. For a
    // map keyed by String, a key of an unrelated type is an error unless an implicit conversion
    // exists, and a convertible key is described from then on by the map's key type.
    if (!keyStatic.empty() && keyStatic != "Void" && keySimple != "Object" && keyType != "Object" &&
        keyType != "zolv.Object" && !context->isAssignable(keyType, keyStatic)) {
      if (!needsImplicitConversion(keyType, keyStatic, key))
        ccd::raiseTypeError(token, "argument 1 of get must be a " + keyType + " (not a " + keyStatic + ")");
      keyStatic = keyType;
    }
    // A type argument written on the call decides the result type, ahead of the default's inferred
    // type. The map's own value type does not take part here and travels separately in the
    // request.
    std::string valueType = site.leadingTypeArgument.empty() ? inferExpressionType(fallback) : site.leadingTypeArgument;
    if (valueType.empty() || valueType == "Void") ccd::raiseTypeError(token, "Map.get default value must produce a value");
    if (valueType.find('<') != std::string::npos) {
      const std::string instance = ClassLoader::instantiateTypeName(valueType, context, token);
      // If no instance can be made, the written generic text stays as the value type.
      if (!instance.empty()) valueType = instance;
    }
    if (irTypeOf(valueType) == "void") ccd::raiseTypeError(token, "Map.get cannot return Void");
    if (receiver.value.type != "i8*") ccd::raiseTypeError(token, "Expected object value for Map.get");
    // Key and default go into the request as expressions, so their code is placed by
    // emitMapGetWithDefault and nothing of them has been evaluated yet.
    MapGetRequest request;
    request.node = &node;
    request.map = receiver.value;
    request.keyType = keyType;
    request.key = key;
    request.keyStaticType = keyStatic;
    request.fallback = fallback;
    request.valueType = valueType;
    request.mapValueType = genericTypeArgument(mapType, 1);
    if (request.mapValueType.empty()) request.mapValueType = genericTypeArgument(receiverType, 1);
    result = emitMapGetWithDefault(request);
    return true;
  }
  // The list methods sort, sortNew, count and join.
  const bool arrayList = isArrayListOrSubclassName(context, token, receiverType);
  // Serves subclasses of ArrayList, and plain lists whose element type did not qualify for the
  // primitive sort above.
  if (arrayList && method == "sort") {
    ccd::requireArgumentCount(site, 0, "sort expects 0 arguments");
    result = emitListSort(receiver.value, listType);
    return true;
  }
  if (arrayList && method == "sortNew") {
    ccd::requireArgumentCount(site, 0, "sortNew expects 0 arguments");
    result = emitListSortNew(receiver.value);
    return true;
  }
  // Other methods leave here, including an add that only taught the variable its element type.
  if (method != "count" && method != "join") return false;
  const std::string resolved = ccd::resolvedClassName(context, token, receiverType);
  const bool immutable = resolved == "zolv.collections.ImmutableList";
  // A receiver typed as the interface may hold different list classes at run time, so both
  // emitters are told about it by this flag.
  const bool listInterface = resolved == "zolv.collections.IList";
  if (!arrayList && !immutable && !listInterface) return false;
  ccd::requireArgumentCount(site, 1, method + " expects 1 argument");
  const auto argument = ccd::argumentAt(site, 0);
  if (!argument) ccd::raiseTypeError(token, "Invalid method argument");
  result = method == "count" ? emitListCount(node, receiver.value, listInterface, argument)
                             : emitListJoin(node, receiver.value, listInterface, argument, method);
  return true;
}

} // namespace zolv::compiler
