// The natives of the time package: civil dates of instants under an offset
// and back, the current instant and the local offset. No state, no errors.
#pragma once

#include <cstdint>

namespace zolv::runtime {

struct CivilDate {
  std::int64_t year = 1970;
  std::int64_t month = 1;
  std::int64_t day = 1;
};

// Days from 1970-01-01 to the date (month and day in unsigned 32-bit arithmetic).
std::int64_t daysFromCivil(std::int64_t year, std::uint32_t month, std::uint32_t day);
CivilDate civilFromEpochMillis(std::int64_t instant, std::int64_t offsetMinutes);
// The millisecond of the local day, 0..86,399,999.
std::int64_t localDayMillisecond(std::int64_t instant, std::int64_t offsetMinutes);

} // namespace zolv::runtime

extern "C" {
std::int64_t zolv_time_DateTime__nowEpochMillis() noexcept;
std::int64_t zolv_time_DateTime__epochMillisFromParts(std::int64_t year, std::int64_t month, std::int64_t day,
                                                      std::int64_t hour, std::int64_t minute, std::int64_t second,
                                                      std::int64_t microsecond, std::int64_t offset) noexcept;
std::int64_t zolv_time_DateTime__year(std::int64_t instant, std::int64_t offset) noexcept;
std::int64_t zolv_time_DateTime__month(std::int64_t instant, std::int64_t offset) noexcept;
std::int64_t zolv_time_DateTime__day(std::int64_t instant, std::int64_t offset) noexcept;
std::int64_t zolv_time_DateTime__hour(std::int64_t instant, std::int64_t offset) noexcept;
std::int64_t zolv_time_DateTime__minute(std::int64_t instant, std::int64_t offset) noexcept;
std::int64_t zolv_time_DateTime__second(std::int64_t instant, std::int64_t offset) noexcept;
std::int64_t zolv_time_DateTime__usecond(std::int64_t instant) noexcept;
std::int64_t zolv_time_TimeZone__localOffsetMinutes() noexcept;
}
