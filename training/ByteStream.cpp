/*
 * Builds 32-bit integers, doubles and length-prefixed strings on two primitives, ReadBuffer and
 * WriteBuffer, that each stream class supplies, and implements the stream held in memory. Shifts
 * place the bytes, so the stored form does not depend on the machine's byte order. A length found
 * in the data passes ReadCount and ExpectBytes before ReadBytes allocates for it, block by block.
 * TMemoryStream keeps one vector and a read position; writing appends and leaves the position
 * where it is.
 */
#include "ByteStream.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "Errors.h"

namespace {

void PutLE32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

std::uint32_t GetLE32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

std::int32_t TStream::ReadInt32() {
  std::uint8_t b[4];
  ReadBuffer(b, sizeof b);
  return static_cast<std::int32_t>(GetLE32(b));
}

void TStream::WriteInt32(std::int32_t v) {
  std::uint8_t b[4];
  PutLE32(b, static_cast<std::uint32_t>(v));
  WriteBuffer(b, sizeof b);
}

double TStream::ReadDouble() {
  std::uint8_t b[8];
  ReadBuffer(b, sizeof b);
  const std::uint64_t bits =
      static_cast<std::uint64_t>(GetLE32(b)) | (static_cast<std::uint64_t>(GetLE32(b + 4)) << 32);
  double v;
  static_assert(sizeof v == sizeof bits);
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

void TStream::WriteDouble(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  std::uint8_t b[8];
  PutLE32(b, static_cast<std::uint32_t>(bits));
  PutLE32(b + 4, static_cast<std::uint32_t>(bits >> 32));
  WriteBuffer(b, sizeof b);
}

std::int32_t TStream::ReadCount(const char* what) {
  const std::int32_t n = ReadInt32();
  if (n < 0) {
    throw EReadError(std::string(what) + "が負の値です (" + std::to_string(n) + ")");
  }
  return n;
}

void ThrowCountBeyondData(const char* what, std::int64_t n) {
  throw EReadError(std::string(what) + " (" + std::to_string(n) +
                   ") が残りのデータより大きく、データが壊れています");
}

// A stream that cannot tell its length answers UINT64_MAX from MostLeft, so a long run passes here
// and a shortage shows only while reading.
void TStream::ExpectBytes(std::uint64_t n, const char* what, std::int64_t count) {
  if (n > kShortRun && n > MostLeft()) ThrowCountBeyondData(what, count);
}

std::string TStream::ReadBytes() { return ReadBytes("文字列の長さ"); }

std::string TStream::ReadBytes(const char* what) {
  return ReadBytes(what, static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()));
}

std::string TStream::ReadBytes(const char* what, std::size_t most) {
  // Pieces of this size at most are asked for beyond the bytes already read.
  constexpr std::size_t kPiece = 64 * 1024;
  const auto n = static_cast<std::size_t>(ReadCount(what));
  if (n > most) {
    throw EReadError(std::string(what) + " (" + std::to_string(n) + ") が " + std::to_string(most) +
                     " バイトを超えていて、データが壊れています");
  }
  ExpectBytes(n, what, static_cast<std::int64_t>(n));
  std::string s;
  // Short strings live inside the string object; only a longer one allocates.
  const std::size_t inlineCapacity = s.capacity();
  try {
    while (s.size() < n) {
      const std::size_t piece = std::min(n - s.size(), kPiece);
      if (s.size() + piece > s.capacity()) {
        // For n = 200000 the room asked for goes 65536, 131072, 200000: doubling, but capped at n.
        const std::size_t room = std::min(n, std::max(s.size() + piece, s.capacity() * 2));
        // The extra byte is for the terminating zero.
        if (room > inlineCapacity) Claim(room + 1);
        s.reserve(room);
      }
      const std::size_t at = s.size();
      s.resize(at + piece);
      ReadBuffer(s.data() + at, piece);
    }
  } catch (const EEndOfData&) {
    // A short run skipped the check in ExpectBytes, and MostLeft is only a bound, so the data can
    // still end here; the error then names the length field.
    ThrowCountBeyondData(what, static_cast<std::int64_t>(n));
  }
  return s;
}

void TStream::WriteBytes(const std::string& s) {
  // The length field is a signed 32-bit value. Testing before the first write leaves the stream
  // untouched when the string does not fit.
  if (s.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw EWriteError("文字列が長すぎて書き込めません");
  }
  WriteInt32(static_cast<std::int32_t>(s.size()));
  if (!s.empty()) WriteBuffer(s.data(), s.size());
}

TMemoryStream::TMemoryStream(std::vector<std::uint8_t> data) : Data_(std::move(data)) {}

void TStream::Pass(std::size_t n) {
  std::uint8_t dropped[256];
  for (std::size_t left = n; left > 0;) {
    const std::size_t take = std::min(left, sizeof dropped);
    ReadBuffer(dropped, take);
    left -= take;
  }
}

void TMemoryStream::ReadBuffer(void* buf, std::size_t n) {
  // Position_ never passes the size, so the subtraction cannot wrap, while Position_ + n could. A
  // failed read leaves the position unchanged.
  if (n > Data_.size() - Position_) throw EEndOfData("データが途中で終わっています");
  // An empty vector's data may be null, which memcpy must not be given even for 0 bytes.
  if (n > 0) std::memcpy(buf, Data_.data() + Position_, n);
  Position_ += n;
}

void TMemoryStream::WriteBuffer(const void* buf, std::size_t n) {
  if (n == 0) return;
  const auto* p = static_cast<const std::uint8_t*>(buf);
  Data_.insert(Data_.end(), p, p + n);
}

bool TMemoryStream::CanRead(std::uint64_t n) { return n <= Data_.size() - Position_; }
