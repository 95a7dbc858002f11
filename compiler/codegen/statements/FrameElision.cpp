#include "compiler/codegen/statements/FrameElision.h"

#include <algorithm>
#include <cstddef>

#include "compiler/base/CompilerException.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/RaiseAnalysis.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/CodegenTypeNames.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/codegen/statements/AssertNode.h"
#include "compiler/codegen/statements/BlockNode.h"
#include "compiler/codegen/statements/ForNode.h"
#include "compiler/codegen/statements/IfNode.h"
#include "compiler/codegen/statements/PassNode.h"
#include "compiler/codegen/statements/ReturnNode.h"
#include "compiler/codegen/statements/WhileNode.h"
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"
#include "compiler/context/TypeNameGrammar.h"

namespace zolv::compiler {

namespace frameelision {

// The callee name of a call: the token text after its last '.'.
std::string_view calleeName(const Token &token) {
  std::string_view name = token.text;
  if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos) name.remove_prefix(dot + 1);
  return name;
}

bool isSelfCall(const AbstractNode &node, const std::string &functionName) {
  return node.token && node.token->isCall && calleeName(*node.token) == functionName;
}

// The static type of an expression as the analysis sees it: "" when typing
// it fails here. The analysis runs before the body is generated, so a name
// whose type its statement fixes (a loop variable over a generic list in a
// specialised function) may not type yet; the body reports what is really
// wrong when it is generated.
std::string probedType(const std::shared_ptr<ExpressionNode> &expression) {
  try {
    return inferExpressionType(expression);
  } catch (const CompilerException &) {
    return {};
  }
}

bool hasNumericOrBooleanType(const std::shared_ptr<AbstractNode> &node) {
  const auto expression = std::dynamic_pointer_cast<ExpressionNode>(node);
  return expression && isNumericOrBooleanTypeName(probedType(expression));
}

bool isFramelessNode(const std::shared_ptr<AbstractNode> &node, const std::string &functionName, bool lazy);

bool allFrameless(const std::vector<std::shared_ptr<AbstractNode>> &nodes, const std::string &functionName,
                  bool lazy) {
  for (const auto &node : nodes)
    if (!isFramelessNode(node, functionName, lazy)) return false;
  return true;
}

// A division or remainder of numbers: its only failure, a zero divisor, is
// tested and raised inline where the operator stands.
bool isNumericDivision(const AbstractNode &node) {
  if (!node.token) return false;
  const std::string_view op = node.token->text;
  if (op != "/" && op != "//" && op != "%") return false;
  if (node.children.size() != 2) return false;
  for (const auto &operand : node.children)
    if (!hasNumericOrBooleanType(operand)) return false;
  return true;
}

// `lazy`: the divisions of isNumericDivision count as frameless too (the
// body of a leaf that enters its frame only where it raises).
bool isFramelessNode(const std::shared_ptr<AbstractNode> &node, const std::string &functionName, bool lazy) {
  if (!node) return true;
  if (usesEvalOrCompile(node)) return false;
  // Numbers and truth values only: no text, box or object whose natives
  // could raise where no site entered the frame.
  if (lazy && dynamic_cast<const ExpressionNode *>(node.get()) && !hasNumericOrBooleanType(node)) return false;
  if (dynamic_cast<const CallableExpressionNode *>(node.get()) && node->token && node->token->isCall &&
      calleeName(*node->token) != functionName)
    return false;
  if (dynamic_cast<const OperatorExpressionNode *>(node.get()) && node->token && isFailingOperator(node->token->text) &&
      !(lazy && isNumericDivision(*node)))
    return false;
  if (textOperatorMayRaise(*node)) return false;
  // A step of a Char checks the new code point, which can fail.
  if (dynamic_cast<const OperatorExpressionNode *>(node.get()) && node->token &&
      (node->token->text == "++" || node->token->text == "--") && node->children.size() == 1) {
    const auto operand = std::dynamic_pointer_cast<ExpressionNode>(node->children.front());
    if (operand && simpleTypeName(probedType(operand)) == "Char") return false;
  }
  // A regular-expression literal compiles its pattern when it runs, which
  // can raise: the error's frame names the literal's function.
  if (dynamic_cast<const ValueExpressionNode *>(node.get()) && node->token && node->token->type == TokenTypes::REGEX)
    return false;
  if (dynamic_cast<const ReturnNode *>(node.get()) || dynamic_cast<const AssertNode *>(node.get()) ||
      dynamic_cast<const ExpressionNode *>(node.get()) || dynamic_cast<const BlockNode *>(node.get()))
    return allFrameless(node->children, functionName, lazy);
  if (const auto *loop = dynamic_cast<const ForNode *>(node.get())) {
    for (const auto &part : {loop->rangeStart, loop->rangeEnd, loop->rangeStep, loop->iterable})
      if (part && !isFramelessNode(part, functionName, lazy)) return false;
    return allFrameless(node->children, functionName, lazy);
  }
  if (const auto *branch = dynamic_cast<const IfNode *>(node.get())) {
    return branch->condition && dynamic_cast<const ExpressionNode *>(branch->condition.get()) &&
           isFramelessNode(branch->condition, functionName, lazy) && allFrameless(branch->children, functionName, lazy) &&
           (!branch->elseBranch || isFramelessNode(branch->elseBranch, functionName, lazy));
  }
  return false;
}

bool isSimpleStatement(const std::shared_ptr<AbstractNode> &statement, const std::string &functionName) {
  if (!statement) return true;
  if (dynamic_cast<const ReturnNode *>(statement.get()))
    return statement->children.size() == 1 && isCheapValueExpression(statement->children.front(), functionName);
  if (const auto *branch = dynamic_cast<const IfNode *>(statement.get()))
    return isCheapValueExpression(branch->condition, functionName) &&
           isSimpleReturnBody(branch->children, functionName) &&
           (!branch->elseBranch || isSimpleStatement(branch->elseBranch, functionName));
  if (dynamic_cast<const BlockNode *>(statement.get())) return isSimpleReturnBody(statement->children, functionName);
  return dynamic_cast<const PassNode *>(statement.get()) != nullptr;
}

// An operand of an operator that runs no method of a class: a number, a
// Boolean or a String.
bool isPlainOperand(const std::shared_ptr<AbstractNode> &node) {
  const auto expression = std::dynamic_pointer_cast<ExpressionNode>(node);
  if (!expression) return false;
  const std::string type = probedType(expression);
  return isNumericOrBooleanTypeName(type) || type == "String" || type == "zolv.String";
}

bool containsCall(const std::shared_ptr<AbstractNode> &node) {
  if (!node) return false;
  if (dynamic_cast<const CallableExpressionNode *>(node.get()) && node->token && node->token->isCall) return true;
  // An operator of a class runs its operator method, which may come back.
  if (dynamic_cast<const OperatorExpressionNode *>(node.get()))
    for (const auto &operand : node->children)
      if (!isPlainOperand(operand)) return true;
  for (const auto &child : node->children)
    if (containsCall(child)) return true;
  if (const auto *branch = dynamic_cast<const IfNode *>(node.get()))
    return containsCall(branch->condition) || containsCall(branch->elseBranch);
  if (const auto *loop = dynamic_cast<const WhileNode *>(node.get())) return containsCall(loop->condition);
  if (const auto *loop = dynamic_cast<const ForNode *>(node.get()))
    return containsCall(loop->rangeStart) || containsCall(loop->rangeEnd) || containsCall(loop->rangeStep) ||
           containsCall(loop->iterable);
  return false;
}

bool containsSelfCall(const std::shared_ptr<AbstractNode> &node, const std::string &functionName) {
  if (!node) return false;
  if (dynamic_cast<const CallableExpressionNode *>(node.get()) && isSelfCall(*node, functionName)) return true;
  for (const auto &child : node->children)
    if (containsSelfCall(child, functionName)) return true;
  if (const auto *branch = dynamic_cast<const IfNode *>(node.get()))
    return containsSelfCall(branch->condition, functionName) || containsSelfCall(branch->elseBranch, functionName);
  if (const auto *loop = dynamic_cast<const ForNode *>(node.get()))
    return containsSelfCall(loop->rangeStart, functionName) || containsSelfCall(loop->rangeEnd, functionName) ||
           containsSelfCall(loop->rangeStep, functionName) || containsSelfCall(loop->iterable, functionName);
  return false;
}

// The calls of the function itself that the expression makes whatever its
// operands' values: itself when it is one (and those of its arguments), and
// those of both operands of an arithmetic operator.
std::size_t unconditionalSelfCalls(const std::shared_ptr<AbstractNode> &node, const std::string &functionName) {
  if (!node) return 0;
  std::size_t count = 0;
  if (dynamic_cast<const CallableExpressionNode *>(node.get())) {
    if (!isSelfCall(*node, functionName)) return 0;
    count = 1;
  } else if (dynamic_cast<const OperatorExpressionNode *>(node.get())) {
    static constexpr std::string_view kArithmetic[] = {"+", "-", "*", "&", "|", "^"};
    bool arithmetic = false;
    for (std::string_view op : kArithmetic) arithmetic = arithmetic || (node->token && node->token->text == op);
    if (!arithmetic) return 0;
  } else {
    return 0;
  }
  for (const auto &child : node->children) count += unconditionalSelfCalls(child, functionName);
  return count;
}

// 0: no return calls the function, 1: each one that does calls it twice or
// more, 2: one calls it only once or maybe not.
int selfCallingReturns(const std::vector<std::shared_ptr<AbstractNode>> &nodes, const std::string &functionName);

int selfCallingReturnsOf(const std::shared_ptr<AbstractNode> &node, const std::string &functionName) {
  if (!node) return 0;
  if (dynamic_cast<const ReturnNode *>(node.get())) {
    if (node->children.empty() || !containsSelfCall(node->children.front(), functionName)) return 0;
    return unconditionalSelfCalls(node->children.front(), functionName) >= 2 ? 1 : 2;
  }
  int found = selfCallingReturns(node->children, functionName);
  if (const auto *branch = dynamic_cast<const IfNode *>(node.get()))
    found = std::max(found, selfCallingReturnsOf(branch->elseBranch, functionName));
  return found;
}

int selfCallingReturns(const std::vector<std::shared_ptr<AbstractNode>> &nodes, const std::string &functionName) {
  int found = 0;
  for (const auto &node : nodes) found = std::max(found, selfCallingReturnsOf(node, functionName));
  return found;
}

}  // namespace frameelision

