#include "compiler/semantic/generics/GenericMethodBundles.h"

#include "compiler/semantic/generics/GenericMessages.h"
#include "compiler/semantic/generics/GenericMethodResolution.h"
#include "compiler/semantic/generics/GenericThreadState.h"
#include "compiler/syntax/CompilerException.h"

namespace zolv::compiler {

void findBundlesForCaller(const std::shared_ptr<Context> &, const std::string &, const TokenPtr &) {}

std::string generateGenericMethodBundle(const std::shared_ptr<Context> &context, const std::string &owner,
                                        const std::vector<std::string> &typeArguments,
                                        const std::vector<std::string> &parameterTypes,
                                        const std::vector<std::string> &, const std::vector<std::string> &,
                                        const TokenPtr &token, const SpecializedGenericMethod &request) {
  if (materializeSpecializationInCurrentUnit(context, token, owner, owner, request.declaration, request.method,
                                             typeArguments, parameterTypes, request.spec.returnType, request.spec)) {
    return {};
  }
  throw CompilerException(token, GenericMessages::bundlesUnavailable, CompilerException::GeneralErrorKind);
}

GenericFunctionSpec ensureSpecializationInBundle(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                                 const GenericMethodSpecializationEntry &entry) {
  if (materializeSpecializationInCurrentUnit(context, token, entry.owner, entry.owner, entry.declaration, nullptr,
                                             entry.typeArguments, entry.spec.parameterTypes, entry.spec.returnType,
                                             entry.spec)) {
    return entry.spec;
  }
  throw CompilerException(token, GenericMessages::bundlesUnavailable, CompilerException::GeneralErrorKind);
}

}  // namespace zolv::compiler
