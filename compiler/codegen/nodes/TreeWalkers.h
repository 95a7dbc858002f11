// Walkers over the syntax tree and builders of the few synthetic nodes that
// operator, call and indexed-assignment lowering need before they emit IR:
// the element lists of comma chains and tuple literals, the operands of a
// chain of ordering comparisons, the first variable a subtree names, and
// new binary operator and Boolean literal nodes. None writes IR; an
// unexpected node shape is a leaf, never an error.
#pragma once

#include "compiler/base/Token.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

class AbstractNode;
class ExpressionNode;
class ILGenContext;
class OperatorExpressionNode;
class ValueExpressionNode;

// ---- Element lists -----------------------------------------------------------------------------------

// a, b, (c, d) gives a, b, c, d: a "," operator with exactly two operands and
// a tuple literal (callee exactly "__zolv_tuple_literal__") are flattened, in
// order; anything else is appended as it is.
void flattenCommaOperands(const std::shared_ptr<ExpressionNode> &expression,
                          std::vector<std::shared_ptr<ExpressionNode>> &elements);
// The same, without null entries.
void flattenArgumentExpressions(const std::shared_ptr<ExpressionNode> &expression,
                                std::vector<std::shared_ptr<ExpressionNode>> &elements);
// The items of a tuple: a "," operator with two operands is flattened, a
// tuple literal's expression operands are taken whole (a tuple inside a
// tuple is one item), any other expression is one item; null and
// non-expression nodes are ignored.
void collectTupleElements(const std::shared_ptr<AbstractNode> &node,
                          std::vector<std::shared_ptr<ExpressionNode>> &elements);

// ---- Comparison chains ---------------------------------------------------------------------------------

// "<", "<=", ">" or ">=" exactly.
bool isOrderingOperator(std::string_view operatorText);
// The operands and operators of a chain of ordering comparisons in source
// order (a < b <= c: a, b, c and "<", "<="). An ordering operator with two
// expression operands is split; anything else, equality included, is one
// operand.
void flattenComparisonChain(const std::shared_ptr<ExpressionNode> &expression,
                            std::vector<std::shared_ptr<ExpressionNode>> &operands,
                            std::vector<std::string> &operators);

// ---- Looks into a subtree ------------------------------------------------------------------------------

// Depth first, the first identifier that names a local or a global of the
// emission context: a value node, or a call node without arguments. Stops at
// once when `found` is not empty (as it is after a hit).
void findFirstReferencedVariable(const std::shared_ptr<AbstractNode> &node, const ILGenContext &generation,
                                 std::string &found);
// The token the operand of "++" or "--" begins with: the operand's own for a
// value or call node, its first child's when it is an operator node whose
// first child is one; else null.
TokenPtr operandLeadingToken(const std::shared_ptr<AbstractNode> &operand);
// Child n of the lowered node as an expression; null past the last child or
// for a child that is no expression.
std::shared_ptr<ExpressionNode> argumentExpressionAt(const AbstractNode &lowered, std::size_t n);

// ---- Synthetic nodes -------------------------------------------------------------------------------------

// left op right, in the lowered node's Context, at a copy of its token made
// an OPERATOR token of that text.
std::shared_ptr<OperatorExpressionNode> makeBinaryOperatorNode(const AbstractNode &lowered, const std::string &op,
                                                               std::shared_ptr<ExpressionNode> left,
                                                               std::shared_ptr<ExpressionNode> right);
// The literal true or false (a KEYWORD token) at the lowered node's position,
// in its Context.
std::shared_ptr<ValueExpressionNode> makeBooleanLiteralNode(const AbstractNode &lowered, bool flag);

} // namespace zolv::compiler
