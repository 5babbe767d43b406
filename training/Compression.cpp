#include "Compression.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>

#include "Errors.h"

namespace {

constexpr std::size_t kChunk = 64 * 1024;

std::string ZlibText(const z_stream& z, int code) {
  std::string text = z.msg ? z.msg : "";
  if (text.empty()) text = zError(code);
  return text;
}

// "1 GiB", "64 MiB" or "1000 バイト".
std::string SizeText(std::uint64_t bytes) {
  if (bytes != 0 && bytes % (std::uint64_t{1} << 30) == 0)
    return std::to_string(bytes >> 30) + " GiB";
  if (bytes != 0 && bytes % (std::uint64_t{1} << 20) == 0)
    return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " バイト";
}

}  // namespace

void TZStreamDeleter::operator()(z_stream_s* z) const noexcept {
  if (Deflate) {
    deflateEnd(z);
  } else {
    inflateEnd(z);
  }
  delete z;
}

// ---- reading ----

TZlibReader::TZlibReader(TByteSource& source, std::uint64_t maxPayload)
    : FSource(source), FZ(nullptr, TZStreamDeleter{false}), FMaxPayload(maxPayload) {
  // Only a successfully initialised stream may reach inflateEnd.
  auto z = std::make_unique<z_stream>();
  if (inflateInit(z.get()) != Z_OK) throw ECompressionError("展開の準備ができません");
  FZ.reset(z.release());
  FIn.resize(kChunk);
  FOut.resize(kChunk);
}

TZlibReader::~TZlibReader() = default;

void TZlibReader::ExpectEnd() {
  Fill(1);
  if (FEnd != FBegin) throw EReadError("データの後ろに余分なデータがあります");
}

bool TZlibReader::EndsHere() noexcept {
  try {
    ExpectEnd();
    if (FZ->avail_in != 0) return false;
    std::uint8_t after;
    return FSource.ReadSome(&after, 1) == 0;
  } catch (...) {
    return false;
  }
}

