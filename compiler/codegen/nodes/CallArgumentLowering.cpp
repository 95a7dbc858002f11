/*
 * Turns the arguments of a call into the typed IR argument text for one chosen overload. Arguments
 * are bound to parameters, evaluated in source order, and only then laid out in parameter order
 * with packing, defaults and conversions applied. When the caller asks for boxed out slots, the
 * callee gets temporary slots instead of the caller's variables, and those slots must be passed to
 * the store step once the call itself is emitted. List literals for array parameters go through
 * services that must be installed before the first one is lowered.
 */
#include "compiler/codegen/nodes/CallArgumentLowering.h"

#include "compiler/codegen/expressions/ArgumentPacking.h"
#include "compiler/codegen/expressions/CallArguments.h"
#include "compiler/codegen/expressions/DefaultArguments.h"
#include "compiler/codegen/expressions/ObjectArithmeticTypes.h"
#include "compiler/codegen/expressions/ReferenceArguments.h"
#include "compiler/codegen/expressions/ValueBoxing.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/ElementAccess.h"
#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/codegen/nodes/IrTypes.h"
#include "compiler/codegen/nodes/NodeMessages.h"
#include "compiler/codegen/nodes/NumericComparisonIr.h"
#include "compiler/context/Context.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"
#include "compiler/base/CompilerException.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace zolv::compiler {

namespace call_argument_lowering_detail {

[[noreturn]] void raiseArgumentError(const TokenPtr &token, std::string message) {
  throw CompilerException(token, std::move(message), CompilerException::TypeErrorKind);
}

// Turns a zero-based index into the number shown in messages: index 0 is reported as "1".
std::string position(std::size_t index) { return std::to_string(index + 1); }

// Written once as the declarations are loaded, before any call is lowered;
// read under the same mutex.
std::mutex arrayLiteralMutex;
ArrayLiteralArgumentServices arrayLiteralServices;

// Returns a copy, so the lock is released before either service runs. Lowering a literal can
// therefore come back here for a nested one without blocking on the mutex, which is not recursive.
// Both services must be set, or the call ends in a logic_error.
ArrayLiteralArgumentServices arrayLiterals() {
  std::lock_guard<std::mutex> lock(arrayLiteralMutex);
  if (!arrayLiteralServices.isListLiteralForArrayType || !arrayLiteralServices.emitFixedArrayLiteral) {
    throw std::logic_error(
        "internal error: the seam 'array literal arguments' is used before anything installed it");
  }
  return arrayLiteralServices;
}

// A list literal written as the argument of an array parameter (neither
// variadic parameter): the array is made from it, as a declaration makes it.
bool isArrayLiteralArgument(const std::shared_ptr<Context> &context, const TokenPtr &token,
                            const std::shared_ptr<ExpressionNode> &value, const std::string &parameterType,
                            bool variadic) {
  const auto *call = dynamic_cast<const CallableExpressionNode *>(value.get());
  // The cheap tests come first, so the installed services are needed only once a real list literal
  // turns up for a parameter that is not variadic.
  if (variadic || call == nullptr || !call->token || call->token->text != "__zolv_list_literal__") return false;
  return arrayLiterals().isListLiteralForArrayType(value, parameterType, context, token);
}

} // namespace call_argument_lowering_detail

void installArrayLiteralArgumentServices(const ArrayLiteralArgumentServices &services) {
  std::lock_guard<std::mutex> lock(call_argument_lowering_detail::arrayLiteralMutex);
  call_argument_lowering_detail::arrayLiteralServices = services;
}

namespace cal = call_argument_lowering_detail;

// Gives the type argument of a variadic parameter's collection type. For "List<Int>" the brackets
// are at 4 and 8, so three characters from 5 are taken: "Int". A type without brackets, or with an
// unclosed one, accepts anything as "Object".
std::string variadicElementType(const std::string &parameterType) {
  const std::size_t open = parameterType.find('<');
  if (open == std::string::npos) return "Object";
  // The '>' that closes the first '<': List<Map<String, Int>> has the element
  // type Map<String, Int>, not Map<String, Int.
  const std::size_t close = findMatchingAngleBracket(parameterType, open);
  if (close == std::string::npos) return "Object";
  return parameterType.substr(open + 1, close - open - 1);
}

