// The element natives of ArrayList, ArrayListSync, LinkedList and
// LinkedListSync (one set of symbols): literals, appends and inserts,
// indexed reads and writes, removal, search, reservation, and the raw-buffer
// protocol of compiled loops (create or prepare a buffer, fill it, commit
// the count). Each native locks a synchronised storage once around its
// whole work, after finding the storage; the "Fast" and raw forms do not.
#include <atomic>
#include <bit>
#include <cstdarg>
#include <cstddef>
#include <cstring>

#include "compiler/base/PackedListLayout.h"

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeThreads.h"
#include "runtime/core/objects/TypeNames.h"
#include "runtime/core/objects/TypeRegistry.h"
#include "runtime/lib/collections/CollectionNatives.h"
#include "runtime/lib/collections/ElementKinds.h"
#include "runtime/lib/collections/ElementOrder.h"
#include "runtime/lib/collections/ListConstruction.h"
#include "runtime/lib/collections/ListStorageOperations.h"
#include "runtime/lib/collections/NativeGuard.h"

namespace raised = zolv::runtime::raised;

namespace zolv::runtime {

// Compiled code reads a packed Int list's fields at these offsets (see
// PackedListLayout.h); the records must keep them.
namespace packed_list_layout_checks {
namespace packed_layout = zolv::packed_list_layout;
// The form word is four one-byte fields loaded as one number. Little-endian order puts the byte at
// the highest address, scalarKind, into the top eight bits, and the shifts by 24 further down
// count on that.
static_assert(std::endian::native == std::endian::little, "the form word is read little-endian");
// The tag and the largest raw value are what tells an object, a small raw number and other
// pointers apart, so compiled code and the runtime must agree on both.
static_assert(packed_layout::kObjectTag == kRuntimeObjectTag);
static_assert(packed_layout::kLargestRawValue == kLargestRawValue);
// If a field moves or changes its size, these checks stop the build; without them compiled code
// would read some other field at run time. Change the record and the layout header together.
static_assert(offsetof(RuntimeObject, storage) == packed_layout::kObjectListStorageOffset);
static_assert(offsetof(RuntimeObject, storageKind) == packed_layout::kObjectStorageKindOffset &&
              sizeof(RuntimeObject::storageKind) == 1);
static_assert(static_cast<std::uint8_t>(RecordStorageKind::List) == packed_layout::kListStorageKind &&
              static_cast<std::uint8_t>(RecordStorageKind::Array) == packed_layout::kArrayStorageKind);
static_assert(offsetof(RuntimeObject, primitiveKind) == packed_layout::kObjectPrimitiveKindOffset);
static_assert(sizeof(RuntimeObject::primitiveKind) == 1);
static_assert(static_cast<std::uint8_t>(PrimitiveKind::Integer) == packed_layout::kIntegerPrimitiveKind);
static_assert(static_cast<std::uint8_t>(PrimitiveKind::Floating) == packed_layout::kFloatingPrimitiveKind);
static_assert(offsetof(RuntimeObject, intValue) == packed_layout::kObjectIntValueOffset);
static_assert(offsetof(RuntimeObject, doubleValue) == packed_layout::kObjectDoubleValueOffset);
// The four flags must follow each other without gaps, at +0, +1, +2 and +3, so that a single load
// and compare can test them all at once.
static_assert(offsetof(ListStorage, ownerLinked) == packed_layout::kStorageFormWordOffset);
static_assert(offsetof(ListStorage, synchronised) == packed_layout::kStorageFormWordOffset + 1);
static_assert(offsetof(ListStorage, linked) == packed_layout::kStorageFormWordOffset + 2);
static_assert(offsetof(ListStorage, scalarKind) == packed_layout::kStorageFormWordOffset + 3);
static_assert(sizeof(ListStorage::scalarKind) == 1 && sizeof(ListStorage::linked) == 1 &&
              sizeof(ListStorage::synchronised) == 1);
// Shifting the expected word right by 24 leaves the scalarKind byte, so a renumbered kind cannot
// drift away from the constant that compiled code compares with.
static_assert((packed_layout::kPackedIntFormWord >> 24) == kIntScalarKind);
static_assert((packed_layout::kPackedDoubleFormWord >> 24) == kDoubleScalarKind);
static_assert(offsetof(ListStorage, elementTypeName) == packed_layout::kStorageElementTypeOffset);
static_assert(offsetof(ListStorage, scalarTypeName) == packed_layout::kStorageScalarTypeOffset);
// data, count, capacity and elementSize sit three records deep, so the offsets of the levels are
// added up; a new field ahead of buffers or scalars shows up here too.
static_assert(offsetof(ListStorage, buffers) + offsetof(ValueBuffers, scalars) + offsetof(ScalarBuffer, data) ==
              packed_layout::kStorageDataOffset);
static_assert(offsetof(ListStorage, buffers) + offsetof(ValueBuffers, scalars) + offsetof(ScalarBuffer, count) ==
              packed_layout::kStorageCountOffset);
static_assert(offsetof(ListStorage, buffers) + offsetof(ValueBuffers, scalars) + offsetof(ScalarBuffer, capacity) ==
              packed_layout::kStorageCapacityOffset);
static_assert(offsetof(ListStorage, buffers) + offsetof(ValueBuffers, scalars) +
                  offsetof(ScalarBuffer, elementSize) ==
              packed_layout::kStorageElementSizeOffset);
static_assert(offsetof(ListStorage, buffers) + offsetof(ValueBuffers, slots) + offsetof(SlotBuffer, data) ==
              packed_layout::kStorageSlotDataOffset);
static_assert(offsetof(ListStorage, buffers) + offsetof(ValueBuffers, slots) + offsetof(SlotBuffer, count) ==
              packed_layout::kStorageSlotCountOffset);
// Slots are stepped through as an array of pointers, so one slot must be exactly as wide as a
// pointer.
static_assert(sizeof(*SlotBuffer{}.data) == sizeof(void *));
} // namespace packed_list_layout_checks

namespace array_list_detail {

constexpr std::uint64_t kInlineLiteralValues = 64;

ListStorage *existingStorage(const void *list) {
  // Finds storage that is already there and gives null otherwise; the Fast forms use it to decide
  // whether they can skip the general road.
  RuntimeObject *object = asRuntimeObject(list);
  return object == nullptr ? nullptr : listStorageIn(object);
}

// The values of a variadic literal: up to 64 in the caller's fixed array,
// more in rooted memory; the list construction registers them as roots.
void *literalFromArguments(bool synchronised, std::int64_t count, va_list arguments) {
  // A negative count is read as 0. A positive one must match the number of pointers passed, since
  // va_arg has no means of noticing the end of the arguments.
  const std::uint64_t n = count > 0 ? static_cast<std::uint64_t>(count) : 0;
  if (n <= kInlineLiteralValues) {
    void *values[kInlineLiteralValues];
    for (std::uint64_t i = 0; i < n; ++i) values[i] = va_arg(arguments, void *);
    return newListFromValues(synchronised, values, n);
  }
  // Beyond 64 values the array would be too short; 65 go into the rooted vector, which keeps them
  // as roots from the moment it is filled.
  RootedValueVector values(n);
  for (std::uint64_t i = 0; i < n; ++i) values[i] = va_arg(arguments, void *);
  return newListFromValues(synchronised, values.data(), n);
}

void *intLiteralFromArguments(std::int64_t count, va_list arguments) {
  const std::uint64_t n = count > 0 ? static_cast<std::uint64_t>(count) : 0;
  // A short literal's values stay on the stack.
  constexpr std::uint64_t kOnStack = 8;
  std::int64_t onStack[kOnStack];
  // Left at size 0 for up to eight values, which then use the stack array; from nine on the vector
  // holds them all. Each argument must be passed as a 64-bit integer, because that is how va_arg
  // reads it.
  std::vector<std::int64_t> onHeap(n > kOnStack ? n : 0);
  std::int64_t *values = n > kOnStack ? onHeap.data() : onStack;
  for (std::uint64_t i = 0; i < n; ++i) values[i] = va_arg(arguments, std::int64_t);
  return newIntList(values, n);
}

// True when an Int appended to the list goes straight to its packed Int
// buffer: packed as "Int" and declared "Int", "Object" or nothing (every
// other declared type takes the general road, which may convert or box).
bool appendsPackedInt(const ListStorage &storage) {
  // Names are interned, so equal names share one pointer and the tests below compare pointers. The
  // two lookups run once, on the first call.
  static const InternedName intName = internName("Int");
  static const InternedName objectName = internName("Object");
  // The element width is tested as well because addInt writes 32-bit values straight into the
  // buffer; a list whose buffer is not yet set to 4 bytes goes the general way first.
  return storage.scalarKind == kIntScalarKind && storage.linked == 0 && storage.scalarTypeName == intName &&
         storage.buffers.scalars.elementSize == 4 &&
         (storage.elementTypeName == intName || storage.elementTypeName == objectName ||
          storage.elementTypeName == nullptr);
}

// Appends one runtime value (add, and assignment at index size).
// An object appended to a list of object form is stored as it is when the
// list's declared element type accepts it and neither it nor the declared
// type is a scalar one. For an object whose type name depends on nothing but
// its class name and type id (no generic arguments, no list storage, not a
// value class) and a declared type without generic arguments that is no
// function type (a function value's answer is its signature's, and every
// lambda has one class), that answer depends only on the declared name, the
// class name, the type id and the registry's state: the thread remembers the last few such triples found to
// be stored as they are, for one registry generation.
struct PlainAppendEntry {
  InternedName declared = nullptr;
  InternedName className = nullptr;
  std::int32_t typeId = 0;
  std::uint64_t generation = 0; // 0: never filled (the generation starts above it)
};
// Eight entries for each thread, so looking up and storing need no lock. They are
// constant-initialised and need no constructor run before the first use.
thread_local constinit PlainAppendEntry plainAppends[8]{};

// The object when its type name is decided by its class name and type id, else null.
const RuntimeObject *plainAppendCandidate(const ListStorage &storage, const void *value) {
  // A packed list is left out, and so are boxed primitives, because for those the append may
  // unpack the value into the scalar buffer instead of storing the object as it is.
  if (storage.scalarKind != 0 || storage.elementTypeName == nullptr) return nullptr;
  const RuntimeObject *object = asRuntimeObject(value);
  if (object == nullptr || object->className() == nullptr || object->primitiveKind != PrimitiveKind::None) return nullptr;
  if (listStorageIn(object) != nullptr) return nullptr;
  return object;
}

PlainAppendEntry &plainAppendSlot(InternedName declared, InternedName className) {
  // The low bits of the pointers say little because of alignment, hence the shift by 4; shifting
  // one name beforehand keeps two equal names from cancelling out. Names at 0x1000 and 0x2100 mix
  // to 0x1210, then 0x121, and land in slot 1.
  const auto mixed = reinterpret_cast<std::uintptr_t>(declared) ^ (reinterpret_cast<std::uintptr_t>(className) >> 4);
  return plainAppends[(mixed >> 4) % 8];
}

bool knownPlainAppend(const ListStorage &storage, const RuntimeObject *object, std::uint64_t generation) {
  // Different names can share a slot, so the whole triple is compared and not just the slot. An
  // older registry generation is a miss, which makes the checks run again after a type has been
  // registered.
  const PlainAppendEntry &entry = plainAppendSlot(storage.elementTypeName, object->className());
  return entry.generation == generation && entry.declared == storage.elementTypeName &&
         entry.className == object->className() &&
         entry.typeId == object->typeId();
}

void rememberPlainAppend(const ListStorage &storage, const RuntimeObject *object, std::int32_t typeId,
                         std::uint64_t generation) {
  // Names with "<" or "->" have an answer that hangs on more than the triple, so they leave the
  // table alone and are checked in full on each append. Otherwise the entry replaces whatever the
  // slot held.
  if (storage.elementTypeName->find('<') != std::string::npos || storage.elementTypeName->find("->") != std::string::npos ||
      object->className()->find('<') != std::string::npos)
    return;
  plainAppendSlot(storage.elementTypeName, object->className()) = {storage.elementTypeName, object->className(), typeId,
                                                                  generation};
}

void appendValue(ListStorage &storage, void *value) {
  // From cheap to dear: a remembered plain object is pushed at once, then come the type check, the
  // packed forms and last the object form. Null from plainAppendCandidate just means that the
  // memory is not used for this value.
  const RuntimeObject *plain = plainAppendCandidate(storage, value);
  // Read before the checks: a registration meanwhile leaves nothing remembered.
  const std::uint64_t generation = plain != nullptr ? registryGeneration() : 0;
  if (plain != nullptr && knownPlainAppend(storage, plain, generation)) {
    storage.pushBack(value);
    return;
  }
  const std::int32_t typeId =
      plain != nullptr ? plain->typeId() : 0;
  // Nothing in the list has changed up to here, so a refused value leaves it as it was.
  if (!checkAcceptsValue(storage, value)) return;
  PrimitiveValue primitive;
  // The conversion to the declared type is tried before the value's own type, so that a list keeps
  // one packed type where it can. canStoreScalar has the last word in both cases.
  if (coerceToElementType(storage, value, primitive) && canStoreScalar(storage, primitive.kind, primitive.typeName)) {
    appendScalarValue(storage, primitive.kind, primitive.typeName, primitive.integer, primitive.number);
    return;
  }
  // primitive is filled anew from the value itself, so nothing left over from the conversion above
  // is stored.
  if (readPrimitiveValue(value, primitive) && canStoreScalar(storage, primitive.kind, primitive.typeName)) {
    appendScalarValue(storage, primitive.kind, primitive.typeName, primitive.integer, primitive.number);
    return;
  }
  // Stored as it is: remembered when nothing above could have gone another
  // way for another object of the same triple.
  if (plain != nullptr && storage.scalarKind == 0 && Zolv_hasPendingError() == 0 &&
      scalarKindOfTypeName(declaredElementType(storage)) == 0 && !readPrimitiveValue(value, primitive))
    rememberPlainAppend(storage, plain, typeId, generation);
  // The value fits no packed form, so the packed elements become objects first: a packed list of 1
  // and 2 that takes a text ends up with three object slots. Pushing without this step would mix
  // the two forms.
  boxAll(storage);
  storage.pushBack(value);
}

// Every form of add refuses a null list alike: the boxed append, the insert
// and the typed appends the compiler picks for primitive elements. True when
// the list is null and the error is raised.
bool refusedNullAdd(const void *list) {
  if (list != nullptr) return false;
  Zolv_raise(raised::NullException, "Cannot call ArrayList.add() on null");
  return true;
}

// A value typed by the caller (addInt and the addPrimitive family).
void appendTyped(ListStorage &storage, std::uint8_t kind, const std::string &typeName, std::int64_t integer,
                 double number) {
  // The declared element type wins when the value converts to it; otherwise the value goes in
  // under the kind and name that the caller gave.
  PrimitiveValue coerced;
  if (coercePrimitive(storage, kind, typeName, integer, number, coerced)) {
    appendScalarValue(storage, coerced.kind, coerced.typeName, coerced.integer, coerced.number);
    return;
  }
  appendScalarValue(storage, kind, typeName, integer, number);
}

// The common store of an integer box into a packed list of its own class,
// answered from the box's header: the same outcome as matchesPackedForm
// (the interned class name is the packed type name), without building the
// type-name strings. False sends the value through the general checks.
bool readOwnKindInteger(const ListStorage &storage, const void *value, std::int64_t &integer) {
  // False means "not decided here", not "refused": the caller goes on with the slower checks. The
  // kinds outside 1 to 8 and a list without a packed type name are left to those.
  if (storage.scalarKind < 1 || storage.scalarKind > 8 || storage.scalarTypeName == nullptr) return false;
  RuntimeObject *object = asRuntimeObject(value);
  if (object == nullptr || object->className() != storage.scalarTypeName) return false;
  // The class name equals the packed type name by now; this makes sure that the name also stands
  // for the kind the buffer is laid out for.
  if (scalarKindOfTypeName(*storage.scalarTypeName) != storage.scalarKind) return false;
  // Kind and payload are read under one lock, so once threads run, both come from the same state
  // of the box.
  auto lock = lockIfThreadsStarted();
  if (object->primitiveKind != PrimitiveKind::Integer) return false;
  integer = object->intValue;
  return true;
}

bool matchesPackedForm(const ListStorage &storage, const void *value, PrimitiveValue &primitive) {
  // Stricter than equal numbers: kind and type name must both be the list's own. An Int box does
  // not match a list packed as Long, and callers then compare by value in object form.
  return readPrimitiveValue(value, primitive) && primitive.kind == storage.scalarKind &&
         primitive.typeName == primitiveTypeName(storage);
}

bool packedElementMatches(const ListStorage &storage, std::uint64_t index, const PrimitiveValue &primitive) {
  // Floating elements compare with ==, so 0.0 finds -0.0, while NaN finds nothing, not even
  // another NaN. Integral elements compare as 64-bit integers.
  if (isFloatingScalarKind(storage.scalarKind)) return scalarAsDouble(storage, index) == primitive.number;
  return scalarElementAsLong(storage, index) == primitive.integer;
}

std::int64_t getIntLocked(ListStorage &storage, std::int64_t index) {
  // The index is cast to unsigned only after this test has passed, when it is within the list. A
  // failed test gives 0, which is also a possible element.
  if (!wrapNativeIndex(index, storage.size())) return 0;
  const auto at = static_cast<std::uint64_t>(index);
  if (storage.scalarKind != 0) return scalarElementAsLong(storage, at);
  void *element = objectAt(storage, at);
  if (element == nullptr) {
    Zolv_raise(raised::TypeError, "Expected Int item");
    return 0;
  }
  return integerPayloadOf(element);
}

std::int64_t getInt(ListStorage *storage, std::int64_t index, bool lockIt) {
  if (storage == nullptr) return 0;
  return guardNative<std::int64_t>(0, [&] {
    // Without lockIt an empty unique_lock stands in, so the read below is the same for both.
    // getIntFast passes false, after it has seen that the list is not synchronised.
    std::unique_lock<std::mutex> lock = lockIt ? lockListStorage(storage) : std::unique_lock<std::mutex>();
    return getIntLocked(*storage, index);
  });
}

// The kind a typed prepare or create takes for a name; `integral` picks the
// integer family (else Long), otherwise Float or Double (else Double).
std::uint8_t typedKind(std::string &name, bool integral) {
  // Rewrites the name along with the kind so that the two stay a pair. In the integer family "Int"
  // stays and "Double" or an unknown name becomes "Long"; in the floating family "Float" stays and
  // "Int" becomes "Double".
  std::uint8_t kind = scalarKindOfTypeName(name);
  if (integral && !isIntegralScalarKind(kind)) {
    kind = 7;
    name = "Long";
  } else if (!integral && !isFloatingScalarKind(kind)) {
    kind = kDoubleScalarKind;
    name = "Double";
  }
  return kind;
}

// The two staging views of the raw-buffer protocol: 64-bit integers for the
// integral kinds, doubles for the floating ones.
struct IntegerStaging {
  using Value = std::int64_t;
  // Picks the family in typedKind. Together with reserve, view, serves and read, it lets the
  // templates below be written once for integers and doubles.
  static constexpr bool kIntegral = true;
  static constexpr const char *kDefaultName = "Int";
  static void reserve(ListStorage &storage, std::uint64_t count) { reserveIntegerStaging(storage, count); }
  // Callers take the data pointer after reserve, because growing the view may give it another
  // buffer.
  static auto &view(ListStorage &storage) { return storage.buffers.stagingViews().integers; }
  static bool serves(std::uint8_t kind) { return isIntegralScalarKind(kind); }
  // Widens a packed element to the 64 bits that the staging view uses, whatever the width of the
  // list's own kind.
  static Value read(const ListStorage &storage, std::uint64_t i) { return scalarElementAsLong(storage, i); }
};

// The same members as IntegerStaging, for doubles; a member added to one of them for use in a
// template is needed in the other as well.
struct DoubleStaging {
  using Value = double;
  static constexpr bool kIntegral = false;
  static constexpr const char *kDefaultName = "Double";
  static void reserve(ListStorage &storage, std::uint64_t count) { reserveDoubleStaging(storage, count); }
  static auto &view(ListStorage &storage) { return storage.buffers.stagingViews().doubles; }
  static bool serves(std::uint8_t kind) { return isFloatingScalarKind(kind); }
  static Value read(const ListStorage &storage, std::uint64_t i) { return scalarAsDouble(storage, i); }
};

// A new unsynchronised list of the named element type (the staging's
// default when none or the wrong family) with count staged elements to fill.
template <class Staging>
typename Staging::Value *newStagedData(std::int64_t count, const char *typeName, void **listOut) {
  using Value = typename Staging::Value;
  // Cleared before the work starts, so that a failure leaves null here and not what the caller's
  // variable held before.
  if (listOut != nullptr) *listOut = nullptr;
  return guardNative<Value *>(nullptr, [&]() -> Value * {
    ListStorage *storage = nullptr;
    void *list = newArrayListObject(false, &storage, false);
    if (list == nullptr) return nullptr;
    std::string name = normalizeElementTypeName(typeName == nullptr ? Staging::kDefaultName : typeName);
    // typedKind may change the name, so the kind is set from both only after this call. A wish for
    // "Double" in the integer form gives a Long list.
    const std::uint8_t kind = typedKind(name, Staging::kIntegral);
    setScalarKind(*storage, kind, name);
    const std::uint64_t n = count > 0 ? static_cast<std::uint64_t>(count) : 0;
    Staging::reserve(*storage, n);
    // The view counts its elements as present from the start, so the caller must fill all n of
    // them; a later commit takes them into the list.
    Staging::view(*storage).count = n;
    // The list is handed out only once its buffer is ready, so a list and a usable pointer come
    // together.
    if (listOut != nullptr) *listOut = list;
    return reinterpret_cast<Value *>(Staging::view(*storage).data);
  });
}

// An existing list emptied and typed by the name, with room for count
// staged elements.
template <class Staging>
typename Staging::Value *prepareStagedData(void *list, std::int64_t count, const char *typeName) {
  using Value = typename Staging::Value;
  if (list == nullptr) return nullptr;
  return guardNative<Value *>(nullptr, [&] {
    std::string name = normalizeElementTypeName(typeName == nullptr ? Staging::kDefaultName : typeName);
    const std::uint8_t kind = typedKind(name, Staging::kIntegral);
    ListStorage *storage = listStorageOf(list);
    std::unique_lock<std::mutex> lock = lockListStorage(storage);
    // The old elements go first, whatever their form; only an empty list can take on a new kind
    // without converting what it holds.
    resetToEmptyObjectForm(*storage);
    setScalarKind(*storage, kind, name);
    // A negative count reserves nothing. The view's count is not raised here: the commit sets it
    // once the caller has filled the buffer.
    Staging::reserve(*storage, count > 0 ? static_cast<std::uint64_t>(count) : 0);
    return reinterpret_cast<Value *>(Staging::view(*storage).data);
  });
}

// The packed elements copied into the staging view, which is returned;
// null when the list's kind is of the other family.
template <class Staging> typename Staging::Value *stagedCopy(void *list) {
  using Value = typename Staging::Value;
  if (list == nullptr) return nullptr;
  return guardNative<Value *>(nullptr, [&]() -> Value * {
    ListStorage *storage = listStorageOf(list);
    // An integer view of a Double list would lose the fractions, so the wrong family gets null and
    // the caller has to read the elements another way. A list in object form, of kind 0, is in
    // neither family.
    if (!Staging::serves(storage->scalarKind)) return nullptr;
    const std::uint64_t count = storage->buffers.scalars.count;
    // The count is 0 until the copy is finished, so a failed reservation leaves no staged elements
    // behind. A packed Int list of 7 and 8 becomes two 64-bit integers; writing to them changes
    // the list only after a commit.
    Staging::view(*storage).count = 0;
    Staging::reserve(*storage, count);
    auto *out = reinterpret_cast<Value *>(Staging::view(*storage).data);
    for (std::uint64_t i = 0; i < count; ++i) out[i] = Staging::read(*storage, i);
    Staging::view(*storage).count = count;
    return out;
  });
}

void commitPrimitive(ListStorage &storage, std::int64_t count) {
  // For a buffer that the caller filled directly in the list's own width. A list in object form
  // has no such buffer, so it is refused before anything changes.
  if (storage.scalarKind == 0) {
    Zolv_raise(raised::TypeError, "ArrayList primitive storage expected");
    return;
  }
  const std::uint64_t n = count > 0 ? static_cast<std::uint64_t>(count) : 0;
  // The width is settled before room is reserved, since the bytes needed are the count times the
  // width. Staged values are dropped afterwards because the packed buffer is the one that was
  // filled.
  matchElementSize(storage, storage.scalarKind);
  reserveScalars(storage, n);
  storage.buffers.scalars.count = n;
  storage.buffers.dropStaged();
}

// The first n staged integers become the elements (kind and name given).
void commitIntegers(ListStorage &storage, std::int64_t count, std::uint8_t kind, const std::string &name) {
  const std::uint64_t n = count > 0 ? static_cast<std::uint64_t>(count) : 0;
  // Also makes sure that the staging views exist, which the next line relies on when it follows
  // the pointer. With too large a count the view grows, but the values must come from the caller.
  reserveIntegerStaging(storage, n);
  StagingBuffer &view = storage.buffers.staging->integers;
  view.count = n;
  // The values are copied out first because assignIntegers rewrites the very storage that the view
  // belongs to; its input must not move while it works.
  const std::vector<std::int64_t> staged(reinterpret_cast<const std::int64_t *>(view.data),
                                         reinterpret_cast<const std::int64_t *>(view.data) + n);
  // The staged values are marked as used up only when they have become elements; after a refusal
  // they are still counted in the view.
  if (assignIntegers(storage, kind, name, staged.data(), n)) view.count = 0;
}

void commitPrimitiveI64(ListStorage &storage, std::int64_t count) {
  if (!isIntegralScalarKind(storage.scalarKind)) {
    Zolv_raise(raised::TypeError, "ArrayList integer storage expected");
    return;
  }
  // The list keeps the kind it was prepared with: a list prepared as Long commits as Long, where
  // commitIntDataSize turns it into Int.
  commitIntegers(storage, count, storage.scalarKind, primitiveTypeName(storage));
}

void commitDoubles(ListStorage &storage, std::int64_t count) {
  // Integral and object lists are refused here before the staging is touched, so a wrong commit
  // leaves the elements alone.
  if (!isFloatingScalarKind(storage.scalarKind)) {
    Zolv_raise(raised::TypeError, "ArrayList floating storage expected");
    return;
  }
  const std::uint64_t n = count > 0 ? static_cast<std::uint64_t>(count) : 0;
  reserveDoubleStaging(storage, n);
  StagingBuffer &view = storage.buffers.staging->doubles;
  view.count = n;
  const auto *first = reinterpret_cast<const double *>(view.data);
  // Copied for the same reason as in commitIntegers: the source of the assignment must not be part
  // of the storage being rewritten.
  const std::vector<double> staged(first, first + n);
  assignDoubles(storage, storage.scalarKind, primitiveTypeName(storage), staged.data(), n);
  view.count = 0;
}

// Runs a locked or unlocked commit on a list (the Fast forms read the
// storage slot directly and fall back to the locked form when it is empty).
template <class Commit> void commitOn(void *list, std::int64_t count, bool fast, Commit commit) {
  if (list == nullptr) return;
  guardNativeVoid([&] {
    // A fast call that finds storage commits without the lock; one that finds none goes on to the
    // locked form, so the commit runs once in either case.
    if (fast) {
      if (ListStorage *storage = existingStorage(list)) {
        commit(*storage, count);
        return;
      }
    }
    ListStorage *storage = listStorageOf(list);
    std::unique_lock<std::mutex> lock = lockListStorage(storage);
    commit(*storage, count);
  });
}

} // namespace array_list_detail

} // namespace zolv::runtime

