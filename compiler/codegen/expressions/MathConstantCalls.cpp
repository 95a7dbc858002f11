#include "compiler/codegen/expressions/MathConstantCalls.h"

#include "compiler/codegen/expressions/CollectionTypeNames.h"
#include "compiler/codegen/expressions/ConstantEvaluation.h"
#include "compiler/codegen/expressions/ConstantFolding.h"
#include "compiler/codegen/expressions/NumericLiteralText.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"
#include "compiler/codegen/nodes/TreeWalkers.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/codegen/expressions/CallEmission.h"
#include "compiler/codegen/expressions/NumericConversions.h"
#include "compiler/codegen/expressions/NumericTypeNames.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/context/Context.h"
#include "compiler/context/TypeNameGrammar.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

namespace zolv::compiler {

namespace math_constant_calls_detail {

// The function name of a call of the maths class; empty for any other callee.
std::string mathFunctionName(const CallableExpressionNode &call) {
  if (!call.token) return {};
  const std::string &callee = call.token->text;
  if (!callee.starts_with("Math.") && !callee.starts_with("zolv.math.Math.")) return {};
  return callee.substr(callee.rfind('.') + 1);
}

ConstantMathCall valueOf(std::string type, std::string text) {
  ConstantMathCall result;
  result.outcome = ConstantMathCall::Outcome::Value;
  result.value = makeILValue(std::move(type), std::move(text));
  return result;
}

// A folded NaN keeps its bits (the C library's NaN of a negative base's
// fractional power carries the sign bit, which print shows), so the folded
// call prints as the same call on variables does.
ConstantMathCall doubleValue(double value) {
  if (!std::isnan(value)) return valueOf("double", doubleToIRConstantText(value));
  char text[19];
  std::snprintf(text, sizeof text, "0x%016llX", static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(value)));
  return valueOf("double", text);
}

ConstantMathCall domainError(std::string message) {
  ConstantMathCall result;
  result.outcome = ConstantMathCall::Outcome::DomainError;
  result.errorType = "ValueException";
  result.message = std::move(message);
  return result;
}

// gcd of integer constants that all have one of the four integer types.
ConstantMathCall gcdOfConstants(const CallableExpressionNode &call) {
  if (call.children.empty()) return {};
  std::vector<std::int64_t> values;
  std::string common;
  for (const auto &child : call.children) {
    const auto expression = std::dynamic_pointer_cast<ExpressionNode>(child);
    std::int64_t value = 0;
    if (!expression || !tryGetIntegerConstant(expression.get(), value)) return {};
    const auto *literal = dynamic_cast<const ValueExpressionNode *>(expression.get());
    const std::string type = literal != nullptr && literal->isLiteral && literal->token->type == TokenTypes::INT_VALUE
                                 ? numericLiteralTypeName(literal->token->text)
                                 : inferExpressionType(expression);
    if (type != "Int" && type != "Long" && type != "UInt" && type != "ULong") return {};
    if (!common.empty() && type != common) return {};
    common = type;
    values.push_back(value);
  }
  return valueOf("i64", std::to_string(gcdAtWidth(values, common)));
}

// n! wrapping at 64 bits: once the product is 0 (from 66 on) it stays 0.
std::int64_t wrappingFactorial(std::uint64_t n) {
  std::uint64_t product = 1;
  for (std::uint64_t i = 2; i <= n && product != 0; ++i) product *= i;
  return static_cast<std::int64_t>(product);
}

using UnaryFunction = double (*)(double);

// The inverse hyperbolic functions as lib/zolv/math/Math.zv computes them at
// run time (from log, log1p and sqrt, step by step), so a folded call gives
// the bits the same call on a variable gives; the C library's own asinh,
// acosh and atanh can differ from those formulas in the last place.
double libraryAsinh(double x) {
  // Math.abs: a NaN keeps its sign.
  const double a = x < 0.0 ? -x : (x == 0.0 ? 0.0 : x);
  if (a < 3.725290298461914e-09) return x;
  double r = 0.0;
  if (a > 268435456.0) {
    r = std::log(a) + 0.6931471805599453;
  } else {
    const double square = a * a;
    const double root = std::sqrt(1.0 + square);
    const double quotient = square / (1.0 + root);
    r = std::log1p(a + quotient);
  }
  return x < 0.0 ? -r : r;
}

double libraryAcosh(double x) {
  if (x > 268435456.0) return std::log(x) + 0.6931471805599453;
  if (x < 2.0) {
    const double t = x - 1.0;
    const double twice = 2.0 * t;
    const double square = t * t;
    return std::log1p(t + std::sqrt(twice + square));
  }
  const double square = x * x;
  return std::log(x + std::sqrt(square - 1.0));
}

double libraryAtanh(double x) {
  const double twice = 2.0 * x;
  const double quotient = twice / (1.0 - x);
  return 0.5 * std::log1p(quotient);
}

struct UnaryMathFunction {
  std::string_view name;
  UnaryFunction function;
};

// In the order the fold tests them.
constexpr UnaryMathFunction unaryFunctions[] = {
    {"sqrt", [](double x) { return std::sqrt(x); }},   {"sin", [](double x) { return std::sin(x); }},
    {"cos", [](double x) { return std::cos(x); }},     {"tan", [](double x) { return std::tan(x); }},
    {"asin", [](double x) { return std::asin(x); }},   {"acos", [](double x) { return std::acos(x); }},
    {"atan", [](double x) { return std::atan(x); }},   {"sinh", [](double x) { return std::sinh(x); }},
    {"cosh", [](double x) { return std::cosh(x); }},   {"tanh", [](double x) { return std::tanh(x); }},
    {"asinh", libraryAsinh},                           {"acosh", libraryAcosh},
    {"atanh", libraryAtanh},                           {"exp", [](double x) { return std::exp(x); }},
    {"log", [](double x) { return std::log(x); }},
};

} // namespace math_constant_calls_detail

