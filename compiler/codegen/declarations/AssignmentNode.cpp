#include "compiler/codegen/declarations/AssignmentNode.h"

#include "compiler/codegen/nodes/NodeMessages.h"
#include "compiler/syntax/CompilerException.h"

namespace zolv::compiler {

AssignmentNode::AssignmentNode(std::string target, std::string operatorText, std::shared_ptr<Context> context,
                               TokenPtr token)
    : AbstractNode(std::move(target), std::move(context), std::move(token)), operatorText(std::move(operatorText)) {}

AssignmentNode::~AssignmentNode() = default;

// Folding of assignments comes with constant folding and typing; until then
// the assignment and its value stay as they are.
std::shared_ptr<AbstractNode> AssignmentNode::foldConstants() { return nullptr; }

void AssignmentNode::generateILCode(std::ostream &) { raiseCodeGenerationUnavailable(token); }

void raiseReadOnlyVariableAssignment(const AssignmentNode &node) {
  throw CompilerException(node.token, std::string(node_messages::readOnlyVariablePrefix) + node.text + "'",
                          CompilerException::SyntaxErrorKind);
}

void raiseReadOnlyMemberAssignment(const AssignmentNode &node, const std::string &owner, const std::string &member) {
  throw CompilerException(node.token,
                          std::string(node_messages::readOnlyMemberPrefix) + owner + "." + member + "'",
                          CompilerException::SyntaxErrorKind);
}

std::string_view indefiniteArticle(std::string_view displayName) {
  if (displayName.empty()) return "a";
  switch (displayName.front()) {
  case 'a': case 'e': case 'i': case 'o': case 'u':
  case 'A': case 'E': case 'I': case 'O': case 'U':
    return "an";
  default:
    return "a";
  }
}

} // namespace zolv::compiler
