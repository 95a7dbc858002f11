#include "query/zql/ZqlClauseExpressions.h"

#include "compiler/base/CompilerException.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/context/ClassLoaderFacade.h"
#include "compiler/context/Context.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/syntax/Tokenizer.h"
#include "compiler/syntax/TreeGenerator.h"
#include "query/zql/ZqlNodeArena.h"
#include "query/zql/ZqlNodeFactories.h"
#include "query/zql/ZqlClauseChecks.h"
#include "query/zql/ZqlMessages.h"
#include "query/zql/ZqlTokenUtilities.h"
#include "query/zql/ZqlVocabulary.h"

#include <algorithm>

namespace zolv::compiler::zql {

namespace {

[[noreturn]] void clauseExpressionError(const TokenPtr &token, std::string_view message) {
  throw CompilerException(token, std::string(message), CompilerException::SyntaxErrorKind);
}

// A copy of the token with another text; the original stays as it is.
TokenPtr retextedCopy(const TokenPtr &token, std::string text) {
  auto copy = makePooledQueryObject<Token>(*token);
  copy->text = std::move(text);
  return copy;
}

// The same as an operator token ("(", ")", ".") at the token's place.
TokenPtr operatorCopy(const TokenPtr &token, std::string text) {
  auto copy = makePooledQueryObject<Token>(*token);
  copy->type = TokenTypes::OPERATOR;
  copy->text = std::move(text);
  return copy;
}

// While a clause expression is re-read through the generator: the tokens
// pushed back for it, the generator's current context and indentation and
// the depth of this thread's alias stack are put back on every exit. A
// reader that stops early leaves part of the run (and the line return that
// closes it) on the tokenizer; those are taken off again, so the rest of the
// block and the statements after it read as written.
class ExpressionReadGuard {
public:
  ExpressionReadGuard(TreeGenerator &generator, TokenPtr boundary)
      : scope_(&generator), tokenizer_(*generator.tokenizer), boundary_(std::move(boundary)),
        pushedBefore_(tokenizer_.pushedBackCount()) {}
  ExpressionReadGuard(const ExpressionReadGuard &) = delete;
  ExpressionReadGuard &operator=(const ExpressionReadGuard &) = delete;
  ~ExpressionReadGuard() {
    if (boundaryRead_) return;
    while (tokenizer_.pushedBackCount() > pushedBefore_) {
      if (tokenizer_.nextToken() == boundary_) break;
    }
  }
  void boundaryRead() { boundaryRead_ = true; }

private:
  TreeGenerator::restoreScopeGuard scope_;
  QueryAliasScopeStack::DepthGuard aliasDepth_;
  Tokenizer &tokenizer_;
  TokenPtr boundary_;
  std::size_t pushedBefore_;
  bool boundaryRead_ = false;
};

std::vector<std::string> splitZqlMemberPath(std::string_view path) {
  std::vector<std::string> members;
  for (std::size_t start = 0; start <= path.size();) {
    const std::size_t end = std::min(path.find('.', start), path.size());
    members.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return members;
}

// The index of the first member of the path that is read from a text, a
// number, a character or a truth value (the types plain code reads members
// of, not entities a path navigates); 0 when there is none or the scope
// cannot tell.
std::size_t firstMemberOfValue(const std::shared_ptr<Context> &scope, std::string type, std::string_view path) {
  if (!scope) return 0;
  const std::vector<std::string> members = splitZqlMemberPath(path);
  for (std::size_t i = 0; i + 1 < members.size(); ++i) {
    if (type.empty() || !scope->hasField(type, members[i])) return 0;
    type = scope->findField(type, members[i]).type;
    const std::string_view simple = zqlSimpleTypeName(type);
    if (simple == "String" || isZqlPrimitiveType(simple)) return i + 1;
  }
  return 0;
}

// Whether the name is a property of the root entity (asked of the query
// scope once per name and block).
bool namesRootProperty(const QueryNameQualifier &qualifier, const std::string &head) {
  for (const auto &[name, property] : qualifier.askedHeads) {
    if (name == head) return property;
  }
  const bool property = qualifier.queryScope->hasField(qualifier.rootType, head) &&
                        qualifier.queryScope->findField(qualifier.rootType, head).flag(FieldInfo::Property);
  qualifier.askedHeads.emplace_back(head, property);
  return property;
}

} // namespace

std::shared_ptr<ExpressionNode> parseZqlExpressionTokens(TreeGenerator &generator,
                                                         const std::shared_ptr<Context> &context,
                                                         const ZqlTokens &tokens, const QueryClause &clause) {
  // Something to read.
  bool any = false;
  for (const TokenPtr &token : tokens) any = any || token;
  if (!any) clauseExpressionError(clause.firstToken, zql_messages::expressionRequired);

  // The run, then a line return at the clause, read back in order.
  Tokenizer &tokenizer = *generator.tokenizer;
  TokenPtr boundary = makeQueryToken(&tokenizer, clause.firstToken, TokenTypes::LINE_RETURN, "\n");
  ExpressionReadGuard guard(generator, boundary);
  tokenizer.pushBackToken(boundary);
  for (auto token = tokens.rbegin(); token != tokens.rend(); ++token) tokenizer.pushBackToken(*token);

  // The context the run is read in; a query nested in it indents its
  // clauses from the clause's own level.
  generator.currentScope = context;
  generator.currentIndent = static_cast<std::int32_t>(zqlTokenIndentLevel(clause.firstToken));

  // One expression line, ended by that line return.
  TokenRun run;
  generator.readExpressionTokens(run, nullptr);
  TokenPtr next = tokenizer.nextToken();
  if (next == boundary) guard.boundaryRead();
  if (!next || next->type != TokenTypes::LINE_RETURN) clauseExpressionError(clause.firstToken, zql_messages::expressionBoundaryLost);
  if (next != boundary) {
    // A line return of the run itself: the boundary still waits behind it.
    clauseExpressionError(clause.firstToken, zql_messages::expressionBoundaryLost);
  }

  // The tree.
  if (run.empty()) clauseExpressionError(clause.firstToken, zql_messages::expressionRequired);
  return generator.parseExpression(context, run);
}

ZqlTokens qualifyZqlEntityProperties(const QueryNameQualifier &qualifier, const ZqlTokens &tokens) {
  ZqlTokens result;
  result.reserve(tokens.size());
  for (const TokenPtr &token : tokens) {
    // Only names.
    if (!token || token->type != TokenTypes::IDENTIFIER || !qualifier.queryScope) {
      result.push_back(token);
      continue;
    }
    // A head naming a property of the root entity.
    const std::size_t dot = token->text.find('.');
    const std::string head = token->text.substr(0, dot);
    if (head.empty() || !namesRootProperty(qualifier, head)) {
      result.push_back(token);
      continue;
    }
    // Also a name of the enclosing code: the reader must choose.
    if (qualifier.blockContext && qualifier.blockContext->isVariableDeclared(head)) {
      std::string message = std::string(zql_messages::ambiguousNamePrefix) + head +
                            std::string(zql_messages::ambiguousNameMiddle) + qualifier.rootType + "." + head;
      if (qualifier.implicitAlias) {
        message += zql_messages::ambiguousNameImplicitAlias;
      } else {
        message += std::string(zql_messages::ambiguousNameQualifyPrefix) + qualifier.rangeAliasToken->text + "." +
                   head + "'";
      }
      throw CompilerException(token, std::move(message), CompilerException::TypeErrorKind);
    }
    // Alias.name...
    const std::string alias = qualifier.rangeAliasToken ? qualifier.rangeAliasToken->text
                                                        : std::string(zqlImplicitAlias);
    result.push_back(retextedCopy(token, alias + "." + token->text));
  }
  return result;
}

ZqlTokens rewriteZqlRowReferences(const ZqlTokens &tokens, const QueryAliasTable &aliases,
                                  const std::shared_ptr<Context> &scope) {
  ZqlTokens result;
  result.reserve(tokens.size());
  std::string alias;
  std::string rest;
  // A query nested in the run (from its "query" to the bracket that closes
  // around it) keeps its own "exists": that query reads it when it is parsed.
  int depth = 0;
  int nestedDepth = -1;
  for (const TokenPtr &token : tokens) {
    if (token && isZqlOpeningBracket(*token)) {
      ++depth;
    } else if (token && isZqlClosingBracket(*token)) {
      if (--depth < nestedDepth) nestedDepth = -1;
    } else if (token && nestedDepth < 0 && token->type == TokenTypes::KEYWORD && token->text == "query") {
      nestedDepth = depth;
    }
    if (!token || token->type != TokenTypes::IDENTIFIER) {
      result.push_back(token);
      continue;
    }
    if (token->text == "exists" && nestedDepth < 0) {
      result.push_back(retextedCopy(token, "QueryCompiler.exists"));
      continue;
    }
    if (!splitAliasReference(token->text, aliases, alias, rest)) {
      result.push_back(token);
      continue;
    }
    const QueryAliasBinding &binding = aliases.find(alias)->second;
    std::string text = std::string(zqlRowParameter) + binding.rowPath;
    const std::size_t valueAt = token->isCall || binding.nullable ? 0 : firstMemberOfValue(scope, binding.type, rest);
    if (valueAt == 0) {
      if (!rest.empty()) text += "." + rest;
      result.push_back(retextedCopy(token, std::move(text)));
      continue;
    }
    // c.nick.size: the path up to the text, then each member of a value
    // read from the value before, as plain code reads it, so a null text or
    // number is reported as plain code reports it ("Cannot read String.size
    // on null") rather than carried on. Paths through objects carry a null
    // on, as the plan's member paths do (and so does the element an outer
    // join may leave missing).
    const std::vector<std::string> members = splitZqlMemberPath(rest);
    for (std::size_t i = valueAt; i < members.size(); ++i) result.push_back(operatorCopy(token, "("));
    for (std::size_t i = 0; i < valueAt; ++i) text += "." + members[i];
    result.push_back(retextedCopy(token, std::move(text)));
    for (std::size_t i = valueAt; i < members.size(); ++i) {
      result.push_back(operatorCopy(token, ")"));
      result.push_back(operatorCopy(token, "."));
      result.push_back(retextedCopy(token, members[i]));
    }
  }
  return result;
}

std::shared_ptr<Context> makeZqlRowScope(const std::shared_ptr<Context> &blockContext, const std::string &rowType) {
  auto scope = std::make_shared<Context>(blockContext);
  scope->declareParameterOfNewScope(std::string(zqlRowParameter), rowType);
  return scope;
}

std::shared_ptr<ExpressionNode> parseZqlScopeExpression(const QueryAliasTable &aliases, TreeGenerator &generator,
                                                        const std::shared_ptr<Context> &queryScope,
                                                        const QueryNameQualifier &qualifier, const ZqlTokens &tokens,
                                                        const QueryClause &clause) {
  // The aliases, row paths emptied, for queries nested in the run.
  QueryAliasTable visible = aliases;
  for (auto &entry : visible) entry.second.rowPath.clear();
  QueryAliasScopeStack::Entry onStack(std::move(visible));
  // Count(*), bare properties, then the run in the query scope,
  // checked as plain code checks the same expression.
  const ZqlTokens qualified = qualifyZqlEntityProperties(qualifier, rewriteCountStar(tokens));
  std::shared_ptr<ExpressionNode> expression = parseZqlExpressionTokens(generator, queryScope, qualified, clause);
  checkZqlClauseExpression(queryScope, aliases, expression);
  return expression;
  // The entry leaves the stack with the scope, on every exit.
}

std::shared_ptr<ExpressionNode> parseZqlRowExpression(const QueryNameQualifier &qualifier, TreeGenerator &generator,
                                                      const std::shared_ptr<Context> &blockContext,
                                                      const ZqlTokens &tokens, const QueryClause &clause,
                                                      const std::string &rowType, const QueryAliasTable &aliases) {
  return parseZqlRowExpressionIn(qualifier, generator, makeZqlRowScope(blockContext, rowType), tokens, clause, aliases);
}

std::shared_ptr<ExpressionNode> parseZqlRowExpressionIn(const QueryNameQualifier &qualifier, TreeGenerator &generator,
                                                        const std::shared_ptr<Context> &rowScope,
                                                        const ZqlTokens &tokens, const QueryClause &clause,
                                                        const QueryAliasTable &aliases) {
  const ZqlTokens rewritten =
      rewriteZqlRowReferences(qualifyZqlEntityProperties(qualifier, tokens), aliases, qualifier.queryScope);
  return parseZqlExpressionTokens(generator, rowScope, rewritten, clause);
}

std::shared_ptr<ExpressionNode> makeZqlRepositoryCall(const std::shared_ptr<Context> &context, TreeGenerator &generator,
                                                      const std::shared_ptr<ExpressionNode> &manager,
                                                      const TokenPtr &position, const std::string &entityType,
                                                      const std::string &identityType) {
  Tokenizer *tokenizer = generator.tokenizer.get();
  auto call = makeQueryCallNode(context, tokenizer, position, "repository<" + entityType + ", " + identityType + ">", {});
  auto member = std::make_shared<OperatorExpressionNode>(context,
                                                         makeQueryToken(tokenizer, position, TokenTypes::OPERATOR, "."));
  member->addChild(manager);
  member->addChild(call);
  return member;
}

std::shared_ptr<ExpressionNode> makeZqlRepositorySource(const std::shared_ptr<Context> &queryScope,
                                                        const std::shared_ptr<Context> &blockContext,
                                                        TreeGenerator &generator,
                                                        const std::shared_ptr<ExpressionNode> &manager,
                                                        const TokenPtr &sourceToken, std::string &entityType) {
  entityType.clear();
  if (!sourceToken) return nullptr;
  // A loadable entity type.
  try {
    entityType = ClassLoader::instantiateTypeName(sourceToken->text, queryScope, sourceToken);
    if (entityType.empty() || !ClassLoader::ensureClassLoaded(entityType, queryScope, sourceToken)) return nullptr;
  } catch (const CompilerException &) {
    return nullptr;
  }
  // With exactly one identity of a resolvable type.
  std::string identity;
  if (queryScope->entityIdentityType(entityType, identity) != 1) return nullptr;
  std::string identityType;
  try {
    identityType = ClassLoader::instantiateTypeName(identity, queryScope, sourceToken);
  } catch (const CompilerException &) {
    return nullptr;
  }
  if (identityType.empty()) return nullptr;
  // Manager.repository<E, I>().
  return makeZqlRepositoryCall(blockContext, generator, manager, sourceToken, entityType, identityType);
}

std::shared_ptr<ExpressionNode> makeZqlJoinKindValue(const std::shared_ptr<Context> &queryScope,
                                                     TreeGenerator &generator, std::string_view kind,
                                                     const TokenPtr &position) {
  constexpr std::string_view prefix = "zolv.data.internal.qir.QirJoinKind.";
  std::string text;
  text.reserve(prefix.size() + kind.size());
  text.append(prefix).append(kind);
  return makeQueryValueNode(queryScope, generator.tokenizer.get(), position, TokenTypes::IDENTIFIER, std::move(text));
}

} // namespace zolv::compiler::zql
