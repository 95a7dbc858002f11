// The last step of a query block: the plan (one QueryCompiler.qirPlan call
// describing the whole query as query-plan expressions), the local orders,
// and the execution call, a QueryCompiler factory that receives the local
// pipeline, the local lambdas for what runs without a provider, the local
// orders, the plan and a label. Generating the query's value generates the
// execution call.
#include "compiler/base/CompilerException.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/context/ClassLoaderFacade.h"
#include "compiler/context/Context.h"
#include "query/QueryExpressionNode.h"
#include "query/zql/ZqlBlockParser.h"
#include "query/zql/ZqlClauseAnalysis.h"
#include "query/zql/ZqlClauseMessages.h"
#include "query/zql/ZqlSourceTypes.h"
#include "query/zql/ZqlQirLowering.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zolv::compiler::zql {

namespace {

namespace messages = zql_clause_messages;

// The classes every compiled query reaches at run time, in the order they
// are checked.
constexpr std::array<std::string_view, 12> runtimeHelperClasses{
    "zolv.collections.ArrayList",
    "zolv.data.internal.QueryCompiler",
    "zolv.data.internal.CanonicalQuerySelector",
    "zolv.data.internal.CanonicalQueryOrder",
    "zolv.data.internal.QueryOrder",
    "zolv.data.internal.QueryOrderBase",
    "zolv.data.internal.qir.QirExpression",
    "zolv.data.internal.qir.QirOrder",
    "zolv.data.internal.qir.QirJoin",
    "zolv.data.internal.qir.QirJoinKind",
    "zolv.data.internal.qir.QirSubquery",
    "zolv.data.internal.qir.QirRuntimeJoinRow",
};

[[noreturn]] void helperUnavailable(const TokenPtr &token, std::string_view name) {
  throw CompilerException(token,
                          std::string(messages::runtimeHelperPrefix) + std::string(name) +
                              std::string(messages::runtimeHelperSuffix),
                          CompilerException::TypeErrorKind);
}

bool helperLoads(std::string_view name, const std::shared_ptr<Context> &context, const TokenPtr &position) {
  try {
    return ClassLoader::ensureClassLoaded(std::string(name), context, position);
  } catch (const CompilerException &) {
    return false;
  }
}

// The tree whose queries found every runtime helper: the loader, the tree
// and the source the helpers were loaded for. A class the loader loaded into
// a tree stays loaded there, so the tree's later queries of the same source
// ask for none again; a query of another tree or source, or after another
// loader was installed, asks for all of them.
struct LoadedRuntimeHelpers {
  const ClassLoaderOperations *loader = nullptr;
  std::uint64_t treeId = 0;
  std::string sourcePath;
};

thread_local LoadedRuntimeHelpers loadedRuntimeHelpers;

// Every runtime helper loads into the block's scope, else the first that
// does not is reported at the query.
void ensureRuntimeHelpers(const Context &scope, const std::shared_ptr<Context> &context, const TokenPtr &query) {
  const ClassLoaderOperations *loader = &classLoaderSeam().get();
  LoadedRuntimeHelpers &loaded = loadedRuntimeHelpers;
  if (loaded.loader == loader && loaded.treeId == scope.treeId() && loaded.sourcePath == scope.sourcePath()) return;
  for (std::string_view helper : runtimeHelperClasses) {
    if (!helperLoads(helper, context, query)) helperUnavailable(query, helper);
  }
  loaded = LoadedRuntimeHelpers{loader, scope.treeId(), scope.sourcePath()};
}

class PlanAssembler {
public:
  explicit PlanAssembler(QueryBlock &block) : block_(block), node_(*block.node), tokenizer_(block.tokenizer()) {}

