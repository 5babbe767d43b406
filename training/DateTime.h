#pragma once
// TDateTime: days since 1899-12-30 00:00 local time as a binary64; the fraction is the time
// of day. 2010-01-02 12:00:00 is 40180.5.

#include <cstdint>

using TDateTime = double;

struct TDateTimeParts {
  std::int32_t Year = 1899, Month = 12, Day = 30;
  std::int32_t Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};

// What every page shows for a time that is not known (IsKnownTime).
inline constexpr const char* kUnknownTimeText = "日時不明";

// The local clock, to the millisecond.
TDateTime Now();
TDateTime EncodeDateTime(const TDateTimeParts& parts);
// Whether value is a time that can be shown: finite, and within years 1 to 9999. A time read
// from a damaged file may be anything (NaN, an infinity, 1e308): such an entry's time is not
// known, and nothing converts it to a date or a number of days.
bool IsKnownTime(TDateTime value);
// Rounds to the nearest millisecond first, so 40180.5 decodes to exactly 12:00:00.000. A time
// that is not known decodes to the epoch, 1899-12-30 00:00.
TDateTimeParts DecodeDateTime(TDateTime value);
