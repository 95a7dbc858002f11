/*
 * Carries out element work on a list's storage, choosing by `scalarKind` between a byte buffer of
 * equal-width numbers and boxed values held in slots or a ring of nodes. Packed writes first bring
 * the buffer to the kind's width, grow it, write the bytes and only then raise the count. When an
 * append does not fit the packed kind, every element is boxed and the list goes on in object form.
 * Most single-element calls trust the caller's index, so bounds belong to the caller unless a
 * method tests them itself. Growing a buffer can move its data, so element addresses are worked
 * out after the reserve.
 */
#include "runtime/lib/collections/ListStorageOperations.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/ByteCompare.h"
#include "runtime/core/objects/GcFront.h"
#include "runtime/lib/collections/ElementKinds.h"
#include "runtime/lib/collections/ElementOrder.h"
#include "runtime/core/objects/RuntimeStrings.h"

namespace zolv::runtime {

namespace list_ops_detail {

// At least 1 for every kind, so strides and element sizes are never zero, even for a kind whose
// byte size is reported as 0.
std::uint64_t widthOf(std::uint8_t kind) { return std::max<std::uint64_t>(scalarKindByteSize(kind), 1); }

unsigned char *elementAddress(const ListStorage &storage, std::uint64_t index) {
  return storage.buffers.scalars.data + index * widthOf(storage.scalarKind);
}

// Walks from the nearer end of the ring. With ringCount 5 and index 3 it takes two steps back from
// the sentinel, to element 4 and then 3. An index equal to ringCount takes no step and yields the
// sentinel itself, so callers wanting an element must stay below the count.
ListNode *nodeAt(const ListStorage &storage, std::uint64_t index) {
  ListNode *node = nullptr;
  if (index < storage.ringCount / 2) {
    node = storage.sentinel->next;
    for (std::uint64_t i = 0; i < index; ++i) node = node->next;
  } else {
    node = storage.sentinel;
    for (std::uint64_t i = storage.ringCount; i > index; --i) node = node->previous;
  }
  return node;
}

ListNode *newNode(void *value) {
  auto *node = static_cast<ListNode *>(Zolv_gcAlloc(sizeof(ListNode)));
  if (node == nullptr) throw std::bad_alloc();
  node->value = value;
  return node;
}

// The packed elements boxed with the name (defaulted by kind when empty).
void boxPackedInto(const ListStorage &storage, std::string_view defaultName, CollectedValueVector &out) {
  const std::string &name = primitiveTypeName(storage);
  std::string_view used = name;
  // The default stands in only for a missing name; a recorded name wins, so the boxes keep the
  // list's own primitive type.
  if (used.empty()) used = defaultName;
  const std::uint64_t count = storage.buffers.scalars.count;
  gcPointerVectorReserve(out, count);
  for (std::uint64_t i = 0; i < count; ++i) {
    const unsigned char *at = elementAddress(storage, i);
    out.push_back(boxScalar(storage.scalarKind, used, readScalarBytesAsLong(storage.scalarKind, at),
                            readScalarBytesAsDouble(storage.scalarKind, at)));
  }
}

std::string_view defaultNameOfKind(std::uint8_t kind) {
  if (isFloatingScalarKind(kind)) return "Double";
  if (kind == kBooleanScalarKind) return "Boolean";
  return "Int";
}

void switchToObjectForm(ListStorage &storage, std::string_view defaultName) {
  if (storage.scalarKind == 0) return;
  CollectedValueVector boxed;
  // Boxing goes into a separate vector before anything is cleared, because the packed bytes are
  // the only copy of the values. A throw at this point leaves the list as it was.
  boxPackedInto(storage, defaultName, boxed);
  storage.clear();
  ensurePointerStorageCapacity(storage.buffers.slots, boxed.size());
  for (void *value : boxed) storage.pushBack(value);
  storage.buffers.scalars.count = 0;
  storage.buffers.dropStaged();
  storage.scalarKind = 0;
  storage.scalarTypeName = nullptr;
}

template <class T> void reverseTyped(ScalarBuffer &buffer) {
  auto *first = reinterpret_cast<T *>(buffer.data);
  std::reverse(first, first + buffer.count);
}

template <class T> void sortTyped(ScalarBuffer &buffer) {
  auto *first = reinterpret_cast<T *>(buffer.data);
  std::sort(first, first + buffer.count);
}

// NaNs move to the end in their order; the numbers then sort by plain `<`.
// Equal numbers are the same bits except the two zeros, so the zeros' run is
// rewritten in the order the zeros stood: -0.0 and 0.0 keep their order.
template <class T> void sortFloating(ScalarBuffer &buffer) {
  auto *first = reinterpret_cast<T *>(buffer.data);
  const std::uint64_t count = buffer.count;
  // NaN is unordered under `<`, which would break the ordering std::sort requires, so NaNs are
  // taken out first. Trace of [0.0, NaN, 3, -0.0, -1]: the numbers close up to [0.0, 3, -0.0, -1],
  // NaN goes last, the sort puts -1 first and 3 fourth, and the zeros are rewritten at index 1,
  // giving [-1, 0.0, -0.0, 3, NaN].
  std::vector<T> nans;
  std::vector<T> zeros;
  std::uint64_t numbers = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    const T value = first[i];
    if (std::isnan(value)) {
      nans.push_back(value);
      continue;
    }
    if (value == T(0)) zeros.push_back(value);
    // Compacts in place: `numbers` never runs ahead of `i`, so no unread element is overwritten.
    first[numbers++] = value;
  }
  // The gap left at the end is exactly as long as `nans`, since every element was counted in one
  // group or the other.
  std::copy(nans.begin(), nans.end(), first + numbers);
  std::sort(first, first + numbers);
  if (zeros.size() < 2) return;
  // Both zeros compare equal, so the lower bound is the first of their run whatever order the
  // unstable sort left them in.
  T *zeroRun = std::lower_bound(first, first + numbers, T(0));
  std::copy(zeros.begin(), zeros.end(), zeroRun);
}

// Kind and type name must both agree, so a value of another primitive type never matches, even
// with an equal number. `primitive` is meaningful to the caller only when the answer is true.
bool scalarMatches(const ListStorage &storage, const void *value, PrimitiveValue &primitive) {
  return readPrimitiveValue(value, primitive) && primitive.kind == storage.scalarKind &&
         primitive.typeName == primitiveTypeName(storage);
}

bool elementMatches(const ListStorage &storage, std::uint64_t index, const PrimitiveValue &primitive) {
  // Plain `==` on doubles: a NaN is never found, and 0.0 finds -0.0.
  if (isFloatingScalarKind(storage.scalarKind)) return scalarAsDouble(storage, index) == primitive.number;
  return scalarElementAsLong(storage, index) == primitive.integer;
}

} // namespace list_ops_detail

