// The history as CSV: a fixed history written in both layouts and compared byte for byte with
// files written by hand; the quoting and one-line rules on their own.

#include "HistoryCsv.h"

#include <gtest/gtest.h>

#include "HistoryBuilder.h"
#include "TestSupport.h"

namespace {

std::string Expected(const char* name) {
  return ReadFileText(std::string(TONFALO_TEST_DATA) + "/" + name);
}

// Titles with a comma, double quotes, CR LF, a lone LF and a lone CR, the byte 5C inside a
// double-byte character (表) and characters only CP932 has (①, ㈱, 髙 and Ⅱ from the NEC and IBM
// rows); chord names with a comma and with double quotes.
class HistoryCsvTest : public ::testing::Test {
 protected:
  std::unique_ptr<TTrainingMenu> M1 =
      MakeMenu("音階, \"長\"\r\n2行目", 3,
               {{{60, 64, 67}, "C,maj"}, {{57, 60, 64}, "A \"min\""}, {{60}, "①㈱髙"}});
  std::unique_ptr<TTrainingMenu> M2 = MakeMenu("Ⅱ表\nLF\rCR", 2, {{{62}, "レ"}, {{64}, "ミ"}});
  TRecordManager Records;

  void SetUp() override {
    ASSERT_EQ(M1->Title, Sj("音階, \"長\"\r\n2行目"));
    AddTest(Records, *M1, At(2026, 3, 1, 9, 5, 7), {0, 1, 2}, {0, 2, 2});
    AddTest(Records, *M2, At(2026, 3, 2, 23, 59, 59), {0, 1}, {1, -1});
    AddTest(Records, *M1, At(2026, 12, 31), {1, 1, 0}, {1, 1, 0});
  }
};

TEST_F(HistoryCsvTest, BothLayoutsMatchTheExpectedFilesByteForByte) {
  const std::vector<std::int32_t> all = {0, 1, 2};
  const std::string perTest = HistoryCsv(Records, all, THistoryCsvLayout::PerTest);
  const std::string perQuestion = HistoryCsv(Records, all, THistoryCsvLayout::PerQuestion);
  EXPECT_EQ(perTest, Expected("history-per-test.csv"));
  EXPECT_EQ(perQuestion, Expected("history-per-question.csv"));

  // Through a file, as the page saves it.
  TTempDir dir;
  SaveTextFile(dir.File("out.csv"), perQuestion);
  EXPECT_EQ(ReadFileText(dir.File("out.csv")), Expected("history-per-question.csv"));
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.csv"});
}

TEST_F(HistoryCsvTest, OneMenusTestsAreTheirRowsOnly) {
  const std::string expected = Expected("history-per-test.csv");
  // The header and the rows of M1's tests: every line of the whole file but the third.
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < expected.size();) {
    const std::size_t end = expected.find("\r\n", start) + 2;
    lines.push_back(expected.substr(start, end - start));
    start = end;
  }
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(HistoryCsv(Records, std::vector<std::int32_t>{0, 2}, THistoryCsvLayout::PerTest),
            lines[0] + lines[1] + lines[3]);
  EXPECT_EQ(HistoryCsv(Records, std::vector<std::int32_t>{}, THistoryCsvLayout::PerTest), lines[0]);
}

TEST(HistoryCsvFields, QuotingOneLineAndDates) {
  struct TCase {
    const char* In;
    const char* Out;
  };
  const TCase fields[] = {{"", ""},           {"abc", "abc"},           {"a,b", "\"a,b\""},
                          {"\"", "\"\"\"\""}, {"a\r\nb", "\"a\r\nb\""}, {"a\nb", "\"a\nb\""},
                          {" x ", " x "}};
  for (const TCase& c : fields) EXPECT_EQ(CsvField(c.In), c.Out) << c.In;

  const TCase lines[] = {{"a\r\nb", "a b"},      {"a\nb", "a b"},    {"a\rb", "a b"},
                         {"a\r\n\r\nb", "a  b"}, {"a\n\rb", "a  b"}, {"\r\n", " "}};
  for (const TCase& c : lines) EXPECT_EQ(OneLine(c.In), c.Out) << c.In;

  EXPECT_EQ(IsoDateTime(40180.5), "2010-01-02T12:00:00");
  EXPECT_EQ(IsoDateTime(At(2026, 12, 31, 23, 59, 59)), "2026-12-31T23:59:59");
}

}  // namespace
