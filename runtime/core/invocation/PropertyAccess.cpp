#include "runtime/core/invocation/PropertyAccess.h"

#include <atomic>
#include <bit>
#include <cmath>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/invocation/MethodTargets.h"
#include "runtime/core/invocation/ReflectedNativeCalls.h"
#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeThreads.h"
#include "runtime/core/objects/TypeNames.h"
#include "runtime/core/objects/TypeRegistry.h"
#include "runtime/core/reflection/ReflectionNatives.h"

namespace zolv::runtime {

namespace property_detail {

enum class ValueClass { Void, Integral, Floating, Boolean, Object };

ValueClass valueClassOf(std::string_view declaredType) {
  const std::string simple = runtimeSimpleTypeName(declaredType);
  if (simple.empty() || simple == "Void") return ValueClass::Void;
  if (isIntegralOrCharSimpleName(simple)) return ValueClass::Integral;
  if (isFloatingSimpleName(simple)) return ValueClass::Floating;
  if (isBooleanSimpleName(simple)) return ValueClass::Boolean;
  return ValueClass::Object;
}

std::string_view beforeGenericArguments(std::string_view name) { return name.substr(0, name.find('<')); }

bool isInterfaceRecord(const RuntimeTypeRecord &type) {
  return (static_cast<std::uint32_t>(type.flags) & kInterfaceTypeFlag) != 0;
}

void raiseIfQuiet(const std::string &message) {
  if (!hasPendingError()) Zolv_raise(raised::TypeError, message.c_str());
}

// A copy of one field slot, taken under the object mutex.
struct SlotCopy {
  bool found = false;
  FieldSlot slot{};
};

SlotCopy copySlot(RuntimeObject *object, const std::string &name) {
  SlotCopy copy;
  ObjectLockGuard guard = lockIfThreadsStarted();
  if (const FieldRef slot = findFieldSlot(object, std::string_view(name))) {
    copy.found = true;
    copy.slot = *slot;
  }
  return copy;
}

void *resolveFirstAccessor(const ResolvedPropertyInfo &info, std::string_view member, bool setter) {
  for (const std::string &candidate : accessorSymbolCandidates(info.ownerNames, member, setter))
    if (void *address = resolveNativeSymbol(candidate.c_str())) return address;
  return nullptr;
}

void *callGetter(void *getter, void *object, const ResolvedPropertyInfo &info) {
  switch (valueClassOf(info.declaredType)) {
  case ValueClass::Void:
    reinterpret_cast<void (*)(void *)>(getter)(object);
    return nullptr;
  case ValueClass::Integral:
    return boxAccessorResult(info.declaredType, info.native != 0,
                             static_cast<std::uint64_t>(reinterpret_cast<std::int64_t (*)(void *)>(getter)(object)));
  case ValueClass::Floating:
    return boxAccessorResult(info.declaredType, info.native != 0,
                             std::bit_cast<std::uint64_t>(reinterpret_cast<double (*)(void *)>(getter)(object)));
  case ValueClass::Boolean:
    if (info.native != 0)
      return boxAccessorResult(info.declaredType, true,
                               static_cast<std::uint32_t>(reinterpret_cast<std::int32_t (*)(void *)>(getter)(object)));
    return boxAccessorResult(info.declaredType, false, reinterpret_cast<std::uint8_t (*)(void *)>(getter)(object));
  case ValueClass::Object: break;
  }
  return reinterpret_cast<void *(*)(void *)>(getter)(object);
}

void callSetter(void *setter, void *object, const ResolvedPropertyInfo &info, const ReflectedArgument &argument) {
  switch (argument.kind) {
  case static_cast<std::int32_t>(ReflectedArgumentKind::Integer):
    reinterpret_cast<void (*)(void *, std::int64_t)>(setter)(object, argument.integer);
    return;
  case static_cast<std::int32_t>(ReflectedArgumentKind::Real):
    reinterpret_cast<void (*)(void *, double)>(setter)(object, argument.real);
    return;
  case static_cast<std::int32_t>(ReflectedArgumentKind::Truth):
    if (info.native != 0) reinterpret_cast<void (*)(void *, std::int32_t)>(setter)(object, argument.truth != 0);
    else reinterpret_cast<void (*)(void *, bool)>(setter)(object, argument.truth != 0);
    return;
  default: reinterpret_cast<void (*)(void *, void *)>(setter)(object, argument.pointer);
  }
}

} // namespace property_detail

namespace pd = property_detail;

bool markTypeNameVisited(VisitedTypeNames &visited, std::string_view typeName) {
  if (typeName.empty()) return false;
  return visited.insert("$visit:" + runtimeCanonicalTypeName(typeName)).second;
}

void addAccessorOwnerName(VisitedTypeNames &visited, std::vector<std::string> &ownerNames, std::string_view typeName) {
  if (typeName.empty()) return;
  if (visited.insert("$owner:" + std::string(typeName)).second) ownerNames.emplace_back(typeName);
}

PropertyInHierarchy findPropertyInHierarchy(const RuntimeTypeRecord *type, std::string_view member,
                                            VisitedTypeNames &visited) {
  if (type == nullptr) return {};
  const std::string &key = type->displayName.empty() ? type->name : type->displayName;
  if (!visited.insert(key).second) return {};
  for (const RuntimePropertyRecord &property : type->properties)
    if (property.name == member) return {&property, type};
  // An interface only declares the property: a superclass that implements
  // it (a class implementing the interface may inherit the accessors) is
  // preferred, and the interface's declaration answers only when no class
  // above has one.
  PropertyInHierarchy declared;
  const std::string_view prefix(kImplementsAnnotationPrefix);
  for (const RuntimeAnnotationRecord &annotation : type->annotations) {
    if (!annotation.name.starts_with(prefix)) continue;
    const std::string_view interfaceName = pd::beforeGenericArguments(std::string_view(annotation.name).substr(prefix.size()));
    declared = findPropertyInHierarchy(findRuntimeType(interfaceName), member, visited);
    if (declared.property != nullptr) break;
  }
  if (type->superName.empty()) return declared;
  PropertyInHierarchy inherited =
      findPropertyInHierarchy(findRuntimeType(pd::beforeGenericArguments(type->superName)), member, visited);
  if (declared.property == nullptr) return inherited;
  if (inherited.property != nullptr && !pd::isInterfaceRecord(*inherited.owner)) return inherited;
  return declared;
}

void collectAccessorOwnerNames(const RuntimeTypeRecord *type, std::vector<std::string> &ownerNames,
                               VisitedTypeNames &visited) {
  while (type != nullptr) {
    bool added = markTypeNameVisited(visited, type->displayName);
    added = markTypeNameVisited(visited, type->name) || added;
    added = markTypeNameVisited(visited, type->displayFullName) || added;
    added = markTypeNameVisited(visited, runtimeSimpleTypeName(type->displayName)) || added;
    added = visited.insert("$visit-ptr:" + std::to_string(reinterpret_cast<std::uintptr_t>(type))).second || added;
    if (!added) return;
    addAccessorOwnerName(visited, ownerNames, type->displayName);
    addAccessorOwnerName(visited, ownerNames, type->name);
    if (type->superName.empty()) return;
    type = findRuntimeType(pd::beforeGenericArguments(type->superName));
  }
}

RuntimeTypeRecord *propertyOwnerTypeOf(const void *value) {
  RuntimeTypeRecord *type = nullptr;
  if (RuntimeObject *object = asRuntimeObject(value)) {
    const std::int32_t typeId = object->typeId();
    if (typeId != 0) type = findRuntimeTypeById(typeId);
    if (type == nullptr) type = findRuntimeType(classNameText(object));
  }
  if (type == nullptr && value != nullptr) {
    const std::string typeName = objectTypeNameText(value);
    if (!typeName.empty()) type = findRuntimeType(typeName);
  }
  return type;
}

void fillResolvedPropertyInfo(const RuntimeTypeRecord *ownType, const PropertyInHierarchy &found,
                              ResolvedPropertyInfo &info) {
  const RuntimePropertyRecord &property = *found.property;
  info.declaredType = property.type;
  info.flags = static_cast<std::uint32_t>(property.flags);
  info.isAuto = property.flagBit12;
  info.readable = property.hasGetter;
  info.writable = property.hasSetter;
  info.native = property.isNative;
  info.getter = property.getterAddress;
  info.setter = property.setterAddress;
  info.declaredOnInterface = pd::isInterfaceRecord(*found.owner) ? 1 : 0;
  info.found = 1;
  info.ownerNames.clear();
  VisitedTypeNames ownerWalk;
  collectAccessorOwnerNames(ownType, info.ownerNames, ownerWalk);
}

bool resolvePropertyInfo(const void *object, std::string_view member, ResolvedPropertyInfo &info) {
  info = ResolvedPropertyInfo{};
  const RuntimeTypeRecord *type = propertyOwnerTypeOf(object);
  if (type == nullptr) return false;
  VisitedTypeNames searched;
  const PropertyInHierarchy found = findPropertyInHierarchy(type, member, searched);
  if (found.property == nullptr) return false;
  fillResolvedPropertyInfo(type, found, info);
  return true;
}

std::vector<std::string> accessorSymbolCandidates(const std::vector<std::string> &ownerNames, std::string_view member,
                                                  bool setter) {
  const std::string prefix = setter ? "__zolv_propset_" : "__zolv_propget_";
  std::vector<std::string> candidates;
  const auto add = [&](std::string candidate) {
    for (const std::string &existing : candidates)
      if (existing == candidate) return;
    candidates.push_back(std::move(candidate));
  };
  for (const std::string &owner : ownerNames) {
    if (owner.empty()) continue;
    add(prefix + symbolNamePart(owner) + "_" + std::string(member));
    add(prefix + symbolNamePart(runtimeSimpleTypeName(owner)) + "_" + std::string(member));
  }
  return candidates;
}

void *boxAccessorResult(std::string_view declaredType, bool nativeProperty, std::uint64_t bits) {
  switch (pd::valueClassOf(declaredType)) {
  case pd::ValueClass::Void: return nullptr;
  case pd::ValueClass::Integral:
    return reboxAsDeclaredNumericType(Zolv_boxInt(static_cast<std::int64_t>(bits)), declaredType);
  case pd::ValueClass::Floating:
    return reboxAsDeclaredNumericType(Zolv_boxDouble(std::bit_cast<double>(bits)), declaredType);
  case pd::ValueClass::Boolean:
    return Zolv_boxBool(nativeProperty ? static_cast<std::uint32_t>(bits) != 0 : static_cast<std::uint8_t>(bits) != 0);
  case pd::ValueClass::Object: break;
  }
  return reinterpret_cast<void *>(static_cast<std::uintptr_t>(bits));
}

void *callPropertyGetter(void *getter, void *object, const ResolvedPropertyInfo &info) {
  return pd::callGetter(getter, object, info);
}

bool readPropertyValue(void *object, const ResolvedPropertyInfo &info, std::string_view member, void *&value) {
  value = nullptr;
  if (info.readable == 0) {
    pd::raiseIfQuiet("Property " + std::string(member) + " is write-only");
    return false;
  }
  void *getter = info.getter;
  if (getter == nullptr && info.getterLookedUp == 0) getter = pd::resolveFirstAccessor(info, member, false);
  if (getter != nullptr) {
    value = pd::callGetter(getter, object, info);
    return true;
  }
  if (info.isAuto != 0 || info.native != 0 || info.declaredOnInterface != 0)
    return readPropertyBackingField(object, member, info, info.native != 0, info.isAuto != 0, value);
  return false;
}

bool readPropertyBackingField(void *object, std::string_view member, const ResolvedPropertyInfo &info,
                              bool nativeFlag, bool autoFlag, void *&value) {
  value = nullptr;
  RuntimeObject *runtimeObject = asRuntimeObject(object);
  if (runtimeObject == nullptr) return false;
  pd::SlotCopy copy = pd::copySlot(runtimeObject, "_" + std::string(member));
  if (!copy.found && nativeFlag) copy = pd::copySlot(runtimeObject, std::string(member));
  if (!copy.found && !autoFlag) return false;
  const FieldSlot &slot = copy.slot;
  const bool integerSlot = slot.kind == FieldSlotKind::I64 || slot.kind == FieldSlotKind::I1;
  const std::string simple = runtimeSimpleTypeName(info.declaredType);
  switch (pd::valueClassOf(info.declaredType)) {
  case pd::ValueClass::Floating: {
    double number = 0.0;
    if (slot.kind == FieldSlotKind::Double) number = slot.number;
    else if (integerSlot) number = static_cast<double>(slot.integer);
    value = boxFloatingAsType(simple, number);
    return true;
  }
  case pd::ValueClass::Integral: {
    std::int64_t integer = 0;
    if (integerSlot) integer = slot.integer;
    else if (slot.kind == FieldSlotKind::Double && std::isfinite(slot.number)) integer = static_cast<std::int64_t>(slot.number);
    value = boxIntegerAsType(simple, integer);
    return true;
  }
  case pd::ValueClass::Boolean: {
    bool truth = false;
    if (integerSlot) truth = slot.integer != 0;
    else if (slot.kind == FieldSlotKind::Double) truth = slot.number != 0.0 || std::isnan(slot.number);
    value = Zolv_boxBool(truth ? 1 : 0);
    return true;
  }
  default: value = slot.kind == FieldSlotKind::Pointer ? slot.pointer : nullptr; return true;
  }
}

bool writePropertyValue(void *object, const ResolvedPropertyInfo &info, std::string_view member, void *value) {
  const std::string name(member);
  if ((info.flags & kPropertyReadonlyFlag) != 0) {
    pd::raiseIfQuiet("Property " + name + " is readonly");
    return false;
  }
  if (info.writable == 0) {
    pd::raiseIfQuiet("Property " + name + " has no setter");
    return false;
  }
  ReflectedArgument argument;
  std::string message;
  if (!convertReflectedArgument(value, info.declaredType, member, 0, argument, message)) {
    if (!message.empty()) pd::raiseIfQuiet(message);
    return false;
  }
  void *setter = info.setter != nullptr ? info.setter : pd::resolveFirstAccessor(info, member, true);
  if (setter != nullptr) {
    pd::callSetter(setter, object, info, argument);
    return true;
  }
  if (writePropertyBackingField(object, member, info, value, true)) return true;
  pd::raiseIfQuiet("Property " + name + " has no setter");
  return false;
}

bool writePropertyBackingField(void *object, std::string_view member, const ResolvedPropertyInfo &info, void *value,
                               bool force) {
  RuntimeObject *runtimeObject = asRuntimeObject(object);
  if (runtimeObject == nullptr) return false;
  std::string fieldName = "_" + std::string(member);
  const bool underscored = pd::copySlot(runtimeObject, fieldName).found;
  if (!underscored && pd::copySlot(runtimeObject, std::string(member)).found) fieldName = std::string(member);
  else if (!underscored && !force) return false;
  ReflectedArgument argument;
  std::string message;
  if (!convertReflectedArgument(value, info.declaredType, member, 0, argument, message)) {
    if (!message.empty()) pd::raiseIfQuiet(message);
    return false;
  }
  switch (pd::valueClassOf(info.declaredType)) {
  case pd::ValueClass::Floating: Zolv_setField_double(object, fieldName.c_str(), argument.real); break;
  case pd::ValueClass::Integral: Zolv_setField_i64(object, fieldName.c_str(), argument.integer); break;
  case pd::ValueClass::Boolean: Zolv_setField_i1(object, fieldName.c_str(), argument.truth != 0 ? 1 : 0); break;
  default: Zolv_setField_ptr(object, fieldName.c_str(), argument.pointer); break;
  }
  return true;
}

} // namespace zolv::runtime
