// Typed query expressions as query-plan expression calls.
#include "query/zql/ZqlQirLowering.h"

#include "compiler/base/CompilerException.h"
#include "compiler/base/FormattedStringFields.h"
#include "compiler/base/StartupState.h"
#include "compiler/codegen/expressions/CallArguments.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/context/Context.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/syntax/Tokenizer.h"
#include "query/QueryExpressionNode.h"
#include "query/zql/ZqlClauseExpressions.h"
#include "query/zql/ZqlExpressionChecks.h"
#include "query/zql/ZqlNodeKinds.h"
#include "query/zql/ZqlTyping.h"
#include "query/zql/ZqlVocabulary.h"

#include <exception>
#include <string>

namespace zolv::compiler::zql {

namespace {

namespace lowering_messages = zql_lowering_messages;

// Marked noreturn because callers rely on it: lower ends in this call with no return after it, and
// many checks dereference right after a failed test would have thrown.
[[noreturn]] void loweringError(const TokenPtr &token, std::string_view message, std::int32_t kind) {
  throw CompilerException(token, std::string(message), kind);
}

// The syntax kind goes with an expression of the wrong shape, such as a slice with two children.
// The type kind goes with a well-formed expression that has no plan form or the wrong operand
// type.
constexpr std::int32_t loweringSyntaxKind = CompilerException::SyntaxErrorKind;
constexpr std::int32_t loweringTypeKind = CompilerException::TypeErrorKind;

// An index past the end gives null instead of reading out of range. Callers pass that null on to
// lower, which turns it into an error at the parent's token, so operand counts need no check of
// their own there.
std::shared_ptr<ExpressionNode> loweringChild(const AbstractNode &node, std::size_t index) {
  return index < node.children.size() ? zqlExpressionChild(node.children[index]) : nullptr;
}

// The expression's type; "Object" when typing gives nothing.
std::string loweredTypeOf(const std::shared_ptr<ExpressionNode> &expression) {
  std::string type = inferZqlExpressionType(expression);
  // The marker of a variable whose type is still open must not reach the plan as a type name, so
  // it is treated like an empty result.
  if (type.empty() || type == autoTypedVariableMarker) return "Object";
  return type;
}

// The type's name without its package and generic arguments.
std::string_view loweringTypeWithoutPackage(std::string_view type) {
  // The generic arguments go first because they can hold dots themselves: in
  // "java.util.Map<java.lang.String>" the last dot lies inside the brackets, and cutting there
  // first would leave "String>" instead of "Map". The result is a view into the argument, so the
  // caller must keep that string alive.
  type = type.substr(0, type.find('<'));
  const std::size_t dot = type.rfind('.');
  return dot == std::string_view::npos ? type : type.substr(dot + 1);
}

// The class's own name: without its package, the classes around it and
// its generic arguments.
std::string_view classNameOf(std::string_view type) {
  type = type.substr(0, type.find('<'));
  // Cutting at '$' as well is what sets this apart from loweringTypeWithoutPackage:
  // "shop.Order$Line" gives "Line" here and "Order$Line" there. lowerCall needs the innermost name
  // to compare a callee with the type it gives.
  const std::size_t last = type.find_last_of(".$");
  return last == std::string_view::npos ? type : type.substr(last + 1);
}

// Walks an expression tree from the top and rebuilds it bottom-up: each node's operands are
// lowered through lower before qir wraps them in a node of their own. An unsupported node throws,
// so no partly lowered tree is returned.
class QirLowerer {
public:
  // Evaluated: the plan computes the expression (it holds a query function),
  // so every call in it must have a form the plan can compute.
  QirLowerer(const QirLoweringScope &scope, bool evaluated) : scope_(scope), evaluated_(evaluated) {}

