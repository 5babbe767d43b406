// Takes the screenshots shown in the README: the real window on an X display, grabbed from the
// screen. The test tab: the default menu chosen and a test at its third question. The progress
// page ("progress"): three months of daily tests of the default menu, improving. The results
// page ("results"): the same history, its five newest tests selected. A third argument
// "smallest" takes the window at its smallest size.
//
//   xvfb-run -a -s "-screen 0 1024x768x24" ./screenshot docs/test-tab.png
//   LC_ALL=ja_JP.UTF-8 TZ=Asia/Tokyo xvfb-run -a -s "-screen 0 1024x768x24" ./screenshot docs/progress-page.png progress
//   LC_ALL=ja_JP.UTF-8 xvfb-run -a -s "-screen 0 1024x768x24" ./screenshot docs/results-page.png results

#include <QApplication>
#include <QDir>
#include <QListView>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QFile>
#include <algorithm>
#include <cstdio>

#include "FlowLayout.h"
#include "RecordingMidiOutput.h"
#include "Unit1.h"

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

}  // namespace

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  const QString target =
      argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("test-tab.png");
  const QString page = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
  const bool progress = page == QStringLiteral("progress");
  const bool results = page == QStringLiteral("results");
  QTemporaryDir folder;
  if (!folder.isValid()) return 1;
  if (progress || results) {
    RandomSeed(20261217);
    WriteProgressHistory(folder.path());
  }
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
