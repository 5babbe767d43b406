// The window over a menus.dat whose first menu has the largest question count a file can hold,
// or 2,000 answers: it starts, shows the menu's answers and runs a test question by question.
// A menu whose title is far longer than a menu may hold is damage: the window opens at once with
// the menus before it, reports the file and keeps it aside.

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <cstdio>
#include <limits>

#include "../../training/tests/TestSupport.h"
#include "FormFixture.h"

namespace {

constexpr std::int32_t kHugeCount = std::numeric_limits<std::int32_t>::max();

class HostileMenusTest : public TFormFixture {
 protected:
  // menus.dat holding menu first and the default menu second.
  void WriteMenus(std::unique_ptr<TTrainingMenu> menu) {
    TMenuManager library;
    library.Add(std::move(menu));
    library.Add(MakeDefaultMenu());
    library.SaveToFile(PathOf("menus.dat").toStdString());
  }

  static std::unique_ptr<TTrainingMenu> MenuOf(std::int32_t questions, int answers) {
    auto menu = std::make_unique<TTrainingMenu>();
    menu->Title = Cp932FromUtf8("大きなメニュー");
    menu->QuestionCount = questions;
    for (int a = 0; a < answers; ++a)
      menu->AddChord(TChord{48 + a % 40, 52 + a % 40}, Cp932FromUtf8("和音" + std::to_string(a)));
    return menu;
  }
};

}  // namespace

TEST_F(HostileMenusTest, HugeQuestionCountStartsAndAsksOneQuestionAtATime) {
  WriteMenus(MenuOf(kHugeCount, 3));
  Start();
  EXPECT_TRUE(Reports.isEmpty()) << Reports.join(u'\n').toStdString();
  ASSERT_NE(Form->Trainer().Menu(), nullptr);
  EXPECT_EQ(Form->Trainer().Menu()->QuestionCount, kHugeCount);
  EXPECT_EQ(Form->Trainer().Record().ItemCount(), 0);
  ASSERT_EQ(AnswerButtons().size(), 3);

  ClickLine(List("ListBox3"), 0);
  Clock.Advance(0);
  Click(Button("Button3"));
  Clock.Advance(2000);
  ASSERT_EQ(Form->Trainer().Position(), 0);
  EXPECT_EQ(Label("Label2")->text(), QStringLiteral("1 / 2147483647 問目"));
  for (int q = 0; q < 20; ++q) {
    Click(AnswerButtons().at(q % 3));
    Clock.Advance(1);
  }
  EXPECT_EQ(Form->Trainer().Position(), 20);
  EXPECT_EQ(Form->Trainer().Record().ItemCount(), 21);
  EXPECT_EQ(Label("Label2")->text(), QStringLiteral("21 / 2147483647 問目"));
  // Stopped before its last answer, the test records nothing.
  Click(Button("Button3"));
  EXPECT_EQ(Button("Button3")->text(), QStringLiteral("スタート"));
  EXPECT_EQ(Form->Records().Count(), 0);
}

TEST_F(HostileMenusTest, TwoThousandAnswersGetTheirButtonsAndATest) {
  WriteMenus(MenuOf(2, 2000));
  Start();
  EXPECT_TRUE(Reports.isEmpty()) << Reports.join(u'\n').toStdString();
  const QList<QPushButton*> buttons = AnswerButtons();
  ASSERT_EQ(buttons.size(), 2000);
  for (int a : {0, 1, 999, 1999})
    EXPECT_EQ(buttons.at(a)->text(), QString::fromStdString("和音" + std::to_string(a)));

  ClickLine(List("ListBox3"), 0);
  Clock.Advance(0);
  Click(Button("Button3"));
  Clock.Advance(2000);
  // Each question is answered right: the button of the chord asked.
  for (int q = 0; q < 2; ++q) {
    ASSERT_EQ(Form->Trainer().Position(), q);
    const std::int32_t correct = Form->Trainer().CorrectAnswer();
    ASSERT_GE(correct, 0);
    Click(AnswerButtons().at(correct));
    Clock.Advance(1);
  }
  ASSERT_EQ(Form->Records().Count(), 1);
  const TTestRecord& record = Form->Records().Items(0);
  for (std::int32_t q = 0; q < 2; ++q) EXPECT_EQ(record.GivenAnswer(q), record.CorrectAnswer(q));
}

TEST_F(HostileMenusTest, TitleOfHundredsOfMebibytesIsReportedAndKeptAside) {
  // The default menu, then a menu whose title is 300 MiB of zeros: a file of 300 KB, built here.
  constexpr std::int32_t kTitleBytes = 300 << 20;
  TMemoryStream head;
  head.WriteInt32(2);
  MakeDefaultMenu()->SaveToStream(head);
  head.WriteInt32(30);
  head.WriteInt32(kTitleBytes);
  const TBytes file = ZerosZlib(head.Data(), 302);
  const QByteArray bytes(reinterpret_cast<const char*>(file.data()),
                         static_cast<qsizetype>(file.size()));
  WriteFile("menus.dat", bytes);

  QElapsedTimer opening;
  opening.start();
  Start();
  std::printf("a menus.dat of %lld bytes announcing a 300 MiB title: window open in %lld ms\n",
              static_cast<long long>(bytes.size()), static_cast<long long>(opening.elapsed()));
  ASSERT_EQ(Reports.size(), 1) << Reports.join(u'\n').toStdString();
  EXPECT_EQ(Reports.front(), PathOf("menus.dat") +
                                 " を読めません: メニューの題名の長さ (314572800) が 4096 "
                                 "バイトを超えていて、データが壊れています");
  // The menu read whole before the damage is there, and a test of it starts.
  ASSERT_EQ(Form->Menus().Count(), 1);
  EXPECT_TRUE(Form->Menus().Items(0).SameAs(*MakeDefaultMenu()));
  EXPECT_EQ(List("ListBox3")->count(), 1);
  EXPECT_EQ(AnswerButtons().size(), 6);

  Exit();
  EXPECT_EQ(ReadFile("menus.dat.damaged"), bytes);
  TMenuManager saved;
  saved.LoadFromFile(PathOf("menus.dat").toStdString());
  ASSERT_EQ(saved.Count(), 1);
  EXPECT_TRUE(saved.Items(0).SameAs(*MakeDefaultMenu()));
}
