// Loads and saves a history of 20,000 tests of 30 questions of the default menu, and builds one
// score table from all of them. Prints the file's size and the peak memory of each step.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "MenuManager.h"
#include "Random.h"
#include "RecordManager.h"
#include "ScoreTable.h"

namespace {

constexpr int kEntries = 20000;

long PeakRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

std::string Folder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/tonfalo-bench-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) std::abort();
    return std::string(made);
  }();
  return folder;
}

std::string HistoryPath() { return Folder() + "/records.dat"; }

// A history of finished tests with random answers, saved once for the load benchmark.
TRecordManager& History() {
  static TRecordManager* history = [] {
    auto* h = new TRecordManager;
    RandomSeed(1);
    const auto menu = MakeDefaultMenu();
    TTrainer trainer;
    for (int e = 0; e < kEntries; ++e) {
      trainer.Start(*menu);
      while (!trainer.Advance(RandomInt(6))) {
      }
      h->Add(trainer.Record());
    }
    h->SaveToFile(HistoryPath());
    return h;
  }();
  return *history;
}

void BM_SaveHistory(benchmark::State& state) {
  const TRecordManager& history = History();
  const std::string path = Folder() + "/saved.dat";
  const long before = PeakRssKiB();
  for (auto _ : state) history.SaveToFile(path);
  state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(path));
  state.counters["peak_rss_growth_KiB"] = static_cast<double>(PeakRssKiB() - before);
}

void BM_LoadHistory(benchmark::State& state) {
  History();
  const long before = PeakRssKiB();
  for (auto _ : state) {
    TRecordManager loaded;
    loaded.LoadFromFile(HistoryPath());
    benchmark::DoNotOptimize(loaded.Count());
  }
  state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(HistoryPath()));
  state.counters["peak_rss_growth_KiB"] = static_cast<double>(PeakRssKiB() - before);
}

void BM_BuildScoreTable(benchmark::State& state) {
  const TRecordManager& history = History();
  const long before = PeakRssKiB();
  for (auto _ : state) {
    TScoreTable table = NewScoreTable(history.Items(0).Menu()->AnswerCount());
    for (std::int32_t i = 0; i < history.Count(); ++i) CountRecord(table, history.Items(i));
    benchmark::DoNotOptimize(TableSum(table));
  }
  state.counters["peak_rss_growth_KiB"] = static_cast<double>(PeakRssKiB() - before);
}

}  // namespace

BENCHMARK(BM_LoadHistory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveHistory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildScoreTable)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const long start = PeakRssKiB();
  History();
  std::printf("history of %d entries: %ju bytes on disk; peak memory %ld KiB (%ld KiB to build)\n",
              kEntries, static_cast<std::uintmax_t>(std::filesystem::file_size(HistoryPath())),
              PeakRssKiB(), PeakRssKiB() - start);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(Folder());
  std::printf("peak memory of the whole run: %ld KiB\n", PeakRssKiB());
  return 0;
}
