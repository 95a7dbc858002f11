// Library classes loaded into fresh roots: the first round of each thread is
// cold (a fresh process: files read, declarations parsed), the later rounds
// warm (a new root each round, every cache current). Prints classes per
// second for both. Run under strace by strace-check.sh: a system-call count
// that does not grow with the rounds shows that warm loads touch no file.
// Usage: class_loading_loop [ROUNDS] [THREADS] [LIBRARY_HOME]
#include <algorithm>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "compiler/context/Context.h"
#include "compiler/sources/ClassLoader.h"
#include "driver/Runtime.h"

namespace {

namespace fs = std::filesystem;

// The library's top-level package classes, qualified, in name order.
std::vector<std::string> libraryClassNames(const fs::path &home) {
  std::vector<std::string> names;
  for (const fs::directory_entry &entry : fs::directory_iterator(home / "lib" / "zolv")) {
    if (entry.is_regular_file() && entry.path().extension() == ".zv") {
      names.push_back("zolv." + entry.path().stem().string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Loads every name into a fresh root; the number loaded.
std::size_t loadAll(const std::vector<std::string> &names) {
  auto root = std::make_shared<zolv::compiler::Context>(nullptr);
  std::size_t loaded = 0;
  for (const std::string &name : names) {
    try {
      loaded += zolv::compiler::ClassLoader::ensureClassLoaded(name, root, nullptr) ? 1 : 0;
    } catch (const std::exception &) {
      // Counted as not loaded; the figures name how many loaded.
    }
  }
  return loaded;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char **argv) {
  const long rounds = argc > 1 ? std::atol(argv[1]) : 200;
  const int threadCount = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
  const fs::path home = argc > 3 ? fs::path(argv[3]) : fs::path(ZOLV_BENCH_LIBRARY_HOME);
  const fs::path cache = fs::temp_directory_path() / ("zolv-class-loading-" + std::to_string(::getpid()));
  ::setenv("ZOLV_HOME", home.c_str(), 1);
  ::setenv("ZOLV_CACHE_HOME", cache.c_str(), 1);
  const char *runtimeArgs[] = {"zolvw"};
  zolv::compiler::Runtime::getInstance().initialize(1, runtimeArgs, nullptr);
  const std::vector<std::string> names = libraryClassNames(home);

  std::vector<std::size_t> coldLoaded(threadCount), warmLoaded(threadCount);
  std::vector<double> coldSeconds(threadCount), warmSeconds(threadCount);
  std::barrier start(threadCount);
  std::vector<std::thread> threads;
  for (int t = 0; t < threadCount; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      auto begin = std::chrono::steady_clock::now();
      coldLoaded[t] = loadAll(names);
      coldSeconds[t] = secondsSince(begin);
      begin = std::chrono::steady_clock::now();
      for (long round = 0; round < rounds; ++round) warmLoaded[t] += loadAll(names);
      warmSeconds[t] = secondsSince(begin);
    });
  }
  for (std::thread &thread : threads) thread.join();
  std::error_code ignored;
  fs::remove_all(cache, ignored);

  double coldWall = 0, warmWall = 0;
  std::size_t cold = 0, warm = 0;
  for (int t = 0; t < threadCount; ++t) {
    coldWall = std::max(coldWall, coldSeconds[t]);
    warmWall = std::max(warmWall, warmSeconds[t]);
    cold += coldLoaded[t];
    warm += warmLoaded[t];
  }
  std::printf("%d thread(s), %zu library classes, %zu loaded per root\n", threadCount, names.size(),
              coldLoaded.front());
  std::printf("cold: %zu classes in %.3f s: %.0f classes/s\n", cold, coldWall, cold / coldWall);
  if (rounds > 0) {
    std::printf("warm: %zu classes in %.3f s: %.0f classes/s total, %.0f per thread\n", warm, warmWall,
                warm / warmWall, warm / warmWall / threadCount);
  }
  return coldLoaded.front() == 0 ? 1 : 0;
}
