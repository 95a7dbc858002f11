// Warm-cache costs of the source layer: repeated questions about paths and
// files that every thread has asked about before.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "compiler/sources/ClasspathIndex.h"
#include "compiler/sources/InMemorySourceRegistry.h"
#include "compiler/sources/SourceContents.h"
#include "compiler/sources/SourceDirectoryIndex.h"
#include "compiler/sources/SourceManager.h"

namespace {

namespace fs = std::filesystem;
using namespace zolv::compiler;

// Measures repeated questions to process-wide source services. Most benchmarks take the list from
// benchFiles(), ask about every file once outside the timed loop, then cycle through it with an
// index modulo kFiles, so kFiles must equal the list's length. ThreadRange(1, 8) runs 1, 2, 4 and
// 8 threads, and each thread executes the whole function, warm pass included, against the same
// singletons.
constexpr int kFiles = 64;

// A directory of small source files, created once per process.
const std::vector<std::string> &benchFiles() {
  // The static initialiser runs in one thread while others wait, so no thread can ask about a file
  // that is still being written.
  static const std::vector<std::string> files = [] {
    // The process id keeps simultaneous runs out of each other's directory.
    const fs::path root = fs::temp_directory_path() / ("zolv-sources-bench-" + std::to_string(::getpid()));
    fs::create_directories(root / "com" / "acme");
    std::vector<std::string> paths;
    for (int i = 0; i < kFiles; ++i) {
      const fs::path file = root / "com" / "acme" / ("Class" + std::to_string(i) + ".zv");
      // The temporary stream closes at the end of this statement, so the text is flushed before
      // the path is handed out.
      std::ofstream(file) << "package com.acme\n\nclass Class" << i << ":\n    pass\n";
      paths.push_back(file.native());
    }
    return paths;
  }();
  return files;
}

void BM_CanonicalPath(benchmark::State &state) {
  const auto &files = benchFiles();
  SourceManager &manager = SourceManager::instance();
  for (const auto &file : files) manager.canonicalPath(file);
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(manager.canonicalPath(files[i++ % kFiles]));
}
BENCHMARK(BM_CanonicalPath)->ThreadRange(1, 8);

void BM_CanonicalPathView(benchmark::State &state) {
  const auto &files = benchFiles();
  SourceManager &manager = SourceManager::instance();
  for (const auto &file : files) manager.canonicalPathView(file);
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(manager.canonicalPathView(files[i++ % kFiles]));
}
BENCHMARK(BM_CanonicalPathView)->ThreadRange(1, 8);

void BM_ReadContents(benchmark::State &state) {
  const auto &files = benchFiles();
  SourceManager &manager = SourceManager::instance();
  for (const auto &file : files) manager.readContents(file);
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(manager.readContents(files[i++ % kFiles]));
}
BENCHMARK(BM_ReadContents)->ThreadRange(1, 8);

// Stays on one file, where BM_ReadContents moves to another on every call; comparing the two shows
// what changing files costs.
void BM_ReadSameFile(benchmark::State &state) {
  const auto &file = benchFiles().front();
  SourceManager &manager = SourceManager::instance();
  manager.readContents(file);
  for (auto _ : state) benchmark::DoNotOptimize(manager.readContents(file));
}
BENCHMARK(BM_ReadSameFile)->ThreadRange(1, 8);

void BM_LastWriteTime(benchmark::State &state) {
  const auto &files = benchFiles();
  SourceManager &manager = SourceManager::instance();
  // Each thread passes a variable of its own, so the threads do not contend for the output.
  std::int64_t time = 0;
  for (const auto &file : files) manager.lastWriteTime(file, time);
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(manager.lastWriteTime(files[i++ % kFiles], time));
}
BENCHMARK(BM_LastWriteTime)->ThreadRange(1, 8);

void BM_DirectoryContains(benchmark::State &state) {
  const auto &files = benchFiles();
  // Converted up front so that the loop does not time building a path from a string.
  std::vector<fs::path> paths(files.begin(), files.end());
  SourceDirectoryIndex &index = SourceDirectoryIndex::instance();
  for (const auto &path : paths) index.contains(path);
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(index.contains(paths[i++ % kFiles]));
}
BENCHMARK(BM_DirectoryContains)->ThreadRange(1, 8);

void BM_FindInMemorySourceEmptyRegistry(benchmark::State &state) {
  const auto &files = benchFiles();
  std::size_t i = 0;
  // Nothing is registered beforehand, so these queries need no warm pass and ask about
  // unregistered paths.
  for (auto _ : state) benchmark::DoNotOptimize(findInMemorySource(files[i++ % kFiles]));
}
BENCHMARK(BM_FindInMemorySourceEmptyRegistry)->ThreadRange(1, 8);

void BM_ClasspathLookup(benchmark::State &state) {
  ClasspathIndex &index = ClasspathIndex::instance();
  // The key and the generated names must match those used in the loop below: Class0 to Class63
  // under "bench".
  index.getOrBuild("bench", [] {
    ClasspathIndex::Map map;
    for (int i = 0; i < kFiles; ++i) map.emplace("Class" + std::to_string(i), "/src/Class" + std::to_string(i));
    return map;
  });
  std::vector<std::string> names;
  for (int i = 0; i < kFiles; ++i) names.push_back("Class" + std::to_string(i));
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(index.lookup("bench", names[i++ % kFiles]));
}
BENCHMARK(BM_ClasspathLookup)->ThreadRange(1, 8);

} // namespace

BENCHMARK_MAIN();
