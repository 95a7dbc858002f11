#include "compiler/semantic/generics/ReturnTypeInference.h"

#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/codegen/statements/BlockNode.h"
#include "compiler/codegen/statements/ClassNode.h"
#include "compiler/codegen/statements/FunctionNode.h"
#include "compiler/codegen/statements/IfNode.h"
#include "compiler/codegen/statements/MethodNode.h"
#include "compiler/codegen/statements/ReturnNode.h"
#include "compiler/context/Context.h"
#include "compiler/semantic/generics/GenericMessages.h"
#include "compiler/codegen/statements/SyntaxTreeParts.h"
#include "compiler/semantic/typing/ExpressionTyping.h"
#include "compiler/base/CompilerException.h"

namespace zolv::compiler {

namespace return_type_detail {

std::string typeOfStatements(const std::vector<std::shared_ptr<AbstractNode>> &statements,
                             const std::shared_ptr<Context> &context);

std::string typeOfReturn(const ReturnNode &statement) {
  // A bare "return" gives Void.
  if (statement.children.empty()) return "Void";
  // Otherwise the type of its expression, which must be known.
  auto value = std::dynamic_pointer_cast<ExpressionNode>(statement.children.front());
  if (!value) {
    throw CompilerException(statement.token, GenericMessages::invalidReturnExpression,
                            CompilerException::TypeErrorKind);
  }
  std::string type = inferExpressionType(value);
  if (type.empty()) {
    throw CompilerException(statement.token, GenericMessages::cannotInferReturnType, CompilerException::TypeErrorKind);
  }
  return type;
}

// The type of one statement taken alone; "" when it returns nothing.
std::string typeOfStatement(const std::shared_ptr<AbstractNode> &statement, const std::shared_ptr<Context> &context) {
  if (!statement) return {};
  if (auto returned = std::dynamic_pointer_cast<ReturnNode>(statement)) return typeOfReturn(*returned);
  // An if: the branch and the else branch merged, then merged with nothing.
  if (auto branch = std::dynamic_pointer_cast<IfNode>(statement)) {
    const std::string thenType = typeOfStatements(branch->children, context);
    const std::string elseType = typeOfStatement(branch->elseBranch, context);
    if (!thenType.empty() && !elseType.empty()) return mergeReturnTypes(context, thenType, elseType, branch->token);
    return thenType.empty() ? elseType : thenType;
  }
  // Expressions (lambdas among them), nested functions and classes have
  // returns of their own.
  if (std::dynamic_pointer_cast<ExpressionNode>(statement) || std::dynamic_pointer_cast<FunctionNode>(statement) ||
      std::dynamic_pointer_cast<MethodNode>(statement) || std::dynamic_pointer_cast<ClassNode>(statement)) {
    return {};
  }
  // Blocks, loops, try statements and every other statement holding statements.
  return typeOfStatements(directSyntaxParts(*statement), context);
}

std::string typeOfStatements(const std::vector<std::shared_ptr<AbstractNode>> &statements,
                             const std::shared_ptr<Context> &context) {
  std::string result;
  for (const auto &statement : statements) {
    const std::string type = typeOfStatement(statement, context);
    if (!type.empty()) result = mergeReturnTypes(context, result, type, statement->token);
  }
  return result;
}

}  // namespace return_type_detail

std::string mergeReturnTypes(const std::shared_ptr<Context> &context, const std::string &current,
                             const std::string &candidate, const TokenPtr &token) {
  // Nothing to merge.
  if (current.empty()) return candidate;
  if (candidate.empty() || current == candidate) return current;
  // The one the other is assignable to.
  if (context && context->isAssignable(current, candidate)) return current;
  if (context && context->isAssignable(candidate, current)) return candidate;
  // Neither.
  throw CompilerException(token, GenericMessages::inconsistentReturnTypes, CompilerException::TypeErrorKind);
}

std::string inferGenericReturnType(const std::vector<std::shared_ptr<AbstractNode>> &statements,
                                   const std::shared_ptr<Context> &context) {
  return return_type_detail::typeOfStatements(statements, context);
}

}  // namespace zolv::compiler
