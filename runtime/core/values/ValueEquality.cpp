/*
 * Answers equality and ordering for runtime values in two layers. The language-level calls look up
 * an operator method on the left object's class through reflection, call it and read its Boolean
 * result; equality falls back to a structural comparison when there is no usable operator, while
 * ordering of objects has no such fallback. The structural comparison recurses through containers,
 * arrays and fields, and one visited set of (left, right) pairs is passed down the whole recursion
 * so that cycles end. Elements and fields are mostly copied into rooted snapshots under a lock
 * that is released before the recursion goes on. The operator paths report through a bool return,
 * an out parameter and the thread's pending error, so callers have to look at more than the answer
 * itself.
 */
#include "runtime/core/values/ValueEquality.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/invocation/ReflectedDispatch.h"
#include "runtime/core/objects/CollectionStorages.h"
#include "runtime/core/objects/CollectionTypeNames.h"
#include "runtime/core/objects/MapKeyValue.h"
#include "runtime/core/objects/NDArrayRecords.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeThreads.h"
#include "runtime/core/objects/TypeNames.h"
#include "runtime/core/objects/TypeRegistry.h"
#include "runtime/core/services/NumericComparison.h"
#include "runtime/core/values/StructuralHash.h"
#include "runtime/core/objects/NativeFields.h"

