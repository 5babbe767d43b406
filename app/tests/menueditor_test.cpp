// The menu editor on the real window: showing a menu as text, adding typed menus, deleting.

#include <QLineEdit>
#include <QPlainTextEdit>

#include "FormFixture.h"

namespace {

// Tests type into the editor's widgets, found by object name, and compare the result with the
// library in Form->Menus() and with the list on screen.
class MenuEditorTest : public TFormFixture {
 protected:
  QListWidget* Menus() const { return List("ListBox4"); }
  QPlainTextEdit* TitleBox() const { return Find<QPlainTextEdit>("Memo3"); }
  QPlainTextEdit* ChordBox() const { return Find<QPlainTextEdit>("Memo4"); }
  QLineEdit* CountBox() const { return Find<QLineEdit>("Edit2"); }

  // Selects a menu in the editor's list and lets Timer3 see it.
  void SelectMenu(int row) {
    // A failed ASSERT leaves this helper but not the calling test. The check comes first because
    // item() gives null for a row past the end.
    ASSERT_LT(row, Menus()->count());
    Menus()->item(row)->setSelected(true);
    // Selecting the item does not fill the boxes by itself; Timer3 has to run once on the test
    // clock to notice the new selection.
    Clock.Advance(0);
  }

  // Replaces the whole contents of the three boxes. The library stays as it is until Add() reads
  // them.
  void Type(const QString& title, const QString& count, const QString& chords) {
    TitleBox()->setPlainText(title);
    CountBox()->setText(count);
    ChordBox()->setPlainText(chords);
  }

  void Add() { Button("Button4")->click(); }
  void Delete() { Button("Button5")->click(); }

  QStringList MenuTitles() const {
    QStringList titles;
    for (int i = 0; i < Menus()->count(); ++i) titles << Menus()->item(i)->text();
    return titles;
  }

