#include "compiler/codegen/declarations/IndexedAssignmentNode.h"

#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/codegen/nodes/NodeMessages.h"

namespace zolv::compiler {

IndexedAssignmentNode::IndexedAssignmentNode(std::shared_ptr<ExpressionNode> target,
                                             std::shared_ptr<ExpressionNode> start,
                                             std::shared_ptr<ExpressionNode> stop,
                                             std::shared_ptr<ExpressionNode> step, bool hasStart, bool hasStop,
                                             std::string operatorText, std::shared_ptr<Context> context,
                                             TokenPtr token)
    : AbstractNode("slice_assign", std::move(context), std::move(token)), operatorText(std::move(operatorText)),
      targetExpression(std::move(target)), isSlice(true), sliceStart(std::move(start)), sliceStop(std::move(stop)),
      sliceStep(std::move(step)), hasSliceStart(hasStart), hasSliceStop(hasStop) {}

IndexedAssignmentNode::IndexedAssignmentNode(std::shared_ptr<ExpressionNode> target,
                                             std::shared_ptr<ExpressionNode> index, std::string operatorText,
                                             std::shared_ptr<Context> context, TokenPtr token)
    : AbstractNode("indexed_assign", std::move(context), std::move(token)), operatorText(std::move(operatorText)),
      targetExpression(std::move(target)), indexExpression(std::move(index)) {}

IndexedAssignmentNode::~IndexedAssignmentNode() = default;

std::shared_ptr<AbstractNode> IndexedAssignmentNode::foldConstants() { return nullptr; }

void IndexedAssignmentNode::generateILCode(std::ostream &) { raiseCodeGenerationUnavailable(token); }

} // namespace zolv::compiler
