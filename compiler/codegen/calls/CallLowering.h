// The families of call lowering that CallableExpressionNode's dispatch
// calls, and the values the dispatch computes once per call: the context,
// the normalised arguments and the resolved callee name with its facts.
#pragma once

#include "compiler/codegen/expressions/CallArguments.h"
#include "compiler/codegen/expressions/DispatchClassification.h"
#include "compiler/codegen/nodes/CallArgumentLowering.h"
#include "compiler/codegen/ir/ILValue.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/context/ContextRecords.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

class Context;
class ILGenContext;
struct GenericFunctionSpec;

struct CallSite {
  CallSite(CallableExpressionNode &node, ILGenContext &context, std::vector<CallArgument> arguments)
      : node(node), context(context), arguments(std::move(arguments)), argumentNames(argumentNamesOf(this->arguments)) {}

  CallableExpressionNode &node;
  ILGenContext &context;
  std::vector<CallArgument> arguments;  // normalised
  std::vector<std::string> argumentNames;

  // Callee-name resolution.
  std::string calleeText;                      // the token text, trimmed
  std::string calleeName;                      // without explicit type arguments, maybe "Application."-prefixed
  std::vector<std::string> explicitTypeArguments;
  std::string leadingTypeArgument;
  std::string calleeTextAsType;                // the text qualified as a type
  bool isGenericTypeApplication = false;
  std::string calleeTypeName;                  // the class a construction would build
  std::vector<std::string> calleeSegments;
  bool isMemberForm = false;
  bool isTypeForm = false;
};

// The overload record of a generic function's specialised copy: its symbol,
// parameters and return type.
FunctionOverload specializedFunctionOverload(const GenericFunctionSpec &spec);

// The callee's name and facts (the first Application-member step included);
// true when the call was lowered here (a function used as a value).
bool resolveCalleeName(CallSite &site, ILValue &result);
// The second Application-member step: a bare name of an Application method
// gets the prefix "Application.".
void qualifyApplicationMember(CallSite &site, bool requireLowerCase);

// print(...) and input(...).
ILValue lowerPrintCall(CallSite &site);
ILValue lowerInputCall(CallSite &site);
// str, compile, sizeof, eval, exit, the clocks and the last-error queries.
bool isInlineBuiltinCall(std::string_view text);
ILValue lowerInlineBuiltinCall(CallableExpressionNode &node, ILGenContext &context);
// Assert.assertTrue, assertFalse, assertThrows, assertFails and assertEquals,
// lowered inline into a test and an assertion failure.
ILValue lowerAssertionCall(CallSite &site);
// type(x).
ILValue lowerTypeCall(CallableExpressionNode &node, ILGenContext &context);
// Casts ("__zolv_cast__" + target type, the operand as the only child).
bool isCastCall(const CallableExpressionNode &node);
ILValue lowerCastCall(CallableExpressionNode &node, ILGenContext &context);
// An object read as the given type where the static types vouch for none:
// a number exactly (an integer out of the type's range raises
// ValueException "Invalid Int value", a Double read as an integer
// ClassCastException), any other type checked as a cast from Object checks it.
ILValue emitCheckedObjectRead(ILGenContext &context, const TokenPtr &token, const ILValue &object,
                              const std::string &targetText, const std::shared_ptr<Context> &scope);
