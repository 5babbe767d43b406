// The settings tab and config.ini: the saved device, the peek permission, the instrument number
// and what an exit writes.

#include <QCheckBox>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

#include "FormFixture.h"

namespace {

// Runs the form on a prepared config.ini, works its settings controls and compares the messages at
// a recording MIDI port and the bytes of the saved file with what is expected. The usual path is
// to write the file, call Start, which reads it, act on the controls, and call Exit, which writes
// it back. The port is opened on another thread while the 100 ms wait hangs on the test's own
// Clock, so tests first wait in real time and then advance that clock by hand. The parameterised
// classes inherit these helpers and put one test body through a table of file contents or inputs.
class SettingsTest : public TFormFixture {
 protected:
  void WriteConfig(const std::string& utf8) {
    // Device names may be Japanese, so the bytes on disk differ from the UTF-8 literals of the
    // tests. For pure ASCII text the conversion changes nothing.
    WriteFile("config.ini", QByteArray::fromStdString(Cp932FromUtf8(utf8)));
  }

  // The messages of the port that are not releases (note-on with velocity 0).
  std::vector<std::uint32_t> Sounding() const {
    std::vector<std::uint32_t> sounding;
    // A note-on with velocity 0 releases a note. Releases can arrive at any moment after the
    // chord, so leaving them out keeps the count at 20 (1 + 16 + 3) whether or not they are
    // already there.
    for (const std::uint32_t m : Midi->MessageValues())
      if (!(StatusOf(m) == 0x90 && Data2Of(m) == 0)) sounding.push_back(m);
    return sounding;
  }

  // A program change, then after the 100 ms wait a test chord of three notes in 48..71 at full
  // velocity, the top note included.
  void ExpectProgramAndTestChord(const std::vector<std::uint32_t>& sent, std::uint8_t program) {
    // One program change, sixteen all-sound-off messages and three notes. The assertion also
    // guards the indexes below, the last of which is 19.
    ASSERT_EQ(sent.size(), 1u + 16u + 3u);
    EXPECT_EQ(sent[0], ProgramChange(program));
    // Indexes 1 to 16 hold one message for each channel, in channel order, and they must come
    // before the chord or they would cut it off.
    for (std::uint8_t c = 0; c < 16; ++c) EXPECT_EQ(sent[1 + c], AllSoundOff(c));
    for (int n = 0; n < 3; ++n) {
      EXPECT_EQ(StatusOf(sent[17 + n]), 0x90);
      EXPECT_GE(Data1Of(sent[17 + n]), 48);
      EXPECT_LE(Data1Of(sent[17 + n]), 71);
      EXPECT_EQ(Data2Of(sent[17 + n]), 127);
    }
  }

  // Runs the 100 ms wait once the program change has gone out, then waits for the chord.
  void PlayTestChord(std::size_t before) {
    // The argument is how many sounding messages the port held before the change, 0 for a fresh or
    // cleared one. The first new message is the program change. The clock may move only after it,
    // because the wait before the chord follows it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Sounding().size() >= before + 1; }, 10000));
    Clock.Advance(100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Sounding().size() >= before + 20; }, 10000));
  }

  int SelectedDevice() const {
    // Goes by the selection and not by the current row, since a Qt list can have a current row
    // with nothing selected.
    const QList<QListWidgetItem*> selected = List("ListBox1")->selectedItems();
    return selected.isEmpty() ? -1 : List("ListBox1")->row(selected.first());
  }
};

struct TDeviceCase {
  const char* Config;  // UTF-8; written as CP932
  int Selected;        // expected line of ListBox1, -1 for none
};

class SavedDeviceTest : public SettingsTest, public ::testing::WithParamInterface<TDeviceCase> {};

