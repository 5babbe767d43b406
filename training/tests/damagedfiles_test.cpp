// Damaged menus.dat and records.dat, corrupted byte by byte: nothing crashes or over-allocates,
// the error names the file and what went wrong, and what was read whole stays.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>

#include "Errors.h"
#include "MenuManager.h"
#include "Random.h"
#include "RecordManager.h"
#include "TestSupport.h"

// Every operator new of this program goes through here, so a test can see the largest single
// allocation a load made.
namespace {
std::atomic<std::size_t> gLargestAllocation{0};
}  // namespace

// The replacements pair malloc with free by design; GCC cannot see that through inlining.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  std::size_t seen = gLargestAllocation.load();
  while (n > seen && !gLargestAllocation.compare_exchange_weak(seen, n)) {
  }
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

TBytes MenuForm(const TTrainingMenu& m) {
  TMemoryStream s;
  m.SaveToStream(s);
  return s.Data();
}

TBytes EntryForm(double time, const TTestRecord& r) {
  TMemoryStream s;
  s.WriteDouble(time);
  r.SaveToStream(s);
  return s.Data();
}

TTestRecord SmallRecord() {
  TTrainingMenu m;
  m.Title = "m";
  m.QuestionCount = 2;
  m.AddChord(TChord{60}, "C");
  m.AddChord(TChord{62}, "D");
  TTestRecord r;
  RandomSeed(1);
  r.Prepare(m);
  r.SetGivenAnswer(0, 1);
  r.SetGivenAnswer(1, 0);
  return r;
}

// A file fixture after LevelDB's log tests: the payload is built, written compressed, and then
// damaged by the helpers before the load under test.
class DamagedFileTest : public ::testing::Test {
 protected:
  std::string Path(const char* name) { return Dir.File(name); }
  void WritePayload(const std::string& path, const TBytes& payload) {
    WriteFileBytes(path, Compress(payload));
  }
  void IncrementByte(const std::string& path, std::size_t offset, int delta) {
    TBytes b = ReadFileBytes(path);
    b[offset] = static_cast<std::uint8_t>(b[offset] + delta);
    WriteFileBytes(path, b);
  }
  void ShrinkSize(const std::string& path, std::size_t bytes) {
    TBytes b = ReadFileBytes(path);
    b.resize(b.size() - bytes);
    WriteFileBytes(path, b);
  }
  // Runs load, which must throw one of the core's errors; returns its text.
  static std::string LoadError(const std::function<void()>& load) {
    try {
      load();
    } catch (const EReadError& e) {
      return e.what();
    } catch (const ECompressionError& e) {
      return e.what();
    } catch (const ERangeError& e) {
      return e.what();
    }
    ADD_FAILURE() << "the load did not fail";
    return {};
  }

  TTempDir Dir;
};

}  // namespace

TEST_F(DamagedFileTest, MenusCutShortAtEveryOffsetOfThePayload) {
  const TBytes menu = MenuForm(*MakeDefaultMenu());
  const TBytes payload = TPayload().I32(2).Raw(menu).Raw(menu).Bytes();
  const std::string path = Path("menus.dat");
  for (std::size_t cut = 0; cut < payload.size(); ++cut) {
    SCOPED_TRACE(cut);
    WritePayload(path, TBytes(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(cut)));
    TMenuManager library;
    int notifications = 0;
    library.OnChange = [&](TMenuManager&) { ++notifications; };
    const std::string error = LoadError([&] { library.LoadFromFile(path); });
    EXPECT_EQ(error.rfind(path + " を読めません: ", 0), 0u) << error;
    // Only menus read whole stay; the closing notification is not sent.
    EXPECT_EQ(library.Count(), cut >= 4 + menu.size() ? 1 : 0);
    EXPECT_EQ(notifications, 1);
    if (library.Count() == 1) {
      EXPECT_TRUE(library.Items(0).SameAs(*MakeDefaultMenu()));
    }
  }
}

