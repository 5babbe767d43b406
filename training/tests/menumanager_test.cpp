/*
 * Exercises a menu library in memory and through its file form, a zlib stream holding a 32-bit
 * count followed by the menus. The fixture records the library's size at each change notification,
 * so tests can check both the contents and when listeners are told. Tests that first fill the
 * library clear that record when only later notifications matter.
 */
#include "MenuManager.h"

#include <gtest/gtest.h>

#include "Errors.h"
#include "TestRecord.h"
#include "TestSupport.h"
#include "Trainer.h"

namespace {

// A small menu distinct by title: one chord, note 60, named after the title, so "b" gets the chord
// "b4".
std::unique_ptr<TTrainingMenu> Titled(const std::string& title) {
  auto m = std::make_unique<TTrainingMenu>();
  m->Title = title;
  m->QuestionCount = 3;
  m->AddChord(TChord{60}, title + "4");
  return m;
}

// The uncompressed bytes of one menu, without the count that precedes the menus in a file.
TBytes MenuForm(const TTrainingMenu& m) {
  TMemoryStream s;
  m.SaveToStream(s);
  return s.Data();
}

class MenuManagerTest : public ::testing::Test {
 protected:
  MenuManagerTest() {
    // The handler runs inside the library's own call, so the size it records is what a listener
    // sees at that moment.
    Library.OnChange = [this](TMenuManager& sender) {
      EXPECT_EQ(&sender, &Library);
      Counts.push_back(sender.Count());
    };
  }
  TTempDir Dir;
  TMenuManager Library;
  std::vector<std::int32_t> Counts;  // Count() at each notification
};

}  // namespace

TEST_F(MenuManagerTest, EmptyLibraryIsSavedAsFourZeroBytes) {
  const std::string path = Dir.File("menus.dat");
  Library.SaveToFile(path);
  // Saving changes no menu and so notifies nobody.
  EXPECT_TRUE(Counts.empty());
  EXPECT_EQ(Decompress(ReadFileBytes(path)), HexBytes("00000000"));
  Library.LoadFromFile(path);
  EXPECT_EQ(Library.Count(), 0);
  // A load notifies twice: once when the old menus are cleared and once at its end.
  EXPECT_EQ(Counts, (std::vector<std::int32_t>{0, 0}));
}

TEST_F(MenuManagerTest, DefaultMenuOnlyIs194BytesAtLevelSix) {
  Library.Add(MakeDefaultMenu());
  const std::string path = Dir.File("menus.dat");
  Library.SaveToFile(path);
  const TBytes file = ReadFileBytes(path);
  const TBytes payload = Decompress(file);
  ASSERT_EQ(payload.size(), 194u);
  EXPECT_EQ(TBytes(payload.begin(), payload.begin() + 4), HexBytes("01000000"));
  // The first 4 bytes are the count, 1 in little-endian order; the other 190 are the menu itself.
  EXPECT_EQ(TBytes(payload.begin() + 4, payload.end()), MenuForm(*MakeDefaultMenu()));
  // Default level: the same bytes zlib's own compress gives at level 6.
  EXPECT_EQ(file, Compress(payload, 6));
  // Saving leaves no other file in the folder.
  EXPECT_EQ(Dir.Names(), std::vector<std::string>{"menus.dat"});
}

TEST_F(MenuManagerTest, SaveAndLoadKeepMenusInOrder) {
  Library.Add(MakeDefaultMenu());
  Library.Add(Titled("b"));
  Library.Add(Titled(""));
  const std::string path = Dir.File("menus.dat");
  Library.SaveToFile(path);
  TMenuManager loaded;
  int notifications = 0;
  loaded.OnChange = [&](TMenuManager&) { ++notifications; };
  loaded.LoadFromFile(path);
  // Two notifications for three menus: loading does not notify per menu as Add does.
  EXPECT_EQ(notifications, 2);
  ASSERT_EQ(loaded.Count(), 3);
  for (std::int32_t i = 0; i < 3; ++i) EXPECT_TRUE(loaded.Items(i).SameAs(Library.Items(i)));
}