TEST_P(SavedDeviceTest, SelectsAndOpensTheSavedDevice) {
  WriteConfig(GetParam().Config);
  Start();
  EXPECT_EQ(SelectedDevice(), GetParam().Selected);
  // Without a match the status line asks for a device and no port is opened, so there is no chord
  // to wait for.
  if (GetParam().Selected < 0) {
    EXPECT_EQ(Status(), "デバイスを選んでください");
    EXPECT_TRUE(Midi->Opens().empty());
    return;
  }
  EXPECT_EQ(Status(), "");
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return !Midi->Opens().empty(); }, 10000));  // opened on its own thread
  // Comparing the whole list also catches a second, unwanted open, which a look at the last entry
  // alone would miss.
  EXPECT_EQ(Midi->Opens(), std::vector<std::int32_t>{GetParam().Selected});
  EXPECT_EQ(Midi->OpenPort(), GetParam().Selected);
  PlayTestChord(0);
  ExpectProgramAndTestChord(Sounding(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Config, SavedDeviceTest,
    ::testing::Values(TDeviceCase{"[a]\r\ndev=Port B\r\ncanning=1\r\n", 1},
                      TDeviceCase{"[a]\r\ndev=port b\r\n", 1},  // letter case ignored
                      TDeviceCase{"[a]\r\ndev=PORT B\r\n", 1},
                      TDeviceCase{"[a]\r\ndev=内蔵シンセサイザー\r\n", 0},
                      TDeviceCase{"[a]\r\ndev=Port\r\n", -1}, TDeviceCase{"[a]\r\ndev=\r\n", -1},
                      TDeviceCase{"[b]\r\ndev=Port B\r\n", -1}, TDeviceCase{"", -1}));

TEST_F(SettingsTest, FirstOfTwoEqualNamesIsSelected) {
  PortNames = {"Twin", "Twin", "Other"};
  WriteConfig("[a]\r\ndev=twin\r\n");
  Start();
  EXPECT_EQ(SelectedDevice(), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Midi->Opens().empty(); }, 10000));
  EXPECT_EQ(Midi->Opens(), std::vector<std::int32_t>{0});
}

TEST_F(SettingsTest, UnknownDeviceIsKeptInTheFile) {
  WriteConfig("[a]\r\ndev=Gone Synth\r\ncanning=1\r\n");
  Start();
  EXPECT_EQ(SelectedDevice(), -1);
  EXPECT_EQ(Status(), "デバイスを選んでください");
  Exit();
  // With no line selected, Exit keeps the saved name, so a device that is absent for one session
  // is not forgotten.
  EXPECT_EQ(ReadFile("config.ini"), QByteArray("[a]\r\ndev=Gone Synth\r\ncanning=1\r\n"));
}

TEST_F(SettingsTest, SelectedDeviceIsSavedWithoutPressingTheButton) {
  WriteConfig("[a]\r\ndev=Gone Synth\r\ncanning=1\r\n");
  Start();
  ClickLine(List("ListBox1"), 0);
  EXPECT_TRUE(Midi->Opens().empty());  // selecting alone opens nothing
  Exit();
  // The selected line replaces the old name at exit even though Button1 was not pressed. The
  // expected text goes through the same CP932 conversion because this name is not ASCII.
  EXPECT_EQ(
      ReadFile("config.ini"),
      QByteArray::fromStdString(Cp932FromUtf8("[a]\r\ndev=内蔵シンセサイザー\r\ncanning=1\r\n")));
}

TEST_F(SettingsTest, ChangingTheDevice) {
  Start();
  ClickLine(List("ListBox1"), 1);
  // The list only marks a line; this button asks for the port to be opened, and the program change
  // and test chord follow from that.
  Click(Button("Button1"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Midi->Opens().empty(); }, 10000));
  EXPECT_EQ(Midi->Opens(), std::vector<std::int32_t>{1});
  PlayTestChord(0);
  ExpectProgramAndTestChord(Sounding(), 0);
}

