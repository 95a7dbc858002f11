// The "join" clauses: association joins along a mapped relationship of an
// alias, explicit joins of an independent source, and fetch joins that only
// ask for a relationship path to be loaded with the range alias. Each
// association or explicit join widens the row into a join row of the row so
// far and the joined element, moves every alias one ".left" deeper, and
// replaces the local pipeline by a join call over it.
#include "compiler/base/CompilerException.h"
#include "compiler/base/StartupState.h"
#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"
#include "compiler/context/ClassLoaderFacade.h"
#include "compiler/context/Context.h"
#include "query/QueryExpressionNode.h"
#include "query/zql/ZqlBlockParser.h"
#include "query/zql/ZqlClauseAnalysis.h"
#include "query/zql/ZqlClauseMessages.h"
#include "query/zql/ZqlNodeFactories.h"
#include "query/zql/ZqlSourceTypes.h"
#include "query/zql/ZqlExpressionChecks.h"
#include "query/zql/ZqlTyping.h"
#include "query/zql/ZqlVocabulary.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zolv::compiler::zql {

namespace {

namespace messages = zql_clause_messages;

[[noreturn]] void joinError(const TokenPtr &token, std::string message, std::int32_t kind) {
  throw CompilerException(token, std::move(message), kind);
}

constexpr std::int32_t joinSyntaxKind = CompilerException::SyntaxErrorKind;
constexpr std::int32_t joinTypeKind = CompilerException::TypeErrorKind;

bool joinTokenIs(const TokenPtr &token, std::string_view text) { return token && token->text == text; }

// The join kind a join line's first word names.
std::string_view joinKindOf(std::string_view firstWord) {
  if (firstWord == "left") return "LEFT";
  if (firstWord == "right") return "RIGHT";
  if (firstWord == "full") return "FULL";
  if (firstWord == "cross") return "CROSS";
  return "INNER";
}

// The tokens after the clause's "join" (or "outer join").
ZqlTokens tokensAfterJoinWord(const QueryClause &clause) {
  const std::string &first = clause.firstToken->text;
  if (first == "join") return clause.tokens;
  const ZqlTokens &tokens = clause.tokens;
  if (!tokens.empty() && joinTokenIs(tokens[0], "join")) return ZqlTokens(tokens.begin() + 1, tokens.end());
  if ((first == "left" || first == "right" || first == "full") && tokens.size() >= 2 && joinTokenIs(tokens[0], "outer") &&
      joinTokenIs(tokens[1], "join")) {
    return ZqlTokens(tokens.begin() + 2, tokens.end());
  }
  joinError(clause.firstToken, std::string(messages::expectedJoinPrefix) + first + "'", joinSyntaxKind);
}

// The run before the first "on" outside brackets, and the run after it.
struct JoinHead {
  ZqlTokens head;
  ZqlTokens predicate;
  TokenPtr onToken;  // null without "on"
};

JoinHead splitAtOn(const ZqlTokens &tokens) {
  JoinHead split;
  int depth = 0;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const TokenPtr &token = tokens[i];
    if (token && token->type == TokenTypes::OPERATOR) {
      if (isZqlOpeningBracket(*token)) ++depth;
      if (isZqlClosingBracket(*token)) --depth;
    }
    if (depth == 0 && joinTokenIs(token, "on")) {
      split.onToken = token;
      split.predicate.assign(tokens.begin() + static_cast<std::ptrdiff_t>(i) + 1, tokens.end());
      return split;
    }
    split.head.push_back(token);
  }
  return split;
}

std::string joinPathText(const std::vector<std::string> &members, std::size_t from) {
  std::string path;
  for (std::size_t i = from; i < members.size(); ++i) {
    if (i > from) path += '.';
    path += members[i];
  }
  return path;
}

