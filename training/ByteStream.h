#pragma once
// Small sequential byte streams: read exactly n bytes or fail, write exactly n bytes or fail.
// Integers in every stream form are little-endian; ReadInt32/WriteInt32 and friends do that.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TStream {
 public:
  virtual ~TStream() = default;
  // Reads exactly n bytes into buf or throws EReadError; what was read before the failure is lost.
  virtual void ReadBuffer(void* buf, std::size_t n) = 0;
  // Writes exactly n bytes or throws EWriteError.
  virtual void WriteBuffer(const void* buf, std::size_t n) = 0;
  // True when at least n more bytes can be read. May read ahead and buffer up to n bytes, so
  // a hostile count is refused before anything of its size is allocated.
  virtual bool CanRead(std::uint64_t n) = 0;

  std::int32_t ReadInt32();
  void WriteInt32(std::int32_t v);
  double ReadDouble();  // 8 raw bytes, IEEE 754 binary64
  void WriteDouble(double v);
  // A count or length field: a 4-byte signed value that must be 0 or more and, multiplied by
  // minItemBytes, no more than the bytes left. Throws EReadError naming `what` otherwise.
  std::int32_t ReadCount(std::uint64_t minItemBytes, const char* what);
  // A byte string: its length (ReadCount) and that many bytes.
  std::string ReadBytes();
  // The same, naming the length field `what` when it cannot be right.
  std::string ReadBytes(const char* what);
  void WriteBytes(const std::string& s);
};

// In-memory stream: writes append; reads go from the read position forward.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::vector<std::uint8_t> data);
  void ReadBuffer(void* buf, std::size_t n) override;
  void WriteBuffer(const void* buf, std::size_t n) override;
  bool CanRead(std::uint64_t n) override;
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
