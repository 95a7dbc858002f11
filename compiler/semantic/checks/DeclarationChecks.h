// The parts of the declaration checks that callers and tests reach besides
// the entries of ParseTimeChecks.h.
#pragma once

#include "compiler/base/Token.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "compiler/syntax/ParseTimeChecks.h"
#include "compiler/sources/LoadedClassChecks.h"

namespace zolv::compiler {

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

// The parse-time checks of compiler/syntax/ParseTimeChecks.h, which this folder fills.
class SemanticParseTimeChecks final : public ParseTimeChecks {
public:
  void validateDottedReference(const std::shared_ptr<ExpressionNode> &expression, const std::shared_ptr<Context> &context) override;
  void validateAnnotationUse(const std::vector<std::shared_ptr<AnnotationNode>> &annotations, const std::shared_ptr<Context> &context, const std::string &target) override;
  void validateGenericConstraints(const std::vector<GenericTypeParam> &parameters, const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token) override;
  void validateParameterList(const std::vector<FunctionParam> &parameters) override;
  void validateParameterDefaults(const std::vector<FunctionParam> &parameters, const std::shared_ptr<Context> &context) override;
  void validateOperatorDeclaration(const std::string &name, const std::vector<FunctionParam> &parameters, const std::string &returnType, bool isStatic, const std::shared_ptr<Token> &token) override;
  void validateStaticIdentifiers(const std::string &name, const std::string &type, const std::shared_ptr<ExpressionNode> &initializer, const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token, bool flag) override;
  void validateConstructorCallPlacement(const std::shared_ptr<MethodNode> &method) override;
  void validateConstructorDelegationGraph(const std::shared_ptr<ClassNode> &classNode) override;
  void validateBindingShape(const std::shared_ptr<AbstractNode> &node, const std::shared_ptr<Context> &context, std::vector<std::string> &boundNames) override;
  void validateSourceInheritanceGraph(const std::shared_ptr<FileNode> &fileNode) override;
  void validateThrowsClauses(const std::vector<ThrowsClauseEntry> &entries) override;
  void validateClassSemantics(TreeGenerator &generator, const std::shared_ptr<ClassNode> &classNode, const std::shared_ptr<Context> &enclosing, const std::shared_ptr<Token> &nameToken) override;
};


class AbstractNode;
class ClassNode;
class Context;
class ExpressionNode;
class TreeGenerator;
struct DeclaredTypeSite;
struct GenericTypeParam;

// A declared value (a parameter default, an annotation argument) parsed as
// one expression in the Context by a nested parser, its tokens at the
// positions of the tokens as written; null for no tokens.
std::shared_ptr<ExpressionNode> parseDeclarationValue(const std::vector<TokenPtr> &tokens,
                                                      const std::shared_ptr<Context> &context);

// The instantiated base of a type named in a generic clause; the text
// unchanged when empty, a function type or one of the clause's parameters.
// Unknown types fail with "Unknown " + role + " type " + text.
std::string resolveDeclaredType(const std::string &text, const std::vector<GenericTypeParam> &parameters,
                                const std::shared_ptr<Context> &context, const TokenPtr &token,
                                const std::string &role);

// Rejects a cycle among supertypes reachable from the classes of a parsed
// file (supertypes as written) and from classes its parse loaded without a
// parse (supertypes as declared in their Context); other types are followed
// through the Context, loading what it does not know.
void rejectSupertypeCycles(const std::vector<ClassNode *> &classes, const std::shared_ptr<Context> &context,
                           const std::vector<std::pair<DeclaredTypeSite, std::shared_ptr<Context>>> &loaded);

// Appends, in pre-order, every this(...) and super(...) call of the subtree.
void collectConstructorCalls(const std::shared_ptr<AbstractNode> &node, std::vector<std::shared_ptr<AbstractNode>> &out);

// True when the name is already bound by an enclosing lambda or
// comprehension of the expression or declared in scope; a new name is
// appended to the bound names. A lambda parameter may not redefine a name.
bool scopeRedefinitionCheck(std::vector<std::string> &boundNames, const std::shared_ptr<Context> &context,
                            bool inLambda, const TokenPtr &token, const std::string &name);

// A property declared in a class body, as the class rules read it.
struct DeclaredProperty {
  std::string name;
  std::string type;
  std::vector<std::string> modifiers;
  bool hasGetter = false;
  bool hasSetter = false;
  TokenPtr token;
};

// The properties declared in the class body, in declaration order.
std::vector<DeclaredProperty> declaredPropertiesOf(const std::shared_ptr<ClassNode> &classNode);

// The class-level rules over the class and the given properties.
void validateClassRules(TreeGenerator &generator, const std::shared_ptr<ClassNode> &classNode,
                        const std::shared_ptr<Context> &context, const TokenPtr &token,
                        const std::vector<DeclaredProperty> &properties);

}  // namespace zolv::compiler
