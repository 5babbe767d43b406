// The MIDI device as the learner sees it: a device that fails to open is reported in the status
// line and on the settings page, a test without a device says it will be silent, and a slow open
// never holds the window.

#include <QElapsedTimer>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "Controls.h"
#include "FormFixture.h"

namespace {

class DeviceStateTest : public TFormFixture {
 protected:
  void StartWithDevice(const char* utf8Name) {
    WriteFile("config.ini", QByteArray::fromStdString(
                                Cp932FromUtf8(std::string("[a]\r\ndev=") + utf8Name + "\r\n")));
    Start();
  }
  QString State() const { return Label("DeviceStateLabel")->text(); }
  QStringList Lines() const {
    QStringList lines;
    for (int i = 0; i < List("ListBox1")->count(); ++i) lines << List("ListBox1")->item(i)->text();
    return lines;
  }
  int Selected() const { return SelectedIndex(List("ListBox1")); }
};

TEST_F(DeviceStateTest, AFailingOpenIsReportedInTheStatusLineAndOnTheSettingsPage) {
  Midi->RefuseOpen(1, "ケーブルが抜けています");
  StartWithDevice("Port B");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Status().isEmpty(); }, 10000));
  EXPECT_EQ(Status(), "Port Bを開けません: ケーブルが抜けています");
  EXPECT_EQ(State(), "Port B: 開いていません（ケーブルが抜けています）");
  EXPECT_TRUE(Reports.isEmpty());

  // The program change and the test chord of the open are dropped, as every later message
  // until an open succeeds.
  Clock.Advance(100);
  QTest::qWait(50);
  EXPECT_EQ(Midi->Count(), 0u);

  Clock.Advance(2000);  // the status line clears; the settings page keeps the state
  EXPECT_EQ(Status(), "");
  EXPECT_EQ(State(), "Port B: 開いていません（ケーブルが抜けています）");

  ClickLine(List("ListBox1"), 0);
  Click(Button("Button1"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return State() == "内蔵シンセサイザー: 開いています"; }, 10000))
      << State().toStdString();
  EXPECT_EQ(Status(), "");
  ASSERT_TRUE(WaitForMidi(1));  // the program change goes out now
}

TEST_F(DeviceStateTest, BeforeAnyOpenTheSettingsPageSaysNoDeviceIsOpenAndHowToHearOne) {
  Start();
  EXPECT_EQ(State(),
            "デバイスは開いていません\n"
            "「内蔵シンセサイザー」を選んで「デバイスの変更」を押すと音が出ます");
}

TEST_F(DeviceStateTest, StartWithoutAnOpenDeviceRunsTheTestAndSaysNoSoundWillBeHeard) {
  Midi->RefuseOpen(1, "ケーブルが抜けています");
  StartWithDevice("Port B");
  ASSERT_TRUE(QTest::qWaitFor([&] { return State().contains("開いていません"); }, 10000));
  Clock.Advance(2000);
  ClickLine(List("ListBox3"), 0);
  Clock.Advance(0);
  Click(Button("Button3"));
  EXPECT_EQ(Status(), "デバイスが開いていないため、音は鳴りません");
  EXPECT_TRUE(Timer("Timer1")->Enabled());  // the test runs all the same
  EXPECT_EQ(Button("Button3")->text(), "中止");
}

TEST_F(DeviceStateTest, StartWithAnOpenDeviceSaysNothing) {
  StartWithDevice("Port B");
  ASSERT_TRUE(QTest::qWaitFor([&] { return State() == "Port B: 開いています"; }, 10000));
  ClickLine(List("ListBox3"), 0);
  Clock.Advance(0);
  Click(Button("Button3"));
  EXPECT_EQ(Status(), "");
}

TEST_F(DeviceStateTest, StartWithALostPortRunsTheTestAndSaysNoSoundWillBeHeard) {
  StartWithDevice("Port B");
  ASSERT_TRUE(QTest::qWaitFor([&] { return State() == "Port B: 開いています"; }, 10000));
  Midi->LosePort("JACK サーバーが動いていません（shut down）");
  Clock.Advance(2000);
  Clock.Advance(2000);  // the loss has been told and the status line is clear again
  ASSERT_EQ(Status(), "");
  ClickLine(List("ListBox3"), 0);
  Clock.Advance(0);
  Click(Button("Button3"));
  EXPECT_EQ(Status(), "Port Bとつながっていないため、音は鳴りません");
  EXPECT_TRUE(Timer("Timer1")->Enabled());  // the test runs all the same
}

