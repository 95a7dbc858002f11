#include "tests/support/ParseOnlyStandIns.h"

#include "compiler/codegen/module/FileNode.h"
#include "compiler/context/Context.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/syntax/TreeGenerator.h"

#include <memory>
#include <string>
#include <vector>

namespace zolv::compiler {

std::string ClassLoader::instantiateTypeName(const std::string &typeText, const std::shared_ptr<Context> &,
                                             const std::shared_ptr<Token> &) {
  return typeText;
}
std::string ClassLoader::resolveTypeName(const std::string &typeName, const std::shared_ptr<Context> &,
                                         const std::shared_ptr<Token> &) {
  return typeName;
}
std::string ClassLoader::sourceFileForClass(const std::string &, const std::shared_ptr<Context> &,
                                            const std::shared_ptr<Token> &) {
  return {};
}
std::string ClassLoader::packageOfClassSource(const std::string &) { return {}; }
bool ClassLoader::genericInstanceBaseName(const std::string &, std::string &) { return false; }
bool ClassLoader::genericInstanceArguments(const std::string &, std::vector<std::string> &) { return false; }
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
bool ClassLoader::ensureNominalType(const std::string &, const std::shared_ptr<Context> &,
                                    const std::shared_ptr<Token> &) {
  return true;
}
void ClassLoader::preloadForParse(const std::string &, const std::shared_ptr<Context> &) {}
// Every import names a package.
void resolveImportStatement(const std::string &importText, const std::shared_ptr<Context> &context,
                            const std::shared_ptr<Token> &) {
  if (context) context->addImportedPackage(importText);
}

bool ClassLoader::genericSignatureOf(const std::string &, const std::shared_ptr<Context> &,
                                     const std::shared_ptr<Token> &, std::vector<std::string> &,
                                     std::vector<std::string> &) {
  return false;
}
std::string ClassLoader::displayTypeName(const std::string &typeName, const std::shared_ptr<Context> &,
                                         const std::shared_ptr<Token> &) {
  return typeName;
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
bool ClassLoader::isPackageVisible(const std::string &, const std::shared_ptr<Context> &,
                                   const std::shared_ptr<Token> &) {
  return true;
}
std::string ClassLoader::sourceFileForSymbol(const std::string &) { return {}; }
void ClassLoader::registerSymbolSource(const std::string &, const std::string &) {}
void ClassLoader::recordSourceUse(const std::string &) {}

} // namespace zolv::compiler
