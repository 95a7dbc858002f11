// TryCatchNode: the try statement. Text "try"; no children: the try block,
// the resources, the catch clauses and the finally block are fields.
//
// Resource and catch types are resolved once per node, by whichever of the
// fold and the code generator runs first; the lowering itself is in
// TryLowering.cpp, the closing and error-state emitters in TryErrorState.h.
#pragma once

#include "compiler/codegen/nodes/AbstractNode.h"

#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

class ExpressionNode;

// One catch clause; the vector's order is the matching order.
struct CatchClause {
  std::string exceptionType;  // as written; the resolved name once the clause is resolved
  std::string variableName;   // empty when the clause binds no variable
  std::shared_ptr<AbstractNode> block;  // the "catch" BlockNode, or null
  TokenPtr token;                       // position of every diagnostic about the clause
};

// One resource of a try-with-resources, in the order written.
struct TryResource {
  // A DeclarationNode of a new variable, or an AssignmentNode "=" to an
  // existing one; the initial value is its first child. May be null.
  std::shared_ptr<AbstractNode> declaration;
  std::string variableName;
  std::string typeName;                  // declared or inferred by the parser; refined on resolution
  std::shared_ptr<Context> scopeContext; // the statement's scope
  std::shared_ptr<Context> blockContext; // the try block's scope

  // The initial-value expression, or null.
  std::shared_ptr<ExpressionNode> initializer() const;
  // A concrete static type of the initial value replaces a placeholder or
  // different type.
  void inferType();
  // Records the type in the record, the declaration and both scopes
  // (nothing for "", "Void" and the auto-typing sentinel).
  void setType(const std::string &type);
};

// "", "Void", "### auto typed var ###", "AutoClosable" and "zolv.AutoClosable".
bool isPlaceholderResourceType(std::string_view type);

class TryCatchNode : public AbstractNode {
public:
  // Every field starts empty; declares nothing.
  TryCatchNode(std::shared_ptr<Context> context, TokenPtr token);
  ~TryCatchNode() override;

  // Resolves the types, folds the parts in place; always null.
  std::shared_ptr<AbstractNode> foldConstants() override;
  void generateILCode(std::ostream &out) override;

  void setTryBlock(std::shared_ptr<AbstractNode> block);
  void setFinallyBlock(std::shared_ptr<AbstractNode> block);
  void addCatchClause(const std::string &exceptionType, const std::string &variableName,
                      std::shared_ptr<AbstractNode> block, TokenPtr token);
  void addResource(std::shared_ptr<AbstractNode> declaration, const std::string &variableName,
                   const std::string &typeName, std::shared_ptr<Context> scopeContext,
                   std::shared_ptr<Context> blockContext);

  // Each runs at most once per node; resources first. Diagnostics of the
  // resources carry the node's token, those of a clause the clause's.
  void resolveResourceTypes();
  void resolveCatchTypes();

  std::shared_ptr<AbstractNode> tryBlock;      // the "try" BlockNode
  std::shared_ptr<AbstractNode> finallyBlock;  // the "finally" BlockNode, or null
  std::vector<TryResource> resources;
  std::vector<CatchClause> catches;
  bool resourcesResolved = false;
  bool catchesResolved = false;
};

} // namespace zolv::compiler
