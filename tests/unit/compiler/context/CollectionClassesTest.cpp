/*
 * Pins down the table of built-in collection classes and the lookup that maps a written type name
 * to one of its rows. The first test compares the table row by row with a full copy, so a change
 * to a row has to be made here as well. The second feeds many spellings through the row lookup and
 * the kind lookup and requires the two to agree. The last singles out rows whose representation or
 * default implementation is easy to get wrong.
 */
#include "compiler/context/CollectionClasses.h"

#include <gtest/gtest.h>

#include <string>

namespace zolv::compiler {
namespace {

TEST(CollectionClasses, TableHasTheTwentyOneRowsInOrder) {
  // The rows as the table gives them: qualified name, simple name, kind,
  // representation, default implementation, concrete, collections package,
  // synchronized, hash-based.
  using K = CollectionKind;
  // Order matters, since rows are compared by index. In these rows a class that is not concrete
  // has an empty representation and names a default implementation, as Map names HashMap; NDArray
  // is the exception, with a representation and no default.
  const BuiltinCollectionClass expected[] = {
      {"zolv.collections.Array", "Array", K::Array, "Array", "", true, true, false, false},
      {"zolv.collections.ArraySync", "ArraySync", K::Array, "Array", "", true, true, true, false},
      {"zolv.collections.Collection", "Collection", K::List, "", "zolv.collections.ArrayList", false, true, false, false},
      {"zolv.collections.IList", "IList", K::List, "", "zolv.collections.ImmutableList", false, true, false, false},
      {"zolv.collections.List", "List", K::List, "", "zolv.collections.ArrayList", false, true, false, false},
      {"zolv.collections.ImmutableList", "ImmutableList", K::List, "ImmutableList", "", true, true, false, false},
      {"zolv.collections.ArrayList", "ArrayList", K::List, "ArrayList", "", true, true, false, false},
      {"zolv.collections.Generator", "Generator", K::List, "ArrayList", "", true, true, false, false},
      {"zolv.collections.ArrayListSync", "ArrayListSync", K::List, "ArrayList", "", true, true, true, false},
      {"zolv.collections.LinkedList", "LinkedList", K::List, "ArrayList", "", true, true, false, false},
      {"zolv.collections.LinkedListSync", "LinkedListSync", K::List, "ArrayList", "", true, true, true, false},
      {"zolv.collections.Map", "Map", K::Map, "", "zolv.collections.HashMap", false, true, false, false},
      {"zolv.collections.SortedMap", "SortedMap", K::Map, "Map", "", true, true, false, false},
      {"zolv.collections.HashMap", "HashMap", K::Map, "Map", "", true, true, false, true},
      {"zolv.collections.SortedMapSync", "SortedMapSync", K::Map, "Map", "", true, true, true, false},
      {"zolv.collections.HashMapSync", "HashMapSync", K::Map, "Map", "", true, true, true, true},
      {"zolv.collections.Set", "Set", K::Set, "", "zolv.collections.HashSet", false, true, false, false},
      {"zolv.collections.HashSet", "HashSet", K::Set, "HashSet", "", true, true, false, true},
      {"zolv.collections.HashSetSync", "HashSetSync", K::Set, "HashSet", "", true, true, true, true},
      {"zolv.collections.Tuple", "Tuple", K::Tuple, "Tuple", "", true, true, false, false},
      {"zolv.math.NDArray", "NDArray", K::NDArray, "NDArray", "", false, false, false, false},
  };
  const auto &table = builtinCollectionClasses();
  // Both calls must return the same object, not a table built anew for each caller.
  EXPECT_EQ(&table, &builtinCollectionClasses());
  // Has to be an ASSERT: with a longer table the loop below would read past the end of expected.
  ASSERT_EQ(table.size(), std::size(expected));
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i], expected[i]) << "row " << i << " " << table[i].simpleName;
    // Every name ending in "Sync" is the synchronized variant.
    EXPECT_EQ(table[i].synchronized, table[i].simpleName.ends_with("Sync")) << table[i].simpleName;
    // The simple name is the text after the last dot, so zolv.math.NDArray must carry NDArray.
    EXPECT_EQ(table[i].qualifiedName.substr(table[i].qualifiedName.rfind('.') + 1), table[i].simpleName);
  }
}

