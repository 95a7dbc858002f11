// Double of the parse-time checks, installed into their seam for every test
// of the binary: each check records its call in the event log and throws the
// failure configured for its event word.
#include "tests/unit/compiler/syntax/parser/ParserDoubles.h"

#include "compiler/base/CompilerException.h"
#include "compiler/codegen/module/FileNode.h"
#include "compiler/codegen/nodes/AbstractNode.h"
#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/codegen/nodes/FunctionParam.h"
#include "compiler/codegen/nodes/GenericTypeParam.h"
#include "compiler/codegen/statements/AnnotationNode.h"
#include "compiler/codegen/statements/ClassNode.h"
#include "compiler/codegen/statements/MethodNode.h"
#include "compiler/syntax/ParseTimeChecks.h"
#include "compiler/syntax/TreeGenerator.h"
#include "tests/support/SeamDoubles.h"

namespace zolv::compiler {

namespace {

// Builds the detail text for the parameter checks: parameters a and b give "a,b", and an empty
// list gives an empty string, which makes recordDoubleCheck log the bare event word.
std::string joinNames(const std::vector<FunctionParam> &parameters) {
  std::string names;
  for (const FunctionParam &parameter : parameters) names += (names.empty() ? "" : ",") + parameter.name;
  return names;
}

// Most overrides reduce their arguments to a short text and pass it to recordDoubleCheck, which
// logs it and may throw. The word given there is also the key for configuring a failure, so
// renaming one changes both the expected logs and the failure tables of tests.
class ParserCheckDouble final : public ParseTimeChecks {
public:
  void validateAnnotationUse(const std::vector<std::shared_ptr<AnnotationNode>> &annotations,
                             const std::shared_ptr<Context> &, const std::string &target) override {
    // No token is passed, so a failure configured for "annotations" carries no source position.
    testing::recordDoubleCheck("annotations", target + " " + std::to_string(annotations.size()), nullptr);
  }

  void validateGenericConstraints(const std::vector<GenericTypeParam> &parameters, const std::shared_ptr<Context> &,
                                  const std::shared_ptr<Token> &token) override {
    std::string names;
    for (const GenericTypeParam &parameter : parameters) names += (names.empty() ? "" : ",") + parameter.name;
    // Two parameters T and U are logged as "generics 2 T,U". The count is written even for an
    // empty list.
    testing::recordDoubleCheck("generics", std::to_string(parameters.size()) + " " + names, token);
  }

  void validateParameterList(const std::vector<FunctionParam> &parameters) override {
    // A configured failure is placed at the first parameter. The empty case is tested first
    // because front() on an empty vector is undefined.
    testing::recordDoubleCheck("parameters", joinNames(parameters),
                               parameters.empty() ? nullptr : parameters.front().token);
  }

  void validateParameterDefaults(const std::vector<FunctionParam> &parameters,
                                 const std::shared_ptr<Context> &) override {
    // Same detail as the "parameters" event but under its own word, so a test can fail one check
    // and let the other pass.
    testing::recordDoubleCheck("defaults", joinNames(parameters),
                               parameters.empty() ? nullptr : parameters.front().token);
  }

  void validateOperatorDeclaration(const std::string &name, const std::vector<FunctionParam> &,
                                   const std::string &returnType, bool isStatic,
                                   const std::shared_ptr<Token> &token) override {
    // Logs name, return type and whether the operator is static; the parameters are left out of
    // the event.
    testing::recordDoubleCheck("operator", name + " " + returnType + (isStatic ? " static" : " instance"), token);
  }

  void validateStaticIdentifiers(const std::string &name, const std::string &type,
                                 const std::shared_ptr<ExpressionNode> &initializer, const std::shared_ptr<Context> &,
                                 const std::shared_ptr<Token> &token, bool) override {
    // A declaration without initializer shows "-" in its place, which keeps the event at three
    // fields. The trailing bool is not recorded.
    testing::recordDoubleCheck("static-identifiers",
                               name + " " + type + " " + (initializer ? initializer->text : std::string("-")), token);
  }

  void validateConstructorCallPlacement(const std::shared_ptr<MethodNode> &method) override {
    // A null method is logged as "<null>" instead of being dereferenced, so a test can see that
    // the call came without one.
    testing::recordDoubleCheck("placement", method ? method->text : std::string("<null>"),
                               method ? method->token : nullptr);
  }

  void validateConstructorDelegationGraph(const std::shared_ptr<ClassNode> &classNode) override {
    testing::recordDoubleCheck("delegation", classNode ? classNode->text : std::string("<null>"),
                               classNode ? classNode->token : nullptr);
  }

  void validateClassSemantics(TreeGenerator &, const std::shared_ptr<ClassNode> &classNode,
                              const std::shared_ptr<Context> &, const std::shared_ptr<Token> &nameToken) override {
    // A failure here is placed at the name token handed in, whereas "delegation" uses the token of
    // the class node.
    testing::recordDoubleCheck("class-semantics", classNode ? classNode->text : std::string("<null>"), nameToken);
  }

  void validateBindingShape(const std::shared_ptr<AbstractNode> &node, const std::shared_ptr<Context> &,
                            std::vector<std::string> &) override {
    // Written straight to the log, so an entry for "binding" in checkFailures has no effect. The
    // vector of names is left unchanged.
    testing::parserDoubleEventLog().push_back("binding " + (node ? node->text : std::string("<null>")));
  }

  void validateSourceInheritanceGraph(const std::shared_ptr<FileNode> &fileNode) override {
    testing::parserDoubleEventLog().push_back(fileNode ? "inheritance" : "inheritance <null>");
    // This check has a failure setting of its own instead of an entry in checkFailures. The event
    // is logged first, so the call is visible even when it throws.
    if (testing::parserDoubleTables().inheritanceFailure) {
      throw CompilerException(nullptr, *testing::parserDoubleTables().inheritanceFailure,
                              CompilerException::SyntaxErrorKind);
    }
  }

  void validateThrowsClauses(const std::vector<ThrowsClauseEntry> &entries) override {
    // Logs only the number of entries and cannot be made to fail.
    testing::parserDoubleEventLog().push_back("throws " + std::to_string(entries.size()));
  }

  // Does nothing, so dotted references leave no trace in the event log and tests cannot count on
  // one.
  void validateDottedReference(const std::shared_ptr<ExpressionNode> &, const std::shared_ptr<Context> &) override {}
};

ParserCheckDouble parserCheckDouble;
// The initializer of this constant does the installing, before main starts. It must stay below
// parserCheckDouble, because objects in one file are initialised in the order of their
// definitions.
const bool parserCheckDoubleInstalled =
    testing::installDoubleForEveryTest<ParseTimeChecks>(parseTimeChecksSeam(), parserCheckDouble);

} // namespace

} // namespace zolv::compiler
