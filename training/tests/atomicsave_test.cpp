// Where and how a save lands: through symbolic links onto their target, under a temporary name
// of its own so that two programs saving into one folder never break each other's save, and
// with the permissions an ordinary file would get; what a save cut off left goes once it is old.

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <ctime>
#include <filesystem>
#include <thread>

#include "Errors.h"
#include "FileStream.h"
#include "RecordManager.h"
#include "TestSupport.h"
#include "Trainer.h"

namespace fs = std::filesystem;

namespace {

TRecordManager& History(int tests) {
  static TRecordManager history;
  const auto menu = MakeDefaultMenu();
  TTrainer trainer;
  while (history.Count() < tests) {
    trainer.Start(*menu);
    while (!trainer.Advance(1)) {
    }
    history.Add(trainer.Record());
  }
  return history;
}

std::int32_t CountIn(const std::string& path) {
  TRecordManager back;
  back.LoadFromFile(path);
  return back.Count();
}

// How the learner's records.dat points into a synced folder.
struct TLinkCase {
  const char* Name;
  // Makes Dir/records.dat a link whose end is Dir/sync/records.dat; returns nothing.
  void (*Make)(const std::string& dir);
  bool TargetExists;  // the target file is there before the save
};

void Relative(const std::string& d) { fs::create_symlink("sync/records.dat", d + "/records.dat"); }
void Absolute(const std::string& d) {
  fs::create_symlink(d + "/sync/records.dat", d + "/records.dat");
}
void Chain(const std::string& d) {
  fs::create_symlink("sync/middle", d + "/records.dat");
  fs::create_symlink("records.dat", d + "/sync/middle");
}

class LinkedSaveTest : public ::testing::TestWithParam<TLinkCase> {
 protected:
  TTempDir Dir;
};

}  // namespace

