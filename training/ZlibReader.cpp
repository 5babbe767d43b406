#include "ZlibReader.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <utility>

#include "Errors.h"

namespace {

constexpr std::size_t kChunk = 64 * 1024;

// "1 GiB", "64 MiB" or "1000 バイト".
std::string SizeText(std::uint64_t bytes) {
  if (bytes != 0 && bytes % (std::uint64_t{1} << 30) == 0)
    return std::to_string(bytes >> 30) + " GiB";
  if (bytes != 0 && bytes % (std::uint64_t{1} << 20) == 0)
    return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " バイト";
}

}  // namespace

TZlibReader::TZlibReader(TByteSource& source, std::uint64_t maxPayload, TInflate inflate)
    : FSource(source), FZ(nullptr, TZStreamDeleter{false}), FMaxPayload(maxPayload) {
  // Only a successfully initialised stream may reach inflateEnd.
  auto z = std::make_unique<z_stream>();
  if (inflateInit(z.get()) != Z_OK) throw ECompressionError("展開の準備ができません");
  FZ.reset(z.release());
  FIn.resize(kChunk);
  FOut.resize(kChunk);
  if (inflate == TInflate::Ahead) {
    FAhead = std::make_unique<TAhead>();
    FAhead->Worker = std::thread([this] { InflateAhead(); });
  }
}

TZlibReader::~TZlibReader() {
  if (!FAhead || !FAhead->Worker.joinable()) return;
  {
    std::lock_guard lock(FAhead->Lock);
    FAhead->Stop = true;
  }
  FAhead->Changed.notify_all();
  FAhead->Worker.join();
}

void TZlibReader::ExpectEnd() {
  Fill(1);
  if (FEnd != FBegin) throw EReadError("データの後ろに余分なデータがあります");
}

bool TZlibReader::EndsHere() noexcept {
  try {
    ExpectEnd();
    if (FAhead) {
      std::lock_guard lock(FAhead->Lock);
      return FAhead->NothingFollows;
    }
    if (FZ->avail_in != 0) return false;
    std::uint8_t after;
    return FSource.ReadSome(&after, 1) == 0;
  } catch (...) {
    return false;
  }
}

TZlibReader::TInflated TZlibReader::InflateSome(std::uint8_t* out, std::size_t space) {
  if (FInflated == FMaxPayload) {
    throw EReadError("展開したデータが " + SizeText(FMaxPayload) + " を超えるため、読み込めません");
  }
  z_stream& z = *FZ;
  if (z.avail_in == 0) {
    const std::size_t got = FSource.ReadSome(FIn.data(), FIn.size());
    if (got == 0) throw EEndOfData("圧縮データが途中で終わっています");
    FInputTaken += got;
    z.next_in = FIn.data();
    z.avail_in = static_cast<uInt>(got);
  }
  z.next_out = out;
  z.avail_out = static_cast<uInt>(space);
  const int rc = inflate(&z, Z_NO_FLUSH);
  TInflated step;
  step.Bytes = space - z.avail_out;
  FInflated += step.Bytes;
  // What was inflated before a failure is good to read; the failure waits for a read that
  // needs more.
  switch (rc) {
    case Z_OK:
      break;
    case Z_STREAM_END:
      step.Ended = true;
      break;
    case Z_BUF_ERROR:  // no progress without more input; the next step reads more
      if (z.avail_in != 0)
        step.Failure = std::make_exception_ptr(ECompressionError("圧縮データが壊れています"));
      break;
    case Z_MEM_ERROR:
      step.Failure =
          std::make_exception_ptr(ECompressionError("展開するためのメモリーが足りません"));
      break;
    default:  // Z_DATA_ERROR, Z_NEED_DICT, Z_STREAM_ERROR
      step.Failure = std::make_exception_ptr(
          ECompressionError("圧縮データが壊れています (" + ZlibText(z, rc) + ")"));
      break;
  }
  return step;
}

void TZlibReader::Fill(std::uint64_t n) {
  if (FEnd - FBegin >= n || FEnded) return;
  // Move what is still to be read to the front, and make room for n bytes (beyond one chunk
  // only for CanRead).
  std::memmove(FOut.data(), FOut.data() + FBegin, FEnd - FBegin);
  FEnd -= FBegin;
  FBegin = 0;
  if (FAhead) {
    TakeAhead(n);
    return;
  }
  if (FOut.size() < n) FOut.resize(static_cast<std::size_t>(n));
  while (FEnd < n && !FEnded) {
    if (FFailure) std::rethrow_exception(FFailure);
    const auto space = static_cast<std::size_t>(
        std::min<std::uint64_t>({FOut.size() - FEnd, kChunk, FMaxPayload - FInflated}));
    TInflated step = InflateSome(FOut.data() + FEnd, space);
    FEnd += step.Bytes;
    FEnded = step.Ended;
    if (step.Failure) FFailure = step.Failure;
  }
}

void TZlibReader::TakeAhead(std::uint64_t n) {
  TAhead& ahead = *FAhead;
  while (FEnd < n && !FEnded) {
    if (FFailure) std::rethrow_exception(FFailure);
    std::vector<std::uint8_t> chunk;
    {
      std::unique_lock lock(ahead.Lock);
      ahead.Changed.wait(lock, [&] { return !ahead.Ready.empty() || ahead.Finished; });
      if (ahead.Ready.empty()) {
        // Everything inflated has been read: the end, or what stopped the thread.
        FFailure = ahead.Failure;
        FEnded = !FFailure;
        continue;
      }
      chunk = std::move(ahead.Ready.front());
      ahead.Ready.pop_front();
      ahead.ReadyBytes -= chunk.size();
    }
    ahead.Changed.notify_all();  // room for another chunk
    if (FEnd == 0) {
      std::swap(FOut, chunk);  // the usual case: the buffer was read to its end
      FEnd = FOut.size();
    } else {
      if (FOut.size() < FEnd + chunk.size()) FOut.resize(FEnd + chunk.size());
      std::memcpy(FOut.data() + FEnd, chunk.data(), chunk.size());
      FEnd += chunk.size();
    }
    std::lock_guard lock(ahead.Lock);
    ahead.Spare.push_back(std::move(chunk));
  }
}

