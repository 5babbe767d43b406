// The results tab with a year's worth of history, 20,000 tests of 30 questions over 10 menus,
// and with five years' worth, 100,000 tests; each figure is printed for both.
// Measures the history list's refill after one more finished test (RecordsChanged, run by the
// test's last answer) and the evaluation of every entry of one menu (UpdateScores, run by the
// selection change and by the key press and release that make it).
//
// Runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QItemSelection>
#include <QKeyEvent>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "FlowLayout.h"
#include "MainWindow.h"
#include "PluginLibrary.h"
#include "RecordingMidiOutput.h"
#include "TestBytes.h"
#include "Timer.h"

namespace {

constexpr int kSizes[] = {20000, 100000};
constexpr int kMenus = 10;
constexpr int kQuestions = 30;

std::vector<std::unique_ptr<TTrainingMenu>> BenchMenus() {
  std::vector<std::unique_ptr<TTrainingMenu>> menus;
  for (int m = 0; m < kMenus; ++m) {
    auto menu = MakeDefaultMenu();
    menu->Title += " " + std::to_string(m);
    menus.push_back(std::move(menu));
  }
  return menus;
}

// records.dat with entry i a test of menu i % kMenus, answered at random, oldest first.
void WriteHistory(const std::string& path, int entries,
                  const std::vector<std::unique_ptr<TTrainingMenu>>& menus) {
  TMemoryStream payload;
  payload.WriteInt32(entries);
  std::uint32_t seed = 12345;
  const auto next = [&seed](std::uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<std::int32_t>((seed >> 8) % n);
  };
  for (int i = 0; i < entries; ++i) {
    payload.WriteDouble(45000.0 + i * 0.02);  // about fifty tests a day
    payload.WriteInt32(kQuestions);
    for (int q = 0; q < kQuestions; ++q) {
      payload.WriteInt32(next(6));
      payload.WriteInt32(next(6));
    }
    menus[static_cast<std::size_t>(i % kMenus)]->SaveToStream(payload);
  }
  const TBytes compressed = Compress(payload.Data());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(compressed.data()),
             static_cast<std::streamsize>(compressed.size()));
}

// The window over a folder holding the menus and the history.
struct TBenchWindow {
  QTemporaryDir Folder;
  TManualTimerClock Clock;
  std::unique_ptr<TForm1> Form;

  explicit TBenchWindow(int entries) {
    const auto menus = BenchMenus();
    TMenuManager library;
    for (const auto& menu : menus) library.Add(menu->Clone());
    library.SaveToFile(Folder.filePath("menus.dat").toStdString());
    WriteHistory(Folder.filePath("records.dat").toStdString(), entries, menus);
    QElapsedTimer timer;
    timer.start();
    const std::clock_t cpuStart = std::clock();
    Form = std::make_unique<TForm1>(
        Folder.path(),
        [] {
          return std::make_unique<TRecordingMidiOutput>(std::vector<std::string>{"bench"},
                                                        std::make_shared<TMidiRecord>());
        },
        [](const QString& text) { std::fprintf(stderr, "report: %s\n", qPrintable(text)); },
        nullptr, &Clock);
    Clock.Advance(0);
    StartMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    StartCpuMs = 1000.0 * static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    if (Form->Records().Count() != entries) std::abort();
  }

  double StartMs = 0;
  double StartCpuMs = 0;  // process CPU time: on a busy machine the wall time mostly waits

  template <class T>
  T* Find(const char* name) const {
    T* found = Form->findChild<T*>(QString::fromLatin1(name));
    if (found == nullptr) std::abort();
    return found;
  }

  // Runs a whole test of menu 0 up to its last question and returns that question's button.
  QPushButton* TestUpToTheLastAnswer() {
    auto* menus = Find<QListWidget>("ListBox3");
    menus->clearSelection();
    Clock.Advance(0);
    menus->item(0)->setSelected(true);
    Clock.Advance(0);
    Find<QPushButton>("Button3")->click();
    Clock.Advance(2000);
    const auto answers =
        Find<TFlowPanel>("FlowPanel1")->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly);
    for (int q = 0; q < kQuestions - 1; ++q) {
      answers.at(q % answers.size())->click();
      Clock.Advance(1);
    }
    return answers.at(0);
  }
};

