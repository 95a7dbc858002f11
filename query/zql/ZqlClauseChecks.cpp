// The compile-time checks of clause expressions (ZqlClauseChecks.h). The
// walk visits operands before the node, so the innermost fault of an
// expression is the one reported, as plain code reports it. Member paths
// are checked by the dotted-reference check plain code runs (a seam of the
// semantic stage; without it, as in tools that only parse, they are not).
#include "query/zql/ZqlClauseChecks.h"

#include "compiler/base/CompilerException.h"
#include "compiler/base/StartupState.h"
#include "compiler/codegen/nodes/DottedReferenceCheck.h"
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"
#include "compiler/context/ClassLoaderFacade.h"
#include "compiler/context/Context.h"
#include "compiler/context/ShownTypeNames.h"
#include "query/QueryExpressionNode.h"
#include "query/zql/ZqlMessages.h"
#include "query/zql/ZqlNodeKinds.h"
#include "query/zql/ZqlTyping.h"
#include "query/zql/ZqlVocabulary.h"

#include <array>
#include <string>
#include <string_view>

namespace zolv::compiler::zql {

namespace clause_checks_detail {

namespace messages = zql_messages;

[[noreturn]] void checkError(const TokenPtr &token, std::string message) {
  throw CompilerException(token, std::move(message), CompilerException::TypeErrorKind);
}

// What an operand's type lets the query's operators do with it; Unknown
// when typing cannot tell (an untyped value, Object, a type parameter, a
// class): those are left to the evaluator.
enum class OperandKind { Unknown, Number, Text, Truth };

OperandKind operandKindOf(const std::shared_ptr<ExpressionNode> &operand) {
  const std::string type = inferZqlExpressionType(operand);
  const std::string_view simple = zqlSimpleTypeName(type);
  static constexpr std::array<std::string_view, 11> numbers{"Byte", "SByte", "Short", "UShort", "Int",    "UInt",
                                                            "Long", "ULong", "Float", "Double", "Decimal"};
  for (const std::string_view number : numbers) {
    if (simple == number) return OperandKind::Number;
  }
  if (simple == "String") return OperandKind::Text;
  if (simple == "Boolean" || simple == "Bool") return OperandKind::Truth;
  return OperandKind::Unknown;
}

bool isMarkerName(std::string_view text) { return text.starts_with("__zolv") || text.starts_with("__zql"); }

bool isSpecialFloatName(std::string_view text) {
  return text == "nan" || text == "nanf" || text == "inf" || text == "inff";
}

class ClauseChecker {
public:
  ClauseChecker(const std::shared_ptr<Context> &scope, const QueryAliasTable &aliases)
      : scope_(scope), aliases_(aliases),
        dotted_(dottedReferenceCheckSeam().isInstalled() ? &dottedReferenceCheckSeam().get() : nullptr) {}

  void walk(const std::shared_ptr<ExpressionNode> &expression) {
    if (!expression || asQueryExpressionNode(expression)) return;
    if (auto op = asZqlOperatorNode(expression); op && op->token && op->token->text == "." && op->children.size() == 2) {
      walkMemberAccess(op);
      return;
    }
    for (const auto &child : expression->children) walk(zqlExpressionChild(child));
    if (auto value = asZqlValueNode(expression)) {
      checkName(value);
    } else if (auto call = asZqlCallNode(expression)) {
      checkCall(call);
    } else if (auto op = asZqlOperatorNode(expression)) {
      checkOperator(op);
    }
  }

private:
  // (expression).member and (expression).method(...): the member on the
  // type of the expression before the dot.
  void walkMemberAccess(const std::shared_ptr<OperatorExpressionNode> &access) {
    const auto left = zqlExpressionChild(access->children[0]);
    const auto right = zqlExpressionChild(access->children[1]);
    walk(left);
    if (!left || !right || !right->token || right->token->type != TokenTypes::IDENTIFIER) return;
    if (asZqlCallNode(right)) {
      for (const auto &argument : right->children) walk(zqlExpressionChild(argument));
      if (zqlFunctionOperation(right->token->text).empty()) checkMethod(left, right->token->text, right->token);
    }
  }

  // ---- Names -----------------------------------------------------------------------------

  // Whether the head of a dotted name stands for something the query can
  // read: an alias of this block or of one around it, a variable, a
  // function, or a class (its enum constants and static members), also one
  // written with its package.
  bool knownHead(std::string_view path, const TokenPtr &token) const {
    const std::string head(path.substr(0, path.find('.')));
    if (head.empty() || isMarkerName(head) || isSpecialFloatName(head)) return true;
    if (aliases_.find(head) != aliases_.end() || QueryAliasScopeStack::namesAlias(head)) return true;
    if (scope_->isVariableDeclared(head) || scope_->isFunction(head)) return true;
    auto alone = std::make_shared<ValueExpressionNode>(scope_, retexted(token, head));
    if (const std::string type = inferExpressionType(alone); !type.empty()) return true;
    for (std::size_t dot = head.size(); dot != std::string_view::npos; dot = path.find('.', dot + 1)) {
      if (namesLoadableClass(std::string(path.substr(0, dot)), token)) return true;
    }
    return namesLoadableClass(std::string(path), token);
  }

  bool namesLoadableClass(const std::string &name, const TokenPtr &token) const {
    try {
      return ClassLoader::ensureClassLoaded(name, scope_, token);
    } catch (const CompilerException &) {
      return false;
    }
  }

  static TokenPtr retexted(const TokenPtr &token, std::string text) {
    auto copy = std::make_shared<Token>(*token);
    copy->text = std::move(text);
    return copy;
  }

  void checkHead(const TokenPtr &token, std::string_view path) const {
    if (!knownHead(path, token)) {
      checkError(token, std::string(messages::unknownIdentifierPrefix) + std::string(path.substr(0, path.find('.'))) +
                            "'");
    }
  }

