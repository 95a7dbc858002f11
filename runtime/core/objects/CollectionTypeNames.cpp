/*
 * Reduces a class name to its simple collection name and answers membership questions about it.
 * Nearly every predicate goes through restrictedNameIn, which calls genericSimpleTypeName with the
 * package restriction on and compares the result with a fixed list. isIntegerType alone compares
 * the raw text. Nothing here keeps state, so calls may come in any order.
 */
#include "runtime/core/objects/CollectionTypeNames.h"

#include <algorithm>
#include <initializer_list>

namespace zolv::runtime {

namespace collection_names_detail {

// The match is exact and case-sensitive. An empty reduced name, as a foreign qualifier gives, is
// in no list.
bool restrictedNameIn(std::string_view typeName, std::initializer_list<std::string_view> names) {
  const std::string_view simple = genericSimpleTypeName(typeName, true);
  if (simple.empty()) return false;
  return std::find(names.begin(), names.end(), simple) != names.end();
}

} // namespace collection_names_detail

// The result is a view into the argument's own characters, so it must not outlive them. For
// "zolv.collections.HashMap<String, Int>" the cut falls at 24 and the last dot before it at 16,
// which leaves "HashMap".
std::string_view genericSimpleTypeName(std::string_view typeName, bool restrictToCollectionPackage) {
  const std::size_t n = typeName.size();
  std::size_t base = n;
  // A failed find returns npos, the largest value, so the minimum keeps the full length.
  if (n >= 4) base = std::min(base, typeName.find("__T_"));
  base = std::min(base, typeName.find('<'));
  if (base > n) base = n;
  if (base == 0) return typeName.substr(0, 0);
  const std::string_view head = typeName.substr(0, base);
  // Searching only the head keeps dots inside type arguments from being taken for the qualifier's.
  const std::size_t dot = head.rfind('.');
  // An unqualified name returns here, before the package check, so a bare "HashMap" passes even
  // when restricted.
  if (dot == std::string_view::npos) return head;
  if (restrictToCollectionPackage && head.substr(0, dot) != "zolv.collections") return {};
  return head.substr(dot + 1);
}

std::string genericSimpleTypeNameString(std::string_view typeName) {
  return std::string(genericSimpleTypeName(typeName, false));
}

bool isArrayType(std::string_view typeName) {
  // The suffix is tested on the full text, since the cut at '<' would reduce "ArrayList<Int>[]" to
  // "ArrayList" and lose it.
  if (typeName.size() >= 2 && typeName.ends_with("[]")) return true;
  return collection_names_detail::restrictedNameIn(typeName, {"Array", "ArraySync"});
}

bool isArraySyncType(std::string_view typeName) {
  return collection_names_detail::restrictedNameIn(typeName, {"ArraySync"});
}

bool isMutableListType(std::string_view typeName) {
  return collection_names_detail::restrictedNameIn(
      typeName, {"ArrayList", "ArrayListSync", "LinkedList", "LinkedListSync", "Generator"});
}

bool isListType(std::string_view typeName) {
  return collection_names_detail::restrictedNameIn(
      typeName, {"ArrayList", "ArrayListSync", "LinkedList", "LinkedListSync", "Generator", "ImmutableList"});
}

bool isImmutableListType(std::string_view typeName) {
  return collection_names_detail::restrictedNameIn(typeName, {"ImmutableList"});
}

bool isLinkedListType(std::string_view typeName) {
  return collection_names_detail::restrictedNameIn(typeName, {"LinkedList", "LinkedListSync"});
}

bool isSyncListType(std::string_view typeName) {
  return collection_names_detail::restrictedNameIn(typeName, {"ArrayListSync", "LinkedListSync"});
}

bool isMapType(std::string_view typeName) {
  return collection_names_detail::restrictedNameIn(typeName, {"HashMap", "HashMapSync", "SortedMap", "SortedMapSync"});
}

bool isHashMapType(std::string_view typeName) {
  return collection_names_detail::restrictedNameIn(typeName, {"HashMap", "HashMapSync"});
}

bool isSyncMapType(std::string_view typeName) {
  return collection_names_detail::restrictedNameIn(typeName, {"SortedMapSync", "HashMapSync"});
}

bool isSetType(std::string_view typeName) {
  return collection_names_detail::restrictedNameIn(typeName, {"Set", "HashSet", "HashSetSync"});
}

bool isHashSetType(std::string_view typeName) {
  return collection_names_detail::restrictedNameIn(typeName, {"HashSet", "HashSetSync"});
}

bool isHashSetSyncType(std::string_view typeName) {
  return collection_names_detail::restrictedNameIn(typeName, {"HashSetSync"});
}

bool isTupleType(std::string_view typeName) { return collection_names_detail::restrictedNameIn(typeName, {"Tuple"}); }

// Nothing is reduced first, so a qualified or generic spelling does not match.
bool isIntegerType(std::string_view typeName) {
  static constexpr std::string_view names[] = {"Int", "UInt", "Long", "ULong", "Short", "UShort", "Byte", "SByte"};
  return std::find(std::begin(names), std::end(names), typeName) != std::end(names);
}

std::uint8_t syncCollectionKind(std::string_view typeName) {
  static constexpr std::string_view kinds[] = {"ArrayListSync", "LinkedListSync", "ArraySync",
                                               "SortedMapSync", "HashMapSync",    "HashSetSync"};
  const std::string_view simple = genericSimpleTypeName(typeName, true);
  if (simple.empty()) return 0;
  // The code is the table position plus one, so reordering the table changes the codes:
  // "HashMapSync" at index 4 gives 5.
  for (std::uint8_t i = 0; i < std::size(kinds); ++i)
    if (simple == kinds[i]) return static_cast<std::uint8_t>(i + 1);
  return 0;
}

} // namespace zolv::runtime
