/*
 * Converts between instants in epoch milliseconds and civil date parts under an offset in minutes.
 * The year, month and day accessors go through civilFromEpochMillis, while hour, minute and second
 * go through localDayMillisecond; both reduce the instant by whole days before the offset comes
 * in. The way back runs through daysFromCivil, which the local offset query also uses to subtract
 * two calendar dates. Each accessor recomputes its part from the arguments, so they can be called
 * in any order.
 */
#include "runtime/lib/time/DateTimeNatives.h"

#include <ctime>

#include "platform/Process.h"

namespace zolv::runtime {
namespace datetimenatives {

constexpr std::int64_t millisPerDay = 86'400'000;
constexpr std::int64_t minutesPerDay = 1440;

// Division in C++ truncates toward zero, so a nonzero remainder with operands of opposite sign
// needs one step down: -1 by a day gives -1, not 0, which puts the last millisecond of 1969 in day
// -1.
std::int64_t floorDivide(std::int64_t a, std::int64_t b) {
  const std::int64_t quotient = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? quotient - 1 : quotient;
}

std::int64_t floorModulo(std::int64_t a, std::int64_t b) { return a - floorDivide(a, b) * b; }

// Whole days of instant + offset, without forming the sum (it may overflow).
std::int64_t localDays(std::int64_t instant, std::int64_t offsetMinutes) {
  const std::int64_t withinDay = floorModulo(instant, millisPerDay) + (offsetMinutes % minutesPerDay) * 60'000;
  // The offset's quotient and remainder share its sign and recombine exactly. For instant 0 and
  // offset -1500 they are -1 and -60; the -60 minutes floor to another -1, giving day -2.
  return floorDivide(instant, millisPerDay) + offsetMinutes / minutesPerDay + floorDivide(withinDay, millisPerDay);
}

} // namespace datetimenatives

std::int64_t daysFromCivil(std::int64_t year, std::uint32_t month, std::uint32_t day) {
  // Years are counted from March, so a leap day falls at the end of its year and January and
  // February belong to the year before.
  const std::int64_t y = month <= 2 ? year - 1 : year;
  // Subtracting 399 makes the truncating division round down: y = -1 gives era -1 and yoe 399,
  // keeping yoe in 0..399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // The cast -457 relies on unsigned wraparound: March gives (459 - 457) / 5 = 0 and January (153
  // + 1379) / 5 = 306.
  const std::uint32_t doy = (153u * month + (month <= 2 ? 1379u : static_cast<std::uint32_t>(-457))) / 5u + day - 1u;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + static_cast<std::int64_t>(doy);
  return era * 146097 + doe - 719468;
}

CivilDate civilFromEpochMillis(std::int64_t instant, std::int64_t offsetMinutes) {
  namespace dt = datetimenatives;
  const std::int64_t z = dt::localDays(instant, offsetMinutes) + 719468;
  const std::int64_t era = dt::floorDivide(z, 146097);
  const std::int64_t doe = z - era * 146097;
  // The last term matters only on the final day of an era: for doe 146096 the others give 146000 /
  // 365 = 400, and subtracting 1 keeps yoe at 399.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  CivilDate date;
  date.day = doy - (153 * mp + 2) / 5 + 1;
  // Here mp counts months from March as 0, so 10 and 11 are January and February, and the next
  // line moves them into the following civil year.
  date.month = mp < 10 ? mp + 3 : mp - 9;
  date.year = era * 400 + yoe + (date.month <= 2 ? 1 : 0);
  return date;
}

std::int64_t localDayMillisecond(std::int64_t instant, std::int64_t offsetMinutes) {
  namespace dt = datetimenatives;
  // The floor modulo of instant + offset by a day, without forming the sum.
  // The instant's part is taken in 0..day-1 first: a negative instant and a
  // negative offset together lie more than one day below 0, beyond what a
  // single correction brings back.
  return dt::floorModulo(dt::floorModulo(instant, dt::millisPerDay) + (offsetMinutes % dt::minutesPerDay) * 60'000,
                         dt::millisPerDay);
}

} // namespace zolv::runtime