TEST_F(DamagedFileTest, RecordsCutShortAtEveryOffsetOfThePayload) {
  const TBytes entry = EntryForm(40180.5, SmallRecord());
  const TBytes payload = TPayload().I32(2).Raw(entry).Raw(entry).Bytes();
  const std::string path = Path("records.dat");
  for (std::size_t cut = 0; cut < payload.size(); ++cut) {
    SCOPED_TRACE(cut);
    WritePayload(path, TBytes(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(cut)));
    TRecordManager history;
    int notifications = 0;
    history.OnChange = [&](TRecordManager&) { ++notifications; };
    const std::string error = LoadError([&] { history.LoadFromFile(path); });
    EXPECT_EQ(error.rfind(path + " を読めません: ", 0), 0u) << error;
    EXPECT_EQ(notifications, 0);
    ASSERT_EQ(history.Count(), cut >= 4 + entry.size() ? 1 : 0);
    // No entry without its record.
    for (std::int32_t i = 0; i < history.Count(); ++i) {
      ASSERT_NE(history.Items(i).Menu(), nullptr);
      EXPECT_EQ(history.TimeOf(i), 40180.5);
    }
  }
}

TEST_F(DamagedFileTest, CompressedFileCutShortAtEveryOffset) {
  TMenuManager source;
  source.Add(MakeDefaultMenu());
  source.Add(MakeDefaultMenu());
  const std::string path = Path("menus.dat");
  source.SaveToFile(path);
  const TBytes whole = ReadFileBytes(path);
  for (std::size_t size = 0; size < whole.size(); ++size) {
    SCOPED_TRACE(size);
    WriteFileBytes(path, TBytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size)));
    TMenuManager library;
    try {
      library.LoadFromFile(path);
      // Cutting only the end of the stream (its checksum) may leave the whole payload readable;
      // then every menu must be there, whole.
      EXPECT_GT(size, whole.size() / 2);
      ASSERT_EQ(library.Count(), 2);
      EXPECT_TRUE(library.Items(1).SameAs(*MakeDefaultMenu()));
    } catch (const EReadError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(path + " を読めません: ", 0), 0u) << e.what();
    } catch (const ECompressionError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(path + " を読めません: 圧縮データが壊れています", 0),
                0u)
          << e.what();
    }
    EXPECT_LE(library.Count(), 2);
  }
}

TEST_F(DamagedFileTest, DamagedZlibDataIsADecompressionError) {
  TRecordManager source;
  for (int i = 0; i < 3; ++i) source.Add(SmallRecord());
  const std::string path = Path("records.dat");
  source.SaveToFile(path);
  const TBytes good = ReadFileBytes(path);
  int compressionErrors = 0;
  for (std::size_t offset = 0; offset < good.size(); ++offset) {
    for (int delta : {1, 0x80}) {
      WriteFileBytes(path, good);
      IncrementByte(path, offset, delta);
      TRecordManager history;
      try {
        history.LoadFromFile(path);
      } catch (const ECompressionError& e) {
        ++compressionErrors;
        EXPECT_NE(std::string(e.what()).find("圧縮データが壊れています"), std::string::npos);
      } catch (const EReadError&) {
      } catch (const ERangeError&) {
      }
      EXPECT_LE(history.Count(), 3);
      for (std::int32_t i = 0; i < history.Count(); ++i)
        EXPECT_NE(history.Items(i).Menu(), nullptr);
    }
  }
  EXPECT_GT(compressionErrors, 0);
  // The header byte alone decides: a wrong method is reported at once.
  WriteFileBytes(path, good);
  IncrementByte(path, 0, 1);
  TRecordManager history;
  const std::string error = LoadError([&] { history.LoadFromFile(path); });
  EXPECT_NE(error.find("圧縮データが壊れています"), std::string::npos) << error;
}

TEST_F(DamagedFileTest, NotZlibAtAll) {
  const std::string path = Path("menus.dat");
  WriteFileText(path, "this is not a compressed file");
  TMenuManager library;
  EXPECT_THROW(library.LoadFromFile(path), ECompressionError);
  WriteFileBytes(path, {});
  const std::string error = LoadError([&] { library.LoadFromFile(path); });
  EXPECT_EQ(error, path + " を読めません: 圧縮データが途中で終わっています");
}

TEST_F(DamagedFileTest, TwoBillionEntriesInTwentyBytesFailAtOnce) {
  const std::string path = Path("records.dat");
  const TBytes file = Compress(TPayload().I32(2000000000).I32(0).I32(0).Bytes());
  ASSERT_LE(file.size(), 20u);
  WriteFileBytes(path, file);
  TRecordManager history;
  const std::string error = LoadError([&] { history.LoadFromFile(path); });
  EXPECT_EQ(
      error,
      path + " を読めません: 記録の数 (2000000000) が残りのデータより大きく、データが壊れています");
  EXPECT_EQ(history.Count(), 0);
}

