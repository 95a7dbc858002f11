// "in" and "notin" (element in collection): the collection is lowered
// first. A text asks zolv_String_contains (a Char or CodeUnit element made a
// one-character text); the built-in maps, array lists, immutable lists,
// arrays and hash sets ask their native with the element boxed; any other
// class is asked through its "operatorin" method (reflectively when the type
// is an interface). "notin" negates. A null built-in collection raises
// NullException at the test.
#include "compiler/codegen/expressions/CollectionFamilyTests.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/codegen/expressions/MethodCallSymbols.h"
#include "compiler/codegen/expressions/NumericConversions.h"
#include "compiler/codegen/expressions/TypeNamePredicates.h"
#include "compiler/codegen/expressions/ValueBoxing.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/ElementAccess.h"
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"
#include "compiler/codegen/nodes/IrTypes.h"
#include "compiler/codegen/nodes/NullReceiverChecks.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/RuntimeSymbols.h"
#include "compiler/codegen/operators/CollectionMethodEmitters.h"
#include "compiler/codegen/operators/OperatorLowering.h"
#include "compiler/context/CollectionClasses.h"
#include "compiler/context/Context.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/base/CompilerException.h"

namespace zolv::compiler {

namespace membership_detail {

// Reports every failure here as a type error placed at the operator's token. Since it never
// returns, code after a failed check can use the checked value without an else branch.
[[noreturn]] void raise(const OperatorExpressionNode &node, const std::string &message) {
  throw CompilerException(node.token, message, CompilerException::TypeErrorKind);
}

// Gives the raw i1 answer the sense of the operator as written. The lowering paths all produce "is
// contained" and pass through here once, so none of them may negate on its own: for "notin", a
// found value of 1 becomes 1 xor 1 = 0.
ILValue membershipResult(ILGenContext &generation, const OperatorExpressionNode &node, const ILValue &found) {
  if (node.token->text == "in") return found;
  const std::string negated = generation.newTemporary();
  generation.emit(negated + " = xor i1 " + found.value + ", true");
  return makeILValue("i1", negated);
}

// Emits the collection's code and requires a pointer result, so an unboxed value such as an i64 is
// refused at compile time. This checks the IR type only and says nothing about null at run time.
ILValue lowerCollection(const OperatorExpressionNode &node, const std::shared_ptr<ExpressionNode> &collection,
                        const char *message) {
  const ILValue value = collection->generateILValue();
  if (value.type != "i8*") raise(node, message);
  return value;
}

// The operatorin method of a class.
ILValue lowerOperatorIn(OperatorExpressionNode &node, const std::shared_ptr<ExpressionNode> &element,
                        const std::shared_ptr<ExpressionNode> &collection, const std::string &type) {
  const std::shared_ptr<Context> &scope = node.context;
  const TokenPtr &token = node.token;
  ILGenContext &generation = currentILGenContext();
  const std::string unknown = "Unknown operator " + type + ".operator in";
  const std::string method = "operatorin";
  const std::string elementType = inferExpressionType(element);
  // A class that is known, or can be loaded, but lacks the method is refused before any operand
  // code is emitted. Loading is tried only when the type is not yet known.
  if (scope && (scope->isKnownType(type) || ClassLoader::ensureClassLoaded(type, scope, token)) &&
      !scope->hasMethod(type, method)) {
    raise(node, unknown);
  }
  std::string owner = type;
  MethodOverload overload;
  // An overload that accepts the element's static type is preferred, and one reachable through
  // default arguments is the fallback. Both lookups fill in owner and overload. A missing scope
  // raises too, so scope is non-null from here on.
  if (!scope || (!scope->resolveMethodPositional(type, method, {elementType}, owner, overload) &&
                 !scope->resolveMethodWithDefaults(type, method, owner, overload))) {
    raise(node, unknown);
  }
  // The lookup through defaults does not fix the parameter count, so it is checked before
  // parameterTypes[0] is read.
  if (overload.parameterTypes.size() != 1) raise(node, "Operator " + type + ".operator in expects 1 argument");
  // The collection is lowered before the element, which fixes the order in which their side
  // effects run.
  const ILValue container = lowerCollection(node, collection, "Invalid collection instance");
  const ILValue value = element->generateILValue();
  const std::string &parameter = overload.parameterTypes[0];
  if (owner.empty()) owner = type;
  const std::string symbol = resolveMethodCallSymbol(scope, token, type, owner, method, overload);
  // A native the runtime implements taking the element as a runtime value
  // (a generic collection's, whatever the instance binds it to) takes it boxed.
  const RuntimeSignature *runtime = overload.isNative ? runtimeSymbolSignature(symbol) : nullptr;
  const std::string parameterIr =
      overload.isNative && (isHashSetTypeName(scope, token, type) ||
                            (runtime != nullptr && runtime->parameterTypes == "i8*, i8*"))
          ? std::string("i8*")
          : irTypeOf(parameter);
  // An unboxed element meeting a pointer parameter is boxed by its own static type, so an i64
  // passed where i8* is expected becomes an object. Every other pairing goes through the ordinary
  // argument conversion.
  const ILValue argument = parameterIr == "i8*" && value.type != "i8*"
                               ? emitBoxPrimitive(generation, value, elementType)
                               : coerceArgument(generation, value, parameterIr, token, parameter, method, 0, elementType);
  const std::string returnType = irTypeOf(overload.returnType);
  // The call below passes the container as first argument and is written with a fixed i1 result,
  // so a static method or another return type cannot be used.
  if (overload.isStatic || returnType != "i1") raise(node, "Operator in must be an instance method returning Boolean");
  const std::string found = generation.newTemporary();
  // Both names are tested because a class can resolve to a method owned by an interface, which
  // gives no body to call directly.
  if (!scope->isInterface(type) && !scope->isInterface(owner)) {
    generation.emit(found + " = call i1 @" + symbol + "(i8* " + container.value + ", " + parameterIr + " " +
                    argument.value + ")");
    return makeILValue("i1", found);
  }
  // An interface: the implementation is chosen at run time.
  return emitInterfaceOperatorCall(generation, scope, token, container, owner, method, overload, argument, parameter);
}

} // namespace membership_detail

namespace mbd = membership_detail;

ILValue lowerMembershipTest(OperatorExpressionNode &node) {
  const std::shared_ptr<Context> &scope = node.context;
  const TokenPtr &token = node.token;
  ILGenContext &generation = currentILGenContext();
  // The operands and the collection's type.
  const auto element = std::dynamic_pointer_cast<ExpressionNode>(node.children[0]);
  const auto collection = std::dynamic_pointer_cast<ExpressionNode>(node.children[1]);
  if (!element || !collection) mbd::raise(node, "Invalid 'in' operands");
  std::string type = inferExpressionType(collection);
  if (type.empty()) mbd::raise(node, "Unknown collection type");
  // A generic spelling is replaced by the name of its instance, since the family tests and method
  // lookup below work on that name. An empty answer keeps the spelling as written.
  if (type.find('<') != std::string::npos) {
    std::string instance = ClassLoader::instantiateTypeName(type, scope, token);
    if (!instance.empty()) type = std::move(instance);
  }
  // A text.
  if (type == "String" || type == "zolv.String") {
    const ILValue text = mbd::lowerCollection(node, collection, "Invalid String instance");
    // The containment test reads the part and keeps nothing.
    const ILValue value = lowerReadOnlyTextArgument(element);
    const std::string elementType = simpleTypeName(inferExpressionType(element));
    ILValue part;
    // The runtime helpers take the code as an i64, so it is widened first. For 'a' in "cat", the
    // code 97 becomes the text "a", which is then searched for like any other part.
    if (elementType == "CodeUnit" || elementType == "Char") {
      const ILValue code = emitConversionToInt64(value);
      const std::string made = generation.newTemporary();
      generation.emit(made + " = call i8* @" + (elementType == "Char" ? "Zolv_charToString" : "Zolv_codeUnitToString") +
                      "(i64 " + code.value + ")");
      part = makeILValue("i8*", made);
    } else {
      part = coerceArgument(generation, value, "i8*", token, "String", "contains", 0, elementType);
    }
    const std::string found = generation.newTemporary();
    generation.emit(found + " = call i1 @zolv_String_contains(i8* " + text.value + ", i8* " + part.value + ")");
    return mbd::membershipResult(generation, node, makeILValue("i1", found));
  }
  // The built-in collections.
  const bool isMap = isMapFamilyTypeName(scope, token, type);
  const bool isArray = lambdaIsArrayType(scope, token, type);
  const bool isImmutableList = lambdaIsImmutableListType(scope, token, type);
  const bool isHashSet = lambdaIsHashSetType(scope, token, type);
  const bool listLike = lambdaIsArrayListType(scope, token, type) || isImmutableList || isArray;
  // A map typed as an interface is left to the operatorin path, where the implementation is picked
  // at run time. The other families go straight to their native.
  if ((isMap && !(scope && scope->isInterface(type))) || listLike || isHashSet) {
    const ILValue container = mbd::lowerCollection(node, collection, "Invalid collection instance");
    ILValue value = element->generateILValue();
    std::string elementType = inferExpressionType(element);
    // Keyed collections convert the element to their first type argument before boxing: the key
    // type of a map, the element type of a hash set. Lists and arrays box the element as it
    // stands.
    if (isMap || isHashSet) value = keyOfDeclaredType(node, value, elementType, genericTypeArgument(type, 0));
    const ILValue boxed = emitBoxPrimitive(generation, value, elementType);
    // The order matters: an array also counts as listLike, so it must be picked out before the
    // last case, which serves array lists and immutable lists alike.
    const char *native = isMap         ? "zolv_collections_Map_operator_in"
                         : isHashSet   ? "zolv_collections_HashSet_operator_in"
                         : isArray     ? "zolv_collections_Array_operator_in"
                                       : "zolv_collections_ArrayList_operator_in";
    // The guard opens after both operands are lowered, so the element is evaluated even when the
    // collection turns out to be null. The native call must stay between this line and finish.
    NullReceiverGuard guard(generation, container, token, NullMemberAccess::Call, type, "operatorin");
    const std::string found = generation.newTemporary();
    generation.emit(found + " = call i1 @" + native + "(i8* " + container.value + ", i8* " + boxed.value + ")");
    // finish closes the guard first, and the negation for "notin" then applies to the value it
    // returns.
    return mbd::membershipResult(generation, node, guard.finish(makeILValue("i1", found)));
  }
  // A class's operatorin.
  return mbd::membershipResult(generation, node, mbd::lowerOperatorIn(node, element, collection, type));
}

} // namespace zolv::compiler
