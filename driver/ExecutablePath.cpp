#include "driver/ExecutablePath.h"

#include "platform/Process.h"

#include <cstdlib>
#include <string_view>
#include <system_error>

namespace zolv {

namespace fs = std::filesystem;

namespace {

fs::path absoluteNormal(const fs::path &path) {
  if (path.is_absolute()) return path.lexically_normal();
  std::error_code error;
  const fs::path current = fs::current_path(error);
  return (error ? path : current / path).lexically_normal();
}

// The first PATH entry that holds `name` (any kind of file-system object).
fs::path searchPath(const fs::path &name) {
  const char *variable = std::getenv("PATH");
  if (!variable) return {};
  std::string_view entries(variable);
  while (!entries.empty()) {
    const std::size_t separator = entries.find(':');
    const std::string_view entry = entries.substr(0, separator);
    entries = separator == std::string_view::npos ? std::string_view() : entries.substr(separator + 1);
    if (entry.empty()) continue;
    const fs::path candidate = fs::path(entry) / name;
    std::error_code error;
    if (fs::exists(fs::symlink_status(candidate, error))) return candidate;
  }
  return {};
}

} // namespace

fs::path locateExecutablePath(const char *argument0) {
  // The platform knows the running executable.
  if (const fs::path running = platform::executablePath(); !running.empty()) return absoluteNormal(running);
  // Argument 0: a bare name is searched on PATH, anything else made absolute.
  if (argument0 && argument0[0]) {
    const fs::path given(argument0);
    if (given.is_relative() && !given.has_parent_path()) {
      if (const fs::path found = searchPath(given); !found.empty()) return absoluteNormal(found);
    }
    return absoluteNormal(given);
  }
  // Nothing known.
  return absoluteNormal("zolv");
}

} // namespace zolv
