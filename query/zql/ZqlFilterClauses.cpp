// The clauses after the joins, in the order their checks depend on: "group
// by" (so that a grouping error is reported first), "where", "select",
// "having", "order by", the rules of aggregate queries, then "offset" and
// "limit". Each clause gives a typed expression, read in the query scope
// with the aliases as parameters, and, where the query can run locally, the
// same text as a local expression over "__zql_row".
#include "compiler/base/CompilerException.h"
#include "compiler/base/StartupState.h"
#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"
#include "compiler/codegen/expressions/NumericTypeNames.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/SingleEvaluationExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/context/ClassLoaderFacade.h"
#include "query/QueryExpressionNode.h"
#include "query/zql/ZqlBlockParser.h"
#include "query/zql/ZqlClauseAnalysis.h"
#include "query/zql/ZqlClauseMessages.h"
#include "query/zql/ZqlExpressionChecks.h"
#include "query/zql/ZqlNodeKinds.h"
#include "query/zql/ZqlQirLowering.h"
#include "query/zql/ZqlTyping.h"
#include "query/zql/ZqlVocabulary.h"

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler::zql {

namespace {

namespace messages = zql_clause_messages;

[[noreturn]] void clauseError(const TokenPtr &token, std::string message, std::int32_t kind) {
  throw CompilerException(token, std::move(message), kind);
}

constexpr std::int32_t clauseSyntaxKind = CompilerException::SyntaxErrorKind;
constexpr std::int32_t clauseTypeKind = CompilerException::TypeErrorKind;

bool clauseTokenIs(const TokenPtr &token, std::string_view text) { return token && token->text == text; }

// The expression's own token, else the fallback.
TokenPtr clausePositionOf(const std::shared_ptr<ExpressionNode> &expression, const TokenPtr &fallback) {
  return expression && expression->token ? expression->token : fallback;
}

std::string typeOrUnknown(const std::string &type) { return type.empty() ? std::string("unknown") : type; }

// ---- Orderings through a null link ------------------------------------------------------------------

// The links a member path below an alias crosses, in the order it reads
// them: __zql_row.team.league.name crosses __zql_row.team and
// __zql_row.team.league; a path of one member, or no path, crosses none.
std::vector<std::string> crossedLinks(const std::shared_ptr<ExpressionNode> &operand, const QueryAliasTable &aliases) {
  std::vector<std::string> links;
  if (dynamic_cast<const ValueExpressionNode *>(operand.get()) == nullptr || !operand->token ||
      operand->token->type != TokenTypes::IDENTIFIER) {
    return links;
  }
  const std::string &text = operand->token->text;
  // The alias whose row path is the longest that the text starts with.
  std::string prefix;
  for (const auto &[name, binding] : aliases) {
    const std::string candidate = "__zql_row" + binding.rowPath + ".";
    if (text.starts_with(candidate) && candidate.size() > prefix.size()) prefix = candidate;
  }
  if (prefix.empty()) return links;
  for (std::size_t dot = text.find('.', prefix.size()); dot != std::string::npos; dot = text.find('.', dot + 1)) {
    links.push_back(text.substr(0, dot));
  }
  return links;
}

bool isOrdering(std::string_view op) { return op == "<" || op == "<=" || op == ">" || op == ">="; }

// A member path below an alias that may read as null: one that crosses a
// link (a null link reads as null), any member of a left join's alias, or a
// member of a type that holds null.
bool mayReadNull(const std::shared_ptr<ExpressionNode> &operand, const QueryAliasTable &aliases) {
  if (!crossedLinks(operand, aliases).empty()) return true;
  if (dynamic_cast<const ValueExpressionNode *>(operand.get()) == nullptr || !operand->token ||
      operand->token->type != TokenTypes::IDENTIFIER) {
    return false;
  }
  const std::string &text = operand->token->text;
  // The alias whose row the member is read from: the longest row path that
  // leads to it (a join's row path continues the paths of those before it).
  const QueryAliasBinding *owner = nullptr;
  for (const auto &[name, binding] : aliases) {
    const std::string prefix = "__zql_row" + binding.rowPath + ".";
    if (text.starts_with(prefix) && text.size() > prefix.size() &&
        (owner == nullptr || binding.rowPath.size() > owner->rowPath.size())) {
      owner = &binding;
    }
  }
  if (owner == nullptr) return false;
  // A left join's alias may have no element: any member of it reads null.
  if (owner->nullable) return true;
  const std::string inferred = inferExpressionType(operand);
  const std::string_view type = zqlSimpleTypeName(inferred);
  return !type.empty() && !isNumericPrimitiveTypeName(type) && type != "Boolean" && type != "Char" &&
         type != "CodeUnit";
}

std::string_view operatorOf(const std::shared_ptr<ExpressionNode> &expression) {
  if (dynamic_cast<const OperatorExpressionNode *>(expression.get()) == nullptr || !expression->token) return {};
  return expression->token->text;
}

std::shared_ptr<ExpressionNode> operandAt(const std::shared_ptr<ExpressionNode> &expression, std::size_t i) {
  return i < expression->children.size() ? std::dynamic_pointer_cast<ExpressionNode>(expression->children[i]) : nullptr;
}

bool isArithmetic(std::string_view op) {
  return op == "+" || op == "-" || op == "u-" || op == "u+" || op == "*" || op == "/" || op == "//" || op == "%";
}

// Numeric arithmetic over a member that may read null: its value is null
// when that member is, which compiled arithmetic would fail on.
bool isNullableArithmetic(const std::shared_ptr<ExpressionNode> &operand, const QueryAliasTable &aliases) {
  if (!operand || !isArithmetic(operatorOf(operand))) return false;
  if (!isNumericPrimitiveTypeName(zqlSimpleTypeName(inferExpressionType(operand)))) return false;
  for (std::size_t i = 0; i < operand->children.size(); ++i) {
    const std::shared_ptr<ExpressionNode> child = operandAt(operand, i);
    if (mayReadNull(child, aliases) || isNullableArithmetic(child, aliases)) return true;
  }
  return false;
}

bool isNullableBoolean(const std::shared_ptr<ExpressionNode> &expression, const QueryAliasTable &aliases) {
  return mayReadNull(expression, aliases) && zqlSimpleTypeName(inferExpressionType(expression)) == "Boolean";
}

// An ordering over a member that may read null, or over arithmetic on one.
bool isNullableOrdering(const std::shared_ptr<ExpressionNode> &expression, const QueryAliasTable &aliases) {
  if (!expression || expression->children.size() != 2 || !isOrdering(operatorOf(expression))) return false;
  const std::shared_ptr<ExpressionNode> left = operandAt(expression, 0), right = operandAt(expression, 1);
  return mayReadNull(left, aliases) || isNullableArithmetic(left, aliases) || mayReadNull(right, aliases) ||
         isNullableArithmetic(right, aliases);
}

// A truth value that compiled code would fail on or get wrong when a member
// reads null: an ordering over such a member or arithmetic on one, an
// equality or "in" over such arithmetic, a null test of such an ordering,
// or a Boolean member itself.
bool needsNullGuard(const std::shared_ptr<ExpressionNode> &expression, const QueryAliasTable &aliases) {
  if (isNullableBoolean(expression, aliases)) return true;
  if (expression->children.size() != 2) return false;
  const std::string_view op = operatorOf(expression);
  const std::shared_ptr<ExpressionNode> left = operandAt(expression, 0), right = operandAt(expression, 1);
  if (isOrdering(op)) return isNullableOrdering(expression, aliases);
  if (op == "in") return isNullableArithmetic(left, aliases);
  return (op == "==" || op == "!=" || op == "is" || op == "isnot") &&
         (isNullableArithmetic(left, aliases) || isNullableArithmetic(right, aliases) ||
          (isZqlNullLiteral(right) && isNullableOrdering(left, aliases)) ||
          (isZqlNullLiteral(left) && isNullableOrdering(right, aliases)));
}

// The side of "a is null", "a == null" (or their negations) that is not the
// null literal, when the other one is; else null.
std::shared_ptr<ExpressionNode> nullTestedOperand(const std::shared_ptr<ExpressionNode> &expression) {
  const std::string_view op = operatorOf(expression);
  if ((op != "==" && op != "!=" && op != "is" && op != "isnot") || expression->children.size() != 2) return nullptr;
  const std::shared_ptr<ExpressionNode> left = operandAt(expression, 0), right = operandAt(expression, 1);
  if (isZqlNullLiteral(right)) return left;
  if (isZqlNullLiteral(left)) return right;
  return nullptr;
}

// A value that a local lambda would fail on, or compute otherwise than the
// plan's evaluator, when a member reads null: somewhere in it an ordering,
// equality or null test that a local where guards, or a Boolean member that
// may read null under "not", "and" or "or". The evaluator gives such a value
// as unknown (null), so a select item, group key or ordering key holding one
// is computed by the plan.
bool failsLocallyOnNull(const std::shared_ptr<ExpressionNode> &expression, const QueryAliasTable &aliases) {
  if (!expression || dynamic_cast<const QueryExpressionNode *>(expression.get()) != nullptr) return false;
  if (!isNullableBoolean(expression, aliases) && needsNullGuard(expression, aliases)) return true;
  const std::string_view op = operatorOf(expression);
  const bool truthOperator = op == "not" || op == "and" || op == "or";
  for (std::size_t i = 0; i < expression->children.size(); ++i) {
    const std::shared_ptr<ExpressionNode> child = operandAt(expression, i);
    if (truthOperator && child && isNullableBoolean(child, aliases)) return true;
    if (failsLocallyOnNull(child, aliases)) return true;
  }
  return false;
}

// A part of a condition that the guard leaves as it is although a local
// lambda would fail on it when a member reads null: an ordering that may be
// unknown (or another value of failsLocallyOnNull) inside an equality, an
// "in" or any other operator that is not a truth operator, as in
// "(a > b) == true". The operands of what the guard answers (an ordering,
// a null test of one) are looked into as well.
bool hasUnguardedNullRead(const std::shared_ptr<ExpressionNode> &expression, const QueryAliasTable &aliases) {
  if (!expression) return false;
  const std::string_view op = operatorOf(expression);
  if (op == "not" || op == "and" || op == "or") {
    for (std::size_t i = 0; i < expression->children.size(); ++i)
      if (hasUnguardedNullRead(operandAt(expression, i), aliases)) return true;
    return false;
  }
  if (isNullableBoolean(expression, aliases)) return false;
  std::shared_ptr<ExpressionNode> operands = expression;
  if (const std::shared_ptr<ExpressionNode> tested = nullTestedOperand(expression);
      tested && isNullableOrdering(tested, aliases)) {
    operands = tested;
  }
  for (std::size_t i = 0; i < operands->children.size(); ++i)
    if (failsLocallyOnNull(operandAt(operands, i), aliases)) return true;
  return false;
}

// A truth value that needs the guard, anywhere in the truth operators of
// the condition.
bool hasLinkedOrdering(const std::shared_ptr<ExpressionNode> &expression, const QueryAliasTable &aliases) {
  if (!expression) return false;
  const std::string_view op = operatorOf(expression);
  if (op == "not" || op == "and" || op == "or") {
    for (std::size_t i = 0; i < expression->children.size(); ++i)
      if (hasLinkedOrdering(operandAt(expression, i), aliases)) return true;
    return false;
  }
  return needsNullGuard(expression, aliases);
}

// The local condition of a where in which an ordering has an operand that
// may read as null (a member that holds null, or one read through a link):
// null leaves the ordering unknown, so its row is not kept, whether the
// ordering stands alone or under "not" (where the comparison of compiled
// code would fail on the null, and false negated would keep it). Each such
// operand is read once, and the ordering becomes "operand not null and
// ordering" (or "and not ordering" under an odd number of "not"s, which go
// inwards through "and" and "or"); every other part stays as it is. As in
// the plan's evaluator, "and" and "or" stop only at a left side that
// decides them (false, true), never at an unknown one.
class LinkedOrderingGuard {
public:
  LinkedOrderingGuard(std::shared_ptr<Context> scope, Tokenizer *tokenizer, const QueryAliasTable &aliases,
                      const std::function<std::shared_ptr<ExpressionNode>()> &parseCondition)
      : scope_(std::move(scope)), tokenizer_(tokenizer), aliases_(aliases), parseCondition_(parseCondition) {}

  // The condition, a fresh reading of parseCondition.
  std::shared_ptr<ExpressionNode> truth(const std::shared_ptr<ExpressionNode> &condition) {
    std::vector<std::size_t> path;
    return truthOf(condition, false, path);
  }

private:
  // `path`: the operand indexes from the condition down to the expression,
  // through its truth operators.
  std::shared_ptr<ExpressionNode> truthOf(const std::shared_ptr<ExpressionNode> &expression, bool negated,
                                          std::vector<std::size_t> &path) {
    const std::string_view op = operatorOf(expression);
    if (op == "not" && expression->children.size() == 1) {
      path.push_back(0);
      auto result = truthOf(operandAt(expression, 0), !negated, path);
      path.pop_back();
      return result;
    }
    if ((op == "and" || op == "or") && expression->children.size() == 2) {
      const bool both = (op == "and") != negated;
      const std::shared_ptr<ExpressionNode> left = operandAt(expression, 0);
      // When both sides must hold and the left one may be unknown: unknown
      // decides nothing, so the right side still runs (and raises what it
      // raises) before the answer is false. Only a left side that is the
      // opposite of what is asked stops there. That test reads a copy of
      // the left side, since every part of the answer is read once.
      const bool mayBeUnknown = both && hasLinkedOrdering(left, aliases_);
      path.push_back(0);
      std::shared_ptr<ExpressionNode> first = truthOf(left, negated, path);
      std::shared_ptr<ExpressionNode> undecided;
      if (mayBeUnknown) undecided = negation(truthOf(copyAt(path), !negated, path));
      path.back() = 1;
      std::shared_ptr<ExpressionNode> second = truthOf(operandAt(expression, 1), negated, path);
      path.pop_back();
      if (!undecided) return joined(both ? "and" : "or", std::move(first), std::move(second), expression->token);
      return joined("and", std::move(undecided), joined("and", std::move(second), std::move(first), expression->token),
                    expression->token);
    }
    if (!needsNullGuard(expression, aliases_)) return negated ? negation(expression) : expression;
    // A Boolean member that may read null, standing alone: unknown when null.
    if (isNullableBoolean(expression, aliases_)) {
      std::vector<std::shared_ptr<ExpressionNode>> leaves;
      auto once = readOnce(expression, leaves);
      return joined("and", test(once, "!=", expression->token), negated ? negation(once) : once, expression->token);
    }
    // Arithmetic on numbers is null exactly when a member it reads is, and
    // an ordering when one of its operands is; only then is the test
    // answered without computing it (which may raise).
    if (const std::shared_ptr<ExpressionNode> tested = nullTestedOperand(expression)) {
      std::vector<std::shared_ptr<ExpressionNode>> leaves;
      if (isNullableOrdering(tested, aliases_)) {
        for (std::size_t i = 0; i < 2; ++i) tested->children[i] = readOnce(operandAt(tested, i), leaves);
      } else {
        readOnce(tested, leaves);
      }
      std::shared_ptr<ExpressionNode> anyNull;
      for (const auto &leaf : leaves)
        anyNull = anyNull ? joined("or", anyNull, test(leaf, "==", expression->token), expression->token)
                          : test(leaf, "==", expression->token);
      if (anyNull) {
        const bool notNull = op == "!=" || op == "isnot";
        auto result = notNull ? joined("and", negation(anyNull), expression, expression->token)
                              : joined("or", anyNull, expression, expression->token);
        return negated ? negation(result) : result;
      }
    }
    const bool ordering = isOrdering(op) && expression->children.size() == 2;
    const bool membership = op == "in" && expression->children.size() == 2;
    const bool equality = (op == "==" || op == "!=" || membership) && expression->children.size() == 2;
    // The comparison over its operands, each member in them that may read
    // null read once, before everything else, for the tests and the
    // comparison.
    auto comparison = node(expression->token->type, std::string(ordering || membership ? op : "=="), expression->token);
    std::vector<std::shared_ptr<ExpressionNode>> leaves[2];
    // A null is in no list: only the element is read once.
    for (std::size_t i = 0; i < 2; ++i)
      comparison->addChild(membership && i == 1 ? operandAt(expression, i) : readOnce(operandAt(expression, i), leaves[i]));
    const TokenPtr &at = expression->token;
    std::shared_ptr<ExpressionNode> result;
    if (ordering) {
      // Unknown, so false also under "not", when an operand is null.
      result = negated ? negation(comparison) : comparison;
      for (std::size_t i = 2; i-- > 0;)
        for (auto leaf = leaves[i].rbegin(); leaf != leaves[i].rend(); ++leaf)
          result = joined("and", test(*leaf, "!=", at), result, at);
      return result;
    }
    // Null equals null and nothing else: an operand is null when a member
    // it reads is.
    const auto nullOf = [&](std::size_t i) -> std::shared_ptr<ExpressionNode> {
      std::shared_ptr<ExpressionNode> any;
      for (const auto &leaf : leaves[i]) any = any ? joined("or", any, test(leaf, "==", at), at) : test(leaf, "==", at);
      return any;
    };
    if (leaves[0].empty() || leaves[1].empty()) {
      const std::size_t side = leaves[0].empty() ? 1 : 0;
      result = joined("and", negation(nullOf(side)), comparison, at);
    } else {
      result = joined("or", joined("and", nullOf(0), nullOf(1), at),
                      joined("and", negation(nullOf(0)), joined("and", negation(nullOf(1)), comparison, at), at), at);
    }
    if ((op == "!=") != negated) result = negation(result);
    // Each member is read first where every later use can see it.
    for (std::size_t i = 2; i-- > 0;)
      for (auto leaf = leaves[i].rbegin(); leaf != leaves[i].rend(); ++leaf)
        result = joined("and", joined("or", test(*leaf, "==", at), literalTrue(at), at), result, at);
    return result;
  }

  // The expression at `path` in a new reading of the condition.
  std::shared_ptr<ExpressionNode> copyAt(const std::vector<std::size_t> &path) {
    std::shared_ptr<ExpressionNode> at = parseCondition_();
    for (std::size_t i : path) at = operandAt(at, i);
    return at;
  }
  std::shared_ptr<OperatorExpressionNode> node(TokenTypes kind, std::string text, const TokenPtr &position) {
    return std::make_shared<OperatorExpressionNode>(scope_, makeQueryToken(tokenizer_, position, kind, std::move(text)));
  }
  std::shared_ptr<ExpressionNode> joined(std::string op, std::shared_ptr<ExpressionNode> left,
                                         std::shared_ptr<ExpressionNode> right, const TokenPtr &position) {
    auto result = node(TokenTypes::KEYWORD, std::move(op), position);
    result->addChild(std::move(left));
    result->addChild(std::move(right));
    return result;
  }
  // The operand with each member that may read null (itself, or one below
  // its arithmetic) read once; those reads are added to leaves.
  std::shared_ptr<ExpressionNode> readOnce(std::shared_ptr<ExpressionNode> operand,
                                           std::vector<std::shared_ptr<ExpressionNode>> &leaves) {
    if (mayReadNull(operand, aliases_)) {
      auto once = makeSingleEvaluationNode(operand->context, operand->token, operand);
      leaves.push_back(once);
      return once;
    }
    if (isNullableArithmetic(operand, aliases_)) {
      for (std::size_t i = 0; i < operand->children.size(); ++i)
        operand->children[i] = readOnce(operandAt(operand, i), leaves);
    }
    return operand;
  }
  std::shared_ptr<ExpressionNode> test(const std::shared_ptr<ExpressionNode> &leaf, std::string op, const TokenPtr &at) {
    auto result = node(TokenTypes::OPERATOR, std::move(op), at);
    result->addChild(leaf);
    result->addChild(makeQueryValueNode(scope_, tokenizer_, at, TokenTypes::KEYWORD, "null"));
    return result;
  }
  std::shared_ptr<ExpressionNode> literalTrue(const TokenPtr &at) {
    return makeQueryValueNode(scope_, tokenizer_, at, TokenTypes::KEYWORD, "true");
  }
  std::shared_ptr<ExpressionNode> negation(std::shared_ptr<ExpressionNode> operand) {
    auto result = node(TokenTypes::KEYWORD, "not", operand->token);
    result->addChild(std::move(operand));
    return result;
  }

  std::shared_ptr<Context> scope_;
  Tokenizer *tokenizer_;
  const QueryAliasTable &aliases_;
  const std::function<std::shared_ptr<ExpressionNode>()> &parseCondition_;
};

class ClauseReader {
public:
  explicit ClauseReader(QueryBlock &block) : block_(block), node_(*block.node) {}

  void analyse() {
    analyseGroupBy();
    analyseWhere();
    analyseSelect();
    analyseHaving();
    analyseOrderBy();
    if (block_.aggregate) checkAggregateQuery();
    node_.setOffset(readCount("offset", messages::offsetNotIntegralPrefix, "0"));
    node_.setLimit(readCount("limit", messages::limitNotIntegralPrefix, "-1"));
  }

private:
  std::shared_ptr<ExpressionNode> typed(const ZqlTokens &tokens, const QueryClause &clause) {
    return parseZqlScopeExpression(block_.aliases, block_.generator, block_.queryScope, block_.qualifier, tokens, clause);
  }
  std::shared_ptr<ExpressionNode> local(const ZqlTokens &tokens, const QueryClause &clause) {
    return block_.rowExpression(tokens, clause, block_.rowType, block_.aliases);
  }
  std::shared_ptr<ExpressionNode> literal(const std::shared_ptr<Context> &scope, TokenTypes kind, std::string text) {
    return makeQueryValueNode(scope, block_.tokenizer(), block_.queryToken, kind, std::move(text));
  }
  std::shared_ptr<Context> rowScope() const { return block_.rowScope(block_.rowType); }

  // The items of a clause after its leading word, split at top-level commas.
  static std::vector<ZqlTokens> items(const ZqlTokens &tokens, std::size_t skip) {
    return splitTokensAtTopLevel(ZqlTokens(tokens.begin() + static_cast<std::ptrdiff_t>(skip), tokens.end()), ",");
  }

  void analyseGroupBy() {
    const QueryClause *group = block_.clause("group");
    if (!group) return;
    // A grouped query says what it selects; "group by".
    if (!block_.clause("select")) clauseError(group->firstToken, std::string(messages::groupedNeedsSelect), clauseSyntaxKind);
    if (group->tokens.empty() || !clauseTokenIs(group->tokens.front(), "by")) {
      clauseError(group->firstToken, std::string(messages::expectedByAfterGroup), clauseSyntaxKind);
    }
    // Each key, typed and without aggregates.
    for (const ZqlTokens &item : items(group->tokens, 1)) {
      if (item.empty()) clauseError(group->firstToken, std::string(messages::groupExpressionRequired), clauseSyntaxKind);
      std::shared_ptr<ExpressionNode> key = typed(item, *group);
      if (containsZqlAggregate(key)) {
        clauseError(clausePositionOf(key, group->firstToken), std::string(messages::groupByAggregate), clauseTypeKind);
      }
      if (inferZqlExpressionType(key).empty()) {
        clauseError(clausePositionOf(key, group->firstToken), std::string(messages::groupTypeUnknown), clauseTypeKind);
      }
      // A key only the plan can compute has no local lambda (the plan's
      // group expressions give every key then).
      std::shared_ptr<ExpressionNode> localKey;
      if (!needsCanonicalEvaluation(key)) localKey = local(item, *group);
      if (!localKey || failsLocallyOnNull(localKey, block_.aliases)) {
        localKey = literal(rowScope(), TokenTypes::KEYWORD, "null");
        block_.canonicalGroupKeys = true;
      }
      block_.localGroupKeys.push_back(std::move(localKey));
      node_.addGroupExpression(std::move(key));
    }
    block_.aggregate = true;
  }

  void analyseWhere() {
    // Every row passes without a condition.
    std::shared_ptr<ExpressionNode> predicate = literal(block_.queryScope, TokenTypes::KEYWORD, "true");
    block_.localPredicate = literal(rowScope(), TokenTypes::KEYWORD, "true");
    // A condition without aggregates, of type Boolean.
    if (const QueryClause *where = block_.clause("where")) {
      predicate = typed(where->tokens, *where);
      if (containsZqlAggregate(predicate)) {
        clauseError(where->firstToken, std::string(messages::whereAggregate), clauseTypeKind);
      }
      // A condition only the plan can compute has no local lambda.
      std::shared_ptr<ExpressionNode> guarded;
      if (!needsCanonicalEvaluation(predicate)) {
        guarded = guardZqlNullableOperands(block_, block_.aliases, [&] { return local(where->tokens, *where); });
      }
      if (guarded) {
        block_.localPredicate = std::move(guarded);
      } else {
        block_.canonicalWhere = true;
      }
      const std::string type = inferZqlExpressionType(predicate);
      if (zqlSimpleTypeName(type) != "Boolean") {
        clauseError(where->firstToken, std::string(messages::whereNotBooleanPrefix) + typeOrUnknown(type) + ")",
                    clauseTypeKind);
      }
    }
    node_.setWhere(std::move(predicate));
  }

  void analyseSelect() {
    std::shared_ptr<ExpressionNode> projection;
    bool distinct = false;
    if (const QueryClause *select = block_.clause("select")) {
      // "distinct", then the items.
      std::size_t skip = 0;
      if (!select->tokens.empty() && clauseTokenIs(select->tokens.front(), "distinct")) {
        distinct = true;
        skip = 1;
      }
      std::vector<std::shared_ptr<ExpressionNode>> typedItems;
      for (const ZqlTokens &item : items(select->tokens, skip)) {
        std::shared_ptr<ExpressionNode> expression = typed(item, *select);
        rejectNestedAggregates(expression, false);
        if (!containsZqlAggregate(expression) && node_.groupExpressions.empty() && !needsCanonicalEvaluation(expression)) {
          // An item the plan computes leaves the projection to the plan.
          std::shared_ptr<ExpressionNode> localItem = local(item, *select);
          if (!failsLocallyOnNull(localItem, block_.aliases)) block_.localItems.push_back(std::move(localItem));
        }
        typedItems.push_back(std::move(expression));
      }
      // One item, or the tuple of all of them.
      Tokenizer *tokenizer = block_.tokenizer();
      if (typedItems.size() == 1) {
        projection = typedItems.front();
        if (block_.localItems.size() == 1) block_.localProjection = block_.localItems.front();
      } else {
        projection = makeQueryCallNode(block_.queryScope, tokenizer, select->firstToken, "__zolv_tuple_literal__", typedItems);
        tupleProjection_ = projection;
        if (block_.localItems.size() == typedItems.size()) {
          block_.localProjection =
              makeQueryCallNode(rowScope(), tokenizer, select->firstToken, "__zolv_tuple_literal__", block_.localItems);
        }
      }
    } else {
      // The range alias itself.
      projection = std::make_shared<ValueExpressionNode>(block_.queryScope, std::make_shared<Token>(*block_.rangeAliasToken));
      const QueryClause &from = *block_.clause("from");
      block_.localProjection = local(ZqlTokens{block_.rangeAliasToken}, from);
    }
    // A tuple of items is reported at its "select".
    const QueryClause *select = block_.clause("select");
    const TokenPtr position = select && projection == tupleProjection_ ? select->firstToken
                                                                        : clausePositionOf(projection, block_.queryToken);
    // A fetch join loads the entities the query gives, so it gives them whole.
    if (!node_.fetchPaths.empty()) {
      const auto value = asZqlValueNode(projection);
      if (!value || !value->token || value->token->type != TokenTypes::IDENTIFIER ||
          value->token->text != block_.rangeAliasToken->text) {
        clauseError(position, std::string(messages::fetchNeedsEntityProjection), clauseTypeKind);
      }
    }
    rejectNullablePrimitiveProjection(projection, block_.aliases);
    // The element type of the result.
    if (!node_.groupExpressions.empty() || containsZqlAggregate(projection)) block_.aggregate = true;
    const std::string type = block_.aggregate ? inferZqlProjectionType(projection) : inferZqlExpressionType(projection);
    if (type.empty() || type == autoTypedVariableMarker) {
      clauseError(position, std::string(messages::projectionTypeUnknown), clauseTypeKind);
    }
    // The local selector computes the same type, or the plan computes it.
    if (!block_.aggregate) checkProjectionAgreement(projection, type, position);
    node_.setProjection(std::move(projection));
    node_.setProjectionType(type);
    node_.distinct = distinct;
  }

  std::string resolved(const std::string &type, const TokenPtr &position) {
    try {
      std::string name = ClassLoader::resolveTypeName(type, block_.queryScope, position);
      return name.empty() ? type : name;
    } catch (const CompilerException &) {
      return type;
    }
  }

  void checkProjectionAgreement(const std::shared_ptr<ExpressionNode> &projection, const std::string &type,
                                const TokenPtr &position) {
    std::string localType;
    if (block_.localProjection) localType = inferExpressionType(block_.localProjection);
    block_.canonicalProjection = needsCanonicalEvaluation(projection) || localType.empty() ||
                                 localType == autoTypedVariableMarker;
    if (block_.canonicalProjection) return;
    if (resolved(type, position) != resolved(localType, position)) {
      clauseError(position, std::string(messages::projectionTypesDisagree), clauseTypeKind);
    }
  }

  void analyseHaving() {
    const QueryClause *having = block_.clause("having");
    if (!having) return;
    // A condition over groups or aggregates.
    std::shared_ptr<ExpressionNode> condition = typed(having->tokens, *having);
    rejectNestedAggregates(condition, false);
    if (!block_.aggregate && !containsZqlAggregate(condition)) {
      clauseError(having->firstToken, std::string(messages::havingNeedsGrouping), clauseSyntaxKind);
    }
    // Of type Boolean.
    const std::string type = inferZqlExpressionType(condition);
    if (zqlSimpleTypeName(type) != "Boolean") {
      clauseError(having->firstToken, std::string(messages::havingNotBooleanPrefix) + typeOrUnknown(type) + ")",
                  clauseTypeKind);
    }
    block_.aggregate = true;
    node_.setHaving(std::move(condition));
  }

  void analyseOrderBy() {
    const QueryClause *order = block_.clause("order");
    if (!order) return;
    // "order by", then the items.
    if (order->tokens.empty() || !clauseTokenIs(order->tokens.front(), "by")) {
      clauseError(order->firstToken, std::string(messages::expectedByAfterOrder), clauseSyntaxKind);
    }
    for (ZqlTokens item : items(order->tokens, 1)) {
      // 2.1
      if (item.empty()) clauseError(order->firstToken, std::string(messages::orderExpressionRequired), clauseSyntaxKind);
      // 2.2 "nulls first" or "nulls last" at the end.
      std::int32_t nullPlacement = 0;
      if (item.size() >= 2 && clauseTokenIs(item[item.size() - 2], "nulls")) {
        const TokenPtr &last = item.back();
        if (clauseTokenIs(last, "first")) {
          nullPlacement = 1;
        } else if (clauseTokenIs(last, "last")) {
          nullPlacement = 2;
        } else {
          clauseError(last ? last : order->firstToken, std::string(messages::nullPlacement), clauseSyntaxKind);
        }
        item.resize(item.size() - 2);
      }
      // 2.3 "asc" or "desc" before it.
      bool descending = false;
      if (!item.empty() && (clauseTokenIs(item.back(), "asc") || clauseTokenIs(item.back(), "desc"))) {
        descending = clauseTokenIs(item.back(), "desc");
        item.pop_back();
      }
      // 2.4-2.5 The key, typed.
      std::shared_ptr<ExpressionNode> key = typed(item, *order);
      rejectNestedAggregates(key, false);
      if (containsZqlAggregate(key)) block_.aggregate = true;
      const std::string type = inferZqlExpressionType(key);
      if (type.empty()) clauseError(order->firstToken, std::string(messages::orderTypeUnknown), clauseTypeKind);
      // 2.6-2.7 On the node, and for the local ordering while the query is not aggregate.
      node_.addOrderItem(QueryOrderItem{key, descending ? 1 : 0, nullPlacement});
      std::shared_ptr<ExpressionNode> localKey;
      if (!block_.aggregate && !needsCanonicalEvaluation(key)) localKey = local(item, *order);
      if (localKey && failsLocallyOnNull(localKey, block_.aliases)) localKey = nullptr;
      // 2.8 The plan's ordering key.
      std::shared_ptr<ExpressionNode> qir = lowerZqlBlockExpression(block_, key);
      Tokenizer *tokenizer = block_.tokenizer();
      block_.qirOrders.push_back(makeQueryCallNode(
          block_.queryScope, tokenizer, order->firstToken, "zolv.data.internal.qir.QirOrder",
          {qir, makeQueryValueNode(block_.queryScope, tokenizer, order->firstToken, TokenTypes::KEYWORD, descending ? "true" : "false"),
           makeQueryValueNode(block_.queryScope, tokenizer, order->firstToken, TokenTypes::INT_VALUE,
                              std::to_string(nullPlacement))}));
      if (!block_.aggregate) {
        block_.localOrders.push_back(QueryLocalOrder{localKey, key, type, descending, nullPlacement, order->firstToken,
                                                     localKey == nullptr, qir});
      }
    }
  }

  void checkAggregateQuery() {
    if (!block_.clause("select")) {
      clauseError(block_.queryToken, std::string(messages::aggregateNeedsSelect), clauseSyntaxKind);
    }
    // Every alias reference aggregated or a group key.
    ZqlGroupingContext grouping;
    for (const auto &key : node_.groupExpressions) grouping.groupKeys.insert(zqlExpressionFingerprint(key));
    for (const auto &entry : block_.aliases) grouping.aliases.insert(entry.first);
    const QueryClause *select = block_.clause("select");
    checkZqlGrouping(grouping, node_.projection,
                     node_.projection == tupleProjection_ ? select->firstToken
                                                          : clausePositionOf(node_.projection, block_.queryToken),
                     "select");
    if (node_.having) checkZqlGrouping(grouping, node_.having, clausePositionOf(node_.having, block_.queryToken), "having");
    for (const QueryOrderItem &item : node_.orderItems) {
      checkZqlGrouping(grouping, item.expression, clausePositionOf(item.expression, block_.queryToken), "order by");
    }
  }

  // "offset" or "limit": an integral expression, else the default literal.
  std::shared_ptr<ExpressionNode> readCount(std::string_view word, std::string_view messagePrefix,
                                            const char *defaultValue) {
    const QueryClause *clause = block_.clause(word);
    if (!clause) return literal(block_.queryScope, TokenTypes::INT_VALUE, defaultValue);
    std::shared_ptr<ExpressionNode> count = typed(clause->tokens, *clause);
    const std::string type = inferExpressionType(count);
    if (!isZqlIntegralType(type)) clauseError(clause->firstToken, std::string(messagePrefix) + type + ")", clauseTypeKind);
    return count;
  }

  QueryBlock &block_;
  QueryExpressionNode &node_;
  std::shared_ptr<ExpressionNode> tupleProjection_;  // the tuple of several select items, or null
};

} // namespace

void analyseZqlFilteringAndProjection(QueryBlock &block) { ClauseReader(block).analyse(); }

std::shared_ptr<ExpressionNode> guardZqlNullableOperands(
    QueryBlock &block, const QueryAliasTable &aliases,
    const std::function<std::shared_ptr<ExpressionNode>()> &parseCondition) {
  std::shared_ptr<ExpressionNode> condition = parseCondition();
  if (hasUnguardedNullRead(condition, aliases)) return nullptr;
  if (!hasLinkedOrdering(condition, aliases)) return condition;
  LinkedOrderingGuard guard(condition->context, block.tokenizer(), aliases, parseCondition);
  return guard.truth(condition);
}

} // namespace zolv::compiler::zql
