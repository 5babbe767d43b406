// Measures the progress page with a 20,000-test history over 10 menus: the first showing of the
// page, choosing each menu, and a finished test (the history changes while the page is hidden,
// then the page is shown again). Each figure is the time until the charts are updated, and the
// time until they are painted as well, as wall-clock time and as the processor time of the GUI
// thread (on a busy machine the first grows with the load, the second hardly). Prints the
// figures; runs on Qt's offscreen platform.
//
//   ./progress_bench

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTabWidget>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "PluginLibrary.h"
#include "ProgressTab.h"

namespace {

constexpr int kTests = 20000;
constexpr int kMenus = 10;
constexpr int kQuestions = 30;

std::vector<std::unique_ptr<TTrainingMenu>> MakeMenus() {
  std::vector<std::unique_ptr<TTrainingMenu>> menus;
  for (int m = 0; m < kMenus; ++m) {
    auto menu = std::make_unique<TTrainingMenu>();
    menu->Title = Cp932FromUtf8("メニュー " + std::to_string(m + 1));
    menu->QuestionCount = kQuestions;
    for (int c = 0; c < 6 + m % 4; ++c) {
      const std::int32_t notes[] = {48 + c + m, 52 + c + m, 55 + c + m};
      menu->AddChord(notes, Cp932FromUtf8("和音" + std::to_string(c)));
    }
    menus.push_back(std::move(menu));
  }
  return menus;
}

// One test of menu, about accuracy percent right.
TTestRecord MakeTest(const TTrainingMenu& menu, int accuracy) {
  TTestRecord record;
  record.Prepare(menu);
  const std::vector<std::int32_t> of = menu.AnswersOfChords();
  for (std::int32_t q = 0; q < record.ItemCount(); ++q) {
    const std::int32_t right = of[static_cast<std::size_t>(record.ChordOf(q))];
    const bool ok = RandomInt(100) < accuracy;
    record.SetGivenAnswer(q, ok ? right : (right + 1) % menu.AnswerCount());
  }
  return record;
}

double Ms(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

double CpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct TFigure {
  double Updated = 0, UpdatedCpu = 0;
  double Painted = 0, PaintedCpu = 0;
};

template <class F>
TFigure Measure(TProgressTab& page, F&& action) {
  QElapsedTimer timer;
  timer.start();
  const double cpu = CpuMs();
  action();
  TFigure figure;
  figure.Updated = Ms(timer);
  figure.UpdatedCpu = CpuMs() - cpu;
  page.grab();  // paints the whole page, charts included
  figure.Painted = Ms(timer);
  figure.PaintedCpu = CpuMs() - cpu;
  return figure;
}

void Print(const char* what, const TFigure& f) {
  std::printf("%-36s updated %7.1f ms (cpu %6.1f)   painted %7.1f ms (cpu %6.1f)\n", what,
              f.Updated, f.UpdatedCpu, f.Painted, f.PaintedCpu);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  SetPluginFolders({TONFALO_PLUGIN_BUILD_DIR});  // the build folder's plug-ins
  QApplication application(argc, argv);
  SeedFromClock();

  const auto menus = MakeMenus();
  TRecordManager records;
  // 20,000 tests over about two years, menus taken in turn, accuracy rising from 40 to 90 %.
  const TDateTime start = EncodeDateTime({2025, 1, 1, 8, 0, 0, 0});
  for (int i = 0; i < kTests; ++i) {
    const TDateTime when = start + i * (730.0 / kTests);
    records.Clock = [when] { return when; };
    records.Add(MakeTest(*menus[static_cast<std::size_t>(i % kMenus)], 40 + 50 * i / kTests));
  }
  std::printf("history: %d tests over %d menus, %d questions each\n", records.Count(), kMenus,
              kQuestions);

  QTabWidget pages;
  auto* other = new QWidget;
  pages.addTab(other, QStringLiteral("テスト"));
  TProgressTab* page = TProgressTab::InsertInto(&pages, 1, nullptr);
  pages.resize(789, 684);
  pages.show();
  QCoreApplication::processEvents();

  Print("history given, page hidden", Measure(*page, [&] { page->HistoryChanged(records); }));
  Print("switching to the page (first time)", Measure(*page, [&] {
          pages.setCurrentWidget(page);
          QCoreApplication::processEvents();
        }));

  auto* list = page->findChild<QListWidget*>(QStringLiteral("MenuList"));
  TFigure worst;
  for (int round = 0; round < 2; ++round) {
    for (int row = list->count() - 1; row >= 0; --row) {
      const TFigure f = Measure(*page, [&] { list->setCurrentRow(row); });
      worst.Updated = std::max(worst.Updated, f.Updated);
      worst.UpdatedCpu = std::max(worst.UpdatedCpu, f.UpdatedCpu);
      worst.Painted = std::max(worst.Painted, f.Painted);
      worst.PaintedCpu = std::max(worst.PaintedCpu, f.PaintedCpu);
    }
  }
  Print("choosing a menu (worst of 20)", worst);

  pages.setCurrentWidget(other);
  QCoreApplication::processEvents();
  const TTestRecord next = MakeTest(*menus[0], 90);
  records.Clock = [&] { return start + 731.0; };
  Print("a finished test, page hidden", Measure(*page, [&] {
          records.Add(next);
          page->HistoryChanged(records);
        }));
  Print("switching to the page after it", Measure(*page, [&] {
          pages.setCurrentWidget(page);
          QCoreApplication::processEvents();
        }));
  return 0;
}
