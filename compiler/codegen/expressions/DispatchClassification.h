// How a method call is dispatched, the overload number behind a method's
// symbol, the visibility checks of members and methods, and the run-time
// test of an object's class against two type names.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace zolv::compiler {

class Context;
class Token;
struct FieldInfo;
struct MethodOverload;

enum class DispatchKind : std::uint8_t {
  Direct = 0,     // the overload's own symbol, no run-time lookup
  Static = 1,     // a static call
  Super = 2,      // an explicit call of the base class's method
  Native = 3,     // a native method of the runtime
  Virtual = 4,    // an instance method a subclass may override: resolved at run time
  Interface = 5,  // a method of an interface
};

struct DispatchInput {
  bool calledThroughType = false;  // the class name is written before the method name
  bool explicitBase = false;       // a call through "super"
  bool referenceReceiver = false;  // the receiver's IR type is "i8*"
  bool ownerIsInterface = false;   // the declaring class is an interface
  bool finalType = false;          // the receiver's static type or the declaring class is final
  bool overridableNative = false;  // a native method of Object, which a class may declare again
  const MethodOverload *overload = nullptr;
};

struct DispatchDecision {
  DispatchKind kind = DispatchKind::Direct;
  std::string_view reason;  // the rule that decided, for diagnostics
};

// The first rule that holds: static, super, non-reference receiver, private,
// final method, final receiver type, native (unless overridable), interface,
// else virtual. An overridable native is dispatched on the receiver's class,
// the native being what a class without its own method runs.
DispatchDecision classifyDispatch(const DispatchInput &input);

// Whether a call through the address the receiver's class gives may read
// the result in the declared result's IR type without checking the found
// method's: no value type of another IR kind is assignable to the result.
bool directResultIsSound(const std::shared_ptr<Context> &scope, const MethodOverload &overload);

// The overload's number among the overloads of that name over the class and
// its ancestors (from 1); the stored number without a Context.
std::uint64_t overloadIndexFor(const std::shared_ptr<Context> &context, const std::string &declaringClass,
                               const std::string &methodName, const MethodOverload &overload);

// "Cannot access <visibility> constant|member <name> in <class>" when the
// current code may not access the member (TypeError at the token).
void checkMemberAccess(const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token,
                       const std::string &declaringClass, const std::string &memberName, const FieldInfo &member,
                       const std::string &reachedThrough);
// "Cannot access <visibility> method <name> in <class>".
void checkMethodAccess(const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token,
                       const std::string &declaringClass, const std::string &methodName, const MethodOverload &overload,
                       const std::string &reachedThrough);

// T = call i1 @Zolv_runtimeOwnerTypeMatches(object, first, second): the name of T.
std::string emitRuntimeOwnerTypeMatches(const std::string &objectValue, std::string_view firstType,
                                        std::string_view secondType);

// The name without one leading '_'.
std::string withoutLeadingUnderscore(std::string_view name);
// The name, or "Unknown" when it is empty.
std::string typeNameOrUnknown(std::string_view name);
// 1 "package", 2 "protected", 3 "private", anything else "public".
std::string_view visibilityName(std::int32_t visibility);
// "constant" for a constant member, else "member".
std::string_view memberKindLabel(const FieldInfo &member);

} // namespace zolv::compiler
