// What keeping a history at once costs the window: taking the snapshot of a history's payload
// (on the window's thread) and handing it to the background saver, for 20,000 and 100,000
// tests of 30 questions. The write itself, on the saver's thread, is measured for comparison.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "BackgroundSaver.h"
#include "MenuManager.h"
#include "Random.h"
#include "RecordManager.h"

namespace {

const TRecordManager& History(int entries) {
  static std::map<int, TRecordManager*> made;
  TRecordManager*& history = made[entries];
  if (!history) {
    history = new TRecordManager;
    RandomSeed(1);
    const auto menu = MakeDefaultMenu();
    TTrainer trainer;
    for (int e = 0; e < entries; ++e) {
      trainer.Start(*menu);
      while (!trainer.Advance(RandomInt(6))) {
      }
      history->Add(trainer.Record());
    }
  }
  return *history;
}

std::string Folder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/tonfalo-bench-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    return std::string(pattern);
  }();
  return folder;
}

void BM_Snapshot(benchmark::State& state) {
  const TRecordManager& history = History(static_cast<int>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto payload = SnapshotPayload(history);
    bytes = payload.size();
    benchmark::DoNotOptimize(payload.data());
  }
  state.counters["payload_MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// The whole cost on the window's thread: snapshot and hand-over, while saves coalesce.
void BM_StartBackgroundSave(benchmark::State& state) {
  const TRecordManager& history = History(static_cast<int>(state.range(0)));
  TBackgroundSaver saver;
  const std::string path = Folder() + "/records.dat";
  for (auto _ : state) saver.Save(path, SnapshotPayload(history));
  saver.WaitUntilIdle();  // outside the timed loop
}

// One save from start to the file on disk, on the saver's thread.
void BM_BackgroundSaveLands(benchmark::State& state) {
  const TRecordManager& history = History(static_cast<int>(state.range(0)));
  TBackgroundSaver saver;
  const std::string path = Folder() + "/records.dat";
  for (auto _ : state) {
    saver.Save(path, SnapshotPayload(history));
    saver.WaitUntilIdle();
  }
}

}  // namespace

BENCHMARK(BM_Snapshot)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartBackgroundSave)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BackgroundSaveLands)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::filesystem::remove_all(Folder());
  return 0;
}
