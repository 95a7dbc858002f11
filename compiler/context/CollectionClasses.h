// The built-in collection classes of the standard library: one fixed table
// and the lookups over it. The table is immutable; any thread may read it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zolv::compiler {

// Collection family of a built-in collection class; None for other types.
enum class CollectionKind : std::int32_t {
  None = 0,
  Array = 1,
  List = 2,
  Map = 3,
  Set = 4,
  Tuple = 5,
  NDArray = 6,
};

struct BuiltinCollectionClass {
  std::string_view qualifiedName;
  std::string_view simpleName;  // the key lookups match
  CollectionKind kind;
  // Simple name of the native class whose representation and natives the
  // class uses; empty for the abstract types (their own name is used).
  std::string_view representation;
  // Qualified name of the concrete class used in place of an abstract
  // collection type; empty for concrete classes.
  std::string_view defaultImplementation;
  bool concrete;            // a concrete class of the collection families
  bool collectionsPackage;  // lives in "zolv.collections"
  bool synchronized;        // the thread-safe variant of another row
  bool hashBased;           // hash map and hash set classes

  bool operator==(const BuiltinCollectionClass &) const = default;
};

inline constexpr std::size_t kBuiltinCollectionClassCount = 21;

// The 21 rows in their fixed order; every call returns the same object.
const std::array<BuiltinCollectionClass, kBuiltinCollectionClassCount> &builtinCollectionClasses();

// The row a type name denotes, for any spelling: generic arguments, a "__T_"
// suffix and a "zolv.collections." or "zolv.math." prefix (also written with
// '_' for its dots) are removed first; null when none.
const BuiltinCollectionClass *findBuiltinCollectionClass(std::string_view typeName);
// The kind of that row; CollectionKind::None when there is none.
CollectionKind builtinCollectionClassKind(std::string_view typeName);

}  // namespace zolv::compiler
