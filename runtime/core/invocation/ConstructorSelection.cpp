#include "runtime/core/invocation/ConstructorSelection.h"

#include <algorithm>
#include <array>
#include <climits>
#include <deque>
#include <exception>
#include <new>
#include <span>
#include <unordered_set>
#include <utility>
#include <vector>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/invocation/MethodDescriptors.h"
#include "runtime/core/objects/ByteCompare.h"
#include "runtime/core/objects/CollectionStorages.h"
#include "runtime/core/objects/GcFront.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeThreads.h"
#include "runtime/core/objects/TypeNames.h"
#include "runtime/core/objects/TypeRegistry.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/core/reflection/ReflectionNatives.h"
#include "runtime/core/reflection/TypeObjects.h"
#include "runtime/core/services/LibraryServices.h"
#include "runtime/core/values/InstanceTests.h"

namespace raised = zolv::runtime::raised;

namespace zolv::runtime {

namespace constructor_selection_detail {

namespace mdd = method_descriptor_detail;

constexpr std::string_view kBlanks = " \t\r\n";

std::string typeNameOfArgument(const void *argument) {
  const char *name = Zolv_objectTypeName(argument);
  return name == nullptr || *name == '\0' ? std::string("Object") : std::string(name);
}

// "null", or the argument's runtime type name, one per argument.
std::string argumentTypeList(const std::vector<void *> &arguments) {
  std::string list;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) list += ", ";
    list += arguments[i] == nullptr ? std::string("null") : typeNameOfArgument(arguments[i]);
  }
  return list;
}

// What scoring reads of one constructor record.
struct ConstructorShape {
  std::int32_t minArity = -1;
  std::int32_t maxArity = -1;
  std::vector<std::string> parameterTypes;
};

// The constructor's score for these arguments; false when it does not take
// them (a variadic constructor's score can be negative).
bool scoreConstructor(const ConstructorShape &shape, const std::vector<void *> &arguments, long long &score) {
  const auto count = static_cast<long long>(arguments.size());
  const auto parameterCount = static_cast<long long>(shape.parameterTypes.size());
  const long long minimum = shape.minArity < 0 ? parameterCount : shape.minArity;
  // A negative maximum marks a variadic last parameter, unless the minimum
  // is negative too: a constructor registered without arities takes exactly
  // its parameters.
  const bool variadic = shape.maxArity < 0 && shape.minArity >= 0;
  const long long maximum = shape.maxArity < 0 ? parameterCount : shape.maxArity;
  if (count < minimum) return false;
  score = 0;
  long long variadicPosition = -1;
  if (!variadic) {
    if (count > maximum || count > parameterCount) return false;
    score = count == parameterCount ? 4 : 0;
  } else {
    if (parameterCount == 0) return false;
    variadicPosition = parameterCount - 1;
  }
  for (long long i = 0; i < count; ++i) {
    const long long position = variadic && i >= variadicPosition ? variadicPosition : i;
    if (position >= parameterCount) return false;
    const std::string &declared = shape.parameterTypes[static_cast<std::size_t>(position)];
    const std::string parameterType = variadic && position == variadicPosition ? variadicElementTypeName(declared) : declared;
    const int argumentScore = scoreArgumentForParameter(arguments[static_cast<std::size_t>(i)], parameterType);
    if (argumentScore < 0) return false;
    score += argumentScore;
  }
  if (variadic) score -= 1;
  return true;
}

// ---- Choices remembered per thread ----------------------------------------
//
// A choice depends on the type's constructor records (the registry
// generation), on each argument's null-ness and type name, and on instance
// tests of the arguments' classes. It is remembered for arguments whose type
// name and instance tests follow from their class alone (null, a text, a box
// or a plain object) against parameter types whose instance test does too.

// What the choice reads of one argument: 0 null, 1 a text, else its class
// (an object's type id, when it has one, is its class's).
struct ArgumentKey {
  std::uint8_t kind = 0;
  InternedName className = nullptr;
  bool operator==(const ArgumentKey &) const = default;
};

bool argumentKeyOf(const void *argument, ArgumentKey &key) {
  key = ArgumentKey{};
  if (argument == nullptr) return true;
  const RuntimeObject *object = asRuntimeObject(argument);
  if (object == nullptr) {
    if (!isRuntimeText(argument)) return false;
    key.kind = 1;
    return true;
  }
  const ObjectSideRecords &side = sideRecordsOf(object);
  if (listStorageIn(object) != nullptr || arrayStorageIn(object) != nullptr || side.mapStorage != nullptr ||
      side.setStorage != nullptr || side.ndarray != nullptr || object->className() == nullptr || object->className()->empty())
    return false;
  key.kind = 2;
  key.className = object->className();
  return true;
}