void matchElementSize(ListStorage &storage, std::uint8_t kind) {
  const std::uint64_t size = list_ops_detail::widthOf(kind);
  // Comparing first keeps repeated calls cheap and, above all, keeps the elements: the reset
  // happens only when the width really changes.
  if (storage.buffers.scalars.elementSize != size) storage.buffers.scalars.reset(size);
}

// The index is not checked; it must be below the packed count.
std::int64_t scalarElementAsLong(const ListStorage &storage, std::uint64_t index) {
  return readScalarBytesAsLong(storage.scalarKind, list_ops_detail::elementAddress(storage, index));
}

// Looks only at the two array buffers; a ring's `ringCount` takes no part.
std::uint64_t elementCount(const ListStorage &storage) {
  return storage.scalarKind != 0 ? storage.buffers.scalars.count : storage.buffers.slots.count;
}

// Answers 0 for an index out of range and for a boxed value that is no integer, so a caller cannot
// tell these from a stored 0.
std::int64_t elementAsLong(const ListStorage &storage, std::uint64_t index) {
  if (storage.scalarKind != 0 && index < storage.buffers.scalars.count) return scalarElementAsLong(storage, index);
  if (index >= storage.buffers.slots.count) return 0;
  std::int64_t value = 0;
  if (!unboxInteger(reinterpret_cast<const void *>(storage.buffers.slots.data[index]), value)) return 0;
  return value;
}

