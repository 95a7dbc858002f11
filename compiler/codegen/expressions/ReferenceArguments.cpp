// Out arguments: the address of the caller's variable.
#include "compiler/codegen/expressions/ReferenceArguments.h"

#include "compiler/codegen/expressions/CallArguments.h"
#include "compiler/codegen/expressions/IdentifierResolution.h"
#include "compiler/codegen/expressions/PrimitiveLists.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/IrTypes.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/context/Context.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/base/CompilerException.h"

namespace zolv::compiler {

namespace reference_arguments_detail {

// The word a passing mode is written with.
std::string passingModeWord(std::uint8_t) { return "out"; }

// Marked noreturn because the checks build on each other: after a failed check nothing further
// runs, so the code below may use the variable node and the storage without testing them again.
[[noreturn]] void raiseReferenceError(const TokenPtr &token, std::string message) {
  throw CompilerException(token, std::move(message), CompilerException::TypeErrorKind);
}

// The type as a concrete class name when it names a generic instance.
std::string concreteTypeName(const std::shared_ptr<Context> &context, const std::string &type, const TokenPtr &token) {
  // Gives both sides of a type comparison the same form. Without a context, or when the loader
  // returns no name, the type stays as written, so plain types are compared by their own names.
  if (!context || type.empty()) return type;
  std::string concrete = ClassLoader::instantiateTypeName(type, context, token);
  return concrete.empty() ? type : concrete;
}

} // namespace reference_arguments_detail

namespace rad = reference_arguments_detail;

ILValue checkReferenceArgument(const std::shared_ptr<Context> &context, const TokenPtr &callToken,
                               const std::shared_ptr<ExpressionNode> &argument, const std::string &parameterType,
                               std::uint8_t passingMode, const std::string &callee, std::size_t index) {
  const std::string word = rad::passingModeWord(passingMode);
  // The index counts from 0, the messages from 1: index 0 is reported as argument 1. The error
  // points at the argument itself when it has a token, else at the call.
  const std::string number = std::to_string(index + 1);
  const TokenPtr at = argument && argument->token ? argument->token : callToken;
  // A plain variable the Context declares.
  const auto *value = dynamic_cast<const ValueExpressionNode *>(argument.get());
  // The order of the tests matters, as each one guards the next against a null pointer; the
  // context is included, so a missing one is reported as "not a variable" and can be used freely
  // afterwards. Literals, calls and dotted names such as a.b are refused here, because only a
  // plain variable has a slot whose address can be passed.
  const bool isVariable = value != nullptr && value->token && value->token->type == TokenTypes::IDENTIFIER &&
                          value->token->text.find('.') == std::string::npos && context &&
                          namesVariable(context, value->token, value->token->text);
  if (!isVariable) {
    rad::raiseReferenceError(at, "argument " + number + " of " + callee + " for an " + word +
                                     " parameter must be an assignable variable of type " + parameterType);
  }
  const std::string &name = value->token->text;
  // Writable.
  if (context->isReadonlyVariable(name)) {
    rad::raiseReferenceError(at, "Cannot pass read-only variable '" + name + "' to " + word + " parameter " + number +
                                     " of " + callee);
  }
  // Of the parameter's type.
  const std::string variableType = context->variableType(name);
  // The types have to be equal, with no conversion: the callee writes through the address, and
  // nothing could convert the value on its way back. A Byte variable is thus refused for a Double
  // parameter, although its value might be converted in an ordinary call.
  if (rad::concreteTypeName(context, parameterType, at) != rad::concreteTypeName(context, variableType, at)) {
    rad::raiseReferenceError(at, "argument " + number + " of " + callee + " for an " + word + " parameter must be a " +
                                     parameterType + " (not a " + variableType + ")");
  }
  // Addressable storage.
  ILGenContext &generation = currentILGenContext();
  LocalVariable storage;
  // Locals are searched before globals, so a local that hides a global is the one whose address is
  // passed.
  if (generation.hasLocal(name)) {
    storage = generation.lookupLocal(name);
  } else if (generation.hasGlobal(name)) {
    storage = generation.lookupGlobal(name);
  } else {
    rad::raiseReferenceError(at, "argument " + number + " of " + callee + " for an " + word +
                                     " parameter has no addressable storage");
  }
  // Stored as the callee stores the parameter.
  const std::string storageType = primitiveStorageType(parameterType, irTypeOf(parameterType));
  // An empty storageType means that the variable is stored just as its value type. The comparison
  // protects memory: a callee writing a wider type than the slot holds would overwrite what lies
  // next to it.
  const std::string &actual = storage.storageType.empty() ? storage.valueType : storage.storageType;
  if (actual != storageType) {
    rad::raiseReferenceError(at, "Internal storage mismatch for " + word + " argument '" + name + "'");
  }
  // The callee writes the variable: what was known of its value no longer
  //    holds, so later reads load it again.
  generation.forgetKnownIntegerValue(name);
  // A buffered list has its elements in the raw buffer and possibly null in the slot whose address
  // is passed. The object is built into the slot before the call, and the buffer is no longer read
  // directly for this name, since the callee may put another list there.
  if (generation.hasPrimitiveBuffer(name)) (void)materializePrimitiveList(name, at);
  generation.forgetArrayFastPath(name);
  generation.setVariableKind(name, 0);
  // The result is the address of the variable, typed as a pointer to its storage, and not its
  // loaded value.
  return makeILValue(storageType + "*", storage.pointer);
}

bool resolveCallPassingModes(const CallableExpressionNode &call, const std::vector<CallArgument> &arguments,
                             const std::string &receiverType, std::vector<char> &passingModes,
                             std::vector<std::int32_t> &argumentParameters) {
  const std::shared_ptr<Context> &scope = call.context;
  // False stands for a call whose target can't be determined; the two output lists are then left
  // as the caller passed them.
  if (!scope || !call.token) return false;
  const std::vector<std::string> names = argumentNamesOf(arguments);
  std::vector<std::string> types;
  types.reserve(arguments.size());
  for (const CallArgument &argument : arguments) types.push_back(callArgumentTypeName(argument.value));
  const std::string &callee = call.token->text;
  // Generic, so that function and method overloads share it. Both output lists are set together
  // and only after the arguments have been bound, so a failed binding never leaves one of them
  // changed.
  const auto bind = [&](const auto &overload) {
    ArgumentBinding binding;
    if (!bindArgumentsToParameters(arguments, overload.parameterNames, overload.parameterTypes.size(),
                                   overload.positionalVariadic, overload.positionalVariadicIndex, overload.namedVariadic,
                                   overload.namedVariadicIndex, binding)) {
      return false;
    }
    passingModes = overload.passingModes;
    argumentParameters = binding.argumentParameters;
    return true;
  };
  // A function.
  const std::size_t dot = callee.rfind('.');
  // A bare name that is a function is settled here: when no overload fits, the result is false and
  // a method of the same name on this is not tried.
  if (dot == std::string::npos && scope->isFunction(callee)) {
    FunctionOverload overload;
    return scope->resolveFunction(callee, names, types, overload) && bind(overload);
  }
  // A method: of this, of a variable, or of a type.
  std::string owner;
  std::string method = callee;
  if (dot == std::string::npos) {
    // Without a declared this the owner stays empty, and the test below ends the search.
    if (scope->isVariableDeclared("this")) owner = scope->variableType("this");
  } else {
    // Splits at the last dot: "a.b.run" has the receiver "a.b" and the method "run". A type given
    // by the caller wins; then a plain name is looked up as a variable before it is taken for a
    // type, so a variable hides a type of the same name. A dotted receiver without a given type is
    // treated as a type name.
    const std::string receiver = callee.substr(0, dot);
    method = callee.substr(dot + 1);
    if (!receiverType.empty()) {
      owner = receiverType;
    } else if (receiver.find('.') == std::string::npos && scope->isVariableDeclared(receiver)) {
      owner = scope->variableType(receiver);
    } else {
      owner = ClassLoader::instantiateTypeName(receiver, scope, call.token);
    }
  }
  if (owner.empty()) return false;
  // A variable's declared type may still be generic in form, so the owner is made concrete before
  // the methods are searched. An empty answer keeps the name as it was.
  if (std::string concrete = ClassLoader::instantiateTypeName(owner, scope, call.token); !concrete.empty()) {
    owner = std::move(concrete);
  }
  std::string declaring;
  MethodOverload overload;
  return scope->resolveMethodAnyKind(owner, method, names, types, declaring, overload) && bind(overload);
}

} // namespace zolv::compiler
