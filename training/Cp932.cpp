#include "Cp932.h"

#include <iconv.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <stdexcept>

namespace {

struct TIconvCloser {
  void operator()(void* cd) const noexcept { iconv_close(static_cast<iconv_t>(cd)); }
};
using TIconvPtr = std::unique_ptr<void, TIconvCloser>;

// Opening a converter costs far more than a short conversion, so each thread keeps its own.
iconv_t Converter(const char* to, const char* from, TIconvPtr& slot) {
  if (!slot) {
    const iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
      throw std::runtime_error(std::string("文字コードの変換を準備できません: ") + from + " → " +
                               to);
    }
    slot.reset(cd);
  }
  iconv(static_cast<iconv_t>(slot.get()), nullptr, nullptr, nullptr, nullptr);
  return static_cast<iconv_t>(slot.get());
}

// Converts all of in; at a byte sequence that cannot be converted, onBad is given the input
// position and returns how many bytes to skip, after appending its own replacement to out.
template <typename OnBad>
void Convert(iconv_t cd, std::string_view in, std::string& out, OnBad onBad) {
  char buffer[1024];
  const char* src = in.data();
  std::size_t left = in.size();
  while (left > 0) {
    char* dst = buffer;
    std::size_t room = sizeof buffer;
    const std::size_t rc = iconv(cd, const_cast<char**>(&src), &left, &dst, &room);
    out.append(buffer, static_cast<std::size_t>(dst - buffer));
    if (rc != static_cast<std::size_t>(-1)) break;
    const int err = errno;
    if (err == E2BIG) continue;
    // EILSEQ: cannot be converted here; EINVAL: cut off at the end, so all the rest goes.
    const std::size_t bad = onBad(src, left, out);
    const std::size_t skip = err == EINVAL ? left : std::min(left, bad);
    src += skip;
    left -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
}

// Length of the well-formed UTF-8 sequence at p, or 0.
std::size_t Utf8SequenceLength(const unsigned char* p, std::size_t left) {
  const unsigned char c = p[0];
  std::size_t len;
  std::uint32_t cp;
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (left < len) return 0;
  for (std::size_t i = 1; i < len; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
      (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) {
    return 0;
  }
  return len;
}

thread_local TIconvPtr tToUtf8;
thread_local TIconvPtr tFromUtf8;
thread_local TIconvPtr tToUtf16;

}  // namespace

std::string Utf8FromCp932(std::string_view cp932) {
  std::string out;
  out.reserve(cp932.size() * 3 / 2);
  Convert(Converter("UTF-8", "CP932", tToUtf8), cp932, out,
          [](const char*, std::size_t, std::string& o) {
            o += "\xEF\xBF\xBD";  // U+FFFD
            return std::size_t{1};
          });
  return out;
}

std::string Cp932FromUtf8(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  Convert(Converter("CP932", "UTF-8", tFromUtf8), utf8, out,
          [](const char* at, std::size_t left, std::string& o) {
            o += '?';
            // A whole character that CP932 lacks is skipped as one; a stray byte alone.
            const std::size_t len =
                Utf8SequenceLength(reinterpret_cast<const unsigned char*>(at), left);
            return len ? len : std::size_t{1};
          });
  return out;
}

std::u16string Utf16FromCp932(std::string_view cp932) {
  std::string bytes;
  bytes.reserve(cp932.size() * 2);
  Convert(Converter("UTF-16LE", "CP932", tToUtf16), cp932, bytes,
          [](const char*, std::size_t, std::string& o) {
            o += "\xFD\xFF";  // U+FFFD, little-endian
            return std::size_t{1};
          });
  std::u16string out(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                   (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  }
  return out;
}

bool SameAnswerText(const std::u16string& a, const std::u16string& b) {
  if (a == b) return true;
  // The length-counted form of u_strcasecmp: the same default case folding, and a NUL in a
  // damaged name does not end the comparison early.
  UErrorCode status = U_ZERO_ERROR;
  const int32_t order =
      u_strCaseCompare(a.data(), static_cast<int32_t>(a.size()), b.data(),
                       static_cast<int32_t>(b.size()), U_FOLD_CASE_DEFAULT, &status);
  return U_SUCCESS(status) && order == 0;
}

bool ExactNameMatch(std::string_view a, std::string_view b) { return a == b; }

bool SameAnswerName(std::string_view a, std::string_view b) {
  if (a == b) return true;
  return SameAnswerText(Utf16FromCp932(a), Utf16FromCp932(b));
}
