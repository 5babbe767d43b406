#pragma once
// Saves compressed data files on a worker thread of its own, so that keeping every finished
// test at once costs the window no pause. The caller hands over a snapshot of the payload; the
// worker writes it through SaveCompressedFile (atomic, as every save), one file at a time.
//
// Saves of one file coalesce: while it is being written, a newer snapshot waits, and a still
// newer one replaces the waiting one. So per file at most one save runs and one waits, and the
// newest state is what lands, however often the caller asks.

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ByteStream.h"
#include "FileStream.h"

// Collects a payload in memory, to be handed over whole.
class TPayloadStream : public TStream {
 public:
  void ReadBuffer(void* buf, std::size_t n) override;  // always throws EReadError
  void WriteBuffer(const void* buf, std::size_t n) override;
  bool CanRead(std::uint64_t n) override { return n == 0; }
  std::vector<std::uint8_t> Take() { return std::move(FBytes); }

 private:
  std::vector<std::uint8_t> FBytes;
};

// The payload of a menu library or a history (anything with SaveToStream) as it is now.
template <class T>
std::vector<std::uint8_t> SnapshotPayload(const T& owner) {
  TPayloadStream stream;
  owner.SaveToStream(stream);
  return stream.Take();
}

// Writes payload as the compressed data file path, atomically (SaveCompressedFile).
void WriteCompressedPayload(const std::string& path, const std::vector<std::uint8_t>& payload);

class TBackgroundSaver {
 public:
  // Told the failure's text, on the worker thread, when a save of a file fails after its
  // previous save succeeded (or was the first): a file that stays unwritable is told once, not
  // after every change.
  using TFailureEvent = std::function<void(const std::string& text)>;

  // Writes one file on the worker thread; by default WriteCompressedPayload.
  using TWriter = std::function<void(const std::string& path, const std::vector<std::uint8_t>&)>;

  explicit TBackgroundSaver(TFailureEvent onFailure = nullptr, TWriter writer = nullptr);
  // Drops the saves still waiting and waits for the one being written.
  ~TBackgroundSaver();
  TBackgroundSaver(const TBackgroundSaver&) = delete;
  TBackgroundSaver& operator=(const TBackgroundSaver&) = delete;

  // Writes payload as the compressed data file path, soon, on the worker thread.
  void Save(std::string path, std::vector<std::uint8_t> payload);
  // The same with a payload that the worker makes itself, from a snapshot the function holds:
  // a long history costs the caller only the snapshot. Called at most once, on the worker.
  // tag names the state saved (a change count, say): Landed tells it once the save has landed.
  // onLanded runs on the worker once this save has landed (not after a failure).
  using TPayloadMaker = std::function<std::vector<std::uint8_t>()>;
  void Save(std::string path, TPayloadMaker makePayload, std::uint64_t tag = 0,
            std::function<void()> onLanded = nullptr);
  // The last save of path that landed: its tag, and the file it made.
  struct TLanded {
    std::uint64_t Tag = 0;
    TFileIdentity File;
  };
  std::optional<TLanded> Landed(const std::string& path) const;
  // Drops the saves still waiting (the caller saves newer state itself next) and waits until
  // the one being written, if any, has landed or failed.
  void WaitForSaveInFlight();
  // Waits until every save asked for has been written or has failed.
  void WaitUntilIdle();
  // How many saves have been written (successfully or not) since the start.
  std::uint64_t Completed() const;

 private:
  struct TJob {
    std::string Path;
    TPayloadMaker Payload;
    std::uint64_t Tag = 0;
    std::function<void()> OnLanded;
  };

  void Run();

  TFailureEvent FOnFailure;
  TWriter FWriter;
  mutable std::mutex FLock;
  std::condition_variable FWake;  // a job waits, or the saver stops
  std::condition_variable FDone;  // a job has been written
  std::vector<TJob> FPending;     // at most one per file, oldest request first
  bool FRunning = false;
  bool FStopping = false;
  std::vector<std::string> FFailing;  // files whose last save failed (worker only)
  std::uint64_t FCompleted = 0;
  std::map<std::string, TLanded> FLanded;
  std::thread FWorker;  // last: starts once every field above exists
};
