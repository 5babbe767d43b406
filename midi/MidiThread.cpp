#include "MidiThread.h"

#include <algorithm>

#include "MidiDevice.h"
#include "SenderPriority.h"

TMidiThread::TMidiThread(TMidiDevice& device, std::shared_ptr<TMidiClock> clock)
    : FDevice(device), FClock(std::move(clock)) {
  FThread = std::thread([this] { Execute(); });
}

TMidiThread::~TMidiThread() {
  RequestStop();
  if (FThread.joinable()) FThread.join();
  FQueue.clear();  // pending events are dropped unsent
}

void TMidiThread::RequestStop() {
  {
    std::lock_guard<std::mutex> lock(FQueueLock);
    FStopRequested = true;
  }
  FQueueChanged.notify_all();
  FClock->Wake();
}

void TMidiThread::Schedule(std::int32_t delay, std::uint32_t message) {
  bool wasEmpty;
  {
    std::lock_guard<std::mutex> lock(FQueueLock);
    wasEmpty = FQueue.empty();
    FQueue.push_back(TMidiEvent{delay, message});
  }
  if (wasEmpty) FQueueChanged.notify_one();
}

void TMidiThread::DropChannel(std::int32_t channel) {
  std::lock_guard<std::mutex> lock(FQueueLock);
  std::erase_if(FQueue, [channel](const TMidiEvent& event) {
    return static_cast<std::int32_t>(event.Message & 0x0Fu) == channel;
  });
}

std::size_t TMidiThread::PendingCount() {
  std::lock_guard<std::mutex> lock(FQueueLock);
  return FQueue.size();
}

void TMidiThread::Execute() {
  RaiseSenderPriority();
  std::unique_lock<std::mutex> lock(FQueueLock);
  while (!FStopRequested) {
    if (!FFirstIteration && FQueue.empty()) {
      FClock->Idle();
      FQueueChanged.wait(lock, [this] { return FStopRequested || !FQueue.empty(); });
      if (FStopRequested) break;
      // Passes over an empty queue change nothing, so none were lost while waiting; the new
      // events count from the next clock millisecond on.
      FPreviousReading = FClock->Now();
    }
    lock.unlock();
    FClock->Sleep();
    const std::uint32_t reading = FClock->Now();
    lock.lock();
    if (FStopRequested) break;
    Iterate(reading);
  }
}

void TMidiThread::Iterate(std::uint32_t clockReading) {
  std::uint32_t elapsed = 0;
  if (FFirstIteration) {
    FFirstIteration = false;
  } else {
    elapsed = clockReading - FPreviousReading;  // unsigned: a wrap still gives the true gap
  }
  FPreviousReading = clockReading;
  RunPasses(std::min(elapsed, kMaxPassesPerIteration));
}

void TMidiThread::RunPasses(std::uint32_t count) {
  for (std::uint32_t pass = 0; pass < count && !FQueue.empty(); ++pass) {
    FDue.clear();
    for (TMidiEvent& event : FQueue) {
      // Counting down from a delay of 1 or less would only reach 0 or below: send it now. Testing
      // before subtracting keeps a delay near the 32-bit minimum from overflowing.
      if (event.Delay <= 1) {
        FDue.push_back(event.Message);
        event.Delay = 0;
      } else {
        --event.Delay;
      }
    }
    if (FDue.empty()) continue;
    FDevice.SendPass(FDue);
    std::erase_if(FQueue, [](const TMidiEvent& event) { return event.Delay == 0; });
  }
}
