#include "IniFile.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <vector>

#include "Errors.h"
#include "TestSupport.h"

namespace {

class IniFileTest : public ::testing::Test {
 protected:
  TTempDir Dir;
  std::string Path = Dir.File("config.ini");
};

}  // namespace

TEST_F(IniFileTest, WrittenFromScratch) {
  TIniFile ini(Path);
  ini.WriteString("a", "dev", "Synth A");
  ini.WriteBool("a", "canning", true);
  EXPECT_EQ(ReadFileText(Path), "[a]\r\ndev=Synth A\r\ncanning=1\r\n");
  EXPECT_EQ(Dir.Names(), std::vector<std::string>{"config.ini"});
  EXPECT_EQ(ini.ReadString("a", "dev", ""), "Synth A");
  EXPECT_TRUE(ini.ReadBool("a", "canning", false));
}

TEST_F(IniFileTest, OnlyCanningOnFirstExit) {
  TIniFile ini(Path);
  ini.WriteBool("a", "canning", true);
  EXPECT_EQ(ReadFileText(Path), "[a]\r\ncanning=1\r\n");
}

TEST_F(IniFileTest, MissingFileReadsAsEmpty) {
  TIniFile ini(Path);
  EXPECT_EQ(ini.ReadString("a", "dev", "none"), "none");
  EXPECT_TRUE(ini.ReadBool("a", "canning", true));
  EXPECT_FALSE(ini.ReadBool("a", "canning", false));
}

TEST_F(IniFileTest, ReplacesInPlaceKeepingEveryOtherByte) {
  const std::string before =
      "; my settings\r\n[other]\r\ndev=keep\r\n\r\n[A]\r\n  DEV =  old  "
      "\r\ncanning=0\r\nx=1\n[a]\r\ndev=second\r\n";
  WriteFileText(Path, before);
  TIniFile ini(Path);
  ini.WriteString("a", "dev", "新しい");
  const std::string expected =
      "; my settings\r\n[other]\r\ndev=keep\r\n\r\n[A]\r\n  DEV "
      "=新しい\r\ncanning=0\r\nx=1\n[a]\r\ndev=second\r\n";
  EXPECT_EQ(ReadFileText(Path), expected);
  ini.WriteBool("a", "canning", true);
  EXPECT_EQ(ReadFileText(Path),
            "; my settings\r\n[other]\r\ndev=keep\r\n\r\n[A]\r\n  DEV "
            "=新しい\r\ncanning=1\r\nx=1\n[a]\r\ndev=second\r\n");
}

TEST_F(IniFileTest, MissingKeyGoesToTheEndOfItsSection) {
  WriteFileText(Path, "[a]\r\ndev=x\r\n\r\n[b]\r\nk=v\r\n");
  TIniFile ini(Path);
  ini.WriteBool("a", "canning", false);
  EXPECT_EQ(ReadFileText(Path), "[a]\r\ndev=x\r\ncanning=0\r\n\r\n[b]\r\nk=v\r\n");
  ini.WriteString("b", "new", "1");
  EXPECT_EQ(ReadFileText(Path), "[a]\r\ndev=x\r\ncanning=0\r\n\r\n[b]\r\nk=v\r\nnew=1\r\n");
}

TEST_F(IniFileTest, MissingSectionGoesToTheEnd) {
  WriteFileText(Path, "[b]\r\nk=v");  // no line break at the end
  TIniFile ini(Path);
  ini.WriteString("a", "dev", "d");
  EXPECT_EQ(ReadFileText(Path), "[b]\r\nk=v\r\n[a]\r\ndev=d\r\n");
  WriteFileText(Path, "[a]\r\nk=v");
  ini.WriteString("a", "dev", "d");
  EXPECT_EQ(ReadFileText(Path), "[a]\r\nk=v\r\ndev=d\r\n");
}

// A hand edit may leave the last line ended by a lone CR. The reader counts it as the line
// break, so adding after that line must keep the line's value as it was.
struct TLoneCrCase {
  const char* Case;
  const char* Before;
  const char* Section;
  const char* Key;
  const char* After;
};
TONFALO_PRINT_CASE(TLoneCrCase)

class IniLoneCrTest : public IniFileTest, public ::testing::WithParamInterface<TLoneCrCase> {};

