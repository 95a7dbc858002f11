#include "compiler/codegen/expressions/LambdaSpecBuilder.h"

#include "compiler/base/CompilerException.h"
#include "compiler/base/LambdaSpecNames.h"
#include "compiler/base/StartupState.h"
#include "compiler/codegen/expressions/CallArgumentChecks.h"
#include "compiler/codegen/expressions/CallArguments.h"
#include "compiler/codegen/expressions/CastTargets.h"
#include "compiler/codegen/expressions/CollectionFamilyTests.h"
#include "compiler/codegen/expressions/CollectionTypeNames.h"
#include "compiler/codegen/expressions/TypeNamePredicates.h"
#include "compiler/codegen/expressions/DefaultArguments.h"
#include "compiler/base/AssignmentOperators.h"
#include "compiler/codegen/expressions/DispatchClassification.h"
#include "compiler/codegen/expressions/ExpressionMessages.h"
#include "compiler/codegen/nodes/CallArgumentLowering.h"
#include "compiler/context/KnownTypes.h"
#include "compiler/context/OverloadBinding.h"
#include "compiler/codegen/expressions/FormattedStrings.h"
#include "compiler/codegen/expressions/MethodCallSymbols.h"
#include "compiler/codegen/expressions/TypeNameQualification.h"
#include "compiler/codegen/nodes/SymbolNames.h"
#include "compiler/codegen/nodes/RaiseAnalysis.h"
#include "compiler/codegen/expressions/IdentifierResolution.h"
#include "compiler/codegen/expressions/MemberAccess.h"
#include "compiler/codegen/expressions/NumericTypeNames.h"
#include "compiler/codegen/expressions/ObjectArithmeticTypes.h"
#include "compiler/codegen/expressions/PrimitiveConstructorCalls.h"
#include "compiler/codegen/expressions/ReferenceArguments.h"
#include "compiler/codegen/expressions/StringLiteralText.h"
#include "compiler/codegen/expressions/ValueBoxing.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/CodegenTypeNames.h"
#include "compiler/codegen/nodes/DottedReferenceCheck.h"
#include "compiler/codegen/nodes/ElementAccess.h"
#include "compiler/codegen/nodes/IrTypes.h"
#include "compiler/codegen/nodes/ConditionalExpressionNode.h"
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"
#include "compiler/codegen/nodes/NodeMessages.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/SingleEvaluationExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/context/Context.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/context/ShownTypeNames.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/sources/ClassLoader.h"

#include <algorithm>
#include <functional>
#include <unordered_set>
#include <string_view>

