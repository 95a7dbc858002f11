// Storage-level operations of Array and ArraySync: sizing to n zeroed
// elements, sorting and reversing packed elements or object slots, and the
// element type of a new array from its class name. The caller holds the
// storage's mutex for an ArraySync.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/core/objects/CollectionStorages.h"

namespace zolv::runtime {

// n null slots (kind 11) or n zero scalars.
void resizeArray(ArrayStorage &storage, std::uint64_t count);
// Packed elements ascending (unsigned kinds unsigned, NaN last); object slots untouched.
void sortArrayScalars(ArrayStorage &storage);
void reverseArray(ArrayStorage &storage);
// The element type named by the array's class: a registered generic
// instance's first argument, else the text between '<' and '>', else "Object".
std::string arrayElementTypeNameOf(const void *array);
// Object slots ascending by compareSortValues.
void introSortValues(CollectedValueVector &values);

} // namespace zolv::runtime
