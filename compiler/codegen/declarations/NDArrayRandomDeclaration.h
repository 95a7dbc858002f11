// A declaration `a as NDArray<Double> = NDArray.random(n)` inside a function:
// instead of an array object, the runtime fills a raw buffer of n random
// doubles with their sum stored behind the last one; the variable's object
// slot holds null and the buffer is bound to the name, so element reads and
// sums work on the buffer and the object is made from it only where code
// needs one.
#pragma once

#include "compiler/base/Token.h"

#include <memory>
#include <string>

namespace zolv::compiler {

class AbstractNode;
class Context;
class DeclarationNode;
class ExpressionNode;
struct LocalVariable;

// The expression is `NDArray.random(count)` or `NDArray<Double>.random(count)`,
// its receiver written without a package: true with the count expression
// (a named argument's value) and the array type to make.
bool matchNDArrayRandomCall(const std::shared_ptr<ExpressionNode> &expression, const std::shared_ptr<Context> &context,
                            const TokenPtr &token, std::shared_ptr<ExpressionNode> &count, std::string &typeName);
// The same, the receiver's element type read from its text alone.
bool matchNDArrayRandomCallFromText(const std::shared_ptr<ExpressionNode> &expression,
                                    const std::shared_ptr<Context> &context, const TokenPtr &token,
                                    std::shared_ptr<ExpressionNode> &count, std::string &typeName);
// The type names an NDArray of Double, or an NDArray without element type.
bool isDoubleNDArrayTypeName(const std::string &typeText, const std::shared_ptr<Context> &context,
                             const TokenPtr &token);
// Writes the buffered declaration and returns true; writes nothing and
// returns false when the declaration is not one (then it takes its general
// path). Never taken in module-level code.
bool emitNDArrayRandomDeclaration(const DeclarationNode &node, const std::shared_ptr<ExpressionNode> &value,
                                  const std::string &effectiveType);
// `a = NDArray.random(n)` to a function's local NDArray of Double, whose
// object slot is given: the same buffer in place of the array object, any
// earlier buffer of the name forgotten. Writes nothing and returns false when
// the assignment is not one (or a lambda shares the variable).
bool tryBufferNDArrayRandomAssignment(const std::string &name, const std::shared_ptr<Context> &context,
                                      const TokenPtr &token, const std::shared_ptr<AbstractNode> &value,
                                      const std::string &targetType, const LocalVariable &slot);

} // namespace zolv::compiler
