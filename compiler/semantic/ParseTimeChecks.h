// The checks and typing questions of semantic validation that the parser
// asks while it parses: static types of expressions and function-valued
// values, the checks of annotations, generic clauses, parameter lists,
// operators, field initializers and constructor calls as each declaration is
// read, the class-level rules at the end of a type, the shape and scope of
// lambda and comprehension bindings in an expression, and, once a whole file
// is read, its inheritance graph and its throws clauses. Checks fail with
// CompilerException. The checks live in checks/; checks/DeclarationChecks.h
// declares their further pieces.
#pragma once

#include "compiler/semantic/typing/ExpressionTyping.h"
#include "compiler/sources/LoadedClassChecks.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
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
struct FunctionParam;
struct FunctionTypeParts;
struct GenericTypeParam;
struct ThrowsClauseEntry;

// ---- Typing ----------------------------------------------------------------------------
// inferExpressionType and lambdaParameterTypes: see typing/ExpressionTyping.h.

// ---- Declaration checks ----------------------------------------------------------------

// The dotted names of an expression (a.b.c, pkg.Type.member, calls on such
// chains) name known variables, types, members and methods.
void validateDottedReference(const std::shared_ptr<ExpressionNode> &expression, const std::shared_ptr<Context> &context);

// Each annotation against its annotation type for the target ("FIELD",
// "METHOD", "PARAMETER", "TYPE", ...); an empty list passes.
void validateAnnotationUse(const std::vector<std::shared_ptr<AnnotationNode>> &annotations,
                           const std::shared_ptr<Context> &context, const std::string &target);

// Constraints and default types of a generic clause resolve, and each default
// is assignable to its constraint.
void validateGenericConstraints(const std::vector<GenericTypeParam> &parameters,
                                const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token);

// Names, passing modes, variadic positions and defaults of a parameter list.
void validateParameterList(const std::vector<FunctionParam> &parameters);

// Each default value type-checks against its parameter's type.
void validateParameterDefaults(const std::vector<FunctionParam> &parameters, const std::shared_ptr<Context> &context);

// Operator methods (names beginning with "operator"): known symbol, arity,
// instance-ness and result type. Other names pass.
void validateOperatorDeclaration(const std::string &name, const std::vector<FunctionParam> &parameters,
                                 const std::string &returnType, bool isStatic, const std::shared_ptr<Token> &token);

// The identifiers of a field or constant initializer are known and
// statically typed; an empty initializer passes.
void validateStaticIdentifiers(const std::string &name, const std::string &type,
                               const std::shared_ptr<ExpressionNode> &initializer,
                               const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token,
                               bool flag);

// this(...) and super(...) only inside constructors, as their first statement.
void validateConstructorCallPlacement(const std::shared_ptr<MethodNode> &method);

// Every this(...)/super(...) delegation of the class reaches an existing
// constructor, without cycles.
void validateConstructorDelegationGraph(const std::shared_ptr<ClassNode> &classNode);

// Checks the desugared lambda and comprehension calls of the expression:
// enough parts, lambda parameters that redefine no name in scope, and which
// comprehension bindings shadow a name in scope. boundNames holds the names
// bound by the enclosing lambdas and comprehensions.
void validateBindingShape(const std::shared_ptr<AbstractNode> &node, const std::shared_ptr<Context> &context,
                          std::vector<std::string> &boundNames);

// Rejects a cycle of superclass and interface links among the types declared
// at the top level of the file; nothing for an empty pointer.
void validateSourceInheritanceGraph(const std::shared_ptr<FileNode> &fileNode);

// Rejects a cycle among the supertypes of classes declared without a parse:
// "Cyclic inheritance involving " + the simple name of the first class of the
// cycle that is one of the sites (else the class of another file met first),
// at its declaration. Supertypes the Context does not know are loaded (not
// generic applications). With a collector on this thread the sites go to it
// instead (a file being parsed, or the walk whose loading read them). The
// class loader reaches it through loadedClassChecksSeam(), which the checks
// install as the program starts.
void validateDeclaredInheritanceGraph(const std::vector<DeclaredTypeSite> &sites,
                                      const std::shared_ptr<Context> &context);

// Every type named in a throws clause must exist and extend Exception.
void validateThrowsClauses(const std::vector<ThrowsClauseEntry> &entries);

} // namespace zolv::compiler