// String() and String(x); nothing when the argument has no value (the
// call is then an ordinary construction).
bool lowerStringConstruction(CallSite &site, ILValue &result);
// super(...) or this(...) inside a constructor: the constructor of the
// superclass or of the class itself, called on the object under construction.
ILValue lowerConstructorDelegation(CallSite &site);
// What a call of a class name becomes: a construction (lowered into result),
// or no class and a member call or bare call to try next.
enum class ConstructionRoute { Constructed, MemberCall, ImplicitThis };
ConstructionRoute lowerObjectConstruction(CallSite &site, ILValue &result);
// A bare call of an instance method of this (found at run time when a
// subclass may override it); false when there is no this or no such method.
bool lowerImplicitThisCall(CallSite &site, ILValue &result);
// The method a member call reaches: the receiver's static type, the class
// that declares the chosen overload, and the receiver's value (unused for a
// static method).
struct MethodCallTarget {
  std::string receiverType;
  std::string owner;
  std::string methodName;
  MethodOverload overload;
  ILValue receiver;
  bool calledThroughType = false;  // Class.method(...)
  bool throughSuper = false;       // super.method(...): never dispatched
  // An instance call through a receiver that may be null (not this, not
  // super): its class as the program writes it, named when it is null.
  std::string nullableReceiverType;
};
// The built-in collection methods lowered straight to their natives
// (CollectionMethodCalls.cpp). The receiver-method family: sort and sortNew
// of an array list, sort of an NDArray, the map methods; the receiver is
// lowered only once the family takes the call.
bool lowerReceiverMethodFamily(CallSite &site, ILValue &result);
// The member path's sorts of a variable named alone: a primitive buffer in
// place, a list or NDArray variable through its typed native.
bool lowerVariableSortFastPaths(CallSite &site, const std::string &methodName, const std::string &name,
                                ILValue &result);
// NDArray.random(n) on the class, for an array of Double and an integer
// argument: one call of the runtime's random 1-D array native. False, with
// nothing written, when any condition does not hold.
bool lowerStaticNDArrayRandom(CallSite &site, const std::string &methodName, const MemberCallReceiver &receiver,
                              ILValue &result);
// The member path's fast paths once the receiver is lowered: the list sort
// by element type, list add (a list variable without an element type learns
// it from the value), map get with a default, and the list methods sort,
// sortNew, count and join.
bool lowerCollectionMethodFastPaths(CallSite &site, const std::string &methodName, MemberCallReceiver &receiver,
                                    ILValue &result);
// The overload of the method for the call's arguments, searched from the
// type up: the arguments as typed, then re-typed against each overload of
// the call's kind (resolveOverloadWithAdaptedArguments), then with each
// non-negative integer literal typed UInt. False when none takes them.
bool resolveMemberCallOverload(const CallSite &site, const std::string &type, const std::string &methodName,
                               bool isStatic, std::string &owner, MethodOverload &overload);
// Whether the call names an argument and an overload of the method takes its
// arguments when the names are left out: the names, not the values, are
// what no overload binds.
bool onlyArgumentNamesUnbound(const CallSite &site, const std::string &type, const std::string &methodName);
// Throws "<callee> has no parameter named '<name>' ..." (unknownArgumentNameMessage)
// at the argument's name when a named argument of the call names no
// parameter of any overload of the method on the type or its superclasses;
// returns otherwise.
void raiseOnUnknownArgumentName(const CallSite &site, const std::string &type, const std::string &methodName,
                                const std::string &shownCallee);
// The second try: for each overload of the owner whose static flag is the
// call's, the argument types adapted to it and resolution run again; on
// success argumentTypes holds the adapted types.
bool resolveOverloadWithAdaptedArguments(const CallSite &site, const std::string &ownerType,
                                         const std::string &methodName, bool isStatic,
                                         std::vector<std::string> &argumentTypes, std::string &declaringClass,
                                         MethodOverload &overload);
// receiver.name(...) where name is a field or property: its access checked,
// then a function value read and invoked, or (without arguments) the member
// read. False, nothing emitted, when the receiver has no such member or a
// plain member is called with arguments.
bool emitPropertyValueCall(CallSite &site, const MemberCallReceiver &receiver, const std::string &memberName,
                           ILValue &result);
// A call whose name no method of the receiver declares: a member holding a
// function or read without arguments, toString found at run time, invoke or
// call of a function value. False when it is none of these.
bool lowerCallWithoutMethod(CallSite &site, const std::string &methodName, const MemberCallReceiver &receiver,
                            ILValue &result);
// A call without arguments that resolution did not take: the read of a
// field or property of that name, its access checked. False when there is none.
bool lowerMemberReadAfterResolution(CallSite &site, const std::string &methodName,
                                    const MemberCallReceiver &receiver, ILValue &result);
// The overload of a bare call's method of this (resolveMemberCallOverload
// for an instance call); false when there is none.
bool findMethodOverload(const CallSite &site, const std::string &type, const std::string &name, std::string &owner,
                        MethodOverload &overload);
