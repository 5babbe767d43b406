// Start-up time, idle cost and memory of the built program, measured from outside on an X
// display (run under xvfb-run): the program and its plug-ins are copied to a temporary folder,
// started there, and the time from the start to the map of its window is taken from the X
// server's MapNotify. The yardstick is a bare Qt window started the same way (bare_window: a
// main window with a tab widget of four empty tabs, linking Qt Widgets alone): every start
// figure is also given as a ratio to it.
// The built-in synthesizer is saved as the device, and it plays into a private PulseAudio
// server's null sink, so it really opens. Then, with the window open and nothing running, its
// CPU share, its wake-ups (context switches of all its threads) and its resident memory
// (VmRSS, and the peak VmHWM) are read from /proc, beside the bare window's. Last, the same
// with a history of 100,000 tests over 10 menus beside the program, built here: start-up to
// window, resident memory, and the time from the close request (SIGTERM) to the end of the
// process, which is mostly the saving of the three files. The machine's load average is
// printed at the start and at the end: on a busy machine every wall-clock figure grows.
//
//   xvfb-run -a ./startup_bench [runs]

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Cp932.h"
#include "FileStream.h"
#include "MenuManager.h"
#include "PulseServer.h"

extern char** environ;

namespace {

double NowMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// User plus system CPU time of a process, in clock ticks.
long long CpuTicks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoll(field);
    if (i == 15) stime = std::stoll(field);
  }
  return utime + stime;
}

// Context switches of all threads: every wake-up of a sleeping thread is one.
long long ContextSwitches(pid_t pid) {
  long long total = 0;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  if (DIR* dir = opendir(tasks.c_str())) {
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      std::ifstream status(tasks + "/" + entry->d_name + "/status");
      std::string line;
      while (std::getline(status, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
            line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
          total += std::stoll(line.substr(line.find(':') + 1));
    }
    closedir(dir);
  }
  return total;
}

// A field of /proc/<pid>/status in KiB (VmRSS, VmHWM); -1 when not there.
long long StatusKiB(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field + ":", 0) == 0) return std::stoll(line.substr(field.size() + 1));
  return -1;
}

long long ResidentKiB(pid_t pid) { return StatusKiB(pid, "VmRSS"); }

// Whether the process has a file of that name among its mapped files.
bool Maps(pid_t pid, const std::string& name) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find(name) != std::string::npos) return true;
  return false;
}

std::string LoadAverage() {
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  file >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen + " (1, 5, 15 min) on " +
         std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " cores";
}

double Median(std::vector<double> values) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// "1.23x, goal 1.5x met" or "... missed by 12.3 ms (the goal allows 45.6 ms)".
std::string AgainstGoal(double ms, double bareMs, double goal) {
  char text[160];
  const double allowed = bareMs * goal;
  if (ms <= allowed)
    std::snprintf(text, sizeof text, "%.2fx the bare window, goal %.1fx met", ms / bareMs, goal);
  else
    std::snprintf(text, sizeof text,
                  "%.2fx the bare window, goal %.1fx missed by %.1f ms (the goal allows %.1f ms)",
                  ms / bareMs, goal, ms - allowed, allowed);
  return text;
}

struct TRun {
  double StartMs = -1;
};

// Starts the program and waits for the first map of a top-level window; the child keeps
// running. Returns the milliseconds from the spawn to the map, or -1.
double StartAndWaitForMap(const std::string& program, pid_t& child, const char* option = nullptr) {
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection)) {
    std::fprintf(stderr, "Cannot connect to the X display\n");
    return -1;
  }
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(connection);

  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(option), nullptr};
  const double start = NowMs();
  if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
    std::fprintf(stderr, "Cannot start %s\n", program.c_str());
    child = 0;
    xcb_disconnect(connection);
    return -1;
  }
  double mapped = -1;
  pollfd fd{xcb_get_file_descriptor(connection), POLLIN, 0};
  while (mapped < 0 && NowMs() - start < 20000) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
      if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) mapped = NowMs() - start;
      free(event);
      if (mapped >= 0) break;
    }
    if (mapped < 0) poll(&fd, 1, 50);
  }
  xcb_disconnect(connection);
  return mapped;
}

