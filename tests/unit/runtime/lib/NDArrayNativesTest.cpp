// The NDArray natives by their host-table names: shape checks and the shared
// shape lists, the states of the dense double mirror, the classification of
// data lists, every kernel with its messages (packed wraps, the integer and
// floating mixes, the domain checks), element access, the matrix product,
// the sums with their fixed grouping, sort with NaN, the random fill, and a
// collector forced while kernels and products run.
#include <gc.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "CollectionsTestSupport.h"
#include "runtime/core/objects/GcFront.h"
#include "runtime/core/objects/NDArrayRecords.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/core/objects/TypeNames.h"
#include "runtime/lib/GcRootSlotGuard.h"
#include "runtime/lib/collections/ListStorageOperations.h"
#include "runtime/lib/math/NDArrayModel.h"
#include "runtime/lib/math/NDArrayNatives.h"
#include "runtime/lib/math/RandomSource.h"

namespace zolv::runtime {
namespace {

using testing::boxedAs;
using testing::boxedBool;
using testing::boxedDouble;
using testing::boxedInt;
using testing::takeError;
using testing::text;

// These names go to Zolv_allocObject and are compared as whole strings with the class names of
// results, so the spelling must match the runtime's. The class does not fix what the data list
// holds: arrays of kIntClass below carry Long, Double and even String elements.
constexpr const char *kDoubleClass = "zolv.math.NDArray<zolv.Double>";
constexpr const char *kIntClass = "zolv.math.NDArray<zolv.Int>";

class NDArrayNativesTest : public ::testing::Test {
protected:
  // An error left over from earlier code would be read as this test's own, so the state is emptied
  // first.
  void SetUp() override { Zolv_clearLastErrorState(); }
  // An error a test provokes must be taken with takeError() inside that test. One that is left
  // over fails here, which also proves that the calls without an error check raised nothing.
  void TearDown() override { EXPECT_EQ(takeError(), ""); }
};

void *ndIntList(const std::vector<std::int64_t> &values) {
  std::vector<void *> boxes;
  for (std::int64_t v : values) boxes.push_back(boxedInt(v));
  return testing::listOf("ArrayList", boxes);
}

// A double array of the shape filled with the values, through the natives.
void *ndDoubleArray(const std::vector<std::int64_t> &shape, const std::vector<double> &values) {
  // The array starts as zeros and the values overwrite its leading slots, so a short list leaves
  // zeros at the end: shape {2, 3} with no values is six zeros. The writes are flat, in row order,
  // whatever the number of dimensions.
  void *a = Zolv_allocObject(kDoubleClass);
  zolv_math_NDArray_initFilledFastNative(a, ndIntList(shape), boxedDouble(0.0));
  for (std::size_t i = 0; i < values.size(); ++i) zolv_math_NDArray_setFlatNative(a, i, boxedDouble(values[i]));
  return a;
}

// A list-backed array of the class over the data list, 1-D.
void *ndListArray(const char *className, void *data, std::int64_t size) {
  // The fields are written by hand, with no initialiser, so the array starts with its data list
  // alone and a native has to read its elements from there. The size is not checked against the
  // length of the list, which the loading test uses to ask for more or fewer elements than the
  // list has.
  void *a = Zolv_allocObject(className);
  Zolv_setField_i64(a, "_ndim", 1);
  Zolv_setField_i64(a, "_size", size);
  Zolv_setField_ptr(a, "_shape", ndIntList({size}));
  Zolv_setField_ptr(a, "_strides", ndIntList({1}));
  Zolv_setField_ptr(a, "_data", data);
  return a;
}

// Each value is passed both as an integer and as a double, so one helper serves integer and
// floating element types. The elements are stored as scalars, not as boxed objects, which sends
// the natives down a different path from ndIntList.
void *ndPackedList(const char *type, const std::vector<std::int64_t> &values) {
  void *list = nullptr;
  zolv_collections_ArrayList_newPrimitiveData(0, type, &list);
  ListStorage &storage = *listStorageOf(list);
  for (std::int64_t v : values) appendScalar(storage, v, static_cast<double>(v));
  return list;
}

// Elements are read one by one through the flat getter, so this works for mirrored, packed and
// boxed arrays alike. A null element becomes -999.0, a value no expectation uses, so a failed read
// shows up as a mismatch. Integer results are compared as doubles too, which is exact only up to
// 2^53; larger values are read from the box or the list instead.
std::vector<double> ndElements(void *a) {
  std::vector<double> out;
  const std::int64_t n = ndarraySizeOf(a);
  for (std::int64_t i = 0; i < n; ++i) {
    void *boxed = zolv_math_NDArray_getFlatNative(a, i);
    out.push_back(boxed == nullptr ? -999.0 : Zolv_getField_double(boxed, "_value"));
  }
  return out;
}

// A refused sum returns null and appears as -999.0. The error it raised stays pending for
// takeError().
double ndSumOf(void *a) {
  void *boxed = zolv_math_NDArray_sumNative(a);
  return boxed == nullptr ? -999.0 : Zolv_getField_double(boxed, "_value");
}

std::string ndClassOf(void *value) { return Zolv_objectTypeName(value); }

TEST_F(NDArrayNativesTest, ShapesAreCheckedWithTheirMessages) {
  struct Row {
    std::vector<std::int64_t> shape;
    const char *error;
  };
  // The largest count is 4294967295. 65536 * 65536 is 4294967296, one too many, and the row with
  // that number as its only dimension shows that the limit also holds without a multiplication.
  const Row rows[] = {
      {{0}, "ValueException: shape dimensions must be > 0"},
      {{3, 0}, "ValueException: shape dimensions must be > 0"},
      {{-2}, "ValueException: shape dimensions must be > 0"},
      {{65536, 65536}, "ValueException: NDArray element count exceeds UInt.MAX_VALUE"},
      {{4294967296}, "ValueException: NDArray element count exceeds UInt.MAX_VALUE"},
      {{}, "ValueException: shape must contain at least one dimension"},
  };
  for (const Row &row : rows) {
    void *a = Zolv_allocObject(kDoubleClass);
    // The error is taken on each pass, so a row that raises nothing is seen as an empty string and
    // not as the message of the row before it.
    zolv_math_NDArray_initFilledFastNative(a, ndIntList(row.shape), boxedDouble(1.0));
    EXPECT_EQ(takeError(), row.error) << row.shape.size();
  }
  // A null shape list is reported like an empty one.
  zolv_math_NDArray_initFilledFastNative(Zolv_allocObject(kDoubleClass), nullptr, boxedDouble(1.0));
  EXPECT_EQ(takeError(), "ValueException: shape must contain at least one dimension");
  // Both sides of the largest count.
  std::uint64_t product = 0;
  // 65535 * 65537 is 65536 squared minus 1, exactly 4294967295, and is accepted. 65537 * 65537 is
  // 4295098369 and is refused, with the error raised by checkedElementCount itself.
  EXPECT_TRUE(checkedElementCount({65535, 65537}, product));
  EXPECT_EQ(product, 4294967295u);
  EXPECT_FALSE(checkedElementCount({65537, 65537}, product));
  EXPECT_EQ(takeError(), "ValueException: NDArray element count exceeds UInt.MAX_VALUE");
  // The test goes by the class name: with type arguments, bare, or with a "__T_Double" suffix.
  // Another generic class over the same element type is not taken for an array.
  for (auto [name, expected] : std::vector<std::pair<const char *, bool>>{{"zolv.math.NDArray<zolv.Int>", true},
                                                                          {"NDArray", true},
                                                                          {"zolv.math.NDArray__T_Double", true},
                                                                          {"geo.Grid<zolv.Int>", false},
                                                                          {"ArrayList", false}})
    EXPECT_EQ(isNDArrayValue(Zolv_allocObject(name)), expected) << name;
}

TEST_F(NDArrayNativesTest, ShapeListsAreSharedThroughTheCaches) {
  void *a = ndDoubleArray({2, 3}, {});
  void *b = Zolv_allocObject(kIntClass);
  zolv_math_NDArray_initFilledFastNative(b, ndIntList({2, 3}), boxedInt(1));
  // The pointers are compared, not the contents: arrays of different element classes but equal
  // shape hold the very same list objects. Code that changed such a list in place would reshape
  // every array that shares it.
  EXPECT_EQ(Zolv_getField_ptr(a, "_shape"), Zolv_getField_ptr(b, "_shape"));
  EXPECT_EQ(Zolv_getField_ptr(a, "_strides"), Zolv_getField_ptr(b, "_strides"));
  EXPECT_EQ(ndarrayShapeVector(a), (std::vector<std::int64_t>{2, 3}));
  // Strides are in elements, in row order: for {2, 3} they are 3 and 1, so element (1, 2) lies at
  // 1 * 3 + 2 * 1 = 5.
  void *strides = Zolv_getField_ptr(a, "_strides");
  EXPECT_EQ(elementAsLong(*listStorageOf(strides), 0), 3);
  EXPECT_EQ(elementAsLong(*listStorageOf(strides), 1), 1);
  void *c = Zolv_allocObject(kDoubleClass);
  void *d = Zolv_allocObject(kIntClass);
  zolv_math_NDArray_init1DFastNative(c, 300, true);
  zolv_math_NDArray_init1DFastNative(d, 300, true);
  EXPECT_EQ(Zolv_getField_ptr(c, "_shape"), Zolv_getField_ptr(d, "_shape"));
  // The random constructor, which is given no object and returns a new one, takes its shape from
  // the same cache as the 1-D initialiser.
  EXPECT_EQ(Zolv_getField_ptr(c, "_shape"), Zolv_getField_ptr(zolv_math_NDArray_random1DFastNative(nullptr, 300), "_shape"));
  // A matrix product gets fresh lists.
  void *square = ndDoubleArray({3, 3}, {});
  // Both products have shape {3, 3}, so a cached list would give equal pointers here.
  void *p = zolv_math_NDArray__matmulNative(square, square);
  void *q = zolv_math_NDArray__matmulNative(square, square);
  EXPECT_NE(Zolv_getField_ptr(p, "_shape"), Zolv_getField_ptr(q, "_shape"));
  EXPECT_EQ(ndarrayShapeVector(p), (std::vector<std::int64_t>{3, 3}));
}

TEST_F(NDArrayNativesTest, TheMirrorMovesWithTheSizeAndLoadsTheDataList) {
  // 32 and 33 elements stand on either side of the switch: up to 32 the flag is 0, from 33 on the
  // numbers are in a heap block.
  void *small = zolv_math_NDArray_random1DFastNative(nullptr, 32);
  void *large = zolv_math_NDArray_random1DFastNative(nullptr, 33);
  EXPECT_EQ(ndarrayDataPointer(small)->heapFlag, 0);
  EXPECT_EQ(ndarrayDataPointer(large)->heapFlag, 1);
  EXPECT_EQ(ndClassOf(large), kDoubleClass);
  for (double x : ndElements(large)) {
    EXPECT_GE(x, 0.0);
    EXPECT_LT(x, 1.0);
  }
  // Loading: the first non-null element decides how every slot is read.
  struct Row {
    std::vector<void *> data;
    std::int64_t size;
    std::vector<double> expected;
    double sum;
  };
  // In the first row the Int in front makes every slot an integer read, so 2.5 becomes 2.0 and the
  // null becomes 0.0. With a Double in front the Int 2 is read as 2.0. A list of two elements
  // under a size of 4 is padded with zeros. Strings load as zeros with no error, and Booleans as
  // 1.0 and 0.0.
  const Row rows[] = {
      {{boxedInt(1), nullptr, boxedDouble(2.5)}, 3, {1.0, 0.0, 2.0}, 3.0},
      {{boxedDouble(1.5), boxedInt(2)}, 2, {1.5, 2.0}, 3.5},
      {{boxedDouble(1.0), boxedDouble(2.0)}, 4, {1.0, 2.0, 0.0, 0.0}, 3.0},
      {{text("a"), text("b")}, 2, {0.0, 0.0}, 0.0},
      {{boxedBool(true), boxedBool(false)}, 2, {1.0, 0.0}, 1.0},
  };
  for (const Row &row : rows) {
    void *a = ndListArray(kDoubleClass, testing::listOf("ArrayList", row.data), row.size);
    EXPECT_EQ(ndElements(a), row.expected);
    EXPECT_EQ(ndSumOf(a), row.sum);
  }
  // A "_size" rewrite rebuilds the mirror from the data list; replacing the
  // data list of a valid mirror changes nothing the natives see.
  void *a = ndListArray(kDoubleClass, testing::listOf("ArrayList", {boxedDouble(1.0), boxedDouble(2.0), boxedDouble(3.0)}), 2);
  // This read builds the mirror and has to come before the list is replaced; otherwise the first
  // load would already see the 7.0. It also shows that a size below the list length cuts the third
  // element off.
  EXPECT_EQ(ndElements(a), (std::vector<double>{1.0, 2.0}));
  Zolv_setField_ptr(a, "_data", testing::listOf("ArrayList", {boxedDouble(7.0)}));
  EXPECT_EQ(ndElements(a), (std::vector<double>{1.0, 2.0}));
  // The size goes from 2 to 3, so the mirror is loaded again, now from the replaced list: one
  // element, 7.0, and two zeros.
  Zolv_setField_i64(a, "_size", 3);
  EXPECT_EQ(ndElements(a), (std::vector<double>{7.0, 0.0, 0.0}));
}

TEST_F(NDArrayNativesTest, NumericKindOfDataLists) {
  struct Row {
    void *list;
    // As the rows show, 0 is not numeric, 1 Boolean, 2 an integer type and 3 a floating type.
    std::uint8_t kind;
    const char *name;
  };
  // Leading nulls are skipped, so {null, Long 3} is classed as Long. A list with no element to
  // judge by, empty or all null, counts as Double, while a String gives kind 0 and an empty name.
  const Row rows[] = {
      {ndPackedList("Int", {1}), 2, "Int"},
      {ndPackedList("UShort", {1}), 2, "UShort"},
      {ndPackedList("Double", {1}), 3, "Double"},
      {ndPackedList("Boolean", {1}), 1, "Boolean"},
      {testing::listOf("ArrayList", {nullptr, boxedAs("Long", 3)}), 2, "Long"},
      {testing::listOf("ArrayList", {testing::boxedFloat(1.0)}), 3, "Float"},
      {testing::listOf("ArrayList", {text("x")}), 0, ""},
      {testing::listOf("ArrayList", {nullptr}), 3, "Double"},
      {testing::listOf("ArrayList", {}), 3, "Double"},
  };
  for (const Row &row : rows) {
    const ListNumericKind kind = numericKindOfList(*listStorageOf(row.list));
    EXPECT_EQ(kind.kind, row.kind) << row.name;
    EXPECT_EQ(kind.elementTypeName, row.name);
  }
}

TEST_F(NDArrayNativesTest, ArithmeticOnMirrorsPackedListsAndObjects) {
  void *a = ndDoubleArray({2}, {1.0, 2.0});
  void *b = ndDoubleArray({2}, {3.0, 4.0});
  void *sum = zolv_math_NDArray_operator_plus(a, b);
  EXPECT_EQ(ndElements(sum), (std::vector<double>{4.0, 6.0}));
  // An elementwise result takes over the shape list of its operand instead of building one.
  EXPECT_EQ(Zolv_getField_ptr(sum, "_shape"), Zolv_getField_ptr(a, "_shape"));
  EXPECT_EQ(ndElements(zolv_math_NDArray_operator_mul(a, b)), (std::vector<double>{3.0, 8.0}));
  // Division of doubles follows IEEE rules and raises nothing: 1.0 / 0.0 is infinite and 0.0 / 0.0
  // is NaN. Only the integer division below reports a zero divisor.
  const std::vector<double> quotient = ndElements(zolv_math_NDArray_operator_div(ndDoubleArray({2}, {1.0, 0.0}), ndDoubleArray({2}, {0.0, 0.0})));
  EXPECT_TRUE(std::isinf(quotient[0]));
  EXPECT_TRUE(std::isnan(quotient[1]));
  EXPECT_EQ(ndSumOf(zolv_math_NDArray_operator_minus(a, b)), -4.0);

  // Packed integers: truncating division, narrowing to the element width.
  const auto packedArray = [](const char *type, const std::vector<std::int64_t> &values) {
    // The class is kIntClass for every packed type, so the width of the arithmetic comes from the
    // packed list and not from the class name.
    return ndListArray(kIntClass, ndPackedList(type, values), static_cast<std::int64_t>(values.size()));
  };
  // -7 / 2 is -3, cut toward zero; a flooring division would give -4.
  void *q = zolv_math_NDArray_operator_div(packedArray("Int", {7, -7}), packedArray("Int", {2, 2}));
  EXPECT_EQ(ndElements(q), (std::vector<double>{3.0, -3.0}));
  EXPECT_EQ(zolv_math_NDArray_operator_div(packedArray("Int", {1}), packedArray("Int", {0})), nullptr);
  EXPECT_EQ(takeError(), "ZeroDivisionException: division by zero");
  // 2147483647 + 1 is 2147483648, which does not fit 32 bits and wraps to -2147483648.
  EXPECT_EQ(ndElements(zolv_math_NDArray_operator_plus(packedArray("Int", {2147483647}), packedArray("Int", {1}))),
            (std::vector<double>{-2147483648.0}));
  // The most negative 64-bit value over -1 gives itself (no trap).
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  // In C++ this quotient overflows, which is undefined and traps on some processors, so the kernel
  // must treat the divisor -1 apart. The second pair, 9 / -1, shows that ordinary elements beside
  // it are still divided.
  void *wrapped = zolv_math_NDArray_operator_div(packedArray("Long", {kMin, 9}), packedArray("Long", {-1, -1}));
  ASSERT_NE(wrapped, nullptr);
  // The result is read as 64-bit integers because a double could not tell the smallest value from
  // its close neighbours.
  ListStorage &wrappedList = *listStorageOf(Zolv_getField_ptr(wrapped, "_data"));
  EXPECT_EQ(scalarElementAsLong(wrappedList, 0), kMin);
  EXPECT_EQ(scalarElementAsLong(wrappedList, 1), -9);
  // The same quotient once more with boxed Longs, which are divided by the object path and not by
  // the packed kernel.
  void *boxedMin = ndListArray(kIntClass, testing::listOf("ArrayList", {boxedAs("Long", kMin)}), 1);
  void *boxedMinus = ndListArray(kIntClass, testing::listOf("ArrayList", {boxedAs("Long", -1)}), 1);
  void *objectWrapped = zolv_math_NDArray_operator_div(boxedMin, boxedMinus);
  EXPECT_EQ(Zolv_getField_i64(zolv_math_NDArray_getFlatNative(objectWrapped, 0), "_value"), kMin);

  // Boxed Ints are not narrowed; Booleans take the object path.
  void *big = zolv_math_NDArray_operator_plus(ndListArray(kIntClass, ndIntList({2147483647}), 1), ndListArray(kIntClass, ndIntList({1}), 1));
  // The same sum as in the packed case above, but the box holds 64 bits and keeps 2147483648.
  EXPECT_EQ(Zolv_getField_i64(zolv_math_NDArray_getFlatNative(big, 0), "_value"), 2147483648);
  // Booleans are added as the integers 1 and 0: true + true is 2, not a logical value.
  void *flags = zolv_math_NDArray_operator_plus(
      ndListArray("zolv.math.NDArray<zolv.Boolean>", testing::listOf("ArrayList", {boxedBool(true), boxedBool(true)}), 2),
      ndListArray("zolv.math.NDArray<zolv.Boolean>", testing::listOf("ArrayList", {boxedBool(true), boxedBool(false)}), 2));
  EXPECT_EQ(Zolv_getField_i64(zolv_math_NDArray_getFlatNative(flags, 0), "_value"), 2);
  EXPECT_EQ(Zolv_getField_i64(zolv_math_NDArray_getFlatNative(flags, 1), "_value"), 1);

  // An integral left operand with a floating right one: a Double array of
  // Double elements, the right operand read from its mirror.
  for (void *left : {packedArray("Int", {1, 2}), ndListArray(kIntClass, ndIntList({1, 2}), 2)}) {
    void *mixed = zolv_math_NDArray_operator_plus(left, ndDoubleArray({2}, {0.5, 0.25}));
    ASSERT_NE(mixed, nullptr);
    EXPECT_EQ(ndClassOf(mixed), kDoubleClass);
    EXPECT_EQ(ndElements(mixed), (std::vector<double>{1.5, 2.25}));
    EXPECT_EQ(runtimeSimpleTypeName(ndClassOf(zolv_math_NDArray_getFlatNative(mixed, 0))), "Double");
  }

  // Both arrays have six elements, so a check of the counts alone would let them through; the
  // dimensions themselves must agree.
  EXPECT_EQ(zolv_math_NDArray_operator_plus(ndDoubleArray({2, 3}, {}), ndDoubleArray({3, 2}, {})), nullptr);
  EXPECT_EQ(takeError(), "ValueException: shape mismatch");
  // The operators take no scalars, unlike pow further down, and the message names the operator
  // that was used.
  EXPECT_EQ(zolv_math_NDArray_operator_plus(a, boxedInt(5)), nullptr);
  EXPECT_EQ(takeError(), "TypeError: + expects a NDArray operand");
  EXPECT_EQ(zolv_math_NDArray_operator_div(a, text("x")), nullptr);
  EXPECT_EQ(takeError(), "TypeError: / expects a NDArray operand");
  EXPECT_EQ(zolv_math_NDArray_operator_plus(nullptr, a), nullptr);
  // The operands are arrays of equal shape, so the refusal can only come from the elements.
  EXPECT_EQ(zolv_math_NDArray_operator_plus(ndListArray(kIntClass, testing::listOf("ArrayList", {text("a")}), 1),
                                            ndListArray(kIntClass, ndIntList({1}), 1)),
            nullptr);
  EXPECT_EQ(takeError(), "TypeError: NDArray arithmetic expects numeric values");
}

TEST_F(NDArrayNativesTest, MathsKernelsCheckDomainsAndKeepTheirResultClasses) {
  struct Row {
    void *(*native)(void *);
    std::vector<double> input;
    const char *error;
  };
  // One bad element refuses the whole array: sqrt of {4.0, -1.0} returns null although 4.0 is
  // valid. The logarithms exclude the bound itself, so 0.0, or -1.0 for log1p, is refused as well.
  const Row refused[] = {
      {zolv_math_NDArray_sqrt, {4.0, -1.0}, "ValueException: sqrt expects a value >= 0"},
      {zolv_math_NDArray_asin, {1.5}, "ValueException: asin expects a value in [-1, 1]"},
      {zolv_math_NDArray_acos, {-1.5}, "ValueException: acos expects a value in [-1, 1]"},
      {zolv_math_NDArray_log, {0.0}, "ValueException: log expects a value > 0"},
      {zolv_math_NDArray_log10, {-1.0}, "ValueException: log10 expects a value > 0"},
      {zolv_math_NDArray_log2, {0.0}, "ValueException: log2 expects a value > 0"},
      {zolv_math_NDArray_log1p, {-1.0}, "ValueException: log1p expects a value > -1"},
  };
  for (const Row &row : refused) {
    EXPECT_EQ(row.native(ndDoubleArray({static_cast<std::int64_t>(row.input.size())}, row.input)), nullptr);
    EXPECT_EQ(takeError(), row.error);
  }
  // Each unary function against the C library, both paths; the edges of the
  // domains are accepted.
  const std::vector<std::pair<void *(*)(void *), double (*)(double)>> unary = {
      {zolv_math_NDArray_sqrt, [](double x) { return std::sqrt(x); }},
      {zolv_math_NDArray_asin, [](double x) { return std::asin(x); }},
      {zolv_math_NDArray_log1p, [](double x) { return std::log1p(x); }},
      {zolv_math_NDArray_exp2, [](double x) { return std::exp2(x); }},
      {zolv_math_NDArray_tanh, [](double x) { return std::tanh(x); }}};
  for (const auto &[native, function] : unary) {
    // The first input is read from a mirror and the second from a list of boxed Ints, and 0 and 1
    // lie on the edges of the domains. Both results must be Double arrays.
    for (void *input : {ndDoubleArray({3}, {0.0, 0.5, 1.0}), ndListArray(kIntClass, ndIntList({0, 1, 1}), 3)}) {
      const std::vector<double> in = ndElements(input);
      void *out = native(input);
      ASSERT_NE(out, nullptr);
      EXPECT_EQ(ndClassOf(out), kDoubleClass);
      // The comparison is exact, so a kernel that replaced the library function by a fast
      // approximation would fail even if it were off by one bit.
      for (std::size_t i = 0; i < in.size(); ++i) EXPECT_EQ(ndElements(out)[i], function(in[i]));
    }
  }
  // NaN passes the domain check and comes out as NaN. A check written as "refuse unless x > 0"
  // would reject it, since every ordered comparison with NaN is false.
  EXPECT_TRUE(std::isnan(ndElements(zolv_math_NDArray_log(ndDoubleArray({1}, {std::nan("")})))[0]));
  EXPECT_EQ(ndElements(zolv_math_NDArray_degrees(ndDoubleArray({1}, {3.141592653589793}))), (std::vector<double>{180.0}));
  EXPECT_EQ(ndElements(zolv_math_NDArray_radians(ndDoubleArray({1}, {180.0}))), (std::vector<double>{3.141592653589793}));
  // Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3; rounding to even would give 2
  // and -2.
  EXPECT_EQ(ndElements(zolv_math_NDArray_round(ndDoubleArray({2}, {2.5, -2.5}))), (std::vector<double>{3.0, -3.0}));
  EXPECT_EQ(zolv_math_NDArray_sqrt(ndListArray(kIntClass, testing::listOf("ArrayList", {text("a")}), 1)), nullptr);
  EXPECT_EQ(takeError(), "TypeError: sqrt expects a numeric NDArray");

  // Binary maths: scalar and array operands, read from a mirror when there is one.
  void *ints = ndListArray(kIntClass, ndIntList({2, 3}), 2);
  void *squared = zolv_math_NDArray_pow(ints, boxedInt(2));
  EXPECT_EQ(ndClassOf(squared), kDoubleClass);
  EXPECT_EQ(ndElements(squared), (std::vector<double>{4.0, 9.0}));
  EXPECT_EQ(runtimeSimpleTypeName(ndClassOf(zolv_math_NDArray_getFlatNative(squared, 1))), "Double");
  // The exponents are taken element by element: 2 to the power 2 is 4, and 3 to the power 0.5 is
  // the square root of 3.
  EXPECT_EQ(ndElements(zolv_math_Math__powNdArrayNative(ints, ndDoubleArray({2}, {2.0, 0.5}))),
            (std::vector<double>{4.0, 1.7320508075688772}));
  EXPECT_EQ(ndElements(zolv_math_NDArray_atan2(ndDoubleArray({1}, {1.0}), boxedDouble(-1.0))),
            (std::vector<double>{std::atan2(1.0, -1.0)}));
  // The remainder has the sign of the dividend: -7.5 is -3 * 2 - 1.5, so the result is -1.5 and
  // not 0.5.
  EXPECT_EQ(ndElements(zolv_math_Math__fmodNdArrayNative(ndDoubleArray({2}, {7.5, -7.5}), boxedDouble(2.0))),
            (std::vector<double>{1.5, -1.5}));
  EXPECT_EQ(ndElements(zolv_math_Math__hypotNdArrayNative(ndDoubleArray({1}, {3.0}), ndDoubleArray({1}, {4.0}))),
            (std::vector<double>{5.0}));
  EXPECT_EQ(zolv_math_NDArray_pow(ints, text("x")), nullptr);
  EXPECT_EQ(takeError(), "TypeError: pow expects a numeric scalar or NDArray");
  EXPECT_EQ(zolv_math_Math__atan2NdArrayNative(ndDoubleArray({2}, {}), ndDoubleArray({3}, {})), nullptr);
  EXPECT_EQ(takeError(), "ValueException: shape mismatch");

  // Rounding of integers keeps the element objects; abs makes new ones for
  // negative values only.
  void *three = boxedInt(-3);
  void *four = boxedInt(4);
  void *absolute = zolv_math_NDArray_abs(ndListArray(kIntClass, testing::listOf("ArrayList", {three, four}), 2));
  EXPECT_EQ(Zolv_getField_i64(zolv_math_NDArray_getFlatNative(absolute, 0), "_value"), 3);
  // Pointer equality shows that the box of 4 itself went into the result, with no copy made.
  EXPECT_EQ(zolv_math_NDArray_getFlatNative(absolute, 1), four);
  void *floored = zolv_math_NDArray_floor(ndListArray(kIntClass, testing::listOf("ArrayList", {three, four}), 2));
  // Even the negative Int keeps its box, as flooring an integer changes nothing.
  EXPECT_EQ(zolv_math_NDArray_getFlatNative(floored, 0), three);
  // abs refuses Booleans although addition accepts them.
  EXPECT_EQ(zolv_math_NDArray_abs(ndListArray("zolv.math.NDArray<zolv.Boolean>", testing::listOf("ArrayList", {boxedBool(true)}), 1)),
            nullptr);
  EXPECT_EQ(takeError(), "TypeError: abs expects a numeric NDArray");
}

TEST_F(NDArrayNativesTest, ElementAccessCountsFromTheEndAndKeepsTheSum) {
  void *a = ndDoubleArray({2, 3}, {1.0, 1.0, 1.0, 1.0, 1.0, 1.0});
  // Reading the sum first leaves it cached, so the write that follows has to correct the cached
  // value.
  const double before = ndSumOf(a);
  EXPECT_EQ(before, 6.0);
  // Column -1 counts from the end of the row and means column 2; the flat position is 1 * 3 + 2 =
  // 5, which the next two reads confirm.
  zolv_math_NDArray_setDouble2DNative(a, 1, -1, 4.0);
  EXPECT_EQ(zolv_math_NDArray_getDouble2DNative(a, 1, 2), 4.0);
  EXPECT_EQ(Zolv_getField_double(zolv_math_NDArray_getFlatNative(a, 5), "_value"), 4.0);
  // The cached sum is moved by the difference of the new and old element: (4 - 1) + 6 = 9. The
  // expression repeats the order of the additions, as the comparison is exact.
  EXPECT_EQ(ndSumOf(a), (4.0 - 1.0) + before);
  struct Failure {
    std::function<void()> call;
    const char *error;
  };
  void *line = ndDoubleArray({3}, {1.0, 2.0, 3.0});
  // A line of three elements takes indices from -3 to 2, so 3 and -4 are the first ones outside on
  // each side. The flat getter does not count from the end: -1 is refused there. A null array is
  // reported as an index error too.
  const Failure failures[] = {
      {[&] { zolv_math_NDArray_getDouble1DNative(a, 0); }, "ValueException: 1D indexing used on non-1D NDArray"},
      {[&] { zolv_math_NDArray_setDouble1DNative(a, 0, 1.0); }, "ValueException: 1D set used on non-1D NDArray"},
      {[&] { zolv_math_NDArray_getDouble2DNative(line, 0, 0); }, "ValueException: 2D indexing used on non-2D NDArray"},
      {[&] { zolv_math_NDArray_getDouble1DNative(line, 3); }, "IndexException: Index out of bounds"},
      {[&] { zolv_math_NDArray_getDouble1DNative(line, -4); }, "IndexException: Index out of bounds"},
      {[&] { zolv_math_NDArray_getDouble2DNative(a, 2, 0); }, "IndexException: Index out of bounds"},
      {[&] { zolv_math_NDArray_getFlatNative(line, -1); }, "IndexException: Index out of bounds"},
      {[&] { zolv_math_NDArray_getFlatNative(nullptr, 0); }, "IndexException: Index out of bounds"},
      {[&] { zolv_math_NDArray_setFlatNative(line, 0, text("x")); }, "TypeError: NDArray<Double> expects numeric values"},
      {[&] { zolv_math_NDArray_init1DFastNative(Zolv_allocObject(kDoubleClass), 0, true); },
       "ValueException: shape dimensions must be > 0"},
      {[&] { zolv_math_NDArray_random1DFastNative(nullptr, 0); }, "ValueException: shape dimensions must be > 0"},
      {[&] { zolv_math_NDArray_randomDoubleBufferNative(-1); }, "ValueException: shape dimensions must be > 0"},
  };
  for (const Failure &failure : failures) {
    failure.call();
    EXPECT_EQ(takeError(), failure.error);
  }
  EXPECT_EQ(zolv_math_NDArray_getDouble1DNative(line, -1), 3.0);
  // The refused setFlat with a String has left the array as it was.
  EXPECT_EQ(ndElements(line), (std::vector<double>{1.0, 2.0, 3.0}));

  // List-backed arrays: setFlat past "_size" lengthens the data list; an
  // index no buffer could hold is an OutOfMemoryError, not a crash.
  void *ints = ndListArray(kIntClass, ndIntList({1, 2, 3, 4}), 4);
  zolv_math_NDArray_setFlatNative(ints, 10, boxedInt(7));
  ListStorage &data = *listStorageOf(Zolv_getField_ptr(ints, "_data"));
  // Index 10 on a list of four gives 11 elements, 0 to 10.
  EXPECT_EQ(elementCount(data), 11u);
  EXPECT_EQ(elementAsLong(data, 10), 7);
  zolv_math_NDArray_setFlatNative(ints, std::numeric_limits<std::int64_t>::max(), boxedInt(1));
  // Only the start of the message is compared, so its further text may vary. The count below shows
  // that the failed growth left the list untouched.
  EXPECT_EQ(takeError().rfind("OutOfMemoryError", 0), 0u);
  EXPECT_EQ(elementCount(data), 11u);

  // Initialisers: zeros with a cached sum; filled arrays of other types.
  void *zeros = Zolv_allocObject(kDoubleClass);
  zolv_math_NDArray_init1DFastNative(zeros, 5, true);
  EXPECT_EQ(ndElements(zeros), std::vector<double>(5, 0.0));
  // Passing true asks for zeros, whose sum is known and is stored at once. The sum test passes
  // false to get an array with no cached sum.
  EXPECT_EQ(ndarrayDataPointer(zeros)->sumValid, 1);
  void *filled = ndDoubleArray({2, 3}, {});
  // The array is initialised a second time, over its old contents, and the sum must follow: 6 *
  // 1.5 = 9.
  zolv_math_NDArray_initFilledFastNative(filled, ndIntList({2, 3}), boxedDouble(1.5));
  EXPECT_EQ(ndSumOf(filled), 9.0);
  void *sevens = Zolv_allocObject(kIntClass);
  zolv_math_NDArray_initFilledFastNative(sevens, ndIntList({4}), boxedInt(7));
  // Filling with a boxed Int gives a packed list, with the elements stored as scalars and the
  // count taken from the shape.
  ListStorage &packed = *listStorageOf(Zolv_getField_ptr(sevens, "_data"));
  EXPECT_EQ(packed.scalarKind, 5);
  EXPECT_EQ(elementCount(packed), 4u);
  EXPECT_EQ(elementAsLong(packed, 3), 7);
  void *x = text("x");
  void *strings = Zolv_allocObject("zolv.math.NDArray<zolv.String>");
  zolv_math_NDArray_initFilledFastNative(strings, ndIntList({2}), x);
  // Strings cannot be packed, so the slot refers to the very object passed in as the fill value.
  EXPECT_EQ(zolv_math_NDArray_getFlatNative(strings, 1), x);
  // An element type it does not pack gives null without an error, which TearDown confirms.
  EXPECT_EQ(newFilledPrimitiveList(3, "Char", boxedInt(1)), nullptr);
  void *floats = newFilledPrimitiveList(2, "Float", boxedDouble(0.1));
  // 0.1 is narrowed to a 32-bit float when stored and widened when read, so it comes back slightly
  // above the double 0.1.
  EXPECT_EQ(scalarAsDouble(*listStorageOf(floats), 1), static_cast<double>(0.1f));

  // The raw buffer and the array made from it keep the sum unchecked.
  double *buffer = zolv_math_NDArray_randomDoubleBufferNative(3);
  ASSERT_NE(buffer, nullptr);
  // The buffer has one double more than asked for: the slot after the last element holds the sum,
  // added from left to right.
  EXPECT_EQ(buffer[3], (buffer[0] + buffer[1]) + buffer[2]);
  // 42.0 is far from the real sum of three numbers below 1. That it comes back from the sum shows
  // that the caller's value is stored as given, so a caller has to pass the right one.
  void *fromBuffer = zolv_math_NDArray_fromDoubleBufferFastNative(nullptr, buffer, 3, 42.0);
  EXPECT_EQ(ndElements(fromBuffer), (std::vector<double>{buffer[0], buffer[1], buffer[2]}));
  EXPECT_EQ(ndSumOf(fromBuffer), 42.0);
  EXPECT_EQ(zolv_math_NDArray_fromDoubleBufferFastNative(nullptr, nullptr, 3, 0.0), nullptr);
}

TEST_F(NDArrayNativesTest, MatrixProductSumsAndSorts) {
  void *a = ndDoubleArray({2, 2}, {1, 2, 3, 4});
  void *b = ndDoubleArray({2, 2}, {5, 6, 7, 8});
  void *product = zolv_math_NDArray__matmulNative(a, b);
  // Rows times columns: 1 * 5 + 2 * 7 = 19, 1 * 6 + 2 * 8 = 22, 3 * 5 + 4 * 7 = 43, 3 * 6 + 4 * 8
  // = 50.
  EXPECT_EQ(ndElements(product), (std::vector<double>{19, 22, 43, 50}));
  // The flag is checked before the sum is asked for, so it can only have been set by the product.
  EXPECT_EQ(ndarrayDataPointer(product)->sumValid, 1);
  EXPECT_EQ(ndSumOf(product), 134.0);
  struct Failure {
    void *b;
    const char *error;
  };
  // The left operand is 2 by 3, so the right one needs three rows. {2, 3} has two, {4} is not a
  // matrix, and a boxed Int is no array at all.
  const Failure failures[] = {
      {ndDoubleArray({2, 3}, {}), "ValueException: matrix multiplication shape mismatch"},
      {ndDoubleArray({4}, {}), "ValueException: matrix multiplication requires 2D arrays"},
      {boxedInt(1), "TypeError: matrix multiplication expects a NDArray operand"},
  };
  void *wide = ndDoubleArray({2, 3}, {});
  for (const Failure &failure : failures) {
    EXPECT_EQ(zolv_math_NDArray__matmulNative(wide, failure.b), nullptr);
    EXPECT_EQ(takeError(), failure.error);
  }
  // A 3 by 2 matrix fits the left operand, so no shape error can hide the one about the element
  // type.
  void *intMatrix = Zolv_allocObject(kIntClass);
  zolv_math_NDArray_initFilledFastNative(intMatrix, ndIntList({3, 2}), boxedInt(1));
  EXPECT_EQ(zolv_math_NDArray__matmulNative(wide, intMatrix), nullptr);
  EXPECT_EQ(takeError(), "TypeError: matrix multiplication native path expects NDArray<Double>");

  // sum(): the four-way grouping when no sum is cached.
  const std::vector<double> v = {0.1, 0.2, 0.3, 0.4, 0.5};
  void *five = ndListArray(kDoubleClass, testing::listOf("ArrayList", {}), 5);
  // With false no sum is stored, so the next request has to add the elements up.
  zolv_math_NDArray_init1DFastNative(five, 5, false);
  for (int i = 0; i < 5; ++i) zolv_math_NDArray_setDouble1DNative(five, i, v[i]);
  // Floating addition depends on its order, so the grouping is part of the result: the first four
  // elements are added in two pairs, and the fifth comes last. A change of the loop's width or
  // order could alter the last bits and fail this exact comparison.
  EXPECT_EQ(ndSumOf(five), ((v[3] + v[2]) + (v[1] + v[0])) + v[4]);
  EXPECT_EQ(zolv_Application_sumNDArrayDoubleNative(five), ((v[3] + v[2]) + (v[1] + v[0])) + v[4]);
  // This entry point answers null with 0.0, whereas sumNative raises a NullException.
  EXPECT_EQ(zolv_Application_sumNDArrayDoubleNative(nullptr), 0.0);
  // List-backed sums.
  constexpr std::int64_t k62 = std::int64_t{1} << 62;
  // Four times 2^62 is 2^64, which wraps to 0 in 64 bits. The sum of packed Longs still comes back
  // as an Int box.
  void *longs = ndListArray(kIntClass, ndPackedList("Long", {k62, k62, k62, k62}), 4);
  void *wrapped = zolv_math_NDArray_sumNative(longs);
  EXPECT_EQ(ndClassOf(wrapped), "Int");
  EXPECT_EQ(Zolv_getField_i64(wrapped, "_value"), 0);
  void *tenth = boxedDouble(0.1);
  // The list holds the same box ten times. The expected value is the product 0.1 * 10, which is
  // 1.0; ten additions one after another would end at 0.9999999999999999.
  void *repeated = ndListArray(kIntClass, testing::listOf("ArrayList", std::vector<void *>(10, tenth)), 10);
  EXPECT_EQ(Zolv_getField_double(zolv_math_NDArray_sumNative(repeated), "_value"), 0.1 * 10);
  // A null element is refused here, although loading a mirror reads it as 0.0. Booleans do not
  // count as numeric for a sum.
  const std::vector<std::pair<void *, const char *>> refused = {
      {ndListArray(kIntClass, testing::listOf("ArrayList", {boxedInt(1), nullptr}), 2),
       "TypeError: sum does not support null values"},
      {ndListArray(kIntClass, testing::listOf("ArrayList", {text("a")}), 1), "TypeError: sum expects numeric NDArray items"},
      {ndListArray(kIntClass, testing::listOf("ArrayList", {boxedBool(true)}), 1),
       "TypeError: sum expects numeric NDArray items"},
      {ndListArray(kIntClass, testing::listOf("ArrayList", {}), 0), "ValueException: empty NDArray"},
      {nullptr, "NullException: Cannot call NDArray.sum() on null"},
  };
  for (const auto &[array, error] : refused) {
    EXPECT_EQ(zolv_math_NDArray_sumNative(array), nullptr);
    EXPECT_EQ(takeError(), error);
  }
  // The initialisers refuse a size of 0, so the fields are set by hand. A Double array without
  // elements sums to 0.0, while the empty list-backed array above is an error.
  void *empty = Zolv_allocObject(kDoubleClass);
  Zolv_setField_i64(empty, "_ndim", 1);
  Zolv_setField_i64(empty, "_size", 0);
  EXPECT_EQ(ndSumOf(empty), 0.0);

  // Sorting: insertion sort up to 32, introspective above; NaN last in both
  // and in the keyed sort of boxed doubles; a valid sum stays valid.
  for (std::int64_t n : {20, 40}) {
    std::vector<double> values;
    // Every seventh value, from index 3 on, is NaN: for n = 20 those at 3, 10 and 17. The others
    // are scattered by i * 37 mod 23, which starts 0, 14, 5 and also yields duplicates.
    for (std::int64_t i = 0; i < n; ++i) values.push_back(i % 7 == 3 ? std::nan("") : static_cast<double>((i * 37) % 23));
    void *array = ndDoubleArray({n}, values);
    // The sort works in place and returns the array it was given.
    ASSERT_EQ(zolv_math_NDArray_sort(array), array);
    std::vector<double> sorted = ndElements(array);
    std::size_t numbers = 0;
    while (numbers < sorted.size() && !std::isnan(sorted[numbers])) ++numbers;
    // Only the part before the first NaN can be tested for order, because comparisons with NaN are
    // false and would make is_sorted meaningless.
    EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.begin() + numbers));
    for (std::size_t i = numbers; i < sorted.size(); ++i) EXPECT_TRUE(std::isnan(sorted[i])) << n;
    // The number of NaN values must survive the sort: (20 + 3) / 7 = 3 and (40 + 3) / 7 = 6.
    EXPECT_EQ(static_cast<std::int64_t>(sorted.size() - numbers), (n + 3) / 7);
    std::vector<void *> boxes;
    for (double x : values) boxes.push_back(boxedDouble(x));
    // The same values as boxed Doubles go through the keyed sort, so the count of numbers found
    // above is valid here as well.
    void *boxed = ndListArray(kIntClass, testing::listOf("ArrayList", boxes), n);
    zolv_math_NDArray_sort1DNative(boxed);
    const std::vector<double> keyed = ndElements(boxed);
    EXPECT_TRUE(std::is_sorted(keyed.begin(), keyed.begin() + numbers));
    EXPECT_TRUE(std::isnan(keyed.back()));
  }
  void *square = ndDoubleArray({2, 2}, {4, 3, 2, 1});
  // A refused sort still returns the array and not null, so only the pending error tells a caller
  // that nothing was sorted.
  EXPECT_EQ(zolv_math_NDArray_sort(square), square);
  EXPECT_EQ(takeError(), "ValueException: sort() without axis requires a 1D NDArray");
  EXPECT_EQ(ndElements(square), (std::vector<double>{4, 3, 2, 1}));

