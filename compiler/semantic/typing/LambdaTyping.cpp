/*
 * Types lambdas and other values of function type. A lambda is a callable node carrying a marked
 * token, its children being one entry per parameter followed by the body, and the code here relies
 * on that layout. One path reads a signature off a lambda, variable or function name; another
 * adapts a lambda to an interface by scanning the method table and records the chosen method on
 * the node. Calls through a function value share one argument check, which throws on a mismatch,
 * while a false result means that the callee or target is not of the kind asked about.
 */
#include "compiler/semantic/typing/LambdaTyping.h"

#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/context/Context.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/semantic/typing/ExpressionTyping.h"
#include "compiler/semantic/typing/NumericTypes.h"
#include "compiler/semantic/typing/TypeNameCanonicalisation.h"
#include "compiler/semantic/typing/TypingMessages.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/base/CompilerException.h"
#include "compiler/syntax/TypeNameText.h"

#include <algorithm>
#include <stdexcept>

namespace zolv::compiler {

namespace lambda_detail {

// Token text that a lambda node carries; lambdaTokenOf compares against it exactly.
constexpr std::string_view kLambdaMarker = "__zolv_lambda_expr__";

// Three things must hold: a callable node, a token of the lambda class and the marker as its text.
// The pointer returned is borrowed from the node's token, so it must not be kept longer than that
// token lives.
const LambdaExpressionToken *lambdaTokenOf(const AbstractNode &node) {
  if (dynamic_cast<const CallableExpressionNode *>(&node) == nullptr) return nullptr;
  const auto *token = dynamic_cast<const LambdaExpressionToken *>(node.token.get());
  return token != nullptr && token->text == kLambdaMarker ? token : nullptr;
}

// A call of a variable given a lambda with parameters of no type: its body
// typed with each such parameter taking the type of its argument (the
// declared ones keep theirs). Empty when the variable holds no such lambda,
// when an argument is named or of no known type, or when the body's type is
// not known that way.
std::string untypedLambdaCallType(const std::shared_ptr<Context> &context, const std::string &name,
                                  const std::vector<std::shared_ptr<AbstractNode>> &arguments) {
  const std::shared_ptr<ExpressionNode> lambda = context->variableUntypedLambda(name);
  const auto *token = lambda ? dynamic_cast<const LambdaExpressionToken *>(lambda->token.get()) : nullptr;
  // The last child is the body, so a call f(1, 2) needs a lambda with three children. The
  // emptiness test comes first because size() - 1 on an empty list would wrap to a huge number.
  if (token == nullptr || lambda->children.empty() || lambda->children.size() - 1 != arguments.size()) return {};
  std::map<std::string, std::string> parameters;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const auto &entry = lambda->children[i];
    if (!entry || !entry->token || entry->token->type != TokenTypes::STRING) return {};
    std::string parameter = entry->token->text;
    // Parameter names are stored as string tokens, so "x" with its quotes becomes x, the form the
    // body's identifiers have. The size test keeps a lone quote from counting as both ends.
    if (parameter.size() >= 2 && parameter.front() == '"' && parameter.back() == '"') {
      parameter = parameter.substr(1, parameter.size() - 2);
    }
    // The list of declared types may be shorter than the parameter list; a position past its end
    // counts as written without a type.
    std::string type = i < token->parameterTypes.size() ? token->parameterTypes[i] : std::string();
    if (!type.empty()) {
      // A declared type is looked up from the lambda's own context and token, not from those of
      // the call.
      type = checkedDeclaredType(lambda->context, lambda->token, type);
    } else {
      const auto argument = std::dynamic_pointer_cast<ExpressionNode>(arguments[i]);
      // Arguments are paired with parameters by position, so a named one, whose node has = or : as
      // its token, ends the attempt.
      if (!argument || (argument->token && (argument->token->text == "=" || argument->token->text == ":"))) return {};
      type = inferExpressionType(argument);
    }
    // The body is typed only with a complete table; a single parameter of unknown or Void type
    // gives up on the whole call.
    if (type.empty() || type == "Void") return {};
    parameters[parameter] = type;
  }
  const auto body = std::dynamic_pointer_cast<ExpressionNode>(lambda->children.back());
  const std::string type = body ? lambdaBodyExpressionTypeImpl(body, parameters) : std::string();
  // Void is reported as empty too, which makes lambdaFitsFunctionTypeImpl keep the result type of
  // the variable's signature.
  return type == "Void" ? std::string() : type;
}

// For example a.b.Check gives Check, and a name without a dot comes back whole.
std::string simpleNameAfterDot(const std::string &name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(dot + 1);
}

// The list of an interface and its super-interfaces, each as written and as
// resolved, each once.
class InterfaceCandidates {
public:
  // Context and token are held by reference, so both must outlive this object;
  // lambdaExpressionType uses it as a local for that long.
  InterfaceCandidates(const std::shared_ptr<Context> &context, const TokenPtr &token) : context_(context), token_(token) {}