namespace zolv::compiler {

namespace lambda_spec_builder_detail {

namespace ls = zolv::lambda_spec;

[[noreturn]] void raiseTypeError(const TokenPtr &token, const std::string &message) {
  throw CompilerException(token, message, CompilerException::TypeErrorKind);
}

[[noreturn]] void raiseSyntaxError(const TokenPtr &token, const std::string &message) {
  throw CompilerException(token, message, CompilerException::SyntaxErrorKind);
}

bool isUnknownType(const std::string &type) { return type.empty() || type == "### auto typed var ###"; }

// The value operand of a named argument (":" or "="), else the node itself.
std::shared_ptr<ExpressionNode> unwrapNamedArgument(const std::shared_ptr<ExpressionNode> &node) {
  const auto *op = dynamic_cast<const OperatorExpressionNode *>(node.get());
  if (op == nullptr || !node->token || node->children.size() != 2) return node;
  if (node->token->text != ":" && node->token->text != "=") return node;
  auto value = std::dynamic_pointer_cast<ExpressionNode>(node->children[1]);
  return value ? value : node;
}

std::string joinSegments(const std::vector<std::string> &segments, std::size_t first, std::size_t end) {
  std::string out;
  for (std::size_t i = first; i < end && i < segments.size(); ++i) {
    if (!out.empty()) out += '.';
    out += segments[i];
  }
  return out;
}

bool isListMarker(std::string_view text) {
  return text == "__zolv_list_literal__" || text == "__zolv_sync_list_literal__" ||
         text == "__zolv_linked_list_literal__" || text == "__zolv_sync_linked_list_literal__";
}

bool isSetMarker(std::string_view text) {
  return text == "__zolv_set_literal__" || text == "__zolv_sync_set_literal__";
}

bool isMapMarker(std::string_view text) {
  return text == "__zolv_map_literal__" || text == "__zolv_sync_map_literal__" ||
         text == "__zolv_sorted_map_literal__" || text == "__zolv_sync_sorted_map_literal__";
}

// The one type argument of a generic type (written or of a generated
// instance); empty when it has none or more.
std::string soleTypeArgument(const std::string &type) {
  std::string base;
  std::vector<std::string> arguments;
  if (splitBaseAndGenericArguments(type, base, arguments) && !arguments.empty())
    return arguments.size() == 1 ? arguments.front() : std::string();
  arguments.clear();
  if (ClassLoader::genericInstanceArguments(type, arguments) && arguments.size() == 1) return arguments.front();
  return {};
}

// The first type argument of a generic type (written or of a generated
// instance): a map's key type, a set's element type; empty when it has none.
std::string firstTypeArgument(const std::string &type) {
  std::string base;
  std::vector<std::string> arguments;
  if (splitBaseAndGenericArguments(type, base, arguments) && !arguments.empty()) return arguments.front();
  arguments.clear();
  if (ClassLoader::genericInstanceArguments(type, arguments) && !arguments.empty()) return arguments.front();
  return {};
}

// The methods of a map or set whose first argument is a key.
bool takesKeyFirst(std::string_view method) {
  return method == "get" || method == "remove" || method == "add" || method == "count" || method == "operatorin";
}

// The methods of Application that the evaluator runs itself when a lambda
// body calls them by their bare names.
bool isEvaluatedApplicationCall(std::string_view name) {
  return name == "print" || name == "str" || name == "sum";
}

// The qualified names the evaluator runs itself.
bool isEvaluatedQualifiedCall(std::string_view name) {
  for (std::string_view prefix : {"Application.", "zolv.Application."}) {
    if (name.starts_with(prefix) && isEvaluatedApplicationCall(name.substr(prefix.size()))) return true;
  }
  return name == "Math.sqrt" || name == "zolv.math.Math.sqrt";
}

// The methods of Application that compiled code computes inline: their
// library bodies only raise, so a lambda body cannot call them.
bool isInlineApplicationMethod(std::string_view name) {
  return name == "input" || name == "sizeof" || name == "type";
}

// A comprehension of any collection kind, which no lambda body evaluates.
bool isComprehensionMarker(std::string_view text) {
  return text.starts_with("__zolv_") && text.ends_with("_comprehension__");
}

std::shared_ptr<ExpressionNode> childExpression(const AbstractNode &node, std::size_t index) {
  return index < node.children.size() ? std::dynamic_pointer_cast<ExpressionNode>(node.children[index]) : nullptr;
}

} // namespace lambda_spec_builder_detail

namespace lsbd = lambda_spec_builder_detail;

LambdaSpecBuilder::LambdaSpecBuilder(const CallableExpressionNode &lambdaNode, std::vector<std::string> parameterNames,
                                     std::shared_ptr<Context> lambdaContext,
                                     std::map<std::string, std::string> parameterTypes)
    : lambdaNode_(lambdaNode), parameterNames_(std::move(parameterNames)), lambdaContext_(std::move(lambdaContext)),
      parameterTypes_(std::move(parameterTypes)) {}

// ---- Emission --------------------------------------------------------------------------------

std::string LambdaSpecBuilder::allocSpecObject() {
  ILGenContext &generation = currentILGenContext();
  const ILValue className = generation.stringConstant("Object");
  const std::string node = generation.newTemporary();
  emitAllocObject(generation, node, className);
  return node;
}

void LambdaSpecBuilder::setText(const std::string &node, const char *field, const std::string &text) {
  ILGenContext &generation = currentILGenContext();
  const ILValue value = generation.stringConstant(text);
  const ILValue key = generation.stringConstant(field);
  generation.emit("call void @Zolv_setField_ptr(i8* " + node + ", i8* " + key.value + ", i8* " + value.value + ")");
}

void LambdaSpecBuilder::setNode(const std::string &node, const char *field, const std::string &child) {
  ILGenContext &generation = currentILGenContext();
  const ILValue key = generation.stringConstant(field);
  generation.emit("call void @Zolv_setField_ptr(i8* " + node + ", i8* " + key.value + ", i8* " + child + ")");
}

void LambdaSpecBuilder::setInteger(const std::string &node, const char *field, std::int64_t value) {
  ILGenContext &generation = currentILGenContext();
  const ILValue key = generation.stringConstant(field);
  generation.emit("call void @Zolv_setField_i64(i8* " + node + ", i8* " + key.value + ", i64 " +
                  std::to_string(value) + ")");
}

void LambdaSpecBuilder::setPlace(const std::string &node, const TokenPtr &token) {
  if (!token || !token->sourceName) return;
  setText(node, lambda_spec::kSourcePath, *token->sourceName);
  setInteger(node, lambda_spec::kLine, token->line);
  setInteger(node, lambda_spec::kColumn, token->column);
}

void LambdaSpecBuilder::setFunctionFields(const std::string &node, const std::string &symbol,
                                          const std::string &returnType,
                                          const std::vector<std::string> &parameterTypes) {
  setText(node, lambda_spec::kFunctionName, symbol);
  setText(node, lambda_spec::kReturnType, returnType);
  setInteger(node, lambda_spec::kParamCount, static_cast<std::int64_t>(parameterTypes.size()));
  for (std::size_t i = 0; i < parameterTypes.size(); ++i) {
    const std::string field = lambda_spec::kParamTypePrefix + std::to_string(i);
    setText(node, field.c_str(), parameterTypes[i]);
  }
}

void LambdaSpecBuilder::setCallPlace(const std::string &node, const std::string &receiverType, const TokenPtr &token) {
  // (as messages name it: a null receiver is "Cannot call Point.move() on null")
  setText(node, lambda_spec::kOwnerType, lsbd::isUnknownType(receiverType) ? std::string("Object") : shownTypeName(receiverType));
  setPlace(node, token);
}

std::string LambdaSpecBuilder::buildConstSpec(const ILValue &value) {
  const std::string node = allocSpecObject();
  setText(node, lambda_spec::kSpecKind, lambda_spec::kConst);
  setNode(node, lambda_spec::kConstValue, value.value);
  return node;
}

std::string LambdaSpecBuilder::buildParamSpec(std::size_t position, const std::string &memberChain) {
  const std::string node = allocSpecObject();
  setText(node, lambda_spec::kSpecKind, memberChain.empty() ? lambda_spec::kParam : lambda_spec::kParamMember);
  setInteger(node, lambda_spec::kParamIndex, static_cast<std::int64_t>(position));
  if (!memberChain.empty()) setText(node, lambda_spec::kMemberChain, memberChain);
  return node;
}

std::string LambdaSpecBuilder::buildParamChainSpec(std::size_t position, const std::vector<std::string> &segments,
                                                   const std::shared_ptr<Context> &scope, const TokenPtr &token) {
  const std::string node = buildParamSpec(position, lsbd::joinSegments(segments, 1, segments.size()));
  if (segments.size() < 2 || !token) return node;
  // The class of each value a member is read from, as messages name it.
  std::string owners;
  for (std::size_t read = 1; read < segments.size(); ++read) {
    std::string type;
    if (read == 1) {
      const auto found = parameterTypes_.find(segments.front());
      if (found != parameterTypes_.end()) type = found->second;
    } else {
      auto prefixToken = std::make_shared<Token>(*token);
      prefixToken->type = TokenTypes::IDENTIFIER;
      prefixToken->text = lsbd::joinSegments(segments, 0, read);
      type = bodyType(std::make_shared<ValueExpressionNode>(scope, prefixToken));
    }
    if (read > 1) owners += ';';
    owners += lsbd::isUnknownType(type) ? std::string("Object") : shownTypeName(type);
  }
  setText(node, lambda_spec::kMemberOwners, owners);
  setPlace(node, token);
  return node;
}

std::string LambdaSpecBuilder::emitSpecList(const std::vector<std::string> &items) {
  ILGenContext &generation = currentILGenContext();
  const std::string list = generation.newTemporary();
  generation.emit(list + " = call i8* (i64, ...) @zolv_collections_ArrayList_literal(i64 0)");
  for (const std::string &item : items)
    generation.emit("call void @zolv_collections_ArrayList_add(i8* " + list + ", i8* " + item + ")");
  return list;
}

std::int64_t LambdaSpecBuilder::parameterPosition(const std::string &name) const {
  for (std::size_t i = 0; i < parameterNames_.size(); ++i)
    if (parameterNames_[i] == name) return static_cast<std::int64_t>(i);
  return -1;
}

bool LambdaSpecBuilder::isUntypedParameter(const std::shared_ptr<ExpressionNode> &value) const {
  if (!value || !value->token || value->token->type != TokenTypes::IDENTIFIER ||
      dynamic_cast<const ValueExpressionNode *>(value.get()) == nullptr) {
    return false;
  }
  const auto parameter = parameterTypes_.find(value->token->text);
  return parameter != parameterTypes_.end() && lsbd::isUnknownType(parameter->second);
}

bool LambdaSpecBuilder::readsUntypedParameter(const std::shared_ptr<AbstractNode> &node) const {
  if (!node) return false;
  if (const auto value = std::dynamic_pointer_cast<ExpressionNode>(node);
      value && dynamic_cast<const ValueExpressionNode *>(value.get()) != nullptr && value->token &&
      value->token->type == TokenTypes::IDENTIFIER) {
    const std::string head = value->token->text.substr(0, value->token->text.find('.'));
    const auto parameter = parameterTypes_.find(head);
    return parameter != parameterTypes_.end() && lsbd::isUnknownType(parameter->second) && parameterPosition(head) >= 0;
  }
  if (dynamic_cast<const SingleEvaluationExpressionNode *>(node.get()) != nullptr) {
    return readsUntypedParameter(static_cast<const SingleEvaluationExpressionNode &>(*node).operand);
  }
  for (const auto &child : node->children)
    if (readsUntypedParameter(child)) return true;
  return false;
}

bool LambdaSpecBuilder::holdsFunctionValue(const std::string &name) const {
  CapturedVariableInfo capture;
  const bool captured = currentILGenContext().lookupCapturedVariable(name, capture);
  const std::shared_ptr<Context> &scope = lambdaNode_.context;
  if (!scope) return captured;
  if (!captured && !scope->isVariableDeclared(name)) return false;
  FunctionTypeParts signature;
  if (scope->variableFunctionSignature(name, signature)) return true;
  std::string type = scope->variableType(name);
  if (lsbd::isUnknownType(type)) type = scope->variableInitializerType(name);
  // (the value's class decides when the lambda runs)
  if (lsbd::isUnknownType(type)) return true;
  if (isFunctionTypeName(type)) return true;
  std::string resolved = ClassLoader::resolveTypeName(type, scope, lambdaNode_.token);
  if (resolved.empty()) resolved = type;
  resolved = resolved.substr(0, resolved.find('<'));
  return resolved == "zolv.reflection.Invocable" || resolved == "Invocable" || resolved == "Object" ||
         resolved == "zolv.Object" || resolved == "zolv.reflection.EvalFunctionWrapper";
}

std::string LambdaSpecBuilder::bodyType(const std::shared_ptr<ExpressionNode> &expression) const {
  return lambdaBodyExpressionType(expression, parameterTypes_);
}

ILValue LambdaSpecBuilder::boxed(const ILValue &value, const std::string &typeName, const TokenPtr &token) const {
  return boxCollectionLiteralValue(currentILGenContext(), value, typeName, token);
}

// ---- Dispatch --------------------------------------------------------------------------------

std::string LambdaSpecBuilder::buildLambdaSpec(const std::shared_ptr<ExpressionNode> &node, bool isTop) {
  const TokenPtr &lambdaToken = lambdaNode_.token;
  if (!node) lsbd::raiseTypeError(lambdaToken, "Unsupported lambda expression");
  if (dynamic_cast<const SingleEvaluationExpressionNode *>(node.get()) != nullptr) return buildSingleEvaluation(node);
  if (dynamic_cast<const ConditionalExpressionNode *>(node.get()) != nullptr) return buildConditional(node);
  // An assignment that forms the whole body.
  if (isTop && dynamic_cast<const OperatorExpressionNode *>(node.get()) != nullptr && node->token &&
      node->token->text == "=" && node->children.size() == 2) {
    const std::string assigned =
        buildAssignSpec(lsbd::childExpression(*node, 0), lsbd::childExpression(*node, 1));
    if (!assigned.empty()) return assigned;
    // A plain variable cannot be assigned from a lambda body: the lambda
    // would only evaluate the value.
    const auto target = lsbd::childExpression(*node, 0);
    if (target && target->token && target->token->type == TokenTypes::IDENTIFIER &&
        splitQualifiedName(target->token->text).size() == 1) {
      lsbd::raiseTypeError(node->token,
                           "Cannot assign to variable '" + target->token->text + "' in a lambda body");
    }
  }
  // A compound assignment that forms the whole body: made += 1 as
  // made = made + 1.
  if (isTop && dynamic_cast<const OperatorExpressionNode *>(node.get()) != nullptr && node->token &&
      isCompoundAssignmentOperatorText(node->token->text) && node->children.size() == 2) {
    return buildCompoundAssignSpec(*node);
  }
  const std::shared_ptr<ExpressionNode> n = lsbd::unwrapNamedArgument(node);
  if (!n->token) lsbd::raiseTypeError(lambdaToken, "Unsupported lambda expression");
  const Token &token = *n->token;
  // The base class's members: a lambda body reaches the object only as
  // its own class sees it, so super (a call, a member, the word alone) is
  // refused where it is written, never run as something else.
  if (token.text == "super" || token.text.starts_with("super.") ||
      (dynamic_cast<const OperatorExpressionNode *>(n.get()) != nullptr && token.text == "." && !n->children.empty() &&
       n->children[0] && n->children[0]->token && n->children[0]->token->text == "super")) {
    const TokenPtr &at = token.text == "." ? n->children[0]->token : n->token;
    lsbd::raiseTypeError(at, std::string(ExpressionMessages::superInLambda));
  }
  // Calls and collection literals.
  if (const auto *call = dynamic_cast<const CallableExpressionNode *>(n.get())) {
    if (lsbd::isListMarker(token.text) || lsbd::isSetMarker(token.text)) return buildCollectionLiteral(n, false);
    if (lsbd::isMapMarker(token.text)) return buildMapLiteral(n);
    if (token.text == "__zolv_immutable_list_literal__") return buildSequenceLiteral(n, 1);
    if (token.text == "__zolv_fixed_array_literal__" || token.text == "__zolv_sync_fixed_array_literal__")
      return buildSequenceLiteral(n, 2);
    if (lsbd::isComprehensionMarker(token.text))
      lsbd::raiseTypeError(n->token, "Comprehensions are not supported in a lambda body");
    if (token.text == "__zolv_tuple_literal__") return buildCollectionLiteral(n, true);
    if (token.text == "__zolv_slice_expr__") return buildSlice(*call);
    if (call->text == "__zolv_lambda_expr__") return buildInnerLambda(*call);
    if (token.text.starts_with("__zolv_cast__")) {
      if (std::string spec = buildCast(*call); !spec.empty()) return spec;
    }
    return buildCallSpec(*call);
  }
  // A static member named through its class.
  if (token.type == TokenTypes::IDENTIFIER && token.text.find('.') != std::string::npos) {
    if (std::string spec = buildStaticMemberSpec(n); !spec.empty()) return spec;
  }
  // Identifiers.
  if (token.type == TokenTypes::IDENTIFIER && !splitQualifiedName(token.text).empty()) return buildIdentifier(n);
  // Literals.
  if (token.type == TokenTypes::STRING && isFormattedStringLiteralToken(n->token)) return buildFormattedString(n);
  if (token.type == TokenTypes::INT_VALUE || token.type == TokenTypes::FLOAT_VALUE || token.type == TokenTypes::CHAR ||
      token.type == TokenTypes::CODE_UNIT || token.type == TokenTypes::STRING ||
      (token.type == TokenTypes::KEYWORD && (token.text == "true" || token.text == "false" || token.text == "null"))) {
    return buildConstant(n);
  }
  if (dynamic_cast<const OperatorExpressionNode *>(n.get()) != nullptr) return buildOperator(n);
  lsbd::raiseTypeError(lambdaToken, "Unsupported lambda expression");
}

std::string LambdaSpecBuilder::buildSingleEvaluation(const std::shared_ptr<ExpressionNode> &node) {
  const auto found = singleEvaluationSpecs_.find(node.get());
  if (found != singleEvaluationSpecs_.end()) return found->second;
  const std::string spec = allocSpecObject();
  singleEvaluationSpecs_.emplace(node.get(), spec);
  setText(spec, lambda_spec::kSpecKind, lambda_spec::kSingleEvaluation);
  const auto &single = static_cast<const SingleEvaluationExpressionNode &>(*node);
  setNode(spec, lambda_spec::kValueSpec, buildNestedSpec(single.operand));
  return spec;
}

std::string LambdaSpecBuilder::buildConditional(const std::shared_ptr<ExpressionNode> &node) {
  if (node->children.size() != 3) lsbd::raiseSyntaxError(node->token, "Invalid conditional lambda expression");
  const auto whenTrue = lsbd::childExpression(*node, 0);
  const auto condition = lsbd::childExpression(*node, 1);
  const auto whenFalse = lsbd::childExpression(*node, 2);
  if (!whenTrue || !condition || !whenFalse) {
    lsbd::raiseTypeError(node->token, "Invalid conditional lambda expression operands");
  }
  if (simpleTypeName(bodyType(condition)) != "Boolean") {
    lsbd::raiseTypeError(node->token, "Conditional expression requires a Boolean condition");
  }
  const std::string spec = allocSpecObject();
  setText(spec, lambda_spec::kSpecKind, lambda_spec::kConditional);
  setNode(spec, lambda_spec::kConditionSpec, buildNestedSpec(condition));
  setNode(spec, lambda_spec::kThenSpec, buildNestedSpec(whenTrue));
  setNode(spec, lambda_spec::kElseSpec, buildNestedSpec(whenFalse));
  return spec;
}

std::vector<std::string> LambdaSpecBuilder::buildItemSpecs(const ExpressionNode &call) {
  std::vector<std::string> items;
  for (std::size_t i = 0; i < call.children.size(); ++i) {
    const auto item = lsbd::childExpression(call, i);
    if (!item) lsbd::raiseTypeError(lambdaNode_.token, "Unsupported lambda expression");
    items.push_back(buildNestedSpec(item));
  }
  return items;
}

// Typed as the body's operands are, so that a list of parameters is a list
// of their type ([p, p] of a String p is an ArrayList<String>); instantiated
// and loaded.
std::string LambdaSpecBuilder::literalType(const std::shared_ptr<ExpressionNode> &node, bool asBodyTypesIt,
                                           const char *unknownMessage) {
  std::string type = asBodyTypesIt ? bodyType(node) : inferExpressionType(node);
  if (lsbd::isUnknownType(type)) type = inferExpressionType(node);
  if (lsbd::isUnknownType(type)) lsbd::raiseTypeError(node->token, unknownMessage);
  const std::string instantiated = ClassLoader::instantiateTypeName(type, lambdaNode_.context, node->token);
  if (!instantiated.empty()) type = instantiated;
  ClassLoader::ensureClassLoaded(type, lambdaNode_.context, node->token);
  return type;
}

std::string LambdaSpecBuilder::buildCollectionLiteral(const std::shared_ptr<ExpressionNode> &node, bool tuple) {
  const std::vector<std::string> items = buildItemSpecs(*node);
  const std::string type = literalType(node, !tuple,
                                       tuple ? "Unable to infer tuple literal type in lambda"
                                             : "Unable to infer list literal type in lambda");
  const std::string spec = allocSpecObject();
  setText(spec, lambda_spec::kSpecKind, tuple ? lambda_spec::kTuple : lambda_spec::kList);
  setText(spec, tuple ? lambda_spec::kTupleType : lambda_spec::kListType, type);
  setNode(spec, tuple ? lambda_spec::kArgSpecs : lambda_spec::kItemSpecs, emitSpecList(items));
  return spec;
}

// A map literal of the body: its keys and values in written order, the map
// typed as the body's operands are.
std::string LambdaSpecBuilder::buildMapLiteral(const std::shared_ptr<ExpressionNode> &node) {
  const ExpressionNode &call = *node;
  if (call.children.size() % 2 != 0) lsbd::raiseTypeError(call.token, "Invalid map literal entry");
  std::vector<std::string> keys;
  std::vector<std::string> values;
  for (std::size_t i = 0; i + 1 < call.children.size(); i += 2) {
    const auto key = lsbd::childExpression(call, i);
    const auto value = lsbd::childExpression(call, i + 1);
    if (!key || !value) lsbd::raiseTypeError(lambdaNode_.token, "Unsupported lambda expression");
    keys.push_back(buildNestedSpec(key));
    values.push_back(buildNestedSpec(value));
  }
  const std::string type = literalType(node, true, "Unable to infer map literal type in lambda");
  const std::string spec = allocSpecObject();
  setText(spec, lambda_spec::kSpecKind, lambda_spec::kNamedPack);
  setText(spec, lambda_spec::kListType, type);
  setNode(spec, lambda_spec::kItemSpecs, emitSpecList(values));
  setNode(spec, lambda_spec::kKeySpecs, emitSpecList(keys));
  return spec;
}

// An immutable-list or fixed-array literal of the body: a list of its items
// in written order, from which the evaluator makes the literal's own kind,
// typed as the body's operands are.
std::string LambdaSpecBuilder::buildSequenceLiteral(const std::shared_ptr<ExpressionNode> &node, std::int64_t form) {
  const ExpressionNode &call = *node;
  const std::vector<std::string> items = buildItemSpecs(call);
  const std::string type = literalType(node, true, "Unable to infer list literal type in lambda");
  const std::string element = lsbd::soleTypeArgument(type);
  // Compiled code converts the real elements of a Complex array; the
  // evaluator does not, so such a literal is refused here.
  if (form == 2 && isComplexTypeName(element)) {
    lsbd::raiseTypeError(call.token, "An array literal of Complex cannot be written in a lambda body");
  }
  std::string listType = "zolv.collections.ArrayList";
  if (!element.empty()) {
    listType += "<" + element + ">";
    const std::string listInstance = ClassLoader::instantiateTypeName(listType, lambdaNode_.context, call.token);
    if (!listInstance.empty()) listType = listInstance;
  }
  ClassLoader::ensureClassLoaded(listType, lambdaNode_.context, call.token);
  const std::string spec = allocSpecObject();
  setText(spec, lambda_spec::kSpecKind, lambda_spec::kList);
  setText(spec, lambda_spec::kListType, listType);
  setNode(spec, lambda_spec::kItemSpecs, emitSpecList(items));
  setInteger(spec, lambda_spec::kSequenceForm, form);
  setText(spec, lambda_spec::kSequenceType, type);
  setPlace(spec, call.token);
  return spec;
}

// ---- Calls -----------------------------------------------------------------------------------

namespace lambda_spec_builder_detail {

// Whether the tree holds a dotted name (a.b, a.m()) outside any lambda
// written inside it.
bool mentionsDottedNameOutsideLambdas(const std::shared_ptr<AbstractNode> &node) {
  if (!node) return false;
  if (node->token && node->token->text == "__zolv_lambda_expr__") return false;
  bool found = node->token && node->token->type == TokenTypes::IDENTIFIER && node->token->text.find('.') != std::string::npos;
  for (const auto &child : node->children) found = mentionsDottedNameOutsideLambdas(child) || found;
  return found;
}

} // namespace lambda_spec_builder_detail

// The dotted names are checked as compiled code checks them where it is
// written, with the parameters in scope; one written without a type hides a
// variable of its name and is not checked. Compiled code reads a member of a
// value typed Object, and calls invoke or call on any value, when it runs:
// neither is refused here either. The check leaves out the lambdas written
// in the body: each is checked when its own node is built, with its
// parameters and the body's.
void checkLambdaDottedNames(const std::shared_ptr<ExpressionNode> &body, const std::shared_ptr<Context> &scope,
                            const std::vector<std::string> &names, const std::vector<std::string> &types) {
  if (!lsbd::mentionsDottedNameOutsideLambdas(body)) return;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (types[i].empty()) scope->declareParameter(names[i], std::string(autoTypedVariableMarker));
  try {
    dottedReferenceCheckSeam().get().validateDottedReference(body, scope);
  } catch (const CompilerException &error) {
    const std::string &message = error.message();
    if (message.starts_with("Unknown member Object.")) return;
    if (message.starts_with("Unknown method ") && (message.ends_with(".invoke") || message.ends_with(".call"))) return;
    throw;
  }
}

std::string LambdaSpecBuilder::buildInnerLambda(const CallableExpressionNode &inner) {
  namespace ls = zolv::lambda_spec;
  const TokenPtr &token = inner.token;
  if (inner.children.empty()) lsbd::raiseTypeError(token, "lambda body is required");
  // Its own parameters, then this lambda's.
  std::vector<std::string> names;
  for (std::size_t i = 0; i + 1 < inner.children.size(); ++i) {
    const auto *entry = dynamic_cast<const ExpressionNode *>(inner.children[i].get());
    if (entry == nullptr || !entry->token || entry->token->type != TokenTypes::STRING) {
      lsbd::raiseTypeError(token, "Invalid lambda parameter metadata");
    }
    std::string name = entry->token->text;
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
    names.push_back(std::move(name));
  }
  const auto body = std::dynamic_pointer_cast<ExpressionNode>(inner.children.back());
  if (!body) lsbd::raiseTypeError(token, "lambda body is required");
  const auto *signature = dynamic_cast<const LambdaExpressionToken *>(token.get());
  const auto written = [&](const std::string &text) {
    const std::string instantiated = ClassLoader::instantiateTypeName(text, lambdaNode_.context, token);
    return instantiated.empty() ? text : instantiated;
  };
  std::vector<std::string> types(names.size());
  for (std::size_t i = 0; signature != nullptr && i < signature->parameterTypes.size() && i < names.size(); ++i) {
    if (!signature->parameterTypes[i].empty()) types[i] = written(signature->parameterTypes[i]);
  }
  // One written without a type takes the type its typing gave it (that of
  // the function parameter it is passed to), as a lambda outside a body does.
  for (std::size_t i = 0; signature != nullptr && i < signature->resolvedParameterTypes.size() && i < names.size();
       ++i) {
    if (types[i].empty() && !signature->resolvedParameterTypes[i].empty()) types[i] = signature->resolvedParameterTypes[i];
  }
  const std::size_t ownCount = names.size();
  // Its dotted names are checked below this body's parameters, as its
  // lowering in a function checks them below the function's variables.
  auto enclosing = std::make_shared<Context>(lambdaContext_);
  for (const auto &[name, type] : parameterTypes_)
    enclosing->declareParameter(name, type.empty() ? std::string(autoTypedVariableMarker) : type);
  auto scope = std::make_shared<Context>(enclosing);
  for (std::size_t i = 0; i < ownCount; ++i)
    if (!types[i].empty()) scope->declareParameter(names[i], types[i]);
  checkLambdaDottedNames(body, scope, names, types);
  std::map<std::string, std::string> typeTable;
  for (std::size_t i = 0; i < ownCount; ++i) typeTable.emplace(names[i], types[i]);
  for (const auto &[name, type] : parameterTypes_) typeTable.emplace(name, type);
  names.insert(names.end(), parameterNames_.begin(), parameterNames_.end());
  LambdaSpecBuilder builder(inner, names, lambdaContext_, typeTable);
  builder.specializeGenericFunctionsWith(genericFunctionCalls_);
  const std::string bodySpec = builder.buildLambdaSpec(body, true);
  // The node holds what the lambda object gets when it is made.
  const std::string spec = allocSpecObject();
  setText(spec, ls::kSpecKind, ls::kInnerLambda);
  setNode(spec, ls::kExprSpec, bodySpec);
  setInteger(spec, ls::kParamCount, static_cast<std::int64_t>(ownCount));
  for (std::size_t i = 0; i < ownCount; ++i) {
    if (!types[i].empty()) setText(spec, (ls::kParamTypePrefix + std::to_string(i)).c_str(), types[i]);
  }
  std::string returnType;
  if (signature != nullptr && !signature->returnType.empty()) {
    returnType = written(signature->returnType);
  } else if (signature != nullptr && !signature->resolvedReturnType.empty()) {
    returnType = signature->resolvedReturnType;
  } else if (const std::string bodyResult = lambdaBodyExpressionType(body, typeTable);
             !bodyResult.empty() && bodyResult != "Void") {
    returnType = bodyResult;
  }
  if (!returnType.empty()) setText(spec, ls::kReturnType, returnType);
  return spec;
}

void LambdaSpecBuilder::refuseOutArguments(const CallableExpressionNode &call, const std::vector<CallArgument> &arguments,
                                           const std::vector<std::string> &segments) {
  // A method of one of the lambda's own parameters is found through the
  // parameter's type; any other callee as the call names it.
  std::string receiverType;
  if (segments.size() == 2 && parameterPosition(segments.front()) >= 0) receiverType = parameterTypes_[segments.front()];
  std::vector<char> passingModes;
  std::vector<std::int32_t> argumentParameters;
  if (!resolveCallPassingModes(call, arguments, receiverType, passingModes, argumentParameters)) return;
  for (std::size_t i = 0; i < arguments.size() && i < argumentParameters.size(); ++i) {
    const std::int32_t parameter = argumentParameters[i];
    if (parameter < 0 || static_cast<std::size_t>(parameter) >= passingModes.size() ||
        passingModes[static_cast<std::size_t>(parameter)] != 1)
      continue;
    const TokenPtr &at = arguments[i].value && arguments[i].value->token ? arguments[i].value->token : call.token;
    lsbd::raiseTypeError(at, "argument " + std::to_string(i + 1) + " of " + call.token->text +
                                 " is passed to an out parameter, which a lambda body cannot do");
  }
}

// A number key of another type than a typed map's or set's key type goes
// as the key type (an Int key of a HashMap<Long, V> as a Long), as compiled
// code converts it; any other key as it is.
std::string LambdaSpecBuilder::keyOfDeclaredType(const std::shared_ptr<ExpressionNode> &key,
                                                 const std::string &collectionType, const std::string &keySpec,
                                                 const TokenPtr &token) {
  const std::shared_ptr<Context> &scope = lambdaNode_.context;
  if (!scope || !key || lsbd::isUnknownType(collectionType) || readsUntypedParameter(key)) return keySpec;
  if (!isMapFamilyTypeName(scope, token, collectionType) && !lambdaIsHashSetType(scope, token, collectionType))
    return keySpec;
  const std::string declared = simpleTypeName(lsbd::firstTypeArgument(collectionType));
  const std::string given = simpleTypeName(bodyType(key));
  if (!numberKeyConvertsTo(scope, declared, given)) return keySpec;
  const std::string spec = allocSpecObject();
  setText(spec, lambda_spec::kSpecKind, lambda_spec::kConvertingCast);
  setPlace(spec, token);
  setText(spec, lambda_spec::kTypeName, declared);
  setText(spec, lambda_spec::kOperandType, given);
  setNode(spec, lambda_spec::kValueSpec, keySpec);
  return spec;
}

bool LambdaSpecBuilder::isValueTextConversion(const std::string &type, const TokenPtr &token) const {
  if (lsbd::isUnknownType(type)) return false;
  const std::shared_ptr<Context> &scope = lambdaNode_.context;
  return !isArrayOfElementType(scope, token, type, "Char") && !isArrayOfElementType(scope, token, type, "CodeUnit");
}

std::string LambdaSpecBuilder::buildCallSpec(const CallableExpressionNode &call) {
  const std::string &callee = call.token->text;
  const std::shared_ptr<Context> &scope = lambdaNode_.context;
  // Common start: the argument nodes in source order.
  std::vector<std::string> argumentSpecs;
  for (std::size_t i = 0; i < call.children.size(); ++i) {
    const auto argument = lsbd::childExpression(call, i);
    if (!argument) lsbd::raiseTypeError(lambdaNode_.token, "Unsupported lambda expression");
    argumentSpecs.push_back(buildNestedSpec(argument));
  }
  const std::vector<CallArgument> arguments = normalizeNamedArguments(call.children);
  const std::vector<std::string> segments = splitQualifiedName(callee);
  refuseOutArguments(call, arguments, segments);
  // String(chars) of a Char or CodeUnit array joins the characters, by the
  // natives compiled code calls.
  if ((callee == "String" || callee == "zolv.String") && arguments.size() == 1 && arguments.front().name.empty() &&
      arguments.front().value && !readsUntypedParameter(arguments.front().value)) {
    const std::string type = bodyType(arguments.front().value);
    for (const char *element : {"Char", "CodeUnit"}) {
      if (lsbd::isUnknownType(type) || !isArrayOfElementType(scope, call.token, type, element)) continue;
      const std::string spec = allocSpecObject();
      setText(spec, lambda_spec::kSpecKind, lambda_spec::kPrimitiveConversion);
      setPlace(spec, call.token);
      setText(spec, lambda_spec::kTypeName, "String");
      setText(spec, lambda_spec::kOperandType, std::string(element) + "[]");
      setNode(spec, lambda_spec::kValueSpec, argumentSpecs.front());
      return spec;
    }
  }
  // String(x) of a value of a known type is the value's text (an object's
  // through its class's toString), as outside a lambda; String declares no
  // constructor that takes one. (An array of characters is joined above.)
  if ((callee == "String" || callee == "zolv.String") && arguments.size() == 1 && arguments.front().name.empty() &&
      arguments.front().value && isValueTextConversion(bodyType(arguments.front().value), call.token)) {
    const std::string part = allocSpecObject();
    setText(part, lambda_spec::kSpecKind, lambda_spec::kFormattedValue);
    setNode(part, lambda_spec::kValueSpec, argumentSpecs.front());
    setInteger(part, lambda_spec::kHasFormat, 0);
    const std::string spec = allocSpecObject();
    setText(spec, lambda_spec::kSpecKind, lambda_spec::kFString);
    setNode(spec, lambda_spec::kPartSpecs, emitSpecList({part}));
    return spec;
  }
  // Path 1: a class, constructed through its constructor record.
  if (scope) {
    if (std::string type = qualifyTypeName(scope, call.token, callee); !type.empty()) {
      return buildConstructorSpec(call, std::move(type), arguments, argumentSpecs);
    }
  }
  // Path 2: a static method of a class.
  if (scope && segments.size() >= 2) {
    if (std::string spec = buildStaticMethodSpec(call, segments, arguments, argumentSpecs); !spec.empty()) return spec;
    // A static field holding a function value (Owner.name(args)).
    const std::string &head = segments.front();
    if (parameterPosition(head) < 0 && head != "this" && !scope->isVariableDeclared(head)) {
      const std::string owner = lsbd::joinSegments(segments, 0, segments.size() - 1);
      if (const std::string ownerType = qualifyTypeName(scope, call.token, owner); !ownerType.empty()) {
        std::string spec = buildStaticFunctionValueCall(ownerType, segments.back(), call.token, [&] {
          std::string staticType;
          return emitMemberAccess(scope, call.token, segments, staticType);
        }, argumentSpecs);
        if (!spec.empty()) return spec;
      }
    }
  }
  // Path 3: a method of a parameter, of this or of a variable.
  if (segments.size() >= 2) {
    const std::vector<std::string> receiver(segments.begin(), segments.end() - 1);
    const std::string &head = receiver.front();
    std::string target;
    // A member chain (e.x.toString(), this.name.upper()): the class of its
    // last member.
    const auto loadChainClass = [&] {
      if (!call.token) return;
      auto chainToken = std::make_shared<Token>(*call.token);
      chainToken->type = TokenTypes::IDENTIFIER;
      chainToken->text = lsbd::joinSegments(receiver, 0, receiver.size());
      const auto chain = std::make_shared<ValueExpressionNode>(call.context, chainToken);
      loadReceiverClass(bodyType(chain), call.token);
    };
    // The receiver's static type, which its value read now is boxed as (a
    // ULong stays unsigned).
    std::string receiverType;
    if (call.token) {
      auto receiverToken = std::make_shared<Token>(*call.token);
      receiverToken->type = TokenTypes::IDENTIFIER;
      receiverToken->text = lsbd::joinSegments(receiver, 0, receiver.size());
      receiverType = bodyType(std::make_shared<ValueExpressionNode>(call.context, receiverToken));
    }
    if (const std::int64_t position = parameterPosition(head); position >= 0) {
      // The class of a typed parameter is loaded with the program, so that
      // its methods are there to be found when the lambda runs.
      if (receiver.size() == 1) {
        loadReceiverClass(parameterTypes_[head], call.token);
      } else {
        loadChainClass();
      }
      target = buildParamChainSpec(static_cast<std::size_t>(position), receiver, call.context, call.token);
    } else if (scope && (head == "this" || namesVariable(scope, call.token, head))) {
      // So is the class of a variable the lambda reads (a String's methods
      // are found by the run-time search only once its class is there).
      if (receiver.size() == 1 && head != "this") {
        std::string type = scope->variableType(head);
        if (lsbd::isUnknownType(type)) type = scope->variableInitializerType(head);
        loadReceiverClass(type, call.token);
      } else if (receiver.size() > 1) {
        loadChainClass();
      }
      target = readAtCreation(receiver, call.token, receiverType);
    } else if (scope && isImplicitThisMember(scope, call.token, head)) {
      // A member of the class by its bare name, read now as the method's
      // own body reads it; so is its class loaded.
      std::string type;
      ILValue value;
      if (receiver.size() == 1 && resolveImplicitThisMember(scope, call.token, head, type, value)) {
        loadReceiverClass(type, call.token);
        target = buildConstSpec(boxed(value, type, call.token));
      } else {
        target = readAtCreation(receiver, call.token, receiverType);
      }
    } else if (receiver.size() == 1 && (head == "true" || head == "false")) {
      // A Boolean literal written as the receiver (true.toString()); its
      // class is loaded so that the run-time search finds the method.
      loadReceiverClass("Boolean", call.token);
      target = buildConstSpec(boxed(makeILValue("i1", head == "true" ? "1" : "0"), "Boolean", call.token));
    }
    if (!target.empty()) {
      if (lsbd::takesKeyFirst(segments.back()) && !argumentSpecs.empty() && !arguments.empty())
        argumentSpecs.front() = keyOfDeclaredType(arguments.front().value, receiverType, argumentSpecs.front(), call.token);
      return buildMemberCall(target, receiverType, segments.back(), call.token, argumentSpecs, &arguments);
    }
  }
  // Path 3b: a parameter holding a function value, called through its
  // invoke (a parameter hides a function of its name).
  if (segments.size() == 1 && parameterPosition(callee) >= 0) {
    const std::string spec = allocSpecObject();
    setText(spec, lambda_spec::kSpecKind, lambda_spec::kMethodCall);
    // A null value raises where the call is written, as outside a lambda.
    if (call.token) {
      const auto declared = parameterTypes_.find(callee);
      setCallPlace(spec, declared == parameterTypes_.end() ? std::string() : declared->second, call.token);
    }
    setNode(spec, lambda_spec::kTargetSpec, buildParamSpec(static_cast<std::size_t>(parameterPosition(callee)), ""));
    setText(spec, lambda_spec::kMethodName, "invoke");
    setNode(spec, lambda_spec::kArgSpecs, emitSpecList(argumentSpecs));
    return spec;
  }
  // Path 3c: a member of the enclosing class by its bare name, called as
  // the method's own body calls it (a local of the name hides it, and it
  // hides a function of the program).
  if (segments.size() == 1 && !namesVariable(scope, call.token, callee)) {
    if (std::string spec = buildBareMemberCall(call, arguments, argumentSpecs); !spec.empty()) return spec;
  }
  // Path 4: a function of the program.
  if (scope && scope->isFunction(callee)) {
    std::vector<std::string> types;
    for (const CallArgument &argument : arguments) types.push_back(argument.value ? bodyType(argument.value) : "");
    FunctionOverload overload;
    if (!chooseFunctionOverload(scope, callee, argumentNamesOf(arguments), arguments, types, overload)) {
      lsbd::raiseTypeError(call.token, "No matching function overload for " + callee);
    }
    return buildFunctionCall(call, arguments, overload, argumentSpecs);
  }
  // Path 4a: a generic function, through the copy specialised for the
  // arguments as the body types them.
  if (FunctionOverload overload;
      scope && genericFunctionCalls_ && genericFunctionCalls_(call, parameterTypes_, overload)) {
    return buildFunctionCall(call, arguments, overload, argumentSpecs);
  }
  // Path 4b: a variable holding a function value (a parameter or local of
  // the enclosing function, a module variable, a local an outer lambda
  // shares in a cell), read as any other variable is and called through its
  // invoke, as the call is outside a lambda.
  if (segments.size() == 1 && holdsFunctionValue(callee)) {
    auto nameToken = std::make_shared<Token>(*call.token);
    nameToken->type = TokenTypes::IDENTIFIER;
    nameToken->isCall = false;
    nameToken->text = callee;
    const auto name = std::make_shared<ValueExpressionNode>(call.context, nameToken);
    const std::string target = buildIdentifier(name);
    const std::string spec = allocSpecObject();
    setText(spec, lambda_spec::kSpecKind, lambda_spec::kMethodCall);
    setCallPlace(spec, bodyType(name), call.token);
    setNode(spec, lambda_spec::kTargetSpec, target);
    setText(spec, lambda_spec::kMethodName, "invoke");
    setNode(spec, lambda_spec::kArgSpecs, emitSpecList(argumentSpecs));
    return spec;
  }
  // Path 5: a method of Application by its bare name, as a function body
  // calls it. The evaluator runs print, str and sum itself; any other
  // method is called as Application's static method, and a name that
  // Application does not declare is refused here, as in a function.
  if (segments.size() == 1 && scope && !lsbd::isEvaluatedApplicationCall(callee)) {
    (void)ClassLoader::ensureClassLoaded("zolv.Application", scope, call.token);
    if (scope->hasMethod("Application", callee) || scope->hasGenericMethod("Application", callee)) {
      if (std::string spec = buildStaticMethodSpec(call, {"zolv", "Application", callee}, arguments, argumentSpecs);
          !spec.empty())
        return spec;
    }
    lsbd::raiseTypeError(call.token, "Unknown function '" + callee + "'");
  }
  // A dotted name that none of the paths above resolves names nothing the
  // evaluator can call (a function's name used as a value, k.invoke(x)):
  // refused here, as in a function.
  if (segments.size() > 1 && !lsbd::isEvaluatedQualifiedCall(callee)) {
    lsbd::raiseTypeError(call.token, "Unknown identifier '" + segments.front() + "'");
  }
  // Path 6: a name the runtime resolves.
  const std::string spec = allocSpecObject();
  setText(spec, lambda_spec::kSpecKind, lambda_spec::kCall);
  setPlace(spec, call.token);
  setText(spec, lambda_spec::kCallableName, callee);
  // The sum of an empty collection is a zero of its declared element type.
  if (callee == "sum" && arguments.size() == 1 && arguments.front().value) {
    if (const std::string element = lsbd::soleTypeArgument(bodyType(arguments.front().value)); !element.empty())
      setText(spec, lambda_spec::kResultType, simpleTypeName(element));
  }
  setNode(spec, lambda_spec::kArgSpecs, emitSpecList(argumentSpecs));
  return spec;
}

namespace lambda_spec_builder_detail {

std::string afterFirstDollar(const std::string &name) {
  const std::size_t dollar = name.find('$');
  return dollar == std::string::npos ? name : name.substr(dollar + 1);
}

} // namespace lambda_spec_builder_detail

std::string LambdaSpecBuilder::buildConstructorSpec(const CallableExpressionNode &call, std::string typeName,
                                                    const std::vector<CallArgument> &arguments,
                                                    std::vector<std::string> &argumentSpecs) {
  const std::shared_ptr<Context> &scope = lambdaNode_.context;
  const TokenPtr &token = call.token;
  // Generic arguments inferred from the call, else a generic class's
  //       default instance.
  // The arguments typed as the body types them: a use of a typed parameter
  // has the parameter's declared type, which decides the overload as it
  // does outside a lambda (Int(p) of a String p is the String overload).
  // An untyped parameter keeps the type its scope gives it.
  std::vector<std::string> argumentTypes;
  for (const CallArgument &argument : arguments) {
    std::string type = callArgumentTypeName(argument.value);
    const auto &value = argument.value;
    if (value && type != "null" && !isUntypedParameter(value)) {
      if (std::string typed = bodyType(value); !lsbd::isUnknownType(typed)) type = std::move(typed);
    }
    argumentTypes.push_back(std::move(type));
  }
  if (std::string inferred = ClassLoader::instantiateGenericType(typeName, argumentTypes, scope, token);
      !inferred.empty()) {
    typeName = std::move(inferred);
  }
  if (typeName.find("__T_") == std::string::npos) {
    if (std::string instance = ClassLoader::ownUnitDefaultInstance(call.token->text, scope, token);
        instance.find("__T_") != std::string::npos) {
      typeName = std::move(instance);
    }
  }
  if (!ClassLoader::isDeclaredInSourceUnit(typeName, scope, token) && typeName.find('<') == std::string::npos &&
      typeName.find("__T_") == std::string::npos) {
    std::vector<std::string> parameters;
    std::vector<std::string> bound;
    if (ClassLoader::genericSignatureOf(typeName, scope, token, parameters, bound) && !parameters.empty()) {
      if (std::string instance = ClassLoader::instantiateTypeName(typeName + "<>", scope, token);
          instance.find("__T_") != std::string::npos) {
        typeName = std::move(instance);
      }
    }
  }
  // Interfaces are not built.
  const std::string resolved = ClassLoader::resolveTypeName(typeName, scope, token);
  const std::string shown = lsbd::afterFirstDollar(resolved.empty() ? typeName : resolved);
  if (scope->isInterface(typeName) || (!resolved.empty() && scope->isInterface(resolved)) || scope->isInterface(shown)) {
    lsbd::raiseTypeError(token, "cannot instantiate interface " + shown + " (is abstract)");
  }
  // The concrete class, known and not abstract.
  if (std::string lenient = ClassLoader::resolveTypeNameLenient(typeName, scope, token); !lenient.empty()) {
    typeName = std::move(lenient);
  }
  if (typeName.find("__T_") != std::string::npos && typeName.find('.') == std::string::npos) {
    std::string display;
    if (ClassLoader::genericInstanceDisplayName(typeName, display) && display.find('.') != std::string::npos) {
      typeName = display.substr(0, display.rfind('.') + 1) + typeName;
    }
  }
  if (!scope->isKnownType(typeName) && !ClassLoader::ensureClassLoaded(typeName, scope, token)) {
    throw CompilerException(token, "Unknown type " + lsbd::afterFirstDollar(typeName), CompilerException::TypeErrorKind,
                            "ClassNotFoundException");
  }
  if (scope->isAbstractType(typeName)) {
    throw CompilerException(token, "cannot instantiate abstract class " + lsbd::afterFirstDollar(typeName),
                            CompilerException::SyntaxErrorKind);
  }
  // The constructor and the arguments in parameter order.
  const std::string simple = simpleTypeName(typeName);
  // A built-in class (Int, Double) is known without its declarations: they
  // are read before its constructors are looked up.
  if (!scope->hasDeclaredConstructor(typeName)) ClassLoader::ensureClassLoaded(typeName, scope, token);
  const bool hasConstructor = scope->hasDeclaredConstructor(typeName);
  ConstructorOverload overload;
  std::vector<std::string> parameterSpecs;
  bool reordered = false;
  if (hasConstructor) {
    if (!selectConstructorOverloadForArguments(scope, typeName, arguments, argumentTypes, overload)) {
      if (std::string spec = buildPrimitiveConversion(call, simple, arguments, argumentSpecs); !spec.empty()) {
        return spec;
      }
      lsbd::raiseTypeError(token, "No matching constructor for " + simple);
    }
    if (overload.positionalVariadic || overload.namedVariadic) {
      // The reflective constructor call packs the extra arguments itself:
      // they go in flat, after the others, in binding order.
      checkNotnullArguments(arguments, overload, simple, token);
      parameterSpecs = buildVariadicConstructorArguments(overload, arguments, token, argumentSpecs);
    } else {
      checkNotnullArguments(arguments, overload, typeName, token);
      parameterSpecs = buildCallArgumentSpecs(overload, arguments, token, reordered, argumentSpecs);
    }
  } else if (!arguments.empty()) {
    lsbd::raiseTypeError(token, "class " + simple + " has no constructor (got " + std::to_string(arguments.size()) +
                                    " arguments)");
  }
  // The node.
  emitJitTypeDependencies(scope, token, typeName);
  const std::string spec = allocSpecObject();
  setText(spec, lambda_spec::kSpecKind, lambda_spec::kConstructor);
  setPlace(spec, token);
  setText(spec, lambda_spec::kOwnerType, typeName);
  setText(spec, lambda_spec::kDeclaringClass, typeName);
  setInteger(spec, lambda_spec::kIndex, hasConstructor ? static_cast<std::int64_t>(overload.overloadIndex) - 1 : -1);
  ILGenContext &generation = currentILGenContext();
  const ILValue accessible = generation.stringConstant(lambda_spec::kIsAccessible);
  generation.emit("call void @Zolv_setField_i1(i8* " + spec + ", i8* " + accessible.value + ", i1 1)");
  setNode(spec, lambda_spec::kArgSpecs, emitSpecList(parameterSpecs));
  attachSourceArgSpecs(spec, reordered, argumentSpecs);
  return spec;
}

// Int(c) of a character, Boolean(c), Int(o) or Double(o) of a value held as
// an Object: the conversions compiled code makes where no declared
// constructor of the primitive type takes the argument, with its checks of
// constants; empty for every other call.
std::string LambdaSpecBuilder::buildPrimitiveConversion(const CallableExpressionNode &call, const std::string &target,
                                                        const std::vector<CallArgument> &arguments,
                                                        const std::vector<std::string> &argumentSpecs) {
  if (arguments.size() != 1 || argumentSpecs.size() != 1 || !arguments.front().name.empty() ||
      !arguments.front().value) {
    return {};
  }
  const std::shared_ptr<ExpressionNode> &argument = arguments.front().value;
  std::string operand = readsUntypedParameter(argument) ? std::string() : simpleTypeName(bodyType(argument));
  if (lsbd::isUnknownType(operand)) operand.clear();
  const bool character = operand == "Char" || operand == "CodeUnit";
  const bool held = !character && operand != "String" && !isPrimitiveScalarTypeName(operand);
  const bool integer = integerTypeKind(target) >= 0;
  if (!(integer && (character || held)) && !(target == "Boolean" && character) &&
      !((target == "Double" || target == "Float") && held)) {
    return {};
  }
  if (integer) checkIntegerConstructorArgument(argument, operand, target, call.token);
  const std::string spec = allocSpecObject();
  setText(spec, lambda_spec::kSpecKind, lambda_spec::kPrimitiveConversion);
  setPlace(spec, call.token);
  setText(spec, lambda_spec::kTypeName, target);
  setText(spec, lambda_spec::kOperandType, character ? operand : std::string());
  setNode(spec, lambda_spec::kValueSpec, argumentSpecs.front());
  return spec;
}

std::string LambdaSpecBuilder::buildStaticMethodSpec(const CallableExpressionNode &call,
                                                     const std::vector<std::string> &segments,
                                                     const std::vector<CallArgument> &arguments,
                                                     std::vector<std::string> &argumentSpecs) {
  const std::shared_ptr<Context> &scope = lambdaNode_.context;
  const TokenPtr &token = call.token;
  // The owner class, known or loadable.
  const std::string owner = lsbd::joinSegments(segments, 0, segments.size() - 1);
  const std::string &method = segments.back();
  std::string ownerType = qualifyTypeName(scope, token, owner);
  if (ownerType.empty()) ownerType = ClassLoader::instantiateTypeName(owner, scope, token);
  if (ownerType.empty()) return {};
  if (!ClassLoader::ensureClassLoaded(ownerType, scope, token) && !scope->isKnownType(ownerType)) return {};
  if (lsbd::isInlineApplicationMethod(method) &&
      (ownerType == "zolv.Application" || resolveCanonicalTypeName(ownerType, scope, token) == "zolv.Application")) {
    lsbd::raiseTypeError(token, method + " cannot be called in a lambda body");
  }
  refuseGenericMethodCall(ownerType, method, token);
  // A static overload for the argument types; a native one with packed
  //       parameters is left to the other paths.
  std::vector<std::string> types;
  // Typed as the body types them, so that the lambda's parameters have their types.
  for (const CallArgument &argument : arguments) types.push_back(argument.value ? bodyType(argument.value) : "");
  const std::vector<std::string> names = argumentNamesOf(arguments);
  MethodOverload overload;
  std::string declaring;
  bool resolved = scope->resolveMethod(ownerType, method, names, types, 2, declaring, overload);
  if (const std::string canonical = resolveCanonicalTypeName(ownerType, scope, token);
      !resolved && !canonical.empty() && canonical != ownerType) {
    resolved = scope->resolveMethod(canonical, method, names, types, 2, declaring, overload);
  }
  // An untyped parameter passed on to a method with one static overload,
  // whose parameters there are texts or objects: the overload types it, and
  // the call's run-time dispatch refuses a value of another type (a number
  // parameter is left out, since the dispatch would convert a number).
  // (the body's typing reads such a parameter as an Int)
  std::vector<bool> untyped(arguments.size(), false);
  bool checkedUntyped = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const auto &value = arguments[i].value;
    if (!value || !value->token || value->token->type != TokenTypes::IDENTIFIER ||
        dynamic_cast<const ValueExpressionNode *>(value.get()) == nullptr) {
      continue;
    }
    const auto parameter = parameterTypes_.find(value->token->text);
    untyped[i] = parameter != parameterTypes_.end() && lsbd::isUnknownType(parameter->second);
  }
  if (!resolved && std::find(untyped.begin(), untyped.end(), true) != untyped.end()) {
    std::string candidateOwner = ownerType;
    std::vector<MethodOverload> candidates = scope->methodOverloads(ownerType, method);
    if (const std::string canonical = resolveCanonicalTypeName(ownerType, scope, token);
        candidates.empty() && !canonical.empty()) {
      candidates = scope->methodOverloads(canonical, method);
      candidateOwner = canonical;
    }
    if (candidates.size() == 1 && candidates.front().isStatic &&
        candidates.front().parameterTypes.size() == types.size() &&
        std::all_of(names.begin(), names.end(), [](const std::string &n) { return n.empty(); })) {
      std::vector<std::string> filled = types;
      bool fits = true;
      for (std::size_t i = 0; i < filled.size(); ++i) {
        if (!untyped[i]) continue;
        filled[i] = candidates.front().parameterTypes[i];
        const std::string plain = simpleTypeName(filled[i]);
        if (isPrimitiveScalarTypeName(plain) || plain == "Object") fits = false;
      }
      if (fits) {
        resolved = scope->resolveMethod(candidateOwner, method, names, filled, 2, declaring, overload);
        checkedUntyped = resolved;
      }
    }
  }
  if (!resolved || !overload.isStatic ||
      (overload.isNative && (overload.positionalVariadic || overload.namedVariadic))) {
    return {};
  }
  // The arguments in parameter order.
  checkNotnullArguments(arguments, overload, method, token);
  bool reordered = false;
  const std::vector<std::string> parameterSpecs =
      buildCallArgumentSpecs(overload, arguments, token, reordered, argumentSpecs);
  // The owner and the signature.
  std::string ownerClass = declaring.empty() ? ownerType : declaring;
  if (std::string instance = ClassLoader::instantiateTypeName(ownerClass, scope, token); !instance.empty()) {
    ownerClass = std::move(instance);
  }
  emitJitTypeDependencies(scope, token, ownerClass);
  std::string signature;
  for (std::size_t i = 0; i < overload.parameterTypes.size(); ++i) {
    if (i > 0) signature += '\x1f';
    signature += overload.parameterTypes[i];
  }
  const std::string spec = allocSpecObject();
  setText(spec, lambda_spec::kSpecKind, lambda_spec::kStaticMethodCall);
  setPlace(spec, token);
  setText(spec, lambda_spec::kOwnerType, ownerClass);
  setText(spec, lambda_spec::kMethodName, method);
  setText(spec, lambda_spec::kParamSignature, signature);
  // The values of untyped parameters are tested against the types when the
  // lambda runs.
  if (checkedUntyped) {
    for (std::size_t i = 0; i < untyped.size() && i < overload.parameterTypes.size(); ++i) {
      if (untyped[i]) setText(spec, (lambda_spec::kParamTypePrefix + std::to_string(i)).c_str(), overload.parameterTypes[i]);
    }
  }
  // A compiled method is called as a function by its symbol.
  if (!overload.isNative) {
    std::string symbol = resolveMethodCallSymbol(scope, token, ownerType, declaring, method, overload);
    const std::string receiver = resolveReceiverTypeName(scope, token, ownerType, declaring);
    symbol += duplicateSuffix(overloadIndexFor(scope, receiver, method, overload));
    setText(spec, lambda_spec::kSpecKind, lambda_spec::kFunctionCall);
    setFunctionFields(spec, symbol, overload.returnType, overload.parameterTypes);
  }
  setNode(spec, lambda_spec::kArgSpecs, emitSpecList(parameterSpecs));
  attachSourceArgSpecs(spec, reordered, argumentSpecs);
  return spec;
}

