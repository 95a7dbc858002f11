#include "compiler/codegen/expressions/LambdaSpecBuilder.h"

#include "compiler/base/CompilerException.h"
#include "compiler/base/LambdaSpecNames.h"
#include "compiler/codegen/expressions/CallArgumentChecks.h"
#include "compiler/codegen/expressions/CallArguments.h"
#include "compiler/codegen/expressions/DispatchClassification.h"
#include "compiler/codegen/expressions/MethodCallSymbols.h"
#include "compiler/codegen/expressions/TypeNameQualification.h"
#include "compiler/codegen/nodes/SymbolNames.h"
#include "compiler/codegen/expressions/IdentifierResolution.h"
#include "compiler/codegen/expressions/MemberAccess.h"
#include "compiler/codegen/expressions/NumericTypeNames.h"
#include "compiler/codegen/expressions/StringLiteralText.h"
#include "compiler/codegen/expressions/ValueBoxing.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/CodegenTypeNames.h"
#include "compiler/codegen/nodes/ConditionalExpressionNode.h"
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"
#include "compiler/codegen/nodes/NodeMessages.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/SingleEvaluationExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/context/Context.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/sources/ClassLoader.h"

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
  // 1.-2.
  if (dynamic_cast<const SingleEvaluationExpressionNode *>(node.get()) != nullptr) return buildSingleEvaluation(node);
  if (dynamic_cast<const ConditionalExpressionNode *>(node.get()) != nullptr) return buildConditional(node);
  // 3. An assignment that forms the whole body.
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
  // 4.-5.
  const std::shared_ptr<ExpressionNode> n = lsbd::unwrapNamedArgument(node);
  if (!n->token) lsbd::raiseTypeError(lambdaToken, "Unsupported lambda expression");
  const Token &token = *n->token;
  // 6. Calls and collection literals.
  if (const auto *call = dynamic_cast<const CallableExpressionNode *>(n.get())) {
    if (lsbd::isListMarker(token.text)) return buildCollectionLiteral(n, false);
    if (token.text == "__zolv_tuple_literal__") return buildCollectionLiteral(n, true);
    if (token.text == "__zolv_slice_expr__") raiseFeatureUnavailable(n->token, "slices in lambdas");
    return buildCallSpec(*call);
  }
  // 7.-8. Identifiers (static members come with member access of classes).
  if (token.type == TokenTypes::IDENTIFIER && !splitQualifiedName(token.text).empty()) return buildIdentifier(n);
  // 9.-10. Literals.
  if (token.type == TokenTypes::STRING && isFormattedStringLiteralToken(n->token)) {
    raiseFeatureUnavailable(n->token, "f-strings in lambdas");
  }
  if (token.type == TokenTypes::INT_VALUE || token.type == TokenTypes::FLOAT_VALUE || token.type == TokenTypes::CHAR ||
      token.type == TokenTypes::CODE_UNIT || token.type == TokenTypes::STRING ||
      (token.type == TokenTypes::KEYWORD && (token.text == "true" || token.text == "false" || token.text == "null"))) {
    return buildConstant(n);
  }
  // 11.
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

std::string LambdaSpecBuilder::buildCollectionLiteral(const std::shared_ptr<ExpressionNode> &node, bool tuple) {
  const ExpressionNode &call = *node;
  std::vector<std::string> items;
  for (std::size_t i = 0; i < call.children.size(); ++i) {
    const auto item = lsbd::childExpression(call, i);
    if (!item) lsbd::raiseTypeError(lambdaNode_.token, "Unsupported lambda expression");
    items.push_back(buildNestedSpec(item));
  }
  std::string type = inferExpressionType(node);
  if (lsbd::isUnknownType(type)) {
    lsbd::raiseTypeError(call.token, tuple ? "Unable to infer tuple literal type in lambda"
                                           : "Unable to infer list literal type in lambda");
  }
  const std::string instantiated = ClassLoader::instantiateTypeName(type, lambdaNode_.context, call.token);
  if (!instantiated.empty()) type = instantiated;
  ClassLoader::ensureClassLoaded(type, lambdaNode_.context, call.token);
  const std::string spec = allocSpecObject();
  setText(spec, lambda_spec::kSpecKind, tuple ? lambda_spec::kTuple : lambda_spec::kList);
  setText(spec, tuple ? lambda_spec::kTupleType : lambda_spec::kListType, type);
  setNode(spec, tuple ? lambda_spec::kArgSpecs : lambda_spec::kItemSpecs, emitSpecList(items));
  return spec;
}

