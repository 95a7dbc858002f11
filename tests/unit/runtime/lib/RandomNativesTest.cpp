// The random sources and the Random natives: the generators' steps and the
// fixed grouping of the buffer fill against python3 integer arithmetic from
// fixed states, randInt's three paths and their rejections through injected
// draws, and the random fill of lists.
#include <cinttypes>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "CollectionsTestSupport.h"
#include "runtime/core/objects/TypeNames.h"
#include "runtime/lib/GcRootSlotGuard.h"
#include "runtime/lib/collections/ListStorageOperations.h"
#include "runtime/lib/math/NDArrayModel.h"
#include "runtime/lib/math/NDArrayNatives.h"
#include "runtime/lib/math/RandomSource.h"

namespace zolv::runtime {
namespace {

using testing::boxedDouble;
using testing::boxedInt;
using testing::takeError;

// An error left by earlier code is cleared before each test, and none may be pending after it. A
// test that provokes an error therefore has to take it itself.
class RandomNativesTest : public ::testing::Test {
protected:
  void SetUp() override { Zolv_clearLastErrorState(); }
  void TearDown() override { EXPECT_EQ(takeError(), ""); }
};

// The fixed width of 16 digits matches the %016x of the script, so leading zeros do not break the
// comparison of texts.
std::string randomHex(std::uint64_t value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%016" PRIx64, value);
  return buffer;
}

// Seventeen significant digits are enough to tell any two finite doubles apart, so equal texts
// mean equal values, and python3 formats them the same way.
std::string randomExact(double value) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.17g", value);
  return buffer;
}

// Five SplitMix64 outputs and five xorshift128+ doubles from fixed states,
// then the grouped sums of 6 and 9 fixed values, in python3.
const char *kGeneratorOracle = R"(
import sys
M = (1 << 64) - 1
def splitmix(state):
    out = []
    for _ in range(5):
        state = (state + 0x9e3779b97f4a7c15) & M
        z = state
        z = ((z ^ (z >> 30)) * 0xbf58476d1ce4e5b9) & M
        z = ((z ^ (z >> 27)) * 0x94d049bb133111eb) & M
        out.append(z ^ (z >> 31))
    return out
def xorshift(s0, s1):
    out = []
    for _ in range(5):
        x, y = s0, s1
        s0 = y
        x = (x ^ (x << 23)) & M
        s1 = x ^ y ^ (x >> 17) ^ (y >> 26)
        out.append(((y + s1) & M) >> 11)
    return out
def grouped(v):
    s, i = 0.0, 0
    while len(v) - i >= 4:
        s = s + (((v[i + 1] + v[i]) + v[i + 2]) + v[i + 3]); i += 4
    for x in v[i:]:
        s += x
    return s
def fourway(v):
    a = [0.0] * 4; i = 0
    while len(v) - i >= 4:
        for k in range(4): a[k] += v[i + k]
        i += 4
    t = (a[3] + a[2]) + (a[1] + a[0])
    for x in v[i:]:
        t += x
    return t
for line in sys.stdin:
    kind, *args = line.split()
    if kind == 'splitmix':
        print(' '.join('%016x' % v for v in splitmix(int(args[0], 16))))
    elif kind == 'xorshift':
        print(' '.join('%.17g' % (v * 2.0 ** -53) for v in xorshift(int(args[0], 16), int(args[1], 16))))
    else:
        v = [float(a) for a in args]
        print('%.17g %.17g' % (grouped(v), fourway(v)))
)";

