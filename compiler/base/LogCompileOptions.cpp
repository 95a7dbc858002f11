/*
 * Converts between level names and the threshold number that the process shares. parseLevel only
 * hands the level back; the shared threshold changes through a separate setMinimumLevel call, and
 * logLevelCacheName reads it from there.
 */
#include "compiler/base/LogCompileOptions.h"

#include <array>
#include <string>
#include <utility>

namespace zolv::compiler {

std::atomic<std::int32_t> LogCompileOptions::minimumLevel{unsetLogLevel};
thread_local std::vector<bool> LogCompileOptions::unitLoggingReferences;

namespace {

// Accepted spellings in the order they are compared.
constexpr std::array<std::pair<std::string_view, CompileTimeLogLevel>, 8> levelNames{{
    {"TRACE", CompileTimeLogLevel::TRACE},
    {"DEBUG", CompileTimeLogLevel::DEBUG},
    {"INFO", CompileTimeLogLevel::INFO},
    {"WARNING", CompileTimeLogLevel::WARNING},
    {"WARN", CompileTimeLogLevel::WARNING},
    {"ERROR", CompileTimeLogLevel::ERROR},
    {"FATAL", CompileTimeLogLevel::FATAL},
    {"OFF", CompileTimeLogLevel::OFF},
}};

// Cache names of the levels 0 to 6.
constexpr std::array<std::string_view, 7> levelCacheNames{"TRACE", "DEBUG", "INFO", "WARNING",
                                                          "ERROR", "FATAL", "OFF"};

bool isLevelWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

// " w arn" normalises to "WARN" and yields WARNING (3). Empty or all-blank text normalises to an
// empty string, matches no name and returns false.
bool LogCompileOptions::parseLevel(std::string_view text, CompileTimeLogLevel &level) {
  // Normalise: drop every white-space character, upper-case the rest.
  std::string normalized;
  normalized.reserve(text.size());
  for (const char c : text) {
    if (isLevelWhiteSpace(c)) continue;
    // Plain ASCII arithmetic keeps the result independent of the locale; bytes outside a-z pass
    // through unchanged.
    normalized.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  // Compare with the names.
  for (const auto &[name, value] : levelNames) {
    if (normalized != name) continue;
    level = value;
    return true;
  }
  return false;
}

void LogCompileOptions::setMinimumLevel(std::int32_t level) { minimumLevel.store(level); }

std::string_view logLevelCacheName() {
  // Loaded once, so the range check and the index below use the same value even if another thread
  // stores a new one in between.
  const std::int32_t level = LogCompileOptions::minimumLevel.load();
  // Covers -1 (unset) and any number above 6, which keeps the index inside the table.
  if (level < 0 || level >= static_cast<std::int32_t>(levelCacheNames.size())) return "dynamic";
  return levelCacheNames[static_cast<std::size_t>(level)];
}

} // namespace zolv::compiler
