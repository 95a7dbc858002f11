// Generic specialisation is not part of this build yet: each entry fails
// with a clear message.
#include "compiler/semantic/generics/GenericSpecialization.h"

#include <stdexcept>

namespace zolv::compiler {

namespace {

[[noreturn]] void genericSpecialisationUnavailable() {
  throw std::runtime_error("generic specialisation is not available in this build");
}

}  // namespace

GenericFunctionSpec specializeGenericFunctionCall(const std::shared_ptr<Context> &, const std::string &,
                                                  const std::vector<std::shared_ptr<AbstractNode>> &,
                                                  const TokenPtr &, const std::vector<std::string> &) {
  genericSpecialisationUnavailable();
}

GenericFunctionSpec specializeGenericMethodCall(const std::shared_ptr<Context> &, const std::string &,
                                                const std::string &,
                                                const std::vector<std::shared_ptr<AbstractNode>> &,
                                                const TokenPtr &, bool, const std::vector<std::string> &) {
  genericSpecialisationUnavailable();
}

}  // namespace zolv::compiler
