// The clauses after the joins: "group by", "where", "select", "having",
// "order by", the rules of aggregate queries, "offset" and "limit".
#include "compiler/base/CompilerException.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "query/QueryExpressionNode.h"
#include "query/zql/QueryBlockParser.h"
#include "query/zql/QueryClauseAnalysis.h"

namespace zolv::compiler::zql {

void analyseZqlFilteringAndProjection(QueryBlock &block) {
  for (const QueryClause &clause : block.clauses) {
    if (clause.word == "from" || clause.word == "join") continue;
    throw CompilerException(clause.firstToken, "ZQL clause '" + clause.word + "' is not analysed in this build",
                            CompilerException::SyntaxErrorKind);
  }
  Tokenizer *tokenizer = block.tokenizer();
  QueryExpressionNode &node = *block.node;
  // Without a where clause every row passes; offset 0, no limit.
  node.setWhere(makeQueryValueNode(block.queryScope, tokenizer, block.queryToken, TokenTypes::KEYWORD, "true"));
  node.setOffset(makeQueryValueNode(block.queryScope, tokenizer, block.queryToken, TokenTypes::INT_VALUE, "0"));
  node.setLimit(makeQueryValueNode(block.queryScope, tokenizer, block.queryToken, TokenTypes::INT_VALUE, "-1"));
  // Without a select clause the query projects its range alias.
  auto aliasToken = std::make_shared<Token>(*block.rangeAliasToken);
  node.setProjection(std::make_shared<ValueExpressionNode>(block.queryScope, aliasToken));
  node.setProjectionType(block.rootType);
  node.distinct = false;
}

} // namespace zolv::compiler::zql
