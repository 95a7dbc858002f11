// Questions asked of parsed statement trees about loops: whether a while
// loop never ends on its own, and whether a statement holds a break that
// leaves the loop being examined. The block parser and the statement code
// generators ask them.
#pragma once

#include <memory>

namespace zolv::compiler {

class AbstractNode;
class WhileNode;

// A while loop whose condition is the keyword true and whose body never
// breaks out of it; false for null.
bool isEndlessLoop(const WhileNode *loop);
// Whether the statement holds a break of the loop being examined: breaks of
// nested loops and of nested functions do not count; if branches do.
bool containsLoopBreak(const std::shared_ptr<AbstractNode> &statement);

} // namespace zolv::compiler