// ---- Argument lists in parameter order ---------------------------------------------------------

void LambdaSpecBuilder::attachSourceArgSpecs(const std::string &node, bool reordered,
                                             const std::vector<std::string> &argumentSpecs) {
  if (reordered) setNode(node, lambda_spec::kSourceArgSpecs, emitSpecList(argumentSpecs));
}

std::vector<std::string>
LambdaSpecBuilder::buildVariadicConstructorArguments(const ConstructorOverload &overload,
                                                     const std::vector<CallArgument> &arguments,
                                                     const TokenPtr &token,
                                                     const std::vector<std::string> &argumentSpecs) {
  ArgumentBinding binding;
  if (!bindArgumentsTo(overload.parameterNames, overload.parameterTypes.size(), overload.positionalVariadic,
                       overload.positionalVariadicIndex, overload.namedVariadic, overload.namedVariadicIndex, nullptr,
                       argumentNamesOf(arguments), arguments.size(), binding)) {
    lsbd::raiseTypeError(token, "Invalid named constructor arguments");
  }
  const auto isPack = [&](std::size_t p) {
    const auto position = static_cast<std::int32_t>(p);
    return (overload.positionalVariadic && overload.positionalVariadicIndex == position) ||
           (overload.namedVariadic && overload.namedVariadicIndex == position);
  };
  // The plain parameters up to the last one given, none skipped.
  std::int64_t last = -1;
  for (std::size_t p = 0; p < binding.parameterArguments.size(); ++p)
    if (!isPack(p) && binding.parameterArguments[p] >= 0) last = static_cast<std::int64_t>(p);
  std::vector<std::string> parameterSpecs;
  for (std::int64_t p = 0; p <= last; ++p) {
    if (isPack(static_cast<std::size_t>(p))) continue;
    const std::int32_t bound = binding.parameterArguments[static_cast<std::size_t>(p)];
    if (bound < 0 || static_cast<std::size_t>(bound) >= argumentSpecs.size()) {
      lsbd::raiseTypeError(token, "A lambda constructor call cannot skip a defaulted parameter before a named argument");
    }
    parameterSpecs.push_back(argumentSpecs[static_cast<std::size_t>(bound)]);
  }
  for (const std::size_t a : binding.variadicArguments)
    if (a < argumentSpecs.size()) parameterSpecs.push_back(argumentSpecs[a]);
  if (!binding.namedVariadicArguments.empty()) {
    lsbd::raiseTypeError(token, "Named variadic constructor arguments are not supported in lambda expressions");
  }
  return parameterSpecs;
}