TEST_P(IniLoneCrTest, AddingAfterALoneCrKeepsThatLine) {
  const TLoneCrCase& c = GetParam();
  WriteFileText(Path, c.Before);
  TIniFile ini(Path);
  ASSERT_EQ(ini.ReadString("a", "k", "?"), "v");
  ini.WriteString(c.Section, c.Key, "n");
  EXPECT_EQ(ReadFileText(Path), c.After);
  EXPECT_EQ(ini.ReadString("a", "k", "?"), "v");
  EXPECT_EQ(ini.ReadString(c.Section, c.Key, "?"), "n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniLoneCrTest,
    ::testing::Values(
        TLoneCrCase{"NewKey", "[a]\r\nk=v\r", "a", "new", "[a]\r\nk=v\r\nnew=n\r\n"},
        TLoneCrCase{"NewSection", "[a]\r\nk=v\r", "b", "new", "[a]\r\nk=v\r\n[b]\r\nnew=n\r\n"},
        TLoneCrCase{"AfterABlankLine", "[a]\r\nk=v\r\n\r", "a", "new", "[a]\r\nk=v\r\nnew=n\r\n\r"},
        TLoneCrCase{"InALaterSection", "[a]\r\nk=v\r\n[b]\r\nx=1\r", "b", "new",
                    "[a]\r\nk=v\r\n[b]\r\nx=1\r\nnew=n\r\n"}),
    [](const auto& info) { return std::string(info.param.Case); });

// A lone CR ends a line anywhere in the file, not only at its end: the keys after it are keys
// of their own, and writing one value keeps every other byte.
struct TMidLoneCrCase {
  const char* Case;
  const char* Before;
  std::vector<std::array<const char*, 3>> Reads;  // section, key, value read
  std::array<const char*, 3> Write;               // section, key, value written
  const char* After;
};
TONFALO_PRINT_CASE(TMidLoneCrCase)

class IniMidLoneCrTest : public IniFileTest,
                         public ::testing::WithParamInterface<TMidLoneCrCase> {};

TEST_P(IniMidLoneCrTest, ALoneCrEndsItsLine) {
  const TMidLoneCrCase& c = GetParam();
  WriteFileText(Path, c.Before);
  TIniFile ini(Path);
  for (const auto& [section, key, value] : c.Reads)
    EXPECT_EQ(ini.ReadString(section, key, "?"), value) << section << "/" << key;
  ini.WriteString(c.Write[0], c.Write[1], c.Write[2]);
  EXPECT_EQ(ReadFileText(Path), c.After);
  // Read again from the file, and from what the writer keeps.
  for (const TIniFile& reader : {TIniFile(Path), ini}) {
    EXPECT_EQ(reader.ReadString(c.Write[0], c.Write[1], "?"), c.Write[2]);
    for (const auto& [section, key, value] : c.Reads) {
      if (std::string(section) == c.Write[0] && std::string(key) == c.Write[1]) continue;
      EXPECT_EQ(reader.ReadString(section, key, "?"), value) << section << "/" << key;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniMidLoneCrTest,
    ::testing::Values(
        // The learner's choice is read, and the exit writes it back without losing "dev".
        TMidLoneCrCase{"KeyAfterKey",
                       "[a]\r\ncanning=0\rdev=x\r\n",
                       {{"a", "canning", "0"}, {"a", "dev", "x"}},
                       {"a", "canning", "0"},
                       "[a]\r\ncanning=0\rdev=x\r\n"},
        TMidLoneCrCase{"ValueBeforeALoneCrReplaced",
                       "[a]\r\ncanning=0\rdev=x\r\n",
                       {{"a", "canning", "0"}, {"a", "dev", "x"}},
                       {"a", "canning", "1"},
                       "[a]\r\ncanning=1\rdev=x\r\n"},
        TMidLoneCrCase{"SectionAfterALoneCr",
                       "[a]\rk=v\r[b]\rdev=x",
                       {{"a", "k", "v"}, {"b", "dev", "x"}, {"a", "dev", "?"}},
                       {"b", "dev", "y"},
                       "[a]\rk=v\r[b]\rdev=y"},
        TMidLoneCrCase{"CommentEndedByALoneCr",
                       "[a]\r\n;note\rdev=x\r\n",
                       {{"a", "dev", "x"}},
                       {"a", "dev", "y"},
                       "[a]\r\n;note\rdev=y\r\n"},
        // A key added after a line that ends in a lone CR completes that break to CR LF.
        TMidLoneCrCase{"KeyAddedBeforeTheNextSection",
                       "[a]\rk=v\r[b]\r\nk=w\r\n",
                       {{"a", "k", "v"}, {"b", "k", "w"}},
                       {"a", "new", "n"},
                       "[a]\rk=v\r\nnew=n\r\n[b]\r\nk=w\r\n"}),
    [](const auto& info) { return std::string(info.param.Case); });

// The settings as the program reads them at start-up and writes them at exit, from a file of
// 50 MB: the file is read and parsed once per object, and its lines take no memory of their own
// (under 384 MiB of address space in all); before, every key read the whole file again and built
// a table of 64 bytes a line (1 GB).
TEST_F(IniFileTest, FiftyMegabyteFileIsParsedOnce) {
  if (!TONFALO_ADDRESS_LIMIT_USABLE)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit checked here";
  constexpr std::size_t kLines = 10'000'000;  // "k=1" CR LF: 50 MB
  {
    std::string bulk = "[b]\r\n";
    bulk.reserve(kLines * 5 + 64);
    for (std::size_t i = 0; i < kLines; ++i) bulk += "k=1\r\n";
    bulk += "[a]\r\ndev=Old\r\ncanning=0\r\n";
    WriteFileText(Path, bulk);
  }
  const std::size_t before = std::filesystem::file_size(Path);
  constexpr std::size_t kLimit = std::size_t{384} << 20;
  const auto started = std::chrono::steady_clock::now();
  const std::string outcome = RunWithAddressLimit(kLimit, [&]() -> std::string {
    const TIniFile settings(Path);
    if (settings.ReadString("a", "dev", "") != "Old") return "dev misread";
    if (settings.ReadBool("a", "canning", true)) return "canning misread";
    if (settings.ReadString("a", "vol", "100") != "100") return "vol misread";
    if (settings.ReadString("a", "author", "") != "") return "author misread";
    TIniFile atExit(Path);
    atExit.WriteString("a", "dev", "New");
    atExit.WriteBool("a", "canning", false);
    if (atExit.ReadString("a", "vol", "\n") != "\n") return "vol misread at exit";
    atExit.WriteString("a", "vol", "80");
    return "";
  });
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("50 MB config.ini: read 4 keys, wrote 3, in %.2f s\n", seconds);
  EXPECT_EQ(outcome, "");
  // Every byte before the section stays; the values are replaced and "vol" added in place.
  const std::string after = ReadFileText(Path);
  const std::string tail = "k=1\r\n[a]\r\ndev=New\r\ncanning=0\r\nvol=80\r\n";
  ASSERT_EQ(after.size(), before + 8);
  EXPECT_EQ(after.substr(after.size() - tail.size()), tail);
  EXPECT_EQ(after.compare(0, 10, "[b]\r\nk=1\r\n"), 0);
}

TEST_F(IniFileTest, LineBreaksInAValueDoNotMakeNewLines) {
  TIniFile ini(Path);
  ini.WriteString("a", "dev", "one\r\n[b]");
  EXPECT_EQ(ReadFileText(Path), "[a]\r\ndev=one  [b]\r\n");
}

struct TReadCase {
  const char* Case;
  const char* File;
  const char* Section;
  const char* Key;
  const char* Value;  // nullptr: the default
};
TONFALO_PRINT_CASE(TReadCase)

class IniReadTest : public IniFileTest, public ::testing::WithParamInterface<TReadCase> {};

TEST_P(IniReadTest, ReadsLikeTheProfileFunctions) {
  const auto& c = GetParam();
  WriteFileText(Path, c.File);
  const std::string got = TIniFile(Path).ReadString(c.Section, c.Key, "<default>");
  EXPECT_EQ(got, c.Value ? c.Value : "<default>");
}

INSTANTIATE_TEST_SUITE_P(
    Rules, IniReadTest,
    ::testing::Values(
        TReadCase{"Plain", "[a]\r\ndev=X\r\n", "a", "dev", "X"},
        TReadCase{"CaseOfNames", "[A]\r\nDeV=X\r\n", "a", "dev", "X"},
        TReadCase{"Blanks", "  [ a ]  \r\n \t dev \t= \t X Y \t\r\n", "a", "dev", "X Y"},
        TReadCase{"DoubleQuotes", "[a]\r\ndev=\" X \"\r\n", "a", "dev", " X "},
        TReadCase{"SingleQuotes", "[a]\r\ndev='X'\r\n", "a", "dev", "X"},
        TReadCase{"UnmatchedQuotes", "[a]\r\ndev=\"X'\r\n", "a", "dev", "\"X'"},
        TReadCase{"OneQuotePairOnly", "[a]\r\ndev=\"\"X\"\"\r\n", "a", "dev", "\"X\""},
        TReadCase{"Comment", "[a]\r\n;dev=X\r\n", "a", "dev", nullptr},
        TReadCase{"CommentAfterBlanks", "[a]\r\n  ; dev=X\r\ndev=Y\r\n", "a", "dev", "Y"},
        TReadCase{"FirstKeyWins", "[a]\r\ndev=1\r\ndev=2\r\n", "a", "dev", "1"},
        TReadCase{"FirstSectionWins", "[a]\r\nk=1\r\n[a]\r\ndev=2\r\n", "a", "dev", nullptr},
        TReadCase{"OtherSection", "[b]\r\ndev=X\r\n", "a", "dev", nullptr},
        TReadCase{"KeyBeforeAnySection", "dev=X\r\n[a]\r\n", "a", "dev", nullptr},
        TReadCase{"LfOnly", "[a]\ndev=X\n", "a", "dev", "X"},
        TReadCase{"EmptyValue", "[a]\r\ndev=\r\n", "a", "dev", ""},
        TReadCase{"NoEquals", "[a]\r\ndev\r\n", "a", "dev", nullptr},
        TReadCase{"EqualsInValue", "[a]\r\ndev=a=b\r\n", "a", "dev", "a=b"},
        // CP932: the second byte of ソ (83 5C) and of ゾ (83 5D) is no "\" or "]".
        TReadCase{"DoubleByteSectionName", "[\x83\x5D]\r\ndev=X\r\n", "\x83\x5D", "dev", "X"},
        // ア (83 41) and ャ (83 61) differ only in what would be a letter's case.
        TReadCase{"SecondByteIsNoLetter", "[a]\r\n\x83\x41=X\r\n", "a", "\x83\x61", nullptr},
        TReadCase{"DoubleByteKey", "[a]\r\n\x83\x41=X\r\n", "a", "\x83\x41", "X"}),
    [](const auto& info) { return std::string(info.param.Case); });

TEST_F(IniFileTest, ValuesAreCutAt2047Bytes) {
  WriteFileText(Path, "[a]\r\ndev=" + std::string(3000, 'v') + "\r\n");
  EXPECT_EQ(TIniFile(Path).ReadString("a", "dev", ""), std::string(2047, 'v'));
  // Never half a double-byte character.
  std::string sj;
  for (int i = 0; i < 1500; ++i) sj += Sj("あ");
  WriteFileText(Path, "[a]\r\ndev=" + sj + "\r\n");
  EXPECT_EQ(TIniFile(Path).ReadString("a", "dev", ""), sj.substr(0, 2046));
  WriteFileText(Path, "[a]\r\ndev=v" + sj + "\r\n");
  EXPECT_EQ(TIniFile(Path).ReadString("a", "dev", ""), "v" + sj.substr(0, 2046));
}

TEST_F(IniFileTest, BooleansAreIntegers) {
  const std::pair<const char*, bool> cases[] = {{"0", false},   {"00", false}, {"0x0", false},
                                                {"1", true},    {"2", true},   {"-1", true},
                                                {"0x10", true}, {"", true},    {"yes", true}};
  for (const auto& [text, value] : cases) {
    WriteFileText(Path, std::string("[a]\r\ncanning=") + text + "\r\n");
    EXPECT_EQ(TIniFile(Path).ReadBool("a", "canning", true), value) << text;
  }
}

TEST_F(IniFileTest, UnreadableFileIsNeverOverwritten) {
  std::filesystem::create_directory(Path);
  TIniFile ini(Path);
  EXPECT_EQ(ini.ReadString("a", "dev", "d"), "d");
  try {
    ini.WriteString("a", "dev", "x");
    FAIL();
  } catch (const EFileError& e) {
    EXPECT_EQ(std::string(e.what()).rfind(Path + " を", 0), 0u) << e.what();
  }
  EXPECT_TRUE(std::filesystem::is_directory(Path));
}