// "join fetch path": a relationship path of the range alias to load eagerly.
void analyseFetchJoin(QueryBlock &block, const QueryClause &clause, std::string_view kind, const ZqlTokens &afterJoin) {
  // Only joins that keep every row of the source.
  if (kind != "INNER" && kind != "LEFT") joinError(clause.firstToken, std::string(messages::fetchJoinSemantics), joinSyntaxKind);
  // The path's names.
  const ZqlTokens pathTokens(afterJoin.begin() + 1, afterJoin.end());
  const auto firstPathToken = std::find_if(pathTokens.begin(), pathTokens.end(), [](const TokenPtr &t) { return t != nullptr; });
  const TokenPtr position = firstPathToken != pathTokens.end() ? *firstPathToken : clause.firstToken;
  std::vector<std::string> members = zqlRelationshipPathMembers(pathTokens, position);
  // It starts at the range alias, written or implicit.
  const std::string &alias = block.rangeAliasToken->text;
  if (block.implicitAlias && (members.empty() || members.front() != alias)) members.insert(members.begin(), alias);
  if (members.size() < 2 || members.front() != alias) {
    joinError(position, std::string(messages::fetchPathStartPrefix) + alias + "'", joinTypeKind);
  }
  // Every further name a mapped relationship.
  std::string type = block.rootType;
  for (std::size_t i = 1; i < members.size(); ++i) {
    std::string target;
    bool toMany = false;
    if (!resolveRelationshipMember(block.blockContext, position, type, members[i], target, toMany)) {
      joinError(position,
                std::string(messages::fetchMemberPrefix) + type + "." + members[i] + std::string(messages::fetchMemberSuffix),
                joinTypeKind);
    }
    type = std::move(target);
  }
  // Each path once.
  const std::string path = joinPathText(members, 1);
  const auto &paths = block.node->fetchPaths;
  if (std::find(paths.begin(), paths.end(), path) != paths.end()) {
    joinError(position, std::string(messages::duplicateFetchPathPrefix) + path + "'", joinTypeKind);
  }
  block.node->addFetchPath(path);
}

// The joined side of an association join: the relationship path below an
// alias, walked to its last entity type.
struct Association {
  std::string baseAlias;
  std::string path;
  std::string joinedType;
  bool toMany = false;
};

bool readAssociation(const QueryBlock &block, const ZqlTokens &source, Association &association) {
  if (!isZqlDottedPath(source)) return false;
  const std::vector<std::string> members = zqlRelationshipPathMembers(source, source.front());
  if (members.size() < 2) return false;
  const auto base = block.aliases.find(members.front());
  if (base == block.aliases.end()) return false;
  // From the base alias's type along each relationship.
  association.baseAlias = members.front();
  std::string type = base->second.type;
  bool toMany = false;
  for (std::size_t i = 1; i < members.size(); ++i) {
    if (toMany) joinError(source.front(), std::string(messages::toManyNavigation), joinTypeKind);
    std::string target;
    if (!resolveRelationshipMember(block.blockContext, source.front(), type, members[i], target, toMany)) {
      joinError(source.front(),
                std::string(messages::joinMemberPrefix) + type + "." + members[i] + std::string(messages::joinMemberSuffix),
                joinTypeKind);
    }
    type = std::move(target);
  }
  association.path = joinPathText(members, 1);
  association.joinedType = std::move(type);
  association.toMany = toMany;
  return true;
}

// The source of an explicit join and its element type; the type stays empty
// when the source is no query source.
std::shared_ptr<ExpressionNode> explicitSource(QueryBlock &block, const QueryClause &clause, const ZqlTokens &source,
                                               std::string &joinedType) {
  // Under a manager, an entity type names its repository.
  if (block.manager && source.size() == 1) {
    std::string entity;
    if (auto repository = makeZqlRepositorySource(block.queryScope, block.blockContext, block.generator, block.manager,
                                                  source.front(), entity)) {
      joinedType = entity;
      return repository;
    }
  }
  // Any expression whose type is a query source.
  std::shared_ptr<ExpressionNode> expression =
      parseZqlExpressionTokens(block.generator, block.blockContext, source, clause);
  std::string type = inferExpressionType(expression);
  if (type == autoTypedVariableMarker && source.size() == 1 && source.front() && block.blockContext) {
    type = block.blockContext->variableInitializerType(source.front()->text);
  }
  joinedType = queryableElementType(block.blockContext, clause.firstToken, type);
  return expression;
}

std::shared_ptr<ExpressionNode> quotedText(QueryBlock &block, const TokenPtr &at, const std::string &value) {
  return makeQueryValueNode(block.queryScope, block.tokenizer(), at, TokenTypes::STRING, quoteQueryStringLiteral(value));
}