void TZlibReader::InflateAhead() noexcept {
  constexpr std::size_t kChunksAhead = 4;
  TAhead& ahead = *FAhead;
  for (;;) {
    std::vector<std::uint8_t> chunk;
    {
      std::unique_lock lock(ahead.Lock);
      ahead.Changed.wait(lock, [&] { return ahead.Stop || ahead.Ready.size() < kChunksAhead; });
      if (ahead.Stop) return;
      if (!ahead.Spare.empty()) {
        chunk = std::move(ahead.Spare.back());
        ahead.Spare.pop_back();
      }
    }
    std::size_t filled = 0;
    bool ended = false;
    std::exception_ptr failure;
    bool nothingFollows = false;
    try {
      chunk.resize(kChunk);
      while (filled < kChunk && !ended && !failure) {
        const auto space = static_cast<std::size_t>(
            std::min<std::uint64_t>(kChunk - filled, FMaxPayload - FInflated));
        TInflated step = InflateSome(chunk.data() + filled, space);
        filled += step.Bytes;
        ended = step.Ended;
        failure = step.Failure;
      }
    } catch (...) {
      failure = std::current_exception();
    }
    if (ended && FZ->avail_in == 0) {
      try {
        std::uint8_t after;
        nothingFollows = FSource.ReadSome(&after, 1) == 0;
      } catch (...) {
        nothingFollows = false;
      }
    }
    chunk.resize(filled);
    const std::uint64_t used = FInputTaken - FZ->avail_in;
    {
      std::lock_guard lock(ahead.Lock);
      ahead.ReadyBytes += filled;
      ahead.InputUsed = used;
      if (filled > 0) ahead.Ready.push_back(std::move(chunk));
      if (ended || failure) {
        ahead.Finished = true;
        ahead.Failure = failure;
        ahead.NothingFollows = nothingFollows;
      }
    }
    ahead.Changed.notify_all();
    if (ended || failure) return;
  }
}

void TZlibReader::ReadBuffer(void* buf, std::size_t n) {
  // A long read goes through the buffer a chunk at a time, so the buffer never grows with n.
  auto* p = static_cast<std::uint8_t*>(buf);
  std::size_t left = n;
  while (left > 0) {
    if (FEnd == FBegin) {
      Fill(std::min<std::size_t>(left, kChunk));
      if (FEnd == FBegin) throw EEndOfData("データが途中で終わっています");
    }
    const std::size_t take = std::min(left, FEnd - FBegin);
    std::memcpy(p, FOut.data() + FBegin, take);
    FBegin += take;
    FConsumed += take;
    p += take;
    left -= take;
  }
}

const std::uint8_t* TZlibReader::Buffered(std::size_t n) {
  if (FEnd - FBegin < n) {
    if (n > kChunk) return nullptr;
    try {
      Fill(n);
    } catch (...) {
      return nullptr;
    }
    if (FEnd - FBegin < n) return nullptr;
  }
  return FOut.data() + FBegin;
}

void TZlibReader::Pass(std::size_t n) {
  if (FEnd - FBegin < n) return TStream::Pass(n);
  FBegin += n;
  FConsumed += n;
}

void TZlibReader::WriteBuffer(const void*, std::size_t) {
  throw EWriteError("展開中のデータには書き込めません");
}

bool TZlibReader::CanRead(std::uint64_t n) {
  if (n > FMaxPayload - FConsumed) return false;
  try {
    Fill(n);
  } catch (const EEndOfData&) {
    return false;
  }
  return FEnd - FBegin >= n;
}

void TZlibReader::Claim(std::uint64_t n) {
  // The allocator adds a header of 8 bytes to every block and rounds it to 16, 32 at least.
  FClaimed += std::max<std::uint64_t>(32, (n + 8 + 15) / 16 * 16);
  if (FClaimed > kBytesPerPayloadByte * FConsumed + kClaimSlack) {
    throw EReadError(
        "データが壊れています (読み込んだデータの量に比べて、必要なメモリーが多すぎます)");
  }
}

std::uint64_t TZlibReader::MostLeft() {
  // Input inflate has taken may still be held in its bit buffer (8 bytes) and a match it is
  // copying out (258 bytes): room for both.
  constexpr std::uint64_t kHeld = 16 * kMostInflatedPerByte + 1024;
  std::uint64_t buffered = FEnd - FBegin;
  std::uint64_t used = 0;
  bool more = false;
  if (FAhead) {
    std::lock_guard lock(FAhead->Lock);
    buffered += FAhead->ReadyBytes;
    used = FAhead->InputUsed;
    more = !FAhead->Finished;
  } else {
    used = FInputTaken - FZ->avail_in;
    more = !FEnded && !FFailure;
  }
  const std::uint64_t byLimit = FMaxPayload - FConsumed;
  if (!more) return std::min(buffered, byLimit);
  const std::optional<std::uint64_t> total = FSource.TotalBytes();
  // A source that cannot tell, or has grown since it told, is bounded by the payload limit only.
  if (!total || *total < used) return byLimit;
  const std::uint64_t input = *total - used;
  if (input > (byLimit - std::min(byLimit, buffered)) / kMostInflatedPerByte) return byLimit;
  return std::min(byLimit, buffered + input * kMostInflatedPerByte + kHeld);
}
