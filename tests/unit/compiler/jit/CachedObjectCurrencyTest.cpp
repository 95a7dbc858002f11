// Whether a cached object may stand for its unit: file times, log levels,
// dependencies and their API hashes, and the per-process memo.
#include "compiler/jit/CachedObjectCurrency.h"
#include "compiler/base/LogCompileOptions.h"
#include "tests/unit/compiler/jit/PipelineTestSupport.h"

#include <ctime>
#include <functional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zolv::compiler {
namespace {

using pipeline_test::ManifestLists;
using pipeline_test::PipelineTree;
namespace fs = std::filesystem;

const std::string kUnitIr = "define i32 @__zolv_m_Unit_value() {\n  ret i32 1\n}\n";

class CachedObjectCurrencyTest : public PipelineTree {
protected:
  void TearDown() override {
    LogCompileOptions::setMinimumLevel(unsetLogLevel);
    PipelineTree::TearDown();
  }
  // An object whose manifest text is given whole.
  fs::path objectWithManifest(const fs::path &sourcePath, const std::string &manifestText, int secondsAgo) {
    const fs::path object = objectPathForSourcePath(sourcePath);
    fs::create_directories(object.parent_path());
    compileUnitIrToObject(kUnitIr, "__zolv_artifact_fixture", manifestText, false, sourcePath.string(),
                          object.string());
    age(object, secondsAgo);
    return object;
  }
  CachedObjectCurrency ask(const fs::path &sourcePath, bool force = false) {
    return isCachedObjectStale(sourcePath, objectPathForSourcePath(sourcePath), force);
  }
  // Gives the file the write time `nanoseconds` from the moment read on the
  // fine real-time clock, the time a kernel may stamp on a file written then
  // (later than the coarse clock reads), and makes the process forget it.
  static void stampFromFineClock(const fs::path &path, const timespec &moment, long long nanoseconds) {
    const long long total = static_cast<long long>(moment.tv_nsec) + nanoseconds;
    timespec when{moment.tv_sec + static_cast<time_t>(total / 1'000'000'000), static_cast<long>(total % 1'000'000'000)};
    if (when.tv_nsec < 0) {
      when.tv_nsec += 1'000'000'000;
      --when.tv_sec;
    }
    const timespec times[2] = {when, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
    forget(path);
  }
  static timespec fineNow() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now;
  }
  // Runs the check in a child process of its own, which has compared no
  // time yet, and removes the child's tree before it ends with the check's
  // status.
  void inFreshProcess(const std::function<int()> &check) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
          const int status = check();
          std::error_code error;
          fs::remove_all(tree.root(), error);
          ::_exit(status);
        },
        ::testing::ExitedWithCode(0), "");
  }
};

TEST_F(CachedObjectCurrencyTest, FileTimesDecide) {
  struct Case {
    const char *name;
    int sourceAge;  // seconds; negative: no source
    int objectAge;  // seconds; negative: no object
    bool force;
    bool stale;
  };
  const Case cases[] = {
      {"object newer", 600, 300, false, false},
      {"same time", 300, 300, false, false},
      {"object older", 300, 600, false, true},
      {"no object", 300, -1, false, true},
      {"source deleted", -1, 300, false, false},
      {"forced", 600, 300, true, true},
  };
  int index = 0;
  for (const Case &c : cases) {
    const fs::path unit =
        source("app/T" + std::to_string(index++) + ".zv", "class T\n", c.sourceAge >= 0 ? c.sourceAge : 900);
    if (c.objectAge >= 0) objectFor(unit, kUnitIr, {}, c.objectAge);
    if (c.sourceAge < 0) {
      fs::remove(unit);
      forget(unit);
    }
    const CachedObjectCurrency currency = ask(unit, c.force);
    EXPECT_EQ(currency.stale, c.stale) << c.name;
    EXPECT_EQ(currency.sourcePresent, c.sourceAge >= 0) << c.name;
    EXPECT_EQ(currency.objectPresent, c.objectAge >= 0) << c.name;
    if (c.objectAge < 0) {
      EXPECT_EQ(currency.objectTime, INT64_MIN) << c.name;
    }
    if (c.sourceAge == c.objectAge) {
      EXPECT_EQ(currency.sourceTime, currency.objectTime) << c.name;
    }
  }
}

