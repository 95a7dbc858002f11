/*
 * Pins how the runtime reads type names written as text: how a name is trimmed, cut, qualified,
 * parsed, classified and finally shown on a type object. Most tests walk a table of literal inputs
 * and expected results and stream the input into the failure message, so a failing row names
 * itself. The steps build on one another: splitting argument lists feeds parsing and
 * qualification, and these rest on the built-in name tables and on types registered at run time.
 * Tests that register types draw fresh names from testing::uniqueName, and the test that swaps the
 * runtime seams puts them back before it ends.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/CollectionStorages.h"
#include "runtime/core/objects/CollectionTypeNames.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/TypeNames.h"
#include "runtime/core/objects/TypeReferences.h"
#include "runtime/core/objects/TypeRegistry.h"
#include "runtime/core/reflection/ReflectionNatives.h"
#include "runtime/core/reflection/TypeObjects.h"
#include "tests/unit/runtime/core/RuntimeTestSupport.h"

namespace zolv::runtime {
namespace {

// Both tables are copied into vectors so that one comparison covers length, spelling and order.
// Adding, renaming or moving an entry in either table therefore fails here until the literal list
// follows.
TEST(TypeNamesTest, TheNameTablesAsWritten) {
  const std::vector<std::string_view> values = {"Void",   "Boolean", "Byte",   "SByte",          "Short",
                                                "UShort", "Int",     "UInt",   "Long",           "ULong",
                                                "Float",  "Double",  "CodeUnit", "Char",         "String",
                                                "Type",   "Object",  "AbstractNumber", "AbstractInt",
                                                "AbstractSignedInt", "AbstractUnsignedInt", "AbstractFloat", "Enum"};
  const std::vector<std::string_view> collections = {
      "Array",   "ArraySync",   "ArrayList", "ArrayListSync", "Collection",    "Generator",  "HashMap",
      "HashMapSync", "HashSet", "HashSetSync", "IList",       "ImmutableList", "LinkedList", "LinkedListSync",
      "List",    "Map",         "SortedMap", "SortedMapSync", "Set",           "Tuple"};
  EXPECT_EQ(std::vector<std::string_view>(kBuiltinValueTypeNames.begin(), kBuiltinValueTypeNames.end()), values);
  EXPECT_EQ(std::vector<std::string_view>(kBuiltinCollectionTypeNames.begin(), kBuiltinCollectionTypeNames.end()),
            collections);
}

// Four cuts of one text differ in what they drop. The canonical form trims and turns the whole
// name Bool into Boolean, with or without the zolv package. The base form trims and drops type
// arguments but keeps the alias. The simple form drops package and arguments but leaves outer
// whitespace. The trimmed simple form also removes spaces and tabs, yet not line ends: "
// \tBool\r\n" becomes "Bool\r\n".
TEST(TypeNamesTest, CuttingNamesApart) {
  struct Case {
    std::string text;
    std::string canonical;
    std::string base;
    std::string simple;
    std::string trimmedSimple;
  };
  // "a.b.C<x.Y>" shows that arguments go before the last dot is looked for; otherwise the dot
  // inside the brackets would win and give "Y>". "Boolish" shows that the alias matches a whole
  // name, not a prefix.
  const Case cases[] = {
      {" \tBool\r\n", "Boolean", "Bool", " \tBool\r\n", "Bool\r\n"},
      {"zolv.Bool", "zolv.Boolean", "zolv.Bool", "Bool", "Bool"},
      {"a.b.C<x.Y>", "a.b.C<x.Y>", "a.b.C", "C", "C"},
      {"C", "C", "C", "C", "C"},
      {"", "", "", "", ""},
      {"<T>", "<T>", "", "", ""},
      {" Boolish ", "Boolish", "Boolish", " Boolish ", "Boolish"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(runtimeCanonicalTypeName(c.text), c.canonical) << c.text;
    EXPECT_EQ(baseTypeName(c.text), c.base) << c.text;
    EXPECT_EQ(runtimeSimpleTypeName(c.text), c.simple) << c.text;
    EXPECT_EQ(trimmedSimpleTypeName(c.text), c.trimmedSimple) << c.text;
  }
}

// A comma separates pieces when no angle bracket is open. Empty pieces are not treated alike: "A,
// B<C, D>, " drops the empty one at the end, while ", A" keeps the one in front so that A stays
// the second argument.
TEST(TypeNamesTest, GenericArgumentListsSplitOutsideBrackets) {
  struct Case {
    std::string text;
    std::vector<std::string> pieces;
  };
  const Case cases[] = {
      {"A, B<C, D>, ", {"A", "B<C, D>"}},
      {", A", {"", "A"}},
      {"", {}},
      {" Int ", {"Int"}},
      {"Map<K, V>, List<Tuple<A, B>>", {"Map<K, V>", "List<Tuple<A, B>>"}},
  };
  for (const Case &c : cases) EXPECT_EQ(splitGenericArgumentList(c.text), c.pieces) << c.text;
  EXPECT_EQ(splitElementTypeArguments("A, B<C, D>"), (std::vector<std::string>{"A", "B<C, D>"}));
  EXPECT_EQ(splitElementTypeArguments(", A"), (std::vector<std::string>{"", "A"}));
  EXPECT_TRUE(splitElementTypeArguments("").empty());
  // A function type's parameters and arrow belong to its one argument.
  EXPECT_EQ(splitElementTypeArguments("(Int, Int) -> Int"), (std::vector<std::string>{"(Int, Int) -> Int"}));
  // The commas after A and C lie inside the parentheses, so the one after String is the single
  // split point and two pieces result.
  EXPECT_EQ(splitElementTypeArguments("String, (A, B<C, D>) -> E"),
            (std::vector<std::string>{"String", "(A, B<C, D>) -> E"}));
  EXPECT_EQ(splitElementTypeArguments("Int[], Map<K, V[]>"), (std::vector<std::string>{"Int[]", "Map<K, V[]>"}));
}

// A bare name gains a package when it is built in or registered under exactly one package. A name
// that already has a package, or that cannot be resolved, comes back unchanged apart from
// trimming.
TEST(TypeNamesTest, NormalisationQualifiesBuiltinAndRegisteredNames) {
  const std::string registered = testing::uniqueName("Widget");
  const std::string qualified = "app.ui." + registered;
  // These registrations must precede the table, because its last three rows are resolved through
  // them.
  Reflection_registerType(qualified.c_str(), qualified.c_str(), 0, nullptr);
  // One simple name registered under two packages: its package is ambiguous.
  const std::string twice = testing::uniqueName("Twice");
  Reflection_registerType(("one." + twice).c_str(), nullptr, 0, nullptr);
  Reflection_registerType(("two." + twice).c_str(), nullptr, 0, nullptr);

  struct Case {
    std::string name;
    std::string normalized;
  };
  // In a mangled name the part before "__T_" is looked up and the rest is carried over untouched:
  // "ArrayList__T_zolv_Int[][]" gains a prefix while its suffix and array brackets stay. Bracketed
  // arguments are instead qualified one by one, at every depth shown.
  const Case cases[] = {
      {" Bool\t", "zolv.Boolean"},
      {"Int", "zolv.Int"},
      {"HashMap", "zolv.collections.HashMap"},
      {"my.pkg.Foo", "my.pkg.Foo"},
      {"HashMap<String, List<Int>>", "zolv.collections.HashMap<zolv.String, zolv.collections.List<zolv.Int>>"},
      {"List<Int>[]", "zolv.collections.List<zolv.Int>[]"},
      {"ArrayList__T_zolv_Int[][]", "zolv.collections.ArrayList__T_zolv_Int[][]"},
      {"Unknown__T_Int", "Unknown__T_Int"},
      {"Foo<>", "Foo<>"},
      {registered, qualified},
      {registered + "__T_Int", "app.ui." + registered + "__T_Int"},
      {twice + "__T_Int", twice + "__T_Int"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(normalizeRuntimeTypeName(c.name), c.normalized) << c.name;
    // The cached variant has to agree with the plain one on the same input, so a change to the
    // rules must reach both.
    EXPECT_EQ(normalizeRuntimeTypeNameCached(c.name), c.normalized) << c.name;
  }
  // With no "__T_" in the text this helper returns it as given, leading blanks included; trimming
  // is left to its callers.
  EXPECT_EQ(qualifyMangledGenericName("  plain"), "  plain");
  EXPECT_EQ(packageOfSimpleTypeName("Tuple"), "zolv.collections");
  // Two candidate packages answer like none, with an empty text, which is why the mangled form of
  // this name stays unqualified above.
  EXPECT_EQ(packageOfSimpleTypeName(twice), "");
}

TEST(TypeNamesTest, TypeReferencesParseIntoBaseArgumentsAndDepth) {
  struct Case {
    std::string text;
    std::string base;
    std::vector<std::string> arguments;
    std::int32_t depth;
    bool valid;
  };
  // Trailing "[]" pairs are counted off first, then the brackets are split. "List< Map<K, V> >[]"
  // gives depth 1, base List and the one trimmed argument "Map<K, V>", which is not parsed
  // further. Invalid input can still leave partial results: "List<>" keeps its base and "[]" its
  // depth of 1, so callers must test valid rather than look for an empty base.
  const Case cases[] = {
      {"Point[][]", "Point", {}, 2, true},
      {"List< Map<K, V> >[]", "List", {"Map<K, V>"}, 1, true},
      {"Map< K , V >", "Map", {"K", "V"}, 0, true},
      {"Bool", "Boolean", {}, 0, true},
      {"List<>", "List", {}, 0, false},
      {"List<Int> x", "", {}, 0, false},
      {"A>B<C", "", {}, 0, false},
      {"List<Int", "", {}, 0, false},
      {"  ", "", {}, 0, false},
      {"[]", "", {}, 1, false},
  };
  for (const Case &c : cases) {
    const ParsedTypeReference parsed = parseTypeReference(c.text);
    EXPECT_EQ(parsed.baseName, c.base) << c.text;
    EXPECT_EQ(parsed.arguments, c.arguments) << c.text;
    EXPECT_EQ(parsed.arrayDepth, c.depth) << c.text;
    EXPECT_EQ(parsed.valid, c.valid) << c.text;
  }
}

TEST(TypeNamesTest, GeneratedInstanceNamesParseAsTheirSourceForm) {
  const std::string instance = testing::uniqueName("Box") + "__T_Int";
  Reflection_registerType(instance.c_str(), nullptr, 0, nullptr);
  // The parse below is answered from the last argument, the qualified display text, not from the
  // short "Box<Int>": the expected base carries the app package and the argument is zolv.Int.
  Reflection_registerTypeDisplay(instance.c_str(), "Box<Int>", "app.Box<zolv.Int>");
  const ParsedTypeReference parsed = parseTypeReference(instance);
  EXPECT_EQ(parsed.baseName, "app.Box");
  EXPECT_EQ(parsed.arguments, std::vector<std::string>{"zolv.Int"});

  // Unknown to the registry: the class loader's registry answers.
  RuntimeSeams &seams = runtimeSeams();
  const RuntimeSeams saved = seams;
  // Answering false for other names matters: it is how "Other__T_A" falls through and comes back
  // as written.
  seams.genericInstanceBaseName = [](const std::string &name, std::string &base) {
    if (name != "Pair__T_A_B") return false;
    base = "lib.Pair";
    return true;
  };
  seams.genericInstanceArguments = [](const std::string &name, std::vector<std::string> &arguments) {
    if (name != "Pair__T_A_B") return false;
    arguments = {"A", "B"};
    return true;
  };
  EXPECT_EQ(sourceLevelTypeName("Pair__T_A_B"), "lib.Pair<A, B>");
  EXPECT_EQ(sourceLevelTypeName("Other__T_A"), "Other__T_A");
  seams = saved;
}

TEST(TypeNamesTest, CollectionPredicates) {
  struct Case {
    std::string name;
    std::string simple;  // restricted to the collection package
    // The rows below fill these flags by position, so a column added or moved here has to be added
    // or moved in every row.
    bool array, mutableList, list, linked, syncList, map, hashMap, syncMap, set, hashSet, tuple;
    std::uint8_t syncKind;
  };
  // Package decides before the simple name does: HashMap counts bare or directly in
  // zolv.collections, but not in app.models or in a subpackage. Generator is classed as a mutable
  // list, ImmutableList as a list that is not mutable. In the last column 0 stands for a type that
  // is not synchronised, and 2 to 6 tell the synchronised classes apart.
  const Case cases[] = {
      {"Int[]", "Int[]", true, false, false, false, false, false, false, false, false, false, false, 0},
      {"zolv.String[]", "", true, false, false, false, false, false, false, false, false, false, false, 0},
      {"Array<Int>", "Array", true, false, false, false, false, false, false, false, false, false, false, 0},
      {"zolv.collections.ArraySync", "ArraySync", true, false, false, false, false, false, false, false, false, false, false, 3},
      {"my.Array", "", false, false, false, false, false, false, false, false, false, false, false, 0},
      {"zolv.collections.LinkedListSync__T_Int", "LinkedListSync", false, true, true, true, true, false, false, false, false, false, false, 2},
      {"ImmutableList", "ImmutableList", false, false, true, false, false, false, false, false, false, false, false, 0},
      {"Generator", "Generator", false, true, true, false, false, false, false, false, false, false, false, 0},
      {"zolv.collections.HashMap<String, Int>", "HashMap", false, false, false, false, false, true, true, false, false, false, false, 0},
      {"SortedMapSync", "SortedMapSync", false, false, false, false, false, true, false, true, false, false, false, 4},
      {"HashMapSync", "HashMapSync", false, false, false, false, false, true, true, true, false, false, false, 5},
      {"Set", "Set", false, false, false, false, false, false, false, false, true, false, false, 0},
      {"HashSetSync", "HashSetSync", false, false, false, false, false, false, false, false, true, true, false, 6},
      {"Tuple<A, B>", "Tuple", false, false, false, false, false, false, false, false, false, false, true, 0},
      {"app.models.HashMap", "", false, false, false, false, false, false, false, false, false, false, false, 0},
      {"zolv.collections.sub.HashMap", "", false, false, false, false, false, false, false, false, false, false, false, 0},
      {"", "", false, false, false, false, false, false, false, false, false, false, false, 0},
      {"<Int>", "", false, false, false, false, false, false, false, false, false, false, false, 0},
  };
  for (const Case &c : cases) {
    // The true argument restricts the answer to the collection package and yields an empty text
    // elsewhere.
    EXPECT_EQ(genericSimpleTypeName(c.name, true), c.simple) << c.name;
    EXPECT_EQ(isArrayType(c.name), c.array) << c.name;
    EXPECT_EQ(isMutableListType(c.name), c.mutableList) << c.name;
    EXPECT_EQ(isListType(c.name), c.list) << c.name;
    EXPECT_EQ(isLinkedListType(c.name), c.linked) << c.name;
    EXPECT_EQ(isSyncListType(c.name), c.syncList) << c.name;
    EXPECT_EQ(isMapType(c.name), c.map) << c.name;
    EXPECT_EQ(isHashMapType(c.name), c.hashMap) << c.name;
    EXPECT_EQ(isSyncMapType(c.name), c.syncMap) << c.name;
    EXPECT_EQ(isSetType(c.name), c.set) << c.name;
    EXPECT_EQ(isHashSetType(c.name), c.hashSet) << c.name;
    EXPECT_EQ(isTupleType(c.name), c.tuple) << c.name;
    EXPECT_EQ(syncCollectionKind(c.name), c.syncKind) << c.name;
  }
  EXPECT_EQ(genericSimpleTypeNameString("a.b.C<x.y>"), "C");
  // This variant has no package restriction, so it cannot be used to decide whether a type is a
  // runtime collection.
  EXPECT_EQ(genericSimpleTypeNameString("app.models.HashMap"), "HashMap");
  for (const char *name : {"Int", "UInt", "Long", "ULong", "Short", "UShort", "Byte", "SByte"})
    EXPECT_TRUE(isIntegerType(name)) << name;
  // The test compares exact text, so a qualified "zolv.Int" is refused, and Char and CodeUnit do
  // not count as integers although they share storage kinds with UInt and UShort.
  for (const char *name : {"zolv.Int", "Int<>", "Char", "CodeUnit", "Float", "Double"})
    EXPECT_FALSE(isIntegerType(name)) << name;
}

TEST(TypeNamesTest, ElementTypesAndKindCodes) {
  // The first type argument is reduced to its simple name, so a map answers with its key type.
  // Without arguments, or with empty brackets, the fallback is Object.
  EXPECT_EQ(elementTypeNameOf("zolv.collections.ArrayList<zolv.Int>"), "Int");
  EXPECT_EQ(elementTypeNameOf("HashMap<zolv.String, List<Int>>"), "String");
  EXPECT_EQ(elementTypeNameOf("ArrayList"), "Object");
  EXPECT_EQ(elementTypeNameOf("List<>"), "Object");

  struct Case {
    const char *name;
    std::uint8_t scalarKind;
    std::uint64_t scalarBytes;
    std::uint8_t elementKind;
    std::uint64_t elementBytes;
  };
  // The two numberings are offset by one: from SByte to Boolean the element kind is the scalar
  // kind minus 1, as with Int, 5 and 4. They must not be mixed, since 0 means "no scalar" in the
  // first and SByte in the second. String breaks the pattern, with scalar kind 0 but element kind
  // 11.
  const Case cases[] = {
      {"SByte", 1, 1, 0, 1},    {"Byte", 2, 1, 1, 1},     {"Short", 3, 2, 2, 2},   {"UShort", 4, 2, 3, 2},
      {"CodeUnit", 4, 2, 3, 2}, {"Int", 5, 4, 4, 4},      {"UInt", 6, 4, 5, 4},    {"Char", 6, 4, 5, 4},
      {"Long", 7, 8, 6, 8},     {"ULong", 8, 8, 7, 8},    {"Float", 9, 4, 8, 4},   {"Double", 10, 8, 9, 8},
      {"Boolean", 11, 1, 10, 1}, {"String", 0, 1, 11, 8},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(scalarKindOfTypeName(c.name), c.scalarKind) << c.name;
    EXPECT_EQ(scalarKindByteSize(c.scalarKind), c.scalarBytes) << c.name;
    EXPECT_EQ(elementKindOfTypeName(c.name), c.elementKind) << c.name;
    EXPECT_EQ(elementKindByteSize(c.elementKind), c.elementBytes) << c.name;
  }
  // The list numbering compares the exact text; the array numbering the simple name.
  EXPECT_EQ(scalarKindOfTypeName("zolv.Int"), 0);
  EXPECT_EQ(elementKindOfTypeName("zolv.Int"), 4);
  // The argument is an element kind, where 8 and 9 are Float and Double; as a scalar kind, 8 would
  // be ULong.
  EXPECT_TRUE(isFloatingElementKind(8));
  EXPECT_TRUE(isFloatingElementKind(9));
  EXPECT_FALSE(isFloatingElementKind(10));
}

// Maps a null field to a visible marker, because building a std::string from a null pointer is
// undefined. It also keeps a missing text distinct from an empty one, which the super name checks
// below rely on.
std::string fieldText(void *object, const char *name) {
  const char *text = static_cast<const char *>(Zolv_getField_ptr(object, name));
  return text == nullptr ? "<null>" : text;
}

TEST(TypeNamesTest, TypeObjectsCarryTheTwoDisplayNames) {
  const std::string point = testing::uniqueName("Point");
  const std::string registered = "geo." + point;
  Reflection_registerType(registered.c_str(), registered.c_str(), 0x21, "geo.Shape");

  struct Case {
    std::string name;
    std::string shortName;
    std::string fullName;
    std::int64_t flags;
    std::string superName;
  };
  // Display reverses the canonical alias: Boolean is shown as Bool, also inside type arguments.
  // The bare "Point" row expects no package, so it depends on that exact name not being
  // registered; the registered type uses a generated name instead. That last row is the one whose
  // flags and super name come from a registration.
  const Case cases[] = {
      {"Bool", "Bool", "zolv.Bool", 0, ""},
      {"Boolean", "Bool", "zolv.Bool", 0, ""},
      {"  Boolean  ", "Bool", "zolv.Bool", 0, ""},
      {"zolv.Bool", "Bool", "zolv.Bool", 0, ""},
      {"Int", "Int", "zolv.Int", 0, ""},
      {"HashMap<String, List<Int>>", "HashMap<String, List<Int>>",
       "zolv.collections.HashMap<zolv.String, zolv.collections.List<zolv.Int>>", 0, ""},
      {"zolv.collections.ArrayList<zolv.Bool>", "ArrayList<Bool>", "zolv.collections.ArrayList<zolv.Bool>", 0, ""},
      {"app.model.Point", "Point", "app.model.Point", 0, ""},
      {"Point", "Point", "Point", 0, ""},
      {"   ", "", "", 0, ""},
      {registered, point, registered, 0x21, "geo.Shape"},
  };
  for (const Case &c : cases) {
    void *type = Zolv_typeByName(c.name.c_str());
    // ASSERT stops the test here, since the field reads below need a real object.
    ASSERT_NE(type, nullptr) << c.name;
    EXPECT_EQ(fieldText(type, "_name"), c.shortName) << c.name;
    EXPECT_EQ(fieldText(type, "_fullName"), c.fullName) << c.name;
    EXPECT_EQ(Zolv_getField_i64(type, "_flags"), c.flags) << c.name;
    EXPECT_EQ(fieldText(type, "_superName"), c.superName) << c.name;
  }
  // A null name yields null quietly; the next check makes sure that neither this call nor the
  // lookups before it left an error pending.
  EXPECT_EQ(Zolv_typeByName(nullptr), nullptr);
  EXPECT_EQ(Zolv_hasPendingError(), 0);
}

} // namespace
} // namespace zolv::runtime
