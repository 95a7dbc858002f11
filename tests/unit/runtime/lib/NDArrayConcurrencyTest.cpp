// Eight threads make 1-D and 2-D arrays at once (also under
// ThreadSanitizer): the shape caches (the 1-D table, the 2-D map up to its
// cap of 2,048 pairs, each thread's last pair) give every array its shape.
#include <atomic>
#include <thread>
#include <vector>

#include "CollectionsTestSupport.h"
#include "runtime/core/objects/RuntimeThreads.h"
#include "runtime/lib/math/NDArrayModel.h"
#include "runtime/lib/math/NDArrayNatives.h"

namespace zolv::runtime {
namespace {

TEST(NDArrayConcurrency, EightThreadsMakeArraysThroughTheShapeCaches) {
  const testing::NoCollectionsWhileThreadsRun noCollections;
  markRuntimeThreadsStarted();
  Zolv_gcAllowThreads();
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &wrong] {
      Zolv_gcRegisterCurrentThread();
      for (int i = 0; i < 400; ++i) {
        const std::int64_t n = 1 + (i * 7 + t) % 300;
        void *line = zolv_math_NDArray_random1DFastNative(nullptr, n);
        if (ndarrayShapeVector(line) != std::vector<std::int64_t>{n}) wrong.fetch_add(1);
        const std::int64_t rows = 1 + (i + t) % 60, columns = 1 + (i * 3) % 50;
        void *shape = zolv_collections_ArrayList_literal(2, Zolv_boxInt(rows), Zolv_boxInt(columns));
        void *grid = Zolv_allocObject("zolv.math.NDArray<zolv.Double>");
        zolv_math_NDArray_initFilledFastNative(grid, shape, Zolv_boxDouble(1.0));
        if (ndarrayShapeVector(grid) != std::vector<std::int64_t>{rows, columns}) wrong.fetch_add(1);
        if (zolv_math_NDArray_getDouble2DNative(grid, rows - 1, columns - 1) != 1.0) wrong.fetch_add(1);
      }
      Zolv_gcUnregisterCurrentThread();
    });
  }
  for (std::thread &thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

} // namespace
} // namespace zolv::runtime