// The object records the time and size of the source it was built from: a
// source put back with an older time, or other contents under the old time,
// is stale although the object is newer.
TEST_F(CachedObjectCurrencyTest, SourceOtherThanCompiled) {
  const fs::path older = source("app/Older.zv", "class T\n", 600);
  objectFor(older, kUnitIr, {}, 300);
  EXPECT_FALSE(ask(older).stale);
  age(older, 900);
  EXPECT_TRUE(ask(older).stale);

  const fs::path resized = source("app/Resized.zv", "class T\n", 600);
  objectFor(resized, kUnitIr, {}, 300);
  EXPECT_FALSE(ask(resized).stale);
  jit_test::writeFile(resized.string(), "class T2\n");
  age(resized, 600);
  EXPECT_TRUE(ask(resized).stale);
}

TEST_F(CachedObjectCurrencyTest, LogLevels) {
  struct Case {
    const char *recorded; // L value; null: no L record
    const char *source;
    std::int32_t level;
    bool stale;
  };
  const Case cases[] = {
      {"WARNING", "class T\n", 3, false},
      {"WARNING", "class T\n", 4, true},
      {"WARNING", "class T\n", unsetLogLevel, true},
      {"dynamic", "class T\n", unsetLogLevel, false},
      {"neutral", "class T\n", 0, false},
      {"neutral", "class T\n", 6, false},
      {nullptr, "class T\n    log.warning(1)\n", 4, true},
      {nullptr, "class T\n    log.warning(1)\n", unsetLogLevel, false},
      {nullptr, "class T\n    warning(1)\n", 4, false},
  };
  int index = 0;
  for (const Case &c : cases) {
    const fs::path unit = source("app/L" + std::to_string(index++) + ".zv", c.source, 600);
    std::string manifest = "ZOLV-ARTIFACT-1\nX\t2\n";
    if (c.recorded) manifest += std::string("L\t") + c.recorded + "\n";
    objectWithManifest(unit, manifest, 300);
    LogCompileOptions::setMinimumLevel(c.level);
    EXPECT_EQ(ask(unit).stale, c.stale) << (c.recorded ? c.recorded : "none") << " at " << c.level;
  }
}

// A dependency's new bodies keep its dependants current; new declarations
// do not.
TEST_F(CachedObjectCurrencyTest, DependenciesByApiHash) {
  const std::string declarations = "class Dep:\n    def f() as Int:\n        return 1\n";
  struct Case {
    const char *name;
    std::string edited;
    bool stale;
  };
  const Case cases[] = {
      {"body only", "class Dep:\n    def f() as Int:\n        return 2\n", false},
      {"new signature", "class Dep:\n    def f() as String:\n        return 'x'\n", true},
      {"new member", declarations + "    def g() as Int:\n        return 3\n", true},
  };
  int index = 0;
  for (const Case &c : cases) {
    const std::string folder = "app/d" + std::to_string(index++);
    const fs::path dependency = source(folder + "/Dep.zv", declarations, 900);
    objectFor(dependency, kUnitIr, {}, 800);
    const fs::path unit = source(folder + "/Main.zv", "print(1)\n", 700);
    objectFor(unit, kUnitIr, pipeline_test::compileDependency(dependency), 600);
    EXPECT_FALSE(ask(unit).stale) << c.name;
    // The dependency changes after the unit's object was built; its own
    // object is not rebuilt.
    tree.file(fs::path(folder) / "Dep.zv", c.edited);
    age(dependency, 100);
    clearCachedObjectCurrencyMemo();
    EXPECT_EQ(ask(unit).stale, c.stale) << c.name;
  }
}