// A choice with the constructor records it was made from: registering a
// constructor does not move the registry generation, so a use after any
// registration compares them.
struct RememberedChoice {
  std::uint64_t generation = 0;
  std::string typeName;
  std::vector<ArgumentKey> arguments;
  std::vector<ConstructorShape> constructors;
  std::int64_t index = -1;
  // The registrations counted when the records were last read.
  std::uint64_t registrations = 0;
};

bool sameConstructors(const RuntimeTypeRecord *record, const std::vector<ConstructorShape> &shapes) {
  const std::size_t count = record == nullptr ? 0 : record->constructors.size();
  if (count != shapes.size()) return false;
  for (std::size_t k = 0; k < count; ++k) {
    const RuntimeConstructorRecord &constructor = record->constructors[k];
    const ConstructorShape &shape = shapes[k];
    if (constructor.minArity != shape.minArity || constructor.maxArity != shape.maxArity ||
        constructor.parameters.size() != shape.parameterTypes.size())
      return false;
    for (std::size_t p = 0; p < shape.parameterTypes.size(); ++p)
      if (constructor.parameters[p].type != shape.parameterTypes[p]) return false;
  }
  return true;
}

constexpr std::size_t kRememberedChoices = 16;
// The most Int arguments looked up without boxing them.
constexpr std::size_t kUnboxedArguments = 8;

std::array<RememberedChoice, kRememberedChoices> &rememberedChoices() {
  thread_local std::array<RememberedChoice, kRememberedChoices> choices;
  return choices;
}

// The hash of a type name, kept for the last name hashed: a loop that
// selects among the constructors of one type hashes its name once.
std::uint64_t typeNameHash(std::string_view typeName) {
  struct HashedName {
    std::string text;
    std::uint64_t hash = 0;
    bool filled = false;
  };
  thread_local HashedName last;
  if (!last.filled || last.text.size() != typeName.size() ||
      !sameBytes(last.text.data(), typeName.data(), typeName.size())) {
    last.text.assign(typeName);
    last.hash = fnv1a64(typeName);
    last.filled = true;
  }
  return last.hash;
}

std::size_t choiceSlotOfHash(std::uint64_t hash, std::span<const ArgumentKey> keys) {
  for (const ArgumentKey &key : keys)
    hash = (hash ^ (reinterpret_cast<std::uintptr_t>(key.className) + key.kind + (hash << 6) + (hash >> 2))) *
           0x100000001b3ULL;
  return static_cast<std::size_t>(hash % kRememberedChoices);
}

std::size_t choiceSlot(std::string_view typeName, std::span<const ArgumentKey> keys) {
  return choiceSlotOfHash(typeNameHash(typeName), keys);
}

// The registered name of the Type descriptor met last ("_registeredName",
// else "_fullName", else "_name", as typeObjectRegisteredName reads it) with
// its hash, while the three fields still hold what they held: a
// loop that selects among one type's constructors looks its fields up once.
// The descriptor is held in a rooted block while it is remembered, so it
// cannot be collected and another object made at its address.
struct WatchedTypeName {
  void **held = nullptr;
  const void *type = nullptr;
  mdd::WatchedField registeredName;
  mdd::WatchedField fullName;
  mdd::WatchedField name;
  std::string shown;
  std::uint64_t hash = 0;
  // The last choice for a list of `intCount` Int values (-1: none), with
  // the registry state it was current in.
  std::int64_t intCount = -1;
  std::uint64_t intGeneration = 0;
  std::uint64_t intRegistrations = 0;
  std::int64_t intIndex = -1;
  WatchedTypeName() = default;
  WatchedTypeName(const WatchedTypeName &) = delete;
  WatchedTypeName &operator=(const WatchedTypeName &) = delete;
  ~WatchedTypeName() {
    if (held != nullptr && gcIsInitialized()) gcFreeRooted(held);
  }
};

