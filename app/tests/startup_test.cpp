// Start-up and shutdown with files that are damaged or cannot be written.

#include <QDir>

#include "FormFixture.h"
#include "Payload.h"

namespace {

class StartupTest : public TFormFixture {
 protected:
  static std::unique_ptr<TTrainingMenu> Menu(const std::string& title) {
    auto menu = std::make_unique<TTrainingMenu>();
    menu->Title = title;
    menu->QuestionCount = 2;
    const std::int32_t notes[] = {60, 64};
    menu->AddChord(notes, "x");
    return menu;
  }

  // A menus.dat that announces three menus but holds two whole ones and half of the third.
  QByteArray DamagedMenus() {
    QByteArray payload = Int32Bytes(3) + MenuBytes(*Menu("one")) + MenuBytes(*Menu("two"));
    payload += MenuBytes(*Menu("three")).left(7);
    return Compress(payload);
  }

  // A records.dat with one whole entry and a second one cut short.
  QByteArray DamagedRecords() {
    TTestRecord record;
    record.Prepare(*Menu("r"));
    TMemoryStream stream;
    stream.WriteInt32(2);
    stream.WriteDouble(40180.5);
    record.SaveToStream(stream);
    stream.WriteDouble(40181.5);
    const auto& data = stream.Data();
    QByteArray payload(reinterpret_cast<const char*>(data.data()),
                       static_cast<qsizetype>(data.size()));
    return Compress(payload + QByteArray("\x02\x00", 2));
  }
};

TEST_F(StartupTest, DamagedMenusKeepsWhatWasReadAndTheFileAside) {
  const QByteArray damaged = DamagedMenus();
  WriteFile("menus.dat", damaged);
  Start();
  ASSERT_EQ(Reports.size(), 1);
  ASSERT_EQ(List("ListBox3")->count(), 2);
  EXPECT_EQ(List("ListBox3")->item(0)->text(), "one");
  EXPECT_EQ(List("ListBox3")->item(1)->text(), "two");
  ASSERT_NE(Form->Trainer().Menu(), nullptr);
  EXPECT_EQ(Form->Trainer().Menu()->Title, "one");
  EXPECT_EQ(AnswerButtons().size(), 1);
  Exit();
  EXPECT_EQ(ReadFile("menus.dat.damaged"), damaged);
  EXPECT_EQ(Decompress(ReadFile("menus.dat")),
            Int32Bytes(2) + MenuBytes(*Menu("one")) + MenuBytes(*Menu("two")));
  EXPECT_TRUE(Exists("records.dat"));
  EXPECT_TRUE(Exists("config.ini"));

  // Damaged again: the first kept copy stays, the new one is numbered.
  WriteFile("menus.dat", damaged + "x");
  Start();
  Exit();
  EXPECT_EQ(ReadFile("menus.dat.damaged"), damaged);
  EXPECT_EQ(ReadFile("menus.dat.damaged.1"), damaged + "x");
}

TEST_F(StartupTest, UnreadableMenusGetsTheDefaultMenu) {
  WriteFile("menus.dat", "this is no zlib stream");
  Start();
  ASSERT_EQ(Reports.size(), 1);
  ASSERT_EQ(List("ListBox3")->count(), 1);
  EXPECT_EQ(List("ListBox3")->item(0)->text(), "でふぉると 6");
  EXPECT_EQ(AnswerButtons().size(), 6);
  Exit();
  EXPECT_EQ(ReadFile("menus.dat.damaged"), "this is no zlib stream");
  EXPECT_EQ(Decompress(ReadFile("menus.dat")), Int32Bytes(1) + MenuBytes(*MakeDefaultMenu()));
}

TEST_F(StartupTest, DamagedRecordsKeepsTheWholeEntries) {
  const QByteArray damaged = DamagedRecords();
  WriteFile("records.dat", damaged);
  Start();
  ASSERT_EQ(Reports.size(), 1);
  EXPECT_EQ(Form->Records().Count(), 1);
  Exit();
  EXPECT_EQ(ReadFile("records.dat.damaged"), damaged);
  TRecordManager records;
  records.LoadFromFile(PathOf("records.dat").toStdString());
  EXPECT_EQ(records.Count(), 1);
  EXPECT_EQ(records.TimeOf(0), 40180.5);
}

TEST_F(StartupTest, WholeFilesAreNotKeptAside) {
  Start();
  Exit();
  Start();
  Exit();
  EXPECT_TRUE(Reports.isEmpty());
  EXPECT_FALSE(Exists("menus.dat.damaged"));
  EXPECT_FALSE(Exists("records.dat.damaged"));
}

TEST_F(StartupTest, ExitWritesBothDataFilesEvenWithoutChanges) {
  Start();
  Exit();
  EXPECT_EQ(Decompress(ReadFile("menus.dat")), Int32Bytes(1) + MenuBytes(*MakeDefaultMenu()));
  EXPECT_EQ(Decompress(ReadFile("menus.dat")).size(), 194);
  EXPECT_EQ(Decompress(ReadFile("records.dat")), Int32Bytes(0));
}

// A save that fails is reported once and the later saves are skipped.
struct TFailingSave {
  const char* Blocked;  // made a non-empty folder after start-up, so it cannot be replaced
  bool MenusWritten, RecordsWritten, ConfigWritten;
};

class FailingSaveTest : public StartupTest, public ::testing::WithParamInterface<TFailingSave> {};

TEST_P(FailingSaveTest, SkipsTheLaterSaves) {
  Start();
  ASSERT_TRUE(QDir(Folder.path()).mkpath(QString::fromUtf8(GetParam().Blocked) + "/inside"));
  Exit();
  ASSERT_EQ(Reports.size(), 1);
  EXPECT_EQ(QFileInfo(PathOf("menus.dat")).isFile(), GetParam().MenusWritten);
  EXPECT_EQ(QFileInfo(PathOf("records.dat")).isFile(), GetParam().RecordsWritten);
  EXPECT_EQ(QFileInfo(PathOf("config.ini")).isFile(), GetParam().ConfigWritten);
}

INSTANTIATE_TEST_SUITE_P(Saves, FailingSaveTest,
                         ::testing::Values(TFailingSave{"menus.dat", false, false, false},
                                           TFailingSave{"records.dat", true, false, false},
                                           TFailingSave{"config.ini", true, true, false}));

TEST_F(StartupTest, FailingPortsStillGiveADevice) {
  Form = std::make_unique<TForm1>(
      Folder.path(), []() -> std::unique_ptr<TMidiOutput> { throw std::runtime_error("no MIDI"); },
      [this](const QString& text) { Reports << text; }, nullptr, &Clock);
  Clock.Advance(0);
  EXPECT_EQ(Reports, QStringList{"no MIDI"});
  EXPECT_EQ(List("ListBox1")->count(), 0);
  Click(AnswerButtons().at(0));  // plays into nothing, and fails nothing
  EXPECT_EQ(Reports.size(), 1);
}

}  // namespace