TEST_P(LinkedSaveTest, TheLinkStaysAndItsTargetHoldsTheNewHistory) {
  const TLinkCase& c = GetParam();
  fs::create_directory(Dir.File("sync"));
  const std::string link = Dir.File("records.dat");
  const std::string target = Dir.File("sync/records.dat");
  if (c.TargetExists) History(1).SaveToFile(target);
  c.Make(Dir.Path());

  History(3).SaveToFile(link);

  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_FALSE(fs::is_symlink(target));
  EXPECT_EQ(CountIn(target), 3);
  EXPECT_EQ(CountIn(link), 3);
  // No temporary file left behind on either side of the link.
  EXPECT_EQ(Dir.Names(), (std::vector<std::string>{"records.dat", "sync"}));
  for (const auto& e : fs::directory_iterator(Dir.File("sync")))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

INSTANTIATE_TEST_SUITE_P(Links, LinkedSaveTest,
                         ::testing::Values(TLinkCase{"Relative", Relative, true},
                                           TLinkCase{"Absolute", Absolute, true},
                                           TLinkCase{"Chain", Chain, true},
                                           TLinkCase{"ToAFileNotYetWritten", Relative, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(AtomicSaveTest, LinksThatCannotBeFollowedAreReported) {
  TTempDir dir;
  const std::string intoNowhere = dir.File("nowhere.dat");
  fs::create_symlink("missing/folder/records.dat", intoNowhere);
  const std::string loop = dir.File("loop.dat");
  fs::create_symlink("other.dat", loop);
  fs::create_symlink("loop.dat", dir.File("other.dat"));
  const std::string self = dir.File("self.dat");
  fs::create_symlink("self.dat", self);

  for (const std::string& path : {intoNowhere, loop, self}) {
    try {
      History(1).SaveToFile(path);
      ADD_FAILURE() << path << " was saved";
    } catch (const EFileError& e) {
      const std::string text = e.what();
      EXPECT_EQ(text.rfind(path + " を作れません: リンク", 0), 0u) << text;
    }
    EXPECT_TRUE(fs::is_symlink(path));
  }
  EXPECT_FALSE(fs::exists(dir.File("missing")));
  EXPECT_EQ(dir.Names(),
            (std::vector<std::string>{"loop.dat", "nowhere.dat", "other.dat", "self.dat"}));
}

TEST(AtomicSaveTest, NewFileGetsTheModeOfAnOrdinaryFile) {
  TTempDir dir;
  for (const mode_t mask : {022, 027, 077}) {
    const std::string path = dir.File("f" + std::to_string(mask));
    const mode_t before = ::umask(mask);
    {
      TAtomicFileStream f(path);
      f.WriteBuffer("x", 1);
      f.Commit();
    }
    ::umask(before);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask) << "umask " << std::oct << mask;
  }
}

TEST(AtomicSaveTest, TwoWritersIntoOneFolderNeverBreakEachOthersSave) {
  // Two programs of one learner (two desktop sessions) saving the same file at once, each many
  // times: every save succeeds, and the file is always one of the two whole.
  TTempDir dir;
  const std::string path = dir.File("records.dat");
  TRecordManager first;
  first.Add(History(2).Items(0));
  TRecordManager second;
  for (int i = 0; i < 40; ++i) second.Add(History(2).Items(1));
  std::atomic<int> failures{0};
  std::atomic<bool> go{false};
  auto writer = [&](const TRecordManager& history) {
    while (!go) std::this_thread::yield();
    for (int i = 0; i < 150; ++i) {
      try {
        history.SaveToFile(path);
      } catch (const std::exception& e) {
        ++failures;
        ADD_FAILURE() << e.what();
      }
    }
  };
  std::thread a(writer, std::cref(first));
  std::thread b(writer, std::cref(second));
  go = true;
  // Meanwhile the file read at any moment is one of the two, whole.
  for (int i = 0; i < 50; ++i) {
    if (!fs::exists(path)) continue;
    const std::int32_t count = CountIn(path);
    EXPECT_TRUE(count == 1 || count == 40) << count;
  }
  a.join();
  b.join();
  EXPECT_EQ(failures, 0);
  const std::int32_t count = CountIn(path);
  EXPECT_TRUE(count == 1 || count == 40) << count;
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"records.dat"});
}

TEST(AtomicSaveTest, LeftoversOfSavesCutOffAreRemovedOnceOld) {
  TTempDir dir;
  TTempDir synced;  // records.dat is a link into it: leftovers lie beside the target
  std::filesystem::create_symlink(synced.File("records.dat"), dir.File("records.dat"));
  const auto make = [](const std::string& path, bool old) {
    WriteFileText(path, "x");
    if (!old) return;
    const timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  };
  make(synced.File(".records.dat.a1B2c3.tmp"), true);   // a save cut off an hour ago
  make(synced.File(".records.dat.z9Y8x7.tmp"), false);  // a save under way
  make(synced.File(".records.dat.short.tmp"), true);    // not a name saves give
  make(synced.File("records.dat.a1B2c3.tmp"), true);
  make(synced.File(".menus.dat.a1B2c3.tmp"), true);  // another file's
  make(dir.File(".records.dat.a1B2c3.tmp"), true);   // beside the link, not the file
  std::filesystem::create_directory(synced.File(".records.dat.d4E5f6.tmp"));

  EXPECT_EQ(RemoveLeftoverTempFiles(dir.File("records.dat"), 600), 1u);
  EXPECT_EQ(synced.Names(),
            (std::vector<std::string>{".menus.dat.a1B2c3.tmp", ".records.dat.d4E5f6.tmp",
                                      ".records.dat.short.tmp", ".records.dat.z9Y8x7.tmp",
                                      "records.dat.a1B2c3.tmp"}));
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{".records.dat.a1B2c3.tmp", "records.dat"}));
  EXPECT_EQ(RemoveLeftoverTempFiles(dir.File("missing/records.dat"), 600), 0u);
}
