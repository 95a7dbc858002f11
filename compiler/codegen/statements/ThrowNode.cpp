/*
 * Checks a throw statement and emits its IR, refusing what can be seen to be no exception before
 * the raise is written. The checks narrow step by step: a missing or non-expression child, a
 * literal null, the inferred static type, and last the IR type of the generated value. The emitted
 * sequence is the thrown value, the call-site update, the raise call and the branch to the error
 * handler.
 */
#include "compiler/codegen/statements/ThrowNode.h"
#include "compiler/codegen/ir/SourceSites.h"

#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/codegen/statements/CodegenMessages.h"
#include "compiler/context/Context.h"
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/base/CompilerException.h"

#include "compiler/codegen/statements/BlockNode.h"
#include "compiler/codegen/nodes/NodeMessages.h"

#include <algorithm>
#include <array>

namespace zolv::compiler {

namespace {

constexpr std::array<std::string_view, 16> coreBuiltinTypeNames = {
    "Void", "Double", "Float", "Boolean", "Object", "String", "CodeUnit", "Char",
    "Int",  "UInt",   "Long",  "ULong",   "Short",  "UShort", "Byte",     "SByte",
};

} // namespace

bool isCoreBuiltinTypeName(std::string_view typeName) {
  return std::find(coreBuiltinTypeNames.begin(), coreBuiltinTypeNames.end(), typeName) !=
         coreBuiltinTypeNames.end();
}

ThrowNode::ThrowNode(std::shared_ptr<Context> context, TokenPtr token)
    : AbstractNode("throw", std::move(context), std::move(token)) {}

ThrowNode::~ThrowNode() = default;

std::shared_ptr<AbstractNode> ThrowNode::foldConstants() { return foldChildStatements(*this); }

namespace throwcodegen {

[[noreturn]] void raise(const TokenPtr &token, std::string_view message, std::int32_t kind) {
  throw CompilerException(token, std::string(message), kind);
}

// The static test of the thrown expression's type.
bool isThrowableType(const std::string &type, const std::shared_ptr<Context> &context, const TokenPtr &token) {
  // Built-in names are refused before the class loader is involved. Without a context nothing more
  // can be looked up, so the type passes and the IR type test in generateILCode is what remains.
  // Otherwise the name is instantiated, loaded if the context does not know it, and made nominal
  // before its ancestry is asked for.
  if (isCoreBuiltinTypeName(type)) return false;
  if (!context) return true;
  const std::string resolved = ClassLoader::instantiateTypeName(type, context, token);
  if (resolved.empty()) return false;
  if (!context->isKnownType(resolved) && !ClassLoader::ensureClassLoaded(resolved, context, token)) return false;
  ClassLoader::ensureNominalType(resolved, context, token);
  return isExceptionClassName(resolved, *context);
}

}  // namespace throwcodegen

bool isExceptionClassName(const std::string &resolved, const Context &context) {
  // Only the part after the last dot is compared, so "app.Exception" passes by name in any
  // package. "app.ValueException" is reduced to "ValueException" and depends on being assignable
  // to one of the two spellings of the base class.
  std::string_view simple = resolved;
  if (const std::size_t dot = simple.rfind('.'); dot != std::string_view::npos) simple.remove_prefix(dot + 1);
  return simple == "Exception" || context.isAssignable("Exception", resolved) ||
         context.isAssignable("zolv.Exception", resolved);
}

void emitThrowCallSite(const TokenPtr &written) {
  if (!written) return;
  const TokenPtr token = sourceSiteToken(written);
  ILGenContext &context = currentILGenContext();
  const ILValue path = context.stringConstant(token->sourceName ? *token->sourceName : std::string());
  // The location comes from the token that sourceSiteToken returns, not directly from the written
  // one. Both numbers pass through an unsigned 32-bit type, so they are printed without a sign.
  context.emit("call void @Zolv_updateCurrentCallSite(i8* " + path.value + ", i64 " +
               std::to_string(static_cast<std::uint32_t>(token->line)) + ", i64 " +
               std::to_string(static_cast<std::uint32_t>(token->column)) + ")");
}

void ThrowNode::generateILCode(std::ostream &) {
  using namespace codegen_messages;
  if (children.empty()) throwcodegen::raise(token, throwRequiresExpression, CompilerException::SyntaxErrorKind);
  const auto thrown = std::dynamic_pointer_cast<ExpressionNode>(children.front());
  if (!thrown) throwcodegen::raise(token, throwExpressionInvalid, CompilerException::SyntaxErrorKind);
  if (const auto *value = dynamic_cast<const ValueExpressionNode *>(thrown.get());
      value && value->token && value->token->type == TokenTypes::KEYWORD && value->token->text == "null")
    throwcodegen::raise(token, throwExpectsException, CompilerException::TypeErrorKind);
  ILGenContext &generation = currentILGenContext();
  const std::string type = inferExpressionType(thrown);
  // An empty inferred type means it is unknown, not wrong, so the static test is skipped and the
  // i8* test below still applies.
  if (!type.empty() && !throwcodegen::isThrowableType(type, context, token))
    throwcodegen::raise(token, throwExpectsException, CompilerException::TypeErrorKind);
  const ILValue object = thrown->generateILValue();
  if (object.type != "i8*") throwcodegen::raise(token, throwExpectsException, CompilerException::TypeErrorKind);
  // Comes after the thrown expression's own IR, so that a call site recorded while evaluating it
  // does not replace that of the throw.
  emitThrowCallSite(token);
  generation.emit("call void @Zolv_raiseObject(i8* " + object.value + ")");
  generation.emitBranchToErrorHandler();
}

} // namespace zolv::compiler
