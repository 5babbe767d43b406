// How long building the answer buttons takes for a menu of many answers: the buttons of 2,000
// answers made on the answer panel, chained in Tab order as the window chains them, laid out
// and painted once. The names are ready beforehand; reading them from a menu is the core's part.
//
//   QT_QPA_PLATFORM=offscreen ./answer_buttons_bench [answers] [rounds]

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "AnswerButtons.h"
#include "FlowLayout.h"

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const int answers = argc > 1 ? std::max(1, atoi(argv[1])) : 2000;
  const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 15;

  QWidget page;
  page.resize(789, 660);
  auto* panel = new TFlowPanel(&page);
  panel->setGeometry(25, 15, 730, 186);
  QFont font(QStringLiteral("IPAGothic"));
  font.setPixelSize(13);
  panel->setFont(font);
  page.show();
  if (!QTest::qWaitForWindowExposed(&page)) return 1;

  QStringList names;
  for (int a = 0; a < answers; ++a)
    names << (a % 10 == 0 ? QStringLiteral("とても長い和音の名前%1").arg(a)
                          : QStringLiteral("ドミソ%1").arg(a));

  std::vector<double> times;
  for (int round = 0; round < rounds; ++round) {
    // The buttons of the round before go first, as when another menu is chosen.
    const QList<QPushButton*> old = panel->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly);
    for (auto it = old.rbegin(); it != old.rend(); ++it) delete *it;
    QApplication::processEvents();

    QElapsedTimer timer;
    timer.start();
    const QList<QPushButton*> buttons = AddAnswerButtons(*panel, names, [](QPushButton*) {});
    for (qsizetype i = 0; i + 1 < buttons.size(); ++i)
      QWidget::setTabOrder(buttons.at(i), buttons.at(i + 1));
    QApplication::processEvents();  // laid out, shown and painted
    panel->repaint();
    times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    if (buttons.size() != answers || !panel->VerticalScrollBar()->isVisible()) {
      std::fprintf(stderr, "the panel did not get its buttons and scroll bar\n");
      return 1;
    }
  }
  std::sort(times.begin(), times.end());
  std::printf(
      "answer buttons for %d answers, %d rounds: median %.1f ms, best %.1f ms, "
      "worst %.1f ms (goal: at most 100 ms)\n",
      answers, rounds, times[times.size() / 2], times.front(), times.back());
  return 0;
}