template <class Overload>
std::vector<std::string> LambdaSpecBuilder::buildCallArgumentSpecs(const Overload &overload,
                                                                   const std::vector<CallArgument> &arguments,
                                                                   const TokenPtr &callToken, bool &reordered,
                                                                   std::vector<std::string> &argumentSpecs) {
  // The binding of arguments to parameters.
  ArgumentBinding binding;
  if (arguments.size() != argumentSpecs.size() ||
      !bindArgumentsTo(overload.parameterNames, overload.parameterTypes.size(), overload.positionalVariadic,
                       overload.positionalVariadicIndex, overload.namedVariadic, overload.namedVariadicIndex, nullptr,
                       argumentNamesOf(arguments), arguments.size(), binding)) {
    lsbd::raiseTypeError(callToken, "Invalid lambda call arguments");
  }
  // Whether the arguments pass one to one in source order.
  reordered = overload.positionalVariadic || overload.namedVariadic;
  for (std::size_t p = 0; p < binding.parameterArguments.size() && !reordered; ++p) {
    reordered = binding.parameterArguments[p] != static_cast<std::int32_t>(p);
  }
  if (!reordered && binding.parameterArguments.size() != argumentSpecs.size()) reordered = true;
  // Each argument evaluated once, in source order, wherever it is used.
  if (reordered) {
    for (std::string &argument : argumentSpecs) {
      const std::string wrapper = allocSpecObject();
      setText(wrapper, lambda_spec::kSpecKind, lambda_spec::kSingleEvaluation);
      setNode(wrapper, lambda_spec::kValueSpec, argument);
      argument = wrapper;
    }
  }
  // One node per parameter.
  const std::shared_ptr<Context> &scope = lambdaNode_.context;
  std::vector<std::string> parameterSpecs;
  for (std::size_t j = 0; j < overload.parameterTypes.size(); ++j) {
    const auto position = static_cast<std::int32_t>(j);
    const bool variadic = overload.positionalVariadic && overload.positionalVariadicIndex == position;
    const bool named = overload.namedVariadic && overload.namedVariadicIndex == position;
    // 4.1 A pack of the extra arguments.
    if (variadic || named) {
      std::vector<std::string> items;
      std::vector<std::string> keys;
      for (const std::size_t a : named ? binding.namedVariadicArguments : binding.variadicArguments) {
        items.push_back(argumentSpecs[a]);
        if (named) keys.push_back(buildConstSpec(currentILGenContext().stringConstant(arguments[a].name)));
      }
      std::string packType = overload.parameterTypes[j];
      if (named) {
        const std::vector<std::string> types = typeArgumentsWithObjectDefault(packType);
        packType = "zolv.collections.HashMap<" + types[0] + ", " + types[1] + ">";
      }
      if (std::string instance = ClassLoader::instantiateTypeName(packType, scope, callToken); !instance.empty()) {
        packType = std::move(instance);
      }
      ClassLoader::ensureClassLoaded(packType, scope, callToken);
      const std::string pack = allocSpecObject();
      setText(pack, lambda_spec::kSpecKind, named ? lambda_spec::kNamedPack : lambda_spec::kList);
      setText(pack, lambda_spec::kListType, packType);
      setNode(pack, lambda_spec::kItemSpecs, emitSpecList(items));
      if (named) setNode(pack, lambda_spec::kKeySpecs, emitSpecList(keys));
      parameterSpecs.push_back(pack);
      continue;
    }
    // 4.2 The bound argument, else the default value.
    const std::int32_t bound = j < binding.parameterArguments.size() ? binding.parameterArguments[j] : -1;
    if (bound >= 0) {
      parameterSpecs.push_back(argumentSpecs[static_cast<std::size_t>(bound)]);
      continue;
    }
    if (j >= overload.defaultValues.size() || overload.defaultValues[j].empty()) {
      lsbd::raiseTypeError(callToken, "Missing lambda call argument");
    }
    // Read in the declaring Context; the lambda's parameter names do not
    // reach into it.
    const DefaultArgumentSite site{callToken, j < overload.parameterNames.size() ? overload.parameterNames[j] : "",
                                   callToken ? callToken->text : std::string()};
    const std::shared_ptr<ExpressionNode> value =
        parseDefaultArgument(declaringContextOf(overload, scope), overload.defaultValues[j], site);
    if (!value) lsbd::raiseTypeError(callToken, "Missing lambda call argument");
    std::vector<std::string> parameters;
    parameters.swap(parameterNames_);
    try {
      parameterSpecs.push_back(buildNestedSpec(value));
    } catch (...) {
      parameters.swap(parameterNames_);
      throw;
    }
    parameters.swap(parameterNames_);
  }
  return parameterSpecs;
}