// The watched name of `type`; null when its fields are of a kind the field
// natives would convert (the caller then reads them itself).
WatchedTypeName *watchedTypeName(void *type) {
  thread_local WatchedTypeName watched;
  if (watched.held == nullptr) {
    watched.held = static_cast<void **>(gcAllocRooted(sizeof(void *)));
    watched.held[0] = nullptr;
  }
  auto lock = lockIfThreadsStarted();
  if (watched.type == type && mdd::unchanged(watched.registeredName) && mdd::unchanged(watched.fullName) &&
      mdd::unchanged(watched.name))
    return &watched;
  watched.type = nullptr;
  watched.held[0] = nullptr;
  watched.intCount = -1;
  if (!mdd::watchField(type, "_registeredName", mdd::WatchedKind::Pointer, watched.registeredName) ||
      !mdd::watchField(type, "_fullName", mdd::WatchedKind::Pointer, watched.fullName) ||
      !mdd::watchField(type, "_name", mdd::WatchedKind::Pointer, watched.name))
    return nullptr;
  watched.shown = mdd::watchedText(watched.registeredName);
  if (watched.shown.empty()) watched.shown = mdd::watchedText(watched.fullName);
  if (watched.shown.empty()) watched.shown = mdd::watchedText(watched.name);
  watched.hash = fnv1a64(watched.shown);
  watched.held[0] = type;
  watched.type = type;
  return &watched;
}

// Whether a remembered choice for these inputs still answers: the type's
// constructor records are those it was made from (read again only after a
// registration).
bool stillCurrent(RememberedChoice &remembered, std::string_view typeName, std::span<const ArgumentKey> keys) {
  if (remembered.index < 0 || remembered.generation != registryGeneration() ||
      remembered.typeName.size() != typeName.size() ||
      !sameBytes(remembered.typeName.data(), typeName.data(), typeName.size()) ||
      !std::ranges::equal(remembered.arguments, keys))
    return false;
  const std::uint64_t registrations = registrationCount();
  if (remembered.registrations == registrations) return true;
  RegistryLock lock;
  if (!sameConstructors(findRuntimeType(typeName), remembered.constructors)) return false;
  remembered.registrations = registrations;
  return true;
}

// Whether every parameter type that scoring may test an argument against
// gives an instance test that follows from the argument's class.
bool parametersCacheable(const std::vector<ConstructorShape> &constructors) {
  for (const ConstructorShape &shape : constructors)
    for (std::size_t i = 0; i < shape.parameterTypes.size(); ++i) {
      const std::string &declared = shape.parameterTypes[i];
      if (!isInstanceOfCacheable(declared)) return false;
      if (i + 1 == shape.parameterTypes.size() && !isInstanceOfCacheable(variadicElementTypeName(declared)))
        return false;
    }
  return true;
}

std::int64_t resolveConstructorIndex(void *type, void *argumentContainer) {
  if (hasPendingError()) return -1;
  if (type == nullptr) {
    Zolv_raise(raised::TypeError, "Cannot resolve a constructor on a null Type descriptor");
    return -1;
  }
  // A list literal of Int values finds a remembered choice without boxing
  // its elements (each would be an Int box) and without copying the name.
  if (isPlainArgumentList(argumentContainer) && typeCachesUsable()) {
    static const InternedName intClass = internName("Int");
    if (const std::int64_t count = packedIntListSize(argumentContainer);
        count >= 0 && static_cast<std::uint64_t>(count) <= kUnboxedArguments) {
      std::array<ArgumentKey, kUnboxedArguments> intKeys;
      intKeys.fill(ArgumentKey{2, intClass});
      const std::span<const ArgumentKey> keys(intKeys.data(), static_cast<std::size_t>(count));
      if (WatchedTypeName *watched = watchedTypeName(type)) {
        if (watched->intCount == count && watched->intGeneration == registryGeneration() &&
            watched->intRegistrations == registrationCount())
          return watched->intIndex;
        RememberedChoice &remembered = rememberedChoices()[choiceSlotOfHash(watched->hash, keys)];
        if (stillCurrent(remembered, watched->shown, keys)) {
          watched->intCount = count;
          watched->intGeneration = remembered.generation;
          watched->intRegistrations = remembered.registrations;
          watched->intIndex = remembered.index;
          return remembered.index;
        }
      } else {
        const std::string shown = typeObjectRegisteredName(type);
        RememberedChoice &remembered = rememberedChoices()[choiceSlot(shown, keys)];
        if (stillCurrent(remembered, shown, keys)) return remembered.index;
      }
    }
  }
  const std::string name = typeObjectRegisteredName(type);
  std::vector<void *> arguments;
  std::string message;
  if (!collectInvocationArguments(argumentContainer, arguments, message)) {
    if (!hasPendingError()) Zolv_raise(raised::TypeError, message.c_str());
    return -1;
  }
  // A choice made before for the same type, argument classes and registry.
  std::vector<ArgumentKey> keys(arguments.size());
  bool keyed = typeCachesUsable();
  for (std::size_t i = 0; keyed && i < arguments.size(); ++i) keyed = argumentKeyOf(arguments[i], keys[i]);
  const std::uint64_t generation = registryGeneration();
  RememberedChoice *remembered = keyed ? &rememberedChoices()[choiceSlot(name, keys)] : nullptr;
  if (remembered != nullptr && stillCurrent(*remembered, name, keys)) return remembered->index;
  const std::uint64_t registrations = registrationCount();
  std::vector<ConstructorShape> constructors;
  {
    RegistryLock lock;
    if (const RuntimeTypeRecord *record = findRuntimeType(name)) {
      for (const RuntimeConstructorRecord &constructor : record->constructors) {
        ConstructorShape shape{constructor.minArity, constructor.maxArity, {}};
        for (const RuntimeParameterRecord &parameter : constructor.parameters) shape.parameterTypes.push_back(parameter.type);
        constructors.push_back(std::move(shape));
      }
    }
  }
  std::int64_t best = -1;
  long long bestScore = INT_MIN;
  bool tie = false;
  for (std::size_t k = 0; k < constructors.size(); ++k) {
    long long score = 0;
    const bool takesThem = scoreConstructor(constructors[k], arguments, score);
    if (hasPendingError()) return -1;
    if (!takesThem) continue;
    if (score > bestScore) {
      best = static_cast<std::int64_t>(k);
      bestScore = score;
      tie = false;
    } else if (score == bestScore) {
      tie = true;
    }
  }
  if (best < 0) {
    const std::string text = "No constructor found for type '" + name + "' matching argument types (" +
                             argumentTypeList(arguments) + ")";
    Zolv_raise(raised::TypeError, text.c_str());
    return -1;
  }
  if (tie) {
    const std::string text =
        "Ambiguous constructor for type '" + name + "' and argument types (" + argumentTypeList(arguments) + ")";
    Zolv_raise(raised::TypeError, text.c_str());
    return -1;
  }
  if (remembered != nullptr && parametersCacheable(constructors))
    *remembered = RememberedChoice{generation, name, std::move(keys), std::move(constructors), best, registrations};
  return best;
}

} // namespace constructor_selection_detail

