// Calls that name a primitive type as a constructor (Byte(x), Char(n),
// Float(text), Boolean(n)): conversions with the language's rules for the
// type, not object constructions. Strings are parsed strictly at run time,
// numbers converted with range checks that raise ValueException, constants
// that cannot fit rejected at compile time.
#pragma once

#include "compiler/base/Token.h"
#include "compiler/codegen/expressions/CallArguments.h"
#include "compiler/codegen/ir/ILValue.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

class ExpressionNode;
class ILGenContext;
struct ConstructorOverload;

// The converted value, or nothing when the call is no primitive conversion
// (the ordinary construction then goes on).
std::optional<ILValue> emitPrimitiveConstructorCall(ILGenContext &context, const TokenPtr &callToken,
                                                    std::string_view typeName, const ConstructorOverload &overload,
                                                    const std::vector<CallArgument> &arguments);

// TypeError "Invalid T value" at the token when the argument is a constant
// the integer type T cannot hold; nothing for other arguments and types.
void checkIntegerConstructorArgument(const std::shared_ptr<ExpressionNode> &argument, std::string_view argumentType,
                                     std::string_view targetType, const TokenPtr &token);

} // namespace zolv::compiler
