// Members of row values as the query evaluator reads them. The first read of
// a member on values of one class goes through the dynamic member read; when
// that read resolved to an auto property without a getter, later reads of
// the same class take the backing field's slot in place, an integral value
// unboxed, with the same result the dynamic read would give. A relationship
// that the entity manager loads lazily is read as its accessor reads it.
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/invocation/DynamicMembers.h"
#include "runtime/core/invocation/PropertyAccess.h"
#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeThreads.h"
#include "runtime/core/objects/TypeNames.h"
#include "runtime/core/objects/TypeRegistry.h"
#include "runtime/core/services/NumericComparison.h"
#include "runtime/lib/query/EntityRelationshipNatives.h"
#include "runtime/lib/query/QueryEvaluator.h"
#include "runtime/lib/query/QueryMemberSlots.h"

namespace zolv::runtime::query {
namespace {

constexpr const char kRelationshipPrefix[] = "\x1fzolv.relationship.";

using MemberForm = QueryMemberAccessor::Form;

// A thread's answer for one member of one class.
struct MemberReadEntry {
  QueryMemberAccessor access;
  std::string member;
};

thread_local std::array<MemberReadEntry, 64> memberReads;

std::int32_t typeIdOf(RuntimeObject *object) {
  return object == nullptr ? 0 : object->typeId();
}

MemberReadEntry &memberReadSlot(std::int32_t typeId, std::string_view member) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (char c : member) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  hash ^= static_cast<std::uint64_t>(static_cast<std::uint32_t>(typeId)) * 0x9E3779B97F4A7C15ULL;
  return memberReads[static_cast<std::size_t>((hash >> 7) & 63)];
}

// The box class of one of the eight integer classes (a text that lives as
// long as the program), or null.
const char *integerBoxName(std::string_view simple, NumericKind &kind) {
  static constexpr const char *kSigned[] = {"SByte", "Short", "Int", "Long"};
  static constexpr const char *kUnsigned[] = {"Byte", "UShort", "UInt", "ULong"};
  for (const char *name : kSigned)
    if (simple == name) {
      kind = NumericKind::SignedInteger;
      return name;
    }
  for (const char *name : kUnsigned)
    if (simple == name) {
      kind = NumericKind::UnsignedInteger;
      return name;
    }
  return nullptr;
}

// Records what the dynamic read just resolved for the value's class.
const QueryMemberAccessor *rememberMemberRead(RuntimeObject *object, void *value, const char *member) {
  const std::int32_t typeId = typeIdOf(object);
  if (typeId == 0) return nullptr;
  MemberReadEntry &slot = memberReadSlot(typeId, member);
  slot.member.assign(member);
  QueryMemberAccessor &entry = slot.access;
  entry.generation = registryGeneration();
  entry.typeId = typeId;
  entry.direct = false;
  // A site serves one name: the entry may have served another.
  entry.fieldSite = FieldSite();
  entry.slotClass = 0;
  entry.slotLayout = 0;
  entry.slotIndex = -1;
  const ResolvedPropertyInfo *info = cachedPropertyRead(value, member);
  // The dynamic read of an auto property without a getter reads the field
  // "_" + member (a native property's field may go without the mark).
  if (info == nullptr || info->found == 0 || info->readable == 0 || info->isAuto == 0 || info->native != 0 ||
      info->getter != nullptr || info->getterLookedUp == 0)
    return &entry;
  const std::string simple = runtimeSimpleTypeName(info->declaredType);
  entry.field = "_" + slot.member;
  entry.relationshipKey = std::string(kRelationshipPrefix) + slot.member;
  entry.boxType = simple;
  if ((entry.integerBox = integerBoxName(simple, entry.kind)) != nullptr) {
    entry.form = MemberForm::Integer;
  } else if (isIntegralOrCharSimpleName(simple)) {
    entry.form = MemberForm::OtherIntegral;
  } else if (isFloatingSimpleName(simple)) {
    entry.form = MemberForm::Floating;
  } else if (isBooleanSimpleName(simple)) {
    entry.form = MemberForm::Boolean;
  } else if (simple.empty() || simple == "Void") {
    return &entry;
  } else {
    entry.form = MemberForm::Object;
  }
  entry.direct = true;
  return &entry;
}

// The field's slot as entry.fieldSite.find gives it (the caller holds the
// object lock): in an object of the class and layout met last, the fixed
// slot the site found then, taken with no name compared (null while it was
// never written, as the site answers); in any other, the site's search,
// whose answer for the object's class and layout is then remembered.
FieldRef memberFieldSlot(RuntimeObject *object, const QueryMemberAccessor &entry) {
  const std::uint32_t objectClass = objectClassId(object);
  const std::uint64_t layoutWord = fixedLayoutWordOf(object);
  const bool met = objectClass != 0 && objectClass == entry.slotClass && layoutWord == entry.slotLayout;
  if (met && entry.slotIndex >= 0) {
    const FieldRef fixed = fixedSlotAt(object, static_cast<std::size_t>(entry.slotIndex));
    return fixed.order() != 0 ? fixed : nullptr;
  }
  const FieldRef found = entry.fieldSite.find(object, entry.field);
  if (!met) {
    entry.slotClass = objectClass;
    entry.slotLayout = layoutWord;
    entry.slotIndex = objectClass != 0 ? entry.fieldSite.fixedIndexIn(fixedFieldLayoutOf(object)) : -1;
  }
  return found;
}

// The field's slot and whether the object holds the relationship state of
// the member, read under the object lock; false when the field is absent.
bool copyMemberSlot(RuntimeObject *object, const QueryMemberAccessor &entry, FieldSlot &slot, bool &relationship) {
  ObjectLockGuard guard = lockIfThreadsStarted();
  const FieldRef found = memberFieldSlot(object, entry);
  if (found == nullptr) return false;
  slot = *found;
  // Only an object-valued member can be a relationship.
  relationship = false;
  // The state lives in the object's field map (no declared name is hidden).
  if (entry.form == MemberForm::Object && existingFieldMap(object) != nullptr) {
    const FieldRef state = findFieldSlot(object, std::string_view(entry.relationshipKey));
    relationship = state != nullptr && state->kind == FieldSlotKind::Pointer && state->pointer != nullptr;
  }
  return true;
}

// The backing field's value as the dynamic read gives it (the conversions
// of its backing-field read).
void directMemberValue(const QueryMemberAccessor &entry, const FieldSlot &slot, QueryMemberValue &out) {
  const bool integerSlot = slot.kind == FieldSlotKind::I64 || slot.kind == FieldSlotKind::I1;
  switch (entry.form) {
  case MemberForm::Integer:
  case MemberForm::OtherIntegral: {
    std::int64_t integer = 0;
    if (integerSlot) integer = slot.integer;
    else if (slot.kind == FieldSlotKind::Double && std::isfinite(slot.number)) integer = static_cast<std::int64_t>(slot.number);
    if (entry.form == MemberForm::Integer) {
      out.unboxed = true;
      out.number = NumericValue{entry.kind, static_cast<std::uint64_t>(integer), 0.0};
      out.boxType = entry.integerBox;
      return;
    }
    out.value = boxIntegerAsType(entry.boxType, integer);
    return;
  }
  case MemberForm::Floating: {
    double number = 0.0;
    if (slot.kind == FieldSlotKind::Double) number = slot.number;
    else if (integerSlot) number = static_cast<double>(slot.integer);
    out.value = boxFloatingAsType(entry.boxType, number);
    return;
  }
  case MemberForm::Boolean: {
    bool truth = false;
    if (integerSlot) truth = slot.integer != 0;
    else if (slot.kind == FieldSlotKind::Double) truth = slot.number != 0.0 || std::isnan(slot.number);
    out.value = Zolv_boxBool(truth ? 1 : 0);
    return;
  }
  case MemberForm::Object:
    out.value = slot.kind == FieldSlotKind::Pointer ? slot.pointer : nullptr;
    return;
  }
}

// A field of a class without a property of the name, boxed by its slot
// kind as the field read gives it (an integer as a value of the field's
// declared class, which the accessor holds); false when that is null (the
// dynamic road decides what it is).
bool plainFieldValue(const FieldSlot &slot, const QueryMemberAccessor &accessor, QueryMemberValue &out) {
  switch (slot.kind) {
  case FieldSlotKind::I64: out.value = boxIntegerFieldValue(accessor.boxType, slot.integer); break;
  case FieldSlotKind::Double: out.value = Zolv_boxDouble(slot.number); break;
  case FieldSlotKind::I1: out.value = Zolv_boxBool(slot.integer != 0 ? 1 : 0); break;
  case FieldSlotKind::Pointer: out.value = slot.pointer; break;
  default: break;
  }
  return out.value != nullptr;
}

// A relationship's read goes through the entity relationship runtime, as
// its accessor's does.
void *relationshipAware(void *value, const char *member, void *result) {
  thread_local std::string stateKey;
  stateKey.assign(kRelationshipPrefix);
  stateKey += member;
  if (Zolv_getField_ptr(value, stateKey.c_str()) == nullptr) return result;
  return Zolv_entityRelationshipRead(value, member, result);
}


// The general road: the dynamic read, its class's answer remembered.
const QueryMemberAccessor *readDynamically(RuntimeObject *object, void *value, const char *member, bool remember,
                                           QueryMemberValue &out) {
  void *result = Zolv_getMemberDynamic(value, member);
  if (Zolv_hasPendingError() != 0 || object == nullptr) {
    out.value = Zolv_hasPendingError() != 0 ? nullptr : result;
    return nullptr;
  }
  const QueryMemberAccessor *answer = remember ? rememberMemberRead(object, value, member) : nullptr;
  out.value = relationshipAware(value, member, result);
  return answer;
}

bool holdsFor(const QueryMemberAccessor &access, std::int32_t typeId) {
  return access.typeId == typeId && access.generation == registryGeneration();
}

} // namespace

