// The typing helpers that code generation asks for through the expression
// typing seam (compiler/codegen/nodes/ExpressionTypingSeam.h).
#include "compiler/semantic/typing/ContextualTyping.h"
#include "compiler/semantic/typing/ExpressionTyping.h"
#include "compiler/semantic/typing/IdentifierTyping.h"
#include "compiler/semantic/typing/TypeNameCanonicalisation.h"
#include "compiler/semantic/typing/TypingDispatch.h"

namespace zolv::compiler {

// The call is qualified with the namespace because the unqualified name would find this member
// first and the function would call itself without end. The same holds for the other forwarders
// below.
std::string SemanticExpressionTyping::resolveTypeReference(const std::shared_ptr<Context> &context,
                                                           const TokenPtr &token, const std::string &name) {
  return compiler::resolveTypeReference(context, token, name);
}

// Context and token are passed through unchecked, so what a null context or an empty name answers
// is decided by the namespace function.
bool SemanticExpressionTyping::dottedHeadIsType(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                                const std::string &name) {
  return compiler::dottedHeadIsType(context, token, name);
}

// The caller's argumentTypes stay as they are: any refinement goes to refinedTypes. The returned
// bool must be passed on, since it is the caller's only direct sign of the outcome.
bool SemanticExpressionTyping::refineArgumentTypesForOverload(const std::vector<CallArgument> &arguments,
                                                              const FunctionOverload &overload,
                                                              const std::vector<std::string> &argumentTypes,
                                                              std::vector<std::string> &refinedTypes) {
  return compiler::refineArgumentTypesForOverload(arguments, overload, argumentTypes, refinedTypes);
}

// The order of first and second is kept, so any preference for one operand is that of the shared
// rule.
std::string SemanticExpressionTyping::commonOperandType(const std::shared_ptr<Context> &context,
                                                        const std::shared_ptr<ExpressionNode> &first,
                                                        const std::shared_ptr<ExpressionNode> &second) {
  return compiler::commonOperandType(context, first, second);
}

// Declared and value are both strings, so swapping them would still compile but ask the opposite
// question.
bool SemanticExpressionTyping::genericInstanceRefines(const std::string &declared, const std::string &value,
                                                      const std::shared_ptr<Context> &context,
                                                      const TokenPtr &token) {
  return compiler::genericInstanceRefines(declared, value, context, token);
}

} // namespace zolv::compiler
