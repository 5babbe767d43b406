/*
 * Turns notes, program changes and resets into packed MIDI messages and hands them to the device's
 * schedule with their delay.
 */
#include "MidiDevice.h"

namespace {

// A data byte has seven bits, so 128 and above become 0.
std::uint32_t DataByte(std::uint8_t value) { return value >= 128 ? 0u : value; }

}  // namespace

TMidiChannel::TMidiChannel(TMidiDevice& device, std::int32_t number)
    : FNumber(number), FDevice(device) {}

// Channel 2, nibble 9, note 60 and velocity 100 give 2 + 144 + 15360 + 6553600, which is 0x643C92.
std::uint32_t TMidiChannel::MakeShortMessage(std::uint8_t channelNumber, std::uint8_t statusNibble,
                                             std::uint8_t data1, std::uint8_t data2) {
  // The channel is added into the status byte, not or-ed.
  return static_cast<std::uint32_t>(channelNumber) + 16u * statusNibble + 256u * DataByte(data1) +
         65536u * DataByte(data2);
}

void TMidiChannel::NoteOn(std::int32_t delay, std::uint8_t note, std::uint8_t velocity) {
  // kSameVelocity repeats the channel's last velocity; any other value is remembered for next
  // time.
  if (velocity == kSameVelocity) velocity = FVelocity;
  FVelocity = velocity;
  FDevice.Schedule(
      delay, MakeShortMessage(static_cast<std::uint8_t>(FNumber), kNoteOnStatus, note, velocity));
}

void TMidiChannel::PlayNote(std::uint8_t note, std::uint8_t velocity) { NoteOn(0, note, velocity); }

// Sent as a note-on with velocity 0, which MIDI treats as a note-off; FVelocity stays untouched.
void TMidiChannel::NoteOff(std::int32_t delay, std::uint8_t note) {
  FDevice.Schedule(delay,
                   MakeShortMessage(static_cast<std::uint8_t>(FNumber), kNoteOnStatus, note, 0));
}

void TMidiChannel::ProgramChange(std::uint8_t program) {
  FDevice.Schedule(
      0, MakeShortMessage(static_cast<std::uint8_t>(FNumber), kProgramChangeStatus, program, 0));
}

void TMidiChannel::Reset() {
  FDevice.FThread->DropChannel(FNumber);
  FDevice.Schedule(0, MakeShortMessage(static_cast<std::uint8_t>(FNumber), kControlChangeStatus,
                                       kAllSoundOff, 0));
}
