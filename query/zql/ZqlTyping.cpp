#include "query/zql/ZqlTyping.h"

#include "compiler/base/CompilerException.h"
#include "compiler/base/StartupState.h"
#include "compiler/codegen/expressions/NumericTypeNames.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/context/ClassLoaderFacade.h"
#include "compiler/context/Context.h"
#include "query/QueryExpressionNode.h"
#include "query/zql/ZqlSourceTypes.h"
#include "query/zql/ZqlExpressionChecks.h"
#include "query/zql/ZqlNodeKinds.h"
#include "query/zql/ZqlVocabulary.h"

#include <initializer_list>
#include <set>
#include <utility>
#include <vector>

namespace zolv::compiler::zql {

namespace {

std::shared_ptr<ExpressionNode> typedChild(const std::shared_ptr<AbstractNode> &child) {
  return zqlExpressionChild(child);
}

// The typing seam's answer, with the unsettled auto-typed marker read as
// unknown.
std::string zolvType(const std::shared_ptr<ExpressionNode> &expression) {
  std::string type = inferExpressionType(expression);
  if (type == autoTypedVariableMarker) type.clear();
  return type;
}

void appendFingerprint(const std::shared_ptr<ExpressionNode> &expression, std::string &out) {
  if (!expression || !expression->token) {
    out += '?';
    return;
  }
  out += expression->token->text;
  out += '(';
  for (const auto &child : expression->children) {
    appendFingerprint(typedChild(child), out);
    out += ';';
  }
  out += ')';
}

bool isTupleLiteral(const std::shared_ptr<ExpressionNode> &expression) {
  return isZqlCallNode(expression.get()) && expression->token &&
         expression->token->text == "__zolv_tuple_literal__";
}

// Whether the identifier names an alias or a member path below one.
bool refersToAlias(std::string_view name, const std::set<std::string, std::less<>> &aliases) {
  for (const std::string &alias : aliases) {
    if (name.size() == alias.size() ? name == alias
                                    : name.size() > alias.size() + 1 && name.starts_with(alias) &&
                                          name[alias.size()] == '.') {
      return true;
    }
  }
  return false;
}

bool typingNameIsOneOf(std::string_view text, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    if (text == name) return true;
  }
  return false;
}

// The numeric primitive the type names (by its simple name); empty for
// any other type.
std::string numericOperandType(const std::string &type) {
  std::string simple(zqlSimpleTypeName(type));
  return isNumericPrimitiveTypeName(simple) ? simple : std::string();
}

// An integral result computes exactly in 64 bits, as the query evaluator
// computes integers it has no type for (an Int maximum and 1000 make a
// Long): a ULong stays one, any other integer is a Long.
std::string widenedIntegralType(std::string type) {
  if (isIntegerTypeName(type) && type != "ULong") return "Long";
  return type;
}

// An arithmetic operator over operands whose query types are numbers (an
// aggregate or a query function such as floor among them, which the
// language's typing does not know): the type the language gives those
// operand types ("/" of two integers a Double as there). Over an aggregate
// integers are widened as above; over a row's values they keep the
// language's type, so floor(x.a) * 2 wraps as an Int as x.a * 2 does.
// Empty otherwise.
std::string numericArithmeticType(const std::shared_ptr<ExpressionNode> &expression) {
  if (!isZqlOperatorNode(expression.get()) || !expression->token) return {};
  const std::string &op = expression->token->text;
  const auto operandType = [&](std::size_t index) {
    return numericOperandType(inferZqlExpressionType(typedChild(expression->children[index])));
  };
  const auto widened = [&](std::string type) {
    return containsZqlAggregate(expression) ? widenedIntegralType(std::move(type)) : type;
  };
  if (expression->children.size() == 1 && op == "u-") {
    return widened(operandType(0));
  }
  if (expression->children.size() != 2 || !typingNameIsOneOf(op, {"+", "-", "*", "/", "//", "%", "**"})) return {};
  const std::string left = operandType(0);
  const std::string right = operandType(1);
  if (left.empty() || right.empty()) return {};
  if (op == "/" && isIntegerTypeName(left) && isIntegerTypeName(right)) return "Double";
  return widened(numericPromotionType(left, right));
}

// An arithmetic operator with an operand that is null over an empty group
// (a sum, average, minimum or maximum, or arithmetic over one): its value
// is null there too, so it cannot be typed as a number in a projection.
bool arithmeticMayBeNull(const std::shared_ptr<ExpressionNode> &expression) {
  if (!expression || !expression->token) return false;
  // abs, round, floor and ceiling give null for null, so they are as
  // nullable as the value they take.
  if (isZqlCallNode(expression.get())) {
    const std::string_view operation = zqlFunctionOperation(zqlCallName(expression));
    if (!typingNameIsOneOf(operation, {"ABS", "ROUND", "FLOOR", "CEILING"}) || expression->children.empty()) return false;
    const auto operand = typedChild(expression->children.front());
    return operand && (aggregateMayBeNull(operand) || arithmeticMayBeNull(operand));
  }
  if (!isZqlOperatorNode(expression.get()) ||
      !typingNameIsOneOf(expression->token->text, {"+", "-", "*", "/", "//", "%", "**", "u-"})) {
    return false;
  }
  for (const auto &child : expression->children) {
    const auto operand = typedChild(child);
    if (operand && (aggregateMayBeNull(operand) || arithmeticMayBeNull(operand))) return true;
  }
  return false;
}

} // namespace

