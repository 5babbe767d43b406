// --help and --version: answered on standard output with status 0, before the toolkit starts,
// so without a display, without a file and without the single-instance lock.

#include "CommandLine.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <sstream>
#include <vector>

#include "SingleInstance.h"

namespace {

// Checks the answer to the command line at two levels. The table rows call AnswerCommandLine
// directly with an output string and compare the returned status and the start of the text. The
// program tests then run the built executable, first in an environment stripped of displays with
// empty folders that must stay empty, and then while this process holds the instance marker.
struct TArguments {
  const char* Name;
  std::vector<const char*> Argv;  // without the program's name
  // No value means the arguments were not answered, which differs from an answer with status 0.
  std::optional<int> Status;
  const char* Begins;  // what the output begins with
};

class CommandLineTest : public ::testing::TestWithParam<TArguments> {};

TEST_P(CommandLineTest, AnswersHelpAndVersionOnly) {
  // The first entry stands for the program's name, as in main, so the options under test begin at
  // index 1.
  std::vector<const char*> argv{"tonfalo"};
  argv.insert(argv.end(), GetParam().Argv.begin(), GetParam().Argv.end());
  std::ostringstream out;
  EXPECT_EQ(AnswerCommandLine(static_cast<int>(argv.size()), argv.data(), out), GetParam().Status);
  // Searching backwards from position 0 can match only at the very start, which makes this a
  // prefix test.
  EXPECT_EQ(out.str().rfind(GetParam().Begins, 0), 0u) << out.str();
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineTest,
    ::testing::Values(TArguments{"None", {}, std::nullopt, ""},
                      TArguments{"Help", {"--help"}, 0, "使い方: tonfalo"},
                      TArguments{"Version", {"--version"}, 0, "Tonfalo "},
                      TArguments{"OthersIgnored", {"-x", "file.txt", "--helpme"}, std::nullopt, ""},
                      TArguments{"HelpAfterOthers", {"-x", "--help"}, 0, "使い方: tonfalo"},
                      TArguments{"FirstWins", {"--version", "--help"}, 0, "Tonfalo "}),
    [](const ::testing::TestParamInfo<TArguments>& info) { return std::string(info.param.Name); });

TEST(CommandLineTest, AFailedWriteIsNoSuccess) {
  const char* argv[] = {"tonfalo", "--version"};
  std::ostringstream out;
  // With the bad bit set beforehand every write fails. The option is still recognised, so the
  // result is 1 and not the empty value.
  out.setstate(std::ios::badbit);
  EXPECT_EQ(AnswerCommandLine(2, argv, out), 1);
}

// The built program in an environment without any display, with a temporary HOME and runtime
// folder that must stay empty.
class ProgramCommandLineTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ProgramCommandLineTest, PrintsWithoutADisplayAndTouchesNothing) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const QString home = root.filePath("home"), runtime = root.filePath("runtime");
  ASSERT_TRUE(QDir().mkpath(home));
  ASSERT_TRUE(QDir().mkpath(runtime));
  // The XDG rules want a runtime folder that only its owner can use.
  QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // QT_QPA_PLATFORM goes too, or a test run set to an offscreen platform would hand the toolkit a
  // working display. Without the XDG folder variables, files would land under the temporary HOME.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_CONFIG_HOME",
                           "XDG_DATA_HOME", "XDG_SESSION_TYPE"})
    environment.remove(name);
  environment.insert("HOME", home);
  environment.insert("XDG_RUNTIME_DIR", runtime);
  QProcess program;
  program.setProcessEnvironment(environment);
  // A file written to the working directory would show up in the last check of the root folder.
  program.setWorkingDirectory(root.path());
  program.start(QStringLiteral(TONFALO_EXE), {QString::fromLatin1(GetParam())});
  ASSERT_TRUE(program.waitForFinished(30000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
  const QString out = QString::fromUtf8(program.readAllStandardOutput());
  // Wrapping one side in std::string compares the text; two plain pointers would compare
  // addresses.
  EXPECT_TRUE(out.startsWith(GetParam() == std::string("--help") ? "使い方: tonfalo" : "Tonfalo "))
      << out.toStdString();
  EXPECT_TRUE(out.endsWith('\n'));
  EXPECT_EQ(program.readAllStandardError(), QByteArray());
  // Hidden entries count, because folders such as .config and .local begin with a dot.
  const auto entries = [](const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  };
  EXPECT_EQ(entries(home), QStringList());
  EXPECT_EQ(entries(runtime), QStringList());
  EXPECT_EQ(entries(root.path()), (QStringList{"home", "runtime"}));
}

TEST_P(ProgramCommandLineTest, AnswersWhileAnInstanceRuns) {
  // Neither looks at the lock: a running instance does not turn them into a second start.
  TDummyForm running;
  // Without the marker held here the program would meet no running instance, and the test would
  // show nothing.
  ASSERT_TRUE(running.HoldsMarker());
  QProcess program;
  program.start(QStringLiteral(TONFALO_EXE), {QString::fromLatin1(GetParam())});
  ASSERT_TRUE(program.waitForFinished(30000));
  EXPECT_EQ(program.exitCode(), 0);
  EXPECT_FALSE(program.readAllStandardOutput().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Options, ProgramCommandLineTest, ::testing::Values("--help", "--version"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           // Skips the two dashes, which a test name may not contain: "--help"
                           // becomes "help".
                           return std::string(info.param + 2);
                         });

}  // namespace
