#include "runtime/core/values/InstanceTests.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/eval/CallbackObjects.h"
#include "runtime/core/invocation/ReflectedDispatch.h"
#include "runtime/core/objects/ByteCompare.h"
#include "runtime/core/objects/CollectionStorages.h"
#include "runtime/core/objects/CollectionTypeNames.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/TypeNames.h"
#include "runtime/core/objects/TypeReferences.h"
#include "runtime/core/objects/TypeRegistry.h"
#include "runtime/core/reflection/ReflectionNatives.h"
#include "runtime/core/values/StructuralHash.h"

namespace raised = zolv::runtime::raised;

namespace zolv::runtime {

namespace instance_detail {

struct InstanceOfCacheEntry {
  std::uint64_t generation = 0;
  std::uint32_t typeId = 0;
  // The value's interned class name, for a generic type's answer.
  const void *className = nullptr;
  std::string typeName;
  std::int32_t result = 0;
};
// Allocated by the thread's first lookup, so that it is not part of every
// thread's static thread-local block, which each new thread would clear.
InstanceOfCacheEntry *instanceOfCacheOfThread() {
  thread_local std::unique_ptr<InstanceOfCacheEntry[]> table;
  if (!table) table = std::make_unique<InstanceOfCacheEntry[]>(512);
  return table.get();
}

bool nameIn(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The interned class name of an object whose test against the generic type
// its class alone answers, or null: the type names no function, tuple,
// collection or sequence (whose elements or components the test reads),
// also inside an instance's mangled name, and the object's class has a name of its
// own (not the plain Object of a function value, whose fields say what it
// implements).
const void *classAnsweredGenericTest(const void *value, std::string_view typeName) {
  if (typeName.find("->") != std::string_view::npos) return nullptr;
  std::string_view base = typeName.substr(0, typeName.find('<'));
  if (const std::size_t dot = base.rfind('.'); dot != std::string_view::npos) base = base.substr(dot + 1);
  if (base.empty()) return nullptr;
  for (std::string_view read : {"Tuple", "List", "Array", "Collection", "Generator", "Set", "Map", "Sequence", "Iterable"})
    if (base.find(read) != std::string_view::npos) return nullptr;
  const RuntimeObject *object = asRuntimeObject(value);
  if (object == nullptr || object->className() == nullptr || object->className()->empty() || *object->className() == "NDArray")
    return nullptr;
  // A function value is a plain Object whose fields say what it implements.
  const std::string &own = *object->className();
  if (own == "Object" || own == "zolv.Object" || own.find("Tuple") != std::string::npos) return nullptr;
  return object->className();
}

bool isListLikeName(std::string_view name) {
  return nameIn(name, {"Array", "ArraySync", "ArrayList", "ArrayListSync", "ImmutableList", "LinkedList",
                       "LinkedListSync", "Generator", "IList", "List", "Collection"});
}
bool inIListFamily(std::string_view name) {
  return nameIn(name, {"Array", "ArraySync", "ArrayList", "ArrayListSync", "ImmutableList", "LinkedList",
                       "LinkedListSync", "Generator"});
}
bool inListFamily(std::string_view name) {
  return nameIn(name, {"ArrayList", "ArrayListSync", "LinkedList", "LinkedListSync"});
}
bool inCollectionFamily(std::string_view name) {
  return nameIn(name, {"ArrayList", "ArrayListSync", "LinkedList", "LinkedListSync", "HashSet", "HashSetSync",
                       "Generator"});
}
bool inSetFamily(std::string_view name) { return nameIn(name, {"HashSet", "HashSetSync"}); }
bool inMapFamily(std::string_view name) { return nameIn(name, {"HashMap", "HashMapSync", "SortedMap", "SortedMapSync"}); }

std::string_view afterFirstDot(std::string_view name) {
  const std::size_t dot = name.find('.');
  return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

std::string cutAtGeneric(std::string_view name) { return std::string(name.substr(0, std::min(name.find('<'), name.size()))); }

// Two dotted names neither of which ends with the other after a '.' (or the
// '$' of a file-private class) name classes of different packages
// ("shop.money.Price", "shop.stock.Price"), however alike their simple names.
bool dottedApart(std::string_view a, std::string_view b) {
  if (a == b || a.find('.') == std::string_view::npos || b.find('.') == std::string_view::npos) return false;
  const auto endsAfterDot = [](std::string_view longer, std::string_view shorter) {
    if (longer.size() <= shorter.size() || !longer.ends_with(shorter)) return false;
    const char before = longer[longer.size() - shorter.size() - 1];
    return before == '.' || before == '$';
  };
  return !endsAfterDot(a, b) && !endsAfterDot(b, a);
}

// A class name with a package or an outer class and no type arguments,
// array brackets or generated instance marker.
bool isPlainDottedName(std::string_view name) {
  return name.find('.') != std::string_view::npos && name.find_first_of("<[") == std::string_view::npos &&
         name.find("__T_") == std::string_view::npos;
}

// Two plain dotted names of different classes.
bool classesApart(std::string_view a, std::string_view b) {
  return isPlainDottedName(a) && isPlainDottedName(b) && dottedApart(a, b);
}

// One of the record's four names matches.
bool anyNameMatches(const RuntimeTypeRecord &record, std::string_view name) {
  if (nestedInOtherClasses(record.name, name)) return false;
  // The record's own key names its package: a class of another package
  // with the same simple name is not this one.
  if (classesApart(record.name, name)) return false;
  for (const std::string *candidate : record.allNames())
    if (runtimeTypeRefsMatch(*candidate, name)) return true;
  return false;
}

// The class name the test goes by.
std::string valueClassName(const void *value) {
  RuntimeObject *object = asRuntimeObject(value);
  if (object == nullptr) return "String";
  const std::string &className = classNameText(object);
  if (object->typeId() != 0 && (className.empty() || className == "NDArray")) return objectTypeNameText(value);
  if (className.empty()) return object->typeId() != 0 ? objectTypeNameText(value) : std::string("Object");
  return className;
}

const RuntimeTypeRecord *findLoose(const std::string &name) {
  if (const RuntimeTypeRecord *record = findRuntimeType(name)) return record;
  const std::string base = cutAtGeneric(name);
  return base != name ? findRuntimeType(base) : nullptr;
}

// Tuple components against the wanted argument types.
bool tupleMatches(const void *value, const std::string &wanted, const std::string &valueClass) {
  std::vector<std::string> wantedArguments;
  if (!typeArgumentsOf(wanted, wantedArguments)) return false;
  std::vector<std::string> valueArguments;
  const bool typed = typeArgumentsOf(valueClass, valueArguments) && valueArguments.size() == wantedArguments.size();
  const auto componentMatches = [&](std::size_t i) {
    const void *component = Zolv_getField_ptr(value, ("_" + std::to_string(i)).c_str());
    return component != nullptr && Zolv_isInstanceOf(component, wantedArguments[i].c_str()) != 0;
  };
  for (std::size_t i = 0; i < wantedArguments.size(); ++i) {
    if (!typed) {
      if (!componentMatches(i)) return false;
      continue;
    }
    const std::string_view valueArgument = afterFirstDot(valueArguments[i]);
    if (valueArgument == afterFirstDot(wantedArguments[i])) continue;
    if (valueArgument != "Object" || !componentMatches(i)) return false;
  }
  return true;
}

// The registry record of the value's class: by its name, its alias, the
// object's type id, else the loose lookup; the caller holds the registry lock.
const RuntimeTypeRecord *valueTypeRecord(const void *value, const std::string &valueClass) {
  const RuntimeTypeRecord *record = findRuntimeTypeByName(valueClass);
  if (record == nullptr) record = findRuntimeTypeByAlias(valueClass);
  RuntimeObject *object = asRuntimeObject(value);
  if (record == nullptr && object != nullptr && object->typeId() != 0) record = findRuntimeTypeById(object->typeId());
  if (record == nullptr) record = findRuntimeType(valueClass);
  return record;
}

// The collection name of the value's super-class ("ArrayList" for an
// ArrayListSync<Int>), or "" when the registry names none.
std::string superCollectionName(const void *value, const std::string &valueClass) {
  RegistryLock lock;
  const RuntimeTypeRecord *record = valueTypeRecord(value, valueClass);
  if (record == nullptr || record->superName.empty()) return {};
  return genericSimpleTypeNameString(record->superName);
}

// Whether two generic definitions are one class: the same name once file
// keys are set aside, or one is the other with a package in front (a
// lower-case first segment; an outer class in front names another class).
bool definitionsMatch(const std::string &ownName, const std::string &wantedName) {
  const std::string_view own = withoutFileKey(ownName);
  const std::string_view wanted = withoutFileKey(wantedName);
  if (own == wanted) return true;
  const std::string_view longer = own.size() > wanted.size() ? own : wanted;
  const std::string_view shorter = own.size() > wanted.size() ? wanted : own;
  if (shorter.empty() || !longer.ends_with(shorter) || longer[longer.size() - shorter.size() - 1] != '.') return false;
  const std::string_view prefix = longer.substr(0, longer.size() - shorter.size() - 1);
  if (prefix.empty()) return false;
  const std::size_t dot = prefix.rfind('.');
  const char first = prefix[dot == std::string_view::npos ? 0 : dot + 1];
  return first >= 'a' && first <= 'z';
}

// A generic instance of a program's class against a generic type: the same
// definition (a nested one's outer class included) and the same type
// arguments (Object standing for any), or the definition named with its own
// type parameters (the class whatever its arguments). The caller holds the
// registry lock.
bool genericInstanceMatches(const RuntimeTypeRecord &record, const std::string &wanted) {
  const ParsedTypeReference reference = parseTypeReference(wanted);
  if (!reference.valid || reference.arrayDepth != 0 || reference.arguments.size() != record.genericArguments.size())
    return false;
  if (!definitionsMatch(record.genericDefinition, reference.baseName)) return false;
  // An Object argument takes any argument, as the class named without
  // arguments does (Box<Object> is Box, as List<Object> is List).
  bool sameArguments = true;
  for (std::size_t i = 0; i < reference.arguments.size() && sameArguments; ++i) {
    const std::string &argument = reference.arguments[i];
    sameArguments = argument == "Object" || argument == "zolv.Object" ||
                    runtimeTypeRefsMatch(record.genericArguments[i], argument);
  }
  if (sameArguments) return true;
  const RuntimeTypeRecord *definition = findRuntimeType(record.genericDefinition);
  return definition != nullptr && definition->genericParameters == reference.arguments;
}

// An instance of a generic class that records its definition and its type
// arguments (a class of a program or of the library written in the
// language, not a built-in collection), whose own-name test compares them.
bool recordsDefinitionAndArguments(const RuntimeTypeRecord &record) {
  return !record.genericDefinition.empty() && !record.genericArguments.empty() &&
         !isBuiltinCollectionTypeName(genericSimpleTypeName(record.genericDefinition, false));
}

// The value's class, or (`ofSuper`) its super-class, records them.
bool recordsGenericArguments(const void *value, const std::string &valueClass, bool ofSuper) {
  RegistryLock lock;
  const RuntimeTypeRecord *record = valueTypeRecord(value, valueClass);
  if (record != nullptr && ofSuper) record = record->superName.empty() ? nullptr : findRuntimeType(record->superName);
  return record != nullptr && recordsDefinitionAndArguments(*record);
}

// One of the record's names matches the wanted type (or, for a plain wanted
// name, its base); an instance of a generic class of a program is matched by
// its definition and arguments.
bool ownNamesMatch(const RuntimeTypeRecord &record, const std::string &wanted, bool generic,
                   const std::string &wantedBase) {
  if (generic && recordsDefinitionAndArguments(record)) return genericInstanceMatches(record, wanted);
  return typeRecordNamesMatch(record, wanted, generic, wantedBase);
}

// Rules 9-16: the registry's view of the value's class.
bool registryConforms(const void *value, const std::string &valueClass, const std::string &wanted, bool generic,
                      const std::string &wantedBase, const std::string &wantedCollection) {
  // An error raised by name: its chain is the runtime's table, whether or not
  // a loaded unit registered its class (for a qualified name, whatever
  // classes of its simple name the program registered).
  if (findQualifiedRaisedErrorType(valueClass) != nullptr)
    return !generic && raisedErrorTypeExtends(valueClass, wantedBase);
  RegistryLock lock;
  const RuntimeTypeRecord *record = valueTypeRecord(value, valueClass);
  if (record == nullptr) return !generic && raisedErrorTypeExtends(valueClass, wantedBase);
  if (ownNamesMatch(*record, wanted, generic, wantedBase)) return true;
  if (typeRecordAncestorsMatch(*record, wanted)) return true;
  // A raw generic name matches any of its instances among the ancestors
  // ("IList" for a class that implements IList<Int>).
  if (!generic) {
    for (const std::string &ancestor : record->ancestors) {
      if (ancestor.find('<') != std::string::npos && runtimeTypeRefsMatch(baseTypeName(ancestor), wantedBase)) return true;
    }
  }
  // The super-class walk.
  std::unordered_set<std::string> seen;
  for (std::string super = record->superName; !super.empty() && seen.insert(super).second;) {
    const std::string superBase = runtimeCanonicalTypeName(baseTypeName(super));
    if (!generic && (superBase == wantedBase || (afterFirstDot(superBase) == afterFirstDot(wantedBase) &&
                                                 !nestedInOtherClasses(superBase, wantedBase) &&
                                                 !classesApart(superBase, wantedBase))))
      return true;
    const RuntimeTypeRecord *superRecord = findRuntimeType(super);
    if (superRecord == nullptr && superBase != super) superRecord = findRuntimeType(superBase);
    if (superRecord == nullptr) {
      if (!generic && raisedErrorTypeExtends(superBase, wantedBase)) return true;
      break;
    }
    if (ownNamesMatch(*superRecord, wanted, generic, wantedBase)) return true;
    super = superRecord->superName;
  }
  std::unordered_set<std::string> visited;
  if (typeRecordConformsTo(record, wanted, visited)) return true;
  if (generic) return false;
  visited.clear();
  if (typeRecordConformsTo(record, wantedBase, visited)) return true;
  if (wantedCollection.empty() || wantedCollection == wantedBase || wantedCollection == wanted) return false;
  // A nested class is not tested by its simple name alone, nor is a
  // program's class that the registry holds under its package-qualified name
  // (shop.money.Price is not whatever class is named Price); the library's
  // collections are.
  if (!nestedOuterClassName(wantedBase).empty()) return false;
  if (instance_detail::isPlainDottedName(wantedBase) && !wantedBase.starts_with("zolv.") &&
      findRuntimeTypeByName(wantedBase) != nullptr)
    return false;
  visited.clear();
  return typeRecordConformsTo(record, wantedCollection, visited);
}

// Whether a class name is the NUL-terminated type name, byte for byte.
bool namesOwnClass(const std::string &className, const char *typeName) {
  const std::size_t size = className.size();
  return std::strncmp(className.data(), typeName, size) == 0 && typeName[size] == '\0';
}

// An object is an instance of the class it was made as: its own class name,
// or for a built-in value ("zolv.Int") that name without the package. Names
// with generic arguments take the full test (their element types count).
bool isOwnClassName(const void *value, const char *typeName) {
  const RuntimeObject *object = asRuntimeObject(value);
  if (object == nullptr || object->className() == nullptr) return false;
  const std::string &className = *object->className();
  // Most often the name is the object's own class name: then only a '<' in
  // it (which both would hold) can refuse it.
  if (namesOwnClass(className, typeName)) return className.find('<') == std::string::npos;
  const std::string_view wanted(typeName);
  if (wanted.find('<') != std::string_view::npos || className.find('<') != std::string::npos) return false;
  if (className == wanted) return true;
  const std::string_view package = "zolv.";
  return className.size() == package.size() + wanted.size() && className.starts_with(package) &&
         className.ends_with(wanted) && isBuiltinValueTypeName(wanted);
}

// Whether an interned class name holds neither generic arguments nor array
// brackets. Interned names never change: the thread's last answer is kept.
bool isPlainClassName(InternedName name) {
  thread_local constinit InternedName last = nullptr;
  thread_local constinit bool lastPlain = false;
  if (name != last) {
    lastPlain = name->find('<') == std::string::npos && name->find('[') == std::string::npos;
    last = name;
  }
  return lastPlain;
}

// A value cast to its own class named plainly (no generic arguments, no array
// brackets): an instance of it, with no element type to adopt.
bool isPlainOwnClassCast(const void *value, const char *typeName) {
  const RuntimeObject *object = asRuntimeObject(value);
  if (object == nullptr || object->className() == nullptr) return false;
  return namesOwnClass(*object->className(), typeName) && isPlainClassName(object->className());
}

bool isValueTypeSimpleName(std::string_view simple) {
  return nameIn(simple, {"Boolean", "CodeUnit", "Char", "Int", "UInt", "Long", "ULong", "Short", "UShort", "Byte",
                         "SByte", "Float", "Double"});
}

// Whether text t fits a name: t begins with it and ends there or at '<'.
bool fitsName(std::string_view t, const char *name) {
  if (name == nullptr || *name == '\0') return false;
  const std::string_view n(name);
  return t.starts_with(n) && (t.size() == n.size() || t[n.size()] == '<');
}

// Whether a generic type names its definition with the definition's own
// type parameters (the written class without arguments: Holder<T> for a
// Holder declared with T).
bool namesDefinitionWithOwnParameters(const std::string &wanted) {
  // Parameter names are plain words: a qualified, generic or array argument
  // (zolv.Int, List<T>, T[]) or a built-in value type rules the name out
  // without a registry look-up.
  const std::size_t open = wanted.find('<');
  const std::size_t close = wanted.rfind('>');
  if (open == std::string::npos || close == std::string::npos || close < open || close + 1 != wanted.size()) return false;
  const std::string_view inside = std::string_view(wanted).substr(open + 1, close - open - 1);
  if (inside.find_first_of(".<[(") != std::string_view::npos) return false;
  for (std::string_view rest = inside; !rest.empty();) {
    const std::size_t comma = rest.find(',');
    if (isBuiltinValueTypeName(trimTypeNameBlanks(rest.substr(0, comma)))) return false;
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  const ParsedTypeReference reference = parseTypeReference(wanted);
  if (!reference.valid || reference.arrayDepth != 0) return false;
  RegistryLock lock;
  const RuntimeTypeRecord *definition = findRuntimeType(reference.baseName);
  return definition != nullptr && definition->genericDefinition.empty() && !definition->genericParameters.empty() &&
         definition->genericParameters == reference.arguments;
}

// The built-in value classes of package "zolv" below Object, each with its
// super-class, as lib/zolv declares them. A boxed number or Boolean is an
// instance of its classes above it whether or not a unit registered them.
struct BuiltinValueParent {
  std::string_view name;
  std::string_view parent;
};
constexpr BuiltinValueParent kBuiltinValueParents[] = {
    {"Byte", "AbstractUnsignedInt"},       {"UShort", "AbstractUnsignedInt"}, {"UInt", "AbstractUnsignedInt"},
    {"ULong", "AbstractUnsignedInt"},      {"SByte", "AbstractSignedInt"},    {"Short", "AbstractSignedInt"},
    {"Int", "AbstractSignedInt"},          {"Long", "AbstractSignedInt"},     {"Float", "AbstractFloat"},
    {"Double", "AbstractFloat"},           {"AbstractSignedInt", "AbstractInt"},
    {"AbstractUnsignedInt", "AbstractInt"}, {"AbstractInt", "AbstractNumber"}, {"AbstractFloat", "AbstractNumber"},
    {"AbstractNumber", "ValueType"},       {"Boolean", "ValueType"},          {"Char", "ValueType"},
    {"CodeUnit", "ValueType"}};

// The simple name of a name of package "zolv" (or without a package); empty
// for any other name.
std::string_view valuePackageSimpleName(std::string_view name) {
  if (name.starts_with("zolv.")) name.remove_prefix(5);
  return name.find_first_of(".<$[") == std::string_view::npos ? name : std::string_view();
}

// Whether the value class is the wanted built-in class or lies below it.
bool builtinValueClassExtends(std::string_view valueClass, std::string_view wanted) {
  std::string_view current = valuePackageSimpleName(valueClass);
  const std::string_view target = valuePackageSimpleName(wanted);
  if (current.empty() || target.empty()) return false;
  while (!current.empty()) {
    if (current == target) return true;
    std::string_view parent;
    for (const BuiltinValueParent &entry : kBuiltinValueParents)
      if (entry.name == current) parent = entry.parent;
    current = parent;
  }
  return false;
}

} // namespace instance_detail

std::uint32_t instanceOfCacheSlot(std::int32_t typeId, std::string_view typeName) {
  std::uint64_t idHash = kFnvOffsetBasis;
  const auto id = static_cast<std::uint32_t>(typeId);
  for (int i = 0; i < 4; ++i) {
    idHash ^= (id >> (8 * i)) & 0xFF;
    idHash *= kFnvPrime;
  }
  return static_cast<std::uint32_t>(hashCombine(idHash, fnv1a64(typeName)) & 511);
}

bool isInstanceOfCacheable(std::string_view typeName) {
  if (typeName.find('<') != std::string_view::npos) return false;
  if (typeName.size() >= 4 && typeName.find("__T_") != std::string_view::npos) return false;
  if (typeName.size() >= 2 && typeName.find("->") != std::string_view::npos) return false;
  return true;
}

std::int32_t resolveObjectTypeId(const void *value) {
  RuntimeObject *object = asRuntimeObject(value);
  if (object == nullptr) return 0;
  if (std::int32_t id = object->typeId()) return id;
  const std::string &className = classNameText(object);
  if (std::int32_t id = typeIdForName(className)) {
    rememberObjectTypeId(object, id);
    return id;
  }
  RegistryLock lock;
  if (const RuntimeTypeRecord *record = findRuntimeType(className)) rememberObjectTypeId(object, record->typeId);
  return object->typeId();
}

bool typeArgumentsOf(const std::string &typeName, std::vector<std::string> &arguments) {
  if (genericInstanceArgumentsOf(typeName, arguments)) return true;
  const std::size_t lt = typeName.find('<');
  const std::size_t gt = typeName.rfind('>');
  if (lt == std::string::npos || gt == std::string::npos || gt < lt) return false;
  arguments = splitGenericArgumentList(std::string_view(typeName).substr(lt + 1, gt - lt - 1));
  return !arguments.empty();
}

bool typeRecordNamesMatch(const RuntimeTypeRecord &record, const std::string &wanted, bool generic,
                          const std::string &wantedBase) {
  return instance_detail::anyNameMatches(record, wanted) || (!generic && instance_detail::anyNameMatches(record, wantedBase));
}

bool typeRecordAncestorsMatch(const RuntimeTypeRecord &record, const std::string &name) {
  for (const std::string &ancestor : record.ancestors)
    if (runtimeTypeRefsMatch(ancestor, name)) return true;
  return false;
}

bool typeRecordConformsTo(const RuntimeTypeRecord *record, const std::string &name,
                          std::unordered_set<std::string> &visited) {
  if (record == nullptr || !visited.insert(record->name).second) return false;
  if (typeRecordAncestorsMatch(*record, name)) return true;
  const std::string_view prefix = kImplementsAnnotationPrefix;
  for (const RuntimeAnnotationRecord &annotation : record->annotations) {
    if (!std::string_view(annotation.name).starts_with(prefix)) continue;
    const std::string implemented = annotation.name.substr(prefix.size());
    const std::string implementedBase = instance_detail::cutAtGeneric(implemented);
    if (runtimeTypeRefsMatch(implemented, name) || runtimeTypeRefsMatch(implementedBase, name)) return true;
    const RuntimeTypeRecord *target = instance_detail::findLoose(implemented);
    if (target != nullptr &&
        (instance_detail::anyNameMatches(*target, name) || typeRecordConformsTo(target, name, visited)))
      return true;
  }
  const std::string &super = record->superName;
  if (super.empty()) return false;
  if (runtimeTypeRefsMatch(super, name)) return true;
  const RuntimeTypeRecord *target = instance_detail::findLoose(super);
  return target != nullptr && (instance_detail::anyNameMatches(*target, name) || typeRecordConformsTo(target, name, visited));
}

bool listElementTypesMatch(std::string_view wanted, const void *list, std::string_view valueClass) {
  const std::string element = elementTypeNameOf(wanted);
  if (element.empty()) return false;
  if (element == "Object") return true;
  ListStorage *storage = listStorageOf(const_cast<void *>(list));
  // What the test needs, copied under the storage's mutex; the element tests
  // run on the copy, so a list that contains itself is never locked twice.
  std::string recorded;
  std::uint8_t scalarKind = 0;
  std::string scalarType;
  RootedValueVector elements;
  {
    std::unique_lock<std::mutex> lock = lockListStorage(storage);
    recorded = storage->elementTypeName != nullptr ? trimmedSimpleTypeName(*storage->elementTypeName)
                                                   : elementTypeNameOf(valueClass);
    scalarKind = storage->scalarKind;
    scalarType = internedNameText(storage->scalarTypeName);
    if (recorded == "Object" && scalarKind == 0) storage->copyTo(elements);
  }
  if (recorded == element) return true;
  if (recorded != "Object") return false;
  if (scalarKind != 0) return element == scalarType;
  const bool scalarElement = scalarKindOfTypeName(element) != 0;
  for (const void *item : elements) {
    if (item == nullptr) {
      if (scalarElement) return false;
      continue;
    }
    if (Zolv_isInstanceOf(item, element.c_str()) == 0) return false;
  }
  return true;
}

bool isInstanceOfUncached(const void *value, std::string_view typeName) {
  if (value == nullptr || typeName.empty()) return false;
  std::string wanted = runtimeCanonicalTypeName(typeName);
  if (isFunctionTypeText(wanted)) return callbackMatchesFunctionType(value, wanted);
  const std::string wantedBase = runtimeCanonicalTypeName(baseTypeName(wanted));
  // A generic class named with its own type parameters (Holder<T>) is the
  // class whatever its arguments: tested as its plain name.
  if (instance_detail::namesDefinitionWithOwnParameters(wanted)) wanted = wantedBase;
  const bool generic =
      wanted.find('<') != std::string::npos || (wanted.size() >= 4 && wanted.find("__T_") != std::string::npos);
  const std::string wantedCollection = genericSimpleTypeNameString(wanted);
  const std::string valueClass = instance_detail::valueClassName(value);
  if (runtimeTypeRefsMatch(valueClass, wanted)) return true;
  if (!generic && genericSimpleTypeNameString(valueClass) == genericSimpleTypeNameString(wantedBase) &&
      !nestedInOtherClasses(valueClass, wantedBase) && !instance_detail::classesApart(valueClass, wantedBase))
    return true;
  if (wantedBase == "Object" || wantedBase == "zolv.Object") return true;
  if (valueClass == "String" && (wantedBase == "zolv.String" || wanted == "zolv.String")) return true;
  if (!generic && instance_detail::builtinValueClassExtends(valueClass, wantedBase)) return true;
  const std::string valueCollection = genericSimpleTypeNameString(valueClass);
  if (generic) {
    const std::string &wc = wantedCollection;
    // A subclass of a built-in collection (ArrayListSync<T> of ArrayList<T>)
    // is tested as its super-class's collection.
    const std::string vc = !wc.empty() && wc != valueCollection && instance_detail::superCollectionName(value, valueClass) == wc
                               ? wc
                               : valueCollection;
    if (wc == vc && instance_detail::isListLikeName(wc)) return listElementTypesMatch(wanted, value, valueClass);
    if (wc == "Tuple" && vc == "Tuple") return instance_detail::tupleMatches(value, wanted, valueClass);
    if (!wc.empty()) {
      // The wanted family (a map's or a native class's arguments are not
      // examined); an instance that records its definition and type
      // arguments is tested by them in the registry rules below.
      if (wc == vc && !instance_detail::recordsGenericArguments(value, valueClass, vc != valueCollection)) return true;
      if (wc == "IList" && instance_detail::inIListFamily(vc)) return listElementTypesMatch(wanted, value, valueClass);
      if (wc == "List" && instance_detail::inListFamily(vc)) return listElementTypesMatch(wanted, value, valueClass);
      if (wc == "Collection" && instance_detail::inCollectionFamily(vc))
        return !instance_detail::isListLikeName(vc) || listElementTypesMatch(wanted, value, valueClass);
      if (wc == "Set" && instance_detail::inSetFamily(vc)) return true;
      if (wc == "Map" && instance_detail::inMapFamily(vc)) return true;
    }
  }
  return instance_detail::registryConforms(value, valueClass, wanted, generic, wantedBase, wantedCollection);
}

void adoptListElementType(void *value, std::string_view typeName) {
  if (value == nullptr || typeName.empty()) return;
  // Only a generic or array type names an element type.
  if (typeName.find('<') == std::string_view::npos && typeName.find('[') == std::string_view::npos) return;
  const std::string canonical = runtimeCanonicalTypeName(typeName);
  const std::string element = elementTypeNameOf(canonical);
  if (element.empty() || element == "Object") return;
  if (!instance_detail::nameIn(genericSimpleTypeNameString(canonical),
                               {"ArrayList", "ArrayListSync", "LinkedList", "LinkedListSync", "ImmutableList", "Array",
                                "ArraySync", "IList", "List", "Collection"}))
    return;
  ListStorage *storage = listStorageOf(value);
  std::unique_lock<std::mutex> lock = lockListStorage(storage);
  std::atomic_ref<InternedName> slot(storage->elementTypeName);
  const InternedName current = slot.load(std::memory_order_relaxed);
  if (current == nullptr || trimmedSimpleTypeName(*current) == "Object") slot.store(internName(element), std::memory_order_relaxed);
}

std::string mapKeyTypeNameOf(const void *map) {
  if (map == nullptr) return "String";
  RuntimeObject *object = asRuntimeObject(map);
  const auto fromName = [](const std::string &name, std::string &key) {
    const std::string element = elementTypeNameOf(name);
    if (element != "Object") {
      key = element;
      return true;
    }
    std::vector<std::string> arguments;
    if (genericInstanceArgumentsOf(name, arguments) && !arguments.empty()) {
      key = arguments.front();
      return true;
    }
    return false;
  };
  std::string key;
  if (fromName(objectTypeNameText(map), key)) return key;
  if (object != nullptr && fromName(classNameText(object), key)) return key;
  if (MapStorage *storage = object != nullptr ? sideRecordsOf(object).mapStorage : nullptr) {
    std::unique_lock<std::mutex> lock = lockMapStorage(storage);
    if (storage->keyTypeName != nullptr) return *storage->keyTypeName;
  }
  return "String";
}

} // namespace zolv::runtime

namespace instances = zolv::runtime::instance_detail;
namespace rt = zolv::runtime;

extern "C" {

std::int32_t Zolv_isInstanceOf(const void *value, const char *typeName) {
  if (value == nullptr || typeName == nullptr || *typeName == '\0') return 0;
  try {
    if (instances::isOwnClassName(value, typeName)) return 1;
    if (!rt::isRuntimeObject(value)) return rt::isInstanceOfUncached(value, typeName) ? 1 : 0;
    const std::int32_t typeId = rt::resolveObjectTypeId(value);
    if (typeId == 0) return rt::isInstanceOfUncached(value, typeName) ? 1 : 0;
    // A generic type is answered once per class name as well.
    const void *className = nullptr;
    if (!rt::isInstanceOfCacheable(typeName)) {
      className = instances::classAnsweredGenericTest(value, typeName);
      if (className == nullptr) return rt::isInstanceOfUncached(value, typeName) ? 1 : 0;
    }
    const std::uint64_t generation = rt::registryGeneration();
    instances::InstanceOfCacheEntry &entry = instances::instanceOfCacheOfThread()[rt::instanceOfCacheSlot(typeId, typeName)];
    if (entry.generation == generation && entry.typeId == static_cast<std::uint32_t>(typeId) &&
        entry.className == className && entry.typeName == typeName)
      return entry.result;
    const std::int32_t result = rt::isInstanceOfUncached(value, typeName) ? 1 : 0;
    if (Zolv_hasPendingError() != 0) return result;
    entry.generation = generation;
    entry.typeId = static_cast<std::uint32_t>(typeId);
    entry.className = className;
    entry.typeName = typeName;
    entry.result = result;
    return result;
  } catch (const std::bad_alloc &) {
    rt::raiseOutOfMemoryError();
    return 0;
  }
}

void *Zolv_checkedCast(void *value, const char *typeName) {
  if (typeName == nullptr || *typeName == '\0') return value;
  try {
    if (value != nullptr) {
      if (instances::isPlainOwnClassCast(value, typeName)) return value;
      if (Zolv_isInstanceOf(value, typeName) != 0) {
        rt::adoptListElementType(value, typeName);
        return value;
      }
      const std::string message = "Invalid cast: " + rt::shownRuntimeTypeName(rt::objectTypeNameText(value)) +
                                  " -> " + rt::shownRuntimeTypeName(typeName);
      Zolv_raise(raised::ClassCastException, message.c_str());
      return nullptr;
    }
    const std::string_view simple = rt::runtimeSimpleTypeNameView(typeName);
    if (instances::isValueTypeSimpleName(simple)) {
      const std::string message = "Invalid cast: null -> " + rt::shownRuntimeTypeName(typeName);
      Zolv_raise(raised::ClassCastException, message.c_str());
    }
    return nullptr;
  } catch (const std::bad_alloc &) {
    rt::raiseOutOfMemoryError();
    return nullptr;
  }
}

std::int32_t Zolv_runtimeOwnerTypeMatches(const void *value, const char *firstName, const char *secondName) {
  const bool bothGivenAndEqual = firstName != nullptr && secondName != nullptr && std::string_view(firstName) == secondName;
  if (rt::RuntimeObject *object = rt::asRuntimeObject(value); object != nullptr && object->className() != nullptr) {
    const std::string &t = *object->className();
    if (instances::fitsName(t, firstName)) return 1;
    if (!bothGivenAndEqual && instances::fitsName(t, secondName)) return 1;
  }
  try {
    const std::string t = rt::objectTypeNameText(value);
    if (instances::fitsName(t, firstName)) return 1;
    if (bothGivenAndEqual) return 0;
    return instances::fitsName(t, secondName) ? 1 : 0;
  } catch (const std::bad_alloc &) {
    rt::raiseOutOfMemoryError();
    return 0;
  }
}

} // extern "C"
