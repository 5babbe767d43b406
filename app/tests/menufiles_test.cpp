// Menu files on the menu editor page: "書き出し" writes the selected menu (or, with none
// selected, the whole library) and "読み込み" adds a file's menus; a damaged file adds nothing.

#include "../../training/tests/HistoryBuilder.h"
#include "FileDialogAnswer.h"
#include "FormFixture.h"

namespace {

class MenuFilesTest : public TFormFixture {
 protected:
  void Start() {
    WriteFile("config.ini", "[a]\r\nauthor=1\r\n");
    TMenuManager menus;
    menus.Add(MakeDefaultMenu());
    menus.Add(MakeMenu("和音, \"二\"\r\n①", 4, {{{60, 64, 67}, "C"}, {{59, 62, 67}, "G/B"}}));
    menus.SaveToFile(PathOf("menus.dat").toStdString());
    TFormFixture::Start();
    Find<QTabWidget>("PageControl1")->setCurrentWidget(Find<QWidget>("TabSheet4"));
    QCoreApplication::processEvents();
  }

  void Select(int row) {
    List("ListBox4")->setCurrentRow(row);
    Clock.Advance(0);
  }
  void Export(const QString& name) {
    AnswerFileDialog(PathOf(name));
    Click(Button("Button14"));
  }
  void Import(const QString& name) {
    AnswerFileDialog(PathOf(name));
    Click(Button("Button15"));
  }
  // The library as the bytes of its menus' stream forms.
  std::vector<std::uint8_t> LibraryBytes() const {
    TMemoryStream stream;
    for (std::int32_t i = 0; i < Form->Menus().Count(); ++i)
      Form->Menus().Items(i).SaveToStream(stream);
    return stream.Data();
  }
};

TEST_F(MenuFilesTest, ButtonsStandBesideTheEditor) {
  Start();
  EXPECT_EQ(Button("Button14")->text(), "書き出し");
  EXPECT_EQ(Button("Button15")->text(), "読み込み");
  EXPECT_TRUE(Button("Button14")->isVisible());
  EXPECT_FALSE(Button("Button14")->geometry().intersects(Find<QWidget>("Memo3")->geometry()));
}

TEST_F(MenuFilesTest, ExportThenImportRoundTripsByteForByte) {
  Start();
  Select(1);
  Export("one.menus");
  ASSERT_TRUE(Exists("one.menus"));

  Import("one.menus");
  ASSERT_EQ(Form->Menus().Count(), 3);
  EXPECT_TRUE(Form->Menus().Items(2).SameAs(Form->Menus().Items(1)));
  EXPECT_EQ(List("ListBox4")->count(), 3);
  EXPECT_EQ(List("ListBox3")->count(), 3);

  Select(2);
  Export("again.menus");
  EXPECT_EQ(ReadFile("again.menus"), ReadFile("one.menus"));

  // With nothing selected the whole library goes into the file; read back, it doubles it.
  List("ListBox4")->clearSelection();
  Clock.Advance(0);
  Export("all.menus");
  Import("all.menus");
  ASSERT_EQ(Form->Menus().Count(), 6);
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(Form->Menus().Items(3 + i).SameAs(Form->Menus().Items(i)));
  EXPECT_TRUE(Reports.isEmpty());
}

TEST_F(MenuFilesTest, ADamagedFileLeavesTheLibraryUnchanged) {
  Start();
  Select(1);
  Export("good.menus");
  QByteArray damaged = ReadFile("good.menus");
  ASSERT_GT(damaged.size(), 20);
  damaged.chop(damaged.size() / 3);  // the zlib stream ends early
  WriteFile("bad.menus", damaged);
  const std::vector<std::uint8_t> before = LibraryBytes();

  Import("bad.menus");
  ASSERT_EQ(Reports.size(), 1);
  EXPECT_TRUE(Reports.front().contains("bad.menus")) << Reports.front().toStdString();
  EXPECT_EQ(LibraryBytes(), before);
  EXPECT_EQ(List("ListBox4")->count(), 2);
}

}  // namespace
