// Element types of lists declared from an empty list literal: the first
// append (or add) of one value to such a variable fixes the element type that
// the literal left open.
#pragma once

#include <memory>

namespace zolv::compiler {

class Context;
class ExpressionNode;

// A call without arguments of one of the list literal builders
// ("__zolv_list_literal__", "__zolv_sync_list_literal__",
// "__zolv_linked_list_literal__", "__zolv_sync_linked_list_literal__").
bool isEmptyListLiteral(const std::shared_ptr<ExpressionNode> &expression);

// When the statement is v.append(x) or v.add(x) on a variable declared from
// an empty list literal whose list type has no element type yet (none, or
// Object), sets the variable's type to that list class of x's static type.
// Changes the Context only, never the expression.
void refineEmptyListElementType(const std::shared_ptr<ExpressionNode> &expression,
                                const std::shared_ptr<Context> &context);

} // namespace zolv::compiler
