#pragma once
// The zlib (RFC 1950) streams of the compressed data files are written at zlib's default level,
// sequentially, never seeking.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <future>
#include <vector>

#include "ByteStream.h"

// Compresses everything written to it into a zlib stream on sink (borrowed). Finish writes the
// end of the stream; a writer destroyed without Finish leaves an unfinished stream behind.
//
// Large payloads are deflated in blocks on worker threads, each block primed with the end of
// the one before, so the stream stays one ordinary zlib stream, written to sink in order. A
// payload of up to one block comes out exactly as zlib's own one-shot compression would have it.
class TZlibWriter : public TStream {
 public:
  static constexpr std::size_t kBlockSize = 1024 * 1024;

  explicit TZlibWriter(TStream& sink);
  // Waits for the blocks still being deflated, but writes nothing more.
  ~TZlibWriter() override;

  void ReadBuffer(void* buf, std::size_t n) override;  // always throws EReadError
  void WriteBuffer(const void* buf, std::size_t n) override;
  bool CanRead(std::uint64_t n) override;
  void Finish();

 private:
  // Hands the gathered block to a worker; the last one ends the deflate stream.
  void StartBlock(bool last);
  // Writes the oldest deflated block to sink, waiting for it if need be.
  void WriteOldest();
  // After a failure the stream may have a gap, so it can be neither continued nor finished.
  void CheckNotFailed() const;

  TStream& FSink;
  std::vector<std::uint8_t> FBlock;       // written bytes gather here
  std::vector<std::uint8_t> FDictionary;  // the end of the block before, to prime the next
  std::deque<std::future<std::vector<std::uint8_t>>> FPending;  // deflated blocks, in order
  std::uint32_t FAdler;
  bool FStarted = false;  // a block has gone to a worker, so the header went with it
  bool FFinished = false;
  bool FFailed = false;  // a write, a block or the sink failed
};