TEST_F(CachedObjectCurrencyTest, DependenciesWithoutHashesOrFiles) {
  const fs::path dependency = source("app/NoHash.zv", "class NoHash\n", 900);
  const fs::path unit = source("app/Main.zv", "print(1)\n", 700);
  const std::string recordB = "B\t" + hexEncodeCanonicalPath(dependency.string()) + "\n";
  // No P record and no object of the dependency: its time decides.
  objectWithManifest(unit, "ZOLV-ARTIFACT-1\nX\t2\n" + recordB, 600);
  EXPECT_FALSE(ask(unit).stale);
  age(dependency, 100);
  clearCachedObjectCurrencyMemo();
  EXPECT_TRUE(ask(unit).stale);
  // A JIT dependency whose source and object are both gone.
  const fs::path gone = tree / "app/Gone.zv";
  const fs::path other = source("app/Other.zv", "print(2)\n", 700);
  objectWithManifest(other, "ZOLV-ARTIFACT-1\nX\t2\nJ\t" + hexEncodeCanonicalPath(gone.string()) + "\n", 600);
  EXPECT_TRUE(ask(other).stale);
  // An object without any inspection data.
  const fs::path junk = source("app/Junk.zv", "print(3)\n", 700);
  tree.file(fs::relative(objectPathForSourcePath(junk), tree.root()), "not an object");
  age(objectPathForSourcePath(junk), 600);
  EXPECT_TRUE(ask(junk).stale);
}

// An object copied from another cache (an installation's cache seed) records
// the instances generated there by their paths in that cache's library
// cache: each stands for the file of the same name in this cache's library
// cache, whose time then decides; a namesake that is missing or newer than
// the object, and any other path of the other cache, make the object stale.
TEST_F(CachedObjectCurrencyTest, InstancesRecordedInAnotherCacheAreTheirNamesakesHere) {
  const fs::path libraryCache = Runtime::getInstance().standardLibraryCacheDirectory();
  const std::string instance = "zolv/collections/Box__T_Int__0123456789abcdef.zv";
  const std::string elsewhere = (tree / "builder/0.1.6/lib/fedcba9876543210").string();
  struct Case {
    const char *name;
    std::string recorded;     // the dependency's path in the other cache
    int namesakeAge;          // seconds; 0: no namesake here
    bool asJitDependency;     // recorded as a JIT dependency, else a compile dependency
    bool stale;
  };
  const Case cases[] = {
      {"compile dependency, older namesake", elsewhere + "/" + instance, 900, false, false},
      {"JIT dependency, namesake present", elsewhere + "/" + instance, 900, true, false},
      {"compile dependency, namesake newer than the object", elsewhere + "/" + instance, 100, false, true},
      {"compile dependency, no namesake", elsewhere + "/" + instance, 0, false, true},
      {"JIT dependency, no namesake", elsewhere + "/" + instance, 0, true, true},
      {"a library cache without its key", (tree / "builder/0.1.6/lib").string() + "/" + instance, 900, true, true},
      {"the other cache's application folder", (tree / "builder/0.1.6/app").string() + "/" + instance, 900, true,
       true},
  };
  int index = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path namesake = libraryCache / instance;
    std::error_code ignored;
    fs::remove(namesake, ignored);
    if (c.namesakeAge != 0) {
      source(fs::relative(namesake, tree.root()), "class Box\n", c.namesakeAge);
    } else {
      forget(namesake);
    }
    const fs::path unit = source("app/seeded" + std::to_string(index++) + "/Main.zv", "print(1)\n", 700);
    pipeline_test::ManifestLists lists;
    (c.asJitDependency ? lists.jit : lists.compile).push_back(c.recorded);
    objectFor(unit, kUnitIr, lists, 600);
    clearCachedObjectCurrencyMemo();
    EXPECT_EQ(ask(unit).stale, c.stale);
  }
}