// Finds the scope in which a default value is to be generated. The overload holds its scope
// weakly, so the scope may be gone; then the outermost context above the call site is used. The
// result is null if there is no call site context either.
template <class Overload>
std::shared_ptr<Context> declaringContextOf(const Overload &overload, const std::shared_ptr<Context> &callSite) {
  if (std::shared_ptr<Context> declaring = overload.declaringScope.lock()) return declaring;
  std::shared_ptr<Context> root = callSite;
  while (root && root->parent()) root = root->parent();
  return root;
}

// The template bodies are defined in this source file, so each overload kind used elsewhere needs
// its own instantiation here and, for the argument lowering, at the end of the file.
template std::shared_ptr<Context> declaringContextOf<FunctionOverload>(const FunctionOverload &,
                                                                       const std::shared_ptr<Context> &);
template std::shared_ptr<Context> declaringContextOf<MethodOverload>(const MethodOverload &,
                                                                     const std::shared_ptr<Context> &);
template std::shared_ptr<Context> declaringContextOf<ConstructorOverload>(const ConstructorOverload &,
                                                                          const std::shared_ptr<Context> &);

// Writes code for the arguments into the current IL context and returns the text that goes between
// the call's parentheses. The optional lowered list receives one entry per parameter that is not
// an out parameter, with the IR type, the value and the declared type. A negative elementParameter
// matches no parameter. Errors are thrown, and by then code for earlier arguments may already have
// been emitted.
template <class Overload>
std::string emitCallArguments(const std::shared_ptr<Context> &context, const TokenPtr &token,
                              const std::vector<CallArgument> &arguments, const Overload &overload,
                              const std::string &callee, std::vector<LoweredArgument> *lowered,
                              std::int32_t elementParameter, std::vector<BoxedOutSlot> *boxedOutSlots) {
  const std::size_t parameterCount = overload.parameterTypes.size();
  // The mode list may be shorter than the parameter list; a parameter beyond its end is passed by
  // value (0). Mode 1 is an out parameter.
  const auto passingMode = [&](std::size_t parameter) {
    return parameter < overload.passingModes.size() ? overload.passingModes[parameter] : 0;
  };
  // Bind.
  ArgumentBinding binding;
  if (!bindArgumentsToParameters(arguments, overload.parameterNames, overload.parameterTypes.size(),
                                 overload.positionalVariadic, overload.positionalVariadicIndex, overload.namedVariadic,
                                 overload.namedVariadicIndex, binding)) {
    // An unknown argument name gets its own message when one can be made; the general message is
    // the fallback when that text is empty.
    TokenPtr position = token;
    if (std::string message =
            unknownArgumentNameMessage(arguments, {{overload.parameterNames, overload.namedVariadic}}, callee, position);
        !message.empty())
      cal::raiseArgumentError(position, message);
    cal::raiseArgumentError(token, "Invalid arguments for " + callee);
  }
  // Every given argument once, in source order.
  ILGenContext &generation = currentILGenContext();
  // Indexed by argument, not by parameter. For parameters (a, b) and the call f(b: x(), a: y()),
  // x() is generated first into values[0], yet values[1] is written first in the list. An entry
  // stays empty for an out argument, which is why later steps test it before reading.
  std::vector<std::optional<ILValue>> values(arguments.size());
  std::vector<std::string> types(arguments.size());
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::int32_t parameter = binding.argumentParameters[i];
    if (parameter < 0 || static_cast<std::size_t>(parameter) >= parameterCount) {
      cal::raiseArgumentError(token, "Invalid argument for " + callee);
    }
    // An out argument is not read: its address is taken later, when the list is built.
    if (passingMode(static_cast<std::size_t>(parameter)) == 1) continue;
    if (!arguments[i].value) cal::raiseArgumentError(token, "Invalid argument for " + callee);
    const std::string &parameterType = overload.parameterTypes[parameter];
    const bool variadic = (overload.positionalVariadic && overload.positionalVariadicIndex == parameter) ||
                          (overload.namedVariadic && overload.namedVariadicIndex == parameter);
    if (cal::isArrayLiteralArgument(context, token, arguments[i].value, parameterType, variadic)) {
      // The array is built as the parameter's own type, so that type is recorded as the argument's
      // type and the later coercion starts from it.
      types[i] = parameterType;
      values[i] = cal::arrayLiterals().emitFixedArrayLiteral(context, arguments[i].value->token, parameterType,
                                                             arguments[i].value);
      continue;
    }
    types[i] = inferExpressionType(arguments[i].value);
    // A lambda literal for an interface parameter becomes an object of the
    // interface once it is typed against the parameter; a generic callee's
    // parameter types are known only now, for this call.
    if (const auto *lambda = dynamic_cast<const CallableExpressionNode *>(arguments[i].value.get());
        lambda != nullptr && lambda->token && lambda->token->text == "__zolv_lambda_expr__" &&
        lambda->functionalMethodName.empty() && !overload.parameterTypes[parameter].empty()) {
      // Runs before the value is generated, since the code written for the lambda depends on the
      // interface it was typed against. An empty result keeps the type inferred above.
      std::string adapted = inferExpressionTypeWithExpected(arguments[i].value, overload.parameterTypes[parameter], types[i]);
      if (!adapted.empty()) types[i] = std::move(adapted);
    }
    // Tested before generating, because a Void expression leaves no value to pass.
    if (types[i] == "Void") {
      cal::raiseArgumentError(token, "argument " + cal::position(i) + " of " + callee + " cannot be Void");
    }
    values[i] = arguments[i].value->generateILValue();
  }
  // The list, in parameter order.
  std::string text;
  // Read by the append lambda through its reference capture, so it must be set at the start of
  // each round, before anything is appended. A stale index would record the wrong declared type or
  // skip the wrong parameter.
  std::size_t parameterBeingAppended = 0;
  const auto append = [&](const std::string &type, const std::string &value) {
    appendTypedArgument(text, type, value);
    if (lowered && passingMode(parameterBeingAppended) != 1) {
      lowered->push_back(LoweredArgument{type, value, overload.parameterTypes[parameterBeingAppended]});
    }
  };
  for (std::size_t p = 0; p < parameterCount; ++p) {
    parameterBeingAppended = p;
    const std::string &parameterType = overload.parameterTypes[p];
    if (overload.positionalVariadic && overload.positionalVariadicIndex == static_cast<std::int32_t>(p)) {
      const std::string elementType = variadicElementType(parameterType);
      std::vector<std::string> packed;
      // Elements keep source order and are boxed, since the list holds objects. The assignability
      // test is left out when the element type is Object, the argument's type is unknown or there
      // is no context. The position in the message counts the arguments as written, not the
      // elements of the list.
      for (const std::size_t a : binding.variadicArguments) {
        if (!values[a]) cal::raiseArgumentError(token, "Invalid variadic argument");
        if (context && elementType != "Object" && types[a] != "Void" && !types[a].empty() &&
            !context->isAssignable(elementType, types[a])) {
          cal::raiseArgumentError(token, "argument " + cal::position(a) + " of " + callee + " must be a " +
                                             elementType + " (not a " + types[a] + ")");
        }
        packed.push_back(emitBoxPrimitive(generation, *values[a], types[a]).value);
      }
      const std::string list = generation.newTemporary();
      // The callee is variadic in IR, so its full function type is spelled out and the count comes
      // first. Two elements give "(i64 2, i8* %a, i8* %b)"; with none the call is still made with
      // count 0, so the parameter gets a list made from no elements.
      std::string line = list + " = call i8* (i64, ...) @zolv_collections_ArrayList_literal(i64 " +
                         std::to_string(packed.size());
      for (const std::string &value : packed) line += ", i8* " + value;
      generation.emit(line + ")");
      append("i8*", list);
      continue;
    }
    // 4.2 The named-variadic parameter: a map of the named arguments.
    if (overload.namedVariadic && overload.namedVariadicIndex == static_cast<std::int32_t>(p)) {
      // The values generated above are passed along, so that the named arguments need not be
      // evaluated a second time.
      const ILValue map = packNamedVariadicArguments(context, token, arguments, binding.namedVariadicArguments,
                                                     parameterType, callee, &values);
      append("i8*", map.value);
      continue;
    }
    const std::int32_t bound = binding.parameterArguments[p];
    const bool given = bound >= 0 && static_cast<std::size_t>(bound) < arguments.size();
    // 4.3 An out parameter: the address of the caller's variable.
    if (passingMode(p) == 1) {
      // An out parameter cannot fall back on a default value. The number in this message is the
      // parameter's position, as no argument exists to count.
      if (!given) cal::raiseArgumentError(token, callee + " requires out argument " + cal::position(p));
      const ILValue pointer = checkReferenceArgument(context, token, arguments[static_cast<std::size_t>(bound)].value,
                                                     parameterType, 1, callee, p);
      // The callee writes an object pointer into a slot of its own instead of the caller's
      // variable, whose storage may have another type. The slot starts as null, so the load after
      // the call reads a defined value even if the callee writes nothing. The variable's address
      // and type are recorded for that later store.
      if (boxedOutSlots) {
        const std::string slot = generation.newTemporary();
        generation.emit(slot + " = alloca i8*");
        generation.emit("store i8* null, i8** " + slot);
        boxedOutSlots->push_back(
            BoxedOutSlot{slot, pointer.value, parameterType, arguments[static_cast<std::size_t>(bound)].value});
        append("i8**", slot);
        continue;
      }
      append(pointer.type, pointer.value);
      continue;
    }
    // 4.4 Any other parameter: its argument, else its default value.
    const std::string irType = irTypeOf(parameterType);
    // A missing argument needs a non-empty default text. The default is generated afresh for this
    // call, after the given arguments have been evaluated, and in the callee's declaring context,
    // so its names are looked up there rather than at the call site.
    if (!given) {
      if (p >= overload.defaultValues.size() || overload.defaultValues[p].empty()) {
        cal::raiseArgumentError(token, callee + " requires argument " + cal::position(p));
      }
      DefaultArgumentSite site{token, p < overload.parameterNames.size() ? overload.parameterNames[p] : std::string(),
                               callee};
      const ILValue value =
          generateDefaultArgument(declaringContextOf(overload, context), overload.defaultValues[p], irType, site);
      const ILValue converted = coerceArgument(generation, value, irType, token, parameterType, callee, p, "");
      append(irType, converted.value);
      continue;
    }
    const auto a = static_cast<std::size_t>(bound);
    if (!values[a]) cal::raiseArgumentError(token, "Invalid argument");
    // 4.5 A collection's element: the object, whatever the parameter's type
    //     says; a number of another number type than the element type is
    //     converted to it first.
    if (static_cast<std::int32_t>(p) == elementParameter) {
      std::string elementType = types[a];
      const ILValue element = keyOfDeclaredType(context, token, *values[a], elementType, parameterType);
      append("i8*", emitBoxPrimitive(generation, element, elementType).value);
      continue;
    }
    // (arithmetic on Object values for a number: the number it holds)
    const ILValue argument = emitHeldArithmeticRead(arguments[a].value, *values[a], irType, parameterType);
    // The text is appended under the parameter's IR type, so the value must have been converted to
    // that type first.
    const ILValue converted = coerceArgument(generation, argument, irType, token, parameterType, callee, p, types[a]);
    append(irType, converted.value);
  }
  return text;
}