  void assemble() {
    const TokenPtr &query = block_.queryToken;
    const std::string &row = block_.rowType;
    const std::string &projectionType = node_.projectionType;
    // The offset and the limit as Long.
    auto offset = call(block_.queryScope, query, "Long", {node_.offset});
    auto limit = call(block_.queryScope, query, "Long", {node_.limit});
    // The local predicate.
    auto localPredicate = lambda(query, block_.localPredicate, "QueryPredicate<" + row + ">", "test");
    const bool canonicalWhere = block_.canonicalWhere;
    // The local selector, where a lambda computes the projection.
    std::shared_ptr<ExpressionNode> localSelector;
    if (!block_.aggregate && !block_.canonicalProjection) {
      localSelector =
          lambda(query, block_.localProjection, "QuerySelector<" + row + ", " + projectionType + ">", "select");
    }
    // What the query calls at run time.
    ensureRuntimeHelpers(*block_.blockContext, block_.blockContext, query);
    // The clause expressions as plan expressions.
    auto where = lowerZqlBlockExpression(block_, node_.where);
    auto projection = lowerZqlBlockExpression(block_, node_.projection);
    QueryNodes groups;
    for (const auto &group : node_.groupExpressions) groups.push_back(lowerZqlBlockExpression(block_, group));
    std::shared_ptr<ExpressionNode> having;
    if (node_.having) having = lowerZqlBlockExpression(block_, node_.having);
    // The lists and literals of the plan.
    const std::shared_ptr<Context> &scope = block_.queryScope;
    QueryNodes fetchPaths;
    for (const std::string &path : node_.fetchPaths) fetchPaths.push_back(text(scope, query, path));
    QueryNodes arguments{text(scope, query, node_.rootType),
                         text(scope, query, projectionType),
                         text(scope, block_.rangeAliasToken, node_.rangeAlias),
                         where,
                         projection,
                         makeQueryListLiteral(scope, tokenizer_, query, block_.qirOrders),
                         offset,
                         limit,
                         keyword(scope, query, node_.distinct),
                         makeQueryListLiteral(scope, tokenizer_, query, fetchPaths),
                         makeQueryListLiteral(scope, tokenizer_, query, block_.qirJoins),
                         makeQueryListLiteral(scope, tokenizer_, query, groups)};
    if (having) arguments.push_back(having);
    arguments.push_back(keyword(scope, query, block_.aggregate));
    // The plan; the execution call receives it with the places of its
    // clauses, where the errors they raise are shown.
    std::shared_ptr<ExpressionNode> plan = call(scope, query, "QueryCompiler.qirPlan", arguments);
    node_.setPlan(plan);
    const std::shared_ptr<ExpressionNode> sitedPlan = call(scope, query, "QueryCompiler.sited", {plan, sites()});
    const auto label = text(scope, query, "from " + node_.rangeAlias);
    // The execution call.
    std::shared_ptr<ExpressionNode> execution;
    if (!block_.aggregate) {
      // The local orders.
      QueryNodes orders;
      for (const QueryLocalOrder &order : block_.localOrders) orders.push_back(localOrder(order, plan));
      std::string factory = "createWithPlan<";
      if (canonicalWhere && block_.canonicalProjection) {
        factory = "createCanonicalQueryWithPlan<";
      } else if (canonicalWhere) {
        factory = "createCanonicalWithPlan<";
      } else if (block_.canonicalProjection) {
        factory = "createCanonicalProjectionWithPlan<";
      }
      QueryNodes callArguments{block_.pipeline};
      if (!canonicalWhere) callArguments.push_back(localPredicate);
      if (!block_.canonicalProjection) callArguments.push_back(localSelector);
      callArguments.push_back(makeQueryListLiteral(scope, tokenizer_, query, orders));
      callArguments.push_back(sitedPlan);
      callArguments.push_back(label);
      execution = call(block_.blockContext, query, "QueryCompiler." + factory + row + ", " + projectionType + ">",
                       callArguments);
    } else {
      // Groups: their key, then the plan evaluates each group.
      const std::shared_ptr<Context> rowScope = block_.rowScope(row);
      std::shared_ptr<ExpressionNode> key;
      if (block_.localGroupKeys.size() == 1) {
        key = block_.localGroupKeys.front();
      } else if (!block_.localGroupKeys.empty()) {
        key = call(rowScope, query, "__zolv_tuple_literal__", QueryNodes(block_.localGroupKeys.begin(),
                                                                          block_.localGroupKeys.end()));
      } else {
        key = makeQueryValueNode(rowScope, tokenizer_, query, TokenTypes::IDENTIFIER, std::string(zqlRowParameter));
      }
      // A key that only the plan can compute (a query function such as
      // lower, or an ordering of a member that may read null) comes from the
      // plan's group expressions: a local lambda cannot call it, or would
      // fail on the null.
      const bool canonicalKeys = block_.canonicalGroupKeys;
      std::shared_ptr<ExpressionNode> keySelector =
          canonicalKeys ? call(block_.blockContext, query, "zolv.data.internal.CanonicalGroupKeySelector<" + row + ">",
                               {plan})
                        : lambda(query, key, "QuerySelector<" + row + ", Object>", "select");
      QueryNodes callArguments{block_.pipeline};
      if (!canonicalWhere) callArguments.push_back(localPredicate);
      callArguments.push_back(keySelector);
      callArguments.push_back(sitedPlan);
      callArguments.push_back(label);
      execution = call(block_.blockContext, query,
                       std::string("QueryCompiler.") +
                           (canonicalWhere ? "createGroupedCanonicalWithPlan<" : "createGroupedWithPlan<") + row + ", " +
                           projectionType + ">",
                       callArguments);
    }
    node_.setExecutionExpression(execution);
  }

private:
  // Line and column of the where, select, group by, having and order by
  // clauses, 0 and 0 for one the query lacks.
  std::shared_ptr<ExpressionNode> sites() {
    QueryNodes numbers;
    for (const std::string_view word : {"where", "select", "group", "having", "order"}) {
      const QueryClause *clause = block_.clause(word);
      const TokenPtr &at = clause ? clause->firstToken : TokenPtr();
      for (const std::int32_t number : {at ? at->line : 0, at ? at->column : 0}) {
        numbers.push_back(makeQueryValueNode(block_.queryScope, tokenizer_, block_.queryToken, TokenTypes::INT_VALUE,
                                             std::to_string(number)));
      }
    }
    return makeQueryListLiteral(block_.queryScope, tokenizer_, block_.queryToken, numbers);
  }