  std::shared_ptr<ExpressionNode> lower(const TokenPtr &position, const std::shared_ptr<ExpressionNode> &expression) {
    // A missing expression has no token to report at, hence the caller's position. Past this check
    // the lowering methods dereference the token freely.
    if (!expression || !expression->token) loweringError(position, lowering_messages::notLowerable, loweringTypeKind);
    // Values, operators and calls are the three node kinds with a lowering; any other kind falls
    // through to the error at its own token.
    if (auto value = asZqlValueNode(expression)) return lowerValue(value);
    if (auto op = asZqlOperatorNode(expression)) return lowerOperator(op);
    if (auto call = asZqlCallNode(expression)) return lowerCall(call);
    loweringError(expression->token, lowering_messages::notTranslatable, loweringTypeKind);
  }

  // Every node this class builds goes through here, which fills in the scope's context and
  // tokenizer. A leaf such as VALUE carries its code in value and has no operands; an operation
  // carries operands and a null value.
  std::shared_ptr<ExpressionNode> qir(const TokenPtr &at, std::string_view operation, std::string_view type,
                                      std::string_view name, std::shared_ptr<ExpressionNode> value,
                                      const QueryNodes &operands, bool nullable) {
    return makeQirExpressionNode(scope_.context, scope_.tokenizer, at, operation, type, name, std::move(value),
                                 operands, nullable);
  }

private:
  // ALIAS of the binding, and PROPERTY of a member path over it.
  std::shared_ptr<ExpressionNode> aliasNode(const TokenPtr &at, const std::string &alias, const QueryAliasBinding &binding,
                                            bool nullable) {
    return qir(at, "ALIAS", binding.type, alias, nullptr, {}, nullable);
  }

  std::shared_ptr<ExpressionNode> lowerValue(const std::shared_ptr<ValueExpressionNode> &value) {
    const TokenPtr &token = value->token;
    const std::string &text = token->text;
    // 3.1 An alias, or a member path of one.
    std::string alias;
    std::string path;
    // Aliases are tried before literals and captured names, so an alias wins over a variable of
    // the same name. Without an alias table the identifier goes on to become a PARAMETER.
    if (token->type == TokenTypes::IDENTIFIER && scope_.aliases &&
        splitAliasReference(text, *scope_.aliases, alias, path)) {
      // The flag is raised here and not lowered again, so one read of an enclosing alias marks the
      // query whatever is lowered later. Either pointer may be null, in which case nothing is
      // recorded.
      if (scope_.enclosingAliases && scope_.correlated && scope_.enclosingAliases->count(alias)) {
        *scope_.correlated = true;
      }
      // splitAliasReference has just found the alias in this same table, so the lookup is
      // dereferenced without a test against end.
      const QueryAliasBinding &binding = scope_.aliases->find(alias)->second;
      if (path.empty()) return aliasNode(token, alias, binding, binding.nullable);
      // For c.name this builds PROPERTY "name" over ALIAS "c". The binding's nullability moves to
      // the PROPERTY, and the ALIAS below it is marked not nullable; a bare alias carries it
      // itself.
      return qir(token, "PROPERTY", loweredTypeOf(value), path, nullptr, {aliasNode(token, alias, binding, false)},
                 binding.nullable);
    }
    // 3.2 A literal. An f-string that reads the row is none: the code
    // around the query cannot compute it, and the plan has no form of it.
    if (value->isLiteral && token->type == TokenTypes::STRING && formattedFieldsReadRow(*token)) {
      loweringError(token, lowering_messages::notTranslatable, loweringTypeKind);
    }
    // The three words are matched by text so that they become a VALUE even when the node is not
    // flagged as a literal. Otherwise they would end up as a PARAMETER named "null" or "true".
    if (value->isLiteral || text == "null" || text == "true" || text == "false") {
      return qir(token, "VALUE", loweredTypeOf(value), "", value, {}, false);
    }
    // 3.3 A name of the code around the query: its value where the query runs.
    return qir(token, "PARAMETER", loweredTypeOf(value), text, value, {}, false);
  }

