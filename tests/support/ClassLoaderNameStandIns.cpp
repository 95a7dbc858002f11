// Name answers of the stand-in class loader for binaries that keep no class
// tables (see ClassLoaderStandIns.h).
#include "tests/support/ClassLoaderStandIns.h"

#include "compiler/sources/ClassLoader.h"
#include "tests/support/ClassLoaderDoubleLayer.h"

namespace zolv::compiler {

// Answers from the arguments alone, without looking at context or token: names come back
// unchanged, generic queries say no and nominal types are accepted. The two source lookups pass
// through admitRequest first, so they either throw or return an empty string. Operations not
// overridden here go down the layer chain.
class NameStandInLoader final : public testing::ClassLoaderDoubleLayer {
public:
  std::string resolveTypeName(const std::string &typeName, const std::shared_ptr<Context> &,
                              const std::shared_ptr<Token> &) override {
    return typeName;
  }
  std::string displayTypeName(const std::string &typeName, const std::shared_ptr<Context> &,
                              const std::shared_ptr<Token> &) override {
    return typeName;
  }
  // The out parameter stays untouched, so callers may read it only after true.
  bool genericInstanceBaseName(const std::string &, std::string &) override { return false; }
  bool genericInstanceArguments(const std::string &, std::vector<std::string> &) override { return false; }
  bool ensureNominalType(const std::string &, const std::shared_ptr<Context> &,
                         const std::shared_ptr<Token> &) override {
    return true;
  }
  std::string sourceFileForClass(const std::string &, const std::shared_ptr<Context> &,
                                 const std::shared_ptr<Token> &) override {
    loaderstandins::admitRequest();
    return {};
  }
  std::string packageOfClassSource(const std::string &) override {
    loaderstandins::admitRequest();
    return {};
  }
};

// Must stay above the flag: objects of one file are initialised in order of definition.
NameStandInLoader nameStandInLoader;
const bool nameStandInLoaderInstalled = nameStandInLoader.installOverBelow();

}  // namespace zolv::compiler
