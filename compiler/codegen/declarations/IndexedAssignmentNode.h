// IndexedAssignmentNode: an assignment to an element (target[index] = value,
// text "indexed_assign") or to a slice (target[start:stop:step] = value, text
// "slice_assign"). First child: the value. Neither form declares anything.
#pragma once

#include "compiler/codegen/ir/ILValue.h"
#include "compiler/codegen/nodes/AbstractNode.h"

#include <string>
#include <string_view>

namespace zolv::compiler {

class ExpressionNode;
class ILGenContext;

class IndexedAssignmentNode : public AbstractNode {
public:
  // The slice form; any of start, stop and step may be null.
  IndexedAssignmentNode(std::shared_ptr<ExpressionNode> target, std::shared_ptr<ExpressionNode> start,
                        std::shared_ptr<ExpressionNode> stop, std::shared_ptr<ExpressionNode> step,
                        bool hasStart, bool hasStop, std::string operatorText, std::shared_ptr<Context> context,
                        TokenPtr token);
  // The index form.
  IndexedAssignmentNode(std::shared_ptr<ExpressionNode> target, std::shared_ptr<ExpressionNode> index,
                        std::string operatorText, std::shared_ptr<Context> context, TokenPtr token);
  ~IndexedAssignmentNode() override;

  // Folds the target, index, slice parts and children in place; never
  // replaces the node (always null).
  std::shared_ptr<AbstractNode> foldConstants() override;
  // The element or slice store through the thread's current ILGenContext.
  void generateILCode(std::ostream &out) override;

  // The target names a constant (of the scope chain, or a constant field of
  // the class being compiled).
  static bool isConstantTarget(const std::shared_ptr<ExpressionNode> &target);
  // The identifier a plain-name target is; false otherwise (name unchanged).
  static bool targetIdentifierName(const std::shared_ptr<ExpressionNode> &target, std::string &name);

  std::string operatorText;  // the parser always passes "="
  std::shared_ptr<ExpressionNode> targetExpression;
  std::shared_ptr<ExpressionNode> indexExpression;  // null in the slice form
  bool isSlice = false;
  std::shared_ptr<ExpressionNode> sliceStart;
  std::shared_ptr<ExpressionNode> sliceStop;
  std::shared_ptr<ExpressionNode> sliceStep;  // a step is present when not null
  bool hasSliceStart = false;
  bool hasSliceStop = false;
};

// ---- Operand conversions of indexed stores ----------------------------------------------------------------
// The value as the target IR type: a Char or CodeUnit slot takes a character
// of its own kind (a CodeUnit for a Char is checked at run time), then the
// argument conversion of calls ("argument k+1 of X must be T (not a U)").
ILValue convertOperand(ILGenContext &context, const ILValue &value, std::string_view targetIrType, const TokenPtr &token,
                       std::string_view targetType, std::string_view contextName, std::size_t argumentIndex,
                       std::string_view sourceType);
// A character code ("i64") for a character store.
ILValue convertToCharCode(ILGenContext &context, const ILValue &value, const TokenPtr &token,
                          std::string_view sourceType);
// An index or slice bound as "i64"; "Index expression must be an integer"
// for anything but an integer, a Boolean or a Double.
ILValue convertIndexToInt64(const ILValue &value, const TokenPtr &token);

} // namespace zolv::compiler