void TZlibReader::Fill(std::uint64_t n) {
  if (FEnd - FBegin >= n || FEnded) return;
  // Move what is still to be read to the front, and make room for n bytes (beyond one chunk
  // only for CanRead).
  std::memmove(FOut.data(), FOut.data() + FBegin, FEnd - FBegin);
  FEnd -= FBegin;
  FBegin = 0;
  if (FOut.size() < n) FOut.resize(static_cast<std::size_t>(n));
  z_stream& z = *FZ;
  while (FEnd < n && !FEnded) {
    if (FFailure) std::rethrow_exception(FFailure);
    if (FInflated == FMaxPayload) {
      throw EReadError("展開したデータが " + SizeText(FMaxPayload) +
                       " を超えるため、読み込めません");
    }
    if (z.avail_in == 0) {
      const std::size_t got = FSource.ReadSome(FIn.data(), FIn.size());
      if (got == 0) throw EEndOfData("圧縮データが途中で終わっています");
      z.next_in = FIn.data();
      z.avail_in = static_cast<uInt>(got);
    }
    const auto space = static_cast<std::size_t>(
        std::min<std::uint64_t>({FOut.size() - FEnd, kChunk, FMaxPayload - FInflated}));
    z.next_out = FOut.data() + FEnd;
    z.avail_out = static_cast<uInt>(space);
    const int rc = inflate(&z, Z_NO_FLUSH);
    const std::size_t produced = space - z.avail_out;
    FEnd += produced;
    FInflated += produced;
    // What was inflated before a failure is good to read; the failure waits for a read that
    // needs more.
    switch (rc) {
      case Z_OK:
        break;
      case Z_STREAM_END:
        FEnded = true;
        break;
      case Z_BUF_ERROR:  // no progress without more input; the loop reads more
        if (z.avail_in != 0) {
          FFailure = std::make_exception_ptr(ECompressionError("圧縮データが壊れています"));
        }
        break;
      case Z_MEM_ERROR:
        FFailure = std::make_exception_ptr(ECompressionError("展開するためのメモリーが足りません"));
        break;
      default:  // Z_DATA_ERROR, Z_NEED_DICT, Z_STREAM_ERROR
        FFailure = std::make_exception_ptr(
            ECompressionError("圧縮データが壊れています (" + ZlibText(z, rc) + ")"));
        break;
    }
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

// ---- writing ----

namespace {

constexpr std::size_t kWindow = 32 * 1024;  // deflate's window: all a block can refer back to
// Blocks deflating at once while the caller waits; between waits one deflates while the caller
// gathers the next. Bounds the memory held, too.
constexpr std::size_t kInFlight = 2;
constexpr std::uint8_t kHeader[2] = {0x78, 0x9C};  // deflate, 32 KiB window, default level

// Deflates one block as raw deflate data. The dictionary lets it refer back into the block
// before; a sync flush ends it on a byte boundary so the next block's data can follow directly.
std::vector<std::uint8_t> DeflateBlock(const std::vector<std::uint8_t>& in,
                                       const std::vector<std::uint8_t>& dictionary, bool first,
                                       bool last) {
  TZStreamPtr stream(nullptr, TZStreamDeleter{true});
  auto made = std::make_unique<z_stream>();
  const int init =
      deflateInit2(made.get(), Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  if (init != Z_OK)
    throw ECompressionError("圧縮の準備ができません (" + ZlibText(*made, init) + ")");
  stream.reset(made.release());
  z_stream& z = *stream;
  if (!dictionary.empty()) {
    const int rc =
        deflateSetDictionary(&z, dictionary.data(), static_cast<uInt>(dictionary.size()));
    if (rc != Z_OK) throw ECompressionError("圧縮に失敗しました (" + ZlibText(z, rc) + ")");
  }
  std::vector<std::uint8_t> out;
  if (first) out.assign(std::begin(kHeader), std::end(kHeader));
  std::size_t used = out.size();
  out.resize(used + deflateBound(&z, static_cast<uLong>(in.size())) + 16);
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
  for (;;) {
    if (used == out.size()) out.resize(out.size() + kChunk);
    z.next_out = out.data() + used;
    z.avail_out = static_cast<uInt>(out.size() - used);
    const int rc = deflate(&z, flush);
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
      throw ECompressionError("圧縮に失敗しました (" + ZlibText(z, rc) + ")");
    }
    used = out.size() - z.avail_out;
    if (last ? rc == Z_STREAM_END : (z.avail_in == 0 && z.avail_out != 0)) break;
  }
  out.resize(used);
  return out;
}

}  // namespace

TZlibWriter::TZlibWriter(TStream& sink) : FSink(sink), FAdler(adler32(0, Z_NULL, 0)) {
  FBlock.reserve(kBlockSize);
}

TZlibWriter::~TZlibWriter() = default;  // each pending future waits for its worker

void TZlibWriter::ReadBuffer(void*, std::size_t) {
  throw EReadError("圧縮中のデータからは読み込めません");
}

bool TZlibWriter::CanRead(std::uint64_t n) { return n == 0; }

void TZlibWriter::StartBlock(bool last) {
  FAdler =
      static_cast<std::uint32_t>(adler32(FAdler, FBlock.data(), static_cast<uInt>(FBlock.size())));
  std::vector<std::uint8_t> dictionary = std::move(FDictionary);
  FDictionary.assign(FBlock.end() - static_cast<std::ptrdiff_t>(std::min(FBlock.size(), kWindow)),
                     FBlock.end());
  // A payload of one block is deflated right where Finish waits for it: a worker would only
  // add a thread start to every small save.
  const auto policy = last && FPending.empty() ? std::launch::deferred : std::launch::async;
  FPending.push_back(std::async(
      policy, [in = std::move(FBlock), dictionary = std::move(dictionary), first = !FStarted,
               last] { return DeflateBlock(in, dictionary, first, last); }));
  FStarted = true;
  FBlock = {};
  if (!last) FBlock.reserve(kBlockSize);
}

void TZlibWriter::WriteOldest() {
  auto block = std::move(FPending.front());
  FPending.pop_front();
  const std::vector<std::uint8_t> out = block.get();
  FSink.WriteBuffer(out.data(), out.size());
}

void TZlibWriter::CheckNotFailed() const {
  if (FFailed) throw EWriteError("書き込みに失敗した圧縮データの続きは書けません");
}

void TZlibWriter::WriteBuffer(const void* buf, std::size_t n) {
  CheckNotFailed();
  if (FFinished) throw EWriteError("圧縮データはもう閉じられています");
  const auto* p = static_cast<const std::uint8_t*>(buf);
  try {
    while (n > 0) {
      // A full block goes out only once more bytes follow it, so the last block is never empty.
      if (FBlock.size() == kBlockSize) {
        StartBlock(false);
        while (FPending.size() >= kInFlight ||
               (!FPending.empty() &&
                FPending.front().wait_for(std::chrono::seconds(0)) == std::future_status::ready)) {
          WriteOldest();
        }
      }
      const std::size_t take = std::min(n, kBlockSize - FBlock.size());
      FBlock.insert(FBlock.end(), p, p + take);
      p += take;
      n -= take;
    }
  } catch (...) {
    FFailed = true;  // the stream may have a gap now; nothing more may go after it
    throw;
  }
}

void TZlibWriter::Finish() {
  CheckNotFailed();
  if (FFinished) return;
  try {
    StartBlock(true);
    while (FPending.size() > 1) WriteOldest();
    std::vector<std::uint8_t> out = FPending.front().get();
    FPending.pop_front();
    for (int shift = 24; shift >= 0; shift -= 8) {
      out.push_back(static_cast<std::uint8_t>(FAdler >> shift));
    }
    FSink.WriteBuffer(out.data(), out.size());
  } catch (...) {
    FFailed = true;
    throw;
  }
  FFinished = true;
}