bool everySelfCallingReturnRecurses(const std::vector<std::shared_ptr<AbstractNode>> &statements,
                                    const std::string &functionName) {
  return frameelision::selfCallingReturns(statements, functionName) == 1;
}

bool bodyContainsCall(const std::vector<std::shared_ptr<AbstractNode>> &statements) {
  for (const auto &statement : statements)
    if (frameelision::containsCall(statement)) return true;
  return false;
}

void emitDeadStackClear(ILGenContext &generation, std::uint64_t callsBefore) {
  if (generation.referenceResultCalls != callsBefore) generation.emit("call void @Zolv_clearDeadStack()");
}

namespace {

// A statement list of returns only (in blocks); never empty.
bool onlyReturns(const std::vector<std::shared_ptr<AbstractNode>> &statements) {
  if (statements.empty()) return false;
  for (const auto &statement : statements) {
    if (dynamic_cast<const ReturnNode *>(statement.get())) continue;
    if (!dynamic_cast<const BlockNode *>(statement.get()) || !onlyReturns(statement->children)) return false;
  }
  return true;
}

} // namespace

bool isCallFreeGuard(const std::shared_ptr<AbstractNode> &statement) {
  const auto *branch = dynamic_cast<const IfNode *>(statement.get());
  return branch != nullptr && !branch->elseBranch && branch->condition && onlyReturns(branch->children) &&
         !frameelision::containsCall(statement);
}

