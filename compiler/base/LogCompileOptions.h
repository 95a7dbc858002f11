// The compile-time log threshold: Logger calls below it are removed from
// compiled code, and cached objects record the threshold they were built under.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>
#include <vector>

namespace zolv::compiler {

enum class CompileTimeLogLevel : std::int32_t {
  TRACE = 0,
  DEBUG = 1,
  INFO = 2,
  WARNING = 3,
  ERROR = 4,
  FATAL = 5,
  OFF = 6,
};

// The threshold value that means "no threshold set".
inline constexpr std::int32_t unsetLogLevel = -1;

class LogCompileOptions {
public:
  LogCompileOptions() = delete;

  // The process-wide threshold: a CompileTimeLogLevel value, or -1 when unset.
  // Written by main before any compilation starts; read by compile workers.
  static std::atomic<std::int32_t> minimumLevel;

  // One flag per unit being compiled on this thread; owned by the code
  // generator, which pushes, reads and pops it.
  static thread_local std::vector<bool> unitLoggingReferences;

  // Recognises a level name, ignoring white space anywhere and ASCII case:
  // TRACE, DEBUG, INFO, WARNING or WARN, ERROR, FATAL, OFF. On success stores
  // the level and returns true; otherwise leaves `level` unchanged.
  static bool parseLevel(std::string_view text, CompileTimeLogLevel &level);

  static void setMinimumLevel(std::int32_t level);
};

// The name of the current threshold recorded in cached objects: the level's
// name, or "dynamic" when no threshold is set.
std::string_view logLevelCacheName();

} // namespace zolv::compiler