// Decides whether a method's outs need boxed slots: it must be native and have at least one
// parameter with mode 1.
bool writesBoxedOuts(const MethodOverload &overload) {
  return overload.isNative &&
         std::find(overload.passingModes.begin(), overload.passingModes.end(), 1) != overload.passingModes.end();
}

// Emits the call and then the stores, in that order, because the slots hold their results only
// after the call. The slots must be those recorded while argumentText was built. A void call gets
// no temporary, as IR allows no name for it, and its returned value text is empty.
ILValue emitNativeCallWithBoxedOuts(const std::string &symbol, const std::string &returnIrType,
                                    const std::string &argumentText, const std::vector<BoxedOutSlot> &slots) {
  ILGenContext &generation = currentILGenContext();
  std::string result;
  if (returnIrType == "void") {
    generation.emit("call void @" + symbol + "(" + argumentText + ")");
  } else {
    result = generation.newTemporary();
    generation.emit(result + " = call " + returnIrType + " @" + symbol + "(" + argumentText + ")");
  }
  return emitBoxedOutStores(makeILValue(returnIrType, result), slots);
}

// Copies the boxed results from the slots to the caller's variables and returns the call's value
// unchanged. An i1 result acts as a success flag: when it is false the stores are skipped and the
// variables keep their old values. With any other result type the stores are made unconditionally.
// When there are slots, emission continues in the out_done block, so a phi written afterwards must
// name that block, not the one the call was in.
ILValue emitBoxedOutStores(const ILValue &call, const std::vector<BoxedOutSlot> &slots) {
  ILGenContext &generation = currentILGenContext();
  // Without slots no labels are made, so the call does not split its block.
  if (slots.empty()) return call;
  std::string result = call.type == "i1" ? call.value : std::string();
  const std::string store = generation.newLabel("out_store");
  const std::string done = generation.newLabel("out_done");
  // For an i1 result %t this writes "br i1 %t, label %out_store, label %out_done", with the labels
  // as newLabel returned them; for a void call it is a plain branch to the store block.
  generation.emit(result.empty() ? "br label %" + store : "br i1 " + result + ", label %" + store + ", label %" + done);
  generation.emitLabel(store);
  for (const BoxedOutSlot &out : slots) {
    const std::string object = generation.newTemporary();
    generation.emit(object + " = load i8*, i8** " + out.slot);
    // The slot holds an untyped object, so it is read like a map value: cast to the parameter's
    // declared type and turned into its IR type before it is stored.
    MapCastRequest cast;
    cast.valueTypeName = out.parameterType;
    cast.valueIRType = irTypeOf(out.parameterType);
    cast.node = out.argument.get();
    cast.methodName = "out";
    const ILValue value = emitMapGetWithCast(cast, makeILValue("i8*", object));
    LocalVariable variable;
    variable.valueType = cast.valueIRType;
    variable.pointer = out.pointer;
    // The type a variable is stored as can differ from the IR type its value is computed in, so
    // both are given to the store, along with the signedness.
    variable.storageType = primitiveStorageType(out.parameterType, cast.valueIRType);
    variable.isUnsigned = isUnsignedPrimitiveName(out.parameterType);
    generation.emitLocalStore(variable, value, false);
  }
  generation.emit("br label %" + done);
  generation.emitLabel(done);
  return call;
}

template std::string emitCallArguments<FunctionOverload>(const std::shared_ptr<Context> &, const TokenPtr &,
                                                         const std::vector<CallArgument> &, const FunctionOverload &,
                                                         const std::string &, std::vector<LoweredArgument> *, std::int32_t,
                                                         std::vector<BoxedOutSlot> *);
template std::string emitCallArguments<MethodOverload>(const std::shared_ptr<Context> &, const TokenPtr &,
                                                       const std::vector<CallArgument> &, const MethodOverload &,
                                                       const std::string &, std::vector<LoweredArgument> *, std::int32_t,
                                                         std::vector<BoxedOutSlot> *);
template std::string emitCallArguments<ConstructorOverload>(const std::shared_ptr<Context> &, const TokenPtr &,
                                                            const std::vector<CallArgument> &,
                                                            const ConstructorOverload &, const std::string &, std::vector<LoweredArgument> *, std::int32_t,
                                                         std::vector<BoxedOutSlot> *);

} // namespace zolv::compiler
