#include "ZlibWriter.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "Errors.h"
#include "ZStream.h"

namespace {

constexpr std::size_t kChunk = 64 * 1024;   // a block's deflate output grows by this much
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
