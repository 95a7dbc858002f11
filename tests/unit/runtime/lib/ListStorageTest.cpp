// Element kinds, element order and the list storage operations, without the
// compiler: acceptance and coercion tables, packed and object forms, sums,
// slice indices and orders checked against python3.
#include <algorithm>
#include <cmath>
#include <limits>

#include "CollectionsTestSupport.h"
#include "runtime/lib/collections/ElementKinds.h"
#include "runtime/lib/collections/ElementOrder.h"
#include "runtime/lib/collections/ListConstruction.h"
#include "runtime/lib/collections/ListStorageOperations.h"
#include "runtime/lib/collections/SortAlgorithms.h"
#include "runtime/core/objects/MapKeyValue.h"
#include "runtime/lib/math/RandomSource.h"

namespace zolv::runtime {
namespace {

using testing::boxedAs;
using testing::boxedBool;
using testing::boxedDouble;
using testing::boxedFloat;
using testing::boxedInt;
using testing::listText;
using testing::takeError;
using testing::text;

// Each test starts with the last-error state cleared and must end with no error pending. A test
// that provokes a refusal has to read it with takeError, which also consumes it; an error left
// behind fails TearDown even when the test's own checks passed. Lists are built through the
// runtime entry points or by setting a packed kind by hand on their ListStorage, then judged by
// their form (kindOf), their text (listText) and the pending error.
class ListStorageTest : public ::testing::Test {
protected:
  void SetUp() override { Zolv_clearLastErrorState(); }
  void TearDown() override { EXPECT_EQ(takeError(), ""); }
};

// The element check of a typed list: which values it takes, how they are
// stored, and the TypeError text of a refusal.
TEST_F(ListStorageTest, TypedListsAcceptAndConvertByTheirDeclaredType) {
  struct Case {
    const char *name;
    const char *listClass;
    void *value;
    const char *error;  // "" when accepted
    const char *text;   // the list's text after the add
    // 0 means object form and any other number is a packed kind. Rows with an error expect 0
    // because the list was still empty and nothing had fixed a packed kind; accepted String and
    // Object elements also stay at 0.
    std::uint8_t kind;
  };
  // Acceptance of a Long depends on its value: 5 fits Int, while 3000000000 is above 2147483647
  // and is refused. ULong payloads travel as signed 64-bit integers, so -1 here is 2^64-1. Read as
  // a signed -1 it would wrongly fit Int and Long, and the Double list would show -1.0 where
  // 1.84467e+19 is expected.
  const Case cases[] = {
      {"Long 5 into Int", "ArrayList<Int>", boxedAs("Long", 5), "", "[5]", 5},
      {"Long 3000000000 into Int", "ArrayList<Int>", boxedAs("Long", 3000000000LL),
       "TypeError: ArrayList<Int> cannot accept Long", "[]", 0},
      {"Byte -1", "ArrayList<Byte>", boxedInt(-1), "TypeError: ArrayList<Byte> cannot accept Int", "[]", 0},
      {"Byte 256", "ArrayList<Byte>", boxedInt(256), "TypeError: ArrayList<Byte> cannot accept Int", "[]", 0},
      {"Byte 0", "ArrayList<Byte>", boxedInt(0), "", "[0]", 2},
      {"Byte 255", "ArrayList<Byte>", boxedInt(255), "", "[255]", 2},
      // A ULong payload with the top bit set is a value of 2^63 or more: a
      // ULong list keeps it, a signed list refuses it, a Double list converts it.
      {"ULong top bit", "ArrayList<ULong>", boxedAs("ULong", std::numeric_limits<std::int64_t>::min()), "",
       "[9223372036854775808]", 8},
      {"ULong top bit into Long", "ArrayList<Long>", boxedAs("ULong", -1),
       "TypeError: ArrayList<Long> cannot accept ULong", "[]", 0},
      {"ULong top bit into Int", "ArrayList<Int>", boxedAs("ULong", -1), "TypeError: ArrayList<Int> cannot accept ULong",
       "[]", 0},
      {"ULong top bit into Double", "ArrayList<Double>", boxedAs("ULong", -1), "", "[1.84467e+19]", 10},
      {"ULong 2^63-1", "ArrayList<ULong>", boxedAs("ULong", std::numeric_limits<std::int64_t>::max()), "",
       "[9223372036854775807]", 8},
      {"Int 3 into Double", "ArrayList<Double>", boxedInt(3), "", "[3.0]", 10},
      {"Boolean into Double", "ArrayList<Double>", boxedBool(true), "", "[1.0]", 10},
      {"Double 1.0 into Int", "ArrayList<Int>", boxedDouble(1.0), "TypeError: ArrayList<Int> cannot accept Double",
       "[]", 0},
      {"Boolean into Int", "ArrayList<Int>", boxedBool(true), "TypeError: ArrayList<Int> cannot accept Boolean", "[]",
       0},
      {"null into Int", "ArrayList<Int>", nullptr, "TypeError: ArrayList<Int> cannot accept null", "[]", 0},
      {"Int into Char", "ArrayList<Char>", boxedInt(65), "TypeError: ArrayList<Char> cannot accept Int", "[]", 0},
      {"String into String", "ArrayList<String>", text("k1"), "", "[\"k1\"]", 0},
      {"Int into String", "ArrayList<String>", boxedInt(70000), "TypeError: ArrayList<String> cannot accept Int", "[]",
       0},
      {"String into Int", "ArrayList<Int>", text("k1"), "TypeError: ArrayList<Int> cannot accept String", "[]", 0},
      {"null into String", "ArrayList<String>", nullptr, "", "[null]", 0},
      {"null into Object", "ArrayList", nullptr, "", "[null]", 0},
      {"Int into Object", "ArrayList", boxedInt(7), "", "[7]", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh list per row makes the kind the result of exactly one add; a reused list would
    // already carry the form left by the previous row.
    void *list = Zolv_allocObject(c.listClass);
    zolv_collections_ArrayList_add(list, c.value);
    // Taking the error here also clears it, so a refusal in one row cannot show up in the next
    // row, which may expect "".
    EXPECT_EQ(takeError(), c.error);
    EXPECT_EQ(listText(list), c.text);
    EXPECT_EQ(testing::kindOf(list), c.kind);
  }
}

// Lists of several classes made in turn: each storage takes its own class's
// element type and flags, never those of the list made just before.
TEST_F(ListStorageTest, EachListStorageFollowsItsOwnClassName) {
  struct Case {
    const char *listClass;
    const char *elementType;
    bool linked;
    bool synchronised;
  };
  // The order of the rows matters. The same class comes twice in a row, then others follow, then
  // ArrayList<String> returns, so element type and flags are checked on a repeat, on a change and
  // on a return to an earlier class.
  const Case cases[] = {
      {"ArrayList<String>", "String", false, false},   {"ArrayList<String>", "String", false, false},
      {"LinkedList<Int>", "Int", true, false},         {"ArrayListSync<Double>", "Double", false, true},
      {"ArrayList<String>", "String", false, false},   {"LinkedListSync<String>", "String", true, true},
      {"ArrayList<Int>", "Int", false, false},         {"ArrayList<Int>", "Int", false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.listClass);
    ListStorage *storage = listStorageOf(Zolv_allocObject(c.listClass));
    // Fatal on purpose: the lines below dereference storage.
    ASSERT_NE(storage, nullptr);
    EXPECT_EQ(internedNameText(storage->elementTypeName), c.elementType);
    // The flags are stored as integers, so both are reduced to a truth value before they are
    // compared with the row's bool.
    EXPECT_EQ(storage->linked != 0, c.linked);
    EXPECT_EQ(storage->synchronised != 0, c.synchronised);
    // A mutex exists exactly when the class is one of the Sync variants; an unsynchronised list
    // carries a null pointer.
    EXPECT_EQ(storage->mutex != nullptr, c.synchronised);
  }
}

// Packed and object forms through sequences of operations: the form, the
// kind and the contents after each sequence.
TEST_F(ListStorageTest, ListsMoveBetweenPackedAndObjectFormOneWay) {
  struct Case {
    const char *name;
    // The captureless lambdas of the table convert to this plain function pointer. Since they
    // return a value, the checks inside them have to be EXPECT forms: the fatal ASSERT forms
    // return without a value and compile only in void functions.
    void *(*build)();
    std::uint8_t kind;
    const char *text;
  };
  // A literal packs when its elements share one packable type: three Ints give kind 5. An Int
  // beside a Long is already a mix and stays in object form, although both print as plain
  // integers, so the text alone would not reveal the form. An empty literal has no element to take
  // a kind from and reports 0.
  const Case cases[] = {
      {"literal of three Ints", [] { return testing::literalOf({boxedInt(1), boxedInt(2), boxedInt(3)}); }, 5,
       "[1, 2, 3]"},
      {"literal of Int and Long", [] { return testing::literalOf({boxedInt(1), boxedAs("Long", 2)}); }, 0, "[1, 2]"},
      {"literal of Int and a string", [] { return testing::literalOf({boxedInt(1), text("a")}); }, 0, "[1, \"a\"]"},
      {"empty literal", [] { return testing::literalOf({}); }, 0, "[]"},
      {"addInt packs an Object list, a String boxes it",
       [] {
         // The untyped list takes kind 5 from the first addInt. A String has no place in an Int
         // buffer, so the add turns the two stored integers into objects first and the list ends
         // at kind 0 with its order kept.
         void *list = Zolv_allocObject("ArrayList");
         zolv_collections_ArrayList_addInt(list, 1);
         zolv_collections_ArrayList_addInt(list, 2);
         zolv_collections_ArrayList_add(list, text("x"));
         return list;
       },
       0, "[1, 2, \"x\"]"},
      {"addInt alone stays packed",
       [] {
         void *list = Zolv_allocObject("ArrayList");
         // 4294967297 is 2^32 + 1, so the low 32 bits that an Int element keeps are 1.
         zolv_collections_ArrayList_addInt(list, 4294967297LL);
         return list;
       },
       5, "[1]"},
      {"intLiteral keeps the low 32 bits", [] { return zolv_collections_ArrayList_intLiteral(2, 4294967297LL, -1LL); },
       5, "[1, -1]"},
      {"count of 1.5 in an Int list boxes it",
       [] {
         void *list = zolv_collections_ArrayList_intLiteral(2, 1LL, 2LL);
         // A query can change the form: count finds no match for the Double, yet leaves the list
         // at kind 0. The contents stay the same, so a caller holding on to the packed buffer
         // across this call would be the one to notice.
         EXPECT_EQ(zolv_collections_ArrayList_count(list, boxedDouble(1.5)), 0);
         return list;
       },
       0, "[1, 2]"},
      {"indexOf of 1.5 keeps it packed",
       [] {
         void *list = zolv_collections_ArrayList_intLiteral(2, 1LL, 2LL);
         // Unlike count, indexOf answers without leaving the packed form. A match needs the
         // element's own type here: Long 2 is not found in [1, 2], while Int 2 is found at index
         // 1.
         EXPECT_EQ(zolv_collections_ArrayList_indexOf(list, boxedDouble(1.5), 0), -1);
         EXPECT_EQ(zolv_collections_ArrayList_indexOf(list, boxedAs("Long", 2), 0), -1);
         EXPECT_EQ(zolv_collections_ArrayList_indexOf(list, boxedInt(2), 0), 1);
         return list;
       },
       5, "[1, 2]"},
      {"clear forgets the packed kind",
       [] {
         void *list = zolv_collections_ArrayList_intLiteral(2, 1LL, 2LL);
         // clear resets the kind but not the declared type. The list made by intLiteral is still
         // an ArrayList<Int>, so it refuses the String by that name, then accepts Long 7, which
         // fits, and packs again as kind 5.
         zolv_collections_ArrayList_clear(list);
         EXPECT_EQ(testing::kindOf(list), 0);
         zolv_collections_ArrayList_add(list, text("s"));
         // The error has to be consumed inside the lambda; otherwise it would still be pending at
         // TearDown.
         EXPECT_EQ(takeError(), "TypeError: ArrayList<Int> cannot accept String");
         zolv_collections_ArrayList_add(list, boxedAs("Long", 7));
         return list;
       },
       5, "[7]"},
      {"addAll of an Int array into an Int list stays packed",
       [] {
         void *array = testing::arrayOf("Array<Int>", 2);
         // Index 0 is never written and keeps the array's initial 0, which gives the leading 0 of
         // [0, 9].
         zolv_collections_Array_setInt(array, 1, 9);
         void *list = Zolv_allocObject("ArrayList<Int>");
         zolv_collections_ArrayList_addAll(list, array);
         return list;
       },
       5, "[0, 9]"},
      {"addAll of a string into a packed Object list boxes first",
       [] {
         void *list = Zolv_allocObject("ArrayList");
         // This packs the untyped list as Int, so the addAll below meets a packed target whose
         // source holds a String. The 3 has to become an object before the text can join it.
         zolv_collections_ArrayList_addInt(list, 3);
         zolv_collections_ArrayList_addAll(list, testing::literalOf({text("t")}));
         return list;
       },
       0, "[3, \"t\"]"},
      {"reserve on an empty Int list packs it",
       [] {
         void *list = Zolv_allocObject("ArrayList<Int>");
         // The kind comes from the declared element type, since there is no element to take it
         // from. This is how an empty list can report kind 5.
         zolv_collections_ArrayList_reserve(list, 100);
         EXPECT_GE(listStorageOf(list)->buffers.scalars.capacity, 100u);
         return list;
       },
       5, "[]"},
      {"a LinkedList never packs", [] { return testing::listOf("LinkedList<Int>", {boxedInt(1), boxedInt(2)}); }, 0,
       "l:[1, 2]"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // build runs under the trace, so a failed expectation inside a lambda is also reported with
    // the row's name.
    void *list = c.build();
    EXPECT_EQ(testing::kindOf(list), c.kind);
    EXPECT_EQ(listText(list), c.text);
  }
}

// The CodeUnit and Char checks of packed writes: the refused value leaves
// the list as it was.
TEST_F(ListStorageTest, PackedCharacterListsRefuseOutOfRangeValues) {
  void *chars = testing::listOf("ArrayList<Char>", {boxedAs("Char", 65)});
  ListStorage &storage = *listStorageOf(chars);
  // 0xD800 is the first surrogate, a value inside 0..0x10FFFF that is still refused. The value is
  // passed twice, as an integer and as a double, and the kind of the list decides which of the two
  // is stored.
  EXPECT_FALSE(appendScalar(storage, 0xD800, 0xD800));
  EXPECT_EQ(takeError(), "ValueException: Char value must be a Unicode scalar (0..0x10FFFF, excluding surrogates)");
  EXPECT_EQ(storage.size(), 1u);
  void *units = testing::listOf("ArrayList<CodeUnit>", {boxedAs("CodeUnit", 65)});
  // 0x10000 is one above the largest CodeUnit. The refusal must come before the store: cut to 16
  // bits the value would become 0 and overwrite the 65 read back below.
  EXPECT_FALSE(setScalarAt(*listStorageOf(units), 0, 0x10000, 0x10000));
  EXPECT_EQ(takeError(), "TypeError: CodeUnit code unit out of range (0..0xFFFF)");
  EXPECT_EQ(scalarElementAsLong(*listStorageOf(units), 0), 65);
  // assignIntegers checks every value first.
  const std::int64_t values[] = {66, 0xD800};
  // 66 is acceptable and 0xD800 is not. Storing values while checking them would leave 66 at index
  // 0; reading 65 afterwards shows that the failed call wrote nothing. Kind 6 is also used for
  // UInt in this file, so the number alone does not tell the two types apart.
  EXPECT_FALSE(assignIntegers(storage, 6, "Char", values, 2));
  EXPECT_EQ(takeError(), "ValueException: Char value must be a Unicode scalar (0..0x10FFFF, excluding surrogates)");
  EXPECT_EQ(scalarElementAsLong(storage, 0), 65);
}

// Element reads of packed buffers by kind, truncations included.
TEST_F(ListStorageTest, PackedElementReadsAndWrites) {
  // integer feeds the integer and Boolean kinds, number the Float and Double kinds; the field a
  // kind does not use is 0 in its row. asLong is the value expected back through the 64-bit read.
  struct Case {
    std::uint8_t kind;
    const char *name;
    std::int64_t integer;
    double number;
    std::int64_t asLong;
  };
  // Integers are cut to the width and then read with the kind's sign: 300 - 256 = 44 as a Byte,
  // 200 - 256 = -56 as an SByte. Floating values truncate toward zero, so 2.9 gives 2 and -2.9
  // gives -2. NaN and 1e19, which is beyond 2^63, have no 64-bit integer value and give the
  // smallest one.
  const Case cases[] = {
      {6, "UInt", 4294967295LL, 0, 4294967295LL},
      {5, "Int", -1, 0, -1},
      {9, "Float", 0, 2.9, 2},
      {10, "Double", 0, -2.9, -2},
      {10, "Double", 0, std::nan(""), std::numeric_limits<std::int64_t>::min()},
      {10, "Double", 0, 1e19, std::numeric_limits<std::int64_t>::min()},
      {11, "Boolean", 1, 0, 1},
      {2, "Byte", 300, 0, 44},
      {1, "SByte", 200, 0, -56},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    void *list = Zolv_allocObject("ArrayList");
    ListStorage &storage = *listStorageOf(list);
    // The kind must be set before the append, because it fixes the element width and which of the
    // two value arguments is used.
    setScalarKind(storage, c.kind, c.name);
    ASSERT_TRUE(appendScalar(storage, c.integer, c.number));
    EXPECT_EQ(scalarElementAsLong(storage, 0), c.asLong);
  }
  // fillScalars writes the value at the width: 300 as a Byte is 44.
  void *bytes = Zolv_allocObject("ArrayList");
  setScalarKind(*listStorageOf(bytes), 2, "Byte");
  fillScalars(*listStorageOf(bytes), 3, 300);
  EXPECT_EQ(listText(bytes), "[44, 44, 44]");
  void *flags = Zolv_allocObject("ArrayList");
  setScalarKind(*listStorageOf(flags), 11, "Boolean");
  // A Boolean element filled with 2 must read as true, the same as one filled with 1.
  fillScalars(*listStorageOf(flags), 3, 2);
  EXPECT_EQ(listText(flags), "[true, true, true]");
  // toObjectForm boxes with the primitive name, once.
  void *byteList = Zolv_allocObject("ArrayList");
  setScalarKind(*listStorageOf(byteList), 2, "Byte");
  appendScalar(*listStorageOf(byteList), 1, 1);
  appendScalar(*listStorageOf(byteList), 255, 255);
  toObjectForm(*listStorageOf(byteList));
  // The second call finds the list already in object form and must leave it alone. Treating the
  // stored pointers as Byte scalars again would destroy the elements.
  toObjectForm(*listStorageOf(byteList));
  EXPECT_EQ(testing::kindOf(byteList), 0);
  // The boxed element keeps the name Byte given to setScalarKind, so a value that was packed as a
  // Byte does not come back as an Int.
  EXPECT_EQ(objectSimpleTypeName(zolv_collections_ArrayList_operator_index(byteList, 1)), "Byte");
  EXPECT_EQ(listText(byteList), "[1, 255]");
  // insert at the count appends, past it does nothing; remove at the count does nothing.
  void *ints = zolv_collections_ArrayList_intLiteral(2, 1LL, 2LL);
  // With two elements, index 2 equals the count and appends 3. The count is then 3, so the insert
  // at 4 lies past the end and the removal at 3 names no element; both leave [1, 2, 3].
  insertScalarAt(*listStorageOf(ints), 2, 3, 3);
  insertScalarAt(*listStorageOf(ints), 4, 9, 9);
  removeScalarAt(*listStorageOf(ints), 3);
  EXPECT_EQ(listText(ints), "[1, 2, 3]");
}

// Covers both sum families on packed lists of several kinds, including kinds that do not match the
// sum's result type, and then the refusal of null in object form.
TEST_F(ListStorageTest, PackedSumsWrapAndKeepIndexOrder) {
  const auto packed = [](std::uint8_t kind, const char *name, std::vector<double> values) {
    void *list = Zolv_allocObject("ArrayList");
    ListStorage &storage = *listStorageOf(list);
    setScalarKind(storage, kind, name);
    // Both forms of each value are passed so that one helper serves integer and floating kinds;
    // the list's kind picks the one it stores.
    for (double value : values) appendScalar(storage, static_cast<std::int64_t>(value), value);
    return list;
  };
  // Built by hand because the helper carries values as double: 2^63 - 1 would round to 2^63, which
  // no longer fits the signed integer it is cast to.
  void *longs = Zolv_allocObject("ArrayList");
  setScalarKind(*listStorageOf(longs), 7, "Long");
  appendScalar(*listStorageOf(longs), std::numeric_limits<std::int64_t>::max(), 0);
  appendScalar(*listStorageOf(longs), 1, 0);
  // The largest value plus 1 wraps to the smallest, with no error raised.
  EXPECT_EQ(zolv_collections_ArrayList_sumInt(longs), std::numeric_limits<std::int64_t>::min());
  // Each element was rounded to Float first, then widened and added in double: 0.10000000149011612
  // + 0.20000000298023224. Adding the doubles 0.1 and 0.2 would give a different last part, so the
  // literal must not be tidied to 0.3.
  EXPECT_EQ(zolv_collections_ArrayList_sumF64Fast(packed(9, "Float", {0.1, 0.2})), 0.30000000447034836);
  EXPECT_EQ(zolv_collections_ArrayList_sumInt(packed(11, "Boolean", {1, 0, 1})), 2);
  // The fractions are added before the cut to an integer: 1.5 + 2.5 = 4, where truncating each
  // element first would give 1 + 2 = 3.
  EXPECT_EQ(zolv_collections_ArrayList_sumInt(packed(10, "Double", {1.5, 2.5})), 4);
  EXPECT_EQ(zolv_collections_ArrayList_sumF64Fast(zolv_collections_ArrayList_intLiteral(2, 1LL, 2LL)), 3.0);
  EXPECT_EQ(zolv_collections_ArrayList_sumI64Fast(zolv_collections_ArrayList_intLiteral(2, -5LL, 2LL)), -3);
  // Object form: null elements refuse.
  EXPECT_EQ(zolv_collections_ArrayList_sumInt(testing::listOf("ArrayList", {boxedInt(1), nullptr})), 0);
  // The sum came back as 0, not as the partial 1 collected before the null, so a caller must look
  // at the error state to tell a refusal from a true zero.
  EXPECT_EQ(takeError(), "TypeError: sum does not support null values");
  EXPECT_EQ(zolv_collections_ArrayList_sumF64Fast(testing::listOf("ArrayList", {nullptr})), 0.0);
  EXPECT_EQ(takeError(), "TypeError: sum does not support null values");
}

// sliceIndices against python's own slices of list(range(n)), every sign
// and omission of start, stop and step.
TEST_F(ListStorageTest, SliceIndicesAgreeWithPython) {
  struct Case {
    std::int64_t n, start, stop, step;
    bool hasStart, hasStop;
  };
  std::vector<Case> cases;
  // The grid has 4 * 7 * 7 * 5 * 4 = 3920 cases. The bounds -12 and 12 lie outside even the
  // longest list of 10, which exercises clamping at both ends. In omit, bit 0 drops start and bit
  // 1 drops stop, so 3 drops both. Step 0 is left out because python raises an error for it.
  for (std::int64_t n : {0, 1, 5, 10})
    for (std::int64_t start : {-12, -3, -1, 0, 2, 7, 12})
      for (std::int64_t stop : {-12, -3, -1, 0, 2, 7, 12})
        for (std::int64_t step : {-3, -1, 1, 2, 4})
          for (int omit = 0; omit < 4; ++omit) cases.push_back({n, start, stop, step, (omit & 1) == 0, (omit & 2) == 0});
  std::vector<std::string> input;
  for (const Case &c : cases)
    input.push_back(std::to_string(c.n) + " " + (c.hasStart ? std::to_string(c.start) : "None") + " " +
                    (c.hasStop ? std::to_string(c.stop) : "None") + " " + std::to_string(c.step));
  // The sliced list is range(n), whose values equal their positions, so the printed slice is
  // directly the list of selected indices. For n = 5, start -3, stop 12 and step 2, start becomes
  // 2, stop is clamped to 5, and the line reads "2 4".
  const std::vector<std::string> expected = testing::pythonOracle("slices",
                                                                  "import sys\n"
                                                                  "for line in sys.stdin:\n"
                                                                  "    n, a, b, c = line.split()\n"
                                                                  "    a = None if a == 'None' else int(a)\n"
                                                                  "    b = None if b == 'None' else int(b)\n"
                                                                  "    s = list(range(int(n)))[a:b:int(c)]\n"
                                                                  "    print(' '.join(map(str, s)))\n",
                                                                  input);
  // An empty slice must still come back as an empty row. The counts have to match before
  // expected[i] is paired with cases[i].
  ASSERT_EQ(expected.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case &c = cases[i];
    std::string got;
    for (std::int64_t index : sliceIndices(c.n, c.start, c.stop, c.step, c.hasStart, c.hasStop))
      got += (got.empty() ? "" : " ") + std::to_string(index);
    EXPECT_EQ(got, expected[i]) << input[i];
  }
  // Steps and bounds at the 64-bit limits never wrap.
  EXPECT_EQ(sliceIndices(3, 1, 0, std::numeric_limits<std::int64_t>::max(), true, false),
            (std::vector<std::int64_t>{1}));
  // Both bounds are omitted, so the start passed in is ignored. A negative step then begins at the
  // last index, 2, and the huge step leaves the list at once. Negating this step would overflow.
  EXPECT_EQ(sliceIndices(3, std::numeric_limits<std::int64_t>::min(), 0, std::numeric_limits<std::int64_t>::min(),
                         false, false),
            (std::vector<std::int64_t>{2}));
  // A zero step selects nothing, where python's slice raises an error; it is therefore checked
  // here and not against the oracle.
  EXPECT_TRUE(sliceIndices(3, 0, 3, 0, true, true).empty());
}

// The order of mixed numbers: exact across classes, NaN last; python sorts
// Fractions of the same values by (isnan, value).
TEST_F(ListStorageTest, MixedNumbersSortByExactValueWithNaNLast) {
  // literal and value must describe the same number, since python orders the first and the runtime
  // the second. They differ in spelling for ULong, whose 2^64 - 1 is passed as the payload -1.
  struct Number {
    const char *type;
    const char *literal;  // python's reading
    void *value;
  };
  const double nan = std::nan("");
  // The rows are picked to break a comparison through double. 9007199254740993 is 2^53 + 1 and
  // would round to 2^53, tying with the Double below it. Float 0.1 is slightly larger than Double
  // 0.1 once widened, so the two must not tie either.
  const std::vector<Number> numbers = {
      {"Int", "3", boxedInt(3)},
      {"Double", "1.5", boxedDouble(1.5)},
      {"Double", "nan", boxedDouble(nan)},
      {"Double", "-0.0", boxedDouble(-0.0)},
      {"Int", "2", boxedInt(2)},
      {"Long", "9007199254740993", boxedAs("Long", 9007199254740993LL)},
      {"Double", "9007199254740992.0", boxedDouble(9007199254740992.0)},
      {"ULong", "18446744073709551615", boxedAs("ULong", -1)},
      {"Long", "-1", boxedAs("Long", -1)},
      {"Float", "0.1", boxedFloat(0.1)},
      {"Double", "0.1", boxedDouble(0.1)},
      {"Double", "-inf", boxedDouble(-INFINITY)},
      {"SByte", "-128", boxedAs("SByte", -128)},
  };
  std::vector<std::string> input;
  for (std::size_t i = 0; i < numbers.size(); ++i)
    input.push_back(std::to_string(i) + " " + numbers[i].type + " " + numbers[i].literal);
  // The key rounds Float through a 4-byte pack to get the value the runtime holds. Fraction cannot
  // hold an infinity, so plus or minus 10**30 stands in, beyond the largest input of about 1.8 *
  // 10^19. NaN gets a first component of 1 and so sorts after everything else.
  const std::vector<std::string> expected = testing::pythonOracle(
      "orders",
      "import sys, struct\nfrom fractions import Fraction\n"
      "rows = [l.split() for l in sys.stdin]\n"
      "def key(r):\n"
      "    t, v = r[1], r[2]\n"
      "    if t == 'Float': v = struct.unpack('f', struct.pack('f', float(v)))[0]\n"
      "    if t in ('Float', 'Double'):\n"
      "        x = float(v)\n"
      "        if x != x: return (1, 0)\n"
      "        if x in (float('inf'), float('-inf')): return (0, -10**30 if x < 0 else 10**30)\n"
      "        return (0, Fraction(x))\n"
      "    return (0, Fraction(int(v)))\n"
      "print(' '.join(r[0] for r in sorted(rows, key=key)))\n",
      input);
  ASSERT_EQ(expected.size(), 1u);
  std::vector<void *> values;
  for (const Number &number : numbers) values.push_back(number.value);
  void *list = testing::listOf("ArrayList", values);
  zolv_collections_ArrayList_sort(list);
  std::string order;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    void *element = zolv_collections_ArrayList_operator_index(list, static_cast<std::int64_t>(i));
    // Rows are recovered by pointer identity: the mixed list is in object form, so sorting moves
    // the same boxed objects around. The expected text is "11 12 8 3 10 9 1 4 0 6 5 7 2", from
    // -inf up to NaN. A replaced object would match no row and shorten the text.
    for (std::size_t j = 0; j < numbers.size(); ++j)
      if (numbers[j].value == element) order += (order.empty() ? "" : " ") + std::to_string(j);
  }
  EXPECT_EQ(order, expected[0]);
  // Packed floating lists put NaN last too; reversal keeps NaN intact.
  void *doubles = testing::literalOf({boxedDouble(nan), boxedDouble(1.0), boxedDouble(nan), boxedDouble(-1.0)});
  // sortF64Fast is meant to be exercised on packed doubles here, so the literal must first be
  // shown to have packed as kind 10.
  ASSERT_EQ(testing::kindOf(doubles), 10);
  zolv_collections_ArrayList_sortF64Fast(doubles);
  EXPECT_EQ(listText(doubles), "[-1.0, 1.0, nan, nan]");
  void *pair = testing::literalOf({boxedDouble(nan), boxedDouble(1.0)});
  zolv_collections_ArrayList_reverse(pair);
  EXPECT_EQ(listText(pair), "[1.0, nan]");
}

// Sorting and equality are separate questions in this test: compareSortValues gives a place in the
// order, collectionValuesEqual decides equality, and a pair may tie in the first while being
// unequal in the second.
TEST_F(ListStorageTest, ValuesOfEveryKindOrderAndCompare) {
  // null and plain strings first (bytes), then objects.
  void *mixed = testing::listOf("ArrayList", {nullptr, text("b"), boxedInt(2), text("a")});
  zolv_collections_ArrayList_sort(mixed);
  EXPECT_EQ(listText(mixed), "[null, \"a\", \"b\", 2]");
  // Over 16 and 32 elements the introspective sorts take over.
  std::vector<void *> many;
  // Even i gives the Ints 40, 38, ... 2 and odd i the Doubles 39.5, 37.5, ... 1.5. The input is
  // strictly descending with no duplicates, so the sort has to move elements and the check below
  // can demand strictly less.
  for (int i = 0; i < 40; ++i) many.push_back(i % 2 == 0 ? boxedInt(40 - i) : boxedDouble(40.5 - i));
  void *numbers = testing::listOf("ArrayList", many);
  zolv_collections_ArrayList_sort(numbers);
  for (int i = 1; i < 40; ++i)
    EXPECT_LT(compareSortValues(zolv_collections_ArrayList_operator_index(numbers, i - 1),
                                zolv_collections_ArrayList_operator_index(numbers, i)),
              0);
  // Appended last, the text must still come out first, because plain strings sort before boxed
  // numbers.
  many.push_back(text("z"));
  void *withText = testing::listOf("ArrayList", many);
  zolv_collections_ArrayList_sort(withText);
  EXPECT_EQ(Zolv_objectToString(zolv_collections_ArrayList_operator_index(withText, 0)), std::string("z"));
  // Starts at 2 so that the pairs compared are the numbers at 1 to 40; index 0 holds the text
  // checked above.
  for (int i = 2; i < 41; ++i)
    EXPECT_LE(compareSortValues(zolv_collections_ArrayList_operator_index(withText, i - 1),
                                zolv_collections_ArrayList_operator_index(withText, i)),
              0);
  // A comparison that is no order at all (a script's operator< may be one)
  // gives some permutation, never a read outside the range.
  std::vector<int> values(2000);
  for (int i = 0; i < 2000; ++i) values[i] = i;
  // A fixed start state makes the random answers, and so any failure, repeatable.
  std::uint64_t state = 7;
  introSort(values.data(), values.data() + values.size(), [&state](int, int) { return (splitMix64Next(state) & 1) != 0; });
  // With such a comparison the resulting order means nothing. Sorting a copy properly and finding
  // 0 to 1999 again shows that no value was lost or duplicated.
  std::vector<int> sorted = values;
  std::sort(sorted.begin(), sorted.end());
  for (int i = 0; i < 2000; ++i) EXPECT_EQ(sorted[i], i);
  struct Case {
    const char *name;
    void *a;
    void *b;
    bool equal;
    std::int32_t order;
  };
  // Held in a variable because its row needs the same object on both sides. An object equals
  // itself even when it holds NaN, while two separate NaN objects are unequal; their sort order is
  // 0 in both cases.
  void *sharedNaN = boxedDouble(std::nan(""));
  const Case cases[] = {
      {"Int 1 and Double 1.0", boxedInt(1), boxedDouble(1.0), true, 0},
      {"two NaN objects", boxedDouble(std::nan("")), boxedDouble(std::nan("")), false, 0},
      {"one NaN object", sharedNaN, sharedNaN, true, 0},
      {"two Chars 'A'", boxedAs("Char", 65), boxedAs("Char", 65), true, 0},
      {"false and Int 0", boxedBool(false), boxedInt(0), true, 0},
      {"Char 'A' and Double 65.0", boxedAs("Char", 65), boxedDouble(65.0), true, 0},
      {"Char 'A' and Double 66.0", boxedAs("Char", 65), boxedDouble(66.0), false, -1},
      {"null and a text", nullptr, text("a"), false, -1},
      {"a text and an Int", text("a"), boxedInt(0), false, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(collectionValuesEqual(c.a, c.b), c.equal);
    EXPECT_EQ(compareSortValues(c.a, c.b), c.order);
  }
}

TEST_F(ListStorageTest, ShuffleRejectsBiasedDrawsAndPermutes) {
  // The rejection step: draws below (2^64 - bound) mod bound are drawn again.
  std::vector<std::uint64_t> draws = {0, 1, 15, 100};
  std::size_t next = 0;
  // next is captured by reference, so after a call it tells how many draws were consumed, the
  // rejected ones included.
  const auto draw = [&] { return draws[next++]; };
  // bound 3: threshold (2^64 - 3) mod 3 = 1; 0 is rejected, 1 gives 1.
  EXPECT_EQ(uniformIndexBelow(3, draw), 1u);
  EXPECT_EQ(next, 2u);
  // bound 2^63 + 1: threshold 2^63 - 1; every small draw is rejected.
  std::vector<std::uint64_t> large = {5, 0x7FFFFFFFFFFFFFFEULL, 0x8000000000000005ULL};
  next = 0;
  const auto drawLarge = [&] { return large[next++]; };
  // 5 and 2^63 - 2 are below the threshold of 2^63 - 1, the latter by just one. The third draw,
  // 2^63 + 5, is accepted and reduces to 4.
  EXPECT_EQ(uniformIndexBelow(0x8000000000000001ULL, drawLarge), 0x8000000000000005ULL % 0x8000000000000001ULL);
  EXPECT_EQ(next, 3u);
  // A shuffled list keeps its elements and its form.
  void *list = zolv_collections_ArrayList_intLiteral(5, 1LL, 2LL, 3LL, 4LL, 5LL);
  // The resulting order is random and cannot be compared directly, so the test checks the form and
  // the sum, then sorts to prove the same five values are present.
  zolv_collections_ArrayList_shuffle(list);
  EXPECT_EQ(testing::kindOf(list), 5);
  EXPECT_EQ(zolv_collections_ArrayList_sumInt(list), 15);
  zolv_collections_ArrayList_sort(list);
  EXPECT_EQ(listText(list), "[1, 2, 3, 4, 5]");
}

// Packed writes keep the low bits of the kind's width; python's ctypes
// wraps the same values to the same widths.
TEST_F(ListStorageTest, PackedWritesWrapAsCtypes) {
  struct Kind {
    std::uint8_t kind;
    const char *name;
    const char *ctype;
  };
  // ULong is paired with c_int64 because scalarElementAsLong returns a signed 64-bit value: a
  // ULong payload with the top bit set reads back as a negative number.
  const Kind kinds[] = {{1, "SByte", "c_int8"},   {2, "Byte", "c_uint8"},  {3, "Short", "c_int16"},
                        {4, "UShort", "c_uint16"}, {5, "Int", "c_int32"},   {6, "UInt", "c_uint32"},
                        {7, "Long", "c_int64"},    {8, "ULong", "c_int64"}};
  // The values sit around the limits of the 8, 16, 32 and 64-bit widths. For example -129 becomes
  // 127 as an SByte, 65536 becomes 0 in both 16-bit kinds, and 4294967297 becomes 1 in both 32-bit
  // kinds.
  const std::int64_t values[] = {0, 1, -1, 127, 128, 255, 256, 300, -129, 32767, 32768, 65535, 65536,
                                 2147483647, 2147483648LL, 4294967295LL, 4294967297LL,
                                 std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()};
  std::vector<std::string> input;
  for (const Kind &kind : kinds)
    for (std::int64_t value : values) input.push_back(std::string(kind.ctype) + " " + std::to_string(value));
  const std::vector<std::string> expected = testing::pythonOracle("wraps",
                                                                  "import sys, ctypes\n"
                                                                  "for line in sys.stdin:\n"
                                                                  "    t, v = line.split()\n"
                                                                  "    print(getattr(ctypes, t)(int(v)).value)\n",
                                                                  input);
  ASSERT_EQ(expected.size(), input.size());
  // row runs on across the kinds, so the loops below must visit kinds and values in the same order
  // as the loops that built input.
  std::size_t row = 0;
  for (const Kind &kind : kinds) {
    void *list = Zolv_allocObject("ArrayList");
    ListStorage &storage = *listStorageOf(list);
    setScalarKind(storage, kind.kind, kind.name);
    // The whole row of values is appended before any is read, so the reads also show that
    // neighbouring elements at this width do not overwrite each other.
    for (std::int64_t value : values) ASSERT_TRUE(appendScalar(storage, value, static_cast<double>(value)));
    for (std::size_t i = 0; i < std::size(values); ++i, ++row)
      EXPECT_EQ(std::to_string(scalarElementAsLong(storage, i)), expected[row]) << input[row];
  }
}

// The hash of map keys against FNV-1a and the combine step written in python.
TEST_F(ListStorageTest, MapKeyHashesAgreeWithPython) {
  struct Key {
    const char *python;  // kind number, word1, text
    void *value;
  };
  // The kind numbers here are those of map keys, not list element kinds: Int is 6 here but 5 in a
  // list. Int -1 is widened with its sign to 2^64 - 1. Floating keys use their bit pattern, 1.5
  // being 1069547520 as Float and 4609434218613702656 as Double, but -0.0 uses the word 0, not its
  // sign bit. A "-" marks empty text, since the script needs three fields per line.
  const Key keys[] = {
      {"6 1 -", boxedInt(1)},
      {"6 18446744073709551615 -", boxedInt(-1)},
      {"8 1 -", boxedAs("Long", 1)},
      {"9 18446744073709551615 -", boxedAs("ULong", -1)},
      {"1 1 -", boxedBool(true)},
      {"11 4609434218613702656 -", boxedDouble(1.5)},
      {"11 0 -", boxedDouble(-0.0)},
      {"11 9221120237041090560 -", boxedDouble(std::nan(""))},
      {"10 1069547520 -", boxedFloat(1.5)},
      {"14 0 abc", text("abc")},
      {"14 0 -", text("")},
      {"14 0 x\u00e9", text("x\xc3\xa9")},
      {"13 65 -", boxedAs("Char", 65)},
      {"0 0 -", nullptr},
  };
  std::vector<std::string> input;
  for (const Key &key : keys) input.push_back(key.python);
  // The script masks with M because python integers do not wrap at 64 bits. The kind is hashed as
  // 4 little-endian bytes and the word as 8, so Int 1 and Long 1 hash differently through their
  // kinds. Text is mixed in for kind 14 alone, as UTF-8 bytes; an empty text still adds a combine
  // step.
  const std::vector<std::string> expected = testing::pythonOracle(
      "map_key_hash",
      "import sys\n"
      "M = (1 << 64) - 1\n"
      "def fnv(data):\n"
      "    h = 0xcbf29ce484222325\n"
      "    for b in data:\n"
      "        h = ((h ^ b) * 0x100000001b3) & M\n"
      "    return h\n"
      "def combine(seed, v):\n"
      "    return seed ^ ((v + 0x9e3779b97f4a7c15 + ((seed << 6) & M) + (seed >> 2)) & M)\n"
      "for line in sys.stdin:\n"
      "    kind, word, text = line.split()\n"
      "    seed = fnv(int(kind).to_bytes(4, 'little'))\n"
      "    seed = combine(seed, fnv(int(word).to_bytes(8, 'little')))\n"
      "    if int(kind) == 14:\n"
      "        seed = combine(seed, fnv(b'' if text == '-' else text.encode('utf-8')))\n"
      "    print('%x' % seed)\n",
      input);
  ASSERT_EQ(expected.size(), std::size(keys));
  for (std::size_t i = 0; i < std::size(keys); ++i) {
    // A 64-bit value prints as at most 16 hex digits plus the terminator. Neither side pads with
    // leading zeros, so the texts can be compared directly.
    char hash[24];
    std::snprintf(hash, sizeof hash, "%llx", static_cast<unsigned long long>(mapKeyValueHash(toMapKeyValue(keys[i].value))));
    EXPECT_EQ(hash, expected[i]) << keys[i].python;
  }
}

} // namespace
} // namespace zolv::runtime
