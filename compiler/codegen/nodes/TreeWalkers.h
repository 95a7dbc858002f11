// Walkers over the syntax tree that operator, call and indexed-assignment
// lowering share: the element list of a comma chain or a tuple literal.
// (The comparison-chain walker and the node builders of the same family
// join this file as their lowerings are built.)
#pragma once

#include <memory>
#include <vector>

namespace zolv::compiler {

class ExpressionNode;

// a, b, (c, d) gives a, b, c, d: a "," operator with two operands and a tuple
// literal are flattened, in order; anything else is appended as it is.
void flattenCommaOperands(const std::shared_ptr<ExpressionNode> &expression,
                          std::vector<std::shared_ptr<ExpressionNode>> &elements);
// The same, without null entries.
void flattenArgumentExpressions(const std::shared_ptr<ExpressionNode> &expression,
                                std::vector<std::shared_ptr<ExpressionNode>> &elements);

} // namespace zolv::compiler