TEST_F(MenuManagerTest, NegativeOrZeroCountIsAnEmptyLibrary) {
  // The smallest value is written as a subtraction because 2147483648 does not fit an int literal.
  for (const std::int32_t count : {0, -1, -2147483647 - 1}) {
    const std::string path = Dir.File("menus.dat");
    // A valid menu follows the count, so an empty result shows that the count alone decides how
    // many are read.
    WriteFileBytes(path, Compress(TPayload().I32(count).Raw(MenuForm(*MakeDefaultMenu())).Bytes()));
    Library.Add(Titled("x"));
    Counts.clear();
    EXPECT_NO_THROW(Library.LoadFromFile(path));
    EXPECT_EQ(Library.Count(), 0);
    EXPECT_EQ(Counts, (std::vector<std::int32_t>{0, 0}));
  }
}

TEST_F(MenuManagerTest, BytesAfterTheLastMenuAreNotRead) {
  const std::string path = Dir.File("menus.dat");
  // Extra bytes sit in two places: -7 and 1, 2, 3 inside the compressed payload after its one
  // menu, and "junk" behind the zlib stream.
  TBytes file =
      Compress(TPayload().I32(1).Raw(MenuForm(*MakeDefaultMenu())).I32(-7).Raw({1, 2, 3}).Bytes());
  file.insert(file.end(), {'j', 'u', 'n', 'k'});
  WriteFileBytes(path, file);
  Library.LoadFromFile(path);
  ASSERT_EQ(Library.Count(), 1);
  EXPECT_TRUE(Library.Items(0).SameAs(*MakeDefaultMenu()));
}

TEST_F(MenuManagerTest, AddDeleteClearNotifyOnce) {
  Library.Add(Titled("a"));
  Library.Add(Titled("b"));
  Library.Add(Titled("c"));
  Library.Delete(1);
  ASSERT_EQ(Library.Count(), 2);
  EXPECT_EQ(Library.Items(0).Title, "a");
  EXPECT_EQ(Library.Items(1).Title, "c");
  Library.Clear();
  EXPECT_EQ(Counts, (std::vector<std::int32_t>{1, 2, 3, 2, 0}));
}

TEST_F(MenuManagerTest, OutOfRangeIndexChangesNothing) {
  Library.Add(Titled("a"));
  Counts.clear();
  EXPECT_THROW(Library.Delete(1), ERangeError);
  EXPECT_THROW(Library.Delete(-1), ERangeError);
  EXPECT_THROW(Library.Items(1), ERangeError);
  EXPECT_EQ(Library.Count(), 1);
  EXPECT_TRUE(Counts.empty());
}

// The library is cleared before the file is opened, so a failed open leaves it empty with a single
// notification, not the two of a completed load.
TEST_F(MenuManagerTest, MissingFileFailsAfterClearing) {
  Library.Add(Titled("a"));
  Counts.clear();
  try {
    Library.LoadFromFile(Dir.File("nothing.dat"));
    FAIL();
  } catch (const EFileError& e) {
    EXPECT_NE(std::string(e.what()).find("nothing.dat を開けません"), std::string::npos)
        << e.what();
  }
  EXPECT_EQ(Library.Count(), 0);
  EXPECT_EQ(Counts, (std::vector<std::int32_t>{0}));
}

// The trainer must not depend on the library's entry once started, or deleting a menu would break
// a running test.
TEST_F(MenuManagerTest, MenuTakenBeforeDeleteLivesOnInItsTest) {
  Library.Add(MakeDefaultMenu());
  TTrainer trainer;
  trainer.Start(Library.Items(0));
  Library.Delete(0);
  EXPECT_TRUE(trainer.Menu()->SameAs(*MakeDefaultMenu()));
}
