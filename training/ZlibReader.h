#pragma once
// The zlib (RFC 1950) streams of the compressed data files are read sequentially, never seeking.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ByteStream.h"
#include "FileStream.h"
#include "ZStream.h"

// Reads the payload of a zlib stream from a byte source (borrowed; must outlive the reader).
// Damaged compressed data throws ECompressionError; a stream cut off before its end throws
// EEndOfData. Both are thrown only when a read needs bytes that lie behind the damage: what was
// inflated before it, up to the byte next to it, is read as usual, so damage after the last byte
// a load needs (the checksum included) goes unnoticed. Bytes behind the end of the zlib stream
// are never looked at.
//
// The reader guards the memory of a load: a payload over kMaxPayload is refused (EReadError)
// when a read reaches past that size, and the allocations claimed for what is read (Claim) may
// come to at most kBytesPerPayloadByte per payload byte read, plus kClaimSlack.
//
// It also tells how much payload can still come (MostLeft) without inflating it: what is
// inflated and not yet read, and what the compressed bytes left in the source can give at
// deflate's largest ratio (kMostInflatedPerByte), never more than the payload limit leaves. A
// small file that announces a long run is refused at once (TStream::ExpectBytes).
//
// With TInflate::Ahead a thread of the reader's own inflates a few chunks ahead of the reads, so
// a long load inflates on one core while it builds what it reads on another. What a read gives
// or throws is the same either way.
class TZlibReader : public TStream {
 public:
  static constexpr std::uint64_t kMaxPayload = std::uint64_t{1} << 30;
  static constexpr std::uint64_t kBytesPerPayloadByte = 4;
  // 32 MiB, less what the reader itself holds and a margin for the load's small allocations.
  static constexpr std::uint64_t kClaimSlack = std::uint64_t{28} << 20;
  // Deflate codes at best 258 bytes (a longest match) in 2 bits.
  static constexpr std::uint64_t kMostInflatedPerByte = 1032;

  enum class TInflate { OnRead, Ahead };

  explicit TZlibReader(TByteSource& source, std::uint64_t maxPayload = kMaxPayload,
                       TInflate inflate = TInflate::OnRead);
  ~TZlibReader() override;
  TZlibReader(const TZlibReader&) = delete;
  TZlibReader& operator=(const TZlibReader&) = delete;

  void ReadBuffer(void* buf, std::size_t n) override;
  void WriteBuffer(const void* buf, std::size_t n) override;  // always throws EWriteError
  // Inflates ahead until n bytes are buffered or the payload ends; false for n beyond what the
  // reader would ever hand out.
  bool CanRead(std::uint64_t n) override;
  void Claim(std::uint64_t n) override;
  std::uint64_t MostLeft() override;
  // Inflates ahead for up to one chunk (the next bytes of a read would be inflated all the same);
  // nullptr for more, and where inflating fails (the read that needs those bytes throws).
  const std::uint8_t* Buffered(std::size_t n) override;
  void Pass(std::size_t n) override;

  // Inflates on to the end of the zlib stream and checks it: throws when payload follows what
  // was read, or when the rest of the stream, its checksum included, is damaged or cut off.
  void ExpectEnd();
  // Whether the payload read so far is all the source holds: the zlib stream ends here, its
  // checksum is right, and no byte follows it. Never throws.
  bool EndsHere() noexcept;

  // Payload bytes handed out so far.
  std::uint64_t Consumed() const { return FConsumed; }

 private:
  // Inflates until at least n bytes are buffered or the stream has ended.
  void Fill(std::uint64_t n);
  // One step of inflating into out[0..space): the bytes made, and whether the stream ended or
  // is damaged there. Throws when the source fails or ends early, or past the payload limit.
  struct TInflated {
    std::size_t Bytes = 0;
    bool Ended = false;
    std::exception_ptr Failure;
  };
  TInflated InflateSome(std::uint8_t* out, std::size_t space);
  // The same as Fill with a thread inflating ahead: takes its chunks until n bytes are buffered.
  void TakeAhead(std::uint64_t n);
  void InflateAhead() noexcept;  // the thread's work

  // Chunks inflated ahead by the thread, handed over in order.
  struct TAhead {
    std::mutex Lock;
    std::condition_variable Changed;
    std::deque<std::vector<std::uint8_t>> Ready;
    std::vector<std::vector<std::uint8_t>> Spare;  // handed back for the next chunks
    bool Finished = false;  // the thread has stopped: at the end, or at Failure
    std::exception_ptr Failure;
    bool NothingFollows = false;   // the source ends right after the zlib stream (EndsHere)
    std::uint64_t ReadyBytes = 0;  // the bytes in Ready
    std::uint64_t InputUsed = 0;   // the compressed bytes the chunks in Ready were made from
    bool Stop = false;             // the reader is going away
    std::thread Worker;
  };

  TByteSource& FSource;
  TZStreamPtr FZ;
  std::vector<std::uint8_t> FIn;
  std::vector<std::uint8_t> FOut;  // inflated bytes; FOut[FBegin..FEnd) are not yet read
  std::size_t FBegin = 0;
  std::size_t FEnd = 0;
  bool FEnded = false;
  // The failure met while inflating, thrown once a read needs the bytes behind it.
  std::exception_ptr FFailure;
  std::uint64_t FMaxPayload;
  std::uint64_t FInflated = 0;
  std::uint64_t FInputTaken = 0;  // compressed bytes taken from the source
  std::uint64_t FConsumed = 0;
  std::uint64_t FClaimed = 0;
  std::unique_ptr<TAhead> FAhead;  // with TInflate::Ahead
};