  // Keeps both spellings, so that super-interfaces are looked up under either one. An empty
  // resolved name is dropped by push.
  void add(const std::string &name) {
    push(name);
    push(ClassLoader::resolveTypeName(name, context_, token_));
  }

  // Fills the lists for one target and has to run once, before matchesOwner: a second run would
  // append to resolved_ again and break its pairing with names_.
  void collectFrom(const std::string &target) {
    add(target);
    // The list grows while it is walked, which makes it a work queue: size() is read again each
    // round, and an index stays valid when the vector reallocates, unlike an iterator. Since push
    // refuses duplicates, interfaces that refer to each other in a circle still come to an end.
    for (std::size_t i = 0; i < names_.size(); ++i) {
      for (const std::string &superInterface : context_->interfacesOf(names_[i])) add(superInterface);
    }
    // Resolved names are added after names_ is complete, so that index i means the same interface
    // in both vectors.
    for (const std::string &name : names_) resolved_.push_back(ClassLoader::resolveTypeName(name, context_, token_));
  }

  // ownerMatchesCandidate: the owner is one of the candidates, by resolved
  // name or by simple name; an instance by its own name.
  bool matchesOwner(const std::string &owner) const {
    // An instance of a generic interface is only itself: Check<Int> and
    // Check<String> resolve to one generic class but declare other methods.
    if (owner.find("__T_") != std::string::npos) {
      return std::find(names_.begin(), names_.end(), owner) != names_.end();
    }
    const std::string resolvedOwner = ClassLoader::resolveTypeName(owner, context_, token_);
    // When the owner does not resolve, its written name supplies the simple name instead.
    const std::string ownerSimple = simpleNameAfterDot(resolvedOwner.empty() ? owner : resolvedOwner);
    for (std::size_t i = 0; i < names_.size(); ++i) {
      if (!resolvedOwner.empty() && resolved_[i] == resolvedOwner) return true;
      // Packages are ignored in this comparison: an owner resolved to app.Check matches a
      // candidate resolved to lib.Check.
      if (simpleNameAfterDot(resolved_[i].empty() ? names_[i] : resolved_[i]) == ownerSimple) return true;
    }
    return false;
  }

private:
  void push(const std::string &name) {
    if (!name.empty() && std::find(names_.begin(), names_.end(), name) == names_.end()) names_.push_back(name);
  }

