// The checks and typing questions of semantic validation that the parser
// asks while it parses: static types of expressions and function-valued
// values (compiler/codegen/nodes/ExpressionTypingSeam.h), the checks of
// annotations, generic clauses, parameter lists, operators, field
// initializers and constructor calls as each declaration is read, the
// class-level rules at the end of a type, the shape and scope of lambda and
// comprehension bindings in an expression, and, once a whole file is read,
// its inheritance graph and its throws clauses. Checks fail with
// CompilerException.
//
// The checks live above the parser, in compiler/semantic/checks: this is the
// seam named "parse-time checks", which they install at start-up
// (installSemanticStage, compiler/semantic/SemanticStage.h); a test installs
// a double of its own. The free functions keep the names every caller uses.
#pragma once

#include "compiler/base/Seam.h"
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"

#include <memory>
#include <string>
#include <vector>

namespace zolv::compiler {

class AbstractNode;
class AnnotationNode;
class ClassNode;
class Context;
class ExpressionNode;
class FileNode;
class MethodNode;
class Token;
class TreeGenerator;
struct FunctionParam;
struct FunctionTypeParts;
struct GenericTypeParam;
struct ThrowsClauseEntry;

// ---- Typing ----------------------------------------------------------------------------
// inferExpressionType and lambdaParameterTypes: see compiler/codegen/nodes/ExpressionTypingSeam.h.

// ---- Checks ----------------------------------------------------------------------------

class ParseTimeChecks {
public:
  virtual ~ParseTimeChecks();

