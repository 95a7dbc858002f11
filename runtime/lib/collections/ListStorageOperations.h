// Element-level operations on a ListStorage in both of its forms: object
// form (runtime values in pointer slots, or in a ring for linked lists) and
// packed form (primitive scalars of one ScalarKind in the ScalarBuffer, for
// array-backed lists only). The list natives call them with the storage's
// mutex held for a synchronised list; nothing here locks.
//
// A list becomes packed only while empty and leaves packed form only through
// boxAll (or a clear): it is never partly packed.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "runtime/core/objects/CollectionStorages.h"

namespace zolv::runtime {

// Element size of the kind; a buffer of another size is emptied first.
void matchElementSize(ListStorage &storage, std::uint8_t kind);
std::int64_t scalarElementAsLong(const ListStorage &storage, std::uint64_t index);
// Element `index` of a list of packed Int values (kind and name checked by the
// caller): read as a 32-bit word where the buffer has that width.
inline std::int64_t packedIntElement(const ListStorage &storage, std::uint64_t index) {
  if (storage.buffers.scalars.elementSize != sizeof(std::int32_t)) return scalarElementAsLong(storage, index);
  std::int32_t value;
  std::memcpy(&value, storage.buffers.scalars.data + index * sizeof value, sizeof value);
  return value;
}
std::uint64_t elementCount(const ListStorage &storage);
std::int64_t elementAsLong(const ListStorage &storage, std::uint64_t index);
void *boxedElementAt(const ListStorage &storage, std::uint64_t index);
bool hasIntegralKind(const ListStorage &storage);
void toObjectForm(ListStorage &storage);
void fillScalars(ListStorage &storage, std::uint64_t count, std::int64_t value);
void storeIntegerAt(ListStorage &storage, std::uint64_t index, std::int64_t value);
void resizeSlots(ListStorage &storage, std::uint64_t count, void *value);

void setScalarKind(ListStorage &storage, std::uint8_t kind, std::string_view typeName);
// The same with the type name already interned.
void setScalarKindInterned(ListStorage &storage, std::uint8_t kind, InternedName typeName);
// The packed writes answer false when the CodeUnit or Char check raised.
bool appendScalar(ListStorage &storage, std::int64_t integer, double number);
bool insertScalarAt(ListStorage &storage, std::uint64_t index, std::int64_t integer, double number);
bool setScalarAt(ListStorage &storage, std::uint64_t index, std::int64_t integer, double number);
void removeScalarAt(ListStorage &storage, std::uint64_t index);
double scalarAsDouble(const ListStorage &storage, std::uint64_t index);
bool containsScalar(const ListStorage &storage, std::int64_t integer, double number);
std::int64_t indexOfValue(const ListStorage &storage, const void *value, std::int64_t start, bool backwards);
void sortScalars(ListStorage &storage);
void reverseScalars(ListStorage &storage);
std::int64_t sumAsLong(const ListStorage &storage);
double sumAsDouble(const ListStorage &storage);
void swapScalars(ListStorage &storage, std::uint64_t first, std::uint64_t second);
void appendInt(ListStorage &storage, std::int64_t value);
void appendScalarValue(ListStorage &storage, std::uint8_t kind, std::string_view typeName, std::int64_t integer,
                       double number);
void boxAll(ListStorage &storage);
void *objectAt(const ListStorage &storage, std::uint64_t index);
void removeObjectAt(ListStorage &storage, std::uint64_t index);
// Overwrites element i of the object form (slot or ring node).
void setObjectAt(ListStorage &storage, std::uint64_t index, void *value);
// Reverses the object form in place (slots, or the ring's links).
void reverseObjects(ListStorage &storage);
void insertObjectsAt(ListStorage &storage, std::uint64_t index, const void *const *values, std::uint64_t count);
void reserveIntegerStaging(ListStorage &storage, std::uint64_t count);
void reserveDoubleStaging(ListStorage &storage, std::uint64_t count);
// Reverses the used elements of a buffer of `elementSize`-byte elements (a
// buffer of another size is emptied).
void reverseScalarBuffer(ScalarBuffer &buffer, std::uint64_t elementSize);
// Packed ascending order of a buffer of ScalarKind `kind`.
void sortScalarBuffer(ScalarBuffer &buffer, std::uint8_t kind);
// Empties both forms, the staging counts and the kind; the declared type stays.
void resetToEmptyObjectForm(ListStorage &storage);
// Grows the packed buffer to `count` elements of the list's width; throws
// std::bad_alloc for a count the buffer could not address.
void reserveScalars(ListStorage &storage, std::uint64_t count);

} // namespace zolv::runtime
