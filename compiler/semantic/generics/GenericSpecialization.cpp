#include "compiler/semantic/generics/GenericSpecialization.h"

#include "compiler/codegen/expressions/TypeNameQualification.h"
#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/codegen/statements/FunctionNode.h"
#include "compiler/context/Context.h"
#include "compiler/context/ShownTypeNames.h"
#include "compiler/semantic/generics/GenericArgumentMatching.h"
#include "compiler/semantic/generics/GenericMessages.h"
#include "compiler/semantic/generics/GenericThreadState.h"
#include "compiler/semantic/generics/ReturnTypeInference.h"
#include "compiler/semantic/generics/SpecializationKeys.h"
#include "compiler/codegen/statements/SyntaxTreeParts.h"
#include "compiler/semantic/generics/TemplateSource.h"
#include "compiler/semantic/generics/TypeArgumentInference.h"
#include "compiler/semantic/typing/ExpressionTyping.h"
#include "compiler/semantic/typing/LambdaTyping.h"
#include "compiler/semantic/typing/TypingDispatch.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/sources/SourceHashing.h"
#include "compiler/sources/SourceManager.h"
#include "compiler/base/CompilerException.h"

#include <cctype>

namespace zolv::compiler {

namespace function_specialization_detail {

[[noreturn]] void raiseTypeError(const TokenPtr &token, const std::string &message) {
  throw CompilerException(token, message, CompilerException::TypeErrorKind);
}

// A unit whose file name is "repl_chunk_" followed by decimal digits only.
bool isInteractiveChunkUnit(const std::string &unit) {
  const std::size_t slash = unit.find_last_of("/\\");
  const std::string_view name = std::string_view(unit).substr(slash == std::string::npos ? 0 : slash + 1);
  constexpr std::string_view prefix = "repl_chunk_";
  if (!name.starts_with(prefix) || name.size() == prefix.size()) return false;
  for (char c : name.substr(prefix.size())) {
    if (std::isdigit(static_cast<unsigned char>(c)) == 0) return false;
  }
  return true;
}

// Declares the specialisation in the calling Context as an ordinary overload.
void declareSpecialization(Context &context, const GenericFunctionSpec &spec) {
  std::vector<char> modes(spec.passingModes.begin(), spec.passingModes.end());
  context.declareFunction(spec.symbolName, spec.parameterTypes, spec.returnType, spec.parameterNames,
                          spec.defaultValues, spec.positionalVariadic, spec.positionalVariadicIndex,
                          spec.notnullFlags, spec.namedVariadic, spec.namedVariadicIndex, modes, nullptr, "");
}

}  // namespace function_specialization_detail

void checkExplicitCallArguments(const std::string &name, const GenericCallArguments &call,
                                const ArgumentBinding &binding, const GenericCallableParameters &function,
                                const std::vector<std::string> &parameterTypes,
                                const std::vector<std::string> &argumentTypes, const std::shared_ptr<Context> &context,
                                const TokenPtr &token, bool everyParameter) {
  for (std::size_t k = 0; k < call.arguments.size() && k < binding.argumentParameters.size(); ++k) {
    const std::int32_t p = binding.argumentParameters[k];
    if (p < 0) continue;
    const auto index = static_cast<std::size_t>(p);
    if (index >= parameterTypes.size() || index >= argumentTypes.size()) continue;
    if (function.positionalVariadic && function.positionalVariadicIndex == p) continue;
    if (function.namedVariadic && function.namedVariadicIndex == p) continue;
    const std::string &parameter = parameterTypes[index];
    const auto &value = call.arguments[k].value;
    if (parameter.empty() || !value) continue;
    // Only parameters held as references of a generic or array type.
    const bool held = parameter.find('<') != std::string::npos || parameter.ends_with("[]") ||
                      parameter.find("__T_") != std::string::npos;
    if (!held && !everyParameter) continue;
    // In a lambda body the argument's type is the one the body gives it.
    std::string argument =
        everyParameter ? argumentTypes[index] : inferExpressionTypeWithExpected(value, parameter, argumentTypes[index]);
    if (argument.empty()) argument = argumentTypes[index];
    if (argument.empty() || argument == "null" || context->isAssignable(parameter, argument)) continue;
    function_specialization_detail::raiseTypeError(token, "argument " + std::to_string(k + 1) + " of " + name +
                                                              " must be " + (held ? "a " : "") +
                                                              shownTypeName(parameter) + " (not a " +
                                                              shownTypeName(argument) + ")");
  }
}

namespace function_specialization_detail {

// Whether the expression reads a lambda parameter declared without a type,
// whose values the call cannot know before the lambda runs.
bool readsUntypedParameter(const AbstractNode &node, const std::map<std::string, std::string> &parameterTypes) {
  if (dynamic_cast<const ValueExpressionNode *>(&node) != nullptr && node.token &&
      node.token->type == TokenTypes::IDENTIFIER) {
    const auto parameter = parameterTypes.find(node.token->text.substr(0, node.token->text.find('.')));
    if (parameter != parameterTypes.end() && parameter->second.empty()) return true;
  }
  for (const auto &child : node.children)
    if (child && readsUntypedParameter(*child, parameterTypes)) return true;
  return false;
}

} // namespace function_specialization_detail

void refuseUnknownTypeArguments(const std::vector<std::string> &explicitTypeArguments,
                                const std::shared_ptr<Context> &context, const TokenPtr &token) {
  for (const std::string &argument : explicitTypeArguments) {
    if (const std::string unknown = firstUnknownTypeName(context, token, argument); !unknown.empty()) {
      throw CompilerException(token, "Unknown type " + unknown, CompilerException::TypeErrorKind,
                              "ClassNotFoundException");
    }
  }
}

bool isFunctionValueArgument(const std::shared_ptr<ExpressionNode> &value) {
  if (isLambdaNode(value)) return true;
  return value && value->token && value->token->type == TokenTypes::IDENTIFIER &&
         dynamic_cast<const ValueExpressionNode *>(value.get()) != nullptr &&
         value->token->text.find('.') == std::string::npos && value->context &&
         value->context->isFunction(value->token->text);
}

GenericCallArguments collectGenericCallArguments(const std::vector<std::shared_ptr<AbstractNode>> &arguments,
                                                 const TokenPtr &token,
                                                 const std::map<std::string, std::string> *lambdaParameterTypes) {
  GenericCallArguments call;
  call.arguments = normalizeNamedArguments(arguments);
  call.names = argumentNamesOf(call.arguments);
  for (const CallArgument &argument : call.arguments) {
    std::string type = callArgumentType(argument.value, token, lambdaParameterTypes);
    // A lambda or a function named as an argument is typed against the
    // parameter it meets, so its own type says too little to tell two calls
    // apart (lambda s: s.upper() and lambda t: t.size are both an Invocable
    // of Object before that): the key names the lambda's place, or the
    // function.
    std::string piece = type;
    if (isFunctionValueArgument(argument.value)) {
      const Token &written = *argument.value->token;
      piece += isLambdaNode(argument.value)
                   ? "@" + (written.sourceName ? *written.sourceName : std::string()) + ":" +
                         std::to_string(written.line) + ":" + std::to_string(written.column)
                   : "@" + written.text;
    }
    call.signaturePieces.push_back(argument.name.empty() ? "#:" + piece : argument.name + "=" + piece);
    call.types.push_back(std::move(type));
  }
  return call;
}

std::string callArgumentType(const std::shared_ptr<AbstractNode> &argument, const TokenPtr &token,
                             const std::map<std::string, std::string> *lambdaParameterTypes) {
  using namespace function_specialization_detail;
  auto expression = std::dynamic_pointer_cast<ExpressionNode>(argument);
  if (!expression) raiseTypeError(token, GenericMessages::invalidFunctionArgument);
  std::string type;
  if (lambdaParameterTypes != nullptr && !isLambdaNode(expression) &&
      !function_specialization_detail::readsUntypedParameter(*expression, *lambdaParameterTypes)) {
    type = lambdaBodyExpressionTypeImpl(unwrapNamedArgument(expression), *lambdaParameterTypes);
  }
  if (type.empty()) type = inferExpressionType(expression);
  if (type.empty() || type == "Void") raiseTypeError(token, GenericMessages::argumentHasUnknownType);
  return type;
}

std::string genericCallerSourceUnit(const std::shared_ptr<Context> &context, const TokenPtr &token) {
  const std::string &generated = genericThreadState().threadGenericOwnerUnit;
  if (!generated.empty()) return generated;
  SourceManager &sources = SourceManager::instance();
  if (context && !context->sourcePath().empty()) {
    std::string unit = sources.canonicalPath(context->sourcePath());
    if (!unit.empty()) return unit;
  }
  if (token && token->sourceName && !token->sourceName->empty()) return sources.canonicalPath(*token->sourceName);
  return {};
}

std::string replSpecializationKey(const FunctionSignature &function, const std::string &name,
                                  const std::vector<std::string> &argumentTypes,
                                  const std::vector<std::string> &explicitTypeArguments) {
  std::string key = function.sourcePath + "|" + name + "|" + joinTypeList(argumentTypes);
  if (!explicitTypeArguments.empty()) key += "|<" + joinTypeList(explicitTypeArguments) + ">";
  return key;
}

void setSourcePathInTree(const std::string &path, const std::shared_ptr<AbstractNode> &node) {
  if (!node || path.empty()) return;
  if (node->context) node->context->setSourcePath(path);
  for (const auto &part : directSyntaxParts(*node)) setSourcePathInTree(path, part);
}

GenericFunctionSpec SemanticGenericSpecialization::specializeGenericFunctionCall(const std::shared_ptr<Context> &context, const std::string &name,
                                                  const std::vector<std::shared_ptr<AbstractNode>> &arguments,
                                                  const TokenPtr &token,
                                                  const std::vector<std::string> &explicitTypeArguments,
                                                  const std::map<std::string, std::string> *lambdaParameterTypes) {
  using namespace function_specialization_detail;
  // The function information.
  const std::string unknown = GenericMessages::unknownGenericFunctionPrefix + name + GenericMessages::quoteSuffix;
  if (!context || !context->hasFunctionInfo(name)) raiseTypeError(token, unknown);
  const FunctionSignature *found = context->findFunctionInfo(name);
  if (!found) raiseTypeError(token, unknown);
  const FunctionSignature function = *found;
  refuseUnknownTypeArguments(explicitTypeArguments, context, token);
  const GenericCallableParameters callable = GenericCallableParameters::of(function);
  // The arguments, bound to the parameters, one type per parameter.
  const GenericCallArguments call = collectGenericCallArguments(arguments, token, lambdaParameterTypes);
  ArgumentBinding binding;
  if (!genericCallArgumentsFit(call.names, callable, binding)) {
    raiseTypeError(token, GenericMessages::functionArityPrefix + name + GenericMessages::functionArityExpects +
                              std::to_string(function.parameterCount) + GenericMessages::functionArityGot +
                              std::to_string(arguments.size()) + GenericMessages::closingParenthesis);
  }
  const std::vector<std::string> argumentTypes = matchGenericCallArguments(call.types, call.names, callable, token);
  // The calling unit; an interactive chunk answers from its cache.
  const std::string unit = genericCallerSourceUnit(context, token);
  const bool interactive = isInteractiveChunkUnit(unit);
  std::string interactiveKey;
  if (interactive) {
    interactiveKey = replSpecializationKey(function, name, argumentTypes, explicitTypeArguments);
    auto &cache = genericThreadState().replFunctionSpecializationCache;
    if (auto cached = cache.find(interactiveKey); cached != cache.end()) {
      declareSpecialization(*context, cached->second);
      const std::string &symbol = cached->second.symbolName;
      const auto &copies = genericThreadState().replFunctionSpecializationCopies;
      if (auto copy = copies.find(symbol);
          copy != copies.end() && !Context::hasGenericFunctionTemplate(context.get(), unit, symbol)) {
        Context::declareGenericFunctionTemplate(context.get(), unit, symbol, copy->second);
      }
      return cached->second;
    }
  }
  // A fresh copy specialised. Its typing is kept apart from the
  // caller's memo; when the caller already knows the symbol, only the copy
  // changed, and the caller's typing answers stay current.
  GenericFunctionSpec spec;
  std::shared_ptr<FunctionNode> copy;
  std::string symbol;
  bool registered = false;
  bool visible = false;
  {
    TemplateCopyTyping copyTyping(context);
    // A fresh copy of the function, belonging to the calling unit, no longer generic.
    copy = loadGenericFunctionTemplate(function.sourcePath, name, function.line, context);
    if (!copy) {
      throw CompilerException(token,
                              GenericMessages::cannotLoadGenericFunctionPrefix + name + GenericMessages::quoteSuffix,
                              CompilerException::GeneralErrorKind);
    }
    // A chunk of the interactive loop owns the copy under its module name;
    // the copy's scopes keep the session's path, under which the session's
    // variables are its module variables.
    if (!unit.empty()) setSourcePathInTree(interactive ? fileLevelScopeOf(context)->sourcePath() : unit, copy);
    copy->isGeneric = false;
    // Its concrete parameter types and type arguments.
    std::vector<std::string> parameterTypes;
    std::vector<std::string> typeArguments;
    if (copy->genericParameters.empty()) {
      copy->setParameterTypes(argumentTypes);
      parameterTypes = argumentTypes;
    } else {
      // A lambda argument without parameter types takes them from its
      // parameter, once the other arguments have bound what they name.
      std::vector<std::string> typedArguments = argumentTypes;
      if (explicitTypeArguments.empty()) {
        std::vector<std::shared_ptr<ExpressionNode>> lambdas(copy->parameters.size());
        for (std::size_t k = 0; k < call.arguments.size() && k < binding.argumentParameters.size(); ++k) {
          const std::int32_t p = binding.argumentParameters[k];
          if (p < 0 || static_cast<std::size_t>(p) >= lambdas.size() || !isFunctionValueArgument(call.arguments[k].value))
            continue;
          if (function.positionalVariadic && function.positionalVariadicIndex == p) continue;
          if (function.namedVariadic && function.namedVariadicIndex == p) continue;
          lambdas[static_cast<std::size_t>(p)] = call.arguments[k].value;
        }
        std::vector<std::string> names;
        for (const GenericTypeParam &parameter : copy->genericParameters) names.push_back(parameter.name);
        std::vector<std::string> declared;
        for (const FunctionParam &parameter : copy->parameters) declared.push_back(parameter.type);
        typeLambdaArgumentsAgainstParameters(names, declared, typedArguments, lambdas, context, token);
      }
      parameterTypes =
          applyTypeArgumentsToFunction(copy, typedArguments, explicitTypeArguments, context, token, &typeArguments);
      // Explicit type arguments: each argument against its specialised
      // parameter, which the call's lowering tests by machine type only (a
      // String[] passes for an Int[], an ArrayList<String> for an
      // ArrayList<Int>).
      if (!explicitTypeArguments.empty()) {
        checkExplicitCallArguments(name, call, binding, GenericCallableParameters::of(function), parameterTypes,
                                   argumentTypes, context, token, lambdaParameterTypes != nullptr);
      }
    }
    // Its return type, inferred from the body when not declared.
    std::string returnType = copy->returnType;
    if (returnType.empty()) returnType = inferGenericReturnType(copy->children, copy->context);
    if (returnType.empty()) returnType = "Void";
    copy->setReturnType(returnType);
    // The key and the symbol, unique per calling unit.
    const std::string key = name + "<gen:" + joinTypeList(typeArguments) + "|args:" + joinTypeList(parameterTypes) +
                            "|ret:" + returnType + ">";
    symbol = "__zolv_f_" + name + "__T_" + stableNameHash(unit + "|" + key);
    // The copy's parameters.
    spec.symbolName = symbol;
    for (const FunctionParam &parameter : copy->parameters) {
      spec.parameterNames.push_back(parameter.name);
      spec.notnullFlags.push_back(parameter.notnull);
      spec.passingModes.push_back(parameter.passingMode);
      spec.defaultValues.push_back(parameter.defaultValueTokens);
    }
    spec.positionalVariadic = function.positionalVariadic;
    spec.positionalVariadicIndex = function.positionalVariadic ? function.positionalVariadicIndex : -1;
    spec.namedVariadic = function.namedVariadic;
    spec.namedVariadicIndex = function.namedVariadic ? function.namedVariadicIndex : -1;
    spec.parameterTypes = parameterTypes;
    spec.returnType = returnType;
    registered = Context::hasGenericFunctionTemplate(context.get(), unit, symbol);
    visible = registered && !context->scopeStringLookup(symbol).empty();
    if (visible) copyTyping.keepCurrentEntries();
  }
  // Registered once per unit and symbol. A later caller whose scopes do
  // not see the first caller's declaration (another function of the unit, or
  // the body of another specialised copy) declares the symbol in its own.
  if (!registered) {
    copy->setSymbolName(symbol);
    copy->text = symbol;
    declareSpecialization(*context, spec);
    Context::declareGenericFunctionTemplate(context.get(), unit, symbol, copy);
  } else if (!visible) {
    declareSpecialization(*context, spec);
  }
  // The signature recorded for the symbol.
  if (const StringList *recorded = context->scopeListLookup(symbol)) spec.parameterTypes = *recorded;
  spec.returnType = context->scopeStringLookup(symbol);
  // Remembered for later interactive chunks.
  if (interactive) {
    GenericThreadState &state = genericThreadState();
    state.replFunctionSpecializationCache[interactiveKey] = spec;
    const GenericFunctionTemplateMap &templates = Context::genericFunctionTemplatesOfFile(context.get(), unit);
    if (auto registeredCopy = templates.find(symbol); registeredCopy != templates.end() && registeredCopy->second)
      state.replFunctionSpecializationCopies[symbol] = registeredCopy->second;
  }
  return spec;
}

std::string SemanticGenericSpecialization::replaceThreadGenericOwner(const std::string &unitPath) {
  return compiler::replaceThreadGenericOwner(unitPath);
}

void SemanticGenericSpecialization::setThreadGenericOwner(const std::string &savedValue) {
  compiler::setThreadGenericOwner(savedValue);
}

}  // namespace zolv::compiler

