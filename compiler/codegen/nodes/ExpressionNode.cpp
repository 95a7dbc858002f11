#include "compiler/codegen/nodes/ExpressionNode.h"

#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/NodeMessages.h"
#include "compiler/codegen/nodes/RaiseAnalysis.h"
#include "compiler/base/CompilerException.h"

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

ILValue ExpressionNode::generateILValue() {
  ILGenContext &context = currentILGenContext();
  // The diagnostic token and the nesting depth come back on every exit.
  struct Restore {
    ILGenContext &context;
    const Token *savedToken;
    std::int64_t savedNesting;
    ~Restore() {
      setCurrentDiagnosticToken(savedToken);
      context.expressionNesting = savedNesting;
    }
  } restore{context, currentDiagnosticToken(), context.expressionNesting};
  setCurrentDiagnosticToken(token.get());
  const std::int64_t depth = context.expressionNesting;
  context.expressionNesting = depth + 1;
  ILValue value;
  try {
    value = generateILValueImpl();
  } catch (const CompilerException &) {
    throw;
  } catch (const std::exception &error) {
    const char *text = error.what();
    throw CompilerException(token, text != nullptr && *text != '\0' ? text : "Internal compiler failure",
                            CompilerException::GeneralErrorKind, "CompilerError");
  } catch (...) {
    throw CompilerException(token, "Unknown internal compiler failure", CompilerException::GeneralErrorKind,
                            "CompilerError");
  }
  // A nested expression that may raise is tested at once; the outermost one
  // is left to its statement.
  if (depth > 0 && expressionMayRaise(std::shared_ptr<AbstractNode>(std::shared_ptr<AbstractNode>(), this))) emitPendingErrorCheck(context);
  return value;
}

StoringStatementLowering::StoringStatementLowering(ILGenContext &context)
    : context_(context), savedNesting_(context.expressionNesting) {
  if (context_.expressionNesting < 1) context_.expressionNesting = 1;
}

StoringStatementLowering::~StoringStatementLowering() { context_.expressionNesting = savedNesting_; }

const Token *currentDiagnosticToken() { return diagnosticToken; }

void setCurrentDiagnosticToken(const Token *token) { diagnosticToken = token; }

TokenPtr currentExpressionDiagnosticToken() {
  if (diagnosticToken == nullptr) return nullptr;
  // A fresh control block whose deleter does nothing: the node owns the token.
  return TokenPtr(const_cast<Token *>(diagnosticToken), [](Token *) {});
}

} // namespace zolv::compiler
