// Named-variadic maps, packed Object[] arrays and Invocable calls.
#include "compiler/codegen/expressions/ArgumentPacking.h"
#include "compiler/codegen/ir/SourceSites.h"

#include "compiler/codegen/expressions/CallArguments.h"
#include "compiler/codegen/expressions/CallEmission.h"
#include "compiler/codegen/expressions/MethodCallSymbols.h"
#include "compiler/codegen/expressions/TypeNameQualification.h"
#include "compiler/codegen/expressions/ValueBoxing.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/codegen/nodes/IrTypes.h"
#include "compiler/codegen/nodes/NullReceiverChecks.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/context/CollectionClasses.h"
#include "compiler/context/Context.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/base/CompilerException.h"

namespace zolv::compiler {

namespace argument_packing_detail {

constexpr std::string_view kMapInterface = "zolv.collections.Map";
constexpr std::string_view kDefaultMapClass = "zolv.collections.HashMap";

[[noreturn]] void raisePackingError(const TokenPtr &token, std::string message) {
  throw CompilerException(token, std::move(message), CompilerException::TypeErrorKind);
}

// The class of the map a named-variadic parameter receives.
std::string namedVariadicMapClass(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                  const std::string &parameterType) {
  if (!context) return std::string(kDefaultMapClass);
  const std::string resolved = stripGenericArguments(ClassLoader::resolveTypeName(parameterType, context, token));
  if (resolved.empty() || resolved == kMapInterface) return std::string(kDefaultMapClass);
  if (builtinCollectionClassKind(resolved) != CollectionKind::Map) return std::string(kDefaultMapClass);
  return resolved;
}

// The invoke's boxed result in the IR type of the result type: unboxed for
// a number or Boolean, "i8*" as it is otherwise ("void" for Void).
ILValue unboxedInvokeResult(ILGenContext &generation, const std::string &raw, const std::string &resultType);

// The call of a function value that is not null, its arguments made
// (`values`, or `packed` when the one argument is the array itself).
ILValue emitInvocableCall(const std::shared_ptr<Context> &context, const TokenPtr &callToken, const ILValue &receiver,
                          const std::vector<std::string> &values, ILValue packed, bool passedWhole,
                          const std::string &receiverType, const std::string &methodName,
                          const std::string &siteResultType);

} // namespace argument_packing_detail

namespace apd = argument_packing_detail;

ILValue packNamedVariadicArguments(const std::shared_ptr<Context> &context, const TokenPtr &callToken,
                                   const std::vector<CallArgument> &arguments, const std::vector<std::size_t> &indexes,
                                   const std::string &parameterType, const std::string &displayName,
                                   const std::vector<std::optional<ILValue>> *evaluated) {
  ILGenContext &generation = currentILGenContext();
  // Key and value types, and the map class.
  const std::vector<std::string> keyValue = typeArgumentsWithObjectDefault(parameterType);
  const std::string &valueType = keyValue[1];
  const std::string fullType =
      apd::namedVariadicMapClass(context, callToken, parameterType) + "<" + keyValue[0] + ", " + valueType + ">";
  if (context) (void)ClassLoader::ensureClassLoaded(fullType, context, callToken);
  // The map.
  const std::string map = generation.newTemporary();
  emitAllocObject(generation, map, generation.stringConstant(fullType));
  // One entry per argument, in the given order.
  for (const std::size_t index : indexes) {
    if (index >= arguments.size() || arguments[index].name.empty() || !arguments[index].value) {
      apd::raisePackingError(callToken, "Invalid named variadic argument for " + displayName);
    }
    const CallArgument &argument = arguments[index];
    const std::string key = generation.newTemporary();
    const ILValue name = generation.stringConstant(argument.name);
    generation.emit(key + " = call i8* @Zolv_stringDuplicate(i8* " + name.value + ")");
    const std::string type = callArgumentTypeName(argument.value);
    if (context && valueType != "Object" && valueType != "zolv.Object" && !type.empty() && type != "Void" &&
        !context->isAssignable(valueType, type)) {
      const TokenPtr at = argument.nameToken ? argument.nameToken : (argument.value->token ? argument.value->token
                                                                                           : callToken);
      apd::raisePackingError(at, "named argument '" + argument.name + "' of " + displayName + " must be a " +
                                     valueType + " (not a " + type + ")");
    }
    const ILValue value = evaluated != nullptr && index < evaluated->size() && (*evaluated)[index]
                              ? *(*evaluated)[index]
                              : argument.value->generateILValue();
    const ILValue boxed = emitBoxPrimitive(generation, value, type);
    if (boxed.type != "i8*") apd::raisePackingError(callToken, "Unsupported named variadic value type " + type);
    generation.emit("call void @zolv_collections_Map_operator_index_eq(i8* " + map + ", i8* " + key + ", i8* " +
                    boxed.value + ")");
  }
  return makeILValue("i8*", map);
}

namespace argument_packing_detail {

// Each argument evaluated in order and converted to an object.
// (`first` is the position of the first of them among the call's
// arguments, for the conversion's messages.)
std::vector<std::string> emitObjectArguments(const TokenPtr &callToken,
                                             const std::vector<std::shared_ptr<AbstractNode>> &arguments,
                                             const std::string &displayName, std::size_t first = 0) {
  ILGenContext &generation = currentILGenContext();
  std::vector<std::string> values;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const auto expression = std::dynamic_pointer_cast<ExpressionNode>(arguments[i]);
    const CallArgument argument = expression ? callArgumentFromExpression(expression) : CallArgument{};
    if (!argument.name.empty()) {
      raisePackingError(callToken, "Named arguments are not supported for Invocable operator dispatch");
    }
    if (!argument.value) raisePackingError(callToken, "Invalid packed call argument");
    const ILValue value = argument.value->generateILValue();
    const std::string type = callArgumentTypeName(argument.value);
    values.push_back(
        coerceArgument(generation, value, "i8*", callToken, "Object", displayName, first + i, type).value);
  }
  return values;
}

// A new Object[] holding the values.
std::string emitObjectArrayOf(const std::shared_ptr<Context> &context, const TokenPtr &callToken,
                              const std::vector<std::string> &values) {
  ILGenContext &generation = currentILGenContext();
  const std::string className = loadedQualifiedTypeName(context, callToken, "Object[]");
  const std::string array = generation.newTemporary();
  emitAllocObject(generation, array, generation.stringConstant(className));
  generation.emit("call void @zolv_collections_Array_ctor(i8* " + array + ", i64 " + std::to_string(values.size()) +
                  ")");
  for (std::size_t i = 0; i < values.size(); ++i) {
    generation.emit("call void @zolv_collections_Array_operator_index_eq(i8* " + array + ", i64 " + std::to_string(i) +
                    ", i8* " + values[i] + ")");
  }
  return array;
}

} // namespace argument_packing_detail

