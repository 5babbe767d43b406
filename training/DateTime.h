#pragma once
// TDateTime: days since 1899-12-30 00:00 local time as a binary64; the fraction is the time
// of day. 2010-01-02 12:00:00 is 40180.5.

#include <cstdint>

using TDateTime = double;

struct TDateTimeParts {
  std::int32_t Year = 1899, Month = 12, Day = 30;
  std::int32_t Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};

// The local clock, to the millisecond.
TDateTime Now();
TDateTime EncodeDateTime(const TDateTimeParts& parts);
// Rounds to the nearest millisecond first, so 40180.5 decodes to exactly 12:00:00.000.
TDateTimeParts DecodeDateTime(TDateTime value);
