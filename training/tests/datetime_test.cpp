/*
 * Checks the conversion between calendar parts and a day number held as a double, where 0.0 is
 * 1899-12-30 and the fraction is the time of day. Known dates pin the encoding, and round trips
 * through EncodeDateTime and DecodeDateTime must give back each field. The remaining tests cover
 * values outside the calendar, the current local time, and times just short of midnight before the
 * epoch. Parts builds the inputs and ExpectParts compares the results.
 */
#include "DateTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>

namespace {

TDateTimeParts Parts(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  TDateTimeParts p;
  p.Year = y;
  p.Month = mo;
  p.Day = d;
  p.Hour = h;
  p.Minute = mi;
  p.Second = s;
  p.Millisecond = ms;
  return p;
}

// Uses EXPECT rather than ASSERT, so one failure shows every field that differs.
void ExpectParts(const TDateTimeParts& p, const TDateTimeParts& q) {
  EXPECT_EQ(p.Year, q.Year);
  EXPECT_EQ(p.Month, q.Month);
  EXPECT_EQ(p.Day, q.Day);
  EXPECT_EQ(p.Hour, q.Hour);
  EXPECT_EQ(p.Minute, q.Minute);
  EXPECT_EQ(p.Second, q.Second);
  EXPECT_EQ(p.Millisecond, q.Millisecond);
}

}  // namespace

TEST(DateTimeTest, KnownDays) {
  EXPECT_EQ(EncodeDateTime(Parts(1899, 12, 30)), 0.0);
  EXPECT_EQ(EncodeDateTime(Parts(1900, 1, 1)), 2.0);
  EXPECT_EQ(EncodeDateTime(Parts(2010, 1, 2, 12)), 40180.5);
  EXPECT_EQ(EncodeDateTime(Parts(2000, 2, 29, 6)), 36585.25);
  // Before the epoch the day counts down while the time still counts up.
  EXPECT_EQ(EncodeDateTime(Parts(1899, 12, 29, 6)), -1.25);
}

TEST(DateTimeTest, DecodesToTheMillisecond) {
  ExpectParts(DecodeDateTime(40180.5), Parts(2010, 1, 2, 12));
  const TDateTimeParts samples[] = {Parts(2026, 12, 16, 23, 59, 59, 999),
                                    Parts(1999, 1, 1, 0, 0, 0, 1),
                                    Parts(2024, 2, 29, 13, 14, 15, 16),
                                    Parts(1899, 12, 29, 6),
                                    Parts(1, 1, 1),
                                    Parts(9999, 12, 31, 23, 59, 59, 999)};
  for (const auto& p : samples) {
    ExpectParts(DecodeDateTime(EncodeDateTime(p)), p);
    EXPECT_TRUE(IsKnownTime(EncodeDateTime(p)));
  }
}

TEST(DateTimeTest, ValuesNoDateCanShowDecodeToTheEpoch) {
  // 3e6 is finite but too late: 9999-12-31 is day 2958465.
  for (double v : {1e300, -1e300, std::nan(""), std::numeric_limits<double>::infinity(), 3e6}) {
    ExpectParts(DecodeDateTime(v), Parts(1899, 12, 30));
    // The decoded parts equal those of a real 0.0, so only IsKnownTime tells the two apart.
    EXPECT_FALSE(IsKnownTime(v)) << v;
  }
}

TEST(DateTimeTest, NowFollowsTheLocalClock) {
  setenv("TZ", "Asia/Tokyo", 1);
  tzset();
  const std::time_t before = std::time(nullptr);
  const TDateTime now = Now();
  const std::time_t after = std::time(nullptr);
  // Tokyo is UTC+9 all year: local days = UTC days + 9/24.
  const double utcBefore = 25569.0 + static_cast<double>(before) / 86400.0 + 9.0 / 24.0;
  // std::time drops the fraction of a second, so the upper bound needs one second more.
  const double utcAfter = 25569.0 + static_cast<double>(after + 1) / 86400.0 + 9.0 / 24.0;
  EXPECT_GE(now, utcBefore);
  EXPECT_LE(now, utcAfter);
  // Whole milliseconds.
  const double ms = now * 86400000.0;
  // Near day 46000 adjacent doubles lie about 0.0006 ms apart, so a whole millisecond comes back
  // slightly off.
  EXPECT_NEAR(ms, std::round(ms), 0.01);
}

struct TBeforeMidnight {
  double Value;
  TDateTimeParts Expected;
};

TEST(DateTimeTest, JustBeforeMidnightBeforeTheEpoch) {
  // Before the epoch the integral part is the day and the fraction's magnitude the time; a time
  // that rounds to midnight is the start of the next day.
  const double day1800 = EncodeDateTime(Parts(1800, 1, 1));
  // Two cases below are offsets from this day, so a wrong value stops the test here.
  ASSERT_EQ(day1800, -36522.0);
  // For -1.99999 the day is -1, 1899-12-29, and 0.99999 of 86400000 ms is 86399136 ms, or
  // 23:59:59.136.
  const TBeforeMidnight cases[] = {
      {-1.9999999999, Parts(1899, 12, 30)},
      {-2.9999999999, Parts(1899, 12, 29)},
      {-0.9999999999, Parts(1899, 12, 31)},
      {day1800 - 0.99999999999, Parts(1800, 1, 2)},
      {-1.99999, Parts(1899, 12, 29, 23, 59, 59, 136)},
      {day1800 - 0.9999999, Parts(1800, 1, 1, 23, 59, 59, 991)},
      {-1.0, Parts(1899, 12, 29)},
      {-1.5, Parts(1899, 12, 29, 12)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Value);
    ExpectParts(DecodeDateTime(c.Value), c.Expected);
  }
}
