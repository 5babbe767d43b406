/*
 * Runs a practice history through adding, saving, loading and summing up, mostly with records
 * played by a seeded trainer. Add stores its own copy of a record with the clock's time. A saved
 * file is a zlib stream holding a 32-bit count and, for each entry, an eight-byte date followed by
 * the record's stream form. The fixture logs the count at each change notice, which shows that
 * adding and a successful load notify, while saving, clearing and a failed load do not.
 */
#include "RecordManager.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Errors.h"
#include "Random.h"
#include "TestSupport.h"
#include "Trainer.h"

namespace {

// Plays one whole test and returns its record. The answers run 0, 1, 2 up to 5 and round again
// until Advance reports the end, so they are a mix of right and wrong. The seed is set before
// Start, so the same seed gives the same draws. The trainer is local, so the record is cloned
// before it goes out of scope.
std::unique_ptr<TTestRecord> Finished(std::uint32_t seed) {
  static const auto menu = MakeDefaultMenu();
  TTrainer t;
  RandomSeed(static_cast<std::int32_t>(seed));
  t.Start(*menu);
  std::int32_t a = 0;
  while (!t.Advance(a)) a = (a + 1) % 6;
  return t.Record().Clone();
}

}  // namespace

// The whole part counts days from 1899-12-30 and the fraction is the time of day, so noon adds .5.
// The file holds the eight bytes of the double with the lowest byte first.
TEST(DateTimeBytesTest, NoonOf2010January2IsStoredAsTheseBytes) {
  TDateTimeParts p;
  p.Year = 2010;
  p.Month = 1;
  p.Day = 2;
  p.Hour = 12;
  const TDateTime t = EncodeDateTime(p);
  EXPECT_EQ(t, 40180.5);
  TMemoryStream s;
  s.WriteDouble(t);
  EXPECT_EQ(s.Data(), HexBytes("00 00 00 00 90 9E E3 40"));
  s.Rewind();
  EXPECT_EQ(s.ReadDouble(), 40180.5);
}

class RecordManagerTest : public ::testing::Test {
 protected:
  // The count is taken inside the callback, so Counts shows how often a notice came and also that
  // the history had already changed by then.
  RecordManagerTest() {
    History.OnChange = [this](TRecordManager& sender) {
      EXPECT_EQ(&sender, &History);
      Counts.push_back(sender.Count());
    };
  }
  TTempDir Dir;
  TRecordManager History;
  std::vector<std::int32_t> Counts;
};

// The 442 bytes are 8 for the time and 434 for the record of a default-menu test. A change to the
// stream form, or to the default menu's texts or question count, moves this figure.
TEST_F(RecordManagerTest, EntryIs442BytesOfPayload) {
  History.Add(*Finished(1));
  const std::string path = Dir.File("records.dat");
  History.SaveToFile(path);
  const TBytes payload = Decompress(ReadFileBytes(path));
  ASSERT_EQ(payload.size(), 4u + 442u);
  EXPECT_EQ(TBytes(payload.begin(), payload.begin() + 4), HexBytes("01000000"));
  double time;
  std::memcpy(&time, payload.data() + 4, 8);
  EXPECT_EQ(time, History.TimeOf(0));
  EXPECT_EQ(TBytes(payload.begin() + 12, payload.end()), StreamForm(History.Items(0)));
}

// Saving gives no notice and loading gives one, even when nothing was read, so Counts holds a
// single 0.
TEST_F(RecordManagerTest, EmptyHistoryRoundTripsWithOneNotification) {
  const std::string path = Dir.File("records.dat");
  History.SaveToFile(path);
  EXPECT_EQ(Decompress(ReadFileBytes(path)), HexBytes("00000000"));
  History.LoadFromFile(path);
  EXPECT_EQ(History.Count(), 0);
  EXPECT_EQ(Counts, std::vector<std::int32_t>{0});
}

// The times are compared as bit patterns, because == on doubles would also accept 0.0 for -0.0.
TEST_F(RecordManagerTest, ThreeEntriesRoundTripBitForBit) {
  for (std::uint32_t seed : {1u, 2u, 3u}) History.Add(*Finished(seed));
  EXPECT_EQ(Counts, (std::vector<std::int32_t>{1, 2, 3}));
  const std::string path = Dir.File("records.dat");
  ASSERT_FALSE(std::filesystem::exists(path));
  History.SaveToFile(path);
  TRecordManager back;
  back.LoadFromFile(path);
  ASSERT_EQ(back.Count(), 3);
  for (std::int32_t i = 0; i < 3; ++i) {
    std::uint64_t a, b;
    const double ta = History.TimeOf(i), tb = back.TimeOf(i);
    std::memcpy(&a, &ta, 8);
    std::memcpy(&b, &tb, 8);
    EXPECT_EQ(a, b);
    EXPECT_EQ(StreamForm(back.Items(i)), StreamForm(History.Items(i)));
    EXPECT_TRUE(back.Items(i).Menu()->SameAs(*History.Items(i).Menu()));
  }
}