// The bound is tested here because the reads underneath, packed or object, do not test it.
void *boxedElementAt(const ListStorage &storage, std::uint64_t index) {
  if (index >= storage.size()) return nullptr;
  if (storage.scalarKind == 0) return objectAt(storage, index);
  const unsigned char *at = list_ops_detail::elementAddress(storage, index);
  return boxScalar(storage.scalarKind, primitiveTypeName(storage), readScalarBytesAsLong(storage.scalarKind, at),
                   readScalarBytesAsDouble(storage.scalarKind, at));
}

bool hasIntegralKind(const ListStorage &storage) { return isIntegralScalarKind(storage.scalarKind); }

// Differs from boxAll only for a packed list without a type name: here its boxes are named "Int"
// whatever the kind, while boxAll picks "Double", "Boolean" or "Int" by kind.
void toObjectForm(ListStorage &storage) { list_ops_detail::switchToObjectForm(storage, "Int"); }

void boxAll(ListStorage &storage) {
  list_ops_detail::switchToObjectForm(storage, list_ops_detail::defaultNameOfKind(storage.scalarKind));
}

void reserveScalars(ListStorage &storage, std::uint64_t count) {
  ensureScalarStorageCapacity(storage.buffers.scalars, count);
}

// Replaces the whole packed content with `count` copies of one integer. Object form and floating
// kinds are left untouched.
void fillScalars(ListStorage &storage, std::uint64_t count, std::int64_t value) {
  const std::uint8_t kind = storage.scalarKind;
  if (kind == 0 || isFloatingScalarKind(kind)) return;
  matchElementSize(storage, kind);
  // The count stays 0 until all elements are written, so a failed reserve leaves an empty list and
  // not one that exposes unwritten bytes.
  storage.buffers.scalars.count = 0;
  reserveScalars(storage, count);
  for (std::uint64_t i = 0; i < count; ++i)
    writeScalarBytes(kind, list_ops_detail::elementAddress(storage, i), value, static_cast<double>(value));
  storage.buffers.scalars.count = count;
}

// Overwrites in place without changing the count, so the element must already exist. Unlike
// setScalarAt, it does no CodeUnit or Char check and ignores floating kinds.
void storeIntegerAt(ListStorage &storage, std::uint64_t index, std::int64_t value) {
  const std::uint8_t kind = storage.scalarKind;
  if (kind == 0 || isFloatingScalarKind(kind)) return;
  matchElementSize(storage, kind);
  writeScalarBytes(kind, list_ops_detail::elementAddress(storage, index), value, static_cast<double>(value));
}

void resizeSlots(ListStorage &storage, std::uint64_t count, void *value) {
  SlotBuffer &slots = storage.buffers.slots;
  if (count < slots.count) {
    // Dropped slots are zeroed so that they no longer refer to the removed objects. Growing from 3
    // to 5 instead writes `value` into slots 3 and 4; an equal count changes nothing.
    std::fill(slots.data + count, slots.data + slots.count, 0);
  } else {
    ensurePointerStorageCapacity(slots, count);
    std::fill(slots.data + slots.count, slots.data + count, reinterpret_cast<std::uint64_t>(value));
  }
  slots.count = count;
}

namespace list_ops_detail {

// The interned form of a scalar type name. Lists are typed by a few names, one
// after another of the same (a loop making Int lists): the thread's last one
// is compared first, without hashing the name again.
InternedName internedScalarTypeName(std::string_view typeName) {
  if (typeName.empty()) return nullptr;
  // Holds a bare pointer for the life of the thread, so it relies on interned names never being
  // released.
  thread_local InternedName last = nullptr;
  if (last != nullptr && last->size() == typeName.size() && sameBytes(last->data(), typeName.data(), typeName.size()))
    return last;
  last = internName(typeName);
  return last;
}

} // namespace list_ops_detail

