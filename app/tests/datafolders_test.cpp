// Where the three files live: a portable folder beside the executable, or the user's XDG
// folders; the rule on its own and the built program run with a temporary HOME.

#include "DataFolders.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

#include "Payload.h"
#include "ScopedEnv.h"
#include "SingleInstance.h"
#include "TrainingCore.h"

namespace {

// Checks which folder the files go to, first by calling the rule and then by running a copy of the
// program. The base fixture makes a temporary root with one folder for the executable and another
// for HOME, so nothing of the user's is touched. The table tests set the environment and compare
// the folders returned by FindDataFolders. The program tests start the copy, close it by signal
// once it is up, and read the files it left.
class DataFoldersTest : public ::testing::Test {
 protected:
  QTemporaryDir Root;
  QString Exe, Home;

  void SetUp() override {
    ASSERT_TRUE(Root.isValid());
    Exe = Root.filePath("bin");
    Home = Root.filePath("home");
    ASSERT_TRUE(QDir().mkpath(Exe));
    ASSERT_TRUE(QDir().mkpath(Home));
  }

  void Touch(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
};

// Each of the four names makes the executable's folder a portable one, whatever it is.
struct TTrigger {
  const char* Name;
  // TriggerName uses these values as indexes into its list of words, so the two orders must agree.
  enum { File, Folder, BrokenLink } Kind;
};

std::string TriggerName(const ::testing::TestParamInfo<TTrigger>& info) {
  static const char* const kinds[] = {"File", "Folder", "BrokenLink"};
  std::string name = info.param.Name;
  for (char& c : name) {
    if (c == '.') c = '_';
  }
  // The kind is part of the name because "portable" and "records.dat" each appear twice:
  // "portable_File" and "portable_Folder" must differ.
  return name + "_" + kinds[info.param.Kind];
}

class PortableTest : public DataFoldersTest, public ::testing::WithParamInterface<TTrigger> {};

TEST_P(PortableTest, TheExecutablesFolderHoldsAllThree) {
  const QString path = QDir(Exe).filePath(GetParam().Name);
  switch (GetParam().Kind) {
    case TTrigger::File:
      Touch(path);
      break;
    case TTrigger::Folder:
      ASSERT_TRUE(QDir().mkdir(path));
      break;
    case TTrigger::BrokenLink:
      // The link's target does not exist. An ordinary existence check follows the link and would
      // say no, yet the name must still count.
      ASSERT_TRUE(QFile::link(Root.filePath("nowhere"), path));
      break;
  }
  TScopedEnv home("HOME", QFile::encodeName(Home));
  // Both XDG folders are set, so if a trigger were missed the result would be another path and not
  // the executable's folder.
  TScopedEnv config("XDG_CONFIG_HOME", QFile::encodeName(Root.filePath("xdg-config")));
  TScopedEnv data("XDG_DATA_HOME", QFile::encodeName(Root.filePath("xdg-data")));
  EXPECT_TRUE(IsPortableFolder(Exe));
  const TDataFolders folders = FindDataFolders(Exe);
  EXPECT_EQ(folders.Config, Exe);
  EXPECT_EQ(folders.Data, Exe);
}

INSTANTIATE_TEST_SUITE_P(Triggers, PortableTest,
                         ::testing::Values(TTrigger{"config.ini", TTrigger::File},
                                           TTrigger{"menus.dat", TTrigger::File},
                                           TTrigger{"records.dat", TTrigger::File},
                                           TTrigger{"portable", TTrigger::File},
                                           TTrigger{"portable", TTrigger::Folder},
                                           TTrigger{"records.dat", TTrigger::BrokenLink}),
                         TriggerName);

// Without a trigger: the XDG folders, or their defaults under HOME.
struct TXdgCase {
  const char* Name;
  // No value leaves the variable unset, while an empty string sets it to nothing; the table covers
  // both.
  std::optional<const char*> ConfigHome, DataHome;  // relative to the test's root folder
  const char *Config, *Data;                        // expected, relative to the root folder
};

class XdgTest : public DataFoldersTest, public ::testing::WithParamInterface<TXdgCase> {};

TEST_P(XdgTest, FilesGoToTheUsersFolders) {
  Touch(QDir(Exe).filePath("tonfalo"));  // the executable alone makes no portable folder
  // The whole name has to match, so a name that merely begins with "config.ini" does not count.
  Touch(QDir(Exe).filePath("config.ini.damaged"));
  const auto under = [&](std::optional<const char*> value) -> std::optional<QByteArray> {
    if (!value) return std::nullopt;
    if (**value == '\0') return QByteArray();  // set, but empty
    // A relative path is handed over as it stands. The XDG rules have such values ignored, and the
    // table expects the defaults under HOME.
    if (QDir::isRelativePath(QString::fromUtf8(*value))) return QByteArray(*value);
    // "/xdg-config" becomes a folder of that name under the temporary root, not one at the top of
    // the file system.
    return QFile::encodeName(Root.path() + QString::fromUtf8(*value));
  };
  TScopedEnv home("HOME", QFile::encodeName(Home));
  TScopedEnv config("XDG_CONFIG_HOME", under(GetParam().ConfigHome));
  TScopedEnv data("XDG_DATA_HOME", under(GetParam().DataHome));
  EXPECT_FALSE(IsPortableFolder(Exe));
  const TDataFolders folders = FindDataFolders(Exe);
  EXPECT_EQ(folders.Config, Root.path() + QString::fromUtf8(GetParam().Config));
  EXPECT_EQ(folders.Data, Root.path() + QString::fromUtf8(GetParam().Data));
  EXPECT_FALSE(QFileInfo::exists(folders.Config));  // nothing is made by looking
  EXPECT_FALSE(QFileInfo::exists(folders.Data));
}

INSTANTIATE_TEST_SUITE_P(
    Environments, XdgTest,
    ::testing::Values(
        TXdgCase{"Set", "/xdg-config", "/xdg-data", "/xdg-config/tonfalo", "/xdg-data/tonfalo"},
        TXdgCase{"Unset", std::nullopt, std::nullopt, "/home/.config/tonfalo",
                 "/home/.local/share/tonfalo"},
        TXdgCase{"Empty", "", "", "/home/.config/tonfalo", "/home/.local/share/tonfalo"},
        TXdgCase{"OnlyConfigSet", "/xdg-config", std::nullopt, "/xdg-config/tonfalo",
                 "/home/.local/share/tonfalo"},
        TXdgCase{"OnlyDataSet", std::nullopt, "/xdg-data", "/home/.config/tonfalo",
                 "/xdg-data/tonfalo"},
        TXdgCase{"Relative", "relative/config", "relative/data", "/home/.config/tonfalo",
                 "/home/.local/share/tonfalo"}),
    [](const ::testing::TestParamInfo<TXdgCase>& info) { return std::string(info.param.Name); });

TEST_F(DataFoldersTest, AFolderIsWritableOnlyWhenAFileCanBeMadeInIt) {
  // Missing folders are made, nested ones too, and the look leaves nothing behind.
  const QString nested = Root.filePath("a/b/tonfalo");
  // An empty result means the folder can be written; otherwise the text tells the problem.
  EXPECT_EQ(FolderWriteProblem(nested), QString());
  EXPECT_TRUE(QFileInfo(nested).isDir());
  // Hidden entries are counted too, so a leftover trial file with a leading dot would be noticed.
  EXPECT_TRUE(QDir(nested).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
  // A file where a folder should be.
  Touch(Root.filePath("plain"));
  EXPECT_FALSE(FolderWriteProblem(Root.filePath("plain")).isEmpty());
  // Here the parent is a plain file, so the missing folder cannot be made at all.
  EXPECT_FALSE(FolderWriteProblem(Root.filePath("plain/tonfalo")).isEmpty());
}

// The built program, copied into a folder of its own and run with a temporary HOME.
class ProgramFoldersTest : public DataFoldersTest {
 protected:
  QString Runtime;

  void SetUp() override {
    DataFoldersTest::SetUp();
    // The program is copied so that the folder it runs from is one the test controls, with no
    // trigger name in it.
    ASSERT_TRUE(QFile::copy(QStringLiteral(TONFALO_EXE), QDir(Exe).filePath("tonfalo")));
    Runtime = Root.filePath("runtime");
    ASSERT_TRUE(QDir().mkpath(Runtime));
    ASSERT_TRUE(
        QFile::setPermissions(Runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  }

  // Runs the program until it holds its marker, then closes it by SIGTERM.
  void RunAndClose() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    // Names a JACK server that is not expected to run, which keeps the program away from a real
    // one on the machine.
    environment.insert("JACK_DEFAULT_SERVER", "tonfalo-e2e-no-server");
    environment.insert("HOME", Home);
    environment.insert("XDG_RUNTIME_DIR", Runtime);
    // Without these two the program falls back on the defaults under the temporary HOME.
    environment.remove("XDG_CONFIG_HOME");
    environment.remove("XDG_DATA_HOME");
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProgram(QDir(Exe).filePath("tonfalo"));
    program.setWorkingDirectory(Root.path());
    program.start();
    ASSERT_TRUE(program.waitForStarted(20000));
    const QString marker = QDir(Runtime).filePath("tonfaloinstancemarker.raise");
    // The raise socket appears once the window is up and the close signals are caught.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return program.state() != QProcess::Running || QFileInfo::exists(marker); }, 30000));
    // The wait also ends when the program dies early. This check tells the two apart and shows
    // what it printed.
    ASSERT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();
    ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), SIGTERM), 0);
    ASSERT_TRUE(program.waitForFinished(30000));
    // An uncaught SIGTERM would be reported as a crash, so a normal exit shows that the signal led
    // to an orderly close.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
  }

