#pragma once
// MIDI output: a device with sixteen channels whose messages a sender thread releases in
// one-millisecond passes. Public contract used by the window; internals may grow.
//
// Threads: the GUI thread calls everything here; the sender thread runs the passes and, from
// inside them, SendNow. Locks: the queue lock, then the device lock; never the other way.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "MidiOutput.h"

class TMidiDevice;

class TMidiChannel {
 public:
  static std::uint32_t MakeShortMessage(std::uint8_t channelNumber, std::uint8_t statusNibble,
                                        std::uint8_t data1, std::uint8_t data2);
  // Velocity 255 means the channel's last velocity (127 on a fresh channel).
  void NoteOn(std::int32_t delay, std::uint8_t note, std::uint8_t velocity);
  void PlayNote(std::uint8_t note, std::uint8_t velocity);
  void NoteOff(std::int32_t delay, std::uint8_t note);
  void ProgramChange(std::uint8_t program);
  // Drops this channel's queued events, then queues All Sound Off for the next pass.
  void Reset();
  // ... (the sender helper fills in the rest)
};

class TMidiDevice {
 public:
  // Lists the output's ports, creates channelCount (0..16) channels and starts the sender thread.
  TMidiDevice(std::unique_ptr<TMidiOutput> output, std::int32_t channelCount);
  ~TMidiDevice();

  const std::vector<std::string>& DeviceNames() const;  // UTF-8; line i is device index i
  std::int32_t FDeviceID = 0;                           // what Open opens
  bool Open();
  void Close();
  void SendNow(std::uint32_t message);
  void Schedule(std::int32_t delay, std::uint32_t message);
  TMidiChannel& Channel(std::int32_t i);
  void ResetAllChannels();
};
