/*
 * Lowers a real value or an imaginary literal to IR that allocates a complex object and calls its
 * two-argument constructor. Both entry points settle the concrete class first and then share
 * emitConstruction, which takes the two parts as IR operand text. Instructions go to the current
 * generation context in call order, so a converted operand is defined before the constructor call
 * that uses it.
 */
#include "compiler/codegen/expressions/ComplexNumbers.h"

#include "compiler/codegen/expressions/NumericLiteralText.h"
#include "compiler/codegen/expressions/NumericTypeNames.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/SymbolNames.h"
#include "compiler/context/Context.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/context/TypeSpelling.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/base/CompilerException.h"

namespace zolv::compiler {

namespace complex_numbers_detail {

constexpr const char *complexOfDouble = "zolv.math.Complex<Double>";

// The class loaded and made concrete.
std::string concreteComplexType(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &type) {
  // Without a context nothing can be loaded or instantiated, so the name passes through unchanged;
  // an empty instantiation result falls back to it as well.
  if (!context) return type;
  (void)ClassLoader::ensureClassLoaded(type, context, token);
  std::string concrete = ClassLoader::instantiateTypeName(type, context, token);
  return concrete.empty() ? type : concrete;
}

// A new object of the concrete class, constructed with (real, imag).
ILValue emitConstruction(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &written,
                         const std::string &concrete, const std::string &component, const std::string &real,
                         const std::string &imaginary) {
  ILGenContext &generation = currentILGenContext();
  ConstructorOverload overload;
  // Both parameters are looked up with the same component type, for example (Double, Double).
  // Without a context the lookup is skipped rather than failing.
  if (context && !context->resolveConstructorDefault(concrete, {component, component}, overload)) {
    throw CompilerException(token, "Unable to resolve " + written + " constructor", CompilerException::TypeErrorKind);
  }
  const std::string object = generation.newTemporary();
  emitAllocObject(generation, object, generation.stringConstant(concrete));
  std::string symbol = "__zolv_ctor_" + classSymbolPrefix(context, concrete) + simpleTypeName(concrete);
  // Only an overload index of 2 or more adds a suffix; lower ones use the plain symbol.
  if (overload.overloadIndex > 1) symbol += duplicateSuffix(overload.overloadIndex);
  generation.emit("call void @" + symbol + "(i8* " + object + ", double " + real + ", double " + imaginary + ")");
  // The constructor returns void, so the value of the expression is the allocated pointer.
  return makeILValue("i8*", object);
}

} // namespace complex_numbers_detail

namespace cnd = complex_numbers_detail;

ILValue emitComplexConversion(const std::shared_ptr<Context> &context, const TokenPtr &token, const ILValue &value,
                              const std::string &languageType) {
  ILGenContext &generation = currentILGenContext();
  const std::string concrete = cnd::concreteComplexType(context, token, cnd::complexOfDouble);
  // The real part as a double.
  ILValue real = value;
  if (value.type == "i64") {
    const std::string converted = generation.newTemporary();
    // i64 does not record signedness, so the language type decides: all bits set gives -1.0 when
    // signed, but about 1.8e19 when unsigned.
    const bool isUnsigned = isUnsignedIntegerTypeName(simpleTypeName(languageType));
    generation.emit(converted + (isUnsigned ? " = uitofp i64 " : " = sitofp i64 ") + value.value + " to double");
    real = makeILValue("double", converted);
  } else if (value.type == "i1") {
    const std::string converted = generation.newTemporary();
    // The unsigned conversion turns true into 1.0; a signed one would read the single bit as -1.0.
    generation.emit(converted + " = uitofp i1 " + value.value + " to double");
    real = makeILValue("double", converted);
  } else if (value.type != "double") {
    throw CompilerException(token, "Cannot convert " + value.type + " to Complex<Double>", CompilerException::TypeErrorKind);
  }
  return cnd::emitConstruction(context, token, cnd::complexOfDouble, concrete, "Double", real.value,
                               doubleToIRConstantText(0.0));
}

ILValue emitComplexConstruction(const std::shared_ptr<Context> &context, const TokenPtr &token, double imaginary) {
  // Stays in force when there is no token or it is not a numeric literal.
  std::string written = cnd::complexOfDouble;
  if (token && token->type == TokenTypes::FLOAT_VALUE) written = floatingLiteralTypeName(token->text);
  if (token && token->type == TokenTypes::INT_VALUE) written = numericLiteralTypeName(token->text);
  const std::string concrete = cnd::concreteComplexType(context, token, written);
  std::string component = firstGenericArgumentText(concrete);
  // The argument of the concrete name wins, then that of the written name, then Double.
  if (component.empty()) component = firstGenericArgumentText(written);
  component = simpleTypeName(component.empty() ? std::string("Double") : component);
  // From here on the component is either Float or Double, which keeps the constructor lookup to
  // those two.
  if (component != "Float") component = "Double";
  // A Float component travels as a double holding the rounded value.
  const double value = component == "Float" ? static_cast<double>(static_cast<float>(imaginary)) : imaginary;
  // With a Float component, 0.1 is passed as roughly 0.10000000149.
  return cnd::emitConstruction(context, token, written, concrete, component, doubleToIRConstantText(0.0),
                               doubleToIRConstantText(value));
}

} // namespace zolv::compiler
