// Fixed work for strace-check.sh: warms the settings, then repeats the warm
// calls the given number of times. Two runs that differ only in that number
// make the same system calls when the warm path makes none.
#include "SettingsBenchSetup.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char **argv) {
  const long rounds = argc > 1 ? std::atol(argv[1]) : 0;
  zolv::bench::SettingsFixture fixture;
  zolv::compiler::Runtime &runtime = zolv::compiler::Runtime::getInstance();

  std::size_t checksum = 0;
  const auto work = [&](long count) {
    for (long round = 0; round < count; ++round) {
      for (const std::string &source : fixture.applicationSources) checksum += runtime.objectPathForSource(source).size();
      for (const std::string &source : fixture.librarySources) {
        checksum += runtime.objectPathForSource(source).size();
        checksum += runtime.isStandardLibrarySource(source) ? 1 : 0;
      }
      checksum += runtime.versionCacheRoot().size() + runtime.applicationCacheDirectory().size() +
                  runtime.genericsCacheDirectory().size() + runtime.standardLibraryCacheDirectory().size();
    }
  };
  work(1); // warm
  // A second thread, after the first one is warm, so that per-thread records
  // are exercised too and the two never wait for each other's slow paths.
  std::thread helper([&] {
    std::size_t local = 0;
    for (long round = 0; round < 1 + rounds; ++round) {
      for (const std::string &source : fixture.applicationSources) local += runtime.objectPathForSource(source).size();
      local += runtime.versionCacheRoot().size();
    }
    if (local == 0) std::abort();
  });
  helper.join();
  work(rounds);
  std::printf("%zu\n", checksum);
  return 0;
}