// ---- Calls -----------------------------------------------------------------------------------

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
  // Path 1: a class, constructed through its constructor record.
  if (scope) {
    if (std::string type = qualifyTypeName(scope, call.token, callee); !type.empty()) {
      return buildConstructorSpec(call, std::move(type), arguments, argumentSpecs);
    }
  }
  // Path 2: a static method of a class.
  if (scope && segments.size() >= 2) {
    if (std::string spec = buildStaticMethodSpec(call, segments, arguments, argumentSpecs); !spec.empty()) return spec;
  }
  // Path 3: a method of a parameter, of this or of a variable.
  if (segments.size() >= 2) {
    const std::vector<std::string> receiver(segments.begin(), segments.end() - 1);
    const std::string &head = receiver.front();
    std::string target;
    if (const std::int64_t position = parameterPosition(head); position >= 0) {
      target = buildParamSpec(static_cast<std::size_t>(position), lsbd::joinSegments(receiver, 1, receiver.size()));
    } else if (scope && (head == "this" || scope->isVariableDeclared(head))) {
      target = readAtCreation(receiver, call.token, "");
    }
    if (!target.empty()) {
      const std::string spec = allocSpecObject();
      setText(spec, lambda_spec::kSpecKind, lambda_spec::kMethodCall);
      setNode(spec, lambda_spec::kTargetSpec, target);
      setText(spec, lambda_spec::kMethodName, segments.back());
      setNode(spec, lambda_spec::kArgSpecs, emitSpecList(argumentSpecs));
      return spec;
    }
  }
  // Path 4: a function of the program.
  if (scope && scope->isFunction(callee)) {
    std::vector<std::string> types;
    for (const CallArgument &argument : arguments) types.push_back(argument.value ? bodyType(argument.value) : "");
    FunctionOverload overload;
    if (!scope->resolveFunction(callee, argumentNamesOf(arguments), types, overload)) {
      lsbd::raiseTypeError(call.token, "No matching function overload for " + callee);
    }
    // Arguments one to one in source order; packs and defaults are built
    // with the argument packer of calls that reorder them.
    bool oneToOne = !overload.positionalVariadic && !overload.namedVariadic &&
                    overload.parameterTypes.size() == arguments.size();
    for (const CallArgument &argument : arguments) oneToOne = oneToOne && argument.name.empty();
    if (!oneToOne) raiseFeatureUnavailable(call.token, "default, named and packed arguments of calls in lambdas");
    std::string symbol = overload.emittedSymbol.empty() ? callee : overload.emittedSymbol;
    if (overload.overloadIndex > 1) symbol += "__dup" + std::to_string(overload.overloadIndex);
    const std::string spec = allocSpecObject();
    setText(spec, lambda_spec::kSpecKind, lambda_spec::kFunctionCall);
    setText(spec, lambda_spec::kFunctionName, symbol);
    setText(spec, lambda_spec::kReturnType, overload.returnType.empty() ? "Void" : overload.returnType);
    setInteger(spec, lambda_spec::kParamCount, static_cast<std::int64_t>(overload.parameterTypes.size()));
    for (std::size_t i = 0; i < overload.parameterTypes.size(); ++i) {
      const std::string field = lambda_spec::kParamTypePrefix + std::to_string(i);
      setText(spec, field.c_str(), overload.parameterTypes[i]);
    }
    setNode(spec, lambda_spec::kArgSpecs, emitSpecList(argumentSpecs));
    return spec;
  }
  // Path 5: a name the runtime resolves.
  const std::string spec = allocSpecObject();
  setText(spec, lambda_spec::kSpecKind, lambda_spec::kCall);
  setText(spec, lambda_spec::kCallableName, callee);
  setNode(spec, lambda_spec::kArgSpecs, emitSpecList(argumentSpecs));
  return spec;
}

