// The proof, before a function or method is written, that each out
// parameter is assigned on every normal exit (every return, and the end of
// the body when control reaches it) and never read before it is assigned. A
// forward flow analysis over the syntax tree tracks the set of out
// parameters definitely assigned on the path being followed; a throw is not a
// normal exit. Writes no IR.
#pragma once

#include "compiler/base/Token.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace zolv::compiler {

class AbstractNode;
class ExpressionNode;
class TryCatchNode;
struct FunctionParam;

using AssignedSet = std::unordered_set<std::string>;

// What analysing a statement or a statement list found.
struct AssignmentFlow {
  AssignedSet assigned;               // out parameters assigned where control leaves at the end
  bool fallsThrough = true;           // control can leave at the end
  std::vector<AssignedSet> exitStates;  // the assigned set at each return reached, in discovery order
};

class OutParameterChecker {
public:
  // The out parameters in parameter order.
  OutParameterChecker(std::vector<std::string> outParameters, TokenPtr token, std::string functionName);

  void checkBody(const std::vector<std::shared_ptr<AbstractNode>> &body);
  AssignmentFlow analyzeStatements(const std::vector<std::shared_ptr<AbstractNode>> &statements,
                                   const AssignedSet &incoming);
  AssignmentFlow analyzeStatement(const std::shared_ptr<AbstractNode> &statement, const AssignedSet &incoming);
  AssignmentFlow analyzeTry(const TryCatchNode &statement, const AssignedSet &incoming);
  void checkExpression(const std::shared_ptr<AbstractNode> &expression, AssignedSet &assigned);
  void checkRead(const std::string &name, const TokenPtr &token, const AssignedSet &assigned);
  // The argument is a plain identifier naming an out parameter of this function.
  bool outArgumentName(const std::shared_ptr<ExpressionNode> &argument, std::string &name) const;
  [[noreturn]] void reportUnassigned() const;

private:
  bool isOutParameter(const std::string &name) const { return outParameterSet_.contains(name); }
  bool allAssigned(const AssignedSet &assigned) const;

  std::vector<std::string> outParameters_;
  AssignedSet outParameterSet_;
  TokenPtr token_;
  std::string functionName_;
};

// Runs the proof for a function's parameters and body; nothing happens when
// it has no out parameter. TypeErrors: "out parameter 'p' cannot be read
// before it is assigned in f" at the reading token, "out parameter 'p', 'q'
// must be assigned on every normal exit of f" at the function's token.
void checkOutParameters(const std::vector<FunctionParam> &parameters,
                        const std::vector<std::shared_ptr<AbstractNode>> &body, const TokenPtr &token,
                        const std::string &functionName);

// The names present in every set; empty for no set.
AssignedSet intersectAssignedSets(const std::vector<AssignedSet> &sets);

} // namespace zolv::compiler
