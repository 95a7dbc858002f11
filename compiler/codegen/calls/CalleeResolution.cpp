// The callee's full name and its facts: explicit type arguments, the type a
// construction would build, member or type form, and the bare names of
// Application's methods.
#include "compiler/codegen/calls/CallLowering.h"
#include "compiler/codegen/expressions/FunctionReferences.h"

#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/CodegenTypeNames.h"
#include "compiler/codegen/nodes/NodeMessages.h"
#include "compiler/context/Context.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/base/CompilerException.h"

namespace zolv::compiler {

namespace callee_resolution_detail {

// The result is a view into the caller's text, so that text must outlive it; text made only of
// whitespace gives an empty view.
std::string_view trimAllWhitespace(std::string_view text) {
  while (!text.empty() && isCWhitespace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isCWhitespace(text.back())) text.remove_suffix(1);
  return text;
}

// Splits the callee's name from its type arguments: Owner.method<Int> leaves Owner.method in
// calleeName and Int in explicitTypeArguments, while calleeText keeps the whole text. The list
// must not be empty, since its first entry is read unconditionally.
void takeExplicitTypeArguments(CallSite &site, std::string base, std::vector<std::string> arguments) {
  site.calleeName = std::move(base);
  site.explicitTypeArguments = std::move(arguments);
  site.leadingTypeArgument = site.explicitTypeArguments.front();
  const auto &scope = site.node.context;
  if (!scope) return;
  for (const std::string &argument : site.explicitTypeArguments) {
    // Only the loading matters here, so the result is dropped; empty arguments are skipped.
    if (!argument.empty()) (void)ClassLoader::ensureClassLoaded(argument, scope, site.node.token);
  }
}

} // namespace callee_resolution_detail

namespace crd = callee_resolution_detail;

// Turns a bare name into Application.name when no nearer declaration claims it. resolveCalleeName
// runs it first with the name-form check on; the dispatch repeats it without that check for names
// that are not type forms. A name already qualified has a dot, so the repeat leaves it alone.
void qualifyApplicationMember(CallSite &site, bool requireLowerCase) {
  const auto &scope = site.node.context;
  const TokenPtr &token = site.node.token;
  const std::string &name = site.calleeName;
  if (!scope || name.find('.') != std::string::npos) return;
  if (requireLowerCase && !isValueOrPackageSegment(name)) return;
  // A function, a variable, a method of this or of the current class keeps the bare name.
  if (scope->isFunction(name) || scope->isVariableDeclared(name)) return;
  // The type is taken by value because its instantiated name replaces it before the lookup.
  const auto hasMethodOf = [&](std::string type) {
    if (type.empty()) return false;
    type = ClassLoader::instantiateTypeName(type, scope, token);
    return !type.empty() && scope->hasMethod(type, name);
  };
  if (scope->isVariableDeclared("this") && hasMethodOf(scope->variableType("this"))) return;
  if (hasMethodOf(scope->currentClassName())) return;
  (void)ClassLoader::ensureClassLoaded("zolv.Application", scope, token);
  if (scope->hasMethod("Application", name) || scope->hasGenericMethod("Application", name)) {
    site.calleeName = "Application." + name;
  }
}

// Fills the site for the call families that follow and returns false; true means result already
// holds a function reference and the dispatch stops. Type arguments come off before the
// Application lookup, which needs the plain name, and the type and segments are computed after it
// because it may change calleeName.
bool resolveCalleeName(CallSite &site, ILValue &result) {
  CallableExpressionNode &node = site.node;
  const auto &scope = node.context;
  const TokenPtr &token = node.token;
  // The text, and the text as a type.
  site.calleeText = std::string(crd::trimAllWhitespace(token->text));
  site.calleeName = site.calleeText;
  site.calleeTextAsType = scope ? installedTyping().resolveTypeReference(scope, token, site.calleeText) : std::string();
  site.isGenericTypeApplication = site.calleeText.find('<') != std::string::npos && !site.calleeTextAsType.empty();
  // Explicit type arguments, qualified (Owner.method<T>) or of a generic function.
  std::string base;
  std::vector<std::string> arguments;
  // Text that as a whole names a generic type keeps its arguments, since they belong to the type
  // and not to a method.
  if (!site.isGenericTypeApplication && splitExplicitTypeArguments(site.calleeText, base, arguments, true)) {
    crd::takeExplicitTypeArguments(site, std::move(base), std::move(arguments));
  } else if (scope && splitExplicitTypeArguments(site.calleeText, base, arguments, false) &&
             scope->hasFunctionInfo(base)) {
    crd::takeExplicitTypeArguments(site, std::move(base), std::move(arguments));
  }
  // A bare function name used as a value.
  if (node.children.empty() && !token->isCall && scope && site.calleeName.find('.') == std::string::npos) {
    // Tested before hasFunctionInfo, so that only a name isFunction does not accept reaches the
    // error below.
    if (scope->isFunction(site.calleeName)) {
      result = emitFunctionReferenceValue(scope, token, site.calleeName);
      return true;
    }
    if (scope->hasFunctionInfo(site.calleeName)) {
      throw CompilerException(token,
                              "Function reference '" + site.calleeName +
                                  "' requires explicit parameter types; untyped/generic functions cannot be used as "
                                  "callback values",
                              CompilerException::TypeErrorKind);
    }
  }
  // The first Application-member step.
  qualifyApplicationMember(site, true);
  // The type a construction builds, the segments and the form.
  if (site.isGenericTypeApplication) {
    site.calleeTypeName = site.calleeTextAsType;
  } else if (scope) {
    site.calleeTypeName = installedTyping().resolveTypeReference(scope, token, site.calleeName);
  }
  site.calleeSegments = splitQualifiedName(site.calleeName);
  site.isMemberForm = site.calleeSegments.size() >= 2 && isValueOrPackageSegment(site.calleeSegments.back());
  // A resolved type is not enough: a.b whose last segment is a value or package name stays a
  // member call. A bare name has one segment, so it is a type form whenever its type resolves.
  site.isTypeForm = !site.calleeTypeName.empty() && !site.isMemberForm;
  return false;
}

} // namespace zolv::compiler
