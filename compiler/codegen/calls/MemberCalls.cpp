// Member calls with a receiver segment (the callee split into receiver and
// method) and calls after the member operator ((s).area(), f().m()): the
// receiver classified (a class for a static call, super, or a value with its
// static type), then one path for both: the String and primitive fast paths,
// the method's owner searched from the receiver's type, the overload chosen,
// and the core that implicit-this calls share.
#include "compiler/codegen/calls/CallLowering.h"
#include "compiler/codegen/calls/StringMethodFastPaths.h"
#include "compiler/codegen/operators/CollectionMethodEmitters.h"

#include "compiler/codegen/expressions/ArgumentPacking.h"
#include "compiler/codegen/expressions/DispatchClassification.h"
#include "compiler/codegen/expressions/IdentifierResolution.h"
#include "compiler/codegen/expressions/MemberAccess.h"
#include "compiler/codegen/expressions/ValueBoxing.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/NodeMessages.h"
#include "compiler/codegen/nodes/NullReceiverChecks.h"
#include "compiler/context/CollectionClasses.h"
#include "compiler/context/ShownTypeNames.h"
#include "compiler/context/Context.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/base/CompilerException.h"

#include <string>
#include <vector>

namespace zolv::compiler {

namespace member_call_detail {

[[noreturn]] void raiseAt(const TokenPtr &token, std::string message, std::int32_t kind) {
  throw CompilerException(token, std::move(message), kind);
}

// A class the call may name: known to the Context or loaded by the class loader.
bool isLoadableType(const CallSite &site, const std::string &name) {
  const auto &scope = site.node.context;
  if (name.empty() || !scope) return false;
  if (ClassLoader::ensureClassLoaded(name, scope, site.node.token)) return true;
  return scope->isKnownType(name);
}

// The static test of a receiver text: it names a class.
bool namesClass(const CallSite &site, const std::string &text) {
  const auto &scope = site.node.context;
  if (!scope) return false;
  std::string type = text;
  if (type.find('<') != std::string::npos) type = instantiateTypeNameOrKeep(type, scope, site.node.token);
  const std::string resolved = ClassLoader::resolveTypeName(type, scope, site.node.token);
  const bool loaded = ClassLoader::ensureClassLoaded(type, scope, site.node.token);
  const bool resolvedLoadable = !resolved.empty() && isLoadableType(site, resolved);
  return scope->isKnownType(type) || loaded || resolvedLoadable;
}

// super as the receiver: the object under this, typed as the superclass of
// this's class; its methods are called directly.
MemberCallReceiver superCallReceiver(const CallSite &site) {
  const auto &scope = site.node.context;
  const TokenPtr &token = site.node.token;
  if (!scope || !scope->isVariableDeclared("this"))
    raiseAt(token, "Unknown identifier 'super'", CompilerException::TypeErrorKind);
  std::string thisType = scope->variableType("this");
  if (thisType.empty() || thisType == AutoTypedMarker)
    raiseAt(token, "Unknown class for instance 'super'", CompilerException::TypeErrorKind);
  thisType = instantiateTypeNameOrKeep(thisType, scope, token);
  const std::string superType = scope->superClassOf(thisType);
  if (superType.empty()) raiseAt(token, "Unknown class for instance 'super'", CompilerException::TypeErrorKind);
  MemberCallReceiver receiver;
  receiver.type = instantiateTypeNameOrKeep(superType, scope, token);
  receiver.value = emitTypedFieldLoad("this", token);
  receiver.throughSuper = true;
  return receiver;
}

// A call through super runs a class's own method. The lookup names the
// interface a superclass implements when that superclass inherits the
// method from its own superclass (interfaces come before the superclass
// there), and a call of the interface's method would run the receiver's
// override, the caller itself: the declaring class further up is taken.
// The same lookup names the root class for a method of the root class
// (toString) that a class further up overrides: that override is taken.
void takeSuperclassImplementation(const CallSite &site, const std::string &methodName, MethodCallTarget &target) {
  const auto &scope = site.node.context;
  const TokenPtr &token = site.node.token;
  const auto passOver = [&](const std::string &owner) {
    return scope->isInterface(owner) || simpleTypeName(owner) == "Object";
  };
  if (!scope || !passOver(target.owner)) return;
  std::string type = target.receiverType;
  for (int depth = 0; depth < 64; ++depth) {
    const std::string superType = scope->superClassOf(type);
    if (superType.empty()) return;
    type = instantiateTypeNameOrKeep(superType, scope, token);
    std::string owner;
    MethodOverload overload;
    if (!resolveMemberCallOverload(site, type, methodName, false, owner, overload)) return;
    if (owner.empty()) owner = type;
    if (passOver(owner)) continue;
    target.owner = owner;
    target.overload = overload;
    return;
  }
}

bool isStringType(const std::string &type) { return type == "String" || type == "zolv.String"; }

// The natives of Char and CodeUnit (isAlpha, toUpper, toInt...) take the
// character itself in the receiver's place, not a box of it.
bool isCharacterNative(const std::shared_ptr<Context> &scope, const TokenPtr &token, const std::string &type,
                       const std::string &methodName) {
  const std::string simple = simpleTypeName(type);
  if (simple != "Char" && simple != "CodeUnit") return false;
  const std::string owner = "zolv." + simple;
  (void)ClassLoader::ensureClassLoaded(owner, scope, token);
  const std::vector<MethodOverload> overloads = scope->methodOverloads(owner, methodName);
  if (overloads.empty()) return false;
  for (const MethodOverload &overload : overloads)
    if (!overload.isNative || overload.isStatic) return false;
  return true;
}

// Explicit type arguments written on the method (m<Int>(x)): the method's
// bare name stays, the arguments go to the call site and their classes are
// loaded.
void takeExplicitTypeArguments(CallSite &site, std::string &methodName) {
  if (methodName.find('<') == std::string::npos) return;
  const TokenPtr &token = site.node.token;
  std::string base;
  std::vector<std::string> typeArguments;
  if (!splitBaseAndGenericArguments(methodName, base, typeArguments) || typeArguments.empty()) {
    raiseAt(token, "Invalid member call", CompilerException::SyntaxErrorKind);
  }
  methodName = base;
  site.explicitTypeArguments = std::move(typeArguments);
  site.leadingTypeArgument = site.explicitTypeArguments.front();
  const auto &scope = site.node.context;
  for (const std::string &argument : site.explicitTypeArguments) {
    if (!argument.empty() && scope) (void)ClassLoader::ensureClassLoaded(argument, scope, token);
  }
}

} // namespace member_call_detail

bool lowerMemberCall(CallSite &site, ILValue &result) {
  namespace detail = member_call_detail;
  CallableExpressionNode &node = site.node;
  const auto &scope = node.context;
  const TokenPtr &token = node.token;
  if (site.isTypeForm || !scope) return false;
  // Split: the method is the last segment, the receiver the rest.
  const std::vector<std::string> &all = site.calleeSegments;
  if (all.size() < 2) detail::raiseAt(token, "Invalid member call", CompilerException::SyntaxErrorKind);
  std::string methodName = all.back();
  detail::takeExplicitTypeArguments(site, methodName);
  const std::vector<std::string> segments(all.begin(), all.end() - 1);
  std::string receiverText;
  for (const std::string &segment : segments) receiverText += (receiverText.empty() ? "" : ".") + segment;
  // The built-ins called on Application, also by its qualified name (their
  // declarations have no native body); its other members resolve as
  // ordinary static methods.
  if (simpleTypeName(receiverText) == "Application" &&
      lowerApplicationBuiltinMember(node, true, "Application", methodName, result)) {
    return true;
  }
  // A variable's sorts, before its value is read.
  if (segments.size() == 1 && lowerVariableSortFastPaths(site, methodName, segments.front(), result)) return true;
  // Classify the receiver.
  MemberCallReceiver receiver;
  if (segments.size() > 1) {
    if (detail::namesClass(site, receiverText)) {
      receiver.isStatic = true;
      receiver.type = receiverText;
    } else {
      receiver.value = emitMemberAccess(scope, token, segments, receiver.type);
    }
  } else if (segments.front() == "super") {
    receiver = detail::superCallReceiver(site);
  } else {
    const std::string &name = segments.front();
    std::string declaredType;
    ILValue value = makeILValue("void", "");
    if (resolveIdentifierValue(scope, token, name, declaredType, value)) {
      if (declaredType.empty() || declaredType == AutoTypedMarker)
        detail::raiseAt(token, "Unknown class for instance '" + name + "'", CompilerException::TypeErrorKind);
      receiver.type = declaredType;
      receiver.value = value;
      receiver.variableName = name;
    } else if (name == "true" || name == "false") {
      // A Boolean literal written as the receiver (true.toString()).
      receiver.type = "Boolean";
      receiver.value = makeILValue("i1", name == "true" ? "1" : "0");
    } else if (detail::namesClass(site, name)) {
      receiver.isStatic = true;
      receiver.type = name;
    } else if (emitBareApplicationProperty(site.context, scope, token, name, receiver.value, receiver.type)) {
      // A static property of Application written as a bare name (err.write(...)).
    } else {
      detail::raiseAt(token, "Unknown identifier '" + name + "'", CompilerException::GeneralErrorKind);
    }
  }
  result = lowerMethodCallOnReceiver(site, methodName, std::move(receiver));
  return true;
}

ILValue CallableExpressionNode::generateMemberCallValue(const MemberCallReceiver &receiver) {
  CallSite site(*this, currentILGenContext(), normalizeNamedArguments(children));
  std::string methodName = token->text;
  const auto first = methodName.find_first_not_of(" \t");
  methodName = first == std::string::npos ? std::string() : methodName.substr(first);
  while (!methodName.empty() && (methodName.back() == ' ' || methodName.back() == '\t')) methodName.pop_back();
  member_call_detail::takeExplicitTypeArguments(site, methodName);
  if (methodName.empty() || methodName.find('.') != std::string::npos) {
    member_call_detail::raiseAt(token, "Invalid member call", CompilerException::SyntaxErrorKind);
  }
  if (receiver.isStatic && simpleTypeName(receiver.type) == "Application") {
    ILValue result;
    if (lowerApplicationBuiltinMember(*this, true, "Application", methodName, result)) return result;
  }
  if (receiver.throughSuper) return lowerMethodCallOnReceiver(site, methodName, member_call_detail::superCallReceiver(site));
  return lowerMethodCallOnReceiver(site, methodName, receiver);
}

namespace member_call_detail {

// A receiver of the library's collection classes, whose natives answer a
// null receiver with a neutral result (0, false, nothing done): the call
// tests it. A collection's add raises for a null receiver itself, in its
// own words; String's natives keep their own answers for null.
bool isNullTestedCollectionReceiver(const MemberCallReceiver &receiver, const std::string &methodName) {
  if (receiver.isStatic || receiver.throughSuper || receiver.variableName == "this") return false;
  if (receiver.value.type != "i8*" || receiver.value.value.empty() || methodName == "add") return false;
  return receiver.type.ends_with("[]") || findBuiltinCollectionClass(receiver.type) != nullptr;
}

ILValue lowerMethodCallOnLoweredReceiver(CallSite &site, const std::string &methodName, MemberCallReceiver receiver);

} // namespace member_call_detail

ILValue lowerMethodCallOnReceiver(CallSite &site, const std::string &methodName, MemberCallReceiver receiver) {
  namespace detail = member_call_detail;
  if (!detail::isNullTestedCollectionReceiver(receiver, methodName)) {
    return detail::lowerMethodCallOnLoweredReceiver(site, methodName, std::move(receiver));
  }
  // A null receiver raises at the call, before any of it runs.
  NullReceiverGuard guard(site.context, receiver.value, site.node.token, NullMemberAccess::Call, receiver.type,
                          methodName);
  return guard.finish(detail::lowerMethodCallOnLoweredReceiver(site, methodName, std::move(receiver)));
}

ILValue member_call_detail::lowerMethodCallOnLoweredReceiver(CallSite &site, const std::string &methodName,
                                                             MemberCallReceiver receiver) {
  namespace detail = member_call_detail;
  const auto &scope = site.node.context;
  const TokenPtr &token = site.node.token;
  if (!scope) {
    detail::raiseAt(token, "Unknown method " + shownTypeName(receiver.type) + "." + methodName, CompilerException::TypeErrorKind);
  }
  const std::vector<std::shared_ptr<AbstractNode>> &children = site.node.children;
  // A generic class's own static method belongs to each instance (a generic
  // method's call takes the class's arguments from its own, as written).
  if (receiver.isStatic && scope->hasMethod(receiver.type, methodName) &&
      !scope->hasGenericMethod(receiver.type, methodName)) {
    refuseStaticMemberWithoutTypeArguments(receiver.type, scope, token, methodName);
  }
  if (ILValue array; lowerStaticNDArrayRandom(site, methodName, receiver, array)) return array;
  // f.invoke(...) and f.call(...) on a function value (typed by a function
  // type, Invocable or Object): the invocable call, with any number of
  // arguments, before any method of Invocable is looked up.
  if (!receiver.isStatic && (methodName == "invoke" || methodName == "call") && receiver.value.type == "i8*" &&
      !receiver.type.empty()) {
    std::string resolved = isFunctionTypeName(receiver.type) ? std::string("zolv.reflection.Invocable")
                                                             : ClassLoader::resolveTypeName(receiver.type, scope, token);
    resolved = resolved.substr(0, resolved.find('<'));
    if (resolved == "zolv.reflection.Invocable" || resolved == "zolv.reflection.EvalFunctionWrapper" ||
        resolved == "Object" || resolved == "zolv.Object")
      return emitInvocableInvoke(scope, token, receiver.value, children, receiver.type, "invoke",
                                 variableInvokeSiteResult(site, receiver.type));
  }
  // The built-in collection methods on a lowered receiver.
  if (ILValue collection; !receiver.isStatic && lowerCollectionMethodFastPaths(site, methodName, receiver, collection))
    return collection;
  // The instance receiver's type.
  const std::string writtenType = receiver.type;  // as the program wrote it, for messages
  if (!receiver.isStatic) {
    std::string &type = receiver.type;
    if (type.empty() || type == AutoTypedMarker || type == "null" || type == "Void")
      detail::raiseAt(token, "Unknown class for instance call", CompilerException::TypeErrorKind);
    if (type.find('<') != std::string::npos) type = instantiateTypeNameOrKeep(type, scope, token);
    if (!detail::isLoadableType(site, type)) {
      const std::string package = scope->packageName();
      if (type.find('.') == std::string::npos && !package.empty() && detail::isLoadableType(site, package + "." + type))
        type = package + "." + type;
      else
        detail::raiseAt(token, "Cannot call method on non-object type " + type, CompilerException::TypeErrorKind);
    }
  }
  // String receivers: the conversions and the prefix tests lower straight
  // to the runtime's string routines.
  if (!receiver.isStatic && detail::isStringType(receiver.type) && receiver.value.type == "i8*") {
    StringMethodCall call;
    call.token = token;
    if (!receiver.variableName.empty()) call.segments = {receiver.variableName};
    call.methodName = methodName;
    call.receiverType = "String";
    call.receiverValue = receiver.value;
    call.arguments = children;
    call.storeBack = [&](const std::string &name, const ILValue &value) {
      (void)emitMemberAssignment(scope, token, name, value);
    };
    ILValue converted;
    if (lowerStringMethodFastPath(site.context, call, converted)) return converted;
  }
  // toString() of a primitive value or of a String: never the class's method.
  if (!receiver.isStatic && methodName == "toString" && children.empty()) {
    ILValue text;
    if (lowerPrimitiveToStringMember(site.context, token, receiver.type, receiver.value, false, methodName, 0, text))
      return text;
    if (detail::isStringType(receiver.type) && receiver.value.type == "i8*") return receiver.value;
  }
  // A character reaches the natives of its class as itself, in the receiver's
  // pointer-sized place; a number or Boolean receiver reaches its class's
  // methods as an object.
  if (!receiver.isStatic && receiver.value.type == "i64" &&
      detail::isCharacterNative(scope, token, receiver.type, methodName)) {
    const std::string word = site.context.newTemporary();
    site.context.emit(word + " = inttoptr i64 " + receiver.value.value + " to i8*");
    receiver.value = makeILValue("i8*", word);
  } else if (!receiver.isStatic && receiver.value.type != "i8*" && !receiver.value.type.empty() &&
             receiver.value.type != "void") {
    receiver.value = emitBoxPrimitive(site.context, receiver.value, receiver.type);
  }
  // The class the method is looked up in; generic methods are lowered there.
  {
    MethodCallTarget search;
    search.methodName = methodName;
    search.receiverType = receiver.type;
    search.receiver = receiver.value;
    ILValue generic;
    if (searchMethodOwner(site, search, receiver.isStatic, generic)) return generic;
    receiver.type = search.receiverType;
  }
  // The owner and the overload.
  MethodCallTarget target;
  target.methodName = methodName;
  target.receiverType = receiver.type;
  const std::string canonical = memberOwnerTypeName(scope, token, receiver.type);
  const bool declaresMethod = scope->hasMethod(receiver.type, methodName) ||
                              (!canonical.empty() && scope->hasMethod(canonical, methodName));
  if (!declaresMethod) {
    ILValue value;
    if (lowerCallWithoutMethod(site, methodName, receiver, value)) return value;
    detail::raiseAt(token, "Unknown method " + shownTypeName(receiver.type) + "." + methodName,
                    CompilerException::TypeErrorKind);
  }
  bool found = resolveMemberCallOverload(site, receiver.type, methodName, receiver.isStatic, target.owner,
                                         target.overload);
  if (!found && !canonical.empty() && canonical != receiver.type &&
      resolveMemberCallOverload(site, canonical, methodName, receiver.isStatic, target.owner, target.overload)) {
    // A class of the script named without its file's prefix: its members are
    // registered under the canonical name.
    found = true;
    target.receiverType = canonical;
  }
  if (!found) {
    // A member without arguments that resolution left out: a read.
    ILValue value;
    if (children.empty() && lowerMemberReadAfterResolution(site, methodName, receiver, value))
      return value;
    raiseOnUnknownArgumentName(site, receiver.type, methodName, shownTypeName(receiver.type) + "." + methodName);
    if (!canonical.empty() && canonical != receiver.type)
      raiseOnUnknownArgumentName(site, canonical, methodName, shownTypeName(receiver.type) + "." + methodName);
    if (onlyArgumentNamesUnbound(site, receiver.type, methodName) ||
        (!canonical.empty() && canonical != receiver.type && onlyArgumentNamesUnbound(site, canonical, methodName)))
      detail::raiseAt(token, "Invalid named arguments for " + shownTypeName(receiver.type) + "." + methodName,
                      CompilerException::TypeErrorKind);
    detail::raiseAt(token, "Unknown method " + shownTypeName(receiver.type) + "." + methodName,
                    CompilerException::TypeErrorKind);
  }
  if (target.owner.empty()) target.owner = target.receiverType;
  if (receiver.throughSuper) detail::takeSuperclassImplementation(site, methodName, target);
  checkMethodAccess(scope, token, target.owner, methodName, target.overload, target.receiverType);
  if (target.overload.isStatic != receiver.isStatic)
    detail::raiseAt(token, "Invalid method call for " + shownTypeName(target.receiverType) + "." + methodName,
                    CompilerException::TypeErrorKind);
  target.receiver = receiver.value;
  target.calledThroughType = receiver.isStatic;
  target.throughSuper = receiver.throughSuper;
  if (!receiver.isStatic && !receiver.throughSuper && receiver.variableName != "this") {
    target.nullableReceiverType = writtenType;
  }
  if (!receiver.isStatic && target.receiver.type != "i8*")
    detail::raiseAt(token, "Cannot call method on non-object type " + target.receiverType,
                    CompilerException::TypeErrorKind);
  return emitMethodCallCore(site, target);
}

} // namespace zolv::compiler