// ---- Slices and formatted strings -------------------------------------------------------------

std::string LambdaSpecBuilder::buildSlice(const CallableExpressionNode &call) {
  if (call.children.size() != 3 && call.children.size() != 4) {
    lsbd::raiseSyntaxError(call.token, "Invalid lambda slice expression");
  }
  const auto operand = [&](std::size_t position) {
    auto child = lsbd::childExpression(call, position);
    if (!child) lsbd::raiseSyntaxError(call.token, "Invalid lambda slice operand");
    return child;
  };
  const auto target = operand(0);
  const auto start = operand(1);
  const auto stop = operand(2);
  const bool hasStart = sliceMissingMarkerOf(start) != sliceMissingStartMarker;
  const bool hasStop = sliceMissingMarkerOf(stop) != sliceMissingStopMarker;
  std::shared_ptr<ExpressionNode> step;
  if (call.children.size() == 4) {
    step = operand(3);
    if (sliceMissingMarkerOf(step) == sliceMissingStepMarker) step = nullptr;
  }
  const std::string spec = allocSpecObject();
  setText(spec, lambda_spec::kSpecKind, lambda_spec::kSlice);
  setNode(spec, lambda_spec::kTargetSpec, buildNestedSpec(target));
  setInteger(spec, lambda_spec::kHasStart, hasStart ? 1 : 0);
  setInteger(spec, lambda_spec::kHasStop, hasStop ? 1 : 0);
  if (hasStart) setNode(spec, lambda_spec::kStartSpec, buildNestedSpec(start));
  if (hasStop) setNode(spec, lambda_spec::kStopSpec, buildNestedSpec(stop));
  if (step) {
    setNode(spec, lambda_spec::kStepSpec, buildNestedSpec(step));
  } else {
    ILGenContext &generation = currentILGenContext();
    const std::string one = generation.newTemporary();
    generation.emit(one + " = call i8* @Zolv_boxInt(i64 1)");
    setNode(spec, lambda_spec::kStepSpec, buildConstSpec(makeILValue("i8*", one)));
  }
  return spec;
}

std::string LambdaSpecBuilder::buildFormattedString(const std::shared_ptr<ExpressionNode> &node) {
  const TokenPtr &token = node->token;
  std::vector<std::string> parts;
  for (const FormattedStringPart &part : splitFormattedStringLiteral(decodeStringLiteralToken(token), token)) {
    if (!part.isExpression) {
      parts.push_back(buildConstSpec(currentILGenContext().stringConstant(part.text)));
      continue;
    }
    // Parsed where the parameters are declared; the record keeps the
    // expression's tokens alive while its node is built.
    const ParsedFormattedExpression parsed = parseFormattedStringExpression(lambdaContext_, part.text, token);
    applyEmbeddedExpressionRewrites(dynamic_cast<const ValueExpressionNode *>(node.get()), parsed);
    const std::string type = bodyType(parsed.expression);
    const FormatSpecifier format = parseFormatSpecifier(part.formatSpec, token);
    validateFormatSpecifierForType(format, lsbd::isUnknownType(type) ? std::string() : type, "", token);
    // Without a conversion letter the static type chooses it, as in compiled
    // code (an Object holding a number is formatted as text); a value of an
    // unknown type, or read from a parameter written without one, is
    // formatted by the class it holds.
    const bool typeKnown = !lsbd::isUnknownType(type) && !readsUntypedParameter(parsed.expression);
    const char conversion = format.type != 0 || !typeKnown ? format.type : defaultFormatConversion(type, irTypeOf(type));
    const std::string spec = allocSpecObject();
    setText(spec, lambda_spec::kSpecKind, lambda_spec::kFormattedValue);
    setNode(spec, lambda_spec::kValueSpec, buildNestedSpec(parsed.expression));
    setInteger(spec, lambda_spec::kHasFormat, part.formatSpec.empty() ? 0 : 1);
    setInteger(spec, lambda_spec::kFormatType, static_cast<unsigned char>(conversion));
    setInteger(spec, lambda_spec::kFormatWidth, format.width);
    setInteger(spec, lambda_spec::kFormatPrecision, format.precision);
    setInteger(spec, lambda_spec::kFormatZeroPad, format.zeroPad ? 1 : 0);
    setInteger(spec, lambda_spec::kFormatAlign, static_cast<unsigned char>(format.align));
    if (typeKnown && type == "String") setInteger(spec, lambda_spec::kFormatNullAsEmpty, 1);
    parts.push_back(spec);
  }
  const std::string spec = allocSpecObject();
  setText(spec, lambda_spec::kSpecKind, lambda_spec::kFString);
  setNode(spec, lambda_spec::kPartSpecs, emitSpecList(parts));
  return spec;
}

// ---- Static members and member calls on values ------------------------------------------------

namespace lambda_spec_builder_detail {

// The dotted name an identifier or a chain of "." over identifiers spells;
// empty for any other expression.
std::string dottedNameOf(const std::shared_ptr<ExpressionNode> &node) {
  if (!node || !node->token) return {};
  if (dynamic_cast<const ValueExpressionNode *>(node.get()) != nullptr) {
    return node->token->type == TokenTypes::IDENTIFIER ? node->token->text : std::string();
  }
  if (dynamic_cast<const OperatorExpressionNode *>(node.get()) == nullptr || node->token->text != "." ||
      node->children.size() != 2) {
    return {};
  }
  const std::string left = dottedNameOf(childExpression(*node, 0));
  const std::string right = dottedNameOf(childExpression(*node, 1));
  return left.empty() || right.empty() ? std::string() : left + "." + right;
}

} // namespace lambda_spec_builder_detail

std::string LambdaSpecBuilder::buildStaticMemberSpec(const std::shared_ptr<ExpressionNode> &node) {
  const std::shared_ptr<Context> &scope = lambdaNode_.context;
  if (!scope) return {};
  // Owner and member of the dotted name.
  const std::string name = lsbd::dottedNameOf(node);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return {};
  const std::string owner = name.substr(0, dot);
  const std::string member = name.substr(dot + 1);
  // A parameter or a variable of that name is a value, not a class.
  const std::string head = owner.substr(0, owner.find('.'));
  if (parameterPosition(head) >= 0 || head == "this" || scope->isVariableDeclared(head)) return {};
  const TokenPtr &token = node->token ? node->token : lambdaNode_.token;
  // A static member the owner class declares or inherits.
  std::string ownerType = qualifyTypeName(scope, token, owner);
  if (ownerType.empty()) ownerType = ClassLoader::instantiateTypeName(owner, scope, token);
  if (ownerType.empty()) return {};
  ClassLoader::ensureClassLoaded(ownerType, scope, token);
  if (scope->hasField(ownerType, member)) refuseStaticMemberWithoutTypeArguments(ownerType, scope, token, member);
  return buildStaticFieldSpec(ownerType, member, token, [&] {
    std::string staticType;
    return emitMemberAccess(scope, token, splitQualifiedName(name), staticType);
  });
}

