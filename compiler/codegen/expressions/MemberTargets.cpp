/*
 * Emits the IR that reads, writes or updates in place a field or property whose owner class and
 * record the caller has already looked up. Load, store and update all start from the same derived
 * facts (IR type, storage name, kind of owner), so they agree on which slot or accessor stands for
 * a member. A load packs these facts into a request and leaves the choice of path to
 * emitDispatchedMemberRead. A store chooses for itself, and branches at run time when the object's
 * class may bring its own setter. Instructions go to the current ILGenContext in call order, so
 * reordering calls here reorders the generated program.
 */
#include "compiler/codegen/expressions/MemberTargets.h"

#include "compiler/codegen/expressions/CallEmission.h"
#include "compiler/codegen/expressions/DispatchClassification.h"
#include "compiler/codegen/expressions/MemberAccess.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/FixedFieldAccess.h"
#include "compiler/codegen/nodes/IrTypes.h"
#include "compiler/codegen/nodes/MemberReads.h"
#include "compiler/context/Context.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/base/CompilerException.h"

namespace zolv::compiler {

namespace member_target_detail {

// What a read and a write of one member share.
struct TargetFacts {
  std::string irType;
  // Set for properties only; a plain field leaves it false whatever its owner is.
  bool ownerIsInterface = false;
  // Never true together with ownerIsInterface.
  bool nativeClassProperty = false;
  // The name of the slot that holds the value, which can differ from the member name written in
  // the source.
  std::string storageName;
};

// Works from the record and the owner alone, without emitting anything. It must be called again
// whenever the owner changes, because an interface and the class implementing it give different
// facts for the same member name.
TargetFacts targetFactsOf(const std::string &owner, const std::string &memberName, const FieldInfo &member,
                          const std::shared_ptr<Context> &context) {
  TargetFacts facts;
  facts.irType = irTypeOf(member.type);
  const bool isProperty = member.flag(FieldInfo::Property);
  facts.ownerIsInterface = isProperty && isInterfaceTypeName(context, owner);
  facts.nativeClassProperty = isProperty && member.flag(FieldInfo::BodilessAccessors) && !facts.ownerIsInterface &&
                              isBuiltinPropertyClassName(owner);
  // A stored property without signal or accessor code lives in an underscored field if the owner
  // has one: count is kept in _count when hasField finds _count, and otherwise in count itself.
  // Without a context the plain name is used.
  const bool backing = isProperty && member.flag(FieldInfo::Stored) && !member.flag(FieldInfo::Signal) &&
                       !member.flag(FieldInfo::AccessorCode) && !facts.ownerIsInterface &&
                       !facts.nativeClassProperty && context && context->hasField(owner, "_" + memberName);
  facts.storageName = backing ? "_" + memberName : memberName;
  return facts;
}

// The class whose accessors serve the member.
std::string accessorClassOf(const std::string &owner, const TargetFacts &facts) {
  const std::string simple = simpleTypeName(owner);
  // Both path classes share the accessors of one class, so the symbol must be built from that
  // class. Only native properties are redirected; any other member keeps its owner.
  if (facts.nativeClassProperty && (simple == "FilePath" || simple == "FolderPath")) return "zolv.io.Path";
  return owner;
}

// True when the value has to pass through getter or setter code. A plain field always answers
// false, and so does an ordinary stored property of a class, which is reached through its slot.
bool usesAccessor(const FieldInfo &member, const TargetFacts &facts) {
  return member.flag(FieldInfo::Property) &&
         (facts.ownerIsInterface || !member.flag(FieldInfo::Stored) || facts.nativeClassProperty ||
          member.flag(FieldInfo::Signal) || member.flag(FieldInfo::AccessorCode));
}

// Completes the names of the runtime's field functions: i64 gives Zolv_setField_i64, while i8* and
// every other type not listed here give Zolv_setField_ptr.
std::string kindSuffix(const std::string &irType) {
  if (irType == "i64" || irType == "double" || irType == "i1") return irType;
  return "ptr";
}

// Only the type text is chosen here and no cast is emitted, so a value of the ptr kind must
// already be an i8*.
std::string valueArgumentType(const std::string &irType) { return kindSuffix(irType) == "ptr" ? "i8*" : irType; }

// Writes without testing the object's run-time class; callers settle dispatch first. The value is
// printed under facts.irType with no conversion, so it must already have that type. The facts and
// the name constant must belong to this owner, not to an interface above it.
void emitDirectWrite(const std::string &owner, const std::string &memberName, const FieldInfo &member,
                     bool staticAccess, const ILValue &object, const ILValue &value,
                     const std::shared_ptr<Context> &context, const TokenPtr &token, const TargetFacts &facts,
                     const ILValue &nameConstant) {
  ILGenContext &generation = currentILGenContext();
  if (usesAccessor(member, facts)) {
    const std::string setter = accessorSymbol(context, "__zolv_propset_", accessorClassOf(owner, facts), memberName);
    // A setter runs code of its own, which may raise: the trace names this
    // assignment, and an enclosing handler sees the error.
    emitUpdateCurrentCallSite(generation, token);
    // A static setter takes the value alone; an instance setter takes the object before it.
    if (staticAccess) {
      generation.emit("call void @" + setter + "(" + facts.irType + " " + value.value + ")");
    } else {
      generation.emit("call void @" + setter + "(" + object.type + " " + object.value + ", " + facts.irType + " " +
                      value.value + ")");
    }
    emitPendingErrorCheck(generation);
    return;
  }
  const std::string suffix = kindSuffix(facts.irType);
  const std::string argument = ", " + valueArgumentType(facts.irType) + " " + value.value + ")";
  if (!staticAccess) {
    // A declared field of the owner's class chain is written in place.
    if (const FixedFieldPlace place = fixedFieldPlace(context, owner, facts.storageName); place.offset != 0) {
      // Offset 0 means that the field has no fixed place, and the write then falls through to the
      // runtime call that finds the field by name.
      emitFixedFieldWrite(generation, object.value, place, fixedLayoutWordOf(context, owner), suffix, nameConstant.value,
                          value.value);
      return;
    }
    generation.emit("call void @Zolv_setField_" + suffix + "(i8* " + object.value + ", i8* " + nameConstant.value +
                    argument);
    return;
  }
  // The slot is keyed by class name and storage name together. The member name is passed only for
  // the TypeError raised when a generic class is written without type arguments.
  const ILValue className = generation.stringConstant(staticFieldClassName(owner, context, token, memberName));
  generation.emit("call void @Zolv_setStaticField_" + suffix + "(i8* " + className.value + ", i8* " +
                  nameConstant.value + argument);
}

// A write through the run-time lookup of the object's class: its setter's
// code may raise, so the trace names this assignment and the error leaves
// before the next statement.
void emitCheckedDynamicSet(ILGenContext &generation, const ILValue &object, const std::string &memberName,
                           const ILValue &value, const TokenPtr &token) {
  emitUpdateCurrentCallSite(generation, token);
  emitDynamicPropertySet(generation, object, memberName, value);
  emitPendingErrorCheck(generation);
}

} // namespace member_target_detail

namespace mtd = member_target_detail;

// The write-only check comes first, so a refused read leaves no instructions behind.
ILValue emitMemberLoad(const std::string &owner, const std::string &memberName, const FieldInfo &member,
                       bool staticAccess, const ILValue &object, const TokenPtr &token,
                       const std::shared_ptr<Context> &context, const std::string &receiverClass, bool throughSuper) {
  ILGenContext &generation = currentILGenContext();
  if (member.flag(FieldInfo::Property) && !member.flag(FieldInfo::Readable)) {
    throw CompilerException(token, "Property " + owner + "." + memberName + " is write-only",
                            CompilerException::TypeErrorKind);
  }
  // A read through super runs the accessor of a class, never an interface's.
  if (throughSuper && !staticAccess) {
    // The record is fetched again for the implementing class, since the interface's record does
    // not tell how that class stores the value. The recursion ends once the lookup answers with
    // the owner it was given.
    if (const std::string implementing = implementingClassOf(context, receiverClass, memberName, owner);
        implementing != owner)
      return emitMemberLoad(implementing, memberName, context->findField(implementing, memberName), staticAccess,
                            object, token, context, receiverClass, throughSuper);
  }
  // The facts and the name constant.
  const mtd::TargetFacts facts = mtd::targetFactsOf(owner, memberName, member, context);
  const ILValue nameConstant = generation.stringConstant(facts.storageName);
  MemberReadRequest request;
  request.member = member;
  request.receiverIsInterface = facts.ownerIsInterface;
  request.isNativeBuiltinProperty = facts.nativeClassProperty;
  // Accessor class and declaring class are passed separately: a native property of FilePath names
  // zolv.io.Path here but keeps FilePath as its declaring type.
  request.receiverTypeName = mtd::accessorClassOf(owner, facts);
  request.declaringTypeName = owner;
  request.context = context;
  request.token = token;
  // The source name, not the storage name: a lookup by name on the run-time class must ask for
  // count even where the slot is _count.
  request.memberName = memberName;
  request.isStaticAccess = staticAccess;
  request.memberIRType = facts.irType;
  request.ilContext = &generation;
  request.object = object;
  request.fieldNameConstant = nameConstant.value;
  request.readsBackingField = facts.storageName != memberName;
  const bool dispatch =
      needsDynamicPropertyDispatch(context, member, owner, receiverClass, staticAccess, throughSuper, object);
  // Without a known receiver class, the owner serves as the class the object is expected to have.
  return emitDispatchedMemberRead(request, dispatch, receiverClass.empty() ? owner : receiverClass);
}

// With direct set, the run-time class is never tested, so an overriding setter in a subclass is
// not run.
void emitMemberStore(const std::string &owner, const std::string &receiverClass, const std::string &memberName,
                     const FieldInfo &member, bool staticAccess, const ILValue &object, const ILValue &value,
                     const TokenPtr &token, const std::shared_ptr<Context> &context, bool direct) {
  ILGenContext &generation = currentILGenContext();
  const mtd::TargetFacts facts = mtd::targetFactsOf(owner, memberName, member, context);
  const ILValue nameConstant = generation.stringConstant(facts.storageName);
  // A direct store (through super, a constructor's own initialisation) runs
  // the setter of a class, never an interface's.
  if (direct && !staticAccess) {
    if (const std::string implementing = implementingClassOf(context, receiverClass, memberName, owner);
        implementing != owner) {
      const FieldInfo record = context->findField(implementing, memberName);
      // Facts and name constant are both derived anew, because those computed above describe the
      // interface and would select its accessor.
      const mtd::TargetFacts own = mtd::targetFactsOf(implementing, memberName, record, context);
      mtd::emitDirectWrite(implementing, memberName, record, staticAccess, object, value, context, token, own,
                           generation.stringConstant(own.storageName));
      return;
    }
  }
  if (direct || !needsDynamicPropertyDispatch(context, member, owner, receiverClass, staticAccess, false, object)) {
    mtd::emitDirectWrite(owner, memberName, member, staticAccess, object, value, context, token, facts, nameConstant);
    return;
  }
  // An interface has no setter of its own to call directly, so the run-time lookup is the only
  // path and no class test is emitted.
  if (facts.ownerIsInterface) {
    mtd::emitCheckedDynamicSet(generation, object, memberName, value, token);
    return;
  }
  // The static receiver class is compared, not the declaring one. With a receiver of class Shape,
  // a Shape object takes the direct path and an object of a subclass Circle takes the lookup,
  // which finds the setter Circle may declare.
  const std::string expected = instantiateTypeNameOrKeep(receiverClass.empty() ? owner : receiverClass, context, token);
  const std::string condition = emitRuntimeOwnerTypeMatches(object.value, expected, simpleTypeName(expected));
  const std::string directLabel = generation.newLabel("property_set_direct");
  const std::string dynamicLabel = generation.newLabel("property_set_dynamic");
  const std::string end = generation.newLabel("property_set_end");
  generation.emit("br i1 " + condition + ", label %" + directLabel + ", label %" + dynamicLabel);
  generation.emitLabel(directLabel);
  mtd::emitDirectWrite(owner, memberName, member, staticAccess, object, value, context, token, facts, nameConstant);
  // Both paths must end in a branch to the common label, since a basic block needs a terminator
  // before the next label. A store yields no value, so nothing has to be merged there.
  generation.emit("br label %" + end);
  generation.emitLabel(dynamicLabel);
  mtd::emitCheckedDynamicSet(generation, object, memberName, value, token);
  generation.emit("br label %" + end);
  generation.emitLabel(end);
}

// Reads, changes and writes a numeric field at its fixed place in one go. A false answer comes
// before any use of the generation context or the callback, so the caller can still emit a
// separate load and store.
bool emitFixedMemberUpdate(const std::string &owner, const std::string &receiverClass, const std::string &memberName,
                           const FieldInfo &member, bool staticAccess, const ILValue &object,
                           const std::shared_ptr<Context> &context, bool throughSuper,
                           const std::function<ILValue(const ILValue &)> &update) {
  // Properties are left out because their reads and writes may have to run accessors; static
  // members have no object to address.
  if (staticAccess || member.flag(FieldInfo::Property) || object.type != "i8*" || object.value.empty()) return false;
  const mtd::TargetFacts facts = mtd::targetFactsOf(owner, memberName, member, context);
  if (facts.irType != "i64" && facts.irType != "double") return false;
  // Asked twice because the answer may depend on throughSuper: an update through super is accepted
  // only if the same access without super would need no dispatch either.
  if (needsDynamicPropertyDispatch(context, member, owner, receiverClass, false, throughSuper, object) ||
      needsDynamicPropertyDispatch(context, member, owner, receiverClass, false, false, object))
    return false;
  const FixedFieldPlace place = fixedFieldPlace(context, owner, facts.storageName);
  if (place.offset == 0) return false;
  ILGenContext &generation = currentILGenContext();
  const ILValue nameConstant = generation.stringConstant(facts.storageName);
  // The callback receives the current value as an IR operand and returns the one to store, so
  // whatever it emits depends on the read having come first.
  emitFixedFieldUpdate(generation, object.value, place, fixedLayoutWordOf(context, owner), facts.irType, nameConstant.value, [&](const std::string &current) {
                         const ILValue updated = update(makeILValue(facts.irType, current));
                         // The result goes back into a slot of fixed type. An update that turns an
                         // i64 field into a double is refused here, so callers must convert before
                         // returning. The exception carries no token and therefore no source
                         // position.
                         if (updated.type != facts.irType)
                           throw CompilerException(nullptr, "Invalid member update value " + updated.type,
                                                   CompilerException::GeneralErrorKind);
                         return updated.value;
                       });
  return true;
}

} // namespace zolv::compiler