namespace alist = zolv::runtime::array_list_detail;
namespace rt = zolv::runtime;

extern "C" {

void *zolv_collections_ArrayList_literal(std::int64_t count, ...) {
  va_list arguments;
  va_start(arguments, count);
  // va_start and va_end have to be paired in this function, so the work runs inside the guard,
  // whose null answer on failure still leads to va_end.
  void *list = rt::guardNative<void *>(nullptr, [&] { return alist::literalFromArguments(false, count, arguments); });
  va_end(arguments);
  return list;
}

void *zolv_collections_ArrayListSync_literal(std::int64_t count, ...) {
  va_list arguments;
  va_start(arguments, count);
  void *list = rt::guardNative<void *>(nullptr, [&] { return alist::literalFromArguments(true, count, arguments); });
  va_end(arguments);
  return list;
}

void *zolv_collections_ArrayList_literal0() {
  return rt::guardNative<void *>(nullptr, [] { return rt::newListFromValues(false, nullptr, 0); });
}

void *zolv_collections_ArrayListSync_literal0() {
  return rt::guardNative<void *>(nullptr, [] { return rt::newListFromValues(true, nullptr, 0); });
}

void *zolv_collections_ArrayList_literal1(void *a) {
  // The fixed forms put their parameters into an array in order, which spares the caller the
  // variadic call; the array lives until the list has been built from it.
  void *values[] = {a};
  return rt::guardNative<void *>(nullptr, [&] { return rt::newListFromValues(false, values, 1); });
}

void *zolv_collections_ArrayList_literal5(void *a, void *b, void *c, void *d, void *e) {
  void *values[] = {a, b, c, d, e};
  return rt::guardNative<void *>(nullptr, [&] { return rt::newListFromValues(false, values, 5); });
}

void *zolv_collections_ArrayList_literal10(void *a, void *b, void *c, void *d, void *e, void *f, void *g, void *h,
                                           void *i, void *j) {
  void *values[] = {a, b, c, d, e, f, g, h, i, j};
  return rt::guardNative<void *>(nullptr, [&] { return rt::newListFromValues(false, values, 10); });
}

void *zolv_collections_ArrayList_intLiteral(std::int64_t count, ...) {
  va_list arguments;
  va_start(arguments, count);
  // The arguments are plain 64-bit integers, not boxes, so no object is made for an element on the
  // way into the packed list.
  void *list = rt::guardNative<void *>(nullptr, [&] { return alist::intLiteralFromArguments(count, arguments); });
  va_end(arguments);
  return list;
}

void *zolv_collections_ArrayList_intLiteral0() {
  return rt::guardNative<void *>(nullptr, [] { return rt::newIntList(nullptr, 0); });
}

void *zolv_collections_ArrayList_intLiteral1(std::int64_t a) {
  const std::int64_t values[] = {a};
  return rt::guardNative<void *>(nullptr, [&] { return rt::newIntList(values, 1); });
}

void *zolv_collections_ArrayList_intLiteral5(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d,
                                             std::int64_t e) {
  const std::int64_t values[] = {a, b, c, d, e};
  return rt::guardNative<void *>(nullptr, [&] { return rt::newIntList(values, 5); });
}

void *zolv_collections_ArrayList_intLiteral10(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d,
                                              std::int64_t e, std::int64_t f, std::int64_t g, std::int64_t h,
                                              std::int64_t i, std::int64_t j) {
  const std::int64_t values[] = {a, b, c, d, e, f, g, h, i, j};
  return rt::guardNative<void *>(nullptr, [&] { return rt::newIntList(values, 10); });
}

void *zolv_collections_ArrayList_intLiteral20(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d,
                                              std::int64_t e, std::int64_t f, std::int64_t g, std::int64_t h,
                                              std::int64_t i, std::int64_t j, std::int64_t k, std::int64_t l,
                                              std::int64_t m, std::int64_t n, std::int64_t o, std::int64_t p,
                                              std::int64_t q, std::int64_t r, std::int64_t s, std::int64_t t) {
  const std::int64_t values[] = {a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r, s, t};
  return rt::guardNative<void *>(nullptr, [&] { return rt::newIntList(values, 20); });
}

void *zolv_collections_ArrayListSync_intLiteral0() {
  return rt::guardNative<void *>(nullptr, [] {
    rt::ListStorage *storage = nullptr;
    // newIntList has no switch for a synchronised list, so this one is built by hand: an empty
    // synchronised list, then an assignment of no values that gives it the packed Int form.
    void *list = rt::newArrayListObject(true, &storage, false);
    if (list == nullptr) return list;
    std::unique_lock<std::mutex> lock = rt::lockListStorage(storage);
    rt::assignInt32FromLongs(*storage, nullptr, 0);
    return list;
  });
}

void *zolv_collections_ArrayList_primitiveLiteral0(const char *typeName) {
  return rt::guardNative<void *>(nullptr, [&] { return rt::newEmptyPrimitiveList(typeName, false); });
}

void *zolv_collections_ArrayListSync_primitiveLiteral0(const char *typeName) {
  return rt::guardNative<void *>(nullptr, [&] { return rt::newEmptyPrimitiveList(typeName, true); });
}

void zolv_collections_ArrayList_add(void *list, void *value) {
  // Tested ahead of the guard and the lock, as there is no storage to lock; the caller finds a
  // pending NullException.
  if (alist::refusedNullAdd(list)) return;
  rt::guardNativeVoid([&] {
    rt::ListStorage *storage = rt::listStorageOf(list);
    std::unique_lock<std::mutex> lock = rt::lockListStorage(storage);
    alist::appendValue(*storage, value);
  });
}

void zolv_collections_ArrayList_addAt(void *list, std::int64_t index, void *value) {
  if (alist::refusedNullAdd(list)) return;
  rt::onLockedListVoid(list, [&](rt::ListStorage *storage) {
    // Negative indices are not counted from the end here, and the size itself is allowed and means
    // the end. With three elements 0 to 3 are accepted, while -1 and 4 raise.
    if (index < 0 || static_cast<std::uint64_t>(index) > storage->size()) {
      Zolv_raiseIndexOutOfBounds(index, static_cast<std::int64_t>(storage->size()));
      return;
    }
    // A refused value must leave the list alone, so this comes before the list may change its
    // form.
    if (!rt::checkAcceptsValue(*storage, value)) return;
    const auto at = static_cast<std::uint64_t>(index);
    rt::PrimitiveValue primitive;
    // The same order of choices as in appendValue: first converted to the declared type, then as
    // the value's own primitive type, each only if the list can store it.
    const bool coerced = rt::coerceToElementType(*storage, value, primitive) &&
                         rt::canStoreScalar(*storage, primitive.kind, primitive.typeName);
    if (coerced || (rt::readPrimitiveValue(value, primitive) &&
                    rt::canStoreScalar(*storage, primitive.kind, primitive.typeName))) {
      // The list is not packed yet but can store the scalar, so it takes the value's kind here.
      // The width must fit the kind before insertScalarAt moves elements by that width.
      if (storage->scalarKind == 0) {
        storage->scalarKind = primitive.kind;
        storage->scalarTypeName = rt::internName(primitive.typeName);
        rt::matchElementSize(*storage, primitive.kind);
      }
      rt::insertScalarAt(*storage, at, primitive.integer, primitive.number);
      return;
    }
    // The same fallback as an append: packed elements become objects, then the pointer goes in at
    // its place.
    rt::boxAll(*storage);
    void *values[] = {value};
    rt::insertObjectsAt(*storage, at, values, 1);
  });
}

void zolv_collections_ArrayList_addAll(void *list, void *collection) {
  rt::guardNativeVoid([&] {
    // The elements are collected before insertAllAt works on the list, so adding a list to itself
    // inserts the elements it had at the start and comes to an end.
    rt::CollectedValueVector values;
    if (!rt::collectCollectionElements(collection, values)) {
      Zolv_raise(raised::TypeError, "addAll expects a list, array, tuple or set");
      return;
    }
    // With true the values go to the end and the 0 has no meaning; addAllAt passes false and its
    // own index.
    rt::insertAllAt(list, 0, true, values);
  });
}

void zolv_collections_ArrayList_addAllAt(void *list, std::int64_t index, void *collection) {
  rt::guardNativeVoid([&] {
    rt::CollectedValueVector values;
    if (!rt::collectCollectionElements(collection, values)) {
      Zolv_raise(raised::TypeError, "addAll expects a list, array, tuple or set");
      return;
    }
    rt::insertAllAt(list, index, false, values);
  });
}

void zolv_collections_ArrayList_addInt(void *list, std::int64_t value) {
  if (alist::refusedNullAdd(list)) return;
  // An unsynchronised list packed as Int: the element goes straight into
  // the buffer (the common case of loops that build lists).
  rt::ListStorage *existing = alist::existingStorage(list);
  if (existing != nullptr && existing->synchronised == 0 && alist::appendsPackedInt(*existing)) {
    rt::ScalarBuffer &buffer = existing->buffers.scalars;
    // A free place means no growth and so nothing that could fail, which is why this road does
    // without the guard. A full buffer takes the locked road below.
    if (buffer.count < buffer.capacity) {
      // Only the low 32 bits are kept, and the step through unsigned makes that explicit:
      // 3000000000 is stored as -1294967296 and 2^32 + 1 as 1.
      reinterpret_cast<std::int32_t *>(buffer.data)[buffer.count++] =
          static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
      return;
    }
  }
  rt::guardNativeVoid([&] {
    rt::ListStorage *storage = rt::listStorageOf(list);
    std::unique_lock<std::mutex> lock = rt::lockListStorage(storage);
    // Asked again under the lock, because a synchronised list skipped the first test and another
    // thread may have changed its form until now.
    if (alist::appendsPackedInt(*storage)) {
      rt::ScalarBuffer &buffer = storage->buffers.scalars;
      // Asks for one place more than is taken. buffer is a reference, so the store below uses the
      // data pointer as it is after the growth.
      if (buffer.count == buffer.capacity) rt::reserveScalars(*storage, buffer.count + 1);
      reinterpret_cast<std::int32_t *>(buffer.data)[buffer.count++] =
          static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
      return;
    }
    rt::PrimitiveValue coerced;
    // For lists that declare another type or are not packed as Int: the value is converted to the
    // declared type where that works and is appended as an Int otherwise.
    if (rt::coercePrimitive(*storage, rt::kIntScalarKind, "Int", value, static_cast<double>(value), coerced))
      rt::appendScalarValue(*storage, coerced.kind, coerced.typeName, coerced.integer, coerced.number);
    else
      rt::appendInt(*storage, value);
  });
}

void zolv_collections_ArrayList_addPrimitiveBool(void *list, bool value) {
  if (alist::refusedNullAdd(list)) return;
  rt::onLockedListVoid(list, [&](rt::ListStorage *storage) {
    // Both readings are passed, 1 with 1.0 or 0 with 0.0, so that a conversion to a declared type
    // can take whichever it needs.
    alist::appendTyped(*storage, rt::kBooleanScalarKind, "Boolean", value ? 1 : 0, value ? 1.0 : 0.0);
  });
}

void zolv_collections_ArrayList_addPrimitiveDouble(void *list, double value, const char *typeName) {
  if (alist::refusedNullAdd(list)) return;
  rt::guardNativeVoid([&] {
    std::string name = rt::normalizeElementTypeName(typeName == nullptr ? "Double" : typeName);
    // The value stays floating whatever the name says: "Float" is kept, and a name such as "Int"
    // gives a Double.
    const std::uint8_t kind = alist::typedKind(name, false);
    rt::ListStorage *storage = rt::listStorageOf(list);
    std::unique_lock<std::mutex> lock = rt::lockListStorage(storage);
    alist::appendTyped(*storage, kind, name, rt::truncateToInt64(value), value);
  });
}

void zolv_collections_ArrayList_addPrimitiveI64(void *list, std::int64_t value, const char *typeName) {
  if (alist::refusedNullAdd(list)) return;
  rt::guardNativeVoid([&] {
    std::string name = rt::normalizeElementTypeName(typeName == nullptr ? "Int" : typeName);
    std::uint8_t kind = rt::scalarKindOfTypeName(name);
    // Unlike typedKind, this replaces only names that stand for no scalar at all. "Double" is
    // kept, and the value 3 then goes in as 3.0.
    if (kind == 0) {
      kind = 7;
      name = "Long";
    }
    rt::ListStorage *storage = rt::listStorageOf(list);
    std::unique_lock<std::mutex> lock = rt::lockListStorage(storage);
    alist::appendTyped(*storage, kind, name, value, static_cast<double>(value));
  });
}

void *zolv_collections_ArrayList_operator_index(void *list, std::int64_t index) {
  if (list == nullptr) {
    Zolv_raise(raised::NullException, "Cannot call ArrayList.operator[]() on null");
    return nullptr;
  }
  return rt::onLockedList<void *>(list, nullptr, [&](rt::ListStorage *storage) -> void * {
    // A bad index returns null, and so does a null element, so a caller that must tell them apart
    // looks for a pending error. A packed element comes back as a box.
    if (!rt::wrapNativeIndex(index, storage->size())) return nullptr;
    return rt::boxedElementAt(*storage, static_cast<std::uint64_t>(index));
  });
}

void *zolv_collections_ImmutableList_operator_index(void *list, std::int64_t index) {
  return zolv_collections_ArrayList_operator_index(list, index);
}

void zolv_collections_ArrayList_operator_index_eq(void *list, std::int64_t index, void *value) {
  if (list == nullptr) {
    Zolv_raise(raised::NullException, "Cannot call ArrayList.operator[]=() on null");
    return;
  }
  rt::onLockedListVoid(list, [&](rt::ListStorage *storage) {
    // Writing at the size appends, with the type checks and packing rules of add: on three
    // elements index 3 makes a fourth. This comes before the range test, which would turn that
    // index away.
    if (index >= 0 && static_cast<std::uint64_t>(index) == storage->size()) {
      alist::appendValue(*storage, value);
      return;
    }
    if (!rt::wrapNativeIndex(index, storage->size())) return;
    const auto at = static_cast<std::uint64_t>(index);
    if (storage->scalarKind != 0) {
      std::int64_t integer = 0;
      // The common case is settled first, from the box's header. It handles integers only, so the
      // number passed along is just the same value as a double.
      if (alist::readOwnKindInteger(*storage, value, integer)) {
        rt::setScalarAt(*storage, at, integer, static_cast<double>(integer));
        return;
      }
      rt::PrimitiveValue primitive;
      // A converted value may go into the buffer only if kind and name are the list's own, since a
      // single place cannot have a type different from its neighbours.
      const bool coerced = rt::coerceToElementType(*storage, value, primitive) &&
                           primitive.kind == storage->scalarKind &&
                           primitive.typeName == rt::primitiveTypeName(*storage);
      if (coerced || alist::matchesPackedForm(*storage, value, primitive)) {
        rt::setScalarAt(*storage, at, primitive.integer, primitive.number);
        return;
      }
      // Checked before boxing, so a value that is refused does not cost the list its packed form.
      if (!rt::checkAcceptsValue(*storage, value)) return;
      rt::boxAll(*storage);
      rt::setObjectAt(*storage, at, value);
      return;
    }
    if (!rt::checkAcceptsValue(*storage, value)) return;
    rt::setObjectAt(*storage, at, value);
  });
}

std::int64_t zolv_collections_ArrayList_getInt(void *list, std::int64_t index) {
  // A null list reads as 0 without an error here, where operator_index and getIntFast raise
  // NullException.
  if (list == nullptr) return 0;
  return alist::getInt(rt::listStorageOf(list), index, true);
}

double zolv_collections_ArrayList_getDouble(void *list, std::int64_t index) {
  if (list == nullptr) {
    Zolv_raise(raised::NullException, "Cannot call ArrayList.operator[]() on null");
    return 0.0;
  }
  return rt::onLockedList<double>(list, 0.0, [&](rt::ListStorage *storage) -> double {
    if (!rt::wrapNativeIndex(index, storage->size())) return 0.0;
    const auto at = static_cast<std::uint64_t>(index);
    if (storage->scalarKind != 0) return rt::scalarAsDouble(*storage, at);
    void *element = rt::objectAt(*storage, at);
    if (element == nullptr) {
      Zolv_raise(raised::TypeError, "Expected floating list item");
      return 0.0;
    }
    // A mixed list may hold any number: boxes of Double and Float are read as doubles, others as
    // integers and converted, so an Int 3 gives 3.0. Integers beyond 2^53 may be rounded.
    const std::string simple = rt::objectSimpleTypeName(element);
    if (simple == "Double" || simple == "Float") return Zolv_getField_double(element, "_value");
    return static_cast<double>(rt::integerPayloadOf(element));
  });
}

void zolv_collections_ArrayList_removeAt(void *list, std::int64_t index) {
  rt::onLockedListVoid(list, [&](rt::ListStorage *storage) {
    // A failed range test leaves the list as it is. Removal keeps the list's form, so taking the
    // last packed element out does not turn it into an object list.
    if (!rt::wrapNativeIndex(index, storage->size())) return;
    if (storage->scalarKind != 0) rt::removeScalarAt(*storage, static_cast<std::uint64_t>(index));
    else rt::removeObjectAt(*storage, static_cast<std::uint64_t>(index));
  });
}

bool zolv_collections_ArrayList_remove(void *list, void *value) {
  return rt::onLockedList<bool>(list, false, [&](rt::ListStorage *storage) -> bool {
    if (storage->scalarKind != 0) {
      rt::PrimitiveValue primitive;
      // A value of the list's own type that is not found ends the search at once: the list stays
      // packed and the answer is false.
      if (alist::matchesPackedForm(*storage, value, primitive)) {
        for (std::uint64_t i = 0; i < storage->size(); ++i) {
          if (!alist::packedElementMatches(*storage, i, primitive)) continue;
          rt::removeScalarAt(*storage, i);
          return true;
        }
        return false;
      }
      // A value of another type may still be equal by the rules of collections, so the packed
      // elements become objects for the comparison. The list then stays in object form, even when
      // nothing is removed.
      rt::boxAll(*storage);
    }
    const std::uint64_t size = storage->size();
    for (std::uint64_t i = 0; i < size; ++i) {
      if (!rt::collectionValuesEqual(rt::objectAt(*storage, i), value)) continue;
      // Returning right after the first removal keeps equal elements further on, and it means that
      // the size read before the loop is not used once it is out of date.
      rt::removeObjectAt(*storage, i);
      return true;
    }
    return false;
  });
}

void zolv_collections_ArrayList_clear(void *list) {
  rt::onLockedListVoid(list, [&](rt::ListStorage *storage) {
    // The packed kind goes along with the elements, so the next value added decides the form
    // again.
    rt::resetToEmptyObjectForm(*storage);
  });
}

std::int64_t zolv_collections_ArrayList_size(void *list) {
  // An unsynchronised list that has its storage answers without the guard
  // and the lock (a dynamic-invoke wrapper asks once per call).
  if (rt::RuntimeObject *object = rt::asRuntimeObject(list)) {
    const rt::ListStorage *storage =
        rt::listStorageIn(object);
    if (storage != nullptr && storage->synchronised == 0) return static_cast<std::int64_t>(storage->size());
  }
  return rt::onLockedList<std::int64_t>(list, 0, [&](rt::ListStorage *storage) -> std::int64_t {
    return static_cast<std::int64_t>(storage->size());
  });
}

std::int64_t zolv_collections_ImmutableList_size(void *list) { return zolv_collections_ArrayList_size(list); }

void zolv_collections_ArrayList_reserve(void *list, std::int64_t count) {
  if (list == nullptr || count <= 0) return;
  rt::guardNativeVoid([&] {
    rt::ListStorage *storage = rt::listStorageOf(list);
    std::unique_lock<std::mutex> lock = rt::lockListStorage(storage);
    // A linked list keeps no array whose room could be set aside, so the request has no effect.
    if (storage->linked != 0) return;
    const auto n = static_cast<std::uint64_t>(count);
    if (storage->scalarKind != 0) {
      rt::matchElementSize(*storage, storage->scalarKind);
      rt::reserveScalars(*storage, n);
      return;
    }
    // Only an empty list may change its form here, as existing objects would have to be converted.
    // An empty list declared as Int becomes packed, so that reserve(1000) makes room for 1000
    // numbers and not for pointers that the later adds would leave unused.
    if (storage->size() == 0) {
      const std::string declared = rt::declaredElementType(*storage);
      const std::uint8_t kind = rt::scalarKindOfTypeName(declared);
      if (kind != 0) {
        storage->scalarKind = kind;
        storage->scalarTypeName = rt::internName(declared);
        rt::matchElementSize(*storage, kind);
        rt::reserveScalars(*storage, n);
        return;
      }
    }
    rt::ensurePointerStorageCapacity(storage->buffers.slots, n);
  });
}

std::int64_t zolv_collections_ArrayList_indexOf(void *list, void *value, std::int64_t start) {
  // The last argument is the direction: false searches forwards from start and true, in
  // lastIndexOf, backwards. Both begin with -1 as the answer for a list that cannot be searched.
  return rt::onLockedList<std::int64_t>(list, -1, [&](rt::ListStorage *storage) -> std::int64_t {
    return rt::indexOfValue(*storage, value, start, false);
  });
}

std::int64_t zolv_collections_ArrayList_lastIndexOf(void *list, void *value, std::int64_t start) {
  return rt::onLockedList<std::int64_t>(list, -1, [&](rt::ListStorage *storage) -> std::int64_t {
    return rt::indexOfValue(*storage, value, start, true);
  });
}

std::int64_t zolv_collections_ArrayList_count(void *list, void *value) {
  return rt::onLockedList<std::int64_t>(list, 0, [&](rt::ListStorage *storage) -> std::int64_t {
    std::int64_t count = 0;
    if (storage->scalarKind != 0) {
      rt::PrimitiveValue primitive;
      // For a value of the list's own type the numbers are compared in the buffer. Any other value
      // needs objects to compare with, and the list is still in object form after the count.
      if (alist::matchesPackedForm(*storage, value, primitive)) {
        for (std::uint64_t i = 0; i < storage->size(); ++i)
          if (alist::packedElementMatches(*storage, i, primitive)) ++count;
        return count;
      }
      rt::boxAll(*storage);
    }
    const std::uint64_t size = storage->size();
    for (std::uint64_t i = 0; i < size; ++i)
      if (rt::collectionValuesEqual(value, rt::objectAt(*storage, i))) ++count;
    return count;
  });
}

bool zolv_collections_ArrayList_operator_in(void *list, void *value) {
  return rt::onLockedList<bool>(list, false, [&](rt::ListStorage *storage) -> bool {
    if (storage->scalarKind != 0) {
      rt::PrimitiveValue primitive;
      // Searches the buffer without making a box for each element; integer and number are both
      // passed because the list's kind decides which of them counts.
      if (alist::matchesPackedForm(*storage, value, primitive))
        return rt::containsScalar(*storage, primitive.integer, primitive.number);
      rt::boxAll(*storage);
    }
    const std::uint64_t size = storage->size();
    for (std::uint64_t i = 0; i < size; ++i)
      if (rt::collectionValuesEqual(value, rt::objectAt(*storage, i))) return true;
    return false;
  });
}

void *zolv_collections_ArrayList_newPrimitiveData(std::int64_t count, const char *typeName, void **listOut) {
  // Cleared outside the guard as well, so that the caller's variable is null whatever goes wrong
  // inside.
  if (listOut != nullptr) *listOut = nullptr;
  return rt::guardNative<void *>(nullptr, [&] { return rt::newPrimitiveDataList(false, count, typeName, listOut); });
}

void *zolv_collections_ArrayListSync_newPrimitiveData(std::int64_t count, const char *typeName, void **listOut) {
  if (listOut != nullptr) *listOut = nullptr;
  return rt::guardNative<void *>(nullptr, [&] { return rt::newPrimitiveDataList(true, count, typeName, listOut); });
}

std::int64_t *zolv_collections_ArrayList_newPrimitiveI64Data(std::int64_t count, const char *typeName, void **listOut) {
  return alist::newStagedData<alist::IntegerStaging>(count, typeName, listOut);
}

double *zolv_collections_ArrayList_newDoubleData(std::int64_t count, const char *typeName, void **listOut) {
  return alist::newStagedData<alist::DoubleStaging>(count, typeName, listOut);
}

std::int64_t *zolv_collections_ArrayList_prepareIntData(void *list, std::int64_t count) {
  return rt::onLockedList<std::int64_t *>(list, nullptr, [&](rt::ListStorage *storage) -> std::int64_t * {
    // Throws away the old elements and fixes the type to Int. The returned buffer has 64 bits for
    // each value although the list packs them in 32, so the elements appear only when
    // commitIntDataSize takes them over.
    rt::resetToEmptyObjectForm(*storage);
    rt::setScalarKind(*storage, rt::kIntScalarKind, "Int");
    rt::reserveIntegerStaging(*storage, count > 0 ? static_cast<std::uint64_t>(count) : 0);
    return reinterpret_cast<std::int64_t *>(storage->buffers.staging->integers.data);
  });
}

std::int64_t *zolv_collections_ArrayList_preparePrimitiveI64Data(void *list, std::int64_t count, const char *typeName) {
  return alist::prepareStagedData<alist::IntegerStaging>(list, count, typeName);
}

double *zolv_collections_ArrayList_prepareDoubleData(void *list, std::int64_t count, const char *typeName) {
  return alist::prepareStagedData<alist::DoubleStaging>(list, count, typeName);
}

void zolv_collections_ArrayList_commitPrimitiveDataSize(void *list, std::int64_t count) {
  // For values written directly in the packed width. Those written through a 64-bit or double view
  // need the commit of that view instead, because this one drops what is staged.
  alist::commitOn(list, count, false, alist::commitPrimitive);
}

void zolv_collections_ArrayList_commitPrimitiveDataSizeFast(void *list, std::int64_t count) {
  // Most often the count fits the buffer that newPrimitiveData handed out, of
  // the kind's width: only the count is set.
  if (rt::ListStorage *storage = alist::existingStorage(list);
      storage != nullptr && storage->scalarKind != 0 && count >= 0 &&
      static_cast<std::uint64_t>(count) <= storage->buffers.scalars.capacity &&
      storage->buffers.scalars.elementSize == rt::scalarKindByteSize(storage->scalarKind)) {
    // The tests above make this store enough. A negative count would turn into a huge unsigned
    // one, a count above the capacity needs growth, and a wrong width needs matchElementSize;
    // those cases go to the full commit below.
    storage->buffers.scalars.count = static_cast<std::uint64_t>(count);
    storage->buffers.dropStaged();
    return;
  }
  alist::commitOn(list, count, true, alist::commitPrimitive);
}

void zolv_collections_ArrayList_commitPrimitiveI64DataSize(void *list, std::int64_t count) {
  alist::commitOn(list, count, false, alist::commitPrimitiveI64);
}

void zolv_collections_ArrayList_commitPrimitiveI64DataSizeFast(void *list, std::int64_t count) {
  alist::commitOn(list, count, true, alist::commitPrimitiveI64);
}

void zolv_collections_ArrayList_commitIntDataSize(void *list, std::int64_t count) {
  alist::commitOn(list, count, false, [](rt::ListStorage &storage, std::int64_t n) {
    // Takes lists of the kinds 1 to 8 and gives them the type Int, whichever of these they had;
    // others raise and keep their elements.
    if (storage.scalarKind < 1 || storage.scalarKind > 8) {
      Zolv_raise(raised::TypeError, "ArrayList<Int> storage expected");
      return;
    }
    alist::commitIntegers(storage, n, rt::kIntScalarKind, "Int");
  });
}

void zolv_collections_ArrayList_commitDoubleDataSize(void *list, std::int64_t count) {
  alist::commitOn(list, count, false, alist::commitDoubles);
}

void zolv_collections_ArrayList_commitDoubleDataSizeFast(void *list, std::int64_t count) {
  alist::commitOn(list, count, true, alist::commitDoubles);
}

void *zolv_collections_ArrayList_primitiveDataPtr(void *list) {
  rt::ListStorage *storage = list == nullptr ? nullptr : rt::listStorageOf(list);
  if (storage == nullptr || storage->scalarKind == 0) return nullptr;
  // The width is brought in line with the kind first, so that the caller can step through the
  // buffer by the size of the type. The pointer has to be fetched again after anything that may
  // grow the list.
  rt::matchElementSize(*storage, storage->scalarKind);
  return storage->buffers.scalars.data;
}

std::int64_t *zolv_collections_ArrayList_i64DataPtr(void *list) {
  // A copy widened to 64 bits, or null when the list is not integral. Changes to it reach the list
  // through commitPrimitiveI64DataSize.
  return alist::stagedCopy<alist::IntegerStaging>(list);
}

double *zolv_collections_ArrayList_f64DataPtr(void *list) {
  return alist::stagedCopy<alist::DoubleStaging>(list);
}

void *zolv_collections_ArrayList_dataHandle(void *list) {
  if (list == nullptr) return nullptr;
  // The handle is the storage record itself, which spares a loop the way through the list object
  // on each call. It belongs to the list and must not be used after the list is gone.
  return rt::guardNative<void *>(nullptr, [&] { return static_cast<void *>(rt::listStorageOf(list)); });
}

void zolv_collections_ArrayList_addIntToData(void *handle, std::int64_t value) {
  if (handle == nullptr) return;
  rt::guardNativeVoid([&] {
    // The cast checks nothing, so the handle must come from dataHandle. The value goes to
    // appendInt directly, without the conversion to a declared type that addInt tries first.
    auto *storage = static_cast<rt::ListStorage *>(handle);
    std::unique_lock<std::mutex> lock = rt::lockListStorage(storage);
    rt::appendInt(*storage, value);
  });
}

std::int64_t zolv_collections_ArrayList_getIntFromData(void *handle, std::int64_t index) {
  // Takes the lock if the storage is synchronised, and a null handle gives 0 in getInt.
  return alist::getInt(static_cast<rt::ListStorage *>(handle), index, true);
}

std::int64_t zolv_collections_ArrayList_getIntFast(void *list, std::int64_t index) {
  rt::ListStorage *storage = alist::existingStorage(list);
  // Skips the lock for an unsynchronised list but keeps the range test and the guard, so a bad
  // index is treated just as in getInt.
  if (storage != nullptr && storage->synchronised == 0) return alist::getInt(storage, index, false);
  if (list == nullptr) {
    Zolv_raise(raised::NullException, "Cannot call ArrayList.operator[]() on null");
    return 0;
  }
  // What remains is a list that is synchronised or has no storage yet, and both need the general
  // form with its lock.
  return zolv_collections_ArrayList_getInt(list, index);
}

std::int64_t zolv_collections_ArrayList_sizeFast(void *list) {
  // One read of the count without a lock; only a list without storage goes through the general
  // size call.
  if (rt::ListStorage *storage = alist::existingStorage(list)) return static_cast<std::int64_t>(storage->size());
  return zolv_collections_ArrayList_size(list);
}

} // extern "C"