// A release falls due while a slow open runs: the sender drops it without waiting for the port,
// so the window, queueing the next chord, never waits for the open either.
TEST_F(DeviceStateTest, TheWindowAnswersWhileASlowOpenRuns) {
  StartWithDevice("Port B");
  ASSERT_TRUE(QTest::qWaitFor([&] { return Midi->OpenPort() == 1; }, 10000));
  Midi->SlowOpen(std::chrono::seconds(4));
  Click(Button("Button1"));  // opens Port B again, slowly
  ASSERT_TRUE(QTest::qWaitFor([&] { return Midi->Opens().size() == 2; }, 10000));
  EXPECT_EQ(State(), "Port B: 開いています…");

  QElapsedTimer answered;
  answered.start();
  qint64 timerAt = -1;
  QTimer::singleShot(0, Form.get(), [&] { timerAt = answered.elapsed(); });
  Click(Button("Button6"));  // a program change that falls due during the open
  QTest::qWait(50);
  Clock.Advance(100);  // the test chord: its reset and notes are queued
  ClickLine(List("ListBox1"), 0);
  Click(Button("Button1"));  // another device: waits for the slow open's end, not the window
  const qint64 took = answered.elapsed();
  EXPECT_EQ(Midi->OpenPort(), -1);  // the open was still running all that time
  EXPECT_LT(took, 2000);
  EXPECT_GE(timerAt, 0);
  EXPECT_LT(timerAt, 2000);

  ASSERT_TRUE(QTest::qWaitFor([&] { return Midi->Opens().size() == 3; }, 10000));
  EXPECT_EQ(Midi->Opens(), (std::vector<std::int32_t>{1, 1, 0}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return State() == "内蔵シンセサイザー: 開いています"; }, 10000))
      << State().toStdString();
}

// The open port stops reaching its device: the next look (every 2 s) says so on the settings
// page and in the status line; a new open of it shows it open again.
TEST_F(DeviceStateTest, ALostPortIsShownAtTheNextLook) {
  StartWithDevice("Port B");
  ASSERT_TRUE(QTest::qWaitFor([&] { return State() == "Port B: 開いています"; }, 10000));
  Clock.Advance(2000);
  EXPECT_EQ(Status(), "");
  EXPECT_EQ(State(), "Port B: 開いています");

  Midi->LosePort("JACK サーバーが動いていません（shut down）");
  Clock.Advance(2000);
  EXPECT_EQ(State(), "Port B: つながっていません（JACK サーバーが動いていません（shut down））");
  EXPECT_EQ(Status(), "Port Bとつながらなくなりました: JACK サーバーが動いていません（shut down）");
  EXPECT_TRUE(Reports.isEmpty());

  Clock.Advance(2000);  // told once: the status line clears and stays clear
  EXPECT_EQ(Status(), "");

  Click(Button("Button1"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return State() == "Port B: 開いています"; }, 10000))
      << State().toStdString();
  Clock.Advance(2000);
  EXPECT_EQ(State(), "Port B: 開いています");
}

// Ports come and go: the list follows at the next look; the lines that stay keep their selection,
// the open port stays open under its new line, and a press opens the port its line names.
TEST_F(DeviceStateTest, PortsThatComeAndGoAreListedWithTheSelectionAndTheOpenPortKept) {
  PortNames = {"内蔵シンセサイザー", "Port B", "Port C"};
  StartWithDevice("Port C");
  ASSERT_TRUE(QTest::qWaitFor([&] { return State() == "Port C: 開いています"; }, 10000));
  ASSERT_EQ(Selected(), 2);

  Midi->ChangePorts({"内蔵シンセサイザー", "Port A", "Port C", "Port D"});
  Clock.Advance(2000);
  EXPECT_EQ(Lines(), (QStringList{"内蔵シンセサイザー", "Port A", "Port C", "Port D"}));
  EXPECT_EQ(Selected(), 2);
  EXPECT_EQ(Midi->OpenPort(), 2);
  EXPECT_EQ(State(), "Port C: 開いています");

  ClickLine(List("ListBox1"), 3);
  Click(Button("Button1"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return State() == "Port D: 開いています"; }, 10000))
      << State().toStdString();
  EXPECT_EQ(Midi->OpenPort(), 3);

  // The open and selected port goes away: no line is selected, and the page says it is lost.
  Clock.Advance(2000);
  Midi->ChangePorts({"内蔵シンセサイザー", "Port A"});
  Clock.Advance(2000);
  EXPECT_EQ(Lines(), (QStringList{"内蔵シンセサイザー", "Port A"}));
  EXPECT_EQ(Selected(), -1);
  EXPECT_EQ(State(), "Port D: つながっていません（ポートがなくなりました）");
  EXPECT_EQ(Status(), "Port Dとつながらなくなりました: ポートがなくなりました");
  EXPECT_TRUE(Reports.isEmpty());
}

