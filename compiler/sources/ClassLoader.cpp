// The queries of generic instances that are not built yet. Each fails with a
// clear message; type queries of the Context catch these failures and answer
// from what is registered.
#include "compiler/sources/ClassLoader.h"

#include <stdexcept>

namespace zolv::compiler {

namespace {

[[noreturn]] void genericInstanceQueriesUnavailable() {
  throw std::runtime_error("generic class instances are not available in this build");
}

} // namespace

bool ClassLoader::genericSignatureOf(const std::string &, const std::shared_ptr<Context> &,
                                     const std::shared_ptr<Token> &, std::vector<std::string> &,
                                     std::vector<std::string> &) {
  genericInstanceQueriesUnavailable();
}

std::string ClassLoader::instantiateGenericType(const std::string &, const std::vector<std::string> &,
                                                const std::shared_ptr<Context> &, const std::shared_ptr<Token> &) {
  genericInstanceQueriesUnavailable();
}

std::string ClassLoader::resolveTypeNameLenient(const std::string &, const std::shared_ptr<Context> &,
                                                const std::shared_ptr<Token> &) {
  genericInstanceQueriesUnavailable();
}

bool ClassLoader::isDeclaredInSourceUnit(const std::string &, const std::shared_ptr<Context> &,
                                         const std::shared_ptr<Token> &) {
  genericInstanceQueriesUnavailable();
}

bool ClassLoader::hasVariadicGenericParameter(const std::string &, const std::shared_ptr<Context> &,
                                              const std::shared_ptr<Token> &) {
  genericInstanceQueriesUnavailable();
}

} // namespace zolv::compiler
