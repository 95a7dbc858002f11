#include "runtime/core/invocation/DynamicMembers.h"

#include <array>
#include <atomic>
#include <cmath>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/invocation/ConstructorDescriptors.h"
#include "runtime/core/invocation/MethodDescriptors.h"
#include "runtime/core/invocation/PropertyAccess.h"
#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/CollectionTypeNames.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/core/objects/RuntimeThreads.h"
#include "runtime/core/objects/TypeNames.h"
#include "runtime/core/objects/TypeRegistry.h"
#include "runtime/core/reflection/TypeObjects.h"
#include "runtime/core/services/LibraryServices.h"
#include "runtime/core/objects/NativeFields.h"

namespace raised = zolv::runtime::raised;

namespace zolv::runtime {

namespace dynamic_member_detail {

// Flag bits of the reflection descriptors' "_flags" field by member name.
struct DescriptorFlag {
  const char *member;
  int bit;
  bool property;
  bool attribute;
};
constexpr DescriptorFlag kDescriptorFlags[] = {
    {"isPublic", 0, true, true},     {"isPrivate", 1, true, true},     {"isProtected", 2, true, true},
    {"isStatic", 3, true, true},     {"isReadonly", 6, true, true},    {"isWriteonly", 18, true, false},
    {"isConst", 17, false, true},
};

bool readDescriptorMember(void *value, std::string_view simple, std::string_view member, void *&result) {
  const bool property = simple == "Property";
  if (!property && simple != "Attribute") return false;
  if (member == "name") {
    result = nf::readTextPointer<NativeField::Name>(value);
    return true;
  }
  if (member == "flags") {
    result = Zolv_boxInt(nf::readInt<NativeField::Flags>(value));
    return true;
  }
  for (const DescriptorFlag &flag : kDescriptorFlags) {
    if (member != flag.member || !(property ? flag.property : flag.attribute)) continue;
    const std::int64_t flags = nf::readInt<NativeField::Flags>(value);
    result = Zolv_boxBool(((static_cast<std::uint64_t>(flags) >> flag.bit) & 1U) != 0 ? 1 : 0);
    return true;
  }
  return false;
}

// The declared type of an integer-kind field of the object's class or of its
// bases ("Char", "Byte", "Int", ...), empty for a field of any other type: a
// character field keeps its code in an integer slot, and a read by name gives
// the character back; a field narrower than a Long keeps only values of its
// type. The integer fields of a class are collected once per registry
// generation.
std::string_view integerFieldType(RuntimeObject *object, std::string_view field) {
  struct ClassIntegerFields {
    std::uint64_t generation = 0;
    bool filled = false;
    std::vector<std::pair<std::string, std::string>> fields;
  };
  const auto collect = [](RuntimeObject *of, ClassIntegerFields &into) {
    RegistryLock lock;
    // The nearest declaration of a name decides, also when it is no
    // integer: a name met again further up is skipped.
    std::unordered_set<std::string_view> seen;
    const RuntimeTypeRecord *record = findRuntimeType(classNameText(of));
    for (int depth = 0; record != nullptr && depth < 64; ++depth) {
      for (const RuntimeFieldRecord &candidate : record->fields) {
        if ((candidate.flags & kDeclarationStaticFlag) != 0 || !seen.insert(candidate.name).second) continue;
        std::string simple = runtimeSimpleTypeName(candidate.type);
        if (simple == "Char" || simple == "CodeUnit" || isIntegerSimpleName(simple))
          into.fields.emplace_back(candidate.name, std::move(simple));
      }
      record = record->superName.empty() ? nullptr : findRuntimeTypeByName(std::string_view(record->superName));
    }
  };
  const auto lookup = [field](const ClassIntegerFields &in) {
    for (const auto &known : in.fields)
      if (known.first == field) return std::string_view(known.second);
    return std::string_view();
  };
  // By the interned class name: one entry per class, with or without a
  // type id yet.
  thread_local std::unordered_map<InternedName, ClassIntegerFields> classes;
  const std::uint64_t generation = registryGeneration();
  ClassIntegerFields &entry = classes[object->className()];
  if (!entry.filled || entry.generation != generation) {
    entry.fields.clear();
    collect(object, entry);
    entry.generation = generation;
    entry.filled = true;
  }
  return lookup(entry);
}

// A field's value boxed by its slot kind, an integer by the field's declared
// class (a character field's code as its character); null for an unset slot
// or a null pointer. A name without a slot
// takes the pointer read, which also answers the reserved names mapped onto
// an object's payload.
void *readFieldBoxed(void *value, const std::string &name) {
  RuntimeObject *object = asRuntimeObject(value);
  if (object == nullptr) return Zolv_getField_ptr(value, name.c_str());
  bool found = false;
  FieldSlot copy{};
  {
    ObjectLockGuard guard = lockIfThreadsStarted();
    if (const FieldRef slot = findFieldSlot(object, std::string_view(name))) {
      found = true;
      copy = *slot;
    }
  }
  if (!found) return Zolv_getField_ptr(value, name.c_str());
  switch (copy.kind) {
  case FieldSlotKind::I64: return boxIntegerFieldValue(integerFieldBoxType(object, name), copy.integer);
  case FieldSlotKind::Double: return Zolv_boxDouble(copy.number);
  case FieldSlotKind::I1: return Zolv_boxBool(copy.integer != 0 ? 1 : 0);
  case FieldSlotKind::Pointer: return copy.pointer;
  default: return nullptr;
  }
}

void raiseIfQuiet(const std::string &message) {
  if (!hasPendingError()) Zolv_raise(raised::TypeError, message.c_str());
}

// What the property search answered for earlier reads on this thread, by type
// id and member name (a property with the getter it resolved to, or none:
// read the fields); valid for one registry generation. Only reads that got as
// far as the search are kept: the rules before it depend on the type's name
// and the member alone, so the same type id and member reach it again. Each
// hash has two entries, a new answer taking the one filled before the other,
// so two members read in turn whose hashes meet keep their answers.
struct PropertyReadCacheEntry {
  std::uint64_t generation = 0;
  std::int32_t typeId = 0;
  std::string member;
  ResolvedPropertyInfo info;
};
constexpr std::size_t kPropertyReadPairs = 32;
thread_local std::array<PropertyReadCacheEntry, 2 * kPropertyReadPairs> propertyReadCache;
// Per pair, the entry the next new answer takes.
thread_local std::array<std::uint8_t, kPropertyReadPairs> propertyReadNext;

// The type id an object already carries (other threads may store it).
std::int32_t resolvedTypeIdOf(const void *value) {
  RuntimeObject *object = asRuntimeObject(value);
  if (object == nullptr) return 0;
  return object->typeId();
}

std::size_t propertyReadPair(std::int32_t typeId, std::string_view member) {
  const std::uint64_t hash = fnv1a64(member) ^ (static_cast<std::uint64_t>(static_cast<std::uint32_t>(typeId)) * 0x9E3779B97F4A7C15ULL);
  return static_cast<std::size_t>(hash & (kPropertyReadPairs - 1));
}

bool answersFor(const PropertyReadCacheEntry &entry, std::int32_t typeId, std::string_view member) {
  return entry.generation == registryGeneration() && entry.typeId == typeId && entry.member == member;
}

const ResolvedPropertyInfo *cachedProperty(const void *value, std::string_view member) {
  const std::int32_t typeId = resolvedTypeIdOf(value);
  if (typeId == 0) return nullptr;
  const std::size_t pair = propertyReadPair(typeId, member);
  for (std::size_t way = 0; way < 2; ++way)
    if (const PropertyReadCacheEntry &entry = propertyReadCache[2 * pair + way]; answersFor(entry, typeId, member))
      return &entry.info;
  return nullptr;
}

void rememberProperty(const void *value, std::string_view member, const ResolvedPropertyInfo &info) {
  const std::int32_t typeId = resolvedTypeIdOf(value);
  if (typeId == 0) return;
  const std::size_t pair = propertyReadPair(typeId, member);
  std::size_t way = answersFor(propertyReadCache[2 * pair + 1], typeId, member) ? 1
                    : answersFor(propertyReadCache[2 * pair], typeId, member) ? 0
                                                                              : propertyReadNext[pair];
  if (way == propertyReadNext[pair]) propertyReadNext[pair] = static_cast<std::uint8_t>(way ^ 1);
  PropertyReadCacheEntry &entry = propertyReadCache[2 * pair + way];
  entry.generation = registryGeneration();
  entry.typeId = typeId;
  entry.member.assign(member);
  entry.info = info;
  // The getter symbol, resolved once for the generation.
  if (entry.info.found != 0 && entry.info.getter == nullptr && entry.info.readable != 0) {
    for (const std::string &candidate : accessorSymbolCandidates(entry.info.ownerNames, member, false))
      if ((entry.info.getter = resolveNativeSymbol(candidate.c_str())) != nullptr) break;
    // A property without a getter symbol reads its backing field: the
    // failed lookups are not repeated on every read.
    entry.info.getterLookedUp = 1;
  }
}

// The object has a field of that name (which may hold null).
bool holdsField(void *value, const std::string &name) {
  RuntimeObject *object = asRuntimeObject(value);
  if (object == nullptr) return false;
  ObjectLockGuard guard = lockIfThreadsStarted();
  return findFieldSlot(object, std::string_view(name)) != nullptr;
}

// The declared type of an instance field of the object's class or of one of
// its base classes, nearest first; empty when none declares it.
std::string declaredInstanceFieldType(void *value, std::string_view field) {
  RuntimeObject *object = asRuntimeObject(value);
  if (object == nullptr) return {};
  RegistryLock lock;
  const RuntimeTypeRecord *record = findRuntimeType(classNameText(object));
  for (int depth = 0; record != nullptr && depth < 64; ++depth) {
    for (const RuntimeFieldRecord &candidate : record->fields)
      if (candidate.name == field && (candidate.flags & kDeclarationStaticFlag) == 0) return candidate.type;
    record = record->superName.empty() ? nullptr : findRuntimeTypeByName(std::string_view(record->superName));
  }
  return {};
}

// A declared field never written reads as compiled code reads it, as a
// written zero of its kind reads: 0, 0.0, false, or null for an object.
bool readUnwrittenField(void *value, std::string_view field, void *&result) {
  const std::string declared = declaredInstanceFieldType(value, field);
  if (declared.empty()) return false;
  const std::string simple = runtimeSimpleTypeName(declared);
  if (isFloatingSimpleName(simple)) result = Zolv_boxDouble(0.0);
  else if (isBooleanSimpleName(simple)) result = Zolv_boxBool(0);
  else if (isIntegralOrCharSimpleName(simple)) result = Zolv_boxInt(0);
  else result = nullptr;
  return true;
}

void *readFieldMember(void *value, const std::string &member) {
  void *result = readFieldBoxed(value, member);
  if (result != nullptr) return result;
  if (!member.empty() && member.front() == '_') return nullptr;
  if (!member.empty() && (result = readFieldBoxed(value, "_" + member)) != nullptr) return result;
  // A field that holds null reads as null, not as an unknown member.
  if (holdsField(value, member) || (!member.empty() && holdsField(value, "_" + member))) return nullptr;
  if (readUnwrittenField(value, member, result)) return result;
  // Named as the program writes the class (a script class without its file key).
  const std::string shown = runtimeDisplayTypeName(objectTypeNameText(value));
  raiseIfQuiet("Unknown member " + (shown.empty() ? std::string("Object") : shown) + "." + member);
  return nullptr;
}

void *getMember(void *value, const char *memberText) {
  // A type and member met before on this thread: straight to its property or
  // its fields.
  if (const ResolvedPropertyInfo *cached = cachedProperty(value, memberText)) {
    void *result = nullptr;
    if (cached->found == 0) return readFieldMember(value, memberText);
    if (readPropertyValue(value, *cached, memberText, result)) return result;
  }
  const std::string member(memberText);
  const std::string simple = runtimeSimpleTypeName(objectTypeNameText(value));
  const std::string displayed = runtimeDisplayTypeName(objectTypeNameText(value));
  const std::string shownType = displayed.empty() ? std::string("Object") : displayed;
  // The value's type.
  if (member == "type") return Zolv_typeByName(Zolv_objectTypeName(value));
  // The size of a text (its characters) or of a native collection. A text
  // is no runtime object, and its type is registered only once the program
  // loads the String class, which a program that reads nothing but the size
  // never does.
  if (member == "size") {
    if (asRuntimeObject(value) == nullptr)
      return Zolv_boxInt(libraryServices().textSize(static_cast<const char *>(value)));
    const std::int32_t kind = sizedCollectionKind(simple);
    if (kind >= 0) return Zolv_boxInt(libraryServices().collectionSize(value, kind));
  }
  // Path queries: the path natives are not part of this build's library.
  // Reflection descriptors.
  void *result = nullptr;
  if (readDescriptorMember(value, simple, member, result)) return result;
  // The listings of a Type object, which the runtime makes by name.
  if (simple == "Type" && member == "methods") return __zolv_propget_zolv_Type_methods(value);
  if (simple == "Type" && member == "properties") return __zolv_propget_zolv_Type_properties(value);
  if (simple == "Type" && member == "attributes") return __zolv_propget_zolv_Type_attributes(value);
  if (simple == "Type" && member == "constructors") return __zolv_propget_zolv_Type_constructors(value);
  // Properties of the registered type.
  ResolvedPropertyInfo info;
  bool found = false;
  {
    RegistryLock lock;
    found = resolvePropertyInfo(value, member, info);
  }
  rememberProperty(value, member, info);
  if (found) {
    if (readPropertyValue(value, info, member, result)) return result;
    raiseIfQuiet("Unable to resolve property getter " + shownType + "." + member);
    return nullptr;
  }
  // Fields, then the private field of the name.
  return readFieldMember(value, member);
}

void setMember(void *object, const char *memberText, void *value) {
  const std::string member(memberText);
  // A property's setter.
  ResolvedPropertyInfo info;
  bool found = false;
  {
    RegistryLock lock;
    found = resolvePropertyInfo(object, member, info);
  }
  if (found) {
    (void)writePropertyValue(object, info, member, value);
    return;
  }
  // An existing field, else the private field of the name.
  if (assignExistingField(object, member.c_str(), value, member)) return;
  // A declared field no code has written yet: the value goes into its own
  // slot as its declared type holds it, so reads of the field see it.
  if (assignUnwrittenDeclaredField(object, member.c_str(), value, member)) return;
  if (member.empty() || member.front() == '_') {
    Zolv_setField_ptr(object, member.c_str(), value);
    return;
  }
  const std::string privateName = "_" + member;
  if (assignExistingField(object, privateName.c_str(), value, member)) return;
  if (assignUnwrittenDeclaredField(object, privateName.c_str(), value, member)) return;
  Zolv_setField_ptr(object, privateName.c_str(), value);
}

} // namespace dynamic_member_detail

const ResolvedPropertyInfo *cachedPropertyRead(const void *value, std::string_view member) {
  return dynamic_member_detail::cachedProperty(value, member);
}

std::int32_t sizedCollectionKind(std::string_view simpleTypeName) {
  if (isMutableListType(simpleTypeName)) return 0;
  if (isImmutableListType(simpleTypeName)) return 1;
  if (isMapType(simpleTypeName)) return 4;
  if (isTupleType(simpleTypeName)) return 3;
  if (isHashSetType(simpleTypeName)) return 5;
  if (isArrayType(simpleTypeName)) return 2;
  return -1;
}

bool valueAsInt64(const void *value, std::int64_t &out) {
  if (value == nullptr || !isRuntimeObject(value)) return false;
  const std::string simple = runtimeSimpleTypeName(objectTypeNameText(value));
  if (simple == "Boolean") {
    out = Zolv_getField_i1(value, "_value") != 0 ? 1 : 0;
    return true;
  }
  if (isIntegerSimpleName(simple)) {
    out = Zolv_getField_i64(value, "_value");
    return true;
  }
  if (simple == "Double" || simple == "Float") {
    const double number = Zolv_getField_double(value, "_value");
    // Beyond the 64-bit range (or NaN) no integer stands for the value.
    if (!(number > -9223372036854775808.0 && number < 9223372036854775808.0)) return false;
    out = static_cast<std::int64_t>(number);
    return true;
  }
  return false;
}

bool valueAsDouble(const void *value, double &out) {
  if (value == nullptr || !isRuntimeObject(value)) return false;
  const std::string simple = runtimeSimpleTypeName(objectTypeNameText(value));
  if (simple == "Boolean") {
    out = Zolv_getField_i1(value, "_value") != 0 ? 1.0 : 0.0;
    return true;
  }
  if (isIntegerSimpleName(simple)) {
    out = static_cast<double>(Zolv_getField_i64(value, "_value"));
    return true;
  }
  if (simple == "Double" || simple == "Float") {
    out = Zolv_getField_double(value, "_value");
    return true;
  }
  return false;
}

void *readFieldByKind(void *object, const std::string &fieldName) {
  return dynamic_member_detail::readFieldBoxed(object, fieldName);
}

bool readUnwrittenDeclaredField(void *object, std::string_view fieldName, void *&result) {
  return dynamic_member_detail::readUnwrittenField(object, fieldName, result);
}

std::string_view integerFieldBoxType(RuntimeObject *object, std::string_view field) {
  const std::string_view type = dynamic_member_detail::integerFieldType(object, field);
  return type == "Int" ? std::string_view() : type;
}

void *boxIntegerFieldValue(std::string_view boxType, std::int64_t value) {
  if (boxType.empty()) return Zolv_boxInt(value);
  if (boxType == "Char" || boxType == "CodeUnit") {
    if (void *box = boxCharacterCode(boxType, value)) return box;
    return Zolv_boxInt(value);
  }
  return boxIntegerAsType(boxType, value);
}

namespace {

std::string declaredFieldSimpleType(RuntimeObject *object, std::string_view field);

// Stores the value into the field as a slot of this kind holds it, with the
// messages of a refused conversion; false for a kind no field has.
bool assignFieldOfKind(void *object, const char *fieldName, void *value, std::string_view member, FieldSlotKind kind) {
  const std::string name(member);
  std::int64_t integer = 0;
  double number = 0.0;
  switch (kind) {
  case FieldSlotKind::Unset:
  case FieldSlotKind::Pointer: Zolv_setField_ptr(object, fieldName, value); return true;
  case FieldSlotKind::I64: {
    RuntimeObject *runtimeObject = asRuntimeObject(object);
    const std::string_view declared =
        runtimeObject == nullptr ? std::string_view() : dynamic_member_detail::integerFieldType(runtimeObject, name);
    const bool characterField = declared == "Char" || declared == "CodeUnit";
    const std::string given = value != nullptr && isRuntimeObject(value)
                                  ? runtimeSimpleTypeName(objectTypeNameText(value))
                                  : std::string();
    if (characterField && (given == "Char" || given == "CodeUnit")) {
      // A character keeps its code.
      Zolv_setField_i64(object, fieldName, Zolv_getField_i64(value, "_value"));
      return true;
    }
    if (!valueAsInt64(value, integer)) {
      dynamic_member_detail::raiseIfQuiet("Cannot assign non-integer value to " + name);
      return true;
    }
    // A field narrower than a Long takes only a value of its type, as a
    // compiled assignment of a wider value is refused.
    if (!declared.empty() && !characterField && !integerFitsSimpleType(declared, integer)) {
      dynamic_member_detail::raiseIfQuiet(name + " must be a zolv." + std::string(declared) + " (not a zolv." +
                                          given + ")");
      return true;
    }
    Zolv_setField_i64(object, fieldName, integer);
    return true;
  }
  case FieldSlotKind::Double: {
    if (!valueAsDouble(value, number)) {
      dynamic_member_detail::raiseIfQuiet("Cannot assign non-floating value to " + name);
      return true;
    }
    // A Float field holds only single-precision values, rounded as a cast to
    // Float rounds them.
    RuntimeObject *runtimeObject = asRuntimeObject(object);
    if (runtimeObject != nullptr && declaredFieldSimpleType(runtimeObject, fieldName) == "Float")
      number = roundToFloat(number);
    Zolv_setField_double(object, fieldName, number);
    return true;
  }
  case FieldSlotKind::I1:
    if (valueAsInt64(value, integer)) Zolv_setField_i1(object, fieldName, integer != 0 ? 1 : 0);
    else dynamic_member_detail::raiseIfQuiet("Cannot assign non-boolean value to " + name);
    return true;
  }
  return false;
}

// The simple name of the field's declared type: the class's own field
// records first, then its base classes'; empty when none declares it.
std::string declaredFieldSimpleType(RuntimeObject *object, std::string_view field) {
  std::string declared;
  {
    RegistryLock lock;
    const RuntimeTypeRecord *record = findRuntimeType(classNameText(object));
    for (int depth = 0; record != nullptr && depth < 64 && declared.empty(); ++depth) {
      for (const RuntimeFieldRecord &candidate : record->fields)
        if (candidate.name == field && (candidate.flags & kDeclarationStaticFlag) == 0) declared = candidate.type;
      if (declared.empty())
        record = record->superName.empty() ? nullptr : findRuntimeTypeByName(std::string_view(record->superName));
    }
  }
  return declared.empty() ? std::string() : runtimeSimpleTypeName(declared);
}

// The slot kind of the field's declared type. Pointer for a type that is no
// number or Boolean; false when no record of the class declares the field.
bool declaredFieldKind(RuntimeObject *object, std::string_view field, FieldSlotKind &kind) {
  const std::string simple = declaredFieldSimpleType(object, field);
  if (simple.empty()) return false;
  if (simple == "Double" || simple == "Float") kind = FieldSlotKind::Double;
  else if (simple == "Boolean") kind = FieldSlotKind::I1;
  else if (isIntegerSimpleName(simple)) kind = FieldSlotKind::I64;
  else kind = FieldSlotKind::Pointer;
  return true;
}

} // namespace

bool assignExistingField(void *object, const char *fieldName, void *value, std::string_view member) {
  RuntimeObject *runtimeObject = asRuntimeObject(object);
  if (runtimeObject == nullptr) return false;
  FieldSlotKind kind = FieldSlotKind::Unset;
  {
    ObjectLockGuard guard = lockIfThreadsStarted();
    const FieldRef slot = findFieldSlot(runtimeObject, fieldName);
    if (slot == nullptr) return false;
    kind = slot->kind;
  }
  return assignFieldOfKind(object, fieldName, value, member, kind);
}

bool assignUnwrittenDeclaredField(void *object, const char *fieldName, void *value, std::string_view member) {
  RuntimeObject *runtimeObject = asRuntimeObject(object);
  if (runtimeObject == nullptr) return false;
  const FixedFieldLayout *layout = fixedFieldLayoutOf(runtimeObject);
  if (layout == nullptr || layout->indexOf(fieldName) < 0) return false;
  FieldSlotKind kind = FieldSlotKind::Unset;
  if (!declaredFieldKind(runtimeObject, fieldName, kind)) return false;
  return assignFieldOfKind(object, fieldName, value, member, kind);
}

} // namespace zolv::runtime

