#include "tests/support/ParseOnlyStandIns.h"

#include "compiler/codegen/module/FileNode.h"
#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/semantic/ParseTimeChecks.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/syntax/DeclarationRules.h"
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
bool ClassLoader::ensureClassLoaded(const std::string &typeName, const std::shared_ptr<Context> &,
                                    const std::shared_ptr<Token> &) {
  return standInLoadsClass(typeName);
}
bool ClassLoader::ensureNominalType(const std::string &, const std::shared_ptr<Context> &,
                                    const std::shared_ptr<Token> &) {
  return true;
}
void ClassLoader::preloadForParse(const std::string &, const std::shared_ptr<Context> &) {}

} // namespace zolv::compiler
