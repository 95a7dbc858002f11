/*
 * Turns a runtime value into a 64-bit number by walking it recursively. structuralHash handles
 * null, raw small values and plain text itself and passes objects to objectHash, which picks a
 * rule by kind and returns to structuralHash for nested values. One set of objects in progress is
 * handed down the whole walk, so a cycle ends instead of recursing forever. zolv_Object_hash
 * starts a walk with an empty set, while runtimeValueHashCode first looks for the class's own hash
 * method. The constants and the order of mixing are part of the result: changing either changes
 * the hashes scripts see.
 */
#include "runtime/core/values/StructuralHash.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>
#include <string>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/invocation/ReflectedDispatch.h"
#include "runtime/core/objects/CollectionStorages.h"
#include "runtime/core/objects/CollectionTypeNames.h"
#include "runtime/core/objects/MapKeyValue.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeThreads.h"
#include "runtime/core/objects/TypeNames.h"
#include "runtime/core/objects/TypeRegistry.h"
#include "runtime/core/services/NumericComparison.h"
#include "runtime/core/values/ValueEquality.h"

namespace zolv::runtime {

namespace hash_detail {

constexpr std::uint64_t kNullHash = 0x6e756c6cULL;        // "null"
constexpr std::uint64_t kCycleHash = 0x7a6f6c766379636cULL; // "zolvcycl"
constexpr std::uint64_t kTrueHash = 0x626f6f6c74727565ULL;  // "booltrue"
constexpr std::uint64_t kFalseHash = 0x626f6f6c66616c73ULL; // "boolfals"
constexpr std::uint64_t kCanonicalNaN = 0x7ff8000000000000ULL;
// Separate seeds keep numbers with equal bits apart: a signed -1 and an unsigned
// 18446744073709551615 share all 64 bits but not their sign.
const std::uint64_t kSeedNonNegative = hashCombine(kStructuralFnvBasis, 0);
const std::uint64_t kSeedNegative = hashCombine(kStructuralFnvBasis, 1);
const std::uint64_t kSeedOther = hashCombine(kStructuralFnvBasis, 2);

// Commutative folding of a collection's hashes.
struct UnorderedFold {
  std::uint64_t sum = 0;
  std::uint64_t bits = 0;
  // Both folds ignore order, and the sum keeps what the exclusive or loses: two equal hashes
  // cancel to 0 in bits but still add up in sum.
  void add(std::uint64_t e) {
    sum += e * 0x9e3779b185ebca87ULL;
    bits ^= e + 0x517cc1b727220a95ULL;
  }
  std::uint64_t finish(std::string_view word, std::uint64_t count) const {
    return hashCombine(hashCombine(hashCombine(structuralFnv(word), count), sum), bits);
  }
};

// Removes the object from the in-progress set on every exit.
struct InProgressEntry {
  HashInProgress &set;
  const void *object;
  // Only objects on the current path may stay marked. In a list that holds one object twice, the
  // second visit must hash it in full, not as a cycle.
  ~InProgressEntry() { set.erase(object); }
};

// Equal values must reach the same seed and bits whatever their kind: signed 3, unsigned 3 and the
// double 3.0 all combine the non-negative seed with 3.
std::uint64_t numberHash(const NumericValue &number) {
  if (number.kind == NumericKind::UnsignedInteger) return hashCombine(kSeedNonNegative, number.integerBits);
  if (number.kind == NumericKind::SignedInteger) {
    const auto value = static_cast<std::int64_t>(number.integerBits);
    return hashCombine(value < 0 ? kSeedNegative : kSeedNonNegative, number.integerBits);
  }
  const double d = number.doubleValue;
  // Also true for -0.0, which therefore hashes like the integer 0.
  if (d == 0.0) return hashCombine(kSeedNonNegative, 0);
  if (std::isfinite(d) && std::trunc(d) == d) {
    // The bounds keep both casts defined: -2^63 still fits a signed 64-bit integer, while 2^64 no
    // longer fits an unsigned one and is left to the last line.
    if (d >= -9223372036854775808.0 && d < 0)
      return hashCombine(kSeedNegative, static_cast<std::uint64_t>(static_cast<std::int64_t>(d)));
    if (d > 0 && d < 18446744073709551616.0) return hashCombine(kSeedNonNegative, static_cast<std::uint64_t>(d));
  }
  // Fractions, infinities and whole numbers beyond the integer ranges hash by their bits; NaNs
  // share one pattern, so their payload and sign don't matter.
  return hashCombine(kSeedOther, std::isnan(d) ? kCanonicalNaN : std::bit_cast<std::uint64_t>(d));
}

// Each step mixes into the previous result, so order counts: [1, 2] and [2, 1] go through
// different states. The word and size come first, which sets an empty List apart from an empty
// Array.
std::uint64_t sequenceHash(std::string_view word, const RootedValueVector &elements, HashInProgress &inProgress) {
  std::uint64_t h = hashCombine(structuralFnv(word), elements.size());
  for (const void *element : elements) h = hashCombine(h, structuralHash(element, inProgress));
  return h;
}

std::uint64_t fieldsHash(const void *value, std::string_view simpleName, HashInProgress &inProgress) {
  FieldSnapshots fields = snapshotComparedFields(value);
  // Sorting by name makes the result independent of the order in which the snapshot lists the
  // fields.
  std::sort(fields.begin(), fields.end(), [](const FieldSnapshot &a, const FieldSnapshot &b) { return a.name < b.name; });
  std::uint64_t h = structuralFnv(simpleName);
  for (const FieldSnapshot &field : fields) {
    h = hashCombine(h, structuralFnv(field.name));
    // Each kind mixes in its own tag from 0 to 4, so an unset field differs from an I64 field
    // holding 0. An I64 field of 1 and a Double field of 1.0 also differ here, unlike in
    // numberHash.
    switch (field.kind) {
    case FieldSlotKind::Unset: h = hashCombine(h, 0); break;
    case FieldSlotKind::I64:
      h = hashCombine(hashCombine(h, 1), static_cast<std::uint64_t>(field.integer));
      break;
    case FieldSlotKind::Double: {
      // The bits of -0.0 and 0.0 differ, so zero is normalised before they are taken.
      const double d = field.number == 0.0 ? 0.0 : field.number;
      h = hashCombine(hashCombine(h, 2), std::isnan(d) ? kCanonicalNaN : std::bit_cast<std::uint64_t>(d));
      break;
    }
    case FieldSlotKind::I1: h = hashCombine(hashCombine(h, 3), field.integer != 0 ? 1 : 0); break;
    case FieldSlotKind::Pointer:
      h = hashCombine(hashCombine(h, 4), structuralHash(field.pointer, inProgress));
      break;
    }
  }
  return h;
}

// The tests run from special kinds to the general one: a value no earlier branch claims is hashed
// by its class name and fields.
std::uint64_t objectHash(const void *value, HashInProgress &inProgress) {
  RuntimeObject *object = asRuntimeObject(value);
  NumericValue number;
  if (numericValueOfObject(value, number)) return numberHash(number);
  const std::string typeName = objectTypeNameText(value);
  const std::string simple(runtimeSimpleTypeNameView(typeName));
  if (simple == "Boolean") return Zolv_getField_i1(value, "_value") != 0 ? kTrueHash : kFalseHash;
  if (simple == "TimeZone" || simple == "DateTime" || simple == "CodeUnit" || simple == "Char")
    return mapKeyValueHash(toMapKeyValue(value));
  if (isPathClassName(simple)) return structuralFnv(pathComparisonKey(value));
  if (isMapType(simple)) {
    // Key and value are combined before folding, so {a: 1, b: 2} and {a: 2, b: 1} differ although
    // they hold the same keys and values.
    UnorderedFold fold;
    const auto entries = mapStorageEntries(sideRecordsOf(object).mapStorage);
    for (const MapEntry &entry : entries)
      fold.add(hashCombine(structuralHash(entry.key(), inProgress), structuralHash(entry.value(), inProgress)));
    return fold.finish("Map", entries.size());
  }
  if (isListType(simple)) {
    RootedValueVector elements;
    if (ListStorage *storage = listStorageIn(object)) {
      // The lock covers only the snapshot. Hashing the elements can lock other lists, and two
      // threads holding one list each while waiting for the other's would deadlock.
      std::unique_lock<std::mutex> lock = lockListStorage(storage);
      elements = storage->snapshotBoxed();
    }
    return sequenceHash("List", elements, inProgress);
  }
  if (isArrayType(simple))
    return sequenceHash("Array", arrayStorageIn(object) == nullptr ? RootedValueVector() : arrayStorageIn(object)->snapshotBoxed(),
                        inProgress);
  if (isTupleType(simple)) {
    // Elements are read by position from fields named after their index: a size of 2 reads "_0"
    // and "_1".
    const std::int64_t size = Zolv_getField_i64(value, "size");
    std::uint64_t h = hashCombine(structuralFnv("Tuple"), static_cast<std::uint64_t>(size));
    for (std::int64_t i = 0; i < size; ++i)
      h = hashCombine(h, structuralHash(Zolv_getField_ptr(value, ("_" + std::to_string(i)).c_str()), inProgress));
    return h;
  }
  if (isHashSetType(simple)) {
    UnorderedFold fold;
    const RootedValueVector elements = setStorageElements(sideRecordsOf(object).setStorage);
    for (const void *element : elements) fold.add(structuralHash(element, inProgress));
    return fold.finish("Set", elements.size());
  }
  return fieldsHash(value, simple, inProgress);
}

// The hash in a returned integer object, read under the object lock.
std::int64_t returnedHash(RuntimeObject *object) {
  auto lock = lockIfThreadsStarted();
  switch (object->primitiveKind) {
  case PrimitiveKind::Integer:
  case PrimitiveKind::Boolean: return object->intValue;
  case PrimitiveKind::Floating: return static_cast<std::int64_t>(object->doubleValue);
  case PrimitiveKind::None: break;
  }
  // An object without a primitive kind keeps its number in a "_value" slot; a missing, unset or
  // pointer slot gives 0.
  const FieldRef slot = findFieldSlot(object, std::string_view("_value"));
  if (slot == nullptr) return 0;
  if (slot->kind == FieldSlotKind::I64 || slot->kind == FieldSlotKind::I1) return slot->integer;
  if (slot->kind == FieldSlotKind::Double) return static_cast<std::int64_t>(slot->number);
  return 0;
}

} // namespace hash_detail

std::uint64_t structuralFnv(std::string_view bytes) {
  std::uint64_t hash = kStructuralFnvBasis;
  // Reading bytes as unsigned keeps values from 0x80 up from being sign-extended into the upper
  // bits. Empty text returns the basis unchanged.
  for (unsigned char byte : bytes) {
    hash ^= byte;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

std::uint64_t structuralHash(const void *value, HashInProgress &inProgress) {
  if (value == nullptr) return hash_detail::kNullHash;
  if (!isRuntimeObject(value)) {
    // A raw small value is no valid argument; it hashes as its number here.
    if (isRawSmallValue(value)) return reinterpret_cast<std::uintptr_t>(value);
    return structuralFnv(static_cast<const char *>(value));
  }
  // The insert fails when the object is already being hashed further up. The guard is created only
  // after a successful insert, so meeting a cycle doesn't remove the outer call's mark.
  if (!inProgress.insert(value).second) return hash_detail::kCycleHash;
  const hash_detail::InProgressEntry entry{inProgress, value};
  return hash_detail::objectHash(value, inProgress);
}

// The hash argument is written before anything can fail, so it is meaningful only when the result
// is true. Values that aren't runtime objects keep their pointer bits as the hash.
bool runtimeValueHashCode(const void *value, std::int64_t &hash) {
  hash = static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(value));
  if (!isRuntimeObject(value)) return true;
  const ReflectedDispatch target = reflectedDispatchOf(value, "hash", 0, "");
  if (target.kind == 0) {
    hash = zolv_Object_hash(value);
    return true;
  }
  std::string returnType;
  {
    // The lock ends with this block, before the method is invoked; the return type is copied out
    // because the record may only be read under the lock.
    RegistryLock lock;
    ReflectionRegistry &registry = reflectionRegistry();
    if (target.typeIndex >= registry.records.size())
      return false;
    const RuntimeTypeRecord &owner = registry.records[static_cast<std::size_t>(target.typeIndex)];
    const std::string &ownerName = owner.fullName.empty() ? owner.name : owner.fullName;
    // A hash method that belongs to Object itself means the class defines none of its own, so the
    // structural hash is used without a dispatch.
    if (runtimeSimpleTypeNameView(ownerName) == "Object") {
      hash = zolv_Object_hash(value);
      return true;
    }
    if (target.methodIndex < owner.methods.size())
      returnType = owner.methods[static_cast<std::size_t>(target.methodIndex)].returnType;
  }
  void *result = nullptr;
  std::string errorText;
  if (!invokeReflectedDispatch(const_cast<void *>(value), target, nullptr, result, errorText)) {
    // An error the method raised itself stays pending; the dispatch text is raised only when there
    // is none.
    if (Zolv_hasPendingError() == 0 && !errorText.empty()) Zolv_raise(raised::Exception, errorText.c_str());
    return false;
  }
  RuntimeObject *returned = asRuntimeObject(result);
  // The declared type must be Long as well: a method declared with another integer type is refused
  // even if it returns an integer. An unresolved return type is empty and fails here too.
  if (runtimeSimpleTypeNameView(returnType) != "Long" || returned == nullptr ||
      !isIntegerType(objectSimpleTypeName(result))) {
    Zolv_raise(raised::TypeError, "hash() must return a Long");
    return false;
  }
  hash = hash_detail::returnedHash(returned);
  return Zolv_hasPendingError() == 0;
}

} // namespace zolv::runtime

// Each call has its own in-progress set, so concurrent calls share no walk state. Running out of
// memory becomes a pending error with result 0, as no C++ exception should leave a C entry point.
extern "C" std::int64_t zolv_Object_hash(const void *value) {
  try {
    zolv::runtime::HashInProgress inProgress;
    return static_cast<std::int64_t>(zolv::runtime::structuralHash(value, inProgress));
  } catch (const std::bad_alloc &) {
    zolv::runtime::raiseOutOfMemoryError();
    return 0;
  }
}