std::string LambdaSpecBuilder::buildStaticFieldSpec(const std::string &ownerType, const std::string &member,
                                                    const TokenPtr &token, const std::function<ILValue()> &readNow) {
  const std::shared_ptr<Context> &scope = lambdaNode_.context;
  std::string canonical = resolveCanonicalTypeName(ownerType, scope, token);
  if (canonical.empty()) canonical = ownerType;
  if (!scope->hasField(canonical, member)) return {};
  const FieldInfo field = scope->findField(canonical, member);
  if (!field.flag(FieldInfo::Static)) return {};
  // The declaring class, and whether this code may read it.
  std::string declaring = scope->fieldOwner(canonical, member);
  if (declaring.empty()) declaring = canonical;
  if (std::string instance = ClassLoader::instantiateTypeName(declaring, scope, token); !instance.empty()) {
    declaring = std::move(instance);
  }
  if (!scope->isMemberAccessible(declaring, field)) {
    lsbd::raiseTypeError(token, "Cannot access static property " + declaring + "." + member);
  }
  // A readable property is read when the lambda runs.
  if (field.flag(FieldInfo::Property)) {
    if (!field.flag(FieldInfo::Readable)) return {};
    const std::string spec = allocSpecObject();
    setText(spec, lambda_spec::kSpecKind, lambda_spec::kStaticMember);
    setText(spec, lambda_spec::kOwnerType, declaring);
    setText(spec, lambda_spec::kMemberName, member);
    setText(spec, lambda_spec::kMemberType, field.type);
    ILGenContext &generation = currentILGenContext();
    const ILValue key = generation.stringConstant(lambda_spec::kMemberNative);
    generation.emit("call void @Zolv_setField_i1(i8* " + spec + ", i8* " + key.value + ", i1 " +
                    (field.flag(FieldInfo::BodilessAccessors) ? "1" : "0") + ")");
    const ILValue fieldKey = generation.stringConstant(lambda_spec::kStaticField);
    generation.emit("call void @Zolv_setField_i1(i8* " + spec + ", i8* " + fieldKey.value + ", i1 0)");
    return spec;
  }
  // A constant or readonly field is read now; any other static field is
  //    read by name where its class keeps it, when the lambda runs.
  if (!field.flag(FieldInfo::Readonly) && !field.flag(FieldInfo::Const)) {
    const std::string className = staticFieldClassName(declaring, scope, token, member);
    if (const std::string source = ClassLoader::sourceFileForClass(className, scope, token); !source.empty()) {
      ClassLoader::recordSourceUse(source);
    }
    ILGenContext &generation = currentILGenContext();
    generation.emit("; zolv-jit-static-dependency " + className);
    const std::string spec = allocSpecObject();
    setText(spec, lambda_spec::kSpecKind, lambda_spec::kStaticMember);
    setText(spec, lambda_spec::kOwnerType, className);
    setText(spec, lambda_spec::kMemberName, member);
    setText(spec, lambda_spec::kMemberType, field.type);
    const ILValue nativeKey = generation.stringConstant(lambda_spec::kMemberNative);
    generation.emit("call void @Zolv_setField_i1(i8* " + spec + ", i8* " + nativeKey.value + ", i1 0)");
    const ILValue fieldKey = generation.stringConstant(lambda_spec::kStaticField);
    generation.emit("call void @Zolv_setField_i1(i8* " + spec + ", i8* " + fieldKey.value + ", i1 1)");
    return spec;
  }
  return buildConstSpec(boxed(readNow(), "", token));
}

void LambdaSpecBuilder::loadReceiverClass(const std::string &typeName, const TokenPtr &token) {
  if (lsbd::isUnknownType(typeName) || !lambdaNode_.context) return;
  emitJitTypeDependencies(lambdaNode_.context, token, typeName);
}

std::string LambdaSpecBuilder::buildMemberReadOnValue(const std::shared_ptr<ExpressionNode> &receiver,
                                                      const std::string &chain, const TokenPtr &token) {
  const std::string receiverType = bodyType(receiver);
  loadReceiverClass(receiverType, token);
  return buildValueMemberSpec(buildNestedSpec(receiver), chain, receiverType, token);
}

std::string LambdaSpecBuilder::buildValueMemberSpec(const std::string &target, const std::string &chain,
                                                    const std::string &receiverType, const TokenPtr &token) {
  const std::string spec = allocSpecObject();
  setText(spec, lambda_spec::kSpecKind, lambda_spec::kValueMember);
  setPlace(spec, token);
  setNode(spec, lambda_spec::kTargetSpec, target);
  setText(spec, lambda_spec::kMemberChain, chain);
  // (as messages name it: a null receiver is "Cannot read Point.x on null")
  if (!lsbd::isUnknownType(receiverType)) setText(spec, lambda_spec::kOwnerType, shownTypeName(receiverType));
  return spec;
}

std::string LambdaSpecBuilder::functionValueMemberType(const std::string &receiverType, const std::string &name,
                                                       const TokenPtr &token) const {
  const std::shared_ptr<Context> &scope = lambdaNode_.context;
  if (!scope || lsbd::isUnknownType(receiverType) || isFunctionTypeName(receiverType)) return {};
  const std::string canonical = memberOwnerTypeName(scope, token, receiverType);
  if (scope->hasMethod(receiverType, name) || (!canonical.empty() && scope->hasMethod(canonical, name))) return {};
  const std::string owner = memberFieldOwnerTypeName(scope, token, receiverType, name);
  if (owner.empty()) return {};
  const FieldInfo field = scope->findField(owner, name);
  if (field.flag(FieldInfo::Static)) return {};
  return isInvocableType(scope, token, field.type) ? field.type : std::string();
}

std::string LambdaSpecBuilder::buildMemberCall(const std::string &target, const std::string &receiverType,
                                               const std::string &name, const TokenPtr &token,
                                               const std::vector<std::string> &argumentSpecs,
                                               const std::vector<CallArgument> *arguments) {
  const std::string spec = allocSpecObject();
  setText(spec, lambda_spec::kSpecKind, lambda_spec::kMethodCall);
  // A field or property holding a function value: its current value,
  // called through its invoke, as the call is outside a lambda.
  if (const std::string valueType = functionValueMemberType(receiverType, name, token); !valueType.empty()) {
    if (token) setCallPlace(spec, valueType, token);
    setNode(spec, lambda_spec::kTargetSpec, buildValueMemberSpec(target, name, receiverType, token));
    setText(spec, lambda_spec::kMethodName, "invoke");
  } else {
    refuseGenericMethodCall(receiverType, name, token);
    if (token) setCallPlace(spec, receiverType, token);
    setNode(spec, lambda_spec::kTargetSpec, target);
    setText(spec, lambda_spec::kMethodName, name);
    // The run-time search by name alone takes the first method of the name
    // and arity: an overloaded one is called by the overload compiled code
    // would call.
    if (arguments != nullptr) {
      if (std::string signature = chosenOverloadSignature(receiverType, name, *arguments, token); !signature.empty())
        setText(spec, lambda_spec::kParamSignature, signature);
    }
  }
  setNode(spec, lambda_spec::kArgSpecs, emitSpecList(argumentSpecs));
  return spec;
}

void LambdaSpecBuilder::refuseGenericMethodCall(const std::string &receiverType, const std::string &name,
                                                const TokenPtr &token) const {
  const std::shared_ptr<Context> &scope = lambdaNode_.context;
  if (!scope || lsbd::isUnknownType(receiverType) || isFunctionTypeName(receiverType)) return;
  std::string owner = receiverType;
  if (std::string canonical = resolveCanonicalTypeName(receiverType, scope, token); !canonical.empty())
    owner = std::move(canonical);
  if (!scope->hasGenericMethod(owner, name) && !scope->hasGenericMethod(receiverType, name)) return;
  std::unordered_set<std::string> walked;
  for (std::string type = owner; !type.empty() && walked.insert(type).second; type = scope->superClassOf(type)) {
    if (!scope->methodOverloads(type, name).empty()) return;
  }
  lsbd::raiseTypeError(token, "generic method " + name + " cannot be called in a lambda body");
}

std::string LambdaSpecBuilder::chosenOverloadSignature(const std::string &receiverType, const std::string &name,
                                                       const std::vector<CallArgument> &arguments,
                                                       const TokenPtr &token) const {
  const std::shared_ptr<Context> &scope = lambdaNode_.context;
  if (!scope || lsbd::isUnknownType(receiverType) || isFunctionTypeName(receiverType)) return {};
  for (const CallArgument &argument : arguments) {
    if (!argument.name.empty() || !argument.value || readsUntypedParameter(argument.value)) return {};
  }
  std::string owner = receiverType;
  if (std::string canonical = resolveCanonicalTypeName(receiverType, scope, token); !canonical.empty())
    owner = std::move(canonical);
  // The methods of the name along the class chain.
  std::size_t declared = 0;
  std::unordered_set<std::string> walked;
  for (std::string type = owner; !type.empty() && walked.insert(type).second; type = scope->superClassOf(type)) {
    declared += scope->methodOverloads(type, name).size();
  }
  if (declared < 2) return {};
  std::vector<std::string> types;
  for (const CallArgument &argument : arguments) types.push_back(bodyType(argument.value));
  MethodOverload overload;
  std::string declaring;
  if (!scope->resolveMethod(owner, name, argumentNamesOf(arguments), types, 1, declaring, overload) &&
      !scope->resolveMethod(receiverType, name, argumentNamesOf(arguments), types, 1, declaring, overload)) {
    return {};
  }
  if (overload.isNative || overload.positionalVariadic || overload.namedVariadic ||
      overload.parameterTypes.size() < arguments.size()) {
    return {};
  }
  return buildSignatureTypeList(scope, token, overload, arguments.size());
}

std::string LambdaSpecBuilder::buildFunctionCall(const CallableExpressionNode &call,
                                                 const std::vector<CallArgument> &arguments,
                                                 const FunctionOverload &overload,
                                                 std::vector<std::string> &argumentSpecs) {
  const std::string &callee = call.token->text;
  checkNotnullArguments(arguments, overload, callee, call.token);
  bool reordered = false;
  const std::vector<std::string> parameterSpecs =
      buildCallArgumentSpecs(overload, arguments, call.token, reordered, argumentSpecs);
  std::string symbol = overload.emittedSymbol.empty() ? callee : overload.emittedSymbol;
  if (overload.overloadIndex > 1) symbol += "__dup" + std::to_string(overload.overloadIndex);
  const std::string spec = allocSpecObject();
  setText(spec, lambda_spec::kSpecKind, lambda_spec::kFunctionCall);
  setPlace(spec, call.token);
  setFunctionFields(spec, symbol, overload.returnType.empty() ? "Void" : overload.returnType, overload.parameterTypes);
  setNode(spec, lambda_spec::kArgSpecs, emitSpecList(parameterSpecs));
  attachSourceArgSpecs(spec, reordered, argumentSpecs);
  return spec;
}

std::string LambdaSpecBuilder::buildBareMemberCall(const CallableExpressionNode &call,
                                                   const std::vector<CallArgument> &arguments,
                                                   std::vector<std::string> &argumentSpecs) {
  const std::shared_ptr<Context> &scope = lambdaNode_.context;
  const TokenPtr &token = call.token;
  const std::string &name = token->text;
  const std::string owner = thisOwnerTypeName(scope, token);
  if (!scope || owner.empty()) return {};
  const ILGenContext &generation = currentILGenContext();
  const bool hasThis = generation.hasLocal("this") || generation.hasGlobal("this");
  const auto thisSpec = [&] { return readAtCreation({"this"}, token, ""); };
  // A method: a static overload as Owner.name(args) calls it, else the
  // method of this.
  if (scope->hasMethod(owner, name)) {
    if (std::string spec = buildStaticMethodSpec(call, {owner, name}, arguments, argumentSpecs); !spec.empty()) {
      return spec;
    }
    return hasThis ? buildMemberCall(thisSpec(), owner, name, token, argumentSpecs, &arguments) : std::string();
  }
  // A field holding a function value.
  if (!isImplicitThisMember(scope, token, name)) return {};
  if (scope->findField(owner, name).flag(FieldInfo::Static)) {
    return buildStaticFunctionValueCall(owner, name, token, [&] {
      std::string type;
      ILValue value;
      (void)resolveImplicitThisMember(scope, token, name, type, value);
      return value;
    }, argumentSpecs);
  }
  if (functionValueMemberType(owner, name, token).empty()) return {};
  return buildMemberCall(thisSpec(), owner, name, token, argumentSpecs);
}

std::string LambdaSpecBuilder::buildStaticFunctionValueCall(const std::string &ownerType, const std::string &member,
                                                            const TokenPtr &token,
                                                            const std::function<ILValue()> &readNow,
                                                            const std::vector<std::string> &argumentSpecs) {
  const std::shared_ptr<Context> &scope = lambdaNode_.context;
  std::string canonical = resolveCanonicalTypeName(ownerType, scope, token);
  if (canonical.empty()) canonical = ownerType;
  if (!scope->hasField(canonical, member) || scope->hasMethod(canonical, member)) return {};
  const FieldInfo field = scope->findField(canonical, member);
  if (!field.flag(FieldInfo::Static) || !isInvocableType(scope, token, field.type)) return {};
  const std::string target = buildStaticFieldSpec(ownerType, member, token, readNow);
  if (target.empty()) return {};
  const std::string spec = allocSpecObject();
  setText(spec, lambda_spec::kSpecKind, lambda_spec::kMethodCall);
  setCallPlace(spec, field.type, token);
  setNode(spec, lambda_spec::kTargetSpec, target);
  setText(spec, lambda_spec::kMethodName, "invoke");
  setNode(spec, lambda_spec::kArgSpecs, emitSpecList(argumentSpecs));
  return spec;
}

std::string LambdaSpecBuilder::buildMemberCallOnValue(const std::shared_ptr<ExpressionNode> &receiver,
                                                      const CallableExpressionNode &call) {
  loadReceiverClass(bodyType(receiver), call.token);
  const std::string target = buildNestedSpec(receiver);
  std::vector<std::string> argumentSpecs;
  for (std::size_t i = 0; i < call.children.size(); ++i) {
    const auto argument = lsbd::childExpression(call, i);
    if (!argument) lsbd::raiseTypeError(lambdaNode_.token, "Unsupported lambda expression");
    argumentSpecs.push_back(buildNestedSpec(argument));
  }
  const std::string receiverType = bodyType(receiver);
  if (lsbd::takesKeyFirst(call.token->text) && !argumentSpecs.empty())
    argumentSpecs.front() =
        keyOfDeclaredType(lsbd::childExpression(call, 0), receiverType, argumentSpecs.front(), call.token);
  const std::vector<CallArgument> arguments = normalizeNamedArguments(call.children);
  return buildMemberCall(target, receiverType, call.token->text, call.token, argumentSpecs, &arguments);
}

// ---- Names, literals, operators --------------------------------------------------------------

std::string LambdaSpecBuilder::readAtCreation(const std::vector<std::string> &segments, const TokenPtr &token,
                                              const std::string &typeName) {
  ILValue value;
  if (segments.size() == 1) {
    // A member of this shadows a global of its name.
    const std::string &name = segments.front();
    std::string memberType;
    if (namesVariable(lambdaNode_.context, token, name) ||
        !resolveImplicitThisMember(lambdaNode_.context, token, name, memberType, value)) {
      value = emitTypedFieldLoad(name, token);
    }
  } else {
    std::string staticType;
    value = emitMemberAccess(lambdaNode_.context, token, segments, staticType);
  }
  return buildConstSpec(boxed(value, typeName, token));
}

std::string LambdaSpecBuilder::buildIdentifier(const std::shared_ptr<ExpressionNode> &node) {
  const std::vector<std::string> segments = splitQualifiedName(node->token->text);
  const std::string &head = segments.front();
  // Parameters come first: a parameter hides a captured local of its name.
  if (const std::int64_t position = parameterPosition(head); position >= 0) {
    return buildParamChainSpec(static_cast<std::size_t>(position), segments, node->context, node->token);
  }
  // A local the lambdas of this region share in a cell.
  CapturedVariableInfo capture;
  if (segments.size() == 1 && currentILGenContext().lookupCapturedVariable(head, capture)) {
    return buildLocalRefSpec(head, capture);
  }
  // Anything else visible here is read once, now.
  const std::shared_ptr<Context> &scope = lambdaNode_.context;
  if (head == "this" || namesVariable(scope, node->token, head)) {
    return readAtCreation(segments, node->token, inferExpressionType(node));
  }
  // A member of the class written by its bare name, as the method's own
  // body reads it: a static field as when written with its class, an
  // instance member through this, read now.
  if (scope && isImplicitThisMember(scope, node->token, head)) {
    if (segments.size() > 1) return readAtCreation(segments, node->token, inferExpressionType(node));
    const std::string owner = thisOwnerTypeName(scope, node->token);
    const auto readNow = [&] {
      std::string type;
      ILValue value;
      (void)resolveImplicitThisMember(scope, node->token, head, type, value);
      return value;
    };
    if (scope->findField(owner, head).flag(FieldInfo::Static)) {
      if (std::string spec = buildStaticFieldSpec(owner, head, node->token, readNow); !spec.empty()) return spec;
    }
    return buildConstSpec(boxed(readNow(), inferExpressionType(node), node->token));
  }
  // A function of the program named as a value: the function value compiled
  // code makes of the name, made now.
  if (segments.size() == 1 && scope && scope->isFunction(head)) return buildConstant(node);
  lsbd::raiseTypeError(node->token, "Unknown identifier '" + head + "'");
}

