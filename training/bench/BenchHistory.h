#pragma once
// What the history benchmarks share: a scratch folder and histories of finished tests of the
// default menu with random answers, built once per size.

#include <unistd.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "MenuManager.h"
#include "Random.h"
#include "RecordManager.h"
#include "Trainer.h"

// A folder of this run's own under /tmp; the benchmark removes it at its end.
inline std::string BenchFolder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/tonfalo-bench-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) std::abort();
    return std::string(made);
  }();
  return folder;
}

// A history of `entries` finished tests of 30 questions; the same one for every call.
inline TRecordManager& BenchHistory(int entries) {
  static std::map<int, std::unique_ptr<TRecordManager>> histories;
  std::unique_ptr<TRecordManager>& history = histories[entries];
  if (!history) {
    history = std::make_unique<TRecordManager>();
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
