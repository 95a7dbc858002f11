// The typing of calls by callee name: functions and function values,
// methods of the current object or class, Application's functions, generic
// functions, constructors, and qualified calls whose receiver is written
// into the callee text (a.b.m(x) as one call node).
#include "compiler/codegen/expressions/CallArguments.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/context/ShownTypeNames.h"
#include "compiler/context/CollectionClasses.h"
#include "compiler/context/Context.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/context/KnownTypes.h"
#include "compiler/context/TypeEquivalence.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/context/TypeSpelling.h"
#include "compiler/semantic/generics/GenericSpecialization.h"
#include "compiler/semantic/typing/ContextualTyping.h"
#include "compiler/semantic/typing/ExpressionTyping.h"
#include "compiler/semantic/typing/IdentifierTyping.h"
#include "compiler/semantic/typing/LambdaTyping.h"
#include "compiler/semantic/typing/TypeNameCanonicalisation.h"
#include "compiler/semantic/typing/TypingDispatch.h"
#include "compiler/semantic/typing/TypingMessages.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/base/CompilerException.h"
#include "compiler/syntax/ParserSupport.h"

namespace zolv::compiler {

namespace callee_detail {

// The working values of one call's typing.
struct CalleeCall {
  std::shared_ptr<CallableExpressionNode> node;
  std::shared_ptr<Context> context;
  TokenPtr token;
  std::string callee;
  std::vector<std::string> typeArguments;
  std::string explicitResult;
  std::vector<CallArgument> arguments;
  TypedCallArguments typed;

  // The explicit result when there is one, else the computed type.
  std::string resultOr(const std::string &computed) const {
    return explicitResult.empty() ? computed : explicitResult;
  }