// Answers are kept while the unit's own files are unchanged; a freshly
// published object makes every other unit be decided again.
TEST_F(CachedObjectCurrencyTest, MemoAndFreshObjects) {
  const fs::path unit = source("app/Memo.zv", "class Memo\n", 600);
  const fs::path object = objectWithManifest(unit, "ZOLV-ARTIFACT-1\nX\t2\nL\tneutral\n", 300);
  EXPECT_FALSE(ask(unit).stale);
  // Same times, another manifest: the memo answers.
  const auto time = fs::last_write_time(object);
  objectWithManifest(unit, "ZOLV-ARTIFACT-1\nX\t2\nL\tOFF\n", 300);
  fs::last_write_time(object, time);
  forget(object);
  EXPECT_FALSE(ask(unit).stale);
  clearCachedObjectCurrencyMemo();
  EXPECT_TRUE(ask(unit).stale);

  // A published object is current without being read.
  const fs::path fresh = source("app/Fresh.zv", "class Fresh\n", 600);
  const fs::path freshObject = objectWithManifest(fresh, "ZOLV-ARTIFACT-1\nX\t2\nL\tOFF\n", 300);
  recordFreshObject(fresh, freshObject);
  EXPECT_FALSE(ask(fresh).stale);
  EXPECT_TRUE(hasCurrentCachedObject(fresh.string()));
}

// The memo must not outlive a dependency's change in this process.
TEST_F(CachedObjectCurrencyTest, ARebuiltDependencyIsSeenByItsDependants) {
  const fs::path dependency = source("app/Base.zv", "class Base:\n    def f() as Int:\n        return 1\n", 900);
  objectFor(dependency, kUnitIr, {}, 800);
  const fs::path unit = source("app/User.zv", "print(1)\n", 700);
  objectFor(unit, kUnitIr, pipeline_test::compileDependency(dependency), 600);
  EXPECT_FALSE(ask(unit).stale);
  // The dependency's declarations change and this process rebuilds it.
  tree.file("app/Base.zv", "class Base:\n    def f() as String:\n        return 'x'\n");
  age(dependency, 100);
  const fs::path rebuilt = objectFor(dependency, kUnitIr, {}, 50);
  recordFreshObject(dependency, rebuilt);
  EXPECT_TRUE(ask(unit).stale);
}

// A source saved a moment ago may carry a time later than the coarse clock
// reads; an object written just before it is older all the same.
TEST_F(CachedObjectCurrencyTest, AnObjectWrittenJustBeforeItsSourceWasSavedIsStale) {
  inFreshProcess([&] {
    const fs::path unit = source("app/Edited.zv", "class Edited\n");
    const fs::path object = objectWithManifest(unit, "ZOLV-ARTIFACT-1\nX\t2\nL\tneutral\n", 300);
    const timespec moment = fineNow();
    stampFromFineClock(object, moment, -10'000);
    stampFromFineClock(unit, moment, 0);
    return ask(unit).stale ? 0 : 11;
  });
}

// A source saved ahead of the clock outdates an object that an earlier
// process wrote just before this one met the source, however finely the
// object was stamped; an object that this process writes after that is
// current.
TEST_F(CachedObjectCurrencyTest, ASourceAheadOfTheClockOutdatesAnObjectWrittenJustBeforeTheProcessMetIt) {
  inFreshProcess([&] {
    const fs::path unit = source("app/Ahead.zv", "class Ahead\n");
    const std::string manifest = "ZOLV-ARTIFACT-1\nX\t2\nL\tneutral\n";
    const fs::path object = objectWithManifest(unit, manifest, 300);
    const timespec moment = fineNow();
    stampFromFineClock(unit, moment, 10'000'000'000LL);
    stampFromFineClock(object, moment, 0);
    if (!ask(unit).stale) return 11;
    compileUnitIrToObject(kUnitIr, "__zolv_artifact_fixture", manifest, false, unit.string(), object.string());
    forget(object);
    return ask(unit).stale ? 12 : 0;
  });
}

} // namespace
} // namespace zolv::compiler