TEST_F(RecordManagerTest, AddKeepsItsOwnCopyAndTheCurrentTime) {
  const auto owned = Finished(4);
  TTestRecord& r = *owned;
  const TDateTime before = Now();
  History.Add(r);
  const TDateTime after = Now();
  // 5 - x turns an answer from 0 to 5 into a different one (2 becomes 3), since no whole number is
  // its own mirror in that range. Had Add kept a reference, both sides would change together.
  r.SetGivenAnswer(0, 5 - r.GivenAnswer(0));
  EXPECT_NE(History.Items(0).GivenAnswer(0), r.GivenAnswer(0));
  EXPECT_LE(before, History.TimeOf(0));
  EXPECT_LE(History.TimeOf(0), after);
}

TEST_F(RecordManagerTest, AddReadsTheClockItIsGiven) {
  History.Clock = [] { return 40180.5; };
  History.Add(*Finished(9));
  EXPECT_EQ(History.TimeOf(0), 40180.5);
}

TEST_F(RecordManagerTest, ClearDoesNotNotify) {
  History.Add(*Finished(1));
  Counts.clear();
  History.Clear();
  EXPECT_EQ(History.Count(), 0);
  EXPECT_TRUE(Counts.empty());
}

// The announced count alone decides how much is read. Saving writes the payload anew from the
// entries held, so the three extra bytes disappear.
TEST_F(RecordManagerTest, BytesBehindTheLastEntryAreNotReadAndLostOnSave) {
  TMemoryStream entry;
  entry.WriteDouble(40180.5);
  Finished(5)->SaveToStream(entry);
  const std::string path = Dir.File("records.dat");
  WriteFileBytes(path, Compress(TPayload().I32(1).Raw(entry.Data()).Raw({9, 9, 9}).Bytes()));
  History.LoadFromFile(path);
  ASSERT_EQ(History.Count(), 1);
  EXPECT_EQ(History.TimeOf(0), 40180.5);
  History.SaveToFile(path);
  EXPECT_EQ(Decompress(ReadFileBytes(path)), TPayload().I32(1).Raw(entry.Data()).Bytes());
}

// Entries read before the break stay in the history, and the half-read one is dropped. The
// exception leaves LoadFromFile before the change notice, so a caller that catches it has to
// refresh its own view.
TEST_F(RecordManagerTest, TwoAnnouncedOneHeldKeepsTheWholeOne) {
  TMemoryStream entry;
  entry.WriteDouble(40180.5);
  Finished(6)->SaveToStream(entry);
  const std::string path = Dir.File("records.dat");
  // Cut the second entry inside its menu.
  TBytes payload = TPayload().I32(2).Raw(entry.Data()).Raw(entry.Data()).Bytes();
  payload.resize(payload.size() - 10);
  WriteFileBytes(path, Compress(payload));
  EXPECT_THROW(History.LoadFromFile(path), EReadError);
  EXPECT_TRUE(Counts.empty());
  ASSERT_EQ(History.Count(), 1);
  EXPECT_EQ(History.TimeOf(0), 40180.5);
  EXPECT_NE(History.Items(0).Menu(), nullptr);
}

TEST_F(RecordManagerTest, NegativeCountIsARangeError) {
  const std::string path = Dir.File("records.dat");
  WriteFileBytes(path, Compress(TPayload().I32(-1).Bytes()));
  try {
    History.LoadFromFile(path);
    FAIL();
  } catch (const ERangeError& e) {
    // The message is searched, not compared whole, since the path of the temporary directory may
    // stand before the file name.
    EXPECT_NE(std::string(e.what()).find("records.dat を読めません: 記録の数が負の値です (-1)"),
              std::string::npos)
        << e.what();
  }
  EXPECT_EQ(History.Count(), 0);
  EXPECT_TRUE(Counts.empty());
}

// BuildSummary returns a reference to a list inside the manager, and the next call refills it. The
// seven lines (the total and six answers) are therefore gone from lines once the second call has
// summed up an empty table; a caller who needs them longer must copy them.
TEST_F(RecordManagerTest, BuildSummaryFillsItsOwnList) {
  History.Add(*Finished(8));
  const TTestRecord& r = History.Items(0);
  TScoreTable table = NewScoreTable(r.Menu()->AnswerCount());
  CountRecord(table, r);
  const auto& lines = History.BuildSummary(*r.Menu(), table, ".");
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(&lines, &History.BuildSummary(*r.Menu(), NewScoreTable(6), "."));
  EXPECT_TRUE(lines.empty());
}
