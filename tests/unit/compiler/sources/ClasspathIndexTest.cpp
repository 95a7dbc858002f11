/*
 * Exercises the process-wide index that maps a key to a built map of names to paths, with single
 * resolutions recorded beside it. getOrBuild runs a builder once for a key, lookup only reads,
 * recordResolution adds or replaces one answer, and resolve falls back to a callback when nothing
 * is known. The tests count callback runs and compare map pointers to tell a remembered answer
 * from a fresh one. Since the tests share one instance, the fixture clears it before each of them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "compiler/sources/ClasspathIndex.h"
#include "compiler/sources/SourceMessages.h"

namespace zolv::compiler {
namespace {

using Map = ClasspathIndex::Map;

class ClasspathIndexTest : public ::testing::Test {
protected:
  // Keys such as "idx" and "k" recur in several tests, so leftovers would change the run counts
  // and the kept values.
  void SetUp() override { index.clear(); }
  ClasspathIndex &index = ClasspathIndex::instance();
};

// Turns the outcome into a string to compare. An exception of another type passes through and
// fails the test.
template <typename Fn>
std::string invalidArgumentOf(Fn fn) {
  try {
    fn();
  } catch (const std::invalid_argument &error) {
    return error.what();
  }
  return "no exception";
}

TEST_F(ClasspathIndexTest, ArgumentChecksInOrder) {
  const ClasspathIndex::Builder builder = [] { return Map{}; };
  const ClasspathIndex::Resolver resolver = [] { return std::string("v"); };
  struct Case {
    std::string message;
    std::string expected;
  };
  // Every argument after the one under test is bad as well, so the message shows which check comes
  // first: an empty key with a null builder must report the key.
  const Case cases[] = {
      {invalidArgumentOf([&] { index.getOrBuild("", nullptr); }), std::string(source_messages::kIndexKeyEmpty)},
      {invalidArgumentOf([&] { index.getOrBuild("k", nullptr); }), std::string(source_messages::kIndexBuilderEmpty)},
      {invalidArgumentOf([&] { index.resolve("", "", nullptr); }),
       std::string(source_messages::kResolutionIndexKeyEmpty)},
      {invalidArgumentOf([&] { index.resolve("k", "", nullptr); }),
       std::string(source_messages::kResolutionEntryKeyEmpty)},
      {invalidArgumentOf([&] { index.resolve("k", "e", nullptr); }), std::string(source_messages::kResolverEmpty)},
  };
  for (const Case &c : cases) EXPECT_EQ(c.message, c.expected);
  EXPECT_EQ(index.entryFor("k", false), nullptr);  // nothing was touched
}

TEST_F(ClasspathIndexTest, BuildsOncePerKeyUntilCleared) {
  int runs = 0;
  const auto builder = [&runs] {
    ++runs;
    return Map{{"A", "/src/A.zv"}};
  };
  const auto first = index.getOrBuild("pkg:com", builder);
  // Compares pointers, not contents: the second call must hand out the very same map.
  EXPECT_EQ(index.getOrBuild("pkg:com", builder), first);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(index.lookup("pkg:com", "A"), "/src/A.zv");

  index.clear();
  EXPECT_EQ(index.lookup("pkg:com", "A"), "");
  // The variable first still owns the old map, so its address cannot be reused and a rebuilt map
  // must compare unequal.
  EXPECT_NE(index.getOrBuild("pkg:com", builder), first);
  EXPECT_EQ(runs, 2);
}

TEST_F(ClasspathIndexTest, FailedBuildIsRetried) {
  // The exception reaches the caller and leaves the key unbuilt, so the next call runs its own
  // builder.
  EXPECT_THROW(index.getOrBuild("k", []() -> Map { throw std::runtime_error("scan failed"); }), std::runtime_error);
  const auto built = index.getOrBuild("k", [] { return Map{{"x", "y"}}; });
  EXPECT_EQ(built->at("x"), "y");
}

TEST_F(ClasspathIndexTest, ConcurrentBuildersRunOnce) {
  std::atomic<int> runs{0};
  const auto builder = [&runs] {
    ++runs;
    // Keeps the first build running long enough for the other thread to arrive while it is in
    // progress.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return Map{{"k", "v"}};
  };
  std::shared_ptr<const Map> seen[2];
  std::thread first([&] { seen[0] = index.getOrBuild("shared", builder); });
  std::thread second([&] { seen[1] = index.getOrBuild("shared", builder); });
  first.join();
  second.join();
  EXPECT_EQ(runs.load(), 1);
  EXPECT_EQ(seen[0], seen[1]);
}

TEST_F(ClasspathIndexTest, LookupCreatesNothingAndSeesLaterRecordings) {
  EXPECT_EQ(index.lookup("unknown", "A"), "");
  EXPECT_EQ(index.entryFor("unknown", false), nullptr);

  index.getOrBuild("idx", [] { return Map{{"A", "built"}}; });
  std::string otherThreadBefore;
  std::string otherThreadAfter;
  // The thread is joined at once, so this miss surely happens before the recordings below.
  std::thread([&] { otherThreadBefore = index.lookup("idx", "B"); }).join();
  EXPECT_EQ(index.lookup("idx", "B"), "");  // an empty answer is cached too

  // The miss for B was already answered on this thread, and the recording must displace that
  // remembered empty answer.
  index.recordResolution("idx", "B", "recorded", false);
  index.recordResolution("idx", "A", "recorded A", false);
  EXPECT_EQ(index.lookup("idx", "B"), "recorded");
  EXPECT_EQ(index.lookup("idx", "A"), "recorded A");  // a recording wins over the built map
  std::thread([&] { otherThreadAfter = index.lookup("idx", "B"); }).join();
  EXPECT_EQ(otherThreadBefore, "");
  EXPECT_EQ(otherThreadAfter, "recorded");
}

TEST_F(ClasspathIndexTest, RecordingsKeepOrReplace) {
  index.recordResolution("idx", "A", "first", false);
  // With false as the last argument the first value stays; true replaces it.
  index.recordResolution("idx", "A", "second", false);
  EXPECT_EQ(index.lookup("idx", "A"), "first");

  const auto entry = index.entryFor("idx", false);
  ASSERT_NE(entry, nullptr);
  // The version moves only when a stored value changes: "first" over "first" leaves it alone,
  // while "third" adds exactly one.
  const auto version = entry->version.load();
  index.recordResolution("idx", "A", "first", true);  // equal value: nothing changes
  EXPECT_EQ(entry->version.load(), version);
  index.recordResolution("idx", "A", "third", true);
  EXPECT_EQ(entry->version.load(), version + 1);
  EXPECT_EQ(index.lookup("idx", "A"), "third");

  // An empty index key, entry key or value makes the call do nothing, even when it asks to
  // replace.
  index.recordResolution("", "A", "v", true);
  index.recordResolution("idx", "", "v", true);
  index.recordResolution("idx", "A", "", true);
  EXPECT_EQ(index.lookup("idx", "A"), "third");
}

TEST_F(ClasspathIndexTest, ResolverRunsOnceAndKnownValuesWin) {
  int runs = 0;
  // Returns an empty path but counts the run, which shows that "not found" is remembered like any
  // other result.
  const auto empty = [&runs] {
    ++runs;
    return std::string();
  };
  EXPECT_EQ(index.resolve("rel", "a/B", empty), "");
  EXPECT_EQ(index.resolve("rel", "a/B", empty), "");
  EXPECT_EQ(runs, 1);

  index.recordResolution("rel", "c/D", "/src/c/D.zv", false);
  EXPECT_EQ(index.resolve("rel", "c/D", empty), "/src/c/D.zv");
  index.getOrBuild("built", [] { return Map{{"E", "/src/E.zv"}}; });
  EXPECT_EQ(index.resolve("built", "E", empty), "/src/E.zv");
  // Still one run: the recorded path and the one from the built map were both found without
  // calling the resolver.
  EXPECT_EQ(runs, 1);

  EXPECT_EQ(index.resolve("rel", "x", [] { return std::string("/src/x.zv"); }), "/src/x.zv");
  EXPECT_EQ(index.resolve("rel", "x", [] { return std::string("other"); }), "/src/x.zv");
  EXPECT_EQ(index.lookup("rel", "x"), "");  // lookup does not consult resolutions
  // A resolver that throws leaves no answer behind, so the next resolver for "y" is run.
  EXPECT_THROW(index.resolve("rel", "y", []() -> std::string { throw std::runtime_error("no"); }), std::runtime_error);
  EXPECT_EQ(index.resolve("rel", "y", [] { return std::string("later"); }), "later");
}

} // namespace
} // namespace zolv::compiler