  // A file that cannot be opened reads as empty, which then fails the comparison with the expected
  // bytes.
  static QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
};

TEST_F(ProgramFoldersTest, AnInstalledProgramKeepsItsFilesInTheHomeFolders) {
  RunAndClose();
  // Only the executable may be left in its folder; hidden files would count as well.
  EXPECT_EQ(QDir(Exe).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"tonfalo"});
  EXPECT_EQ(Read(Home + "/.config/tonfalo/config.ini"), "[a]\r\ncanning=1\r\n");
  // Once decompressed, the file is a count of 1 followed by the default menu. The records file is
  // a count of 0 and nothing else.
  EXPECT_EQ(Decompress(Read(Home + "/.local/share/tonfalo/menus.dat")),
            Int32Bytes(1) + MenuBytes(*MakeDefaultMenu()));
  EXPECT_EQ(Decompress(Read(Home + "/.local/share/tonfalo/records.dat")), Int32Bytes(0));
}

TEST_F(ProgramFoldersTest, APortableFolderKeepsThemBesideTheProgram) {
  // An empty file is enough, as the name alone decides, but it must be there before the program
  // starts.
  Touch(QDir(Exe).filePath("portable"));
  RunAndClose();
  for (const char* name : {"config.ini", "menus.dat", "records.dat"})
    EXPECT_TRUE(QFileInfo(QDir(Exe).filePath(name)).isFile()) << name;
  // The folders under HOME must not even be created when the portable folder is in use.
  EXPECT_FALSE(QFileInfo::exists(Home + "/.config/tonfalo"));
  EXPECT_FALSE(QFileInfo::exists(Home + "/.local/share/tonfalo"));
}

}  // namespace
