#pragma once
// The one integer conversion for typed numbers and the "canning" value: leading spaces, an
// optional sign, then decimal digits within the 32-bit signed range, or hexadecimal digits after
// "$", "x", "X", "0x" or "0X" that fit in 32 bits (taken as a 32-bit pattern); nothing may follow.

#include <cstdint>
#include <optional>
#include <string_view>

std::optional<std::int32_t> TryStrToInt(std::string_view text);
// Throws EConvertError with the text "数字を入力してください" when the text is no integer.
std::int32_t StrToInt(std::string_view text);