void *QueryMemberValue::boxed() {
  if (unboxed) {
    value = boxIntegerAsType(std::string_view(boxType), static_cast<std::int64_t>(number.integerBits));
    unboxed = false;
  }
  return value;
}

void readQueryMemberValue(void *value, const char *member, QueryMemberValue &out, QueryMemberAccessor *accessor) {
  out = QueryMemberValue();
  RuntimeObject *object = asRuntimeObject(value);
  // An object of the class and layout the caller's accessor met last: its
  // slot straight, unless the object may hold a relationship's state.
  if (FieldSlot slot{}; object != nullptr && accessor != nullptr && accessor->direct &&
                        (accessor->form != MemberForm::Object || existingFieldMap(object) == nullptr) &&
                        cachedWrittenSlot(object, *accessor, slot)) {
    directMemberValue(*accessor, slot, out);
    return;
  }
  const std::int32_t typeId = typeIdOf(object);
  // The caller's accessor, then the thread's answer for the class.
  const QueryMemberAccessor *access = nullptr;
  if (typeId != 0 && accessor != nullptr && holdsFor(*accessor, typeId)) {
    access = accessor;
  } else if (typeId != 0) {
    const MemberReadEntry &entry = memberReadSlot(typeId, member);
    if (holdsFor(entry.access, typeId) && entry.member == member) {
      access = &entry.access;
      if (accessor != nullptr) *accessor = entry.access;
    }
  }
  if (access != nullptr) {
    if (access->direct) {
      FieldSlot slot{};
      bool relationship = false;
      if (copyMemberSlot(object, *access, slot, relationship) && !relationship) {
        directMemberValue(*access, slot, out);
        return;
      }
    }
    // A member this class reads by the dynamic road.
    (void)readDynamically(object, value, member, false, out);
    return;
  }
  const QueryMemberAccessor *answer = readDynamically(object, value, member, true, out);
  if (answer != nullptr && accessor != nullptr) *accessor = *answer;
}

