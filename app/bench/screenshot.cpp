// Takes the screenshot of the test tab shown in the README: the real window on an X display,
// the default menu chosen and a test at its third question, grabbed from the screen.
//
//   xvfb-run -a -s "-screen 0 1024x768x24" ./screenshot docs/test-tab.png

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

#include "FlowLayout.h"
#include "RecordingMidiOutput.h"
#include "Unit1.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  const QString target =
      argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("test-tab.png");
  QTemporaryDir folder;
  if (!folder.isValid()) return 1;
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