TEST(CollectionClasses, FindsRowsForAnySpelling) {
  struct Case {
    std::string name;
    std::string simpleName;  // empty: no row
  };
  // Type arguments and everything from "__T_" on are cut before the match, and the package may be
  // written with dots or underscores. So zolv_collections_List__T_Int becomes
  // zolv_collections_List and finds List. List[] has no such cut, keeps its brackets and finds
  // nothing, and "__T_" leaves an empty name. Case counts, as the row for list shows.
  const Case cases[] = {
      {"List<Int>", "List"},
      {"List", "List"},
      {"zolv.collections.List", "List"},
      {"zolv_collections_List__T_Int", "List"},
      {"zolv.collections.HashMap<String, List<Int>>", "HashMap"},
      {"ArrayList__T_String__abc", "ArrayList"},
      {"zolv.math.NDArray", "NDArray"},
      {"zolv_math_NDArray", "NDArray"},
      {"NDArray", "NDArray"},
      {"zolv.collections.NDArray", ""},  // not in the collections package
      {"zolv.math.List", ""},            // the maths prefix admits only kind 6
      {"app.List", ""},                  // a class of another package
      {"", ""},
      {"zolv.collections.", ""},
      {"zolv.math.", ""},
      {"List[]", ""},
      {"list", ""},
      {"String", ""},
      {"zolv.collections.a.List", ""},
      {"__T_", ""},
      {"Set__T_Int[]", "Set"},  // the suffix goes with the "__T_" cut
  };
  for (const Case &c : cases) {
    const BuiltinCollectionClass *row = findBuiltinCollectionClass(c.name);
    // A name without a row must give null from one lookup and None from the other. The continue
    // keeps the null row from being dereferenced below.
    if (c.simpleName.empty()) {
      EXPECT_EQ(row, nullptr) << c.name;
      EXPECT_EQ(builtinCollectionClassKind(c.name), CollectionKind::None) << c.name;
      continue;
    }
    // Stops the test before the row is read through a null pointer.
    ASSERT_NE(row, nullptr) << c.name;
    EXPECT_EQ(row->simpleName, c.simpleName) << c.name;
    EXPECT_EQ(builtinCollectionClassKind(c.name), row->kind) << c.name;
  }
  EXPECT_EQ(builtinCollectionClassKind("List<Int>"), CollectionKind::List);
  EXPECT_EQ(builtinCollectionClassKind("zolv.math.NDArray"), CollectionKind::NDArray);
  // Fixes the number behind None at 0, for code that handles the kind as an integer.
  EXPECT_EQ(static_cast<int>(builtinCollectionClassKind("String")), 0);
}

TEST(CollectionClasses, RowsOfNote) {
  // These classes have no representation of their own name: all three are held as an ArrayList,
  // just as SortedMap is held as a Map.
  for (const char *name : {"Generator", "LinkedList", "LinkedListSync"}) {
    EXPECT_EQ(findBuiltinCollectionClass(name)->representation, "ArrayList") << name;
  }
  EXPECT_EQ(findBuiltinCollectionClass("SortedMap")->representation, "Map");
  // IList differs from List and Collection here: it defaults to the immutable list, they default
  // to ArrayList.
  EXPECT_EQ(findBuiltinCollectionClass("IList")->defaultImplementation, "zolv.collections.ImmutableList");
  EXPECT_EQ(findBuiltinCollectionClass("List")->defaultImplementation, "zolv.collections.ArrayList");
  EXPECT_EQ(findBuiltinCollectionClass("Collection")->defaultImplementation, "zolv.collections.ArrayList");
  const BuiltinCollectionClass *ndarray = findBuiltinCollectionClass("NDArray");
  EXPECT_EQ(ndarray->kind, CollectionKind::NDArray);
  EXPECT_TRUE(ndarray->defaultImplementation.empty());
  // One combined check that the four flags are all false, which sets this row apart from the rows
  // of the collections package.
  EXPECT_FALSE(ndarray->concrete || ndarray->collectionsPackage || ndarray->synchronized || ndarray->hashBased);
}

}  // namespace
}  // namespace zolv::compiler
