#include "tests/support/ParseOnlyStandIns.h"

#include "tests/support/ClassLoaderStandIns.h"

#include "compiler/context/Context.h"
#include "compiler/sources/ClassLoader.h"

#include <memory>
#include <string>

namespace zolv::compiler {

// The tools parse files of their own: no request refuses.
const bool parseOnlyRequestsAnswered =
    (testing::setClassLoaderRequests(testing::ClassLoaderRequests::Answered), true);

std::string ClassLoader::instantiateTypeName(const std::string &typeText, const std::shared_ptr<Context> &,
                                             const std::shared_ptr<Token> &) {
  return typeText;
}
// A simple name also loads through the packages its scope imports.
bool ClassLoader::ensureClassLoaded(const std::string &typeName, const std::shared_ptr<Context> &context,
                                    const std::shared_ptr<Token> &) {
  if (standInLoadsClass(typeName)) return true;
  if (!context || typeName.find('.') != std::string::npos) return false;
  NameSet imported;
  context->importedPackages(imported);
  for (const auto &package : imported) {
    if (standInLoadsClass(std::string(package) + "." + typeName)) return true;
  }
  return false;
}

} // namespace zolv::compiler
