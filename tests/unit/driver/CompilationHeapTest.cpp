// The heap is readied only for a large script whose own unit compiles.
#include "driver/CompilationHeap.h"

#include <gtest/gtest.h>

namespace zolv {
namespace {

TEST(CompilationHeap, PreparedOnlyForALargeUnitThatCompiles) {
  struct Case {
    std::uintmax_t sourceBytes;
    bool forced;
    bool objectCurrent;
    bool prepared;
    bool currencyAsked;
  };
  const Case cases[] = {
      {108256, false, true, false, true},  // a run from the cache: the allocator as it was
      {108256, false, false, true, true},  // the object missing or stale
      {108256, true, true, true, false},   // --rebuild: no currency test needed
      {8192, false, false, true, true},    // the smallest size that counts
      {8191, false, false, false, false},  // below it: nothing, nothing asked
      {15, true, false, false, false},     // hello with --rebuild
      {0, true, false, false, false},      // unreadable size
  };
  for (const Case &c : cases) {
    int asked = 0;
    int prepared = 0;
    const bool answer = prepareHeapWhenCompiling(
        c.sourceBytes, c.forced,
        [&] {
          ++asked;
          return c.objectCurrent;
        },
        [&] { ++prepared; });
    EXPECT_EQ(answer, c.prepared) << c.sourceBytes << ' ' << c.forced << ' ' << c.objectCurrent;
    EXPECT_EQ(prepared, c.prepared ? 1 : 0) << c.sourceBytes;
    EXPECT_EQ(asked, c.currencyAsked ? 1 : 0) << c.sourceBytes << ' ' << c.forced;
  }
}

} // namespace
} // namespace zolv