  std::shared_ptr<ExpressionNode> lowerOperator(const std::shared_ptr<OperatorExpressionNode> &op) {
    const TokenPtr &token = op->token;
    const std::string &text = token->text;
    if (text == "is" || text == "isnot") {
      std::shared_ptr<ExpressionNode> identity = lowerIs(op);
      // There is no negated identity operation: x isnot null becomes NOT over IS, and x isnot nan
      // becomes NOT over IS_NAN.
      if (text == "isnot") return qir(token, "NOT", "Boolean", "", nullptr, {identity}, false);
      return identity;
    }
    // 4.2
    const std::string_view operation = zqlOperatorOperation(token);
    // Tested before the operands are lowered, so an unsupported operator is reported ahead of any
    // error inside its operands.
    if (operation.empty()) {
      loweringError(token, std::string(lowering_messages::operatorPrefix) + text + std::string(lowering_messages::operatorSuffix), loweringTypeKind);
    }
    QueryNodes operands;
    // Operand order is kept, and a child that is no expression is reported at the operator's
    // token.
    for (std::size_t i = 0; i < op->children.size(); ++i) operands.push_back(lower(token, loweringChild(*op, i)));
    return qir(token, operation, loweredTypeOf(op), "", nullptr, operands, false);
  }

  // x is null, null is x, and the IEEE identities x is nan, x is inf, x is -inf.
  std::shared_ptr<ExpressionNode> lowerIs(const std::shared_ptr<OperatorExpressionNode> &op) {
    const TokenPtr &token = op->token;
    if (op->children.size() != 2) loweringError(token, lowering_messages::isNeedsTwoOperands, loweringSyntaxKind);
    const std::shared_ptr<ExpressionNode> left = loweringChild(*op, 0);
    const std::shared_ptr<ExpressionNode> right = loweringChild(*op, 1);
    // Looked for on the right side alone. nan is x therefore goes on to the null test below, and
    // is refused there unless x is null.
    const ZqlSpecialFloatLiteral special = zqlSpecialFloatLiteral(right);
    if (special.kind != ZqlSpecialFloat::None) {
      const std::string_view expected = special.floatForm ? "Float" : "Double";
      // Uses the inferred type directly, not loweredTypeOf, so that an untyped operand shows as
      // "unknown" in the message and not as "Object". The helper returns a view, and found copies
      // it within the same expression, so the length of the inferred string's life does not
      // matter.
      const std::string found(loweringTypeWithoutPackage(inferZqlExpressionType(left)));
      // The literal's form must match the operand exactly: a Double x with x is inff fails with
      // "requires a Float left operand (not Double)", while x is inf passes.
      if (found != expected) {
        loweringError(token,
                      std::string(lowering_messages::ieeeOperandPrefix) + std::string(expected) + " left operand (not " +
                          (found.empty() ? std::string("unknown") : found) + ")",
                      loweringTypeKind);
      }
      const std::string_view operation = special.kind == ZqlSpecialFloat::NotANumber        ? "IS_NAN"
                                         : special.kind == ZqlSpecialFloat::PositiveInfinity ? "IS_POSITIVE_INFINITY"
                                                                                              : "IS_NEGATIVE_INFINITY";
      // The literal itself is not lowered, since the operation name already says which value is
      // meant; the node has one operand.
      return qir(token, operation, "Boolean", "", nullptr, {lower(token, left)}, false);
    }
    // null may stand on either side, and both sides are lowered, so the literal appears in the
    // plan as a VALUE operand in the place where it was written.
    if (!isZqlNullLiteral(left) && !isZqlNullLiteral(right)) loweringError(token, lowering_messages::isOperandKinds, loweringTypeKind);
    return qir(token, "IS", "Boolean", "", nullptr, {lower(token, left), lower(token, right)}, false);
  }

