/*
 * Fills the reflection registry from calls made by compiled modules. A registration finds its type
 * by name, narrows to a method, property, constructor or parameter where needed, and edits the
 * record in place under the registry lock. Details attach to what is already there, so a type must
 * come before its members, a member before its parameters and an annotation before its arguments.
 * Changes that affect lookups refresh the type snapshot or the member caches, and an open batch
 * puts the type refresh off until its outermost end. Descriptor calls hand over a whole member at
 * once instead of building it up in steps.
 */
#include <cstring>
#include <limits>
#include <new>

#include "compiler/base/ObjectFieldLayout.h"
#include "runtime/core/reflection/ReflectionNatives.h"

namespace zolv::runtime {

namespace registration_detail {

// Record texts are std::string, which must not be built from a null pointer, so optional arguments
// pass through here and null becomes empty.
std::string textOrEmpty(const char *text) { return text == nullptr ? std::string() : std::string(text); }

// Runs one registration under the registry lock; a failed allocation drops it.
// The registration count moves after it, also after one cut short.
template <class Body> void underRegistry(Body body) {
  // The count moves in a destructor so that it also moves when the body throws. It is declared
  // after the lock and therefore destroyed before it, so the count changes while the lock is still
  // held.
  struct Counted {
    ~Counted() { registrationCounter().fetch_add(1, std::memory_order_acq_rel); }
  };
  try {
    RegistryLock lock;
    const Counted counted;
    body();
  } catch (const std::bad_alloc &) {
  }
}

// The full name is the name itself or the name under a package.
bool qualifies(std::string_view fullName, std::string_view name) {
  // The character before the suffix must be a dot: "pkg.Node" qualifies for "Node" because index 8
  // - 4 - 1 = 3 holds '.', while "pkg.MyNode" has 'y' at index 5 and does not. The strict size
  // test comes first and keeps that index from wrapping below zero.
  return fullName == name ||
         (fullName.size() > name.size() && fullName.ends_with(name) && fullName[fullName.size() - name.size() - 1] == '.');
}

// A registration on the type registered under exactly that name.
template <class Body> void onType(const char *type, Body body) {
  // The body runs at most once, and only when the type is found, so a body may move its captured
  // values into the record. The registration count moves even when the type is unknown.
  underRegistry([&] {
    if (RuntimeTypeRecord *record = findRuntimeTypeByName(type)) body(*record);
  });
}

// The types-changed refresh: deferred while a batch is open.
void typesChanged() {
  // With 200 types registered in one batch, the flag is set 200 times and the snapshot is rebuilt
  // once, at the end of the batch. Outside a batch each call rebuilds at once.
  if (registrationBatchDepth().load(std::memory_order_acquire) > 0)
    typesChangedInBatch().store(true, std::memory_order_release);
  else
    rebuildTypeIdLookupSnapshot();
}

// Searches from the end, so a name shared by overloads means the one registered latest. Details
// given by method name must therefore arrive before the next overload of that name. The pointer
// goes into the vector and does not survive a later push_back.
RuntimeMethodRecord *lastMethodNamed(RuntimeTypeRecord &record, const char *name) {
  if (name == nullptr) return nullptr;
  for (auto it = record.methods.rbegin(); it != record.methods.rend(); ++it)
    if (it->name == name) return &*it;
  return nullptr;
}

RuntimePropertyRecord *lastPropertyNamed(RuntimeTypeRecord &record, const char *name) {
  if (name == nullptr) return nullptr;
  for (auto it = record.properties.rbegin(); it != record.properties.rend(); ++it)
    if (it->name == name) return &*it;
  return nullptr;
}

RuntimeConstructorRecord *constructorAt(RuntimeTypeRecord &record, std::int32_t index) {
  // The negative test has to come before the cast, which would turn -1 into a huge unsigned
  // number. Constructors have no name, so their position in registration order is their identity.
  if (index < 0 || static_cast<std::size_t>(index) >= record.constructors.size()) return nullptr;
  return &record.constructors[static_cast<std::size_t>(index)];
}

// A registration on the last method or property of a name, or on a
// constructor by index; nothing when there is none.
template <class Body> void onLastMethod(const char *type, const char *method, Body body) {
  onType(type, [&](RuntimeTypeRecord &record) {
    if (RuntimeMethodRecord *target = lastMethodNamed(record, method)) body(*target);
  });
}
template <class Body> void onLastProperty(const char *type, const char *property, Body body) {
  onType(type, [&](RuntimeTypeRecord &record) {
    if (RuntimePropertyRecord *target = lastPropertyNamed(record, property)) body(*target);
  });
}
template <class Body> void onConstructor(const char *type, std::int32_t index, Body body) {
  onType(type, [&](RuntimeTypeRecord &record) {
    if (RuntimeConstructorRecord *target = constructorAt(record, index)) body(*target);
  });
}

// Searches from the front, unlike the method parameter search below, so of two constructor
// parameters with the same name the first is used.
RuntimeParameterRecord *firstParameterNamed(std::vector<RuntimeParameterRecord> &parameters, const char *name) {
  if (name == nullptr) return nullptr;
  for (RuntimeParameterRecord &parameter : parameters)
    if (parameter.name == name) return &parameter;
  return nullptr;
}

// The parameter of a method annotation: the last method of the name, from
// the end, that has a parameter of that name (its last one).
RuntimeParameterRecord *methodParameterForAnnotation(RuntimeTypeRecord &record, const char *method,
                                                     const char *parameter) {
  if (method == nullptr || parameter == nullptr) return nullptr;
  // An overload without the parameter is passed over instead of ending the search. With f(a)
  // registered before f(b), annotating parameter "a" of f skips the later overload and reaches the
  // earlier one.
  for (auto it = record.methods.rbegin(); it != record.methods.rend(); ++it) {
    if (it->name != method) continue;
    for (auto p = it->parameters.rbegin(); p != it->parameters.rend(); ++p)
      if (p->name == parameter) return &*p;
  }
  return nullptr;
}

// A null list is accepted and ignored, so a failed target lookup can be passed on directly.
// Repeated names are kept as separate entries.
void appendAnnotation(std::vector<RuntimeAnnotationRecord> *annotations, const char *name) {
  if (annotations != nullptr && name != nullptr) annotations->push_back(RuntimeAnnotationRecord{name, {}});
}

// Reads one length-prefixed text; false when malformed.
bool readLengthPrefixed(std::string_view &rest, std::string &out) {
  // Takes one "<len>:<bytes>" item off the front of rest. From "3:foo6:String" it reads foo and
  // leaves "6:String". The bytes are taken by length, so they may contain colons or digits. After
  // a failure rest may be partly consumed, and the caller must give up on the list.
  const std::size_t colon = rest.find(':');
  // A colon at position 0 means there are no length digits at all, as in ":foo", which is
  // malformed and not a length of zero.
  if (colon == std::string_view::npos || colon == 0) return false;
  std::uint64_t length = 0;
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = rest[i];
    if (c < '0' || c > '9') return false;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so the length cannot wrap to a small, plausible value.
    // 18446744073709551615 still fits, while the same number ending in 6 is refused at its last
    // digit.
    if (length > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
    length = length * 10 + digit;
  }
  rest.remove_prefix(colon + 1);
  // Without this test substr would silently shorten the text, and remove_prefix past the end is
  // undefined behaviour. The length counts bytes, not characters.
  if (length > rest.size()) return false;
  out.assign(rest.substr(0, length));
  rest.remove_prefix(length);
  return true;
}

} // namespace registration_detail

bool parseEncodedParameterList(const char *text, std::vector<RuntimeParameterRecord> &parameters) {
  parameters.clear();
  // Null and empty text both stand for a member without parameters, which is success and not an
  // error.
  if (text == nullptr || *text == '\0') return true;
  std::string_view rest(text);
  while (!rest.empty()) {
    RuntimeParameterRecord parameter;
    // At least one byte (the type's length) must follow the name.
    if (!registration_detail::readLengthPrefixed(rest, parameter.name) || rest.empty() ||
        !registration_detail::readLengthPrefixed(rest, parameter.type)) {
      // A list is taken whole or not at all. In "1:a3:Int1:b" the first pair parses, the second
      // has no type, and the pair already stored is dropped too.
      parameters.clear();
      return false;
    }
    parameters.push_back(std::move(parameter));
  }
  return true;
}

std::vector<RuntimeAnnotationRecord> *findAnnotationTarget(RuntimeTypeRecord &record, std::string_view kind,
                                                           const char *memberName) {
  // Comes before the null test on memberName because a type's own annotations need no member.
  if (kind == "type") return &record.annotations;
  if (memberName == nullptr) return nullptr;
  // Methods use the last match, so an annotation lands on the overload registered most recently.
  if (kind == "method") {
    RuntimeMethodRecord *method = registration_detail::lastMethodNamed(record, memberName);
    return method == nullptr ? nullptr : &method->annotations;
  }
  if (kind == "property") {
    // Takes the first property of the name, while the getter and setter address calls use the
    // last. The two differ only if a type holds two properties with the same name.
    for (RuntimePropertyRecord &property : record.properties)
      if (property.name == memberName) return &property.annotations;
    return nullptr;
  }
  if (kind == "field") {
    for (RuntimeFieldRecord &field : record.fields)
      if (field.name == memberName) return &field.annotations;
  }
  return nullptr;
}

// When an annotation is repeated, the newest one is found. Its arguments therefore have to be
// registered before the same annotation is added again to that target.
RuntimeAnnotationRecord *findLastAnnotationByName(std::vector<RuntimeAnnotationRecord> &annotations,
                                                  const char *name) {
  if (name == nullptr) return nullptr;
  for (auto it = annotations.rbegin(); it != annotations.rend(); ++it)
    if (it->name == name) return &*it;
  return nullptr;
}

void appendAnnotationArgument(RuntimeAnnotationRecord *annotation, const char *name, const char *value,
                              const char *type) {
  // Accepting a null annotation lets callers pass the result of findLastAnnotationByName straight
  // in; an argument whose annotation was not registered is dropped.
  if (annotation == nullptr || name == nullptr) return;
  annotation->arguments.push_back(RuntimeAnnotationArgument{name, registration_detail::textOrEmpty(value),
                                                            registration_detail::textOrEmpty(type)});
}

} // namespace zolv::runtime

