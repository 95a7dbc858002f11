// Eight threads whose first libcrypto calls coincide: one load, the same
// outcome for all, and their digests and random bytes computed at once.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "runtime/lib/collections/CollectionNatives.h"
#include "runtime/lib/crypto/CryptoLibrary.h"
#include "runtime/lib/crypto/CryptoNatives.h"
#include "tests/unit/runtime/lib/CollectionsTestSupport.h"

namespace zolv::runtime::testing {
namespace {

TEST(CryptoConcurrency, CoincidingFirstCallsLoadOnce) {
  NoCollectionsWhileThreadsRun noCollections;
  Zolv_gcAllowThreads();
  constexpr int kThreads = 8;
  // Start gate: each thread counts itself in and then yields until all eight have arrived, so that
  // the first digest calls fall close together.
  std::atomic<int> ready{0};
  std::atomic<int> agreed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      Zolv_gcRegisterCurrentThread();
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      // Local to the thread, so no check inside the threads touches shared test state; only a
      // thread whose 50 rounds all matched raises the shared count.
      bool same = true;
      for (int round = 0; round < 50; ++round) {
        // A null algorithm means SHA-256, and the constant is the SHA-256 digest of "abc".
        void *digest = zolv_cryptography_NativeCrypto__digest(nullptr, text("abc"));
        same = same && digest != nullptr &&
               rendered(zolv_collections_Map__get(digest, text("hex"))) ==
                   "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
        // Eight random bytes are written as 16 hex digits.
        same = same && std::string(static_cast<const char *>(zolv_cryptography_NativeCrypto__randomHex(8))).size() == 16;
        same = same && Zolv_hasPendingError() == 0;
      }
      if (same) agreed.fetch_add(1);
      Zolv_gcUnregisterCurrentThread();
    });
  }
  for (std::thread &thread : threads) thread.join();
  EXPECT_EQ(agreed.load(), kThreads);
  // Read after the joins, when all 400 rounds are done.
  EXPECT_EQ(crypto::libcryptoApi().loadAttempts(), 1);
}

} // namespace
} // namespace zolv::runtime::testing
