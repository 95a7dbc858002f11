/*
 * Turns a function's name into a wrapper object by emitting IR into the current ILGenContext. The
 * overload is checked before anything is emitted; then an information object is allocated and
 * filled field by field, the wrapper class for the result type is loaded, and a new wrapper is
 * passed to its constructor together with that object. The wrapper's pointer is the result. The
 * field names are lambda_spec constants that LambdaSpecBuilder also writes for its function calls.
 */
#include "compiler/codegen/expressions/FunctionReferences.h"

#include "compiler/base/CompilerException.h"
#include "compiler/base/LambdaSpecNames.h"
#include "compiler/codegen/expressions/TypeNameQualification.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/context/Context.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/context/TypeSpelling.h"

namespace zolv::compiler {

ILValue emitFunctionReferenceValue(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                   const std::string &name) {
  namespace ls = zolv::lambda_spec;
  // The one overload of a function of that name.
  const auto unknown = [&] { return CompilerException(token, "Unknown identifier '" + name + "'", 2); };
  if (!context || name.empty() || !context->isFunction(name)) throw unknown();
  const std::vector<FunctionOverload> overloads = context->functionOverloads(name);
  if (overloads.empty()) throw unknown();
  // A bare name carries no argument types to choose by, so a second overload is an error rather
  // than a reason to take the first.
  if (overloads.size() > 1) {
    throw CompilerException(token, "Ambiguous function reference '" + name + "'", CompilerException::TypeErrorKind);
  }
  const FunctionOverload &overload = overloads.front();
  // Only plain parameters.
  if (overload.positionalVariadic || overload.namedVariadic) {
    throw CompilerException(token, "Variadic function references are not supported for '" + name + "'",
                            CompilerException::TypeErrorKind);
  }
  // A parameter without a default has an empty text here, so one non-empty entry is enough to
  // refuse the function.
  for (const auto &defaultValue : overload.defaultValues) {
    if (!defaultValue.empty()) {
      throw CompilerException(token, "Function references with default arguments are not supported for '" + name + "'",
                              CompilerException::TypeErrorKind);
    }
  }
  // The symbol.
  std::string symbol = overload.emittedSymbol.empty() ? name : overload.emittedSymbol;
  // With no emittedSymbol, area of index 2 becomes area__dup2, while index 0 or 1 adds nothing.
  // LambdaSpecBuilder::buildFunctionCall composes the symbol the same way, so the two must change
  // together.
  if (overload.overloadIndex > 1) symbol += "__dup" + std::to_string(overload.overloadIndex);
  ILGenContext &generation = currentILGenContext();
  const std::string returnType = overload.returnType.empty() ? "Void" : overload.returnType;
  // The information object, its fields in order.
  const std::string info = generation.newTemporary();
  emitAllocObject(generation, info, generation.stringConstant("Object"));
  const auto setPointer = [&](const std::string &object, const std::string &field, const std::string &value) {
    const ILValue key = generation.stringConstant(field);
    generation.emit("call void @Zolv_setField_ptr(i8* " + object + ", i8* " + key.value + ", i8* " + value + ")");
  };
  setPointer(info, ls::kCallbackKind, generation.stringConstant(ls::kFunctionCall).value);
  const ILValue symbolText = generation.stringConstant(symbol);
  setPointer(info, ls::kFunctionName, symbolText.value);
  const std::string address = generation.newTemporary();
  // The lookup is emitted code: the address is found when the program reaches this point, by the
  // same suffixed symbol that was stored as the function's name.
  generation.emit(address + " = call i8* @Zolv_lookupJitSymbol(i8* " + symbolText.value + ")");
  setPointer(info, ls::kFunctionSymbol, address);
  setPointer(info, ls::kReturnType, generation.stringConstant(returnType).value);
  const ILValue countKey = generation.stringConstant(ls::kParamCount);
  const std::size_t count = overload.parameterTypes.size();
  generation.emit("call void @Zolv_setField_i64(i8* " + info + ", i8* " + countKey.value + ", i64 " +
                  std::to_string(count) + ")");
  for (std::size_t i = 0; i < count; ++i) {
    const std::string &type = overload.parameterTypes[i];
    // Numbered from 0, so two parameters fill the prefix followed by 0 and by 1; one without a
    // type is recorded as Object.
    setPointer(info, ls::kParamTypePrefix + std::to_string(i), generation.stringConstant(type.empty() ? "Object" : type).value);
  }
  // The wrapper.
  const std::string wrapped = overload.returnType.empty() || overload.returnType == "Void" ? "Object" : overload.returnType;
  // A function without a result is wrapped as EvalFunctionWrapper<Object>, although the
  // information object and the constructor's result text both say Void.
  const std::string wrapperClass =
      loadedQualifiedTypeName(context, token, "zolv.reflection.EvalFunctionWrapper<" + wrapped + ">");
  if (wrapperClass.empty()) {
    throw CompilerException(token, "Failed to resolve eval function wrapper type for '" + name + "'",
                            CompilerException::TypeErrorKind);
  }
  const std::string wrapper = generation.newTemporary();
  emitAllocObject(generation, wrapper, generation.stringConstant(wrapperClass));
  // Its constructor: (wrapper, plain name, count, result type, information).
  const std::string constructor = "__zolv_ctor_" + classSymbolPrefix(context, wrapperClass) + simpleTypeName(wrapperClass);
  const ILValue resultText = generation.stringConstant(returnType);
  const ILValue plainName = generation.stringConstant(name);
  // The constructor gets the name as written, without the __dup suffix; only the information
  // object carries the symbol. The count goes as a raw i64, the other arguments as pointers.
  generation.emit("call void @" + constructor + "(i8* " + wrapper + ", i8* " + plainName.value + ", i64 " +
                  std::to_string(count) + ", i8* " + resultText.value + ", i8* " + info + ")");
  return makeILValue("i8*", wrapper);
}

} // namespace zolv::compiler
