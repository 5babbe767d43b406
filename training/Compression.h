#pragma once
// The zlib (RFC 1950) streams of the compressed data files: written at zlib's default level
// and read sequentially; neither ever seeks.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "ByteStream.h"
#include "FileStream.h"

struct z_stream_s;

struct TZStreamDeleter {
  bool Deflate;
  void operator()(z_stream_s* z) const noexcept;
};
using TZStreamPtr = std::unique_ptr<z_stream_s, TZStreamDeleter>;

// Reads the payload of a zlib stream from a byte source (borrowed; must outlive the reader).
// Damaged compressed data throws ECompressionError; a stream cut off before its end throws
// EReadError. Bytes behind the end of the zlib stream are never looked at.
class TZlibReader : public TStream {
 public:
  explicit TZlibReader(TByteSource& source);
  ~TZlibReader() override;

  void ReadBuffer(void* buf, std::size_t n) override;
  void WriteBuffer(const void* buf, std::size_t n) override;  // always throws EWriteError
  // Inflates ahead until n bytes are buffered or the payload ends, so the buffer never holds
  // more than the payload really has (plus one output chunk).
  bool CanRead(std::uint64_t n) override;

 private:
  // Inflates until at least n bytes are buffered or the stream has ended.
  void Fill(std::uint64_t n);

  TByteSource& FSource;
  TZStreamPtr FZ;
  std::vector<std::uint8_t> FIn;
  std::vector<std::uint8_t> FOut;  // inflated bytes; FOut[FPos..] are not yet read
  std::size_t FPos = 0;
  bool FEnded = false;
};

// Compresses everything written to it into a zlib stream on sink (borrowed). Finish writes the
// end of the stream; a writer destroyed without Finish leaves an unfinished stream behind.
class TZlibWriter : public TStream {
 public:
  explicit TZlibWriter(TStream& sink);
  ~TZlibWriter() override;

  void ReadBuffer(void* buf, std::size_t n) override;  // always throws EReadError
  void WriteBuffer(const void* buf, std::size_t n) override;
  bool CanRead(std::uint64_t n) override;
  void Finish();

 private:
  void Deflate(int flush);

  TStream& FSink;
  TZStreamPtr FZ;
  std::vector<std::uint8_t> FIn;  // small writes gather here before they are deflated
  std::vector<std::uint8_t> FOut;
  bool FFinished = false;
};
