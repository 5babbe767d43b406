/*
 * Checks the byte streams: the shared integer, string and count reading on memory streams, the
 * zlib writer and reader, and the file streams. The zlib reader tests compress a payload, hand the
 * file to the reader through a source that delivers only small pieces, and compare what comes out
 * with the payload. Each of them runs twice, once per inflate mode, so both modes must show the
 * same bytes, the same limits and the same errors. Many cases damage or cut the file at a chosen
 * place and check that bytes ahead of that place still arrive and that the error appears only when
 * a read needs more. Where the wording matters to the user, the exact message is compared.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "Errors.h"
#include "FileStream.h"
#include "TestSupport.h"
#include "ZlibReader.h"
#include "ZlibWriter.h"

namespace {

// Hands out its bytes a few at a time, as a slow file might.
class TTrickleSource : public TByteSource {
 public:
  // A step smaller than the file makes the reader come back for input many times, so one
  // compressed stream is spread over many refills.
  TTrickleSource(TBytes bytes, std::size_t step) : FBytes(std::move(bytes)), FStep(step) {}
  std::size_t ReadSome(void* buf, std::size_t n) override {
    // The smallest of the buffer, the step and the remainder: with 5 bytes left, a step of 3 and a
    // large buffer, calls return 3, then 2, then 0. FPos never passes the size, so the unsigned
    // subtraction cannot wrap, and 0 is what marks the end of the data.
    const std::size_t k = std::min({n, FStep, FBytes.size() - FPos});
    if (k > 0) std::memcpy(buf, FBytes.data() + FPos, k);
    FPos += k;
    return k;
  }
  // Counts compressed bytes handed out, not payload bytes. Tests compare it with the file size to
  // show how much of the file the reader pulled in.
  std::size_t Consumed() const { return FPos; }

 private:
  TBytes FBytes;
  std::size_t FStep;
  std::atomic<std::size_t> FPos = 0;  // read on the reader's thread when it inflates ahead
};

// The reader's tests run both ways: inflating as reads need it, and a thread inflating ahead.
class ZlibTest : public ::testing::TestWithParam<TZlibReader::TInflate> {};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Inflate, ZlibTest,
                         ::testing::Values(TZlibReader::TInflate::OnRead,
                                           TZlibReader::TInflate::Ahead),
                         [](const auto& info) {
                           // Gives the two instances readable names, so a failure tells which
                           // inflate mode broke. GoogleTest needs the names to be unique and
                           // alphanumeric.
                           return std::string(
                               info.param == TZlibReader::TInflate::Ahead ? "Ahead" : "OnRead");
                         });

TEST(ByteStreamTest, IntegersAreLittleEndian) {
  TMemoryStream s;
  s.WriteInt32(30);
  s.WriteInt32(-2);
  s.WriteBytes("ab");
  s.WriteBytes("");
  // 30 is 1E 00 00 00 and -2 is FE FF FF FF, low byte first. A string is its 32-bit length
  // followed by its bytes, so the empty string still takes four bytes.
  EXPECT_EQ(s.Data(), HexBytes("1E000000 FEFFFFFF 02000000 6162 00000000"));
  s.Rewind();
  EXPECT_EQ(s.ReadInt32(), 30);
  EXPECT_EQ(s.ReadInt32(), -2);
  EXPECT_EQ(s.ReadBytes(), "ab");
  EXPECT_EQ(s.ReadBytes(), "");
  EXPECT_FALSE(s.CanRead(1));
  EXPECT_TRUE(s.CanRead(0));
}

TEST(ByteStreamTest, ReadsExactlyOrFails) {
  TMemoryStream s(HexBytes("010203"));
  std::uint8_t b[4];
  EXPECT_THROW(s.ReadBuffer(b, 4), EReadError);
  EXPECT_THROW(s.ReadInt32(), EReadError);
  // Both reads above asked for four bytes of three and failed. This one succeeds only because a
  // refused read leaves the position where it was.
  s.ReadBuffer(b, 3);
  EXPECT_EQ(b[2], 3);
}

TEST(ByteStreamTest, ReadCountRefusesOnlyANegativeValue) {
  // Whether that many items follow shows only while they are read.
  TMemoryStream ok(TPayload().I32(3).Raw(TBytes(8, 0)).Bytes());
  // Eight bytes cannot hold three 32-bit items, yet the count is accepted: ReadCount checks the
  // sign alone.
  EXPECT_EQ(ok.ReadCount("数"), 3);
  TMemoryStream negative(TPayload().I32(-4).Bytes());
  try {
    negative.ReadCount("長さ");
    FAIL();
  } catch (const EReadError& e) {
    EXPECT_STREQ(e.what(), "長さが負の値です (-4)");
  }
}

TEST(ByteStreamTest, ItemsBeyondTheDataNameTheirCount) {
  // The count promises three items but only two follow, so the third ReadInt32 runs into the end.
  TMemoryStream s(TPayload().I32(3).I32(7).I32(8).Bytes());
  const std::int32_t count = s.ReadCount("音の数");
  std::vector<std::int32_t> read;
  try {
    ReadItems(count, "音の数", [&] { read.push_back(s.ReadInt32()); });
    FAIL();
  } catch (const EEndOfData&) {
    FAIL() << "the end of the data went out unnamed";
  } catch (const EReadError& e) {
    EXPECT_STREQ(e.what(), "音の数 (3) が残りのデータより大きく、データが壊れています");
  }
  EXPECT_EQ(read, (std::vector<std::int32_t>{7, 8}));  // read one by one until the end
  // An inner count keeps its own name.
  TMemoryStream nested(TPayload().I32(2).I32(5).I32(1).Bytes());
  try {
    ReadItems(nested.ReadCount("和音の数"), "和音の数", [&] {
      ReadItems(nested.ReadCount("音の数"), "音の数", [&] { nested.ReadInt32(); });
    });
    FAIL();
  } catch (const EReadError& e) {
    EXPECT_STREQ(e.what(), "音の数 (5) が残りのデータより大きく、データが壊れています");
  }
}

TEST(ByteStreamTest, StringsLongerThanTheDataNameTheirLength) {
  // A length of 2147483647 with only 100000 bytes behind it. The message must name the length that
  // was claimed, not how much was found.
  TMemoryStream huge(TPayload().I32(0x7FFFFFFF).Raw(TBytes(100000, 0x41)).Bytes());
  try {
    huge.ReadBytes("題名の長さ");
    FAIL();
  } catch (const EReadError& e) {
    EXPECT_STREQ(e.what(),
                 "題名の長さ (2147483647) が残りのデータより大きく、データが壊れています");
  }
  // Read in pieces: a long string comes out whole.
  const std::string text(200000, 'x');
  TMemoryStream whole(TPayload().Text(text).Bytes());
  EXPECT_EQ(whole.ReadBytes(), text);
}

TEST(ByteStreamTest, MakeRoomTrustsNoCount) {
  TMemoryStream s;
  std::vector<std::int32_t> small;
  // MakeRoom is called before items are added and reserves for the announced count only up to
  // kFirstRoom. A false count therefore costs little memory until items really arrive.
  MakeRoom(s, small, 6);
  EXPECT_EQ(small.capacity(), 6u);  // an honest small count is met exactly
  std::vector<std::int32_t> hostile;
  MakeRoom(s, hostile, 0x7FFFFFFF);
  EXPECT_EQ(hostile.capacity(), kFirstRoom);
  // Fills the vector to its capacity, since more room is needed only once the first room is used
  // up.
  hostile.resize(kFirstRoom);
  MakeRoom(s, hostile, 0x7FFFFFFF);
  EXPECT_EQ(hostile.capacity(), 2 * kFirstRoom);  // doubles as items arrive
  // Full at kFirstRoom with ten items still to come: doubling would overshoot, so the capacity
  // stops at the count.
  std::vector<std::int32_t> honest(kFirstRoom);
  MakeRoom(s, honest, kFirstRoom + 10);
  EXPECT_EQ(honest.capacity(), kFirstRoom + 10);  // never past the count
}

TEST_P(ZlibTest, RoundTripThroughTheStreams) {
  TBytes payload;
  for (int i = 0; i < 300000; ++i) payload.push_back(static_cast<std::uint8_t>(i * 7 % 251));
  TMemoryStream sink;
  {
    TZlibWriter zip(sink);
    // Many small writes and one large one.
    for (std::size_t i = 0; i < 1000; ++i) zip.WriteBuffer(&payload[i], 1);
    zip.WriteBuffer(payload.data() + 1000, payload.size() - 1000);
    zip.Finish();
    zip.Finish();  // a second Finish writes nothing more
    EXPECT_THROW(zip.WriteInt32(1), EWriteError);
  }
  EXPECT_EQ(Decompress(sink.Data()), payload);
  EXPECT_EQ(sink.Data(), Compress(payload, 6));

  // Three bytes a call splits even the two-byte header and the first block across refills, so the
  // reader must keep its state between them.
  TTrickleSource source(sink.Data(), 3);
  TZlibReader unzip(source, TZlibReader::kMaxPayload, GetParam());
  TBytes back(payload.size());
  // A short read first makes the long one start in the middle of data already inflated.
  unzip.ReadBuffer(back.data(), 10);
  unzip.ReadBuffer(back.data() + 10, back.size() - 10);
  EXPECT_EQ(back, payload);
  EXPECT_FALSE(unzip.CanRead(1));
  EXPECT_THROW(unzip.ReadInt32(), EEndOfData);
}

TEST_P(ZlibTest, CanReadInflatesOnlyWhatItNeeds) {
  const TBytes payload(1 << 20, 0x55);
  TBytes file = Compress(payload);
  // A mebibyte of one repeated byte deflates to roughly a kilobyte, because deflate gains at most
  // about 1032 to 1. The step must be this small, or the first call would deliver the whole file
  // and the check on Consumed could not hold.
  TTrickleSource source(file, 64);
  TZlibReader unzip(source, TZlibReader::kMaxPayload, GetParam());
  EXPECT_TRUE(unzip.CanRead(16));
  EXPECT_LT(source.Consumed(), file.size());  // nothing like the whole file was needed
  EXPECT_TRUE(unzip.CanRead(payload.size()));
  // Asking for one byte more than the payload forces the reader to the end of the stream, where
  // the answer must be false and not an exception.
  EXPECT_FALSE(unzip.CanRead(payload.size() + 1));
  EXPECT_FALSE(unzip.CanRead(std::uint64_t{1} << 40));
}

// What comes next, seen without reading it: up to a chunk, across the chunks inflated, and
// nothing behind the end or behind damage, whose read then fails as it would have.
TEST_P(ZlibTest, BufferedShowsTheNextBytesWithoutReadingThem) {
  TBytes payload;
  for (int i = 0; i < 200000; ++i) payload.push_back(static_cast<std::uint8_t>(i * 13 % 241));
  TTrickleSource source(Compress(payload), 100);
  TZlibReader unzip(source, TZlibReader::kMaxPayload, GetParam());
  std::size_t at = 0;
  // The sizes add up to 131543. The third look starts at 1004 and takes 65536 bytes, so it crosses
  // a chunk border and still has to come back as one contiguous block.
  for (const std::size_t n : {std::size_t{4}, std::size_t{1000}, std::size_t{65536},
                              std::size_t{65000}, std::size_t{3}}) {
    const std::uint8_t* next = unzip.Buffered(n);
    ASSERT_NE(next, nullptr) << at << " " << n;
    EXPECT_EQ(TBytes(next, next + n), TBytes(payload.begin() + at, payload.begin() + at + n));
    EXPECT_EQ(unzip.Consumed(), at);  // nothing was read
    // Pass moves the position over bytes already seen. The pointer from Buffered is compared
    // before this call and not used after it.
    unzip.Pass(n);
    at += n;
  }
  // 68457 bytes are still unread here, so the null comes from the size asked for and not from the
  // end of the payload.
  EXPECT_EQ(unzip.Buffered(65537), nullptr);  // more than a chunk is never held for it
  TBytes rest(payload.size() - at);
  unzip.ReadBuffer(rest.data(), rest.size());
  EXPECT_EQ(rest, TBytes(payload.begin() + at, payload.end()));
  EXPECT_EQ(unzip.Buffered(1), nullptr);

  // A file cut short: Buffered says nothing of what lies behind the cut, reads before it give
  // their bytes and the read across it throws as before.
  TBytes noise;  // does not compress: the cut lies about 30000 bytes into the payload
  std::uint32_t seed = 1;
  for (int i = 0; i < 100000; ++i) {
    // A linear congruential generator on 32-bit wraparound. The top byte is taken because the low
    // bits of such a generator repeat after short periods, which would make the data compressible.
    seed = seed * 1664525u + 1013904223u;
    noise.push_back(static_cast<std::uint8_t>(seed >> 24));
  }
  TBytes damaged = Compress(noise);
  damaged.resize(30000);
  TTrickleSource cut(damaged, 7);
  TZlibReader broken(cut, TZlibReader::kMaxPayload, GetParam());
  // 60000 is below the chunk limit, so only the cut can make this null. The call must not throw,
  // and it must not lose the bytes before the cut, which the next read fetches.
  EXPECT_EQ(broken.Buffered(60000), nullptr);
  TBytes head(4);
  broken.ReadBuffer(head.data(), head.size());
  EXPECT_EQ(head, TBytes(noise.begin(), noise.begin() + 4));
  EXPECT_THROW(broken.Pass(60000), EEndOfData);
}

TEST_P(ZlibTest, BytesBehindTheStreamAreIgnored) {
  TBytes file = Compress(HexBytes("01020304"));
  // One stray byte after a whole stream. It is neither payload nor an error to ordinary reads;
  // EndsHere, tested at the end, is what tells the difference.
  file.push_back(0xFF);
  TTrickleSource source(file, 1000);
  TZlibReader unzip(source, TZlibReader::kMaxPayload, GetParam());
  EXPECT_EQ(unzip.ReadInt32(), 0x04030201);
  EXPECT_FALSE(unzip.CanRead(1));
}

TEST_P(ZlibTest, EmptyAndDamagedInput) {
  // The source returns 0 on its first call, so even the header is absent. That counts as data
  // ending too early, not as damage.
  TTrickleSource empty({}, 10);
  TZlibReader a(empty, TZlibReader::kMaxPayload, GetParam());
  try {
    a.ReadInt32();
    FAIL();
  } catch (const EEndOfData& e) {
    EXPECT_STREQ(e.what(), "圧縮データが途中で終わっています");
  }
  // 78 9C is a valid zlib header. The FF after it sets the block type bits to 11, which deflate
  // reserves, so inflating fails at the first block.
  TTrickleSource garbage(HexBytes("78 9C FF FF FF FF FF FF"), 10);
  TZlibReader b(garbage, TZlibReader::kMaxPayload, GetParam());
  try {
    b.ReadInt32();
    FAIL();
  } catch (const ECompressionError& e) {
    // Compares only the start of the message, since further detail may follow it.
    EXPECT_EQ(std::string(e.what()).rfind("圧縮データが壊れています", 0), 0u) << e.what();
  }
}

TEST(FileStreamTest, ReadsAFileExactly) {
  TTempDir dir;
  const std::string path = dir.File("f");
  WriteFileBytes(path, HexBytes("0102030405"));
  TFileReadStream f(path);
  EXPECT_TRUE(f.CanRead(5));
  EXPECT_FALSE(f.CanRead(6));
  EXPECT_EQ(f.ReadInt32(), 0x04030201);
  // One byte is left after the first integer, so a four-byte read must fail rather than return a
  // partial value.
  EXPECT_THROW(f.ReadInt32(), EReadError);
  EXPECT_THROW(f.WriteInt32(0), EWriteError);
  EXPECT_THROW(TFileReadStream(dir.File("missing")), EFileError);
}

TEST(FileStreamTest, AtomicWriterReplacesOnlyOnCommit) {
  TTempDir dir;
  const std::string path = dir.File("f");
  WriteFileText(path, "old");
  {
    TAtomicFileStream f(path);
    f.WriteBuffer("new!", 4);
    EXPECT_EQ(ReadFileText(path), "old");
    // Cuts off the directory and its separator, leaving the bare file name. The new content is
    // collected in a file beside the target, and the target keeps its old text until Commit.
    const std::string temp = f.TempPath().substr(dir.Path().size() + 1);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{temp, "f"}));
    EXPECT_EQ(temp.rfind(".f.", 0), 0u) << temp;
    EXPECT_EQ(temp.size(), std::string(".f.XXXXXX.tmp").size()) << temp;
  }  // no Commit: thrown away
  EXPECT_EQ(ReadFileText(path), "old");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"f"});
  {
    TAtomicFileStream f(path);
    f.WriteBuffer("new!", 4);
    f.Commit();
    // After Commit the stream is closed to writing, so nothing can be added to the file already in
    // place.
    EXPECT_THROW(f.WriteBuffer("x", 1), EWriteError);
  }
  EXPECT_EQ(ReadFileText(path), "new!");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"f"});
}

TEST(FileStreamTest, AtomicWriterKeepsPermissions) {
  TTempDir dir;
  const std::string path = dir.File("f");
  WriteFileText(path, "old");
  // Mode 0640. The committed content was written to a new file, which has to take over the
  // target's permissions or the group would lose its read access.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                         std::filesystem::perms::owner_write |
                                         std::filesystem::perms::group_read);
  TAtomicFileStream f(path);
  f.WriteBuffer("n", 1);
  f.Commit();
  EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms::owner_read |
                                                             std::filesystem::perms::owner_write |
                                                             std::filesystem::perms::group_read);
}

TEST_P(ZlibTest, DamageBehindTheBytesReadIsNoError) {
  const TBytes payload = TPayload().I32(1).I32(2).Bytes();
  TBytes file = Compress(payload);
  // A zlib stream ends with an Adler-32 checksum of the payload, so flipping a bit in the last
  // byte leaves the compressed blocks intact.
  file.back() ^= 0x01;  // the checksum
  // One call delivers the whole file, so the wrong checksum may already be in the reader's hands
  // while the two integers are read. They must still come out.
  TTrickleSource source(file, 1000);
  TZlibReader unzip(source, TZlibReader::kMaxPayload, GetParam());
  EXPECT_EQ(unzip.ReadInt32(), 1);
  EXPECT_EQ(unzip.ReadInt32(), 2);
  // Only a read that needs what lies behind the damage meets it.
  try {
    unzip.ReadInt32();
    FAIL();
  } catch (const ECompressionError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("圧縮データが壊れています", 0), 0u) << e.what();
  }
}

TEST_P(ZlibTest, BytesInflatedBeforeDamageAreRead) {
  // Stored blocks show where the second block begins: damage its lengths.
  TBytes payload(100000);
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i % 253);
  // Level 0 stores the payload uncompressed, so offsets in the file can be computed.
  TBytes file = Compress(payload, 0);
  // Bytes 0 and 1 are the zlib header and byte 2 the block header. Bytes 3 and 4 hold LEN, low
  // byte first, and 5 and 6 its complement NLEN.
  const std::size_t firstLength = file[3] | (std::size_t{file[4]} << 8);
  ASSERT_LT(firstLength, payload.size());
  // 2 bytes of zlib header, 5 of block header and firstLength of data lead to the second block.
  // One more skips its header byte and lands on the low byte of LEN.
  file[2 + 5 + firstLength + 1] ^= 0xFF;  // LEN of the second block no longer matches NLEN
  TTrickleSource source(file, 4096);
  TZlibReader unzip(source, TZlibReader::kMaxPayload, GetParam());
  TBytes back(firstLength);
  unzip.ReadBuffer(back.data(), back.size());
  EXPECT_TRUE(std::equal(back.begin(), back.end(), payload.begin()));
  std::uint8_t more;
  EXPECT_THROW(unzip.ReadBuffer(&more, 1), ECompressionError);
  // The second attempt must fail the same way: a reader that has met damage may not carry on from
  // the bytes behind it.
  EXPECT_THROW(unzip.ReadBuffer(&more, 1), ECompressionError);  // and stays damaged
}

TEST_P(ZlibTest, FileCutShortGivesWhatCameBeforeTheCut) {
  TBytes payload(50000);
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i % 7);
  TBytes file = Compress(payload, 0);
  // The stored file is slightly longer than its 50000 bytes, so about 25000 payload bytes survive.
  // The first read takes 16666 of them; the second wants 50000 more and crosses the cut.
  file.resize(file.size() / 2);
  TTrickleSource source(file, 4096);
  TZlibReader unzip(source, TZlibReader::kMaxPayload, GetParam());
  TBytes back(payload.size() / 3);
  unzip.ReadBuffer(back.data(), back.size());
  EXPECT_TRUE(std::equal(back.begin(), back.end(), payload.begin()));
  back.resize(payload.size());
  EXPECT_THROW(unzip.ReadBuffer(back.data(), back.size()), EEndOfData);
}

TEST_P(ZlibTest, PayloadBeyondTheLimitIsRefused) {
  constexpr std::size_t kLimit = 1 << 20;
  // Inflates to 2 MiB, twice the limit given to the reader.
  const TBytes file = ZerosZlib({}, 2);
  TTrickleSource source(file, 1 << 16);
  TZlibReader unzip(source, kLimit, GetParam());
  TBytes back(kLimit);
  unzip.ReadBuffer(back.data(), back.size());  // up to the limit is fine
  try {
    unzip.ReadInt32();
    FAIL();
  } catch (const EEndOfData&) {
    FAIL() << "refused as if the data had ended";
  } catch (const EReadError& e) {
    EXPECT_STREQ(e.what(), "展開したデータが 1 MiB を超えるため、読み込めません");
  }
}

TEST_P(ZlibTest, PayloadOverOneGibibyteIsRefusedBeforeItIsInflatedWhole) {
  // About two megabytes of file that inflate to 2 GiB.
  const TBytes file = ZerosZlib({}, 2048);
  EXPECT_LT(file.size(), std::size_t{3} << 20);
  TTrickleSource source(file, 1 << 16);
  TZlibReader unzip(source, TZlibReader::kMaxPayload, GetParam());
  TBytes chunk(1 << 20);
  // 1024 reads of 1 MiB reach kMaxPayload exactly, which is still allowed. The single byte after
  // them is refused.
  for (int i = 0; i < 1024; ++i) unzip.ReadBuffer(chunk.data(), chunk.size());
  EXPECT_EQ(unzip.Consumed(), TZlibReader::kMaxPayload);
  try {
    unzip.ReadBuffer(chunk.data(), 1);
    FAIL();
  } catch (const EReadError& e) {
    EXPECT_STREQ(e.what(), "展開したデータが 1 GiB を超えるため、読み込めません");
  }
  // About half the file covers the first GiB. The bound of three quarters leaves room for input
  // fetched in 64 KiB steps and for inflating ahead.
  EXPECT_LT(source.Consumed(), file.size() * 3 / 4);  // the second GiB was never inflated
}

TEST_P(ZlibTest, ClaimsMayNotOutgrowThePayload) {
  const TBytes file = ZerosZlib({}, 2);
  TTrickleSource source(file, 1 << 16);
  TZlibReader unzip(source, TZlibReader::kMaxPayload, GetParam());
  TBytes chunk(1 << 20);
  unzip.ReadBuffer(chunk.data(), chunk.size());
  // Four bytes a payload byte and the slack are granted.
  unzip.Claim(TZlibReader::kBytesPerPayloadByte * chunk.size());
  unzip.Claim(TZlibReader::kClaimSlack - 4096);
  try {
    unzip.Claim(8192);
    FAIL();
  } catch (const EReadError& e) {
    EXPECT_STREQ(e.what(),
                 "データが壊れています (読み込んだデータの量に比べて、必要なメモリーが多すぎます)");
  }
  // Memory streams hold copies of what is in memory already and limit nothing.
  TMemoryStream memory;
  memory.Claim(std::uint64_t{1} << 40);
}

TEST_P(ZlibTest, EndsHereOnlyWhenTheStreamIsWholeAndNothingFollows) {
  TBytes payload(300000);
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i % 251);
  const TBytes whole = Compress(payload);
  TBytes after = whole;
  after.push_back(0);
  TBytes checksum = whole;
  checksum.back() ^= 0x01;
  struct TCase {
    const char* Name;
    TBytes File;
    // Payload bytes read before EndsHere is asked. One case stops a byte early, so the stream is
    // sound but not at its end.
    std::size_t Read;
    bool Ends;
  };
  for (const TCase& c :
       {TCase{"whole", whole, payload.size(), true},
        TCase{"a byte after it", after, payload.size(), false},
        TCase{"a wrong checksum", checksum, payload.size(), false},
        TCase{"payload left unread", whole, payload.size() - 1, false},
        TCase{"cut short", TBytes(whole.begin(), whole.end() - 2), payload.size(), false}}) {
    SCOPED_TRACE(c.Name);
    TTrickleSource source(c.File, 4096);
    TZlibReader unzip(source, TZlibReader::kMaxPayload, GetParam());
    TBytes back(c.Read);
    unzip.ReadBuffer(back.data(), back.size());
    EXPECT_TRUE(std::equal(back.begin(), back.end(), payload.begin()));
    // EndsHere answers false for a wrong or incomplete checksum instead of throwing, so callers
    // can ask it without a handler.
    EXPECT_EQ(unzip.EndsHere(), c.Ends);
  }
}
