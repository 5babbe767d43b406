#pragma once
// A device over a recording port and a hand clock, with helpers that move time.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "HandClock.h"
#include "MidiDevice.h"
#include "RecordingMidiOutput.h"

using TSent = std::pair<std::uint32_t, std::uint32_t>;  // clock reading, packed message

class TMidiFixture : public ::testing::Test {
 protected:
  static constexpr std::uint32_t kStart = 1000;

  // A device with two ports and 16 channels; `open` opens port 0. The sender has not run its
  // first iteration yet: call Start (or schedule first, then Start).
  void MakeDevice(bool open = true, std::uint32_t start = kStart) {
    Clock = std::make_shared<THandClock>(start);
    Device = std::make_unique<TMidiDevice>(
        std::make_unique<TRecordingMidiOutput>(std::vector<std::string>{"ポート A", "ポート B"},
                                               Record, Clock),
        16, Clock);
    if (open) {
      ASSERT_TRUE(Device->Open());
    }
  }

  // Runs the sender's first iteration at the clock's current reading.
  void Start() { ASSERT_TRUE(Clock->Step(Clock->Now())); }

  // One iteration at `reading`.
  void StepAt(std::uint32_t reading) { ASSERT_TRUE(Clock->Step(reading)) << reading; }

  // Moves the clock millisecond by millisecond up to `reading`, one iteration each, as an
  // uninterrupted sender would; while the sender is idle with nothing queued the clock just runs.
  void RunUntil(std::uint32_t reading) {
    while (Clock->Now() != reading) {
      const std::uint32_t next = Clock->Now() + 1;
      if (Clock->IsIdle() && Device->PendingCount() == 0) {
        Clock->Set(next);
      } else {
        StepAt(next);
      }
    }
  }

  std::vector<TSent> Sent() const {
    std::vector<TSent> sent;
    for (const auto& message : Record->Messages()) sent.emplace_back(message.Time, message.Message);
    return sent;
  }

  TMidiChannel& Ch(std::int32_t i) { return Device->Channel(i); }

  std::shared_ptr<TMidiRecord> Record = std::make_shared<TMidiRecord>();
  std::shared_ptr<THandClock> Clock;
  std::unique_ptr<TMidiDevice> Device;
};

// Packed messages used across the tests.
inline std::uint32_t NoteOnMsg(std::uint8_t channel, std::uint8_t note, std::uint8_t velocity) {
  return TMidiChannel::MakeShortMessage(channel, kNoteOnStatus, note, velocity);
}
inline std::uint32_t SoundOffMsg(std::uint8_t channel) {
  return TMidiChannel::MakeShortMessage(channel, kControlChangeStatus, kAllSoundOff, 0);
}