void setScalarKind(ListStorage &storage, std::uint8_t kind, std::string_view typeName) {
  setScalarKindInterned(storage, kind, list_ops_detail::internedScalarTypeName(typeName));
}

// Discards any packed elements, since their bytes mean nothing under a new kind. The pointer slots
// are not touched, so object elements must be gone before the call. The declared element type is
// overwritten too, becoming null when the name is.
void setScalarKindInterned(ListStorage &storage, std::uint8_t kind, InternedName typeName) {
  storage.scalarKind = kind;
  storage.buffers.scalars.count = 0;
  storage.buffers.dropStaged();
  storage.scalarTypeName = typeName;
  storage.elementTypeName = storage.scalarTypeName;
  matchElementSize(storage, kind);
}

bool appendScalar(ListStorage &storage, std::int64_t integer, double number) {
  // The check runs before any change, so a refused value leaves the list as it was.
  if (!checkCodeUnitOrCharValue(primitiveTypeName(storage), integer)) return false;
  const std::uint8_t kind = storage.scalarKind;
  // With no packed kind nothing is stored and the answer is still true: false is kept for a
  // refused value. Callers must have settled the packed form beforehand.
  if (kind < 1 || kind > kBooleanScalarKind) return true;
  matchElementSize(storage, kind);
  // Must come before the address is taken, as growing may move the data. The count rises last,
  // after the bytes are in place.
  reserveScalars(storage, storage.buffers.scalars.count + 1);
  writeScalarBytes(kind, list_ops_detail::elementAddress(storage, storage.buffers.scalars.count), integer, number);
  ++storage.buffers.scalars.count;
  return true;
}

bool insertScalarAt(ListStorage &storage, std::uint64_t index, std::int64_t integer, double number) {
  if (!checkCodeUnitOrCharValue(primitiveTypeName(storage), integer)) return false;
  const std::uint8_t kind = storage.scalarKind;
  if (kind < 1 || kind > kBooleanScalarKind) return true;
  matchElementSize(storage, kind);
  ScalarBuffer &buffer = storage.buffers.scalars;
  // An index equal to the count is allowed and appends; one beyond it inserts nothing.
  if (index > buffer.count) return true;
  reserveScalars(storage, buffer.count + 1);
  const std::uint64_t width = list_ops_detail::widthOf(kind);
  // The ranges overlap, hence memmove. With 4-byte elements, count 5 and index 2, the 12 bytes at
  // offset 8 move to offset 12 and the new value takes offset 8.
  std::memmove(buffer.data + (index + 1) * width, buffer.data + index * width, (buffer.count - index) * width);
  writeScalarBytes(kind, buffer.data + index * width, integer, number);
  ++buffer.count;
  return true;
}

// Replaces an existing element; the index is not compared with the count, so the caller must have
// done that.
bool setScalarAt(ListStorage &storage, std::uint64_t index, std::int64_t integer, double number) {
  if (!checkCodeUnitOrCharValue(primitiveTypeName(storage), integer)) return false;
  const std::uint8_t kind = storage.scalarKind;
  if (kind < 1 || kind > kBooleanScalarKind) return true;
  matchElementSize(storage, kind);
  writeScalarBytes(kind, list_ops_detail::elementAddress(storage, index), integer, number);
  return true;
}

void removeScalarAt(ListStorage &storage, std::uint64_t index) {
  ScalarBuffer &buffer = storage.buffers.scalars;
  if (index >= buffer.count) return;
  const std::uint64_t width = list_ops_detail::widthOf(storage.scalarKind);
  // Closes the gap: removing index 1 of four 8-byte elements moves 16 bytes from offset 16 to
  // offset 8. The stale bytes after the new end hold plain numbers and need no clearing, unlike
  // pointer slots.
  std::memmove(buffer.data + index * width, buffer.data + (index + 1) * width, (buffer.count - index - 1) * width);
  --buffer.count;
}

