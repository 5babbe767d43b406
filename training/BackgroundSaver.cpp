/*
 * Writes files on one worker thread, so callers hand over a snapshot and go on. Save queues a job
 * under FLock and wakes Run, which takes jobs from the front, makes and writes the payload without
 * the lock, then records the outcome under it and signals FDone for the waiting methods. Saves
 * still queued are dropped, not written, on destruction.
 */
#include "BackgroundSaver.h"

#include <exception>
#include <utility>

#include "Errors.h"
#include "FileStream.h"

void TPayloadStream::ReadBuffer(void*, std::size_t) {
  throw EReadError("書き込み用のデータからは読み込めません");
}

void TPayloadStream::WriteBuffer(const void* buf, std::size_t n) {
  const auto* p = static_cast<const std::uint8_t*>(buf);
  FBytes.insert(FBytes.end(), p, p + n);
}

void WriteCompressedPayload(const std::string& path, const std::vector<std::uint8_t>& payload) {
  SaveCompressedFile(path,
                     [&](TStream& stream) { stream.WriteBuffer(payload.data(), payload.size()); });
}

TBackgroundSaver::TBackgroundSaver(TFailureEvent onFailure, TWriter writer)
    : FOnFailure(std::move(onFailure)),
      FWriter(writer ? std::move(writer) : TWriter(WriteCompressedPayload)),
      FWorker([this] { Run(); }) {}

TBackgroundSaver::~TBackgroundSaver() {
  std::vector<TJob> dropped;
  {
    std::lock_guard lock(FLock);
    FStopping = true;
    dropped.swap(FPending);
  }
  FWake.notify_all();
  FWorker.join();
}

void TBackgroundSaver::Save(std::string path, std::vector<std::uint8_t> payload) {
  // The maker moves its bytes out, so it yields the payload once; Run calls it once per job.
  Save(std::move(path), [payload = std::move(payload)]() mutable { return std::move(payload); });
}

void TBackgroundSaver::Save(std::string path, TPayloadMaker makePayload, std::uint64_t tag,
                            std::function<void()> onLanded) {
  TJob job{std::move(path), std::move(makePayload), tag, std::move(onLanded)};
  {
    std::lock_guard lock(FLock);
    if (FStopping) return;
    const auto same = std::find_if(FPending.begin(), FPending.end(),
                                   [&](const TJob& j) { return j.Path == job.Path; });
    // A newer save takes the queued one's place in line: with A, B queued, another A is still
    // written before B, and the older A's OnLanded never runs. A job already being written has
    // left the queue, so it is not replaced.
    if (same != FPending.end()) {
      std::swap(same->Payload, job.Payload);  // the older snapshot is freed outside the lock
      same->Tag = job.Tag;
      std::swap(same->OnLanded, job.OnLanded);
    } else {
      FPending.push_back(std::move(job));
    }
  }
  FWake.notify_one();
}

void TBackgroundSaver::WaitForSaveInFlight() {
  {
    // Declared before the lock, so it is destroyed after the unlock.
    std::vector<TJob> dropped;
    std::lock_guard lock(FLock);
    dropped.swap(FPending);
  }  // the snapshots the dropped saves held are gone before the wait
  std::unique_lock lock(FLock);
  FDone.wait(lock, [&] { return !FRunning; });
}

void TBackgroundSaver::WaitUntilIdle() {
  std::unique_lock lock(FLock);
  FDone.wait(lock, [&] { return !FRunning && FPending.empty(); });
}

std::optional<TBackgroundSaver::TLanded> TBackgroundSaver::Landed(const std::string& path) const {
  std::lock_guard lock(FLock);
  const auto found = FLanded.find(path);
  if (found == FLanded.end()) return std::nullopt;
  return found->second;
}

std::uint64_t TBackgroundSaver::Completed() const {
  std::lock_guard lock(FLock);
  return FCompleted;
}

void TBackgroundSaver::Run() {
  for (;;) {
    TJob job;
    {
      std::unique_lock lock(FLock);
      FWake.wait(lock, [&] { return FStopping || !FPending.empty(); });
      if (FStopping) return;
      job = std::move(FPending.front());
      FPending.erase(FPending.begin());
      // Set in the same locked step as the removal, or WaitUntilIdle could see an empty queue
      // while this job is unwritten.
      FRunning = true;
    }
    std::string failure;
    try {
      // The payload is made here on the worker, so an exception from the maker counts as a failed
      // save too.
      FWriter(job.Path, job.Payload());
    } catch (const std::exception& e) {
      failure = e.what();
    } catch (...) {
      failure = job.Path + " を書き込めません";
    }
    std::optional<TFileIdentity> made;
    if (failure.empty()) made = IdentityOf(job.Path);
    if (failure.empty() && job.OnLanded) {
      try {
        job.OnLanded();
      } catch (...) {
        // What follows a landed save is a courtesy; the save itself stands.
      }
    }
    // A path is reported once per run of failures: fail, fail, succeed, fail tells the listener at
    // the first and the fourth.
    const auto failing = std::find(FFailing.begin(), FFailing.end(), job.Path);
    const bool tell = !failure.empty() && failing == FFailing.end();
    if (failure.empty() && failing != FFailing.end()) FFailing.erase(failing);
    if (tell) FFailing.push_back(job.Path);
    const std::string path = job.Path;
    const std::uint64_t tag = job.Tag;
    // Frees the snapshot and callbacks before FRunning clears, so a waiter never returns while
    // they are still held.
    job = {};
    if (tell && FOnFailure) {
      try {
        FOnFailure(failure);
      } catch (...) {
        // Whoever listens has nobody left to tell.
      }
    }
    {
      std::lock_guard lock(FLock);
      if (made) {
        FLanded[path] = TLanded{tag, *made};
      } else {
        FLanded.erase(path);  // a failed save may have left anything
      }
      FRunning = false;
      ++FCompleted;
    }
    FDone.notify_all();
  }
}
