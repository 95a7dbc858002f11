/*
 * Builds the node of a type declaration and answers yes-or-no questions about annotations and
 * constructor bodies. The IR driver of the class, defined in ClassCodeGeneration.cpp, joins the
 * two time-out tests into one flag for the methods it emits, and uses the entity test to decide
 * which auto-implemented properties still need accessors. The helpers only read the nodes passed
 * to them and keep no state between calls.
 */
#include "compiler/codegen/statements/ClassNode.h"

#include "compiler/codegen/statements/AnnotationNode.h"
#include "compiler/codegen/statements/BlockNode.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/statements/MethodNode.h"
#include "compiler/codegen/statements/PropertyNode.h"

namespace zolv::compiler {

// Most parameters share the name of the field they fill. Inside an initialiser's parentheses that
// name means the parameter, which is moved from, so code added to the constructor body must read
// the fields through this.
ClassNode::ClassNode(std::string classText, std::string simpleName, std::string package, std::string parentName,
                     std::vector<std::string> interfaces, std::vector<GenericTypeParam> genericParameters,
                     bool isInterface, bool isAnnotation, bool isNested, bool isFilePrivate,
                     std::vector<std::string> modifiers, std::vector<std::shared_ptr<AnnotationNode>> annotations,
                     std::shared_ptr<Context> context, TokenPtr token)
    : AbstractNode(std::move(classText), std::move(context), std::move(token)), simpleName(std::move(simpleName)),
      package(std::move(package)), parentName(std::move(parentName)), interfaces(std::move(interfaces)),
      genericParameters(std::move(genericParameters)), modifiers(std::move(modifiers)),
      annotations(std::move(annotations)), isInterface(isInterface), isAnnotation(isAnnotation), isNested(isNested),
      isFilePrivate(isFilePrivate) {}

ClassNode::~ClassNode() = default;

std::shared_ptr<AbstractNode> ClassNode::foldConstants() { return foldChildStatements(*this); }

std::vector<std::string> ClassNode::genericParameterNames() const {
  std::vector<std::string> names;
  names.reserve(genericParameters.size());
  for (const auto &parameter : genericParameters) names.push_back(parameter.name);
  return names;
}

bool hasTimeoutAnnotation(const std::vector<std::shared_ptr<AnnotationNode>> &annotations, std::string_view name) {
  // The first matching annotation decides.
  const std::shared_ptr<AnnotationNode> match = findAnnotation(annotations, name);
  if (!match) return false;

  // Its "timeout" argument.
  const auto found = match->argumentValues.find("timeout");
  if (found == match->argumentValues.end()) return false;

  // Blanks, digit separators and integer suffixes dropped; the value is
  // not parsed.
  std::string cleaned;
  // `10_000L` becomes `10000` and counts as a time-out, while `0L` becomes `0` and does not.
  for (const char c : found->second) {
    if (c == ' ' || c == '\t' || c == 'L' || c == 'U' || c == '_' || c == 'l' || c == 'u') continue;
    cleaned.push_back(c);
  }

  // No time-out when nothing or exactly "0" remains.
  return !cleaned.empty() && cleaned != "0";
}

bool hasTimedTestMethod(const std::vector<std::shared_ptr<AbstractNode>> &children) {
  for (const auto &child : children) {
    // The cast gives null for a null child as well as for a child of another kind, so both are
    // passed over.
    const auto *method = dynamic_cast<const MethodNode *>(child.get());
    if (method && hasTimeoutAnnotation(method->annotations, "Test")) return true;
  }
  return false;
}

bool propertyHasAnnotation(const std::shared_ptr<PropertyNode> &property, std::string_view name) {
  if (!property) return false;
  for (const auto &annotation : property->annotations)
    if (annotation && annotationMatches(*annotation, name)) return true;
  return false;
}

bool isEntityRelationshipProperty(const PropertyNode &property) {
  for (const auto &annotation : property.annotations) {
    if (!annotation) continue;
    for (std::string_view name : {"OneToOne", "OneToMany", "ManyToOne", "ManyToMany"})
      if (annotationMatches(*annotation, name)) return true;
  }
  return false;
}

// A null pointer is answered with false here, so the reference overload needs no such test.
bool isEntityRelationshipProperty(const std::shared_ptr<PropertyNode> &property) {
  return property && isEntityRelationshipProperty(*property);
}

bool constructorCallsSuper(const std::shared_ptr<MethodNode> &constructor) {
  if (!constructor) return false;
  // Looks at each top-level statement, not just the first, but does not descend into nested
  // blocks, so a super call inside one is not found.
  for (const auto &statement : constructor->children) {
    const auto *expression = dynamic_cast<const ExpressionNode *>(statement.get());
    if (expression && expression->token && expression->token->text == "super") return true;
  }
  return false;
}

bool constructorDelegatesToThis(const std::shared_ptr<MethodNode> &constructor) {
  if (!constructor || constructor->children.empty()) return false;
  // Only the first statement counts. The call marker is tested as well as the text, because the
  // word `this` can also begin a statement that delegates nothing.
  const auto *call = dynamic_cast<const CallableExpressionNode *>(constructor->children.front().get());
  return call && call->token && call->token->isCall && call->token->text == "this";
}

} // namespace zolv::compiler
