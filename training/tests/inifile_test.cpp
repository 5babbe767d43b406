#include "IniFile.h"

#include <gtest/gtest.h>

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
        TLoneCrCase{"AfterABlankLine", "[a]\r\nk=v\r\n\r", "a", "new",
                    "[a]\r\nk=v\r\nnew=n\r\n\r"},
        TLoneCrCase{"InALaterSection", "[a]\r\nk=v\r\n[b]\r\nx=1\r", "b", "new",
                    "[a]\r\nk=v\r\n[b]\r\nx=1\r\nnew=n\r\n"}),
    [](const auto& info) { return std::string(info.param.Case); });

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
