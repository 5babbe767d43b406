// Damaged menus.dat and records.dat, corrupted byte by byte: nothing crashes or over-allocates,
// the error names the file and what went wrong, and what was read whole stays.

#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>

#include "Errors.h"
#include "MenuManager.h"
#include "Random.h"
#include "RecordManager.h"
#include "TestSupport.h"

// Every operator new of this program goes through here, so a test can see the largest single
// allocation a load made, and the most memory it held at once.
namespace {
std::atomic<std::size_t> gLargestAllocation{0};
std::atomic<std::size_t> gHeld{0};  // bytes of the blocks alive, as the allocator sized them
std::atomic<std::size_t> gMostHeld{0};

void NoteHeld(std::size_t held) {
  std::size_t most = gMostHeld.load();
  while (held > most && !gMostHeld.compare_exchange_weak(most, held)) {
  }
}

void Release(void* p) noexcept {
  if (p) gHeld -= malloc_usable_size(p);
  std::free(p);
}
}  // namespace

// The replacements pair malloc with free by design; GCC cannot see that through inlining.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  std::size_t seen = gLargestAllocation.load();
  while (n > seen && !gLargestAllocation.compare_exchange_weak(seen, n)) {
  }
  if (void* p = std::malloc(n ? n : 1)) {
    NoteHeld(gHeld += malloc_usable_size(p));
    return p;
  }
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
#pragma GCC diagnostic pop

