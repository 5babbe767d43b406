// A full disk: told at start-up, finished tests kept in memory and saved once there is room
// again, and a damaged file kept aside without its name ever standing empty.

#include <QByteArray>
#include <QTest>
#include <memory>

#include "OneQuestionFixture.h"
#include "Payload.h"
#include "SmallDisk.h"

namespace {

class FullDiskTest : public TOneQuestionFixture {
 protected:
  std::unique_ptr<TSmallDisk> Disk;

  void SetUp() override {
    ASSERT_TRUE(Folder.isValid());
    Disk = std::make_unique<TSmallDisk>(Folder.path().toStdString(), 1024);
    if (!Disk->Mounted()) GTEST_SKIP() << Disk->Problem();
    SaveOneQuestionMenu(Folder.path());
  }

  void TearDown() override {
    Form.reset();
    Disk.reset();
  }

  bool Reported(const QString& part) const {
    for (const QString& text : Reports)
      if (text.contains(part)) return true;
    return false;
  }
};

}  // namespace

TEST_F(FullDiskTest, ToldAtStartAndTestsSavedOnceThereIsRoom) {
  Disk->Fill();
  Start();
  EXPECT_TRUE(Reported("ディスクの空きが足りません")) << Reports.join("\n").toStdString();

  // Neither the journal nor records.dat can take them: they live in memory.
  FinishOneTest(0);
  FinishOneTest(1);
  ASSERT_EQ(Form->Records().Count(), 2);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Reported("No space left on device"); }, 30000))
      << Reports.join("\n").toStdString();
  EXPECT_EQ(EntriesOnDisk(Folder.path()), -1);

  // Room is made: the window tries again by itself, without another test or the exit.
  Disk->Free();
  Clock.Advance(10000);
  ASSERT_TRUE(QTest::qWaitFor([&] { return EntriesOnDisk(Folder.path()) == 2; }, 60000))
      << Reports.join("\n").toStdString();
  TRecordManager kept;
  kept.LoadFromFile(PathOf("records.dat").toStdString());
  EXPECT_EQ(kept.Items(0).GivenAnswer(0), 0);
  EXPECT_EQ(kept.Items(1).GivenAnswer(0), 1);
}

TEST_F(FullDiskTest, RoomEnoughIsNotReported) {
  WriteFile("records.dat", HistoryFile(3));
  Start();
  EXPECT_FALSE(Reported("ディスクの空きが足りません")) << Reports.join("\n").toStdString();
}

TEST_F(FullDiskTest, DamagedHistoryStaysWhereItWasWhenTheExitCannotWrite) {
  // Three tests, the third cut short: read in part, so kept aside at exit.
  const QByteArray whole = Decompress(HistoryFile(3));
  const QByteArray damaged = Compress(whole.left(whole.size() - 3));
  WriteFile("records.dat", damaged);
  Start();
  ASSERT_EQ(Form->Records().Count(), 2);

  // The exit keeps the damaged file aside, then cannot write the new one.
  Disk->Fill();
  Exit();
  EXPECT_EQ(ReadFile("records.dat"), damaged);
  EXPECT_EQ(ReadFile("records.dat.damaged"), damaged);

  // The next start finds the file where it was and does not keep it aside twice.
  Disk->Free();
  Reports.clear();
  Start();
  ASSERT_EQ(Form->Records().Count(), 2);
  Exit();
  EXPECT_FALSE(Exists("records.dat.damaged.1"));
  EXPECT_EQ(ReadFile("records.dat.damaged"), damaged);
  EXPECT_EQ(EntriesOnDisk(Folder.path()), 2);
}
