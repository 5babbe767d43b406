// The zlib writer deflates large payloads in blocks on worker threads; whatever the payload,
// plain zlib must read its output as one stream.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ByteStream.h"
#include "Errors.h"
#include "FileStream.h"
#include "TestSupport.h"
#include "ZlibReader.h"
#include "ZlibWriter.h"

namespace {

constexpr std::size_t kBlock = TZlibWriter::kBlockSize;

TBytes Repetitive(std::size_t size) {
  TBytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 % 251);
  return bytes;
}

TBytes Random(std::size_t size) {
  std::mt19937 random(12345);
  TBytes bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

// Written in pieces of piece bytes (the last one shorter), so writes straddle block borders.
TBytes Zip(const TBytes& payload, std::size_t piece) {
  TMemoryStream sink;
  TZlibWriter zip(sink);
  for (std::size_t at = 0; at < payload.size(); at += piece) {
    zip.WriteBuffer(payload.data() + at, std::min(piece, payload.size() - at));
  }
  zip.Finish();
  return sink.Data();
}

TBytes Uncompress(const TBytes& stream, std::size_t size) {
  TBytes out(size + 1);  // one spare byte, so a longer payload does not fit
  uLongf got = static_cast<uLongf>(out.size());
  EXPECT_EQ(uncompress(out.data(), &got, stream.data(), static_cast<uLong>(stream.size())), Z_OK);
  out.resize(got);
  return out;
}

// Hands the stream out in small pieces, as a file read in chunks would.
class TPieceSource : public TByteSource {
 public:
  TPieceSource(const TBytes& bytes, std::size_t step) : FBytes(bytes), FStep(step) {}
  std::size_t ReadSome(void* buf, std::size_t n) override {
    const std::size_t k = std::min({n, FStep, FBytes.size() - FPos});
    if (k > 0) std::memcpy(buf, FBytes.data() + FPos, k);
    FPos += k;
    return k;
  }

 private:
  const TBytes& FBytes;
  std::size_t FStep;
  std::size_t FPos = 0;
};

// The payload is built when its test runs: listing the tests must stay quick, and megabytes of
// random bytes built before main() made it slow on a busy machine.
struct TPayloadCase {
  const char* Case;
  TBytes (*Make)(std::size_t size);
  std::size_t Size;
  std::size_t Piece;
  bool OneBlock;  // small enough to come out as zlib's own one-shot compression
};

void PrintTo(const TPayloadCase& value, std::ostream* os) { *os << value.Case; }

class ParallelZlibTest : public testing::TestWithParam<TPayloadCase> {};

TEST_P(ParallelZlibTest, PlainZlibReadsThePayloadBack) {
  const TPayloadCase& c = GetParam();
  const TBytes payload = c.Make(c.Size);
  const TBytes stream = Zip(payload, c.Piece);

  ASSERT_GE(stream.size(), 6u);
  EXPECT_EQ(stream[0], 0x78);
  EXPECT_EQ(stream[1], 0x9C);
  const auto adler = static_cast<std::uint32_t>(
      adler32(adler32(0, Z_NULL, 0), payload.data(), static_cast<uInt>(payload.size())));
  const std::size_t end = stream.size();
  EXPECT_EQ((std::uint32_t{stream[end - 4]} << 24) | (std::uint32_t{stream[end - 3]} << 16) |
                (std::uint32_t{stream[end - 2]} << 8) | std::uint32_t{stream[end - 1]},
            adler);

  EXPECT_EQ(Uncompress(stream, payload.size()), payload);  // uncompress checks the adler
  EXPECT_EQ(Decompress(stream), payload);                  // and no bytes follow the end
  if (c.OneBlock) {
    EXPECT_EQ(stream, Compress(payload, 6));
  }

  TPieceSource source(stream, 1000);
  TZlibReader unzip(source);
  TBytes back(payload.size());
  unzip.ReadBuffer(back.data(), back.size());
  EXPECT_EQ(back, payload);
  EXPECT_FALSE(unzip.CanRead(1));
}

INSTANTIATE_TEST_SUITE_P(
    Payloads, ParallelZlibTest,
    testing::Values(
        TPayloadCase{"empty", Repetitive, 0, 1, true},
        TPayloadCase{"one byte", Repetitive, 1, 1, true},
        TPayloadCase{"small random", Random, 300000, 4096, true},
        TPayloadCase{"exactly one block", Repetitive, kBlock, 65536, true},
        TPayloadCase{"exactly one block at once", Random, kBlock, kBlock, true},
        TPayloadCase{"one block and a byte", Repetitive, kBlock + 1, 65536, false},
        TPayloadCase{"one block and a byte, random", Random, kBlock + 1, 7, false},
        TPayloadCase{"several blocks repetitive", Repetitive, 5 * kBlock + 12345, 100000, false},
        TPayloadCase{"several blocks random", Random, 4 * kBlock + 777, 3 * kBlock, false},
        TPayloadCase{"exactly three blocks", Repetitive, 3 * kBlock, kBlock, false}),
    [](const testing::TestParamInfo<TPayloadCase>& info) {
      std::string name = info.param.Case;
      for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

// Priming each block with the end of the one before keeps matches across block borders, so a
// payload repeating with a period longer than a block's tail still compresses well.
TEST(ParallelZlibCompressionTest, BlocksReferBackIntoTheBlockBefore) {
  const TBytes unit = Random(20000);
  TBytes payload;
  while (payload.size() < 3 * kBlock) payload.insert(payload.end(), unit.begin(), unit.end());
  const TBytes stream = Zip(payload, 65536);
  EXPECT_EQ(Uncompress(stream, payload.size()), payload);
  // The random unit costs its 20,000 bytes once, plus about 14 bytes a kilobyte for the
  // repeats (about 43,000 in all); blocks started afresh would pay for the unit in each of the
  // three blocks (above 60,000 plus the repeats).
  EXPECT_LT(stream.size(), 50000u);
}

TEST(ParallelZlibFailureTest, FullSinkPassesTheWriteErrorOn) {
  const TBytes payload = Random(3 * kBlock + 100);
  const std::size_t size = Zip(payload, 65536).size();
  for (const std::size_t limit :
       {std::size_t{0}, std::size_t{1}, std::size_t{2}, kBlock / 2, size / 2, size - 4, size - 1}) {
    SCOPED_TRACE(limit);
    TFailingStream sink(limit);
    TZlibWriter zip(sink);
    try {
      for (std::size_t at = 0; at < payload.size(); at += 65536) {
        zip.WriteBuffer(payload.data() + at, std::min<std::size_t>(65536, payload.size() - at));
      }
      zip.Finish();
      ADD_FAILURE() << "the full sink went unnoticed";
    } catch (const EWriteError& e) {
      EXPECT_STREQ(e.what(), "書き込みに失敗しました: 容量がありません");
    }
    EXPECT_LE(sink.Written().size(), limit);
    // A stream with a gap can be neither continued nor passed off as finished.
    EXPECT_THROW(zip.WriteBuffer(payload.data(), 1), EWriteError);
    EXPECT_THROW(zip.Finish(), EWriteError);
  }
}

TEST(ParallelZlibFailureTest, WriterDroppedWithoutFinishWritesNothingMore) {
  const TBytes payload = Random(4 * kBlock);
  TMemoryStream sink;
  std::size_t before = 0;
  {
    TZlibWriter zip(sink);
    zip.WriteBuffer(payload.data(), payload.size());
    before = sink.Data().size();
  }
  EXPECT_EQ(sink.Data().size(), before);
  EXPECT_LT(before, Zip(payload, kBlock).size());
}

TEST(ParallelZlibFailureTest, FinishedWriterTakesNoMoreBytes) {
  TMemoryStream sink;
  TZlibWriter zip(sink);
  const TBytes payload = Repetitive(2 * kBlock + 5);
  zip.WriteBuffer(payload.data(), payload.size());
  zip.Finish();
  const TBytes written = sink.Data();
  zip.Finish();  // a second Finish writes nothing more
  EXPECT_THROW(zip.WriteBuffer(payload.data(), 1), EWriteError);
  EXPECT_EQ(sink.Data(), written);
  EXPECT_EQ(Decompress(written), payload);
}

}  // namespace
