// The run of the runtime and native tests: the collector starts first, before
// any thread exists.
#include "tests/unit/runtime/core/RuntimeTestRun.h"

#include <gtest/gtest.h>

#include "runtime/core/objects/GcFront.h"

namespace zolv::runtime::testing {

int runRuntimeTests(int argc, char **argv) {
  Zolv_gcInitialize();
  ::testing::InitGoogleTest(&argc, argv);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  return RUN_ALL_TESTS();
}

} // namespace zolv::runtime::testing

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZOLV_RUNTIME_TESTS_UNDER_TSAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__) || defined(ZOLV_RUNTIME_TESTS_UNDER_TSAN)
// Under ThreadSanitizer the collector's own (uninstrumented) work is not judged.
// Boost.Regex hands the blocks of its backtracking state from one match to
// the next through a lock-free cache inside its (uninstrumented) shared
// library: a matcher writing into a block another thread used before is that
// hand-over, not a race.
extern "C" const char *__tsan_default_suppressions() {
  return "called_from_lib:libgc.so.1\n"
         "mutex:libgc.so.1\n"
         "race:libgc.so.1\n"
         "deadlock:libgc.so.1\n"
         "race:boost::re_detail_107400::saved_\n"
         "race:boost::re_detail_107400::save_state_init\n";
}
#endif
#undef ZOLV_RUNTIME_TESTS_UNDER_TSAN
