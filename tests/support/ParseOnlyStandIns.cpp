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
void ClassLoader::ensureNominalType(const std::string &, const std::shared_ptr<Context> &,
                                    const std::shared_ptr<Token> &) {}
void ClassLoader::preloadForParse(const std::string &, const std::shared_ptr<Context> &) {}
bool ClassLoader::genericSignatureOf(const std::string &, const std::shared_ptr<Context> &,
                                     const std::shared_ptr<Token> &, std::vector<std::string> &,
                                     std::vector<std::string> &) {
  return false;
}
bool ClassLoader::isPackageVisible(const std::string &, const std::shared_ptr<Context> &,
                                   const std::shared_ptr<Token> &) {
  return true;
}
std::string ClassLoader::sourceFileForSymbol(const std::string &) { return {}; }
std::string inferExpressionTypeWithExpected(const std::shared_ptr<ExpressionNode> &, const std::string &,
                                            const std::string &given) {
  return given;
}
void validateDottedReference(const std::shared_ptr<ExpressionNode> &, const std::shared_ptr<Context> &) {}

// A literal's type (Int, Double, String, Char, CodeUnit, Boolean); nothing else is typed.
std::string inferExpressionType(const std::shared_ptr<ExpressionNode> &expression) {
  if (!expression) return {};
  std::string type = literalValueType(*expression);
  return type == "Object" ? std::string() : type;
}
bool lambdaParameterTypes(const std::shared_ptr<ExpressionNode> &, FunctionTypeParts &) { return false; }
void validateAnnotationUse(const std::vector<std::shared_ptr<AnnotationNode>> &, const std::shared_ptr<Context> &,
                           const std::string &) {}
void validateGenericConstraints(const std::vector<GenericTypeParam> &, const std::shared_ptr<Context> &,
                                const std::shared_ptr<Token> &) {}
void validateParameterList(const std::vector<FunctionParam> &) {}
void validateParameterDefaults(const std::vector<FunctionParam> &, const std::shared_ptr<Context> &) {}
void validateOperatorDeclaration(const std::string &, const std::vector<FunctionParam> &, const std::string &, bool,
                                 const std::shared_ptr<Token> &) {}
void validateStaticIdentifiers(const std::string &, const std::string &, const std::shared_ptr<ExpressionNode> &,
                               const std::shared_ptr<Context> &, const std::shared_ptr<Token> &, bool) {}
void validateConstructorCallPlacement(const std::shared_ptr<MethodNode> &) {}
void validateConstructorDelegationGraph(const std::shared_ptr<ClassNode> &) {}
void TreeGenerator::validateClassSemantics(const std::shared_ptr<ClassNode> &, const std::shared_ptr<Context> &,
                                           const TokenPtr &) {}

void validateBindingShape(const std::shared_ptr<AbstractNode> &, const std::shared_ptr<Context> &,
                          std::vector<std::string> &) {}
void validateSourceInheritanceGraph(const std::shared_ptr<FileNode> &) {}
void validateThrowsClauses(const std::vector<ThrowsClauseEntry> &) {}

} // namespace zolv::compiler
