// A double of the parse-time checks that overrides some of them and passes the
// others to another implementation (the real checks, mostly).
#pragma once

#include "compiler/syntax/ParseTimeChecks.h"

#include <memory>
#include <string>
#include <vector>

namespace zolv::compiler::testing {

// Hands every check straight to the implementation given at construction, with the arguments
// unchanged and in the same order, and keeps no state besides that reference. A double derives
// from it and overrides just the checks it wants to observe or change, while the rest behave as in
// the wrapped implementation. Nothing here catches, so an exception thrown by a forwarded check
// reaches the caller as it is.
class ParseTimeChecksForwarder : public ParseTimeChecks {
public:
  // Holds a reference and takes no ownership, so the wrapped implementation must outlive this
  // object.
  explicit ParseTimeChecksForwarder(ParseTimeChecks &next) : next(next) {}

  void validateDottedReference(const std::shared_ptr<ExpressionNode> &expression,
                               const std::shared_ptr<Context> &context) override {
    next.validateDottedReference(expression, context);
  }
  void validateAnnotationUse(const std::vector<std::shared_ptr<AnnotationNode>> &annotations,
                             const std::shared_ptr<Context> &context, const std::string &target) override {
    next.validateAnnotationUse(annotations, context, target);
  }
  void validateGenericConstraints(const std::vector<GenericTypeParam> &parameters,
                                  const std::shared_ptr<Context> &context,
                                  const std::shared_ptr<Token> &token) override {
    next.validateGenericConstraints(parameters, context, token);
  }
  void validateParameterList(const std::vector<FunctionParam> &parameters) override {
    next.validateParameterList(parameters);
  }
  void validateParameterDefaults(const std::vector<FunctionParam> &parameters,
                                 const std::shared_ptr<Context> &context) override {
    next.validateParameterDefaults(parameters, context);
  }
  void validateOperatorDeclaration(const std::string &name, const std::vector<FunctionParam> &parameters,
                                   const std::string &returnType, bool isStatic,
                                   const std::shared_ptr<Token> &token) override {
    next.validateOperatorDeclaration(name, parameters, returnType, isStatic, token);
  }
  void validateStaticIdentifiers(const std::string &name, const std::string &type,
                                 const std::shared_ptr<ExpressionNode> &initializer,
                                 const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token,
                                 bool flag) override {
    // Two adjacent strings and two shared pointers make up most of this list; swapping name and
    // type would still compile, so the order must follow the interface.
    next.validateStaticIdentifiers(name, type, initializer, context, token, flag);
  }
  void validateConstructorCallPlacement(const std::shared_ptr<MethodNode> &method) override {
    next.validateConstructorCallPlacement(method);
  }
  void validateConstructorDelegationGraph(const std::shared_ptr<ClassNode> &classNode) override {
    next.validateConstructorDelegationGraph(classNode);
  }
  void validateBindingShape(const std::shared_ptr<AbstractNode> &node, const std::shared_ptr<Context> &context,
                            std::vector<std::string> &boundNames) override {
    // boundNames is a non-const reference, so whatever the next implementation writes lands in the
    // caller's vector. An override that neither forwards nor fills it leaves that vector as it
    // was.
    next.validateBindingShape(node, context, boundNames);
  }
  void validateSourceInheritanceGraph(const std::shared_ptr<FileNode> &fileNode) override {
    next.validateSourceInheritanceGraph(fileNode);
  }
  void validateThrowsClauses(const std::vector<ThrowsClauseEntry> &entries) override {
    next.validateThrowsClauses(entries);
  }
  void validateClassSemantics(TreeGenerator &generator, const std::shared_ptr<ClassNode> &classNode,
                              const std::shared_ptr<Context> &enclosing,
                              const std::shared_ptr<Token> &nameToken) override {
    next.validateClassSemantics(generator, classNode, enclosing, nameToken);
  }

private:
  // Private, so a derived double reaches the wrapped check by calling this class's version of the
  // method, for example ParseTimeChecksForwarder::validateParameterList(parameters).
  ParseTimeChecks &next;
};

} // namespace zolv::compiler::testing