ILValue emitPackedObjectArray(const std::shared_ptr<Context> &context, const TokenPtr &callToken,
                              const std::vector<std::shared_ptr<AbstractNode>> &arguments,
                              const std::string &displayName) {
  ILGenContext &generation = currentILGenContext();
  // The array and its length.
  const std::string className = loadedQualifiedTypeName(context, callToken, "Object[]");
  const std::string array = generation.newTemporary();
  emitAllocObject(generation, array, generation.stringConstant(className));
  generation.emit("call void @zolv_collections_Array_ctor(i8* " + array + ", i64 " + std::to_string(arguments.size()) +
                  ")");
  // Each argument as an object, stored as it is made.
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::vector<std::string> value = apd::emitObjectArguments(callToken, {arguments[i]}, displayName, i);
    generation.emit("call void @zolv_collections_Array_operator_index_eq(i8* " + array + ", i64 " + std::to_string(i) +
                    ", i8* " + value.front() + ")");
  }
  return makeILValue("i8*", array);
}

bool isInvocableType(std::string_view typeName) {
  return typeName == "zolv.reflection.Invocable" || typeName == "zolv.reflection.EvalFunctionWrapper";
}

ILValue emitInvocableInvoke(const std::shared_ptr<Context> &context, const TokenPtr &callToken,
                            const ILValue &receiver, const std::vector<std::shared_ptr<AbstractNode>> &arguments,
                            const std::string &receiverType, const std::string &methodName,
                            const std::string &siteResultType, bool singleParameter) {
  ILGenContext &generation = currentILGenContext();
  if (receiver.type != "i8*") apd::raisePackingError(callToken, "Invalid invocable receiver");
  // The argument array: one argument that is an array already, else packed.
  // A function value whose type takes exactly one parameter takes the one
  // argument as that parameter, an array among them (count(nums) of an
  // (Int[]) -> Int): spread as the argument list, its elements would be
  // taken for the arguments.
  ILValue packed = makeILValue("i8*", "null");
  std::vector<std::string> values;
  bool passedWhole = false;
  FunctionTypeParts signature;
  const bool oneParameter =
      singleParameter || (parseFunctionType(receiverType, signature) && signature.parameterTypes.size() == 1);
  if (arguments.size() == 1 && !oneParameter) {
    if (const auto single = std::dynamic_pointer_cast<ExpressionNode>(arguments.front())) {
      const std::string type = callArgumentTypeName(single);
      const bool isArray = type.ends_with("[]") || (context && ClassLoader::resolveTypeName(type, context, callToken) ==
                                                                   "zolv.collections.Array");
      if (isArray) {
        const ILValue value = single->generateILValue();
        packed = coerceArgument(generation, value, "i8*", callToken, "Object[]", methodName, 0, type);
        passedWhole = true;
      }
    }
  }
  if (!passedWhole) values = apd::emitObjectArguments(callToken, arguments, methodName);
  // A null function value raises NullException at the call, as a method
  // called on null does ("Cannot call (Int) -> Int.invoke() on null").
  NullReceiverGuard nullValue(generation, receiver, callToken, NullMemberAccess::Call, receiverType, methodName);
  return nullValue.finish(apd::emitInvocableCall(context, callToken, receiver, values, packed, passedWhole, receiverType,
                                            methodName, siteResultType));
}

