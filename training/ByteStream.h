#pragma once
// Small sequential byte streams: read exactly n bytes or fail, write exactly n bytes or fail.
// Integers in every stream form are little-endian; ReadInt32/WriteInt32 and friends do that.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Errors.h"

class TStream {
 public:
  virtual ~TStream() = default;
  // Reads exactly n bytes into buf or throws EReadError (EEndOfData when the data ends first);
  // what was read before the failure is lost.
  virtual void ReadBuffer(void* buf, std::size_t n) = 0;
  // Writes exactly n bytes or throws EWriteError.
  virtual void WriteBuffer(const void* buf, std::size_t n) = 0;
  // True when at least n more bytes can be read. May read ahead and buffer up to n bytes; the
  // loaders never call it, they read item by item instead.
  virtual bool CanRead(std::uint64_t n) = 0;
  // Announces one allocation of n bytes for what is being read from this stream. A reader of
  // untrusted input throws EReadError once these outgrow what its payload can justify; other
  // streams take any amount.
  virtual void Claim(std::uint64_t n) { (void)n; }
  // The most bytes reads can still give, as far as the stream can tell without reading them;
  // UINT64_MAX when it cannot tell. A bound, not a promise: the data may end sooner.
  virtual std::uint64_t MostLeft() { return UINT64_MAX; }
  // The next n bytes when the stream has them in memory in one piece, without reading them;
  // nullptr otherwise, never an error (a read then meets whatever this did not). The pointer is
  // good until the next call on the stream. A reader compares what comes with what it knows.
  virtual const std::uint8_t* Buffered(std::size_t n) {
    (void)n;
    return nullptr;
  }
  // Reads n bytes and drops them.
  virtual void Pass(std::size_t n);
  // Before a run of n bytes that a count or length field announced is allocated or read: throws
  // EReadError naming the field (ThrowCountBeyondData) when the stream cannot give that many. A
  // run of up to kShortRun bytes is simply read; the data ending shows as soon.
  static constexpr std::uint64_t kShortRun = 64 * 1024;
  void ExpectBytes(std::uint64_t n, const char* what, std::int64_t count);

  std::int32_t ReadInt32();
  void WriteInt32(std::int32_t v);
  double ReadDouble();  // 8 raw bytes, IEEE 754 binary64
  void WriteDouble(double v);
  // A count or length field: a 4-byte signed value that must be 0 or more. Throws EReadError
  // naming `what` otherwise. Whether that many items follow shows only while they are read.
  std::int32_t ReadCount(const char* what);
  // A byte string: its length (ReadCount) and that many bytes, read piece by piece, so the
  // string grows only as far as the data really goes.
  std::string ReadBytes();
  // The same, naming the length field `what` when it cannot be right.
  std::string ReadBytes(const char* what);
  // The same for a string of at most `most` bytes: a longer one is damage (EReadError), refused
  // before any of it is read.
  std::string ReadBytes(const char* what, std::size_t most);
  void WriteBytes(const std::string& s);
};

// The read error for a count or length whose items the data ends before: "<what> (<n>) が残りの
// データより大きく、データが壊れています".
[[noreturn]] void ThrowCountBeyondData(const char* what, std::int64_t n);

// Runs readOne count times. When the data ends on the way, the error names the count; an inner
// count that already did so keeps its own text.
template <class F>
void ReadItems(std::int32_t count, const char* what, F&& readOne) {
  try {
    for (std::int32_t i = 0; i < count; ++i) readOne();
  } catch (const EEndOfData&) {
    ThrowCountBeyondData(what, count);
  }
}

// Makes room in items for `more` items, without trusting `declared`, the count the stream gave:
// the capacity starts at no more than kFirstRoom items and doubles as items really arrive, never
// past declared. Every new block is claimed from the stream before it is allocated.
inline constexpr std::size_t kFirstRoom = 256;
template <class T>
void MakeRoom(TStream& stream, std::vector<T>& items, std::size_t declared, std::size_t more = 1) {
  const std::size_t needed = items.size() + more;
  if (needed <= items.capacity()) return;
  std::size_t room = std::max({needed, items.capacity() * 2, std::min(declared, kFirstRoom)});
  room = std::min(room, std::max(declared, needed));
  stream.Claim(room * sizeof(T));
  items.reserve(room);
}

// In-memory stream: writes append; reads go from the read position forward.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::vector<std::uint8_t> data);
  void ReadBuffer(void* buf, std::size_t n) override;
  void WriteBuffer(const void* buf, std::size_t n) override;
  bool CanRead(std::uint64_t n) override;  // never reads ahead: the bytes are all here
  std::uint64_t MostLeft() override { return Data_.size() - Position_; }
  const std::uint8_t* Buffered(std::size_t n) override {
    return n <= Data_.size() - Position_ ? Data_.data() + Position_ : nullptr;
  }
  void Rewind() { Position_ = 0; }
  const std::vector<std::uint8_t>& Data() const { return Data_; }

 private:
  std::vector<std::uint8_t> Data_;
  std::size_t Position_ = 0;
};

// A deep copy made the way the files make one: source written in its stream form into memory,
// then read back into a new object. T has SaveToStream and LoadFromStream.
template <class T>
std::unique_ptr<T> CloneThroughStream(const T& source) {
  TMemoryStream stream;
  source.SaveToStream(stream);
  stream.Rewind();
  auto copy = std::make_unique<T>();
  copy->LoadFromStream(stream);
  return copy;
}