  // Call this before Start(), so that the window finds the file when it loads its library. The
  // menus are moved out of the list into the manager that writes them.
  void SaveMenus(std::vector<std::unique_ptr<TTrainingMenu>> list) {
    TMenuManager menus;
    for (auto& menu : list) menus.Add(std::move(menu));
    menus.SaveToFile(PathOf("menus.dat").toStdString());
  }
};

const QString kDefaultLines =
    "60, 64, 67 : ドミソ4\n59, 62, 67 : シレソ3\n60, 65, 69 : ドファラ4\n"
    "57, 60, 65 : ラドファ3\n62, 67, 71 : レソシ4\n64, 67, 72 : ミソド4";

TEST_F(MenuEditorTest, ShowsTheSelectedMenuAndAddsItsCopy) {
  Start();
  EXPECT_EQ(TitleBox()->toPlainText(), "Memo3");
  EXPECT_EQ(ChordBox()->lineWrapMode(), QPlainTextEdit::NoWrap);
  SelectMenu(0);
  EXPECT_EQ(TitleBox()->toPlainText(), "でふぉると 6");
  EXPECT_EQ(CountBox()->text(), "30");
  EXPECT_EQ(ChordBox()->toPlainText(), kDefaultLines);

  // The boxes were filled from menu 0 and not edited, so reading them back has to give an equal
  // menu.
  Add();
  ASSERT_EQ(Form->Menus().Count(), 2);
  EXPECT_TRUE(Form->Menus().Items(1).SameAs(Form->Menus().Items(0)));
  EXPECT_EQ(MenuTitles(), QStringList({"でふぉると 6", "でふぉると 6"}));
  EXPECT_TRUE(Menus()->selectedItems().isEmpty());
  EXPECT_TRUE(List("ListBox3")->selectedItems().isEmpty());
  EXPECT_TRUE(Reports.isEmpty());
}

TEST_F(MenuEditorTest, RefillsOnlyWhenTheSelectionChanged) {
  Start();
  SelectMenu(0);
  // This text serves as a marker: a refill would replace it with the menu's title.
  TitleBox()->setPlainText("書き換え");
  // The same item again: nothing is refilled.
  Menus()->item(0)->setSelected(true);
  Clock.Advance(0);
  EXPECT_EQ(TitleBox()->toPlainText(), "書き換え");
  // The Tag holds the selected row that Timer3 last saw: 0 for the first menu, -1 once nothing is
  // selected.
  EXPECT_EQ(Timer("Timer3")->Tag(), 0);
  // Deselecting leaves the boxes as they are.
  Menus()->clearSelection();
  Clock.Advance(0);
  EXPECT_EQ(Timer("Timer3")->Tag(), -1);
  EXPECT_EQ(TitleBox()->toPlainText(), "書き換え");
  // After a change of the library, selecting it again refills the boxes.
  Type("二つ目", "5", "60 : C");
  Add();
  ASSERT_EQ(Form->Menus().Count(), 2);
  Clock.Advance(0);
  SelectMenu(0);
  EXPECT_EQ(TitleBox()->toPlainText(), "でふぉると 6");
  SelectMenu(1);
  EXPECT_EQ(TitleBox()->toPlainText(), "二つ目");
  EXPECT_EQ(CountBox()->text(), "5");
  EXPECT_EQ(ChordBox()->toPlainText(), "60 : C");
}

TEST_F(MenuEditorTest, TitleLinesAreKeptWithCrLf) {
  Start();
  // Of the three chord lines one gives a chord. The blank line and the line of notes without a
  // name are passed over, and the menu is still added.
  Type("一行目\n二行目", "7", "60, 64, 67 : ドミソ4\n\n60, 64, 67");
  Add();
  ASSERT_EQ(Form->Menus().Count(), 2);
  const TTrainingMenu& menu = Form->Menus().Items(1);
  EXPECT_EQ(Utf8FromCp932(menu.Title), "一行目\r\n二行目");
  EXPECT_EQ(menu.QuestionCount, 7);
  ASSERT_EQ(menu.ChordCount(), 1);
  EXPECT_EQ(menu.ChordNotes(0), (TChord{60, 64, 67}));
  EXPECT_EQ(Utf8FromCp932(menu.ChordName(0)), "ドミソ4");
  SelectMenu(1);
  EXPECT_EQ(TitleBox()->toPlainText(), "一行目\n二行目");
  EXPECT_EQ(ChordBox()->toPlainText(), "60, 64, 67 : ドミソ4");
}

TEST_F(MenuEditorTest, TypedTextThatGivesNoMenuAddsNothing) {
  Start();
  struct TCase {
    const char* What;
    QString Count;
    QString Chords;
  };
  // 2147483648 is 2^31, one more than a signed 32-bit number holds. In the last case the first
  // line is good, yet the bad note in the second keeps the whole menu out, unlike a line that is
  // merely blank or nameless.
  const std::vector<TCase> cases = {
      {"bare name", "30", "ドミソ4"},
      {"no lines", "30", ""},
      {"letters in the count", "3O", "60, 64, 67 : ドミソ4"},
      {"empty count", "", "60, 64, 67 : ドミソ4"},
      {"count beyond 32 bits", "2147483648", "60, 64, 67 : ドミソ4"},
      {"note beyond 32 bits", "30", "60, 64, 67 : ドミソ4\n60, 2147483648 : x"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    Type("t", c.Count, c.Chords);
    Add();
    // The count stays at the one default menu through all cases, so an addition in one case would
    // also fail those after it.
    EXPECT_EQ(Form->Menus().Count(), 1);
  }
  EXPECT_TRUE(Reports.isEmpty());
  EXPECT_EQ(Status(), "デバイスを選んでください");  // start-up's own message, nothing new
}

// A title or chord name longer than a menu may hold would make a menu that menus.dat cannot take
// back: the editor says so and adds nothing. One at the limit is added.
TEST_F(MenuEditorTest, TextsLongerThanAMenuMayHoldAreRefusedWithAReport) {
  Start();
  const QString atLimit(2048, u'あ');  // 4096 bytes in CP932
  Type(atLimit + u'あ', "30", "60, 64, 67 : ドミソ4");
  Add();
  // The title and the first chord are fine here, so the refusal can come only from the name in the
  // second line.
  Type("t", "30", "60, 64, 67 : ドミソ4\n60 : " + atLimit + u'あ');
  Add();
  EXPECT_EQ(Form->Menus().Count(), 1);
  EXPECT_EQ(Reports, QStringList({"メニューの題名が長すぎます (4096 バイトまで)",
                                  "和音の名前が長すぎます (4096 バイトまで)"}));
  // Title and chord name are both exactly at the limit, so this one Add() checks that neither
  // comparison is off by one.
  Type(atLimit, "30", "60 : " + atLimit);
  Add();
  ASSERT_EQ(Form->Menus().Count(), 2);
  EXPECT_EQ(Form->Menus().Items(1).Title.size(), TTrainingMenu::kMaxTextBytes);
  EXPECT_EQ(Reports.size(), 2);
}

TEST_F(MenuEditorTest, CountsGoThroughTheOneIntegerConversion) {
  Start();
  // A leading blank is skipped and $ marks hexadecimal: 1F is 1 * 16 + 15 = 31.
  Type("hex", " $1F", "60 : C");
  Add();
  Type("negative", "-2", "60 : C");
  Add();
  ASSERT_EQ(Form->Menus().Count(), 3);
  EXPECT_EQ(Form->Menus().Items(1).QuestionCount, 31);
  // A negative count is stored as typed, neither refused nor raised to zero.
  EXPECT_EQ(Form->Menus().Items(2).QuestionCount, -2);
}

TEST_F(MenuEditorTest, DeletedMenuComesBackAtTheEndWithAdd) {
  auto second = std::make_unique<TTrainingMenu>();
  second->Title = "second";
  second->QuestionCount = 3;
  second->AddChord(std::vector<std::int32_t>{48, 52, 55}, "C3");
  std::vector<std::unique_ptr<TTrainingMenu>> list;
  list.push_back(MakeDefaultMenu());
  list.push_back(std::move(second));
  SaveMenus(std::move(list));
  Start();
  ASSERT_EQ(MenuTitles(), QStringList({"でふぉると 6", "second"}));

  // Without a selection "さくじょ" does nothing.
  Delete();
  EXPECT_EQ(Form->Menus().Count(), 2);

  SelectMenu(0);
  Delete();
  ASSERT_EQ(MenuTitles(), QStringList({"second"}));
  EXPECT_TRUE(Menus()->selectedItems().isEmpty());
  // The boxes still show the deleted menu.
  EXPECT_EQ(TitleBox()->toPlainText(), "でふぉると 6");
  EXPECT_EQ(ChordBox()->toPlainText(), kDefaultLines);
  // Timer3 now runs with nothing selected, which must not empty the boxes: they are the one place
  // the deleted menu can come back from.
  Clock.Advance(0);
  EXPECT_EQ(TitleBox()->toPlainText(), "でふぉると 6");

  Add();
  ASSERT_EQ(MenuTitles(), QStringList({"second", "でふぉると 6"}));
  // Compared with a freshly made default menu, since the deleted object is gone. Title, count and
  // chords all survive the trip through the text boxes.
  EXPECT_TRUE(Form->Menus().Items(1).SameAs(*MakeDefaultMenu()));
  EXPECT_TRUE(Reports.isEmpty());
}

TEST_F(MenuEditorTest, NamesDifferingInCaseBecomeOneAnswer) {
  Start();
  // These lines have blanks between the notes and no colon before the name, which the editor reads
  // as well.
  Type("case", "4", "60 64 67 C4\n72 76 79 c4");
  Add();
  ASSERT_EQ(Form->Menus().Count(), 2);
  EXPECT_EQ(Form->Menus().Items(1).ChordCount(), 2);
  // Both chords are kept, but C4 and c4 count as the same answer, so the menu offers one.
  EXPECT_EQ(Form->Menus().Items(1).AnswerCount(), 1);
}

}  // namespace
