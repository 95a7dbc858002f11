// The walks that find a file's types and its nested functions, in the one
// order the metadata record, the method declarations and the module
// generators share, and the test for a generated generic instance name.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

class AbstractNode;
class ClassNode;
class FunctionNode;

// Every ClassNode among the children and, directly after each, the classes
// nested in it (pre-order); other children are skipped with all below them.
void collectClassNodes(const std::vector<std::shared_ptr<AbstractNode>> &children,
                       std::vector<std::shared_ptr<ClassNode>> &out);
// Every FunctionNode strictly below the starting level, in pre-order.
void collectNestedFunctionNodes(const std::vector<std::shared_ptr<AbstractNode>> &children,
                                std::vector<std::shared_ptr<FunctionNode>> &out, std::size_t depth);
// The class's package, '.' and its name ("Outer.Inner" for a nested class);
// the name alone without a package.
std::string qualifiedClassName(const ClassNode &classNode);
// Longer than three characters and containing "__T_".
bool hasGenericInstanceMarker(std::string_view typeName);

} // namespace zolv::compiler
