// Takes the screenshots shown in the README: the real window on an X display, grabbed from the
// screen. The test tab: the default menu chosen and a test at its third question. The progress
// page ("progress"): three months of daily tests of the default menu, improving. The results
// page ("results"): the same history, its five newest tests selected. The progress page with a
// menu of 40 single notes ("progress40"): three weeks of tests, some notes much weaker. The
// course page ("course"): three weeks of a child's course, at stage 3. The children's answer
// buttons ("child"): every chord of the course as a coloured flag. A third argument
// "smallest" takes the window at its smallest size.
//
//   xvfb-run -a -s "-screen 0 1024x768x24" ./screenshot docs/test-tab.png
// clang-format off
//   LC_ALL=ja_JP.UTF-8 TZ=Asia/Tokyo xvfb-run -a -s "-screen 0 1024x768x24" ./screenshot docs/progress-page.png progress
//   LC_ALL=ja_JP.UTF-8 TZ=Asia/Tokyo xvfb-run -a -s "-screen 0 1024x768x24" ./screenshot /tmp/chart-40.png progress40
//   LC_ALL=ja_JP.UTF-8 xvfb-run -a -s "-screen 0 1024x768x24" ./screenshot docs/results-page.png results
//   LC_ALL=ja_JP.UTF-8 xvfb-run -a -s "-screen 0 1024x768x24" ./screenshot docs/course-page.png course
//   LC_ALL=ja_JP.UTF-8 xvfb-run -a -s "-screen 0 1024x768x24" ./screenshot docs/child-buttons.png child
// clang-format on

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>

#include "CourseTab.h"
#include "FlowLayout.h"
#include "MainWindow.h"
#include "PluginLibrary.h"
#include "RecordingMidiOutput.h"

