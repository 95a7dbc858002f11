// MS-DOS times and dates of ZIP entries.
#include "runtime/lib/archives/ZipFormat.h"

#include <ctime>
#include <mutex>

namespace zolv::runtime::archives {

namespace {
// The C library reads the time zone again on each conversion and keeps it
// in state of its own that its lock guards; the conversions of all threads
// go through this lock too, so that no reader of the zone overlaps another.
std::mutex &localTimeLock() {
  static std::mutex lock;
  return lock;
}
} // namespace

void dosTimeAndDate(std::int64_t seconds, std::uint16_t &time, std::uint16_t &date) {
  const std::time_t when = static_cast<std::time_t>(seconds);
  std::tm local {};
  bool converted = false;
  {
    const std::lock_guard<std::mutex> lock(localTimeLock());
    converted = ::localtime_r(&when, &local) != nullptr;
  }
  if (!converted || local.tm_year < 80) {
    time = 0;
    date = (1 << 5) | 1; // 1980-01-01
    return;
  }
  if (local.tm_year > 207) {
    time = static_cast<std::uint16_t>((23 << 11) | (59 << 5) | 29);
    date = static_cast<std::uint16_t>((127 << 9) | (12 << 5) | 31);
    return;
  }
  time = static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
  date = static_cast<std::uint16_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
}

std::optional<std::int64_t> timeOfDosTimeAndDate(std::uint16_t time, std::uint16_t date) {
  const int day = date & 0x1F;
  const int month = (date >> 5) & 0x0F;
  if (day == 0 || month == 0 || month > 12) return std::nullopt;
  std::tm local {};
  local.tm_year = 80 + (date >> 9);
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = time >> 11;
  local.tm_min = (time >> 5) & 0x3F;
  local.tm_sec = (time & 0x1F) * 2;
  local.tm_isdst = -1;
  std::time_t when = 0;
  {
    const std::lock_guard<std::mutex> lock(localTimeLock());
    when = std::mktime(&local);
  }
  if (when == static_cast<std::time_t>(-1)) return std::nullopt;
  return static_cast<std::int64_t>(when);
}

} // namespace zolv::runtime::archives