TEST_F(SettingsTest, QuickSecondChangeGivesOneTestChord) {
  Start();
  // Direct calls with no wait between them keep the first request pending when the second arrives.
  // Waiting for the port after the first click would make this the ordinary case of two changes.
  List("ListBox1")->setCurrentRow(0);
  Button("Button1")->click();
  List("ListBox1")->setCurrentRow(1);
  Button("Button1")->click();  // before the first open has been answered
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Midi->Opens().empty(); }, 10000));
  EXPECT_EQ(Midi->Opens(), (std::vector<std::int32_t>{1}));  // only the last one asked for
  PlayTestChord(0);
  // Gives a stray second chord time to show up, both on the test's clock and in real time for the
  // other threads. It would push the count past 20 and fail the size check.
  Clock.Advance(1000);
  QTest::qWait(50);
  ExpectProgramAndTestChord(Sounding(), 0);  // one program change, one chord
}

TEST_F(SettingsTest, FirstExitWritesOnlyTheCheatKey) {
  Start();
  Exit();
  // No dev line is written while no device was chosen, and no vol line while the volume was not
  // changed.
  EXPECT_EQ(ReadFile("config.ini"), QByteArray("[a]\r\ncanning=1\r\n"));
}

TEST_F(SettingsTest, UntickedPeekingSurvivesARestart) {
  Start();
  Find<QCheckBox>("CheckBox1")->click();
  // The button and the label disappear as soon as the box is unticked, not only after the next
  // start.
  EXPECT_FALSE(Button("Button12")->isVisible());
  EXPECT_FALSE(Label("Label3")->isVisible());
  Exit();
  EXPECT_EQ(ReadFile("config.ini"), QByteArray("[a]\r\ncanning=0\r\n"));
  // The second Start reads the file that the Exit above wrote, so this covers the whole round
  // trip.
  Start();
  EXPECT_FALSE(Find<QCheckBox>("CheckBox1")->isChecked());
  EXPECT_FALSE(Button("Button12")->isVisible());
  EXPECT_FALSE(Label("Label3")->isVisible());
}

TEST_F(SettingsTest, HandEditedFileKeepsEveryOtherByte) {
  // Collects what a hand-written file may hold: a comment, a dev key in another section,
  // upper-case names, blanks around the equals sign, a quoted value, a repeated key and a last
  // line without a line end.
  const QByteArray before =
      QByteArray::fromStdString(Cp932FromUtf8("; 手で書いた設定\r\n"
                                              "[other]\r\n"
                                              "dev=not this one\r\n"
                                              "\r\n"
                                              "[A]\r\n"
                                              "note = keep me \r\n"
                                              "DEV = \"port b\"\r\n"
                                              "Canning = 0\r\n"
                                              "dev=second one is ignored\r\n"
                                              "[last]\r\n"
                                              "x=1"));
  WriteFile("config.ini", before);
  Start();
  EXPECT_EQ(SelectedDevice(), 1);
  EXPECT_FALSE(Find<QCheckBox>("CheckBox1")->isChecked());
  Find<QCheckBox>("CheckBox1")->click();  // peeking allowed again
  Exit();

  // Splitting at the line feed leaves the carriage return on each piece, so line ends are compared
  // too. The file gives 11 pieces, and a line end added after "x=1" would make 12.
  const QList<QByteArray> old = before.split('\n');
  const QList<QByteArray> now = ReadFile("config.ini").split('\n');
  ASSERT_EQ(now.size(), old.size()) << ReadFile("config.ini").toStdString();
  for (int i = 0; i < old.size(); ++i) {
    if (i == 6 || i == 7) continue;  // the two values written
    EXPECT_EQ(now[i], old[i]) << i;
  }
  const TIniFile ini(PathOf("config.ini").toStdString());
  // Reading the values back leaves the spacing and quoting of the two rewritten lines open. The
  // device now has the port's own spelling, "Port B" instead of "port b".
  EXPECT_EQ(ini.ReadString("a", "dev", ""), "Port B");
  EXPECT_EQ(ini.ReadString("a", "canning", ""), "1");
  EXPECT_TRUE(now[6].contains("Port B"));
  EXPECT_TRUE(now[7].contains("1"));
}

