// The typing of the calls the parser desugars into markers (casts, slices,
// lambdas, collection literals, comprehensions) and of the built-in names
// the dispatch tests before any call by name.
#include "compiler/codegen/expressions/CastTargets.h"
#include "compiler/codegen/expressions/CollectionTypeNames.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/codegen/statements/LoopElementTypes.h"
#include "compiler/context/CollectionClasses.h"
#include "compiler/context/Context.h"
#include "compiler/context/ScopedVariableBinding.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/semantic/typing/CollectionLiteralTyping.h"
#include "compiler/semantic/typing/ContextualTyping.h"
#include "compiler/semantic/typing/ExpressionTyping.h"
#include "compiler/semantic/typing/NumericTypes.h"
#include "compiler/semantic/typing/TypeNameCanonicalisation.h"
#include "compiler/semantic/typing/TypingDispatch.h"
#include "compiler/semantic/typing/TypingMessages.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/base/CompilerException.h"

#include <map>

namespace zolv::compiler {

namespace marker_detail {

// The target type follows this prefix directly in the callee text: __zolv_cast__Int is a cast to
// Int.
constexpr std::string_view kCastPrefix = "__zolv_cast__";

std::shared_ptr<ExpressionNode> childExpression(const AbstractNode &node, std::size_t index) {
  // Null stands for an index past the end, an empty child and a child that is no expression alike,
  // so callers test the result before using it.
  return index < node.children.size() ? std::dynamic_pointer_cast<ExpressionNode>(node.children[index]) : nullptr;
}

// A slice has the type of what it slices.
std::string sliceType(const CallableExpressionNode &call) {
  if (call.children.empty()) return "String";
  const std::shared_ptr<Context> &context = call.context;
  const std::string sliced = collectionLiteralType(childExpression(call, 0), context);
  const std::string resolved = sliced.empty() ? "" : ClassLoader::resolveTypeName(sliced, context, call.token);
  // The type is compared both as written and as resolved, so that another spelling which resolves
  // to zolv.String also gives the short name String.
  if (sliced == "String" || sliced == "zolv.String" || resolved == "zolv.String") return "String";
  const CollectionKind kind = builtinCollectionClassKind(resolved);
  // The type is returned as written, with its type arguments, so slicing a List<Int> gives
  // List<Int> again.
  if (kind == CollectionKind::Array || kind == CollectionKind::List) return sliced;
  // A class of the program extending ArrayList slices as that list does.
  return sliced.empty() ? std::string() : arrayListAncestorOf(sliced, context, call.token);
}

// A lambda: its function type when every parameter is typed.
std::string lambdaType(const std::shared_ptr<CallableExpressionNode> &call) {
  // A recorded type; a lambda without parts.
  if (!call->lambdaTypeText.empty()) return call->lambdaTypeText;
  // The last child is read as the body below, and children.size() - 1 would wrap around if there
  // were none.
  if (call->children.empty()) return "zolv.reflection.Invocable<Object>";
  const std::shared_ptr<Context> &context = call->context;
  const TokenPtr &token = call->token;
  // The parameters by name with their declared types.
  auto *lambda = dynamic_cast<LambdaExpressionToken *>(token.get());
  std::map<std::string, std::string> parameters;
  // The last child is the body, so only the ones before it are parameters. With three children, 0
  // and 1 are parameters and 2 is the body.
  for (std::size_t i = 0; i + 1 < call->children.size(); ++i) {
    const auto &child = call->children[i];
    // A skipped child does not shift the others: i still pairs each remaining parameter with its
    // own entry in parameterTypes.
    if (!child || dynamic_cast<const ValueExpressionNode *>(child.get()) == nullptr || !child->token ||
        child->token->type != TokenTypes::STRING) {
      continue;
    }
    std::string name = child->token->text;
    // The name may arrive as a quoted string token; "x" with its quotes becomes the bare x that
    // the body refers to.
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
    if (name.empty()) continue;
    const bool declared = lambda != nullptr && i < lambda->parameterTypes.size();
    // A parameter without a declared type is still entered, with an empty type, so the body's
    // typing knows the name. A repeated name keeps the last type.
    parameters[name] = declared ? checkedDeclaredType(context, token, lambda->parameterTypes[i]) : "";
  }
  // The body's type.
  const std::shared_ptr<ExpressionNode> body = childExpression(*call, call->children.size() - 1);
  std::string bodyType = lambdaBodyExpressionType(body, parameters);
  // A declared result type must accept the body.
  if (lambda != nullptr && !lambda->returnType.empty()) {
    const std::string declared = checkedDeclaredType(context, token, lambda->returnType);
    // The body is typed a second time with the declared result as the expected type. An empty
    // answer leaves the first type in place.
    std::string contextual = inferExpressionTypeWithExpected(body, declared, bodyType);
    if (!contextual.empty()) bodyType = std::move(contextual);
    // A lambda declared Void may have null as its body; without this exception the assignability
    // test below would decide on it.
    const bool voidReturningNull = plainTypeName(declared) == "Void" && isNullLiteral(body);
    // The test is left out when the body's type is unknown, since there is nothing to compare, and
    // when the declared result is Object.
    if (!voidReturningNull && !bodyType.empty() && plainTypeName(declared) != "Object" &&
        !context->isAssignable(declared, bodyType)) {
      throw CompilerException(token, TypingMessages::lambdaReturnTypeMustBe + declared + " (not " + bodyType + ")",
                              CompilerException::TypeErrorKind);
    }
    // Once the body is accepted, callers see the declared type and not the body's narrower one.
    bodyType = declared;
  }
  // An unknown body is Object.
  if (bodyType.empty()) bodyType = "Object";
  // The signature on the lambda's token, and the lambda's type.
  if (lambda == nullptr) return "zolv.reflection.Invocable<" + bodyType + ">";
  FunctionTypeParts signature;
  for (const std::string &declared : lambda->parameterTypes) {
    std::string resolved = checkedDeclaredType(context, token, declared);
    // One parameter without a type costs the lambda its whole function type. The recorded
    // parameter types are cleared so that none from an earlier typing stay on the token, while the
    // result type is still recorded.
    if (resolved.empty()) {
      lambda->resolvedParameterTypes.clear();
      lambda->resolvedReturnType = bodyType;
      return "zolv.reflection.Invocable<" + bodyType + ">";
    }
    signature.parameterTypes.push_back(std::move(resolved));
  }
  // Typing has a side effect here: the signature is stored on the token itself, so it outlives
  // this call. It must be written before the function type is returned.
  lambda->resolvedParameterTypes = signature.parameterTypes;
  lambda->resolvedReturnType = bodyType;
  signature.returnType = bodyType;
  return formatFunctionType(signature);
}

// A map literal: keys and values folded into one type each.
std::string mapLiteralType(const CallableExpressionNode &call) {
  std::vector<std::shared_ptr<ExpressionNode>> keys;
  std::vector<std::shared_ptr<ExpressionNode>> values;
  // Children alternate between key and value. Of five children, 0 to 3 make two pairs and the
  // last, having no value, is left out.
  for (std::size_t i = 0; i + 1 < call.children.size(); i += 2) {
    auto key = childExpression(call, i);
    auto value = childExpression(call, i + 1);
    // The pair is dropped as a whole, which keeps both lists the same length.
    if (!key || !value) continue;
    keys.push_back(std::move(key));
    values.push_back(std::move(value));
  }
  const std::string keyType = literalElementType(keys, call.context, call.token, false);
  const std::string valueType = literalElementType(values, call.context, call.token, false);
  // Each side falls back to Object by itself, so String keys with values of no known type give
  // <String, Object>.
  return mapClassForKind(mapMarkerKind(call.token->text)) + "<" + (keyType.empty() ? "Object" : keyType) + ", " +
         (valueType.empty() ? "Object" : valueType) + ">";
}

// 10., 11. and 14. List, array and set literals: the elements folded into one type.
std::string elementLiteralType(const CallableExpressionNode &call, bool allowComplex) {
  std::vector<std::shared_ptr<ExpressionNode>> operands;
  // Children that are no expressions go in as null here, unlike in mapLiteralType, so
  // literalElementType receives one entry per child.
  for (std::size_t i = 0; i < call.children.size(); ++i) operands.push_back(childExpression(call, i));
  const std::string element = literalElementType(operands, call.context, call.token, allowComplex);
  return std::string(markerClassName(call.token->text)) + "<" + (element.empty() ? "Object" : element) + ">";
}

// List, array, set and immutable-list comprehensions.
std::string comprehensionType(const CallableExpressionNode &call) {
  const std::string prefix = std::string(markerClassName(call.token->text)) + "<";
  // Child 0 is the source, child 1 carries the loop variables on its token and child 2 is the
  // element expression. If these are not all in place, the element type is Object.
  if (call.children.size() < 3 || !call.children[1] ||
      dynamic_cast<const ValueExpressionNode *>(call.children[1].get()) == nullptr || !call.children[1]->token) {
    return prefix + "Object>";
  }
  const std::shared_ptr<Context> &context = call.context;
  const TokenPtr &bindings = call.children[1]->token;
  const std::vector<std::string> names = comprehensionBindingNames(bindings);
  const auto source = childExpression(call, 0);
  // The source is typed before the loop variables are bound, so a name in it refers to the
  // surrounding scope even when a loop variable shares that name.
  const std::string sourceType = source ? inferExpressionType(source) : "";
  // One token may bind several variables, and the number of names tells how many parts each source
  // element is split into.
  const std::vector<std::string> elementTypes = destructuringElementTypes(context, bindings, sourceType, names.size());
  // The loop variables are bound only while the element is typed; what is
  // typed meanwhile is dropped with them.
  const PreservedTypingMemo preserved;
  // Declared after the memo guard and therefore destroyed before it, so the bindings end first.
  // The guards must live until the element has been typed.
  std::vector<std::unique_ptr<ScopedVariableBinding>> guards;
  // Stops at the shorter list; a name without an element type is not bound here.
  for (std::size_t i = 0; i < names.size() && i < elementTypes.size(); ++i) {
    guards.push_back(bindComprehensionVariable(context, bindings, i, elementTypes[i]));
  }
  const auto projection = childExpression(call, 2);
  std::string element = projection ? collectionLiteralType(projection, context) : "";
  return prefix + (element.empty() ? "Object" : element) + ">";
}

// A tuple literal: each element's type in order.
std::string tupleType(const CallableExpressionNode &call) {
  std::string types;
  for (std::size_t i = 0; i < call.children.size(); ++i) {
    auto operand = childExpression(call, i);
    if (!operand) continue;
    std::string type = collectionLiteralType(operand, call.context);
    // An element of unknown type holds its place as Object, so later positions stay right: Int,
    // unknown, String gives Tuple<Int, Object, String>. No elements give Tuple<>.
    types += (types.empty() ? "" : ", ") + (type.empty() ? std::string("Object") : type);
  }
  return "zolv.collections.Tuple<" + types + ">";
}

// A map comprehension.
std::string mapComprehensionType(const CallableExpressionNode &call) {
  const std::string mapClass = mapClassForKind(mapMarkerKind(call.token->text));
  // The five children are the source, the key variable, the value variable, the key expression and
  // the value expression, in that order.
  if (call.children.size() < 5) return mapClass + "<Object, Object>";
  const std::shared_ptr<Context> &context = call.context;
  const TokenPtr keyBinding = call.children[1] ? call.children[1]->token : nullptr;
  const TokenPtr valueBinding = call.children[2] ? call.children[2]->token : nullptr;
  const std::string valueName = valueBinding ? valueBinding->text : "";
  const auto source = childExpression(call, 0);
  const std::string sourceType = source ? inferExpressionType(source) : "";
  const std::vector<std::string> elementTypes =
      destructuringElementTypes(context, keyBinding, sourceType, valueName.empty() ? 1 : 2);
  const PreservedTypingMemo preserved;
  std::unique_ptr<ScopedVariableBinding> keyGuard =
      bindComprehensionVariable(context, keyBinding, 0, elementTypes.empty() ? "Object" : elementTypes[0]);
  std::unique_ptr<ScopedVariableBinding> valueGuard;
  if (!valueName.empty()) {
    // The index is 0 because the value variable has a token of its own, while its type is the
    // second part of the element.
    valueGuard =
        bindComprehensionVariable(context, valueBinding, 0, elementTypes.size() > 1 ? elementTypes[1] : "Object");
  }
  const auto keyExpression = childExpression(call, 3);
  const auto valueExpression = childExpression(call, 4);
  // Both expressions are typed while the two guards are alive, so each may use either variable.
  std::string keyType = keyExpression ? collectionLiteralType(keyExpression, context) : "";
  std::string valueType = valueExpression ? collectionLiteralType(valueExpression, context) : "";
  return mapClass + "<" + (keyType.empty() ? "Object" : keyType) + ", " + (valueType.empty() ? "Object" : valueType) +
         ">";
}

// These markers are the ones whose elements are folded with allowComplex set; set and
// immutable-list literals pass false.
bool isPlainListOrArrayLiteral(std::string_view callee) {
  return callee == "__zolv_fixed_array_literal__" || callee == "__zolv_sync_fixed_array_literal__" ||
         callee == "__zolv_list_literal__" || callee == "__zolv_sync_list_literal__" ||
         callee == "__zolv_linked_list_literal__" || callee == "__zolv_sync_linked_list_literal__";
}

}  // namespace marker_detail

// Returns true when the callee is one of the names or markers below, even if the type found is
// empty. On false, type is left untouched and the caller has to type the call by name. The call
// and its token must not be null, as both are read at once.
bool callMarkerExpressionType(const std::shared_ptr<CallableExpressionNode> &call, std::string &type) {
  const std::string &callee = call->token->text;
  // Packed arguments, casts and slices.
  if (callee == "__zolv_packed_object_array__") {
    type = "Object[]";
  } else if (callee.starts_with(marker_detail::kCastPrefix)) {
    type = callee.substr(marker_detail::kCastPrefix.size());
    // The cut-out name is replaced only if classOfSharedSimpleName finds a class for it; otherwise
    // it stays as the cast wrote it.
    if (std::string seen = classOfSharedSimpleName(call->context, call->token, type); !seen.empty())
      type = std::move(seen);
  } else if (callee == "__zolv_slice_expr__") {
    type = marker_detail::sliceType(*call);
  // Built-in names.
  } else if (callee == "print" || callee == "compile" || callee == "exit") {
    // The built-in names are matched on text alone, without looking at the arguments or at what
    // the context declares.
    type = "Void";
  } else if (callee == "eval" || callee == "Application.eval" || callee == "zolv.Application.eval") {
    type = "Object";
  } else if (callee == "input") {
    type = "String";
  } else if (callee == "type" || callee == "Application.type") {
    type = "Type";
  // Lambdas.
  } else if (callee == "__zolv_lambda_expr__") {
    type = marker_detail::lambdaType(call);
  // Collection literals and comprehensions.
  } else if (isMapLiteralMarker(callee)) {
    type = marker_detail::mapLiteralType(*call);
  } else if (marker_detail::isPlainListOrArrayLiteral(callee)) {
    type = marker_detail::elementLiteralType(*call, true);
  } else if (callee == "__zolv_immutable_list_literal__") {
    type = marker_detail::elementLiteralType(*call, false);
  } else if (isListArrayOrSetComprehensionMarker(callee)) {
    type = marker_detail::comprehensionType(*call);
  } else if (callee == "__zolv_tuple_literal__") {
    type = marker_detail::tupleType(*call);
  } else if (callee == "__zolv_set_literal__" || callee == "__zolv_sync_set_literal__") {
    type = marker_detail::elementLiteralType(*call, false);
  } else if (isMapComprehensionMarker(callee)) {
    type = marker_detail::mapComprehensionType(*call);
  } else {
    // Every other call is typed by its callee's name.
    return false;
  }
  return true;
}

}  // namespace zolv::compiler