namespace csd = constructor_selection_detail;

std::string trimmedString(std::string_view text) {
  const std::size_t first = text.find_first_not_of(csd::kBlanks);
  if (first == std::string_view::npos) return std::string();
  const std::size_t last = text.find_last_not_of(csd::kBlanks);
  return std::string(text.substr(first, last - first + 1));
}

NumericTypeInfo numericTypeInfo(std::string_view typeName) {
  const std::string_view simple = runtimeSimpleTypeNameView(typeName);
  constexpr double two63 = 9223372036854775808.0;
  constexpr double two64 = 18446744073709551616.0;
  struct Row {
    std::string_view name;
    NumericTypeInfo info;
  };
  static constexpr Row rows[] = {
      {"SByte", {true, true, false, -128.0, 127.0, 8}},
      {"Byte", {true, true, false, 0.0, 255.0, 8}},
      {"Short", {true, true, false, -32768.0, 32767.0, 16}},
      {"UShort", {true, true, false, 0.0, 65535.0, 16}},
      {"Int", {true, true, false, -2147483648.0, 2147483647.0, 32}},
      {"UInt", {true, true, false, 0.0, 4294967295.0, 32}},
      {"Long", {true, true, false, -two63, two63, 64}},
      {"ULong", {true, true, false, 0.0, two64, 64}},
      {"Float", {true, false, true, 0.0, 0.0, 24}},
      {"Double", {true, false, true, 0.0, 0.0, 53}},
  };
  for (const Row &row : rows)
    if (row.name == simple) return row.info;
  return NumericTypeInfo{};
}

int numericConversionScore(std::string_view parameterType, std::string_view argumentType) {
  const std::string_view parameterSimple = runtimeSimpleTypeNameView(parameterType);
  const std::string_view argumentSimple = runtimeSimpleTypeNameView(argumentType);
  if (parameterSimple == argumentSimple) return 100;
  const NumericTypeInfo parameter = numericTypeInfo(parameterSimple);
  const NumericTypeInfo argument = numericTypeInfo(argumentSimple);
  if (!parameter.numeric || !argument.numeric) return -1;
  if (parameter.integer && argument.integer) {
    if (parameter.minimum <= argument.minimum && argument.maximum <= parameter.maximum)
      return 80 + (64 - parameter.bits) / 8;
    return -1;
  }
  if (!parameter.floating) return -1;
  if (argument.floating) return parameterSimple == "Double" && argumentSimple == "Float" ? 80 : -1;
  if (parameterSimple != "Double" && argument.bits > parameter.bits) return -1;
  return parameterSimple == "Float" ? 79 : 78;
}