// The join aliases of a join's alias table in join order, as string
// literals: a join's alias has the row path ".right" below one ".left" for
// each later join.
QueryNodes joinAliasTexts(QueryBlock &block, const TokenPtr &at, const QueryAliasTable &aliases) {
  std::vector<std::pair<std::size_t, std::string>> joined;
  for (const auto &[name, binding] : aliases) {
    const std::string &path = binding.rowPath;
    if (!path.ends_with(".right")) continue;
    joined.emplace_back((path.size() - std::string_view(".right").size()) / std::string_view(".left").size(), name);
  }
  std::sort(joined.begin(), joined.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
  QueryNodes texts;
  for (const auto &entry : joined) texts.push_back(quotedText(block, at, entry.second));
  return texts;
}

void analyseJoin(QueryBlock &block, const QueryClause &clause) {
  // The kind and the tokens after "join".
  const std::string_view kind = joinKindOf(clause.firstToken->text);
  const ZqlTokens afterJoin = tokensAfterJoinWord(clause);
  if (!afterJoin.empty() && joinTokenIs(afterJoin.front(), "fetch")) {
    analyseFetchJoin(block, clause, kind, afterJoin);
    return;
  }
  // Source, alias and predicate.
  const JoinHead split = splitAtOn(afterJoin);
  if (split.head.size() < 2) joinError(clause.firstToken, std::string(messages::joinShape), joinSyntaxKind);
  const TokenPtr aliasToken = split.head.back();
  if (!aliasToken || aliasToken->type != TokenTypes::IDENTIFIER || aliasToken->text.find('.') != std::string::npos) {
    joinError(aliasToken ? aliasToken : clause.firstToken, std::string(messages::joinAliasNotIdentifier), joinSyntaxKind);
  }
  const std::string &alias = aliasToken->text;
  if (block.aliases.count(alias) || (block.blockContext && block.blockContext->isVariableDeclared(alias))) {
    joinError(aliasToken, std::string(messages::duplicateAliasPrefix) + alias + "'", joinTypeKind);
  }
  const ZqlTokens source(split.head.begin(), split.head.end() - 1);
  Tokenizer *tokenizer = block.tokenizer();
  const std::string leftRow = block.rowType;

  // The joined side.
  Association association;
  std::shared_ptr<ExpressionNode> joinedSide;
  std::string joinedType;
  const bool isAssociation = readAssociation(block, source, association);
  if (isAssociation) {
    joinedType = association.joinedType;
    joinedSide = block.rowExpression(source, clause, leftRow, block.aliases);
    if (kind == "CROSS") joinError(clause.firstToken, std::string(messages::crossJoinNeedsSource), joinTypeKind);
  } else {
    if (kind == "CROSS" && split.onToken) {
      joinError(split.predicate.empty() ? split.onToken : split.predicate.front(), std::string(messages::crossJoinWithOn),
                joinSyntaxKind);
    }
    joinedSide = explicitSource(block, clause, source, joinedType);
    if (joinedType.empty()) joinError(clause.firstToken, std::string(messages::explicitJoinNotQueryable), joinTypeKind);
    block.node->addJoinSource(joinedSide);
    ++block.explicitSourceCount;
  }

  // The alias, and every older alias one ".left" deeper.
  block.queryScope->declareParameter(alias, joinedType);
  QueryAliasTable aliases;
  for (const auto &[name, binding] : block.aliases) {
    aliases.emplace(name, QueryAliasBinding{binding.type, ".left" + binding.rowPath, binding.nullable});
  }
  aliases.emplace(alias, QueryAliasBinding{joinedType, ".right", false});

  // The row after the join.
  const std::string joinRow = "zolv.data.internal.QueryJoinRow<" + leftRow + ", " + joinedType + ">";
  if (!zqlClassLoads(joinRow, block.queryScope, aliasToken)) {
    joinError(aliasToken, std::string(messages::joinRowUnavailablePrefix) + joinRow, joinTypeKind);
  }
  const std::shared_ptr<Context> joinRowScope = block.rowScope(joinRow);

  // The condition, typed and local; true without "on".
  std::shared_ptr<ExpressionNode> localPredicate;
  std::shared_ptr<ExpressionNode> typed;
  if (!split.onToken) {
    typed = makeQueryValueNode(block.queryScope, tokenizer, clause.firstToken, TokenTypes::KEYWORD, "true");
    localPredicate = makeQueryValueNode(joinRowScope, tokenizer, clause.firstToken, TokenTypes::KEYWORD, "true");
  } else {
    typed = parseZqlScopeExpression(
        aliases, block.generator, block.queryScope, block.qualifier, split.predicate, clause);
    // A condition only the plan can compute has no local lambda (step 11).
    if (!needsCanonicalEvaluation(typed)) {
      localPredicate =
          guardZqlNullableOperands(block, aliases, [&] { return block.rowExpression(split.predicate, clause, joinRow, aliases); });
    }
    // Typed as the other clauses are: an exists is a Boolean.
    const std::string type = inferZqlExpressionType(typed);
    if (zqlSimpleTypeName(type) != "Boolean") {
      joinError(clause.firstToken,
                std::string(messages::joinConditionPrefix) + (type.empty() ? "unknown" : type) + ")", joinTypeKind);
    }
  }

  // The predicate object. A condition that calls a query function (a
  // local lambda cannot), or that compares an ordering that may be unknown,
  // is evaluated by the plan's evaluator, against the range alias and the
  // joins up to this one.
  std::shared_ptr<ExpressionNode> condition = lowerZqlBlockExpression(block, aliases, typed);
  const std::string pair = "<" + leftRow + ", " + joinedType + ">";
  std::shared_ptr<ExpressionNode> predicate;
  if (split.onToken && !localPredicate) {
    predicate = makeQueryCallNode(block.blockContext, tokenizer, clause.firstToken,
                                  "zolv.data.internal.CanonicalJoinPredicate<" + joinRow + ">",
                                  {condition, quotedText(block, clause.firstToken, block.node->rangeAlias),
                                   makeQueryListLiteral(block.queryScope, tokenizer, clause.firstToken,
                                                        joinAliasTexts(block, clause.firstToken, aliases))});
  } else {
    predicate = makeQueryLambdaNode(joinRowScope, tokenizer, clause.firstToken, std::string(zqlRowParameter),
                                    localPredicate, "QueryPredicate<" + joinRow + ">", "test");
  }

  // The pipeline step.
  std::string method;
  std::shared_ptr<ExpressionNode> second;
  if (isAssociation) {
    method = association.toMany ? "joinCollection" : "joinValue";
    const std::string selector = association.toMany ? "QueryJoinCollectionSelector" : "QueryJoinValueSelector";
    second = makeQueryLambdaNode(block.rowScope(leftRow), tokenizer, clause.firstToken,
                                 std::string(zqlRowParameter), joinedSide, selector + pair, "select");
  } else {
    method = "joinSource";
    second = joinedSide;
  }
  block.pipeline = makeQueryCallNode(block.blockContext, tokenizer, clause.firstToken, "QueryCompiler." + method + pair,
                                     {block.pipeline, second,
                                      makeZqlJoinKindValue(block.queryScope, block.generator, kind, clause.firstToken),
                                      predicate});

  // The plan's join.
  {
    const std::shared_ptr<Context> &scope = block.queryScope;
    const auto text = [&](const TokenPtr &at, const std::string &value) -> std::shared_ptr<ExpressionNode> {
      return makeQueryValueNode(scope, tokenizer, at, TokenTypes::STRING, quoteQueryStringLiteral(value));
    };
    block.qirJoins.push_back(makeQueryCallNode(
        scope, tokenizer, clause.firstToken, "zolv.data.internal.qir.QirJoin",
        {makeZqlJoinKindValue(scope, block.generator, kind, clause.firstToken), text(clause.firstToken, joinedType),
         text(aliasToken, alias), text(clause.firstToken, isAssociation ? association.baseAlias : std::string()),
         text(clause.firstToken, isAssociation ? association.path : std::string()),
         makeQueryValueNode(scope, tokenizer, clause.firstToken, TokenTypes::INT_VALUE,
                            std::to_string(isAssociation ? -1 : block.explicitSourceCount - 1)),
         condition,
         makeQueryValueNode(scope, tokenizer, clause.firstToken, TokenTypes::KEYWORD,
                            isAssociation && association.toMany ? "true" : "false")}));
  }

  // Outer joins can leave either side without an element.
  const bool leftOptional = kind == "RIGHT" || kind == "FULL";
  const bool rightOptional = kind == "LEFT" || kind == "FULL";
  for (auto &[name, binding] : aliases) {
    if (name == alias ? rightOptional : leftOptional) binding.nullable = true;
  }
  block.aliases = std::move(aliases);
  block.rowType = joinRow;
}

} // namespace

void analyseZqlJoins(QueryBlock &block) {
  for (const QueryClause &clause : block.clauses) {
    if (clause.word == "join") analyseJoin(block, clause);
  }
}

} // namespace zolv::compiler::zql
