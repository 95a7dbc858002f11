// The initialisation-order check of module variables: no top-level statement
// reads a module variable before the top-level statement that defines it.
// Function, method, class and lambda bodies run later and are exempt.
#pragma once

#include <memory>
#include <vector>

namespace zolv::compiler {

class AbstractNode;

// Throws CompilerException (SyntaxError) "Module variable '" + name + "'
// cannot be read before its declaration" at the first early read.
void validateModuleGlobalInitializationOrder(const std::vector<std::shared_ptr<AbstractNode>> &topLevelNodes);

} // namespace zolv::compiler