bool arrayElementTypeName(std::string_view typeName, std::string &element) {
  const std::string canonical = runtimeCanonicalTypeName(typeName);
  if (canonical.size() > 1 && canonical.ends_with("[]")) {
    element = trimmedString(std::string_view(canonical).substr(0, canonical.size() - 2));
    return !element.empty();
  }
  const std::size_t open = canonical.find('<');
  const std::size_t close = canonical.rfind('>');
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  if (runtimeSimpleTypeName(baseTypeName(canonical)) != "Array") return false;
  const std::vector<std::string> arguments =
      splitGenericArgumentList(std::string_view(canonical).substr(open + 1, close - open - 1));
  if (arguments.size() != 1) return false;
  element = arguments.front();
  return true;
}

bool isExactTypeMatch(std::string_view parameterType, std::string_view argumentType) {
  if (runtimeCanonicalTypeName(parameterType) == runtimeCanonicalTypeName(argumentType)) return true;
  std::string parameterElement;
  std::string argumentElement;
  const bool argumentIsArray = arrayElementTypeName(argumentType, argumentElement);
  if (arrayElementTypeName(parameterType, parameterElement))
    return argumentIsArray && isExactTypeMatch(parameterElement, argumentElement);
  if (argumentIsArray) return false;
  if (parameterType.find('.') == std::string_view::npos || argumentType.find('.') == std::string_view::npos)
    return runtimeSimpleTypeNameView(parameterType) == runtimeSimpleTypeNameView(argumentType);
  return false;
}

int inheritanceDistance(std::string_view argumentType, std::string_view parameterType) {
  const std::string target = runtimeCanonicalTypeName(parameterType);
  RegistryLock lock;
  const RuntimeTypeRecord *start = findRuntimeType(argumentType);
  if (start == nullptr) return -1;
  std::deque<std::pair<const RuntimeTypeRecord *, int>> queue{{start, 0}};
  std::unordered_set<const RuntimeTypeRecord *> visited;
  const std::string_view prefix = kImplementsAnnotationPrefix;
  while (!queue.empty()) {
    const auto [record, depth] = queue.front();
    queue.pop_front();
    if (record == nullptr || !visited.insert(record).second) continue;
    for (const std::string *name : record->allNames())
      if (!name->empty() && runtimeTypeRefsMatch(*name, target)) return depth;
    if (!record->superName.empty()) queue.emplace_back(findRuntimeType(record->superName), depth + 1);
    for (const RuntimeAnnotationRecord &annotation : record->annotations)
      if (std::string_view(annotation.name).starts_with(prefix))
        queue.emplace_back(findRuntimeType(std::string_view(annotation.name).substr(prefix.size())), depth + 1);
  }
  return -1;
}

std::string variadicElementTypeName(std::string_view typeName) {
  const std::size_t open = typeName.find('<');
  const std::size_t close = typeName.rfind('>');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return "Object";
  return trimmedString(typeName.substr(open + 1, close - open - 1));
}

int scoreArgumentForParameter(void *argument, std::string_view parameterType) {
  const std::string_view declared = parameterType.empty() ? std::string_view("Object") : parameterType;
  const std::string_view simple = runtimeSimpleTypeNameView(declared);
  if (argument == nullptr) {
    if (simple == "Boolean" || simple == "CodeUnit" || simple == "Char" || simple == "ValueType" ||
        numericTypeInfo(simple).numeric)
      return -1;
    return simple == "Object" ? 1 : 2;
  }
  const std::string argumentType = csd::typeNameOfArgument(argument);
  if (isExactTypeMatch(declared, argumentType)) return 100;
  if (simple == "Object") return 10;
  const int numeric = numericConversionScore(declared, argumentType);
  if (numeric >= 0) return numeric;
  const std::string declaredText(declared);
  if (Zolv_isInstanceOf(argument, declaredText.c_str()) != 0) {
    const int distance = inheritanceDistance(argumentType, declared);
    if (distance < 0) return 60;
    return distance > 30 ? 40 : 70 - distance;
  }
  return -1;
}

} // namespace zolv::runtime

extern "C" {

std::int64_t zolv_Type__resolveConstructorIndex(void *type, void *arguments) {
  namespace rt = zolv::runtime;
  try {
    return rt::csd::resolveConstructorIndex(type, arguments);
  } catch (const std::bad_alloc &) {
    rt::raiseOutOfMemoryError();
  } catch (const std::exception &error) {
    if (!rt::hasPendingError()) Zolv_raise(raised::Exception, error.what());
  }
  return -1;
}

} // extern "C"