namespace {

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

// A zlib stream that holds payload whole, ended by a sync flush, and then compressed data that
// cannot be inflated (a block of the reserved type): damage right behind the payload.
TBytes PayloadThenDamagedBlock(const TBytes& payload) {
  z_stream z{};
  EXPECT_EQ(deflateInit(&z, Z_DEFAULT_COMPRESSION), Z_OK);
  TBytes out(deflateBound(&z, static_cast<uLong>(payload.size())) + 64);
  z.next_in = const_cast<Bytef*>(payload.data());
  z.avail_in = static_cast<uInt>(payload.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_SYNC_FLUSH), Z_OK);
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  out.insert(out.end(), {0xFF, 0xFF, 0xFF, 0xFF});
  return out;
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
  const TBytes menu = StreamForm(*MakeDefaultMenu());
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
    // The checksum is never needed: cutting into it alone leaves the whole library readable.
    const bool payloadWhole = size >= whole.size() - 4;
    try {
      library.LoadFromFile(path);
      // Cutting only the end of the stream may leave the whole payload readable; then every
      // menu must be there, whole.
      EXPECT_GT(size, whole.size() / 2);
      ASSERT_EQ(library.Count(), 2);
      EXPECT_TRUE(library.Items(1).SameAs(*MakeDefaultMenu()));
    } catch (const EReadError& e) {
      EXPECT_FALSE(payloadWhole) << e.what();
      EXPECT_EQ(std::string(e.what()).rfind(path + " を読めません: ", 0), 0u) << e.what();
    } catch (const ECompressionError& e) {
      EXPECT_FALSE(payloadWhole) << e.what();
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

TEST_F(DamagedFileTest, TwoBillionEntriesInTwentyBytesNameTheirCount) {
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

const TBytes kMenu = StreamForm(*MakeDefaultMenu());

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

// ---- what was read whole stays, whatever follows ----

struct TDamageAfterThree {
  const char* Case;
  TBytes (*File)(const TBytes& threeWhole);  // the file, given the payload's three whole items
  std::int32_t Count;                        // the count the payload declares
  const char* Message;                       // the error's text after the file's name
};
TONFALO_PRINT_CASE(TDamageAfterThree)

const TDamageAfterThree kDamageAfterThree[] = {
    {"DataEnds", [](const TBytes& p) { return Compress(p); }, 5,
     "の数 (5) が残りのデータより大きく"},
    {"CountFarBeyond", [](const TBytes& p) { return Compress(p); }, 0x7FFFFFFF,
     "の数 (2147483647) が残りのデータより大きく"},
    {"FourthItemCutInTheMiddle",
     [](const TBytes& p) {
       TBytes cut = p;
       // At time 0 the entry's first 20 bytes are the start of a menu cut short too, whose title
       // is empty: a later time would be read as a title far longer than a menu may hold.
       const TBytes more = EntryForm(0, SmallRecord());
       cut.insert(cut.end(), more.begin(), more.begin() + 20);
       return Compress(cut);
     },
     4, "が残りのデータより大きく"},
    {"CompressedDataDamagedBehind", PayloadThenDamagedBlock, 4,
     "圧縮データが壊れています (invalid block type)"},
};

class DamageAfterThreeTest : public DamagedFileTest,
                             public ::testing::WithParamInterface<TDamageAfterThree> {};

TEST_P(DamageAfterThreeTest, MenusKeepTheThreeReadWhole) {
  const auto& p = GetParam();
  TTrainingMenu menus[3];
  for (int i = 0; i < 3; ++i) {
    menus[i] = *MakeDefaultMenu();
    menus[i].Title = "menu " + std::to_string(i);
    menus[i].QuestionCount = i;
  }
  TPayload payload;
  payload.I32(p.Count);
  for (const auto& m : menus) payload.Raw(StreamForm(m));
  const std::string path = Path("menus.dat");
  WriteFileBytes(path, p.File(payload.Bytes()));
  TMenuManager library;
  int notifications = 0;
  library.OnChange = [&](TMenuManager&) { ++notifications; };
  const std::string error = LoadError([&] { library.LoadFromFile(path); });
  EXPECT_EQ(error.rfind(path + " を読めません: ", 0), 0u) << error;
  EXPECT_NE(error.find(p.Message), std::string::npos) << error;
  ASSERT_EQ(library.Count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(library.Items(i).SameAs(menus[i])) << i;
  EXPECT_EQ(notifications, 1);  // the Clear only: a failed load sends no closing one
}

TEST_P(DamageAfterThreeTest, RecordsKeepTheThreeReadWhole) {
  const auto& p = GetParam();
  TPayload payload;
  payload.I32(p.Count);
  for (int i = 0; i < 3; ++i) payload.Raw(EntryForm(40000.25 + i, SmallRecord()));
  const std::string path = Path("records.dat");
  WriteFileBytes(path, p.File(payload.Bytes()));
  TRecordManager history;
  int notifications = 0;
  history.OnChange = [&](TRecordManager&) { ++notifications; };
  const std::string error = LoadError([&] { history.LoadFromFile(path); });
  EXPECT_EQ(error.rfind(path + " を読めません: ", 0), 0u) << error;
  EXPECT_NE(error.find(p.Message), std::string::npos) << error;
  ASSERT_EQ(history.Count(), 3);
  const TTestRecord expected = SmallRecord();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(history.TimeOf(i), 40000.25 + i);
    ASSERT_NE(history.Items(i).Menu(), nullptr);
    EXPECT_TRUE(history.Items(i).Menu()->SameAs(*expected.Menu()));
    EXPECT_EQ(history.Items(i).GivenAnswer(0), 1);
    EXPECT_EQ(history.Items(i).GivenAnswer(1), 0);
  }
  EXPECT_EQ(notifications, 0);
}

INSTANTIATE_TEST_SUITE_P(Damage, DamageAfterThreeTest, ::testing::ValuesIn(kDamageAfterThree),
                         [](const auto& info) { return std::string(info.param.Case); });

TEST_F(DamagedFileTest, DamageOnlyInTheChecksumLoadsTheWholeHistory) {
  TRecordManager source;
  source.Clock = [] { return 40180.5; };
  for (int i = 0; i < 3; ++i) source.Add(SmallRecord());
  TMenuManager library;
  library.Add(MakeDefaultMenu());
  library.Add(MakeDefaultMenu());
  const std::string records = Path("records.dat");
  const std::string menus = Path("menus.dat");
  source.SaveToFile(records);
  library.SaveToFile(menus);
  const TBytes goodRecords = ReadFileBytes(records);
  const TBytes goodMenus = ReadFileBytes(menus);
  for (std::size_t back = 1; back <= 4; ++back) {
    SCOPED_TRACE(back);
    TBytes damaged = goodRecords;
    damaged[damaged.size() - back] ^= 0x5A;
    WriteFileBytes(records, damaged);
    TRecordManager history;
    int notifications = 0;
    history.OnChange = [&](TRecordManager&) { ++notifications; };
    EXPECT_NO_THROW(history.LoadFromFile(records));
    ASSERT_EQ(history.Count(), 3);
    for (std::int32_t i = 0; i < 3; ++i) EXPECT_EQ(history.TimeOf(i), 40180.5);
    EXPECT_EQ(notifications, 1);

    damaged = goodMenus;
    damaged[damaged.size() - back] ^= 0x5A;
    WriteFileBytes(menus, damaged);
    TMenuManager loaded;
    EXPECT_NO_THROW(loaded.LoadFromFile(menus));
    EXPECT_EQ(loaded.Count(), 2);
  }
  // And the checksum cut off altogether.
  WriteFileBytes(records, TBytes(goodRecords.begin(), goodRecords.end() - 4));
  TRecordManager history;
  EXPECT_NO_THROW(history.LoadFromFile(records));
  EXPECT_EQ(history.Count(), 3);
}

// ---- memory ----

constexpr std::size_t kMiB = std::size_t{1} << 20;

// What a load may hold at most: four bytes a payload byte, and 32 MiB.
std::size_t MemoryBound(std::size_t payload) { return 4 * payload + 32 * kMiB; }

struct TMemoryCase {
  const char* Case;
  bool Records;
  TBytes (*File)();   // a file of kMemoryPayload bytes of payload, built when the test runs
  std::int32_t Kept;  // the items it loads whole, or kRefused when it would use too much memory
};
TONFALO_PRINT_CASE(TMemoryCase)

constexpr std::int32_t kRefused = -1;
constexpr std::size_t kMemoryPayload = 16 * kMiB;
constexpr std::size_t kMemoryMiB = kMemoryPayload / kMiB;
constexpr std::int32_t Fit(std::size_t head, std::size_t item) {
  return static_cast<std::int32_t>((kMemoryPayload - head) / item);
}

const TMemoryCase kMemoryCases[] = {
    // Empty menus take 12 bytes of payload each, and much more in memory.
    {"EmptyMenus", false, [] { return ZerosZlib(TPayload().I32(Fit(4, 12)).Bytes(), kMemoryMiB); },
     kRefused},
    {"EmptyMenusBeyondTheirCount", false,
     [] { return ZerosZlib(TPayload().I32(0x7FFFFFFF).Bytes(), kMemoryMiB); }, kRefused},
    {"EmptyChords", false,
     [] { return ZerosZlib(TPayload().I32(1).I32(0).I32(0).I32(Fit(16, 8)).Bytes(), kMemoryMiB); },
     kRefused},
    {"OneNoteChords", false,
     [] {
       TPayload p;
       p.I32(1).I32(30).Text("t").I32(Fit(20, 12));
       for (std::int32_t i = 0; i < Fit(20, 12); ++i) p.I32(1).I32(60).I32(0);
       TBytes bytes = p.Bytes();
       bytes.resize(kMemoryPayload, 0);
       return Compress(bytes);
     },
     kRefused},
    // Empty entries all hold the same empty menu, which the history keeps once: they fit.
    {"EmptyEntries", true, [] { return ZerosZlib(TPayload().I32(Fit(4, 24)).Bytes(), kMemoryMiB); },
     Fit(4, 24)},
    // A long chord or many questions take about what they take in the payload: they load whole.
    {"LongChord", false,
     [] {
       return ZerosZlib(TPayload().I32(1).I32(30).I32(0).I32(1).I32(Fit(20 + 4, 4)).Bytes(),
                        kMemoryMiB);
     },
     1},
    {"ManyQuestions", true,
     [] {
       return ZerosZlib(TPayload().I32(1).Raw(TBytes(8, 0)).I32(Fit(16 + 12, 8)).Bytes(),
                        kMemoryMiB);
     },
     1},
};

class LoadMemoryTest : public DamagedFileTest, public ::testing::WithParamInterface<TMemoryCase> {};

TEST_P(LoadMemoryTest, HoldsAtMostFourTimesThePayloadAnd32MiB) {
  const auto& p = GetParam();
  const std::string path = Path(p.Records ? "records.dat" : "menus.dat");
  WriteFileBytes(path, p.File());
  std::string error;
  std::int32_t count = -1;
  const std::size_t before = gHeld.load();
  gMostHeld = before;
  try {
    if (p.Records) {
      TRecordManager history;
      try {
        history.LoadFromFile(path);
      } catch (...) {
        count = history.Count();
        throw;
      }
      count = history.Count();
    } else {
      TMenuManager library;
      try {
        library.LoadFromFile(path);
      } catch (...) {
        count = library.Count();
        throw;
      }
      count = library.Count();
    }
  } catch (const EReadError& e) {
    error = e.what();
  }
  const std::size_t most = gMostHeld.load() - before;
  std::printf("%s: %zu MiB payload, at most %.1f MiB held, %d items kept\n", p.Case,
              kMemoryPayload / kMiB, static_cast<double>(most) / kMiB, count);
  EXPECT_LE(most, MemoryBound(kMemoryPayload));
  if (p.Kept != kRefused) {
    EXPECT_EQ(error, "");
    EXPECT_EQ(count, p.Kept);
  } else {
    EXPECT_NE(error.find("必要なメモリーが多すぎます"), std::string::npos) << error;
    EXPECT_EQ(error.rfind(path + " を読めません: ", 0), 0u) << error;
  }
}

INSTANTIATE_TEST_SUITE_P(Payloads, LoadMemoryTest, ::testing::ValuesIn(kMemoryCases),
                         [](const auto& info) { return std::string(info.param.Case); });

TEST_F(DamagedFileTest, AMegabyteFileOfAGibibyteOfEmptyMenusStaysSmall) {
  // About a megabyte of file inflates to 1 GiB of payload: as many empty menus as it holds.
  const std::string path = Path("menus.dat");
  const auto count = static_cast<std::int32_t>(((std::size_t{1} << 30) - 4) / 12);
  const TBytes file = ZerosZlib(TPayload().I32(count).Bytes(), 1024);
  EXPECT_LT(file.size(), 2 * kMiB);
  WriteFileBytes(path, file);
  const std::size_t before = gHeld.load();
  gMostHeld = before;
  TMenuManager library;
  const std::string error = LoadError([&] { library.LoadFromFile(path); });
  const std::size_t most = gMostHeld.load() - before;
  std::printf("%zu bytes of file: at most %.1f MiB held, %d menus kept\n", file.size(),
              static_cast<double>(most) / kMiB, library.Count());
  EXPECT_NE(error.find("必要なメモリーが多すぎます"), std::string::npos) << error;
  // The memory grows with the payload read, not with the count: refused long before 1 GiB.
  EXPECT_LE(most, 64 * kMiB);
  EXPECT_GT(library.Count(), 0);
  for (std::int32_t i = 0; i < library.Count(); i += 9973) {
    EXPECT_EQ(library.Items(i).ChordCount(), 0);
  }
}

// ---- a long run announced by a small file ----

struct TClaimCase {
  const char* Case;
  bool Records;
  TBytes Head;             // the payload up to the count or length that announces the run
  std::size_t PayloadMiB;  // zeros follow the head up to this size
  const char* Message;     // the error's text after the file's name
};
TONFALO_PRINT_CASE(TClaimCase)

class LongClaimTest : public DamagedFileTest, public ::testing::WithParamInterface<TClaimCase> {};

// The run is refused before anything is read or allocated for it: what the file can still give is
// bounded by the payload limit and by what its compressed bytes can inflate to. Checked in a child
// process whose address space is far below the claim; before, such files took seconds and a
// gibibyte before they were refused.
TEST_P(LongClaimTest, RefusedAtOnceWithLittleMemory) {
  const auto& p = GetParam();
  const std::string path = Path(p.Records ? "records.dat" : "menus.dat");
  const TBytes file = ZerosZlib(p.Head, p.PayloadMiB);
  WriteFileBytes(path, file);
  const auto load = [&]() -> std::string {
    const std::string expected = path + " を読めません: " + p.Message;
    try {
      if (p.Records) {
        TRecordManager().LoadFromFile(path);
      } else {
        TMenuManager().LoadFromFile(path);
      }
    } catch (const EReadError& e) {
      return e.what() == expected ? "" : std::string("wrong error: ") + e.what();
    }
    return "the load did not fail";
  };
  const auto started = std::chrono::steady_clock::now();
  std::string outcome;
  if (TONFALO_ADDRESS_LIMIT_USABLE) {
    outcome = RunWithAddressLimit(std::size_t{384} << 20, load);
  } else {
    std::printf("AddressSanitizer: the load runs without a memory limit\n");
    outcome = load();
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("%s: %zu bytes of file announcing more than it holds, refused in %.3f s\n", p.Case,
              file.size(), seconds);
  EXPECT_EQ(outcome, "");
}

INSTANTIATE_TEST_SUITE_P(
    Claims, LongClaimTest,
    ::testing::Values(
        // One gibibyte of questions or notes: more than the payload limit leaves.
        TClaimCase{"QuestionBlockOfAGibibyte", true,
                   TPayload().I32(1).Raw(TBytes(8, 0)).I32(1 << 27).Bytes(), 1024,
                   "記録の問題の数 (134217728) が残りのデータより大きく、データが壊れています"},
        TClaimCase{"NotesOfAGibibyte", false,
                   TPayload().I32(1).I32(30).I32(0).I32(1).I32(1 << 28).Bytes(), 1024,
                   "和音の音の数 (268435456) が残りのデータより大きく、データが壊れています"},
        // 1000 MiB of questions in a file whose compressed bytes inflate to 900 MiB at most.
        TClaimCase{"QuestionsBeyondWhatTheFileCanGive", true,
                   TPayload().I32(1).Raw(TBytes(8, 0)).I32(125 << 20).Bytes(), 900,
                   "記録の問題の数 (131072000) が残りのデータより大きく、データが壊れています"}),
    [](const auto& info) { return std::string(info.param.Case); });