namespace {

// About three months of practice: most days three to five tests of the default menu, some days
// none; the chance of naming a chord right grows from about 35 % to about 90 %, faster for some
// chords than for others. A few tests of a second menu stand in between.
void WriteProgressHistory(const QString& folder) {
  auto menu = MakeDefaultMenu();
  auto second = MakeDefaultMenu();
  second->Title = Cp932FromUtf8("転回形の練習");
  second->QuestionCount = 20;
  TRecordManager records;
  const TDateTime first = EncodeDateTime({2026, 9, 14, 0, 0, 0, 0});
  const std::vector<std::int32_t> answerOf = menu->AnswersOfChords();
  for (int day = 0; day < 92; ++day) {
    if (RandomInt(8) == 0) continue;  // a day without practice
    const int tests = 3 + RandomInt(3);
    for (int t = 0; t < tests; ++t) {
      const bool other = RandomInt(9) == 0;
      const TTrainingMenu& used = other ? *second : *menu;
      TTestRecord record;
      record.Prepare(used);
      for (std::int32_t q = 0; q < record.ItemCount(); ++q) {
        const std::int32_t right = answerOf[static_cast<std::size_t>(record.ChordOf(q))];
        // Each answer has its own pace; all of them improve over the months.
        const double learnt = std::min(1.0, day / (50.0 + 12.0 * right));
        const int chance = static_cast<int>(35 + 57 * learnt);
        const bool ok = RandomInt(100) < chance;
        record.SetGivenAnswer(q, ok ? right : (right + 1 + RandomInt(5)) % 6);
      }
      const TDateTime when = first + day + (17.0 + 0.75 * t + RandomInt(30) / 60.0) / 24.0;
      records.Clock = [when] { return when; };
      records.Add(record);
    }
  }
  records.SaveToFile(QFile::encodeName(QDir(folder).filePath("records.dat")).toStdString());
}

// Three weeks of daily tests of a menu of 40 single notes; each note has its own chance of
// being named right, from about 30 % to about 95 % at first, each better by a
// point a day.
void WriteManyAnswersHistory(const QString& folder) {
  static const char* const kNotes[] = {"ド",    "ド#", "レ",  "レ#", "ミ",  "ファ",
                                       "ファ#", "ソ",  "ソ#", "ラ",  "ラ#", "シ"};
  TTrainingMenu menu;
  menu.Title = Cp932FromUtf8("単音 40");
  menu.QuestionCount = 40;
  for (std::int32_t n = 0; n < 40; ++n) {
    const std::int32_t note[] = {48 + n};
    menu.AddChord(note, Cp932FromUtf8(kNotes[n % 12] + std::to_string(3 + n / 12)));
  }
  std::vector<int> chance(40);
  for (int& c : chance) c = 30 + RandomInt(66);
  TRecordManager records;
  const TDateTime first = EncodeDateTime({2026, 11, 26, 0, 0, 0, 0});
  for (int day = 0; day < 22; ++day) {
    for (int t = 0; t < 2; ++t) {
      TTestRecord record;
      record.Prepare(menu);
      for (std::int32_t q = 0; q < record.ItemCount(); ++q) {
        const std::int32_t right = record.ChordOf(q);
        const int now = std::min(98, chance[static_cast<std::size_t>(right)] + day);
        record.SetGivenAnswer(q, RandomInt(100) < now ? right : (right + 1) % 40);
      }
      const TDateTime when = first + day + (18.0 + t) / 24.0;
      records.Clock = [when] { return when; };
      records.Add(record);
    }
  }
  records.SaveToFile(QFile::encodeName(QDir(folder).filePath("records.dat")).toStdString());
  TMenuManager menus;
  menus.Add(menu.Clone());
  menus.SaveToFile(QFile::encodeName(QDir(folder).filePath("menus.dat")).toStdString());
}

// The day the course page is shown on, at 19:00.
TDateTime CourseToday() { return EncodeDateTime({2026, 6, 12, 19, 0, 0, 0}); }

// Three weeks of a child's course, three to six tests a day: stage 1 for nine days, stage 2 for
// seven, then stage 3, begun five days ago, with a few mistakes on the new chord at first.
void WriteCourseHistory(const QString& folder) {
  TRecordManager records;
  const TDateTime first = CourseToday() - 20 - 19.0 / 24;
  const std::int32_t stageOfDay[21] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2,
                                       2, 2, 2, 2, 2, 3, 3, 3, 3, 3};
  for (int day = 0; day <= 20; ++day) {
    const std::int32_t stage = stageOfDay[day];
    const auto menu = MakeCourseMenu(stage, kCourseDefaultQuestions);
    const int tests = day == 20 ? 3 : 4 + RandomInt(3);
    for (int t = 0; t < tests; ++t) {
      TTestRecord record;
      record.Prepare(*menu);
      const int daysIn = day - (stage == 3 ? 16 : stage == 2 ? 9 : 0);
      for (std::int32_t q = 0; q < record.ItemCount(); ++q) {
        const std::int32_t right = record.ChordOf(q);
        const bool slip = right == stage && RandomInt(10) < 4 - daysIn;
        record.SetGivenAnswer(q, slip ? RandomInt(stage) : right);
      }
      const TDateTime when = first + day + (17.0 + 0.4 * t) / 24.0;
      records.Clock = [when] { return when; };
      records.Add(record);
    }
  }
  records.SaveToFile(QFile::encodeName(QDir(folder).filePath("records.dat")).toStdString());
  TCourseState state;
  state.Began = {first + 17.0 / 24, first + 9 + 16.5 / 24, first + 16 + 16.5 / 24};
  state.Stage = 3;
  SaveCourseFile(QFile::encodeName(QDir(folder).filePath("course.ini")).toStdString(), state);
  TMenuManager menus;
  menus.Add(MakeDefaultMenu());
  for (std::int32_t stage = 1; stage <= 3; ++stage)
    menus.Add(MakeCourseMenu(stage, kCourseDefaultQuestions));
  menus.SaveToFile(QFile::encodeName(QDir(folder).filePath("menus.dat")).toStdString());
}

// The last stage's menu, and the children's buttons switched on.
void WriteChildSettings(const QString& folder) {
  TMenuManager menus;
  menus.Add(MakeCourseMenu(kCourseStages, kCourseDefaultQuestions));
  menus.SaveToFile(QFile::encodeName(QDir(folder).filePath("menus.dat")).toStdString());
  QFile config(QDir(folder).filePath("config.ini"));
  if (config.open(QIODevice::WriteOnly)) config.write("[a]\r\ncanning=0\r\nchild=1\r\n");
}

