// Property and field values through their reflection descriptors
// (zolv.reflection.Property and Attribute: "_name", "_accessible", "_flags"
// with bit 0 public, and an Attribute's declared "_type"), and the
// descriptors of a type listed for `Type.properties` and `Type.attributes`.
#include <exception>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/invocation/DynamicMembers.h"
#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/core/objects/TypeNames.h"
#include "runtime/core/objects/TypeRegistry.h"
#include "runtime/core/reflection/TypeObjects.h"
#include "runtime/core/services/LibraryServices.h"
#include "runtime/core/objects/NativeFields.h"

namespace zolv::runtime {

namespace member_descriptor_detail {

// Returns a copy of the text, so later changes to the descriptor's field do not reach the caller.
// A null object and a field that reads as null both give an empty string, which callers cannot
// tell from an empty name.
std::string descriptorText(const void *object, const char *name) {
  const void *value = object == nullptr ? nullptr : Zolv_getField_ptr(object, name);
  return value == nullptr ? std::string() : std::string(static_cast<const char *>(value));
}

// An error already pending is kept and this message is dropped, so the first failure is the one
// reported.
void raiseQuietly(const std::string &message) {
  if (!hasPendingError()) Zolv_raise(raised::TypeError, message.c_str());
}

// Either source is enough: the accessible field, or the public bit of the flags. With the field at
// 0, flags of 9 pass (9 & 1 is 1) and flags of 8 are refused (8 & 1 is 0).
bool accessible(void *descriptor) {
  return nf::readBoolean<NativeField::ReflectAccessible>(descriptor) != 0 || (nf::readInt<NativeField::Flags>(descriptor) & 1) != 0;
}

// A field's value read by the declared type's kind.
void *readAttributeFieldValue(void *target, const std::string &name, const std::string &declaredType) {
  // The tests below compare simple names, so a qualified declared type has to be reduced first.
  const std::string simple = runtimeSimpleTypeName(declaredType);
  // Both floating types are read through the double getter; the simple name then tells the boxing
  // which type to produce.
  if (simple == "Float" || simple == "Double") return boxFloatingAsType(simple, Zolv_getField_double(target, name.c_str()));
  if (isIntegerSimpleName(simple) || simple == "CodeUnit" || simple == "Char")
    return boxIntegerAsType(simple, Zolv_getField_i64(target, name.c_str()));
  // The Type object of Boolean carries the full name "zolv.Bool".
  if (simple == "Boolean" || simple == "Bool") return Zolv_boxBool(Zolv_getField_i1(target, name.c_str()) != 0 ? 1 : 0);
  // Every other type is read as a pointer and returned without boxing. An empty declared type,
  // from a descriptor whose type is null, ends here too.
  return Zolv_getField_ptr(target, name.c_str());
}

// One listed member, copied under the registry lock.
struct MemberCopy {
  std::string name;
  std::string type;
  std::int64_t flags = 0;
};

// Properties (fields when `fields` is set) of the type a Type object names.
std::vector<MemberCopy> copyMembers(void *type, bool fields) {
  // A null type gives an empty name, which finds no record below and so yields an empty list, not
  // an error.
  const std::string name = type == nullptr ? std::string() : typeObjectRegisteredName(type);
  std::vector<MemberCopy> members;
  // The record pointer is used only while this lock is held. Names and types are copied out as
  // strings, so the caller can work on them after the lock is released.
  RegistryLock lock;
  const RuntimeTypeRecord *record = name.empty() ? nullptr : findRuntimeType(name);
  if (record == nullptr) return members;
  if (fields) {
    for (const RuntimeFieldRecord &field : record->fields) members.push_back({field.name, field.type, field.flags});
  } else {
    for (const RuntimePropertyRecord &property : record->properties)
      members.push_back({property.name, property.type, property.flags});
  }
  return members;
}

// Works in two steps: copyMembers takes and releases the registry lock, then the descriptors are
// allocated and filled from the copies. Each call builds a new list with new descriptors, in the
// registry's order.
void *listMembers(void *type, bool fields) {
  const std::vector<MemberCopy> members = copyMembers(type, fields);
  void *list = libraryServices().newList();
  for (const MemberCopy &member : members) {
    void *descriptor = Zolv_allocObject(fields ? "zolv.reflection.Attribute" : "zolv.reflection.Property");
    // The text is duplicated because the string in the copied member is destroyed when this
    // function returns.
    nf::writeText<NativeField::Name>(descriptor, Zolv_stringDuplicate(member.name.c_str()));
    // Every member but a private one may be read through its descriptor.
    nf::writeBoolean<NativeField::ReflectAccessible>(descriptor, (member.flags & kDeclarationPrivateFlag) == 0 ? 1 : 0);
    // The whole flag word is stored, since accessible() later tests its public bit.
    nf::writeInt<NativeField::Flags>(descriptor, member.flags);
    // Only an attribute gets a type here: Attribute.getValue needs it to choose how the field is
    // read, while a property is read by name alone.
    if (fields) nf::writeReference<NativeField::ReflectType>(descriptor, Zolv_typeByName(member.type.c_str()));
    libraryServices().appendListElement(list, descriptor);
  }
  return list;
}

} // namespace member_descriptor_detail

} // namespace zolv::runtime

