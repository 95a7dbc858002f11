// KeyedSingleFlight: one computation per key, the same outcome for every
// waiter, and no wait that closes a cycle of threads, within one instance or
// across two. A watchdog fails the run instead of letting it hang. Also run
// under ThreadSanitizer (label "tsan").
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "compiler/sources/KeyedSingleFlight.h"
#include "tests/support/Watchdog.h"

namespace zolv::compiler {
namespace {

using zolv::testing::Watchdog;

TEST(SingleFlightTest, OneComputationPerKeyAndTheSameOutcomeForWaiters) {
  Watchdog watchdog("shared computation");
  KeyedSingleFlight<int> flight;
  std::atomic<int> computations{0};
  std::vector<int> results(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      results[t] = flight.run("key", [&] {
        computations.fetch_add(1);
        // Finish only once the seven other threads wait for this flight.
        while (FlightWaitGraph::instance().waitingThreads() < 7) std::this_thread::yield();
        return 42;
      });
    });
  }
  for (std::thread &thread : threads) thread.join();
  EXPECT_EQ(computations.load(), 1);
  for (const int result : results) EXPECT_EQ(result, 42);
  // A later call computes again.
  EXPECT_EQ(flight.run("key", [] { return 7; }), 7);
}

TEST(SingleFlightTest, EveryWaiterReceivesTheSameException) {
  Watchdog watchdog("failing computation");
  KeyedSingleFlight<int> flight;
  std::atomic<int> computations{0};
  std::vector<const void *> seen(6, nullptr);
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      try {
        flight.run("bad", [&]() -> int {
          computations.fetch_add(1);
          while (FlightWaitGraph::instance().waitingThreads() < 5) std::this_thread::yield();
          throw std::runtime_error("no luck");
        });
      } catch (const std::runtime_error &error) {
        seen[t] = &error;
      }
    });
  }
  for (std::thread &thread : threads) thread.join();
  EXPECT_EQ(computations.load(), 1);
  for (const void *error : seen) EXPECT_EQ(error, seen.front());
  EXPECT_NE(seen.front(), nullptr);
  EXPECT_EQ(flight.run("bad", [] { return 1; }), 1);
}

TEST(SingleFlightTest, EmptyKeysAreNeverSharedAndOwnKeysDoNotWait) {
  Watchdog watchdog("empty keys");
  KeyedSingleFlight<int> flight;
  std::barrier both(2);
  std::atomic<int> computations{0};
  auto work = [&] {
    computations.fetch_add(1);
    both.arrive_and_wait();  // both run at once: neither waits for the other
    return 1;
  };
  std::thread a([&] { flight.run("", work); });
  std::thread b([&] { flight.run("", work); });
  a.join();
  b.join();
  EXPECT_EQ(computations.load(), 2);
  // The same key asked again inside its own computation runs directly.
  EXPECT_EQ(flight.run("self", [&] { return flight.run("self", [] { return 5; }) + 1; }), 6);
}

// A ring of threads: thread i computes key i and, inside, waits until every
// thread is inside its own key, then asks for key i+1. The last request
// closes a cycle of waits; every thread must still finish. A second entry of
// a key's work (a thread that ran it itself to break the cycle) answers at once.
struct Ring {
  explicit Ring(int size) : size(size), inside(size), entered(size) {}

  int work(int i) {
    if (!entered[i].exchange(true)) {
      inside.arrive_and_wait();
      const int next = (i + 1) % size;
      EXPECT_EQ(ask(next), next);
    }
    return i;
  }
  void run() {
    std::vector<std::thread> threads;
    for (int i = 0; i < size; ++i) threads.emplace_back([this, i] { EXPECT_EQ(ask(i), i); });
    for (std::thread &thread : threads) thread.join();
  }

  const int size;
  std::barrier<> inside;
  std::vector<std::atomic<bool>> entered;
  std::function<int(int)> ask;  // runs key i's flight; set before run()
};

TEST(SingleFlightTest, CyclesOfTwoAndThreeThreadsFinish) {
  for (const int size : {2, 3}) {
    SCOPED_TRACE(size);
    Watchdog watchdog("cycle of threads");
    KeyedSingleFlight<int> flight;
    Ring ring(size);
    ring.ask = [&](int key) { return flight.run("key" + std::to_string(key), [&ring, key] { return ring.work(key); }); };
    ring.run();
  }
}

TEST(SingleFlightTest, CyclesAcrossTwoInstancesFinish) {
  Watchdog watchdog("cycle across instances");
  KeyedSingleFlight<int> numbers;
  KeyedSingleFlight<std::string> texts;
  Ring ring(2);
  ring.ask = [&](int key) {
    if (key == 0) return numbers.run("shared", [&ring] { return ring.work(0); });
    return std::stoi(texts.run("shared", [&ring] { return std::to_string(ring.work(1)); }));
  };
  ring.run();
}

} // namespace
} // namespace zolv::compiler