  // Random fill of a 3-element array: values added one at a time.
  void *three = ndDoubleArray({3}, {});
  zolv_math_NDArray_fillRandomNative(three);
  const std::vector<double> r = ndElements(three);
  for (double x : r) EXPECT_TRUE(x >= 0.0 && x < 1.0);
  EXPECT_EQ(ndSumOf(three), (r[0] + r[1]) + r[2]);
}

TEST_F(NDArrayNativesTest, KernelsSurviveCollectionsBetweenAllocations) {
  // The hammer stays alive for the whole loop, so its collections can fall between two steps of a
  // kernel.
  testing::CollectorHammer hammer;
  for (int round = 0; round < 30; ++round) {
    void *a = zolv_math_NDArray_random1DFastNative(nullptr, 1000);
    // Each array is rooted before the next call that allocates, since a collection may run there;
    // an array the collector could not see might lose its numbers halfway through the round.
    GcRootSlotGuard rootedA(a);
    // The copy is plain C++ data, so the expected values do not depend on the array surviving.
    const std::vector<double> before = ndElements(a);
    void *twice = zolv_math_NDArray_operator_plus(a, a);
    GcRootSlotGuard rootedTwice(twice);
    void *roots = zolv_math_NDArray_sqrt(twice);
    GcRootSlotGuard rootedRoots(roots);
    const std::vector<double> after = ndElements(roots);
    for (std::size_t i = 0; i < before.size(); ++i) ASSERT_EQ(after[i], std::sqrt(before[i] + before[i]));
    void *m = ndDoubleArray({20, 50}, std::vector<double>(1000, 1.0));
    GcRootSlotGuard rootedM(m);
    void *n = ndDoubleArray({50, 20}, std::vector<double>(1000, 2.0));
    GcRootSlotGuard rootedN(n);
    void *p = zolv_math_NDArray__matmulNative(m, n);
    ASSERT_NE(p, nullptr);
    // Each of the 20 * 20 elements is a sum of 50 products 1 * 2, which is 100, so the total is
    // 40000.
    EXPECT_EQ(ndSumOf(p), 20.0 * 20.0 * 100.0);
  }
}