  const std::shared_ptr<Context> &context_;
  const TokenPtr &token_;
  // Names in the order found, the target first, without empties or duplicates.
  std::vector<std::string> names_;
  std::vector<std::string> resolved_;  // per name: its resolved name (may be empty)
};

// An abstract public instance method a lambda of n parameters can implement.
bool implementableWithArity(const MethodOverload &overload, std::size_t n) {
  if (overload.isStatic || !overload.isAbstract || overload.visibility != VisibilityPublic) return false;
  // An index of -1 stands for no such parameter and can never equal a position in the loop.
  const auto positional = overload.positionalVariadic ? overload.positionalVariadicIndex : -1;
  const auto named = overload.namedVariadic ? overload.namedVariadicIndex : -1;
  // Ends up one past the last parameter that must be supplied. For (a, b = 1, c) it is 3, because
  // b cannot be left out while c is given by position.
  std::size_t required = 0;
  for (std::size_t i = 0; i < overload.parameterTypes.size(); ++i) {
    const auto index = static_cast<std::int32_t>(i);
    const bool hasDefault = i < overload.defaultValues.size() && !overload.defaultValues[i].empty();
    if (index != positional && index != named && !hasDefault) required = i + 1;
  }
  // A named variadic parameter takes up a place that a lambda's parameters cannot fill. With two
  // parameter types, the second being the named variadic, n = 1 passes (1 + 1 <= 2) and n = 2
  // fails (2 + 1 > 2). A positional variadic removes the upper limit.
  const std::size_t namedRest = overload.namedVariadic && overload.namedVariadicIndex >= 0 ? 1 : 0;
  return n >= required && (overload.positionalVariadic || n + namedRest <= overload.parameterTypes.size());
}

// Builds text such as test(Int,String):Boolean. lambdaExpressionType compares these texts to tell
// one method repeated along an interface hierarchy from two different methods.
std::string methodSignatureText(const std::string &method, const MethodOverload &overload) {
  std::string text = method + "(";
  for (std::size_t i = 0; i < overload.parameterTypes.size(); ++i) text += (i ? "," : "") + overload.parameterTypes[i];
  return text + "):" + overload.returnType;
}

// Whether a name the node (or anything below it) reads is a parameter of
// the table written without a type.
bool readsUntypedParameter(const std::shared_ptr<AbstractNode> &node,
                           const std::map<std::string, std::string> &parameterTypes) {
  if (!node) return false;
  if (node->token && node->token->type == TokenTypes::IDENTIFIER) {
    // Only the part before the first dot is looked up, so p.size counts as a read of p.
    const auto parameter = parameterTypes.find(node->token->text.substr(0, node->token->text.find('.')));
    if (parameter != parameterTypes.end() && parameter->second.empty()) return true;
  }
  return std::any_of(node->children.begin(), node->children.end(),
                     [&](const std::shared_ptr<AbstractNode> &child) { return readsUntypedParameter(child, parameterTypes); });
}

}  // namespace lambda_detail

bool isLambdaNode(const std::shared_ptr<AbstractNode> &node) {
  return node && lambda_detail::lambdaTokenOf(*node) != nullptr;
}

bool SemanticExpressionTyping::lambdaParameterTypes(const std::shared_ptr<ExpressionNode> &node, FunctionTypeParts &out) {
  // A node with a Context.
  if (!node || !node->context) return false;
  const std::shared_ptr<Context> &context = node->context;
  // A lambda: its own function type, else its declared texts.
  if (const LambdaExpressionToken *lambda = lambda_detail::lambdaTokenOf(*node)) {
    // The inferred type is kept even when it is not a function type, since the result type may
    // still be taken from its first type argument below.
    const std::string own = inferExpressionType(node);
    if (parseFunctionType(own, out)) return true;
    FunctionTypeParts parts;
    for (const std::string &declared : lambda->parameterTypes) {
      parts.parameterTypes.push_back(checkedDeclaredType(context, node->token, declared));
    }
    parts.returnType = checkedDeclaredType(context, node->token, lambda->returnType);
    // The result type is the declared one, else the leading type argument of the inferred type,
    // else Object, so a lambda's result type is never left empty here.
    if (parts.returnType.empty()) parts.returnType = leadingTypeArgument(own);
    if (parts.returnType.empty()) parts.returnType = "Object";
    out = std::move(parts);
    return true;
  }
  // A plain name: a variable holding a function value, or a function
  // with a single plain overload.
  const TokenPtr &token = node->token;
  if (dynamic_cast<const ValueExpressionNode *>(node.get()) == nullptr || !token ||
      token->type != TokenTypes::IDENTIFIER || token->text.find('.') != std::string::npos) {
    return false;
  }
  // A variable is tried before a function, so it hides a function of the same name.
  if (context->variableFunctionSignature(token->text, out)) return true;
  const std::vector<FunctionOverload> overloads = context->functionOverloads(token->text);
  // Several overloads would leave no single signature to report.
  if (overloads.size() != 1) return false;
  const FunctionOverload &only = overloads.front();
  const bool hasDefault = std::any_of(only.defaultValues.begin(), only.defaultValues.end(),
                                      [](const TokenRun &run) { return !run.empty(); });
  // A function type has a fixed parameter list. A function f(a, b = 1) can be called with one
  // argument or two, so it has no such type.
  if (only.positionalVariadic || only.namedVariadic || hasDefault) return false;
  out.parameterTypes = only.parameterTypes;
  out.returnType = only.returnType;
  // The output is already filled here even if the result type is empty and false is returned, so
  // callers should read it only after true.
  return !only.returnType.empty();
}