extern "C" {

std::int64_t zolv_time_DateTime__nowEpochMillis() noexcept { return zolv::platform::wallClockNanoseconds() / 1'000'000; }

std::int64_t zolv_time_DateTime__epochMillisFromParts(std::int64_t year, std::int64_t month, std::int64_t day,
                                                      std::int64_t hour, std::int64_t minute, std::int64_t second,
                                                      std::int64_t microsecond, std::int64_t offset) noexcept {
  // Wrapping arithmetic: parts outside their ranges pass through the formula.
  const auto u = [](std::int64_t v) { return static_cast<std::uint64_t>(v); };
  const std::int64_t days =
      zolv::runtime::daysFromCivil(year, static_cast<std::uint32_t>(month), static_cast<std::uint32_t>(day));
  std::uint64_t value = u(days) * 24u + u(hour);
  // The offset is in minutes, so it is subtracted at this step: 01:00 on 1970-01-01 with offset 60
  // gives 1 * 60 - 60 = 0.
  value = value * 60u + u(minute) - u(offset);
  value = value * 60u + u(second);
  value = value * 1000u + u(microsecond / 1000);
  return static_cast<std::int64_t>(value);
}

std::int64_t zolv_time_DateTime__year(std::int64_t instant, std::int64_t offset) noexcept {
  return zolv::runtime::civilFromEpochMillis(instant, offset).year;
}

std::int64_t zolv_time_DateTime__month(std::int64_t instant, std::int64_t offset) noexcept {
  return zolv::runtime::civilFromEpochMillis(instant, offset).month;
}

std::int64_t zolv_time_DateTime__day(std::int64_t instant, std::int64_t offset) noexcept {
  return zolv::runtime::civilFromEpochMillis(instant, offset).day;
}

std::int64_t zolv_time_DateTime__hour(std::int64_t instant, std::int64_t offset) noexcept {
  return zolv::runtime::localDayMillisecond(instant, offset) / 3'600'000;
}

std::int64_t zolv_time_DateTime__minute(std::int64_t instant, std::int64_t offset) noexcept {
  return (zolv::runtime::localDayMillisecond(instant, offset) / 60'000) % 60;
}

std::int64_t zolv_time_DateTime__second(std::int64_t instant, std::int64_t offset) noexcept {
  return (zolv::runtime::localDayMillisecond(instant, offset) / 1'000) % 60;
}

// An instant carries whole milliseconds only, so the result is a multiple of 1000 in 0..999000;
// instant -1 gives 999000.
std::int64_t zolv_time_DateTime__usecond(std::int64_t instant) noexcept {
  return zolv::runtime::datetimenatives::floorModulo(instant, 1000) * 1000;
}

std::int64_t zolv_time_TimeZone__localOffsetMinutes() noexcept {
  std::tm local{};
  std::tm universal{};
  if (!zolv::platform::localAndUniversalTime(static_cast<std::int64_t>(std::time(nullptr)), local, universal)) return 0;
  const auto days = [](const std::tm &t) {
    return zolv::runtime::daysFromCivil(t.tm_year + 1900LL, static_cast<std::uint32_t>(t.tm_mon + 1),
                                        static_cast<std::uint32_t>(t.tm_mday));
  };
  // The day difference covers dates that differ across midnight, even over a year's end: local
  // 00:30 on 1 January against 23:30 on 31 December gives (24 + 0 - 23) * 60 = 60 minutes.
  const std::int64_t seconds =
      (((days(local) - days(universal)) * 24 + local.tm_hour - universal.tm_hour) * 60 + local.tm_min -
       universal.tm_min) * 60 + local.tm_sec - universal.tm_sec;
  return seconds / 60;
}

} // extern "C"
