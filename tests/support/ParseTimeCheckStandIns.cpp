// Stand-ins of the parse-time semantic checks for tools and tests that parse
// before semantic validation is built: every check accepts. Linked in place of the product's checks
// (by the parse-only tools with ParseOnlyStandIns.cpp, and by the class-loader
// tests, which parse files with the real class loader).
#include "compiler/codegen/module/FileNode.h"
#include "compiler/semantic/ParseTimeChecks.h"
#include "compiler/syntax/DeclarationRules.h"
#include "compiler/syntax/TreeGenerator.h"

#include <memory>
#include <string>
#include <vector>

namespace zolv::compiler {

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
void validateDottedReference(const std::shared_ptr<ExpressionNode> &, const std::shared_ptr<Context> &) {}
void validateSourceInheritanceGraph(const std::shared_ptr<FileNode> &) {}
void validateThrowsClauses(const std::vector<ThrowsClauseEntry> &) {}

} // namespace zolv::compiler
