// Static fields: the keys a class name derives, the conversions of reads,
// the key rule that keeps a script's class apart from a library class of the
// same simple name, and the life of an object the table alone holds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/GcFront.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/TypeRegistry.h"
#include "runtime/core/reflection/ReflectionNatives.h"
#include "runtime/core/services/StaticFields.h"
#include "tests/unit/runtime/core/RuntimeTestSupport.h"

namespace zolv::runtime {
namespace {

using testing::uniqueName;

TEST(StaticFieldsTest, AStoreIsFoundUnderEveryDerivedForm) {
  const std::string package = uniqueName("sfa") + ".b";
  const std::string qualified = package + ".Counter";
  std::string underscored = qualified;
  for (char &c : underscored)
    if (c == '.') c = '_';
  Zolv_setStaticField_i64(qualified.c_str(), "count", 41);
  EXPECT_EQ(Zolv_getStaticField_i64(qualified.c_str(), "count"), 41);
  EXPECT_EQ(Zolv_getStaticField_i64(underscored.c_str(), "count"), 41);
  // The simple form: under a name no registered class holds.
  const std::string simple = uniqueName("Lonely");
  const std::string dotted = uniqueName("sfb") + "." + simple;
  Zolv_setStaticField_i64(dotted.c_str(), "n", 5);
  EXPECT_EQ(Zolv_getStaticField_i64(simple.c_str(), "n"), 5);
  // A store under the simple name is found through a dotted name's simple step.
  const std::string onlySimple = uniqueName("Plain");
  Zolv_setStaticField_i64(onlySimple.c_str(), "m", 9);
  EXPECT_EQ(Zolv_getStaticField_i64((uniqueName("x") + "." + onlySimple).c_str(), "m"), 9);
  // A name without a dot never tries an underscored form.
  const std::string flat = uniqueName("flatpkg_Thing");
  Zolv_setStaticField_i64(flat.c_str(), "k", 3);
  EXPECT_EQ(Zolv_getStaticField_i64(flat.c_str(), "k"), 3);
  EXPECT_EQ(Zolv_getStaticField_i64(flat.substr(flat.find('_') + 1).c_str(), "k"), 0);
}

TEST(StaticFieldsTest, ReadsConvertBetweenKinds) {
  struct Case {
    const char *what;
    double stored;
    std::int64_t asInteger;
  };
  // Truncation toward zero; NaN and values past the signed range give the
  // smallest Long (python3: int() refuses both, the C cast is undefined).
  const Case cases[] = {
      {"2.9", 2.9, 2},
      {"-2.9", -2.9, -2},
      {"nan", std::nan(""), std::numeric_limits<std::int64_t>::min()},
      {"2^63", 9223372036854775808.0, std::numeric_limits<std::int64_t>::min()},
      {"-2^63", -9223372036854775808.0, std::numeric_limits<std::int64_t>::min()},
      {"just below 2^63", 9223372036854774784.0, 9223372036854774784LL},
  };
  const std::string owner = uniqueName("Conv");
  for (const Case &c : cases) {
    Zolv_setStaticField_double(owner.c_str(), "d", c.stored);
    EXPECT_EQ(Zolv_getStaticField_i64(owner.c_str(), "d"), c.asInteger) << c.what;
  }
  Zolv_setStaticField_double(owner.c_str(), "nan", std::nan(""));
  EXPECT_TRUE(Zolv_getStaticField_i1(owner.c_str(), "nan"));
  Zolv_setStaticField_double(owner.c_str(), "zero", 0.0);
  EXPECT_FALSE(Zolv_getStaticField_i1(owner.c_str(), "zero"));
  Zolv_setStaticField_i1(owner.c_str(), "flag", true);
  EXPECT_EQ(Zolv_getStaticField_double(owner.c_str(), "flag"), 1.0);
  EXPECT_EQ(Zolv_getStaticField_i64(owner.c_str(), "flag"), 1);
  int marker = 0;
  Zolv_setStaticField_ptr(owner.c_str(), "p", &marker);
  EXPECT_EQ(Zolv_getStaticField_i64(owner.c_str(), "p"), 0);
  EXPECT_EQ(Zolv_getStaticField_double(owner.c_str(), "p"), 0.0);
  EXPECT_FALSE(Zolv_getStaticField_i1(owner.c_str(), "p"));
  EXPECT_EQ(Zolv_getStaticField_ptr(owner.c_str(), "p"), &marker);
  // Never stored, and null names.
  EXPECT_EQ(Zolv_getStaticField_i64(owner.c_str(), "absent"), 0);
  EXPECT_EQ(Zolv_getStaticField_ptr(owner.c_str(), "absent"), nullptr);
  EXPECT_EQ(Zolv_getStaticField_i64(nullptr, "d"), 0);
  EXPECT_EQ(Zolv_getStaticField_ptr(owner.c_str(), nullptr), nullptr);
  Zolv_setStaticField_i64(nullptr, "d", 1);
  Zolv_setStaticField_i64(owner.c_str(), nullptr, 1);
}

TEST(StaticFieldsTest, NumericReadsStopAtTheFirstKeyAndPointerReadsPassOverOtherKinds) {
  const std::string simple = uniqueName("Mixed");
  const std::string dotted = uniqueName("mx") + "." + simple;
  int marker = 0;
  Zolv_setStaticField_ptr(simple.c_str(), "f", &marker);
  Zolv_setStaticField_i64(dotted.c_str(), "f", 12);  // also writes the simple key
  EXPECT_EQ(Zolv_getStaticField_i64(dotted.c_str(), "f"), 12);
  EXPECT_EQ(Zolv_getStaticField_ptr(dotted.c_str(), "f"), nullptr);
  const std::string other = uniqueName("Nulls");
  Zolv_setStaticField_ptr(other.c_str(), "q", nullptr);
  EXPECT_EQ(Zolv_getStaticField_ptr(other.c_str(), "q"), nullptr);
}

TEST(StaticFieldsTest, AScriptClassAndALibraryClassOfOneSimpleNameKeepTheirSlotsApart) {
  const std::string simple = uniqueName("Logger");
  const std::string library = "zolv.logging." + simple;
  Reflection_registerType(simple.c_str(), simple.c_str(), 0, nullptr);
  Reflection_registerType(library.c_str(), library.c_str(), 0, nullptr);
  Zolv_setStaticField_i64(simple.c_str(), "level", 1);
  Zolv_setStaticField_i64(library.c_str(), "level", 2);
  EXPECT_EQ(Zolv_getStaticField_i64(simple.c_str(), "level"), 1);
  EXPECT_EQ(Zolv_getStaticField_i64(library.c_str(), "level"), 2);
  // The script's record is not emptied by a registration naming the
  // library's package under the simple key.
  Reflection_registerField(simple.c_str(), "level", "Int", 8);
  Reflection_registerType(simple.c_str(), library.c_str(), 0, nullptr);
  RegistryLock lock;
  const RuntimeTypeRecord *script = findRuntimeTypeByName(simple);
  ASSERT_NE(script, nullptr);
  EXPECT_EQ(script->fullName, simple);
  EXPECT_EQ(script->fields.size(), 1u);
}

TEST(StaticFieldsTest, DerivedKeysFollowARegistrationMadeBetweenTwoStores) {
  // One constant, as compiled code passes it on every access.
  const std::string simple = uniqueName("Widget");
  const std::string dotted = uniqueName("cache") + "." + simple;
  const char *constant = dotted.c_str();
  Zolv_setStaticField_i64(constant, "n", 1);
  EXPECT_EQ(Zolv_getStaticField_i64(simple.c_str(), "n"), 1);
  // A script's class takes the simple name as its own key: later stores of
  // the dotted class keep away from it.
  Reflection_registerType(simple.c_str(), simple.c_str(), 0, nullptr);
  Zolv_setStaticField_i64(constant, "n", 2);
  EXPECT_EQ(Zolv_getStaticField_i64(constant, "n"), 2);
  EXPECT_EQ(Zolv_getStaticField_i64(simple.c_str(), "n"), 1);
}

// The process id native's doubles: the stub this build binds (it raises and
// returns 0) and a built one.
std::int64_t unavailableProcessId() {
  Zolv_raise("UncheckedException", "native function 'zolv_process_Process__osPid' is not available in this build");
  return 0;
}
std::int64_t fixedProcessId() { return 4242; }

void *processIdNativeOf(const char *name, std::int64_t (*native)()) {
  return std::string_view(name) == "zolv_process_Process__osPid" ? reinterpret_cast<void *>(native) : nullptr;
}

// The only test that reads "current" of the library's Process: the object
// is made once per process.
TEST(StaticFieldsTest, TheCurrentProcessIsMadeOnItsFirstReadUnderTheLibraryNames) {
  RuntimeSeams &seams = runtimeSeams();
  const RuntimeSeams saved = seams;
  // A script's own class named Process keeps its static "current".
  Reflection_registerType("zolv.process.Process", "zolv.process.Process", 0, nullptr);
  Reflection_registerType("Process", "Process", 0, nullptr);
  int scriptValue = 0;
  Zolv_setStaticField_ptr("Process", "current", &scriptValue);
  seams.lookupHostRuntimeSymbol = [](const char *name) { return processIdNativeOf(name, &fixedProcessId); };
  EXPECT_EQ(Zolv_getStaticField_ptr("Process", "current"), &scriptValue);
  EXPECT_FALSE(hasPendingError());

  // While the process id native is a stub: its error stays pending, nothing
  // is stored, and a later read tries again.
  int stored = 0;
  Zolv_setStaticField_ptr("zolv.process.Process", "current", &stored);
  seams.lookupHostRuntimeSymbol = [](const char *name) { return processIdNativeOf(name, &unavailableProcessId); };
  EXPECT_EQ(Zolv_getStaticField_ptr("zolv.process.Process", "current"), &stored);
  ASSERT_TRUE(hasPendingError());
  EXPECT_STREQ(Zolv_lastErrorMessage(), "native function 'zolv_process_Process__osPid' is not available in this build");
  clearPendingError();

  // The first read that gets an id replaces a value a script stored before.
  seams.lookupHostRuntimeSymbol = [](const char *name) { return processIdNativeOf(name, &fixedProcessId); };
  void *current = Zolv_getStaticField_ptr("zolv_process_Process", "current");
  ASSERT_NE(current, nullptr);
  EXPECT_NE(current, &stored);
  EXPECT_FALSE(hasPendingError());
  EXPECT_EQ(Zolv_getField_i64(current, "_PID"), 4242);
  EXPECT_STREQ(Zolv_objectTypeName(current), "zolv.process.Process");
  EXPECT_EQ(Zolv_getStaticField_ptr("zolv.process.Process", "current"), current);
  EXPECT_EQ(Zolv_getStaticField_ptr("zolv_process_Process", "current"), current);
  // Made once: a later store stays, and the script's class was not touched.
  Zolv_setStaticField_ptr("zolv.process.Process", "current", &stored);
  EXPECT_EQ(Zolv_getStaticField_ptr("zolv.process.Process", "current"), &stored);
  EXPECT_EQ(Zolv_getStaticField_ptr("Process", "current"), &scriptValue);
  seams = saved;
}

// A block made in a frame of its own, so no copy of its address stays on
// the test's stack.
[[gnu::noinline]] std::uint64_t storeWatchedObject(testing::ReclaimCounter &counter, const std::string &owner) {
  void *block = Zolv_gcAlloc(64);
  counter.attach(block);
  Zolv_setStaticField_ptr(owner.c_str(), "held", block);
  return Zolv_gcHidePointerAsKey(block);
}

TEST(StaticFieldsTest, AnObjectHeldOnlyByTheTableSurvivesCollection) {
  testing::ReclaimCounter counter;
  const std::string owner = uniqueName("app.Holder");
  const std::uint64_t key = storeWatchedObject(counter, owner);
  testing::collectAndFinalize();
  EXPECT_EQ(counter.reclaimed(), 0);
  EXPECT_EQ(Zolv_gcHidePointerAsKey(Zolv_getStaticField_ptr(owner.c_str(), "held")), key);
}

} // namespace
} // namespace zolv::runtime
