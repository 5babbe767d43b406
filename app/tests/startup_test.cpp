// Start-up and shutdown with files that are damaged or cannot be written.

#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QListView>
#include <future>

#include "FormFixture.h"
#include "NoFileOverride.h"
#include "Payload.h"
#include "QtTranslation.h"

namespace {

// Starts the form on files and folders that are damaged, unreadable or not writable, then checks
// the messages gathered in Reports, the state of the window and what lies on disk after Exit.
// Problems with reading show up during Start and problems with saving during Exit, so the number
// of reports at each point tells which step spoke. The helpers assemble file contents piece by
// piece, so that a cut falls at a known place and the expected bytes can be built in the same way.
// Tests that rely on permission bits hold a TNoFileOverride across Start and Exit and give the
// permissions back before they read the files.
class StartupTest : public TFormFixture {
 protected:
  // Gives an equal menu for an equal title, so a test can build a file from it and later build the
  // expected bytes again. Its single chord is why one answer button is expected when it is loaded.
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
    // The cut is made before compressing, so the zlib stream itself is whole and only the data
    // inside ends too early.
    QByteArray payload = Int32Bytes(3) + MenuBytes(*Menu("one")) + MenuBytes(*Menu("two"));
    payload += MenuBytes(*Menu("three")).left(7);
    return Compress(payload);
  }

  // A records.dat with one whole entry and a second one cut short.
  QByteArray DamagedRecords() {
    TTestRecord record;
    record.Prepare(*Menu("r"));
    // An entry starts with its time. The second gets a time and two more bytes, so the reader is
    // already inside that entry when the data runs out.
    TMemoryStream secondTime;
    secondTime.WriteDouble(40181.5);
    // The count says 2 although only the first entry is whole. The times differ by a day, so a
    // test can tell which entry was kept.
    const QByteArray payload =
        Int32Bytes(2) + ToQByteArray(EntryForm(40180.5, record)) + ToQByteArray(secondTime.Data());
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
  // The first menu that was saved from the file is also the one being trained, and its one chord
  // gives one button.
  EXPECT_EQ(AnswerButtons().size(), 1);
  Exit();
  EXPECT_EQ(ReadFile("menus.dat.damaged"), damaged);
  // The new file announces 2 menus, not the 3 of the damaged one, so the next start finds a count
  // that fits the content.
  EXPECT_EQ(Decompress(ReadFile("menus.dat")),
            Int32Bytes(2) + MenuBytes(*Menu("one")) + MenuBytes(*Menu("two")));
  // The damage in one file must not keep Exit from writing the other two.
  EXPECT_TRUE(Exists("records.dat"));
  EXPECT_TRUE(Exists("config.ini"));

  // Damaged again: the first kept copy stays, the new one is numbered.
  WriteFile("menus.dat", damaged + "x");
  Start();
  Exit();
  EXPECT_EQ(ReadFile("menus.dat.damaged"), damaged);
  // The added byte tells the two copies apart, which shows that the second went to a new name and
  // did not replace the first.
  EXPECT_EQ(ReadFile("menus.dat.damaged.1"), damaged + "x");
}

TEST_F(StartupTest, UnreadableMenusGetsTheDefaultMenu) {
  WriteFile("menus.dat", "this is no zlib stream");
  Start();
  ASSERT_EQ(Reports.size(), 1);
  // Nothing can be saved from data that does not decompress, so the library falls back to the
  // default menu with its six answers and is not left empty.
  ASSERT_EQ(List("ListBox3")->count(), 1);
  EXPECT_EQ(List("ListBox3")->item(0)->text(), "でふぉると 6");
  EXPECT_EQ(AnswerButtons().size(), 6);
  Exit();
  EXPECT_EQ(ReadFile("menus.dat.damaged"), "this is no zlib stream");
  EXPECT_EQ(Decompress(ReadFile("menus.dat")), Int32Bytes(1) + MenuBytes(*MakeDefaultMenu()));
}

// The program reads the history on a thread of its own while the window is built; the window
// takes it over as if it had read the file itself.
class ReadBeforeTheWindowTest : public StartupTest, public ::testing::WithParamInterface<bool> {
 protected:
  void StartReading() {
    // The parameter picks who reads the history: false lets the window do it, true hands over a
    // future. Both ways must pass the same checks.
    if (!GetParam()) return Start();
    // std::launch::async forces a real second thread; without it the read could be put off until
    // the result is asked for. The path is turned into a string here, so the thread does not touch
    // the fixture.
    Start(true, std::async(std::launch::async, LoadHistory, PathOf("records.dat").toStdString()));
  }
};

TEST_P(ReadBeforeTheWindowTest, AWholeHistoryIsShownAndNotWrittenAgain) {
  TRecordManager history;
  TTestRecord record;
  record.Prepare(*Menu("r"));
  for (int i = 0; i < 3; ++i) history.Add(record);
  history.SaveToFile(PathOf("records.dat").toStdString());
  const QByteArray file = ReadFile("records.dat");
  StartReading();
  EXPECT_TRUE(Reports.isEmpty()) << Reports.join("\n").toStdString();
  EXPECT_EQ(Form->Records().Count(), 3);
  // Three entries of the same menu share one stored menu, so the menu count stays at 1 while the
  // list shows 3 rows.
  EXPECT_EQ(Form->Records().MenuCount(), 1u);
  EXPECT_EQ(Find<QListView>("ListBox2")->model()->rowCount(), 3);
  Exit();
  // Compares the file as stored, in compressed form, so a change in its bytes shows even where the
  // entries would read the same.
  EXPECT_EQ(ReadFile("records.dat"), file);
  EXPECT_FALSE(Exists("records.dat.damaged"));
}

TEST_P(ReadBeforeTheWindowTest, ADamagedHistoryKeepsItsWholeEntriesAndTheFileAside) {
  const QByteArray damaged = DamagedRecords();
  WriteFile("records.dat", damaged);
  StartReading();
  ASSERT_EQ(Reports.size(), 1);
  EXPECT_TRUE(Reports.at(0).startsWith(PathOf("records.dat") + " を読めません"))
      << Reports.at(0).toStdString();
  // The second entry was cut short and is dropped whole; no half-filled record reaches the list.
  EXPECT_EQ(Form->Records().Count(), 1);
  Exit();
  EXPECT_EQ(ReadFile("records.dat.damaged"), damaged);
  TRecordManager records;
  records.LoadFromFile(PathOf("records.dat").toStdString());
  EXPECT_EQ(records.Count(), 1);
  // This is the time of the first entry. The cut one had 40181.5.
  EXPECT_EQ(records.TimeOf(0), 40180.5);
}

INSTANTIATE_TEST_SUITE_P(Reading, ReadBeforeTheWindowTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           // Replaces the default names, which are bare index numbers, so a
                           // failure says which way of reading broke.
                           return std::string(info.param ? "BeforeTheWindow" : "ByTheWindow");
                         });