extern "C" {

void *Zolv_getMemberDynamic(void *value, const char *member) {
  if (value == nullptr || member == nullptr) return nullptr;
  try {
    return zolv::runtime::dynamic_member_detail::getMember(value, member);
  } catch (const std::bad_alloc &) {
    zolv::runtime::raiseOutOfMemoryError();
  } catch (const std::exception &error) {
    if (!zolv::runtime::hasPendingError()) Zolv_raise(raised::Exception, error.what());
  }
  return nullptr;
}

void *Zolv_getVirtualProperty_ptr(void *object, const char *member) { return Zolv_getMemberDynamic(object, member); }

// The typed reads and the writes of a property by the object's run-time
// class go through the dynamic member read and write: a read takes the
// "_value" of the box it yields (0 when it yields nothing), a write boxes its
// value first.
std::int64_t Zolv_getVirtualProperty_i64(void *object, const char *member) {
  void *value = Zolv_getMemberDynamic(object, member);
  return value != nullptr ? Zolv_getField_i64(value, "_value") : 0;
}

double Zolv_getVirtualProperty_double(void *object, const char *member) {
  void *value = Zolv_getMemberDynamic(object, member);
  return value != nullptr ? Zolv_getField_double(value, "_value") : 0.0;
}

bool Zolv_getVirtualProperty_i1(void *object, const char *member) {
  void *value = Zolv_getMemberDynamic(object, member);
  return value != nullptr && Zolv_getField_i1(value, "_value") != 0;
}

void Zolv_setVirtualProperty_i64(void *object, const char *member, std::int64_t value) {
  Zolv_setMemberDynamic(object, member, Zolv_boxInt(value));
}

void Zolv_setVirtualProperty_double(void *object, const char *member, double value) {
  Zolv_setMemberDynamic(object, member, Zolv_boxDouble(value));
}

void Zolv_setVirtualProperty_i1(void *object, const char *member, bool value) {
  Zolv_setMemberDynamic(object, member, Zolv_boxBool(value ? 1 : 0));
}

void Zolv_setVirtualProperty_ptr(void *object, const char *member, void *value) {
  Zolv_setMemberDynamic(object, member, value);
}

void Zolv_setMemberDynamic(void *object, const char *member, void *value) {
  if (object == nullptr || member == nullptr) return;
  try {
    zolv::runtime::dynamic_member_detail::setMember(object, member, value);
  } catch (const std::bad_alloc &) {
    zolv::runtime::raiseOutOfMemoryError();
  } catch (const std::exception &error) {
    if (!zolv::runtime::hasPendingError()) Zolv_raise(raised::Exception, error.what());
  }
}

} // extern "C"