  std::shared_ptr<ExpressionNode> lowerCall(const std::shared_ptr<CallableExpressionNode> &call) {
    const TokenPtr &token = call->token;
    const std::string &callee = token->text;
    // 5.1 A tuple.
    if (callee == "__zolv_tuple_literal__") {
      // A tuple takes its type from the projection typing, not from loweredTypeOf like the other
      // calls.
      return qir(token, "TUPLE", inferZqlProjectionType(call), "", nullptr, lowerArguments(*call), false);
    }
    // 5.2 A slice.
    if (callee == "__zolv_slice_expr__") return lowerSlice(call);
    // A list written in the query ("x in [1, 2]") is a value of the code
    // around it, as a captured list is, unless it reads a row.
    if (callee == listLiteralCallee && !readsAlias(call)) {
      return qir(token, "VALUE", loweredTypeOf(call), "", call, {}, false);
    }
    // 5.3 A query function, a method of an alias, or a constructor.
    const std::size_t dot = callee.rfind('.');
    // The last part of the callee names the function and the part before it the receiver:
    // c.name.toLower is looked up as "toLower". A callee without a dot is looked up whole.
    const std::string_view simple = dot == std::string::npos ? std::string_view(callee) : std::string_view(callee).substr(dot + 1);
    const std::string_view operation = zqlFunctionOperation(simple);
    if (operation.empty()) {
      const bool upperCase = !callee.empty() && callee.front() >= 'A' && callee.front() <= 'Z';
      // With no known operation, what is left is read as a construction if it starts with an ASCII
      // capital or has a dot: Point(1, 2) and shop.Point(1, 2) go on, while foo(1) is refused.
      if (callee.empty() || (!upperCase && dot == std::string::npos)) {
        loweringError(token, std::string(lowering_messages::functionPrefix) + callee + std::string(lowering_messages::functionSuffix),
                      loweringTypeKind);
      }
      const std::string type = loweredTypeOf(call);
      // A method (w.replace) is no constructor of the type it gives, and a
      // conversion (String(n), Double(n)) constructs no object: the plan can
      // stand either in only where the row's lambda computes the expression.
      const std::string_view made = classNameOf(type);
      // Example: for w.replace giving String, "replace" differs from "String" and the call is
      // refused. String(n) passes the name comparison, which is why String and the primitive types
      // need tests of their own. Point(1, 2) giving shop.Point passes all three.
      if (evaluated_ && (classNameOf(callee) != made || made == "String" || isZqlPrimitiveType(made))) {
        loweringError(token, std::string(lowering_messages::functionPrefix) + callee + std::string(lowering_messages::functionSuffix),
                      loweringTypeKind);
      }
      // The resolved type fills both the type and the name, so the plan gets the class the typing
      // found and not the spelling used in the query.
      return qir(token, "CONSTRUCT", type, type, nullptr, lowerArguments(*call), false);
    }
    // Must come before the arguments are lowered: the child is a nested query with a plan of its
    // own, which lowerExists takes apart without sending it through lower.
    if (operation == "EXISTS") return lowerExists(call);
    QueryNodes operands;
    if (dot != std::string::npos) {
      std::string alias;
      std::string path;
      // A dotted function needs a receiver found in the alias table. A method on a captured
      // variable is refused here, even if the function is a known one.
      if (!scope_.aliases || !splitAliasReference(callee.substr(0, dot), *scope_.aliases, alias, path)) {
        loweringError(token, lowering_messages::receiverNotAlias, loweringTypeKind);
      }
      const QueryAliasBinding &binding = scope_.aliases->find(alias)->second;
      if (path.empty()) {
        operands.push_back(aliasNode(token, alias, binding, binding.nullable));
      } else {
        // The receiver becomes the first operand, ahead of the arguments: c.name.toLower() gets
        // PROPERTY "name" over ALIAS "c" as operand 0. The property is typed "Object" because only
        // the whole call has a node to infer a type from.
        operands.push_back(
            qir(token, "PROPERTY", "Object", path, nullptr, {aliasNode(token, alias, binding, false)}, binding.nullable));
      }
    }
    for (std::shared_ptr<ExpressionNode> &argument : lowerArguments(*call)) operands.push_back(std::move(argument));
    return qir(token, operation, loweredTypeOf(call), "", nullptr, operands, false);
  }

