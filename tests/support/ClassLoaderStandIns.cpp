#include "tests/support/ClassLoaderStandIns.h"

#include "compiler/context/Context.h"
#include "compiler/sources/ClassLoader.h"

#include <atomic>
#include <stdexcept>

namespace zolv::compiler {

namespace loaderstandins {

std::atomic<testing::ClassLoaderRequests> &requests() {
  static std::atomic<testing::ClassLoaderRequests> setting{testing::ClassLoaderRequests::Refused};
  return setting;
}

void admitRequest() {
  if (requests().load() != testing::ClassLoaderRequests::Answered) {
    throw std::runtime_error("class loading is not available in this build");
  }
}

}  // namespace loaderstandins

namespace testing {

void setClassLoaderRequests(ClassLoaderRequests setting) { loaderstandins::requests().store(setting); }

}  // namespace testing

bool ClassLoader::genericSignatureOf(const std::string &, const std::shared_ptr<Context> &,
                                     const std::shared_ptr<Token> &, std::vector<std::string> &,
                                     std::vector<std::string> &) {
  return false;
}
bool ClassLoader::isPackageVisible(const std::string &, const std::shared_ptr<Context> &,
                                   const std::shared_ptr<Token> &) {
  return true;
}
std::string ClassLoader::instantiateGenericType(const std::string &, const std::vector<std::string> &,
                                                const std::shared_ptr<Context> &, const std::shared_ptr<Token> &) {
  return {};
}
std::string ClassLoader::resolveTypeNameLenient(const std::string &typeName, const std::shared_ptr<Context> &,
                                                const std::shared_ptr<Token> &) {
  return typeName;
}
bool ClassLoader::isDeclaredInSourceUnit(const std::string &, const std::shared_ptr<Context> &,
                                         const std::shared_ptr<Token> &) {
  return false;
}
bool ClassLoader::hasVariadicGenericParameter(const std::string &, const std::shared_ptr<Context> &,
                                              const std::shared_ptr<Token> &) {
  return false;
}

void ClassLoader::preloadForParse(const std::string &, const std::shared_ptr<Context> &) {
  loaderstandins::admitRequest();
}
void resolveImportStatement(const std::string &importText, const std::shared_ptr<Context> &context,
                            const std::shared_ptr<Token> &) {
  loaderstandins::admitRequest();
  if (context) context->addImportedPackage(importText);
}
std::string ClassLoader::sourceFileForSymbol(const std::string &) {
  loaderstandins::admitRequest();
  return {};
}
void ClassLoader::registerSymbolSource(const std::string &, const std::string &) { loaderstandins::admitRequest(); }
void ClassLoader::recordSourceUse(const std::string &) { loaderstandins::admitRequest(); }

}  // namespace zolv::compiler
