// The statement analyses of the statement-list generators: whether control
// can fall through a statement, whether every path returns or throws (the
// missing-return test), whether a statement needs a pending-error test after
// it, and whether a top-level list is a plain script.
#pragma once

#include <iosfwd>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace zolv::compiler {

class AbstractNode;
class Context;
class ILGenContext;

using StatementList = std::vector<std::shared_ptr<AbstractNode>>;

bool statementNeedsPendingErrorCheck(const std::shared_ptr<AbstractNode> &statement);
// Control never falls through to the next statement.
bool alwaysExits(const std::shared_ptr<AbstractNode> &statement);
// Some statement of the list (not a pass) always exits.
bool anyStatementAlwaysExits(const StatementList &statements);
// Every path ends in a return or a throw.
bool alwaysReturnsOrThrows(const std::shared_ptr<AbstractNode> &statement);
bool statementsAlwaysReturnOrThrow(const StatementList &statements);
bool containsReturnOrThrow(const std::shared_ptr<AbstractNode> &statement);
// No function or class definition and no eval or compile call.
bool isScriptOnlyStatementList(const StatementList &statements);

// A local that a lambda changes lives in a cell from the level that declares
// it. Entry i: the plain names that a lambda in statement i or a later one
// increments or decrements (nested functions and classes not searched).
std::vector<std::set<std::string>> lambdaChangedNamesFrom(const StatementList &statements);
// Moves each of the names that is a local of the innermost level, and not in
// a cell of that level yet, into its cell. A list generator calls it before
// each statement with that statement's entry, so the rest of the level
// (later iterations of an enclosing loop too) reads and writes the cell, also
// after an inner block holding the lambda has ended.
void bindLambdaChangedLocals(ILGenContext &generation, const std::set<std::string> &names);

// The statement rule of every statement-list generator: each statement's IR
// (a nested function is skipped when skipFunctions is set), a variable-kind
// reset after compound statements, a stop after a statement that always
// exits, and a pending-error test after one that may raise. Returns whether
// the list stopped at an exiting statement. Before each statement the locals
// that a lambda in it or a later one changes move into their cells. A break or continue does not
// stop it: what follows stands in an unreachable block. With a call-locals
// scope, while the current context binds call locals, the visible variables
// are published to the call frame after each statement (before the exit test).
bool emitStatementSequence(const StatementList &statements, std::ostream &out, bool skipFunctions,
                           const std::shared_ptr<Context> &callLocalsScope = nullptr);

} // namespace zolv::compiler