  // The members of a path, as plain code checks a.b.c.
  void checkMembers(const std::shared_ptr<ExpressionNode> &path) const {
    if (dotted_ != nullptr) dotted_->validateDottedReference(path, scope_);
  }

  void checkName(const std::shared_ptr<ValueExpressionNode> &value) const {
    const TokenPtr &token = value->token;
    if (!token || token->type != TokenTypes::IDENTIFIER || value->isLiteral) return;
    checkHead(token, token->text);
    if (token->text.find('.') != std::string::npos) checkMembers(value);
  }

  // ---- Calls ----------------------------------------------------------------------------

  void checkCall(const std::shared_ptr<CallableExpressionNode> &call) const {
    const TokenPtr &token = call->token;
    if (!token || token->type != TokenTypes::IDENTIFIER) return;
    const std::string &callee = token->text;
    if (isMarkerName(callee) || callee.find('<') != std::string::npos) return;
    const std::size_t dot = callee.rfind('.');
    if (dot == std::string::npos) {
      // A query function, a function of the code around the query (which
      // the plan then reports as not translatable), a constructor, or a
      // variable holding a function value.
      if (!zqlFunctionOperation(callee).empty() || scope_->isFunction(callee) ||
          scope_->isVariableDeclared(callee)) {
        return;
      }
      const bool capital = callee.front() >= 'A' && callee.front() <= 'Z';
      if (capital) {
        if (dotted_ != nullptr) dotted_->validateDottedReference(call, scope_);
        return;
      }
      checkError(token, std::string(messages::unknownFunctionPrefix) + callee + "'");
    }
    // receiver.method(...): the receiver's path, then the method on its type
    // (a query function's name, such as trim or startsWith, needs none).
    const std::string receiver = callee.substr(0, dot);
    checkHead(token, receiver);
    auto receiverNode = std::make_shared<ValueExpressionNode>(scope_, retexted(token, receiver));
    if (receiver.find('.') != std::string::npos) checkMembers(receiverNode);
    const std::string method = callee.substr(dot + 1);
    if (!zqlFunctionOperation(method).empty()) return;
    checkMethod(receiverNode, method, token);
  }

  void checkMethod(const std::shared_ptr<ExpressionNode> &receiver, const std::string &method,
                   const TokenPtr &token) const {
    const std::string type = inferExpressionType(receiver);
    if (type.empty() || type == autoTypedVariableMarker || zqlSimpleTypeName(type) == "Object") return;
    std::string owner;
    try {
      if (!ClassLoader::ensureClassLoaded(type, scope_, token)) return;
      owner = ClassLoader::resolveTypeName(type, scope_, token);
    } catch (const CompilerException &) {
      return;
    }
    for (const std::string &candidate : {type, owner}) {
      if (candidate.empty()) continue;
      if (scope_->hasMethod(candidate, method) || scope_->hasGenericMethod(candidate, method) ||
          scope_->hasField(candidate, method)) {
        return;
      }
    }
    checkError(token, std::string(messages::unknownMethodPrefix) + shownTypeName(type) + "." + method);
  }

  // ---- Operators ------------------------------------------------------------------------

  void checkOperator(const std::shared_ptr<OperatorExpressionNode> &op) const {
    const TokenPtr &token = op->token;
    if (!token) return;
    const std::string &text = token->text;
    std::array<std::shared_ptr<ExpressionNode>, 2> operands{};
    for (std::size_t i = 0; i < op->children.size() && i < operands.size(); ++i) {
      operands[i] = zqlExpressionChild(op->children[i]);
    }
    if (text == "and" || text == "or" || text == "not") {
      for (const auto &operand : operands) {
        if (!operand) continue;
        const OperandKind kind = operandKindOf(operand);
        if (kind == OperandKind::Number || kind == OperandKind::Text) {
          checkError(operand->token ? operand->token : token, std::string(messages::booleanOperand));
        }
      }
      return;
    }
    if (text == "u-") {
      const OperandKind kind = operandKindOf(operands[0]);
      if (kind == OperandKind::Text || kind == OperandKind::Truth) checkError(token, std::string(messages::negatedOperand));
      return;
    }
    if (!operands[0] || !operands[1]) return;
    const OperandKind left = operandKindOf(operands[0]);
    const OperandKind right = operandKindOf(operands[1]);
    if (left == OperandKind::Unknown || right == OperandKind::Unknown) return;
    if (text == "<" || text == "<=" || text == ">" || text == ">=") {
      // Numbers, texts and truth values each have their order; no two of
      // them one together.
      if (left != right) checkError(token, std::string(messages::orderingOperands));
      return;
    }
    const bool arithmetic = text == "+" || text == "-" || text == "*" || text == "/" || text == "//" ||
                            text == "%" || text == "**";
    if (!arithmetic) return;
    // "+" joins a text with anything; the query language has no other
    // operation on texts or truth values.
    if (text == "+" && (left == OperandKind::Text || right == OperandKind::Text)) return;
    if (left != OperandKind::Number || right != OperandKind::Number) {
      checkError(token, std::string(messages::arithmeticOperands));
    }
  }

  const std::shared_ptr<Context> &scope_;
  const QueryAliasTable &aliases_;
  DottedReferenceCheck *dotted_;
};

} // namespace clause_checks_detail

void checkZqlClauseExpression(const std::shared_ptr<Context> &queryScope, const QueryAliasTable &aliases,
                              const std::shared_ptr<ExpressionNode> &expression) {
  if (!queryScope || !expression) return;
  clause_checks_detail::ClauseChecker(queryScope, aliases).walk(expression);
}

} // namespace zolv::compiler::zql