struct TCheatCase {
  const char* Config;
  bool Allowed;
};

class CheatSettingTest : public SettingsTest, public ::testing::WithParamInterface<TCheatCase> {};

TEST_P(CheatSettingTest, PeekButtonFollowsTheSavedValue) {
  WriteConfig(GetParam().Config);
  Start();
  // The box, the button and the label all follow the one saved value, so they must agree.
  EXPECT_EQ(Find<QCheckBox>("CheckBox1")->isChecked(), GetParam().Allowed);
  EXPECT_EQ(Button("Button12")->isVisible(), GetParam().Allowed);
  EXPECT_EQ(Label("Label3")->isVisible(), GetParam().Allowed);
}

// Only text that reads as the number zero forbids peeking, in any notation: 0, 00 or 0x0. Other
// numbers, text that is no number and a missing key all leave it allowed.
INSTANTIATE_TEST_SUITE_P(Config, CheatSettingTest,
                         ::testing::Values(TCheatCase{"[a]\r\ncanning=0\r\n", false},
                                           TCheatCase{"[a]\r\ncanning=00\r\n", false},
                                           TCheatCase{"[a]\r\ncanning=0x0\r\n", false},
                                           TCheatCase{"[a]\r\ncanning=1\r\n", true},
                                           TCheatCase{"[a]\r\ncanning=2\r\n", true},
                                           TCheatCase{"[a]\r\ncanning=-1\r\n", true},
                                           TCheatCase{"[a]\r\ncanning=0x10\r\n", true},
                                           TCheatCase{"[a]\r\ncanning=\r\n", true},
                                           TCheatCase{"[a]\r\ncanning=nein\r\n", true},
                                           TCheatCase{"[a]\r\ndev=x\r\n", true},
                                           TCheatCase{"", true}));

struct TProgramCase {
  const char* Text;
  int Program;  // -1: no integer
};

class InstrumentTest : public SettingsTest, public ::testing::WithParamInterface<TProgramCase> {};

TEST_P(InstrumentTest, SendsTheProgramThenATestChord) {
  WriteConfig("[a]\r\ndev=Port B\r\n");
  Start();
  // The start-up sends its own 20 messages. They have to be through before Clear, or they would be
  // counted as the answer to the button.
  PlayTestChord(0);  // the start-up's program 0 and chord
  Clock.Advance(2000);
  Midi->Clear();

  Find<QLineEdit>("Edit1")->setText(QString::fromUtf8(GetParam().Text));
  Click(Button("Button6"));
  if (GetParam().Program < 0) {
    EXPECT_EQ(Status(), "数字を入力してください");
    // Nothing went out: the next valid change is the first thing the port sees.
    Clock.Advance(100);
    // Silence cannot be waited for, so a valid 7 is sent next. Had the bad text sent anything,
    // program 7 would not be first or the count would not be 20.
    Find<QLineEdit>("Edit1")->setText("7");
    Click(Button("Button6"));
    PlayTestChord(0);
    ExpectProgramAndTestChord(Sounding(), 7);
    return;
  }
  EXPECT_EQ(Status(), "");
  PlayTestChord(0);
  ExpectProgramAndTestChord(Sounding(), static_cast<std::uint8_t>(GetParam().Program));
}

// A leading blank is accepted but a trailing one is not, and "$7F" is read as hexadecimal, 7 * 16
// + 15 = 127. 200 lies above the MIDI limit of 127 and gives program 0, not 127.
INSTANTIATE_TEST_SUITE_P(Edit1, InstrumentTest,
                         ::testing::Values(TProgramCase{"5", 5}, TProgramCase{" 5", 5},
                                           TProgramCase{"$7F", 127}, TProgramCase{"200", 0},
                                           TProgramCase{"abc", -1}, TProgramCase{"5a", -1},
                                           TProgramCase{"", -1}, TProgramCase{"5 ", -1}));

struct TVolumeCase {
  const char* Config;
  int Volume;  // what VolumeBar shows and the device is given
};