// Looking costs one listing every 2 s, and nothing between.
TEST_F(DeviceStateTest, ThePortsAreLookedAtEveryTwoSeconds) {
  StartWithDevice("Port B");
  ASSERT_TRUE(QTest::qWaitFor([&] { return State() == "Port B: 開いています"; }, 10000));
  const std::size_t before = Midi->Refreshes();
  Clock.Advance(1999);
  EXPECT_EQ(Midi->Refreshes(), before);
  Clock.Advance(1);
  EXPECT_EQ(Midi->Refreshes(), before + 1);
  Clock.Advance(10000);
  EXPECT_EQ(Midi->Refreshes(), before + 6);
}

// The system's ports are listed only once the settings page opens, or when the saved device is
// one of them: a learner on the built-in synthesizer never starts their clients.
TEST_F(DeviceStateTest, TheSystemsPortsAreListedWhenTheSettingsPageOpens) {
  PortNames = {"内蔵シンセサイザー"};
  KeptBackPortNames = {"Port B", "Port C"};
  StartWithDevice("内蔵シンセサイザー");
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return State() == "内蔵シンセサイザー: 開いています"; }, 10000));
  Clock.Advance(10000);  // the looks at the device list nothing more
  EXPECT_EQ(Lines(), QStringList{"内蔵シンセサイザー"});
  EXPECT_EQ(*KeptBackMade, 0);

  auto* pages = Find<QTabWidget>("PageControl1");
  pages->setCurrentWidget(Find<QWidget>("TabSheet1"));
  EXPECT_EQ(Lines(), (QStringList{"内蔵シンセサイザー", "Port B", "Port C"}));
  EXPECT_EQ(Selected(), 0);
  EXPECT_EQ(*KeptBackMade, 1);
  EXPECT_EQ(Midi->OpenPort(), 0);  // the open device stays open

  // Listed from now on: a port that comes shows at the next look, and one opens as any other.
  KeptBackMidi->ChangePorts({"Port B", "Port C", "Port D"});
  pages->setCurrentWidget(Find<QWidget>("TabSheet2"));
  Clock.Advance(2000);
  EXPECT_EQ(Lines(), (QStringList{"内蔵シンセサイザー", "Port B", "Port C", "Port D"}));
  pages->setCurrentWidget(Find<QWidget>("TabSheet1"));
  ClickLine(List("ListBox1"), 3);
  Click(Button("Button1"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return State() == "Port D: 開いています"; }, 10000))
      << State().toStdString();
  EXPECT_EQ(KeptBackMidi->OpenPort(), 2);
  EXPECT_EQ(Midi->OpenPort(), -1);
  EXPECT_EQ(*KeptBackMade, 1);
  EXPECT_TRUE(Reports.isEmpty());
}

TEST_F(DeviceStateTest, ASavedSystemPortIsListedAndOpenedAtStart) {
  PortNames = {"内蔵シンセサイザー"};
  KeptBackPortNames = {"Port B", "Port C"};
  StartWithDevice("port c");  // names match as the settings file is read: case aside
  ASSERT_TRUE(QTest::qWaitFor([&] { return State() == "Port C: 開いています"; }, 10000))
      << State().toStdString();
  EXPECT_EQ(Lines(), (QStringList{"内蔵シンセサイザー", "Port B", "Port C"}));
  EXPECT_EQ(Selected(), 2);
  EXPECT_EQ(KeptBackMidi->OpenPort(), 1);
  EXPECT_EQ(*KeptBackMade, 1);
}

TEST_F(DeviceStateTest, ASavedDeviceThatIsNowhereSelectsNothing) {
  PortNames = {"内蔵シンセサイザー"};
  KeptBackPortNames = {"Port B"};
  StartWithDevice("Port Z");
  EXPECT_EQ(Lines(), (QStringList{"内蔵シンセサイザー", "Port B"}));
  EXPECT_EQ(Selected(), -1);
  EXPECT_EQ(Status(), "デバイスを選んでください");
}

}  // namespace
