// Value equality and ordering: the language's equality and ordering (a class
// may define "operator==" and "operator<"), and structural deep equality,
// which never calls a user method. All accept any runtime value; a non-null
// value at or below 0x10000 is never read.
//
// Locks, one at a time and never while recursing: a synchronised storage's
// mutex while its elements are copied, `runtimeObjectMutex` while fields are
// copied or a Boolean result is read, the registry lock while a method's
// static flag is read.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "runtime/core/objects/GcAllocators.h"
#include "runtime/core/objects/ObjectFields.h"

extern "C" {
std::int32_t Zolv_deepEquals(const void *left, const void *right);
// A list, an array, a map, a set or a tuple: a value that deep equality
// compares by its elements whatever its class is called.
bool Zolv_isCollectionValue(const void *value);
}

namespace zolv::runtime {

struct VisitedPairHash {
  std::size_t operator()(const std::pair<const void *, const void *> &pair) const;
};
// The (left, right) object pairs met during one deep comparison.
using VisitedPairs = std::unordered_set<std::pair<const void *, const void *>, VisitedPairHash>;

bool runtimeValuesEqual(const void *left, const void *right, bool &equal);
bool runtimeValuesLess(const void *left, const void *right, bool &less);
bool invokeOperatorMethod(const void *left, const void *right, const char *operatorName, void *&result, bool &found);
bool deepValuesEqual(const void *left, const void *right, VisitedPairs &visited);

// Every field of an object, in its map's order (rooted: the pointers stay reachable).
using FieldSnapshots = std::vector<FieldSnapshot, RootedAllocator<FieldSnapshot>>;
FieldSnapshots snapshotObjectFields(const void *object);
// The fields equality and hashing compare: the written ones, and each declared
// field never written as the value a read of it gives (0, 0.0, false or
// null), so that an object whose constructor left a field unwritten equals
// one where the same value was stored.
FieldSnapshots snapshotComparedFields(const void *object);
// The comparison text of a path object: absolute, normalised, '/' separators,
// no trailing '/' (paths compare case-sensitively here).
std::string pathComparisonKey(const void *pathObject);
bool isPathClassName(std::string_view simpleName);

} // namespace zolv::runtime