void readDynamicMemberValue(void *value, const char *member, QueryMemberValue &out, QueryMemberAccessor &accessor) {
  readDynamicMemberValue(value, asRuntimeObject(value), member, out, accessor);
}

void readDynamicMemberValue(void *value, RuntimeObject *object, const char *member, QueryMemberValue &out,
                            QueryMemberAccessor &accessor) {
  out = QueryMemberValue();
  // An object of the class and layout the accessor met last: its slot
  // straight, converted as below.
  if (FieldSlot slot{}; object != nullptr && (accessor.direct || accessor.plainField) &&
                        cachedWrittenSlot(object, accessor, slot)) {
    if (accessor.direct) {
      directMemberValue(accessor, slot, out);
      return;
    }
    if (plainFieldValue(slot, accessor, out)) return;
  }
  const std::int32_t typeId = typeIdOf(object);
  const bool known = typeId != 0 && holdsFor(accessor, typeId);
  if (known && (accessor.direct || accessor.plainField)) {
    FieldSlot slot{};
    bool found = false;
    {
      ObjectLockGuard guard = lockIfThreadsStarted();
      if (const FieldRef at = memberFieldSlot(object, accessor)) {
        slot = *at;
        found = true;
      }
    }
    // An auto property's backing field as the dynamic read converts it;
    // a field of a class without such a property boxed by its slot kind,
    // as the field read gives it when that is not null. Anything else (no
    // such field, a null) takes the dynamic road, which decides what it is.
    if (found && accessor.direct) {
      directMemberValue(accessor, slot, out);
      return;
    }
    if (found && plainFieldValue(slot, accessor, out)) return;
  }
  void *result = Zolv_getMemberDynamic(value, member);
  if (Zolv_hasPendingError() != 0) return;
  out.value = result;
  // A class already met: its answer stays for the generation.
  if (known || object == nullptr) return;
  const QueryMemberAccessor *answer = rememberMemberRead(object, value, member);
  if (answer == nullptr) return;
  accessor = *answer;
  accessor.plainField = false;
  if (!accessor.direct) {
    const ResolvedPropertyInfo *info = cachedPropertyRead(value, member);
    if (info != nullptr && info->found == 0) {
      accessor.plainField = true;
      accessor.field = member;
      accessor.boxType = std::string(integerFieldBoxType(object, member));
    }
  }
}

void *readQueryMember(void *value, const char *member) {
  QueryMemberValue read;
  readQueryMemberValue(value, member, read, nullptr);
  return read.boxed();
}

} // namespace zolv::runtime::query