void Stop(pid_t child) {
  if (child <= 0) return;
  kill(child, SIGTERM);
  int status = 0;
  waitpid(child, &status, 0);
}

// Asks the program to close (it saves its files on the way) and waits for its end; returns
// the milliseconds from the request to the end.
double StopTimed(pid_t child) {
  if (child <= 0) return -1;
  const double start = NowMs();
  kill(child, SIGTERM);
  int status = 0;
  waitpid(child, &status, 0);
  return NowMs() - start;
}

// menus.dat of 10 menus and records.dat of `entries` tests of 30 questions over them, answered
// at random, oldest first.
void WriteHistory(const std::string& folder, int entries) {
  constexpr int kMenus = 10;
  TMenuManager library;
  std::vector<std::unique_ptr<TTrainingMenu>> menus;
  for (int m = 0; m < kMenus; ++m) {
    auto menu = MakeDefaultMenu();
    menu->Title += " " + std::to_string(m);
    library.Add(menu->Clone());
    menus.push_back(std::move(menu));
  }
  library.SaveToFile(folder + "/menus.dat");
  std::uint32_t seed = 12345;
  const auto next = [&seed](std::uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<std::int32_t>((seed >> 8) % n);
  };
  SaveCompressedFile(folder + "/records.dat", [&](TStream& payload) {
    payload.WriteInt32(entries);
    for (int i = 0; i < entries; ++i) {
      payload.WriteDouble(45000.0 + i * 0.02);
      payload.WriteInt32(30);
      for (int q = 0; q < 30; ++q) {
        payload.WriteInt32(next(6));
        payload.WriteInt32(next(6));
      }
      menus[static_cast<std::size_t>(i % kMenus)]->SaveToStream(payload);
    }
  });
}

struct TIdle {
  double CpuPercent;
  double WakeupsPerSecond;
  double ResidentMiB;
  double PeakResidentMiB;
};