TEST_F(RandomNativesTest, GeneratorStepsAndGroupedSumsMatchPython) {
  // The state of all ones makes the first addition wrap past 64 bits, which the script imitates
  // with its mask M.
  const std::vector<std::uint64_t> splitStates = {0, 0xd1b54a32d192ed03ULL, 0xffffffffffffffffULL};
  // A pair of two zero words would be useless here, since xorshift would then yield zeros for
  // ever.
  const std::vector<std::pair<std::uint64_t, std::uint64_t>> xorStates = {
      {1, 0xd1b54a32d192ed03ULL}, {0x0123456789abcdefULL ^ 0x9e3779b97f4a7c15ULL, 0xd1b54a32d192ed03ULL}};
  // Large values that cancel make the order of addition visible. In the first list the grouped sum
  // loses 0.1 and 0.7 beside 1e16 and ends near 1.2; the four-way sum cancels 1e16 first and ends
  // near 2.0. The lengths 6, 9 and 1 cover one group, two groups and no group, each with a
  // remainder.
  const std::vector<std::vector<double>> sums = {
      {0.1, 0.7, 1e16, -1e16, 0.3, 0.9}, {1e-3, 2.5, 3.25, 1e20, 7.0, -1e20, 0.125, 9.5, 1e-9}, {0.5}};
  std::vector<std::string> input;
  for (std::uint64_t s : splitStates) input.push_back("splitmix " + randomHex(s));
  for (auto [s0, s1] : xorStates) input.push_back("xorshift " + randomHex(s0) + " " + randomHex(s1));
  for (const auto &values : sums) {
    std::string line = "sum";
    for (double v : values) line += " " + randomExact(v);
    input.push_back(line);
  }
  const std::vector<std::string> oracle = testing::pythonOracle("random_oracle", kGeneratorOracle, input);
  ASSERT_EQ(oracle.size(), input.size());
  // One counter runs through all three loops, so they must keep the order in which the input lines
  // were built.
  std::size_t row = 0;
  for (std::uint64_t s : splitStates) {
    std::string line;
    // The generator advances the state it is given, so it works on a copy.
    std::uint64_t state = s;
    for (int i = 0; i < 5; ++i) line += (i == 0 ? "" : " ") + randomHex(splitMix64Next(state));
    EXPECT_EQ(line, oracle[row++]);
  }
  for (auto [s0, s1] : xorStates) {
    std::string line;
    for (int i = 0; i < 5; ++i) line += (i == 0 ? "" : " ") + randomExact(xorshift128PlusNextDouble(s0, s1));
    EXPECT_EQ(line, oracle[row++]);
  }
  for (const auto &values : sums) {
    std::vector<double> written(values.size());
    std::size_t next = 0;
    // The source is asked for one value at a time. The comparison of written with values shows
    // that the draws land in order, whatever the grouping of the sum.
    const double grouped = fillDoublesGrouped(written.data(), values.size(), [&] { return values[next++]; });
    EXPECT_EQ(written, values);
    EXPECT_EQ(randomExact(grouped) + " " + randomExact(sumDoublesFourWay(values.data(), values.size())), oracle[row++]);
  }
}

TEST_F(RandomNativesTest, BoundedIntegersTakeTheirPathAndRejectTheLowDraws) {
  // The consumed field counts rejected draws too, so a row fails when the right value comes out
  // after the wrong number of draws.
  struct Row {
    std::int64_t minimum, maximum;
    std::vector<std::uint64_t> draws;  // consumed in order
    std::int64_t expected;
    std::size_t consumed;
  };
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  // Draws below the threshold are rejected so that the rest divides evenly. For six values, 2^32 -
  // 4 = 4294967292 draws remain, exactly 715827882 for each result. The last row shows that a
  // range of one value still uses up a draw.
  const Row rows[] = {
      // The whole 64-bit range: min plus one raw draw, wrapping.
      {kMin, kMax, {5}, kMin + 5, 1},
      // 2^32 values: the 64-bit path, nothing rejected, the low half used.
      {0, 4294967295, {0xAAAABBBB00000007ULL}, 7, 1},
      // 2^32 - 1 values: the 32-bit path, upper halves only; 0 is below the
      // threshold (1) and drawn again.
      {10, 4294967304, {0x00000000FFFFFFFFULL, 0x0000000500000000ULL}, 15, 2},
      // Six values: threshold (2^32 - 6) mod 6 = 4; upper halves 3 and 4.
      {1, 6, {0x0000000300000000ULL, 0x0000000400000000ULL}, 1 + 4 % 6, 2},
      // 3 * 2^32 values: threshold (2^64 - r) mod r = 2^32; one draw below it.
      {0, 3 * 4294967296LL - 1, {0xFFFFFFFFULL, 0x100000000ULL}, static_cast<std::int64_t>(0x100000000ULL % (3 * 4294967296ULL)), 2},
      {5, 5, {0x1234}, 5, 1},
  };
  for (const Row &row : rows) {
    std::deque<std::uint64_t> draws(row.draws.begin(), row.draws.end());
    std::size_t consumed = 0;
    // The lambda stands in for the generator, which makes each path and each rejection repeatable.
    const std::int64_t value = uniformIntegerBetween(row.minimum, row.maximum, [&] {
      ++consumed;
      const std::uint64_t d = draws.front();
      draws.pop_front();
      return d;
    });
    EXPECT_EQ(value, row.expected) << row.minimum << " " << row.maximum;
    EXPECT_EQ(consumed, row.consumed);
  }
  for (int i = 0; i < 20; ++i) EXPECT_EQ(zolv_math_Random_randInt(5, 5), 5);
  // Reversed bounds return 0 as well as raising, and 0 can be a valid result elsewhere, so the
  // pending error is what tells them apart.
  EXPECT_EQ(zolv_math_Random_randInt(6, 5), 0);
  EXPECT_EQ(takeError(), "ValueException: max must be >= min");
  EXPECT_EQ(zolv_math_Random_randLongNative(6, 5), 0);
  EXPECT_EQ(takeError(), "ValueException: max must be >= min");
  for (int i = 0; i < 200; ++i) {
    const std::int64_t die = zolv_math_Random_randInt(1, 6);
    EXPECT_TRUE(die >= 1 && die <= 6);
    const double unit = zolv_math_Random_random();
    EXPECT_TRUE(unit >= 0.0 && unit < 1.0);
  }
  // The two extreme draws mark the ends of the half-open range. Converting 2^64 - 1 directly to a
  // double would round it up to 2^64 and give 1.0 after scaling, which must not happen.
  EXPECT_EQ(unitDoubleOfDraw(0), 0.0);
  EXPECT_LT(unitDoubleOfDraw(~std::uint64_t{0}), 1.0);
}