namespace mcd = math_constant_calls_detail;

std::string mathDomainMessage(const std::string &function, double x) {
  if (function == "sqrt" && x < 0) return "sqrt expects a value >= 0";
  if ((function == "asin" || function == "acos") && (x < -1 || x > 1)) return function + " expects a value in [-1, 1]";
  if (function == "acosh" && x < 1) return "acosh expects a value >= 1";
  if (function == "atanh" && !(x > -1 && x < 1)) return "atanh expects a value in (-1, 1)";
  if (function == "log" && x <= 0) return "log expects a value > 0";
  return {};
}

ConstantMathCall evaluateConstantMathCall(const CallableExpressionNode &call) {
  const std::string name = mcd::mathFunctionName(call);
  if (name.empty()) return {};
  // gcd of integer constants of one type.
  if (name == "gcd") return mcd::gcdOfConstants(call);
  // fact of an integer constant.
  if (name == "fact") {
    std::int64_t n = 0;
    if (call.children.size() != 1 || !tryGetIntegerConstant(argumentExpressionAt(call, 0).get(), n)) return {};
    if (n < 0) return mcd::domainError("fact expects a value >= 0");
    return mcd::valueOf("i64", std::to_string(mcd::wrappingFactorial(static_cast<std::uint64_t>(n))));
  }
  // pow of two floating constants.
  if (name == "pow") {
    double a = 0.0;
    double b = 0.0;
    if (call.children.size() != 2 || !tryGetFloatingConstant(argumentExpressionAt(call, 0).get(), a) ||
        !tryGetFloatingConstant(argumentExpressionAt(call, 1).get(), b)) {
      return {};
    }
    return mcd::doubleValue(std::pow(a, b));
  }
  // The one-argument functions; the domain decides between value and error.
  double x = 0.0;
  if (call.children.size() != 1) return {};
  for (const mcd::UnaryMathFunction &function : mcd::unaryFunctions) {
    if (function.name != name) continue;
    if (!tryGetFloatingConstant(argumentExpressionAt(call, 0).get(), x)) return {};
    std::string message = mathDomainMessage(name, x);
    if (!message.empty()) return mcd::domainError(std::move(message));
    return mcd::doubleValue(function.function(x));
  }
  return {};
}

bool predictMathDomainError(const std::shared_ptr<ExpressionNode> &expression, std::string &errorType) {
  const auto *call = dynamic_cast<const CallableExpressionNode *>(expression.get());
  if (call == nullptr || !call->token) return false;
  const ConstantMathCall result = evaluateConstantMathCall(*call);
  if (result.outcome != ConstantMathCall::Outcome::DomainError) return false;
  errorType = result.errorType;
  return true;
}

// ---- Maths calls on values known only at run time --------------------------------------------------

