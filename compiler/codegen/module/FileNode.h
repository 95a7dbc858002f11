// FileNode: the root of one source unit's syntax tree. Children: the unit's
// top-level nodes in source order; text: the file name as given; no token.
#pragma once

#include "compiler/codegen/nodes/AbstractNode.h"

#include <string>
#include <string_view>

namespace zolv::compiler {

class FileNode : public AbstractNode {
public:
  // Over a new root Context.
  explicit FileNode(std::string fileName);
  // Over the given Context (may be null).
  FileNode(std::string fileName, std::shared_ptr<Context> context);
  ~FileNode() override;

  // Always -1: the file node stands above every indentation level.
  std::int32_t indentLevel() const override;
  // Folds every child and discards the results; the file node and its
  // children list stay as they are.
  std::shared_ptr<AbstractNode> foldConstants() override;
  // The whole module of the unit (FileModuleGeneration.cpp).
  void generateILCode(std::ostream &out) override;

  std::string moduleIdentifier;  // IR-safe name of the unit; never changes
};

// The host's target triple, written at the top of every module; fixed when
// the build is configured (LLVM's host triple), so code generation needs no LLVM.
extern const std::string moduleTargetTriple;

// The file name without its last ".zv" (searched only in names of 3 or more
// characters), in module identifier form.
std::string moduleIdentifierForFile(std::string_view fileName);

} // namespace zolv::compiler
