// The nodes directly below a syntax node: its children, and the parts that
// statement classes keep outside their children (an if's condition and else
// branch, a while's condition, a for loop's range and iterable, a try
// statement's blocks and resources). Every walk of generic specialisation
// over a specialised copy, and the loops' scan of the names their bodies use,
// go through it, so that no part of a body is missed.
#pragma once

#include <memory>
#include <vector>

namespace zolv::compiler {

class AbstractNode;

// The direct parts of the node in source order; null parts left out.
std::vector<std::shared_ptr<AbstractNode>> directSyntaxParts(const AbstractNode &node);

}  // namespace zolv::compiler