bool lambdaExpressionType(const std::shared_ptr<ExpressionNode> &node, const std::string &expected,
                          const std::shared_ptr<Context> &context, const TokenPtr &token, std::string &out) {
  // A lambda with at least one operand.
  if (!node || !context || lambda_detail::lambdaTokenOf(*node) == nullptr || node->children.empty()) return false;
  try {
    // The expected type, instantiated, must be a known interface.
    std::string target = expected;
    // An empty instance name means there was nothing to instantiate, and the expected name is used
    // as written.
    std::string instance = ClassLoader::instantiateTypeName(expected, context, token);
    if (!instance.empty()) target = std::move(instance);
    // Loading comes before the interface test, which asks the context about the target.
    if (!(ClassLoader::ensureClassLoaded(target, context, token) || context->isKnownType(target)) ||
        !context->isInterface(target)) {
      return false;
    }
    // The lambda's arity and the interface with its super-interfaces.
    const std::size_t arity = node->children.size() - 1;
    lambda_detail::InterfaceCandidates candidates(context, token);
    candidates.collectFrom(target);
    const bool targetIsInstance = target.find("__T_") != std::string::npos;
    // The abstract methods of those interfaces, in key order.
    std::string methodName;
    std::string signature;
    // Remembers the verdict on the previous owner, so that neighbouring methods of one owner do
    // not repeat the name resolution in matchesOwner.
    std::string lastOwner;
    bool lastOwnerMatches = false;
    for (const auto &[key, overloads] : context->methodTable()) {
      const std::size_t dot = key.rfind('.');
      if (dot == std::string::npos) continue;
      const std::string owner = key.substr(0, dot);
      if (owner != lastOwner) {
        lastOwner = owner;
        lastOwnerMatches = candidates.matchesOwner(owner);
      }
      if (!lastOwnerMatches) continue;
      // For an instance, plain owners are left out: test(T) of the generic interface beside
      // test(Int) of its instance would read as two different methods.
      if (targetIsInstance && owner.find("__T_") == std::string::npos) continue;
      const std::string method = key.substr(dot + 1);
      for (const MethodOverload &overload : overloads) {
        if (!lambda_detail::implementableWithArity(overload, arity)) continue;
        std::string text = lambda_detail::methodSignatureText(method, overload);
        // The same signature may turn up again in a super-interface and counts once. A different
        // one makes the choice ambiguous, and the lambda does not fit.
        if (!signature.empty() && text != signature) return false;
        methodName = method;
        signature = std::move(text);
      }
    }
    // Exactly one implementable method.
    if (methodName.empty()) return false;
    // The cast is sound because lambdaTokenOf has already proved the node's class. Node and output
    // are written only after the whole scan succeeds, so a failed attempt records nothing.
    std::static_pointer_cast<CallableExpressionNode>(node)->functionalMethodName = methodName;
    out = target;
    return true;
  } catch (const CompilerException &) {
    // A type that fails to load or instantiate counts as not fitting, so a caller can try a lambda
    // against a type without handling the error.
    return false;
  } catch (const std::runtime_error &) {
    return false;
  }
}

