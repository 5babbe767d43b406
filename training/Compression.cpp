#include "Compression.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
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

TZlibReader::TZlibReader(TByteSource& source)
    : FSource(source), FZ(nullptr, TZStreamDeleter{false}) {
  // Only a successfully initialised stream may reach inflateEnd.
  auto z = std::make_unique<z_stream>();
  if (inflateInit(z.get()) != Z_OK) throw ECompressionError("展開の準備ができません");
  FZ.reset(z.release());
  FIn.resize(kChunk);
}

TZlibReader::~TZlibReader() = default;

void TZlibReader::Fill(std::uint64_t n) {
  if (FOut.size() - FPos >= n || FEnded) return;
  // Drop what has been read, so the buffer holds only bytes still to come.
  FOut.erase(FOut.begin(), FOut.begin() + static_cast<std::ptrdiff_t>(FPos));
  FPos = 0;
  z_stream& z = *FZ;
  while (FOut.size() < n && !FEnded) {
    if (z.avail_in == 0) {
      const std::size_t got = FSource.ReadSome(FIn.data(), FIn.size());
      if (got == 0) throw EReadError("圧縮データが途中で終わっています");
      z.next_in = FIn.data();
      z.avail_in = static_cast<uInt>(got);
    }
    const std::size_t old = FOut.size();
    FOut.resize(old + kChunk);
    z.next_out = FOut.data() + old;
    z.avail_out = static_cast<uInt>(kChunk);
    const int rc = inflate(&z, Z_NO_FLUSH);
    FOut.resize(old + (kChunk - z.avail_out));
    switch (rc) {
      case Z_OK:
        break;
      case Z_STREAM_END:
        FEnded = true;
        break;
      case Z_BUF_ERROR:  // no progress without more input; the loop reads more
        if (z.avail_in != 0) throw ECompressionError("圧縮データが壊れています");
        break;
      case Z_MEM_ERROR:
        throw ECompressionError("展開するためのメモリーが足りません");
      default:  // Z_DATA_ERROR, Z_NEED_DICT, Z_STREAM_ERROR
        throw ECompressionError("圧縮データが壊れています (" + ZlibText(z, rc) + ")");
    }
  }
}

void TZlibReader::ReadBuffer(void* buf, std::size_t n) {
  Fill(n);
  if (FOut.size() - FPos < n) throw EReadError("データが途中で終わっています");
  if (n > 0) std::memcpy(buf, FOut.data() + FPos, n);
  FPos += n;
}

void TZlibReader::WriteBuffer(const void*, std::size_t) {
  throw EWriteError("展開中のデータには書き込めません");
}

bool TZlibReader::CanRead(std::uint64_t n) {
  Fill(n);
  return FOut.size() - FPos >= n;
}

// ---- writing ----

TZlibWriter::TZlibWriter(TStream& sink) : FSink(sink), FZ(nullptr, TZStreamDeleter{true}) {
  auto z = std::make_unique<z_stream>();
  if (deflateInit(z.get(), Z_DEFAULT_COMPRESSION) != Z_OK) {
    throw ECompressionError("圧縮の準備ができません");
  }
  FZ.reset(z.release());
  FIn.reserve(kChunk);
  FOut.resize(kChunk);
}

TZlibWriter::~TZlibWriter() = default;

void TZlibWriter::ReadBuffer(void*, std::size_t) {
  throw EReadError("圧縮中のデータからは読み込めません");
}

bool TZlibWriter::CanRead(std::uint64_t n) { return n == 0; }

void TZlibWriter::Deflate(int flush) {
  z_stream& z = *FZ;
  z.next_in = FIn.data();
  z.avail_in = static_cast<uInt>(FIn.size());
  for (;;) {
    z.next_out = FOut.data();
    z.avail_out = static_cast<uInt>(FOut.size());
    const int rc = deflate(&z, flush);
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
      throw ECompressionError("圧縮に失敗しました (" + ZlibText(z, rc) + ")");
    }
    const std::size_t have = FOut.size() - z.avail_out;
    if (have > 0) FSink.WriteBuffer(FOut.data(), have);
    if (flush == Z_FINISH ? rc == Z_STREAM_END : (z.avail_in == 0 && z.avail_out != 0)) break;
  }
  FIn.clear();
}

void TZlibWriter::WriteBuffer(const void* buf, std::size_t n) {
  if (FFinished) throw EWriteError("圧縮データはもう閉じられています");
  const auto* p = static_cast<const std::uint8_t*>(buf);
  while (n > 0) {
    const std::size_t take = std::min(n, kChunk - FIn.size());
    FIn.insert(FIn.end(), p, p + take);
    p += take;
    n -= take;
    if (FIn.size() == kChunk) Deflate(Z_NO_FLUSH);
  }
}

void TZlibWriter::Finish() {
  if (FFinished) return;
  Deflate(Z_FINISH);
  FFinished = true;
}
