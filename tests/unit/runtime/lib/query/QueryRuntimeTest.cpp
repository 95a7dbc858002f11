// The query runtime's value natives: expression fingerprints, the ordering of
// values and of one ordering key, predicate truth, tuple projections and the
// aggregate test, over QIR records built by hand; the row loops' give-back of
// a dropped list, their refusal of pairs they cannot read, and the rows of
// a source a join takes in place.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/GcAllocators.h"
#include "runtime/core/objects/GcFront.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/core/reflection/ReflectionNatives.h"
#include "runtime/lib/collections/CollectionNatives.h"
#include "runtime/lib/collections/ListConstruction.h"
#include "runtime/lib/query/QueryRuntimeNatives.h"
#include "tests/unit/runtime/core/RuntimeTestSupport.h"

namespace zolv::runtime::testing {
namespace {

// Takes real text: a null pointer cannot become a std::string, so record() tests its names before
// it calls this.
void *str(const char *value) { return newRuntimeString(std::string(value)); }
// The number travels as signed 64 bits whatever the class. An unsigned value above the signed
// range is therefore given by its bit pattern: num("ULong", -1) stands for 2^64 - 1.
void *num(const char *type, std::int64_t value) { return Zolv_boxIntegerAs(value, type); }

// Reads the pending error and clears it, so a check also resets the state for the next one. An
// empty result means that no error was pending; otherwise the text is "type: message", which lets
// one comparison cover both parts.
std::string pendingQueryError() {
  if (!hasPendingError()) return "";
  // The text is copied before the error is cleared, so it does not depend on storage that belongs
  // to the pending error.
  std::string text = std::string(Zolv_lastErrorTypeName()) + ": " + Zolv_lastErrorMessage();
  clearPendingError();
  return text;
}

// Registers the class on the first call and hands out the same name afterwards. Records, their
// operations, plain row objects and the tuples below share it, so the tests need no further class.
const std::string &recordType() {
  static const std::string type = [] {
    std::string name = uniqueName("QirRecord");
    Reflection_registerType(name.c_str(), name.c_str(), 0, nullptr);
    return name;
  }();
  return type;
}

// A QIR record: code < -1 leaves the operation out.
void *record(std::int64_t code, const char *typeName, const char *name, std::initializer_list<void *> arguments = {},
             void *value = nullptr) {
  void *result = Zolv_allocObject(recordType().c_str());
  void *operation = nullptr;
  // -1 is still written as a real operation code; -2 is the value the tests use to leave the field
  // null. The fingerprint of such a record starts with -1.
  if (code >= -1) {
    // The operation is an object of its own with the code in its "value" field, not a number
    // stored in the record.
    operation = Zolv_allocObject(recordType().c_str());
    Zolv_setField_i64(operation, "value", code);
  }
  Zolv_setField_ptr(result, "operation", operation);
  // A null name stays a null field here and is not turned into an empty text. The two fingerprint
  // alike: both give the length 0 and no characters, as the cases with codes 3 and 47 show.
  Zolv_setField_ptr(result, "typeName", typeName == nullptr ? nullptr : str(typeName));
  Zolv_setField_ptr(result, "name", name == nullptr ? nullptr : str(name));
  // The list is made even when there are no arguments, so "arguments" is never null in a record
  // built here. Single elements may be null.
  void *list = Zolv_allocObject("ArrayList");
  for (void *argument : arguments) zolv_collections_ArrayList_add(list, argument);
  Zolv_setField_ptr(result, "arguments", list);
  Zolv_setField_ptr(result, "value", value);
  return result;
}

// Expects that the call left no error. A null result becomes "<null>", which keeps it apart from
// "null", the proper fingerprint of a missing expression.
std::string fingerprint(void *expression) {
  const char *text = zolv_data_internal_QueryRuntime_expressionFingerprint(expression);
  EXPECT_EQ(pendingQueryError(), "");
  return text == nullptr ? "<null>" : text;
}

TEST(QueryRuntime, ExpressionFingerprints) {
  clearPendingError();
  void *alias = record(0, "Long", "abc");
  // The class name of a boxed Long is asked of the runtime, since the fingerprint holds that name
  // and not necessarily the short name given to num().
  const std::string longName = Zolv_objectTypeName(num("Long", 1));
  const std::string prefixedLong = std::to_string(longName.size()) + ":" + longName;
  // An integer is printed as its unsigned 64 bits, so the Long -1 appears as 18446744073709551615.
  const std::uint64_t minusOne = std::numeric_limits<std::uint64_t>::max();
  void *object = Zolv_allocObject(recordType().c_str());
  struct Case {
    void *expression;
    std::string expected;
  };
  // A fingerprint is the code, the type name and the name, both prefixed with their length, then
  // the value for codes 2 and 3, then the arguments in parentheses. The alias gives 0, "4:Long",
  // "3:abc" and "()". After "=", N is null, S a text, # the bits of a number, T true and @ the
  // address of another object. 4607182418800017408 is the bit pattern of the double 1.0.
  const Case cases[] = {
      {alias, "0:4:Long3:abc()"},
      {record(1, "String", "abc", {alias}), "1:6:String3:abc(0:4:Long3:abc())"},
      {record(3, "String", nullptr, {}, str("abc")), "3:6:String0:=6:StringS3:abc()"},
      {nullptr, "null"},
      {record(-2, nullptr, nullptr), "-1:0:0:()"},
      {record(2, "Long", "p", {}, nullptr), "2:4:Long1:p=N()"},
      {record(3, "Long", nullptr, {}, num("Long", -1)), "3:4:Long0:=" + prefixedLong + "#" + std::to_string(minusOne) + "()"},
      {record(3, "Double", nullptr, {}, Zolv_boxDouble(1.0)),
       "3:6:Double0:=" + std::to_string(std::string(Zolv_objectTypeName(Zolv_boxDouble(1.0))).size()) + ":" +
           Zolv_objectTypeName(Zolv_boxDouble(1.0)) + "#4607182418800017408()"},
      {record(3, "Boolean", nullptr, {}, Zolv_boxBool(1)),
       "3:7:Boolean0:=" + std::to_string(std::string(Zolv_objectTypeName(Zolv_boxBool(1))).size()) + ":" +
           Zolv_objectTypeName(Zolv_boxBool(1)) + "T()"},
      {record(3, "Object", nullptr, {}, object),
       "3:6:Object0:=" + std::to_string(recordType().size()) + ":" + recordType() + "@" +
           std::to_string(reinterpret_cast<std::uintptr_t>(object)) + "()"},
      // The value of any other code (an EXISTS subquery) is left out; arguments in order.
      {record(47, "Boolean", "", {alias, nullptr}, object), "47:7:Boolean0:(0:4:Long3:abc(),null)"},
  };
  for (const Case &c : cases) EXPECT_EQ(fingerprint(c.expression), c.expected);
  // Equal Longs fingerprint alike; the same number as Long and as Int do not.
  EXPECT_EQ(fingerprint(record(3, "Long", nullptr, {}, num("Long", 42))),
            fingerprint(record(3, "Long", nullptr, {}, num("Long", 42))));
  // Both records declare the type Long; only the class of the boxed 42 differs. The fingerprints
  // must therefore differ in the class part of the value.
  const std::string asLong = fingerprint(record(3, "Long", nullptr, {}, num("Long", 42)));
  const std::string asInt = fingerprint(record(3, "Long", nullptr, {}, num("Int", 42)));
  EXPECT_NE(asLong, asInt);
  // From the "#" on, both read "#42()": the number itself is written the same way for either
  // class.
  EXPECT_EQ(asLong.substr(asLong.find('#')), asInt.substr(asInt.find('#')));
}

// Covers the plain comparison first, then the wrapper that adds direction and null placement. A
// refused comparison answers 0 and leaves an error, so 0 alone does not mean equal.
TEST(QueryRuntime, CompareValuesAndOrderingKeys) {
  clearPendingError();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    void *a;
    void *b;
    std::int64_t expected;
    std::string error;
  };
  // One object on both sides, next to a later case with two separate texts of equal content; both
  // must answer 0.
  void *same = str("x");
  // Numbers compare by exact value across classes. 2^53 + 1 as a Long is above the double 2^53,
  // although converting it to double would round it to the same number. The Long -1 is below the
  // ULong with the same bits, which is 2^64 - 1. Texts compare by unsigned bytes: "B" (0x42) comes
  // before "a" (0x61), and a text starting with 0xC3 comes after "z" (0x7A).
  const Case cases[] = {
      {nullptr, nullptr, 0, ""},
      {nullptr, num("Int", 5), -1, ""},
      {num("Int", 5), nullptr, 1, ""},
      {same, same, 0, ""},
      {num("Int", 1), Zolv_boxDouble(1.0), 0, ""},
      {num("UInt", std::int64_t{1} << 32), num("Long", -1), 1, ""},
      {num("Long", -1), num("ULong", -1), -1, ""},
      {num("Long", (std::int64_t{1} << 53) + 1), Zolv_boxDouble(9007199254740992.0), 1, ""},
      {str("B"), str("a"), -1, ""},
      {str("abc"), str("ab"), 1, ""},
      {str("\xc3\xa9"), str("z"), 1, ""},
      {str("same"), str("same"), 0, ""},
      {Zolv_boxBool(0), Zolv_boxBool(1), -1, ""},
      {Zolv_boxBool(1), Zolv_boxBool(1), 0, ""},
      {Zolv_boxDouble(nan), num("Int", 1), 0, "zolv.data.QueryTranslationException: NaN has no portable ZQL ordering"},
      {Zolv_boxBool(1), str("true"), 0,
       "zolv.data.QueryTranslationException: Values of type Boolean and String do not have a canonical ZQL ordering"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(zolv_data_internal_QueryRuntime_compareValues(c.a, c.b), c.expected);
    // Compared in the cases without an error too, where the text must be empty. The read clears
    // the error, so a refusal does not leak into the next case.
    EXPECT_EQ(pendingQueryError(), c.error);
  }

  // nullOrdering is 0 for the default, 1 for nulls first and 2 for nulls last.
  struct OrderedCase {
    void *a;
    void *b;
    bool descending;
    std::int64_t nullOrdering;
    std::int64_t expected;
  };
  void *five = num("Int", 5);
  void *six = num("Int", 6);
  // The direction must not simply negate the result when one side is null. For null against 5,
  // descending with nulls first, the answer stays -1; flipping the plain result would give 1 and
  // move the null to the end. For 5 against 6 the direction does flip it, from -1 to 1.
  const OrderedCase ordered[] = {
      // Nulls first, whatever the direction.
      {nullptr, five, true, 1, -1},
      {five, nullptr, true, 1, 1},
      {nullptr, five, false, 1, -1},
      // The default: nulls first ascending, last descending.
      {nullptr, five, true, 0, 1},
      {five, nullptr, true, 0, -1},
      {nullptr, five, false, 0, -1},
      // Nulls last, whatever the direction.
      {nullptr, five, false, 2, 1},
      {five, nullptr, false, 2, -1},
      {nullptr, five, true, 2, 1},
      // Two values, or two nulls: the direction alone.
      {five, six, false, 1, -1},
      {five, six, true, 1, 1},
      {six, five, true, 2, -1},
      {nullptr, nullptr, true, 2, 0},
  };
  for (const OrderedCase &c : ordered) {
    SCOPED_TRACE(std::to_string(c.descending) + " " + std::to_string(c.nullOrdering));
    EXPECT_EQ(zolv_data_internal_QueryRuntime_compareOrderedValues(c.a, c.b, c.descending, c.nullOrdering),
              c.expected);
    EXPECT_EQ(pendingQueryError(), "");
  }
}

TEST(QueryRuntime, PredicateTruthAndAggregates) {
  clearPendingError();
  // A null predicate counts as not true and is no error, unlike the text further down, which also
  // answers false but leaves an exception pending.
  EXPECT_FALSE(zolv_data_internal_QueryRuntime_predicateTruth(nullptr));
  EXPECT_TRUE(zolv_data_internal_QueryRuntime_predicateTruth(Zolv_boxBool(1)));
  EXPECT_FALSE(zolv_data_internal_QueryRuntime_predicateTruth(Zolv_boxBool(0)));
  EXPECT_EQ(pendingQueryError(), "");
  EXPECT_FALSE(zolv_data_internal_QueryRuntime_predicateTruth(str("yes")));
  EXPECT_EQ(pendingQueryError(), "zolv.data.QueryTranslationException: ZQL predicate did not evaluate to Boolean");

  void *alias = record(0, "Customer", "c");
  // A property read over the alias, used as an argument that holds no aggregate at any depth.
  void *property = record(1, "Long", "total", {alias});
  // SUM (42) two levels down counts; an aggregate held as a value does not.
  EXPECT_TRUE(zolv_data_internal_QueryRuntime_aggregateExpression(record(15, "Boolean", "", {record(40, "Long", "", {property}), record(3, "Long", "")})));
  // 39 and 43 are accepted while their neighbours 38 and 44 are refused, which pins both ends of
  // the range of aggregate codes.
  EXPECT_TRUE(zolv_data_internal_QueryRuntime_aggregateExpression(record(39, "Long", "")));
  EXPECT_TRUE(zolv_data_internal_QueryRuntime_aggregateExpression(record(43, "Long", "")));
  EXPECT_FALSE(zolv_data_internal_QueryRuntime_aggregateExpression(record(38, "Long", "", {property})));
  EXPECT_FALSE(zolv_data_internal_QueryRuntime_aggregateExpression(record(44, "Long", "", {property})));
  // The aggregate sits in the "value" field and the arguments are empty. The search follows
  // arguments and must not descend into the value.
  EXPECT_FALSE(zolv_data_internal_QueryRuntime_aggregateExpression(record(47, "Boolean", "", {}, record(40, "Long", ""))));
  EXPECT_FALSE(zolv_data_internal_QueryRuntime_aggregateExpression(nullptr));
  EXPECT_EQ(pendingQueryError(), "");
}

// The constructor fixes the length before the elements are stored by index, so it has to run
// first. An empty list gives an array of length 0, which is not the same to createTuple as a null
// array.
void *arrayOf(std::initializer_list<void *> elements) {
  void *array = Zolv_allocObject("Array<Object>");
  zolv_collections_Array_ctor(array, static_cast<std::int64_t>(elements.size()));
  std::int64_t index = 0;
  for (void *element : elements) zolv_collections_Array_operator_index_eq(array, index++, element);
  return array;
}

TEST(QueryRuntime, TupleProjections) {
  clearPendingError();
  const std::string refused = "zolv.data.QueryTranslationException: ZQL tuple projection requires a concrete type and positional values";
  // Three calls lack something the projection needs: an empty type name, a null type name and a
  // null array. They must all return null with the same message.
  EXPECT_EQ(zolv_data_internal_QueryRuntime_createTuple("", arrayOf({})), nullptr);
  EXPECT_EQ(pendingQueryError(), refused);
  EXPECT_EQ(zolv_data_internal_QueryRuntime_createTuple(nullptr, arrayOf({})), nullptr);
  EXPECT_EQ(pendingQueryError(), refused);
  EXPECT_EQ(zolv_data_internal_QueryRuntime_createTuple("Tuple", nullptr), nullptr);
  EXPECT_EQ(pendingQueryError(), refused);

  const std::string type = recordType();
  // No values at all is a valid projection: the tuple exists, its size is 0 and it has no "_0"
  // slot.
  void *empty = zolv_data_internal_QueryRuntime_createTuple(type.c_str(), arrayOf({}));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(Zolv_getField_i64(empty, "size"), 0);
  EXPECT_EQ(findFieldSlot(static_cast<RuntimeObject *>(empty), "_0"), nullptr);
  void *name = str("Ada");
  // Element i becomes the field "_i", so the name lands in "_0" and the null in "_1". The size
  // counts the null as well and is 2.
  void *pair = zolv_data_internal_QueryRuntime_createTuple(type.c_str(), arrayOf({name, nullptr}));
  ASSERT_NE(pair, nullptr);
  EXPECT_EQ(Zolv_getField_i64(pair, "size"), 2);
  // Compares addresses: the tuple holds the very object it was given, not an equal text.
  EXPECT_EQ(Zolv_getField_ptr(pair, "_0"), name);
  EXPECT_EQ(Zolv_getField_ptr(pair, "_1"), nullptr);
  // Reading null from "_1" does not show that the field was stored, so the slot itself is looked
  // up.
  EXPECT_NE(findFieldSlot(static_cast<RuntimeObject *>(pair), "_1"), nullptr);
  EXPECT_EQ(std::string(Zolv_objectTypeName(pair)), type);
  EXPECT_EQ(pendingQueryError(), "");
}

// A list given back is left empty and still a list; anything else is left
// as it is.
TEST(QueryRuntime, GiveBackEmptiesOnlyLists) {
  // sizeBefore is checked first, so that a list which was empty from the start cannot pass for one
  // that was emptied.
  struct Case {
    const char *name;
    void *list;
    std::int64_t sizeBefore;
  };
  std::vector<void *> objects;
  for (int i = 0; i < 100; ++i) objects.push_back(str("row"));
  const std::vector<std::int64_t> numbers = {4, 8, 15, 16, 23, 42, 7, 9, 11};
  // Covers a long and a short list of objects, a list made from raw integers and a list that is
  // empty already. The short one reuses the first two of the 100 texts.
  const Case cases[] = {
      {"objects", newListFromValues(false, objects.data(), objects.size()), 100},
      {"packed integers", newIntList(numbers.data(), numbers.size()), 9},
      {"short", newListFromValues(false, objects.data(), 2), 2},
      {"empty", newListFromValues(false, nullptr, 0), 0},
  };
  for (const Case &c : cases) {
    ASSERT_EQ(zolv_collections_ArrayList_sizeFast(c.list), c.sizeBefore) << c.name;
    zolv_data_internal_LocalQueryRows_giveBack(c.list);
    EXPECT_FALSE(hasPendingError()) << c.name;
    EXPECT_EQ(zolv_collections_ArrayList_sizeFast(c.list), 0) << c.name;
    // Adding after the give-back shows that the list can still grow from its emptied state; the
    // size must become 1, not the old size plus one.
    zolv_collections_ArrayList_add(c.list, num("Int", 5));
    EXPECT_EQ(zolv_collections_ArrayList_sizeFast(c.list), 1) << c.name;
  }
  // Neither a text nor null is a list. Both calls must pass without an error, and the text must
  // keep its content.
  void *text = str("kept");
  zolv_data_internal_LocalQueryRows_giveBack(text);
  zolv_data_internal_LocalQueryRows_giveBack(nullptr);
  EXPECT_FALSE(hasPendingError());
  EXPECT_EQ(std::string(static_cast<const char *>(text)), "kept");
}

// Group keys (and distinct values) are one when "==" takes them for equal:
// numbers by their value whatever their classes, texts by their bytes,
// null with null; groups in the order of their first rows.
TEST(QueryRuntime, GroupKeysAreEqualByValue) {
  // groups holds row positions: {{0, 1}, {2}} means that rows 0 and 1 share a key and row 2 stands
  // alone.
  struct Case {
    const char *name;
    RootedValueVector keys;
    std::vector<std::vector<std::int64_t>> groups;
  };
  auto d = [](double value) { return Zolv_boxFloatingAs(value, "Double"); };
  auto f = [](double value) { return Zolv_boxFloatingAs(value, "Float"); };
  // Passed to num() as -1, whose 64 bits read as 2^64 - 1 in a ULong.
  const std::int64_t ulongMax = -1;
  // Several keys lie where a conversion to double would merge different numbers. The Long 2^63 - 1
  // rounds to 2^63 and the ULong 2^64 - 1 rounds to 2^64, yet both must stay apart from those
  // doubles. Equal bits do not suffice either: -1 and 2^64 - 1 are two groups. -0.0 joins 0, and
  // the text "1" does not join the number 1. Two NaNs form one group, although they are unequal in
  // ordinary floating-point comparison.
  const Case cases[] = {
      {"one of every class",
       {num("Int", 1), d(1.0), num("Long", 1), f(1.0), num("ULong", 1), num("Byte", 1)},
       {{0, 1, 2, 3, 4, 5}}},
      {"2^63", {num("ULong", std::numeric_limits<std::int64_t>::min()), d(9223372036854775808.0),
                num("Long", std::numeric_limits<std::int64_t>::max())},
       {{0, 1}, {2}}},
      {"-1 is no ULong", {num("Long", -1), num("ULong", ulongMax), d(-1.0), num("Int", -1)}, {{0, 2, 3}, {1}}},
      {"2^64 is no ULong", {d(18446744073709551616.0), num("ULong", ulongMax)}, {{0}, {1}}},
      {"zeros and halves", {d(-0.0), num("Int", 0), d(0.5), f(0.5), d(0.25)}, {{0, 1}, {2, 3}, {4}}},
      {"texts and null", {str("1"), num("Int", 1), nullptr, str("1"), nullptr}, {{0, 3}, {1}, {2, 4}}},
      {"NaN", {d(std::nan("")), d(std::nan("")), d(1.5)}, {{0, 1}, {2}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    RootedValueVector rows;
    // Every row is a Long holding its own position, so the groups that come back can be read as
    // positions.
    for (std::size_t i = 0; i < c.keys.size(); ++i) rows.push_back(num("Long", static_cast<std::int64_t>(i)));
    // lists[0] holds the rows, lists[1] the keys at the same positions, and lists[2] receives the
    // result of grouping the one by the other.
    RootedValueVector lists{newListFromValues(false, rows.data(), rows.size())};
    lists.push_back(newListFromValues(false, c.keys.data(), c.keys.size()));
    lists.push_back(zolv_data_internal_LocalQueryRows_group(lists[0], lists[1]));
    void *groups = lists[2];
    // Stops the test before the result is walked as a list of lists, which it need not be after an
    // error.
    ASSERT_EQ(pendingQueryError(), "");
    std::vector<std::vector<std::int64_t>> found;
    for (std::int64_t g = 0; g < zolv_collections_ArrayList_size(groups); ++g) {
      void *group = zolv_collections_ArrayList_operator_index(groups, g);
      found.emplace_back();
      for (std::int64_t r = 0; r < zolv_collections_ArrayList_size(group); ++r)
        found.back().push_back(Zolv_getField_i64(zolv_collections_ArrayList_operator_index(group, r), "_value"));
    }
    // The comparison is sensitive to order, both among the groups and among the rows inside a
    // group.
    EXPECT_EQ(found, c.groups);
  }
}

// Pairs a pending join's loop cannot read answer null without a call or an
// error: the library then tests the rows one by one.
TEST(QueryRuntime, KeptPairsRefusesPairsItCannotRead) {
  // Two rows on the left and one on the right, so that an index valid on one side can be out of
  // range on the other.
  std::vector<void *> rows = {str("a"), str("b")};
  void *lefts = newListFromValues(false, rows.data(), rows.size());
  void *rights = newListFromValues(false, rows.data(), 1);
  void *predicate = Zolv_allocObject(recordType().c_str());
  void *row = Zolv_allocObject(recordType().c_str());
  struct Case {
    const char *name;
    std::vector<std::int64_t> pairs;
  };
  // The pairs are a flat list of left index, right index. {2, 0} fails on the left, where the last
  // index is 1; {0, 1} fails on the right, where the last index is 0. Three numbers leave a pair
  // without its second half.
  const Case cases[] = {
      {"odd count", {0, 0, 1}},
      {"row past the end", {2, 0}},
      {"element past the end", {0, 1}},
      {"below -1", {-2, 0}},
  };
  for (const Case &c : cases) {
    void *pairs = newIntList(c.pairs.data(), c.pairs.size());
    // Predicate and row are both given here, so the refusal comes from the pairs.
    EXPECT_EQ(zolv_data_internal_LocalQueryRows_keptPairs(lefts, rights, pairs, predicate, row, false), nullptr) << c.name;
    EXPECT_EQ(pendingQueryError(), "") << c.name;
  }
  // The pair (0, 0) is in range on both sides, so the two calls that use it are refused for the
  // missing predicate and the missing row.
  const std::int64_t none[] = {0, 0};
  EXPECT_EQ(zolv_data_internal_LocalQueryRows_keptPairs(lefts, rights, newIntList(none, 2), nullptr, row, false), nullptr);
  EXPECT_EQ(zolv_data_internal_LocalQueryRows_keptPairs(lefts, rights, newIntList(none, 2), predicate, nullptr, false),
            nullptr);
  EXPECT_EQ(pendingQueryError(), "");
}

// A join takes a source's rows in place only when they are the list that
// appendSource filled, of objects it tested, unchanged and in the epoch it
// filled them; once. Any other rows are copied (null here).
TEST(QueryRuntime, TakeSourceTakesOnlyTheListItsCopyFilled) {
  std::vector<void *> objects;
  for (int i = 0; i < 5; ++i) objects.push_back(Zolv_allocObject(recordType().c_str()));
  void *items = newListFromValues(false, objects.data(), objects.size());
  // The rows are looked for in an object of this query class, under the field "_rows".
  const std::string resultClass = "zolv.data.Query<" + recordType() + ">";
  const auto resultOf = [&](void *rows) {
    void *query = Zolv_allocObject(resultClass.c_str());
    Zolv_setField_ptr(query, "_rows", rows);
    return query;
  };
  // A source's copy of the items, as collectionSource makes it.
  const auto filled = [&](const char *elementType) {
    // The element type decides whether the copy can be taken later. appendSource fills a list of
    // "Object" as well and returns true, but the join must then not take it.
    void *rows = newEmptyPrimitiveList(elementType, false);
    EXPECT_TRUE(zolv_data_internal_LocalQueryRows_appendSource(rows, items));
    EXPECT_EQ(zolv_collections_ArrayList_sizeFast(rows), 5);
    return rows;
  };
  // The query is built by a function that runs just before the check, because taking depends on
  // what happened since the last fill. Building all the queries in advance would let later fills
  // disturb earlier cases. The function also reports its list through rows, for the comparison
  // with the answer.
  struct Case {
    const char *name;
    std::function<void *(void *&rows)> query; // the result the join is given, after what happens meanwhile
    bool taken;
  };
  const Case cases[] = {
      {"the source's copy", [&](void *&rows) { rows = filled(recordType().c_str()); return resultOf(rows); }, true},
      {"the copy taken before",
       [&](void *&rows) {
         rows = filled(recordType().c_str());
         void *query = resultOf(rows);
         // The first take succeeds and uses up the permission, so the loop's second take of the
         // same query must answer null.
         EXPECT_EQ(zolv_data_internal_LocalQueryRows_takeSource(query), rows);
         return query;
       },
       false},
      {"the program's list",
       [&](void *&rows) {
         // A fill comes first, so that one has just taken place; the query still holds another
         // list, the source items themselves, and that list must not be taken.
         filled(recordType().c_str());
         rows = items;
         return resultOf(items);
       },
       false},
      {"a copy into a list of objects", [&](void *&rows) { rows = filled("Object"); return resultOf(rows); }, false},
      {"a copy grown since",
       [&](void *&rows) {
         rows = filled(recordType().c_str());
         // The list is the one that was filled, but it now has six elements instead of five, so it
         // no longer matches what was tested.
         zolv_collections_ArrayList_add(rows, objects[0]);
         return resultOf(rows);
       },
       false},
      {"a copy of an epoch gone by",
       [&](void *&rows) {
         rows = filled(recordType().c_str());
         void *query = resultOf(rows);
         // An allocation and its release between the fill and the take move the runtime on to
         // another epoch; the list itself is untouched.
         Zolv_gcFree(Zolv_gcAlloc(32));
         return query;
       },
       false},
      {"the copy itself, not a query result", [&](void *&rows) { rows = filled(recordType().c_str()); return rows; },
       false},
  };
  for (const Case &c : cases) {
    void *rows = nullptr;
    void *query = c.query(rows);
    // A successful take returns the same list by address, not a copy. A refusal is a plain null
    // without an error, as the next check confirms.
    EXPECT_EQ(zolv_data_internal_LocalQueryRows_takeSource(query), c.taken ? rows : nullptr) << c.name;
    EXPECT_EQ(pendingQueryError(), "") << c.name;
  }
}

} // namespace
} // namespace zolv::runtime::testing
