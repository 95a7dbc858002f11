// The allocator's plan before a large compilation (from the kernel's
// huge-page mode and the user's settings), and what preparing does to this
// process's heaps as /proc/self/smaps shows them.
#include "platform/Heap.h"

#include "platform/ChildProcess.h"
#include "platform/Process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <unistd.h>
#include <map>
#include <sstream>
#include <string>
#include <thread>

namespace zolv::platform {
namespace {

TEST(Heap, PlanFollowsTheHugePageModeAndLeavesTheUsersSettings) {
  using Variables = std::map<std::string, std::string>;
  struct Case {
    const char *mode;
    Variables variables;
    LargeWorkHeapPlan plan; // mmap threshold, trim threshold, top pad, main heap, thread heaps
  };
  const LargeWorkHeapPlan all{true, true, true, true, true};
  const LargeWorkHeapPlan none{};
  const Case cases[] = {
      {"always [madvise] never\n", {}, all},
      {"[always] madvise never\n", {}, all},
      {"always madvise [never]\n", {}, none},
      {"", {}, none}, // no such file
      {"always madvise never\n", {}, none},
      {"always [madvise] never\n", {{"GLIBC_TUNABLES", ""}}, all},
      {"always [madvise] never\n", {{"GLIBC_TUNABLES", "glibc.malloc.arena_max=4:glibc.rtld.nns=2"}}, all},
      {"always [madvise] never\n", {{"GLIBC_TUNABLES", "glibc.malloc.hugetlb=0"}}, {true, true, true, false, false}},
      {"always [madvise] never\n", {{"GLIBC_TUNABLES", "glibc.malloc.hugetlb=1"}}, {true, true, true, false, false}},
      {"always [madvise] never\n",
       {{"GLIBC_TUNABLES", "glibc.malloc.top_pad=1048576"}},
       {true, true, false, false, true}},
      {"always [madvise] never\n",
       {{"GLIBC_TUNABLES", "glibc.malloc.tcache_count=0:glibc.malloc.trim_threshold=0"}},
       {true, false, true, false, true}},
      {"always [madvise] never\n",
       {{"GLIBC_TUNABLES", "glibc.malloc.mmap_threshold=65536"}},
       {false, true, true, true, true}},
      {"always [madvise] never\n", {{"MALLOC_TOP_PAD_", "4096"}}, {true, true, false, false, true}},
      {"always [madvise] never\n", {{"MALLOC_TRIM_THRESHOLD_", "1"}}, {true, false, true, false, true}},
      {"always [madvise] never\n", {{"MALLOC_MMAP_THRESHOLD_", "1"}}, {false, true, true, true, true}},
      // A name that only begins like a setting is another setting.
      {"always [madvise] never\n", {{"GLIBC_TUNABLES", "glibc.malloc.top_pad_x=1"}}, all},
  };
  for (const Case &c : cases) {
    const auto variable = [&](const char *name) -> const char * {
      const auto found = c.variables.find(name);
      return found == c.variables.end() ? nullptr : found->second.c_str();
    };
    const LargeWorkHeapPlan plan = planLargeWorkHeap(c.mode, variable);
    const std::string where = std::string(c.mode) + " " +
                              (c.variables.empty() ? "" : c.variables.begin()->first + "=" + c.variables.begin()->second);
    EXPECT_EQ(plan.mmapThreshold, c.plan.mmapThreshold) << where;
    EXPECT_EQ(plan.trimThreshold, c.plan.trimThreshold) << where;
    EXPECT_EQ(plan.topPad, c.plan.topPad) << where;
    EXPECT_EQ(plan.markMainHeap, c.plan.markMainHeap) << where;
    EXPECT_EQ(plan.markThreadHeaps, c.plan.markThreadHeaps) << where;
  }
}

struct Mapping {
  std::uintptr_t start = 0, end = 0;
  std::string name;
  bool hugePages = false; // "hg" among its flags
};

std::vector<Mapping> readMappings() {
  std::vector<Mapping> mappings;
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  while (std::getline(smaps, line)) {
    if (line.rfind("VmFlags:", 0) == 0) {
      if (!mappings.empty()) mappings.back().hugePages = (line + " ").find(" hg ") != std::string::npos;
      continue;
    }
    const std::size_t dash = line.find('-');
    const std::size_t space = line.find(' ');
    if (dash == std::string::npos || space == std::string::npos || dash > space) continue;
    if (line.find_first_not_of("0123456789abcdef") != dash) continue;
    Mapping mapping;
    mapping.start = std::stoull(line.substr(0, dash), nullptr, 16);
    mapping.end = std::stoull(line.substr(dash + 1, space - dash - 1), nullptr, 16);
    const std::size_t slash = line.find_last_of(' ');
    mapping.name = line.substr(slash + 1);
    mappings.push_back(mapping);
  }
  return mappings;
}

const Mapping *mappingOf(const std::vector<Mapping> &mappings, const void *address) {
  const auto value = reinterpret_cast<std::uintptr_t>(address);
  for (const Mapping &mapping : mappings) {
    if (mapping.start <= value && value < mapping.end) return &mapping;
  }
  return nullptr;
}

std::size_t threadCount() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

// What preparing does depends on the heap it finds: in a process where other
// tests have allocated and freed (a large free top, mappings made beside the
// break) the main heap may not grow in place, which a program that prepares
// as it starts never meets. So each of these tests runs in a fresh process
// of this binary, alone; answers whether this is that process (then the body
// runs: Here) after running it and checking its outcome otherwise.
constexpr const char *kFreshProcessVariable = "ZOLV_HEAP_TEST_FRESH_PROCESS";

enum class FreshRun { Here, Checked, Skipped };

FreshRun inFreshProcess(const char *testName) {
  if (std::getenv(kFreshProcessVariable) != nullptr) return FreshRun::Here;
  // The child runs the one test whatever shard this process runs.
  std::map<std::string, std::string> saved;
  for (const char *name : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE"}) {
    if (const char *value = std::getenv(name)) saved[name] = value;
    unsetenv(name);
  }
  setenv(kFreshProcessVariable, "1", 1);
  ChildProcessRequest request;
  request.arguments = {executablePath().string(), std::string("--gtest_filter=Heap.") + testName};
  request.errorIntoOutput = true;
  request.timeoutMilliseconds = 120000;
  const ChildProcessOutcome outcome = spawnProcess(request);
  unsetenv(kFreshProcessVariable);
  for (const auto &[name, value] : saved) setenv(name.c_str(), value.c_str(), 1);
  if (outcome.exitCode == 0 && outcome.output.find("[  SKIPPED ] 1 test") != std::string::npos) return FreshRun::Skipped;
  EXPECT_EQ(outcome.exitCode, 0u) << outcome.failure << outcome.output;
  EXPECT_NE(outcome.output.find("[  PASSED  ] 1 test."), std::string::npos) << outcome.output;
  return FreshRun::Checked;
}

TEST(Heap, PreparingMarksTheMainHeapAheadAndTheNextThreadsHeaps) {
  const FreshRun run = inFreshProcess("PreparingMarksTheMainHeapAheadAndTheNextThreadsHeaps");
  if (run == FreshRun::Skipped) GTEST_SKIP() << "skipped in its fresh process";
  if (run == FreshRun::Checked) return;
  for (const char *name : {"GLIBC_TUNABLES", "MALLOC_TOP_PAD_", "MALLOC_TRIM_THRESHOLD_", "MALLOC_MMAP_THRESHOLD_"}) {
    if (std::getenv(name) != nullptr) GTEST_SKIP() << name << " is set: the plan is the user's";
  }
  std::ifstream modeFile("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string mode;
  std::getline(modeFile, mode);
  const bool hugePages = mode.find("[madvise]") != std::string::npos || mode.find("[always]") != std::string::npos;

  const std::size_t threadsBefore = threadCount();
  prepareHeapForLargeWork();
  // The threads that make heaps ahead end by themselves, soon.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (threadCount() > threadsBefore && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(threadCount(), threadsBefore);
  // A block of the main heap made after preparing, of 4 MiB (from the heap,
  // not a mapping of its own), ends in a marked part of at least 256 MiB
  // (the part below the first huge-page boundary stays as it was).
  constexpr std::size_t mainBlockSize = 4 << 20;
  char *mainBlock = static_cast<char *>(std::malloc(mainBlockSize));
  void *threadBlock = nullptr;
  std::thread([&] { threadBlock = std::malloc(64); }).join();
  const std::vector<Mapping> mappings = readMappings();
  const Mapping *mainMapping = mappingOf(mappings, mainBlock + mainBlockSize - 1);
  const Mapping *threadMapping = mappingOf(mappings, threadBlock);
  ASSERT_NE(mainMapping, nullptr);
  ASSERT_NE(threadMapping, nullptr);
  if (hugePages) {
    EXPECT_EQ(mainMapping->name, "[heap]");
    EXPECT_TRUE(mainMapping->hugePages);
    EXPECT_GE(mainMapping->end - mainMapping->start, std::uintptr_t{256} << 20);
    EXPECT_TRUE(threadMapping->hugePages);
  } else {
    EXPECT_FALSE(mainMapping->hugePages);
    EXPECT_FALSE(threadMapping->hugePages);
  }
  std::free(threadBlock);
  std::free(mainBlock);
  // Once per process: a second call changes nothing.
  prepareHeapForLargeWork();
  EXPECT_EQ(readMappings().size(), mappings.size());
}

// After the compilation the program's freed memory is handed back as in any
// other run: a large block freed leaves the resident set, whatever
// preparing set (its thresholds would keep up to 1 GiB).
std::size_t residentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

TEST(Heap, FinishingHandsTheProgramsFreedMemoryBack) {
  const FreshRun run = inFreshProcess("FinishingHandsTheProgramsFreedMemoryBack");
  if (run == FreshRun::Skipped) GTEST_SKIP() << "skipped in its fresh process";
  if (run == FreshRun::Checked) return;
  prepareHeapForLargeWork();
  finishLargeWork();
  constexpr std::size_t largeBlockSize = std::size_t{192} << 20;
  char *block = static_cast<char *>(std::malloc(largeBlockSize));
  ASSERT_NE(block, nullptr);
  std::memset(block, 1, largeBlockSize);
  const std::size_t touched = residentBytes();
  std::free(block);
  const std::size_t freed = residentBytes();
  EXPECT_GE(touched - std::min(touched, freed), std::size_t{128} << 20) << touched << " -> " << freed;
}

} // namespace
} // namespace zolv::platform
