// Small looks into expression nodes that folding and lowering share: the
// Boolean literal an operand is, whether a value node's text names a type,
// and a synthetic integer literal node. (The label of a named operand is
// stripped by expression typing's unwrapNamedArgument.)
#pragma once

#include <memory>
#include <string>

namespace zolv::compiler {

class AbstractNode;
class ValueExpressionNode;

// True, with the value, for a literal value node whose KEYWORD token is
// "true" or "false"; false otherwise, value untouched.
bool booleanLiteralValue(const std::shared_ptr<AbstractNode> &expression, bool &value);
// The node's token text looks like a type: undotted, it begins with neither
// '_' nor a lower-case letter; dotted, its last part is no name of a type or
// package of the node's Context.
bool tokenNamesType(const AbstractNode &node);
// A literal INT_VALUE value node with the text, at the node's position and
// in its Context.
std::shared_ptr<ValueExpressionNode> makeIntegerLiteralNode(const AbstractNode &node, const std::string &text);

} // namespace zolv::compiler
