/*
 * Reduces expression trees to flat lists or single answers by recursion, and builds the small
 * nodes that lowering puts in place of written ones. Shapes are recognised by node class, token
 * text and operand count. The list walks append to the caller's vectors without clearing them, so
 * one list can gather several trees. The entries share ownership of the tree's own nodes, so a
 * change made through a list shows in the tree.
 */
#include "compiler/codegen/nodes/TreeWalkers.h"

#include "compiler/codegen/expressions/CallArguments.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"

namespace zolv::compiler {

namespace tree_walkers_detail {

constexpr std::string_view kTupleLiteralCallee = "__zolv_tuple_literal__";

// A "," operator with exactly two operands.
const OperatorExpressionNode *asCommaPair(const AbstractNode *node) {
  // The cast turns a null node into null, so callers need no test of their own. The size test is
  // what lets them read children[0] and children[1]. The result is a borrowed pointer, valid only
  // while the tree keeps the node.
  const auto *comma = dynamic_cast<const OperatorExpressionNode *>(node);
  return comma != nullptr && comma->token && comma->token->text == "," && comma->children.size() == 2 ? comma
                                                                                                    : nullptr;
}

// A call of the tuple literal marker (the whole callee text).
const CallableExpressionNode *asTupleLiteral(const AbstractNode *node) {
  const auto *tuple = dynamic_cast<const CallableExpressionNode *>(node);
  return tuple != nullptr && tuple->token && tuple->token->text == kTupleLiteralCallee ? tuple : nullptr;
}

// Common core of flattenCommaOperands and flattenArgumentExpressions, which differ only in
// keepNull. Recursion goes as deep as the commas nest: a chain of 1000 elements leaning to one
// side takes about 1000 calls.
void flatten(const std::shared_ptr<ExpressionNode> &expression, std::vector<std::shared_ptr<ExpressionNode>> &elements,
             bool keepNull) {
  // A comma pair, left then right.
  if (const OperatorExpressionNode *comma = asCommaPair(expression.get())) {
    // A child that is no expression becomes null in the cast; with keepNull it still takes its
    // place in the list, otherwise it vanishes and later elements move up.
    flatten(std::dynamic_pointer_cast<ExpressionNode>(comma->children[0]), elements, keepNull);
    flatten(std::dynamic_pointer_cast<ExpressionNode>(comma->children[1]), elements, keepNull);
    return;
  }
  // A tuple literal, operand by operand.
  if (const CallableExpressionNode *tuple = asTupleLiteral(expression.get())) {
    // A literal without operands adds nothing, not even a null entry.
    for (const auto &child : tuple->children) {
      flatten(std::dynamic_pointer_cast<ExpressionNode>(child), elements, keepNull);
    }
    return;
  }
  // One element.
  if (expression || keepNull) elements.push_back(expression);
}

// A value node, or a call node without arguments.
bool isLeafReference(const AbstractNode &node) {
  return dynamic_cast<const ValueExpressionNode *>(&node) != nullptr ||
         (dynamic_cast<const CallableExpressionNode *>(&node) != nullptr && node.children.empty());
}

bool isValueOrCall(const AbstractNode *node) {
  return dynamic_cast<const ValueExpressionNode *>(node) != nullptr ||
         dynamic_cast<const CallableExpressionNode *>(node) != nullptr;
}

} // namespace tree_walkers_detail

namespace twd = tree_walkers_detail;

// ---- Element lists -----------------------------------------------------------------------------------

void flattenCommaOperands(const std::shared_ptr<ExpressionNode> &expression,
                          std::vector<std::shared_ptr<ExpressionNode>> &elements) {
  // A null expression gives one null entry here, so callers must test elements before using them;
  // flattenArgumentExpressions adds none for it.
  twd::flatten(expression, elements, true);
}

void flattenArgumentExpressions(const std::shared_ptr<ExpressionNode> &expression,
                                std::vector<std::shared_ptr<ExpressionNode>> &elements) {
  twd::flatten(expression, elements, false);
}

void collectTupleElements(const std::shared_ptr<AbstractNode> &node,
                          std::vector<std::shared_ptr<ExpressionNode>> &elements) {
  if (!node) return;
  // A tuple literal's operands stay whole.
  if (const CallableExpressionNode *tuple = twd::asTupleLiteral(node.get())) {
    // No recursion here, unlike flatten: a literal holding a and the literal (b, c) gives two
    // items, the second being the inner literal itself.
    for (const auto &child : tuple->children) {
      if (auto element = std::dynamic_pointer_cast<ExpressionNode>(child)) elements.push_back(std::move(element));
    }
    return;
  }
  // A comma pair, left then right.
  if (const OperatorExpressionNode *comma = twd::asCommaPair(node.get())) {
    // The recursive call opens a tuple literal that is a direct operand of the comma: a, (b, c)
    // gives a, b and c.
    collectTupleElements(comma->children[0], elements);
    collectTupleElements(comma->children[1], elements);
    return;
  }
  // Any other expression.
  if (auto element = std::dynamic_pointer_cast<ExpressionNode>(node)) elements.push_back(std::move(element));
}

// ---- Comparison chains ---------------------------------------------------------------------------------

bool isOrderingOperator(std::string_view operatorText) {
  return operatorText == "<" || operatorText == "<=" || operatorText == ">" || operatorText == ">=";
}

void flattenComparisonChain(const std::shared_ptr<ExpressionNode> &expression,
                            std::vector<std::shared_ptr<ExpressionNode>> &operands,
                            std::vector<std::string> &operators) {
  // An ordering comparison of two expressions: left, operator, right.
  const auto *comparison = dynamic_cast<const OperatorExpressionNode *>(expression.get());
  if (comparison != nullptr && comparison->token && isOrderingOperator(comparison->token->text) &&
      comparison->children.size() == 2) {
    auto left = std::dynamic_pointer_cast<ExpressionNode>(comparison->children[0]);
    auto right = std::dynamic_pointer_cast<ExpressionNode>(comparison->children[1]);
    // Both sides are checked before anything is appended, so a comparison with an unusable side is
    // added whole as one operand and leaves no stray operator.
    if (left && right) {
      // For (a < b) <= c the left call adds a, "<" and b, then "<=" and c follow. Each split adds
      // one operator between its two sides, so lists that start empty end with one more operand
      // than operators; operators[i] stands between operands[i] and operands[i + 1].
      flattenComparisonChain(left, operands, operators);
      operators.push_back(comparison->token->text);
      flattenComparisonChain(right, operands, operators);
      return;
    }
  }
  // One operand.
  operands.push_back(expression);
}

// ---- Looks into a subtree ------------------------------------------------------------------------------

void findFirstReferencedVariable(const std::shared_ptr<AbstractNode> &node, const ILGenContext &generation,
                                 std::string &found) {
  // Nothing to look at, or the search is over.
  if (!node || !found.empty()) return;
  // An identifier that names a variable.
  const TokenPtr &token = node->token;
  // A call with arguments is no hit by its own name, so for f(x) the search passes over f and goes
  // on to x. An identifier that is neither a local nor a global is passed over too.
  if (token && token->type == TokenTypes::IDENTIFIER && twd::isLeafReference(*node) &&
      (generation.hasLocal(token->text) || generation.hasGlobal(token->text))) {
    found = token->text;
    return;
  }
  // The children in order.
  for (const auto &child : node->children) {
    findFirstReferencedVariable(child, generation, found);
    if (!found.empty()) return;
  }
}

TokenPtr operandLeadingToken(const std::shared_ptr<AbstractNode> &operand) {
  // The casts accept null, so a null operand reaches the final return without being dereferenced.
  if (twd::isValueOrCall(operand.get())) return operand->token;
  if (dynamic_cast<const OperatorExpressionNode *>(operand.get()) != nullptr && !operand->children.empty() &&
      twd::isValueOrCall(operand->children.front().get())) {
    // Looks only one level down: if the first child is itself an operator node, the result is
    // null.
    return operand->children.front()->token;
  }
  return nullptr;
}

std::shared_ptr<ExpressionNode> argumentExpressionAt(const AbstractNode &lowered, std::size_t n) {
  return n < lowered.children.size() ? std::dynamic_pointer_cast<ExpressionNode>(lowered.children[n]) : nullptr;
}

// ---- Synthetic nodes -------------------------------------------------------------------------------------

std::shared_ptr<OperatorExpressionNode> makeBinaryOperatorNode(const AbstractNode &lowered, const std::string &op,
                                                               std::shared_ptr<ExpressionNode> left,
                                                               std::shared_ptr<ExpressionNode> right) {
  // The lowered node's token, copied whole (its source and tokenizer stay
  //    for diagnostics) and made the operator.
  TokenPtr token = lowered.token ? std::make_shared<Token>(*lowered.token)
                                 : makeSyntheticToken(nullptr, TokenTypes::OPERATOR, op);
  // These writes must go to the copy: the lowered node still holds the original token, and
  // changing that would change the operator it is recognised by.
  token->type = TokenTypes::OPERATOR;
  token->text = op;
  // The node and its two operands.
  auto node = std::make_shared<OperatorExpressionNode>(lowered.context, std::move(token));
  // The order counts, since the walkers above read children[0] as the left operand and children[1]
  // as the right.
  node->addChild(std::move(left));
  node->addChild(std::move(right));
  return node;
}

std::shared_ptr<ValueExpressionNode> makeBooleanLiteralNode(const AbstractNode &lowered, bool flag) {
  // The KEYWORD type matters: isLiteralToken finds "true" and "false" by text only under that
  // type, and so the new node gets isLiteral set.
  return std::make_shared<ValueExpressionNode>(
      lowered.context, makeSyntheticToken(lowered.token, TokenTypes::KEYWORD, flag ? "true" : "false"));
}

} // namespace zolv::compiler
