// A bare callee that is no method of this: a static method of the class
// being compiled, a generic function, a user function (finished here with a
// direct call of its symbol), or a method of Application.
#include "compiler/codegen/expressions/CallArguments.h"
#include "compiler/codegen/calls/CallLowering.h"

#include "compiler/codegen/expressions/CallArgumentChecks.h"
#include "compiler/codegen/expressions/CallEmission.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/CallArgumentLowering.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/CodegenTypeNames.h"
#include "compiler/codegen/nodes/IrTypes.h"
#include "compiler/codegen/nodes/NodeMessages.h"
#include "compiler/codegen/nodes/SymbolNames.h"
#include "compiler/context/ShownTypeNames.h"
#include "compiler/context/Context.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/codegen/calls/GenericSpecializationSeam.h"
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/base/CompilerException.h"

namespace zolv::compiler {

// Turns a specialisation into the record that user functions are called by, so that
// checkNotnullArguments and emitCallArguments serve both kinds of call. The copy's symbol goes
// into emittedSymbol; fields not set here, such as overloadIndex and declaringScope, keep their
// defaults.
FunctionOverload specializedFunctionOverload(const GenericFunctionSpec &spec) {
  FunctionOverload overload;
  overload.parameterNames = spec.parameterNames;
  overload.parameterTypes = spec.parameterTypes;
  overload.notnullBits = spec.notnullFlags;
  overload.passingModes.assign(spec.passingModes.begin(), spec.passingModes.end());
  overload.returnType = spec.returnType;
  overload.positionalVariadic = spec.positionalVariadic;
  overload.positionalVariadicIndex = spec.positionalVariadicIndex;
  overload.namedVariadic = spec.namedVariadic;
  overload.namedVariadicIndex = spec.namedVariadicIndex;
  overload.defaultValues = spec.defaultValues;
  overload.emittedSymbol = spec.symbolName;
  return overload;
}

namespace function_call_detail {

// One type name per argument, in the order of site.arguments, so an index means the same argument
// in both lists.
std::vector<std::string> argumentTypesOf(const CallSite &site) {
  std::vector<std::string> types;
  types.reserve(site.arguments.size());
  for (const CallArgument &argument : site.arguments) types.push_back(callArgumentTypeName(argument.value));
  return types;
}

// The call of a specialised copy of a generic function: the copy's symbol,
// parameters and return type come from its specialisation for this call.
ILValue lowerGenericFunctionCall(CallSite &site, const std::string &name) {
  const auto &scope = site.node.context;
  const TokenPtr &token = site.node.token;
  const GenericFunctionSpec spec =
      specializeGenericFunctionCall(scope, name, site.node.children, token, site.explicitTypeArguments);
  const FunctionOverload overload = specializedFunctionOverload(spec);
  checkNotnullArguments(site.arguments, overload, name, token);
  const std::string argumentText = emitCallArguments(scope, token, site.arguments, overload, name);
  std::string returnType = spec.returnType;
  // A return type with type arguments is instantiated before its IR type is asked for; a plain
  // name goes to irTypeOf as it stands.
  if (returnType.find('<') != std::string::npos) returnType = ClassLoader::instantiateTypeName(returnType, scope, token);
  const std::string irType = irTypeOf(returnType);
  // The call's position, for the trace of an error raised inside the copy.
  emitUpdateCurrentCallSite(site.context, token);
  // LLVM lets no void call be assigned to a name, so the temporary is made only after this branch.
  if (irType == "void") {
    site.context.emit("call void @" + spec.symbolName + "(" + argumentText + ")");
    return makeILValue("void", "");
  }
  const std::string result = site.context.newTemporary();
  site.context.emit(result + " = call " + irType + " @" + spec.symbolName + "(" + argumentText + ")");
  return makeILValue(irType, result);
}

// A function of another unit (read from its object or its text) is not
// defined in this module: the call declares it.
void declareForeignFunction(ILGenContext &context, const std::shared_ptr<Context> &scope, const FunctionOverload &overload,
                            const std::string &symbol, const std::string &irReturnType) {
  // The weak reference may have expired or never been set. The function then counts as foreign and
  // is declared; only a declaring scope with the same source path skips the declaration.
  const std::shared_ptr<Context> declaring = overload.declaringScope.lock();
  if (declaring && declaring->sourcePath() == scope->sourcePath()) return;
  std::string line = "declare " + irReturnType + " @" + symbol + "(";
  for (std::size_t i = 0; i < overload.parameterTypes.size(); ++i) {
    // A parameter past the end of passingModes has mode 0, so a shorter list is allowed.
    const auto mode = static_cast<std::uint8_t>(i < overload.passingModes.size() ? overload.passingModes[i] : 0);
    if (i != 0) line += ", ";
    line += irParameterType(overload.parameterTypes[i], mode);
  }
  context.declareCalledFunction(line + ")");
}

} // namespace function_call_detail

namespace fcd = function_call_detail;

// Tries the kinds of callee in a fixed order: static method of the current class, generic
// function, user function, method of Application. The first that matches wins, so a static method
// hides a function of its name. The two member forms rewrite the site and hand it to
// lowerMemberCall; the others emit the call themselves.
ILValue lowerUnqualifiedFunctionCall(CallSite &site) {
  CallableExpressionNode &node = site.node;
  const auto &scope = node.context;
  const TokenPtr &token = node.token;
  const std::string name = site.calleeName;
  const std::vector<std::string> types = fcd::argumentTypesOf(site);
  // A static method of the class being compiled: a static member call.
  if (scope) {
    // Empty outside a class, where the search for a static method is skipped.
    std::string owner = scope->currentClassName();
    if (!owner.empty()) {
      owner = ClassLoader::instantiateTypeName(owner, scope, token);
      std::string declaring;
      MethodOverload method;
      // Used as a yes or no: declaring and method are filled but not read here. The member call
      // starts again from the rewritten name, which is built from owner, not from declaring.
      if (!owner.empty() && scope->resolveMethodOfKind(owner, name, site.argumentNames, types, true, declaring, method)) {
        // From here on a static member call of that class.
        site.calleeName = owner + "." + name;
        // The segments must be split again whenever calleeName changes, as both describe the same
        // callee.
        site.calleeSegments = splitQualifiedName(site.calleeName);
        site.isMemberForm = true;
        ILValue result;
        if (lowerMemberCall(site, result)) return result;
        throw CompilerException(token, "Unknown method " + shownTypeName(owner) + "." + name, CompilerException::TypeErrorKind);
      }
    }
  }
  // A generic function, unless a user overload takes the arguments exactly.
  FunctionOverload exactOverload;
  // Explicit type arguments rule out an exact match, so twice<Int>(3) goes to the generic function
  // even beside a user overload that takes an Int. exactOverload only receives the match; the
  // choice is made again below.
  const bool exact =
      site.explicitTypeArguments.empty() && hasExactlyMatchingOverload(scope, name, site.arguments, exactOverload);
  if (scope && scope->hasFunctionInfo(name) && !exact) return fcd::lowerGenericFunctionCall(site, name);
  // A user function.
  if (scope && scope->isFunction(name)) {
    FunctionOverload overload;
    if (!chooseFunctionOverload(scope, name, site.argumentNames, site.arguments, types, overload)) {
      // A named argument that no overload has a parameter of is named.
      std::vector<ParameterNameList> lists;
      // Runs only once overload choice has failed, to find a more precise message. Each candidate
      // gives its parameter names and whether it collects named arguments.
      for (const FunctionOverload &candidate : scope->functionOverloads(name))
        lists.push_back({candidate.parameterNames, candidate.namedVariadic});
      // A copy, since the helper may move the error from the call to another token.
      TokenPtr position = token;
      if (std::string message = unknownArgumentNameMessage(site.arguments, lists, name, position); !message.empty())
        throw CompilerException(position, message, CompilerException::TypeErrorKind);
      throw CompilerException(token, "No matching overload for function " + name, CompilerException::TypeErrorKind);
    }
    checkNotnullArguments(site.arguments, overload, name, token);
    // A leading type argument at the call replaces the declared return type; the IR type in both
    // the declaration and the call follows from it.
    const std::string returnType = site.leadingTypeArgument.empty() ? overload.returnType : site.leadingTypeArgument;
    const std::string argumentText = emitCallArguments(scope, token, site.arguments, overload, name);
    // An overload without a symbol of its own is called by its source name. The suffix for its
    // overload index is added in either case, and the comparison with narrowSelfSymbol below needs
    // this full form.
    const std::string symbol =
        (overload.emittedSymbol.empty() ? name : overload.emittedSymbol) + duplicateSuffix(overload.overloadIndex);
    const std::string irType = irTypeOf(returnType);
    fcd::declareForeignFunction(site.context, scope, overload, symbol, irType);
    // Set after the arguments are emitted: a call nested in them records its own position, which
    // would otherwise remain as the position of this call.
    emitUpdateCurrentCallSite(site.context, token);
    if (irType == "void") {
      site.context.emit("call void @" + symbol + "(" + argumentText + ")");
      return makeILValue("void", "");
    }
    const std::string result = site.context.newTemporary();
    // Only a call whose full symbol is that of the function being compiled, with an i64 result,
    // takes this way. An empty narrowSelfSymbol turns it off.
    if (irType == "i64" && !site.context.narrowSelfSymbol.empty() && symbol == site.context.narrowSelfSymbol) {
      // A call of the function being compiled goes to its narrow copy.
      std::string narrowArguments = argumentText;
      // Without narrowParameters the copy takes the argument text unchanged and only its result is
      // narrow.
      if (site.context.narrowParameters) {
        // Each argument is "i64 VALUE": passed as its low 32 bits.
        narrowArguments.clear();
        std::size_t start = 0;
        // For "i64 %a, i64 7" the first round takes 0 to 6 and the second 8 to 13, the end of the
        // text; start then becomes 15 and the loop stops. Empty text gives an empty list.
        while (start < argumentText.size()) {
          std::size_t end = argumentText.find(", ", start);
          if (end == std::string::npos) end = argumentText.size();
          const std::string argument = argumentText.substr(start, end - start);
          if (!argument.starts_with("i64 "))
            throw CompilerException(token, "Internal error: a narrowed argument is not an i64",
                                    CompilerException::GeneralErrorKind);
          const std::string low = site.context.newTemporary();
          // The argument still carries its type, so the line reads "trunc i64 %a to i32".
          site.context.emit(low + " = trunc " + argument + " to i32");
          narrowArguments += (narrowArguments.empty() ? "i32 " : ", i32 ") + low;
          start = end + 2;
        }
      }
      const std::string narrow = site.context.newTemporary();
      site.context.emit(narrow + " = call i32 @" + site.context.narrowBodySymbol + "(" + narrowArguments + ")");
      // The caller expects an i64, so the result is widened by its signedness: the 32 bits
      // 0xFFFFFFFF become 4294967295 with zext and -1 with sext.
      site.context.emit(result + " = " + (site.context.narrowResultUnsigned ? "zext" : "sext") + " i32 " + narrow +
                        " to i64");
      return makeILValue(irType, result);
    }
    site.context.emit(result + " = call " + irType + " @" + symbol + "(" + argumentText + ")");
    if (irType == "i8*") ++site.context.referenceResultCalls;
    return makeILValue(irType, result);
  }
  // A method of Application: a static member call.
  if (!scope) throw CompilerException(token, "Unknown function '" + name + "'", CompilerException::TypeErrorKind);
  (void)ClassLoader::ensureClassLoaded("zolv.Application", scope, token);
  // Asked after the class is loaded and before the site is changed; plain and generic methods both
  // count.
  if (!scope->hasMethod("Application", name) && !scope->hasGenericMethod("Application", name)) {
    throw CompilerException(token, "Unknown function '" + name + "'", CompilerException::TypeErrorKind);
  }
  // The lookup above uses the short class name, the call the qualified one.
  site.calleeName = "zolv.Application." + name;
  site.calleeSegments = splitQualifiedName(site.calleeName);
  site.isMemberForm = true;
  site.isTypeForm = false;
  ILValue result;
  if (lowerMemberCall(site, result)) return result;
  throw CompilerException(token, "Unknown function '" + name + "'", CompilerException::TypeErrorKind);
}

} // namespace zolv::compiler
