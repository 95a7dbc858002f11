// Whether evaluating an expression may leave a run-time error pending: the
// conservative analysis behind the pending-error tests that follow
// statements and sub-expressions. Reads the tree, the inferred types and the
// current emission context's locals and primitive buffers; writes nothing.
#pragma once

#include <memory>
#include <string_view>

namespace zolv::compiler {

class AbstractNode;
class ExpressionNode;

bool expressionMayRaise(const std::shared_ptr<AbstractNode> &expression);
// An operator whose work on text can raise: "+" joining a Char or CodeUnit
// operand as text (a character no text holds), "*" repeating a text (one too
// long to make). Its error names the operator's place, so a function holding
// it keeps a call frame of its own.
bool textOperatorMayRaise(const AbstractNode &node);
// The same answer for the operator and its operands' static types.
bool textOperatorMayRaise(std::string_view op, std::string_view leftType, std::string_view rightType);
// An operator that can fail on its operands' values whatever their types:
// a division or remainder by zero, a shift out of range, an index.
bool isFailingOperator(std::string_view op);
// A value node, or a call without arguments, named by a plain IDENTIFIER.
bool isPlainIdentifierExpression(const std::shared_ptr<AbstractNode> &expression);
// assertTrue, assertFalse, assertFails, assertThrows or assertEquals used as a statement.
bool isAssertionCallStatement(const std::shared_ptr<AbstractNode> &statement);
// A list literal or comprehension that fills a primitive buffer without raising.
bool listInitializerMayRaise(const std::shared_ptr<AbstractNode> &initializer);
// Whether the node calls the built-in eval or compile anywhere below it.
bool usesEvalOrCompile(const std::shared_ptr<AbstractNode> &node);
// The expression's inferred type is an array of numbers or Booleans.
bool isPrimitiveArrayExpression(const std::shared_ptr<AbstractNode> &expression);

} // namespace zolv::compiler