// One window at a time, made for the size a benchmark asks for and released before the
// application object.
std::unique_ptr<TBenchWindow> TheWindow;
int TheWindowEntries = 0;

TBenchWindow& Window(int entries) {
  if (!TheWindow || TheWindowEntries != entries) {
    TheWindow.reset();
    TheWindow = std::make_unique<TBenchWindow>(entries);
    TheWindowEntries = entries;
  }
  return *TheWindow;
}

TBenchWindow& Window(const benchmark::State& state) {
  return Window(static_cast<int>(state.range(0)));
}

double Ms(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

void BM_RecordsChangedAfterATest(benchmark::State& state) {
  TBenchWindow& w = Window(state);
  auto* history = w.Find<QListView>("ListBox2");
  for (auto _ : state) {
    QPushButton* last = w.TestUpToTheLastAnswer();
    const int before = w.Form->Records().Count();
    QElapsedTimer timer;
    timer.start();
    last->click();  // stores the answer, adds the entry, refills the list
    const double ms = Ms(timer);
    if (w.Form->Records().Count() != before + 1 || history->model()->rowCount() != before + 1)
      std::abort();
    state.SetIterationTime(ms / 1000.0);
  }
  state.counters["entries"] = w.Form->Records().Count();
}
BENCHMARK(BM_RecordsChangedAfterATest)
    ->Arg(20000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// Every line of menu 0's entries: every tenth line, 2,000 lines apart from each other.
QItemSelection OneMenusLines(QListView* history) {
  QItemSelection selection;
  const int count = history->model()->rowCount();
  for (int row = 0; row < count; ++row)
    if (history->model()->index(row, 0).data().toString().startsWith(QStringLiteral("1: ")))
      selection.select(history->model()->index(row, 0), history->model()->index(row, 0));
  return selection;
}

void BM_UpdateScoresOneMenuSelected(benchmark::State& state) {
  TBenchWindow& w = Window(state);
  auto* history = w.Find<QListView>("ListBox2");
  const QItemSelection selection = OneMenusLines(history);
  for (auto _ : state) {
    history->clearSelection();
    QElapsedTimer timer;
    timer.start();
    history->selectionModel()->select(selection, QItemSelectionModel::Select);
    const double ms = Ms(timer);
    state.SetIterationTime(ms / 1000.0);
  }
  state.counters["selected"] =
      static_cast<double>(history->selectionModel()->selectedIndexes().size());
}
BENCHMARK(BM_UpdateScoresOneMenuSelected)
    ->Arg(20000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// A key pressed and released in the list with that selection: UpdateScores runs on both.
void BM_KeyPressAndReleaseOneMenuSelected(benchmark::State& state) {
  TBenchWindow& w = Window(state);
  auto* history = w.Find<QListView>("ListBox2");
  history->clearSelection();
  history->selectionModel()->select(OneMenusLines(history), QItemSelectionModel::Select);
  for (auto _ : state) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
    QElapsedTimer timer;
    timer.start();
    QApplication::sendEvent(history, &press);
    QApplication::sendEvent(history, &release);
    state.SetIterationTime(Ms(timer) / 1000.0);
  }
}
BENCHMARK(BM_KeyPressAndReleaseOneMenuSelected)
    ->Arg(20000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  SetPluginFolders({TONFALO_PLUGIN_BUILD_DIR});  // the build folder's plug-ins
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  for (const int entries : kSizes) {
    TBenchWindow& w = Window(entries);
    std::printf("start-up with %d entries over %d menus: %.1f ms (CPU %.1f ms)\n", entries, kMenus,
                w.StartMs, w.StartCpuMs);
    // The list laid out and painted for the first time, when the results tab comes to the front.
    w.Form->show();
    QCoreApplication::processEvents();
    auto* pages = w.Find<QTabWidget>("PageControl1");
    QElapsedTimer timer;
    timer.start();
    pages->setCurrentWidget(w.Find<QWidget>("TabSheet3"));
    QCoreApplication::processEvents();
    std::printf("results tab brought to the front and painted, %d entries: %.1f ms\n", entries,
                Ms(timer));
    pages->setCurrentWidget(w.Find<QWidget>("TabSheet2"));
    QCoreApplication::processEvents();
  }
  std::fflush(stdout);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  TheWindow.reset();
  return 0;
}
