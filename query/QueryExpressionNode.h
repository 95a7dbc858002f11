// QueryExpressionNode: the syntax node of one embedded query block. The
// query parser fills its analysed parts; the rest of the compiler sees an
// ordinary expression whose type is "zolv.data.Query<" + projectionType + ">".
#pragma once

#include "compiler/codegen/nodes/ExpressionNode.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zolv::compiler::zql {

// One item of an "order by" clause.
struct QueryOrderItem {
  std::shared_ptr<ExpressionNode> expression;
  std::int32_t descending = 0;      // 1 descending, 0 ascending
  std::int32_t nullPlacement = 0;   // 0 unspecified, 1 first, 2 last
};

class QueryExpressionNode : public ExpressionNode {
public:
  // Text "query"; every field empty.
  QueryExpressionNode(std::shared_ptr<Context> context, TokenPtr token);
  ~QueryExpressionNode() override;

  // Folds every part in place (source, fromSource, where, projection,
  // having, offset, limit, plan, the group, order and join expressions,
  // then the execution call); the node itself stays.
  std::shared_ptr<AbstractNode> foldConstants() override;
  // The execution call's value; without one, "ZQL query has no
  // provider-neutral lowering" at the query token.
  ILValue generateILValueImpl() override;

  void setSource(std::shared_ptr<ExpressionNode> value) { source = std::move(value); }
  void setFromSource(std::shared_ptr<ExpressionNode> value) { fromSource = std::move(value); }
  void setWhere(std::shared_ptr<ExpressionNode> value) { where = std::move(value); }
  void setProjection(std::shared_ptr<ExpressionNode> value) { projection = std::move(value); }
  void setHaving(std::shared_ptr<ExpressionNode> value) { having = std::move(value); }
  void setOffset(std::shared_ptr<ExpressionNode> value) { offset = std::move(value); }
  void setLimit(std::shared_ptr<ExpressionNode> value) { limit = std::move(value); }
  void setExecutionExpression(std::shared_ptr<ExpressionNode> value) { executionExpression = std::move(value); }
  void setPlan(std::shared_ptr<ExpressionNode> value) { plan = std::move(value); }
  void setRangeAlias(std::string value) { rangeAlias = std::move(value); }
  void setRootType(std::string value) { rootType = std::move(value); }
  void setProjectionType(std::string value) { projectionType = std::move(value); }
  void setCorrelation(std::string alias, std::string path) {
    correlatedAlias = std::move(alias);
    correlatedPath = std::move(path);
  }
  void addGroupExpression(std::shared_ptr<ExpressionNode> value) { groupExpressions.push_back(std::move(value)); }
  void addOrderItem(QueryOrderItem item) { orderItems.push_back(std::move(item)); }
  void addFetchPath(std::string path) { fetchPaths.push_back(std::move(path)); }
  void addJoinSource(std::shared_ptr<ExpressionNode> value) { joinSources.push_back(std::move(value)); }

  std::shared_ptr<ExpressionNode> source;
  std::shared_ptr<ExpressionNode> fromSource;
  std::shared_ptr<ExpressionNode> where;
  std::shared_ptr<ExpressionNode> projection;
  std::shared_ptr<ExpressionNode> having;
  std::shared_ptr<ExpressionNode> offset;
  std::shared_ptr<ExpressionNode> limit;
  std::shared_ptr<ExpressionNode> executionExpression;
  std::shared_ptr<ExpressionNode> plan;
  std::vector<std::shared_ptr<ExpressionNode>> groupExpressions;
  std::vector<QueryOrderItem> orderItems;
  std::vector<std::string> fetchPaths;
  std::vector<std::shared_ptr<ExpressionNode>> joinSources;
  std::string rangeAlias;
  std::string rootType;
  std::string projectionType;  // the element type of the query's result
  std::string correlatedAlias;
  std::string correlatedPath;
  bool distinct = false;
  bool correlated = false;
};

// The node as a query node, sharing ownership; empty for any other node.
std::shared_ptr<QueryExpressionNode> asQueryExpressionNode(const std::shared_ptr<AbstractNode> &node);

}  // namespace zolv::compiler::zql
