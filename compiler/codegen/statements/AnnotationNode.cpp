/*
 * Keeps an annotation's name and arguments as plain data and finds annotations by name in a list.
 * The node takes no part in code generation: folding gives null and generating writes nothing.
 * findAnnotation applies annotationMatches to the entries in list order, so the first of several
 * matches wins.
 */
#include "compiler/codegen/statements/AnnotationNode.h"

namespace zolv::compiler {

AnnotationNode::AnnotationNode(std::string name, ValueMap argumentValues, KindMap argumentKinds,
                               TokenMap argumentTokens, std::shared_ptr<Context> context, TokenPtr token)
    : AbstractNode(std::move(name), std::move(context), std::move(token)),
      argumentValues(std::move(argumentValues)), argumentKinds(std::move(argumentKinds)),
      argumentTokens(std::move(argumentTokens)) {}

AnnotationNode::~AnnotationNode() = default;

std::shared_ptr<AbstractNode> AnnotationNode::foldConstants() { return nullptr; }

void AnnotationNode::generateILCode(std::ostream &) {}

bool annotationMatches(const AnnotationNode &annotation, std::string_view name) {
  const std::string_view text = annotation.text;
  if (text == name) return true;
  const auto dot = text.rfind('.');
  // Just the part after the last dot is compared: "a.b.Test" matches "Test" but not "b.Test".
  return dot != std::string_view::npos && text.substr(dot + 1) == name;
}

std::shared_ptr<AnnotationNode> findAnnotation(const std::vector<std::shared_ptr<AnnotationNode>> &annotations,
                                               std::string_view name) {
  for (const auto &annotation : annotations)
    if (annotation && annotationMatches(*annotation, name)) return annotation;
  return nullptr;
}

} // namespace zolv::compiler
