#include "compiler/semantic/typing/ContextualTyping.h"

#include "compiler/base/Token.h"
#include "compiler/codegen/expressions/CallArguments.h"
#include "compiler/codegen/expressions/ConstantEvaluation.h"
#include "compiler/codegen/expressions/NumericLiteralText.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/context/CollectionClasses.h"
#include "compiler/context/Context.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/semantic/typing/CollectionLiteralTyping.h"
#include "compiler/semantic/typing/ExpressionTyping.h"
#include "compiler/semantic/typing/LambdaTyping.h"
#include "compiler/semantic/typing/TypeNameCanonicalisation.h"
#include "compiler/sources/ClassLoader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <exception>
#include <map>

namespace zolv::compiler {

namespace contextual_detail {

constexpr std::array<std::string_view, 14> kValueTypeNames = {
    "Boolean", "Bool", "Byte", "SByte", "Short", "UShort", "Int", "UInt", "Long", "ULong", "Float", "Double",
    "CodeUnit", "Char"};

// The shape of an overload as the binder reads it.
template <class Overload>
bool bindOverload(const std::vector<CallArgument> &arguments, const Overload &overload,
                  std::vector<int> &parameterToArgument) {
  ArgumentBinding binding;
  const std::vector<std::string> names = argumentNamesOf(arguments);
  if (!bindArgumentsTo(overload.parameterNames, overload.parameterTypes.size(), overload.positionalVariadic,
                       overload.positionalVariadicIndex, overload.namedVariadic, overload.namedVariadicIndex, nullptr,
                       names, names.size(), binding, false)) {
    return false;
  }
  parameterToArgument.assign(binding.parameterArguments.begin(), binding.parameterArguments.end());
  return true;
}

bool elementsFit(const std::shared_ptr<Context> &context, const CallableExpressionNode &call,
                 const std::string &elementType);
bool elementFits(const std::shared_ptr<Context> &context, const std::shared_ptr<ExpressionNode> &element,
                 const std::string &elementType, const std::string &contextual);
std::vector<std::string> boundTypeArguments(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                            const std::string &target);

// A list literal given to an array parameter: the array type when its
// elements fit the array's element type (the call makes that array from
// the literal); "" otherwise. Only a call converts a literal so.
std::string listLiteralAsArray(const std::shared_ptr<ExpressionNode> &value, const std::string &parameterType) {
  auto call = std::dynamic_pointer_cast<CallableExpressionNode>(value);
  if (!call || !call->token || call->token->text != "__zolv_list_literal__" || !call->context) return {};
  const std::shared_ptr<Context> &context = call->context;
  std::string target = ClassLoader::instantiateTypeName(parameterType, context, call->token);
  if (target.empty()) target = parameterType;
  if (ClassLoader::resolveTypeName(target, context, call->token) != "zolv.collections.Array") return {};
  const std::vector<std::string> arguments = boundTypeArguments(context, call->token, target);
  if (arguments.size() != 1) return {};
  // Each element fits as a list element would, an inner list literal also
  // as the inner array it makes.
  for (const auto &child : call->children) {
    auto element = std::dynamic_pointer_cast<ExpressionNode>(child);
    if (!element) return {};
    std::string contextual = listLiteralAsArray(element, arguments[0]);
    if (contextual.empty())
      contextual = inferExpressionTypeWithExpected(element, arguments[0], inferExpressionType(element));
    if (!elementFits(context, element, arguments[0], contextual)) return {};
  }
  return target;
}

template <class Overload>
bool refineForOverload(const std::vector<CallArgument> &arguments, const Overload &overload,
                       const std::vector<std::string> &argumentTypes, std::vector<std::string> &refinedTypes) {
  // A copy, unchanged when the call does not bind.
  refinedTypes = argumentTypes;
  std::vector<int> binding;
  if (!bindOverload(arguments, overload, binding)) return false;
  // Each bound argument against its parameter's type.
  bool changed = false;
  for (std::size_t i = 0; i < binding.size() && i < overload.parameterTypes.size(); ++i) {
    const int bound = binding[i];
    if (bound < 0) continue;
    const auto index = static_cast<std::size_t>(bound);
    if (index >= arguments.size() || index >= refinedTypes.size() || !arguments[index].value) continue;
    std::string refined = argumentTypeWithExpected(
        arguments[index].value, overload.parameterTypes[i], refinedTypes[index]);
    if (!refined.empty() && refined != refinedTypes[index]) {
      refinedTypes[index] = std::move(refined);
      changed = true;
    }
  }
  return changed;
}

// The bound type arguments of an expected collection type.
std::vector<std::string> boundTypeArguments(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                            const std::string &target) {
  std::vector<std::string> parameters;
  std::vector<std::string> arguments;
  if (!genericSignatureIfGeneric(target, context, token, parameters, arguments)) arguments.clear();
  if (arguments.empty()) ClassLoader::genericInstanceArguments(target, arguments);
  for (std::string &argument : arguments) argument = instantiateOrKeep(context, token, argument);
  return arguments;
}

// A key or value of a map literal fits the expected type.
bool mapEntryPartFits(const std::shared_ptr<Context> &context, const std::shared_ptr<ExpressionNode> &part,
                      const std::string &expected) {
  if (!part) return false;
  const std::string own = inferExpressionType(part);
  const std::string contextual = inferExpressionTypeWithExpected(part, expected, own);
  if (!contextual.empty() && context->isAssignable(expected, contextual)) return true;
  return isNullLiteral(part) && !isValueTypeName(expected);
}

// Every element of a list literal fits the element type: its type against
// that type is assignable to it, or it is null and the type holds references.
bool elementFits(const std::shared_ptr<Context> &context, const std::shared_ptr<ExpressionNode> &element,
                 const std::string &elementType, const std::string &contextual) {
  return (!contextual.empty() && contextual != "Void" && context->isAssignable(elementType, contextual)) ||
         (isNullLiteral(element) && !isValueTypeName(elementType));
}

bool elementsFit(const std::shared_ptr<Context> &context, const CallableExpressionNode &call,
                 const std::string &elementType) {
  for (const auto &child : call.children) {
    auto element = std::dynamic_pointer_cast<ExpressionNode>(child);
    if (!element) return false;
    const std::string contextual = inferExpressionTypeWithExpected(element, elementType, inferExpressionType(element));
    if (!elementFits(context, element, elementType, contextual)) return false;
  }
  return true;
}

// The class a list literal marker is built as against a list type.
std::string_view listLiteralClassOf(std::string_view marker) {
  if (marker == "__zolv_list_literal__") return "zolv.collections.ArrayList";
  if (marker == "__zolv_sync_list_literal__") return "zolv.collections.ArrayListSync";
  if (marker == "__zolv_linked_list_literal__") return "zolv.collections.LinkedList";
  if (marker == "__zolv_sync_linked_list_literal__") return "zolv.collections.LinkedListSync";
  if (marker == "__zolv_immutable_list_literal__") return "zolv.collections.ImmutableList";
  return {};
}

bool isAnyEmptyMarkerCall(const std::shared_ptr<ExpressionNode> &node, std::initializer_list<std::string_view> markers) {
  return std::any_of(markers.begin(), markers.end(),
                     [&](std::string_view marker) { return isEmptyMarkerCall(node, marker); });
}

// The classes an empty list literal can be built as when the expected type
// names one of them.
bool isBuildableListClass(std::string_view resolved) {
  return resolved == "zolv.collections.ArrayList" || resolved == "zolv.collections.ArrayListSync" ||
         resolved == "zolv.collections.LinkedList" || resolved == "zolv.collections.LinkedListSync";
}

// The marker's own class with the expected type's arguments: what an empty
// literal is when the expected concrete class is one it is not built as.
std::string markerClassWithArgumentsOf(std::string_view markerClass, const std::string &target) {
  std::string base;
  std::vector<std::string> arguments;
  if (!splitBaseAndGenericArguments(target, base, arguments)) ClassLoader::genericInstanceArguments(target, arguments);
  std::string text = std::string(markerClass) + "<";
  if (arguments.empty()) text += "Object";
  for (std::size_t i = 0; i < arguments.size(); ++i) text += (i == 0 ? "" : ", ") + arguments[i];
  return text + ">";
}

std::string emptyLiteralType(const std::shared_ptr<ExpressionNode> &node, const std::string &base,
                             const std::string &target, const std::string &resolved, CollectionKind kind) {
  auto call = std::dynamic_pointer_cast<CallableExpressionNode>(node);
  // Empty list literals against a list class.
  if (isAnyEmptyMarkerCall(node, {"__zolv_list_literal__", "__zolv_sync_list_literal__",
                                  "__zolv_linked_list_literal__", "__zolv_sync_linked_list_literal__"}) &&
      kind == CollectionKind::List && resolved != "zolv.collections.IList" &&
      resolved != "zolv.collections.ImmutableList") {
    const std::string_view markerClass = listLiteralClassOf(call->token->text);
    // A concrete list class that the literal can be built as is built as itself.
    const bool ownClass = isBuildableListClass(resolved) && resolved != markerClass;
    std::vector<std::string> arguments;
    if (call->listLiteralType.empty() && ClassLoader::genericInstanceArguments(target, arguments) &&
        arguments.size() == 1) {
      call->listLiteralType = (ownClass ? resolved : std::string(markerClass)) + "<" + arguments.front() + ">";
    } else if (call->listLiteralType.empty() && ownClass) {
      call->listLiteralType = resolved + "<Object>";
    }
    return target;
  }
  // Empty fixed arrays against an array class.
  if (isAnyEmptyMarkerCall(node, {"__zolv_fixed_array_literal__", "__zolv_sync_fixed_array_literal__"}) &&
      (resolved == "zolv.collections.Array" || resolved == "zolv.collections.ArraySync")) {
    const std::string_view markerClass = markerClassName(call->token->text);
    return resolved == markerClass ? target : markerClassWithArgumentsOf(markerClass, target);
  }
  // An empty immutable list against the immutable list types.
  if (isEmptyMarkerCall(node, "__zolv_immutable_list_literal__") &&
      (resolved == "zolv.collections.ImmutableList" || resolved == "zolv.collections.IList" ||
       resolved == "zolv.collections.Collection")) {
    std::vector<std::string> arguments;
    if (call->listLiteralType.empty() && ClassLoader::genericInstanceArguments(target, arguments) &&
        arguments.size() == 1) {
      call->listLiteralType = "zolv.collections.ImmutableList<" + arguments.front() + ">";
    }
    return target;
  }
  // Empty sets against a set type.
  if (isAnyEmptyMarkerCall(node, {"__zolv_set_literal__", "__zolv_sync_set_literal__"}) &&
      (kind == CollectionKind::Set || resolved == "zolv.collections.Collection")) {
    const std::string_view markerClass = markerClassName(call->token->text);
    const BuiltinCollectionClass *row = findBuiltinCollectionClass(resolved);
    const bool otherConcreteClass = row != nullptr && row->concrete && resolved != markerClass;
    return otherConcreteClass ? markerClassWithArgumentsOf(markerClass, target) : target;
  }
  // Empty maps against a map type.
  if (isAnyEmptyMarkerCall(node, {"__zolv_map_literal__", "__zolv_sync_map_literal__",
                                  "__zolv_sorted_map_literal__", "__zolv_sync_sorted_map_literal__"}) &&
      kind == CollectionKind::Map) {
    const std::string mapClass = mapClassForKind(mapMarkerKind(call->token->text));
    if (resolved != "zolv.collections.Map" && resolved != mapClass) return base;
    std::vector<std::string> arguments;
    ClassLoader::genericInstanceArguments(target, arguments);
    const bool two = arguments.size() == 2;
    std::string mapType = mapClass + "<" + (two ? arguments[0] : "Object") + ", " + (two ? arguments[1] : "Object") + ">";
    call->mapLiteralType = mapType;
    return mapType;
  }
  // An empty tuple against the tuple type.
  if (isEmptyMarkerCall(node, "__zolv_tuple_literal__") && kind == CollectionKind::Tuple) return target;
  // No rule applies.
  return base;
}

// A lambda whose parameters are written without types, handed to a function
// type: they take that type's parameter types, and a result the lambda does
// not declare is its body's type over them (lambda s: s.name() handed to
// (Shape) -> String has the result of Shape.name). Parameters stay empty
// when the body cannot be typed that way.
void typeUntypedLambdaParameters(SemanticExpressionTyping &typing, const std::shared_ptr<ExpressionNode> &node,
                                 const FunctionTypeParts &expected, FunctionTypeParts &own) {
  const auto *lambda = node && node->token ? dynamic_cast<const LambdaExpressionToken *>(node->token.get()) : nullptr;
  if (lambda == nullptr || node->children.size() != own.parameterTypes.size() + 1) return;
  const bool untyped = std::any_of(own.parameterTypes.begin(), own.parameterTypes.end(),
                                   [](const std::string &type) { return type.empty(); });
  if (!untyped) return;
  std::map<std::string, std::string> parameters;
  std::vector<std::string> types = own.parameterTypes;
  for (std::size_t i = 0; i < types.size(); ++i) {
    const auto *entry = dynamic_cast<const ExpressionNode *>(node->children[i].get());
    if (entry == nullptr || !entry->token || entry->token->type != TokenTypes::STRING) return;
    std::string name = entry->token->text;
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
    if (types[i].empty()) types[i] = expected.parameterTypes[i];
    parameters[name] = types[i];
  }
  std::string result = lambda->returnType.empty() ? std::string() : own.returnType;
  if (result.empty()) {
    result = typing.lambdaBodyExpressionType(std::dynamic_pointer_cast<ExpressionNode>(node->children.back()),
                                             parameters);
  }
  if (result.empty()) return;
  own.parameterTypes = std::move(types);
  own.returnType = std::move(result);
}

}  // namespace contextual_detail

bool bindArgumentsToOverload(const std::vector<CallArgument> &arguments, const FunctionOverload &overload,
                             std::vector<int> &parameterToArgument) {
  return contextual_detail::bindOverload(arguments, overload, parameterToArgument);
}

bool bindArgumentsToOverload(const std::vector<CallArgument> &arguments, const MethodOverload &overload,
                             std::vector<int> &parameterToArgument) {
  return contextual_detail::bindOverload(arguments, overload, parameterToArgument);
}

bool refineArgumentTypesForOverload(const std::vector<CallArgument> &arguments, const FunctionOverload &overload,
                                    const std::vector<std::string> &argumentTypes,
                                    std::vector<std::string> &refinedTypes) {
  return contextual_detail::refineForOverload(arguments, overload, argumentTypes, refinedTypes);
}

bool refineArgumentTypesForOverload(const std::vector<CallArgument> &arguments, const MethodOverload &overload,
                                    const std::vector<std::string> &argumentTypes,
                                    std::vector<std::string> &refinedTypes) {
  return contextual_detail::refineForOverload(arguments, overload, argumentTypes, refinedTypes);
}

bool isEmptyMarkerCall(const std::shared_ptr<ExpressionNode> &node, std::string_view marker) {
  return node && dynamic_cast<const CallableExpressionNode *>(node.get()) != nullptr && node->token &&
         node->token->text == marker && node->children.empty();
}

bool isNullLiteral(const std::shared_ptr<ExpressionNode> &node) {
  return node && dynamic_cast<const ValueExpressionNode *>(node.get()) != nullptr && node->token &&
         node->token->type == TokenTypes::KEYWORD && node->token->text == "null";
}

bool isValueTypeName(std::string_view type) {
  const std::size_t dot = type.rfind('.');
  const std::string_view simple = dot == std::string_view::npos ? type : type.substr(dot + 1);
  return std::find(contextual_detail::kValueTypeNames.begin(), contextual_detail::kValueTypeNames.end(), simple) !=
         contextual_detail::kValueTypeNames.end();
}

bool isPlainIntegerLiteralToken(const TokenPtr &token) {
  if (!token || token->type != TokenTypes::INT_VALUE || token->text.empty()) return false;
  const char last = token->text.back();
  return last != 'u' && last != 'U' && last != 'l' && last != 'L';
}

bool floatLiteralFitsFloat(const TokenPtr &token) {
  // A floating literal without separators.
  if (!token || token->type != TokenTypes::FLOAT_VALUE || token->text.empty()) return false;
  std::string text;
  for (char c : token->text) {
    if (c != '_') text += c;
  }
  // The special words and the suffixes.
  if (text == "nanf" || text == "inff") return true;
  if (text == "nan" || text == "inf" || text.back() == 'j' || text.back() == 'J') return false;
  if (text.back() == 'f' || text.back() == 'F') return true;
  // The leading number, exact in 32 bits.
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  double value = 0;
  const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (result.ec != std::errc() || std::isnan(value)) return false;
  return static_cast<double>(static_cast<float>(value)) == value;
}

std::string typeNameWithoutPackage(std::string_view type) {
  type = type.substr(0, type.find('<'));
  const std::size_t dot = type.rfind('.');
  return std::string(dot == std::string_view::npos ? type : type.substr(dot + 1));
}

std::string instantiateOrKeep(const std::shared_ptr<Context> &context, const TokenPtr &token,
                              const std::string &type) {
  if (!context || type.empty()) return type;
  try {
    std::string instance = ClassLoader::instantiateTypeName(type, context, token);
    return instance.empty() ? type : instance;
  } catch (const std::exception &) {
    return type;
  }
}

std::string SemanticExpressionTyping::argumentTypeWithExpected(const std::shared_ptr<ExpressionNode> &expression,
                                                               const std::string &expected, const std::string &given) {
  std::string array = contextual_detail::listLiteralAsArray(expression, expected);
  return !array.empty() ? array : inferExpressionTypeWithExpected(expression, expected, given);
}

std::string SemanticExpressionTyping::inferExpressionTypeWithExpected(const std::shared_ptr<ExpressionNode> &node,
                                                                      const std::string &expected,
                                                                      const std::string &given) {
  // The node's own type; nothing expected keeps it.
  std::string base = !given.empty() ? given : inferExpressionType(node);
  if (!node || expected.empty()) return base;
  const std::shared_ptr<Context> &context = node->context;
  const TokenPtr &token = node->token;
  // The expected type instantiated.
  std::string target = expected;
  if (context) {
    std::string instance = ClassLoader::instantiateTypeName(expected, context, token);
    if (!instance.empty()) target = std::move(instance);
  }
  // A function type: a lambda whose parameters and result fit takes it.
  FunctionTypeParts expectedParts;
  if (parseFunctionType(target, expectedParts)) {
    FunctionTypeParts own;
    if (!lambdaParameterTypes(node, own) || own.parameterTypes.size() != expectedParts.parameterTypes.size()) {
      return base;
    }
    contextual_detail::typeUntypedLambdaParameters(*this, node, expectedParts, own);
    for (std::size_t i = 0; i < own.parameterTypes.size(); ++i) {
      if (own.parameterTypes[i].empty() || !context ||
          !context->isAssignable(own.parameterTypes[i], expectedParts.parameterTypes[i])) {
        return base;
      }
    }
    if (own.returnType.empty() || !context || !context->isAssignable(expectedParts.returnType, own.returnType)) {
      return base;
    }
    // Parameters written without types take the types they got here, as
    // the lambda is made: its body is computed with them (n * 2 of a Long
    // n is a Long), its methods found in their classes, and its result
    // checked against the type the body has over them.
    if (auto *lambda = dynamic_cast<LambdaExpressionToken *>(node->token.get());
        lambda != nullptr && !own.parameterTypes.empty() &&
        std::any_of(lambda->parameterTypes.begin(), lambda->parameterTypes.end(),
                    [](const std::string &type) { return type.empty(); }) &&
        lambda->parameterTypes.size() == own.parameterTypes.size()) {
      lambda->resolvedParameterTypes = own.parameterTypes;
      if (lambda->returnType.empty()) lambda->resolvedReturnType = own.returnType;
    }
    return formatFunctionType(expectedParts);
  }
  // The expected class.
  const std::string resolved = ClassLoader::resolveTypeName(target, context, token);
  if (resolved.empty()) return base;
  // A single-method interface adapts a lambda (Invocable never does).
  const std::string display = ClassLoader::displayTypeName(target, context, token);
  if (resolved != "Invocable" && resolved != "zolv.reflection.Invocable" && display != "zolv.reflection.Invocable" &&
      !display.starts_with("zolv.reflection.Invocable<")) {
    std::string adapted;
    if (lambdaExpressionType(node, target, context, token, adapted)) return adapted;
  }
  const CollectionKind kind = builtinCollectionClassKind(resolved);
  auto call = std::dynamic_pointer_cast<CallableExpressionNode>(node);
  // A map literal against a map type.
  if (context && kind == CollectionKind::Map && call && call->token && isMapLiteralMarker(call->token->text)) {
    const std::string mapClass = mapClassForKind(mapMarkerKind(call->token->text));
    if (resolved != "zolv.collections.Map" && resolved != mapClass) return base;
    const std::vector<std::string> arguments = contextual_detail::boundTypeArguments(context, token, target);
    if (arguments.size() == 2 && call->children.size() % 2 == 0) {
      bool fits = true;
      for (std::size_t i = 0; fits && i + 1 < call->children.size(); i += 2) {
        fits = contextual_detail::mapEntryPartFits(context, std::dynamic_pointer_cast<ExpressionNode>(call->children[i]),
                                                   arguments[0]) &&
               contextual_detail::mapEntryPartFits(
                   context, std::dynamic_pointer_cast<ExpressionNode>(call->children[i + 1]), arguments[1]);
      }
      if (fits) {
        call->mapLiteralType = mapClass + "<" + arguments[0] + ", " + arguments[1] + ">";
        return call->mapLiteralType;
      }
    }
  }
  // A list literal against a list type.
  if (context && kind == CollectionKind::List && call) {
    const std::string_view literalClass =
        contextual_detail::listLiteralClassOf(call->token ? std::string_view(call->token->text) : std::string_view());
    const std::vector<std::string> arguments = literalClass.empty()
                                                   ? std::vector<std::string>()
                                                   : contextual_detail::boundTypeArguments(context, token, target);
    if (arguments.size() == 1 && contextual_detail::elementsFit(context, *call, arguments[0])) {
      call->listLiteralType = std::string(literalClass) + "<" + arguments[0] + ">";
      return call->listLiteralType;
    }
  }
  // Numeric literals that the expected numeric type holds.
  const std::string simple = typeNameWithoutPackage(resolved);
  const auto *value = dynamic_cast<const ValueExpressionNode *>(node.get());
  if (value != nullptr && isPlainIntegerLiteralToken(token)) {
    if (simple == "Byte" || simple == "UShort" || simple == "UInt" || simple == "ULong") {
      // Narrowed only when the value lies in the target's range.
      if (integerLiteralValue(*node) >= 0 && integerLiteralFitsInType(token, simple)) return target;
    } else if (simple == "SByte" || simple == "Short") {
      // The narrow signed types take the literals they hold, negative ones
      // included, as the unsigned ones do (h(5) for an SByte parameter).
      if (integerLiteralFitsInType(token, simple)) return target;
    } else if (simple == "Float") {
      const std::int64_t literal = integerLiteralValue(*node);
      if (literal >= -16777216 && literal <= 16777216) return target;
    }
  }
  if (simple == "Float" && value != nullptr && floatLiteralFitsFloat(token)) return target;
  // Empty literals take the expected type.
  return contextual_detail::emptyLiteralType(node, base, target, resolved, kind);
}

}  // namespace zolv::compiler
