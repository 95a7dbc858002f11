// The "from" clause: what a query ranges over (an EntityManager's
// repository, a Queryable or collection expression, or a relationship of an
// enclosing query's alias), its range alias, the query scope, the alias
// table and the query's node.
#include "compiler/base/CompilerException.h"
#include "compiler/base/StartupState.h"
#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"
#include "compiler/context/ClassLoaderFacade.h"
#include "compiler/context/Context.h"
#include "compiler/syntax/TreeGenerator.h"
#include "query/QueryExpressionNode.h"
#include "query/zql/ZqlBlockParser.h"
#include "query/zql/ZqlClauseAnalysis.h"
#include "query/zql/ZqlSourceTypes.h"
#include "query/zql/ZqlMessages.h"
#include "query/zql/ZqlTyping.h"

namespace zolv::compiler::zql {

namespace {

// Being noreturn, it lets a function with a result end in this call, as queryableSource does.
[[noreturn]] void sourceError(const TokenPtr &token, std::string message, std::int32_t kind) {
  throw CompilerException(token, std::move(message), kind);
}

constexpr std::int32_t sourceSyntaxKind = CompilerException::SyntaxErrorKind;
constexpr std::int32_t sourceTypeKind = CompilerException::TypeErrorKind;

// The loaded entity type of a manager-bound source, and its identity type.
void resolveManagedEntity(QueryBlock &block, const TokenPtr &entityToken, std::string &entity, std::string &identity) {
  // A loadable class.
  bool loaded = false;
  // An exception, an empty name and a refused load all end in the same error at the entity token.
  // The empty test comes first, so the loader is not asked for a nameless class.
  try {
    entity = ClassLoader::instantiateTypeName(entityToken->text, block.blockContext, entityToken);
    loaded = !entity.empty() && ClassLoader::ensureClassLoaded(entity, block.blockContext, entityToken);
  } catch (const CompilerException &) {
    loaded = false;
  }
  if (!loaded) sourceError(entityToken, std::string(zql_messages::unknownEntityTypePrefix) + entityToken->text, sourceTypeKind);
  // Exactly one identity property.
  std::string identityText;
  const int identities = block.blockContext->entityIdentityType(entity, identityText);
  const std::string entityPrefix = std::string(zql_messages::entityTypePrefix) + entity;
  if (identities == 0) sourceError(entityToken, entityPrefix + std::string(zql_messages::noIdMappingSuffix), sourceTypeKind);
  if (identities != 1) sourceError(entityToken, entityPrefix + std::string(zql_messages::ambiguousIdSuffix), sourceTypeKind);
  const std::string unresolved = std::string(zql_messages::identityTypeUnresolvedPrefix) + entity;
  // A failure here becomes an empty name, so the error below names the entity and points at its
  // token.
  try {
    identity = ClassLoader::instantiateTypeName(identityText, block.blockContext, entityToken);
  } catch (const CompilerException &) {
    identity.clear();
  }
  if (identity.empty()) sourceError(entityToken, unresolved, sourceTypeKind);
}

// Under a manager: "from" Entity [alias].
std::shared_ptr<ExpressionNode> managerBoundSource(QueryBlock &block, const QueryClause &from) {
  if (from.tokens.empty() || from.tokens.size() > 2) {
    sourceError(from.firstToken, std::string(zql_messages::managerFromShape), sourceSyntaxKind);
  }
  const TokenPtr &entityToken = from.tokens.front();
  if (entityToken->type != TokenTypes::IDENTIFIER) {
    sourceError(entityToken, std::string(zql_messages::managerSourceNotEntity), sourceTypeKind);
  }
  std::string entity;
  std::string identity;
  resolveManagedEntity(block, entityToken, entity, identity);
  // The alias, or the implicit "__zql_root" at the entity.
  if (from.tokens.size() == 2) {
    const TokenPtr &alias = from.tokens[1];
    if (alias->type != TokenTypes::IDENTIFIER) sourceError(alias, std::string(zql_messages::rangeAliasNotIdentifier), sourceSyntaxKind);
    block.rangeAliasToken = alias;
  } else {
    // The made-up alias is placed at the entity token, so an error about it, such as the shadowing
    // one in analyseZqlSource, has a place in the query to point at.
    block.rangeAliasToken = makeQueryToken(block.tokenizer(), entityToken, TokenTypes::IDENTIFIER,
                                           std::string(zqlImplicitAlias));
    block.rangeAliasToken->shareSourceName(*entityToken);
    block.implicitAlias = true;
  }
  // Manager.repository<E, I>().
  block.rootType = entity;
  return makeZqlRepositoryCall(block.blockContext, block.generator, block.manager, entityToken, entity, identity);
}

// Without a manager: "from" source alias.
std::shared_ptr<ExpressionNode> queryableSource(QueryBlock &block, const QueryClause &from) {
  // The last token is taken as the alias, so the source needs at least one token before it;
  // sourceTokens below is therefore never empty.
  if (from.tokens.size() < 2) sourceError(from.firstToken, std::string(zql_messages::queryableFromShape), sourceSyntaxKind);
  const TokenPtr &alias = from.tokens.back();
  if (!alias || alias->type != TokenTypes::IDENTIFIER) {
    sourceError(alias ? alias : from.firstToken, std::string(zql_messages::rangeAliasNotIdentifier), sourceSyntaxKind);
  }
  block.rangeAliasToken = alias;
  const ZqlTokens sourceTokens(from.tokens.begin(), from.tokens.end() - 1);
  Tokenizer *tokenizer = block.tokenizer();

  // Outer.member... of an enclosing alias (or a typed variable).
  if (sourceTokens.size() == 1 && sourceTokens.front()) {
    const TokenPtr &source = sourceTokens.front();
    const std::size_t dot = source->text.find('.');
    // A dotted path arrives as one token and is split at its first dot: "o.lines.product" gives
    // the outer name "o" and the path "lines.product". Texts such as ".x" or "o." go on as
    // ordinary expressions.
    if (dot != std::string::npos && dot != 0 && dot + 1 != source->text.size()) {
      const std::string outer = source->text.substr(0, dot);
      const std::string path = source->text.substr(dot + 1);
      // Recorded before the outer name's type is known, so it stays on the node even when no type
      // is found and the source is parsed as an expression below.
      block.node->setCorrelation(outer, path);
      std::string type;
      // An alias of the enclosing query wins over a variable of the same name, which is asked only
      // when the alias gave no type.
      if (const QueryAliasTable *enclosing = QueryAliasScopeStack::innermost()) {
        auto entry = enclosing->find(outer);
        if (entry != enclosing->end()) type = entry->second.type;
      }
      if (type.empty() && block.blockContext && block.blockContext->isVariableDeclared(outer)) {
        type = block.blockContext->variableType(outer);
      }
      if (!type.empty()) {
        std::size_t start = 0;
        // Each step looks the member up in the type the previous one reached: from type Order,
        // "lines.product" first resolves lines to its target, say Line, and then product in Line.
        // To-one and to-many steps are both accepted, since toMany is not looked at. A doubled dot
        // yields an empty member and is an error.
        for (;;) {
          const std::size_t next = path.find('.', start);
          const std::string member = path.substr(start, next == std::string::npos ? std::string::npos : next - start);
          std::string target;
          bool toMany = false;
          if (member.empty() ||
              !resolveRelationshipMember(block.blockContext, source, type, member, target, toMany)) {
            sourceError(source,
                 std::string(zql_messages::correlatedMemberPrefix) + type + "." + member +
                     std::string(zql_messages::correlatedMemberSuffix),
                 sourceTypeKind);
          }
          type = std::move(target);
          if (next == std::string::npos) break;
          start = next + 1;
        }
        block.rootType = type;
        // The list is created empty and gives the pipeline a source typed by the path's last
        // target; the path itself is kept as the node's correlation.
        auto emptyRows =
            makeQueryCallNode(block.blockContext, tokenizer, from.firstToken, "zolv.collections.ArrayList<" + type + ">", {});
        return makeQueryCallNode(block.blockContext, tokenizer, from.firstToken,
                                 "QueryCompiler.collectionSource<" + type + ">", {emptyRows});
      }
    }
  }

  // Any expression: a Queryable, or a collection of elements.
  std::shared_ptr<ExpressionNode> expression =
      parseZqlExpressionTokens(block.generator, block.blockContext, sourceTokens, from);
  std::string type = inferExpressionType(expression);
  // A variable whose type is still the auto marker is typed by its initializer. This needs a
  // single-token source, since the token's text is the name looked up.
  if (type == autoTypedVariableMarker && sourceTokens.size() == 1 && block.blockContext) {
    type = block.blockContext->variableInitializerType(sourceTokens.front()->text);
  }
  // The queryable test comes first, so a type that is both queryable and a collection is used as
  // it stands and not wrapped in collectionSource.
  std::string element = queryableElementType(block.blockContext, from.firstToken, type);
  if (!element.empty()) {
    block.rootType = std::move(element);
    return expression;
  }
  element = zqlCollectionElementType(block.blockContext, from.firstToken, type);
  if (!element.empty()) {
    std::string instantiated;
    // A failed or empty instantiation is no error here: the element name as found then serves as
    // the root type.
    try {
      instantiated = ClassLoader::instantiateTypeName(element, block.blockContext, from.firstToken);
    } catch (const CompilerException &) {
      instantiated.clear();
    }
    block.rootType = instantiated.empty() ? element : instantiated;
    return makeQueryCallNode(block.blockContext, tokenizer, from.firstToken,
                             "QueryCompiler.collectionSource<" + block.rootType + ">", {expression});
  }
  sourceError(from.firstToken,
       std::string(zql_messages::sourceNotQueryablePrefix) + (type.empty() ? "unknown" : type) + ")", sourceTypeKind);
}

} // namespace

// Fills the block in a fixed order: the node, then the source, which sets the range alias token
// and the root type that the later steps read, then the scope, the aliases and the row. The block
// must hold a "from" clause, since its pointer is dereferenced at once.
void analyseZqlSource(QueryBlock &block) {
  const QueryClause &from = *block.clause("from");
  // The node exists first: a correlated source records its outer name on it.
  block.node = std::make_shared<QueryExpressionNode>(block.blockContext, block.queryToken);
  std::shared_ptr<ExpressionNode> source =
      block.manager ? managerBoundSource(block, from) : queryableSource(block, from);
  const std::string aliasName = block.rangeAliasToken->text;

  // The query scope.
  block.queryScope = std::make_shared<Context>(block.blockContext);
  // A nested query's alias hides none of the enclosing query's.
  const QueryAliasTable *enclosing = QueryAliasScopeStack::innermost();
  // The source is analysed before this check, so in "from o.lines o" the first o still means the
  // enclosing alias and the second is rejected here. An implicit alias is checked the same way.
  if (enclosing && enclosing->count(aliasName)) {
    sourceError(block.rangeAliasToken, std::string(zql_messages::shadowsEnclosingAliasPrefix) + aliasName + "'", sourceTypeKind);
  }
  // The range alias is a parameter of the root type.
  block.queryScope->declareParameterOfNewScope(aliasName, block.rootType);
  // The enclosing aliases, paths emptied, then the range alias.
  if (enclosing) {
    // After the check above no copied name equals the range alias, so the emplace below, which
    // would leave an existing entry alone, is not blocked by one of these.
    for (const auto &[name, binding] : *enclosing) {
      block.aliases.emplace(name, QueryAliasBinding{binding.type, std::string(), binding.nullable});
      block.enclosingAliases.insert(name);
    }
  }
  block.aliases.emplace(aliasName, QueryAliasBinding{block.rootType, std::string(), false});
  // The row starts as one element.
  block.rowType = block.rootType;
  // The pipeline, the node's source and its from source all start as the same expression object.
  block.pipeline = source;
  block.qualifier = QueryNameQualifier{block.queryScope, block.rootType, block.blockContext, block.implicitAlias,
                                       block.rangeAliasToken};
  // The node's source, alias and root type.
  block.node->setSource(source);
  block.node->setFromSource(source);
  block.node->setRangeAlias(aliasName);
  block.node->setRootType(block.rootType);
}

} // namespace zolv::compiler::zql
