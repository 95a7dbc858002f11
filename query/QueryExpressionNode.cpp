#include "query/QueryExpressionNode.h"

#include "compiler/base/CompilerException.h"
#include "query/zql/ZqlMessages.h"
#include "query/zql/ZqlNodeKinds.h"

#include <typeinfo>

namespace zolv::compiler::zql {

namespace {

// Replaces the part by what its fold yields, when it yields a node.
void foldQueryPart(std::shared_ptr<ExpressionNode> &part) {
  if (!part) return;
  std::shared_ptr<AbstractNode> folded = part->foldConstants();
  if (folded) part = std::dynamic_pointer_cast<ExpressionNode>(folded);
}

}  // namespace

QueryExpressionNode::QueryExpressionNode(std::shared_ptr<Context> context, TokenPtr token)
    : ExpressionNode(std::move(context), std::move(token)) {
  text = "query";
}

QueryExpressionNode::~QueryExpressionNode() = default;

std::shared_ptr<AbstractNode> QueryExpressionNode::foldConstants() {
  for (std::shared_ptr<ExpressionNode> *part : {&source, &fromSource, &where, &projection, &having, &offset, &limit,
                                                &plan}) {
    foldQueryPart(*part);
  }
  for (std::shared_ptr<ExpressionNode> &part : groupExpressions) foldQueryPart(part);
  for (QueryOrderItem &item : orderItems) foldQueryPart(item.expression);
  for (std::shared_ptr<ExpressionNode> &part : joinSources) foldQueryPart(part);
  foldQueryPart(executionExpression);
  return nullptr;
}

ILValue QueryExpressionNode::generateILValueImpl() {
  if (executionExpression) return executionExpression->generateILValue();
  throw CompilerException(token, std::string(zql_messages::noProviderNeutralLowering), CompilerException::TypeErrorKind);
}

std::shared_ptr<QueryExpressionNode> asQueryExpressionNode(const std::shared_ptr<AbstractNode> &node) {
  if (!node) return nullptr;
  const AbstractNode &object = *node;
  if (typeid(object) == typeid(QueryExpressionNode)) return std::static_pointer_cast<QueryExpressionNode>(node);
  // The values, operators and calls clause expressions are made of are no query.
  if (node_kinds_detail::exactClassOf(object) != node_kinds_detail::ZqlNodeClass::Other) return nullptr;
  return std::dynamic_pointer_cast<QueryExpressionNode>(node);
}

}  // namespace zolv::compiler::zql
