// One RegEx object and one RegExMatcher used by eight threads at once,
// processes run from eight threads, and the metrics batch on eight workers.
// Run under ThreadSanitizer too.
#include <gc.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "CollectionsTestSupport.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/GcFront.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/core/objects/RuntimeThreads.h"
#include "runtime/lib/collections/CollectionNatives.h"
#include "runtime/lib/process/ProcessNatives.h"
#include "runtime/lib/regex/RegexNatives.h"
#include "runtime/lib/services/MetricsNatives.h"

namespace zolv::runtime {
namespace {

// Runs the work on eight threads, passing each its number from 0 to 7, and returns once all have
// ended. Collections are held off by the first local, which outlives the joins. The two calls
// after it must precede the first thread, as each thread begins by registering with the collector.
template <class Work> void onEightRegisteredThreads(Work work) {
  const testing::NoCollectionsWhileThreadsRun noCollections;
  markRuntimeThreadsStarted();
  Zolv_gcAllowThreads();
  std::vector<std::thread> threads;
  // The work is captured by reference, which holds because the joins come before the return. The
  // number is captured by value, since the loop goes on changing it.
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&work, t] {
      Zolv_gcRegisterCurrentThread();
      work(t);
      // Checked on the thread that did the work and before it unregisters, so an error left by any
      // one thread is reported.
      EXPECT_EQ(Zolv_hasPendingError(), 0) << (Zolv_hasPendingError() != 0 ? Zolv_lastErrorMessage() : "");
      Zolv_gcUnregisterCurrentThread();
    });
  for (std::thread &thread : threads) thread.join();
}

void *runtimeText(const std::string &text) { return newRuntimeString(text); }

TEST(RegexProcessConcurrency, OneRegExManyThreads) {
  void *regex = Zolv_allocObject("zolv.regex.RegEx");
  zolv_regex_RegEx_ctor(regex, runtimeText("(\\d+)-(\\d+)"), 0);
  // The text holds exactly eight pairs, and all threads draw from this one matcher.
  void *matcher = zolv_regex_RegEx_matcher(regex, runtimeText("1-2 3-4 5-6 7-8 9-10 11-12 13-14 15-16"));
  std::atomic<int> found{0};
  onEightRegisteredThreads([&](int t) {
    for (int round = 0; round < 50; ++round) {
      // The subject carries the thread and the round, so a result mixed up between threads would
      // show: thread 3 in round 7 sends "3-7 x" and must get "7:3 x".
      const std::string subject = std::to_string(t) + "-" + std::to_string(round) + " x";
      void *replaced = zolv_regex_RegEx_replace(regex, runtimeText(subject), runtimeText("$2:$1"));
      EXPECT_EQ(std::string(static_cast<const char *>(replaced)), std::to_string(round) + ":" + std::to_string(t) + " x");
      EXPECT_EQ(zolv_collections_Array_size(zolv_regex_RegEx_findAll(regex, runtimeText(subject))), 1);
      // A new revision now and then: every thread still gets a working state.
      if (round % 10 == t) Zolv_setField_i64(regex, "_revision", round);
      if (zolv_regex_RegExMatcher_find(matcher)) {
        (void)zolv_regex_RegExMatcher_start(matcher, 0);
        ++found;
      }
      // Another thread may move the shared matcher past its last match between find and start,
      // which makes start raise an error. That is expected here and must not reach the final
      // check.
      Zolv_clearLastErrorState();
    }
  });
  // There are 400 calls to find for eight pairs, so each pair is handed out once, neither lost nor
  // given to two threads.
  EXPECT_EQ(found.load(), 8);
}

TEST(RegexProcessConcurrency, ProcessesFromManyThreads) {
  onEightRegisteredThreads([&](int t) {
    void *command = Zolv_allocObject("ArrayList");
    zolv_collections_ArrayList_add(command, runtimeText("sh"));
    zolv_collections_ArrayList_add(command, runtimeText("-c"));
    // cat copies the input to the output and ends only when its input is closed; the echo then
    // writes the thread's number to the error stream. The expected error text has no line break,
    // although echo writes one.
    zolv_collections_ArrayList_add(command, runtimeText("cat; echo " + std::to_string(t) + " >&2"));
    for (int round = 0; round < 3; ++round) {
      void *results = zolv_process_Process__executeWithTimeout(command, runtimeText("in" + std::to_string(t)), 20000);
      EXPECT_EQ(std::string(static_cast<const char *>(Zolv_getField_ptr(results, "output"))), "in" + std::to_string(t));
      EXPECT_EQ(std::string(static_cast<const char *>(Zolv_getField_ptr(results, "error"))), std::to_string(t));
    }
  });
}

TEST(RegexProcessConcurrency, MetricsBatchOnEightWorkers) {
  namespace fs = std::filesystem;
  // The process id keeps runs going on at the same time out of each other's directories.
  const fs::path root = fs::temp_directory_path() / ("zolv-metrics-tsan-" + std::to_string(::getpid()));
  fs::create_directories(root);
  void *paths = Zolv_allocObject("ArrayList");
  void *languages = Zolv_allocObject("ArrayList");
  void *targets = Zolv_allocObject("ArrayList");
  void *language = Zolv_allocObject("Language");
  Zolv_setField_ptr(language, "_name", runtimeText("C"));
  std::vector<void *> made;
  for (int i = 0; i < 64; ++i) {
    const fs::path file = root / ("f" + std::to_string(i) + ".c");
    // The stream is a temporary, so the file is written and closed by the end of this statement,
    // before the scan opens it. Its four lines include one blank line and a single if.
    std::ofstream(file) << "// c\nint x = " << i << ";\n\nif (a == b) {}\n";
    zolv_collections_ArrayList_add(paths, runtimeText(file.string()));
    zolv_collections_ArrayList_add(languages, language);
    made.push_back(Zolv_allocObject("FileMetrics"));
    zolv_collections_ArrayList_add(targets, made.back());
  }
  // Entries at the same index in the three lists belong together: path, language and the object
  // that receives the counts. All 64 share one language object across the eight workers.
  services_MetricsScanner__scanBatchFastInto(paths, languages, targets, true, true, 8);
  for (void *target : made) {
    EXPECT_EQ(Zolv_getField_i64(target, "_files"), 1);
    EXPECT_EQ(Zolv_getField_i64(target, "_lines"), 4);
    EXPECT_EQ(Zolv_getField_i64(target, "_complexity"), 2);
  }
  // The checks above do not stop at a failure, so the directory is removed even when some of them
  // fail.
  fs::remove_all(root);
}

} // namespace
} // namespace zolv::runtime