// The numbers blocks of arrays made by `make` from a, as hidden keys (none
// when an array has no block); made on a thread of its own, which ends with
// every copy of an address it held.
std::vector<std::uint64_t> droppedArrayNumbers(void *(*make)(void *), void *a, int count) {
  // The thread's stack and registers may still hold addresses after the arrays are dropped, and
  // the collector would take them for references. They vanish with the thread, and only the hidden
  // keys come back.
  return testing::onThreadOfItsOwn([make, a, count] {
    std::vector<std::uint64_t> keys;
    for (int i = 0; i < count; ++i) {
      // The result of make is not kept, and its block's address is stored only in hidden form,
      // which the collector does not recognise as a pointer.
      const NDArrayDoubleCache *mirror = ndarrayDataPointer(make(a));
      if (mirror != nullptr) keys.push_back(Zolv_gcHidePointerAsKey(mirror->heapBlock));
    }
    return keys;
  });
}

// Dropped arrays go, with their numbers, at the first collection that finds
// them unreachable: nothing keeps them for a later one (a loop of large
// results would otherwise hold one more generation of them at every
// collection).
TEST_F(NDArrayNativesTest, ADroppedArrayAndItsNumbersGoAtTheFirstCollection) {
  constexpr int kArrays = 4;
  // 100000 doubles are 800000 bytes, far above the 32 elements kept outside the heap, so each
  // array has a block of its own to look for.
  constexpr std::size_t kBytes = 100000 * sizeof(double);
  struct Case {
    const char *name;
    void *(*make)(void *);
  };
  const Case cases[] = {
      {"a kernel's result", [](void *a) { return zolv_math_NDArray_sqrt(a); }},
      {"a new array", [](void *) { return zolv_math_NDArray_random1DFastNative(nullptr, 100000); }},
  };
  void *a = zolv_math_NDArray_random1DFastNative(nullptr, 100000);
  // The input is rooted because both cases run collections while it is still needed; only the
  // arrays made from it are to be dropped.
  GcRootSlotGuard rootedA(a);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint64_t> keys = droppedArrayNumbers(c.make, a, kArrays);
    ASSERT_EQ(keys.size(), std::size_t{kArrays});
    // All blocks must be found before the collection. Without this check, keys that matched
    // nothing would let the test pass for no reason.
    ASSERT_EQ(testing::liveLargeBlocks(keys, kBytes), kArrays);
    GC_gcollect();
    // One collection has to be enough, so there is no second one. The bound is not zero because a
    // conservative collector may mistake a stray word for an address and keep a block.
    EXPECT_LE(testing::liveLargeBlocks(keys, kBytes), testing::kBlocksTheCollectorMayKeep);
  }
}

} // namespace
} // namespace zolv::runtime