std::string LambdaSpecBuilder::buildConstant(const std::shared_ptr<ExpressionNode> &node) {
  const ILValue value = node->generateILValue();
  return buildConstSpec(boxed(value, inferExpressionType(node), node->token));
}

std::string LambdaSpecBuilder::buildOperator(const std::shared_ptr<ExpressionNode> &node) {
  const std::string &op = node->token->text;
  // A static member, then a method called on the value of the left side
  //    ("Point(x).sum()", "\"abc\".upper()").
  if (op == ".") {
    if (std::string spec = buildStaticMemberSpec(node); !spec.empty()) return spec;
    if (node->children.size() == 2) {
      const auto receiver = lsbd::childExpression(*node, 0);
      const auto *call = dynamic_cast<const CallableExpressionNode *>(node->children[1].get());
      if (receiver && call != nullptr && call->token && call->token->text.find('.') == std::string::npos &&
          !call->token->text.starts_with("__zolv_")) {
        return buildMemberCallOnValue(receiver, *call);
      }
      const auto *member = dynamic_cast<const ValueExpressionNode *>(node->children[1].get());
      if (receiver && member != nullptr && member->token && member->token->type == TokenTypes::IDENTIFIER &&
          !member->token->text.empty() && !member->token->text.starts_with("__zolv_")) {
        return buildMemberReadOnValue(receiver, member->token->text, node->token);
      }
    }
  }
  if (node->children.empty() || node->children.size() > 2) {
    lsbd::raiseTypeError(lambdaNode_.token, "Unsupported lambda operator expression");
  }
  // Increment and decrement of a local of the enclosing function (never
  // of a parameter of the lambda, which hides a local of its name).
  if ((op == "++" || op == "--") && node->children.size() == 1) {
    const auto operandNode = lsbd::childExpression(*node, 0);
    const auto *operand = dynamic_cast<const ValueExpressionNode *>(operandNode.get());
    if (operand != nullptr && operand->token && operand->token->type == TokenTypes::IDENTIFIER) {
      const std::string &name = operand->token->text;
      const bool simple = splitQualifiedName(name).size() == 1;
      if (simple && parameterPosition(name) < 0 &&
          (currentILGenContext().hasLocal(name) || currentILGenContext().hasCapturedVariable(name))) {
        const CapturedVariableInfo capture = captureMutableLocal(name);
        return buildStepSpec(node, buildLocalRefSpec(name, capture), {}, {});
      }
      // A parameter of the lambda: it holds the new value for the rest of
      // the call, as a function's parameter does.
      if (simple && parameterPosition(name) >= 0) {
        return buildStepSpec(node, buildParamSpec(static_cast<std::size_t>(parameterPosition(name)), ""), {}, {});
      }
      // A module variable (a script with functions keeps its top-level
      // variables there) changes in place, as its other code sees it.
      if (simple && parameterPosition(name) < 0 && reachesGlobal(lambdaNode_.context, node->token, name)) {
        if (const std::string global = buildGlobalRefSpec(name); !global.empty()) {
          return buildStepSpec(node, global, {}, {});
        }
      }
      // A field or property of an object (of this, of a parameter, of a
      // variable read when the lambda is made): read and written through
      // the member's own paths when the body runs.
      if (std::string fieldType; !simple || parameterPosition(name) < 0) {
        if (const std::string field = buildStaticTargetSpec(operandNode, fieldType); !field.empty()) {
          return buildStepSpec(node, {}, field, splitQualifiedName(name).back());
        }
        if (const std::string receiver = buildMemberReceiverSpec(operandNode); !receiver.empty()) {
          return buildStepSpec(node, {}, receiver, splitQualifiedName(name).back());
        }
      }
    }
  }
  // A type test.
  if ((op == "is" || op == "isnot") && node->children.size() == 2) {
    if (std::string spec = buildTypeTest(node); !spec.empty()) return spec;
  }
  // Logic takes Boolean operands.
  if (op == "and" || op == "or" || op == "not") {
    for (std::size_t i = 0; i < node->children.size(); ++i) {
      if (simpleTypeName(bodyType(lsbd::childExpression(*node, i))) != "Boolean") {
        lsbd::raiseTypeError(node->token, "Logical operator '" + op + "' requires Boolean operands");
      }
    }
  }
  // Bitwise operators take integers: primitive operands of another kind are
  // refused where they are written, as in a function.
  if ((op == "&" || op == "|" || op == "^" || op == "<<" || op == ">>") && node->children.size() == 2) {
    bool primitives = true;
    bool integers = true;
    for (std::size_t i = 0; i < 2; ++i) {
      const auto operand = lsbd::childExpression(*node, i);
      const std::string simple = operand && !readsUntypedParameter(operand) ? simpleTypeName(bodyType(operand)) : "";
      primitives = primitives && (isNumericPrimitiveTypeName(simple) || simple == "Boolean" || simple == "Char" ||
                                  simple == "CodeUnit");
      integers = integers && isExactIntegerTypeName(simple);
    }
    if (primitives && !integers) lsbd::raiseTypeError(node->token, "Bitwise operators require integer operands");
  }
  if (node->children.size() == 2) refuseTextOperands(*node);
  const std::string spec = allocSpecObject();
  setText(spec, lambda_spec::kSpecKind, lambda_spec::kOp);
  setText(spec, lambda_spec::kOpName, op);
  // A division, a shift or an index, a character joined to a text or a text
  // repeated can raise: the error names the operator's place.
  if (isFailingOperator(op)) setPlace(spec, node->token);
  if (node->children.size() == 2 && (op == "+" || op == "*") &&
      textOperatorMayRaise(op, simpleTypeName(bodyType(lsbd::childExpression(*node, 0))),
                           simpleTypeName(bodyType(lsbd::childExpression(*node, 1)))))
    setPlace(spec, node->token);
  // (typed with the lambda's parameter types, which the body's own nodes
  // do not know)
  // A number computed from a parameter of no type has no type here: the
  // body's typing reads such a parameter as an Int, and the evaluator takes
  // the class of what the call gives instead.
  const std::string resultType = bodyType(node);
  // (The sum of two values of one abstract number class is typed by that
  // class, and computes as held values do.)
  const bool openResult = lsbd::isUnknownType(resultType) || isAbstractNumberTypeName(resultType);
  if (!openResult &&
      !(isNumericPrimitiveTypeName(simpleTypeName(resultType)) && readsUntypedParameter(node))) {
    setText(spec, lambda_spec::kResultType, resultType);
  } else if (openResult && node->children.size() == 2 &&
             (op == "+" || op == "-" || op == "*" || op == "//" || op == "%" || op == "**") &&
             !readsUntypedParameter(node)) {
    // An operand typed Object (or by an abstract number class) beside an
    // integer or another such value computes as compiled code computes it,
    // with the values it holds: in Double when either is floating, else in
    // Long.
    const auto heldOrSelf = [](const std::string &type) {
      return isHeldNumberTypeName(type) ? std::string("Object") : type;
    };
    const std::string left = heldOrSelf(simpleTypeName(bodyType(lsbd::childExpression(*node, 0))));
    const std::string right = heldOrSelf(simpleTypeName(bodyType(lsbd::childExpression(*node, 1))));
    const auto integerOrObject = [](const std::string &type) {
      return type == "Object" || isExactIntegerTypeName(type);
    };
    if ((left == "Object" || right == "Object") && integerOrObject(left) && integerOrObject(right)) {
      setText(spec, lambda_spec::kResultType, "Object");
    }
  }
  const auto first = lsbd::childExpression(*node, 0);
  if (!first) lsbd::raiseTypeError(lambdaNode_.token, "Unsupported lambda operator expression");
  if (node->children.size() == 1) {
    setNode(spec, lambda_spec::kRightSpec, buildNestedSpec(first));
    return spec;
  }
  const auto second = lsbd::childExpression(*node, 1);
  if (!second) lsbd::raiseTypeError(lambdaNode_.token, "Unsupported lambda operator expression");
  // Each operand is linked once built; a key goes as the collection's key
  // type (the right side of an index, the left of a membership test).
  std::string left = buildNestedSpec(first);
  if (op == "in") left = keyOfDeclaredType(first, bodyType(second), left, node->token);
  setNode(spec, lambda_spec::kLeftSpec, left);
  std::string right = buildNestedSpec(second);
  if (op == "[]") right = keyOfDeclaredType(second, bodyType(first), right, node->token);
  setNode(spec, lambda_spec::kRightSpec, right);
  return spec;
}

// Operands that compiled code refuses by their static types, refused where
// they are written in the same words: a text in arithmetic other than "+"
// and "*" ("a" - 1), and an index that is no number on a list, an array or
// a text (xs["a"]). An operand read from a parameter without a type is
// left to the run.
void LambdaSpecBuilder::refuseTextOperands(const ExpressionNode &node) {
  const std::string &op = node.token->text;
  const auto first = lsbd::childExpression(node, 0);
  const auto second = lsbd::childExpression(node, 1);
  if (!first || !second || readsUntypedParameter(first) || readsUntypedParameter(second)) return;
  const std::string leftType = bodyType(first);
  const std::string rightType = bodyType(second);
  if (lsbd::isUnknownType(leftType) || lsbd::isUnknownType(rightType)) return;
  const std::string left = simpleTypeName(leftType);
  const std::string right = simpleTypeName(rightType);
  if (op == "-" || op == "/" || op == "//" || op == "%" || op == "**") {
    const auto operandOfText = [](const std::string &type) {
      return type == "String" || type == "Char" || type == "CodeUnit" || type == "Object" || type == "Boolean" ||
             isNumericPrimitiveTypeName(type);
    };
    if ((left == "String" && operandOfText(right)) || (right == "String" && operandOfText(left)))
      lsbd::raiseTypeError(node.token, "Arithmetic operators require numeric operands");
    return;
  }
  if (op != "[]" || irTypeOf(rightType) != "i8*" || isNumericIndexTypeName(rightType)) return;
  const std::shared_ptr<Context> &scope = lambdaNode_.context;
  const bool positional = left == "String" || leftType.ends_with("[]") || lambdaIsArrayType(scope, node.token, leftType) ||
                          isListLikeTypeName(scope, node.token, leftType) ||
                          lambdaIsImmutableListType(scope, node.token, leftType);
  if (positional) lsbd::raiseTypeError(node.token, "Index expression must be an integer");
}

// The tested type is found as compiled code finds it (the class loader's
// concrete name, "Unknown type T" for a name that is none), and so is the
// answer: a primitive value's static type decides it, an object whose static
// type conforms fails only when null, and any other value is tested when
// the body runs by the runtime's instance test.
std::string LambdaSpecBuilder::buildTypeTest(const std::shared_ptr<ExpressionNode> &node) {
  static constexpr std::string_view typeOperandMarker = "__zolv_typeexpr__";
  const auto left = lsbd::childExpression(*node, 0);
  const auto *right = dynamic_cast<const ValueExpressionNode *>(node->children[1].get());
  if (!left || right == nullptr || !right->token || right->token->type != TokenTypes::IDENTIFIER) return {};
  const std::shared_ptr<Context> &scope = lambdaNode_.context;
  const std::string &text = right->token->text;
  const bool marked = text.starts_with(typeOperandMarker);
  const std::string written = marked ? text.substr(typeOperandMarker.size()) : text;
  const auto known = [&](const std::string &name) {
    return scope->isKnownType(name) || ClassLoader::ensureClassLoaded(name, scope, right->token);
  };
  std::string tested;
  if (marked) {
    tested = written;
    if (scope) {
      tested = ClassLoader::instantiateTypeName(written, scope, right->token);
      if (tested.empty() && known(written)) tested = written;
      if (tested.empty()) lsbd::raiseTypeError(node->token, "Unknown type " + written);
    }
  } else {
    // A plain name: a type only when no parameter or variable has that name.
    if (!scope || parameterPosition(text) >= 0 || scope->isVariableDeclared(text) ||
        splitQualifiedName(text).empty()) {
      return {};
    }
    if (known(text)) {
      tested = text;
    } else if (std::string instance = ClassLoader::instantiateTypeName(text, scope, right->token);
               !instance.empty() && known(instance)) {
      tested = std::move(instance);
    } else {
      return {};
    }
    if (std::string instance = ClassLoader::instantiateTypeName(tested, scope, right->token); !instance.empty()) {
      tested = std::move(instance);
    }
  }
  // How the answer is found.
  std::int64_t mode = lambda_spec::kTestAtRunTime;
  const std::string leftType = readsUntypedParameter(left) ? std::string() : bodyType(left);
  if (scope && !lsbd::isUnknownType(leftType)) {
    const std::string simple = simpleTypeName(leftType);
    const bool primitive = isNumericPrimitiveTypeName(simple) || simple == "Boolean" || simple == "Char" ||
                           simple == "CodeUnit";
    const bool conforms = typeConformsTo(scope, node->token, leftType, tested);
    if (primitive) mode = conforms ? lambda_spec::kTestHolds : lambda_spec::kTestFails;
    else if (conforms) mode = lambda_spec::kTestNotNull;
  }
  if (mode == lambda_spec::kTestAtRunTime && (tested == "Object" || tested == "zolv.Object")) {
    mode = lambda_spec::kTestNotNull;
  }
  const std::string value = buildNestedSpec(left);
  const std::string spec = allocSpecObject();
  setText(spec, lambda_spec::kSpecKind, lambda_spec::kTypeTest);
  setText(spec, lambda_spec::kOpName, node->token->text);
  setText(spec, lambda_spec::kTypeName, tested);
  setInteger(spec, lambda_spec::kTestMode, mode);
  setNode(spec, lambda_spec::kValueSpec, value);
  return spec;
}

