// Values crossing into calls and containers: boxing a primitive into a
// run-time object of a named primitive class, the compile-time acceptance
// of arguments that are not assignable as typed, and the conversion of a
// lowered argument to a parameter's IR type.
#pragma once

#include "compiler/codegen/ir/ILValue.h"
#include "compiler/base/Token.h"

#include <memory>
#include <string>
#include <string_view>

namespace zolv::compiler {

class ExpressionNode;
class ILGenContext;

// "i1" through Zolv_boxBool, "i64" and "double" as an object of the box type
// (Int or Double when the name is empty); any other value is returned as it is.
ILValue emitBoxPrimitive(ILGenContext &context, const ILValue &value, std::string_view boxTypeName);

// Whether a primitive of the source type is boxed where the target type is
// declared: Object, and the built-in abstract number classes that hold it
// (AbstractNumber every number, AbstractInt and AbstractSignedInt or
// AbstractUnsignedInt the integers of its kind, AbstractFloat Float and
// Double), by their simple names.
bool boxesPrimitiveInto(std::string_view targetType, std::string_view sourceType);

// The type a primitive value is boxed as: its static type, or Double for a
// "double" of no known type (arithmetic beside a held number gives one).
std::string primitiveBoxTypeName(const ILValue &value, std::string_view staticType);

// A value stored into a run-time collection or object: boxed by its language
// type, or by the type its IR type names when that is empty. TypeError
// "Unsupported map/list literal value type" at the token when the result is
// still no object.
ILValue boxCollectionLiteralValue(ILGenContext &context, const ILValue &value, const std::string &typeName,
                                  const TokenPtr &token);

// The argument is accepted although its static type is not assignable to
// the expected one: it types differently in that context, or it is a
// non-negative literal for an unsigned parameter that it fits, an integer
// constant that Float holds exactly, or a floating literal that Float holds.
bool needsImplicitConversion(const std::string &expectedType, const std::string &actualType,
                             const std::shared_ptr<ExpressionNode> &node);

// The lowered argument converted to the parameter's IR type: CodeUnit to
// Char (checked at run time), integer or Boolean to double, Boolean to
// integer, any primitive boxed for an Object parameter. Anything else is the
// TypeError "argument N of f must be T (not a U)".
ILValue coerceArgument(ILGenContext &context, ILValue value, std::string_view targetIrType, const TokenPtr &token,
                       std::string_view targetType, std::string_view functionName, std::size_t argumentIndex,
                       std::string_view sourceType);
// The text of that TypeError: "argument N of f must be T (not a U)", N
// counted from 1.
std::string argumentMismatchMessage(std::size_t argumentIndex, std::string_view functionName,
                                    std::string_view expected, std::string_view actual);

} // namespace zolv::compiler
