/*
 * Lowers an assert statement to a conditional branch around a raise. The operand checks come
 * first, so a wrong message is reported even when a literal true condition then ends the work with
 * nothing emitted. Otherwise the condition is tested, and its failing path builds the text, calls
 * the runtime's raise and leaves for the error handler. The passing path goes on at the ok label
 * and never evaluates the message.
 */
#include "compiler/codegen/statements/AssertNode.h"
#include "compiler/codegen/ir/SourceSites.h"

#include "compiler/base/CompilerException.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/codegen/statements/BlockNode.h"
#include "compiler/codegen/statements/CodegenMessages.h"
#include "compiler/context/ClassLoaderFacade.h"
#include "compiler/context/Context.h"

namespace zolv::compiler {

AssertNode::AssertNode(std::shared_ptr<Context> context, TokenPtr token, std::string sourceText)
    : AbstractNode("assert", std::move(context), std::move(token)), sourceText(std::move(sourceText)) {}

AssertNode::~AssertNode() = default;

std::shared_ptr<AbstractNode> AssertNode::foldConstants() { return foldChildStatements(*this); }

namespace assertcodegen {

// Looks at the node alone and computes nothing: a condition that is still a comparison, such as 1
// == 1, is tested when the program runs.
bool isLiteralTrue(const ExpressionNode &condition) {
  const auto *value = dynamic_cast<const ValueExpressionNode *>(&condition);
  return value && value->isLiteral && value->token && value->token->type == TokenTypes::KEYWORD &&
         value->token->text == "true";
}

}  // namespace assertcodegen

void AssertNode::generateILCode(std::ostream &) {
  using namespace codegen_messages;
  // The operands; the message must be a String, checked even for assert true.
  if (children.empty()) throw CompilerException(token, std::string(assertRequiresExpression), CompilerException::SyntaxErrorKind);
  const auto condition = std::dynamic_pointer_cast<ExpressionNode>(children[0]);
  if (!condition) throw CompilerException(token, std::string(assertExpressionInvalid), CompilerException::SyntaxErrorKind);
  if (children.size() > 2)
    throw CompilerException(token, std::string(assertOneOptionalMessage), CompilerException::SyntaxErrorKind);
  std::shared_ptr<ExpressionNode> message;
  if (children.size() == 2) {
    message = std::dynamic_pointer_cast<ExpressionNode>(children[1]);
    if (!message) throw CompilerException(token, std::string(assertMessageInvalid), CompilerException::SyntaxErrorKind);
    const std::string type = inferExpressionType(message);
    // The inferred name is resolved first, since it may be spelled short or qualified. An empty
    // type is not resolved; it fails the test below and is shown as "unknown type".
    const std::string resolved = type.empty() ? type : ClassLoader::resolveTypeName(type, context, message->token);
    if (resolved != "zolv.String" && resolved != "String")
      throw CompilerException(message->token,
                              std::string(assertMessageMustBeString) + (type.empty() ? "unknown type" : type) + ")",
                              CompilerException::TypeErrorKind);
  }
  // Assert true is complete as it stands.
  if (assertcodegen::isLiteralTrue(*condition)) return;

  // The condition, tested whether or not it can raise.
  ILGenContext &generation = currentILGenContext();
  const ILValue value = condition->generateILValue();
  // An error raised while the condition was evaluated has to be dealt with before its value is
  // used for the branch.
  emitPendingErrorCheck(generation);
  const ILValue holds = generation.requireBooleanCondition(value, condition->token);
  const std::string ok = generation.newLabel("assert_ok");
  const std::string fail = generation.newLabel("assert_fail");
  generation.emit("br i1 " + holds.value + ", label %" + ok + ", label %" + fail);
  // What is emitted from here to the ok label belongs to the failing path, so the message's side
  // effects happen just when the assertion fails.
  generation.emitLabel(fail);

  // Checked while compiling, so a tested assert is refused when the class cannot be loaded,
  // whether or not it would ever fail.
  if (context && !context->isKnownType("AssertionError") &&
      !ClassLoader::ensureClassLoaded("AssertionError", context, token))
    throw CompilerException(token, std::string(assertUnknownAssertionError), CompilerException::GeneralErrorKind);

  // The user's message, or one built from the asserted source text.
  ILValue text;
  if (message) {
    text = message->generateILValue();
    emitPendingErrorCheck(generation);
    // The static type was checked above; this checks the lowered value, because the raise call
    // takes the text as an i8*.
    if (text.type != "i8*")
      throw CompilerException(message->token, std::string(assertMessageMustProduceString),
                              CompilerException::TypeErrorKind);
  } else {
    // For the source text x > 0 the message reads 'x > 0' is not verified!
    text = generation.stringConstant("'" + sourceText + "' is not verified!");
  }

  // The raise at the statement's position, out through the handler.
  const TokenPtr token = sourceSiteToken(this->token);
  const std::string path = token && token->sourceName ? *token->sourceName : std::string("<unknown>");
  const ILValue file = generation.stringConstant(path);
  const std::string line = std::to_string(token ? token->line : 0);
  const std::string column = std::to_string(token ? token->column : 0);
  generation.emit("call void @Zolv_raiseAssertionAt(i8* " + text.value + ", i8* " + file.value + ", i64 " + line +
                  ", i64 " + column + ")");
  // The raise is an ordinary call in the IR, so the block still needs a branch to end it before
  // the ok label opens the next one.
  generation.emitBranchToErrorHandler();
  generation.emitLabel(ok);
}

} // namespace zolv::compiler
