// What keeping a history at once costs the window: taking a snapshot of the history's records
// (on the window's thread) and handing it to the background saver, for 20,000 and 100,000
// tests of 30 questions. Putting it in stream form and writing it, on the saver's thread, are
// measured for comparison.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "BackgroundSaver.h"
#include "BenchHistory.h"

namespace {

// What the saver's thread does first: the snapshot in stream form.
void BM_Payload(benchmark::State& state) {
  const TRecordManager& history = BenchHistory(static_cast<int>(state.range(0)));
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
  const TRecordManager& history = BenchHistory(static_cast<int>(state.range(0)));
  TBackgroundSaver saver;
  const std::string path = BenchFolder() + "/records.dat";
  for (auto _ : state) {
    saver.Save(path, [snapshot = history.Snapshot()] { return SnapshotPayload(snapshot); });
  }
  saver.WaitUntilIdle();  // outside the timed loop
}

// One save from start to the file on disk, on the saver's thread.
void BM_BackgroundSaveLands(benchmark::State& state) {
  const TRecordManager& history = BenchHistory(static_cast<int>(state.range(0)));
  TBackgroundSaver saver;
  const std::string path = BenchFolder() + "/records.dat";
  for (auto _ : state) {
    saver.Save(path, [snapshot = history.Snapshot()] { return SnapshotPayload(snapshot); });
    saver.WaitUntilIdle();
  }
}

}  // namespace

BENCHMARK(BM_Payload)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartBackgroundSave)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BackgroundSaveLands)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::filesystem::remove_all(BenchFolder());
  return 0;
}
