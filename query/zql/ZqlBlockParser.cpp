// The query block: header, clause lines, clause order, then the clause
// analyses in their fixed order.
#include "query/zql/ZqlBlockParser.h"

#include "compiler/base/CompilerException.h"
#include "compiler/base/StartupState.h"
#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"
#include "compiler/context/ClassLoaderFacade.h"
#include "compiler/context/Context.h"
#include "compiler/context/ThreadTypeQueryCaches.h"
#include "compiler/syntax/ParserMessages.h"
#include "compiler/syntax/TokenRuns.h"
#include "compiler/syntax/Tokenizer.h"
#include "compiler/syntax/TreeGenerator.h"
#include "query/QueryExpressionNode.h"
#include "query/zql/ZqlClauseAnalysis.h"
#include "query/zql/ZqlMessages.h"
#include "query/zql/ZqlVocabulary.h"

namespace zolv::compiler::zql {

namespace {

// Faults of layout and clause order go through here as syntax errors; a manager of the wrong type
// is thrown separately, as a type error.
[[noreturn]] void blockSyntaxError(const TokenPtr &token, std::string message) {
  throw CompilerException(token, std::move(message), CompilerException::SyntaxErrorKind);
}

// A null token matches nothing, so callers can pass on whatever the tokenizer returned and end in
// their own error branch.
bool isBlockOperator(const TokenPtr &token, std::string_view text) {
  return token && token->type == TokenTypes::OPERATOR && token->text == text;
}

// The header's "(" manager ")": the EntityManager expression the query's
// source comes from. Returns the token after ")".
TokenPtr readManagerExpression(QueryBlock &block, const TokenPtr &open) {
  TreeGenerator &generator = block.generator;
  Tokenizer &tokenizer = *generator.tokenizer;
  // 1.1-1.3. The tokens up to ")".
  static const TerminatorSet closing{")"};
  static const TerminatorSet none;
  TokenRun run;
  generator.readExpressionTokensUntil(run, closing, none);
  TokenPtr close = tokenizer.nextToken();
  // When no token is left there is no place to point at, so the error stands at the opening
  // bracket instead.
  if (!isBlockOperator(close, ")")) blockSyntaxError(close ? close : open, std::string(zql_messages::expectedManagerClose));
  if (run.empty()) blockSyntaxError(open, std::string(zql_messages::managerExpressionRequired));
  // 1.4-1.6. An expression of type zolv.data.EntityManager.
  std::shared_ptr<ExpressionNode> manager = generator.parseExpression(block.blockContext, run);
  std::string type = inferExpressionType(manager);
  // The marker is no type name. For a plain variable the type of its initializer takes its place,
  // or the comparison below would refuse a manager held in such a variable.
  if (type == autoTypedVariableMarker && block.blockContext && manager->token &&
      manager->token->type == TokenTypes::IDENTIFIER) {
    type = block.blockContext->variableInitializerType(manager->token->text);
  }
  // An expression without a type skips the resolution and keeps an empty name, which fails the
  // comparison below and is reported as "unknown".
  const std::string resolved =
      type.empty() ? std::string() : ClassLoader::resolveTypeName(type, block.blockContext, manager->token);
  if (resolved != "zolv.data.EntityManager") {
    throw CompilerException(manager->token,
                            std::string(zql_messages::managerTypePrefix) + (type.empty() ? "unknown" : type) + ")",
                            CompilerException::TypeErrorKind);
  }
  block.manager = std::move(manager);
  // Handing back the token after ")" lets readHeader make the same ":" check with and without a
  // manager.
  return tokenizer.nextToken();
}

void readHeader(QueryBlock &block) {
  Tokenizer &tokenizer = *block.generator.tokenizer;
  // An optional manager between parentheses.
  TokenPtr token = tokenizer.nextToken();
  if (isBlockOperator(token, "(")) token = readManagerExpression(block, token);
  // ":".
  if (!isBlockOperator(token, ":")) {
    blockSyntaxError(token ? token : block.queryToken, std::string(zql_messages::expectedColonAfterQuery));
  }
  // Nothing but comments after it on the header line.
  const TokenPtr colon = token;
  // The loop also consumes the line return, so readClauses starts on the line below the header.
  // Input that ends here is an error too, placed at the colon.
  do {
    token = tokenizer.nextToken();
  } while (token && token->type == TokenTypes::COMMENT);
  if (!token || token->type != TokenTypes::LINE_RETURN) {
    blockSyntaxError(token ? token : colon, std::string(zql_messages::clausesOnNextLine));
  }
}

void readClauses(QueryBlock &block) {
  Tokenizer &tokenizer = *block.generator.tokenizer;
  // Levels are steps of four columns: a header at column 9 has level 2, so its clauses need level
  // 3, which is column 13.
  const std::uint32_t clauseLevel = block.headerLevel + 1;
  // Clause lines, one level below the header, until a line at the header's level.
  for (;;) {
    TokenPtr token = nextSignificantToken(tokenizer);
    if (!token) break;
    const std::uint32_t level = zqlTokenIndentLevel(token);
    if (level < clauseLevel) {
      // This token belongs to the code after the query, whose reader must find it again.
      tokenizer.pushBackToken(std::move(token));
      break;
    }
    // Deeper lines that follow a clause are read as its continuation, so this catches a line
    // indented too far before the first clause.
    if (level > clauseLevel) blockSyntaxError(token, std::string(zql_messages::clauseIndentation));
    const std::string_view word = zqlClauseWord(token->text);
    if (zqlClauseIndex(word) < 0) {
      blockSyntaxError(token, std::string(zql_messages::unknownClausePrefix) + token->text + "'");
    }
    // The first token keeps the word as written, such as "left", for messages, while the clause
    // word "join" serves lookup and ordering.
    QueryClause clause{token, std::string(word), {}};
    clause.tokens = readZqlClauseTokens(tokenizer, token, clauseLevel);
    block.clauses.push_back(std::move(clause));
  }
  // Lines that hold several clauses.
  block.clauses = splitZqlClauses(block.clauses);
  // Select, from, join..., where, group, having, order, offset, limit.
  std::int32_t previous = -1;
  for (const QueryClause &clause : block.clauses) {
    const std::int32_t index = zqlClauseIndex(clause.word);
    // Indexes may rise or, for joins alone, repeat: from, join, join, where passes, while a second
    // where or a from after where is refused at its own first token. Running after the split, the
    // check also covers clauses that shared a line.
    if (index < previous || (index == previous && clause.word != "join")) {
      blockSyntaxError(clause.firstToken, std::string(zql_messages::clauseOrderPrefix) + clause.firstToken->text +
                                         std::string(zql_messages::clauseOrderSuffix));
    }
    previous = index;
  }
  // A source.
  if (!block.clause("from")) blockSyntaxError(block.queryToken, std::string(zql_messages::fromClauseRequired));
}

} // namespace

// The generator is held by reference and must outlive the block. The node, query scope and
// pipeline start out null; the clause analyses fill them in.
QueryBlock::QueryBlock(TreeGenerator &generator, std::shared_ptr<Context> blockContext, TokenPtr queryToken,
                       std::uint32_t headerLevel)
    : generator(generator), blockContext(std::move(blockContext)), queryToken(std::move(queryToken)),
      headerLevel(headerLevel) {}

Tokenizer *QueryBlock::tokenizer() const { return generator.tokenizer.get(); }

std::shared_ptr<Context> QueryBlock::rowScope(const std::string &rowType) {
  for (const auto &[type, scope] : rowScopes_) {
    if (type == rowType) return scope;
  }
  rowScopes_.emplace_back(rowType, makeZqlRowScope(blockContext, rowType));
  return rowScopes_.back().second;
}

std::shared_ptr<ExpressionNode> QueryBlock::rowExpression(const ZqlTokens &tokens, const QueryClause &clause,
                                                          const std::string &rowType, const QueryAliasTable &aliases) {
  // Holding the pointer by value keeps the scope alive while the expression is read, even if its
  // entry leaves the list.
  const std::shared_ptr<Context> scope = rowScope(rowType);
  // Reading may declare in the scope (or below it) what the next expressions
  // must not see: any change recorded meanwhile retires the shared scope.
  PrivateScopeWatch watch;
  std::shared_ptr<ExpressionNode> expression = parseZqlRowExpressionIn(qualifier, generator, scope, tokens, clause,
                                                                       aliases);
  if (watch.changedOutside()) {
    // The entry is found by scope identity, not by row type, so a newer scope for the same type
    // would stay.
    std::erase_if(rowScopes_, [&](const auto &entry) { return entry.second == scope; });
  }
  return expression;
}

std::shared_ptr<QueryExpressionNode> parseZqlQueryBlock(TreeGenerator &generator,
                                                        const std::shared_ptr<Context> &context,
                                                        const TokenPtr &queryToken, std::uint32_t headerLevel) {
  // A query's names and aliases live in the scope it stands in.
  if (!context) {
    throw CompilerException(queryToken, ParserMessages::queryNeedsLexicalContext, CompilerException::TypeErrorKind);
  }
  // The block is working state for this one call; only the node outlives it.
  QueryBlock block(generator, context, queryToken, headerLevel);
  readHeader(block);
  readClauses(block);
  // The clauses, in the order their checks depend on.
  analyseZqlSource(block);
  // Joins widen the row type and add aliases, which the where, select and order expressions are
  // then read against.
  analyseZqlJoins(block);
  // Each join extends the pipeline, so the node takes it only now; set earlier, its source would
  // lack the joins.
  block.node->setSource(block.pipeline);
  analyseZqlFilteringAndProjection(block);
  // The plan comes last because it gathers the groups, orders and projection recorded by the step
  // before.
  assembleZqlQueryPlan(block);
  return block.node;
}

} // namespace zolv::compiler::zql
