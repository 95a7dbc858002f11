// The typing of receiver.member and receiver.method(arguments), and the
// pieces of method-call typing that calls by name share with it.
#include "compiler/codegen/expressions/CallArguments.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/context/ShownTypeNames.h"
#include "compiler/context/CollectionClasses.h"
#include "compiler/context/Context.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/context/TypeSpelling.h"
#include "compiler/semantic/generics/GenericSpecialization.h"
#include "compiler/semantic/typing/ExpressionTyping.h"
#include "compiler/semantic/typing/GenericMethodCallTyping.h"
#include "compiler/semantic/typing/IdentifierTyping.h"
#include "compiler/semantic/typing/LambdaTyping.h"
#include "compiler/semantic/typing/TypeNameCanonicalisation.h"
#include "compiler/semantic/typing/TypingDispatch.h"
#include "compiler/semantic/typing/TypingMessages.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/base/CompilerException.h"

#include <algorithm>

namespace zolv::compiler {

namespace member_detail {

// Tells a bare identifier from other expressions and accepts null. memberOrMethodExpressionType
// uses it to find receivers that may name a class.
bool isIdentifierValue(const std::shared_ptr<AbstractNode> &node) {
  return node && dynamic_cast<const ValueExpressionNode *>(node.get()) != nullptr && node->token &&
         node->token->type == TokenTypes::IDENTIFIER;
}

std::string afterLastDot(const std::string &text) {
  const std::size_t dot = text.rfind('.');
  return dot == std::string::npos ? text : text.substr(dot + 1);
}

// A member fact replaces the receiver v["key"] of a variable assigned a map literal.
std::string memberFactOfIndexedVariable(const std::shared_ptr<Context> &context,
                                        const std::shared_ptr<AbstractNode> &left) {
  // Only the shape of an index operator applied to a plain variable qualifies; for a longer chain
  // such as a.b["key"] the inferred type stands.
  if (!context || !left || dynamic_cast<const OperatorExpressionNode *>(left.get()) == nullptr || left->text != "[]" ||
      left->children.size() != 2 || !isIdentifierValue(left->children[0])) {
    return {};
  }
  const auto &key = left->children[1];
  // The key must be a literal string, because with v[k] the member is not known while typing.
  if (!key || dynamic_cast<const ValueExpressionNode *>(key.get()) == nullptr || !key->token ||
      key->token->type != TokenTypes::STRING) {
    return {};
  }
  std::string fact;
  context->variableMemberFact(left->children[0]->token->text, unquoteStringLiteral(key->token->text), fact);
  // An empty fact makes the caller keep the inferred type of the receiver.
  return fact;
}

// receiver.method(arguments), steps 7.1 to 7.10.
std::string methodCallType(const std::shared_ptr<CallableExpressionNode> &member, const std::string &receiverType,
                           std::string owner, bool isStatic) {
  // The steps run from the most specific to the most general, and the first one that applies
  // decides the type. An empty result means the type is unknown, which is not an error; explicit
  // type arguments that nothing can take do throw.
  const std::shared_ptr<Context> &context = member->context;
  const TokenPtr &token = member->token;
  // The method name; explicit type arguments written on it.
  std::string method = token->text;
  std::string explicitBase;
  std::vector<std::string> typeArguments;
  // A name such as convert<Int> is split into convert and its type arguments, so that the lookups
  // below see the bare method name.
  if (splitExplicitTypeArguments(method, explicitBase, typeArguments, false)) method = afterLastDot(explicitBase);
  // The owner's class is loaded when it is known.
  if (context->isKnownType(owner)) ClassLoader::ensureClassLoaded(owner, context, token);
  // The built-in maps, and a class of the program extending one for the
  // methods it inherits from that map.
  const std::string mapType = inheritedMapMethodOwner(context, token, receiverType, method);
  // For Map<String, Int> these are String and Int. A map written without arguments falls back to
  // Object for both below.
  const std::vector<std::string> receiverArguments = receiverTypeArguments(mapType);
  if (builtinCollectionClassKind(ClassLoader::resolveTypeName(mapType, context, token)) == CollectionKind::Map) {
    const std::string key = !receiverArguments.empty() ? receiverArguments[0] : "Object";
    const std::string value = receiverArguments.size() > 1 ? receiverArguments[1] : "Object";
    std::string type;
    if (builtinMapMethodType(method, key, value, type)) return type;
    // With two arguments, get is typed by its explicit type argument if there is one, else by its
    // second argument, so get(k, 0) has the type of 0. With one argument it goes on to ordinary
    // overload resolution.
    if (method == "get" && member->children.size() == 2) {
      if (!typeArguments.empty()) return typeArguments.front();
      return inferExpressionType(unwrapNamedArgument(std::dynamic_pointer_cast<ExpressionNode>(member->children[1])));
    }
  }
  // The reflection type.
  std::string reflected;
  if (reflectionTypeMethodType(owner, method, true, reflected)) return reflected;
  // A loadable or known owner.
  std::string canonical = canonicalTypeName(owner, context, token);
  // For an owner that cannot be found the type stays unknown and nothing is thrown, even if type
  // arguments were written.
  if (!isLoadableOrKnownType(context, token, owner) && !isLoadableOrKnownType(context, token, canonical)) return {};
  // The arguments' names and types.
  const TypedCallArguments arguments = typedCallArguments(member->children);
  // Explicit type arguments: a generic method, or a static call of a generic class.
  if (!typeArguments.empty()) {
    // The order matters: the first spelling that has a generic method of this name is used.
    std::vector<std::string> candidates = {owner, canonical};
    const std::string resolvedOwner = ClassLoader::resolveTypeName(owner, context, token);
    if (!resolvedOwner.empty()) candidates.push_back(resolvedOwner);
    const std::string genericOwner = firstGenericMethodOwner(context, candidates, method);
    if (!genericOwner.empty()) {
      return genericOwnerCallType(context, genericOwner, method, isStatic, typeArguments, arguments, member->children,
                                  token);
    }
    // No generic method took the type arguments, so on a class name they belong to the class:
    // Box.of<Int>(1) looks for of in Box instantiated with Int. On an instance receiver there is
    // nothing left for them to apply to, and the empty name leads to the error below.
    const std::string instance =
        isStatic ? resolveTypeNameThroughClassLoader(owner, typeArguments, context, token) : std::string();
    if (instance.empty()) {
      throw CompilerException(token, TypingMessages::unknownGenericMethod + shownTypeName(owner) + "." + method,
                              CompilerException::TypeErrorKind);
    }
    // From here on the call is resolved on the instance. The canonical name has to be derived
    // again, and both spellings loaded, before overloads are looked up.
    owner = instance;
    canonical = canonicalTypeName(owner, context, token);
    ClassLoader::ensureClassLoaded(owner, context, token);
    ClassLoader::ensureClassLoaded(canonical, context, token);
  }
  // Overload resolution, static and instance overloads alike.
  std::string declaringOwner;
  MethodOverload overload;
  // Short-circuiting sets the priority: a match on the argument names and types under either
  // spelling beats one that relies on default values. The overload is read only after one of the
  // four succeeds.
  if (context->resolveMethodAnyKind(owner, method, arguments.names, arguments.types, declaringOwner, overload) ||
      context->resolveMethodAnyKind(canonical, method, arguments.names, arguments.types, declaringOwner, overload) ||
      context->resolveMethodWithDefaults(owner, method, declaringOwner, overload) ||
      context->resolveMethodWithDefaults(canonical, method, declaringOwner, overload)) {
    // The declared return type is first expressed for this owner, then passed on for methods whose
    // result depends on the query.
    return queryMethodResultType(owner, method, context, token,
                                 memberTypeInReceiver(owner, context, token, overload.returnType));
  }
  // A generic method called without type arguments on a value
  // (a.map(f).map(g)): its result for the call's arguments, as when the
  // receiver is a variable.
  if (typeArguments.empty()) {
    std::vector<std::string> candidates = {owner, canonical};
    const std::string resolvedOwner = ClassLoader::resolveTypeName(owner, context, token);
    if (!resolvedOwner.empty()) candidates.push_back(resolvedOwner);
    const std::string genericOwner = firstGenericMethodOwner(context, candidates, method);
    if (!genericOwner.empty()) {
      return genericOwnerCallType(context, genericOwner, method, isStatic, typeArguments, arguments, member->children,
                                  token);
    }
  }
  // A call without arguments of a method or field that resolution left out.
  if (member->children.empty() && isLoadableOrKnownType(context, token, canonical)) {
    if (context->hasMethod(canonical, method)) {
      const std::string returnType = context->nearestMethodOverload(canonical, method).returnType;
      return queryMethodResultType(owner, method, context, token,
                                   memberTypeInReceiver(owner, context, token, returnType));
    }
    if (context->hasField(canonical, method)) {
      const FieldInfo field = context->findField(canonical, method);
      // An instance field is always accepted. A static one needs the owner to be spelled
      // canonically already and to be loadable or known.
      const bool usable = !field.flag(FieldInfo::Static) ||
                          (owner == canonical && isLoadableOrKnownType(context, token, owner));
      if (usable) return memberTypeForReceiver(context, token, owner, receiverType, field.type);
    }
  }
  // A field holding a function value, called with arguments: the
  // function type's result.
  if (!member->children.empty() && isLoadableOrKnownType(context, token, canonical) &&
      context->hasField(canonical, method)) {
    const std::string fieldType =
        memberTypeForReceiver(context, token, owner, receiverType, context->findField(canonical, method).type);
    FunctionTypeParts function;
    if (parseFunctionType(fieldType, function)) return function.returnType;
  }
  // Nothing else types a call.
  return {};
}

// receiver.member, steps 8.1 to 8.3.
std::string fieldReadType(const std::shared_ptr<ExpressionNode> &member, const std::string &receiverType,
                          const std::string &owner) {
  const std::shared_ptr<Context> &context = member->context;
  const TokenPtr &token = member->token;
  const std::string &name = token->text;
  // Reflection records are recognised by simple name, whatever the package, and are asked before
  // the fields the class itself declares.
  const std::string record = afterLastDot(owner);
  std::string recordType = reflectionRecordMemberType(record, name);
  if (!recordType.empty()) return recordType;
  const std::string fieldOwner = canonicalTypeName(owner, context, token);
  if (context && isLoadableOrKnownType(context, token, fieldOwner) && context->hasField(fieldOwner, name)) {
    // The receiver's full type goes along with the owner, since the owner may be an instance name
    // while the receiver still spells out its type arguments.
    return memberTypeForReceiver(context, token, owner, receiverType, context->findField(fieldOwner, name).type);
  }
  return {};
}

}  // namespace member_detail

// Matches a class by its simple name Type. Without withProperties the two property methods are
// reported as not handled. On false the output is left untouched.
bool reflectionTypeMethodType(const std::string &owner, const std::string &method, bool withProperties,
                              std::string &type) {
  if (member_detail::afterLastDot(owner) != "Type") return false;
  if (method == "getAttributes") type = "zolv.collections.ArrayList<zolv.reflection.Attribute>";
  else if (method == "getAttribute") type = "zolv.reflection.Attribute";
  else if (withProperties && method == "getProperties") type = "zolv.collections.ArrayList<zolv.reflection.Property>";
  else if (withProperties && method == "getProperty") type = "zolv.reflection.Property";
  else return false;
  return true;
}

// Names and types are filled in step, so index i in both lists describes the same argument after
// named arguments have been normalised.
TypedCallArguments typedCallArguments(const std::vector<std::shared_ptr<AbstractNode>> &arguments) {
  TypedCallArguments typed;
  for (const CallArgument &argument : normalizeNamedArguments(arguments)) {
    typed.names.push_back(argument.name);
    typed.types.push_back(callArgumentTypeName(argument.value));
  }
  return typed;
}

// Type arguments written in angle brackets come first, so Map<String, Int> gives String and Int.
// Failing that, the name is looked up as that of a generic instance, by its base and then by its
// whole text. The list stays empty for a type without arguments.
std::vector<std::string> receiverTypeArguments(const std::string &receiverType) {
  std::string base;
  std::vector<std::string> arguments;
  splitBaseAndGenericArguments(receiverType, base, arguments);
  if (arguments.empty()) ClassLoader::genericInstanceArguments(base, arguments);
  if (arguments.empty()) ClassLoader::genericInstanceArguments(receiverType, arguments);
  return arguments;
}

// Returns the map ancestor whose type arguments should type the call, or the type itself when the
// map rules do not apply. If Registry extends Map<String, Int> and declares no keys, asking for
// keys gives Map<String, Int>, and methodCallType then types the call as a list of String.
std::string inheritedMapMethodOwner(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                    const std::string &type, const std::string &method) {
  // Only the methods the built-in maps are typed by here.
  if (method != "keys" && method != "values" && method != "items" && method != "containsValue" &&
      method != "remove" && method != "clear" && method != "get")
    return type;
  // A type that is a built-in map already needs no ancestor, and one unknown to the context has
  // none to search.
  if (!context || type.empty() ||
      builtinCollectionClassKind(ClassLoader::resolveTypeName(type, context, token)) == CollectionKind::Map ||
      !context->isKnownType(type)) {
    return type;
  }
  // Finds who declares the method, which decides below between the map's typing and the class's
  // own.
  const std::string declaring = context->resolveMethodOwnerByName(type, method);
  for (const std::string &ancestor : context->typeAndAncestors(type)) {
    // The list starts from the type itself, so that entry is skipped along with ancestors that are
    // not maps.
    if (ancestor == type ||
        builtinCollectionClassKind(ClassLoader::resolveTypeName(ancestor, context, token)) != CollectionKind::Map)
      continue;
    // A method a class of the program declares keeps its own type.
    const bool inherited =
        declaring.empty() ||
        builtinCollectionClassKind(ClassLoader::resolveTypeName(declaring, context, token)) == CollectionKind::Map;
    // The first map ancestor settles the answer. If a class that is not a built-in map declares
    // the method, the original type is returned and ordinary overload resolution takes over.
    return inherited ? ancestor : type;
  }
  return type;
}

// For keys of String and values of Int, items gives a list of Tuple<String, Int>. The method get
// is left out because its type depends on the call's arguments. On false the output is not
// written.
bool builtinMapMethodType(const std::string &method, const std::string &keyType, const std::string &valueType,
                          std::string &type) {
  if (method == "keys") type = "zolv.collections.IList<" + keyType + ">";
  else if (method == "values") type = "zolv.collections.IList<" + valueType + ">";
  else if (method == "items") type = "zolv.collections.IList<zolv.collections.Tuple<" + keyType + ", " + valueType + ">>";
  else if (method == "containsValue" || method == "remove") type = "Boolean";
  else if (method == "clear") type = "Void";
  else return false;
  return true;
}

// Candidates are tried in the order given and empty names are skipped, so callers may pass a
// spelling that did not resolve. The context must not be null.
std::string firstGenericMethodOwner(const std::shared_ptr<Context> &context,
                                    const std::vector<std::string> &candidates, const std::string &methodName) {
  for (const std::string &candidate : candidates) {
    if (!candidate.empty() && context->hasGenericMethod(candidate, methodName)) return candidate;
  }
  return {};
}

std::string genericOwnerCallType(const std::shared_ptr<Context> &context, const std::string &genericOwner,
                                 const std::string &methodName, bool isStatic,
                                 const std::vector<std::string> &typeArguments, const TypedCallArguments &arguments,
                                 const std::vector<std::shared_ptr<AbstractNode>> &argumentNodes,
                                 const TokenPtr &token) {
  // Inside a generic body an argument may still have a type such as T. Specialising would then
  // work on a placeholder instead of a real type, so the declared result type is asked for first.
  const auto mentionsParameter = [&](const std::string &type) { return mentionsGenericParameter(type, context); };
  if (std::any_of(typeArguments.begin(), typeArguments.end(), mentionsParameter) ||
      std::any_of(arguments.types.begin(), arguments.types.end(), mentionsParameter)) {
    std::string declared = genericMethodCallResultType(context, genericOwner, methodName, isStatic, typeArguments,
                                                       arguments.names, arguments.types);
    // An empty declared result is not final: the call still goes on to specialisation.
    if (!declared.empty()) return declared;
  }
  return specializeGenericMethodCall(context, genericOwner, methodName, argumentNodes, token, isStatic, typeArguments)
      .returnType;
}

std::string memberOrMethodExpressionType(const std::shared_ptr<OperatorExpressionNode> &node) {
  // The node must have both operands, since they are read here without a check.
  const std::shared_ptr<AbstractNode> &left = node->children[0];
  const std::shared_ptr<AbstractNode> &right = node->children[1];
  const std::shared_ptr<Context> &context = node->context;
  auto call = std::dynamic_pointer_cast<CallableExpressionNode>(right);
  // A call without a token has no name to look up, so it is treated as no call at all.
  if (call && !call->token) call = nullptr;
  // A constructor named by a qualified class name: pkg.sub.Widget(1).
  std::string qualified;
  // An upper-case first letter marks a possible class. For pkg.sub.Widget(1) the left side gives
  // pkg.sub and the lookup is for pkg.sub.Widget; if that is no class, the expression is typed as
  // an ordinary method call.
  if (call && !startsWithLowercaseOrUnderscore(call->token->text) && qualifiedNameOfExpression(left, qualified)) {
    const std::string className = resolveTypeReference(context, call->token, qualified + "." + call->token->text);
    if (!className.empty()) return constructorCallType(context, call->token, className);
  }
  // The receiver's type, or a member fact of an indexed map variable.
  std::string receiverType = inferExpressionType(std::dynamic_pointer_cast<ExpressionNode>(left));
  std::string fact = member_detail::memberFactOfIndexedVariable(context, left);
  // A fact about the exact key is more precise than the element type inferred for the whole map,
  // so it replaces that type.
  if (!fact.empty()) receiverType = std::move(fact);
  // Without a receiver type nothing further is tried, so a receiver that names a class must also
  // have got a type from the inference above.
  if (receiverType.empty()) return {};
  // A call of a function value.
  if (call && (call->token->text == "invoke" || call->token->text == "call")) {
    std::string result;
    if (callableFitsFunctionType(context, call->token, receiverType, call->children, &result)) {
      // A function type without a result type counts as returning Object, so the call still has a
      // known type.
      return result.empty() ? "Object" : result;
    }
  }
  // The owner type, and whether the receiver names a class.
  std::string owner = receiverType;
  bool isStatic = false;
  if (context) {
    std::string instance = ClassLoader::instantiateTypeName(receiverType, context, node->token);
    if (!instance.empty()) owner = std::move(instance);
    if (member_detail::isIdentifierValue(left)) {
      const std::string &name = left->token->text;
      // A name that resolves to a type makes the access static and replaces the owner inferred
      // above. The name as written is the second choice, when resolving gives nothing.
      std::string type = resolveTypeReference(context, left->token, name);
      if (!type.empty()) {
        owner = std::move(type);
        isStatic = true;
      } else if (isLoadableOrKnownType(context, left->token, name)) {
        owner = name;
        isStatic = true;
      }
    } else if (left && dynamic_cast<const CallableExpressionNode *>(left.get()) != nullptr && left->token &&
               !left->token->isCall && left->token->type == TokenTypes::IDENTIFIER && left->children.empty()) {
      // A class name may also arrive as a callable node that is not really a call and has no
      // children; it is handled like the plain identifier.
      std::string type = resolveTypeReference(context, left->token, left->token->text);
      if (!type.empty()) {
        owner = std::move(type);
        isStatic = true;
      }
    }
    // The owner can still be spelled with type arguments, for instance after a type reference was
    // resolved, and the lookups need the instance name.
    if (owner.find('<') != std::string::npos) owner = ClassLoader::instantiateTypeName(owner, context, node->token);
  }
  // A method call.
  if (call) {
    // Typing a method call uses the context throughout, so it stops here without one.
    if (!context) return {};
    return member_detail::methodCallType(call, receiverType, owner, isStatic);
  }
  // A field or property read.
  auto member = std::dynamic_pointer_cast<ValueExpressionNode>(right);
  // A right side that is neither a call nor a plain value names no member, and its type stays
  // unknown.
  if (!member || !member->token) return {};
  return member_detail::fieldReadType(member, receiverType, owner);
}

}  // namespace zolv::compiler