namespace reg = zolv::runtime::registration_detail;
namespace rt = zolv::runtime;

extern "C" {

void Reflection_beginRegistrationBatch() {
  // Batches nest by counting. Each begin needs its own end, because deferred work waits until the
  // depth is back to zero.
  reg::underRegistry([] { rt::registrationBatchDepth().fetch_add(1, std::memory_order_acq_rel); });
}

void Reflection_endRegistrationBatch() {
  reg::underRegistry([] {
    std::atomic<std::int32_t> &depth = rt::registrationBatchDepth();
    // An end without a matching begin is ignored, which keeps the depth from going negative and a
    // later begin from failing to open a batch.
    if (depth.load(std::memory_order_acquire) <= 0) return;
    // fetch_sub returns the value before the subtraction, so only the step from 1 to 0 goes on. An
    // inner end, from 2 to 1, leaves the refresh to the outer one.
    if (depth.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    // exchange reads and clears the flag in one step, so the next batch starts with nothing
    // pending and a batch that changed nothing costs no refresh.
    if (rt::typesChangedInBatch().exchange(false, std::memory_order_acq_rel)) rt::rebuildTypeIdLookupSnapshot();
    if (rt::membersChangedInBatch().exchange(false, std::memory_order_acq_rel)) rt::invalidateMemberCachesNow();
  });
}

void Reflection_registerType(const char *name, const char *fullName, std::int32_t flags, const char *superName) {
  if (name == nullptr) return;
  reg::underRegistry([&] {
    rt::ReflectionRegistry &registry = rt::reflectionRegistry();
    // A name already present is registered anew in place: the record keeps its position while its
    // contents are reset, so members from the earlier registration do not pile up with the new
    // ones.
    if (rt::RuntimeTypeRecord *record = rt::findRuntimeTypeByName(name)) {
      // The record of the same name in another package keeps its members:
      // the two classes merely share a key, and neither replaces the other.
      if (fullName != nullptr && record->fullName != fullName && reg::qualifies(record->fullName, name) &&
          reg::qualifies(fullName, name))
        return;
      // Both old names are copied before they are overwritten, because the indexing call below is
      // given the old names together with the updated record.
      const std::string previousName = record->name;
      const std::string previousFullName = record->fullName;
      record->fullName = fullName == nullptr ? record->name : std::string(fullName);
      record->superName = reg::textOrEmpty(superName);
      record->flags = flags;
      // Constructors are addressed by position, so clearing them also makes the indexes of the new
      // registration start from 0 again.
      record->annotations.clear();
      record->ancestors.clear();
      record->genericParameters.clear();
      record->genericDefinition.clear();
      record->genericArguments.clear();
      record->constructors.clear();
      record->methods.clear();
      record->properties.clear();
      record->fields.clear();
      // The member lists were just emptied, so a table built from them no longer matches and must
      // be marked as not built.
      record->memberTableBuilt = false;
      rt::indexRuntimeTypeRecord(rt::recordIndexOf(*record), previousName, previousFullName);
    } else {
      rt::RuntimeTypeRecord created;
      created.name = name;
      created.fullName = fullName == nullptr ? created.name : std::string(fullName);
      created.superName = reg::textOrEmpty(superName);
      created.flags = flags;
      registry.records.push_back(std::move(created));
      // The record has to be in the vector first, since it is indexed by its position, size() - 1.
      // The two empty texts say that it had no earlier names.
      rt::indexRuntimeTypeRecord(registry.records.size() - 1, {}, {});
    }
    // Both paths end here. Only the early return for a name shared between packages skips the
    // refresh, as it changed nothing.
    reg::typesChanged();
    rt::invalidateMemberCaches();
  });
}

void Reflection_registerTypeDisplay(const char *type, const char *displayName, const char *displayFullName) {
  // A null display text overwrites the stored one with empty text. Display names count as a type
  // change, so the snapshot refresh follows the same batch rule as a new type.
  reg::onType(type, [&](rt::RuntimeTypeRecord &record) {
    record.displayName = reg::textOrEmpty(displayName);
    record.displayFullName = reg::textOrEmpty(displayFullName);
    reg::typesChanged();
  });
}

void Reflection_registerTypeAncestor(const char *type, const char *ancestor) {
  if (ancestor == nullptr || *ancestor == '\0') return;
  reg::onType(type, [&](rt::RuntimeTypeRecord &record) {
    // An ancestor is stored once, at the place of its first registration. A repeat returns before
    // the caches are invalidated, so it costs only the scan.
    for (const std::string &existing : record.ancestors)
      if (existing == ancestor) return;
    record.ancestors.emplace_back(ancestor);
    rt::invalidateMemberCaches();
  });
}

void Reflection_registerTypeGenericParameter(const char *type, const char *parameter) {
  if (parameter == nullptr) return;
  // Parameters are appended in call order with no test for repeats, so the calls must follow the
  // order of declaration.
  reg::onType(type, [&](rt::RuntimeTypeRecord &record) { record.genericParameters.emplace_back(parameter); });
}

void Reflection_registerTypeGenericDefinition(const char *type, const char *definition) {
  if (definition == nullptr) return;
  // A type has a single generic definition, so a second call replaces the first, whereas
  // parameters and arguments accumulate.
  reg::onType(type, [&](rt::RuntimeTypeRecord &record) { record.genericDefinition = definition; });
}

void Reflection_registerTypeGenericArgument(const char *type, const char *argument) {
  if (argument == nullptr) return;
  reg::onType(type, [&](rt::RuntimeTypeRecord &record) { record.genericArguments.emplace_back(argument); });
}

void Reflection_registerAnnotation(const char *kind, const char *type, const char *member, const char *annotation) {
  if (kind == nullptr || annotation == nullptr) return;
  const std::string_view targetKind(kind);
  // The code generator passes a type's own annotations with the type as member.
  if (targetKind == "type" && type == nullptr) type = member;
  reg::onType(type, [&](rt::RuntimeTypeRecord &record) {
    std::vector<rt::RuntimeAnnotationRecord> *target = rt::findAnnotationTarget(record, targetKind, member);
    if (target == nullptr) return;
    reg::appendAnnotation(target, annotation);
    // An annotation such as "__implements__:Shape" on a type invalidates the member caches, as a
    // registered ancestor does. Other annotations leave them alone.
    if (targetKind == "type" && std::string_view(annotation).starts_with(rt::kImplementsAnnotationPrefix))
      rt::invalidateMemberCaches();
  });
}

void Reflection_registerAnnotationArgument(const char *kind, const char *type, const char *member,
                                           const char *annotation, const char *argumentName, const char *value,
                                           const char *argumentType) {
  if (kind == nullptr || annotation == nullptr || argumentName == nullptr) return;
  const std::string_view targetKind(kind);
  // The same fallback as in Reflection_registerAnnotation; without it, the arguments of an
  // annotation registered with a null type would not find their target.
  if (targetKind == "type" && type == nullptr) type = member;
  reg::onType(type, [&](rt::RuntimeTypeRecord &record) {
    std::vector<rt::RuntimeAnnotationRecord> *target = rt::findAnnotationTarget(record, targetKind, member);
    if (target == nullptr) return;
    rt::appendAnnotationArgument(rt::findLastAnnotationByName(*target, annotation), argumentName, value,
                                  argumentType);
  });
}

void Reflection_registerField(const char *type, const char *name, const char *fieldType, std::int32_t flags) {
  if (name == nullptr) return;
  reg::onType(type, [&](rt::RuntimeTypeRecord &record) {
    namespace field_layout = zolv::object_field_layout;
    // The bits are handled as unsigned so that the right shift brings in zeros and not copies of
    // the sign bit.
    const auto bits = static_cast<std::uint32_t>(flags);
    const auto slotKind = static_cast<std::uint8_t>((bits & field_layout::kDeclaredKindFlagMask) >>
                                                    field_layout::kDeclaredKindFlagShift);
    // The declared kind is moved out of the flags into its own byte, and the stored flags have
    // those bits cleared, so readers of the flags do not see the kind.
    record.fields.push_back(rt::RuntimeFieldRecord{
        name, reg::textOrEmpty(fieldType), static_cast<std::int32_t>(bits & ~field_layout::kDeclaredKindFlagMask), {},
        slotKind});
  });
}

void Reflection_registerMethod(const char *type, const char *name, const char *returnType, std::int32_t flags) {
  if (name == nullptr) return;
  reg::onType(type, [&](rt::RuntimeTypeRecord &record) {
    rt::RuntimeMethodRecord method;
    method.name = name;
    // A missing return type becomes "Void" and not empty text, unlike the other optional texts
    // here.
    method.returnType = returnType == nullptr ? "Void" : returnType;
    method.flags = flags;
    record.methods.push_back(std::move(method));
    rt::invalidateMemberCaches();
  });
}

void Reflection_registerMethodDescriptor(const char *type, const char *name, const char *returnType, std::int32_t flags,
                                         std::int32_t minArity, std::int32_t maxArity, const char *invokeSymbol,
                                         void *invokeAddress, void *directAddress, const char *encodedParameters) {
  if (type == nullptr || name == nullptr) return;
  try {
    rt::RuntimeMethodRecord method;
    // Parsing happens before the lock is taken, so a malformed list leaves the registry and the
    // registration count untouched, and other threads do not wait for the parsing.
    if (!rt::parseEncodedParameterList(encodedParameters, method.parameters)) return;
    method.name = name;
    method.returnType = returnType == nullptr ? "Void" : returnType;
    method.invokeSymbol = reg::textOrEmpty(invokeSymbol);
    method.flags = flags;
    method.minArity = minArity;
    method.maxArity = maxArity;
    method.invokeAddress = invokeAddress;
    method.directAddress = directAddress;
    // A given address counts as resolved from the start, with kind 1. Without one the method
    // starts unresolved, with kind 0 and a null resolved address.
    method.invokeResolved = invokeAddress != nullptr;
    method.resolvedInvokeKind = invokeAddress != nullptr ? 1 : 0;
    method.resolvedInvokeAddress = invokeAddress;
    reg::onType(type, [&](rt::RuntimeTypeRecord &record) {
      record.methods.push_back(std::move(method));
      rt::invalidateMemberCaches();
    });
  } catch (const std::bad_alloc &) {
  }
}

void Reflection_registerMethodArity(const char *type, const char *method, std::int32_t minArity, std::int32_t maxArity) {
  reg::onLastMethod(type, method, [&](rt::RuntimeMethodRecord &target) {
    target.minArity = minArity;
    target.maxArity = maxArity;
    rt::invalidateMemberCaches();
  });
}

void Reflection_registerMethodParameter(const char *type, const char *method, const char *parameter,
                                        const char *parameterType) {
  if (parameter == nullptr) return;
  reg::onLastMethod(type, method, [&](rt::RuntimeMethodRecord &target) {
    // Parameters go to the end of the list, so the calls have to come in declaration order.
    target.parameters.push_back(rt::RuntimeParameterRecord{parameter, reg::textOrEmpty(parameterType), {}});
    rt::invalidateMemberCaches();
  });
}

void Reflection_registerMethodInvokeSymbol(const char *type, const char *method, const char *symbol) {
  if (symbol == nullptr) return;
  reg::onLastMethod(type, method, [&](rt::RuntimeMethodRecord &target) {
    target.invokeSymbol = symbol;
    // A new symbol cancels any earlier resolution, even one set from an address, though
    // invokeAddress itself is kept. A caller that gives both and wants the address to stay
    // resolved must give the symbol first.
    target.invokeResolved = false;
    target.resolvedInvokeKind = 0;
    target.resolvedInvokeAddress = nullptr;
    rt::invalidateMemberCaches();
  });
}

void Reflection_registerMethodInvokeAddress(const char *type, const char *method, void *address) {
  // Null is ignored and does not clear the address, so an address once set can be replaced but not
  // removed through this call.
  if (address == nullptr) return;
  reg::onLastMethod(type, method, [&](rt::RuntimeMethodRecord &target) {
    target.invokeAddress = address;
    target.invokeResolved = true;
    target.resolvedInvokeKind = 1;
    target.resolvedInvokeAddress = address;
    rt::invalidateMemberCaches();
  });
}

void Reflection_registerMethodDirectAddress(const char *type, const char *method, void *address) {
  if (address == nullptr) return;
  reg::onLastMethod(type, method, [&](rt::RuntimeMethodRecord &target) {
    // The direct address is separate from the invoke address and leaves the resolved state as it
    // is.
    target.directAddress = address;
    rt::invalidateMemberCaches();
  });
}

void Reflection_registerMethodParameterAnnotation(const char *type, const char *method, const char *parameter,
                                                  const char *annotation) {
  if (type == nullptr || method == nullptr || parameter == nullptr || annotation == nullptr) return;
  reg::onType(type, [&](rt::RuntimeTypeRecord &record) {
    if (rt::RuntimeParameterRecord *target = reg::methodParameterForAnnotation(record, method, parameter))
      reg::appendAnnotation(&target->annotations, annotation);
  });
}

void Reflection_registerMethodParameterAnnotationArgument(const char *type, const char *method, const char *parameter,
                                                          const char *annotation, const char *argumentName,
                                                          const char *value, const char *argumentType) {
  if (type == nullptr || method == nullptr || parameter == nullptr || annotation == nullptr || argumentName == nullptr)
    return;
  // Repeats the search used when the annotation was added. An overload with the same parameter
  // name registered in between would be found instead, and the argument dropped for lack of the
  // annotation.
  reg::onType(type, [&](rt::RuntimeTypeRecord &record) {
    if (rt::RuntimeParameterRecord *target = reg::methodParameterForAnnotation(record, method, parameter))
      rt::appendAnnotationArgument(rt::findLastAnnotationByName(target->annotations, annotation), argumentName,
                                    value, argumentType);
  });
}

void Reflection_registerConstructor(const char *type, std::int32_t flags) {
  // The new constructor's index is the number of constructors registered before it, and the calls
  // below need that index. Constructor registrations do not invalidate the member caches, unlike
  // those for methods.
  reg::onType(type, [&](rt::RuntimeTypeRecord &record) {
    rt::RuntimeConstructorRecord constructor;
    constructor.flags = flags;
    record.constructors.push_back(std::move(constructor));
  });
}

void Reflection_registerConstructorDescriptor(const char *type, std::int32_t flags, std::int32_t minArity,
                                              std::int32_t maxArity, const char *invokeSymbol, void *invokeAddress,
                                              const char *encodedParameters) {
  if (type == nullptr) return;
  try {
    rt::RuntimeConstructorRecord constructor;
    if (!rt::parseEncodedParameterList(encodedParameters, constructor.parameters)) return;
    constructor.invokeSymbol = reg::textOrEmpty(invokeSymbol);
    constructor.flags = flags;
    constructor.minArity = minArity;
    constructor.maxArity = maxArity;
    constructor.invokeAddress = invokeAddress;
    // Constructors have no resolved flag or kind; a null resolved address alone marks one that is
    // not resolved yet.
    constructor.resolvedInvokeAddress = invokeAddress;
    reg::onType(type, [&](rt::RuntimeTypeRecord &record) { record.constructors.push_back(std::move(constructor)); });
  } catch (const std::bad_alloc &) {
  }
}

void Reflection_registerConstructorArity(const char *type, std::int32_t index, std::int32_t minArity,
                                         std::int32_t maxArity) {
  reg::onConstructor(type, index, [&](rt::RuntimeConstructorRecord &target) {
    target.minArity = minArity;
    target.maxArity = maxArity;
  });
}

void Reflection_registerConstructorParameter(const char *type, std::int32_t index, const char *name,
                                             const char *parameterType) {
  if (name == nullptr) return;
  reg::onConstructor(type, index, [&](rt::RuntimeConstructorRecord &target) {
    target.parameters.push_back(rt::RuntimeParameterRecord{name, reg::textOrEmpty(parameterType), {}});
  });
}

void Reflection_registerConstructorInvokeSymbol(const char *type, std::int32_t index, const char *symbol) {
  if (symbol == nullptr) return;
  reg::onConstructor(type, index, [&](rt::RuntimeConstructorRecord &target) {
    target.invokeSymbol = symbol;
    // Drops the resolved address so that it cannot outlive the symbol it belonged to. As with
    // methods, an address given after the symbol sets it again.
    target.resolvedInvokeAddress = nullptr;
  });
}

void Reflection_registerConstructorInvokeAddress(const char *type, std::int32_t index, void *address) {
  if (address == nullptr) return;
  reg::onConstructor(type, index, [&](rt::RuntimeConstructorRecord &target) {
    target.invokeAddress = address;
    target.resolvedInvokeAddress = address;
  });
}

void Reflection_registerConstructorAnnotation(const char *type, std::int32_t index, const char *annotation) {
  if (annotation == nullptr) return;
  reg::onConstructor(type, index,
                     [&](rt::RuntimeConstructorRecord &target) { reg::appendAnnotation(&target.annotations, annotation); });
}

void Reflection_registerConstructorAnnotationArgument(const char *type, std::int32_t index, const char *annotation,
                                                      const char *argumentName, const char *value,
                                                      const char *argumentType) {
  if (annotation == nullptr || argumentName == nullptr) return;
  reg::onConstructor(type, index, [&](rt::RuntimeConstructorRecord &target) {
    rt::appendAnnotationArgument(rt::findLastAnnotationByName(target.annotations, annotation), argumentName, value,
                                  argumentType);
  });
}

void Reflection_registerConstructorParameterAnnotation(const char *type, std::int32_t index, const char *parameter,
                                                       const char *annotation) {
  if (parameter == nullptr || annotation == nullptr) return;
  reg::onConstructor(type, index, [&](rt::RuntimeConstructorRecord &target) {
    // The parameter must already be on the constructor, from its descriptor or a separate call;
    // otherwise nothing is added.
    if (rt::RuntimeParameterRecord *named = reg::firstParameterNamed(target.parameters, parameter))
      reg::appendAnnotation(&named->annotations, annotation);
  });
}

void Reflection_registerConstructorParameterAnnotationArgument(const char *type, std::int32_t index,
                                                               const char *parameter, const char *annotation,
                                                               const char *argumentName, const char *value,
                                                               const char *argumentType) {
  if (parameter == nullptr || annotation == nullptr || argumentName == nullptr) return;
  reg::onConstructor(type, index, [&](rt::RuntimeConstructorRecord &target) {
    if (rt::RuntimeParameterRecord *named = reg::firstParameterNamed(target.parameters, parameter))
      rt::appendAnnotationArgument(rt::findLastAnnotationByName(named->annotations, annotation), argumentName, value,
                                    argumentType);
  });
}

void Reflection_registerPropertyDescriptor(const char *type, const char *name, const char *propertyType,
                                           std::int32_t flags, void *getterAddress, void *setterAddress) {
  if (type == nullptr || name == nullptr) return;
  reg::onType(type, [&](rt::RuntimeTypeRecord &record) {
    rt::RuntimePropertyRecord property;
    property.name = name;
    property.type = reg::textOrEmpty(propertyType);
    property.flags = flags;
    // The flags are kept whole and four bits are also spread into bytes. Flags of 0x6000 give
    // hasGetter 1 and hasSetter 1, with flagBit12 and isNative 0. These bytes follow the flags and
    // not the addresses, so hasGetter can be 1 while getterAddress is null.
    property.flagBit12 = (flags & rt::kPropertyFlagBit12) != 0 ? 1 : 0;
    property.hasGetter = (flags & rt::kPropertyHasGetterFlag) != 0 ? 1 : 0;
    property.hasSetter = (flags & rt::kPropertyHasSetterFlag) != 0 ? 1 : 0;
    property.isNative = (flags & rt::kPropertyNativeFlag) != 0 ? 1 : 0;
    property.getterAddress = getterAddress;
    property.setterAddress = setterAddress;
    record.properties.push_back(std::move(property));
    rt::invalidateMemberCaches();
  });
}

void Reflection_registerProperty(const char *type, const char *name, const char *propertyType, std::int32_t flags) {
  if (type == nullptr) return;
  // The accessor addresses start out null and can be filled in later by the two calls below. The
  // lock is taken once, inside the descriptor call.
  Reflection_registerPropertyDescriptor(type, name, propertyType, flags, nullptr, nullptr);
}

void Reflection_registerPropertyGetterAddress(const char *type, const char *property, void *address) {
  if (address == nullptr) return;
  reg::onLastProperty(type, property, [&](rt::RuntimePropertyRecord &target) {
    // Only the address changes; hasGetter keeps the value derived from the flags at registration.
    target.getterAddress = address;
    rt::invalidateMemberCaches();
  });
}

void Reflection_registerPropertySetterAddress(const char *type, const char *property, void *address) {
  if (address == nullptr) return;
  reg::onLastProperty(type, property, [&](rt::RuntimePropertyRecord &target) {
    target.setterAddress = address;
    rt::invalidateMemberCaches();
  });
}

void Reflection_registerDescriptorBatch(const rt::ReflectionDescriptor *rows, std::uint64_t count) {
  if (rows == nullptr) return;
  // Rows are applied in table order, which fixes constructor indexes and which overload is the
  // last. Each row takes the lock by itself, so other threads can get in between rows, and a
  // malformed row does not stop the ones after it.
  for (std::uint64_t i = 0; i < count; ++i) {
    const rt::ReflectionDescriptor &row = rows[i];
    switch (row.kind) {
    case rt::kMethodDescriptorKind:
      // For a method the two addresses are the invoke and the direct address; for a property they
      // are the getter and the setter. A constructor uses only the first, and its member name and
      // type text are not read.
      Reflection_registerMethodDescriptor(row.typeName, row.memberName, row.typeText, row.flags, row.minArity,
                                          row.maxArity, row.invokeSymbol, row.firstAddress, row.secondAddress,
                                          row.encodedParameters);
      break;
    case rt::kConstructorDescriptorKind:
      Reflection_registerConstructorDescriptor(row.typeName, row.flags, row.minArity, row.maxArity, row.invokeSymbol,
                                               row.firstAddress, row.encodedParameters);
      break;
    case rt::kPropertyDescriptorKind:
      Reflection_registerPropertyDescriptor(row.typeName, row.memberName, row.typeText, row.flags, row.firstAddress,
                                            row.secondAddress);
      break;
    // A row of another kind is skipped and the loop goes on.
    default: break;
    }
  }
}

} // extern "C"