TEST_F(StartupTest, WholeFilesAreNotKeptAside) {
  Start();
  Exit();
  // The second start reads what the first exit wrote, so files written by the program itself must
  // count as whole.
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
  // A fixed size backs up the line above, where both sides come from the same code and would
  // change together. It fails when the default menu or its layout changes in length.
  EXPECT_EQ(Decompress(ReadFile("menus.dat")).size(), 194);
  EXPECT_EQ(Decompress(ReadFile("records.dat")), Int32Bytes(0));
}

// Each save at exit is tried whatever happened to the one before, and each failure is reported.
struct TFailingSave {
  const char* Blocked;  // made a non-empty folder after start-up, so it cannot be replaced
};

class FailingSaveTest : public StartupTest, public ::testing::WithParamInterface<TFailingSave> {};

TEST_P(FailingSaveTest, TheOtherSavesStillRun) {
  Start();
  const QString blocked = QString::fromUtf8(GetParam().Blocked);
  // Makes a folder with the file's name and another one inside it, since a non-empty folder cannot
  // be replaced by a rename. It is done after Start so that only saving meets the obstacle, not
  // loading.
  ASSERT_TRUE(QDir(Folder.path()).mkpath(blocked + "/inside"));
  Exit();
  // Exactly one report: the blocked save speaks up and the other two have nothing to say.
  ASSERT_EQ(Reports.size(), 1);
  EXPECT_TRUE(Reports[0].contains(blocked)) << Reports[0].toStdString();
  for (const char* name : {"menus.dat", "records.dat", "config.ini"}) {
    // The blocked name must still be a folder and the other two must be regular files, so one
    // comparison serves all three names.
    EXPECT_EQ(QFileInfo(PathOf(name)).isFile(), blocked != name) << name;
  }
  if (blocked != "menus.dat") {
    EXPECT_EQ(Decompress(ReadFile("menus.dat")), Int32Bytes(1) + MenuBytes(*MakeDefaultMenu()));
  }
  if (blocked != "records.dat") {
    EXPECT_EQ(Decompress(ReadFile("records.dat")), Int32Bytes(0));
  }
  if (blocked != "config.ini") {
    EXPECT_EQ(ReadFile("config.ini"), "[a]\r\ncanning=1\r\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Saves, FailingSaveTest,
                         ::testing::Values(TFailingSave{"menus.dat"}, TFailingSave{"records.dat"},
                                           TFailingSave{"config.ini"}));

TEST_F(StartupTest, ALeftoverTemporaryFolderDoesNotCostTheHistory) {
  // A folder where the library's save puts its temporary file, left by who knows what.
  const QByteArray records = DamagedRecords();
  // The history is damaged on purpose: Exit then has to write a shortened one, and the entry that
  // was saved would be lost if a failure at menus.dat ended the saving.
  WriteFile("records.dat", records);
  ASSERT_TRUE(QDir(Folder.path()).mkpath("menus.dat.tmp/inside"));
  Start();
  ASSERT_EQ(Form->Records().Count(), 1);
  Exit();
  TRecordManager kept;
  kept.LoadFromFile(PathOf("records.dat").toStdString());
  // The one whole entry must be readable from the new file. What becomes of menus.dat itself is
  // left open here.
  EXPECT_EQ(kept.Count(), 1);
  EXPECT_TRUE(Exists("records.dat.damaged"));
  EXPECT_EQ(ReadFile("config.ini"), "[a]\r\ncanning=1\r\n");
}

TEST_F(StartupTest, FailingPortsStillGiveADevice) {
  // Built by hand and not through Start, because the function that makes the port has to throw.
  // The exception's text must come out as a report and not escape from the constructor.
  Form = std::make_unique<TForm1>(
      Folder.path(), []() -> std::unique_ptr<TMidiOutput> { throw std::runtime_error("no MIDI"); },
      [this](const QString& text) { Reports << text; }, nullptr, &Clock);
  Clock.Advance(0);
  EXPECT_EQ(Reports, QStringList{"no MIDI"});
  EXPECT_EQ(List("ListBox1")->count(), 0);
  Click(AnswerButtons().at(0));  // plays into nothing, and fails nothing
  EXPECT_EQ(Reports.size(), 1);
}

TEST(QtTextsTest, AreJapaneseWhileTheTranslationsAreInstalled) {
  const QString copy = QCoreApplication::translate("QLineEdit", "&Copy");
  // Makes sure that no translator is active yet, otherwise the check after the block would prove
  // nothing.
  ASSERT_EQ(copy, "&Copy");
  {
    // The returned object keeps the translation installed. It ends with the block, and the last
    // check relies on the English text being back by then.
    const auto japanese = InstallQtJapanese();
    if (!QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_ja.qm")) {
      // Without the translation file the function must return null. That is checked first, and
      // only the rest of the test is skipped.
      EXPECT_EQ(japanese, nullptr);
      GTEST_SKIP() << "Qt's Japanese translations (qt6-translations-l10n) are not installed";
    }
    ASSERT_NE(japanese, nullptr);
    EXPECT_EQ(QCoreApplication::translate("QLineEdit", "&Copy"), "コピー(&C)");
  }
  EXPECT_EQ(QCoreApplication::translate("QLineEdit", "&Copy"), "&Copy");
}

// ---- Files that cannot be looked at or read ----

// What a file of the folder is turned into before start-up.
enum class TOddKind {
  LinkLoop,              // a link to itself
  Pipe,                  // a named pipe: opening it would wait for a writer
  NoReadPermission,      // a whole file of mode 000
  LinkIntoClosedFolder,  // a link to a whole file in a folder of mode 000
};

struct TOddFile {
  const char* Name;
  TOddKind Kind;
};

std::string OddFileName(const ::testing::TestParamInfo<TOddFile>& info) {
  // Indexed by the value of the enum, so the order here must match TOddKind. A new kind needs its
  // name at the same place.
  static const char* const kinds[] = {"LinkLoop", "Pipe", "NoReadPermission",
                                      "LinkIntoClosedFolder"};
  std::string name = std::string(kinds[static_cast<int>(info.param.Kind)]) + "_" + info.param.Name;
  // GoogleTest accepts only letters, digits and underscores in a test name, so the dot has to go:
  // Pipe with menus.dat becomes Pipe_menus_dat.
  for (char& c : name) {
    if (c == '.') c = '_';
  }
  return name;
}

class OddFileTest : public StartupTest, public ::testing::WithParamInterface<TOddFile> {
 protected:
  QString Name() const { return QString::fromUtf8(GetParam().Name); }
  // Mode bits do not stop a process that may override them, such as one run by root. These two
  // kinds therefore need TNoFileOverride, while a link loop or a pipe is odd for everyone.
  bool NeedsPermissionBits() const {
    return GetParam().Kind == TOddKind::NoReadPermission ||
           GetParam().Kind == TOddKind::LinkIntoClosedFolder;
  }

  // What a whole file of the name holds.
  QByteArray WholeContent() const {
    if (Name() == "menus.dat") return Compress(Int32Bytes(1) + MenuBytes(*Menu("one")));
    if (Name() == "records.dat") return Compress(Int32Bytes(0));
    // Forbids peeking, the opposite of the default. If the box is ticked after start-up, the value
    // cannot have come from this file.
    return "[a]\r\ncanning=0\r\n";
  }

  void MakeOddFile() {
    const QByteArray path = QFile::encodeName(PathOf(Name()));
    switch (GetParam().Kind) {
      case TOddKind::LinkLoop:
        // Following the link leads back to the link, so opening it fails with an error and never
        // reaches a file.
        ASSERT_EQ(::symlink(path.constData(), path.constData()), 0);
        break;
      case TOddKind::Pipe:
        ASSERT_EQ(::mkfifo(path.constData(), 0600), 0);
        break;
      case TOddKind::NoReadPermission:
        WriteFile(Name(), WholeContent());
        // The permissions go last, since the content could not be written into a file of mode 000.
        ASSERT_EQ(::chmod(path.constData(), 0), 0);
        break;
      case TOddKind::LinkIntoClosedFolder:
        ASSERT_TRUE(QDir(Folder.path()).mkdir("closed"));
        WriteFile("closed/" + Name(), WholeContent());
        ASSERT_EQ(
            ::symlink(QFile::encodeName(PathOf("closed/" + Name())).constData(), path.constData()),
            0);
        // Closed only after the file and the link are in place. The link itself stays visible, but
        // nothing behind it can be looked at.
        ASSERT_EQ(::chmod(QFile::encodeName(PathOf("closed")).constData(), 0), 0);
        break;
    }
  }

  // Opens the folder again, so the temporary folder can be checked and removed.
  void OpenUp() {
    ::chmod(QFile::encodeName(PathOf("closed")).constData(), 0700);
    // Only this kind took the mode from the file itself. The call above simply fails when no
    // closed folder was made.
    if (GetParam().Kind == TOddKind::NoReadPermission)
      ::chmod(QFile::encodeName(PathOf(Name())).constData(), 0600);
  }
};

TEST_P(OddFileTest, IsReportedAndStartUpGoesOn) {
  MakeOddFile();
  std::unique_ptr<TNoFileOverride> noOverride;
  if (NeedsPermissionBits()) {
    // Must outlive both Start and Exit, so that reading and saving meet the same closed
    // permissions. When it cannot take effect, the test would prove nothing and is skipped.
    noOverride = std::make_unique<TNoFileOverride>();
    if (!noOverride->Active()) GTEST_SKIP() << noOverride->WhyNot();
  }
  const QFileInfo before(PathOf(Name()));

  Start();
  ASSERT_EQ(Reports.size(), 1);
  // The report has to begin with the full path, so the user knows which of the files is meant.
  EXPECT_TRUE(Reports[0].startsWith(PathOf(Name()) + " を読めません: "))
      << Reports[0].toStdString();
  // The window is whole: the library has a menu the trainer runs, and answer buttons.
  ASSERT_GE(Form->Menus().Count(), 1);
  EXPECT_NE(Form->Trainer().Menu(), nullptr);
  EXPECT_FALSE(AnswerButtons().isEmpty());
  // Settings that cannot be read are those of a first start: peeking allowed.
  if (Name() == "config.ini") {
    EXPECT_TRUE(Find<QCheckBox>("CheckBox1")->isChecked());
  }
  Exit();
  EXPECT_EQ(Reports.size(), 1) << Reports.join("\n").toStdString();  // exit has nothing to add
  // The override ends first and the modes are restored next; only then can the checks below look
  // at the files and read them.
  noOverride.reset();
  OpenUp();

  // Splits the two outcomes. A file that is merely closed to the reader may be whole and stays
  // where it is, while a loop or a pipe holds nothing to read and makes room for a new file.
  if (NeedsPermissionBits()) {
    // Not damaged: reported as left alone, and left as it was.
    EXPECT_TRUE(Reports[0].contains("そのまま残します")) << Reports[0].toStdString();
    EXPECT_FALSE(Exists(Name() + ".damaged"));
    const QFileInfo after(PathOf(Name()));
    EXPECT_EQ(after.isSymLink(), before.isSymLink());
    EXPECT_EQ(after.lastModified(), before.lastModified());
    EXPECT_EQ(ReadFile(Name()), WholeContent());
  } else {
    // Like a damaged file: kept aside as it was, and a new file in its place.
    const QFileInfo kept(PathOf(Name() + ".damaged"));
    // The link has to be asked about first: exists() follows links and is false for a loop. A pipe
    // does exist but is no regular file.
    EXPECT_TRUE(kept.isSymLink() || (kept.exists() && !kept.isFile()));
    EXPECT_TRUE(QFileInfo(PathOf(Name())).isFile());
    EXPECT_FALSE(QFileInfo(PathOf(Name())).isSymLink());
  }
}

INSTANTIATE_TEST_SUITE_P(Files, OddFileTest,
                         ::testing::Values(TOddFile{"menus.dat", TOddKind::LinkLoop},
                                           TOddFile{"records.dat", TOddKind::LinkLoop},
                                           TOddFile{"config.ini", TOddKind::LinkLoop},
                                           TOddFile{"menus.dat", TOddKind::Pipe},
                                           TOddFile{"records.dat", TOddKind::Pipe},
                                           TOddFile{"config.ini", TOddKind::Pipe},
                                           TOddFile{"menus.dat", TOddKind::NoReadPermission},
                                           TOddFile{"records.dat", TOddKind::NoReadPermission},
                                           TOddFile{"config.ini", TOddKind::NoReadPermission},
                                           TOddFile{"menus.dat", TOddKind::LinkIntoClosedFolder},
                                           TOddFile{"records.dat", TOddKind::LinkIntoClosedFolder}),
                         OddFileName);

TEST_F(StartupTest, AnUnreadableLibraryIsNeverWrittenOver) {
  // Kept for the last check, which wants the very same bytes back after a session that changed the
  // library.
  const QByteArray whole = Compress(Int32Bytes(1) + MenuBytes(*Menu("one")));
  WriteFile("menus.dat", whole);
  const QByteArray path = QFile::encodeName(PathOf("menus.dat"));
  ASSERT_EQ(::chmod(path.constData(), 0), 0);
  {
    // Lives in a block of its own, so that it has ended before the mode is restored and the file
    // is read.
    TNoFileOverride noOverride;
    if (!noOverride.Active()) GTEST_SKIP() << noOverride.WhyNot();
    Start();
    ASSERT_EQ(Reports.size(), 1);
    // The learner deletes the default menu on the editor page.
    List("ListBox4")->setCurrentRow(0);
    Button("Button5")->click();
    // The library held only the default menu, as the file could not be read, so it is now empty.
    // Saving this state would wipe out the real library.
    ASSERT_EQ(Form->Menus().Count(), 0);
    Exit();
  }
  ::chmod(path.constData(), 0600);
  // Still the one report from start-up, which already warned that menu changes would not be saved.
  // Exit skips the save without a second message.
  ASSERT_EQ(Reports.size(), 1);
  EXPECT_TRUE(Reports[0].contains("メニューの変更は保存されません")) << Reports[0].toStdString();
  EXPECT_FALSE(Exists("menus.dat.damaged"));
  EXPECT_EQ(ReadFile("menus.dat"), whole);
}

// ---- Folders ----

TEST_F(StartupTest, FoldersAreMadeOnFirstUseAndEachFileGoesToItsOwn) {
  const QString config = PathOf("config/tonfalo");
  // Neither folder exists, and this one also lacks two levels above it, so the parents have to be
  // made too.
  const QString data = PathOf("share/deeper/tonfalo");
  // Built directly, so that the settings and the data can be given two separate folders.
  Form = std::make_unique<TForm1>(
      TDataFolders(config, data),
      [this] { return std::make_unique<TRecordingMidiOutput>(PortNames, Midi, MidiClock); },
      [this](const QString& text) { Reports << text; }, nullptr, &Clock, MidiClock);
  Clock.Advance(0);
  EXPECT_TRUE(QFileInfo(config).isDir());
  EXPECT_TRUE(QFileInfo(data).isDir());
  // Hidden entries are listed as well, so a trial file with a leading dot would be noticed.
  EXPECT_EQ(QDir(data).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList());  // the look at the folder leaves nothing behind
  Exit();
  EXPECT_TRUE(Reports.isEmpty()) << Reports.join("\n").toStdString();
  EXPECT_EQ(QDir(config).entryList(QDir::Files | QDir::Hidden), QStringList{"config.ini"});
  // The list comes sorted by name, Qt's default order, so this order does not depend on which file
  // was saved first.
  EXPECT_EQ(QDir(data).entryList(QDir::Files | QDir::Hidden),
            (QStringList{"menus.dat", "records.dat"}));
}

enum class TBlockedFolder {
  UnderAFile,  // the folder cannot be made: a file stands where its parent should be
  ReadOnly,    // the folder exists, mode 555
};

class UnwritableFolderTest : public StartupTest,
                             public ::testing::WithParamInterface<TBlockedFolder> {};

TEST_P(UnwritableFolderTest, IsReportedAtStartUpAndAgainAtExit) {
  QString data;
  std::unique_ptr<TNoFileOverride> noOverride;
  if (GetParam() == TBlockedFolder::UnderAFile) {
    WriteFile("plain", "a file");
    // A path below a regular file cannot be made by anybody, whatever their rights, so this case
    // needs no override and is not skipped.
    data = PathOf("plain/tonfalo");
  } else {
    data = PathOf("readonly");
    ASSERT_TRUE(QDir(Folder.path()).mkdir("readonly"));
    // Mode 555 lets the folder be entered and listed but no file be created in it.
    ASSERT_EQ(::chmod(QFile::encodeName(data).constData(), 0555), 0);
    noOverride = std::make_unique<TNoFileOverride>();
    if (!noOverride->Active()) GTEST_SKIP() << noOverride->WhyNot();
  }
  Form = std::make_unique<TForm1>(
      TDataFolders(PathOf("config"), data),
      [this] { return std::make_unique<TRecordingMidiOutput>(PortNames, Midi, MidiClock); },
      [this](const QString& text) { Reports << text; }, nullptr, &Clock, MidiClock);
  Clock.Advance(0);
  // The data folder is tried at start-up, so the learner hears of the trouble before a session is
  // lost, not only when saving fails.
  ASSERT_EQ(Reports.size(), 1);
  EXPECT_TRUE(Reports[0].startsWith(data + " に書き込めません: ")) << Reports[0].toStdString();
  EXPECT_TRUE(Reports[0].contains("練習はできますが")) << Reports[0].toStdString();
  // The learner can still practise.
  EXPECT_EQ(AnswerButtons().size(), 6);
  EXPECT_TRUE(Button("Button3")->isEnabled());

  Exit();
  noOverride.reset();
  ::chmod(QFile::encodeName(data).constData(), 0755);
  // The two data files cannot be saved, and say so; config.ini in its own folder can.
  ASSERT_EQ(Reports.size(), 3) << Reports.join("\n").toStdString();
  // One report from start-up plus one for each data file makes three. The menus are saved before
  // the history, which fixes the positions 1 and 2.
  EXPECT_TRUE(Reports[1].contains("menus.dat")) << Reports[1].toStdString();
  EXPECT_TRUE(Reports[2].contains("records.dat")) << Reports[2].toStdString();
  EXPECT_TRUE(QFileInfo(PathOf("config/config.ini")).isFile());
}

INSTANTIATE_TEST_SUITE_P(Folders, UnwritableFolderTest,
                         ::testing::Values(TBlockedFolder::UnderAFile, TBlockedFolder::ReadOnly),
                         [](const ::testing::TestParamInfo<TBlockedFolder>& info) {
                           return std::string(info.param == TBlockedFolder::UnderAFile
                                                  ? "UnderAFile"
                                                  : "ReadOnly");
                         });

}  // namespace