void checkArgumentsAgainstFunctionType(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                       const std::string &label, const std::vector<std::string> &parameterTypes,
                                       const std::vector<std::shared_ptr<AbstractNode>> &arguments,
                                       const std::map<std::string, std::string> *bodyParameterTypes) {
  // The argument count.
  if (arguments.size() != parameterTypes.size()) {
    throw CompilerException(token,
                            label + TypingMessages::expectsArguments + std::to_string(parameterTypes.size()) +
                                TypingMessages::argumentsGot + std::to_string(arguments.size()),
                            CompilerException::TypeErrorKind);
  }
  // Each typed argument against its parameter.
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string &parameter = parameterTypes[i];
    // Such a parameter accepts anything, so the argument is not even inferred.
    if (parameter.empty() || plainTypeName(parameter) == "Object") continue;
    auto argument = std::dynamic_pointer_cast<ExpressionNode>(arguments[i]);
    if (!argument) continue;
    std::string type = inferExpressionType(argument);
    if (type.empty()) continue;
    // In a lambda body, the type the body's own typing gives it ([p][0] of a
    // Double parameter p is a Double, not the Object of an element of no
    // known type).
    if (bodyParameterTypes != nullptr && !lambda_detail::readsUntypedParameter(arguments[i], *bodyParameterTypes)) {
      std::string own = lambdaBodyExpressionTypeImpl(argument, *bodyParameterTypes);
      if (!own.empty()) type = std::move(own);
    }
    // The parameter type is offered as the expected type last, starting from the best type found
    // so far, and the outcome is what must be assignable.
    type = inferExpressionTypeWithExpected(argument, parameter, type);
    if (!context->isAssignable(parameter, type)) {
      throw CompilerException(token,
                              TypingMessages::argumentPrefix + std::to_string(i + 1) + TypingMessages::argumentOf +
                                  label + TypingMessages::mustBeA + parameter + TypingMessages::notA + type + ")",
                              CompilerException::TypeErrorKind);
    }
  }
}

bool callableFitsFunctionType(const std::shared_ptr<Context> &context, const TokenPtr &token,
                              const std::string &calleeType, const std::vector<std::shared_ptr<AbstractNode>> &arguments,
                              std::string *result) {
  FunctionTypeParts parts;
  // False lets the caller go on to another reading of the call; arguments that do not fit a real
  // function type throw instead.
  if (!context || calleeType.empty() || !parseFunctionType(calleeType, parts)) return false;
  checkArgumentsAgainstFunctionType(context, token, TypingMessages::callableExpressionLabel, parts.parameterTypes,
                                    arguments);
  // The result type may be empty, and a null pointer asks for the check alone.
  if (result != nullptr) *result = parts.returnType;
  return true;
}

std::string SemanticExpressionTyping::lambdaBodyExpressionType(const std::shared_ptr<ExpressionNode> &body,
                                                              const std::map<std::string, std::string> &parameterTypes) {
  return lambdaBodyExpressionTypeImpl(body, parameterTypes);
}

bool SemanticExpressionTyping::lambdaFitsFunctionType(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                                      const std::string &name,
                                                      const std::vector<std::shared_ptr<AbstractNode>> &arguments,
                                                      std::string *result) {
  return lambdaFitsFunctionTypeImpl(context, token, name, arguments, result);
}

bool lambdaFitsFunctionTypeImpl(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &name,
                            const std::vector<std::shared_ptr<AbstractNode>> &arguments, std::string *result) {
  // Function values are looked up here by plain variable name, so a dotted name is turned down.
  if (!context || name.empty() || name.find('.') != std::string::npos) return false;
  FunctionTypeParts signature;
  if (!context->variableFunctionSignature(name, signature)) return false;
  checkArgumentsAgainstFunctionType(context, token, TypingMessages::lambdaLabelPrefix + name, signature.parameterTypes,
                                    arguments);
  if (result != nullptr) {
    *result = signature.returnType;
    // Typing the body for this call's arguments is more precise than the signature: a lambda that
    // returns its untyped parameter x, called with an Int, gives Int. An empty answer keeps the
    // signature's result.
    if (std::string typed = lambda_detail::untypedLambdaCallType(context, name, arguments); !typed.empty()) {
      *result = std::move(typed);
    }
  }
  return true;
}

}  // namespace zolv::compiler
