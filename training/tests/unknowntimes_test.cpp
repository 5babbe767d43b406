// Entries whose time is not known (NaN, an infinity, a value far outside years 1 to 9999), read
// from a real records.dat: kept bit for bit when the history is saved again, shown as 日時不明 in
// the CSV export, and left off the progress figures' time axis and days while still counted.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "HistoryBuilder.h"
#include "HistoryCsv.h"
#include "Progress.h"
#include "TestSupport.h"

namespace {

struct TBadTime {
  const char* Case;
  double Value;
};
TONFALO_PRINT_CASE(TBadTime)

class UnknownTimeTest : public ::testing::TestWithParam<TBadTime> {
 protected:
  // Googletest builds a new fixture for each case, so no case sees another's records.dat.
  TTempDir Dir;
};

}  // namespace

TEST_P(UnknownTimeTest, ShownAsUnknownKeptAsItIsAndLeftOffTheTimeAxis) {
  const double bad = GetParam().Value;
  const auto menu = MakeMenu(
      "A", 4, {{{60, 64, 67}, "ドミソ4"}, {{59, 62, 67}, "シレソ3"}, {{57, 60, 65}, "ラドファ3"}});
  TRecordManager written;
  // A question counts as correct where the two lists agree: here only the first position does,
  // giving 1 of 4.
  written.Append(*MakeRecord(*menu, {0, 1, 2, 0}, {0, 0, 0, 1}), At(2026, 3, 1, 9, 0));  // 1 / 4
  written.Append(*MakeRecord(*menu, {0, 1, 2, 0}, {0, 1, 2, 1}), bad);                   // 3 / 4
  written.Append(*MakeRecord(*menu, {2, 1, 2, 0}, {2, 1, 2, 0}), At(2026, 3, 2, 8, 0));  // 4 / 4
  const std::string path = Dir.File("records.dat");
  written.SaveToFile(path);
  // The decompressed payload is kept for comparison, so the check is on the stored records and not
  // on the compressed form.
  const TBytes payload = Decompress(ReadFileBytes(path));

  TRecordManager history;
  history.LoadFromFile(path);
  ASSERT_EQ(history.Count(), 3);
  // Bits are compared because a NaN never equals itself, and == would also miss a changed NaN
  // payload.
  EXPECT_EQ(std::bit_cast<std::uint64_t>(history.TimeOf(1)), std::bit_cast<std::uint64_t>(bad));
  EXPECT_FALSE(IsKnownTime(history.TimeOf(1)));
  // Day 0 is the result for an unknown time.
  EXPECT_EQ(DayOf(history.TimeOf(1)), 0);
  // Saved again, the file holds the very bytes it held.
  history.SaveToFile(path);
  EXPECT_EQ(Decompress(ReadFileBytes(path)), payload);

  const std::int32_t entries[] = {0, 1, 2};
  EXPECT_EQ(HistoryCsv(history, entries, THistoryCsvLayout::PerTest),
            "\xEF\xBB\xBF"
            "日時,メニュー,問題数,回答数,正解数,正答率\r\n"
            "2026-03-01T09:00:00,A,4,4,1,25.00\r\n"
            "日時不明,A,4,4,3,75.00\r\n"
            "2026-03-02T08:00:00,A,4,4,4,100.00\r\n");

  const TProgress progress = BuildProgress(history, entries);
  ASSERT_EQ(progress.Points.size(), 2u);
  EXPECT_EQ(progress.Points[0].Entry, 0);
  // Entry is the index in the history, not the position in Points, so it skips from 0 to 2.
  EXPECT_EQ(progress.Points[1].Entry, 2);
  // The mean of 25 and 100. Counting the undated 75 as well would give about 66.67.
  EXPECT_EQ(progress.Points[1].Average, 62.5);
  ASSERT_EQ(progress.Days.size(), 2u);
  EXPECT_EQ(progress.Days[0].Day, DayOf(At(2026, 3, 1)));
  EXPECT_EQ(progress.Days[0].Tests, 1);
  EXPECT_EQ(progress.Days[1].Day, DayOf(At(2026, 3, 2)));
  EXPECT_EQ(progress.Days[1].Tests, 1);
  EXPECT_EQ(progress.Undated.Tests, 1);
  EXPECT_EQ(progress.Undated.Asked, 4);
  EXPECT_EQ(progress.Undated.Correct, 3);
  // In the undated test each of the three answers was right once; answer 0 came up twice and was
  // missed the second time.
  EXPECT_EQ(progress.Undated.CorrectOf, (std::vector<std::int32_t>{1, 1, 1}));
}

// The NaNs are built from bits to fix sign and payload. The negative one has its quiet bit clear,
// so arithmetic on it could alter the stored bits. The last four values are finite and would pass
// an isfinite check, so IsKnownTime needs range limits too, and converting 1e308 to an integer
// before that test would be undefined behaviour.
INSTANTIATE_TEST_SUITE_P(
    Times, UnknownTimeTest,
    ::testing::Values(TBadTime{"NaN", std::bit_cast<double>(std::uint64_t{0x7FF8000000001234})},
                      TBadTime{"NegativeNaN",
                               std::bit_cast<double>(std::uint64_t{0xFFF0000000000001})},
                      TBadTime{"Infinity", std::numeric_limits<double>::infinity()},
                      TBadTime{"MinusInfinity", -std::numeric_limits<double>::infinity()},
                      TBadTime{"Huge", 1e308}, TBadTime{"MinusHuge", -1e308},
                      TBadTime{"AfterYear9999", 2958466.0 + 1},
                      TBadTime{"BeforeYear1", -693594.0 - 2}),
    [](const auto& info) { return std::string(info.param.Case); });