double scalarAsDouble(const ListStorage &storage, std::uint64_t index) {
  return readScalarBytesAsDouble(storage.scalarKind, list_ops_detail::elementAddress(storage, index));
}

// Compares only the argument that suits the kind: `number` for floating kinds, `integer` for the
// rest. The type name is not considered, so the caller must have matched it; a NaN is never found.
bool containsScalar(const ListStorage &storage, std::int64_t integer, double number) {
  const std::uint64_t count = storage.buffers.scalars.count;
  if (isFloatingScalarKind(storage.scalarKind)) {
    for (std::uint64_t i = 0; i < count; ++i)
      if (scalarAsDouble(storage, i) == number) return true;
    return false;
  }
  for (std::uint64_t i = 0; i < count; ++i)
    if (scalarElementAsLong(storage, i) == integer) return true;
  return false;
}

std::int64_t indexOfValue(const ListStorage &storage, const void *value, std::int64_t start, bool backwards) {
  const auto size = static_cast<std::int64_t>(storage.size());
  if (size == 0) return -1;
  std::int64_t from = 0;
  // A backward search starting out of range begins at the last element. A forward start is
  // clamped: with size 4, -3 becomes 0, and 9 becomes 4, so nothing is searched and the answer is
  // -1.
  if (backwards) from = start < 0 || start >= size ? size - 1 : start;
  else from = std::min(std::max<std::int64_t>(start, 0), size);
  if (storage.scalarKind != 0) {
    PrimitiveValue primitive;
    // A value of another primitive type cannot equal any packed element, so no scan is needed.
    if (!list_ops_detail::scalarMatches(storage, value, primitive)) return -1;
    if (backwards) {
      for (std::int64_t i = from; i >= 0; --i)
        if (list_ops_detail::elementMatches(storage, static_cast<std::uint64_t>(i), primitive)) return i;
    } else {
      for (std::int64_t i = from; i < size; ++i)
        if (list_ops_detail::elementMatches(storage, static_cast<std::uint64_t>(i), primitive)) return i;
    }
    return -1;
  }
  if (storage.linked != 0) {
    // One walk in order; the ring has no random access.
    std::int64_t found = -1;
    std::int64_t i = 0;
    for (ListNode *node = storage.sentinel->next; node != storage.sentinel; node = node->next, ++i) {
      // Elements on the wrong side of `from` are skipped but still counted. Going backwards, later
      // matches replace earlier ones: in a ring a, b, a, c a search for a from index 2 finds 0,
      // then 2, and answers 2.
      if (backwards ? i > from : i < from) continue;
      if (!collectionValuesEqual(value, node->value)) continue;
      found = i;
      if (!backwards) break;
    }
    return found;
  }
  const auto slotAt = [&](std::int64_t i) { return reinterpret_cast<const void *>(storage.buffers.slots.data[i]); };
  if (backwards) {
    for (std::int64_t i = from; i >= 0; --i)
      if (collectionValuesEqual(value, slotAt(i))) return i;
  } else {
    for (std::int64_t i = from; i < size; ++i)
      if (collectionValuesEqual(value, slotAt(i))) return i;
  }
  return -1;
}

// The element type decides the order, not just the width: byte 200 sorts after 100 as unsigned,
// but would sort before it as signed. The buffer must already have the kind's width, because its
// bytes are reinterpreted without a check.
void sortScalarBuffer(ScalarBuffer &buffer, std::uint8_t kind) {
  namespace detail = list_ops_detail;
  switch (kind) {
  case 1: detail::sortTyped<std::int8_t>(buffer); return;
  case 2:
  case 11: detail::sortTyped<std::uint8_t>(buffer); return;
  case 3: detail::sortTyped<std::int16_t>(buffer); return;
  case 4: detail::sortTyped<std::uint16_t>(buffer); return;
  case 5: detail::sortTyped<std::int32_t>(buffer); return;
  case 6: detail::sortTyped<std::uint32_t>(buffer); return;
  case 7: detail::sortTyped<std::int64_t>(buffer); return;
  case 8: detail::sortTyped<std::uint64_t>(buffer); return;
  case 9: detail::sortFloating<float>(buffer); return;
  case 10: detail::sortFloating<double>(buffer); return;
  default: return;
  }
}

