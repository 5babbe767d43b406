// The window's cost while nothing happens and while a test waits for an answer, and how soon
// the next chord goes out after a counted answer. The real window with the system clock and a
// recording MIDI port; CPU and wake-ups (context switches of all threads) of this process.
//
//   QT_QPA_PLATFORM=offscreen ./idle_bench      (or under xvfb-run -a)

#include <sys/resource.h>
#include <time.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "FlowLayout.h"
#include "MainWindow.h"
#include "PluginLibrary.h"
#include "RecordingMidiOutput.h"

namespace {

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long long ContextSwitches() {
  long long total = 0;
  QDir tasks("/proc/self/task");
  for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    std::ifstream status(("/proc/self/task/" + task + "/status").toStdString());
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
          line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
        total += std::stoll(line.substr(line.find(':') + 1));
  }
  return total;
}

std::uint32_t MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint32_t>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

// Runs the event loop for the given time and prints the process's CPU share and wake-ups.
void Measure(const char* what, int seconds) {
  const double cpu0 = CpuSeconds();
  const long long switches0 = ContextSwitches();
  QElapsedTimer elapsed;
  elapsed.start();
  // A plain event loop: QTest::qWait would wake up every few milliseconds itself.
  QEventLoop loop;
  QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
  loop.exec();
  const double wall = static_cast<double>(elapsed.elapsed()) / 1000.0;
  std::printf("%s: %.3f %% CPU, %.1f wake-ups/s\n", what, 100.0 * (CpuSeconds() - cpu0) / wall,
              static_cast<double>(ContextSwitches() - switches0) / wall);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  SetPluginFolders({TONFALO_PLUGIN_BUILD_DIR});  // the build folder's plug-ins
  QApplication application(argc, argv);
  QTemporaryDir folder;
  if (!folder.isValid()) return 1;
  {
    QFile config(QDir(folder.path()).filePath("config.ini"));
    config.open(QIODevice::WriteOnly);
    config.write("[a]\r\ndev=Recorder\r\n");
  }
  auto record = std::make_shared<TMidiRecord>();
  TForm1 form(
      folder.path(),
      [record] {
        return std::make_unique<TRecordingMidiOutput>(std::vector<std::string>{"Recorder"}, record);
      },
      [](const QString& text) { std::fprintf(stderr, "report: %s\n", qPrintable(text)); });
  form.show();
  QTest::qWait(1000);

  Measure("idle, no test", 10);

  auto* menus = form.findChild<QListWidget*>("ListBox3");
  menus->setCurrentRow(0);
  QTest::qWait(50);
  form.findChild<QPushButton*>("Button3")->click();
  QTest::qWait(2300);  // lead-in, then the first chord
  Measure("a test waiting for an answer", 10);

  // Latency of the next chord: from the click to the note-on's send, by the port's clock.
  const QList<QPushButton*> buttons =
      form.findChild<TFlowPanel*>("FlowPanel1")->findChildren<QPushButton*>();
  std::vector<std::uint32_t> latencies;
  for (int i = 0; i < 20; ++i) {
    QTest::qWait(100);
    const std::size_t before = record->Count();
    const std::uint32_t clicked = MonotonicMs();
    buttons.at(0)->click();
    QElapsedTimer waited;
    waited.start();
    std::uint32_t sent = 0;
    while (sent == 0 && waited.elapsed() < 2000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      const std::vector<TRecordedMessage> messages = record->Messages();
      for (std::size_t m = before; m < messages.size(); ++m)
        if ((messages[m].Message & 0xF0u) == 0x90u && ((messages[m].Message >> 16) & 0x7Fu) != 0) {
          sent = messages[m].Time;
          break;
        }
    }
    if (sent != 0) latencies.push_back(sent - clicked);
  }
  std::sort(latencies.begin(), latencies.end());
  if (!latencies.empty())
    std::printf("next chord after a counted answer (%zu answers): median %u ms, max %u ms\n",
                latencies.size(), latencies[latencies.size() / 2], latencies.back());
  return 0;
}
