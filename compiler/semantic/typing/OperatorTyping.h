// Operator expression typing: unary and binary operators, indexing, the
// tuple operator, operator methods of classes, the common type of the two
// values of a conditional, and the reduced rules that type a lambda body
// whose parameters are known by name only (lambdaBodyExpressionType, in
// ExpressionTyping.h). Member access with "." is typed elsewhere.
#pragma once

#include "compiler/base/Token.h"

#include <memory>
#include <string>

namespace zolv::compiler {

class Context;
class OperatorExpressionNode;

// The return type of the operator method ("operator" + operator text) that
// the left or the right operand's class declares for the operand types.
std::string operatorMethodResultType(const std::shared_ptr<Context> &context,
                                     const std::shared_ptr<OperatorExpressionNode> &node,
                                     const std::string &methodName, const std::string &leftType,
                                     const std::string &rightType);
// The type "operator[]" gives on the indexed type for the index type.
std::string indexOperatorResultType(const std::shared_ptr<Context> &context, const std::string &indexedType,
                                    const TokenPtr &token, const std::string &indexType);

}  // namespace zolv::compiler
