/*
 * Finds class nodes and nested function nodes by walking the syntax tree depth first, and forms
 * and tests type names. Both walks append to the caller's list and do not clear it, parents before
 * what they contain.
 */
#include "compiler/codegen/module/DeclarationCollection.h"

#include "compiler/codegen/statements/ClassNode.h"
#include "compiler/codegen/statements/FunctionNode.h"
#include "compiler/codegen/statements/SyntaxTreeParts.h"

namespace zolv::compiler {

void collectClassNodes(const std::vector<std::shared_ptr<AbstractNode>> &children,
                       std::vector<std::shared_ptr<ClassNode>> &out) {
  for (const auto &child : children) {
    auto classNode = std::dynamic_pointer_cast<ClassNode>(child);
    // The walk goes down through classes alone, so a class declared inside a function body is not
    // collected.
    if (!classNode) continue;
    out.push_back(classNode);
    collectClassNodes(classNode->children, out);
  }
}

void collectNestedFunctionNodes(const std::vector<std::shared_ptr<AbstractNode>> &children,
                                std::vector<std::shared_ptr<FunctionNode>> &out, std::size_t depth) {
  for (const auto &child : children) {
    if (!child) continue;
    // At depth 0 a function is walked but not added. For f containing g containing h the result is
    // g, h.
    if (auto function = std::dynamic_pointer_cast<FunctionNode>(child); function && depth > 0) out.push_back(function);
    // The parts a statement keeps outside its children too: an else branch,
    // a try statement's blocks.
    collectNestedFunctionNodes(directSyntaxParts(*child), out, depth + 1);
  }
}

std::string qualifiedClassName(const ClassNode &classNode) {
  return classNode.package.empty() ? classNode.text : classNode.package + "." + classNode.text;
}

bool hasGenericInstanceMarker(std::string_view typeName) {
  return typeName.size() > 3 && typeName.find("__T_") != std::string_view::npos;
}

} // namespace zolv::compiler