// The element parameter of a native collection method (add, remove, count,
// indexOf, lastIndexOf, operatorin on a HashSet, ArrayList, Array or
// ImmutableList, by the receiver's type or the owner; the overload native, or
// the receiver or owner an instance of a generic class with native methods):
// index 1 of a two parameter add (add(index, item)), else 0; -1 when the call
// has none. It is passed boxed, without a type check.
std::int32_t collectionElementParameter(const std::shared_ptr<Context> &scope, const TokenPtr &token,
                                        const std::string &receiverType, const std::string &owner,
                                        const std::string &methodName, const MethodOverload &overload);
// The core both member-call paths share once each found its owner: notnull
// and count checks, the argument binding, the symbol, the dispatch decision
// and the call.
ILValue emitMethodCallCore(CallSite &site, const MethodCallTarget &target);
// A member call once its arguments are lowered: what the call instruction
// is made of. The arguments are kept unboxed for a reflective invocation,
// which boxes them only on the path that makes it.
struct MethodCallLowering {
  explicit MethodCallLowering(const MethodCallTarget &target) : target(target) {}
  const MethodCallTarget &target;
  std::string argumentListText;  // the receiver entry first for a call on a value
  std::string methodSymbol;      // with its "__dup" overload suffix
  std::string returnIRType;
  std::vector<LoweredArgument> deferredArguments;  // one per parameter, in parameter order
  std::vector<ILValue> boxedArguments;             // filled by the first reflective invocation
  // A string literal argument passed as its pooled constant, uncopied
  // (empty: none), for a callee that only reads it: a built-in native of
  // the read-only list, or the library method named by `readOnlyMethod`,
  // which every other implementation a virtual call may reach (an
  // override) must get a fresh copy in its place for.
  std::string sharedLiteral;
  bool readOnlyMethod = false;
  // The shared literal's text as a runtime string holds it (up to its first
  // NUL): its bytes and characters, for a library append that writes it in
  // place with no count at run time.
  std::int64_t sharedLiteralBytes = -1;
  std::int64_t sharedLiteralCharacters = -1;
  // Those bytes themselves, which such an append may store as constants.
  std::string sharedLiteralText;
  // The library's append of a builder with a String value (no literal):
  // the runtime writes the value's text in place when it fits.
  bool textPiece = false;
  // The same with an Int value (boxed to be passed): the runtime writes its
  // decimal text in place when it fits.
  bool intPiece = false;
};
// Whether the call's first argument, when it is a plain string literal, may
// be passed as its pooled constant, and to what kind of callee.
enum class ReadOnlyCallee { None, Native, LibraryMethod };
ReadOnlyCallee readOnlyLiteralCallee(const CallSite &site, const MethodCallTarget &target);
// Replaces the shared literal among the call's arguments by a fresh copy of
// it, written here (nothing when there is none).
void copySharedLiteralArgument(ILGenContext &generation, MethodCallLowering &call);
// Two types one may be bound to the other (a method bound to a function type,
// parameter by parameter and then the result; an implementor's method to an
// interface's): equal texts, either one Object by its simple name, or each
// assignable to the other. False without a Context for different texts.
bool typesEquivalentForBinding(const std::shared_ptr<Context> &context, const std::string &a, const std::string &b);
// Whether the error type an asserted expression is known at compile time to
// raise ("None": it raises none) satisfies Assert.assertFails or
// Assert.assertThrows with the expected type (resolved, and as written;
// empty when none was written). Errors of the class loader answer false.
bool matchesExpectedErrorType(const std::shared_ptr<Context> &context, const TokenPtr &token,
                              const std::string &outcome, bool assertFails, bool assertThrows,
                              const std::string &expected, const std::string &expectedAsWritten);
