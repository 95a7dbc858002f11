// Making lists and moving many elements at once: new lists of a receiver's
// class, lists built from a run of values (a homogeneous primitive run ends
// up packed), bulk insertion that keeps the packed form where it can,
// replacing contents by unboxed scalars, gathering the elements of any
// ordered collection, slice indices, and snapshots of a list under its lock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/objects/CollectionStorages.h"

namespace zolv::runtime {

// A list copied out under its lock: the vector that belongs to the kind is filled.
struct ListSnapshot {
  std::uint8_t kind = 0;
  std::string typeName;
  std::vector<std::int64_t> integers;
  std::vector<double> doubles;
  CollectedValueVector objects;
  std::uint64_t size() const;
};

void *newListLike(const void *receiver, ListStorage **storageOut);
void *newListFromValues(bool synchronised, void *const *values, std::uint64_t count);
void *newIntList(const std::int64_t *values, std::uint64_t count);
// The same from 32-bit values, without a copy of 64-bit ones between.
void *newIntListOfInt32(const std::int32_t *values, std::uint64_t count);
void *newPrimitiveDataList(bool synchronised, std::int64_t count, const char *typeName, void **listOut);
void *newEmptyPrimitiveList(const char *typeName, bool synchronised);

void insertAllAt(void *list, std::int64_t index, bool append, const CollectedValueVector &values);
void assignDoubles(ListStorage &storage, std::uint8_t kind, std::string_view typeName, const double *values,
                   std::uint64_t count);
// False (nothing assigned) when a CodeUnit or Char value was refused.
bool assignIntegers(ListStorage &storage, std::uint8_t kind, std::string_view typeName, const std::int64_t *values,
                    std::uint64_t count);
void assignInt32FromLongs(ListStorage &storage, const std::int64_t *values, std::uint64_t count);
void copyScalarStateFrom(ListStorage &destination, const ListStorage &source);

// The elements of an ordered collection (and, for the first, a HashSet),
// primitives boxed, copied from a synchronised source in one locked step.
// False for null and for any other class.
bool collectCollectionElements(const void *collection, CollectedValueVector &out);
bool collectOrderedElements(const void *collection, CollectedValueVector &out);

std::vector<std::int64_t> sliceIndices(std::int64_t length, std::int64_t start, std::int64_t stop, std::int64_t step,
                                       bool hasStart, bool hasStop);

ListSnapshot snapshotList(const void *list);
// The same copy of a storage whose lock the caller holds.
ListSnapshot snapshotStorage(const ListStorage &storage);
void appendSnapshotBoxed(const ListSnapshot &snapshot, CollectedValueVector &out);

} // namespace zolv::runtime
