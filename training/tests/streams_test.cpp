#include <gtest/gtest.h>

#include <cstring>

#include "Compression.h"
#include "Errors.h"
#include "FileStream.h"
#include "TestSupport.h"

namespace {

// Hands out its bytes a few at a time, as a slow file might.
class TTrickleSource : public TByteSource {
 public:
  TTrickleSource(TBytes bytes, std::size_t step) : FBytes(std::move(bytes)), FStep(step) {}
  std::size_t ReadSome(void* buf, std::size_t n) override {
    const std::size_t k = std::min({n, FStep, FBytes.size() - FPos});
    if (k > 0) std::memcpy(buf, FBytes.data() + FPos, k);
    FPos += k;
    return k;
  }
  std::size_t Consumed() const { return FPos; }

 private:
  TBytes FBytes;
  std::size_t FStep;
  std::size_t FPos = 0;
};

}  // namespace

TEST(ByteStreamTest, IntegersAreLittleEndian) {
  TMemoryStream s;
  s.WriteInt32(30);
  s.WriteInt32(-2);
  s.WriteBytes("ab");
  s.WriteBytes("");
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
  s.ReadBuffer(b, 3);
  EXPECT_EQ(b[2], 3);
}

TEST(ByteStreamTest, ReadCountChecksSignAndRemainingBytes) {
  TMemoryStream ok(TPayload().I32(2).Raw(TBytes(8, 0)).Bytes());
  EXPECT_EQ(ok.ReadCount(4, "数"), 2);
  TMemoryStream tooMany(TPayload().I32(3).Raw(TBytes(8, 0)).Bytes());
  try {
    tooMany.ReadCount(4, "音の数");
    FAIL();
  } catch (const EReadError& e) {
    EXPECT_STREQ(e.what(), "音の数 (3) が残りのデータより大きく、データが壊れています");
  }
  TMemoryStream negative(TPayload().I32(-4).Bytes());
  try {
    negative.ReadCount(1, "長さ");
    FAIL();
  } catch (const EReadError& e) {
    EXPECT_STREQ(e.what(), "長さが負の値です (-4)");
  }
  TMemoryStream huge(TPayload().I32(0x7FFFFFFF).Bytes());
  EXPECT_THROW(huge.ReadBytes(), EReadError);
}

TEST(ZlibTest, RoundTripThroughTheStreams) {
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

  TTrickleSource source(sink.Data(), 3);
  TZlibReader unzip(source);
  TBytes back(payload.size());
  unzip.ReadBuffer(back.data(), 10);
  unzip.ReadBuffer(back.data() + 10, back.size() - 10);
  EXPECT_EQ(back, payload);
  EXPECT_FALSE(unzip.CanRead(1));
  EXPECT_THROW(unzip.ReadInt32(), EReadError);
}

TEST(ZlibTest, CanReadInflatesOnlyWhatItNeeds) {
  const TBytes payload(1 << 20, 0x55);
  TBytes file = Compress(payload);
  TTrickleSource source(file, 64);
  TZlibReader unzip(source);
  EXPECT_TRUE(unzip.CanRead(16));
  EXPECT_LT(source.Consumed(), file.size());  // nothing like the whole file was needed
  EXPECT_TRUE(unzip.CanRead(payload.size()));
  EXPECT_FALSE(unzip.CanRead(payload.size() + 1));
  EXPECT_FALSE(unzip.CanRead(std::uint64_t{1} << 40));
}

TEST(ZlibTest, BytesBehindTheStreamAreIgnored) {
  TBytes file = Compress(HexBytes("01020304"));
  file.push_back(0xFF);
  TTrickleSource source(file, 1000);
  TZlibReader unzip(source);
  EXPECT_EQ(unzip.ReadInt32(), 0x04030201);
  EXPECT_FALSE(unzip.CanRead(1));
}

TEST(ZlibTest, EmptyAndDamagedInput) {
  TTrickleSource empty({}, 10);
  TZlibReader a(empty);
  try {
    a.ReadInt32();
    FAIL();
  } catch (const EReadError& e) {
    EXPECT_STREQ(e.what(), "圧縮データが途中で終わっています");
  }
  TTrickleSource garbage(HexBytes("78 9C FF FF FF FF FF FF"), 10);
  TZlibReader b(garbage);
  try {
    b.ReadInt32();
    FAIL();
  } catch (const ECompressionError& e) {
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
    EXPECT_THROW(f.WriteBuffer("x", 1), EWriteError);
  }
  EXPECT_EQ(ReadFileText(path), "new!");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"f"});
}

TEST(FileStreamTest, AtomicWriterKeepsPermissions) {
  TTempDir dir;
  const std::string path = dir.File("f");
  WriteFileText(path, "old");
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