// Decided as the cast lowering decides it for an object operand: a cast to
// String of an Object, to a path or generic type, or to a class the
// operand's static type does not conform to is checked when the body runs
// (two unrelated classes are refused here), and any other passes the value
// unchanged. An operand whose type is not known (one that reads a parameter
// declared without a type) is taken as an Object.
std::string LambdaSpecBuilder::buildCast(const CallableExpressionNode &call) {
  static constexpr std::string_view castPrefix = "__zolv_cast__";
  if (call.children.size() != 1 || !call.token) return {};
  const auto operand = std::dynamic_pointer_cast<ExpressionNode>(call.children.front());
  if (!operand) return {};
  const std::string targetText = call.token->text.substr(castPrefix.size());
  if (targetText.empty()) return {};
  const std::string target = stripToSimpleTypeName(targetText);
  std::string operandType = readsUntypedParameter(operand) ? std::string() : bodyType(operand);
  if (lsbd::isUnknownType(operandType)) operandType = "Object";
  const std::string operandSimple = simpleTypeName(operandType);
  const bool primitiveOperand = isNumericPrimitiveTypeName(operandSimple) || operandSimple == "Boolean" ||
                                operandSimple == "Char" || operandSimple == "CodeUnit";
  const bool primitiveTarget = isExactIntegerTypeName(target) || target == "Char" || target == "CodeUnit" ||
                               target == "Double" || target == "Float" || target == "Boolean";
  if (primitiveTarget || (primitiveOperand && target == "String")) {
    return buildConvertingCast(call, operand, targetText, primitiveOperand ? operandType : std::string());
  }
  // A number, Boolean or character cast to a class passes unchanged, as in
  // compiled code (it is held boxed here).
  if (primitiveOperand) return buildNestedSpec(operand);
  const std::shared_ptr<Context> &scope = lambdaNode_.context;
  const TokenPtr &token = call.token;
  const bool fromObject = operandType == "Object" || operandType == "zolv.Object";
  const bool genericTarget = targetText.find('<') != std::string::npos || targetText.find("__T_") != std::string::npos;
  std::string checked;
  if (target == "String") {
    if (fromObject) checked = concreteCastTargetName(scope, token, targetText);
  } else if (isPathTypeName(targetText) || genericTarget) {
    checked = targetText;
  } else if (scope && operandType != "null" && isKnownCastType(*scope, targetText) &&
             (fromObject ? target != "Object" : !scope->isAssignable(targetText, operandType))) {
    const std::string concrete = concreteCastTargetName(scope, token, targetText);
    if (!fromObject && isKnownCastType(*scope, operandType) && !scope->isInterface(concrete) &&
        !scope->isInterface(operandType) && !scope->isAssignable(operandType, targetText)) {
      lsbd::raiseTypeError(token, "Cannot cast " + shownCastOperandType(operandType) + " to " + targetText);
    }
    checked = concrete;
  }
  const std::string value = buildNestedSpec(operand);
  if (checked.empty()) return value;
  const std::string spec = allocSpecObject();
  setText(spec, lambda_spec::kSpecKind, lambda_spec::kCast);
  setPlace(spec, call.token);
  setText(spec, lambda_spec::kTypeName, checked);
  setNode(spec, lambda_spec::kValueSpec, value);
  return spec;
}

// A cast that converts its operand, refused where the cast lowering refuses
// it (a text to a primitive type, a floating or Boolean value to a
// character); the conversion itself is the runtime's, the one compiled casts
// call. An operand of no primitive static type goes as an Object.
std::string LambdaSpecBuilder::buildConvertingCast(const CallableExpressionNode &call,
                                                   const std::shared_ptr<ExpressionNode> &operand,
                                                   const std::string &targetText, const std::string &operandType) {
  const std::string target = stripToSimpleTypeName(targetText);
  const std::string operandSimple = operandType.empty() ? std::string() : simpleTypeName(operandType);
  const TokenPtr &token = call.token;
  if (target != "String" && simpleTypeName(bodyType(operand)) == "String" && !readsUntypedParameter(operand)) {
    lsbd::raiseTypeError(token, "Cannot cast " + bodyType(operand) + " to " + targetText);
  }
  if ((target == "Char" || target == "CodeUnit") &&
      (operandSimple == "Double" || operandSimple == "Float" || operandSimple == "Boolean")) {
    lsbd::raiseTypeError(token, target == "CodeUnit"
                                    ? "CodeUnit casts require a CodeUnit or an integral UTF-16 code-unit value"
                                    : "Char casts require a Char, CodeUnit, or integral Unicode scalar value");
  }
  const std::string value = buildNestedSpec(operand);
  const std::string spec = allocSpecObject();
  setText(spec, lambda_spec::kSpecKind, lambda_spec::kConvertingCast);
  setPlace(spec, token);
  setText(spec, lambda_spec::kTypeName, targetText);
  setText(spec, lambda_spec::kOperandType, operandSimple);
  setNode(spec, lambda_spec::kValueSpec, value);
  return spec;
}

// ---- Captures and assignments ----------------------------------------------------------------

CapturedVariableInfo bindLocalToCell(ILGenContext &generation, const std::string &name) {
  // A cell holding the local's current value.
  const LocalVariable local = generation.lookupLocal(name);
  const ILValue className = generation.stringConstant("Object");
  const std::string cell = generation.newTemporary();
  emitAllocObject(generation, cell, className);
  const ILValue key = generation.stringConstant(lambda_spec::kCellValue);
  const ILValue value = generation.emitLocalLoad(local, generation.isAtomic(name));
  const std::string &type = local.valueType;
  const std::string setter = type == "i64" ? "i64" : type == "double" ? "double" : type == "i1" ? "i1" : "ptr";
  const std::string irType = setter == "ptr" ? "i8*" : setter;
  generation.emit("call void @Zolv_setField_" + setter + "(i8* " + cell + ", i8* " + key.value + ", " + irType + " " +
                  value.value + ")");
  CapturedVariableInfo capture;
  capture.valueType = type;
  capture.cellValue = cell;
  generation.bindCapturedVariable(name, capture);
  return capture;
}

CapturedVariableInfo LambdaSpecBuilder::captureMutableLocal(const std::string &name) {
  ILGenContext &generation = currentILGenContext();
  // Captured before in this region: the same cell.
  CapturedVariableInfo capture;
  if (generation.lookupCapturedVariable(name, capture)) return capture;
  // A local that a lambda changes is normally in its cell from the block
  // that declares it on (the statement lists bind it there before the
  // statement holding the lambda). What is left here is a local declared
  // where no statement list binds it (a loop variable seen from the loop's
  // body): a cell bound in an inner block would not exist on every path to
  // the declaring block's later code, so that is refused rather than losing
  // the updates.
  if (!generation.hasLocalInCurrentScope(name)) {
    lsbd::raiseTypeError(lambdaNode_.token,
                         "A lambda can change the local '" + name + "' only in the block that declares it");
  }
  return bindLocalToCell(generation, name);
}

std::string LambdaSpecBuilder::buildLocalRefSpec(const std::string &name, const CapturedVariableInfo &capture) {
  const std::string spec = allocSpecObject();
  setText(spec, lambda_spec::kSpecKind, lambda_spec::kLocalRef);
  setText(spec, lambda_spec::kLocalName, name);
  setNode(spec, lambda_spec::kLocalCell, capture.cellValue);
  setText(spec, lambda_spec::kLocalType, capture.valueType);
  return spec;
}

std::string LambdaSpecBuilder::buildGlobalRefSpec(const std::string &name) {
  ILGenContext &generation = currentILGenContext();
  const LocalVariable global = generation.lookupGlobal(name);
  const std::string &storage = global.storageType.empty() ? global.valueType : global.storageType;
  const bool integer = global.valueType == "i64" &&
                       (storage == "i64" || storage == "i32" || storage == "i16" || storage == "i8");
  const bool floating = global.valueType == "double" && (storage == "double" || storage == "float");
  if ((!integer && !floating) || global.pointer.empty()) return {};
  const std::string address = generation.newTemporary();
  generation.emit(address + " = bitcast " + storage + "* " + global.pointer + " to i8*");
  const ILValue storageText = generation.stringConstant(storage);
  const std::string handle = generation.newTemporary();
  generation.emit(handle + " = call i64 @Zolv_lambdaGlobalHandle(i8* " + address + ", i8* " + storageText.value +
                  ", i1 " + (global.isUnsigned ? "1" : "0") + ")");
  const std::string spec = allocSpecObject();
  setText(spec, lambda_spec::kSpecKind, lambda_spec::kGlobalRef);
  setText(spec, lambda_spec::kLocalName, name);
  const ILValue key = generation.stringConstant(lambda_spec::kGlobalHandle);
  generation.emit("call void @Zolv_setField_i64(i8* " + spec + ", i8* " + key.value + ", i64 " + handle + ")");
  setText(spec, lambda_spec::kLocalType, global.valueType);
  return spec;
}

std::string LambdaSpecBuilder::buildMemberReceiverSpec(const std::shared_ptr<ExpressionNode> &target) {
  if (!target || !target->token || target->token->type != TokenTypes::IDENTIFIER) return {};
  const std::vector<std::string> segments = splitQualifiedName(target->token->text);
  if (segments.empty()) return {};
  const std::shared_ptr<Context> &scope = lambdaNode_.context;
  // A field or property of this.
  if (segments.size() == 1) {
    if (!scope || !isImplicitThisMember(scope, target->token, segments.front())) return {};
    return buildConstSpec(boxed(emitTypedFieldLoad("this", target->token), "", target->token));
  }
  // A member of a parameter, of this or of a variable.
  const std::vector<std::string> owner(segments.begin(), segments.end() - 1);
  const std::string &head = owner.front();
  if (const std::int64_t position = parameterPosition(head); position >= 0) {
    return buildParamChainSpec(static_cast<std::size_t>(position), owner, target->context, target->token);
  }
  if (!scope) return {};
  if (head != "this" && !scope->isVariableDeclared(head) && !isImplicitThisMember(scope, target->token, head)) {
    return {};
  }
  return readAtCreation(owner, target->token, "");
}

std::string LambdaSpecBuilder::buildStepSpec(const std::shared_ptr<ExpressionNode> &node, const std::string &reference,
                                             const std::string &receiver, const std::string &member) {
  const std::string spec = allocSpecObject();
  setText(spec, lambda_spec::kSpecKind, lambda_spec::kOp);
  setText(spec, lambda_spec::kOpName, node->token->text);
  if (node->token->isPostfix) setInteger(spec, lambda_spec::kPostfix, 1);
  if (const std::string type = bodyType(node); !lsbd::isUnknownType(type)) {
    setText(spec, lambda_spec::kResultType, type);
  }
  if (!reference.empty()) {
    setNode(spec, lambda_spec::kRightSpec, reference);
  } else {
    setNode(spec, lambda_spec::kTargetSpec, receiver);
    setText(spec, lambda_spec::kMemberName, member);
  }
  return spec;
}

std::string LambdaSpecBuilder::buildStaticTargetSpec(const std::shared_ptr<ExpressionNode> &target,
                                                     std::string &fieldType) {
  const std::shared_ptr<Context> &scope = lambdaNode_.context;
  if (!scope || !target || !target->token || target->token->type != TokenTypes::IDENTIFIER) return {};
  const TokenPtr &token = target->token;
  const std::vector<std::string> segments = splitQualifiedName(token->text);
  if (segments.empty()) return {};
  // A parameter, a variable or this is a value, not a class.
  const std::string &head = segments.front();
  if (parameterPosition(head) >= 0 || head == "this" || scope->isVariableDeclared(head) ||
      currentILGenContext().hasCapturedVariable(head)) {
    return {};
  }
  const std::string &member = segments.back();
  std::string owner;
  if (segments.size() == 1) {
    if (!isImplicitThisMember(scope, token, head)) return {};
    owner = thisOwnerTypeName(scope, token);
  } else {
    const std::string written = lsbd::joinSegments(segments, 0, segments.size() - 1);
    owner = qualifyTypeName(scope, token, written);
    if (owner.empty()) owner = ClassLoader::instantiateTypeName(written, scope, token);
    if (owner.empty()) return {};
    ClassLoader::ensureClassLoaded(owner, scope, token);
    if (scope->hasField(owner, member)) refuseStaticMemberWithoutTypeArguments(owner, scope, token, member);
  }
  std::string canonical = resolveCanonicalTypeName(owner, scope, token);
  if (canonical.empty()) canonical = owner;
  if (!scope->hasField(canonical, member)) return {};
  const FieldInfo field = scope->findField(canonical, member);
  if (!field.flag(FieldInfo::Static)) return {};
  if (field.flag(FieldInfo::Readonly) || field.flag(FieldInfo::Const)) {
    throwReadOnlyMemberAssignment(token, canonical, member);
  }
  if (field.flag(FieldInfo::Property)) {
    lsbd::raiseTypeError(token, "Unsupported lambda assignment to static property " + shownTypeName(canonical) +
                                    "." + member);
  }
  fieldType = field.type;
  return buildStaticFieldSpec(canonical, member, token, [] { return makeILValue("void", ""); });
}

// The member named by a variable, a class or this and one member (made,
// this.n, p.count, Counter.made) is read and written once each, as compiled
// code does; the value assigned is the member combined with the operand by
// the operator, which must be one the member can hold. A plain variable is
// refused as its assignment is, and so is any other target: reading it
// twice could run its work twice.
std::string LambdaSpecBuilder::buildCompoundAssignSpec(const ExpressionNode &node) {
  const std::string &op = node.token->text;
  const auto target = lsbd::childExpression(node, 0);
  const auto operand = lsbd::childExpression(node, 1);
  const bool named = target && operand && dynamic_cast<const ValueExpressionNode *>(target.get()) != nullptr &&
                     target->token && target->token->type == TokenTypes::IDENTIFIER;
  const std::vector<std::string> segments = named ? splitQualifiedName(target->token->text) : std::vector<std::string>();
  if (segments.size() != 1 && segments.size() != 2) lsbd::raiseTypeError(node.token, "Unsupported lambda operator: " + op);
  auto combinedToken = std::make_shared<Token>(*node.token);
  combinedToken->text = op.substr(0, op.size() - 1);
  auto combined = std::make_shared<OperatorExpressionNode>(node.context, combinedToken);
  combined->addChild(target);
  combined->addChild(operand);
  // A member of a parameter is read when the body runs; so is a static
  // field, where its class keeps it.
  if (segments.size() == 2 && parameterPosition(segments.front()) >= 0)
    if (std::string assigned = assignToReceiver(buildMemberReceiverSpec(target), target, combined); !assigned.empty())
      return assigned;
  if (std::string fieldType, field = buildStaticTargetSpec(target, fieldType); !field.empty())
    return assignToStaticField(field, fieldType, target, combined);
  if (segments.size() == 1 && !isImplicitThisMember(lambdaNode_.context, node.token, segments.front()))
    lsbd::raiseTypeError(node.token, "Cannot assign to variable '" + target->token->text + "' in a lambda body");
  // Any other member is read when the lambda is made: combined with that
  // value it would lose the changes made since.
  lsbd::raiseTypeError(node.token, "Unsupported lambda operator: " + op);
}

std::string LambdaSpecBuilder::buildAssignSpec(const std::shared_ptr<ExpressionNode> &target,
                                               const std::shared_ptr<ExpressionNode> &value) {
  if (!value) return {};
  // A static field (its class keeps it; the value must be one it can hold),
  // else the object whose member is assigned.
  std::string fieldType;
  std::string receiver = buildStaticTargetSpec(target, fieldType);
  if (receiver.empty()) return assignToReceiver(buildMemberReceiverSpec(target), target, value);
  return assignToStaticField(receiver, fieldType, target, value);
}

std::string LambdaSpecBuilder::assignToStaticField(const std::string &field, const std::string &fieldType,
                                                   const std::shared_ptr<ExpressionNode> &target,
                                                   const std::shared_ptr<ExpressionNode> &value) {
  const std::string valueType = bodyType(value);
  if (!lsbd::isUnknownType(valueType) && simpleTypeName(fieldType) != "Object" &&
      !lambdaNode_.context->isAssignable(fieldType, valueType)) {
    lsbd::raiseTypeError(target->token, splitQualifiedName(target->token->text).back() + " must be a " +
                                            shownTypeName(fieldType) + " (not a " + shownTypeName(valueType) + ")");
  }
  return assignToReceiver(field, target, value);
}

std::string LambdaSpecBuilder::assignToReceiver(const std::string &receiver, const std::shared_ptr<ExpressionNode> &target,
                                                const std::shared_ptr<ExpressionNode> &value) {
  if (receiver.empty()) return {};
  const std::vector<std::string> segments = splitQualifiedName(target->token->text);
  const std::string spec = allocSpecObject();
  setText(spec, lambda_spec::kSpecKind, lambda_spec::kAssign);
  setNode(spec, lambda_spec::kTargetSpec, receiver);
  setText(spec, lambda_spec::kMemberName, segments.back());
  setNode(spec, lambda_spec::kValueSpec, buildNestedSpec(value));
  return spec;
}

} // namespace zolv::compiler
