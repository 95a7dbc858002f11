/*
 * Sets up the root of a unit's tree, naming the module from the file name and marking any given
 * Context as file scope.
 */
#include "compiler/codegen/module/FileNode.h"

#include "compiler/codegen/nodes/NodeMessages.h"
#include "compiler/codegen/nodes/SymbolNames.h"
#include "compiler/context/Context.h"

namespace zolv::compiler {

std::string moduleIdentifierForFile(std::string_view fileName) {
  std::string name(fileName);
  if (name.size() >= 3) {
    // The match need not end the name: "a.zv.txt" becomes "a.txt".
    const auto extension = name.rfind(".zv");
    if (extension != std::string::npos) name.erase(extension, 3);
  }
  return sanitizeModuleIdentifier(name);
}

FileNode::FileNode(std::string fileName) : FileNode(std::move(fileName), std::make_shared<Context>(nullptr)) {}

// Reads the base's text, already initialised, because fileName has been moved from.
FileNode::FileNode(std::string fileName, std::shared_ptr<Context> context)
    : AbstractNode(std::move(fileName), std::move(context), nullptr), moduleIdentifier(moduleIdentifierForFile(text)) {
  if (this->context) this->context->setFileScope(true);
}

FileNode::~FileNode() = default;

std::int32_t FileNode::indentLevel() const { return -1; }

std::shared_ptr<AbstractNode> FileNode::foldConstants() {
  for (std::size_t i = 0; i < children.size(); ++i) {
    // The copied pointer keeps the child alive even if folding it changes this list.
    const std::shared_ptr<AbstractNode> child = children[i];
    if (child) (void)child->foldConstants();
  }
  return nullptr;
}

} // namespace zolv::compiler
