// Single instance and closing by signal: the marker lock in this process, and the built program
// run as separate processes from a temporary copy of its folder.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <thread>

#include "Payload.h"
#include "Unit2.h"
#include "WaitUntil.h"

namespace {

TEST(InstanceTest, MarkerLivesInTheRuntimeFolder) {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  ASSERT_FALSE(runtime.isEmpty());
  EXPECT_EQ(MarkerFileName(), QDir(runtime).filePath("tonfaloinstancemarker"));
  EXPECT_EQ(kMarkerCaption.size(), 21);
}

TEST(InstanceTest, DummyFormHoldsTheMarkerWhileItExists) {
  ASSERT_TRUE(IsFirstInstance());
  ASSERT_TRUE(IsFirstInstance());  // asking does not take it
  {
    TDummyForm dummy;
    EXPECT_TRUE(dummy.HoldsMarker());
    EXPECT_EQ(dummy.windowTitle(), "tonfaloinstancemarker");
    EXPECT_FALSE(dummy.isVisible());
    EXPECT_FALSE(IsFirstInstance());
    TDummyForm second;  // a later one cannot take it away
    EXPECT_FALSE(second.HoldsMarker());
  }
  EXPECT_TRUE(IsFirstInstance());
}

TEST(InstanceTest, ALookFromAnotherStartDoesNotKeepTheMarkerFromTheRunningOne) {
  // Another start's IsFirstInstance holds the lock for a moment while the marker is created.
  const int look =
      ::open(QFile::encodeName(MarkerFileName()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(look, 0);
  ASSERT_EQ(::flock(look, LOCK_SH | LOCK_NB), 0);
  std::thread lookEnds([look] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::close(look);
  });
  EXPECT_TRUE(IsFirstInstance());  // looks do not stop one another
  TDummyForm dummy;
  lookEnds.join();
  EXPECT_TRUE(dummy.HoldsMarker());
  EXPECT_FALSE(IsFirstInstance());
}

class ProgramTest : public ::testing::Test {
 protected:
  QTemporaryDir Folder;
  QString Program;

  void SetUp() override {
    ASSERT_TRUE(IsFirstInstance());
    ASSERT_TRUE(Folder.isValid());
    Program = QDir(Folder.path()).filePath("tonfalo");
    ASSERT_TRUE(QFile::copy(QStringLiteral(TONFALO_EXE), Program));
  }

  void Launch(QProcess& process) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    // Away from any JACK server another program or test runs on this machine.
    environment.insert("JACK_DEFAULT_SERVER", "tonfalo-e2e-no-server");
    process.setProcessEnvironment(environment);
    process.setProgram(Program);
    process.setWorkingDirectory(QDir::tempPath());  // the files go beside the program anyway
    process.start();
    ASSERT_TRUE(process.waitForStarted(20000));
  }

  // Whether the process has handlers for the three closing signals (from /proc/<pid>/status).
  static bool CatchesCloseSignals(const QProcess& process) {
    QFile status(QStringLiteral("/proc/%1/status").arg(process.processId()));
    if (!status.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
      if (!line.startsWith("SigCgt:")) continue;
      const unsigned long long caught = line.mid(7).trimmed().toULongLong(nullptr, 16);
      const auto bit = [](int signal) { return 1ULL << (signal - 1); };
      return (caught & (bit(SIGTERM) | bit(SIGINT) | bit(SIGHUP))) ==
             (bit(SIGTERM) | bit(SIGINT) | bit(SIGHUP));
    }
    return false;
  }

  // Waits until the program holds the marker and a closing signal would run its saves.
  void WaitUntilRunning(QProcess& process) {
    ASSERT_TRUE(WaitUntil(
        [&] {
          return process.state() != QProcess::Running ||
                 (!IsFirstInstance() && CatchesCloseSignals(process));
        },
        20000));
    ASSERT_EQ(process.state(), QProcess::Running) << process.readAllStandardError().toStdString();
  }

  void ExpectEndedAtOnce(QProcess& process) {
    // waitForFinished is false for a process that has already finished.
    if (process.state() != QProcess::NotRunning) {
      ASSERT_TRUE(process.waitForFinished(20000));
    }
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
  }

  // Closes the program by the signal; it writes the files of a first start.
  void ExpectClosedWithTheSaves(QProcess& process, int signal) {
    ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), signal), 0);
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit)
        << process.readAllStandardError().toStdString();
    EXPECT_EQ(process.exitCode(), 0);

    const QByteArray menus = Decompress(Read("menus.dat"));
    EXPECT_EQ(menus.size(), 194);
    EXPECT_EQ(menus, Int32Bytes(1) + MenuBytes(*MakeDefaultMenu()));
    EXPECT_EQ(Decompress(Read("records.dat")), QByteArray("\0\0\0\0", 4));
    EXPECT_EQ(Read("config.ini"), QByteArray("[a]\r\ncanning=1\r\n"));
    EXPECT_TRUE(IsFirstInstance());  // the marker went with the process
  }

  QByteArray Read(const char* name) const {
    QFile file(QDir(Folder.path()).filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  QStringList Files() const { return QDir(Folder.path()).entryList(QDir::Files); }
};

class SignalTest : public ProgramTest, public ::testing::WithParamInterface<int> {};

TEST_P(SignalTest, SecondStartEndsAtOnceAndASignalClosesWithTheSaves) {
  QProcess first;
  Launch(first);
  WaitUntilRunning(first);

  QProcess second;
  Launch(second);
  ExpectEndedAtOnce(second);
  EXPECT_EQ(first.state(), QProcess::Running);
  EXPECT_EQ(Files(), QStringList{"tonfalo"});  // nothing read or written yet

  ExpectClosedWithTheSaves(first, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGTERM  ? "SIGTERM"
                                              : info.param == SIGINT ? "SIGINT"
                                                                     : "SIGHUP");
                         });

TEST_F(ProgramTest, OfTwoStartsAtOnceOneRuns) {
  // A double click on the launcher: the second start comes before the first has its window.
  QProcess first, second;
  Launch(first);
  Launch(second);
  ASSERT_TRUE(WaitUntil(
      [&] { return first.state() != QProcess::Running || second.state() != QProcess::Running; },
      20000));
  QProcess& ended = first.state() != QProcess::Running ? first : second;
  QProcess& running = &ended == &first ? second : first;
  ExpectEndedAtOnce(ended);
  WaitUntilRunning(running);
  ExpectClosedWithTheSaves(running, SIGTERM);
}

}  // namespace
