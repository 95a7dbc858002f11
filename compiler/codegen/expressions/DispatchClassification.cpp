/*
 * Decides from a filled DispatchInput how a method call reaches its target, refuses members and
 * methods the current code may not access, and writes the run-time test of an object's class. The
 * dispatch decision and the text helpers work on their arguments alone. The soundness test, the
 * overload number and the access checks put their questions to the Context and fall back to a
 * fixed answer without one. Nothing here keeps state between calls; the run-time test alone adds
 * IR, to the current ILGenContext.
 */
#include "compiler/codegen/expressions/DispatchClassification.h"

#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/IrTypes.h"
#include "compiler/context/ShownTypeNames.h"
#include "compiler/context/Context.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/base/CompilerException.h"

namespace zolv::compiler {

// The order of the tests carries meaning, since several can hold at once: a static method called
// through "super" is Static, and a native method that is private or final is Direct, not Native.
// input.overload must be set, as it is read before the first test.
DispatchDecision classifyDispatch(const DispatchInput &input) {
  const MethodOverload &overload = *input.overload;
  if (input.calledThroughType || overload.isStatic) return {DispatchKind::Static, "static call"};
  if (input.explicitBase) return {DispatchKind::Super, "explicit base/super dispatch"};
  if (!input.referenceReceiver) return {DispatchKind::Direct, "non-reference receiver"};
  if (overload.visibility == VisibilityPrivate) return {DispatchKind::Direct, "private method"};
  if (overload.isFinal) return {DispatchKind::Direct, "final method"};
  if (input.finalType) return {DispatchKind::Direct, "final receiver type"};
  // An overridable native falls through to the last two rules and so ends as Interface or Virtual.
  if (overload.isNative && !input.overridableNative) return {DispatchKind::Native, "native method"};
  if (input.ownerIsInterface) return {DispatchKind::Interface, "interface method"};
  return {DispatchKind::Virtual, "virtual instance method"};
}

namespace {

// The value types whose results an implementation may return where the
// declared result is a wider type.
constexpr const char *kValueResultTypes[] = {"Int",  "Long",     "Short", "Byte",  "SByte",  "UInt",   "ULong",
                                             "UShort", "Char", "CodeUnit", "Float", "Double", "Boolean"};

} // namespace

// A direct call through the address the receiver's class gives reads the
// result in the declared result's IR type: sound without a check when every
// result an implementation may declare (a type assignable to the declared
// one) has that IR type. A method declared to return Object may be
// implemented returning Int, whose i64 would be read as a pointer.
bool directResultIsSound(const std::shared_ptr<Context> &scope, const MethodOverload &overload) {
  const std::string declared = overload.returnType;
  const std::string irType = irTypeOf(declared);
  // A void result is never read, so it cannot be misread. Without a scope assignability cannot be
  // asked, and the answer is true as well.
  if (irType == "void" || !scope) return true;
  for (const char *valueType : kValueResultTypes) {
    // Both halves are needed: a value type with the declared IR type is read correctly even when
    // assignable, and one of another IR type matters only if an implementation may return it.
    if (irTypeOf(valueType) != irType && scope->isAssignable(declared, valueType)) return false;
  }
  return true;
}

std::uint64_t overloadIndexFor(const std::shared_ptr<Context> &context, const std::string &declaringClass,
                               const std::string &methodName, const MethodOverload &overload) {
  if (!context) return overload.overloadIndex;
  return context->methodOverloadIndex(declaringClass, methodName, overload);
}

std::string_view visibilityName(std::int32_t visibility) {
  switch (visibility) {
  case VisibilityPackage: return "package";
  case VisibilityProtected: return "protected";
  case VisibilityPrivate: return "private";
  // Any number other than the three above lands here too, so a message can be built for every
  // value.
  default: return "public";
  }
}

std::string_view memberKindLabel(const FieldInfo &member) {
  return member.flag(FieldInfo::Const) ? "constant" : "member";
}

// Removes one underscore at most: "_count" gives "count", "__count" gives "_count", and "_" gives
// an empty string.
std::string withoutLeadingUnderscore(std::string_view name) {
  if (!name.empty() && name.front() == '_') name.remove_prefix(1);
  return std::string(name);
}

std::string typeNameOrUnknown(std::string_view name) { return name.empty() ? "Unknown" : std::string(name); }

void checkMemberAccess(const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token,
                       const std::string &declaringClass, const std::string &memberName, const FieldInfo &member,
                       const std::string &reachedThrough) {
  // Without a Context or a declaring class there is nothing to ask, so the check returns without
  // an error.
  if (!context || declaringClass.empty()) return;
  if (context->isMemberAccessibleWithReceiver(declaringClass, member, reachedThrough)) return;
  throw CompilerException(token,
                          "Cannot access " + std::string(visibilityName(member.visibility)) + " " +
                              std::string(memberKindLabel(member)) + " " + withoutLeadingUnderscore(memberName) +
                              " in " + shownTypeName(declaringClass),
                          CompilerException::TypeErrorKind);
}

void checkMethodAccess(const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token,
                       const std::string &declaringClass, const std::string &methodName, const MethodOverload &overload,
                       const std::string &reachedThrough) {
  if (!context || declaringClass.empty()) return;
  if (context->isAccessible(declaringClass, overload.visibility, reachedThrough, overload.isStatic)) return;
  throw CompilerException(token,
                          "Cannot access " + std::string(visibilityName(overload.visibility)) + " method " +
                              methodName + " in " + shownTypeName(declaringClass),
                          CompilerException::TypeErrorKind);
}

// objectValue must name an i8* value, as it goes into the call text unchanged. The returned name
// stands for an i1.
std::string emitRuntimeOwnerTypeMatches(const std::string &objectValue, std::string_view firstType,
                                        std::string_view secondType) {
  ILGenContext &context = currentILGenContext();
  const ILValue first = context.stringConstant(firstType);
  const ILValue second = context.stringConstant(secondType);
  const std::string result = context.newTemporary();
  context.emit(result + " = call i1 @Zolv_runtimeOwnerTypeMatches(i8* " + objectValue + ", i8* " + first.value +
               ", i8* " + second.value + ")");
  return result;
}

} // namespace zolv::compiler