  // Whether a name in the fields of a formatted literal reads the row: an
  // alias or a member path of one, or, under the implicit alias, a property
  // of the root entity that no name of the code around the query hides. A
  // field the tokenizer rejects reads nothing here; the literal reports it.
  bool formattedFieldsReadRow(const Token &literal) const {
    // Also guards namesRow, which dereferences the alias table without a test.
    if (!scope_.aliases || scope_.aliases->empty()) return false;
    bool reads = false;
    const std::string source = literal.sourceName ? *literal.sourceName : std::string();
    formatted_string_fields::forEachFormattedField(literal.text, [&](std::size_t start, std::size_t end) {
      // The field walk cannot be stopped from inside the callback, so once a row name is found the
      // remaining fields are skipped here.
      if (reads) return;
      try {
        // Each field is tokenized as source text of its own, so names are found inside larger
        // expressions: in a field holding c.price * 2, the identifier c.price is enough.
        Tokenizer tokenizer(std::make_shared<const std::string>(literal.text.substr(start, end - start) + "\n"), source);
        for (TokenPtr name = tokenizer.nextToken(); name && !reads; name = tokenizer.nextToken()) {
          if (name->type == TokenTypes::IDENTIFIER) reads = namesRow(name->text);
        }
      } catch (const std::exception &) {
        // The names read before the fault decide.
      }
    });
    return reads;
  }

  bool namesRow(const std::string &text) const {
    std::string alias;
    std::string path;
    if (splitAliasReference(text, *scope_.aliases, alias, path)) return true;
    const auto implicit = scope_.aliases->find(std::string(zqlImplicitAlias));
    if (implicit == scope_.aliases->end() || !scope_.context) return false;
    // Only the first part can be a property of the root entity: for address.city the test is on
    // "address".
    const std::string head = text.substr(0, text.find('.'));
    // A declared variable hides a property of the same name, so such a name counts as captured.
    // hasField comes before findField below, which is then asked only for a field that exists.
    if (head.empty() || scope_.context->isVariableDeclared(head) || !scope_.context->hasField(implicit->second.type, head)) {
      return false;
    }
    // A field of the entity that is not flagged as a property does not count as a read of the row.
    return scope_.context->findField(implicit->second.type, head).flag(FieldInfo::Property);
  }

  // Whether an identifier anywhere in the expression names an alias or a
  // member path of one.
  bool readsAlias(const std::shared_ptr<AbstractNode> &node) const {
    if (!node || !scope_.aliases) return false;
    if (node->token && node->token->type == TokenTypes::IDENTIFIER) {
      std::string alias;
      std::string path;
      const std::string &text = node->token->text;
      if (splitAliasReference(text, *scope_.aliases, alias, path)) return true;
      // The receiver of a method call (c.name.toLower).
      const std::size_t dot = text.rfind('.');
      if (dot != std::string::npos && splitAliasReference(text.substr(0, dot), *scope_.aliases, alias, path)) return true;
    }
    // Depth first, stopping at the first hit. Null children are answered by the test at the top.
    for (const auto &child : node->children) {
      if (readsAlias(child)) return true;
    }
    return false;
  }

  // Keeps the order of the arguments, which the plan node reads by position. An argument that is
  // no expression throws at the call's token, so the result has exactly one node per child.
  QueryNodes lowerArguments(const AbstractNode &call) {
    QueryNodes lowered;
    lowered.reserve(call.children.size());
    for (std::size_t i = 0; i < call.children.size(); ++i) lowered.push_back(lower(call.token, loweringChild(call, i)));
    return lowered;
  }

