// A warm loop for strace: each thread asks classFileFor, sourceUnitOf and
// resolveTypeName once cold, then the given number of rounds warm, so a
// system-call count that does not grow with the rounds shows that the warm
// path makes no system call.
// Usage: class_lookup_warm_loop ROUNDS THREADS
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "bench/class-lookup/LookupFixture.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/sources/ClassSourceLookup.h"

int main(int argc, char **argv) {
  using namespace zolv;
  const long rounds = argc > 1 ? std::atol(argv[1]) : 1000;
  const int threadCount = argc > 2 ? std::atoi(argv[2]) : 1;
  const bench::LookupFixture &fixture = bench::lookupFixture();
  std::size_t answers = 0;
  auto work = [&] {
    const auto context = fixture.requesterContext();
    std::size_t found = 0;
    for (long round = 0; round <= rounds; ++round) {
      const std::size_t i = static_cast<std::size_t>(round);
      found += !compiler::classFileFor(fixture.shortNames[i % fixture.shortNames.size()], context).empty();
      found += compiler::ClassLoader::sourceUnitOf(fixture.sources[i % fixture.sources.size()]).size();
      found += compiler::ClassLoader::resolveTypeName(fixture.qualifiedNames[i % fixture.qualifiedNames.size()],
                                                      context, nullptr)
                   .size();
    }
    return found;
  };
  // A cold pass over every name on each thread first.
  std::vector<std::thread> threads;
  std::vector<std::size_t> results(static_cast<std::size_t>(threadCount));
  for (int t = 0; t < threadCount; ++t) {
    threads.emplace_back([&, t] {
      const auto context = fixture.requesterContext();
      for (const auto &name : fixture.shortNames) compiler::classFileFor(name, context);
      for (const auto &source : fixture.sources) compiler::ClassLoader::sourceUnitOf(source);
      for (const auto &name : fixture.qualifiedNames) compiler::ClassLoader::resolveTypeName(name, context, nullptr);
      results[static_cast<std::size_t>(t)] = work();
    });
  }
  for (std::thread &thread : threads) thread.join();
  for (const std::size_t result : results) answers += result;
  std::printf("%zu\n", answers);
  std::error_code ignored;
  std::filesystem::remove_all(fixture.root, ignored);
  return 0;
}