// settle: seconds for the start-up to settle first (the built-in synthesizer stops its audio
// stream after 5 s of silence, and the threads that end take their wake-ups along).
TIdle MeasureIdle(pid_t child, double seconds, double settle = 2) {
  std::this_thread::sleep_for(std::chrono::duration<double>(settle));
  const long long cpu0 = CpuTicks(child);
  const long long switches0 = ContextSwitches(child);
  const double t0 = NowMs();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const double elapsed = (NowMs() - t0) / 1000.0;
  const long long cpu1 = CpuTicks(child);
  const long long switches1 = ContextSwitches(child);
  const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
  return {100.0 * static_cast<double>(cpu1 - cpu0) / ticks / elapsed,
          static_cast<double>(switches1 - switches0) / elapsed,
          static_cast<double>(ResidentKiB(child)) / 1024.0,
          static_cast<double>(StatusKiB(child, "VmHWM")) / 1024.0};
}

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) {
    std::fprintf(stderr, "No X display: run under xvfb-run -a\n");
    return 1;
  }
  // Held for the whole run: Xvfb resets itself whenever its last client leaves, and a start
  // that meets the reset cannot connect.
  xcb_connection_t* keeper = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(keeper)) {
    std::fprintf(stderr, "Cannot connect to the X display\n");
    return 1;
  }
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  std::printf("load average at the start: %s\n", LoadAverage().c_str());
  // The built-in synthesizer's sound server, private to this run (it sets PULSE_SERVER and
  // HOME for the programs started).
  const TPrivatePulseServer pulse;
  if (!pulse.Ready())
    std::fprintf(stderr, "no private PulseAudio server: the synthesizer may not open\n");
  QTemporaryDir folder;
  QTemporaryDir runtime;
  if (!folder.isValid() || !runtime.isValid()) return 1;
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
  // The program with its plug-ins, which it finds beside itself.
  const QString program = QDir(folder.path()).filePath("tonfalo");
  bool copied = QFile::copy(QStringLiteral(TONFALO_EXE), program);
  for (const char* plugin : {"tonfalo-synth.so", "tonfalo-charts.so"})
    copied =
        copied &&
        QFile::copy(
            QDir(QStringLiteral(TONFALO_PLUGIN_BUILD_DIR)).filePath(QString::fromLatin1(plugin)),
            QDir(folder.path()).filePath(QString::fromLatin1(plugin)));
  if (!copied) {
    std::fprintf(stderr, "Cannot copy %s and its plug-ins\n", TONFALO_EXE);
    return 1;
  }
  const std::string exe = QFile::encodeName(program).toStdString();
  auto writeConfig = [&](const std::string& utf8) {
    QFile config(QDir(folder.path()).filePath("config.ini"));
    config.open(QIODevice::WriteOnly | QIODevice::Truncate);
    config.write(QByteArray::fromStdString(Cp932FromUtf8(utf8)));
  };

  // Start-up with the built-in synthesizer saved as the device: it is opened and plays the
  // test chord during start-up. The bare window's starts take turns with the program's.
  std::vector<double> times;
  std::vector<double> bareTimes;
  // The yardstick links Qt Widgets alone (bare/bare_window.cpp).
  const std::string self = TONFALO_BARE_EXE;
  TIdle synthIdle{};
  bool synthLoaded = false;
  for (int i = 0; i < runs; ++i) {
    pid_t bare = 0;
    const double bareMs = StartAndWaitForMap(self, bare);
    if (bareMs < 0) std::fprintf(stderr, "bare window run %d: no window\n", i);
    Stop(bare);
    if (bareMs >= 0) bareTimes.push_back(bareMs);

    writeConfig("[a]\r\ndev=内蔵シンセサイザー\r\ncanning=1\r\n");
    pid_t child = 0;
    const double ms = StartAndWaitForMap(exe, child);
    if (i == runs - 1) {
      synthIdle = MeasureIdle(child, 10, 7);
      synthLoaded = Maps(child, "libfluidsynth");
    }
    Stop(child);
    if (ms < 0) {
      std::fprintf(stderr, "run %d: no window within 20 s\n", i);
      return 1;
    }
    times.push_back(ms);
  }
  // The bare window's memory, settled as the program's; and that of one whose tab names are
  // Japanese, which loads the Japanese font as the program does.
  pid_t bare = 0;
  StartAndWaitForMap(self, bare);
  const TIdle bareIdle = MeasureIdle(bare, 2);
  Stop(bare);
  StartAndWaitForMap(self, bare, "--japanese");
  const TIdle japaneseBareIdle = MeasureIdle(bare, 2);
  Stop(bare);

  const double bareMs = Median(bareTimes);
  std::sort(times.begin(), times.end());
  std::printf("bare Qt window, four empty tabs (%zu runs): median %.1f ms\n", bareTimes.size(),
              bareMs);
  std::printf(
      "start-up to window mapped, no history, built-in synthesizer saved (%d runs): median %.1f "
      "ms, min %.1f ms, max %.1f ms: %s\n",
      runs, times[times.size() / 2], times.front(), times.back(),
      AgainstGoal(times[times.size() / 2], bareMs, 1.5).c_str());
  std::printf("idle, built-in synthesizer open: %.3f %% CPU, %.1f wake-ups/s (FluidSynth %s)\n",
              synthIdle.CpuPercent, synthIdle.WakeupsPerSecond,
              synthLoaded ? "loaded" : "NOT loaded: the synthesizer did not open");
  std::printf(
      "resident memory, built-in synthesizer open: VmRSS %.1f MiB (%.2fx the bare window's %.1f "
      "MiB, goal 1.5x %s), VmHWM %.1f MiB (%.2fx the bare window's %.1f MiB)\n",
      synthIdle.ResidentMiB, synthIdle.ResidentMiB / bareIdle.ResidentMiB, bareIdle.ResidentMiB,
      synthIdle.ResidentMiB <= 1.5 * bareIdle.ResidentMiB ? "met" : "missed",
      synthIdle.PeakResidentMiB, synthIdle.PeakResidentMiB / bareIdle.PeakResidentMiB,
      bareIdle.PeakResidentMiB);
  std::printf(
      "bare Qt window with Japanese tab names: VmRSS %.1f MiB; the program with the built-in "
      "synthesizer open is %.2fx that\n",
      japaneseBareIdle.ResidentMiB, synthIdle.ResidentMiB / japaneseBareIdle.ResidentMiB);

  // Idle with no device open.
  writeConfig("[a]\r\ncanning=1\r\n");
  pid_t child = 0;
  const double ms = StartAndWaitForMap(exe, child);
  const TIdle idle = MeasureIdle(child, 10);
  const double emptyExitMs = StopTimed(child);
  std::printf("start-up without a device: %.1f ms (%.2fx the bare window)\n", ms, ms / bareMs);
  std::printf("empty history: close request to end of process: %.1f ms\n", emptyExitMs);
  std::printf("idle, no device open: %.3f %% CPU, %.1f wake-ups/s, %.1f MiB RSS\n", idle.CpuPercent,
              idle.WakeupsPerSecond, idle.ResidentMiB);

  // A history of 100,000 tests; the program saves it again at every close, so every start
  // reads the same history.
  constexpr int kEntries = 100000;
  WriteHistory(QFile::encodeName(folder.path()).toStdString(), kEntries);
  std::vector<double> historyTimes;
  std::vector<double> historyCpu;
  std::vector<double> exitTimes;
  const double msPerTick = 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  std::vector<double> historyBareTimes;  // taking turns here too: the load changes meanwhile
  for (int i = 0; i < runs; ++i) {
    pid_t bareRun = 0;
    const double bareRunMs = StartAndWaitForMap(self, bareRun);
    Stop(bareRun);
    if (bareRunMs >= 0) historyBareTimes.push_back(bareRunMs);
    pid_t run = 0;
    const double startMs = StartAndWaitForMap(exe, run);
    // On a busy machine the wall time mostly counts waiting for a processor; the CPU time the
    // program used up to its window does not.
    historyCpu.push_back(static_cast<double>(CpuTicks(run)) * msPerTick);
    if (i == runs - 1) {
      const TIdle settled = MeasureIdle(run, 2);
      std::printf("history of %d tests: %.1f MiB RSS with the window open\n", kEntries,
                  settled.ResidentMiB);
    }
    const double exitMs = StopTimed(run);
    if (startMs < 0) {
      std::fprintf(stderr, "history run %d: no window within 20 s\n", i);
      return 1;
    }
    historyTimes.push_back(startMs);
    exitTimes.push_back(exitMs);
  }
  std::sort(historyTimes.begin(), historyTimes.end());
  std::sort(exitTimes.begin(), exitTimes.end());
  std::sort(historyCpu.begin(), historyCpu.end());
  std::printf("history of %d tests: CPU time up to the window mapped (%d runs) median %.0f ms\n",
              kEntries, runs, historyCpu[historyCpu.size() / 2]);
  std::printf(
      "history of %d tests: start-up to window mapped (%d runs) median %.1f ms, min %.1f ms, "
      "max %.1f ms: %s\n",
      kEntries, runs, historyTimes[historyTimes.size() / 2], historyTimes.front(),
      historyTimes.back(),
      AgainstGoal(historyTimes[historyTimes.size() / 2], Median(historyBareTimes), 3.0).c_str());
  std::printf("bare Qt window, taking turns with the history's starts: median %.1f ms\n",
              Median(historyBareTimes));
  std::printf(
      "history of %d tests: close request to end of process, saving the files (%d runs) median "
      "%.1f ms, min %.1f ms, max %.1f ms\n",
      kEntries, runs, exitTimes[exitTimes.size() / 2], exitTimes.front(), exitTimes.back());
  std::printf("load average at the end: %s\n", LoadAverage().c_str());
  xcb_disconnect(keeper);
  return 0;
}
