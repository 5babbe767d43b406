// Loads and saves a history of 20,000 and one of 100,000 tests of 30 questions of the default
// menu, and builds one score table from all of them. Prints the file's size and the peak memory
// of each step; each step is measured in a fresh process of its own ("--peak load|save|table
// FILE"), so one step's peak does not hide another's.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "BenchHistory.h"
#include "ScoreTable.h"

namespace {

constexpr int kSizes[] = {20000, 100000};

// The resident-set high-water mark of this process image (VmHWM starts afresh at exec, unlike
// getrusage's ru_maxrss, which Linux carries across it).
long PeakRssKiB() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, status)) {
    if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
  }
  std::fclose(status);
  return kib;
}

std::string HistoryPath(int entries) {
  return BenchFolder() + "/records-" + std::to_string(entries) + ".dat";
}

// The shared history, saved once for the load benchmark.
TRecordManager& History(int entries) {
  TRecordManager& history = BenchHistory(entries);
  const std::string path = HistoryPath(entries);
  if (!std::filesystem::exists(path)) history.SaveToFile(path);
  return history;
}

void BM_SaveHistory(benchmark::State& state) {
  const auto entries = static_cast<int>(state.range(0));
  const TRecordManager& history = History(entries);
  const std::string path = BenchFolder() + "/saved.dat";
  for (auto _ : state) history.SaveToFile(path);
  state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(path));
}

void BM_LoadHistory(benchmark::State& state) {
  const auto entries = static_cast<int>(state.range(0));
  History(entries);
  for (auto _ : state) {
    TRecordManager loaded;
    loaded.LoadFromFile(HistoryPath(entries));
    benchmark::DoNotOptimize(loaded.Count());
  }
  state.counters["file_bytes"] =
      static_cast<double>(std::filesystem::file_size(HistoryPath(entries)));
}

void BM_BuildScoreTable(benchmark::State& state) {
  const TRecordManager& history = History(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    TScoreTable table = NewScoreTable(history.Items(0).Menu()->AnswerCount());
    for (std::int32_t i = 0; i < history.Count(); ++i) CountRecord(table, history.Items(i));
    benchmark::DoNotOptimize(TableSum(table));
  }
}

BENCHMARK(BM_LoadHistory)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveHistory)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildScoreTable)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

// One step in a process of its own; prints the process's peak resident memory.
int MeasurePeak(const std::string& step, const std::string& path) {
  const long start = PeakRssKiB();
  TRecordManager history;
  history.LoadFromFile(path);
  const long loaded = PeakRssKiB();
  if (step == "save") {
    history.SaveToFile(path + ".out");
  } else if (step == "table") {
    TScoreTable table = NewScoreTable(history.Items(0).Menu()->AnswerCount());
    for (std::int32_t i = 0; i < history.Count(); ++i) CountRecord(table, history.Items(i));
    benchmark::DoNotOptimize(TableSum(table));
  }
  std::printf("peak memory, %-5s: %6ld KiB (process start %ld KiB, after the load %ld KiB)\n",
              step.c_str(), PeakRssKiB(), start, loaded);
  return 0;
}

void RunPeakStep(const char* step, int entries) {
  const std::string path = HistoryPath(entries);
  char* const args[] = {const_cast<char*>("/proc/self/exe"), const_cast<char*>("--peak"),
                        const_cast<char*>(step), const_cast<char*>(path.c_str()), nullptr};
  pid_t child;
  if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, args, environ) == 0) {
    std::fflush(stdout);
    int status;
    waitpid(child, &status, 0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--peak") return MeasurePeak(argv[2], argv[3]);
  benchmark::Initialize(&argc, argv);
  for (const int entries : kSizes) {
    History(entries);
    std::printf("history of %d entries: %ju bytes in records.dat\n", entries,
                static_cast<std::uintmax_t>(std::filesystem::file_size(HistoryPath(entries))));
    std::fflush(stdout);
    for (const char* step : {"load", "save", "table"}) RunPeakStep(step, entries);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(BenchFolder());
  return 0;
}