namespace argument_packing_detail {

ILValue emitInvocableCall(const std::shared_ptr<Context> &context, const TokenPtr &callToken, const ILValue &receiver,
                          const std::vector<std::string> &values, ILValue packed, bool passedWhole,
                          const std::string &receiverType, const std::string &methodName,
                          const std::string &siteResultType) {
  ILGenContext &generation = currentILGenContext();
  emitJitTypeDependencies(context, callToken, receiverType);
  const ILValue name = generation.stringConstant(methodName);
  const TokenPtr site = sourceSiteToken(callToken);
  const ILValue source =
      generation.stringConstant(site && site->sourceName ? *site->sourceName : std::string("<unknown>"));
  const std::string position =
      ", i64 " + std::to_string(site ? site->line : 0) + ", i64 " + std::to_string(site ? site->column : 0);
  // The calling frame's position is this call's, so a failure of the
  // callee is reported here.
  emitUpdateCurrentCallSite(generation, callToken);
  // A call that takes the result as a type of its own: one call, which
  // checks the result against that type.
  std::string raw;
  if (!passedWhole && !siteResultType.empty()) {
    const ILValue expected = generation.stringConstant(siteResultType);
    raw = generation.newTemporary();
    std::string line = raw + " = call i8* (i8*, i8*, i8*, i64, i64, i64, ...) @Zolv_invokeCallbackValueAsAt(i8* " +
                       receiver.value + ", i8* " + expected.value + ", i8* " + source.value + position + ", i64 " +
                       std::to_string(values.size());
    for (const std::string &value : values) line += ", i8* " + value;
    generation.emit(line + ")");
    return apd::unboxedInvokeResult(generation, raw, siteResultType);
  }
  // A lambda or function callback is called with its arguments as they
  //    are; any other receiver takes them packed, through its "invoke".
  std::string direct;
  std::string directBlock;
  std::string join;
  if (!passedWhole) {
    const std::string isCallback = generation.newTemporary();
    generation.emit(isCallback + " = call i1 @Zolv_isCallbackValue(i8* " + receiver.value + ", i8* " + name.value + ")");
    const std::string directLabel = generation.newLabel("callback_direct");
    const std::string packedLabel = generation.newLabel("callback_packed");
    join = generation.newLabel("callback_done");
    generation.emit("br i1 " + isCallback + ", label %" + directLabel + ", label %" + packedLabel);
    generation.emitLabel(directLabel);
    direct = generation.newTemporary();
    std::string line = direct + " = call i8* (i8*, i8*, i64, i64, i64, ...) @Zolv_invokeCallbackValueAt(i8* " +
                       receiver.value + ", i8* " + source.value + position + ", i64 " + std::to_string(values.size());
    for (const std::string &value : values) line += ", i8* " + value;
    generation.emit(line + ")");
    directBlock = generation.currentBlockLabel();
    generation.emit("br label %" + join);
    generation.emitLabel(packedLabel);
    packed = makeILValue("i8*", apd::emitObjectArrayOf(context, callToken, values));
  }
  // The list the invoker takes, and the reflective call.
  const std::string list = generation.newTemporary();
  generation.emit(list + " = call i8* (i64, ...) @zolv_collections_ArrayList_literal(i64 1, i8* " + packed.value + ")");
  raw = generation.newTemporary();
  generation.emit(raw + " = call i8* @Zolv_invokeReflectedMethodAt(i8* " + receiver.value + ", i8* " + name.value +
                  ", i8* " + list + ", i8* " + source.value + position + ")");
  // The two roads meet.
  if (!passedWhole) {
    const std::string packedBlock = generation.currentBlockLabel();
    generation.emit("br label %" + join);
    generation.emitLabel(join);
    const std::string merged = generation.newTemporary();
    generation.emit(merged + " = phi i8* [ " + direct + ", %" + directBlock + " ], [ " + raw + ", %" + packedBlock +
                    " ]");
    raw = merged;
  }
  // The result in its own IR type.
  return apd::unboxedInvokeResult(generation, raw, invocableResultType(context, callToken, receiverType));
}

ILValue unboxedInvokeResult(ILGenContext &generation, const std::string &raw, const std::string &resultType) {
  if (resultType.empty()) return makeILValue("i8*", raw);
  const std::string irType = irTypeOf(resultType);
  if (irType == "void") return makeILValue("void", "");
  if (irType == "i8*") return makeILValue("i8*", raw);
  const ILValue field = generation.stringConstant("_value");
  const std::string value = generation.newTemporary();
  if (irType == "i64") {
    generation.emit(value + " = call i64 @Zolv_getField_i64(i8* " + raw + ", i8* " + field.value + ")");
  } else if (irType == "double") {
    generation.emit(value + " = call double @Zolv_getField_double(i8* " + raw + ", i8* " + field.value + ")");
  } else if (irType == "i1") {
    generation.emit(value + " = call i1 @Zolv_getField_i1(i8* " + raw + ", i8* " + field.value + ")");
  } else {
    return makeILValue("i8*", raw);
  }
  return makeILValue(irType, value);
}

} // namespace argument_packing_detail

} // namespace zolv::compiler
