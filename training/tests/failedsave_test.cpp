// Saves that fail midway or cannot start leave the previous file byte for byte as it was, pass
// the failure to the caller and leave no temporary file behind.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include "Errors.h"
#include "FileStream.h"
#include "IniFile.h"
#include "MenuManager.h"
#include "Random.h"
#include "RecordManager.h"
#include "TestSupport.h"
#include "Trainer.h"
#include "ZlibReader.h"
#include "ZlibWriter.h"

namespace {

// Lowers the largest file size this process may write, so a real write(2) fails with EFBIG
// partway through a file, as on a full disk.
class TFileSizeLimit {
 public:
  explicit TFileSizeLimit(rlim_t bytes) {
    FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &FOld);
    rlimit lowered = FOld;
    lowered.rlim_cur = bytes;
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &lowered), 0);
  }
  ~TFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &FOld);
    std::signal(SIGXFSZ, FOldHandler);
  }

 private:
  rlimit FOld{};
  void (*FOldHandler)(int);
};

TRecordManager& BigHistory() {
  static TRecordManager history;
  if (history.Count() == 0) {
    const auto menu = MakeDefaultMenu();
    TTrainer t;
    RandomSeed(42);
    for (int e = 0; e < 300; ++e) {
      t.Start(*menu);
      while (!t.Advance(RandomInt(6))) {
      }
      history.Add(t.Record());
    }
  }
  return history;
}

class FailedSaveTest : public ::testing::Test {
 protected:
  // An old records.dat of one entry, the file every failed save must leave alone.
  void SetUp() override {
    TRecordManager old;
    old.Add(BigHistory().Items(0));
    old.SaveToFile(Records);
    OldBytes = ReadFileBytes(Records);
    ASSERT_GT(OldBytes.size(), 100u);
  }
  void ExpectOldFileIntact() {
    EXPECT_EQ(ReadFileBytes(Records), OldBytes);
    EXPECT_EQ(Dir.Names(), std::vector<std::string>{"records.dat"});
  }

  TTempDir Dir;
  std::string Records = Dir.File("records.dat");
  TBytes OldBytes;
};

}  // namespace

TEST(ZlibWriterTest, SinkFailingMidwayPassesTheErrorOn) {
  for (const std::size_t limit : {0u, 1u, 100u, 5000u}) {
    TFailingStream sink(limit);
    EXPECT_THROW(
        {
          TZlibWriter zip(sink);
          for (std::int32_t i = 0; i < BigHistory().Count(); ++i)
            BigHistory().Items(i).SaveToStream(zip);
          zip.Finish();
        },
        EWriteError)
        << limit;
    EXPECT_LE(sink.Written().size(), limit);
  }
}

TEST_F(FailedSaveTest, WriteFailingMidwayKeepsTheOldFile) {
  // How big the new file would be, so one limit falls in its middle.
  TTempDir other;
  BigHistory().SaveToFile(other.File("records.dat"));
  const auto size = static_cast<rlim_t>(std::filesystem::file_size(other.File("records.dat")));
  ASSERT_GT(size, 8192u);
  for (const rlim_t limit : {rlim_t{0}, rlim_t{1}, rlim_t{4096}, size / 2, size - 1}) {
    SCOPED_TRACE(limit);
    std::string error;
    {
      TFileSizeLimit full(limit);
      try {
        BigHistory().SaveToFile(Records);
      } catch (const EWriteError& e) {
        error = e.what();
      }
    }
    EXPECT_EQ(error.rfind(Records + " を書き込めません: 書き込みに失敗しました: ", 0), 0u) << error;
    ExpectOldFileIntact();
  }
  // With room again the same save goes through.
  BigHistory().SaveToFile(Records);
  TRecordManager back;
  back.LoadFromFile(Records);
  EXPECT_EQ(back.Count(), BigHistory().Count());
  EXPECT_EQ(Dir.Names(), std::vector<std::string>{"records.dat"});
}

TEST_F(FailedSaveTest, MenusDiskFullKeepsTheOldFile) {
  const std::string menus = Dir.File("menus.dat");
  TMenuManager library;
  library.Add(MakeDefaultMenu());
  library.SaveToFile(menus);
  const TBytes old = ReadFileBytes(menus);
  for (int i = 0; i < 200; ++i) library.Add(MakeDefaultMenu());
  {
    TFileSizeLimit full(64);
    EXPECT_THROW(library.SaveToFile(menus), EWriteError);
  }
  EXPECT_EQ(ReadFileBytes(menus), old);
  EXPECT_EQ(Dir.Names(), (std::vector<std::string>{"menus.dat", "records.dat"}));
}

TEST_F(FailedSaveTest, LeftoversUnderTheOldTemporaryNameAreNoObstacle) {
  // Every save picks a temporary name of its own, so nothing under "<name>.tmp" can stop it.
  std::filesystem::create_directory(Records + ".tmp");
  BigHistory().SaveToFile(Records);
  TRecordManager back;
  back.LoadFromFile(Records);
  EXPECT_EQ(back.Count(), BigHistory().Count());
  EXPECT_TRUE(std::filesystem::is_directory(Records + ".tmp"));
  std::filesystem::remove(Records + ".tmp");
}

TEST_F(FailedSaveTest, FolderThatDoesNotExist) {
  const std::string path = Dir.File("gone/records.dat");
  EXPECT_THROW(BigHistory().SaveToFile(path), EFileError);
  ExpectOldFileIntact();
}

TEST_F(FailedSaveTest, TargetThatIsAFolderCannotBeReplaced) {
  const std::string path = Dir.File("menus.dat");
  std::filesystem::create_directories(path + "/inside");
  TMenuManager library;
  try {
    library.SaveToFile(path);
    FAIL();
  } catch (const EWriteError& e) {
    EXPECT_EQ(
        std::string(e.what()).rfind(path + " を書き込めません: ファイルを置き換えられません", 0),
        0u)
        << e.what();
  }
  EXPECT_EQ(Dir.Names(), (std::vector<std::string>{"menus.dat", "records.dat"}));
  EXPECT_TRUE(std::filesystem::is_directory(path + "/inside"));
}

TEST_F(FailedSaveTest, SettingsFileFailingMidwayKeepsItsBytes) {
  const std::string config = Dir.File("config.ini");
  std::string text = "[a]\r\ndev=old\r\n; " + std::string(5000, 'x') + "\r\ncanning=0\r\n";
  WriteFileText(config, text);
  TIniFile ini(config);
  {
    TFileSizeLimit full(100);
    EXPECT_THROW(ini.WriteString("a", "dev", "new"), EWriteError);
  }
  EXPECT_EQ(ReadFileText(config), text);
  TIniFile lost(Dir.File("gone/config.ini"));
  EXPECT_THROW(lost.WriteBool("a", "canning", true), EFileError);
}
