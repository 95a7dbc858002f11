// Eight pairs of threads talk over in-process and over OS connections at
// once: every line comes back to its own client, in order; closes from
// other threads wake blocked readers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "runtime/lib/net/NetNatives.h"
#include "tests/unit/runtime/lib/CollectionsTestSupport.h"

namespace zolv::runtime::testing {
namespace {

// A null result becomes visible text, so a failed read shows up as a mismatch instead of building
// a string from a null pointer.
std::string textOf(void *value) { return value == nullptr ? "<null>" : static_cast<const char *>(value); }

TEST(InProcessConcurrency, EightClientsEchoedAtOnce) {
  // Declared before the threads and destroyed after their joins, so it covers the whole time they
  // run.
  NoCollectionsWhileThreadsRun noCollections;
  // The test picks this handle number itself. It is a compile-time constant, which is why the
  // accepting lambda can use it without a capture.
  const std::int64_t listener = -6000000000000000000LL;
  const std::int64_t port = zolv_net_ServerSocket__bindAndListen(listener, nullptr, 0, 0);
  ASSERT_GT(port, 0);
  constexpr int kClients = 8, kLines = 300;
  std::vector<std::thread> threads;
  // Each client thread writes only its own element, and the main thread reads them after the
  // joins, so no lock is needed.
  std::vector<int> echoed(kClients, 0);
  for (int i = 0; i < kClients; ++i) {
    threads.emplace_back([] {
      // Any acceptor may get any client, so this thread doesn't know its client's index; the index
      // travels in the line instead.
      const std::int64_t peer = zolv_net_ServerSocket__accept(listener);
      for (;;) {
        const std::string line = textOf(zolv_net_Socket__readLineNative(peer));
        // A line keeps its line end, so even a blank line is not empty here; an empty result means
        // the client closed and the stream ended.
        if (line.empty()) break;
        zolv_net_Socket__send(peer, text(line.c_str()));
      }
      zolv_net_Socket__closeHandle(peer);
    });
    threads.emplace_back([port, i, &echoed] {
      const std::int64_t client = zolv_net_Socket__connect(text("localhost"), port);
      for (int n = 0; n < kLines; ++n) {
        const std::string line = std::to_string(i) + ":" + std::to_string(n) + "\n";
        zolv_net_Socket__send(client, text(line.c_str()));
        // Only an exact match counts: for client 3 the line after "3:16\n" must be "3:17\n", and a
        // line lost, swapped or out of order leaves the count below 300.
        if (textOf(zolv_net_Socket__readLineNative(client)) == line) ++echoed[i];
      }
      // This close ends the echo loop on the other side; without it the join of that thread would
      // wait forever.
      zolv_net_Socket__closeHandle(client);
    });
  }
  for (std::thread &thread : threads) thread.join();
  for (int i = 0; i < kClients; ++i) EXPECT_EQ(echoed[i], kLines) << i;
  zolv_net_ServerSocket__closeHandle(listener);
}

TEST(SocketConcurrency, OsConnectionsEchoedAndClosedUnderReaders) {
  NoCollectionsWhileThreadsRun noCollections;
  // Here the handle comes from create, so its value is known only at run time and the accepting
  // lambdas have to capture it.
  const std::int64_t listener = zolv_net_ServerSocket__create();
  const std::int64_t port = zolv_net_ServerSocket__bindAndListen(listener, text("127.0.0.1"), 0, 64);
  ASSERT_GT(port, 0);
  constexpr int kClients = 8, kLines = 200;
  std::vector<std::thread> threads;
  std::vector<int> echoed(kClients, 0);
  for (int i = 0; i < kClients; ++i) {
    threads.emplace_back([listener] {
      const std::int64_t peer = zolv_net_ServerSocket__accept(listener);
      for (;;) {
        const std::string line = textOf(zolv_net_Socket__readLineNative(peer));
        if (line.empty()) break;
        zolv_net_Socket__send(peer, text(line.c_str()));
      }
      zolv_net_Socket__closeHandle(peer);
    });
    threads.emplace_back([port, i, &echoed] {
      const std::int64_t client = zolv_net_Socket__connect(text("127.0.0.1"), port);
      for (int n = 0; n < kLines; ++n) {
        const std::string line = std::to_string(i) + ":" + std::to_string(n) + "\n";
        zolv_net_Socket__send(client, text(line.c_str()));
        if (textOf(zolv_net_Socket__readLineNative(client)) == line) ++echoed[i];
      }
      // A reader of its own blocks on the connection; this thread closes it.
      std::string error;
      // Atomic because two threads use it at the same time; error can stay a plain string, as it
      // is read only after the join.
      std::atomic<bool> reading{false};
      std::thread reader([client, &error, &reading] {
        // Set before the read starts, so it proves only that the thread is running; the sleep
        // below gives it time to block.
        reading.store(true);
        (void)zolv_net_Socket__readLineNative(client);
        error = Zolv_hasPendingError() != 0 ? Zolv_lastErrorMessage() : "";
        Zolv_clearLastErrorState();
      });
      // Closed once the reader is (very likely) blocked in its read.
      while (!reading.load()) std::this_thread::yield();
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      zolv_net_Socket__closeHandle(client);
      reader.join();
      // -1 can never equal kLines, so the one check after the joins covers both the echoes and the
      // message the woken reader got.
      if (error != "Socket is closed") echoed[i] = -1;
    });
  }
  for (std::thread &thread : threads) thread.join();
  for (int i = 0; i < kClients; ++i) EXPECT_EQ(echoed[i], kLines) << i;
  zolv_net_ServerSocket__closeHandle(listener);
}

} // namespace
} // namespace zolv::runtime::testing
