// The class loader is not part of this build yet: each operation fails with
// a clear message. Type queries of the Context catch these failures and
// answer from what is registered.
#include "compiler/sources/ClassLoader.h"

#include <stdexcept>

namespace zolv::compiler {

namespace {

[[noreturn]] void classLoadingUnavailable() {
  throw std::runtime_error("class loading is not available in this build");
}

} // namespace

std::string ClassLoader::instantiateTypeName(const std::string &, const std::shared_ptr<Context> &,
                                             const std::shared_ptr<Token> &) {
  classLoadingUnavailable();
}

std::string ClassLoader::resolveTypeName(const std::string &, const std::shared_ptr<Context> &,
                                         const std::shared_ptr<Token> &) {
  classLoadingUnavailable();
}

std::string ClassLoader::sourceFileForClass(const std::string &, const std::shared_ptr<Context> &,
                                            const std::shared_ptr<Token> &) {
  classLoadingUnavailable();
}

std::string ClassLoader::sourceFileForSymbol(const std::string &) { classLoadingUnavailable(); }

std::string ClassLoader::packageOfClassSource(const std::string &) { classLoadingUnavailable(); }

bool ClassLoader::genericInstanceBaseName(const std::string &, std::string &) { classLoadingUnavailable(); }

bool ClassLoader::genericInstanceArguments(const std::string &, std::vector<std::string> &) {
  classLoadingUnavailable();
}

bool ClassLoader::genericSignatureOf(const std::string &, const std::shared_ptr<Context> &,
                                     const std::shared_ptr<Token> &, std::vector<std::string> &,
                                     std::vector<std::string> &) {
  classLoadingUnavailable();
}

bool ClassLoader::isPackageVisible(const std::string &, const std::shared_ptr<Context> &,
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

} // namespace zolv::compiler