namespace zolv::runtime {

namespace equality_detail {


// The operator of the left object's class: one argument by the given
// signature, else the static two-argument form.
// The static two-argument operator of the left object's class whose
// parameters are the two types of the signature.
ReflectedDispatch findStaticOperator(const void *left, const char *name, std::string_view pairSignature,
                                     bool &isStatic) {
  isStatic = false;
  ReflectedDispatch target = reflectedDispatchOf(left, name, 2, pairSignature);
  if (target.kind == 0) return {};
  RegistryLock lock;
  ReflectionRegistry &registry = reflectionRegistry();
  // The dispatch holds only indexes, so they are checked against the registry's present sizes
  // before use; an index out of range counts as no operator.
  if (target.typeIndex >= registry.records.size()) return {};
  const RuntimeTypeRecord &owner = registry.records[static_cast<std::size_t>(target.typeIndex)];
  if (target.methodIndex >= owner.methods.size()) return {};
  // The lookup by name and two parameters can also find an instance method. Without the static
  // flag it is rejected here, since callOperator would otherwise pass the left object as an
  // argument to a method that expects a receiver.
  if ((owner.methods[static_cast<std::size_t>(target.methodIndex)].flags & kDeclarationStaticFlag) == 0) return {};
  isStatic = true;
  return target;
}

// The one-argument instance form wins over the static one. The signature applies to the instance
// lookup alone; the static form is looked up by the exact types of both operands, so for a left A
// and a right B the pair is A, the separator, then B. isStatic tells callOperator how to lay out
// the arguments.
ReflectedDispatch findOperator(const void *left, const void *right, const char *name, std::string_view signature,
                               bool &isStatic) {
  isStatic = false;
  ReflectedDispatch target = reflectedDispatchOf(left, name, 1, signature);
  if (target.kind != 0) return target;
  const std::string pairSignature = objectTypeNameText(left) + kSignatureSeparator + objectTypeNameText(right);
  return findStaticOperator(left, name, pairSignature, isStatic);
}

// The type name of a value's class followed by the names an argument of
// that class also passes as: its base classes nearest first, then the
// interfaces and other ancestors its classes registered, then Object.
std::vector<std::string> widerTypeNames(const std::string &typeName) {
  // Index 0 is the type's own name, even when the registry has no record of it;
  // invokeOperatorMethod relies on this when it starts its search at index 1.
  std::vector<std::string> names{typeName};
  std::unordered_set<std::string> seen{typeName};
  auto add = [&names, &seen](const std::string &name) {
    if (!name.empty() && seen.insert(name).second) names.push_back(name);
  };
  std::vector<const RuntimeTypeRecord *> chain;
  {
    RegistryLock lock;
    std::unordered_set<const RuntimeTypeRecord *> visited;
    // The visited set ends the walk if the registered base names form a loop. The record pointers
    // are used only inside this block, while the registry lock is held.
    for (const RuntimeTypeRecord *record = findRuntimeType(typeName); record != nullptr && visited.insert(record).second;
         record = record->superName.empty() ? nullptr : findRuntimeType(record->superName)) {
      if (!chain.empty()) add(record->name);
      chain.push_back(record);
    }
    // Ancestors are added after the whole base chain, so a distant base class still comes before
    // an interface of the class itself. The seen set keeps the first position of a name that turns
    // up twice.
    for (const RuntimeTypeRecord *record : chain)
      for (const std::string &ancestor : record->ancestors) add(ancestor);
  }
  add("Object");
  return names;
}

// Whether the left object's class (or a base) declares the operator in any
// form; answered once per class and operator for each registry generation
// on this thread, as sorts ask it for every comparison of a class without one.
bool declaresOperator(const void *left, const char *operatorName) {
  struct Answers {
    std::uint64_t generation = 0;
    std::unordered_map<std::string, bool> byKey;
  };
  thread_local Answers answers;
  // The generation is read before the lookups. If the registry changes in between, the answer is
  // stored under the older generation and the next call on this thread drops it.
  const std::uint64_t generation = registryGeneration();
  if (answers.generation != generation) {
    answers.byKey.clear();
    answers.generation = generation;
  }
  std::string key = objectTypeNameText(left);
  key += kSignatureSeparator;
  key += operatorName;
  if (auto found = answers.byKey.find(key); found != answers.byKey.end()) return found->second;
  // Both forms are asked with an empty signature because the question is whether the operator
  // exists at all, not whether it takes a particular right operand.
  const bool declared =
      reflectedDispatchOf(left, operatorName, 1, "").kind != 0 || reflectedDispatchOf(left, operatorName, 2, "").kind != 0;
  answers.byKey.emplace(std::move(key), declared);
  return declared;
}

// Calls an operator method; true when no error is pending afterwards.
bool callOperator(const ReflectedDispatch &target, bool isStatic, const void *left, const void *right, void *&result) {
  ListStorage *arguments = nullptr;
  void *list = newArrayListObject(false, &arguments, true);
  if (list == nullptr) {
    raiseOutOfMemoryError();
    return false;
  }
  // A static operator gets both operands as arguments and a null receiver; an instance operator
  // gets the left object as receiver and the right one as its single argument. The order left,
  // right matters for operators such as less-than.
  if (isStatic) arguments->pushBack(const_cast<void *>(left));
  arguments->pushBack(const_cast<void *>(right));
  std::string errorText;
  if (!invokeReflectedDispatch(isStatic ? nullptr : const_cast<void *>(left), target, list, result, errorText)) {
    // An error that the call itself left pending is kept; the text is raised as a general
    // Exception only when nothing is pending yet.
    if (Zolv_hasPendingError() == 0 && !errorText.empty()) Zolv_raise(raised::Exception, errorText.c_str());
    return false;
  }
  return Zolv_hasPendingError() == 0;
}

// The truth of an operator's Boolean result; false with a TypeError pending
// when the result is no Boolean.
bool readBooleanResult(const void *result, const char *operatorName, bool &truth) {
  RuntimeObject *object = asRuntimeObject(result);
  // The type check comes before the lock is taken, so the TypeError is raised without holding it.
  if (object == nullptr || objectSimpleTypeName(result) != "Boolean") {
    const std::string message = std::string(operatorName) + " must return a Boolean";
    Zolv_raise(raised::TypeError, message.c_str());
    return false;
  }
  auto lock = lockIfThreadsStarted();
  // A Boolean may carry its value directly in the object or in a "_value" field. The direct forms
  // return here, and kind None goes on to the field lookup below.
  switch (object->primitiveKind) {
  case PrimitiveKind::Integer:
  case PrimitiveKind::Boolean: truth = object->intValue != 0; return true;
  case PrimitiveKind::Floating: truth = object->doubleValue != 0.0 || std::isnan(object->doubleValue); return true;
  case PrimitiveKind::None: break;
  }
  const FieldRef slot = findFieldSlot(object, std::string_view("_value"));
  // A Boolean without a "_value" slot, or with a slot of another kind, reads as false rather than
  // raising an error.
  if (slot == nullptr) truth = false;
  else if (slot->kind == FieldSlotKind::I64 || slot->kind == FieldSlotKind::I1) truth = slot->integer != 0;
  else if (slot->kind == FieldSlotKind::Double) truth = slot->number != 0.0 || std::isnan(slot->number);
  else truth = false;
  return true;
}

// Two texts are equal when their bytes are, so case counts. Different pointers that are not both
// runtime texts are unequal, because nothing else is known about what they point to.
bool textsEqual(const void *left, const void *right) {
  return isRuntimeText(left) && isRuntimeText(right) &&
         std::strcmp(static_cast<const char *>(left), static_cast<const char *>(right)) == 0;
}

// Position matters here: [1, 2] and [2, 1] differ. Both sides are snapshots, so no storage lock is
// held while an element comparison recurses.
bool valuesDeepEqual(const RootedValueVector &left, const RootedValueVector &right, VisitedPairs &visited) {
  if (left.size() != right.size()) return false;
  for (std::size_t i = 0; i < left.size(); ++i)
    if (!deepValuesEqual(left[i], right[i], visited)) return false;
  return true;
}

// The lock lasts until the snapshot has been built and is released on return, before any element
// is compared. A list without storage counts as empty and so equals another empty list.
RootedValueVector listElements(RuntimeObject *object) {
  ListStorage *storage = listStorageIn(object);
  if (storage == nullptr) return {};
  std::unique_lock<std::mutex> lock = lockListStorage(storage);
  return storage->snapshotBoxed();
}

RootedValueVector arrayElements(RuntimeObject *object) {
  ArrayStorage *array = arrayStorageIn(object);
  return array == nullptr ? RootedValueVector() : array->snapshotBoxed();
}

std::uint64_t mapEntryCount(MapStorage *storage) {
  if (storage == nullptr) return 0;
  std::unique_lock<std::mutex> lock = lockMapStorage(storage);
  return storage->size();
}

// Entry order is ignored. Keys within a map are distinct, so equal counts plus every left key
// being found on the right prove that the key sets match: {a: 1, b: 2} equals {b: 2, a: 1}.
bool mapsEqual(RuntimeObject *left, RuntimeObject *right, VisitedPairs &visited) {
  const auto entries = mapStorageEntries(sideRecordsOf(left).mapStorage);
  if (entries.size() != mapEntryCount(sideRecordsOf(right).mapStorage)) return false;
  for (const MapEntry &entry : entries) {
    void *value = nullptr;
    // The return value tells a missing key from a key stored with null, which the value alone
    // could not: {a: null} and {b: null} have equal counts but are unequal.
    if (!findMapValue(right, entry.key(), value)) return false;
    if (!deepValuesEqual(entry.value(), value, visited)) return false;
  }
  return true;
}

using RootedKeyTable = std::unordered_map<MapKeyValue, void *, MapKeyValueHashFn, MapKeyValueEqualFn,
                                          RootedAllocator<std::pair<const MapKeyValue, void *>>>;

// The right set is copied into a table of its own under its lock, so that the lookups and the
// recursion below run without it. The rooted allocator keeps the copied element pointers reachable
// meanwhile.
bool setsEqual(RuntimeObject *left, RuntimeObject *right, VisitedPairs &visited) {
  const RootedValueVector elements = setStorageElements(sideRecordsOf(left).setStorage);
  RootedKeyTable copy;
  if (SetStorage *storage = sideRecordsOf(right).setStorage) {
    std::unique_lock<std::mutex> lock = lockSetStorage(storage);
    copy.reserve(storage->elements.size());
    for (const auto &entry : storage->elements) copy.emplace(mapKeyValueOf(entry.key), setElementValue(entry));
  }
  if (elements.size() != copy.size()) return false;
  for (void *element : elements) {
    const MapKeyValue key = toMapKeyValue(element);
    // Turning an element into a key can leave an error pending. The comparison then stops with
    // false, so a false result here does not by itself mean that the sets differ.
    if (Zolv_hasPendingError() != 0) return false;
    auto found = copy.find(key);
    if (found == copy.end() || !deepValuesEqual(element, found->second, visited)) return false;
  }
  return true;
}

// Elements are read from fields numbered from zero: a tuple of size 2 has "_0" and "_1". Sizes are
// compared first, so neither side is asked for a field beyond its size.
bool tuplesEqual(const void *left, const void *right, VisitedPairs &visited) {
  const std::int64_t size = Zolv_getField_i64(left, "size");
  if (size != Zolv_getField_i64(right, "size")) return false;
  for (std::int64_t i = 0; i < size; ++i) {
    const std::string field = "_" + std::to_string(i);
    if (!deepValuesEqual(Zolv_getField_ptr(left, field.c_str()), Zolv_getField_ptr(right, field.c_str()), visited))
      return false;
  }
  return true;
}

// The fields of two NDArray records and their dense caches.
bool ndarraysEqual(RuntimeObject *left, RuntimeObject *right, VisitedPairs &visited) {
  NDArrayRecord a{};
  NDArrayRecord b{};
  NDArrayDoubleCache *leftCache = nullptr;
  NDArrayDoubleCache *rightCache = nullptr;
  {
    // Both records and cache pointers are copied under one lock, which ends with this block
    // because the shape and data comparisons below recurse.
    auto lock = lockIfThreadsStarted();
    a = *sideRecordsOf(left).ndarray;
    b = *sideRecordsOf(right).ndarray;
    leftCache = ndarrayDoublesOf(left);
    rightCache = ndarrayDoublesOf(right);
  }
  if (a.rank != b.rank || a.size != b.size) return false;
  // Arrays sharing one shape object skip the deep comparison. Equal rank and size are not enough:
  // 2 by 6 and 3 by 4 both have rank 2 and size 12.
  if (a.shape != b.shape && !deepValuesEqual(a.shape, b.shape, visited)) return false;
  // The raw doubles are compared only when both caches are valid; otherwise the comparison goes
  // through the data objects, which needs no cache.
  if (leftCache != nullptr && rightCache != nullptr && leftCache->valid != 0 && rightCache->valid != 0) {
    if (leftCache->length != rightCache->length) return false;
    const double *x = leftCache->heapFlag != 0 ? leftCache->heapBlock : leftCache->inlineValues;
    const double *y = rightCache->heapFlag != 0 ? rightCache->heapBlock : rightCache->inlineValues;
    // A NaN equals nothing under this test, so two distinct arrays with NaN in the same place are
    // unequal, while 0.0 and -0.0 match.
    for (std::uint64_t i = 0; i < leftCache->length; ++i)
      if (!(x[i] == y[i])) return false;
    return true;
  }
  return deepValuesEqual(a.data, b.data, visited);
}

bool fieldsEqual(const void *left, const void *right, VisitedPairs &visited) {
  const FieldSnapshots leftFields = snapshotComparedFields(left);
  const FieldSnapshots rightFields = snapshotComparedFields(right);
  // Two distinct objects without any compared field are unequal: there is nothing to compare, so
  // identity decides, and identity was tested earlier in deepValuesEqual.
  if (leftFields.empty() || rightFields.empty() || leftFields.size() != rightFields.size()) return false;
  std::unordered_map<std::string_view, const FieldSnapshot *> byName;
  // The table's keys are views into the names held by rightFields, which must therefore stay alive
  // and unchanged while the table is in use.
  for (const FieldSnapshot &field : rightFields) byName.emplace(field.name, &field);
  for (const FieldSnapshot &field : leftFields) {
    auto found = byName.find(field.name);
    // The kinds must match exactly. A field holding integer 1 differs from the same field holding
    // 1.0, because the numeric comparison of boxed values is not applied to raw slots.
    if (found == byName.end() || found->second->kind != field.kind) return false;
    const FieldSnapshot &other = *found->second;
    switch (field.kind) {
    case FieldSlotKind::I64:
    case FieldSlotKind::I1:
      if (field.integer != other.integer) return false;
      break;
    case FieldSlotKind::Double:
      if (!(field.number == other.number)) return false;
      break;
    case FieldSlotKind::Pointer:
      if (!deepValuesEqual(field.pointer, other.pointer, visited)) return false;
      break;
    case FieldSlotKind::Unset: break;
    }
  }
  return true;
}

// A hash set of any element type: a generic instance's class name
// (HashSet__T_Int__...) names one as well as HashSet<Int> does.
bool isHashSetName(std::string_view simple) { return isHashSetType(simple); }

} // namespace equality_detail

std::size_t VisitedPairHash::operator()(const std::pair<const void *, const void *> &pair) const {
  // The multiplication makes the hash depend on order, as the pairs do: (a, b) and (b, a) are
  // separate entries.
  return std::hash<const void *>()(pair.first) * 31 + std::hash<const void *>()(pair.second);
}

// deepValuesEqual treats these three classes as one family, so a FilePath can equal a Path that
// names the same location.
bool isPathClassName(std::string_view simpleName) {
  return simpleName == "Path" || simpleName == "FilePath" || simpleName == "FolderPath";
}

FieldSnapshots snapshotObjectFields(const void *value) {
  FieldSnapshots snapshots;
  RuntimeObject *object = asRuntimeObject(value);
  if (object == nullptr) return snapshots;
  auto lock = lockIfThreadsStarted();
  snapshots.reserve(writtenFieldCount(object));
  forEachObjectField(object, [&snapshots](std::string_view name, FieldRef ref) {
    // The slot is copied and its members are read according to its kind, so a snapshot has zero in
    // the numeric members that do not apply. This lets later code compare without going back to
    // the object or its lock.
    const FieldSlot slot = *ref;
    if (isHiddenFieldName(name)) return;
    const bool integral = slot.kind == FieldSlotKind::I64 || slot.kind == FieldSlotKind::I1;
    snapshots.push_back(FieldSnapshot{std::string(name), slot.kind, integral ? slot.integer : 0,
                                      slot.kind == FieldSlotKind::Double ? slot.number : 0.0, slotAsPointer(slot)});
  });
  return snapshots;
}

FieldSnapshots snapshotComparedFields(const void *value) {
  FieldSnapshots snapshots = snapshotObjectFields(value);
  RuntimeObject *object = asRuntimeObject(value);
  const FixedFieldLayout *layout = object == nullptr ? nullptr : fixedFieldLayoutOf(object);
  if (layout == nullptr) return snapshots;
  // The lock is taken again here, after snapshotObjectFields has returned and released its own, so
  // the two never nest.
  auto lock = lockIfThreadsStarted();
  for (std::size_t i = 0; i < layout->names.size(); ++i) {
    // A nonzero order marks a slot that has been written and is already in the snapshot; adding it
    // again would duplicate the field and upset the count that fieldsEqual compares.
    if (fixedSlotAt(object, i).order() != 0 || isHiddenFieldName(layout->names[i])) continue;
    // A slot whose declaration fixes no kind holds a reference: it reads null.
    const FieldSlotKind declared = layout->kinds[i];
    const FieldSlotKind kind = declared == FieldSlotKind::Unset ? FieldSlotKind::Pointer : declared;
    snapshots.push_back(FieldSnapshot{layout->names[i], kind, 0, 0.0, nullptr});
  }
  return snapshots;
}

std::string pathComparisonKey(const void *pathObject) {
  const void *text = nf::readTextPointer<NativeField::Path>(pathObject);
  const std::filesystem::path path = isRuntimeText(text) ? static_cast<const char *>(text) : "";
  std::error_code error;
  // The error-code form reports a failure instead of throwing; the path then stays as it was
  // given. A relative path is resolved against the current directory, so its key depends on that
  // directory.
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) absolute = path;
  // Normalising works on the text alone: "a/../b" becomes "b" without touching the disk, and
  // symbolic links are not followed.
  std::string key = absolute.lexically_normal().generic_string();
  // Where the platform treats a backslash as an ordinary character, the generic form keeps it, so
  // it is replaced here. The loop after this one strips trailing separators but leaves a lone "/",
  // the root, as it is.
  for (char &c : key)
    if (c == '\\') c = '/';
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

// The return value says whether the comparison was completed, and the answer is in equal. A null
// against a non-null value, or a text against an object, is a completed comparison with the answer
// false.
bool runtimeValuesEqual(const void *left, const void *right, bool &equal) {
  equal = left == right;
  // Identity is decided before any operator is looked up, so a class's operator== is not called to
  // compare an object with itself.
  if (equal) return true;
  if (left == nullptr || right == nullptr) return true;
  const bool leftObject = isRuntimeObject(left);
  const bool rightObject = isRuntimeObject(right);
  if (!leftObject && !rightObject) {
    equal = equality_detail::textsEqual(left, right);
    return true;
  }
  if (leftObject != rightObject) return true;
  bool isStatic = false;
  const ReflectedDispatch target = equality_detail::findOperator(left, right, "operator==", "", isStatic);
  if (target.usable()) {
    void *result = nullptr;
    if (!equality_detail::callOperator(target, isStatic, left, right, result)) return false;
    return equality_detail::readBooleanResult(result, "operator==", equal);
  }
  // From here on no user method is called. A list whose elements define operator== is still
  // compared by the structure of those elements, because deepValuesEqual does not look operators
  // up.
  VisitedPairs visited;
  equal = deepValuesEqual(left, right, visited);
  return true;
}

// A true return with found false means that no operator applies, which is not an error; result is
// meaningful only when found is true and the return is true.
bool invokeOperatorMethod(const void *left, const void *right, const char *operatorName, void *&result, bool &found) {
  result = nullptr;
  found = false;
  if (!isRuntimeObject(left) || !isRuntimeObject(right)) return true;
  bool isStatic = false;
  const std::string rightType = objectTypeNameText(right);
  ReflectedDispatch target = equality_detail::findOperator(left, right, operatorName, rightType, isStatic);
  // An operator declared for a base class or an interface of the right
  // operand takes it too: its parameter types are tried nearest first.
  const bool declared = target.usable() || equality_detail::declaresOperator(left, operatorName);
  // The wider search builds name lists and makes many lookups, so it is skipped for a class that
  // does not declare the operator in any form.
  if (!target.usable() && declared) {
    const std::vector<std::string> wider = equality_detail::widerTypeNames(rightType);
    // Index 0 is the exact type, already tried by findOperator. The first usable match wins, so
    // the nearest base class is preferred to Object.
    for (std::size_t i = 1; i < wider.size() && !target.usable(); ++i) {
      target = reflectedDispatchOf(left, operatorName, 1, wider[i]);
      isStatic = false;
    }
    if (!target.usable()) {
      const std::vector<std::string> leftWider = equality_detail::widerTypeNames(objectTypeNameText(left));
      // The left type varies slowest. With Cat deriving from Animal on both sides, the order is
      // Cat/Animal, Cat/Object, Animal/Cat, Animal/Animal and so on; the exact pair Cat/Cat is
      // skipped as already tried.
      for (std::size_t i = 0; i < leftWider.size() && !target.usable(); ++i)
        for (std::size_t j = 0; j < wider.size() && !target.usable(); ++j)
          if (i != 0 || j != 0)
            target = equality_detail::findStaticOperator(left, operatorName,
                                                         leftWider[i] + kSignatureSeparator + wider[j], isStatic);
    }
  }
  if (!target.usable()) return true;
  found = true;
  return equality_detail::callOperator(target, isStatic, left, right, result);
}

// A false return covers both values that have no order and an operator that failed, so the caller
// has to check for a pending error to tell them apart. The ordering itself is in less.
bool runtimeValuesLess(const void *left, const void *right, bool &less) {
  less = false;
  if (left == nullptr || right == nullptr) return false;
  const bool leftObject = isRuntimeObject(left);
  const bool rightObject = isRuntimeObject(right);
  if (leftObject && rightObject) {
    void *result = nullptr;
    bool found = false;
    if (!invokeOperatorMethod(left, right, "operator<", result, found) || !found) return false;
    if (!equality_detail::readBooleanResult(result, "operator<", less)) return false;
    return Zolv_hasPendingError() == 0;
  }
  if (!leftObject && !rightObject && isRuntimeText(left) && isRuntimeText(right)) {
    // The order is by byte value, not alphabetical by language rules: "Zebra" comes before "apple"
    // because 'Z' is 0x5A and 'a' is 0x61.
    less = std::strcmp(static_cast<const char *>(left), static_cast<const char *>(right)) < 0;
    return true;
  }
  return false;
}

// The order of the rules matters: identity, nulls and texts come first, then numbers, containers
// and special classes, and the field comparison last. A caller starting a new comparison passes an
// empty visited set.
bool deepValuesEqual(const void *left, const void *right, VisitedPairs &visited) {
  // 1-2. Identity, nulls, texts.
  if (left == right) return true;
  if (left == nullptr || right == nullptr) return false;
  RuntimeObject *a = asRuntimeObject(left);
  RuntimeObject *b = asRuntimeObject(right);
  if (a == nullptr || b == nullptr) return a == nullptr && b == nullptr && equality_detail::textsEqual(left, right);
  // Boxed numbers first: their classes answer none of the rules before theirs,
  // and they need no type-name lookup.
  NumericValue x;
  NumericValue y;
  // Two numbers are settled here by value, so the class-name check further down does not apply to
  // them.
  if (numericValueOfObject(left, x) && numericValueOfObject(right, y)) return compareNumericValues(x, y) == 0;
  // 3-4. Both objects: containers enter the visited set first (a cycle counts as equal).
  const std::string leftName = objectTypeNameText(left);
  const std::string rightName = objectTypeNameText(right);
  // These views point into leftName and rightName, so both strings must live until the end of the
  // function.
  const std::string_view nameA = runtimeSimpleTypeNameView(leftName);
  const std::string_view nameB = runtimeSimpleTypeNameView(rightName);
  const bool maps = isMapType(nameA) && isMapType(nameB);
  const bool lists = isListType(nameA) && isListType(nameB);
  const bool arrays = isArrayType(nameA) && isArrayType(nameB);
  const bool tuples = nameA == "Tuple" && nameB == "Tuple";
  const bool sets = equality_detail::isHashSetName(nameA) && equality_detail::isHashSetName(nameB);
  // Every false ends the whole comparison, so a pair met again is either still being compared or
  // was found equal, and true is right for both. If lists a and b each contain themselves,
  // comparing their elements meets (a, b) again and stops here. Only containers are entered at
  // this point, as the emplace runs last in the condition; other objects are entered just before
  // their fields are compared.
  if ((maps || lists || arrays || tuples || sets) && !visited.emplace(left, right).second) return true;
  // 5-14. By kind of value.
  if (maps) return equality_detail::mapsEqual(a, b, visited);
  if ((nameA == "CodeUnit" && nameB == "CodeUnit") || (nameA == "Char" && nameB == "Char"))
    return Zolv_getField_i64(left, "_value") == Zolv_getField_i64(right, "_value");
  if (nameA == "Boolean" && nameB == "Boolean")
    return Zolv_getField_i1(left, "_value") == Zolv_getField_i1(right, "_value");
  if ((nameA == "TimeZone" && nameB == "TimeZone") || (nameA == "DateTime" && nameB == "DateTime"))
    return mapKeyValueEqual(toMapKeyValue(left), toMapKeyValue(right));
  if (isPathClassName(nameA) && isPathClassName(nameB)) return pathComparisonKey(left) == pathComparisonKey(right);
  if (lists) return equality_detail::valuesDeepEqual(equality_detail::listElements(a), equality_detail::listElements(b), visited);
  if (arrays)
    return equality_detail::valuesDeepEqual(equality_detail::arrayElements(a), equality_detail::arrayElements(b), visited);
  if (tuples) return equality_detail::tuplesEqual(left, right, visited);
  if (sets) return equality_detail::setsEqual(a, b, visited);
  // The families above may mix class names; from here on the simple names must be the same.
  if (nameA != nameB) return false;
  // NDArrays with records.
  if (isNDArrayObject(a) && isNDArrayObject(b) && sideRecordsOf(a).ndarray != nullptr && sideRecordsOf(b).ndarray != nullptr)
    return equality_detail::ndarraysEqual(a, b, visited);
  // Any other object: its fields.
  if (!visited.emplace(left, right).second) return true;
  return equality_detail::fieldsEqual(left, right, visited);
}

} // namespace zolv::runtime

extern "C" bool Zolv_isCollectionValue(const void *value) {
  namespace rt = zolv::runtime;
  if (value == nullptr || rt::asRuntimeObject(value) == nullptr) return false;
  // Building the type name allocates. The exception must not cross the C interface, so it becomes
  // a pending out-of-memory error and the answer false.
  try {
    const std::string name = rt::objectTypeNameText(value);
    const std::string_view simple = rt::runtimeSimpleTypeNameView(name);
    return rt::isMapType(simple) || rt::isListType(simple) || rt::isArrayType(simple) || simple == "Tuple" ||
           rt::isHashSetType(simple);
  } catch (const std::bad_alloc &) {
    rt::raiseOutOfMemoryError();
    return false;
  }
}

// A result of 0 means unequal or interrupted by an error, such as running out of memory, so the
// pending error decides which. The visited set is created anew for each call, since its pairs hold
// only within one comparison.
extern "C" std::int32_t Zolv_deepEquals(const void *left, const void *right) {
  try {
    zolv::runtime::VisitedPairs visited;
    return zolv::runtime::deepValuesEqual(left, right, visited) ? 1 : 0;
  } catch (const std::bad_alloc &) {
    zolv::runtime::raiseOutOfMemoryError();
    return 0;
  }
}
