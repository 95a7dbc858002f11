// Complex numbers in expression lowering: objects of the library class
// zolv.math.Complex made by its (real, imag) constructor.
#pragma once

#include "compiler/base/Token.h"
#include "compiler/codegen/ir/ILValue.h"

#include <memory>
#include <string>

namespace zolv::compiler {

class Context;

// A real value ("double", "i64" or "i1"; the language type decides the
// integer conversion) as a new Complex<Double> with imaginary part 0.
ILValue emitComplexConversion(const std::shared_ptr<Context> &context, const TokenPtr &token, const ILValue &value,
                              const std::string &languageType);
// An imaginary literal: a new complex object with real part 0 and the
// value as its imaginary part; Complex<Float> for a literal with the float
// suffix (its imaginary part rounded to single precision).
ILValue emitComplexConstruction(const std::shared_ptr<Context> &context, const TokenPtr &token, double imaginary);

} // namespace zolv::compiler
