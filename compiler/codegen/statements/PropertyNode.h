// PropertyNode: one property, event or signal of a class body; pure data. Its
// accessors read and write a backing field "_" + name when it is automatic;
// otherwise its bodies are the "get" and "set" blocks. No children of its own.
#pragma once

#include "compiler/codegen/nodes/AbstractNode.h"

#include <memory>
#include <string>
#include <vector>

namespace zolv::compiler {

class AnnotationNode;
class BlockNode;

class PropertyNode : public AbstractNode {
public:
  PropertyNode(std::string name, std::string type, std::vector<std::string> modifiers,
               std::vector<std::shared_ptr<AnnotationNode>> annotations, bool hasGetter, bool hasSetter,
               bool isAutoImplemented, std::shared_ptr<BlockNode> getterBody, std::shared_ptr<BlockNode> setterBody,
               std::shared_ptr<Context> context, TokenPtr token);
  ~PropertyNode() override;

  std::shared_ptr<AbstractNode> foldConstants() override;  // folds the children in place; null
  void generateILCode(std::ostream &out) override;         // writes nothing; the class emits the accessors

  std::string type;
  std::vector<std::string> modifiers;
  std::vector<std::shared_ptr<AnnotationNode>> annotations;
  bool hasGetter = false;          // readable
  bool hasSetter = false;          // writable
  bool isAutoImplemented = false;  // no accessor blocks: a backing field holds the value
  std::shared_ptr<BlockNode> getterBody;  // under "get:", or null
  std::shared_ptr<BlockNode> setterBody;  // under "set:", or null
};

} // namespace zolv::compiler
