/*
 * Checks the boxes that turn plain integers, doubles and Booleans into runtime objects, and the
 * readers that turn them back. Pointer comparison tells a shared box from a fresh one, while the
 * type name and the "_value" field tell what a box holds. The error state is shared between calls:
 * a refused value leaves an error pending, and later integer boxes then come back null until it is
 * cleared. The tests that provoke errors therefore clear them between steps.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeThreads.h"
#include "tests/unit/runtime/core/RuntimeTestSupport.h"

namespace zolv::runtime {
namespace {

// Shared boxes cover -1024 to 4096, both ends included. The cases sit on each end and one step
// past it: boxing 4096 twice gives one pointer, boxing 4097 twice gives two.
TEST(BoxingTest, SmallIntsShareOneBoxEach) {
  struct Case {
    std::int64_t value;
    bool shared;
  };
  const Case cases[] = {{4096, true}, {4097, false}, {-1024, true}, {-1025, false}, {0, true}};
  for (const Case &c : cases) {
    void *first = Zolv_boxInt(c.value);
    void *second = Zolv_boxInt(c.value);
    EXPECT_EQ(first == second, c.shared) << c.value;
    EXPECT_EQ(Zolv_getField_i64(first, "_value"), c.value);
    EXPECT_STREQ(Zolv_objectTypeName(first), "Int");
  }
  // A shared box outlives every collection.
  void *shared = Zolv_boxInt(77);
  // The address is kept only as a hidden key, which the collector does not take for a reference,
  // so this test's own variable is not what keeps the box alive.
  const std::uint64_t key = Zolv_gcHidePointerAsKey(shared);
  shared = nullptr;
  testing::collectAndFinalize();
  EXPECT_EQ(Zolv_boxInt(77), Zolv_gcRevealPointerFromKey(key));
}

TEST(BoxingTest, BooleansAreTwoObjectsForTheProcessAlsoAcrossThreads) {
  markRuntimeThreadsStarted();
  std::vector<void *> seen(8);
  std::vector<std::thread> threads;
  // Each thread writes its own slot of a vector sized beforehand, so the writes need no lock. Odd
  // slots receive the true box and even slots the false one.
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&seen, i] {
      testing::CollectorThreadScope registered;
      seen[i] = Zolv_boxBool(i % 2);
    });
  for (std::thread &thread : threads) thread.join();
  EXPECT_EQ(std::set<void *>(seen.begin(), seen.end()).size(), 2u);
  EXPECT_EQ(Zolv_boxBool(1), seen[1]);
  EXPECT_EQ(Zolv_boxBool(0), seen[0]);
  EXPECT_EQ(Zolv_getField_i1(seen[1], "_value"), 1);
  EXPECT_EQ(Zolv_getField_i1(seen[0], "_value"), 0);
}

TEST(BoxingTest, BoxingAsANamedType) {
  void *character = Zolv_boxIntegerAs(65, "zolv.Char");
  EXPECT_STREQ(Zolv_objectTypeName(character), "Char");
  EXPECT_EQ(Zolv_getField_i64(character, "_value"), 65);

  // 0xD800 is the first surrogate code point and no character by itself, so the box is refused
  // with a ValueException.
  EXPECT_EQ(Zolv_boxIntegerAs(0xD800, "zolv.Char"), nullptr);
  EXPECT_STREQ(Zolv_lastErrorTypeName(), "ValueException");
  // With an error pending every integer box is refused.
  EXPECT_EQ(Zolv_boxIntegerAs(1, "Long"), nullptr);
  EXPECT_EQ(Zolv_boxIntegerAs(70000, "Int"), nullptr);
  // Without this the next null could come from the error still pending instead of from the value
  // under test.
  Zolv_clearLastErrorState();
  // 70000 does not fit the 16 bits of a code unit, whose largest value is 65535. This refusal is a
  // TypeError, unlike the one for a bad Char.
  EXPECT_EQ(Zolv_boxIntegerAs(70000, "CodeUnit"), nullptr);
  EXPECT_STREQ(Zolv_lastErrorTypeName(), "TypeError");
  Zolv_clearLastErrorState();

  // A missing type name means Int. Since 5 is in the shared range, comparing pointers is enough to
  // show it.
  EXPECT_EQ(Zolv_boxIntegerAs(5, nullptr), Zolv_boxInt(5));
  EXPECT_EQ(Zolv_boxIntegerAs(5, "Int"), Zolv_boxInt(5));
  void *large = Zolv_boxIntegerAs(70000, "Int");
  EXPECT_STREQ(Zolv_objectTypeName(large), "Int");
  EXPECT_EQ(Zolv_getField_i64(large, "_value"), 70000);
  EXPECT_EQ(Zolv_boxIntegerAs(5, "zolv.Int"), Zolv_boxInt(5));
  EXPECT_STREQ(Zolv_objectTypeName(Zolv_boxIntegerAs(5, "zolv.Long")), "Long");

  // The value is rounded to single precision first, so the box holds the double nearest to 0.1f,
  // which differs from 0.1.
  void *single = Zolv_boxFloatingAs(0.1, "zolv.Float");
  EXPECT_STREQ(Zolv_objectTypeName(single), "Float");
  EXPECT_EQ(Zolv_getField_double(single, "_value"), static_cast<double>(0.1f));
  void *wide = Zolv_boxFloatingAs(0.1, nullptr);
  EXPECT_STREQ(Zolv_objectTypeName(wide), "Double");
  EXPECT_EQ(Zolv_getField_double(wide, "_value"), 0.1);

  // A box of a class without a payload keeps the value in "_value".
  void *general = boxIntegerAsType("Object", 12);
  EXPECT_EQ(asRuntimeObject(general)->intValue, 0);
  EXPECT_EQ(Zolv_getField_i64(general, "_value"), 12);
  void *generalDouble = boxFloatingAsType("Object", 2.5);
  EXPECT_EQ(Zolv_getField_double(generalDouble, "_value"), 2.5);
  // Only the bare name selects a Float here; the qualified name gives a Double, whereas
  // Zolv_boxFloatingAs accepts "zolv.Float" as Float.
  EXPECT_STREQ(Zolv_objectTypeName(boxFloatingForType("Float", 1.0)), "Float");
  EXPECT_STREQ(Zolv_objectTypeName(boxFloatingForType("zolv.Float", 1.0)), "Double");
}

// The value is cut to the bits of the type and then read as signed or unsigned: 300 - 256 = 44 for
// Byte, 200 - 256 = -56 for SByte. An unknown type such as Widget is treated as Int, so 2^32 loses
// its only set bit and becomes 0.
TEST(BoxingTest, WrappedIntegersTakeTheWidthOfTheirType) {
  struct Case {
    const char *type;
    std::int64_t value;
    std::int64_t wrapped;
    const char *boxedAs;
  };
  const Case cases[] = {
      {"Byte", 300, 44, "Byte"},
      {"SByte", 200, -56, "SByte"},
      {"Int", std::int64_t{1} << 31, -(std::int64_t{1} << 31), "Int"},
      {"UInt", std::int64_t{1} << 31, std::int64_t{1} << 31, "UInt"},
      {"Short", 40000, 40000 - 65536, "Short"},
      {"UShort", -1, 65535, "UShort"},
      {"Long", -5, -5, "Long"},
      {"Widget", std::int64_t{1} << 32, 0, "Int"},
  };
  for (const Case &c : cases) {
    void *box = boxWrappedInteger(c.type, c.value);
    EXPECT_EQ(Zolv_getField_i64(box, "_value"), c.wrapped) << c.type;
    EXPECT_STREQ(Zolv_objectTypeName(box), c.boxedAs) << c.type;
  }
}

// Null reads as false or zero, small raw values stand in for pointers, and text is not parsed even
// when it spells a number. A Double read as an integer is cut toward zero: -2.7 gives -2. A Char
// is refused by all three readers.
TEST(BoxingTest, UnboxingReadersByValueKind) {
  const auto raw = [](std::uintptr_t value) { return reinterpret_cast<const void *>(value); };
  enum Outcome : int { Fails = 0, Gives = 1 };
  struct Case {
    const char *label;
    const void *value;
    Outcome asBoolean;
    bool boolean;
    Outcome asFloating;
    double floating;
    Outcome asInteger;
    std::int64_t integer;
  };
  const Case cases[] = {
      {"null", nullptr, Gives, false, Gives, 0.0, Gives, 0},
      {"raw 1", raw(1), Gives, true, Fails, 0, Gives, 1},
      {"raw 42", raw(42), Fails, false, Fails, 0, Gives, 42},
      {"text", Zolv_stringDuplicate("7"), Fails, false, Fails, 0, Fails, 0},
      {"Boolean", Zolv_boxBool(1), Gives, true, Gives, 1.0, Gives, 1},
      {"Double", Zolv_boxDouble(-2.7), Fails, false, Gives, -2.7, Gives, -2},
      {"Float", Zolv_boxFloatingAs(1.5, "Float"), Fails, false, Gives, 1.5, Gives, 1},
      {"Long", Zolv_boxIntegerAs(-9, "Long"), Fails, false, Gives, -9.0, Gives, -9},
      {"Char", Zolv_boxIntegerAs(65, "Char"), Fails, false, Fails, 0, Fails, 0},
      {"Plain", Zolv_allocObject("Plain"), Fails, false, Fails, 0, Fails, 0},
  };
  for (const Case &c : cases) {
    bool boolean = false;
    // The -1 start values show below that a reader which fails leaves its output untouched.
    double floating = -1;
    std::int64_t integer = -1;
    EXPECT_EQ(unboxBoolean(c.value, boolean), c.asBoolean == Gives) << c.label;
    if (c.asBoolean == Gives) {
      EXPECT_EQ(boolean, c.boolean) << c.label;
    }
    EXPECT_EQ(unboxFloating(c.value, floating), c.asFloating == Gives) << c.label;
    EXPECT_EQ(floating, c.asFloating == Gives ? c.floating : -1.0) << c.label;
    EXPECT_EQ(unboxInteger(c.value, integer), c.asInteger == Gives) << c.label;
    EXPECT_EQ(integer, c.asInteger == Gives ? c.integer : -1) << c.label;
  }
}

// Only the part after the last dot counts, so "my.Int" passes as an integer name. Char and
// CodeUnit are kept apart from the plain integer test.
TEST(BoxingTest, SimpleNameTests) {
  EXPECT_TRUE(isBooleanSimpleName("zolv.Boolean"));
  EXPECT_TRUE(isFloatingSimpleName("zolv.Float"));
  EXPECT_TRUE(isIntegerSimpleName("my.Int"));
  EXPECT_FALSE(isIntegerSimpleName("Char"));
  EXPECT_TRUE(isIntegralOrCharSimpleName("zolv.CodeUnit"));
  EXPECT_FALSE(isIntegralOrCharSimpleName("Double"));
  EXPECT_EQ(roundToFloat(0.1), static_cast<double>(0.1f));
}

} // namespace
} // namespace zolv::runtime
