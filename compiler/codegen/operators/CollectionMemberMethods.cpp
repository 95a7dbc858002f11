// receiver.method(...) on a computed receiver of a built-in collection class:
// the map methods get (with a default), containsValue, remove, keys, values,
// items and clear, the list methods add, clear, sort, sortNew, count and
// join, and NDArray sort, each lowered straight to its native.
#include "compiler/codegen/operators/OperatorLowering.h"

#include "compiler/codegen/expressions/CallArguments.h"
#include "compiler/codegen/expressions/CollectionTypeNames.h"
#include "compiler/codegen/expressions/ValueBoxing.h"
#include "compiler/codegen/expressions/GenericNameSplitting.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"
#include "compiler/codegen/nodes/IrTypes.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/operators/CollectionMethodEmitters.h"
#include "compiler/context/ShownTypeNames.h"
#include "compiler/context/CollectionClasses.h"
#include "compiler/context/Context.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/base/CompilerException.h"

#include <vector>

namespace zolv::compiler {

namespace collection_member_detail {

// What the receiver's collection class allows.
struct ReceiverFlags {
  // Set when builtinCollectionClassKind reports a map; it opens the key and value methods, which
  // are tried before the list ones.
  bool map = false;
  // Gates the methods that change or reorder a list: add, clear, sort and sortNew. It also admits
  // count and join.
  bool arrayListFamily = false;
  // Admits only count and join, so add or sort on such a receiver is left unhandled.
  bool immutableList = false;
  // Admits count and join too, and is also handed to their emitters, which are told this way that
  // the receiver is typed by the interface.
  bool interfaceList = false;
  bool ndArray = false;
};

// The four full names are compared first; any other name is judged by its simple name alone, so
// its package plays no part in the result.
bool isArrayListFamilyName(const std::string &name) {
  if (name == "zolv.collections.ArrayList" || name == "zolv.collections.ArrayListSync" ||
      name == "zolv.collections.LinkedList" || name == "zolv.collections.LinkedListSync") {
    return true;
  }
  return isArrayListOrLinkedListSimpleName(simpleTypeName(name));
}

// The last three flags need an exact full name, so a name that still carries type arguments or
// lacks its package leaves them false.
ReceiverFlags flagsOf(const std::string &collectionClass) {
  ReceiverFlags flags;
  flags.map = builtinCollectionClassKind(collectionClass) == CollectionKind::Map;
  flags.arrayListFamily = isArrayListFamilyName(collectionClass);
  flags.immutableList = collectionClass == "zolv.collections.ImmutableList";
  flags.interfaceList = collectionClass == "zolv.collections.IList";
  flags.ndArray = collectionClass == "zolv.math.NDArray";
  return flags;
}

// A named argument (name = value, name: value) stands for its value.
std::shared_ptr<ExpressionNode> unwrapNamed(const std::shared_ptr<ExpressionNode> &argument) {
  // A null argument also fails this cast and is returned as it came.
  const auto *pair = dynamic_cast<const OperatorExpressionNode *>(argument.get());
  if (!pair || !pair->token || (pair->token->text != "=" && pair->token->text != ":") || pair->children.size() != 2)
    return argument;
  // Only a bare identifier counts as a name. A call is excluded even though its token may be an
  // identifier too.
  const auto isName = [](const std::shared_ptr<AbstractNode> &side) {
    return side && side->token && side->token->type == TokenTypes::IDENTIFIER &&
           !std::dynamic_pointer_cast<CallableExpressionNode>(side);
  };
  // The left side is tried first, so in a = b, where both sides are identifiers, the value is b.
  // The result is null when the chosen side is not an expression, which callers must check.
  if (isName(pair->children[0])) return std::dynamic_pointer_cast<ExpressionNode>(pair->children[1]);
  if (isName(pair->children[1])) return std::dynamic_pointer_cast<ExpressionNode>(pair->children[0]);
  return argument;
}

}  // namespace collection_member_detail

namespace cmm = collection_member_detail;

// Returns true once a native call has been emitted and result is set. Returns false, with result
// untouched, when no branch matches the receiver class and method name. A matched method with bad
// arguments throws instead, so a wrong argument count is not passed off as an unknown method.
bool lowerBuiltinCollectionMethod(OperatorExpressionNode &node, const std::string &receiverType,
                                  const std::string &collectionClass, const ILValue &receiver,
                                  CallableExpressionNode &call, ILValue &result) {
  const auto &context = node.context;
  const TokenPtr &token = node.token;
  std::string collection = collectionClass;
  // An empty collectionClass means the class must be resolved from the receiver's type. Without a
  // context the name stays empty.
  if (collection.empty() && context) collection = ClassLoader::resolveTypeName(receiverType, context, token);
  const cmm::ReceiverFlags flags = cmm::flagsOf(collection);
  // The method name and the explicit type arguments written with it.
  std::string method = call.token->text;
  std::vector<std::string> typeArguments;
  std::string base;
  // The call's token text may carry type arguments: get<T> becomes method get with T in
  // typeArguments. The branches below compare bare names, so this must come first.
  if (splitGenericTypeName(method, base, typeArguments, false)) method = base;
  // The arguments: every one must be an expression.
  std::vector<std::shared_ptr<ExpressionNode>> arguments;
  for (const auto &child : call.children) {
    auto argument = std::dynamic_pointer_cast<ExpressionNode>(child);
    // A null child fails the cast as well, so the branches below can use their arguments without a
    // null check.
    if (!argument) throw CompilerException(token, "Invalid method argument", CompilerException::TypeErrorKind);
    arguments.push_back(std::move(argument));
  }
  // Messages name a generated instance as the program writes it.
  const std::string shownType = shownTypeName(receiverType);
  // The suffix completes the message, as in "method <type>.add expects 1 or 2 arguments".
  const auto arity = [&](bool holds, const std::string &suffix) {
    if (!holds)
      throw CompilerException(token, "method " + shownType + "." + method + suffix, CompilerException::TypeErrorKind);
  };
  // Map receivers.
  if (flags.map) {
    if (method == "get") {
      arity(arguments.size() == 2, " expects 2 arguments");
      const auto key = cmm::unwrapNamed(arguments[0]);
      const auto fallback = cmm::unwrapNamed(arguments[1]);
      if (!key || !fallback) throw CompilerException(token, "Invalid Map.get argument", CompilerException::TypeErrorKind);
      // A map type written without type arguments is treated as having Object keys, which turns
      // the key check below off.
      std::string keyType = genericTypeArgument(receiverType, 0);
      if (keyType.empty()) keyType = "Object";
      std::string keyStatic = inferExpressionType(key);
      // The key is checked only when its static type is known and the map's key type is narrower
      // than Object. A key that is not assignable is still accepted if an implicit conversion
      // exists, and the request then carries the map's key type in place of the key's own.
      if (!keyStatic.empty() && keyStatic != "Void" && simpleTypeName(keyType) != "Object" && keyType != "zolv.Object" &&
          context && !context->isAssignable(keyType, keyStatic)) {
        if (!needsImplicitConversion(keyType, keyStatic, key))
          throw CompilerException(token, "argument 1 of get must be a " + keyType + " (not a " + keyStatic + ")",
                                  CompilerException::TypeErrorKind);
        keyStatic = keyType;
      }
      // An explicit type argument wins over the fallback's type: get<T>(k, d) yields T whatever d
      // is, while get(k, d) yields the type inferred for d.
      std::string valueType = typeArguments.empty() ? inferExpressionType(fallback) : typeArguments.front();
      if (valueType.empty() || valueType == "Void")
        throw CompilerException(token, "Map.get default value must produce a value", CompilerException::TypeErrorKind);
      // A generic value type is replaced by the name of its instance; if none comes back, the
      // written name is kept.
      if (valueType.find('<') != std::string::npos && context) {
        const std::string instance = ClassLoader::instantiateTypeName(valueType, context, token);
        if (!instance.empty()) valueType = instance;
      }
      // Repeats the void test on the lowered type, which catches a name other than Void that still
      // maps to void.
      if (irTypeOf(valueType) == "void")
        throw CompilerException(token, "Map.get cannot return Void", CompilerException::TypeErrorKind);
      if (receiver.type != "i8*")
        throw CompilerException(token, "Expected object value for Map.get", CompilerException::TypeErrorKind);
      MapGetRequest request;
      request.node = &node;
      request.map = receiver;
      request.keyType = keyType;
      request.key = key;
      request.keyStaticType = keyStatic;
      request.fallback = fallback;
      request.valueType = valueType;
      // The map's own value type travels separately from valueType, since the type asked for may
      // differ from the one the map declares.
      request.mapValueType = genericTypeArgument(receiverType, 1);
      result = emitMapGetWithDefault(request);
      return true;
    }
    if (method == "containsValue" || method == "remove") {
      arity(arguments.size() == 1, " expects 1 argument");
      // remove also receives the map's key type, while containsValue gets just the argument.
      result = method == "remove" ? emitMapRemove(node, receiver, arguments[0], genericTypeArgument(receiverType, 0))
                                  : emitMapContainsValue(node, receiver, arguments[0]);
      return true;
    }
    if (method == "keys" || method == "values" || method == "items" || method == "clear") {
      arity(arguments.empty(), " expects 0 arguments");
      // The three list-producing methods share one emitter, which picks the native by method name;
      // clear has its own.
      result = method == "clear" ? emitMapClear(receiver) : emitMapListCall(receiver, method);
      return true;
    }
  }
  // List and array receivers.
  if (flags.arrayListFamily && method == "add") {
    arity(arguments.size() == 1 || arguments.size() == 2, " expects 1 or 2 arguments");
    // With two arguments both go to the insert emitter as unlowered nodes. With one, the element
    // is lowered here and passed on with its inferred static type.
    if (arguments.size() == 2) {
      result = emitListInsert(node, receiver, arguments[0], arguments[1], method);
      return true;
    }
    const ILValue element = arguments[0]->generateILValue();
    result = emitListAppend(node, receiver, receiverType, element, inferExpressionType(arguments[0]));
    return true;
  }
  if (flags.arrayListFamily && method == "clear") {
    arity(arguments.empty(), " expects 0 arguments");
    result = emitListClear(receiver);
    return true;
  }
  if (flags.arrayListFamily && method == "sort") {
    arity(arguments.empty(), " expects 0 arguments");
    result = emitListSort(receiver, receiverType);
    return true;
  }
  // The argument count is part of the condition here, so an NDArray sort with arguments is not an
  // arity error but falls through to the final false.
  if (flags.ndArray && method == "sort" && arguments.empty()) {
    result = emitNDArraySort(receiver);
    return true;
  }
  if (flags.arrayListFamily && method == "sortNew") {
    arity(arguments.empty(), " expects 0 arguments");
    result = emitListSortNew(receiver);
    return true;
  }
  // Reading methods are open to more receivers than the changing ones above, so count and join
  // also work on ImmutableList and IList.
  const bool listLike = flags.arrayListFamily || flags.immutableList || flags.interfaceList;
  if (listLike && (method == "count" || method == "join")) {
    arity(arguments.size() == 1, " expects 1 argument");
    result = method == "count" ? emitListCount(node, receiver, flags.interfaceList, arguments[0])
                               : emitListJoin(node, receiver, flags.interfaceList, arguments[0], method);
    return true;
  }
  // Reached, for example, by add on an ImmutableList; nothing has been emitted for the call at
  // this point.
  return false;
}

} // namespace zolv::compiler
