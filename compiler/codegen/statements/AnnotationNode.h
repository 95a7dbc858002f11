// AnnotationNode: one annotation written before a declaration; pure data.
// Text: the name as written (may be qualified); no children.
#pragma once

#include "compiler/codegen/nodes/AbstractNode.h"

#include <map>
#include <string>
#include <vector>

namespace zolv::compiler {

class AnnotationNode : public AbstractNode {
public:
  using ValueMap = std::map<std::string, std::string>;
  using KindMap = std::map<std::string, TokenTypes>;
  using TokenMap = std::map<std::string, std::vector<TokenPtr>>;

  // The three maps hold the same keys (a single positional argument is
  // "value"); each is copied whole.
  AnnotationNode(std::string name, ValueMap argumentValues, KindMap argumentKinds, TokenMap argumentTokens,
                 std::shared_ptr<Context> context, TokenPtr token);
  ~AnnotationNode() override;

  std::shared_ptr<AbstractNode> foldConstants() override;  // null
  void generateILCode(std::ostream &out) override;         // writes nothing

  ValueMap argumentValues;  // argument name -> value text
  KindMap argumentKinds;    // argument name -> kind of the value's first token
  TokenMap argumentTokens;  // argument name -> the value's tokens
};

} // namespace zolv::compiler