void sortScalars(ListStorage &storage) {
  if (storage.scalarKind == 0) return;
  // A buffer of another width is emptied here, so the sort never reads elements at the wrong
  // stride.
  matchElementSize(storage, storage.scalarKind);
  sortScalarBuffer(storage.buffers.scalars, storage.scalarKind);
}

void reverseScalarBuffer(ScalarBuffer &buffer, std::uint64_t elementSize) {
  if (buffer.elementSize != elementSize) {
    buffer.reset(elementSize);
    return;
  }
  // Only the width matters when reversing: unsigned words carry the bits of signed and floating
  // elements unchanged.
  switch (elementSize) {
  case 1: list_ops_detail::reverseTyped<std::uint8_t>(buffer); return;
  case 2: list_ops_detail::reverseTyped<std::uint16_t>(buffer); return;
  case 4: list_ops_detail::reverseTyped<std::uint32_t>(buffer); return;
  case 8: list_ops_detail::reverseTyped<std::uint64_t>(buffer); return;
  default: return;
  }
}

void reverseScalars(ListStorage &storage) {
  if (storage.scalarKind == 0) return;
  reverseScalarBuffer(storage.buffers.scalars, list_ops_detail::widthOf(storage.scalarKind));
}

std::int64_t sumAsLong(const ListStorage &storage) {
  if (storage.scalarKind == 0) return 0;
  // Floating lists are summed as doubles and truncated once at the end, so 0.5 + 0.5 gives 1, not
  // 0. sumAsDouble sends only the other kinds back here, so the two never call each other in a
  // circle.
  if (isFloatingScalarKind(storage.scalarKind)) return truncateToInt64(sumAsDouble(storage));
  // Added up unsigned so that overflow wraps modulo 2^64, where signed overflow would be
  // undefined: the largest 64-bit signed value plus 1 ends as the smallest.
  std::uint64_t sum = 0;
  const std::uint64_t count = storage.buffers.scalars.count;
  const unsigned char *data = storage.buffers.scalars.data;
  switch (storage.scalarKind) {
  case 5: {
    // The common case in a loop the compiler vectorises.
    const auto *values = reinterpret_cast<const std::int32_t *>(data);
    // Widened as signed first, so -1 becomes all one bits and adding it subtracts 1 from the
    // running total.
    for (std::uint64_t i = 0; i < count; ++i) sum += static_cast<std::uint64_t>(static_cast<std::int64_t>(values[i]));
    break;
  }
  case 7:
  case 8: {
    // Signed and unsigned 64-bit elements share one loop, since addition modulo 2^64 gives the
    // same bits for both.
    const auto *values = reinterpret_cast<const std::uint64_t *>(data);
    for (std::uint64_t i = 0; i < count; ++i) sum += values[i];
    break;
  }
  default:
    for (std::uint64_t i = 0; i < count; ++i) sum += static_cast<std::uint64_t>(scalarElementAsLong(storage, i));
    break;
  }
  return static_cast<std::int64_t>(sum);
}

double sumAsDouble(const ListStorage &storage) {
  const std::uint64_t count = storage.buffers.scalars.count;
  if (storage.scalarKind == kDoubleScalarKind) {
    const auto *values = reinterpret_cast<const double *>(storage.buffers.scalars.data);
    double sum = 0.0;
    for (std::uint64_t i = 0; i < count; ++i) sum += values[i];
    return sum;
  }
  if (storage.scalarKind == kFloatScalarKind) {
    const auto *values = reinterpret_cast<const float *>(storage.buffers.scalars.data);
    double sum = 0.0;
    // Each Float is widened before it is added, so the running total keeps double precision.
    for (std::uint64_t i = 0; i < count; ++i) sum += static_cast<double>(values[i]);
    return sum;
  }
  return static_cast<double>(sumAsLong(storage));
}

