// AssignmentNode: an assignment whose target is a name or a dotted member
// path. Text: the target as written; first child: the value expression.
#pragma once

#include "compiler/codegen/nodes/AbstractNode.h"

#include <string>
#include <string_view>

namespace zolv::compiler {

class ExpressionNode;
class ILGenContext;
struct LocalVariable;

class AssignmentNode : public AbstractNode {
public:
  // The operator comes second, before the Context and the Token.
  AssignmentNode(std::string target, std::string operatorText, std::shared_ptr<Context> context, TokenPtr token);
  ~AssignmentNode() override;

  std::shared_ptr<AbstractNode> foldConstants() override;
  void generateILCode(std::ostream &out) override;

  // "=" or one of "+=", "-=", "*=", "/=", "//=", "%=", "**=", "&=", "|=",
  // "^=", "<<=", ">>=".
  std::string operatorText;

private:
  // The target is a field or property: of the current class by its bare
  // name, or at the end of a dotted chain.
  void emitMemberAssignmentStatement(const std::shared_ptr<ExpressionNode> &value, std::string valueType);
  // "+=", "-=" or "*=" on an atomic local or global (TypeError otherwise).
  void emitAtomicCompoundAssignment(ILGenContext &generation, const LocalVariable &record,
                                    const std::shared_ptr<ExpressionNode> &value, const std::string &operandType);
};

// Never return: CompilerException (kind 0) at the node's token.
[[noreturn]] void raiseReadOnlyVariableAssignment(const AssignmentNode &node);
[[noreturn]] void raiseReadOnlyMemberAssignment(const AssignmentNode &node, const std::string &owner,
                                                const std::string &member);

// "an" when the display name's first character, lower-cased, is a vowel;
// "a" otherwise and for an empty name.
std::string_view indefiniteArticle(std::string_view displayName);

} // namespace zolv::compiler
