// Lambda expressions and calls of function values. A lambda is not compiled
// to a function: where it is created, generated code builds a lambda object
// (class "Object") with its parameter count and types, its result type and
// the description tree of its body, which the runtime evaluates when the
// lambda is called. A call of a variable holding a function value goes
// through the reflective invoker.
#include "compiler/base/CompilerException.h"
#include "compiler/base/LambdaSpecNames.h"
#include "compiler/codegen/calls/CallLowering.h"
#include "compiler/codegen/calls/GenericSpecializationSeam.h"
#include "compiler/codegen/expressions/ArgumentPacking.h"
#include "compiler/codegen/expressions/IdentifierResolution.h"
#include "compiler/codegen/expressions/LambdaSpecBuilder.h"
#include "compiler/codegen/expressions/TypeNameQualification.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"
#include "compiler/context/Context.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/sources/ClassLoader.h"

namespace zolv::compiler {

namespace lambda_expression_detail {

[[noreturn]] void raiseSyntaxError(const TokenPtr &token, const std::string &message) {
  throw CompilerException(token, message, CompilerException::SyntaxErrorKind);
}

// A declared type text as the class loader instantiates it, else as written.
std::string instantiatedOrWritten(const std::string &text, const std::shared_ptr<Context> &context,
                                  const TokenPtr &token) {
  const std::string instantiated = ClassLoader::instantiateTypeName(text, context, token);
  return instantiated.empty() ? text : instantiated;
}

} // namespace lambda_expression_detail

namespace led2 = lambda_expression_detail;

ILValue lowerLambdaExpression(CallableExpressionNode &node) {
  namespace ls = zolv::lambda_spec;
  const TokenPtr &token = node.token;
  // The parameters' names.
  if (node.children.empty()) led2::raiseSyntaxError(token, "lambda body is required");
  std::vector<std::string> names;
  for (std::size_t i = 0; i + 1 < node.children.size(); ++i) {
    const auto *entry = dynamic_cast<const ExpressionNode *>(node.children[i].get());
    if (entry == nullptr || !entry->token || entry->token->type != TokenTypes::STRING) {
      led2::raiseSyntaxError(token, "Invalid lambda parameter metadata");
    }
    std::string name = entry->token->text;
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
    names.push_back(std::move(name));
  }
  const auto body = std::dynamic_pointer_cast<ExpressionNode>(node.children.back());
  if (!body) led2::raiseSyntaxError(token, "lambda body is required");
  // Their types: declared ones first, inferred ones where none is declared.
  const auto *signature = dynamic_cast<const LambdaExpressionToken *>(token.get());
  std::vector<std::string> types(names.size());
  auto scope = std::make_shared<Context>(node.context);
  if (signature != nullptr) {
    for (std::size_t i = 0; i < signature->parameterTypes.size() && i < names.size(); ++i) {
      if (signature->parameterTypes[i].empty()) continue;
      types[i] = led2::instantiatedOrWritten(signature->parameterTypes[i], node.context, token);
      scope->declareParameter(names[i], types[i]);
    }
    for (std::size_t i = 0; i < signature->resolvedParameterTypes.size() && i < names.size(); ++i) {
      if (!types[i].empty() || signature->resolvedParameterTypes[i].empty()) continue;
      types[i] = signature->resolvedParameterTypes[i];
      scope->declareParameter(names[i], types[i]);
    }
  }
  checkLambdaDottedNames(body, scope, names, types);
  // The body's description tree.
  std::map<std::string, std::string> typeTable;
  for (std::size_t i = 0; i < names.size(); ++i) typeTable.emplace(names[i], types[i]);
  LambdaSpecBuilder builder(node, names, scope, typeTable);
  builder.specializeGenericFunctionsWith([](const CallableExpressionNode &call,
                                            const std::map<std::string, std::string> &parameterTypes,
                                            FunctionOverload &overload) {
    GenericFunctionSpec spec;
    if (!specializeLambdaGenericFunctionCall(call.context, call.token->text, call.children, call.token,
                                             parameterTypes, spec)) {
      return false;
    }
    overload = specializedFunctionOverload(spec);
    return true;
  });
  const std::string spec = builder.buildLambdaSpec(body, true);
  // The lambda object.
  ILGenContext &generation = currentILGenContext();
  const ILValue className = generation.stringConstant("Object");
  const std::string object = generation.newTemporary();
  emitAllocObject(generation, object, className);
  // Its fields, each value's constant made before the field name's.
  const auto setText = [&](const std::string &field, const std::string &text) {
    const ILValue value = generation.stringConstant(text);
    const ILValue key = generation.stringConstant(field);
    generation.emit("call void @Zolv_setField_ptr(i8* " + object + ", i8* " + key.value + ", i8* " + value.value + ")");
  };
  setText(ls::kCallbackKind, ls::kLambdaExpr);
  const ILValue countKey = generation.stringConstant(ls::kParamCount);
  generation.emit("call void @Zolv_setField_i64(i8* " + object + ", i8* " + countKey.value + ", i64 " +
                  std::to_string(names.size()) + ")");
  if (signature != nullptr) {
    for (std::size_t i = 0; i < types.size(); ++i)
      if (!types[i].empty()) setText(ls::kParamTypePrefix + std::to_string(i), types[i]);
    if (!signature->returnType.empty()) {
      setText(ls::kReturnType, led2::instantiatedOrWritten(signature->returnType, node.context, token));
    } else if (!signature->resolvedReturnType.empty()) {
      // (a class the body names as written, as a cast's target, under its
      // registered name, as a declared one)
      setText(ls::kReturnType, led2::instantiatedOrWritten(signature->resolvedReturnType, node.context, token));
    } else if (const std::string bodyType = lambdaBodyExpressionType(body, typeTable);
               !bodyType.empty() && bodyType != "Void") {
      // A lambda lowered before anything typed it (an argument of a list's
      // add) has its body's type as its result, as its typing would give,
      // so that a run-time test against a function type sees it.
      setText(ls::kReturnType, bodyType);
    }
  }
  const ILValue specKey = generation.stringConstant(ls::kExprSpec);
  generation.emit("call void @Zolv_setField_ptr(i8* " + object + ", i8* " + specKey.value + ", i8* " + spec + ")");
  if (!node.functionalMethodName.empty()) setText(ls::kFunctionalMethod, node.functionalMethodName);
  return makeILValue("i8*", object);
}

bool lowerFunctionValueCall(CallSite &site, ILValue &result) {
  CallableExpressionNode &node = site.node;
  const std::shared_ptr<Context> &scope = node.context;
  // A plain name written as a call.
  if (!scope || site.calleeName.find('.') != std::string::npos || site.isTypeForm || !node.token ||
      !node.token->isCall) {
    return false;
  }
  // Arguments against the signature the variable holds; the result type
  // of this call (a lambda with parameters of no type is typed with this
  // call's arguments).
  std::string callResult;
  const bool fits = lambdaFitsFunctionType(scope, node.token, site.calleeName, node.children, &callResult);
  // The variable's value.
  std::string type;
  ILValue value = makeILValue("void", "");
  if (!resolveIdentifierValue(scope, node.token, site.calleeName, type, value)) return false;
  // Invocable values and untyped objects are invoked.
  // (a function type text stands for an Invocable; a generic one resolves
  // to an instance, "Invocable<Int>")
  std::string resolved = isFunctionTypeName(type) ? std::string("zolv.reflection.Invocable")
                                                  : ClassLoader::resolveTypeName(type, scope, node.token);
  resolved = resolved.substr(0, resolved.find('<'));
  if (resolved != "zolv.reflection.Invocable" && resolved != "Object" && resolved != "zolv.Object" &&
      resolved != "zolv.reflection.EvalFunctionWrapper") {
    return false;
  }
  // A function value of one parameter takes one array argument as that
  // parameter, never as its argument list.
  FunctionTypeParts held;
  const bool singleParameter =
      scope->variableFunctionSignature(site.calleeName, held) && held.parameterTypes.size() == 1;
  // A variable written without a type (g = safeDiv holds an Object) has no
  // result type of its own: the signature it was given types the call, and
  // its result is read as that type, checked, since the variable may hold
  // another function when the call runs.
  if (fits && !callResult.empty() && invocableResultType(scope, node.token, type).empty()) {
    if (scope->variableHoldsMixedFunctions(site.calleeName)) {
      throw CompilerException(node.token,
                              site.calleeName + " is given functions of different types: declare its function type "
                                                "to call it",
                              CompilerException::TypeErrorKind);
    }
    const ILValue raw =
        emitInvocableInvoke(scope, node.token, value, node.children, type, "invoke", "", singleParameter);
    const std::string wanted = led2::instantiatedOrWritten(callResult, scope, node.token);
    result = emitCheckedObjectRead(currentILGenContext(), node.token, raw, wanted, scope);
    return true;
  }
  const std::string siteResult = functionValueSiteResult(scope, node.token, type, fits, callResult);
  result = emitInvocableInvoke(scope, node.token, value, node.children, type, "invoke", siteResult, singleParameter);
  return true;
}

// A result type other than the variable's: the call takes it as that,
// checked where the lambda returns it.
std::string functionValueSiteResult(const std::shared_ptr<Context> &scope, const TokenPtr &token,
                                    const std::string &type, bool fits, const std::string &callResult) {
  if (!fits || callResult.empty()) return {};
  const std::string held = invocableResultType(scope, token, type);
  const std::string wanted = led2::instantiatedOrWritten(callResult, scope, token);
  return !held.empty() && wanted != held ? wanted : std::string();
}

std::string variableInvokeSiteResult(const CallSite &site, const std::string &receiverType) {
  const std::string &callee = site.calleeName;
  const std::size_t dot = callee.find('.');
  if (receiverType.empty() || simpleTypeName(receiverType) == "Object") return {};
  if (dot == std::string::npos || callee.find('.', dot + 1) != std::string::npos) return {};
  const std::string name = callee.substr(0, dot);
  std::string callResult;
  const bool fits = lambdaFitsFunctionType(site.node.context, site.node.token, name, site.node.children, &callResult);
  return functionValueSiteResult(site.node.context, site.node.token, receiverType, fits, callResult);
}

} // namespace zolv::compiler