TEST_F(RandomNativesTest, RandomFillOfLists) {
  // All ten slots share one boxed 9. The last slot then gets its own object, so that its address
  // can later prove that the slot was not touched.
  void *ten = testing::listOf("ArrayList", std::vector<void *>(10, boxedInt(9)));
  void *kept = boxedInt(9);
  zolv_collections_ArrayList_operator_index_eq(ten, 9, kept);
  // A count of zero is valid and changes nothing.
  zolv_math_Random_fillRandom(ten, 0);
  EXPECT_EQ(Zolv_getField_i64(boxedElementAt(*listStorageOf(ten), 0), "_value"), 9);
  zolv_math_Random_fillRandom(ten, 4);
  ListStorage &storage = *listStorageOf(ten);
  // Filling fewer elements than the list holds replaces the first ones and does not shorten the
  // list.
  EXPECT_EQ(elementCount(storage), 10u);
  for (std::uint64_t i = 0; i < 4; ++i) {
    const double x = Zolv_getField_double(boxedElementAt(storage, i), "_value");
    EXPECT_TRUE(x >= 0.0 && x < 1.0);
  }
  EXPECT_EQ(boxedElementAt(storage, 9), kept);
  zolv_math_Random_fillRandom(ten, -1);
  EXPECT_EQ(takeError(), "ValueException: random fill count must be non-negative");
  void *ints = nullptr;
  zolv_collections_ArrayList_newPrimitiveData(2, "Int", &ints);
  // An Int list is refused before any element is written, so its first value is still 0.
  zolv_math_Random_fillRandom(ints, 2);
  EXPECT_EQ(takeError(), "TypeError: random fill requires a floating-point list");
  EXPECT_EQ(elementAsLong(*listStorageOf(ints), 0), 0);
  // The list starts empty and grows to the count. Its type name decides that the new elements are
  // boxed as Float.
  void *floats = Zolv_allocObject("ArrayList<Float>");
  zolv_math_Random_fillRandom(floats, 3);
  ListStorage &floatStorage = *listStorageOf(floats);
  ASSERT_EQ(elementCount(floatStorage), 3u);
  for (std::uint64_t i = 0; i < 3; ++i)
    EXPECT_EQ(runtimeSimpleTypeName(Zolv_objectTypeName(boxedElementAt(floatStorage, i))), "Float");
  void *packed = nullptr;
  // This list stores its scalars packed and starts with one element, so the fill has to extend
  // that storage to five.
  zolv_collections_ArrayList_newPrimitiveData(1, "Float", &packed);
  zolv_math_Random_fillRandom(packed, 5);
  ListStorage &packedStorage = *listStorageOf(packed);
  ASSERT_EQ(elementCount(packedStorage), 5u);
  for (std::uint64_t i = 0; i < 5; ++i) {
    const double x = scalarAsDouble(packedStorage, i);
    // The value survives a round trip through float, which shows that it was stored in single
    // precision.
    EXPECT_EQ(x, static_cast<double>(static_cast<float>(x)));
    // The upper bound is inclusive here, unlike above: a double just below 1, such as 1 - 2^-53,
    // becomes exactly 1.0 when rounded to float.
    EXPECT_TRUE(x >= 0.0 && x <= 1.0);
  }
  // A null list is ignored without an error, which the check in TearDown confirms.
  zolv_math_Random_fillRandom(nullptr, 3);
}

} // namespace
} // namespace zolv::runtime
