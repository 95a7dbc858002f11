// TryCatchNode: the try statement. Text "try"; no children: the try block,
// the resources, the catch clauses and the finally block are fields.
#pragma once

#include "compiler/codegen/nodes/AbstractNode.h"

#include <string>
#include <vector>

namespace zolv::compiler {

// One catch clause; the vector's order is the matching order.
struct CatchClause {
  std::string exceptionType;  // as resolved by the parser
  std::string variableName;   // empty when the clause binds no variable
  std::shared_ptr<AbstractNode> block;  // the "catch" BlockNode
  TokenPtr token;                       // the first token of the clause's signature
};

// One resource of a try-with-resources, in the order written.
struct TryResource {
  // A DeclarationNode of a new variable, or an AssignmentNode "=" to an
  // existing one; the initial value is its first child.
  std::shared_ptr<AbstractNode> declaration;
  std::string variableName;
  std::string typeName;                  // declared or inferred by the parser
  std::shared_ptr<Context> scopeContext; // the statement's scope
  std::shared_ptr<Context> blockContext; // the try block's scope
};

class TryCatchNode : public AbstractNode {
public:
  // Every field starts empty; declares nothing.
  TryCatchNode(std::shared_ptr<Context> context, TokenPtr token);
  ~TryCatchNode() override;

  // Folding never reaches into a try statement yet: always null.
  std::shared_ptr<AbstractNode> foldConstants() override;
  void generateILCode(std::ostream &out) override;

  void setTryBlock(std::shared_ptr<AbstractNode> block);
  void setFinallyBlock(std::shared_ptr<AbstractNode> block);
  void addCatchClause(const std::string &exceptionType, const std::string &variableName,
                      std::shared_ptr<AbstractNode> block, TokenPtr token);
  void addResource(std::shared_ptr<AbstractNode> declaration, const std::string &variableName,
                   const std::string &typeName, std::shared_ptr<Context> scopeContext,
                   std::shared_ptr<Context> blockContext);

  std::shared_ptr<AbstractNode> tryBlock;      // the "try" BlockNode
  std::shared_ptr<AbstractNode> finallyBlock;  // the "finally" BlockNode, or null
  std::vector<TryResource> resources;
  std::vector<CatchClause> catches;
  bool resourcesResolved = false;
  bool catchesResolved = false;
};

} // namespace zolv::compiler
