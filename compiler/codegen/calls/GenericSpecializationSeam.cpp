/*
 * Holds the one seam through which callers reach the installed generic specialisation, and
 * prepares calls found in lambda bodies for it by splitting off explicit type arguments and
 * loading their classes.
 */
#include "compiler/codegen/calls/GenericSpecializationSeam.h"

#include "compiler/context/Context.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/sources/ClassLoader.h"

namespace zolv::compiler {

GenericSpecialization::~GenericSpecialization() = default;

Seam<GenericSpecialization> &genericSpecializationSeam() {
  // Built on the first call and shared by all callers; C++ makes this initialisation happen once
  // even across threads.
  static Seam<GenericSpecialization> seam("generic specialisation");
  return seam;
}

bool specializeLambdaGenericFunctionCall(const std::shared_ptr<Context> &context, const std::string &callee,
                                         const std::vector<std::shared_ptr<AbstractNode>> &arguments,
                                         const TokenPtr &token,
                                         const std::map<std::string, std::string> &parameterTypes,
                                         GenericFunctionSpec &spec) {
  if (!context || hasDot(callee)) return false;
  std::string name = callee;
  std::vector<std::string> typeArguments;
  if (std::string base; splitExplicitTypeArguments(callee, base, typeArguments, false)) name = std::move(base);
  // Tested on the bare name, after the split; spec is left untouched on a false return.
  if (parameterTypes.count(name) != 0 || !context->hasFunctionInfo(name)) return false;
  // The named classes are loaded before specialisation uses them; empty entries are skipped.
  for (const std::string &argument : typeArguments) {
    if (!argument.empty()) (void)ClassLoader::ensureClassLoaded(argument, context, token);
  }
  spec = specializeGenericFunctionCall(context, name, arguments, token, typeArguments, &parameterTypes);
  return true;
}

} // namespace zolv::compiler
