/*
 * Checks that runtime values which count as equal also hash alike, and that the hashes have fixed,
 * reproducible values. Three relations are covered: deep equality with its structural hash, the
 * language's own equality and ordering, and the stricter key comparison used by maps. Most tests
 * are tables of values built with the support helpers and run through one loop. The structural
 * hash is also computed by a Python script, which receives a JSON description of each value and
 * answers with one number per line, in the same order as the table. A new case there therefore
 * needs both the value and a matching description.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/MapKeyValue.h"
#include "runtime/core/values/StructuralHash.h"
#include "runtime/core/values/ValueDisplay.h"
#include "runtime/core/values/ValueEquality.h"
#include "tests/unit/runtime/core/ValuesTestSupport.h"

namespace zolv::runtime {
namespace {

using namespace zolv::runtime::testing;

// The cast gives one unsigned type, so results compare directly with the hexadecimal constants and
// with the numbers read from the script.
std::uint64_t hashOf(const void *value) { return static_cast<std::uint64_t>(zolv_Object_hash(value)); }

// Sets the path field directly, so the spelling given here, with its dots or trailing slash, is
// what equality and hash have to deal with.
void *pathObject(const char *className, const char *path) {
  void *object = Zolv_allocObject(className);
  Zolv_setField_ptr(object, "_path", text(path));
  return object;
}

// Each row names two values and whether they are deeply equal. Rows cover numbers across kinds,
// collections across implementations, cycles, paths, plain objects and null.
TEST(EqualityHashTest, DeepEqualityByKindOfValue) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A list can hold itself only once it exists, so it is created empty and then appended to
  // itself. Comparing or hashing such lists must end instead of descending for ever, and two
  // separate cycles of the same shape count as equal.
  void *selfA = list("ArrayList", {});
  listStorageOf(selfA)->pushBack(selfA);
  void *selfB = list("ArrayList", {});
  listStorageOf(selfB)->pushBack(selfB);
  // One box is used on both sides of a row: a NaN equals itself by identity, while a second box
  // holding a NaN does not equal it.
  void *nanBox = real(nan);
  // Two objects without fields are unequal even when their class is the same, so this one is kept
  // in a variable to show that identity still makes it equal.
  void *shared = object("app.Empty", {});
  // The relative path in the table is resolved against the working directory: "dir/./x/.." drops
  // the dot and steps back out of x, which leaves the same directory as the absolute path ending
  // in "dir/".
  const std::filesystem::path here = std::filesystem::current_path();
  struct Case {
    const char *label;
    const void *left;
    const void *right;
    bool equal;
  };
  // Numbers compare by value and not by kind: Int 1 equals Double 1.0. ULong and Long built from
  // -1 share their 64 bits but stand for 18446744073709551615 and -1, so they differ. ArrayList
  // and LinkedList are both lists, whereas Array is a kind of its own. Maps, sets and object
  // fields ignore the order of insertion.
  const Case cases[] = {
      {"lists containing themselves", selfA, selfB, true},
      {"Int 1 and Double 1.0", boxed("Int", 1), real(1.0), true},
      {"ULong max and Long -1", boxed("ULong", -1), boxed("Long", -1), false},
      {"NaN and another NaN", nanBox, real(nan), false},
      {"a NaN and itself", nanBox, nanBox, true},
      {"CodeUnit and Char", boxed("CodeUnit", 65), boxed("Char", 65), false},
      {"two Chars", boxed("Char", 65), boxed("zolv.Char", 65), true},
      {"Booleans", Zolv_boxBool(1), Zolv_boxBool(0), false},
      {"ArrayList and LinkedList", list("ArrayList", {boxed("Int", 1), text("a")}),
       list("LinkedList", {boxed("Long", 1), text("a")}), true},
      {"ArrayList and Array", list("ArrayList", {boxed("Int", 1)}), list("Array", {boxed("Int", 1)}), false},
      {"lists of other lengths", list("ArrayList", {boxed("Int", 1)}), list("ArrayList", {}), false},
      {"HashMap and SortedMap", map("HashMap", {{text("a"), boxed("Int", 1)}, {text("b"), text("x")}}),
       map("SortedMap", {{text("b"), text("x")}, {text("a"), real(1.0)}}), true},
      {"maps with another value", map("HashMap", {{text("a"), boxed("Int", 1)}}),
       map("HashMap", {{text("a"), boxed("Int", 2)}}), false},
      {"hash sets in two orders", set("HashSet", {text("a"), boxed("Int", 2)}),
       set("HashSetSync", {boxed("Int", 2), text("a")}), true},
      {"a generic instance's hash set and a plain one", set("HashSet__T_Int__5f3a", {boxed("Int", 2), boxed("Int", 70000)}),
       set("HashSet<Int>", {boxed("Int", 70000), boxed("Int", 2)}), true},
      {"tuples", tuple({boxed("Int", 1), text("b")}), tuple({boxed("Int", 1), text("b")}), true},
      {"tuples with another component", tuple({boxed("Int", 1)}), tuple({boxed("Int", 2)}), false},
      {"paths", pathObject("Path", (here / "dir" / "").c_str()), pathObject("FolderPath", "dir/./x/.."), true},
      {"paths that differ in case", pathObject("Path", "/A"), pathObject("Path", "/a"), false},
      {"objects with fields in two orders", object("app.P", {{"x", 1}, {"y", 2}}), object("app.P", {{"y", 2}, {"x", 1}}),
       true},
      {"objects with another field value", object("app.P", {{"x", 1}}), object("app.P", {{"x", 2}}), false},
      {"objects of two classes", object("app.P", {{"x", 1}}), object("app.Q", {{"x", 1}}), false},
      {"objects without fields", object("app.Empty", {}), object("app.Empty", {}), false},
      {"an object and itself", shared, shared, true},
      {"an object and a text", object("app.P", {}), text("app.P"), false},
      {"two equal texts", text("same"), text("same"), true},
      {"null and null", nullptr, nullptr, true},
      {"null and a text", nullptr, text(""), false},
  };
  // The call returns an int, hence the comparison with 1 and 0. The label identifies the row when
  // a check fails.
  for (const Case &c : cases) {
    EXPECT_EQ(Zolv_deepEquals(c.left, c.right), c.equal ? 1 : 0) << c.label;
    // Hashes are compared for equal pairs only. Equal values must share a hash, but unequal ones
    // are allowed to collide, so nothing is claimed about them.
    if (c.equal) {
      EXPECT_EQ(hashOf(c.left), hashOf(c.right)) << c.label;
    }
  }
}

TEST(EqualityHashTest, LanguageEqualityAndOrderingWithoutOperators) {
  // The return value tells whether the comparison could be decided, and the result itself arrives
  // in this variable. After a false return the tests do not look at it.
  bool answer = true;
  EXPECT_TRUE(runtimeValuesEqual(object("app.P", {{"x", 1}}), object("app.P", {{"x", 1}}), answer));
  EXPECT_TRUE(answer);
  EXPECT_TRUE(runtimeValuesEqual(nullptr, text("a"), answer));
  EXPECT_FALSE(answer);
  EXPECT_TRUE(runtimeValuesLess(text("ab"), text("b"), answer));
  EXPECT_TRUE(answer);
  EXPECT_TRUE(runtimeValuesLess(text("\xc3\xa9"), text("z"), answer));
  EXPECT_FALSE(answer);  // bytewise: 0xC3 sorts after 'z'
  // A text and a number have no order between them, so the call declines to answer.
  EXPECT_FALSE(runtimeValuesLess(text("a"), boxed("Int", 1), answer));
  EXPECT_FALSE(runtimeValuesLess(boxed("Int", 1), boxed("Int", 2), answer));  // no operator<
  // A comparison that cannot be decided is reported through the return value alone and must leave
  // no pending error.
  EXPECT_EQ(Zolv_hasPendingError(), 0);
}

// The structural hash, written independently in python3 from the value
// descriptions below.
constexpr const char *kHashOracle = R"(import json, struct, sys
M = (1 << 64) - 1
B = 0x14650fb0739d0383
def fnv(data):
    h = B
    for c in data:
        h = ((h ^ c) * 0x100000001b3) & M
    return h
def comb(h, v):
    return (h ^ ((v + 0x9e3779b97f4a7c15 + (h << 6) + (h >> 2)) & M)) & M
S0, S1, S2 = comb(B, 0), comb(B, 1), comb(B, 2)
def number(kind, raw):
    if kind == 's':
        v = raw - (1 << 64) if raw >= 1 << 63 else raw
        return comb(S1 if v < 0 else S0, raw)
    if kind == 'u':
        return comb(S0, raw)
    d = struct.unpack('<d', struct.pack('<Q', raw))[0]
    if d == 0:
        return comb(S0, 0)
    if d == d and d not in (float('inf'), float('-inf')) and d == int(d):
        if -2 ** 63 <= d < 0:
            return comb(S1, int(d) & M)
        if 0 < d < 2 ** 64:
            return comb(S0, int(d))
    return comb(S2, 0x7ff8000000000000 if d != d else raw)
def fold(word, hashes):
    s = x = 0
    for e in hashes:
        s = (s + e * 0x9e3779b185ebca87) & M
        x ^= (e + 0x517cc1b727220a95) & M
    return comb(comb(comb(fnv(word), len(hashes)), s), x)
def sequence(word, items):
    h = comb(fnv(word), len(items))
    for e in items:
        h = comb(h, hashed(e))
    return h
def hashed(v):
    t = v['t']
    if t == 'null': return 0x6e756c6c
    if t == 'self': return 0x7a6f6c766379636c
    if t == 'text': return fnv(v['v'].encode())
    if t in 'sud': return number(t, v['v'])
    if t == 'bool': return 0x626f6f6c74727565 if v['v'] else 0x626f6f6c66616c73
    if t == 'list': return sequence(b'List', v['items'])
    if t == 'array': return sequence(b'Array', v['items'])
    if t == 'tuple': return sequence(b'Tuple', v['items'])
    if t == 'map': return fold(b'Map', [comb(hashed(k), hashed(x)) for k, x in v['entries']])
    if t == 'set': return fold(b'Set', [hashed(e) for e in v['items']])
    h = fnv(v['name'].encode())
    for name, kind, value in sorted(v['fields']):
        h = comb(h, fnv(name.encode()))
        if kind == 'i64': h = comb(comb(h, 1), value & M)
        elif kind == 'double':
            bits = 0 if value in (0, 1 << 63) else (0x7ff8000000000000 if (value >> 52) & 0x7ff == 0x7ff and value & ((1 << 52) - 1) else value)
            h = comb(comb(h, 2), bits)
        elif kind == 'i1': h = comb(comb(h, 3), 1 if value else 0)
        else: h = comb(comb(h, 4), hashed(value))
    return h
for line in sys.stdin:
    print(hashed(json.loads(line)))
)";

// Passes a double as the decimal form of its 64 bits. Negative zero and NaN thereby reach the
// script exactly, where ordinary number text could lose the sign or the payload.
std::string bitsOf(double value) { return std::to_string(std::bit_cast<std::uint64_t>(value)); }

// Compares the runtime's hash with the script's for each kind of value, including empty
// collections, cycles and the limits of the integer ranges.
TEST(EqualityHashTest, StructuralHashesAgreeBitForBitWithTheOracle) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Holds 1 and then itself. The description writes the inner occurrence as "self", which the
  // script hashes as one fixed word, so the runtime must do the same where it meets a list it is
  // still hashing.
  void *cyclic = list("ArrayList", {boxed("Int", 1)});
  listStorageOf(cyclic)->pushBack(cyclic);
  // Used twice in one outer list. That is sharing and not a cycle, so both occurrences must be
  // hashed in full; a mark left behind after the first one would turn the second into "self".
  void *sub = list("ArrayList", {text("s")});
  // The description calls this class "Point", so the part before the dot does not enter the hash.
  // Fields are written in an order that is not alphabetical, while the script sorts them by name.
  // The negative zero must hash as zero bits and the NaN as one fixed pattern.
  void *withDoubleField = Zolv_allocObject("geo.Point");
  Zolv_setField_double(withDoubleField, "x", -0.0);
  Zolv_setField_double(withDoubleField, "n", nan);
  Zolv_setField_i1(withDoubleField, "visible", 1);
  Zolv_setField_ptr(withDoubleField, "label", text("p"));
  Zolv_setField_i64(withDoubleField, "id", -3);
  struct Case {
    const void *value;
    std::string description;
  };
  const std::string subText = R"({"t":"list","items":[{"t":"text","v":"s"}]})";
  // Integral doubles hash like integers while they fit in 64 bits. 9223372036854775808.0 is 2^63
  // and takes the non-negative integer branch, -2^63 takes the negative one, and 2^64 no longer
  // fits and is hashed by its bits, as 2.5 is. Long -1 and ULong -1 share the number
  // 18446744073709551615, but kinds "s" and "u" give them different signs and so different hashes.
  const Case cases[] = {
      {nullptr, R"({"t":"null"})"},
      {text("abc"), R"({"t":"text","v":"abc"})"},
      {text(""), R"({"t":"text","v":""})"},
      {boxed("Int", 1), R"({"t":"s","v":1})"},
      {boxed("Long", -1), R"({"t":"s","v":18446744073709551615})"},
      {boxed("ULong", -1), R"({"t":"u","v":18446744073709551615})"},
      {boxed("Byte", 5), R"({"t":"u","v":5})"},
      {real(0.0), R"({"t":"d","v":)" + bitsOf(0.0) + "}"},
      {real(-0.0), R"({"t":"d","v":)" + bitsOf(-0.0) + "}"},
      {real(-1.0), R"({"t":"d","v":)" + bitsOf(-1.0) + "}"},
      {real(5.0), R"({"t":"d","v":)" + bitsOf(5.0) + "}"},
      {real(2.5), R"({"t":"d","v":)" + bitsOf(2.5) + "}"},
      {real(9223372036854775808.0), R"({"t":"d","v":)" + bitsOf(9223372036854775808.0) + "}"},
      {real(-9223372036854775808.0), R"({"t":"d","v":)" + bitsOf(-9223372036854775808.0) + "}"},
      {real(18446744073709551616.0), R"({"t":"d","v":)" + bitsOf(18446744073709551616.0) + "}"},
      {real(nan), R"({"t":"d","v":)" + bitsOf(nan) + "}"},
      {real(-std::numeric_limits<double>::infinity()),
       R"({"t":"d","v":)" + bitsOf(-std::numeric_limits<double>::infinity()) + "}"},
      {Zolv_boxBool(1), R"({"t":"bool","v":true})"},
      {Zolv_boxBool(0), R"({"t":"bool","v":false})"},
      {list("LinkedList", {}), R"({"t":"list","items":[]})"},
      {list("Array", {}), R"({"t":"array","items":[]})"},
      {cyclic, R"({"t":"list","items":[{"t":"s","v":1},{"t":"self"}]})"},
      {list("ArrayList", {sub, sub}), R"({"t":"list","items":[)" + subText + "," + subText + "]}"},
      {map("HashMap", {}), R"({"t":"map","entries":[]})"},
      {map("SortedMap", {{text("k"), boxed("Int", 1)}, {boxed("Int", 2), nullptr}}),
       R"({"t":"map","entries":[[{"t":"text","v":"k"},{"t":"s","v":1}],[{"t":"s","v":2},{"t":"null"}]]})"},
      {set("HashSet", {}), R"({"t":"set","items":[]})"},
      {set("HashSet", {text("a"), real(0.5)}),
       R"({"t":"set","items":[{"t":"text","v":"a"},{"t":"d","v":)" + bitsOf(0.5) + "}]}"},
      {tuple({boxed("Int", 7), nullptr}), R"({"t":"tuple","items":[{"t":"s","v":7},{"t":"null"}]})"},
      {withDoubleField,
       R"({"t":"obj","name":"Point","fields":[["x","double",)" + bitsOf(-0.0) + R"(],["n","double",)" + bitsOf(nan) +
           R"(],["visible","i1",1],["label","ptr",{"t":"text","v":"p"}],["id","i64",18446744073709551613]]})"},
  };
  const std::filesystem::path dir = std::filesystem::temp_directory_path();
  // The process id keeps test processes that run at the same time from overwriting each other's
  // files.
  const std::string stem = "zolv_hash_oracle_" + std::to_string(::getpid());
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // script before it is run.
  std::ofstream(dir / (stem + ".py")) << kHashOracle;
  {
    // The enclosing block closes this stream, so all descriptions are written out before the
    // command reads them.
    std::ofstream input(dir / (stem + ".in"));
    for (const Case &c : cases) input << c.description << "\n";
  }
  // The command goes through the shell, which performs the redirections.
  const std::string command = std::string(ZOLV_TEST_PYTHON) + " " + (dir / (stem + ".py")).string() + " < " +
                              (dir / (stem + ".in")).string() + " > " + (dir / (stem + ".out")).string();
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream output(dir / (stem + ".out"));
  for (const Case &c : cases) {
    std::uint64_t expected = 0;
    // Answers are matched to cases by position alone. If the output ends early, the test stops
    // here instead of comparing against a number that was not read.
    ASSERT_TRUE(output >> expected);
    EXPECT_EQ(hashOf(c.value), expected) << c.description;
  }
  // Reached only when no ASSERT above has returned, so a run stopped by one leaves its files in
  // place.
  for (const char *suffix : {".py", ".in", ".out"}) std::filesystem::remove(dir / (stem + suffix));

  // The worked values of the hash's own definition.
  EXPECT_EQ(hashOf(nullptr), 0x6e756c6cu);
  EXPECT_EQ(hashOf(text("abc")), 0xe16801510db89efdu);
  // With no bytes to mix in, the hash stays at the starting value, which is B in the script.
  EXPECT_EQ(hashOf(text("")), 0x14650fb0739d0383u);
  EXPECT_EQ(hashOf(real(-0.0)), 0xac2c266087826f14u);
}

// Unlike deep equality, map keys keep their kind: Int 1, Long 1 and Double 1.0 are three different
// keys here.
TEST(EqualityHashTest, MapKeysByKind) {
  // The worked values of the map-key hash.
  EXPECT_EQ(mapKeyValueHash(toMapKeyValue(boxed("Int", 1))), 0x7a68505440165dfeu);
  EXPECT_EQ(mapKeyValueHash(toMapKeyValue(text("abc"))), 0xd6e588edcfce01c1u);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const void *a;
    const void *b;
    bool sameKey;
  };
  // Both zeros form one key, and so do NaNs of either sign, but a Float key never matches a Double
  // key in this table. The bare word 5, which is no object address, is treated as the Int key 5.
  // Objects match by their field values.
  const Case cases[] = {
      {boxed("Int", 1), boxed("Long", 1), false},
      {boxed("Int", 1), real(1.0), false},
      {boxed("Int", 1), text("1"), false},
      {real(0.0), real(-0.0), true},
      {real(nan), real(-nan), true},
      {Zolv_boxFloatingAs(nan, "Float"), real(nan), false},
      {Zolv_boxFloatingAs(0.1, "Float"), real(0.1), false},
      {reinterpret_cast<const void *>(std::uintptr_t{5}), boxed("Int", 5), true},
      {object("app.K", {{"x", 1}}), object("app.K", {{"x", 1}}), true},
      {object("app.K", {{"x", 1}}), object("app.K", {{"x", 2}}), false},
  };
  for (const Case &c : cases) {
    const MapKeyValue a = toMapKeyValue(c.a);
    const MapKeyValue b = toMapKeyValue(c.b);
    EXPECT_EQ(mapKeyValueEqual(a, b), c.sameKey);
    // As with deep equality, only matching keys are required to share a hash.
    if (c.sameKey) {
      EXPECT_EQ(mapKeyValueHash(a), mapKeyValueHash(b));
    }
  }
  // Sorted-map order: integers by value then kind, integers before floating
  // keys, NaN after every number, Float before Double at equal values.
  void *sorted = map("SortedMap", {{real(1.5), text("")},
                                   {boxed("Int", 2), text("")},
                                   {boxed("Long", 1), text("")},
                                   {boxed("Int", 1), text("")},
                                   {text("1"), text("")},
                                   {boxed("UInt", 4294967295), text("")},
                                   {boxed("Int", -1), text("")},
                                   {real(nan), text("")},
                                   {Zolv_boxFloatingAs(nan, "Float"), text("")},
                                   {Zolv_boxFloatingAs(0.1, "Float"), text("")},
                                   {real(0.1), text("")}});
  // Each key is recorded with its type name, because the value alone could not tell Int 1 from
  // Long 1.
  std::vector<std::string> order;
  for (const MapEntry &entry : mapStorageEntries(sideRecordsOf(asRuntimeObject(sorted)).mapStorage))
    order.push_back(objectTypeNameText(entry.key()) + ":" + formatValueForDisplay(entry.key()));
  // The keys were inserted out of order. Int 1 and Long 1 tie by value and are ordered by kind.
  // UInt 4294967295 precedes Double 0.1 because integers come first whatever their size. Double
  // 0.1 precedes Float 0.1 because the Float's stored value is slightly larger; the two NaNs are
  // the pair that shows Float first. The text key follows all numbers.
  const std::vector<std::string> expected = {"Int:-1",       "Int:1",        "Long:1",     "Int:2",
                                             "UInt:4294967295", "Double:0.1", "Float:0.10000000149011612",
                                             "Double:1.5",   "Float:nan",    "Double:nan", "String:1"};
  EXPECT_EQ(order, expected);
}

} // namespace
} // namespace zolv::runtime