std::string_view zqlCallName(const std::shared_ptr<ExpressionNode> &expression) {
  if (!isZqlCallNode(expression.get()) || !expression->token) return {};
  const std::string_view text = expression->token->text;
  const std::size_t dot = text.rfind('.');
  return dot == std::string_view::npos ? text : text.substr(dot + 1);
}

std::string zqlExpressionFingerprint(const std::shared_ptr<ExpressionNode> &expression) {
  std::string out;
  appendFingerprint(expression, out);
  return out;
}

bool containsZqlAggregate(const std::shared_ptr<ExpressionNode> &expression) {
  if (!expression) return false;
  if (isZqlAggregateOperation(zqlFunctionOperation(zqlCallName(expression)))) return true;
  for (const auto &child : expression->children) {
    if (containsZqlAggregate(typedChild(child))) return true;
  }
  return false;
}

bool isZqlGroupedOrAggregated(const std::shared_ptr<ExpressionNode> &expression, const ZqlGroupingContext &grouping) {
  // Nothing to look at.
  if (!expression || !expression->token) return false;
  // A nested query: each of its clauses that is present.
  if (const auto query = asQueryExpressionNode(expression)) {
    const auto passes = [&](const std::shared_ptr<ExpressionNode> &part) {
      return !part || isZqlGroupedOrAggregated(part, grouping);
    };
    if (!passes(query->where) || !passes(query->projection) || !passes(query->having)) return false;
    for (const auto &group : query->groupExpressions) {
      if (!passes(group)) return false;
    }
    for (const auto &item : query->orderItems) {
      if (!passes(item.expression)) return false;
    }
    return true;
  }
  // An aggregate, whatever its arguments.
  if (isZqlAggregateOperation(zqlFunctionOperation(zqlCallName(expression)))) return true;
  // A group key.
  if (!grouping.groupKeys.empty() && grouping.groupKeys.contains(zqlExpressionFingerprint(expression))) return true;
  // A literal, a captured value or a constant; not an alias reference.
  if (const auto value = asZqlValueNode(expression)) {
    if (value->isLiteral || value->token->type != TokenTypes::IDENTIFIER || grouping.aliases.empty()) return true;
    return !refersToAlias(value->token->text, grouping.aliases);
  }
  // Anything else by its parts.
  if (expression->children.empty()) return false;
  for (const auto &child : expression->children) {
    const auto part = typedChild(child);
    if (!part || !isZqlGroupedOrAggregated(part, grouping)) return false;
  }
  return true;
}

void checkZqlGrouping(const ZqlGroupingContext &grouping, const std::shared_ptr<ExpressionNode> &expression,
                      const TokenPtr &position, std::string_view clauseName) {
  if (isZqlGroupedOrAggregated(expression, grouping)) return;
  throw CompilerException(position,
                          "ZQL " + std::string(clauseName) + std::string(zql_typing_messages::groupingSuffix),
                          CompilerException::TypeErrorKind);
}

std::string inferZqlExpressionType(const std::shared_ptr<ExpressionNode> &expression) {
  if (!expression) return {};
  // A value is no call and no operator: only the language's typing has an answer.
  if (isZqlValueNode(expression.get())) return zolvType(expression);
  // The query functions.
  const std::string_view callName = zqlCallName(expression);
  if (callName == "exists") return "Boolean";
  const std::string_view operation = zqlFunctionOperation(callName);
  if (isZqlAggregateOperation(operation)) return inferZqlAggregateType(expression);
  if (typingNameIsOneOf(operation, {"EXISTS", "STARTS_WITH", "ENDS_WITH"})) return "Boolean";
  if (typingNameIsOneOf(operation, {"LOWER", "UPPER", "TRIM"})) return "String";
  if (operation == "LENGTH") return "Long";
  if (typingNameIsOneOf(operation, {"NULL_IF", "ABS", "ROUND", "FLOOR", "CEILING"}) && !expression->children.empty()) {
    return inferZqlExpressionType(typedChild(expression->children.front()));
  }
  if (operation == "COALESCE") {
    for (auto child = expression->children.rbegin(); child != expression->children.rend(); ++child) {
      std::string type = inferZqlExpressionType(typedChild(*child));
      if (!type.empty() && type != "Object") return type;
    }
  }
  // The tuple of a projection of several items.
  if (isTupleLiteral(expression)) {
    std::string type = "zolv.collections.Tuple<";
    for (std::size_t i = 0; i < expression->children.size(); ++i) {
      if (i > 0) type += ", ";
      const std::string element = inferZqlExpressionType(typedChild(expression->children[i]));
      type += element.empty() ? "Object" : element;
    }
    return type + ">";
  }
  // Comparisons, membership and logic.
  if (isZqlOperatorNode(expression.get()) && expression->token &&
      typingNameIsOneOf(expression->token->text, {"==", "!=", "<", "<=", ">", ">=", "is", "in", "and", "or", "not"})) {
    return "Boolean";
  }
  // What the language's own typing says; where it has no answer, the
  // arithmetic over operands typed here.
  std::string type = zolvType(expression);
  if (type.empty()) type = numericArithmeticType(expression);
  return type;
}

