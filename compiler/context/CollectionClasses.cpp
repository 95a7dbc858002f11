/*
 * Maps the spelling of a type to a row of a compile-time table of collection classes. The lookup
 * reduces the spelling to a simple name, remembers which package prefix it removed, then scans the
 * rows in order and checks the match against that package. The kind query goes through the same
 * lookup, so both accept exactly the same spellings. Rows hold views of string literals in
 * constant storage, so a returned pointer stays valid for the whole run.
 */
#include "compiler/context/CollectionClasses.h"

namespace zolv::compiler {

namespace {

constexpr bool C = true;   // concrete
constexpr bool P = true;   // in zolv.collections
constexpr bool S = true;   // synchronized
constexpr bool H = true;   // hash-based
constexpr bool _ = false;

using K = CollectionKind;

// The header fixes the size: a row too many fails to compile, but a missing one leaves a blank
// last row whose empty simple name would match an empty type name. Simple names must stay unique,
// since the lookup stops at the first match.
constexpr std::array<BuiltinCollectionClass, kBuiltinCollectionClassCount> kCollectionClasses = {{
    // qualified name, simple name, kind, representation, default implementation, C P S H
    {"zolv.collections.Array", "Array", K::Array, "Array", "", C, P, _, _},
    {"zolv.collections.ArraySync", "ArraySync", K::Array, "Array", "", C, P, S, _},
    {"zolv.collections.Collection", "Collection", K::List, "", "zolv.collections.ArrayList", _, P, _, _},
    {"zolv.collections.IList", "IList", K::List, "", "zolv.collections.ImmutableList", _, P, _, _},
    {"zolv.collections.List", "List", K::List, "", "zolv.collections.ArrayList", _, P, _, _},
    {"zolv.collections.ImmutableList", "ImmutableList", K::List, "ImmutableList", "", C, P, _, _},
    {"zolv.collections.ArrayList", "ArrayList", K::List, "ArrayList", "", C, P, _, _},
    {"zolv.collections.Generator", "Generator", K::List, "ArrayList", "", C, P, _, _},
    {"zolv.collections.ArrayListSync", "ArrayListSync", K::List, "ArrayList", "", C, P, S, _},
    {"zolv.collections.LinkedList", "LinkedList", K::List, "ArrayList", "", C, P, _, _},
    {"zolv.collections.LinkedListSync", "LinkedListSync", K::List, "ArrayList", "", C, P, S, _},
    {"zolv.collections.Map", "Map", K::Map, "", "zolv.collections.HashMap", _, P, _, _},
    {"zolv.collections.SortedMap", "SortedMap", K::Map, "Map", "", C, P, _, _},
    {"zolv.collections.HashMap", "HashMap", K::Map, "Map", "", C, P, _, H},
    {"zolv.collections.SortedMapSync", "SortedMapSync", K::Map, "Map", "", C, P, S, _},
    {"zolv.collections.HashMapSync", "HashMapSync", K::Map, "Map", "", C, P, S, H},
    {"zolv.collections.Set", "Set", K::Set, "", "zolv.collections.HashSet", _, P, _, _},
    {"zolv.collections.HashSet", "HashSet", K::Set, "HashSet", "", C, P, _, H},
    {"zolv.collections.HashSetSync", "HashSetSync", K::Set, "HashSet", "", C, P, S, H},
    {"zolv.collections.Tuple", "Tuple", K::Tuple, "Tuple", "", C, P, _, _},
    {"zolv.math.NDArray", "NDArray", K::NDArray, "NDArray", "", _, _, _, _},
}};

// The dotted and the underscored form have equal length (17 characters here, 10 for the math
// pair), so the lookup can strip either by the dotted one's size.
constexpr std::string_view kCollectionsPrefix = "zolv.collections.";
constexpr std::string_view kCollectionsSymbolPrefix = "zolv_collections_";
constexpr std::string_view kMathPrefix = "zolv.math.";
constexpr std::string_view kMathSymbolPrefix = "zolv_math_";

}  // namespace

const std::array<BuiltinCollectionClass, kBuiltinCollectionClassCount> &builtinCollectionClasses() {
  return kCollectionClasses;
}

// "zolv_collections_HashMap__T_x" is cut to "zolv_collections_HashMap", then to "HashMap", and
// yields the HashMap row.
const BuiltinCollectionClass *findBuiltinCollectionClass(std::string_view typeName) {
  // Cut before the generic arguments.
  std::string_view rest = typeName.substr(0, typeName.find('<'));
  // Cut before a generated-instance suffix.
  if (rest.size() > 3) rest = rest.substr(0, rest.find("__T_"));
  // A package prefix restricts the rows that count; another package finds none.
  bool needsCollectionsPackage = false;
  bool needsMathKind = false;
  if (rest.size() > kCollectionsPrefix.size() - 1 &&
      (rest.starts_with(kCollectionsPrefix) || rest.starts_with(kCollectionsSymbolPrefix))) {
    rest.remove_prefix(kCollectionsPrefix.size());
    needsCollectionsPackage = true;
  } else if (rest.size() > kMathPrefix.size() - 1 && (rest.starts_with(kMathPrefix) || rest.starts_with(kMathSymbolPrefix))) {
    rest.remove_prefix(kMathPrefix.size());
    needsMathKind = true;
  } else if (rest.find('.') != std::string_view::npos) {
    // A dot left here means some other package, so "app.List" is not taken for the built-in List.
    return nullptr;
  }
  // The first row of that simple name, when the prefix allows it.
  for (const BuiltinCollectionClass &row : kCollectionClasses) {
    if (row.simpleName != rest) continue;
    // "zolv.collections.NDArray" ends here, because that row lies outside the package, while a
    // bare "NDArray" is accepted.
    if (needsCollectionsPackage && !row.collectionsPackage) return nullptr;
    if (needsMathKind && row.kind != CollectionKind::NDArray) return nullptr;
    return &row;
  }
  return nullptr;
}

CollectionKind builtinCollectionClassKind(std::string_view typeName) {
  const BuiltinCollectionClass *row = findBuiltinCollectionClass(typeName);
  return row != nullptr ? row->kind : CollectionKind::None;
}

}  // namespace zolv::compiler
