// Definite assignment of out parameters.
#include "compiler/codegen/statements/OutParameterChecker.h"

#include "compiler/codegen/declarations/AssignmentNode.h"
#include "compiler/codegen/declarations/DeclarationNode.h"
#include "compiler/codegen/declarations/IndexedAssignmentNode.h"
#include "compiler/codegen/expressions/CallArguments.h"
#include "compiler/codegen/expressions/ReferenceArguments.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/FunctionParam.h"
#include "compiler/codegen/nodes/SingleEvaluationExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/codegen/statements/BreakNode.h"
#include "compiler/codegen/statements/ClassNode.h"
#include "compiler/codegen/statements/ContinueNode.h"
#include "compiler/codegen/statements/ForNode.h"
#include "compiler/codegen/statements/FunctionNode.h"
#include "compiler/codegen/statements/IfNode.h"
#include "compiler/codegen/statements/ReturnNode.h"
#include "compiler/codegen/statements/ThrowNode.h"
#include "compiler/codegen/statements/TryCatchNode.h"
#include "compiler/codegen/statements/WhileNode.h"
#include "compiler/context/Context.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/base/CompilerException.h"

namespace zolv::compiler {

namespace out_parameter_detail {

// Callee text that marks a call node as a lambda expression; checkExpression compares against it.
constexpr std::string_view kLambdaMarker = "__zolv_lambda_expr__";

// "p.x" gives "p". Without a dot, find returns npos and substr keeps the whole name.
std::string baseName(const std::string &name) { return name.substr(0, name.find('.')); }

// A flow with no exits that can continue. Callers that end the path set fallsThrough to false
// afterwards.
AssignmentFlow fallThrough(AssignedSet assigned) {
  AssignmentFlow flow;
  flow.assigned = std::move(assigned);
  return flow;
}

// Adds copies of the exit sets and leaves the assigned set and fallsThrough of the target alone.
void appendExits(AssignmentFlow &into, const AssignmentFlow &from) {
  into.exitStates.insert(into.exitStates.end(), from.exitStates.begin(), from.exitStates.end());
}

// Branches that join: the exits of all, in order; what every branch that
// falls through has assigned, or the incoming set when none falls through.
AssignmentFlow joinBranches(const std::vector<AssignmentFlow> &branches, const AssignedSet &incoming) {
  // If one branch falls through with {p, q} and the other with {p}, the result is {p}. If the
  // second branch returns instead, it has no say in what follows and the result is {p, q}; its
  // return is still kept among the exits.
  AssignmentFlow joined;
  std::vector<AssignedSet> open;
  for (const AssignmentFlow &branch : branches) {
    appendExits(joined, branch);
    if (branch.fallsThrough) open.push_back(branch.assigned);
  }
  joined.fallsThrough = !open.empty();
  joined.assigned = open.empty() ? incoming : intersectAssignedSets(open);
  return joined;
}

} // namespace out_parameter_detail

namespace opd = out_parameter_detail;

AssignedSet intersectAssignedSets(const std::vector<AssignedSet> &sets) {
  if (sets.empty()) return {};
  // Starts from the first set and removes what a later one lacks: {p, q}, {p} and {p, r} leave
  // {p}.
  AssignedSet result = sets.front();
  for (std::size_t i = 1; i < sets.size(); ++i)
    std::erase_if(result, [&](const std::string &name) { return !sets[i].contains(name); });
  return result;
}

void checkOutParameters(const std::vector<FunctionParam> &parameters,
                        const std::vector<std::shared_ptr<AbstractNode>> &body, const TokenPtr &token,
                        const std::string &functionName) {
  std::vector<std::string> outParameters;
  for (const FunctionParam &parameter : parameters)
    if (parameter.passingMode == FunctionParam::Out) outParameters.push_back(parameter.name);
  if (outParameters.empty()) return;
  OutParameterChecker(std::move(outParameters), token, functionName).checkBody(body);
}

// The set is built from the member outParameters_, not from the argument, which has been moved
// from by then. This relies on outParameters_ being declared before outParameterSet_. The vector
// keeps parameter order for messages, and the set answers lookups.
OutParameterChecker::OutParameterChecker(std::vector<std::string> outParameters, TokenPtr token,
                                         std::string functionName)
    : outParameters_(std::move(outParameters)), outParameterSet_(outParameters_.begin(), outParameters_.end()),
      token_(std::move(token)), functionName_(std::move(functionName)) {}

bool OutParameterChecker::allAssigned(const AssignedSet &assigned) const {
  for (const std::string &name : outParameters_)
    if (!assigned.contains(name)) return false;
  return true;
}

// The walk starts with the empty set, as no out parameter has a value on entry. Returns are tested
// apart from the end of the body: in "if c: return" followed by "p = 1", the end has {p}, but the
// return was reached with {} and the function is rejected.
void OutParameterChecker::checkBody(const std::vector<std::shared_ptr<AbstractNode>> &body) {
  const AssignmentFlow flow = analyzeStatements(body, {});
  for (const AssignedSet &exit : flow.exitStates)
    if (!allAssigned(exit)) reportUnassigned();
  if (flow.fallsThrough && !allAssigned(flow.assigned)) reportUnassigned();
}

AssignmentFlow OutParameterChecker::analyzeStatements(const std::vector<std::shared_ptr<AbstractNode>> &statements,
                                                      const AssignedSet &incoming) {
  AssignmentFlow state = opd::fallThrough(incoming);
  for (const auto &statement : statements) {
    // Statements after a return, throw, break or continue cannot run, so they are not examined and
    // reads in them raise no error.
    if (!state.fallsThrough) break;
    AssignmentFlow result = analyzeStatement(statement, state.assigned);
    // Exits pile up over the whole list, while the assigned set and fallsThrough are replaced by
    // those of the latest statement.
    opd::appendExits(state, result);
    state.assigned = std::move(result.assigned);
    state.fallsThrough = result.fallsThrough;
  }
  return state;
}

AssignmentFlow OutParameterChecker::analyzeStatement(const std::shared_ptr<AbstractNode> &statement,
                                                     const AssignedSet &incoming) {
  AbstractNode *node = statement.get();
  // A nested function or class does not run where it is declared, so its body neither assigns nor
  // reads for this path. The test has to come before the fallback at the end, which would walk
  // into the children.
  if (node == nullptr || dynamic_cast<FunctionNode *>(node) || dynamic_cast<ClassNode *>(node)) {
    return opd::fallThrough(incoming);
  }
  AssignedSet working = incoming;
  if (auto *assignment = dynamic_cast<AssignmentNode *>(node)) {
    const std::string &target = assignment->text;
    // A compound assignment reads its target first; a dotted target reads its base.
    if (!isOutParameter(target) || assignment->operatorText != "=") checkRead(target, assignment->token, working);
    // The right side is checked before the target is added, so "p = p + 1" is an error while p is
    // unassigned. A dotted target such as p.x is not itself an out parameter, so it adds nothing
    // to the set.
    checkExpression(assignment->firstChild(), working);
    if (isOutParameter(target)) working.insert(target);
    return opd::fallThrough(std::move(working));
  }
  // The initializer matters because a call inside it may assign an out parameter.
  if (auto *declaration = dynamic_cast<DeclarationNode *>(node)) {
    checkExpression(declaration->firstChildExpression(), working);
    return opd::fallThrough(std::move(working));
  }
  // Storing into an element reads the container, so p[0] = 1 needs p assigned beforehand and does
  // not count as assigning p. The parts share one working set, so an out argument in the index
  // counts for the value checked last.
  if (auto *indexed = dynamic_cast<IndexedAssignmentNode *>(node)) {
    checkExpression(indexed->targetExpression, working);
    checkExpression(indexed->indexExpression, working);
    checkExpression(indexed->sliceStart, working);
    checkExpression(indexed->sliceStop, working);
    checkExpression(indexed->sliceStep, working);
    checkExpression(indexed->firstChild(), working);
    return opd::fallThrough(std::move(working));
  }
  // The operands are checked first, so a call in "return f(p)" that assigns p counts for this
  // exit. The set is copied into the flow because the return case then moves it into exitStates. A
  // throw ends the path without adding an exit.
  if (dynamic_cast<ReturnNode *>(node) || dynamic_cast<ThrowNode *>(node)) {
    for (const auto &child : node->children) checkExpression(child, working);
    AssignmentFlow flow = opd::fallThrough(working);
    flow.fallsThrough = false;
    if (dynamic_cast<ReturnNode *>(node)) flow.exitStates.push_back(std::move(working));
    return flow;
  }
  // The path ends here without being an exit of the function. The set at this point can be
  // dropped, since the loops below take nothing from the end of their body.
  if (dynamic_cast<BreakNode *>(node) || dynamic_cast<ContinueNode *>(node)) {
    AssignmentFlow flow = opd::fallThrough(incoming);
    flow.fallsThrough = false;
    return flow;
  }
  // The condition runs before either branch, so what it assigns holds in both. Without an else,
  // the path that skips the body joins with the condition's set, and an assignment made just in
  // the body is lost. An elif arrives as elseBranch and is analysed by recursion.
  if (auto *branch = dynamic_cast<IfNode *>(node)) {
    checkExpression(branch->condition, working);
    const AssignmentFlow then = analyzeStatements(node->children, working);
    const AssignmentFlow otherwise =
        branch->elseBranch ? analyzeStatement(branch->elseBranch, working) : opd::fallThrough(working);
    return opd::joinBranches({then, otherwise}, working);
  }
  if (auto *loop = dynamic_cast<WhileNode *>(node)) {
    // Assignments in a loop body never count after the loop.
    checkExpression(loop->condition, working);
    // The body may run zero times, so the flow continues with the set after the condition. Returns
    // inside the body still count. One pass is enough, because later rounds start with at least
    // what the first one had.
    AssignmentFlow flow = opd::fallThrough(working);
    opd::appendExits(flow, analyzeStatements(node->children, working));
    return flow;
  }
  // The bounds and the iterable are checked before the body, so out arguments in them count both
  // inside and after the loop. The body's end is dropped, as for while.
  if (auto *loop = dynamic_cast<ForNode *>(node)) {
    checkExpression(loop->rangeStart, working);
    checkExpression(loop->rangeEnd, working);
    checkExpression(loop->rangeStep, working);
    checkExpression(loop->iterable, working);
    AssignmentFlow flow = opd::fallThrough(working);
    opd::appendExits(flow, analyzeStatements(node->children, working));
    return flow;
  }
  if (auto *attempt = dynamic_cast<TryCatchNode *>(node)) return analyzeTry(*attempt, incoming);
  if (dynamic_cast<ExpressionNode *>(node)) {
    checkExpression(statement, working);
    return opd::fallThrough(std::move(working));
  }
  // What remains, such as a block, is treated as a list of its child statements.
  return analyzeStatements(node->children, incoming);
}

AssignmentFlow OutParameterChecker::analyzeTry(const TryCatchNode &statement, const AssignedSet &incoming) {
  // The resources, in order.
  AssignedSet working = incoming;
  // Each resource sees what the earlier ones assigned, and the try block and the clauses start
  // from the final set.
  for (const TryResource &resource : statement.resources)
    if (resource.declaration) working = analyzeStatement(resource.declaration, working).assigned;
  // The try block and each catch clause, all from the state before the try block.
  std::vector<AssignmentFlow> branches;
  // An exception may strike before the try block has assigned anything, so a catch clause cannot
  // count on those assignments. If try assigns p and a clause that falls through does not, p is
  // unassigned afterwards. A clause that throws or returns is left out of that comparison.
  branches.push_back(statement.tryBlock ? analyzeStatement(statement.tryBlock, working) : opd::fallThrough(working));
  for (const CatchClause &clause : statement.catches)
    branches.push_back(clause.block ? analyzeStatement(clause.block, working) : opd::fallThrough(working));
  const AssignmentFlow merged = opd::joinBranches(branches, working);
  if (!statement.finallyBlock) return merged;
  // Every way out runs the finally block.
  const auto &finallyStatements = statement.finallyBlock->children;
  // Starts closed and is opened below if both the merged branches and the finally block can reach
  // their end.
  AssignmentFlow result = opd::fallThrough(working);
  result.fallsThrough = false;
  if (merged.fallsThrough) {
    AssignmentFlow after = analyzeStatements(finallyStatements, merged.assigned);
    opd::appendExits(result, after);
    if (after.fallsThrough) {
      result.assigned = std::move(after.assigned);
      result.fallsThrough = true;
    }
  }
  // A return inside try or catch leaves after finally has run, so finally's assignments are added
  // to that exit: {} becomes {p} when finally assigns p. If finally cannot reach its end, the
  // pending return is dropped and finally's own exits take its place.
  for (const AssignedSet &exit : merged.exitStates) {
    AssignmentFlow after = analyzeStatements(finallyStatements, exit);
    opd::appendExits(result, after);
    if (after.fallsThrough) result.exitStates.push_back(std::move(after.assigned));
  }
  // This pass stands for an exception that no clause caught. Finally then starts with just the
  // resources' assignments, so it may not read a parameter assigned in the try block alone. A
  // return in finally turns this path into a normal exit and is recorded; falling off its end is
  // not, because the exception goes on.
  opd::appendExits(result, analyzeStatements(finallyStatements, working));
  return result;
}

// Walks an expression and updates the caller's set in place, so out arguments found in an earlier
// part count for later parts.
void OutParameterChecker::checkExpression(const std::shared_ptr<AbstractNode> &expression, AssignedSet &assigned) {
  AbstractNode *node = expression.get();
  if (node == nullptr) return;
  if (auto *single = dynamic_cast<SingleEvaluationExpressionNode *>(node)) {
    checkExpression(single->operand, assigned);
    return;
  }
  // The token type keeps a literal whose text happens to match a parameter name from counting as a
  // read.
  if (auto *value = dynamic_cast<ValueExpressionNode *>(node)) {
    if (value->token && value->token->type == TokenTypes::IDENTIFIER) checkRead(value->token->text, value->token, assigned);
    return;
  }
  if (auto *call = dynamic_cast<CallableExpressionNode *>(node)) {
    if (!call->token) return;
    const std::string &callee = call->token->text;
    // 4.1 A lambda may only read what is assigned where it is written.
    if (callee == opd::kLambdaMarker) {
      // The body is checked on a copy because writing a lambda does not run it: assignments inside
      // it must not count for the code that follows.
      AssignedSet copy = assigned;
      for (const auto &child : call->children) checkExpression(child, copy);
      return;
    }
    // 4.2 The receiver is read; arguments for out parameters of the callee
    //     assign the out parameters passed there.
    if (callee.find('.') != std::string::npos) checkRead(opd::baseName(callee), call->token, assigned);
    const std::vector<CallArgument> arguments = normalizeNamedArguments(call->children);
    std::vector<char> passingModes;
    std::vector<std::int32_t> argumentParameters;
    const bool resolved = resolveCallPassingModes(*call, arguments, "", passingModes, argumentParameters);
    // Names are gathered and added after the loop, since the callee assigns them during the call
    // and not while arguments are evaluated. If f's first parameter is out, f(p, p) is still an
    // error while p is unassigned.
    std::vector<std::string> collected;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      // Without a resolved callee or a mapping for this argument the index is -1, and the argument
      // is checked as an ordinary read.
      const std::int32_t parameter =
          resolved && i < argumentParameters.size() ? argumentParameters[i] : std::int32_t{-1};
      const bool feedsOut = parameter >= 0 && static_cast<std::size_t>(parameter) < passingModes.size() &&
                            passingModes[static_cast<std::size_t>(parameter)] == 1;
      std::string name;
      // Passing an out parameter on whole is an assignment and not a read, so the read check is
      // skipped. Other arguments, such as p.x, fall through to it.
      if (feedsOut && outArgumentName(arguments[i].value, name)) {
        collected.push_back(std::move(name));
        continue;
      }
      checkExpression(arguments[i].value, assigned);
    }
    assigned.insert(collected.begin(), collected.end());
    return;
  }
  // Operands are visited in child order against the same set; children that are not expressions
  // are passed over.
  for (const auto &child : node->children)
    if (dynamic_cast<ExpressionNode *>(child.get())) checkExpression(child, assigned);
}

