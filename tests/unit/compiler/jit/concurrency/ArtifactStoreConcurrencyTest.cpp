// The object artifact store from many threads at once (run under
// ThreadSanitizer): one entry per key, one computation per slot.
#include "compiler/jit/ObjectArtifactStore.h"
#include "tests/unit/compiler/jit/JitTestSupport.h"

#include <llvm/Support/MemoryBuffer.h>

#include <set>
#include <thread>
#include <vector>

namespace zolv::compiler {
namespace {

namespace store = ObjectArtifactStore;

TEST(ArtifactStoreConcurrency, ThreadsShareOneReadAndOneInspection) {
  jit_test::ScratchDirectory scratch("threads");
  const std::string path = (scratch / "unit.o").string();
  jit_test::writeFile(path, "ZOLV-ARTIFACT-1\nB\t2f612e7a76\n");
  constexpr int threadCount = 8;
  std::vector<const void *> bytes(threadCount), inspections(threadCount), manifests(threadCount);
  std::vector<std::thread> threads;
  for (int i = 0; i < threadCount; ++i) {
    threads.emplace_back([&, i] {
      // Each thread writes the slot of its own index, so the vectors need no lock; i is captured
      // by value because the loop goes on changing it. The addresses are compared later, not read
      // through.
      bytes[i] = store::objectBytes(path).get();
      inspections[i] = store::inspect(path).get();
      manifests[i] = store::runtimeManifest(path).get();
      // The results are dropped: 8 threads times 50 rounds add 400 calls on the same path.
      for (int round = 0; round < 50; ++round) store::isLoadableObject(path);
    });
  }
  for (std::thread &thread : threads) thread.join();
  EXPECT_EQ(std::set<const void *>(bytes.begin(), bytes.end()).size(), 1u);
  EXPECT_EQ(std::set<const void *>(inspections.begin(), inspections.end()).size(), 1u);
  EXPECT_EQ(std::set<const void *>(manifests.begin(), manifests.end()).size(), 1u);
  // Eight null pointers would also make a set of one, so the shared address must be shown not to
  // be null.
  EXPECT_NE(bytes[0], nullptr);
}

TEST(ArtifactStoreConcurrency, InvalidationAndClearRaceWithReaders) {
  jit_test::ScratchDirectory scratch("race");
  const std::string path = (scratch / "unit.o").string();
  jit_test::writeFile(path, "bytes");
  std::atomic<bool> done{false};
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i) {
    readers.emplace_back([&] {
      while (!done.load()) {
        const auto buffer = store::objectBytes(path);
        if (buffer) {
          // The file is not rewritten during the race, so a buffer read before or after an
          // invalidation must hold the same text.
          EXPECT_EQ(buffer->getBuffer(), "bytes");
        }
        store::inspectSections(path);
        store::createJitObjectBuffer(path);
      }
    });
  }
  for (int round = 0; round < 200; ++round) {
    // Rounds 0, 10 and so on up to 190 call clear, 20 in all; the other 180 invalidate this one
    // path.
    if (round % 10 == 0) {
      store::clear();
    } else {
      store::invalidate(path);
    }
  }
  // The readers loop until this is set, so it must come before the joins or they would not return.
  done = true;
  for (std::thread &reader : readers) reader.join();
}

} // namespace
} // namespace zolv::compiler
