/*
 * Turns typed text into a signed 32-bit number in one left-to-right pass over spaces, sign,
 * hexadecimal prefix and digits. TryStrToInt does the work and answers nullopt for unusable text;
 * StrToInt calls it and throws instead.
 */
#include "IntConvert.h"

#include "Errors.h"

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::int32_t> TryStrToInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  bool hex = false;
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  // Also catches a lone sign or prefix: "0x" moves i to 2, the end of the text.
  if (i == text.size()) return std::nullopt;  // no digits at all

  std::uint64_t value = 0;
  if (hex) {
    for (; i < text.size(); ++i) {
      const int d = HexDigit(text[i]);
      if (d < 0) return std::nullopt;
      value = value * 16 + static_cast<std::uint64_t>(d);
      // Checking after each digit keeps value under 2^32 before the next multiplication, so the
      // 64-bit accumulator cannot wrap.
      if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    // A 32-bit pattern: $FFFFFFFF is -1, and a sign negates the pattern.
    const std::uint32_t pattern = static_cast<std::uint32_t>(value);
    return static_cast<std::int32_t>(negative ? 0u - pattern : pattern);
  }
  // The negative side reaches one further: "-2147483648" passes, "2147483648" does not.
  const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > limit) return std::nullopt;
  }
  return static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(value)
                                            : static_cast<std::int64_t>(value));
}

std::int32_t StrToInt(std::string_view text) {
  if (auto v = TryStrToInt(text)) return *v;
  throw EConvertError("数字を入力してください");
}
