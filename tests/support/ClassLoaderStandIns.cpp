/*
 * Keeps one program-wide setting and the loader layer that obeys it. Questions with a fixed answer
 * return at once, while preloading, imports and symbol sources go through admitRequest, which
 * throws unless the setting is Answered. Tests switch it with setClassLoaderRequests.
 */
#include "tests/support/ClassLoaderStandIns.h"

#include "compiler/context/Context.h"
#include "compiler/sources/ClassLoader.h"
#include "tests/support/ClassLoaderDoubleLayer.h"

#include <atomic>
#include <stdexcept>

namespace zolv::compiler {

namespace loaderstandins {

// A function-local static is built on first use, so the setting is ready even if another file asks
// for it during static initialisation.
std::atomic<testing::ClassLoaderRequests> &requests() {
  static std::atomic<testing::ClassLoaderRequests> setting{testing::ClassLoaderRequests::Refused};
  return setting;
}

void admitRequest() {
  // Tests for Answered rather than for Refused, so an enumerator added later would refuse until it
  // is handled here.
  if (requests().load() != testing::ClassLoaderRequests::Answered) {
    throw std::runtime_error("class loading is not available in this build");
  }
}

}  // namespace loaderstandins

namespace testing {

// Stays in force until the next call, so a test that changes it affects those that run after it in
// the same process.
void setClassLoaderRequests(ClassLoaderRequests setting) { loaderstandins::requests().store(setting); }

}  // namespace testing

class SharedStandInLoader final : public testing::ClassLoaderDoubleLayer {
public:
  // Both vectors are left as the caller passed them.
  bool genericSignatureOf(const std::string &, const std::shared_ptr<Context> &, const std::shared_ptr<Token> &,
                          std::vector<std::string> &, std::vector<std::string> &) override {
    return false;
  }
  bool isPackageVisible(const std::string &, const std::shared_ptr<Context> &,
                        const std::shared_ptr<Token> &) override {
    return true;
  }
  std::string instantiateGenericType(const std::string &, const std::vector<std::string> &,
                                     const std::shared_ptr<Context> &, const std::shared_ptr<Token> &) override {
    return {};
  }
  std::string resolveTypeNameLenient(const std::string &typeName, const std::shared_ptr<Context> &,
                                     const std::shared_ptr<Token> &) override {
    return typeName;
  }
  bool isDeclaredInSourceUnit(const std::string &, const std::shared_ptr<Context> &,
                              const std::shared_ptr<Token> &) override {
    return false;
  }
  bool hasVariadicGenericParameter(const std::string &, const std::shared_ptr<Context> &,
                                   const std::shared_ptr<Token> &) override {
    return false;
  }
  void preloadForParse(const std::string &, const std::shared_ptr<Context> &) override {
    loaderstandins::admitRequest();
  }
  void resolveImportStatement(const std::string &importText, const std::shared_ptr<Context> &context,
                              const std::shared_ptr<Token> &) override {
    loaderstandins::admitRequest();
    // The import text is recorded as given, without a check that the package exists. With a null
    // context the import is accepted and leaves no trace.
    if (context) context->addImportedPackage(importText);
  }
  std::string sourceFileForSymbol(const std::string &) override {
    loaderstandins::admitRequest();
    return {};
  }
  void registerSymbolSource(const std::string &, const std::string &) override { loaderstandins::admitRequest(); }
  void recordSourceUse(const std::string &) override { loaderstandins::admitRequest(); }
};

SharedStandInLoader sharedStandInLoader;
// The flag exists for its initialiser, which links the layer in before main runs.
const bool sharedStandInLoaderInstalled = sharedStandInLoader.installOverBelow();

}  // namespace zolv::compiler
