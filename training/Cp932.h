#pragma once
// Text kept by the program is CP932 bytes; the window shows UTF-8. Conversion goes through
// glibc iconv "CP932" (never "SHIFT_JIS", which maps 5C to the yen sign and lacks the NEC rows).

#include <string>
#include <string_view>

// Invalid or truncated byte sequences decode to U+FFFD; the stored bytes are never changed.
std::string Utf8FromCp932(std::string_view cp932);

// A character CP932 lacks (an emoji, say) becomes "?". Invalid UTF-8 also becomes "?".
std::string Cp932FromUtf8(std::string_view utf8);

// Exact name match: the bytes are equal.
bool ExactNameMatch(std::string_view a, std::string_view b);

// Same answer: the decoded texts are equal under Unicode default case folding (ICU
// u_strcasecmp). C4 = c4 and Ｃ４ = ｃ４; C4 != Ｃ４, どみそ != ドミソ, ドミソ != ﾄﾞﾐｿ.
bool SameAnswerName(std::string_view a, std::string_view b);

// The decoded text of a CP932 name, as SameAnswerText compares it. Decoding each name once and
// comparing the results is how a menu derives its answers without decoding per pair.
std::u16string Utf16FromCp932(std::string_view cp932);
// Equal under Unicode default case folding.
bool SameAnswerText(const std::u16string& a, const std::u16string& b);
