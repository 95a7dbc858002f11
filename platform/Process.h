// Facts about the running process, its clocks and its environment.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace zolv::platform {

// Absolute path of the running executable (from /proc/self/exe); empty when unknown.
std::filesystem::path executablePath();

// The process id.
std::int64_t processId();

// The kernel's id of the calling thread.
std::int64_t currentThreadId();

// Gives the rest of the calling thread's time slice to other threads.
void yieldThread();

// A full memory barrier that every running thread of the process passes
// (membarrier): Private (expedited, for this process) where the kernel has
// it, else Global, else None.
enum class ProcessMemoryBarrier { None, Private, Global };
ProcessMemoryBarrier availableProcessMemoryBarrier();
// Passes the barrier of that kind (a Private one that fails falls back to
// Global); false when none could be passed.
bool passProcessMemoryBarrier(ProcessMemoryBarrier kind);

// The size of a page of memory (4096 when the system does not say).
std::uint64_t memoryPageSize();

// The processors this process may run on (its affinity mask), else the
// machine's hardware threads; at least 1.
unsigned usableProcessorCount();

// Wall-clock nanoseconds since 1970-01-01 00:00 UTC, in whole 100 ns (the
// file-time resolution every stamp of the system uses).
std::int64_t wallClockNanoseconds();

// The local and the UTC broken-down time of an instant in whole seconds
// since the epoch, by the system's time-zone settings; false when either
// conversion fails.
bool localAndUniversalTime(std::int64_t epochSeconds, std::tm &local, std::tm &universal);

// The process environment as (name, value) pairs in the order the process
// holds them; entries without "=" or with an empty name are left out.
std::vector<std::pair<std::string, std::string>> environmentEntries();

// Sets the variable of the process environment, replacing its value.
void setEnvironmentVariable(const std::string &name, const std::string &value);

// The home directory of the user the process runs as, from the password
// database; empty when it has no entry.
std::string passwordDatabaseHome();

// Flushes every C output stream, then ends the process at once with the
// code (a parent sees its low 8 bits): no exit handlers, no static
// destructors, nothing that could race threads still running. A terminal
// left in raw mode (Terminal.h) is set back first.
[[noreturn]] void endProcessNow(int code);

} // namespace zolv::platform
