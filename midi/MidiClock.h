#pragma once
// Time as the MIDI sender sees it. The real clock is the system's steady clock; tests pass a
// clock they drive by hand, so they never sleep.

#include <cstdint>
#include <memory>

class TMidiClock {
 public:
  virtual ~TMidiClock() = default;
  // Milliseconds on a steady clock. Wraps past 2^32 - 1; readers subtract as unsigned.
  virtual std::uint32_t Now() = 0;
  // The sender's pause between two iterations: returns at (or just after) the clock's next
  // millisecond. Sender thread only.
  virtual void Sleep() = 0;
  // The sender found its queue empty and now waits for the next Schedule without sleeping in
  // steps. Called on the sender thread with the queue lock held. Nothing to do for a real clock.
  virtual void Idle() {}
  // The device asks its sender to stop; a Sleep in progress may return early. Any thread.
  virtual void Wake() {}
};

// CLOCK_MONOTONIC in milliseconds; Sleep waits for the next millisecond boundary.
std::shared_ptr<TMidiClock> MakeSteadyMidiClock();