// How the call is dispatched (classifyDispatch over the call's facts).
DispatchKind classifyMethodCall(const CallSite &site, const MethodCallTarget &target);
// The arguments boxed into a list and the method invoked by name and
// signature on the receiver's class (Zolv_invokeReflectedMethodSig); a
// primitive result is read from the boxed value's "_value".
ILValue emitReflectiveMethodInvocation(CallSite &site, MethodCallLowering &call);
// A method whose owner is an interface: an ordinary instance call takes the
// address its receiver's class gives (emitClassResolvedCall); a native one
// tests the receiver against each implementing class in turn. False when
// neither applies (the call is then dispatched).
bool emitInterfaceMethodCall(CallSite &site, MethodCallLowering &call, ILValue &result);
// The call through the implementation's address that the receiver's class
// gives, falling back to a reflective invocation. The call site remembers
// the address it was given for a receiver's type id (its word of the module,
// compiler/base/VirtualSiteLayout.h) and asks the runtime
// (Zolv_resolveVirtualMethodAtSite) only for another class or after the
// registry changed; for a method whose implementations may return a value of
// another IR type than the declared result, the runtime checks the found
// method's result kind (Zolv_resolveVirtualMethodResultAtSite).
ILValue emitClassResolvedCall(CallSite &site, MethodCallLowering &call);
// The call of a method whose arguments were lowered one per parameter: a
// virtual call asks the receiver's class for the implementation's address
// and falls back to a reflective invocation; every other kind is a direct
// call of the symbol.
ILValue emitDispatchedMethodCall(CallSite &site, MethodCallLowering &call);
// The call of a method with a named argument or a variadic overload: the
// packed virtual call for a variadic interface method or an overridable
// method, a reflective invocation for another interface method, else a
// direct call.
ILValue emitPackedMethodCall(CallSite &site, MethodCallLowering &call);

// The call of a generic method of the owner class, specialised for this
// call's arguments (and explicit type arguments) and called directly.
ILValue emitGenericMethodCall(CallSite &site, const std::string &ownerClass, const std::string &receiverType,
                              const std::string &methodName, bool isStatic, const ILValue &receiver);
// The call of the method on the type is a generic static method call: the
// type declares or inherits a generic method of the name, and type
// arguments are written or the type has no ordinary method of the name.
bool usesStaticGenericMethod(const std::shared_ptr<Context> &context, const std::string &methodName,
                             const std::vector<std::string> &explicitTypeArguments, const std::string &typeName);
// One generic method request of a member call (a list's sort among them)
// passed on to emitGenericMethodCall with what the call fixed: its site,
// receiver type, method name and receiver value.
void emitSortCallForward(ILValue &result, CallSite &site, const std::string &ownerClass, const MethodCallTarget &target,
                         bool isStatic);
// The class a member call's method is looked up in, tried through the
// variants of the receiver's type; true when the call was lowered on the way
// as a generic method call (into result). Otherwise target.receiverType is
// the lookup type. TypeError "Unknown generic method " + type + "." + method
// when type arguments are given to a method that takes none.
bool searchMethodOwner(CallSite &site, MethodCallTarget &target, bool isStatic, ILValue &result);

// A call whose callee is dotted: Class.method(...), super.method(...) or
// receiver.method(...); false when the callee has no receiver segment.
bool lowerMemberCall(CallSite &site, ILValue &result);
// The call of a method on a classified receiver, the one path of dotted
// callees and of the member operator with a call: String and primitive
// fast paths, overload choice, the calls without a method, the checks, then
// emitMethodCallCore.
ILValue lowerMethodCallOnReceiver(CallSite &site, const std::string &methodName, MemberCallReceiver receiver);
// A bare callee that is no method of this: a user function, or the errors
// of an unknown one.
ILValue lowerUnqualifiedFunctionCall(CallSite &site);

// The lambda object of a "__zolv_lambda_expr__" call (LambdaExpressions.cpp).
ILValue lowerLambdaExpression(CallableExpressionNode &node);
// A call of a variable holding a function value: invoked through the
// reflective invoker; false when the callee is no such variable.
bool lowerFunctionValueCall(CallSite &site, ILValue &result);
// The result type a call of a function value of the type takes when the
// value's own result type is not it (a lambda with parameters of no type,
// typed with the call's arguments): empty when it is.
std::string functionValueSiteResult(const std::shared_ptr<Context> &scope, const TokenPtr &token,
                                    const std::string &type, bool fits, const std::string &callResult);
// The same for v.invoke(...) of a variable v holding a function value, typed
// as one (not as an Object).
std::string variableInvokeSiteResult(const CallSite &site, const std::string &receiverType);

} // namespace zolv::compiler
