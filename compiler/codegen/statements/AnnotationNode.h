// AnnotationNode: one annotation written before a declaration; pure data.
// Text: the name as written (may be qualified); no children.
#pragma once

#include "compiler/codegen/nodes/AbstractNode.h"

#include <map>
#include <string>
#include <string_view>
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

// The one rule by which annotations are looked up by name: the annotation's
// text equals the name, or the text has a '.' and its part after the last
// '.' equals it ("zolv.Test" is a Test, "MyTest" is not).
bool annotationMatches(const AnnotationNode &annotation, std::string_view name);
// The first annotation of the list that matches, skipping empty entries;
// null when none does.
std::shared_ptr<AnnotationNode> findAnnotation(const std::vector<std::shared_ptr<AnnotationNode>> &annotations,
                                               std::string_view name);

} // namespace zolv::compiler