extern "C" {

// Reads by member name on the target, so the descriptor's type plays no part. A refused read
// returns null with an error pending.
void *zolv_reflection_Property_getValue(void *property, void *target) {
  namespace mbd = zolv::runtime::member_descriptor_detail;
  // The return type is spelled out because the lambda returns both nullptr and a void pointer,
  // which deduction would reject as different types.
  return zolv::runtime::runGuardedNative([&]() -> void * {
    if (property == nullptr || target == nullptr) {
      mbd::raiseQuietly("Property.getValue expects a non-null target");
      return nullptr;
    }
    const std::string name = mbd::descriptorText(property, "_name");
    if (!mbd::accessible(property)) {
      mbd::raiseQuietly("Property " + name + " is not accessible");
      return nullptr;
    }
    return Zolv_getMemberDynamic(target, name.c_str());
  });
}

void zolv_reflection_Property_setValue(void *property, void *target, void *value) {
  namespace mbd = zolv::runtime::member_descriptor_detail;
  // The 0 returned on each path is discarded; a refused write shows only as a pending error.
  zolv::runtime::runGuardedNative([&]() -> int {
    if (property == nullptr || target == nullptr) {
      mbd::raiseQuietly("Property.setValue expects a non-null target");
      return 0;
    }
    const std::string name = mbd::descriptorText(property, "_name");
    if (!mbd::accessible(property)) {
      mbd::raiseQuietly("Property " + name + " is not accessible");
      return 0;
    }
    Zolv_setMemberDynamic(target, name.c_str(), value);
    return 0;
  });
}

// Unlike Property.getValue, this reads the target's field directly under the descriptor's exact
// name, using the getter that fits the declared type.
void *zolv_reflection_Attribute_getValue(void *attribute, void *target) {
  namespace mbd = zolv::runtime::member_descriptor_detail;
  return zolv::runtime::runGuardedNative([&]() -> void * {
    if (attribute == nullptr || target == nullptr) {
      mbd::raiseQuietly("Attribute.getValue expects a non-null target");
      return nullptr;
    }
    const std::string name = mbd::descriptorText(attribute, "_name");
    if (!mbd::accessible(attribute)) {
      mbd::raiseQuietly("Attribute " + name + " is not accessible");
      return nullptr;
    }
    void *type = zolv::runtime::nf::readReference<zolv::runtime::NativeField::ReflectType>(attribute);
    // For example, a type registered as "Double" leads to the double getter and a boxed result,
    // while a null type leaves this empty and leads to the pointer read.
    const std::string declared = type == nullptr ? std::string() : zolv::runtime::typeObjectRegisteredName(type);
    return mbd::readAttributeFieldValue(target, name, declared);
  });
}

void *__zolv_propget_zolv_Type_properties(void *type) {
  namespace mbd = zolv::runtime::member_descriptor_detail;
  return zolv::runtime::runGuardedNative([&]() -> void * { return mbd::listMembers(type, false); });
}

void *__zolv_propget_zolv_Type_attributes(void *type) {
  namespace mbd = zolv::runtime::member_descriptor_detail;
  return zolv::runtime::runGuardedNative([&]() -> void * { return mbd::listMembers(type, true); });
}

} // extern "C"
