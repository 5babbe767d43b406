// Menu files: written from some menus of a library, read back into another, and refused whole
// when damaged.

#include "MenuExchange.h"

#include <gtest/gtest.h>

#include "HistoryBuilder.h"
#include "TestSupport.h"

namespace {

class MenuExchangeTest : public ::testing::Test {
 protected:
  TTempDir Dir;
  std::unique_ptr<TTrainingMenu> A =
      MakeMenu("和音\r\n①", 10, {{{60, 64, 67}, "ドミソ4"}, {{59, 62, 67}, "シレソ3"}});
  std::unique_ptr<TTrainingMenu> B = MakeMenu("B", 3, {{{60}, "C"}});
  int Notifications = 0;

  TMenuManager Library() {
    TMenuManager library;
    library.Add(MakeDefaultMenu());
    library.OnChange = [this](TMenuManager&) { ++Notifications; };
    return library;
  }

  // The menus of a library as the bytes of its stream form, for comparing whole libraries.
  static TBytes Bytes(const TMenuManager& library) {
    TMemoryStream stream;
    for (std::int32_t i = 0; i < library.Count(); ++i) library.Items(i).SaveToStream(stream);
    return stream.Data();
  }
};

TEST_F(MenuExchangeTest, ExportThenImportRoundTripsByteForByte) {
  const std::string first = Dir.File("first.menus");
  const TTrainingMenu* menus[] = {A.get(), B.get()};
  ExportMenus(first, menus);
  // The file is a menus.dat: one zlib stream holding the count and the two menus.
  TMemoryStream payload;
  payload.WriteInt32(2);
  A->SaveToStream(payload);
  B->SaveToStream(payload);
  EXPECT_EQ(Decompress(ReadFileBytes(first)), payload.Data());

  TMenuManager library = Library();
  EXPECT_EQ(ImportMenus(first, library), 2);
  ASSERT_EQ(library.Count(), 3);
  EXPECT_EQ(library.Items(0).Title, Sj("でふぉると 6"));
  EXPECT_TRUE(library.Items(1).SameAs(*A));
  EXPECT_TRUE(library.Items(2).SameAs(*B));
  EXPECT_GT(Notifications, 0);

  const std::string second = Dir.File("second.menus");
  const TTrainingMenu* again[] = {&library.Items(1), &library.Items(2)};
  ExportMenus(second, again);
  EXPECT_EQ(ReadFileBytes(second), ReadFileBytes(first));
}

TEST_F(MenuExchangeTest, AnEmptyFileListAddsNothing) {
  const std::string path = Dir.File("none.menus");
  ExportMenus(path, std::span<const TTrainingMenu* const>{});
  TMenuManager library = Library();
  EXPECT_EQ(ImportMenus(path, library), 0);
  EXPECT_EQ(library.Count(), 1);
}

// Every damaged or hostile file is refused whole: an error, and the library as it was.
TEST_F(MenuExchangeTest, ADamagedFileLeavesTheLibraryUnchanged) {
  TMemoryStream two;
  two.WriteInt32(2);
  A->SaveToStream(two);
  B->SaveToStream(two);
  TBytes cut = two.Data();
  cut.resize(cut.size() - 3);  // the second menu ends early
  const TBytes good = Compress(two.Data());
  TBytes flipped = good;
  flipped[flipped.size() / 2] ^= 0x5A;
  TBytes truncatedZlib(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
  // Damage a library load never reaches: a handed-over file is still refused for it.
  TBytes badChecksum = good;
  badChecksum.back() ^= 0x01;
  const TBytes withoutChecksum(good.begin(), good.end() - 4);
  TMemoryStream more = two;
  A->SaveToStream(more);  // a third menu beyond the count of two

  struct TCase {
    const char* Case;
    TBytes File;
  };
  const TCase cases[] = {
      {"second menu cut short", Compress(cut)},
      {"huge menu count", Compress(TPayload().I32(0x7FFFFFFF).Raw(cut).Bytes())},
      {"negative title length", Compress(TPayload().I32(1).I32(5).I32(-4).Bytes())},
      {"huge chord count", Compress(TPayload().I32(1).I32(5).Text("x").I32(1 << 30).Bytes())},
      {"not zlib", TBytes{'m', 'e', 'n', 'u', 's'}},
      {"damaged zlib", flipped},
      {"zlib stream cut short", truncatedZlib},
      {"checksum damaged", badChecksum},
      {"checksum missing", withoutChecksum},
      {"payload beyond its count", Compress(more.Data())},
      {"empty file", TBytes{}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Case);
    const std::string path = Dir.File("bad.menus");
    WriteFileBytes(path, c.File);
    TMenuManager library = Library();
    const TBytes before = Bytes(library);
    Notifications = 0;
    EXPECT_THROW(ImportMenus(path, library), std::exception);
    EXPECT_EQ(Bytes(library), before);
    EXPECT_EQ(Notifications, 0);
  }
  TMenuManager library = Library();
  EXPECT_THROW(ImportMenus(Dir.File("missing.menus"), library), EFileError);
  EXPECT_EQ(library.Count(), 1);
}

}  // namespace
