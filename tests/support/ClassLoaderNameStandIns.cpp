// Name answers of the stand-in class loader for binaries that keep no class
// tables (see ClassLoaderStandIns.h).
#include "tests/support/ClassLoaderStandIns.h"

#include "compiler/sources/ClassLoader.h"

namespace zolv::compiler {

std::string ClassLoader::resolveTypeName(const std::string &typeName, const std::shared_ptr<Context> &,
                                         const std::shared_ptr<Token> &) {
  return typeName;
}
std::string ClassLoader::displayTypeName(const std::string &typeName, const std::shared_ptr<Context> &,
                                         const std::shared_ptr<Token> &) {
  return typeName;
}
bool ClassLoader::genericInstanceBaseName(const std::string &, std::string &) { return false; }
bool ClassLoader::genericInstanceArguments(const std::string &, std::vector<std::string> &) { return false; }
bool ClassLoader::ensureNominalType(const std::string &, const std::shared_ptr<Context> &,
                                    const std::shared_ptr<Token> &) {
  return true;
}
std::string ClassLoader::sourceFileForClass(const std::string &, const std::shared_ptr<Context> &,
                                            const std::shared_ptr<Token> &) {
  loaderstandins::admitRequest();
  return {};
}
std::string ClassLoader::packageOfClassSource(const std::string &) {
  loaderstandins::admitRequest();
  return {};
}

}  // namespace zolv::compiler
