#include "DateTime.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <optional>
#include <utility>

namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;

// Days from 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(std::int64_t z, std::int32_t& y, std::int32_t& m, std::int32_t& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<std::int32_t>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<std::int32_t>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<std::int32_t>(yoe + era * 400 + (m <= 2));
}

const std::int64_t kEpochDays = DaysFromCivil(1899, 12, 30);
// Years 1 to 9999, the range a date can be shown in.
const std::int64_t kFirstDay = DaysFromCivil(1, 1, 1) - kEpochDays;
const std::int64_t kLastDay = DaysFromCivil(9999, 12, 31) - kEpochDays;

}  // namespace

TDateTime EncodeDateTime(const TDateTimeParts& p) {
  const std::int64_t day = DaysFromCivil(p.Year, p.Month, p.Day) - kEpochDays;
  const std::int64_t ms =
      ((static_cast<std::int64_t>(p.Hour) * 60 + p.Minute) * 60 + p.Second) * 1000 + p.Millisecond;
  const double fraction = static_cast<double>(ms) / kMsPerDay;
  // Before the epoch the day counts down while the time of day still counts up.
  return day >= 0 ? static_cast<double>(day) + fraction : static_cast<double>(day) - fraction;
}

namespace {

// The day and the millisecond of the day of a time, when it is known.
std::optional<std::pair<std::int64_t, std::int64_t>> DayAndMs(TDateTime value) {
  // Far outside years 1..9999 nothing is converted: the conversions below would overflow.
  if (!std::isfinite(value) || value < static_cast<double>(kFirstDay) - 1 ||
      value > static_cast<double>(kLastDay) + 1) {
    return std::nullopt;
  }
  std::int64_t day;
  std::int64_t ms;
  if (value >= 0) {
    const auto total = static_cast<std::int64_t>(std::llround(value * kMsPerDay));
    day = total / kMsPerDay;
    ms = total % kMsPerDay;
  } else {
    // Before the epoch the integral part is the day and the fraction's magnitude the time of
    // day: -1.75 is 1899-12-29 18:00. A time that rounds up to midnight belongs to the next
    // day, which is one day later, so the day number goes up (-2 to -1, or -1 to 0).
    day = static_cast<std::int64_t>(std::trunc(value));
    ms = std::llround((static_cast<double>(day) - value) * kMsPerDay);
    if (ms >= kMsPerDay) {
      ms -= kMsPerDay;
      ++day;
    }
  }
  if (day < kFirstDay || day > kLastDay) return std::nullopt;
  return std::make_pair(day, ms);
}

}  // namespace

bool IsKnownTime(TDateTime value) { return DayAndMs(value).has_value(); }

TDateTimeParts DecodeDateTime(TDateTime value) {
  TDateTimeParts parts;
  const auto known = DayAndMs(value);
  if (!known) return parts;
  const auto [day, ms] = *known;
  CivilFromDays(day + kEpochDays, parts.Year, parts.Month, parts.Day);
  parts.Hour = static_cast<std::int32_t>(ms / 3'600'000);
  parts.Minute = static_cast<std::int32_t>(ms / 60'000 % 60);
  parts.Second = static_cast<std::int32_t>(ms / 1000 % 60);
  parts.Millisecond = static_cast<std::int32_t>(ms % 1000);
  return parts;
}

TDateTime Now() {
  const auto now = std::chrono::system_clock::now();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch());
  const auto whole = std::chrono::floor<std::chrono::seconds>(ms);
  const auto seconds = static_cast<std::time_t>(whole.count());
  std::tm local{};
  localtime_r(&seconds, &local);
  TDateTimeParts parts;
  parts.Year = local.tm_year + 1900;
  parts.Month = local.tm_mon + 1;
  parts.Day = local.tm_mday;
  parts.Hour = local.tm_hour;
  parts.Minute = local.tm_min;
  // A leap second reads as the last second of its minute.
  parts.Second = local.tm_sec > 59 ? 59 : local.tm_sec;
  parts.Millisecond = static_cast<std::int32_t>((ms - whole).count());
  return EncodeDateTime(parts);
}
