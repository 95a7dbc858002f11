/*
 * Turns a static one-argument sum call into a direct runtime call or an inline loop, chosen at
 * compile time from the argument's form and inferred type. emitSumFastPath drives it: it checks
 * the call's shape, then tries a local buffer, an NDArray and a numeric collection in that order.
 * Both element type tests split the type name through baseAndArguments and then compare the
 * resolved base. IR goes to the current ILGenContext, and sums of buffers and collections pass
 * through sumOfElementType before they are returned. An empty optional hands the call back to the
 * caller.
 */
#include "compiler/codegen/expressions/SumFastPaths.h"

#include "compiler/codegen/expressions/CallArguments.h"
#include "compiler/codegen/expressions/CallEmission.h"
#include "compiler/codegen/expressions/ConstantEvaluation.h"
#include "compiler/codegen/expressions/NumericConversions.h"
#include "compiler/codegen/expressions/NumericTypeNames.h"
#include "compiler/codegen/expressions/PrimitiveLists.h"
#include "compiler/codegen/expressions/TypeNamePredicates.h"
#include "compiler/codegen/expressions/TypeNameQualification.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"
#include "compiler/context/CollectionClasses.h"
#include "compiler/context/Context.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/base/CompilerException.h"

namespace zolv::compiler {

namespace sum_fast_path_detail {

// The base and the generic arguments of a type name: the instance registry,
// else the written form Base<...>, else the class's generic signature.
bool baseAndArguments(const std::string &typeName, const std::shared_ptr<Context> &context, const TokenPtr &token,
                      std::string &base, std::vector<std::string> &arguments, bool arraySuffix) {
  std::string display;
  arguments.clear();
  if (ClassLoader::genericInstanceDisplayName(typeName, display) &&
      ClassLoader::genericInstanceArguments(typeName, arguments)) {
    base = display.substr(0, display.find('<'));
    return true;
  }
  // The length test demands at least one character before the brackets, so a bare "[]" is not an
  // array of nothing. "Int[]" gives the base zolv.collections.Array and the one argument "Int".
  if (arraySuffix && typeName.size() >= 3 && typeName.ends_with("[]")) {
    base = "zolv.collections.Array";
    arguments = {typeName.substr(0, typeName.size() - 2)};
    return true;
  }
  const std::size_t open = typeName.find('<');
  const std::size_t close = typeName.rfind('>');
  if (open != std::string::npos && close != std::string::npos && open < close) {
    base = typeName.substr(0, open);
    arguments.clear();
    int depth = 0;
    std::size_t start = open + 1;
    // The loop runs up to and including the last '>', which ends the final piece. That position is
    // tested before the depth is changed, so the closing bracket of the whole name is not counted.
    // For "Map<String, List<Int>>" the comma at depth 0 yields "String", the inner brackets raise
    // and lower the depth, and the end yields "List<Int>".
    for (std::size_t i = open + 1; i <= close; ++i) {
      const char c = typeName[i];
      if (i == close || (c == ',' && depth == 0)) {
        std::string piece(trimWhitespaceView(std::string_view(typeName).substr(start, i - start)));
        arguments.push_back(std::move(piece));
        start = i + 1;
      } else if (c == '<') {
        ++depth;
      } else if (c == '>') {
        --depth;
      }
    }
    return true;
  }
  std::vector<std::string> names;
  // The name itself serves as the base here, because the arguments come from the class's signature
  // and not from the text. A signature with more than one argument is refused.
  if (ClassLoader::genericSignatureOf(typeName, context, token, names, arguments) && arguments.size() == 1) {
    base = typeName;
    return true;
  }
  return false;
}

// The argument must already be an i8* value, since the call text fixes that parameter type;
// emitSumFastPath checks it beforehand. The result type serves both as the IR return type and as
// the type of the returned value.
ILValue emitNativeSum(const char *symbol, const std::string &resultType, const ILValue &argument) {
  ILGenContext &generation = currentILGenContext();
  const std::string sum = generation.newTemporary();
  generation.emit(sum + " = call " + resultType + " @" + symbol + "(i8* " + argument.value + ")");
  return makeILValue(resultType, sum);
}

// The sum as a value of the element type, which is the call's type: an
// integer sum wraps to the type's width as its `+` does, a Float sum is
// rounded to single precision. A character sum is left to its own checks.
ILValue sumOfElementType(const ILValue &sum, const std::string &element) {
  // The qualification is cut off so that "zolv.Float" and "Float" take the same branch. An i64 sum
  // of 300 over an eight-bit element would become 44, while a Double sum goes back unchanged.
  const std::string simple = simpleTypeName(element);
  if (sum.type == "double" && simple == "Float") return emitFloatDoubleConversion(sum);
  if (sum.type == "i64" && simple != "Char" && simple != "CodeUnit")
    return emitIntegerWidthConversion(currentILGenContext(), sum, simple);
  return sum;
}

} // namespace sum_fast_path_detail

namespace sfd = sum_fast_path_detail;

bool ndarrayElementType(const std::string &typeName, const std::shared_ptr<Context> &context, const TokenPtr &token,
                        std::string &element) {
  if (!context || typeName.empty()) return false;
  std::string base;
  std::vector<std::string> arguments;
  // The array suffix is switched off here, so a name such as "Double[]" is not split into Array
  // and Double. One argument is required because the element type is read from arguments[0].
  if (!sfd::baseAndArguments(typeName, context, token, base, arguments, false) || arguments.size() != 1) return false;
  if (ClassLoader::resolveTypeName(base, context, token) != "zolv.math.NDArray") return false;
  std::string numeric;
  if (!concreteNumericPrimitiveName(arguments[0], numeric)) return false;
  // Both spellings are tested because concreteNumericPrimitiveName may hand back the name with its
  // package prefix. The output is assigned after this last test, so a refused type leaves the
  // caller's string as it was.
  if (numeric != "Double" && numeric != "zolv.Double" && numeric != "Float" && numeric != "zolv.Float") return false;
  element = numeric;
  return true;
}

bool arrayElementType(const std::string &typeName, const std::shared_ptr<Context> &context, const TokenPtr &token,
                      std::string &element) {
  if (!context || typeName.empty()) return false;
  std::string base;
  std::vector<std::string> arguments;
  if (!sfd::baseAndArguments(typeName, context, token, base, arguments, true) || arguments.size() != 1) return false;
  const std::string resolved = ClassLoader::resolveTypeName(base, context, token);
  // A base that does not resolve skips the lookup and is refused like a class outside the table.
  // The row's kind decides, so different classes of one collection kind are accepted alike; maps
  // are refused.
  const BuiltinCollectionClass *row = resolved.empty() ? nullptr : findBuiltinCollectionClass(resolved);
  if (row == nullptr || (row->kind != CollectionKind::Array && row->kind != CollectionKind::List &&
                         row->kind != CollectionKind::Set)) {
    return false;
  }
  // The output is written only when the argument is a numeric primitive, so a list of strings
  // returns false and leaves it alone.
  return concreteNumericPrimitiveName(arguments[0], element);
}

ILValue emitSumResultValue(const ILValue &boxedSum, const std::string &resultType, const TokenPtr &token) {
  if (resultType.empty()) throw CompilerException(token, "Unsupported sum result type", CompilerException::TypeErrorKind);
  ILGenContext &generation = currentILGenContext();
  const ILValue field = generation.stringConstant("_value");
  // The kind is used twice, as the IR return type and as the suffix of the runtime getter. For
  // "Int" it is i64, which gives a call of Zolv_getField_i64; for "Float" it is double, so a Float
  // sum is still in double precision here and the caller rounds it.
  const bool floating = resultType == "Float" || resultType == "zolv.Float" || resultType == "Double" ||
                        resultType == "zolv.Double";
  const std::string kind = floating ? "double" : "i64";
  const std::string value = generation.newTemporary();
  generation.emit(value + " = call " + kind + " @Zolv_getField_" + kind + "(i8* " + boxedSum.value + ", i8* " +
                  field.value + ")");
  return makeILValue(kind, value);
}

std::optional<ILValue> emitSumFastPath(const CallableExpressionNode &call, bool isStatic, const std::string &methodName,
                                       const std::string &receiverType) {
  const std::shared_ptr<Context> &context = call.context;
  const TokenPtr &token = call.token;
  // Application.sum with one argument.
  if (!isStatic || methodName != "sum") return std::nullopt;
  // The two literal spellings are compared first, so the class loader is asked only about other
  // receivers, and only when there is a context.
  if (!isApplicationClassName(receiverType) &&
      !(context && ClassLoader::resolveTypeName(receiverType, context, token) == "zolv.Application")) {
    return std::nullopt;
  }
  if (call.children.size() != 1) return std::nullopt;
  // The argument, a named one by its value.
  const std::vector<CallArgument> arguments = normalizeNamedArguments(call.children);
  if (arguments.size() != 1 || !arguments[0].value) return std::nullopt;
  const std::shared_ptr<ExpressionNode> &argument = arguments[0].value;
  // A local primitive buffer: the inline loop.
  std::string name;
  PrimitiveBufferInfo buffer;
  // This test comes before type inference because a buffer is found by its variable name. It
  // applies to a plain identifier only; any other expression goes on to the type tests.
  if (plainIdentifierName(argument.get(), name) && lookupReadableBuffer(name, buffer)) {
    return sfd::sumOfElementType(emitPrimitiveListSum(buffer, token), buffer.elementTypeName);
  }
  // NDArrays.
  const std::string type = inferExpressionType(argument);
  // Both element tests share this string. A failed NDArray test leaves it empty, so nothing stale
  // reaches the collection test.
  std::string element;
  if (ndarrayElementType(type, context, token, element)) {
    const ILValue value = argument->generateILValue();
    // The natives take an i8* pointer, so a value of another IR type cannot be passed to them.
    if (value.type != "i8*") return std::nullopt;
    // The element type picks the symbol only; both natives are called with a double result.
    const bool isFloat = element == "Float" || element == "zolv.Float";
    return sfd::emitNativeSum(isFloat ? "zolv_Application_sumNDArrayFloatNative" : "zolv_Application_sumNDArrayDoubleNative",
                              "double", value);
  }
  // Arrays, lists and sets of numbers.
  if (!arrayElementType(type, context, token, element)) return std::nullopt;
  const ILValue value = argument->generateILValue();
  if (value.type != "i8*") return std::nullopt;
  // A null element raises in the natives: the trace names this line.
  emitUpdateCurrentCallSite(currentILGenContext(), token);
  // The fast natives exist for the exact classes ArrayList and Array, each with an i64 and a
  // double form. Sets, and lists whose static type is not ArrayList, match none of the four
  // branches and reach the typed call at the end.
  const std::string simple = simpleTypeName(element);
  const bool integral = isIntegralOrCharTypeName(simple);
  const bool floating = simple == "Float" || simple == "Double";
  const bool isList = isArrayListTypeName(type, context, token);
  const bool isArray = isArrayTypeName(type, context, token);
  if (integral && isList)
    return sfd::sumOfElementType(sfd::emitNativeSum("zolv_collections_ArrayList_sumI64Fast", "i64", value), element);
  if (integral && isArray)
    return sfd::sumOfElementType(sfd::emitNativeSum("zolv_collections_Array_sumI64Fast", "i64", value), element);
  if (floating && isList)
    return sfd::sumOfElementType(sfd::emitNativeSum("zolv_collections_ArrayList_sumF64Fast", "double", value), element);
  if (floating && isArray)
    return sfd::sumOfElementType(sfd::emitNativeSum("zolv_collections_Array_sumF64Fast", "double", value), element);
  // The element type is known only as a name here, so it is passed to the runtime as a string
  // constant. The result comes back boxed as i8*, and two steps follow: emitSumResultValue reads
  // the raw i64 or double out of the box, then sumOfElementType narrows it to the element type.
  ILGenContext &generation = currentILGenContext();
  const ILValue elementName = generation.stringConstant(element);
  const std::string boxed = generation.newTemporary();
  generation.emit(boxed + " = call i8* @zolv_Application__sumNativeTyped(i8* " + value.value + ", i8* " +
                  elementName.value + ")");
  return sfd::sumOfElementType(emitSumResultValue(makeILValue("i8*", boxed), element, token), element);
}

} // namespace zolv::compiler
