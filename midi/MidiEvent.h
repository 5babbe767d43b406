#pragma once
// A queued MIDI message and the MIDI numbers the channels use.

#include <cstdint>

// One message waiting in the sender's queue.
struct TMidiEvent {
  // Passes (milliseconds) still to wait; the event goes out in the pass that brings it to 0 or
  // below.
  std::int32_t Delay = 0;
  // Packed short message: status in bits 0-7, data 1 in 8-15, data 2 in 16-23.
  std::uint32_t Message = 0;
};

// Status nibbles (the high half of a status byte).
constexpr std::uint8_t kNoteOffStatus = 0x8;
constexpr std::uint8_t kNoteOnStatus = 0x9;
constexpr std::uint8_t kKeyPressureStatus = 0xA;
constexpr std::uint8_t kControlChangeStatus = 0xB;
constexpr std::uint8_t kProgramChangeStatus = 0xC;
constexpr std::uint8_t kChannelPressureStatus = 0xD;
constexpr std::uint8_t kPitchBendStatus = 0xE;

constexpr std::uint8_t kAllSoundOff = 120;  // controller number
constexpr std::uint8_t kFreshVelocity = 127;
constexpr std::uint8_t kSameVelocity = 255;  // NoteOn velocity meaning "the channel's last one"
constexpr std::int32_t kMaxChannels = 16;    // the channel number lives in the status byte