struct THostileCount {
  const char* Case;
  bool Records;
  TBytes Payload;
  const char* Message;
};
TONFALO_PRINT_CASE(THostileCount)

class HostileCountTest : public DamagedFileTest,
                         public ::testing::WithParamInterface<THostileCount> {};

TEST_P(HostileCountTest, RefusedWithItsName) {
  const auto& p = GetParam();
  const std::string path = Path(p.Records ? "records.dat" : "menus.dat");
  WritePayload(path, p.Payload);
  std::string error;
  if (p.Records) {
    TRecordManager history;
    error = LoadError([&] { history.LoadFromFile(path); });
  } else {
    TMenuManager library;
    error = LoadError([&] { library.LoadFromFile(path); });
  }
  EXPECT_NE(error.find(p.Message), std::string::npos) << error;
  EXPECT_EQ(error.rfind(path, 0), 0u) << error;
}

const TBytes kMenu = MenuForm(*MakeDefaultMenu());

INSTANTIATE_TEST_SUITE_P(
    Counts, HostileCountTest,
    ::testing::Values(
        THostileCount{"HugeMenuCount", false, TPayload().I32(0x7FFFFFFF).Raw(kMenu).Bytes(),
                      "メニューの数 (2147483647) が残りのデータより大きく"},
        THostileCount{"NegativeTitle", false,
                      TPayload().I32(1).I32(30).I32(-12).Raw(TBytes(8, 0)).Bytes(),
                      "メニューの題名の長さが負の値です (-12)"},
        THostileCount{"HugeChordCount", false,
                      TPayload().I32(1).I32(30).Text("t").I32(1000000).Bytes(),
                      "メニューの和音の数"},
        THostileCount{
            "HugeNoteCount", false,
            TPayload().I32(1).I32(30).Text("t").I32(1).I32(0x7FFFFFFF).Raw(TBytes(8, 0)).Bytes(),
            "和音の音の数 (2147483647)"},
        THostileCount{"HugeQuestionCount", true,
                      TPayload().I32(1).Raw(TBytes(8, 0)).I32(0x10000000).Raw(kMenu).Bytes(),
                      "記録の問題の数 (268435456)"},
        THostileCount{"NegativeQuestionCount", true,
                      TPayload().I32(1).Raw(TBytes(8, 0)).I32(-3).Raw(kMenu).Bytes(),
                      "記録の問題の数が負の値です (-3)"},
        THostileCount{"HugeNameInRecordMenu", true,
                      TPayload()
                          .I32(1)
                          .Raw(TBytes(8, 0))
                          .I32(0)
                          .I32(1)
                          .Text("")
                          .I32(1)
                          .I32(0)
                          .I32(99999)
                          .Bytes(),
                      "和音の名前の長さ (99999)"}),
    [](const auto& info) { return std::string(info.param.Case); });

TEST_P(HostileCountTest, AllocatesNothingOfTheClaimedSize) {
  const auto& p = GetParam();
  const std::string path = Path(p.Records ? "records.dat" : "menus.dat");
  WritePayload(path, p.Payload);
  gLargestAllocation = 0;
  try {
    if (p.Records) {
      TRecordManager().LoadFromFile(path);
    } else {
      TMenuManager().LoadFromFile(path);
    }
  } catch (const std::exception&) {
  }
  // The reader's own buffers are 64 KiB; nothing near a claimed count may be asked for.
  EXPECT_LE(gLargestAllocation.load(), std::size_t{256 * 1024});
}

TEST_F(DamagedFileTest, TwoBillionEntriesAllocateNothingOfTheirSize) {
  const std::string path = Path("records.dat");
  WriteFileBytes(path, Compress(TPayload().I32(2000000000).I32(0).I32(0).Bytes()));
  gLargestAllocation = 0;
  EXPECT_THROW(TRecordManager().LoadFromFile(path), EReadError);
  EXPECT_LE(gLargestAllocation.load(), std::size_t{256 * 1024});
}

TEST_F(DamagedFileTest, MenuFileThatIsAFolderCannotBeOpened) {
  const std::string path = Path("menus.dat");
  std::filesystem::create_directory(path);
  TMenuManager library;
  try {
    library.LoadFromFile(path);
    FAIL();
  } catch (const EFileError& e) {
    EXPECT_EQ(std::string(e.what()).rfind(path + " を開けません: ", 0), 0u) << e.what();
  }
}
