// The background saver: a snapshot lands on disk whole, saves of one file coalesce so that the
// newest state lands and a save in flight is never started again, and a failing file is told
// once per run of failures.

#include "BackgroundSaver.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include "Errors.h"
#include "MenuManager.h"
#include "RecordManager.h"
#include "TestSupport.h"
#include "Trainer.h"

namespace {

TBytes PayloadOf(int n) { return TPayload().I32(n).Text("entry " + std::to_string(n)).Bytes(); }

// Holds the worker inside the real writer until released, so a save is surely in flight.
class TGate {
 public:
  void Hold() {
    std::unique_lock lock(FLock);
    FHeld = true;
    FChanged.notify_all();
    FChanged.wait(lock, [&] { return FOpen; });
  }
  void WaitUntilHeld() {
    std::unique_lock lock(FLock);
    FChanged.wait(lock, [&] { return FHeld; });
  }
  void Open() {
    std::lock_guard lock(FLock);
    FOpen = true;
    FChanged.notify_all();
  }

 private:
  std::mutex FLock;
  std::condition_variable FChanged;
  bool FHeld = false;
  bool FOpen = false;
};

class BackgroundSaverTest : public ::testing::Test {
 protected:
  TTempDir Dir;
  std::string Records = Dir.File("records.dat");
  std::string Menus = Dir.File("menus.dat");
  TGate Gate;
  std::mutex WrittenLock;
  std::vector<TBytes> Written;  // the payloads written, in order
  // The real writer, held at the gate before its first file.
  TBackgroundSaver::TWriter GatedWriter() {
    return [this](const std::string& path, const std::vector<std::uint8_t>& payload) {
      Gate.Hold();
      WriteCompressedPayload(path, payload);
      std::lock_guard lock(WrittenLock);
      Written.push_back(payload);
    };
  }
};

}  // namespace

TEST_F(BackgroundSaverTest, ASnapshotLandsWholeAndAtomically) {
  TBackgroundSaver saver;
  saver.Save(Records, PayloadOf(1));
  saver.WaitUntilIdle();
  EXPECT_EQ(Decompress(ReadFileBytes(Records)), PayloadOf(1));
  EXPECT_EQ(Dir.Names(), std::vector<std::string>{"records.dat"});
  EXPECT_EQ(saver.Completed(), 1u);
}

TEST_F(BackgroundSaverTest, SavesAskedForDuringOneInFlightCoalesceIntoTheNewest) {
  TBackgroundSaver saver(nullptr, GatedWriter());
  saver.Save(Records, PayloadOf(0));
  Gate.WaitUntilHeld();  // the first save is in flight
  for (int n = 1; n <= 50; ++n) saver.Save(Records, PayloadOf(n));
  Gate.Open();
  saver.WaitUntilIdle();
  // The one in flight, then only the newest: two writes for fifty-one requests.
  EXPECT_EQ(Written, (std::vector<TBytes>{PayloadOf(0), PayloadOf(50)}));
  EXPECT_EQ(Decompress(ReadFileBytes(Records)), PayloadOf(50));
  EXPECT_EQ(saver.Completed(), 2u);
}

TEST_F(BackgroundSaverTest, EachFileKeepsItsOwnNewestSave) {
  TBackgroundSaver saver(nullptr, GatedWriter());
  saver.Save(Records, PayloadOf(0));
  Gate.WaitUntilHeld();
  saver.Save(Menus, PayloadOf(10));
  saver.Save(Records, PayloadOf(1));
  saver.Save(Menus, PayloadOf(11));
  saver.Save(Records, PayloadOf(2));
  Gate.Open();
  saver.WaitUntilIdle();
  EXPECT_EQ(Decompress(ReadFileBytes(Records)), PayloadOf(2));
  EXPECT_EQ(Decompress(ReadFileBytes(Menus)), PayloadOf(11));
  EXPECT_EQ(saver.Completed(), 3u);
}

TEST_F(BackgroundSaverTest, WaitingForTheSaveInFlightDropsTheOnesNotStarted) {
  TBackgroundSaver saver(nullptr, GatedWriter());
  saver.Save(Records, PayloadOf(0));
  Gate.WaitUntilHeld();
  // The waiting save tells when it is dropped: only then does the one in flight go on.
  std::promise<void> droppedSignal;
  std::future<void> dropped = droppedSignal.get_future();
  saver.Save(Records, [signal = std::shared_ptr<void>(nullptr, [&](void*) {
                         droppedSignal.set_value();
                       })] { return PayloadOf(1); });
  std::thread opener([&, dropped = std::move(dropped)] {
    dropped.wait();
    Gate.Open();
  });
  saver.WaitForSaveInFlight();
  opener.join();
  // The save in flight has landed before the wait ended; the waiting one never starts.
  EXPECT_EQ(Decompress(ReadFileBytes(Records)), PayloadOf(0));
  saver.WaitUntilIdle();
  EXPECT_EQ(saver.Completed(), 1u);
  EXPECT_EQ(Written.size(), 1u);
}

TEST_F(BackgroundSaverTest, AFailingFileIsToldOncePerRunOfFailures) {
  const std::string folder = Dir.File("sync");
  const std::string path = folder + "/records.dat";
  std::mutex lock;
  std::vector<std::string> told;
  TBackgroundSaver saver([&](const std::string& text) {
    std::lock_guard guard(lock);
    told.push_back(text);
  });
  auto saveAndWait = [&](int n) {
    saver.Save(path, PayloadOf(n));
    saver.WaitUntilIdle();
  };
  saveAndWait(1);  // the folder is missing
  saveAndWait(2);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].rfind(path + " を作れません: ", 0), 0u) << told[0];
  std::filesystem::create_directory(folder);
  saveAndWait(3);
  EXPECT_EQ(Decompress(ReadFileBytes(path)), PayloadOf(3));
  std::filesystem::remove_all(folder);
  saveAndWait(4);
  EXPECT_EQ(told.size(), 2u);
  EXPECT_EQ(saver.Completed(), 4u);
}

TEST_F(BackgroundSaverTest, SnapshotIsThePayloadTheFileWriterWrites) {
  TRecordManager history;
  const auto menu = MakeDefaultMenu();
  TTrainer trainer;
  for (int e = 0; e < 3; ++e) {
    trainer.Start(*menu);
    while (!trainer.Advance(e)) {
    }
    history.Add(trainer.Record());
  }
  history.SaveToFile(Records);
  EXPECT_EQ(SnapshotPayload(history), Decompress(ReadFileBytes(Records)));
}

TEST_F(BackgroundSaverTest, TheLandedEventIsThatOfTheSaveThatLandedAndNeverOfAFailure) {
  std::vector<int> landed;  // written on the worker, read once it is idle
  TBackgroundSaver saver(nullptr, GatedWriter());
  auto save = [&](const std::string& path, int n) {
    saver.Save(
        path, [n] { return PayloadOf(n); }, 0, [&landed, n] { landed.push_back(n); });
  };
  save(Records, 0);
  Gate.WaitUntilHeld();
  save(Records, 1);
  save(Records, 2);  // replaces 1, event and all
  save(Dir.File("missing/records.dat"), 3);
  Gate.Open();
  saver.WaitUntilIdle();
  EXPECT_EQ(landed, (std::vector<int>{0, 2}));
}
