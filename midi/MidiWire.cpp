/*
 * Turns a packed short message into its wire bytes: the status nibble fixes the length, then that
 * many bytes are taken from the low end.
 */
#include "MidiWire.h"

#include "MidiEvent.h"

std::size_t ShortMessageLength(std::uint32_t message) {
  switch ((message >> 4) & 0x0Fu) {
    case kNoteOffStatus:
    case kNoteOnStatus:
    case kKeyPressureStatus:
    case kControlChangeStatus:
    case kPitchBendStatus:
      return 3;
    case kProgramChangeStatus:
    case kChannelPressureStatus:
      return 2;
    default:
      return 0;
  }
}

std::vector<std::uint8_t> ShortMessageBytes(std::uint32_t message) {
  std::vector<std::uint8_t> bytes;
  const std::size_t length = ShortMessageLength(message);
  // 0x643C90 gives 90, 3C, 64; length 0 gives no bytes.
  for (std::size_t i = 0; i < length; ++i)
    bytes.push_back(static_cast<std::uint8_t>(message >> (8 * i)));
  return bytes;
}
