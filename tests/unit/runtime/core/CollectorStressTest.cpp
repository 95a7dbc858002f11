#include <gtest/gtest.h>

#include <malloc.h>

#include <gc.h>

#include <cstdint>

#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"

namespace zolv::runtime {
namespace {

// Ten million objects with two fields each, one named beyond the inline
// buffer of its key text (so the key lives on the ordinary heap until the
// object's finaliser releases it); only the last thousand stay referenced.
TEST(CollectorStressTest, ObjectsWithFieldsAreReclaimedWithTheirHeapKeys) {
  constexpr std::uint64_t kObjects = 10'000'000;
  constexpr std::uint64_t kKept = 1000;
  constexpr std::size_t kHeapBound = 256u << 20;
  constexpr std::size_t kMallocBound = 64u << 20;
  static void *kept[kKept];  // static data: scanned by the collector
  std::size_t largestHeap = 0;
  std::size_t largestMalloc = 0;
  for (std::uint64_t i = 0; i < kObjects; ++i) {
    void *object = Zolv_allocObject("app.Particle");
    Zolv_setField_i64(object, "x", static_cast<std::int64_t>(i));
    Zolv_setField_ptr(object, "a_field_name_beyond_fifteen_bytes", object);
    kept[i % kKept] = object;
    if (i % 1'000'000 == 999'999) {
      largestHeap = std::max(largestHeap, GC_get_heap_size());
      largestMalloc = std::max(largestMalloc, mallinfo2().uordblks);
    }
  }
  EXPECT_LT(largestHeap, kHeapBound);
  EXPECT_LT(largestMalloc, kMallocBound);
  for (void *object : kept) EXPECT_EQ(Zolv_getField_ptr(object, "a_field_name_beyond_fifteen_bytes"), object);
}

} // namespace
} // namespace zolv::runtime
