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
  // A plain name of a class the file declares takes the key its Context
  // records ("file$Tools" for a script's Tools), as the real loader gives
  // it; every other text stays as written.
  std::string instantiateTypeName(const std::string &typeText, const std::shared_ptr<Context> &context,
                                  const std::shared_ptr<Token> &) override {
    if (!context || typeText.empty() || typeText.find_first_of(".<[") != std::string::npos) return typeText;
    const std::string qualified = context->qualifyTypeName(typeText);
    return !qualified.empty() && context->isKnownType(qualified) ? qualified : typeText;
  }
  std::string instanceCacheKey(const std::string &typeText, const std::shared_ptr<Token> &token) override {
    return positionCacheKey(typeText, token);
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