  std::shared_ptr<ExpressionNode> lowerSlice(const std::shared_ptr<CallableExpressionNode> &call) {
    const TokenPtr &token = call->token;
    const std::size_t count = call->children.size();
    // The children are the value, the start, the stop and, optionally, the step. Omitted bounds
    // still take a place, filled with a marker.
    if (count != 3 && count != 4) loweringError(token, lowering_messages::sliceShape, loweringSyntaxKind);
    const ZqlSliceLowering slice{scope_, call->children, token};
    // The three are lowered through the free functions, each with a lowerer of its own whose
    // evaluated flag comes from that operand alone. Braced initialization runs left to right, so a
    // bad operand is reported before a bad bound.
    QueryNodes operands{lowerZqlSliceOperand(slice, 0),
                        lowerZqlSliceBoundary(slice, 1, sliceMissingStartMarker),
                        lowerZqlSliceBoundary(slice, 2, sliceMissingStopMarker)};
    std::shared_ptr<ExpressionNode> step;
    if (count == 4) {
      step = loweringChild(*call, 3);
      // A fourth child that is no expression is an error, not an omitted step; an omitted one is
      // the marker tested next.
      if (!step) loweringError(token, lowering_messages::sliceStep, loweringSyntaxKind);
      if (sliceMissingMarkerOf(step) == sliceMissingStepMarker) step.reset();
    }
    if (step) {
      operands.push_back(lower(token, step));
    } else {
      // An omitted step becomes 1, unlike an omitted bound, which becomes null. SLICE thus has
      // four operands either way: s[1:3] gives s, 1, 3, 1, and s[:3] gives s, null, 3, 1.
      operands.push_back(qir(token, "VALUE", "Int", "", makeQueryValueNode(scope_.context, scope_.tokenizer, token,
                                                                            TokenTypes::INT_VALUE, "1"),
                             {}, false));
    }
    return qir(token, "SLICE", loweredTypeOf(call), "", nullptr, operands, false);
  }

  std::shared_ptr<ExpressionNode> lowerExists(const std::shared_ptr<CallableExpressionNode> &call) {
    const TokenPtr &token = call->token;
    // 5.3.2.1-2 One nested query with a plan.
    if (token->text.find('.') != std::string::npos || call->children.size() != 1) {
      loweringError(token, lowering_messages::existsArity, loweringTypeKind);
    }
    const std::shared_ptr<QueryExpressionNode> nested = asQueryExpressionNode(call->children.front());
    // The nested query's plan is used as it stands, so it must have been built before the query
    // around it is lowered.
    if (!nested || !nested->plan) loweringError(token, lowering_messages::existsBoundary, loweringTypeKind);
    // 5.3.2.3 A correlated source starts at an alias of this query.
    const std::string &sourceAlias = nested->correlatedAlias;
    // An empty alias means the nested query has a source of its own, and nothing is looked up.
    if (!sourceAlias.empty() && (!scope_.aliases || !scope_.aliases->count(sourceAlias))) {
      loweringError(token, std::string(lowering_messages::unknownEnclosingAliasPrefix) + sourceAlias, loweringTypeKind);
    }
    // 5.3.2.4 The subquery descriptor.
    const auto literal = [&](TokenTypes kind, std::string text) -> std::shared_ptr<ExpressionNode> {
      return makeQueryValueNode(scope_.context, scope_.tokenizer, token, kind, std::move(text));
    };
    // The arguments are positional: alias, path, plan, source, correlation flag, then the join
    // sources. A new argument placed among the first five would shift the rest.
    QueryNodes arguments{literal(TokenTypes::STRING, quoteQueryStringLiteral(sourceAlias)),
                         literal(TokenTypes::STRING, quoteQueryStringLiteral(nested->correlatedPath)),
                         nested->plan,
                         sourceAlias.empty() && nested->fromSource ? nested->fromSource
                                                                   : literal(TokenTypes::KEYWORD, "null"),
                         literal(TokenTypes::KEYWORD, nested->correlated ? "true" : "false")};
    // The join sources come last because their number varies; the five arguments before them keep
    // fixed places.
    for (const std::shared_ptr<ExpressionNode> &source : nested->joinSources) arguments.push_back(source);
    auto subquery = makeQueryCallNode(scope_.context, scope_.tokenizer, token, std::string(qirSubqueryClass), arguments);
    // The descriptor goes in as the node's value, not as an operand, since it is a constructor
    // call and not a lowered expression.
    return qir(token, "EXISTS", "Boolean", "", subquery, {}, false);
  }

