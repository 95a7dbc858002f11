// Stand-ins of the parse-time semantic checks for tools and tests that parse
// without them: every check accepts. While the program starts, this file
// installs the semantic stage (expression typing, generic specialisation)
// and then the stand-ins in place of its checks; an executable that links it
// links no other start-up installer of the semantic stage.
#include "compiler/codegen/module/FileNode.h"
#include "compiler/semantic/SemanticStage.h"
#include "compiler/syntax/DeclarationRules.h"
#include "compiler/syntax/ParseTimeChecks.h"
#include "compiler/syntax/TreeGenerator.h"

#include <memory>
#include <string>
#include <vector>

namespace zolv::compiler {
namespace {

class ParseTimeCheckStandIns final : public ParseTimeChecks {
public:
  void validateDottedReference(const std::shared_ptr<ExpressionNode> &, const std::shared_ptr<Context> &) override {}
  void validateAnnotationUse(const std::vector<std::shared_ptr<AnnotationNode>> &, const std::shared_ptr<Context> &,
                             const std::string &) override {}
  void validateGenericConstraints(const std::vector<GenericTypeParam> &, const std::shared_ptr<Context> &,
                                  const std::shared_ptr<Token> &) override {}
  void validateParameterList(const std::vector<FunctionParam> &) override {}
  void validateParameterDefaults(const std::vector<FunctionParam> &, const std::shared_ptr<Context> &) override {}
  void validateOperatorDeclaration(const std::string &, const std::vector<FunctionParam> &, const std::string &, bool,
                                   const std::shared_ptr<Token> &) override {}
  void validateStaticIdentifiers(const std::string &, const std::string &, const std::shared_ptr<ExpressionNode> &,
                                 const std::shared_ptr<Context> &, const std::shared_ptr<Token> &, bool) override {}
  void validateConstructorCallPlacement(const std::shared_ptr<MethodNode> &) override {}
  void validateConstructorDelegationGraph(const std::shared_ptr<ClassNode> &) override {}
  void validateBindingShape(const std::shared_ptr<AbstractNode> &, const std::shared_ptr<Context> &,
                            std::vector<std::string> &) override {}
  void validateSourceInheritanceGraph(const std::shared_ptr<FileNode> &) override {}
  void validateThrowsClauses(const std::vector<ThrowsClauseEntry> &) override {}
  void validateClassSemantics(TreeGenerator &, const std::shared_ptr<ClassNode> &, const std::shared_ptr<Context> &,
                              const std::shared_ptr<Token> &) override {}
};

ParseTimeCheckStandIns parseTimeCheckStandIns;

bool installStageWithCheckStandIns() {
  installSemanticStage();
  parseTimeChecksSeam().install(&parseTimeCheckStandIns);
  return true;
}

const bool parseTimeCheckStandInsInstalled = installStageWithCheckStandIns();

} // namespace
} // namespace zolv::compiler
