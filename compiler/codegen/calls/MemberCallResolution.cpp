// The overload a member call chooses (the arguments as typed, then re-typed
// against each candidate, then non-negative integer literals as UInt), and
// the calls that have no method to resolve: a member holding a function
// value, a plain member read by a call without arguments, toString found at
// run time, invoke and call on a function value.
#include "compiler/codegen/calls/CallLowering.h"

#include "compiler/codegen/expressions/ArgumentPacking.h"
#include "compiler/codegen/expressions/DispatchClassification.h"
#include "compiler/codegen/expressions/MemberAccess.h"
#include "compiler/codegen/nodes/NullReceiverChecks.h"
#include "compiler/codegen/expressions/MethodCallSymbols.h"
#include "compiler/codegen/expressions/NumericTypeNames.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/context/Context.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/base/CompilerException.h"

#include <algorithm>

namespace zolv::compiler {

namespace member_call_resolution_detail {

std::vector<std::string> argumentTypesOf(const CallSite &site) {
  std::vector<std::string> types;
  types.reserve(site.arguments.size());
  for (const CallArgument &argument : site.arguments) types.push_back(callArgumentTypeName(argument.value));
  return types;
}

} // namespace member_call_resolution_detail

namespace mcr = member_call_resolution_detail;

bool resolveOverloadWithAdaptedArguments(const CallSite &site, const std::string &ownerType,
                                         const std::string &methodName, bool isStatic,
                                         std::vector<std::string> &argumentTypes, std::string &declaringClass,
                                         MethodOverload &overload) {
  const auto &scope = site.node.context;
  if (!scope) return false;
  // The candidates of the class, then those it inherits (a list literal
  // passed to LinkedList<Object>.addAll is typed by ArrayList<Object>'s
  // parameter).
  std::string owner = ownerType;
  for (int depth = 0; !owner.empty() && depth < 64; ++depth, owner = scope->superClassOf(owner)) {
    for (const MethodOverload &candidate : scope->methodOverloads(owner, methodName)) {
      if (candidate.isStatic != isStatic) continue;
      std::vector<std::string> adapted;
      if (!adaptArgumentTypesToOverload(site.arguments, candidate, argumentTypes, adapted)) continue;
      if (scope->resolveMethod(ownerType, methodName, site.argumentNames, adapted, isStatic ? 2 : 1, declaringClass,
                               overload)) {
        argumentTypes = std::move(adapted);
        return true;
      }
    }
  }
  return false;
}

bool resolveMemberCallOverload(const CallSite &site, const std::string &type, const std::string &methodName,
                               bool isStatic, std::string &owner, MethodOverload &overload) {
  const auto &scope = site.node.context;
  if (!scope) return false;
  // A call without arguments.
  if (site.arguments.empty()) return scope->resolveMethodWithDefaults(type, methodName, owner, overload);
  // The arguments as typed.
  std::vector<std::string> types = mcr::argumentTypesOf(site);
  if (scope->resolveMethodAnyKind(type, methodName, site.argumentNames, types, owner, overload)) return true;
  // Re-typed against each candidate (lambdas and literals typed by their parameter).
  if (resolveOverloadWithAdaptedArguments(site, type, methodName, isStatic, types, owner, overload)) return true;
  // Non-negative integer literals as UInt: f(5) reaches f(x as UInt) when no Int overload takes it.
  std::vector<std::string> unsignedTypes = types;
  bool changed = false;
  for (std::size_t i = 0; i < unsignedTypes.size() && i < site.arguments.size(); ++i) {
    if (unsignedTypes[i] == "Int" && isNonNegativeIntegerLiteral(site.arguments[i].value.get())) {
      unsignedTypes[i] = "UInt";
      changed = true;
    }
  }
  return changed && scope->resolveMethodAnyKind(type, methodName, site.argumentNames, unsignedTypes, owner, overload);
}

void raiseOnUnknownArgumentName(const CallSite &site, const std::string &type, const std::string &methodName,
                                const std::string &shownCallee) {
  const auto &scope = site.node.context;
  if (!scope || type.empty()) return;
  std::vector<ParameterNameList> lists;
  std::string owner = type;
  for (int depth = 0; !owner.empty() && depth < 64; ++depth) {
    for (const MethodOverload &overload : scope->methodOverloads(owner, methodName))
      lists.push_back({overload.parameterNames, overload.namedVariadic});
    owner = scope->superClassOf(owner);
  }
  TokenPtr position = site.node.token;
  if (std::string message = unknownArgumentNameMessage(site.arguments, lists, shownCallee, position); !message.empty())
    throw CompilerException(position, message, CompilerException::TypeErrorKind);
}

bool onlyArgumentNamesUnbound(const CallSite &site, const std::string &type, const std::string &methodName) {
  const auto &scope = site.node.context;
  if (!scope || type.empty()) return false;
  const auto named = [](const std::string &name) { return !name.empty(); };
  if (std::none_of(site.argumentNames.begin(), site.argumentNames.end(), named)) return false;
  const std::vector<std::string> positional(site.argumentNames.size());
  std::string owner;
  MethodOverload overload;
  return scope->resolveMethodAnyKind(type, methodName, positional, mcr::argumentTypesOf(site), owner, overload);
}

bool emitPropertyValueCall(CallSite &site, const MemberCallReceiver &receiver, const std::string &memberName,
                           ILValue &result) {
  const auto &scope = site.node.context;
  const TokenPtr &token = site.node.token;
  if (!scope) return false;
  // The class that has the member.
  const std::string owner = memberFieldOwnerTypeName(scope, token, receiver.type, memberName);
  if (owner.empty()) return false;
  // The record and its visibility: a private member holding a function is
  // called from its own class only.
  const FieldInfo record = scope->findField(owner, memberName);
  const std::string declaring = declaringClassOf(scope, owner, memberName);
  checkMemberAccess(scope, token, declaring, memberName, record, receiver.type);
  if (record.flag(FieldInfo::Static) != receiver.isStatic) {
    throw CompilerException(token, "Invalid member access for " + receiver.type + "." + memberName,
                            CompilerException::TypeErrorKind);
  }
  // A member of a function type holds an invocable value, as one of the
  // invocable classes does.
  const bool invocable = isFunctionTypeName(record.type) || isInvocableType(record.type) ||
                         isInvocableType(ClassLoader::resolveTypeName(record.type, scope, token));
  if (!invocable && !site.node.children.empty()) return false;
  // The member read, then invoked when it holds a function; a null
  // receiver raises at the read, before anything of the call runs.
  const bool tested = !receiver.isStatic && !receiver.throughSuper && receiver.variableName != "this";
  NullReceiverGuard guard(site.context, tested ? receiver.value : makeILValue("void", ""), token,
                          NullMemberAccess::Read, receiver.type, memberName);
  const ILValue value = emitPropertyRead(declaring, memberName, record, receiver.isStatic, receiver.value, token, scope,
                                         receiver.type, false);
  result = guard.finish(
      invocable ? emitInvocableInvoke(scope, token, value, site.node.children, record.type, "invoke") : value);
  return true;
}

bool lowerCallWithoutMethod(CallSite &site, const std::string &methodName, const MemberCallReceiver &receiver,
                            ILValue &result) {
  const auto &scope = site.node.context;
  const TokenPtr &token = site.node.token;
  const bool withoutArguments = site.node.children.empty();
  // A field or property: a function value called, or a plain member read.
  if (emitPropertyValueCall(site, receiver, methodName, result)) return true;
  // toString of a class that declares none: found at run time.
  if (!receiver.isStatic && methodName == "toString" && withoutArguments) {
    ILGenContext &generation = site.context;
    emitJitTypeDependencies(scope, token, receiver.type);
    const ILValue name = generation.stringConstant("toString");
    const ILValue signature = generation.stringConstant("");
    const std::string text = generation.newTemporary();
    generation.emit(text + " = call i8* @Zolv_invokeReflectedMethodSig(i8* " + receiver.value.value + ", i8* " +
                    name.value + ", i8* " + signature.value + ", i8* null)");
    result = makeILValue("i8*", text);
    return true;
  }
  // invoke and call on a value whose class declares neither: a function value.
  if (!receiver.isStatic && (methodName == "invoke" || methodName == "call")) {
    result = emitInvocableInvoke(scope, token, receiver.value, site.node.children, receiver.type, "invoke");
    return true;
  }
  return false;
}

bool lowerMemberReadAfterResolution(CallSite &site, const std::string &methodName,
                                    const MemberCallReceiver &receiver, ILValue &result) {
  const auto &scope = site.node.context;
  const TokenPtr &token = site.node.token;
  const std::string owner = memberFieldOwnerTypeName(scope, token, receiver.type, methodName);
  if (owner.empty()) return false;
  const FieldInfo record = scope->findField(owner, methodName);
  const std::string declaring = declaringClassOf(scope, owner, methodName);
  checkMemberAccess(scope, token, declaring, methodName, record, receiver.type);
  if (record.flag(FieldInfo::Static) != receiver.isStatic) {
    throw CompilerException(token, "Invalid member access for " + receiver.type + "." + methodName,
                            CompilerException::TypeErrorKind);
  }
  result = emitPropertyRead(declaring, methodName, record, receiver.isStatic, receiver.value, token, scope,
                            receiver.type, false);
  return true;
}

} // namespace zolv::compiler
