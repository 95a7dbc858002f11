// The checks a clause expression passes at compile time, read in the query
// scope where each alias is a parameter of its element type: what plain
// code reports of the same expression at its own line and column is
// reported here too, before the program runs. A name that is no alias,
// variable, function or type; a function of no such name; a member or
// method its receiver's type lacks; operands the query's operators cannot
// take (an ordering comparison of a number with a text, arithmetic on a
// text or a truth value, "and", "or" and "not" on a number or a text).
// Queries nested in the expression are checked when they are read.
#pragma once

#include "query/zql/ZqlAliasTable.h"

#include <memory>

namespace zolv::compiler {
class Context;
class ExpressionNode;
} // namespace zolv::compiler

namespace zolv::compiler::zql {

// Throws the first fault's CompilerException at its token; nothing
// otherwise. The aliases of enclosing blocks are taken from this thread's
// alias stack.
void checkZqlClauseExpression(const std::shared_ptr<Context> &queryScope, const QueryAliasTable &aliases,
                              const std::shared_ptr<ExpressionNode> &expression);

} // namespace zolv::compiler::zql
