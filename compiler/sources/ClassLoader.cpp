// The operations of the facade that are not built yet. Each fails with a
// clear message; type queries of the Context catch these failures and answer
// from what is registered.
#include "compiler/sources/ClassLoader.h"

#include <stdexcept>

namespace zolv::compiler {

namespace {

[[noreturn]] void classLoadingUnavailable() {
  throw std::runtime_error("class loading is not available in this build");
}

} // namespace

// Weak: the lookup tests link a stand-in of their own until instantiation is built.
[[gnu::weak]] std::string ClassLoader::instantiateTypeName(const std::string &, const std::shared_ptr<Context> &,
                                                           const std::shared_ptr<Token> &) {
  classLoadingUnavailable();
}

bool ClassLoader::ensureClassLoaded(const std::string &, const std::shared_ptr<Context> &,
                                    const std::shared_ptr<Token> &) {
  classLoadingUnavailable();
}

void ClassLoader::ensureNominalType(const std::string &, const std::shared_ptr<Context> &,
                                    const std::shared_ptr<Token> &) {
  classLoadingUnavailable();
}

void ClassLoader::preloadForParse(const std::string &, const std::shared_ptr<Context> &) { classLoadingUnavailable(); }

void resolveImportStatement(const std::string &, const std::shared_ptr<Context> &, const std::shared_ptr<Token> &) {
  classLoadingUnavailable();
}

bool ClassLoader::genericSignatureOf(const std::string &, const std::shared_ptr<Context> &,
                                     const std::shared_ptr<Token> &, std::vector<std::string> &,
                                     std::vector<std::string> &) {
  classLoadingUnavailable();
}

std::string ClassLoader::instantiateGenericType(const std::string &, const std::vector<std::string> &,
                                                const std::shared_ptr<Context> &, const std::shared_ptr<Token> &) {
  classLoadingUnavailable();
}

std::string ClassLoader::resolveTypeNameLenient(const std::string &, const std::shared_ptr<Context> &,
                                                const std::shared_ptr<Token> &) {
  classLoadingUnavailable();
}

bool ClassLoader::isDeclaredInSourceUnit(const std::string &, const std::shared_ptr<Context> &,
                                         const std::shared_ptr<Token> &) {
  classLoadingUnavailable();
}

bool ClassLoader::hasVariadicGenericParameter(const std::string &, const std::shared_ptr<Context> &,
                                              const std::shared_ptr<Token> &) {
  classLoadingUnavailable();
}

bool ClassLoader::isPackageVisible(const std::string &, const std::shared_ptr<Context> &,
                                   const std::shared_ptr<Token> &) {
  classLoadingUnavailable();
}

} // namespace zolv::compiler
