// Two syntactic tests of a function body that let the function emitter leave
// out run-time bookkeeping: no call frame for a body that calls nothing but
// itself and uses no operator that can fail on its operands, and no
// pending-error tests for a body of returns of cheap values.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zolv::compiler {

class AbstractNode;
class ILGenContext;

bool isFramelessBody(const std::vector<std::shared_ptr<AbstractNode>> &nodes, const std::string &functionName);
// A body that calls nothing and whose only operators that can fail are
// divisions and remainders of numbers (a zero divisor, raised inline): the
// function needs its frame only on the way to a raise.
bool isLazyFrameBody(const std::vector<std::shared_ptr<AbstractNode>> &nodes, const std::string &functionName);
bool isSimpleReturnBody(const std::vector<std::shared_ptr<AbstractNode>> &statements, const std::string &functionName);
// True when a call, or an operator on an operand other than a number, a
// Boolean or a String (an operator method), appears anywhere in the
// statements (conditions, loop bounds and else branches too). A function
// without a call frame that calls may recurse: it tests the machine stack on
// entry and its pending errors after each call.
bool bodyContainsCall(const std::vector<std::shared_ptr<AbstractNode>> &statements);
// Before the next step of a loop whose body called a user function with a
// reference result (ILGenContext::referenceResultCalls moved while the body
// was emitted: `callsBefore` is the count before it): a call to
// Zolv_clearDeadStack, which zeroes what the frames of the step's finished
// calls left below the function's frame, so that the frames of the next
// step's calls do not keep the last step's objects reachable for the
// collector's scan of the stack.
void emitDeadStackClear(ILGenContext &generation, std::uint64_t callsBefore);
// An `if` without else branches whose condition and body call nothing and
// whose body only returns (a base case): it grows no stack and has no effect
// but the return, so a function's stack test may come after it.
bool isCallFreeGuard(const std::shared_ptr<AbstractNode> &statement);
// True when some return of the statements calls the function itself (by its
// name) and every such return makes at least two of those calls whatever
// its operands' values (operands of arithmetic operators, arguments of the
// calls). The optimiser may turn the last call of a return into a loop; the
// others stay calls, so a recursion without end still runs out of stack.
bool everySelfCallingReturnRecurses(const std::vector<std::shared_ptr<AbstractNode>> &statements,
                                    const std::string &functionName);
// Literals, numeric or Boolean names, self-calls and the listed operators
// over such values.
bool isCheapValueExpression(const std::shared_ptr<AbstractNode> &expression, const std::string &functionName);

} // namespace zolv::compiler