  std::shared_ptr<ExpressionNode> call(const std::shared_ptr<Context> &context, const TokenPtr &position,
                                       std::string callee, const QueryNodes &arguments) {
    return makeQueryCallNode(context, tokenizer_, position, std::move(callee), arguments);
  }
  std::shared_ptr<ExpressionNode> text(const std::shared_ptr<Context> &context, const TokenPtr &position,
                                       std::string_view value) {
    return makeQueryValueNode(context, tokenizer_, position, TokenTypes::STRING, quoteQueryStringLiteral(value));
  }
  std::shared_ptr<ExpressionNode> keyword(const std::shared_ptr<Context> &context, const TokenPtr &position, bool value) {
    return makeQueryValueNode(context, tokenizer_, position, TokenTypes::KEYWORD, value ? "true" : "false");
  }
  // A lambda of "__zql_row" over the query's row.
  std::shared_ptr<ExpressionNode> lambda(const TokenPtr &position, std::shared_ptr<ExpressionNode> body,
                                         std::string interfaceType, std::string method) {
    return makeQueryLambdaNode(block_.rowScope(block_.rowType), tokenizer_, position,
                               std::string(zqlRowParameter), std::move(body), std::move(interfaceType),
                               std::move(method));
  }

  // QueryOrder<L, K>(selector, descending, nulls), or, for a key only the plan
  // can compute, CanonicalQueryOrder<L, K>(key, plan, descending, nulls).
  std::shared_ptr<ExpressionNode> localOrder(const QueryLocalOrder &order, const std::shared_ptr<ExpressionNode> &plan) {
    const std::string &row = block_.rowType;
    const std::shared_ptr<Context> &scope = block_.queryScope;
    const std::string name = std::string("zolv.data.internal.") + (order.canonical ? "CanonicalQueryOrder" : "QueryOrder") +
                             "<" + row + ", " + order.type + ">";
    if (!zqlClassLoads(name, scope, order.orderToken)) helperUnavailable(order.orderToken, name);
    std::string callee = instantiated(name, order.orderToken);
    if (callee.empty()) callee = name;
    QueryNodes arguments;
    if (order.canonical) {
      arguments.push_back(order.qir);
      arguments.push_back(plan);
    } else {
      // The selector's row type as the order class's instance names it.
      std::string rowInstance = row.find('<') == std::string::npos ? std::string() : instantiated(row, order.orderToken);
      if (rowInstance.empty()) rowInstance = row;
      arguments.push_back(lambda(order.orderToken, order.localExpression,
                                 "QuerySelector<" + rowInstance + ", " + order.type + ">", "select"));
    }
    arguments.push_back(keyword(scope, order.orderToken, order.descending));
    arguments.push_back(makeQueryValueNode(scope, tokenizer_, order.orderToken, TokenTypes::INT_VALUE,
                                           std::to_string(order.nullPlacement)));
    return call(scope, order.orderToken, callee, arguments);
  }

  // The class loader's instance of the type in the query scope, with its
  // package; empty when it gives none.
  std::string instantiated(const std::string &type, const TokenPtr &position) {
    const std::shared_ptr<Context> &scope = block_.queryScope;
    std::string instance;
    try {
      instance = ClassLoader::instantiateTypeName(type, scope, position);
    } catch (const CompilerException &) {
      instance.clear();
    }
    if (!instance.empty() && instance.find('.') == std::string::npos) {
      const std::string package = scope->packageOfType(instance);
      instance = (package.empty() ? std::string("zolv.data.internal") : package) + "." + instance;
    }
    return instance;
  }

  QueryBlock &block_;
  QueryExpressionNode &node_;
  Tokenizer *tokenizer_;
};

} // namespace

std::shared_ptr<ExpressionNode> lowerZqlBlockExpression(QueryBlock &block, const QueryAliasTable &aliases,
                                                        const std::shared_ptr<ExpressionNode> &expression) {
  const QirLoweringScope scope{block.queryScope, block.tokenizer(), &aliases, &block.enclosingAliases,
                               &block.node->correlated};
  return lowerExpressionToQir(scope, block.queryToken, expression);
}

std::shared_ptr<ExpressionNode> lowerZqlBlockExpression(QueryBlock &block, const std::shared_ptr<ExpressionNode> &expression) {
  return lowerZqlBlockExpression(block, block.aliases, expression);
}

void assembleZqlQueryPlan(QueryBlock &block) { PlanAssembler(block).assemble(); }

} // namespace zolv::compiler::zql
