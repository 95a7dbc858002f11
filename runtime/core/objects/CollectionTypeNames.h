// Collection type-name predicates: the one reduction of a class name such as
// "zolv.collections.HashMap<String, Int>", "HashMapSync",
// "zolv.collections.ArrayList__T_Int" or "Int[]" to its simple collection
// name, the predicates built on it and the storage kind of the synchronised
// classes. Pure functions of the text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zolv::runtime {

// The name cut at the first "__T_" or '<', then after its last '.'. With
// `restrictToCollectionPackage` a qualifier other than exactly
// "zolv.collections" gives the empty name.
std::string_view genericSimpleTypeName(std::string_view typeName, bool restrictToCollectionPackage);
std::string genericSimpleTypeNameString(std::string_view typeName);

bool isArrayType(std::string_view typeName);
bool isArraySyncType(std::string_view typeName);
bool isMutableListType(std::string_view typeName);
bool isListType(std::string_view typeName);
bool isImmutableListType(std::string_view typeName);
bool isLinkedListType(std::string_view typeName);
bool isSyncListType(std::string_view typeName);
bool isMapType(std::string_view typeName);
bool isHashMapType(std::string_view typeName);
bool isSyncMapType(std::string_view typeName);
bool isSetType(std::string_view typeName);
bool isHashSetType(std::string_view typeName);
bool isHashSetSyncType(std::string_view typeName);
bool isTupleType(std::string_view typeName);
// The whole text exactly one of the eight integer names.
bool isIntegerType(std::string_view typeName);

// 1 ArrayListSync, 2 LinkedListSync, 3 ArraySync, 4 SortedMapSync,
// 5 HashMapSync, 6 HashSetSync, 0 for every other name.
std::uint8_t syncCollectionKind(std::string_view typeName);

} // namespace zolv::runtime
