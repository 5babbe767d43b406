#pragma once
// A millisecond clock the test moves by hand. The sender thread's Sleep blocks until the test
// lets exactly one iteration run at a reading it chooses, so tests never sleep and every send
// time is known in advance.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "MidiClock.h"

class THandClock final : public TMidiClock {
 public:
  explicit THandClock(std::uint32_t start) : FNow(start) {}

  std::uint32_t Now() override {
    std::lock_guard<std::mutex> lock(FLock);
    return FNow;
  }

  void Sleep() override {
    std::unique_lock<std::mutex> lock(FLock);
    FIdle = false;
    const std::uint64_t mine = ++FSleeps;
    FChanged.notify_all();
    FChanged.wait(lock, [&] { return FGrants >= mine || FWoken; });
  }

  void Idle() override {
    std::lock_guard<std::mutex> lock(FLock);
    FIdle = true;
    ++FIdles;
    FChanged.notify_all();
  }

  void Wake() override {
    std::lock_guard<std::mutex> lock(FLock);
    FWoken = true;
    FChanged.notify_all();
  }

  // Moves the clock without letting the sender iterate (it is idle, or has not woken yet).
  void Set(std::uint32_t reading) {
    std::lock_guard<std::mutex> lock(FLock);
    FNow = reading;
  }

  // Lets the sender run one iteration at `reading` and waits until it has finished it (it sleeps
  // again or waits idle). False when the sender did not reach its Sleep within a few seconds.
  bool Step(std::uint32_t reading) {
    std::unique_lock<std::mutex> lock(FLock);
    if (!FChanged.wait_for(lock, kPatience, [&] { return FSleeps > FGrants; })) return false;
    FNow = reading;
    ++FGrants;
    const std::uint64_t idlesBefore = FIdles;
    FChanged.notify_all();
    return FChanged.wait_for(lock, kPatience,
                             [&] { return FSleeps > FGrants || FIdles > idlesBefore; });
  }

  // True once the sender waits for work with an empty queue (until its next Sleep).
  bool IsIdle() {
    std::lock_guard<std::mutex> lock(FLock);
    return FIdle;
  }
  std::uint64_t Sleeps() {
    std::lock_guard<std::mutex> lock(FLock);
    return FSleeps;
  }
  std::uint64_t Idles() {
    std::lock_guard<std::mutex> lock(FLock);
    return FIdles;
  }

 private:
  static constexpr std::chrono::seconds kPatience{10};
  std::mutex FLock;
  std::condition_variable FChanged;
  std::uint32_t FNow;
  std::uint64_t FSleeps = 0;  // Sleeps the sender entered
  std::uint64_t FGrants = 0;  // Sleeps the test ended
  std::uint64_t FIdles = 0;
  bool FIdle = false;
  bool FWoken = false;
};