std::string inferZqlProjectionType(const std::shared_ptr<ExpressionNode> &projection) {
  if (!projection) return {};
  const auto elementType = [](const std::shared_ptr<ExpressionNode> &element) {
    if (aggregateMayBeNull(element) || arithmeticMayBeNull(element)) return std::string("Object");
    std::string type = inferZqlExpressionType(element);
    return type.empty() ? std::string("Object") : type;
  };
  if (isTupleLiteral(projection)) {
    std::string type = "zolv.collections.Tuple<";
    for (std::size_t i = 0; i < projection->children.size(); ++i) {
      if (i > 0) type += ", ";
      type += elementType(typedChild(projection->children[i]));
    }
    return type + ">";
  }
  if (aggregateMayBeNull(projection) || arithmeticMayBeNull(projection)) return "Object";
  return inferZqlExpressionType(projection);
}

std::string inferZqlAggregateType(const std::shared_ptr<ExpressionNode> &call) {
  const std::string_view operation = zqlFunctionOperation(zqlCallName(call));
  if (operation == "COUNT") return "Long";
  // The argument's type and its simple name.
  const std::string type = zqlAggregateArgumentType(call);
  const std::string_view simple = zqlSimpleTypeName(type);
  const TokenPtr position = call ? call->token : TokenPtr();
  // Avg
  if (operation == "AVERAGE") {
    if (simple == "Float") return "Float";
    if (simple == "Decimal") return type;
    if (typingNameIsOneOf(simple, {"Byte", "SByte", "Short", "UShort", "Int", "UInt", "Long", "ULong", "Double"})) {
      return "Double";
    }
    throw CompilerException(position, std::string(zql_typing_messages::avgNotNumericPrefix) + type + ")",
                            CompilerException::TypeErrorKind);
  }
  // Sum
  if (operation == "SUM") {
    if (typingNameIsOneOf(simple, {"Byte", "SByte", "Short", "UShort", "Int", "Long"})) return "Long";
    if (simple == "UInt" || simple == "ULong") return "ULong";
    if (typingNameIsOneOf(simple, {"Float", "Double", "Decimal"})) return type;
    throw CompilerException(position, std::string(zql_typing_messages::sumNotNumericPrefix) + type + ")",
                            CompilerException::TypeErrorKind);
  }
  if (operation == "MINIMUM" || operation == "MAXIMUM") return type;
  return "Object";
}

std::string zqlAggregateArgumentType(const std::shared_ptr<ExpressionNode> &call) {
  if (!call || call->children.empty()) return "Object";
  const auto argument = typedChild(call->children.front());
  if (!argument) return "Object";
  std::string type = zolvType(argument);
  // A query function the language does not know (abs, round, ...) has the
  // type the query's typing gives it.
  if (type.empty() || type == "Object") {
    std::string queryType = inferZqlExpressionType(argument);
    if (!queryType.empty()) type = std::move(queryType);
  }
  return type.empty() ? std::string("Object") : type;
}

std::string zqlCollectionElementType(const std::shared_ptr<Context> &context, const TokenPtr &position,
                                     const std::string &typeName) {
  // A bound instance of a collection class.
  if (context) {
    std::vector<std::string> parameters;
    std::vector<std::string> bound;
    try {
      if (ClassLoader::genericSignatureOf(typeName, context, position, parameters, bound) && bound.size() == 1 &&
          isZqlCollectionType(ClassLoader::resolveTypeName(typeName, context, position))) {
        return bound.front();
      }
    } catch (const CompilerException &) {
    }
  }
  // The type and its interfaces, depth first, each name once.
  std::vector<std::string> work{typeName};
  std::set<std::string, std::less<>> visited;
  std::string base;
  std::vector<std::string> arguments;
  while (!work.empty()) {
    std::string name = std::move(work.back());
    work.pop_back();
    if (name.empty() || !visited.insert(name).second) continue;
    splitGenericTypeName(name, base, arguments);
    if (isZqlCollectionType(base) && arguments.size() == 1 &&
        !(context && context->isGenericTypeParameter(arguments.front()))) {
      return arguments.front();
    }
    if (!context) continue;
    try {
      (void)ClassLoader::ensureClassLoaded(name, context, position);
    } catch (const CompilerException &) {
      continue;
    }
    for (std::string &interfaceName : context->interfacesOf(base.empty() ? name : base)) {
      work.push_back(std::move(interfaceName));
    }
  }
  return std::string();
}

} // namespace zolv::compiler::zql