namespace lambda_spec_builder_detail {

// Arguments passed one to one, in source order, to the parameters.
template <typename Overload>
bool passedOneToOne(const Overload &overload, const std::vector<CallArgument> &arguments) {
  bool oneToOne = !overload.positionalVariadic && !overload.namedVariadic &&
                  overload.parameterTypes.size() == arguments.size();
  for (const CallArgument &argument : arguments) oneToOne = oneToOne && argument.name.empty();
  return oneToOne;
}

std::string afterFirstDollar(const std::string &name) {
  const std::size_t dollar = name.find('$');
  return dollar == std::string::npos ? name : name.substr(dollar + 1);
}

} // namespace lambda_spec_builder_detail

std::string LambdaSpecBuilder::buildConstructorSpec(const CallableExpressionNode &call, std::string typeName,
                                                    const std::vector<CallArgument> &arguments,
                                                    const std::vector<std::string> &argumentSpecs) {
  const std::shared_ptr<Context> &scope = lambdaNode_.context;
  const TokenPtr &token = call.token;
  // 1.-2. Generic arguments inferred from the call, else a generic class's
  //       default instance.
  std::vector<std::string> argumentTypes;
  for (const CallArgument &argument : arguments) argumentTypes.push_back(callArgumentTypeName(argument.value));
  if (std::string inferred = ClassLoader::instantiateGenericType(typeName, argumentTypes, scope, token);
      !inferred.empty()) {
    typeName = std::move(inferred);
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
  // 3. Interfaces are not built.
  const std::string resolved = ClassLoader::resolveTypeName(typeName, scope, token);
  const std::string shown = lsbd::afterFirstDollar(resolved.empty() ? typeName : resolved);
  if (scope->isInterface(typeName) || (!resolved.empty() && scope->isInterface(resolved)) || scope->isInterface(shown)) {
    lsbd::raiseTypeError(token, "cannot instantiate interface " + shown + " (is abstract)");
  }
  // 4.-6. The concrete class, known and not abstract.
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
  // 7.-8. The constructor and the arguments in parameter order.
  const std::string simple = simpleTypeName(typeName);
  const bool hasConstructor = scope->hasDeclaredConstructor(typeName);
  ConstructorOverload overload;
  if (hasConstructor) {
    if (!selectConstructorOverloadForArguments(scope, typeName, arguments, overload)) {
      lsbd::raiseTypeError(token, "No matching constructor for " + simple);
    }
    checkNotnullArguments(arguments, overload, simple, token);
    // Defaults, named and packed arguments are reordered by the argument
    // packer, which lambda bodies do not have yet.
    if (!lsbd::passedOneToOne(overload, arguments)) {
      raiseFeatureUnavailable(token, "default, named and packed arguments of calls in lambdas");
    }
  } else if (!arguments.empty()) {
    lsbd::raiseTypeError(token, "class " + simple + " has no constructor (got " + std::to_string(arguments.size()) +
                                    " arguments)");
  }
  // 9.-10. The node.
  emitJitTypeDependencies(scope, token, typeName);
  const std::string spec = allocSpecObject();
  setText(spec, lambda_spec::kSpecKind, lambda_spec::kConstructor);
  setText(spec, lambda_spec::kOwnerType, typeName);
  setText(spec, lambda_spec::kDeclaringClass, typeName);
  setInteger(spec, lambda_spec::kIndex, hasConstructor ? static_cast<std::int64_t>(overload.overloadIndex) - 1 : -1);
  ILGenContext &generation = currentILGenContext();
  const ILValue accessible = generation.stringConstant(lambda_spec::kIsAccessible);
  generation.emit("call void @Zolv_setField_i1(i8* " + spec + ", i8* " + accessible.value + ", i1 1)");
  setNode(spec, lambda_spec::kArgSpecs, emitSpecList(hasConstructor ? argumentSpecs : std::vector<std::string>()));
  return spec;
}

std::string LambdaSpecBuilder::buildStaticMethodSpec(const CallableExpressionNode &call,
                                                     const std::vector<std::string> &segments,
                                                     const std::vector<CallArgument> &arguments,
                                                     const std::vector<std::string> &argumentSpecs) {
  const std::shared_ptr<Context> &scope = lambdaNode_.context;
  const TokenPtr &token = call.token;
  // 1.-2. The owner class, known or loadable.
  const std::string owner = lsbd::joinSegments(segments, 0, segments.size() - 1);
  const std::string &method = segments.back();
  std::string ownerType = qualifyTypeName(scope, token, owner);
  if (ownerType.empty()) ownerType = ClassLoader::instantiateTypeName(owner, scope, token);
  if (ownerType.empty()) return {};
  if (!ClassLoader::ensureClassLoaded(ownerType, scope, token) && !scope->isKnownType(ownerType)) return {};
  // 3.-4. A static overload for the argument types; a native one with packed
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
  if (!resolved || !overload.isStatic ||
      (overload.isNative && (overload.positionalVariadic || overload.namedVariadic))) {
    return {};
  }
  // 5. The arguments in parameter order.
  checkNotnullArguments(arguments, overload, method, token);
  if (!lsbd::passedOneToOne(overload, arguments)) {
    raiseFeatureUnavailable(token, "default, named and packed arguments of calls in lambdas");
  }
  // 6.-7. The owner and the signature.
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
  setText(spec, lambda_spec::kOwnerType, ownerClass);
  setText(spec, lambda_spec::kMethodName, method);
  setText(spec, lambda_spec::kParamSignature, signature);
  // 8. A compiled method is called as a function by its symbol.
  if (!overload.isNative) {
    std::string symbol = resolveMethodCallSymbol(scope, token, ownerType, declaring, method, overload);
    const std::string receiver = resolveReceiverTypeName(scope, token, ownerType, declaring);
    symbol += duplicateSuffix(overloadIndexFor(scope, receiver, method, overload));
    setText(spec, lambda_spec::kSpecKind, lambda_spec::kFunctionCall);
    setText(spec, lambda_spec::kFunctionName, symbol);
    setText(spec, lambda_spec::kReturnType, overload.returnType);
    setInteger(spec, lambda_spec::kParamCount, static_cast<std::int64_t>(overload.parameterTypes.size()));
    for (std::size_t i = 0; i < overload.parameterTypes.size(); ++i) {
      const std::string field = lambda_spec::kParamTypePrefix + std::to_string(i);
      setText(spec, field.c_str(), overload.parameterTypes[i]);
    }
  }
  // 9.
  setNode(spec, lambda_spec::kArgSpecs, emitSpecList(argumentSpecs));
  return spec;
}

// ---- Names, literals, operators --------------------------------------------------------------

std::string LambdaSpecBuilder::readAtCreation(const std::vector<std::string> &segments, const TokenPtr &token,
                                              const std::string &typeName) {
  ILValue value;
  if (segments.size() == 1) {
    value = emitTypedFieldLoad(segments.front(), token);
  } else {
    std::string staticType;
    value = emitMemberAccess(lambdaNode_.context, token, segments, staticType);
  }
  return buildConstSpec(boxed(value, typeName, token));
}

std::string LambdaSpecBuilder::buildIdentifier(const std::shared_ptr<ExpressionNode> &node) {
  const std::vector<std::string> segments = splitQualifiedName(node->token->text);
  const std::string &head = segments.front();
  // 1. Parameters come first: a parameter hides a captured local of its name.
  if (const std::int64_t position = parameterPosition(head); position >= 0) {
    return buildParamSpec(static_cast<std::size_t>(position), lsbd::joinSegments(segments, 1, segments.size()));
  }
  // 2. A local the lambdas of this region share in a cell.
  CapturedVariableInfo capture;
  if (segments.size() == 1 && currentILGenContext().lookupCapturedVariable(head, capture)) {
    return buildLocalRefSpec(head, capture);
  }
  // 3. Anything else visible here is read once, now.
  const std::shared_ptr<Context> &scope = lambdaNode_.context;
  if (head == "this" || (scope && scope->isVariableDeclared(head))) {
    return readAtCreation(segments, node->token, inferExpressionType(node));
  }
  lsbd::raiseTypeError(node->token, "Unknown identifier '" + head + "'");
}

std::string LambdaSpecBuilder::buildConstant(const std::shared_ptr<ExpressionNode> &node) {
  const ILValue value = node->generateILValue();
  return buildConstSpec(boxed(value, inferExpressionType(node), node->token));
}

std::string LambdaSpecBuilder::buildOperator(const std::shared_ptr<ExpressionNode> &node) {
  const std::string &op = node->token->text;
  // 2.
  if (node->children.empty() || node->children.size() > 2) {
    lsbd::raiseTypeError(lambdaNode_.token, "Unsupported lambda operator expression");
  }
  // 3. Increment and decrement of a local of the enclosing function (never
  // of a parameter of the lambda, which hides a local of its name).
  if ((op == "++" || op == "--") && node->children.size() == 1) {
    const auto *operand = dynamic_cast<const ValueExpressionNode *>(node->children[0].get());
    if (operand != nullptr && operand->token && operand->token->type == TokenTypes::IDENTIFIER) {
      const std::string &name = operand->token->text;
      if (splitQualifiedName(name).size() == 1 && parameterPosition(name) < 0 &&
          (currentILGenContext().hasLocal(name) || currentILGenContext().hasCapturedVariable(name))) {
        const CapturedVariableInfo capture = captureMutableLocal(name);
        const std::string spec = allocSpecObject();
        setText(spec, lambda_spec::kSpecKind, lambda_spec::kOp);
        setText(spec, lambda_spec::kOpName, op);
        setNode(spec, lambda_spec::kRightSpec, buildLocalRefSpec(name, capture));
        return spec;
      }
    }
  }
  // 4. Logic takes Boolean operands.
  if (op == "and" || op == "or" || op == "not") {
    for (std::size_t i = 0; i < node->children.size(); ++i) {
      if (simpleTypeName(bodyType(lsbd::childExpression(*node, i))) != "Boolean") {
        lsbd::raiseTypeError(node->token, "Logical operator '" + op + "' requires Boolean operands");
      }
    }
  }
  // 5.
  const std::string spec = allocSpecObject();
  setText(spec, lambda_spec::kSpecKind, lambda_spec::kOp);
  setText(spec, lambda_spec::kOpName, op);
  // (typed with the lambda's parameter types, which the body's own nodes
  // do not know)
  const std::string resultType = bodyType(node);
  if (!lsbd::isUnknownType(resultType)) setText(spec, lambda_spec::kResultType, resultType);
  const auto first = lsbd::childExpression(*node, 0);
  if (!first) lsbd::raiseTypeError(lambdaNode_.token, "Unsupported lambda operator expression");
  if (node->children.size() == 1) {
    setNode(spec, lambda_spec::kRightSpec, buildNestedSpec(first));
    return spec;
  }
  const auto second = lsbd::childExpression(*node, 1);
  if (!second) lsbd::raiseTypeError(lambdaNode_.token, "Unsupported lambda operator expression");
  setNode(spec, lambda_spec::kLeftSpec, buildNestedSpec(first));
  setNode(spec, lambda_spec::kRightSpec, buildNestedSpec(second));
  return spec;
}

// ---- Captures and assignments ----------------------------------------------------------------

CapturedVariableInfo LambdaSpecBuilder::captureMutableLocal(const std::string &name) {
  ILGenContext &generation = currentILGenContext();
  // 1. Captured before in this region: the same cell.
  CapturedVariableInfo capture;
  if (generation.lookupCapturedVariable(name, capture)) return capture;
  // The cell is bound in the block that declares the local, so that the
  // rest of that block reads and writes it. A lambda in an inner block
  // cannot bind it there (the cell would not exist on every path to the
  // block's later code): that is refused rather than losing the updates.
  if (!generation.hasLocalInCurrentScope(name)) {
    lsbd::raiseTypeError(lambdaNode_.token,
                         "A lambda can change the local '" + name + "' only in the block that declares it");
  }
  // 2.-4. A cell holding the local's current value.
  const LocalVariable local = generation.lookupLocal(name);
  const std::string cell = allocSpecObject();
  const ILValue key = generation.stringConstant(lambda_spec::kCellValue);
  const ILValue value = generation.emitLocalLoad(local, generation.isAtomic(name));
  const std::string &type = local.valueType;
  const std::string setter = type == "i64" ? "i64" : type == "double" ? "double" : type == "i1" ? "i1" : "ptr";
  const std::string irType = setter == "ptr" ? "i8*" : setter;
  generation.emit("call void @Zolv_setField_" + setter + "(i8* " + cell + ", i8* " + key.value + ", " + irType + " " +
                  value.value + ")");
  // 5. Bound at the local's own level (the innermost one, checked above).
  capture.valueType = type;
  capture.cellValue = cell;
  generation.bindCapturedVariable(name, capture);
  return capture;
}

std::string LambdaSpecBuilder::buildLocalRefSpec(const std::string &name, const CapturedVariableInfo &capture) {
  const std::string spec = allocSpecObject();
  setText(spec, lambda_spec::kSpecKind, lambda_spec::kLocalRef);
  setText(spec, lambda_spec::kLocalName, name);
  setNode(spec, lambda_spec::kLocalCell, capture.cellValue);
  setText(spec, lambda_spec::kLocalType, capture.valueType);
  return spec;
}

std::string LambdaSpecBuilder::buildAssignSpec(const std::shared_ptr<ExpressionNode> &target,
                                               const std::shared_ptr<ExpressionNode> &value) {
  // 1.
  if (!target || !value || !target->token || target->token->type != TokenTypes::IDENTIFIER) return {};
  const std::vector<std::string> segments = splitQualifiedName(target->token->text);
  if (segments.empty()) return {};
  const std::shared_ptr<Context> &scope = lambdaNode_.context;
  std::string receiver;
  // 2. A field or property of this.
  if (segments.size() == 1) {
    if (!scope || !isImplicitThisMember(scope, target->token, segments.front())) return {};
    receiver = buildConstSpec(boxed(emitTypedFieldLoad("this", target->token), "", target->token));
  } else {
    // 3. A member of a parameter, of this or of a variable.
    const std::vector<std::string> owner(segments.begin(), segments.end() - 1);
    const std::string &head = owner.front();
    if (const std::int64_t position = parameterPosition(head); position >= 0) {
      receiver = buildParamSpec(static_cast<std::size_t>(position), lsbd::joinSegments(owner, 1, owner.size()));
    } else {
      if (!scope) return {};
      if (head != "this" && !scope->isVariableDeclared(head) && !isImplicitThisMember(scope, target->token, head)) {
        return {};
      }
      receiver = readAtCreation(owner, target->token, "");
    }
  }
  // 4.
  const std::string spec = allocSpecObject();
  setText(spec, lambda_spec::kSpecKind, lambda_spec::kAssign);
  setNode(spec, lambda_spec::kTargetSpec, receiver);
  setText(spec, lambda_spec::kMemberName, segments.back());
  setNode(spec, lambda_spec::kValueSpec, buildNestedSpec(value));
  return spec;
}

} // namespace zolv::compiler
