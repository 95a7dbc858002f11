/*
 * Answers questions about the process by asking the kernel or the C library directly, mostly with
 * a fallback value instead of an error. The functions stand alone, except that the barrier kind
 * found by availableProcessMemoryBarrier is meant to be handed to passProcessMemoryBarrier.
 */
#include "platform/Process.h"

#include "platform/Terminal.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <linux/membarrier.h>
#include <pwd.h>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <system_error>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace zolv::platform {

std::filesystem::path executablePath() {
  std::error_code error;
  // When the running file has been deleted or replaced, Linux appends " (deleted)" to this link's
  // text, and the path then names no file.
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return path;
}

std::int64_t processId() { return static_cast<std::int64_t>(::getpid()); }

std::int64_t currentThreadId() {
  // A thread keeps its id for its whole life: ask the kernel once per thread
  // (mutex owners are checked on every lock and unlock).
  thread_local const std::int64_t id = static_cast<std::int64_t>(::syscall(SYS_gettid));
  return id;
}

void yieldThread() { ::sched_yield(); }

ProcessMemoryBarrier availableProcessMemoryBarrier() {
  // The query returns a bit mask of supported commands, or -1 where the kernel lacks the call.
  const long commands = ::syscall(__NR_membarrier, MEMBARRIER_CMD_QUERY, 0, 0);
  if (commands < 0) return ProcessMemoryBarrier::None;
  if ((commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED) != 0) return ProcessMemoryBarrier::Private;
  if ((commands & MEMBARRIER_CMD_GLOBAL) != 0) return ProcessMemoryBarrier::Global;
  return ProcessMemoryBarrier::None;
}

bool passProcessMemoryBarrier(ProcessMemoryBarrier kind) {
  switch (kind) {
  case ProcessMemoryBarrier::Private:
    // The kernel refuses the expedited command to a process that has not registered; registering
    // again is harmless, so it is done on each call.
    if (::syscall(__NR_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0 &&
        ::syscall(__NR_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) == 0)
      return true;
    [[fallthrough]];
  case ProcessMemoryBarrier::Global:
    return ::syscall(__NR_membarrier, MEMBARRIER_CMD_GLOBAL, 0, 0) == 0;
  case ProcessMemoryBarrier::None:
    break;
  }
  return false;
}

std::uint64_t memoryPageSize() {
  const long reported = ::sysconf(_SC_PAGESIZE);
  return reported > 0 ? static_cast<std::uint64_t>(reported) : std::uint64_t{4096};
}

unsigned usableProcessorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // The call fails when the kernel's mask is larger than cpu_set_t; the hardware count then stands
  // in, and its 0 for "unknown" becomes 1.
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware == 0 ? 1 : hardware;
}

std::int64_t wallClockNanoseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // The division drops the last two digits: 1 s and 234,567,890 ns become 12,345,678 ticks,
  // returned as 1,234,567,800.
  const std::int64_t ticks = static_cast<std::int64_t>(now.tv_sec) * 10'000'000 + now.tv_nsec / 100;
  return ticks * 100;
}

bool localAndUniversalTime(std::int64_t epochSeconds, std::tm &local, std::tm &universal) {
  const std::time_t seconds = static_cast<std::time_t>(epochSeconds);
  return ::localtime_r(&seconds, &local) != nullptr && ::gmtime_r(&seconds, &universal) != nullptr;
}

std::vector<std::pair<std::string, std::string>> environmentEntries() {
  std::vector<std::pair<std::string, std::string>> entries;
  if (environ == nullptr) return entries;
  for (char **entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::size_t equals = text.find('=');
    // The first "=" separates, so "A=b=c" gives A and "b=c"; "=x" is skipped.
    if (equals == std::string::npos || equals == 0) continue;
    entries.emplace_back(text.substr(0, equals), text.substr(equals + 1));
  }
  return entries;
}

std::string passwordDatabaseHome() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // The record's strings lie in this buffer, so the home directory must be copied into the
  // returned string before it goes. sysconf may return -1 for "no fixed limit".
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd record{};
  passwd *found = nullptr;
  if (::getpwuid_r(::getuid(), &record, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr)
    return {};
  return found->pw_dir;
}

void endProcessNow(int code) {
  // A terminal left in raw mode is set back on this way out too.
  restoreTerminalAfterFatalSignal();
  std::fflush(stdout);
  std::fflush(stderr);
  // _exit skips the C library's own flush, so the remaining open streams are written out here.
  std::fflush(nullptr);
  ::_exit(code);
}

void setEnvironmentVariable(const std::string &name, const std::string &value) {
  ::setenv(name.c_str(), value.c_str(), 1);
}

} // namespace zolv::platform
