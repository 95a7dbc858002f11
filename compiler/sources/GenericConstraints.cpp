/*
 * Walks parameters and arguments in step, turns each constraint and its argument into instantiated
 * type names, loads both classes and lets the context judge whether the argument fits.
 */
#include "compiler/sources/GenericConstraints.h"

#include "compiler/context/Context.h"
#include "compiler/context/TypeEquivalence.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/base/CompilerException.h"

namespace zolv::compiler {

void checkGenericConstraints(const std::vector<GenericParamSpec> &parameters, const std::vector<std::string> &arguments,
                             const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token) {
  // A Context, and the names the constraints may mention.
  if (!context) return;
  std::vector<std::string> names;
  names.reserve(parameters.size());
  for (const GenericParamSpec &parameter : parameters) names.push_back(parameter.name);
  // Each constrained position, until the first that does not fit.
  for (std::size_t i = 0; i < arguments.size() && i < parameters.size(); ++i) {
    const std::string &constraint = parameters[i].constraint;
    if (constraint.empty()) continue;
    // A constraint may mention other parameters, so the whole name and argument lists go in: for T
    // and U bound to Int and String, a constraint Box<U> on T becomes Box<String> before it is
    // instantiated.
    const std::string bound =
        ClassLoader::instantiateTypeName(substituteGenericParameters(constraint, names, arguments), context, token);
    const std::string actual = ClassLoader::instantiateTypeName(arguments[i], context, token);
    // The names loaded are the instantiated ones that isAssignable compares below, not the texts
    // as declared.
    ClassLoader::ensureClassLoaded(bound, context, token);
    ClassLoader::ensureClassLoaded(actual, context, token);
    if (!context->isAssignable(bound, actual)) {
      throw CompilerException(token, "Type " + actual + " does not satisfy generic constraint " + constraint,
                              CompilerException::TypeErrorKind);
    }
  }
}

}  // namespace zolv::compiler
