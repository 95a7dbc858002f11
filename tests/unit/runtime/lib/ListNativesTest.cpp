// The list natives as generated code calls them: every refusal with its
// error type and text, the bulk operations, the raw-buffer protocol, counts
// no buffer can hold, and work that meets collections at arbitrary points.
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "CollectionsTestSupport.h"
#include "runtime/lib/LibraryServices.h"
#include "runtime/lib/collections/ListStorageOperations.h"

namespace zolv::runtime {
namespace {

using testing::boxedAs;
using testing::boxedDouble;
using testing::boxedInt;
using testing::listText;
using testing::takeError;
using testing::text;

// Clears the error state before each test and expects it empty afterwards. A test that provokes an
// error therefore has to take it with takeError() before it ends, or TearDown fails it.
class ListNativesTest : public ::testing::Test {
protected:
  // Without this, an error left pending by earlier work would be charged to the first takeError()
  // of the next test.
  void SetUp() override { Zolv_clearLastErrorState(); }
  void TearDown() override { EXPECT_EQ(takeError(), ""); }
};

// Makes a new list on each call, so a test may change it freely. The first argument is the number
// of values that follow, and the two have to stay in step.
void *threeInts() { return zolv_collections_ArrayList_intLiteral(3, 1LL, 2LL, 3LL); }

// Element stores into a packed Int list: an Int box outside the shared range
// and the narrower and wider integer boxes that fit stay packed as Int.
TEST_F(ListNativesTest, PackedStoresKeepTheListsKind) {
  // Traced through the stores: [1, 2, 3] becomes [70000, 2, 3], then [70000, 200, 3], then [70000,
  // 200, -5], and the last store adds a fourth element.
  void *list = Zolv_allocObject("ArrayList<Int>");
  zolv_collections_ArrayList_addAll(list, threeInts());
  zolv_collections_ArrayList_operator_index_eq(list, 0, boxedInt(70000));
  // A negative index counts from the end: -2 + 3 = 1.
  zolv_collections_ArrayList_operator_index_eq(list, -2, boxedAs("Byte", 200));
  zolv_collections_ArrayList_operator_index_eq(list, 2, boxedAs("Long", -5));
  // Index 3 equals the size, and assigning there appends. The value is the least a 32-bit Int can
  // hold.
  zolv_collections_ArrayList_operator_index_eq(list, 3, boxedInt(-2147483648LL));
  EXPECT_EQ(listText(list), "[70000, 200, -5, -2147483648]");
  // The text would read the same for a list of boxes, so the kind has to be checked separately.
  EXPECT_EQ(testing::kindOf(list), 5);
  void *longs = Zolv_allocObject("ArrayList<Long>");
  zolv_collections_ArrayList_add(longs, boxedAs("Long", 1));
  // The shift starts from a 64-bit one because 40 is past the width of a 32-bit int. An
  // ArrayList<Int> refuses this same value in the next test.
  zolv_collections_ArrayList_operator_index_eq(longs, 0, boxedAs("Long", std::int64_t{1} << 40));
  EXPECT_EQ(listText(longs), "[1099511627776]");
}

// Each refused call raises its type and text and leaves the list as it was.
TEST_F(ListNativesTest, RefusalsRaiseTheirErrorAndChangeNothing) {
  // One refused call. The call gets a list holding 1, 2, 3, and error is the whole text
  // takeError() should return, type first.
  struct Case {
    const char *name;
    std::function<void(void *)> call;
    const char *error;
  };
  // Reads and assignments wrap a negative index once: -4 + 3 = -1 is still outside. addAt does not
  // wrap at all, so -1 is refused as it stands. In the slice calls the numbers are start, stop and
  // step, then two flags saying whether start and stop were given. Start 0, stop 3, step 2 selects
  // positions 0 and 2, two places for three values, hence the wrong count.
  const Case cases[] = {
      {"index -4 of three", [](void *l) { zolv_collections_ArrayList_operator_index(l, -4); },
       "IndexException: Index out of bounds: index -4, size 3"},
      {"index 3 of three", [](void *l) { zolv_collections_ArrayList_operator_index(l, 3); },
       "IndexException: Index out of bounds: index 3, size 3"},
      {"addAt -1 is not wrapped", [](void *l) { zolv_collections_ArrayList_addAt(l, -1, boxedInt(9)); },
       "IndexException: Index out of bounds: index -1, size 3"},
      {"addAt size + 1", [](void *l) { zolv_collections_ArrayList_addAt(l, 4, boxedInt(9)); },
       "IndexException: Index out of bounds: index 4, size 3"},
      {"assign at size + 1", [](void *l) { zolv_collections_ArrayList_operator_index_eq(l, 4, boxedInt(9)); },
       "IndexException: Index out of bounds: index 4, size 3"},
      {"removeAt 3", [](void *l) { zolv_collections_ArrayList_removeAt(l, 3); }, "IndexException: Index out of bounds: index 3, size 3"},
      {"getInt -4", [](void *l) { zolv_collections_ArrayList_getInt(l, -4); }, "IndexException: Index out of bounds: index -4, size 3"},
      {"add a String", [](void *l) { zolv_collections_ArrayList_add(l, text("s")); },
       "TypeError: ArrayList<Int> cannot accept String"},
      {"assign a String", [](void *l) { zolv_collections_ArrayList_operator_index_eq(l, 0, text("s")); },
       "TypeError: ArrayList<Int> cannot accept String"},
      {"assign a Long past Int's range",
       [](void *l) { zolv_collections_ArrayList_operator_index_eq(l, 0, boxedAs("Long", std::int64_t{1} << 40)); },
       "TypeError: ArrayList<Int> cannot accept Long"},
      {"assign a Char", [](void *l) { zolv_collections_ArrayList_operator_index_eq(l, 1, boxedAs("Char", 65)); },
       "TypeError: ArrayList<Int> cannot accept Char"},
      {"addAll of a number", [](void *l) { zolv_collections_ArrayList_addAll(l, boxedInt(1)); },
       "TypeError: addAll expects a list, array, tuple or set"},
      {"addAll of null", [](void *l) { zolv_collections_ArrayList_addAll(l, nullptr); },
       "TypeError: addAll expects a list, array, tuple or set"},
      {"addAllAt size + 1", [](void *l) { zolv_collections_ArrayList_addAllAt(l, 4, threeInts()); },
       "IndexException: Index out of bounds: index 4, size 3"},
      {"addAll with one refused value",
       [](void *l) { zolv_collections_ArrayList_addAll(l, testing::literalOf({boxedInt(4), text("x")})); },
       "TypeError: ArrayList<Int> cannot accept String"},
      {"slice step 0", [](void *l) { EXPECT_NE(zolv_collections_ArrayList_slice(l, 0, 0, 0, 0, 0), nullptr); },
       "Exception: slice step cannot be zero"},
      {"slice assignment step 0", [](void *l) { zolv_collections_ArrayList_sliceAssign(l, 0, 0, 0, 0, 0, threeInts()); },
       "Exception: slice step cannot be zero"},
      {"slice assignment from a number",
       [](void *l) { zolv_collections_ArrayList_sliceAssign(l, 0, 1, 1, 1, 1, boxedInt(1)); },
       "TypeError: slice assignment source must be an ordered collection"},
      {"slice assignment from a set",
       [](void *l) { zolv_collections_ArrayList_sliceAssign(l, 0, 1, 1, 1, 1, Zolv_allocObject("HashSet")); },
       "TypeError: slice assignment source must be an ordered collection"},
      {"slice assignment with stop before start",
       [](void *l) { zolv_collections_ArrayList_sliceAssign(l, 2, 1, 1, 1, 1, threeInts()); },
       "IndexException: Invalid slice assignment range"},
      {"extended slice assignment, wrong count",
       [](void *l) { zolv_collections_ArrayList_sliceAssign(l, 0, 3, 2, 1, 1, threeInts()); },
       "ValueException: extended slice assignment requires the same number of values"},
      {"length-changing slice assignment of a refused value",
       [](void *l) { zolv_collections_ArrayList_sliceAssign(l, 0, 1, 1, 1, 1, testing::literalOf({text("a"), text("b")})); },
       "TypeError: ArrayList<Int> cannot accept String"},
      {"commitDoubleDataSize on an Int list", [](void *l) { zolv_collections_ArrayList_commitDoubleDataSize(l, 1); },
       "TypeError: ArrayList floating storage expected"},
      {"ImmutableList assignment", [](void *) { zolv_collections_ImmutableList_operator_index_eq(nullptr, 0, nullptr); },
       "ReadOnlyException: ImmutableList is read-only"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own list, so the order of the table does not matter. The declared element
    // type is what the "cannot accept" cases are refused against.
    void *list = Zolv_allocObject("ArrayList<Int>");
    zolv_collections_ArrayList_addAll(list, threeInts());
    // Stops here if building the list failed, as the error would otherwise be taken for the one
    // the case expects.
    ASSERT_EQ(takeError(), "");
    c.call(list);
    EXPECT_EQ(takeError(), c.error);
    // Comparing the whole text catches half-done work: had addAll of 4 and "x" stored the 4 before
    // refusing the String, this would read [1, 2, 3, 4].
    EXPECT_EQ(listText(list), "[1, 2, 3]");
    EXPECT_EQ(testing::kindOf(list), 5);
  }
  // Errors of reads of null elements and of the null receiver.
  void *withNull = testing::listOf("ArrayList", {nullptr});
  // The zero returned with the error looks like a stored zero, so a caller can tell the two apart
  // only by the error state.
  EXPECT_EQ(zolv_collections_ArrayList_getInt(withNull, 0), 0);
  EXPECT_EQ(takeError(), "TypeError: Expected Int item");
  EXPECT_EQ(zolv_collections_ArrayList_getDouble(withNull, 0), 0.0);
  EXPECT_EQ(takeError(), "TypeError: Expected floating list item");
  zolv_collections_ArrayList_add(nullptr, boxedInt(1));
  EXPECT_EQ(takeError(), "NullException: Cannot call ArrayList.add() on null");
  // Starts as a non-null value that is never dereferenced, so the null found below proves that the
  // refused call wrote to the slot.
  void *slot = reinterpret_cast<void *>(1);
  EXPECT_EQ(zolv_collections_ArrayList_newPrimitiveData(3, "String", &slot), nullptr);
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(takeError(), "TypeError: ArrayList primitive storage expected");
  void *objects = testing::listOf("ArrayList", {text("a")});
  // A list of objects has no primitive buffer to commit. The commit functions word their refusals
  // differently, from "primitive" through "integer" to "ArrayList<Int>", so each text is checked
  // on its own.
  zolv_collections_ArrayList_commitPrimitiveDataSize(objects, 1);
  EXPECT_EQ(takeError(), "TypeError: ArrayList primitive storage expected");
  zolv_collections_ArrayList_commitPrimitiveDataSizeFast(objects, 1);
  EXPECT_EQ(takeError(), "TypeError: ArrayList primitive storage expected");
  zolv_collections_ArrayList_commitPrimitiveI64DataSize(objects, 1);
  EXPECT_EQ(takeError(), "TypeError: ArrayList integer storage expected");
  zolv_collections_ArrayList_commitIntDataSize(objects, 1);
  EXPECT_EQ(takeError(), "TypeError: ArrayList<Int> storage expected");
  // Element reads and stores of a null list raise; the other natives give
  // neutral results without an error.
  EXPECT_EQ(zolv_collections_ArrayList_operator_index(nullptr, 0), nullptr);
  EXPECT_EQ(takeError(), "NullException: Cannot call ArrayList.operator[]() on null");
  // The typed readers report the null receiver under the name of operator[], not under their own.
  EXPECT_EQ(zolv_collections_ArrayList_getIntFast(nullptr, 0), 0);
  EXPECT_EQ(takeError(), "NullException: Cannot call ArrayList.operator[]() on null");
  EXPECT_EQ(zolv_collections_ArrayList_getDouble(nullptr, 0), 0.0);
  EXPECT_EQ(takeError(), "NullException: Cannot call ArrayList.operator[]() on null");
  zolv_collections_ArrayList_operator_index_eq(nullptr, 0, boxedInt(1));
  EXPECT_EQ(takeError(), "NullException: Cannot call ArrayList.operator[]=() on null");
  EXPECT_EQ(zolv_collections_ArrayList_size(nullptr), 0);
  EXPECT_EQ(zolv_collections_ArrayList_indexOf(nullptr, nullptr, 0), -1);
  EXPECT_FALSE(zolv_collections_ArrayList_remove(nullptr, nullptr));
  EXPECT_EQ(listText(nullptr), "[]");
}

TEST_F(ListNativesTest, IndexingSearchingAndRemoval) {
  // The list grows from [1, 2, 3] to [1, 2, 3, 4] by addAt at the size, then to five elements by
  // assignment at the size. Index -5 + 5 = 0 then replaces the first.
  void *list = threeInts();
  EXPECT_EQ(Zolv_objectToString(zolv_collections_ArrayList_operator_index(list, -1)), std::string("3"));
  zolv_collections_ArrayList_addAt(list, 3, boxedInt(4));
  zolv_collections_ArrayList_operator_index_eq(list, 4, boxedInt(5));
  zolv_collections_ArrayList_operator_index_eq(list, -5, boxedInt(0));
  EXPECT_EQ(listText(list), "[0, 2, 3, 4, 5]");
  // The start wraps as an index does: -5 + 5 = 0, so only the first element is looked at.
  EXPECT_EQ(zolv_collections_ArrayList_lastIndexOf(list, boxedInt(0), -5), 0);
  // A start past the end is brought back to the last element. Starting from 3 instead, the
  // backward search never reaches the 5 at index 4.
  EXPECT_EQ(zolv_collections_ArrayList_lastIndexOf(list, boxedInt(5), 99), 4);
  EXPECT_EQ(zolv_collections_ArrayList_lastIndexOf(list, boxedInt(5), 3), -1);
  // -7 + 5 = -2 is still negative, so the search begins at 0 rather than failing. A start past the
  // end finds nothing and raises no error.
  EXPECT_EQ(zolv_collections_ArrayList_indexOf(list, boxedInt(0), -7), 0);
  EXPECT_EQ(zolv_collections_ArrayList_indexOf(list, boxedInt(2), 99), -1);
  // The result tells whether something was removed. The second call returns false because the only
  // 3 has gone.
  EXPECT_TRUE(zolv_collections_ArrayList_remove(list, boxedInt(3)));
  EXPECT_FALSE(zolv_collections_ArrayList_remove(list, boxedInt(3)));
  EXPECT_EQ(testing::kindOf(list), 5);
  void *doubles = testing::literalOf({boxedDouble(1.0), boxedDouble(std::nan(""))});
  // NaN is not equal to itself, so neither removal nor search finds it, even though the list holds
  // one. The 1.0 beside it is still found.
  EXPECT_FALSE(zolv_collections_ArrayList_remove(doubles, boxedDouble(std::nan(""))));
  EXPECT_EQ(zolv_collections_ArrayList_indexOf(doubles, boxedDouble(std::nan("")), 0), -1);
  EXPECT_TRUE(zolv_collections_ArrayList_operator_in(doubles, boxedDouble(1.0)));
  // A LinkedList: insert and remove from both ends of the ring.
  void *linked = testing::listOf("LinkedList", {boxedInt(1), boxedInt(3)});
  // From [1, 3] the list becomes [1, 2, 3], then [0, 1, 2, 3]. Removing at -1 takes index 3, so
  // removeAt wraps a negative index where addAt refuses it.
  zolv_collections_ArrayList_addAt(linked, 1, boxedInt(2));
  zolv_collections_ArrayList_addAt(linked, 0, boxedInt(0));
  zolv_collections_ArrayList_removeAt(linked, -1);
  // The "l:" in the text sets a LinkedList apart from an ArrayList with the same elements.
  EXPECT_EQ(listText(linked), "l:[0, 1, 2]");
  EXPECT_EQ(zolv_collections_ArrayList_getInt(linked, 2), 2);
  zolv_collections_ArrayList_reverse(linked);
  EXPECT_EQ(listText(linked), "l:[2, 1, 0]");
}

TEST_F(ListNativesTest, BulkOperationsMakeNewListsOfTheReceiversClass) {
  void *ints = threeInts();
  void *longs = testing::literalOf({boxedAs("Long", 7)});
  // Both operands are the same object, so the result has to be built apart from them.
  void *joined = zolv_collections_ArrayList_concat(ints, ints);
  EXPECT_EQ(testing::kindOf(joined), 5);
  EXPECT_EQ(listText(joined), "[1, 2, 3, 1, 2, 3]");
  void *mixed = zolv_collections_ArrayList_concat(ints, longs);
  // The 7 would fit an Int, but it came from a list of another element type, so the result does
  // not keep the Int kind.
  EXPECT_EQ(testing::kindOf(mixed), 0);
  EXPECT_EQ(listText(mixed), "[1, 2, 3, 7]");
  // A null right operand counts as empty here and raises nothing.
  EXPECT_EQ(listText(zolv_collections_ArrayList_concat(ints, nullptr)), "[1, 2, 3]");
  EXPECT_EQ(listText(zolv_collections_ArrayList_repeat(ints, 2)), "[1, 2, 3, 1, 2, 3]");
  void *syncList = zolv_collections_ArrayListSync_literal(1, boxedInt(1));
  // With no elements to copy, the class of the result can come only from the receiver.
  void *none = zolv_collections_ArrayList_repeat(syncList, 0);
  EXPECT_EQ(std::string(Zolv_objectTypeName(none)), "ArrayListSync");
  // Both flags are 0, so the zeros for start and stop are ignored and step -1 walks the whole list
  // backwards. Taken as real bounds, they would select nothing.
  EXPECT_EQ(listText(zolv_collections_ArrayList_slice(ints, 0, 0, -1, 0, 0)), "[3, 2, 1]");
  // A start beyond the end gives an empty list, not an index error.
  EXPECT_EQ(listText(zolv_collections_ArrayList_slice(ints, 10, 0, 1, 1, 0)), "[]");
  void *four = zolv_collections_ArrayList_intLiteral(4, 1LL, 2LL, 3LL, 4LL);
  // Positions 1 and 2 are replaced by the single 7, so [1, 2, 3, 4] shrinks to [1, 7, 4]. With
  // step 1 the number of values may differ from the number of places.
  zolv_collections_ArrayList_sliceAssign(four, 1, 3, 1, 1, 1, testing::literalOf({boxedInt(7)}));
  EXPECT_EQ(listText(four), "[1, 7, 4]");
  EXPECT_EQ(testing::kindOf(four), 0);
  // Step 2 over [1, 7, 4] selects positions 0 and 2, which take 8 and 9. The count has to match
  // here because the places are not adjacent.
  zolv_collections_ArrayList_sliceAssign(four, 0, 0, 2, 0, 0, testing::literalOf({boxedInt(8), boxedInt(9)}));
  EXPECT_EQ(listText(four), "[8, 7, 9]");
  void *reversed = zolv_collections_ArrayList_reverseNew(ints);
  EXPECT_EQ(listText(reversed), "[3, 2, 1]");
  // reverseNew has to leave its receiver alone, unlike the in-place reverse used on the linked
  // list above.
  EXPECT_EQ(listText(ints), "[1, 2, 3]");
  // Values of different types can be sorted together: the String comes before the numbers, and the
  // numbers are in order among themselves.
  void *sorted = zolv_collections_ArrayList_sortNew(testing::literalOf({boxedInt(3), text("a"), boxedInt(1)}));
  EXPECT_EQ(listText(sorted), "[\"a\", 1, 3]");
  EXPECT_EQ(std::string(zolv_collections_ArrayList_join(ints, "-")), "1-2-3");
  // join writes a String without the quotes that listText puts round it, and a null element as the
  // word null.
  EXPECT_EQ(std::string(zolv_collections_ArrayList_join(testing::listOf("ArrayList", {text("a"), nullptr}), ", ")),
            "a, null");
  EXPECT_EQ(std::string(zolv_collections_ArrayList_join(nullptr, ",")), "");
}

// The raw-buffer protocol of compiled loops.
TEST_F(ListNativesTest, RawBuffersAreFilledThenCommitted) {
  void *list = nullptr;
  // The element type decides the width of the buffer: "Int" data is written as 32-bit values. The
  // list itself comes back through the last argument.
  auto *data = static_cast<std::int32_t *>(zolv_collections_ArrayList_newPrimitiveData(3, "Int", &list));
  ASSERT_NE(data, nullptr);
  ASSERT_NE(list, nullptr);
  data[0] = 1;
  data[1] = 2;
  data[2] = 3;
  // The commit's count, not the writes into the buffer, sets the size of the list.
  zolv_collections_ArrayList_commitPrimitiveDataSizeFast(list, 3);
  EXPECT_EQ(listText(list), "[1, 2, 3]");
  // Fewer elements than handed out, then more than the buffer holds, then a
  // negative count.
  void *partial = nullptr;
  auto *few = static_cast<std::int32_t *>(zolv_collections_ArrayList_newPrimitiveData(3, "Int", &partial));
  few[0] = 4;
  few[1] = 5;
  zolv_collections_ArrayList_commitPrimitiveDataSizeFast(partial, 2);
  EXPECT_EQ(listText(partial), "[4, 5]");
  // 40 is more than the three places asked for, so the list has to grow. What was stored before
  // must survive that, which the read of element 1 checks.
  zolv_collections_ArrayList_commitPrimitiveDataSizeFast(partial, 40);
  EXPECT_EQ(zolv_collections_ArrayList_size(partial), 40);
  EXPECT_EQ(zolv_collections_ArrayList_getIntFast(partial, 1), 5);
  zolv_collections_ArrayList_commitPrimitiveDataSizeFast(partial, -3);
  EXPECT_EQ(zolv_collections_ArrayList_size(partial), 0);
  // The first list is read again to show that the commits on the other one did not touch it.
  EXPECT_EQ(zolv_collections_ArrayList_sizeFast(list), 3);
  EXPECT_EQ(zolv_collections_ArrayList_getIntFast(list, -1), 3);
  void *empty = nullptr;
  // A negative count is treated as none, and a null type name gives the same kind as an Int list.
  zolv_collections_ArrayList_newPrimitiveData(-5, nullptr, &empty);
  EXPECT_EQ(zolv_collections_ArrayList_size(empty), 0);
  EXPECT_EQ(testing::kindOf(empty), 5);
  // A Long list committed as Int keeps the low 32 bits.
  void *longs = nullptr;
  std::int64_t *staged = zolv_collections_ArrayList_newPrimitiveI64Data(2, "Long", &longs);
  // 4294967297 is 2^32 + 1, so its low 32 bits are 1. The -2 fits in 32 bits and comes through
  // unchanged.
  staged[0] = 4294967297LL;
  staged[1] = -2;
  zolv_collections_ArrayList_commitIntDataSize(longs, 2);
  EXPECT_EQ(listText(longs), "[1, -2]");
  // The commit changes the declared element type as well: the list was made for Long and is now an
  // ArrayList of Int.
  EXPECT_EQ(std::string(Zolv_objectTypeName(longs)), "zolv.collections.ArrayList<zolv.Int>");
  // Prepare empties at once; commit of a negative count empties.
  double *doubles = zolv_collections_ArrayList_prepareDoubleData(longs, 2, "Float");
  // The size is already 0 before anything is written, so a caller that prepares a list and never
  // commits has lost its old elements.
  EXPECT_EQ(zolv_collections_ArrayList_size(longs), 0);
  doubles[0] = 0.1;
  doubles[1] = 2.5;
  zolv_collections_ArrayList_commitDoubleDataSize(longs, 2);
  EXPECT_EQ(listText(longs), "[0.1, 2.5]");
  // The staged double was narrowed to Float by the commit. Widened again it is the value of 0.1f,
  // which differs from the double 0.1 although the text shows 0.1.
  EXPECT_EQ(zolv_collections_ArrayList_getDouble(longs, 0), static_cast<double>(0.1f));
  zolv_collections_ArrayList_commitDoubleDataSize(longs, -1);
  EXPECT_EQ(zolv_collections_ArrayList_size(longs), 0);
  // Copies for reading: the wrong form gives null.
  EXPECT_EQ(zolv_collections_ArrayList_f64DataPtr(threeInts()), nullptr);
  EXPECT_EQ(zolv_collections_ArrayList_primitiveDataPtr(testing::listOf("ArrayList", {text("a")})), nullptr);
  std::int64_t *copy = zolv_collections_ArrayList_i64DataPtr(threeInts());
  EXPECT_EQ(copy[0] + copy[1] + copy[2], 6);
  void *reals = nullptr;
  // With a null type name the values are read back as written. 1.5 and -2.25 are exact in binary,
  // so they can be compared with ==.
  double *realData = zolv_collections_ArrayList_newDoubleData(2, nullptr, &reals);
  realData[0] = 1.5;
  realData[1] = -2.25;
  zolv_collections_ArrayList_commitDoubleDataSize(reals, 2);
  EXPECT_EQ(listText(reals), "[1.5, -2.25]");
  const double *realCopy = zolv_collections_ArrayList_f64DataPtr(reals);
  ASSERT_NE(realCopy, nullptr);
  EXPECT_EQ(realCopy[0], 1.5);
  EXPECT_EQ(realCopy[1], -2.25);
  EXPECT_EQ(zolv_collections_ArrayList_i64DataPtr(reals), nullptr);
  // CodeUnit commits check every value and keep the old contents on a refusal.
  void *units = zolv_collections_ArrayList_primitiveLiteral0("CodeUnit");
  std::int64_t *unitData = zolv_collections_ArrayList_preparePrimitiveI64Data(units, 2, "CodeUnit");
  unitData[0] = 65;
  // 0x10000 is one past the highest code unit, 0xFFFF. This one value refuses the whole commit, so
  // the valid 65 before it is not stored either and the size stays 0.
  unitData[1] = 0x10000;
  zolv_collections_ArrayList_commitPrimitiveI64DataSize(units, 2);
  EXPECT_EQ(takeError(), "TypeError: CodeUnit code unit out of range (0..0xFFFF)");
  EXPECT_EQ(zolv_collections_ArrayList_size(units), 0);
  // Data handles.
  void *handled = Zolv_allocObject("ArrayList");
  void *handle = zolv_collections_ArrayList_dataHandle(handled);
  // The element is added and read through the handle alone, without naming the list again.
  zolv_collections_ArrayList_addIntToData(handle, 5);
  EXPECT_EQ(zolv_collections_ArrayList_getIntFromData(handle, 0), 5);
  EXPECT_EQ(zolv_collections_ArrayList_sizeFast(Zolv_allocObject("ArrayList")), 0);
}

// The readers of a dynamic-invoke thunk's arguments: packed Int and Double
// elements read in place (the widest Int values keep their sign), every
// other list through its boxes; a list's Int values copied out in one go,
// only when they all fit.
TEST_F(ListNativesTest, ReflectedArgumentsAndIntElementsOfEveryListForm) {
  // The two ends of the 32-bit range come first: a reader that lost the sign would turn
  // -2147483648 into 2147483648.
  void *ints = zolv_collections_ArrayList_intLiteral(3, -2147483648LL, 2147483647LL, 5LL);
  void *doubles = nullptr;
  auto *realData = static_cast<double *>(zolv_collections_ArrayList_newPrimitiveData(2, "Double", &doubles));
  realData[0] = 2.75;
  realData[1] = -3.5;
  zolv_collections_ArrayList_commitPrimitiveDataSizeFast(doubles, 2);
  void *longs = nullptr;
  std::int64_t *longData = zolv_collections_ArrayList_newPrimitiveI64Data(2, "Long", &longs);
  // This is 2^32, whose low 32 bits are all zero, so a reader that cut it to 32 bits would return
  // 0.
  longData[0] = 4294967296LL;
  longData[1] = -7;
  zolv_collections_ArrayList_commitPrimitiveI64DataSize(longs, 2);
  // A list with no declared element type, holding an Int beside a Double, so its elements have to
  // be read through their boxes.
  void *boxes = Zolv_allocObject("ArrayList");
  zolv_collections_ArrayList_add(boxes, boxedInt(-9));
  zolv_collections_ArrayList_add(boxes, boxedDouble(1.5));
  void *synchronised = Zolv_allocObject("ArrayListSync");
  zolv_collections_ArrayList_addAll(synchronised, threeInts());
  // Each element is read both as an integer and as a floating value, so one row carries both
  // expected results.
  struct Case {
    const char *label;
    void *list;
    std::int64_t index;
    std::int64_t integer;
    double floating;
  };
  // Reading a Double as an integer cuts towards zero: 2.75 gives 2 and -3.5 gives -3, not -4.
  const Case cases[] = {
      {"the least Int", ints, 0, -2147483648LL, -2147483648.0},
      {"the greatest Int", ints, 1, 2147483647LL, 2147483647.0},
      {"the last Int", ints, 2, 5, 5.0},
      {"a Double, cut for an integer", doubles, 0, 2, 2.75},
      {"a negative Double", doubles, 1, -3, -3.5},
      {"a Long past 32 bits", longs, 0, 4294967296LL, 4294967296.0},
      {"a negative Long", longs, 1, -7, -7.0},
      {"an Int box", boxes, 0, -9, -9.0},
      {"a Double box", boxes, 1, 1, 1.5},
      {"a synchronised list", synchronised, 2, 3, 3.0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(zolv_collections_ArrayList_reflectedIntegerArgument(c.list, c.index, "Long"), c.integer) << c.label;
    EXPECT_EQ(zolv_collections_ArrayList_reflectedFloatingArgument(c.list, c.index, "Double"), c.floating) << c.label;
    EXPECT_EQ(takeError(), "") << c.label;
  }
  // Past either end the boxed read raises its error.
  (void)zolv_collections_ArrayList_reflectedIntegerArgument(ints, 3, "Long");
  EXPECT_EQ(takeError(), "IndexException: Index out of bounds: index 3, size 3");

  // One attempt to copy a list out. capacity is the room offered to the call, and values is
  // compared only when copied is true.
  struct Copy {
    const char *label;
    void *list;
    std::size_t capacity;
    bool copied;
    std::vector<std::int64_t> values;
  };
  // Two places for three values refuse the whole copy, while an empty list succeeds even with no
  // room. The last three rows offer more room than the list needs, so they are refused for their
  // form and not their length.
  const Copy copies[] = {
      {"every Int fits", ints, 3, true, {-2147483648LL, 2147483647LL, 5}},
      {"one too many", ints, 2, false, {}},
      {"an empty list", zolv_collections_ArrayList_intLiteral(0), 0, true, {}},
      {"Long values", longs, 4, false, {}},
      {"boxes", boxes, 4, false, {}},
      {"a synchronised list", synchronised, 4, false, {}},
  };
  for (const Copy &c : copies) {
    // The capacities in the table must not exceed these four places.
    std::int64_t values[4] = {};
    // Starts at a number no row expects, so the 0 of the empty list has to have been written by
    // the call.
    std::size_t count = 99;
    EXPECT_EQ(packedIntListElements(c.list, values, c.capacity, count), c.copied) << c.label;
    if (c.copied) EXPECT_EQ(std::vector<std::int64_t>(values, values + count), c.values) << c.label;
  }

  // The size of each form, with or without its lock.
  EXPECT_EQ(zolv_collections_ArrayList_size(ints), 3);
  EXPECT_EQ(zolv_collections_ArrayList_size(synchronised), 3);
  EXPECT_EQ(zolv_collections_ArrayList_size(boxes), 2);
  EXPECT_EQ(zolv_collections_ArrayList_size(Zolv_allocObject("ArrayList")), 0);
  EXPECT_EQ(zolv_collections_ArrayList_size(nullptr), 0);
}

// The staged areas of the raw-buffer protocol, of every size from none to
// more than their first room, stay where they were handed out through a
// collection before the commit, and read copies match what was stored.
TEST_F(ListNativesTest, StagedAreasOfAnySizeSurviveACollection) {
  // A collection, then fresh pointer-free blocks of the sizes staged areas
  // take, filled: an area the collector freed would be handed out again here.
  const auto collectAndReuse = [] {
    Zolv_gcCollect();
    for (int i = 0; i < 4000; ++i)
      for (const std::uint64_t size : {16, 32, 64, 512})
        std::memset(Zolv_gcAllocAtomic(size), 0x5A, size);
  };
  for (const std::int64_t count : {0, 1, 2, 3, 37}) {
    // Builds the text a list of count elements should have. For count 3 and 7 * i - 3 it gives
    // "[-3, 4, 11]", and for count 0 it gives "[]".
    const auto expectedText = [&](const std::function<std::string(std::int64_t)> &element) {
      std::string out = "[";
      for (std::int64_t i = 0; i < count; ++i) out += (i == 0 ? "" : ", ") + element(i);
      return out + "]";
    };
    void *ints = Zolv_allocObject("ArrayList<Int>");
    // The staging area has 64-bit places although the list is of Int. Even a count of 0 has to
    // give a usable, non-null area.
    std::int64_t *intData = zolv_collections_ArrayList_prepareIntData(ints, count);
    ASSERT_NE(intData, nullptr) << count;
    for (std::int64_t i = 0; i < count; ++i) intData[i] = 7 * i - 3;
    // The collection has to fall between the last write and the commit. After the commit it would
    // test only the list's own storage.
    collectAndReuse();
    zolv_collections_ArrayList_commitIntDataSize(ints, count);
    EXPECT_EQ(listText(ints), expectedText([](std::int64_t i) { return std::to_string(7 * i - 3); })) << count;
    const std::int64_t *copy = zolv_collections_ArrayList_i64DataPtr(ints);
    // An empty list of the right form still gives a non-null copy, since null is kept for the
    // wrong form.
    ASSERT_NE(copy, nullptr) << count;
    for (std::int64_t i = 0; i < count; ++i) EXPECT_EQ(copy[i], 7 * i - 3) << count << " at " << i;

    void *reals = nullptr;
    double *realData = zolv_collections_ArrayList_newDoubleData(count, nullptr, &reals);
    ASSERT_NE(realData, nullptr) << count;
    // Halves are exact in binary, so both the text and the values read back can be compared
    // exactly.
    for (std::int64_t i = 0; i < count; ++i) realData[i] = static_cast<double>(i) + 0.5;
    collectAndReuse();
    zolv_collections_ArrayList_commitDoubleDataSize(reals, count);
    EXPECT_EQ(listText(reals), expectedText([](std::int64_t i) { return std::to_string(i) + ".5"; })) << count;
    const double *realCopy = zolv_collections_ArrayList_f64DataPtr(reals);
    ASSERT_NE(realCopy, nullptr) << count;
    for (std::int64_t i = 0; i < count; ++i) EXPECT_EQ(realCopy[i], static_cast<double>(i) + 0.5) << count;
  }
}

// Lists made one after another with element types of the same length, or
// one the start of another, each keep their own type.
TEST_F(ListNativesTest, ListsMadeInTurnKeepTheirOwnElementTypes) {
  // The order matters. Long, Byte, Long goes back to a type after another of equal length, and
  // Int, UInt, Int does so with names that share letters, so a type wrongly carried over from the
  // call before would show.
  const char *const names[] = {"Long", "Byte", "Long", "Int", "UInt", "Int", "Short", "UShort", "Short", "Double", "Float"};
  for (const char *name : names) {
    void *list = nullptr;
    ASSERT_NE(zolv_collections_ArrayList_newPrimitiveData(1, name, &list), nullptr) << name;
    EXPECT_EQ(std::string(Zolv_objectTypeName(list)), std::string("zolv.collections.ArrayList<zolv.") + name + ">");
  }
  for (const char *name : names) {
    // The second loop reaches the same types through the full class name. The joined string lives
    // until the end of this statement, so the pointer from c_str() stays valid for the call.
    void *list = Zolv_allocObject((std::string("ArrayList<") + name + ">").c_str());
    zolv_collections_ArrayList_add(list, boxedAs(name, 1));
    // Checked after the add, so storing an element must not change the declared type either.
    EXPECT_EQ(std::string(Zolv_objectTypeName(list)), std::string("zolv.collections.ArrayList<zolv.") + name + ">");
  }
}

// Counts near 2^62 are refused as an OutOfMemoryError, never a short buffer.
TEST_F(ListNativesTest, HugeCountsRaiseOutOfMemory) {
  // At eight bytes an element this is 2^65 bytes, which wraps to 0 in 64-bit arithmetic. A size
  // worked out without an overflow check would look tiny.
  const std::int64_t huge = std::int64_t{1} << 62;
  void *list = Zolv_allocObject("ArrayList<Long>");
  zolv_collections_ArrayList_reserve(list, huge);
  EXPECT_EQ(takeError(), "OutOfMemoryError: Out of memory");
  zolv_collections_ArrayList_reserve(Zolv_allocObject("ArrayList"), huge);
  EXPECT_EQ(takeError(), "OutOfMemoryError: Out of memory");
  void *out = nullptr;
  EXPECT_EQ(zolv_collections_ArrayList_newPrimitiveData(huge, "Long", &out), nullptr);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(takeError(), "OutOfMemoryError: Out of memory");
  // The largest count the parameter can hold, where adding even one would overflow.
  EXPECT_EQ(zolv_collections_ArrayList_newPrimitiveData(std::numeric_limits<std::int64_t>::max(), "Byte", &out),
            nullptr);
  EXPECT_EQ(takeError(), "OutOfMemoryError: Out of memory");
  // Three elements times 2^62 is beyond the range of a signed 64-bit number, so the element count
  // overflows before any byte size is worked out.
  EXPECT_EQ(zolv_collections_ArrayList_repeat(threeInts(), huge), nullptr);
  EXPECT_EQ(takeError(), "OutOfMemoryError: Out of memory");
  EXPECT_EQ(zolv_collections_ArrayList_prepareIntData(threeInts(), huge), nullptr);
  EXPECT_EQ(takeError(), "OutOfMemoryError: Out of memory");
  // A fixed-size Array is held to the same rule through its constructor.
  zolv_collections_Array_ctor(Zolv_allocObject("Array<Long>"), huge);
  EXPECT_EQ(takeError(), "OutOfMemoryError: Out of memory");
}

// Literals of many values, sorts, concatenation, rendering and map growth
// while another thread collects back to back: every value survives.
TEST_F(ListNativesTest, WorkMeetingCollectionsKeepsItsValues) {
  // Declared outside the loop so that collections go on across all the rounds.
  testing::CollectorHammer hammer;
  // At least 20 rounds, and on until the collecting thread has finished two
  // collections (so one began during the work), however slowly a loaded
  // machine schedules it; bounded, and then the expectation below fails.
  for (int round = 0; round < 20 || (hammer.collections() < 2 && round < 20000); ++round) {
    // The objects of a round are held only by local variables here, so the collector has to find
    // them from this running function.
    void *list = Zolv_allocObject("ArrayList");
    // Added from 299.5 down to 0.5, so the sort has to move elements and the sorted list starts at
    // 0.5.
    for (int i = 0; i < 300; ++i) zolv_collections_ArrayList_add(list, boxedDouble(299.5 - i));
    zolv_collections_ArrayList_sort(list);
    void *both = zolv_collections_ArrayList_concat(list, list);
    const std::string textForm = listText(both);
    // The first 12 characters cover two whole elements and the start of the third, enough to show
    // the order without spelling out 600 values.
    EXPECT_EQ(textForm.substr(0, 12), "[0.5, 1.5, 2");
    EXPECT_EQ(zolv_collections_ArrayList_size(both), 600);
    void *map = Zolv_allocObject("HashMap");
    // Enough entries to make the map grow while collections run. The keys looked up below are new
    // strings, so they must match by content and not by identity.
    for (int i = 0; i < 300; ++i) zolv_collections_Map_put(map, text(std::to_string(i).c_str()), boxedDouble(i + 0.5));
    for (int i = 0; i < 300; ++i)
      EXPECT_EQ(Zolv_getField_double(zolv_collections_Map__get(map, text(std::to_string(i).c_str())), "_value"),
                i + 0.5);
    // The source list is passed straight in and no variable here holds it, so it has to survive
    // the sort on the strength of the call alone.
    void *sorted = zolv_collections_ArrayList_sortNew(
        testing::listOf("ArrayList", {text("b"), text("a"), boxedDouble(2.5), text("c")}));
    EXPECT_EQ(listText(sorted), "[\"a\", \"b\", \"c\", 2.5]");
  }
  // Fails when the loop ran out of rounds before two collections finished, since the work would
  // then not have been shown to meet one.
  EXPECT_GE(hammer.collections(), 2);
}

} // namespace
} // namespace zolv::runtime