class VolumeSettingTest : public SettingsTest, public ::testing::WithParamInterface<TVolumeCase> {};

TEST_P(VolumeSettingTest, TheSavedVolumeIsReadLikeTheOtherNumbersAndClamped) {
  WriteConfig(GetParam().Config);
  Start();
  EXPECT_EQ(Find<QSlider>("VolumeBar")->value(), GetParam().Volume);
  // Has to be an assertion, because calling back() on an empty list is undefined.
  ASSERT_FALSE(Midi->Volumes().empty());
  EXPECT_EQ(Midi->Volumes().back(), GetParam().Volume);  // the device has it
  EXPECT_EQ(Label("VolumeLabel")->text(),
            QStringLiteral("音量（内蔵シンセサイザー）: %1 %").arg(GetParam().Volume));
}

// 0x20 is 2 * 16 = 32. Numbers outside 0..100 go to the nearer end, so 150 gives 100 and -5 gives
// 0, while text that is no number gives full volume and not silence.
INSTANTIATE_TEST_SUITE_P(
    Config, VolumeSettingTest,
    ::testing::Values(TVolumeCase{"[a]\r\nvol=40\r\n", 40}, TVolumeCase{"[a]\r\nvol= 0x20\r\n", 32},
                      TVolumeCase{"[a]\r\nvol=$64\r\n", 100},
                      TVolumeCase{"[a]\r\nvol=150\r\n", 100}, TVolumeCase{"[a]\r\nvol=-5\r\n", 0},
                      TVolumeCase{"[a]\r\nvol=0\r\n", 0}, TVolumeCase{"[a]\r\nvol=laut\r\n", 100},
                      TVolumeCase{"[a]\r\nvol=\r\n", 100}, TVolumeCase{"[A]\r\nVOL = 7\r\n", 7},
                      TVolumeCase{"", 100}));

TEST_F(SettingsTest, TheVolumeGoesToTheDeviceAndIntoConfigIniAndBack) {
  WriteConfig("[a]\r\ndev=Port B\r\n");
  Start();
  PlayTestChord(0);
  // Waits for all 23 messages, so that a late release cannot raise the count taken below and look
  // like traffic caused by the slider.
  ASSERT_TRUE(WaitForMidi(1 + 16 + 3 + 3));  // the releases too
  Clock.Advance(2000);
  const std::size_t sent = Midi->Count();
  Find<QSlider>("VolumeBar")->setValue(35);
  EXPECT_EQ(Midi->Volumes().back(), 35);
  QTest::qWait(50);
  EXPECT_EQ(Midi->Count(), sent);  // nothing goes out to the port for it
  Exit();
  // Keys the file did not have are added after the existing ones, canning first and then vol.
  EXPECT_EQ(ReadFile("config.ini"), QByteArray("[a]\r\ndev=Port B\r\ncanning=1\r\nvol=35\r\n"));

  Start();
  EXPECT_EQ(Find<QSlider>("VolumeBar")->value(), 35);
  Find<QSlider>("VolumeBar")->setValue(100);  // back to full: the key stays, with the new value
  Exit();
  EXPECT_EQ(ReadFile("config.ini"), QByteArray("[a]\r\ndev=Port B\r\ncanning=1\r\nvol=100\r\n"));
}

TEST_F(SettingsTest, TheVolumeBarAnswersTheKeyboard) {
  Start();
  QSlider* bar = Find<QSlider>("VolumeBar");
  bar->setFocus();
  // With no saved volume the bar starts at 100. Page Down takes 10 off and Left takes 1, giving 90
  // and then 89, and the device must follow the keys as it follows setValue.
  QTest::keyClick(bar, Qt::Key_PageDown);
  EXPECT_EQ(bar->value(), 90);
  QTest::keyClick(bar, Qt::Key_Left);
  EXPECT_EQ(bar->value(), 89);
  EXPECT_EQ(Midi->Volumes().back(), 89);
}

}  // namespace