bool isFramelessBody(const std::vector<std::shared_ptr<AbstractNode>> &nodes, const std::string &functionName) {
  return frameelision::allFrameless(nodes, functionName, false);
}

bool isLazyFrameBody(const std::vector<std::shared_ptr<AbstractNode>> &nodes, const std::string &functionName) {
  return !bodyContainsCall(nodes) && frameelision::allFrameless(nodes, functionName, true);
}

bool isSimpleReturnBody(const std::vector<std::shared_ptr<AbstractNode>> &statements,
                        const std::string &functionName) {
  for (const auto &statement : statements)
    if (!frameelision::isSimpleStatement(statement, functionName)) return false;
  return true;
}

bool isCheapValueExpression(const std::shared_ptr<AbstractNode> &expression, const std::string &functionName) {
  if (!expression) return false;
  if (const auto *value = dynamic_cast<const ValueExpressionNode *>(expression.get())) {
    if (value->isLiteral) return true;
    return value->token && value->token->type == TokenTypes::IDENTIFIER &&
           value->token->text.find('.') == std::string::npos && frameelision::hasNumericOrBooleanType(expression);
  }
  auto allChildrenCheap = [&] {
    for (const auto &child : expression->children)
      if (!isCheapValueExpression(child, functionName)) return false;
    return true;
  };
  if (dynamic_cast<const CallableExpressionNode *>(expression.get()))
    return frameelision::isSelfCall(*expression, functionName) && allChildrenCheap() &&
           frameelision::hasNumericOrBooleanType(expression);
  if (dynamic_cast<const OperatorExpressionNode *>(expression.get())) {
    static constexpr std::string_view kCheap[] = {"+",  "-", "*",  "==",  "!=", "<", "<=", ">",
                                                  ">=", "and", "or", "not", "&",  "|", "^"};
    if (!expression->token) return false;
    bool listed = false;
    for (std::string_view op : kCheap) listed = listed || expression->token->text == op;
    return listed && frameelision::hasNumericOrBooleanType(expression) && allChildrenCheap();
  }
  return false;
}

} // namespace zolv::compiler