void swapScalars(ListStorage &storage, std::uint64_t first, std::uint64_t second) {
  // Equal indices return early, which also keeps memcpy from being given the same bytes as source
  // and target.
  if (first == second || storage.scalarKind == 0) return;
  const std::uint64_t width = list_ops_detail::widthOf(storage.scalarKind);
  unsigned char swap[8];
  unsigned char *a = list_ops_detail::elementAddress(storage, first);
  unsigned char *b = list_ops_detail::elementAddress(storage, second);
  std::memcpy(swap, a, width);
  std::memcpy(a, b, width);
  std::memcpy(b, swap, width);
}

void appendInt(ListStorage &storage, std::int64_t value) {
  // A ring never takes packed form, so the number is boxed at once.
  if (storage.linked != 0) {
    storage.pushBack(boxScalar(kIntScalarKind, "Int", value, static_cast<double>(value)));
    return;
  }
  // Only an empty list in object form may turn packed here. An empty list already packed with
  // another kind keeps it and goes through the canStoreScalar test below.
  if (storage.scalarKind == 0 && storage.size() == 0) {
    storage.scalarKind = kIntScalarKind;
    storage.scalarTypeName = internName("Int");
    matchElementSize(storage, kIntScalarKind);
  }
  if (canStoreScalar(storage, kIntScalarKind, "Int")) {
    appendScalar(storage, value, static_cast<double>(value));
    return;
  }
  // A packed list that cannot take an Int is boxed whole before the push, so the two forms never
  // mix.
  boxAll(storage);
  storage.pushBack(boxScalar(kIntScalarKind, "Int", value, static_cast<double>(value)));
}

void appendScalarValue(ListStorage &storage, std::uint8_t kind, std::string_view typeName, std::int64_t integer,
                       double number) {
  if (storage.linked == 0) {
    if (storage.scalarKind == 0 && storage.size() == 0) {
      storage.scalarKind = kind;
      storage.scalarTypeName = typeName.empty() ? nullptr : internName(typeName);
      matchElementSize(storage, kind);
    }
    if (canStoreScalar(storage, kind, typeName)) {
      appendScalar(storage, integer, number);
      return;
    }
    // Needed only for an array-backed list whose packed kind refused the value; a ring skips the
    // block and goes straight to the shared push below.
    boxAll(storage);
  }
  storage.pushBack(boxScalar(kind, typeName, integer, number));
}

// For object form only and without a bounds check. In a ring each call walks up to half the nodes,
// so a loop over indices costs quadratic time.
void *objectAt(const ListStorage &storage, std::uint64_t index) {
  if (storage.linked == 0) return reinterpret_cast<void *>(storage.buffers.slots.data[index]);
  return list_ops_detail::nodeAt(storage, index)->value;
}

void setObjectAt(ListStorage &storage, std::uint64_t index, void *value) {
  if (storage.linked == 0) {
    storage.buffers.slots.data[index] = reinterpret_cast<std::uint64_t>(value);
    return;
  }
  // The index must be below the ring's count: the count itself would lead to the sentinel.
  list_ops_detail::nodeAt(storage, index)->value = value;
}

void reverseObjects(ListStorage &storage) {
  if (storage.linked == 0) {
    std::reverse(storage.buffers.slots.data, storage.buffers.slots.data + storage.buffers.slots.count);
    return;
  }
  ListNode *node = storage.sentinel;
  // The sentinel's links are swapped too, which exchanges first and last. After a swap `previous`
  // holds the old `next`, so the walk still goes forward. Testing at the end lets it start on the
  // sentinel.
  do {
    std::swap(node->next, node->previous);
    node = node->previous;
  } while (node != storage.sentinel);
}

void removeObjectAt(ListStorage &storage, std::uint64_t index) {
  if (storage.linked == 0) {
    SlotBuffer &slots = storage.buffers.slots;
    if (index >= slots.count) return;
    // Elements after the index shift down one place, and the freed last slot is zeroed so it keeps
    // no reference to an object. An index past the end is ignored here, but the ring branch below
    // expects a valid one.
    std::copy(slots.data + index + 1, slots.data + slots.count, slots.data + index);
    slots.data[--slots.count] = 0;
    return;
  }
  ListNode *node = list_ops_detail::nodeAt(storage, index);
  node->previous->next = node->next;
  node->next->previous = node->previous;
  --storage.ringCount;
}

