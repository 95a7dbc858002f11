// Questions asked of parsed statement trees: whether a while loop never ends
// on its own, whether a statement holds a break that leaves the loop being
// examined, and which this(...) and super(...) delegation calls a
// constructor body makes. The block parser, the constructor-call checks and
// the statement code generators ask them.
#pragma once

#include <memory>
#include <vector>

namespace zolv::compiler {

class AbstractNode;
class CallableExpressionNode;
class WhileNode;

// A while loop whose condition is the keyword true and whose body never
// breaks out of it; false for null.
bool isEndlessLoop(const WhileNode *loop);
// Whether the statement holds a break of the loop being examined: breaks of
// nested while and for loops do not count; if branches and the blocks of a
// try statement do.
bool containsLoopBreak(const std::shared_ptr<AbstractNode> &statement);
// Appends the this(...) and super(...) calls under the node, parents before
// their children, in source order.
void isThisOrSuper(const std::shared_ptr<AbstractNode> &node,
                   std::vector<std::shared_ptr<CallableExpressionNode>> &calls);

} // namespace zolv::compiler
