#pragma once
// The bytes of a packed short message as they go on the wire.

#include <cstddef>
#include <cstdint>
#include <vector>

// 3 for status 8x, 9x, Ax, Bx, Ex; 2 for Cx, Dx; 0 for anything that is not a channel voice
// status (the channel operations never make one).
std::size_t ShortMessageLength(std::uint32_t message);
// The status byte and data bytes, ShortMessageLength(message) of them.
std::vector<std::uint8_t> ShortMessageBytes(std::uint32_t message);
