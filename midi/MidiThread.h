#pragma once
// The sender thread: counts queued delays down in one-millisecond passes and sends each message
// through its device when its delay runs out.
//
// Rules the callers rely on:
// - An event takes part in every pass that begins after it was queued; an event queued with
//   delay d goes out in the max(d, 1)-th of them (delays 0, 1 and below in the first).
// - The passes follow the millisecond clock: each iteration runs as many passes as milliseconds
//   went by since the previous one, at most 1000. The first iteration runs none.
// - Events due in one pass go out in the order they were queued, handed to the port together.
// - While the queue is empty the thread waits for Schedule instead of iterating; the events that
//   wake it take part in the passes from the next clock millisecond on, so what goes out is the
//   same as with uninterrupted passes.
//
// Locks: the queue lock, held for a whole burst of passes, then the device lock inside
// TMidiDevice::SendPass. Schedule and DropChannel take only the queue lock.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "MidiClock.h"
#include "MidiEvent.h"

class TMidiDevice;

class TMidiThread {
 public:
  // Starts the thread at once. `device` must outlive this object.
  TMidiThread(TMidiDevice& device, std::shared_ptr<TMidiClock> clock);
  // Stops and joins the thread, then frees the events still queued without sending them.
  ~TMidiThread();
  TMidiThread(const TMidiThread&) = delete;
  TMidiThread& operator=(const TMidiThread&) = delete;

  // Appends an event to the queue and wakes an idle thread. Any thread.
  void Schedule(std::int32_t delay, std::uint32_t message);
  // Removes every queued event of the channel (the low nibble of its status byte), keeping the
  // others in order.
  void DropChannel(std::int32_t channel);
  // Asks the thread to stop (also from the thread's own passes); the destructor waits for it.
  void RequestStop();

  std::size_t PendingCount();

 private:
  void Execute();
  // One iteration at the given clock reading (queue lock held): the elapsed count since the
  // previous iteration, capped at 1000, then that many passes.
  void Iterate(std::uint32_t clockReading);
  // The pass function (queue lock held).
  void RunPasses(std::uint32_t count);

  static constexpr std::uint32_t kMaxPassesPerIteration = 1000;

  TMidiDevice& FDevice;
  std::shared_ptr<TMidiClock> FClock;
  std::mutex FQueueLock;
  std::condition_variable FQueueChanged;
  std::vector<TMidiEvent> FQueue;   // guarded by FQueueLock, in the order queued
  std::vector<std::uint32_t> FDue;  // what the current pass sends; kept to spare allocations
  std::atomic<bool> FStopRequested{false};
  // Sender-thread state of the iterations.
  bool FFirstIteration = true;
  std::uint32_t FPreviousReading = 0;
  std::thread FThread;  // last: starts once everything above exists
};
