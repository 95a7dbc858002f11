// The type tests of declarations and the facts a declaration leaves in the
// emission context after its store: the raw data of a primitive-element
// Array held by the variable, and the variable's known integer value (a
// lower bound). Also the class a construction's callee text names.
#pragma once

#include "compiler/codegen/ir/ILValue.h"
#include "compiler/base/Token.h"

#include <memory>
#include <string>
#include <string_view>

namespace zolv::compiler {

class Context;
class ExpressionNode;
class ILGenContext;

// Ends in "[]", or (with a Context) resolves to zolv.collections.Array.
bool isDeclaredArrayTypeName(const std::string &typeText, const std::shared_ptr<Context> &context,
                             const TokenPtr &token);
// The value is a list literal and the type an array type: the literal makes
// that array.
bool isListLiteralForArrayType(const std::shared_ptr<ExpressionNode> &value, const std::string &typeText,
                               const std::shared_ptr<Context> &context, const TokenPtr &token);
// The package is visible from the Context: zolv, its own, an imported one.
bool isTypePackageVisible(const std::shared_ptr<Context> &context, const std::string &package);
// The class that a callee text names when the call constructs a visible
// class; empty for method calls and names of no visible class.
std::string constructorCallTypeName(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                    const std::string &callee);
// The declaring Array variable's raw data pointer and size, fetched once.
// `mayLackBuffer`: the value may be null or an array without an inline
// buffer (a parameter); its fetched size is then 0, so every index fails the
// bounds test and the access goes the per-access fetch's way.
void bindDeclaredArrayFastPath(ILGenContext &generation, const std::string &name, const std::string &declaredType,
                               const ILValue &value, const std::shared_ptr<Context> &context, const TokenPtr &token,
                               bool mayLackBuffer = false);
// The variable's known integer value: the initialiser's lower bound, or 0 for
// an unsigned type.
void recordKnownIntegerValue(ILGenContext &generation, const std::string &name, const std::string &declaredType,
                             const ILValue &value, const std::shared_ptr<ExpressionNode> &initialValue);

} // namespace zolv::compiler