namespace math_constant_calls_detail {

struct InlineMathFunction {
  std::string_view name;
  const char *native;
  // The LLVM intrinsic that gives the native's exact result (correctly
  // rounded square root, rounding to an integral value), or null.
  const char *intrinsic = nullptr;
};

// The one-argument members of Math that are their native behind a domain
// check (or none).
constexpr InlineMathFunction inlineFunctions[] = {
    {"sqrt", "zolv_math_Math__sqrtNative", "llvm.sqrt.f64"}, {"cbrt", "zolv_math_Math__cbrtNative"},
    {"sin", "zolv_math_Math__sinNative"},     {"cos", "zolv_math_Math__cosNative"},
    {"tan", "zolv_math_Math__tanNative"},     {"asin", "zolv_math_Math__asinNative"},
    {"acos", "zolv_math_Math__acosNative"},   {"atan", "zolv_math_Math__atanNative"},
    {"sinh", "zolv_math_Math__sinhNative"},   {"cosh", "zolv_math_Math__coshNative"},
    {"tanh", "zolv_math_Math__tanhNative"},   {"exp", "zolv_math_Math__expNative"},
    {"exp2", "zolv_math_Math__exp2Native"},   {"expm1", "zolv_math_Math__expm1Native"},
    {"log", "zolv_math_Math__logNative"},     {"log10", "zolv_math_Math__log10Native"},
    {"log2", "zolv_math_Math__log2Native"},   {"log1p", "zolv_math_Math__log1pNative"},
    {"floor", "zolv_math_Math__floorNative", "llvm.floor.f64"},
    {"ceil", "zolv_math_Math__ceilNative", "llvm.ceil.f64"},
    {"trunc", "zolv_math_Math__truncNative", "llvm.trunc.f64"},
    {"round", "zolv_math_Math__roundNative", "llvm.round.f64"},
};

// The test that x lies outside the function's domain (false for NaN), as
// an i1 temporary; empty for a function without a domain.
std::string emitOutsideDomainTest(ILGenContext &generation, std::string_view name, const std::string &x) {
  const auto compare = [&](const char *predicate, double bound) {
    const std::string test = generation.newTemporary();
    generation.emit(test + " = fcmp " + predicate + " double " + x + ", " + doubleToIRConstantText(bound));
    return test;
  };
  if (name == "sqrt") return compare("olt", 0.0);
  if (name == "log") return compare("ole", 0.0);
  if (name == "asin" || name == "acos") {
    const std::string below = compare("olt", -1.0);
    const std::string above = compare("ogt", 1.0);
    const std::string outside = generation.newTemporary();
    generation.emit(outside + " = or i1 " + below + ", " + above);
    return outside;
  }
  return {};
}

} // namespace math_constant_calls_detail

std::optional<ILValue> emitInlineMathCall(const CallableExpressionNode &call) {
  const std::string name = mcd::mathFunctionName(call);
  if (name.empty() || call.children.size() != 1) return std::nullopt;
  const mcd::InlineMathFunction *function = nullptr;
  for (const mcd::InlineMathFunction &candidate : mcd::inlineFunctions) {
    if (candidate.name == name) function = &candidate;
  }
  if (function == nullptr) return std::nullopt;
  // Math must be the library's class, not one of the program's.
  const std::shared_ptr<Context> &context = call.context;
  if (context && call.token->text.starts_with("Math.") && context->isKnownType("Math")) {
    const std::string package = context->packageOfType("Math");
    if (!package.empty() && package != "zolv.math") return std::nullopt;
  }
  const auto argument = std::dynamic_pointer_cast<ExpressionNode>(call.children[0]);
  if (!argument) return std::nullopt;
  const std::string type = inferExpressionType(argument);
  if (!isNumericSimpleTypeName(type)) return std::nullopt;
  ILGenContext &generation = currentILGenContext();
  const ILValue value = argument->generateILValue();
  if (value.type == "i8*" || value.type == "void") return std::nullopt;
  const ILValue x = emitConversionToDouble(value, type);
  // The domain check: ValueException with the message Math.zv raises.
  const std::string outside = mcd::emitOutsideDomainTest(generation, name, x.value);
  if (!outside.empty()) {
    const std::string raiseLabel = generation.newLabel("math_domain");
    const std::string okLabel = generation.newLabel("math_ok");
    generation.emit("br i1 " + outside + ", label %" + raiseLabel + ", label %" + okLabel);
    generation.emitLabel(raiseLabel);
    emitUpdateCurrentCallSite(generation, call.token);
    const ILValue errorType = generation.stringConstant("ValueException");
    const ILValue message = generation.stringConstant(mathDomainMessage(name, name == "log" ? 0.0 : -2.0));
    generation.emit("call void @Zolv_raise(i8* " + errorType.value + ", i8* " + message.value + ")");
    generation.emitBranchToErrorHandler();
    generation.emitLabel(okLabel);
  }
  const std::string result = generation.newTemporary();
  generation.emit(result + " = call double @" + (function->intrinsic != nullptr ? function->intrinsic : function->native) +
                  "(double " + x.value + ")");
  return makeILValue("double", result);
}

} // namespace zolv::compiler
