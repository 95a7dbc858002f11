// Writers held open by handle used by eight threads at once: every line of
// every thread arrives whole, and a close racing the writes either comes
// first or waits. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/GcFront.h"
#include "runtime/lib/io/IoNatives.h"

namespace {

constexpr int kWriterThreads = 8;
constexpr int kLinesPerThread = 500;

// The process id in the name keeps two test processes running side by side off each other's files,
// and `name` keeps the two tests apart.
std::string writerScratchFile(const char *name) {
  return (std::filesystem::temp_directory_path() / (std::string("zolv-writers-") + name + "-" +
                                                     std::to_string(::getpid())))
      .string();
}

// Runs `work(0)` to `work(7)`, each on its own thread, registered with the collector before the
// work and unregistered after it. The threads hold `work` by reference, which holds good because
// they are joined before this returns; `t` is copied, since the loop goes on changing it.
template <class Work> void onEightWriterThreads(Work work) {
  std::vector<std::thread> threads;
  for (int t = 0; t < kWriterThreads; ++t) {
    threads.emplace_back([&work, t] {
      Zolv_gcRegisterCurrentThread();
      work(t);
      Zolv_gcUnregisterCurrentThread();
    });
  }
  for (std::thread &thread : threads) thread.join();
}

TEST(FileWritersConcurrency, EightThreadsWriteWholeLinesThroughOneHandle) {
  Zolv_gcAllowThreads();
  const std::string path = writerScratchFile("lines");
  const std::int64_t handle = zolv_io_FileWriter__openPath(path.c_str(), 0);
  ASSERT_GT(handle, 0);
  std::atomic<int> errors{0};
  onEightWriterThreads([&](int t) {
    // The filler length names the thread: 100 for thread 0, 137 for thread 1, 359 for thread 7. A
    // line cut short or mixed with another then fails the length check when read back.
    const std::string line = "thread " + std::to_string(t) + " " + std::string(100 + t * 37, 'x') + "\n";
    for (int i = 0; i < kLinesPerThread; ++i) {
      zolv_io_FileWriter__writeHandle(handle, line.c_str());
      // Flushes at i = 0, 100, 200, 300 and 400, so flushes race the other threads' writes too.
      if (i % 100 == 0) zolv_io_FileWriter__flushHandle(handle);
      if (Zolv_hasPendingError() != 0) {
        ++errors;
        Zolv_clearLastErrorState();
      }
    }
  });
  zolv_io_FileWriter__closeHandle(handle);
  EXPECT_EQ(errors.load(), 0);
  std::ifstream in(path);
  std::map<int, int> counts;
  std::string line;
  while (std::getline(in, line)) {
    int thread = -1;
    std::istringstream fields(line);
    std::string word;
    std::string filler;
    fields >> word >> thread >> filler;
    ASSERT_EQ(word, "thread");
    ASSERT_EQ(filler, std::string(100 + thread * 37, 'x'));
    ++counts[thread];
  }
  for (int t = 0; t < kWriterThreads; ++t) EXPECT_EQ(counts[t], kLinesPerThread) << t;
  std::filesystem::remove(path);
}

TEST(FileWritersConcurrency, ACloseRacingWritesNeverTearsALine) {
  Zolv_gcAllowThreads();
  const std::string path = writerScratchFile("close");
  const std::int64_t handle = zolv_io_FileWriter__openPath(path.c_str(), 0);
  ASSERT_GT(handle, 0);
  std::atomic<int> refused{0};
  onEightWriterThreads([&](int t) {
    for (int i = 0; i < 200; ++i) {
      // Thread 0 closes the handle after 100 writes of its own, then tries 100 more. Those come
      // after the close however the threads are scheduled, which is why `refused` must end above
      // zero.
      if (t == 0 && i == 100) zolv_io_FileWriter__closeHandle(handle);
      zolv_io_FileWriter__writeHandle(handle, "whole line\n");
      if (Zolv_hasPendingError() != 0) {
        const std::string message = Zolv_lastErrorMessage();
        EXPECT_TRUE(message == "File writer is closed" || message == "Failed to write file") << message;
        ++refused;
        Zolv_clearLastErrorState();
      }
    }
  });
  EXPECT_GT(refused.load(), 0);
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) ASSERT_EQ(line, "whole line");
  std::filesystem::remove(path);
}

} // namespace