void insertObjectsAt(ListStorage &storage, std::uint64_t index, const void *const *values, std::uint64_t count) {
  if (count == 0) return;
  if (storage.linked == 0) {
    SlotBuffer &slots = storage.buffers.slots;
    ensurePointerStorageCapacity(slots, slots.count + count);
    // Copies from the end because the ranges overlap to the right. Inserting two values at index 1
    // of [a, b, c] moves c to 4 and b to 3, leaving 1 and 2 free. `values` must not point into
    // these slots, as it is read after the shift.
    std::copy_backward(slots.data + index, slots.data + slots.count, slots.data + slots.count + count);
    for (std::uint64_t i = 0; i < count; ++i) slots.data[index + i] = reinterpret_cast<std::uint64_t>(values[i]);
    slots.count += count;
    return;
  }
  // An index at or past the end appends, by inserting ahead of the sentinel. `before` stays fixed
  // while each new node goes directly in front of it, so the values keep their order.
  ListNode *before = index >= storage.ringCount ? storage.sentinel : list_ops_detail::nodeAt(storage, index);
  for (std::uint64_t i = 0; i < count; ++i) {
    ListNode *node = list_ops_detail::newNode(const_cast<void *>(values[i]));
    node->next = before;
    node->previous = before->previous;
    before->previous->next = node;
    before->previous = node;
    // Counted node by node, so if a later allocation throws, the ring and its count still agree on
    // what was inserted.
    ++storage.ringCount;
  }
}

namespace list_ops_detail {

// A view always has room once reserved, even for no element: compiled code
// takes its data pointer as the place to write.
constexpr std::uint64_t kFirstStagingCapacity = 2;

void reserveStaging(StagingBuffer &buffer, std::uint64_t count) {
  // The null test makes even a request for 0 elements allocate a block.
  if (buffer.data != nullptr && buffer.capacity >= count) return;
  // Keeps the doubling and the byte size from overflowing: the capacity ends below twice `count`,
  // and eight times that still fits in 64 bits. For example, a first request for 5 goes 2, 4, 8
  // and allocates 64 bytes.
  if (count > (std::numeric_limits<std::uint64_t>::max() / 8) / 2) throw std::bad_alloc();
  std::uint64_t capacity = buffer.capacity == 0 ? kFirstStagingCapacity : buffer.capacity;
  while (capacity < count) capacity *= 2;
  auto *block = static_cast<std::uint64_t *>(Zolv_gcAllocAtomic(capacity * sizeof(std::uint64_t)));
  if (block == nullptr) throw std::bad_alloc();
  pinRecentAllocationBytes(block, capacity * sizeof(std::uint64_t));
  // Staged elements are carried over and the buffer is switched only afterwards, so a failed
  // allocation leaves the old block in use. After growth, a data pointer taken earlier no longer
  // refers to the current block.
  std::copy_n(buffer.data, buffer.count, block);
  buffer.data = block;
  buffer.capacity = capacity;
}

} // namespace list_ops_detail

void reserveIntegerStaging(ListStorage &storage, std::uint64_t count) {
  list_ops_detail::reserveStaging(storage.buffers.stagingViews().integers, count);
}

// Doubles are staged in the same 64-bit words as integers but in a view of their own, so reserving
// one does not disturb the other.
void reserveDoubleStaging(ListStorage &storage, std::uint64_t count) {
  list_ops_detail::reserveStaging(storage.buffers.stagingViews().doubles, count);
}

void resetToEmptyObjectForm(ListStorage &storage) {
  storage.buffers.scalars.count = 0;
  storage.buffers.dropStaged();
  storage.scalarKind = 0;
  storage.scalarTypeName = nullptr;
  storage.clear();
}

} // namespace zolv::runtime