  // Held by reference, so a lowerer must not outlive its scope. lowerExpressionToQir uses it as a
  // temporary within one statement.
  const QirLoweringScope &scope_;
  bool evaluated_;
};

} // namespace

std::shared_ptr<ExpressionNode> lowerExpressionToQir(const QirLoweringScope &scope, const TokenPtr &position,
                                                     const std::shared_ptr<ExpressionNode> &expression) {
  // The flag is worked out once from the whole expression and holds for every node below it, so a
  // constructor deep inside an expression with a query function is still checked by the stricter
  // rule.
  return QirLowerer(scope, needsCanonicalEvaluation(expression)).lower(position, expression);
}

bool isZqlNullLiteral(const std::shared_ptr<ExpressionNode> &expression) {
  const auto value = asZqlValueNode(expression);
  return value && value->token && value->token->text == "null";
}

ZqlSpecialFloatLiteral zqlSpecialFloatLiteral(const std::shared_ptr<ExpressionNode> &expression) {
  // Nan, nanf, inf, inff.
  if (const auto value = asZqlValueNode(expression)) {
    if (!value->token) return {};
    const std::string &text = value->token->text;
    // The flag records the spelling: nan gives {NotANumber, false} and nanf gives {NotANumber,
    // true}. lowerIs picks the required operand type from it.
    if (text == "nan" || text == "nanf") return {ZqlSpecialFloat::NotANumber, text == "nanf"};
    if (text == "inf" || text == "inff") return {ZqlSpecialFloat::PositiveInfinity, text == "inff"};
    return {};
  }
  // A minus over inf or inff.
  if (const auto op = asZqlOperatorNode(expression)) {
    // A negative infinity arrives as a unary minus, with token text "u-", over a value node, not
    // as one literal. A binary minus has another token text and gives None.
    if (!op->token || op->token->text != "u-" || op->children.size() != 1) return {};
    const auto operand = asZqlValueNode(op->children.front());
    if (!operand || !operand->token) return {};
    const std::string &text = operand->token->text;
    // Only infinity has a negative form: -inff gives {NegativeInfinity, true}, while -nan falls
    // through to None.
    if (text == "inf" || text == "inff") return {ZqlSpecialFloat::NegativeInfinity, text == "inff"};
  }
  return {};
}

std::shared_ptr<ExpressionNode> lowerZqlSliceOperand(const ZqlSliceLowering &slice, std::size_t index) {
  const auto child = index < slice.children.size() ? zqlExpressionChild(slice.children[index])
                                                   : nullptr;
  // Checked here so that a missing value is reported as a slice error, ahead of the general
  // message lower would give.
  if (!child) loweringError(slice.sliceToken, lowering_messages::sliceOperand, loweringSyntaxKind);
  return lowerExpressionToQir(slice.scope, slice.sliceToken, child);
}

// The caller names the marker that fits the position, so a start marker is taken for an omitted
// bound only where the start is expected.
std::shared_ptr<ExpressionNode> lowerZqlSliceBoundary(const ZqlSliceLowering &slice, std::size_t index,
                                                      std::string_view missingMarker) {
  const auto child = index < slice.children.size() ? zqlExpressionChild(slice.children[index])
                                                   : nullptr;
  if (!child) loweringError(slice.sliceToken, lowering_messages::sliceBoundary, loweringSyntaxKind);
  // An omitted bound is null.
  if (sliceMissingMarkerOf(child) == missingMarker) {
    const QirLoweringScope &scope = slice.scope;
    // Built directly, without a lowerer, because the marker is a placeholder and must not be
    // lowered as an expression. The null takes the slice's token, as the omitted bound has no text
    // of its own.
    return makeQirExpressionNode(
        scope.context, scope.tokenizer, slice.sliceToken, "VALUE", "Object", "",
        makeQueryValueNode(scope.context, scope.tokenizer, slice.sliceToken, TokenTypes::KEYWORD, "null"), {}, false);
  }
  return lowerExpressionToQir(slice.scope, slice.sliceToken, child);
}

} // namespace zolv::compiler::zql
