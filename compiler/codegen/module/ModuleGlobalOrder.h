// The initialisation-order check of module variables: no top-level statement
// reads a module variable before the top-level statement that defines it.
// Function, method, class and lambda bodies run later and are exempt.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace zolv::compiler {

class AbstractNode;

// Throws CompilerException (SyntaxError) "Module variable '" + name + "'
// cannot be read before its declaration" at the first early read.
//
// externalGlobals: the globals that earlier chunks of the interactive loop
// declared. A plain assignment to one of them assigns that global, so it
// defines no module variable of this chunk and the global may be read before
// it ("n = n + 1"); only a declaration (a DeclarationNode, "n as Long = ...")
// declares the name again, with the rule above.
void validateModuleGlobalInitializationOrder(const std::vector<std::shared_ptr<AbstractNode>> &topLevelNodes,
                                             const std::set<std::string> &externalGlobals = {});

} // namespace zolv::compiler
