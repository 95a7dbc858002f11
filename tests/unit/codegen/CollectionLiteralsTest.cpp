// Collection literal and primitive-list helpers: the IR travel type of an
// element, the access path a comprehension source takes by its static type,
// the storage of primitive list elements, type-argument reading and the
// sort native of a list type. Expected values are typed from the tables of
// the lowering's description.
#include "compiler/codegen/calls/CollectionLiterals.h"
#include "compiler/codegen/declarations/PrimitiveListBuffers.h"
#include "compiler/codegen/expressions/PrimitiveLists.h"

#include <gtest/gtest.h>

#include <string>

namespace zolv::compiler {
namespace {

// A package prefix and type arguments are cut before the lookup, so "zolv.Float" maps as "Float"
// does. The match is case-sensitive: "int" is taken for an object type and gives i8*, as empty
// text does. Integer types travel widened to i64 here, even Byte, whose list storage in
// ElementStorageTable is i8.
TEST(CollectionLiterals, PrimitiveStorageIRTypeCutsArgumentsAndPackage) {
  struct Case {
    const char *type;
    const char *expected;
  };
  const Case cases[] = {
      {"Double", "double"},   {"Float", "double"},        {"zolv.Float", "double"}, {"Boolean", "i1"},
      {"Char", "i64"},        {"CodeUnit", "i64"},        {"Int", "i64"},           {"zolv.Int", "i64"},
      {"UInt", "i64"},        {"Long", "i64"},            {"ULong", "i64"},         {"Short", "i64"},
      {"UShort", "i64"},      {"Byte", "i64"},            {"SByte", "i64"},         {"String", "i8*"},
      {"int", "i8*"},         {"zolv.collections.ArrayList<Int>", "i8*"},           {"", "i8*"},
  };
  for (const Case &c : cases) EXPECT_EQ(primitiveStorageIRType(c.type), c.expected) << c.type;
}

// With null for both further arguments, the type text alone decides. "Object" and empty text say
// nothing about the collection and fall back to the ArrayList path, while "Exception" and "Int"
// name types that are no collections and give None. LinkedList shares the ArrayList path too.
TEST(CollectionLiterals, AccessPathFollowsTheStaticType) {
  struct Case {
    const char *type;
    CollectionAccessPath expected;
  };
  const Case cases[] = {
      {"zolv.collections.ArrayList<Int>", CollectionAccessPath::ArrayList},
      {"zolv.collections.LinkedList<String>", CollectionAccessPath::ArrayList},
      {"zolv.collections.ArrayListSync<Int>", CollectionAccessPath::ArrayList},
      {"zolv.collections.ImmutableList<Int>", CollectionAccessPath::ImmutableList},
      {"zolv.collections.HashSet<Int>", CollectionAccessPath::Set},
      {"zolv.collections.HashSetSync<Int>", CollectionAccessPath::Set},
      {"zolv.collections.Array<Int>", CollectionAccessPath::Array},
      {"zolv.collections.ArraySync<Int>", CollectionAccessPath::Array},
      {"zolv.collections.Tuple", CollectionAccessPath::Tuple},
      {"String", CollectionAccessPath::String},
      {"zolv.String", CollectionAccessPath::String},
      {"zolv.collections.HashMap<Int, String>", CollectionAccessPath::Map},
      {"zolv.collections.SortedMap<Int, String>", CollectionAccessPath::Map},
      {"Object", CollectionAccessPath::ArrayList},
      {"", CollectionAccessPath::ArrayList},
      {"Exception", CollectionAccessPath::None},
      {"Int", CollectionAccessPath::None},
  };
  for (const Case &c : cases) {
    // The casts make a mismatch print as two plain numbers.
    EXPECT_EQ(static_cast<int>(collectionAccessPathOf(c.type, nullptr, nullptr)), static_cast<int>(c.expected))
        << c.type;
  }
}

// This lookup takes simple names only. "zolv.Int" is unknown here although primitiveStorageIRType
// accepts it, so a caller has to cut the package first. Char is stored as an unsigned i32 but
// CodeUnit as an unsigned i16.
TEST(PrimitiveListBuffers, ElementStorageTable) {
  struct Case {
    const char *type;
    bool known;
    const char *irType;
    bool isUnsigned, isFloating, isBoolean;
  };
  const Case cases[] = {
      {"Boolean", true, "i8", false, false, true},   {"Byte", true, "i8", true, false, false},
      {"SByte", true, "i8", false, false, false},    {"Short", true, "i16", false, false, false},
      {"UShort", true, "i16", true, false, false},   {"CodeUnit", true, "i16", true, false, false},
      {"Char", true, "i32", true, false, false},     {"Int", true, "i32", false, false, false},
      {"UInt", true, "i32", true, false, false},     {"Long", true, "i64", false, false, false},
      {"ULong", true, "i64", true, false, false},    {"Float", true, "float", false, true, false},
      {"Double", true, "double", false, true, false}, {"String", false, "", false, false, false},
      {"zolv.Int", false, "", false, false, false},
  };
  for (const Case &c : cases) {
    std::string irType;
    // The flags start as true so that a lookup which leaves one untouched fails in the rows that
    // expect false. The String row shows that an unknown type clears all three.
    bool isUnsigned = true, isFloating = true, isBoolean = true;
    EXPECT_EQ(primitiveListElementStorage(c.type, irType, isUnsigned, isFloating, isBoolean), c.known) << c.type;
    // The IR type is compared for known types alone; what the string holds after a refusal is left
    // open.
    if (c.known) EXPECT_EQ(irType, c.irType) << c.type;
    EXPECT_EQ(isUnsigned, c.isUnsigned) << c.type;
    EXPECT_EQ(isFloating, c.isFloating) << c.type;
    EXPECT_EQ(isBoolean, c.isBoolean) << c.type;
  }
}

// The argument is read from source text and from mangled names alike. "Map<String, List<Int>>"
// stops at the first comma and gives "String"; "ArrayList__T_UInt_x" gives the text between "__T_"
// and the next underscore, "UInt". LinkedList is outside this family even though its access path
// is ArrayList, so the two classifications can't stand in for each other.
TEST(PrimitiveListBuffers, FirstTypeArgumentAndListFamily) {
  struct Case {
    const char *type;
    const char *firstArgument;
    bool arrayListFamily;
  };
  const Case cases[] = {
      {"zolv.math.NDArray<zolv.Double>", "Double", false},
      {"Map<String, List<Int>>", "String", false},
      {"zolv.collections.ArrayList<Int>", "Int", true},
      {"ArrayListSync<Long>", "Long", true},
      {"List<Boolean>", "Boolean", true},
      {"LinkedList<Int>", "Int", false},
      {"ArrayList__T_Int", "Int", true},
      {"ArrayList__T_Int__2859a5879efe4f20", "Int", true},
      {"ArrayList__T_UInt_x", "UInt", true},
      {"NDArray", "", false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(firstTypeArgumentSimpleNameFromText(c.type), c.firstArgument) << c.type;
    EXPECT_EQ(isArrayListFamilyTypeName(c.type), c.arrayListFamily) << c.type;
  }
}

// Elements that travel as i64 or i1 share the integer routine, and Float shares the Double one. A
// list type without arguments also gets the integer routine, whereas String elements need the
// general sort.
TEST(PrimitiveLists, SortRoutineByElementType) {
  struct Case {
    const char *type;
    const char *routine;
  };
  const Case cases[] = {
      {"zolv.collections.ArrayList<Int>", "zolv_collections_ArrayList_sortI64Fast"},
      {"ArrayList<Char>", "zolv_collections_ArrayList_sortI64Fast"},
      {"ArrayList<Boolean>", "zolv_collections_ArrayList_sortI64Fast"},
      {"ArrayList", "zolv_collections_ArrayList_sortI64Fast"},
      {"ArrayList<Double>", "zolv_collections_ArrayList_sortF64Fast"},
      {"ArrayList<Float>", "zolv_collections_ArrayList_sortF64Fast"},
      {"ArrayList<String>", "zolv_collections_ArrayList_sort"},
  };
  for (const Case &c : cases) EXPECT_EQ(sortRoutineFor(c.type), c.routine) << c.type;
}

}  // namespace
}  // namespace zolv::compiler
