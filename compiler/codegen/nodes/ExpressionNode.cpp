#include "compiler/codegen/nodes/ExpressionNode.h"

#include "compiler/codegen/nodes/NodeMessages.h"

#include <stdexcept>

namespace zolv::compiler {

namespace {

constinit thread_local const Token *diagnosticToken = nullptr;

} // namespace

ExpressionNode::ExpressionNode(std::shared_ptr<Context> context, TokenPtr token)
    : AbstractNode(std::string(), std::move(context), std::move(token)) {
  // The base part is destroyed again before the error leaves, so no
  // expression node without a token exists.
  if (!this->token) {
    text = "<expr>";
    throw std::runtime_error(std::string(node_messages::expressionRequiresToken));
  }
  text = this->token->text;
}

ExpressionNode::~ExpressionNode() = default;

void ExpressionNode::generateILCode(std::ostream &) { (void)generateILValue(); }

ILValue ExpressionNode::generateILValue() { raiseCodeGenerationUnavailable(token); }

const Token *currentDiagnosticToken() { return diagnosticToken; }

void setCurrentDiagnosticToken(const Token *token) { diagnosticToken = token; }

TokenPtr currentExpressionDiagnosticToken() {
  if (diagnosticToken == nullptr) return nullptr;
  // A fresh control block whose deleter does nothing: the node owns the token.
  return TokenPtr(const_cast<Token *>(diagnosticToken), [](Token *) {});
}

} // namespace zolv::compiler