  void takeTypeArguments(std::string base, std::vector<std::string> arguments) {
    callee = std::move(base);
    typeArguments = std::move(arguments);
    explicitResult = instantiateIfGeneric(context, token, typeArguments.front());
  }
};

// Math.NAME or zolv.math.Math.NAME of a member that returns a Double.
bool isMathDoubleFunction(const std::string &callee) {
  std::string_view name = callee;
  if (name.starts_with("zolv.math.Math.")) name.remove_prefix(15);
  else if (name.starts_with("Math.")) name.remove_prefix(5);
  else return false;
  static constexpr std::string_view functions[] = {
      "sqrt", "cbrt", "sin",   "cos",   "tan",  "asin",  "acos", "atan",  "atan2", "sinh",  "cosh",  "tanh",
      "asinh", "acosh", "atanh", "exp", "exp2", "expm1", "log",  "log10", "log2",  "log1p", "pow",   "hypot",
      "fmod", "round", "floor", "ceil", "trunc"};
  for (std::string_view function : functions) {
    if (name == function) return true;
  }
  return false;
}

std::string instanceOrSelf(const CalleeCall &call, const std::string &type) {
  std::string instance = ClassLoader::instantiateTypeName(type, call.context, call.token);
  return instance.empty() ? type : instance;
}

// The type of "this", instantiated; "" when there is none.
std::string selfType(const CalleeCall &call) {
  if (!call.context->isVariableDeclared("this")) return {};
  const std::string self = call.context->variableType("this");
  return self.empty() ? std::string() : ClassLoader::instantiateTypeName(self, call.context, call.token);
}

std::string currentClassType(const CalleeCall &call) {
  const std::string current = call.context->currentClassName();
  return current.empty() ? std::string() : ClassLoader::instantiateTypeName(current, call.context, call.token);
}

// The rewrite of an undotted callee that only Application declares.
void rewriteToApplication(CalleeCall &call) {
  const std::shared_ptr<Context> &context = call.context;
  if (context->isFunction(call.callee)) return;
  const std::string self = selfType(call);
  if (!self.empty() && context->hasMethod(self, call.callee)) return;
  const std::string current = currentClassType(call);
  if (!current.empty() && context->hasMethod(current, call.callee)) return;
  ClassLoader::ensureClassLoaded("zolv.Application", context, call.token);
  if (context->hasMethod("Application", call.callee) || context->hasGenericMethod("Application", call.callee)) {
    call.callee = "Application." + call.callee;
  }
}

bool isUndotted(const std::string &callee) { return callee.find('.') == std::string::npos; }

// Step 10: an undotted callee as a method of this, of the current class, or a function.
bool undottedCallType(CalleeCall &call, std::string &type) {
  const std::shared_ptr<Context> &context = call.context;
  std::string owner;
  MethodOverload overload;
  // A method of this object.
  const std::string self = selfType(call);
  if (!self.empty() &&
      context->resolveMethodAnyKind(self, call.callee, call.typed.names, call.typed.types, owner, overload) &&
      !overload.isStatic) {
    type = call.resultOr(overload.returnType);
    return true;
  }
  // A static method of the current class.
  const std::string current = currentClassType(call);
  if (!current.empty() &&
      context->resolveMethodOfKind(current, call.callee, call.typed.names, call.typed.types, true, owner, overload)) {
    type = call.resultOr(overload.returnType);
    return true;
  }
  // A function, retried with arguments retyped against each overload.
  if (!context->isFunction(call.callee)) return false;
  FunctionOverload function;
  if (context->resolveFunction(call.callee, call.typed.names, call.typed.types, function)) {
    type = call.resultOr(function.returnType);
    return true;
  }
  for (const FunctionOverload &candidate : context->functionOverloads(call.callee)) {
    std::vector<std::string> refined;
    if (refineArgumentTypesForOverload(call.arguments, candidate, call.typed.types, refined) &&
        context->resolveFunction(call.callee, call.typed.names, refined, function)) {
      type = call.resultOr(function.returnType);
      return true;
    }
  }
  type = call.resultOr(context->scopeStringLookup(call.callee));
  return true;
}

// resolveMethodWithContextualArguments: the call's arguments retyped against
// each overload of the static kind; the retyped list replaces the call's
// argument types on success.
bool resolveMethodWithContextualArguments(CalleeCall &call, const std::string &owner, const std::string &method,
                                          bool isStatic, MethodOverload &resolved) {
  for (const MethodOverload &candidate : call.context->methodOverloads(owner, method)) {
    if (candidate.isStatic != isStatic) continue;
    std::vector<std::string> refined;
    if (!refineArgumentTypesForOverload(call.arguments, candidate, call.typed.types, refined)) continue;
    std::string declaringOwner;
    if (call.context->resolveMethodOfKind(owner, method, call.typed.names, refined, isStatic, declaringOwner,
                                          resolved)) {
      call.typed.types = std::move(refined);
      return true;
    }
  }
  return false;
}

// The owner type of a qualified call's receiver segments; "" when none.
std::string receiverOwnerType(CalleeCall &call, const std::vector<std::string> &segments,
                              const std::string &receiverText, bool &isStatic) {
  const std::shared_ptr<Context> &context = call.context;
  const auto variableOwner = [&](const std::string &name) {
    std::string type = context->variableType(name);
    if (type.empty() || type == AutoTypedMarker) type = context->variableInitializerType(name);
    return type;
  };
  const auto memberChainType = [&]() {
    try {
      return memberAccessType(context, call.token, segments);
    } catch (const CompilerException &) {
      return std::string();
    }
  };
  // The first segment is a declared variable.
  isStatic = false;
  if (namesVariableHere(*context, segments.front())) {
    return segments.size() == 1 ? variableOwner(segments.front()) : memberChainType();
  }
  // super.m() in a method: the superclass of this, as "super" alone is typed.
  if (segments.size() == 1 && segments.front() == "super") {
    if (std::string type = superExpressionType(context, call.token); !type.empty()) return type;
  }
  // A Boolean literal written as the receiver (true.toString()), as the
  // member-call lowering takes it.
  if (segments.size() == 1 && (segments.front() == "true" || segments.front() == "false")) return "Boolean";
  // The receiver names a class.
  const std::string instance = instanceOrSelf(call, receiverText);
  std::string resolved = ClassLoader::resolveTypeName(instance, context, call.token);
  if (resolved.empty()) resolved = ClassLoader::resolveTypeName(receiverText, context, call.token);
  isStatic = true;
  if (isLoadableOrKnownType(context, call.token, instance) || isLoadableOrKnownType(context, call.token, resolved)) {
    return instance;
  }
  // The receiver is the current class.
  const std::string current = currentClassType(call);
  if (!current.empty() && !resolved.empty() && ClassLoader::resolveTypeName(current, context, call.token) == resolved) {
    return current;
  }
  // One segment: a class by its segment, else a variable.
  if (segments.size() == 1) {
    const std::string segmentInstance = instanceOrSelf(call, segments.front());
    if (isLoadableOrKnownType(context, call.token, segmentInstance) ||
        isLoadableOrKnownType(context, call.token, segments.front()) ||
        isLoadableOrKnownType(context, call.token,
                              ClassLoader::resolveTypeName(segments.front(), context, call.token))) {
      return segmentInstance;
    }
    isStatic = false;
    if (namesVariableHere(*context, segments.front())) return variableOwner(segments.front());
    // A member of this called on without "this." (text.split(",") in a method).
    if (std::string member = thisMemberType(*context, segments.front()); !member.empty()) return member;
    // A static property of Application written as a bare name (err.write(...)).
    return bareApplicationPropertyType(*context, segments.front());
  }
  isStatic = false;
  return memberChainType();
}

// The qualified call a.b.m(x).
std::string qualifiedCallType(CalleeCall &call) {
  const std::shared_ptr<Context> &context = call.context;
  const TokenPtr &token = call.token;
  // Receiver text and method name with its own type arguments.
  const std::size_t lastDot = call.callee.rfind('.');
  const std::string receiverText = call.callee.substr(0, lastDot);
  std::string method = call.callee.substr(lastDot + 1);
  std::vector<std::string> methodTypeArguments;
  std::string methodBase;
  if (splitExplicitTypeArguments(method, methodBase, methodTypeArguments, false)) method = methodBase;
  // The receiver's segments.
  std::vector<std::string> segments = splitDottedName(call.callee);
  if (segments.size() < 2) return {};
  segments.pop_back();
  // The owner type and whether the call is static.
  bool isStatic = false;
  const std::string ownerType = receiverOwnerType(call, segments, receiverText, isStatic);
  if (ownerType.empty() || ownerType == AutoTypedMarker) return {};
  // A function value called through invoke or call (f.invoke(x) of an
  // f as (Int) -> Int) has its function type's result, as f(x) has, and
  // takes the arguments that type's parameters take.
  if (!isStatic && methodTypeArguments.empty() && (method == "invoke" || method == "call")) {
    std::string result;
    // (a variable given a lambda with parameters of no type: typed with
    // the call's arguments, as f(x) is)
    if (segments.size() == 1 && simpleTypeName(ownerType) != "Object" &&
        lambdaFitsFunctionType(context, token, segments.front(), call.node->children, &result)) {
      return call.resultOr(result.empty() ? "Object" : result);
    }
    if (callableFitsFunctionType(context, token, ownerType, call.node->children, &result)) {
      return call.resultOr(result.empty() ? "Object" : result);
    }
  }
  // The owner and its canonical class, loaded.
  std::string owner = instanceOrSelf(call, ownerType);
  std::string canonical = canonicalTypeName(owner, context, token);
  // A nested class of a script file keeps its methods under the file's key
  // ("file$Outer.Node") where the program writes "Outer.Node".
  if (std::string qualified = context->qualifyTypeName(owner);
      !qualified.empty() && qualified != canonical && !context->hasMethod(canonical, method) &&
      context->hasMethod(qualified, method))
    canonical = std::move(qualified);
  ClassLoader::ensureClassLoaded(owner, context, token);
  if (canonical != owner) ClassLoader::ensureClassLoaded(canonical, context, token);
  if (context->isKnownType(canonical)) ClassLoader::ensureClassLoaded(canonical, context, token);
  // The built-in maps and lists (a class extending a map for the methods
  // it inherits), and the reflection type.
  const std::string collectionOwner = inheritedMapMethodOwner(context, token, owner, method);
  const std::vector<std::string> ownerArguments = receiverTypeArguments(collectionOwner);
  std::string resolvedOwner = ClassLoader::resolveTypeName(collectionOwner, context, token);
  const CollectionKind kind = builtinCollectionClassKind(resolvedOwner);
  if (kind == CollectionKind::Map) {
    std::string type;
    if (builtinMapMethodType(method, ownerArguments.size() > 0 ? ownerArguments[0] : "Object",
                             ownerArguments.size() > 1 ? ownerArguments[1] : "Object", type)) {
      return type;
    }
    if (method == "get" && call.node->children.size() == 2) {
      if (!methodTypeArguments.empty()) return methodTypeArguments.front();
      if (!call.explicitResult.empty()) return call.explicitResult;
      return inferExpressionType(unwrapNamedArgument(std::dynamic_pointer_cast<ExpressionNode>(call.node->children[1])));
    }
  }
  if (kind == CollectionKind::List) {
    if (method == "add" || method == "sort" || method == "reverse" || method == "clear") return "Void";
    if (method == "remove") return "Boolean";
  }
  std::string reflected;
  if (reflectionTypeMethodType(owner, method, false, reflected)) return reflected;
  // The call's arguments and type arguments.
  const std::vector<std::string> &typeArguments = !methodTypeArguments.empty() ? methodTypeArguments : call.typeArguments;
  // Type arguments: a generic method, or a static call of a generic class.
  if (!typeArguments.empty()) {
    const std::string genericOwner = firstGenericMethodOwner(
        context, {owner, ClassLoader::resolveTypeName(owner, context, token), canonical,
                  ClassLoader::resolveTypeName(canonical, context, token)},
        method);
    if (!genericOwner.empty()) {
      return genericOwnerCallType(context, genericOwner, method, isStatic, typeArguments, call.typed,
                                  call.node->children, token);
    }
    const std::string instance =
        isStatic ? resolveTypeNameThroughClassLoader(owner, typeArguments, context, token) : std::string();
    if (instance.empty()) {
      throw CompilerException(token, TypingMessages::unknownGenericMethod + shownTypeName(owner) + "." + method,
                              CompilerException::TypeErrorKind);
    }
    owner = instance;
    canonical = canonicalTypeName(owner, context, token);
    call.explicitResult.clear();
    ClassLoader::ensureClassLoaded(owner, context, token);
    ClassLoader::ensureClassLoaded(canonical, context, token);
  }
  // Resolution of the static or instance kind.
  std::string declaringOwner;
  MethodOverload overload;
  const bool resolved =
      context->resolveMethodOfKind(owner, method, call.typed.names, call.typed.types, isStatic, declaringOwner,
                                   overload) ||
      context->resolveMethodOfKind(canonical, method, call.typed.names, call.typed.types, isStatic, declaringOwner,
                                   overload) ||
      resolveMethodWithContextualArguments(call, owner, method, isStatic, overload) ||
      (canonical != owner && resolveMethodWithContextualArguments(call, canonical, method, isStatic, overload));
  if (resolved) {
    std::vector<std::string> parameters;
    std::vector<std::string> arguments;
    std::string returnType = overload.returnType;
    if (genericSignatureIfGeneric(owner, context, token, parameters, arguments)) {
      returnType = substituteGenericParameters(returnType, parameters, arguments);
    }
    return call.resultOr(queryMethodResultType(owner, method, context, token, returnType));
  }
  // A generic method of the owner, called without type arguments.
  const std::string genericOwner = firstGenericMethodOwner(context, {owner, canonical}, method);
  if (!genericOwner.empty()) {
    std::string sum = applicationSumType(context, token, call.node, genericOwner, method);
    if (!sum.empty()) return call.resultOr(sum);
    return genericOwnerCallType(context, genericOwner, method, isStatic, typeArguments, call.typed,
                                call.node->children, token);
  }
  // A call without arguments of the first overload along the ancestry.
  if (call.node->children.empty()) {
    const std::string holder = context->hasMethod(canonical, method) ? canonical
                               : context->hasMethod(owner, method)   ? owner
                                                                     : std::string();
    if (!holder.empty()) {
      const std::string returnType = context->nearestMethodOverload(holder, method).returnType;
      return call.resultOr(
          queryMethodResultType(owner, method, context, token, memberTypeInReceiver(owner, context, token, returnType)));
    }
    // A field or property called with no arguments is read (m.size() is
    // m.size), so the call has the member's type; the lowering reads it only
    // when the member's static flag matches the call's.
    const std::string fieldHolder = context->hasField(canonical, method) ? canonical
                                    : context->hasField(owner, method)   ? owner
                                                                         : std::string();
    if (!fieldHolder.empty()) {
      const FieldInfo field = context->findField(fieldHolder, method);
      if (field.flag(FieldInfo::Static) == isStatic)
        return call.resultOr(memberTypeForReceiver(context, token, owner, canonical, field.type));
    }
  }
  // A field holding a function value, called with arguments: the
  // function type's result.
  if (!call.node->children.empty()) {
    const std::string holder = context->hasField(canonical, method) ? canonical
                               : context->hasField(owner, method)   ? owner
                                                                    : std::string();
    FunctionTypeParts function;
    if (!holder.empty() &&
        parseFunctionType(memberTypeInReceiver(owner, context, token, context->findField(holder, method).type),
                          function)) {
      return call.resultOr(function.returnType);
    }
  }
  return {};
}

}  // namespace callee_detail

std::string calleeNameExpressionType(const std::shared_ptr<CallableExpressionNode> &node) {
  callee_detail::CalleeCall call;
  call.node = node;
  call.context = node->context;
  call.token = node->token;
  call.callee = node->token->text;
  const std::shared_ptr<Context> &context = call.context;
  const TokenPtr &token = call.token;
  call.arguments = normalizeNamedArguments(node->children);
  for (const CallArgument &argument : call.arguments) {
    call.typed.names.push_back(argument.name);
    call.typed.types.push_back(callArgumentTypeName(argument.value));
  }
  // A variable holding a function value.
  std::string result;
  if (lambdaFitsFunctionType(context, token, call.callee, node->children, &result)) {
    return result.empty() ? "Object" : result;
  }
  // Explicit type arguments: on a dotted callee, or on a generic function.
  const bool hasAngle = call.callee.find('<') != std::string::npos;
  const std::string classTarget = hasAngle ? resolveTypeReference(context, token, call.callee) : std::string();
  std::string base;
  std::vector<std::string> typeArguments;
  if (!(hasAngle && !classTarget.empty()) && splitExplicitTypeArguments(call.callee, base, typeArguments, true)) {
    call.takeTypeArguments(std::move(base), std::move(typeArguments));
  } else if (splitExplicitTypeArguments(call.callee, base, typeArguments, false) && context->hasFunctionInfo(base)) {
    call.takeTypeArguments(std::move(base), std::move(typeArguments));
  }
  // A lower-case undotted callee that only Application declares.
  if (callee_detail::isUndotted(call.callee) && startsWithLowercaseOrUnderscore(call.callee)) {
    callee_detail::rewriteToApplication(call);
  }
  const std::string &callee = call.callee;
  // Application's built-in functions.
  if (callee == "print" || callee == "Application.print" || callee == "compile" || callee == "Application.compile" ||
      callee == "eval" || callee == "Application.eval" || callee == "exit" || callee == "Application.exit") {
    return "Void";
  }
  if (callee == "input" || callee == "Application.input") return "String";
  // The sum of a numeric collection, or of an NDArray (whose sum the
  // lowering computes as a double, never the Long of the general overload).
  if ((callee == "sum" || callee == "Application.sum" || callee == "zolv.Application.sum") &&
      node->children.size() == 1) {
    if (auto argument = std::dynamic_pointer_cast<ExpressionNode>(node->children.front())) {
      std::string sum = summableElementType(context, token, inferExpressionType(argument), true);
      if (!sum.empty()) return sum;
    }
  }
  // Times, type names and assertions.
  if (callee == "time" || callee == "Application.time" || callee == "timeMs" || callee == "Application.timeMs" ||
      callee == "monotonicMs" || callee == "Application.monotonicMs") {
    return "Double";
  }
  if (callee == "timeNs" || callee == "Application.timeNs") return "Long";
  if (callee == "type" || callee == "Application.type") return "Type";
  if (callee.starts_with("Assert.")) return "Void";
  // A generic function.
  if (context->hasFunctionInfo(callee)) {
    return specializeGenericFunctionCall(context, callee, node->children, token, call.typeArguments).returnType;
  }
  // A constructor.
  const std::size_t lastDot = callee.rfind('.');
  std::string simple = lastDot == std::string::npos ? callee : callee.substr(lastDot + 1);
  simple = simple.substr(0, simple.find('<'));
  const std::string constructorTarget = resolveTypeReference(context, token, callee);
  if (!startsWithLowercaseOrUnderscore(simple) && !constructorTarget.empty()) {
    // A conversion to a number or Boolean type (Long(n)) is typed by the
    // type's own name, as its literals and declarations are. (String(x)
    // keeps the qualified type that its joins read.)
    if (callee == simple && constructorTarget == "zolv." + simple && isPrimitiveTypeName(simple) && simple != "Void" &&
        simple != "String") {
      return simple;
    }
    std::vector<std::string> argumentTypes;
    for (const auto &child : node->children) {
      argumentTypes.push_back(callArgumentTypeName(std::dynamic_pointer_cast<ExpressionNode>(child)));
    }
    std::string instance = mayBindGenericArguments(context, constructorTarget)
                               ? ClassLoader::instantiateGenericType(constructorTarget, argumentTypes, context, token)
                               : std::string();
    if (!instance.empty()) return instance;
    // A generic class of this unit written without type arguments.
    if (instance = ClassLoader::ownUnitDefaultInstance(callee, context, token); !instance.empty()) {
      return ClassLoader::resolveTypeNameLenient(instance, context, token);
    }
    return constructorCallType(context, token, constructorTarget);
  }
  // An undotted callee: this, the current class, a function.
  if (callee_detail::isUndotted(call.callee)) {
    callee_detail::rewriteToApplication(call);
    std::string type;
    if (callee_detail::isUndotted(call.callee) && callee_detail::undottedCallType(call, type)) return type;
  }
  // Otherwise.
  if (!callee_detail::isUndotted(call.callee)) {
    // A class named in full.
    const std::size_t dot = call.callee.rfind('.');
    const char first = dot + 1 < call.callee.size() ? call.callee[dot + 1] : '\0';
    if (!callee_detail::isUndotted(call.callee) && first >= 'A' && first <= 'Z' &&
        isLoadableOrKnownType(call.context, call.token, call.callee)) {
      return call.resultOr(call.callee);
    }
    // A qualified call. The double functions of the maths class are
    // Doubles also where its package is not imported (the compiler lowers
    // them by name).
    std::string type = callee_detail::qualifiedCallType(call);
    if (type.empty() && callee_detail::isMathDoubleFunction(call.callee)) return "Double";
    return type;
  }
  // A static method or generic method of Application.
  ClassLoader::ensureClassLoaded("zolv.Application", context, token);
  if (context->hasMethod("Application", call.callee)) {
    std::string owner;
    MethodOverload overload;
    if (context->resolveMethodAnyKind("Application", call.callee, call.typed.names, call.typed.types, owner,
                                      overload) &&
        overload.isStatic) {
      return call.resultOr(overload.returnType);
    }
  }
  if (context->hasGenericMethod("Application", call.callee)) {
    std::string sum = applicationSumType(context, token, node, "Application", call.callee);
    if (!sum.empty()) return call.resultOr(sum);
    const GenericFunctionSpec spec = specializeGenericMethodCall(context, "Application", call.callee, node->children,
                                                                 token, true, call.typeArguments);
    return call.resultOr(spec.returnType);
  }
  // A name written without parentheses.
  if (node->children.empty() && token->type == TokenTypes::IDENTIFIER) {
    if (startsWithLowercaseOrUnderscore(token->text)) return identifierExpressionType(context, token, token->text);
    const std::string type = resolveTypeReference(context, token, token->text);
    return type.empty() ? identifierExpressionType(context, token, token->text) : constructorCallType(context, token, type);
  }
  return {};
}

}  // namespace zolv::compiler