  // The dotted names of an expression (a.b.c, pkg.Type.member, calls on such
  // chains) name known variables, types, members and methods.
  virtual void validateDottedReference(const std::shared_ptr<ExpressionNode> &expression,
                                       const std::shared_ptr<Context> &context) = 0;
  // Each annotation against its annotation type for the target ("FIELD",
  // "METHOD", "PARAMETER", "TYPE", ...); an empty list passes.
  virtual void validateAnnotationUse(const std::vector<std::shared_ptr<AnnotationNode>> &annotations,
                                     const std::shared_ptr<Context> &context, const std::string &target) = 0;
  // Constraints and default types of a generic clause resolve, and each default
  // is assignable to its constraint.
  virtual void validateGenericConstraints(const std::vector<GenericTypeParam> &parameters,
                                          const std::shared_ptr<Context> &context,
                                          const std::shared_ptr<Token> &token) = 0;
  // Names, passing modes, variadic positions and defaults of a parameter list.
  virtual void validateParameterList(const std::vector<FunctionParam> &parameters) = 0;
  // Each default value type-checks against its parameter's type.
  virtual void validateParameterDefaults(const std::vector<FunctionParam> &parameters,
                                         const std::shared_ptr<Context> &context) = 0;
  // Operator methods (names beginning with "operator"): known symbol, arity,
  // instance-ness and result type (a result still to be inferred, the
  // auto-typed marker, is not checked). Other names pass.
  virtual void validateOperatorDeclaration(const std::string &name, const std::vector<FunctionParam> &parameters,
                                           const std::string &returnType, bool isStatic,
                                           const std::shared_ptr<Token> &token) = 0;
  // The identifiers of a field or constant initializer are known and
  // statically typed; an empty initializer passes.
  virtual void validateStaticIdentifiers(const std::string &name, const std::string &type,
                                         const std::shared_ptr<ExpressionNode> &initializer,
                                         const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token,
                                         bool flag) = 0;
  // this(...) and super(...) only inside constructors, as their first statement.
  virtual void validateConstructorCallPlacement(const std::shared_ptr<MethodNode> &method) = 0;
  // Every this(...)/super(...) delegation of the class reaches an existing
  // constructor, without cycles.
  virtual void validateConstructorDelegationGraph(const std::shared_ptr<ClassNode> &classNode) = 0;
  // Checks the desugared lambda and comprehension calls of the expression:
  // enough parts, lambda parameters that redefine no name in scope, and which
  // comprehension bindings shadow a name in scope. boundNames holds the names
  // bound by the enclosing lambdas and comprehensions.
  virtual void validateBindingShape(const std::shared_ptr<AbstractNode> &node, const std::shared_ptr<Context> &context,
                                    std::vector<std::string> &boundNames) = 0;
  // Rejects a cycle of superclass and interface links among the types declared
  // at the top level of the file; nothing for an empty pointer.
  virtual void validateSourceInheritanceGraph(const std::shared_ptr<FileNode> &fileNode) = 0;
  // Every type named in a throws clause must exist and extend Exception.
  virtual void validateThrowsClauses(const std::vector<ThrowsClauseEntry> &entries) = 0;
  // The class-level rules of a finished type declaration (overrides, abstract
  // members, interface implementation, visibility): TreeGenerator::validateClassSemantics.
  virtual void validateClassSemantics(TreeGenerator &generator, const std::shared_ptr<ClassNode> &classNode,
                                      const std::shared_ptr<Context> &enclosing,
                                      const std::shared_ptr<Token> &nameToken) = 0;
};

Seam<ParseTimeChecks> &parseTimeChecksSeam();

inline void validateDottedReference(const std::shared_ptr<ExpressionNode> &expression,
                                    const std::shared_ptr<Context> &context) {
  parseTimeChecksSeam().get().validateDottedReference(expression, context);
}
inline void validateAnnotationUse(const std::vector<std::shared_ptr<AnnotationNode>> &annotations,
                                  const std::shared_ptr<Context> &context, const std::string &target) {
  parseTimeChecksSeam().get().validateAnnotationUse(annotations, context, target);
}
inline void validateGenericConstraints(const std::vector<GenericTypeParam> &parameters,
                                       const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token) {
  parseTimeChecksSeam().get().validateGenericConstraints(parameters, context, token);
}
inline void validateParameterList(const std::vector<FunctionParam> &parameters) {
  parseTimeChecksSeam().get().validateParameterList(parameters);
}
inline void validateParameterDefaults(const std::vector<FunctionParam> &parameters,
                                      const std::shared_ptr<Context> &context) {
  parseTimeChecksSeam().get().validateParameterDefaults(parameters, context);
}
inline void validateOperatorDeclaration(const std::string &name, const std::vector<FunctionParam> &parameters,
                                        const std::string &returnType, bool isStatic,
                                        const std::shared_ptr<Token> &token) {
  parseTimeChecksSeam().get().validateOperatorDeclaration(name, parameters, returnType, isStatic, token);
}
inline void validateStaticIdentifiers(const std::string &name, const std::string &type,
                                      const std::shared_ptr<ExpressionNode> &initializer,
                                      const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token,
                                      bool flag) {
  parseTimeChecksSeam().get().validateStaticIdentifiers(name, type, initializer, context, token, flag);
}
inline void validateConstructorCallPlacement(const std::shared_ptr<MethodNode> &method) {
  parseTimeChecksSeam().get().validateConstructorCallPlacement(method);
}
inline void validateConstructorDelegationGraph(const std::shared_ptr<ClassNode> &classNode) {
  parseTimeChecksSeam().get().validateConstructorDelegationGraph(classNode);
}
inline void validateBindingShape(const std::shared_ptr<AbstractNode> &node, const std::shared_ptr<Context> &context,
                                 std::vector<std::string> &boundNames) {
  parseTimeChecksSeam().get().validateBindingShape(node, context, boundNames);
}
inline void validateSourceInheritanceGraph(const std::shared_ptr<FileNode> &fileNode) {
  parseTimeChecksSeam().get().validateSourceInheritanceGraph(fileNode);
}
inline void validateThrowsClauses(const std::vector<ThrowsClauseEntry> &entries) {
  parseTimeChecksSeam().get().validateThrowsClauses(entries);
}

} // namespace zolv::compiler