// A dotted name reads its base, so p.x needs p. Names that are not out parameters return at once,
// which lets callers pass whatever identifier they find.
void OutParameterChecker::checkRead(const std::string &name, const TokenPtr &token, const AssignedSet &assigned) {
  const std::string base = opd::baseName(name);
  if (!isOutParameter(base) || assigned.contains(base)) return;
  throw CompilerException(token ? token : token_,
                          "out parameter '" + base + "' cannot be read before it is assigned in " + functionName_,
                          CompilerException::TypeErrorKind);
}

bool OutParameterChecker::outArgumentName(const std::shared_ptr<ExpressionNode> &argument, std::string &name) const {
  const auto *value = dynamic_cast<const ValueExpressionNode *>(argument.get());
  if (value == nullptr || !value->token || value->token->type != TokenTypes::IDENTIFIER) return false;
  const std::string &text = value->token->text;
  // Passing p.x needs p to have a value already, so a dotted name is refused here. The output name
  // is written just before returning true.
  if (text.find('.') != std::string::npos || !isOutParameter(text)) return false;
  name = text;
  return true;
}

void OutParameterChecker::reportUnassigned() const {
  std::string list;
  // The message lists all the out parameters, including those that were assigned: with p set and q
  // missing it still names 'p', 'q'.
  for (const std::string &name : outParameters_) list += (list.empty() ? "'" : ", '") + name + "'";
  throw CompilerException(token_, "out parameter " + list + " must be assigned on every normal exit of " + functionName_,
                          CompilerException::TypeErrorKind);
}

} // namespace zolv::compiler
