// A warm loop for strace: asks the same questions many times after one cold
// pass, so a system-call count that does not grow with the loop shows that the
// warm path makes no system call.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "compiler/sources/InMemorySourceRegistry.h"
#include "compiler/sources/SourceContents.h"
#include "compiler/sources/SourceDirectoryIndex.h"
#include "compiler/sources/SourceManager.h"

namespace {

namespace fs = std::filesystem;
using namespace zolv::compiler;

// One thread's loop over the same files as every other thread.
std::size_t askRepeatedly(const std::vector<std::string> &files, const std::vector<fs::path> &paths, long rounds) {
  SourceManager &manager = SourceManager::instance();
  SourceDirectoryIndex &index = SourceDirectoryIndex::instance();
  std::size_t checksum = 0;
  std::int64_t time = 0;
  for (long round = 0; round < rounds; ++round) {
    const std::size_t i = static_cast<std::size_t>(round) % files.size();
    checksum += manager.canonicalPath(files[i]).size();
    checksum += manager.readContents(files[i])->text.size();
    checksum += static_cast<std::size_t>(index.contains(paths[i]));
    checksum += manager.lastWriteTime(files[i], time) ? 1 : 0;
    checksum += findInMemorySource(files[i]) ? 1 : 0;
  }
  return checksum;
}

} // namespace

// Usage: sources_warm_loop [rounds per thread] [threads]
int main(int argc, char **argv) {
  const long rounds = argc > 1 ? std::atol(argv[1]) : 100000;
  const int threadCount = argc > 2 ? std::atoi(argv[2]) : 1;

  const fs::path root = fs::temp_directory_path() / ("zolv-sources-warm-" + std::to_string(::getpid()));
  fs::create_directories(root);
  std::vector<std::string> files;
  for (int i = 0; i < 16; ++i) {
    files.push_back((root / ("F" + std::to_string(i) + ".zv")).native());
    std::ofstream(files.back()) << "class F" << i << ":\n";
  }
  const std::vector<fs::path> paths(files.begin(), files.end());

  // Every file is read once before the threads start, so that they ask only
  // warm questions (their own per-thread caches fill on their first round).
  askRepeatedly(files, paths, static_cast<long>(files.size()));
  std::vector<std::size_t> sums(static_cast<std::size_t>(threadCount));
  std::vector<std::thread> threads;
  for (int t = 0; t < threadCount; ++t)
    threads.emplace_back([&, t] { sums[static_cast<std::size_t>(t)] = askRepeatedly(files, paths, rounds); });
  for (std::thread &thread : threads) thread.join();
  std::size_t checksum = 0;
  for (const std::size_t sum : sums) checksum += sum;

  fs::remove_all(root);
  std::printf("%d threads x %ld rounds, checksum %zu\n", threadCount, rounds, checksum);
  return 0;
}
