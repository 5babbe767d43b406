// Keeping a damaged file aside before a save replaces it: the file's name never stands empty,
// and what held bytes keeps them under the second name after the save.

#include "KeepAside.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "Errors.h"
#include "FileStream.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string Read(const std::string& path) {
  const TBytes bytes = ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

void SaveOver(const std::string& path, const std::string& bytes) {
  TAtomicFileStream save(path);
  save.WriteBuffer(bytes.data(), bytes.size());
  save.Commit();
}

struct TEntryCase {
  const char* Case;
  // Makes the entry at path in folder; returns the bytes it holds ("" for none).
  std::string (*Make)(const TTempDir& folder, const std::string& path);
  bool StaysAtPath;  // the name still leads to the old bytes until the save
};
TONFALO_PRINT_CASE(TEntryCase)

class KeepAsideTest : public ::testing::TestWithParam<TEntryCase> {};

const TEntryCase kEntries[] = {
    {"RegularFile",
     [](const TTempDir&, const std::string& path) {
       Write(path, "damaged bytes");
       return std::string("damaged bytes");
     },
     true},
    {"LinkToAFile",
     [](const TTempDir& folder, const std::string& path) {
       Write(folder.File("target"), "linked bytes");
       fs::create_symlink(folder.File("target"), path);
       return std::string("linked bytes");
     },
     true},
    {"Pipe",
     [](const TTempDir&, const std::string& path) {
       EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
       return std::string();
     },
     false},
    {"LinkToNothing",
     [](const TTempDir& folder, const std::string& path) {
       fs::create_symlink(folder.File("gone"), path);
       return std::string();
     },
     false},
    {"LinkLoop",
     [](const TTempDir&, const std::string& path) {
       fs::create_symlink(path, path);
       return std::string();
     },
     false},
};

}  // namespace

TEST_P(KeepAsideTest, NameKeepsItsBytesAndTheSecondNameOutlivesTheSave) {
  TTempDir folder;
  const std::string path = folder.File("records.dat");
  const std::string bytes = GetParam().Make(folder, path);

  const std::string kept = KeepAside(path);
  EXPECT_EQ(kept, path + ".damaged");
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st) == 0, GetParam().StaysAtPath);
  if (GetParam().StaysAtPath) {
    EXPECT_EQ(Read(path), bytes);
  }

  SaveOver(path, "new history");
  EXPECT_EQ(Read(path), "new history");
  if (!bytes.empty()) {
    EXPECT_EQ(Read(kept), bytes);
  }
  EXPECT_EQ(::lstat(kept.c_str(), &st), 0);
}

INSTANTIATE_TEST_SUITE_P(Entries, KeepAsideTest, ::testing::ValuesIn(kEntries),
                         [](const auto& info) { return std::string(info.param.Case); });

TEST(KeepAside, FileKeptAlreadyIsNotKeptTwiceAndOthersGetTheNextName) {
  TTempDir folder;
  const std::string path = folder.File("menus.dat");
  Write(path, "first");
  ASSERT_EQ(KeepAside(path), path + ".damaged");
  // A start stopped before its save: the same file again.
  EXPECT_EQ(KeepAside(path), path + ".damaged");
  // Another damaged file takes the next free name.
  SaveOver(path, "second");
  EXPECT_EQ(KeepAside(path), path + ".damaged.1");
  EXPECT_EQ(Read(path + ".damaged"), "first");
  EXPECT_EQ(Read(path + ".damaged.1"), "second");
  EXPECT_EQ(KeepAside(folder.File("missing")), "");
}

TEST(KeepAside, MoveAsideTakesTheFileAway) {
  TTempDir folder;
  const std::string path = folder.File("records.journal");
  Write(path, "journal");
  Write(path + ".damaged", "older");
  EXPECT_EQ(MoveAside(path), path + ".damaged.1");
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(Read(path + ".damaged.1"), "journal");
  EXPECT_EQ(MoveAside(path), "");
}
