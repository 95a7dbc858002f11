#include "tests/support/ParseOnlyStandIns.h"

#include "tests/support/ClassLoaderStandIns.h"

#include "compiler/context/Context.h"
#include "compiler/sources/ClassLoader.h"
#include "tests/support/ClassLoaderDoubleLayer.h"

#include <memory>
#include <string>

namespace zolv::compiler {

// The tools parse files of their own: no request refuses.
const bool parseOnlyRequestsAnswered =
    (testing::setClassLoaderRequests(testing::ClassLoaderRequests::Answered), true);

class ParseOnlyLoader final : public testing::ClassLoaderDoubleLayer {
public:
  std::string instantiateTypeName(const std::string &typeText, const std::shared_ptr<Context> &,
                                  const std::shared_ptr<Token> &) override {
    return typeText;
  }
  // A simple name also loads through the packages its scope imports.
  bool ensureClassLoaded(const std::string &typeName, const std::shared_ptr<Context> &context,
                         const std::shared_ptr<Token> &) override {
    if (standInLoadsClass(typeName)) return true;
    if (!context || typeName.find('.') != std::string::npos) return false;
    NameSet imported;
    context->importedPackages(imported);
    for (const auto &package : imported) {
      if (standInLoadsClass(std::string(package) + "." + typeName)) return true;
    }
    return false;
  }
};

ParseOnlyLoader parseOnlyLoader;
const bool parseOnlyLoaderInstalled = parseOnlyLoader.installOverBelow();

} // namespace zolv::compiler
