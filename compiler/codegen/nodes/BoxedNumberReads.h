// Reads of the number a runtime value boxes ("_value" of an Int or Double
// box) done in place: when the value at run time is an object whose
// primitive kind matches the wanted type, its value word is loaded with no
// call; anything else (null, a raw value, a box of the other kind, an object
// with fields) runs the named field getter in a block of its own, which
// keeps every conversion it makes.
#pragma once

#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/ir/ILValue.h"

#include <functional>
#include <string>
#include <string_view>

namespace zolv::compiler {

// `irType` is "i64" or "double"; `getter` the field getter called otherwise
// (Zolv_getField_i64 or Zolv_getField_double, with "_value"). Any other IR
// type is read by the getter alone.
ILValue emitBoxedNumberRead(ILGenContext &context, const std::string &object, std::string_view irType,
                            std::string_view getter);
// As above, with the block for every other value written by `general`, which
// returns the temporary holding the number it read.
ILValue emitBoxedNumberRead(ILGenContext &context, const std::string &object, std::string_view irType,
                            const std::function<std::string()> &general);

// An i1 that is set when the value at run time is a box of a floating
// number (a Double or Float); clear for anything else (null, a raw value, an
// integer box, an object with fields).
std::string emitFloatingBoxTest(ILGenContext &context, const std::string &object);

} // namespace zolv::compiler