bool Save(QWidget& form, const QString& target) {
  const QPixmap shot = form.screen()->grabWindow(form.winId());
  if (shot.isNull() || !shot.save(target, "PNG")) {
    std::fprintf(stderr, "Cannot save %s\n", qPrintable(target));
    return false;
  }
  std::printf("%s: %d x %d\n", qPrintable(target), shot.width(), shot.height());
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  SetPluginFolders({TONFALO_PLUGIN_BUILD_DIR});  // the build folder's plug-ins
  QApplication application(argc, argv);
  const QString target =
      argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("test-tab.png");
  const QString page = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
  const bool many = page == QStringLiteral("progress40");
  const bool progress = page == QStringLiteral("progress") || many;
  const bool results = page == QStringLiteral("results");
  const bool course = page == QStringLiteral("course");
  const bool child = page == QStringLiteral("child");
  const bool settings = page == QStringLiteral("settings");
  QTemporaryDir folder;
  if (!folder.isValid()) return 1;
  if (many) {
    RandomSeed(20261217);
    WriteManyAnswersHistory(folder.path());
  } else if (progress || results) {
    RandomSeed(20261217);
    WriteProgressHistory(folder.path());
  }
  if (course) {
    RandomSeed(20260612);
    WriteCourseHistory(folder.path());
  }
  if (child) WriteChildSettings(folder.path());
  auto record = std::make_shared<TMidiRecord>();
  TForm1 form(
      folder.path(),
      [record] {
        return std::make_unique<TRecordingMidiOutput>(
            std::vector<std::string>{"内蔵シンセサイザー"}, record);
      },
      [](const QString& text) { std::fprintf(stderr, "report: %s\n", qPrintable(text)); });
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) return 1;
  if (argc > 3 && QString::fromLocal8Bit(argv[3]) == QStringLiteral("smallest")) {
    form.resize(form.minimumSize());
    QTest::qWait(200);
  }

  if (course) {
    auto* coursePage = form.findChild<TCourseTab*>("TabSheet8");
    coursePage->SetClock(CourseToday);
    form.findChild<QTabWidget*>("PageControl1")->setCurrentWidget(coursePage);
    QTest::qWait(500);
    return Save(form, target) ? 0 : 1;
  }
  if (settings) {
    form.findChild<QTabWidget*>("PageControl1")
        ->setCurrentWidget(form.findChild<QWidget*>("TabSheet1"));
    QTest::qWait(500);
    return Save(form, target) ? 0 : 1;
  }
  if (child) {
    form.findChild<QListWidget*>("ListBox3")->setCurrentRow(0);
    QTest::qWait(500);
    return Save(form, target) ? 0 : 1;
  }

  if (progress || results) {
    auto* pages = form.findChild<QTabWidget*>("PageControl1");
    pages->setCurrentWidget(form.findChild<QWidget*>(progress ? "TabSheet7" : "TabSheet3"));
    if (results) {
      auto* history = form.findChild<QListView*>("ListBox2");
      history->setFocus();
      history->selectionModel()->select(
          QItemSelection(history->model()->index(0, 0), history->model()->index(4, 0)),
          QItemSelectionModel::Select);
    }
    QTest::qWait(500);
    const QPixmap shot = form.screen()->grabWindow(form.winId());
    if (shot.isNull() || !shot.save(target, "PNG")) {
      std::fprintf(stderr, "Cannot save %s\n", qPrintable(target));
      return 1;
    }
    std::printf("%s: %d x %d\n", qPrintable(target), shot.width(), shot.height());
    return 0;
  }

  form.findChild<QListWidget*>("ListBox3")->setCurrentRow(0);
  QTest::qWait(100);
  form.findChild<QPushButton*>("Button3")->click();
  QTest::qWait(2200);
  const QList<QPushButton*> answers =
      form.findChild<TFlowPanel*>("FlowPanel1")->findChildren<QPushButton*>();
  for (int i = 0; i < 2; ++i) {
    answers.at(i)->click();
    QTest::qWait(100);
  }
  form.findChild<QPushButton*>("Button12")->click();  // peek at the third question
  QTest::qWait(300);

  const QPixmap shot = form.screen()->grabWindow(form.winId());
  if (shot.isNull() || !shot.save(target, "PNG")) {
    std::fprintf(stderr, "Cannot save %s\n", qPrintable(target));
    return 1;
  }
  std::printf("%s: %d x %d\n", qPrintable(target), shot.width(), shot.height());
  return 0;
}
