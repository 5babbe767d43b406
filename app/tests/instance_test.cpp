// Single instance and closing by signal: the marker lock in this process, and the built program
// run as separate processes from a temporary portable copy of its folder.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <thread>

#include "Payload.h"
#include "RaiseRequest.h"
#include "SingleInstance.h"
#include "TrainingCore.h"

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

TEST(MarkerLockTest, TellsAnotherHolderFromALockThatCannotBeHad) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString path = folder.filePath("lock");
  TMarkerLock held = TMarkerLock::TakeAt(path);
  ASSERT_TRUE(held.Held());
  EXPECT_TRUE(held.Problem().isEmpty());
  const TMarkerLock second = TMarkerLock::TakeAt(path);
  EXPECT_FALSE(second.Held());
  EXPECT_TRUE(second.Busy());
  EXPECT_TRUE(second.Problem().isEmpty());

  // A folder in the lock file's place: nobody holds it, and nobody can.
  ASSERT_TRUE(QDir(folder.path()).mkdir("blocked"));
  const TMarkerLock blocked = TMarkerLock::TakeAt(folder.filePath("blocked"));
  EXPECT_FALSE(blocked.Held());
  EXPECT_FALSE(blocked.Busy());
  EXPECT_TRUE(blocked.Problem().contains(folder.filePath("blocked")))
      << blocked.Problem().toStdString();
  const TMarkerLock nowhere = TMarkerLock::TakeAt(folder.filePath("missing/lock"));
  EXPECT_FALSE(nowhere.Held());
  EXPECT_FALSE(nowhere.Busy());
  EXPECT_FALSE(nowhere.Problem().isEmpty());
}

TEST(RaiseTest, TheRunningWindowComesToTheFrontOnARequest) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString name = RaiseSocketName(folder.filePath("tonfaloinstancemarker"));
  EXPECT_FALSE(RequestRaise(name, 200));  // nobody listens yet

  QWidget window;
  window.setWindowTitle("running");
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.showMinimized();
  QWidget other;  // another program's window, in front
  other.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &other; }, 10000));

  // A socket left by a program that died does not stop the next one from listening.
  {
    QFile stale(name);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  }
  TRaiseServer server(&window, name);
  ASSERT_TRUE(server.Listening());
  QSignalSpy raised(&server, &TRaiseServer::Raised);
  EXPECT_TRUE(RequestRaise(name));
  ASSERT_TRUE(QTest::qWaitFor([&] { return raised.count() == 1; }, 10000));
  EXPECT_FALSE(window.isMinimized());
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; }, 10000));

  // Every request is answered.
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &other; }, 10000));
  EXPECT_TRUE(RequestRaise(name));
  EXPECT_TRUE(QTest::qWaitFor([&] { return raised.count() == 2; }, 10000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; }, 10000));
}

TEST(RaiseTest, AClosedWindowStaysClosed) {
  // A closing signal, then a second start's request before the event loop ends: the window must
  // not come back, or the program would never end and save.
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString name = RaiseSocketName(folder.filePath("tonfaloinstancemarker"));
  QWidget window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  TRaiseServer server(&window, name);
  ASSERT_TRUE(server.Listening());
  window.close();
  EXPECT_TRUE(RequestRaise(name));
  QSignalSpy raised(&server, &TRaiseServer::Raised);
  QTest::qWait(500);  // the request is answered, and answered by nothing
  EXPECT_EQ(raised.count(), 0);
  EXPECT_FALSE(window.isVisible());
}

TEST(RaiseTest, TheSocketIsTheUsersAloneAndGoesWithItsListener) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString name = RaiseSocketName(folder.filePath("tonfaloinstancemarker"));
  QWidget window;
  {
    TRaiseServer server(&window, name);
    ASSERT_TRUE(server.Listening());
    struct stat socketStatus {};
    ASSERT_EQ(::stat(QFile::encodeName(name).constData(), &socketStatus), 0);
    EXPECT_TRUE(S_ISSOCK(socketStatus.st_mode));
    EXPECT_EQ(socketStatus.st_mode & 077, 0u);
  }
  EXPECT_FALSE(QFile::exists(name));
  EXPECT_FALSE(RequestRaise(name, 200));
}

TEST(RaiseTest, APathLongerThanASocketAddressHoldsFailsCleanly) {
  // A socket address holds 107 bytes of path and a terminating zero.
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString base = folder.path() + u'/';
  ASSERT_LT(base.size(), 100);
  for (const qsizetype length : {qsizetype(107), qsizetype(108), qsizetype(300)}) {
    SCOPED_TRACE(length);
    const QString name = base + QString(length - base.size(), u'a');
    QWidget window;
    TRaiseServer server(&window, name);
    const bool fits = length <= 107;
    EXPECT_EQ(server.Listening(), fits);
    EXPECT_EQ(RequestRaise(name, 200), fits);
    // Nothing was made at a shortened path either.
    const QDir made(folder.path());
    EXPECT_EQ(made.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size(),
              fits ? 1 : 0);
  }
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
    // The files stay beside the program, away from the user's own.
    QFile portable(QDir(Folder.path()).filePath("portable"));
    ASSERT_TRUE(portable.open(QIODevice::WriteOnly));
  }

  // changes: variables set for this start (an empty value unsets one).
  void Launch(QProcess& process, const QMap<QString, QString>& changes = {}) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    // Away from any JACK server another program or test runs on this machine.
    environment.insert("JACK_DEFAULT_SERVER", "tonfalo-e2e-no-server");
    for (auto it = changes.begin(); it != changes.end(); ++it) {
      if (it.value().isEmpty())
        environment.remove(it.key());
      else
        environment.insert(it.key(), it.value());
    }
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
    ASSERT_TRUE(QTest::qWaitFor(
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

  // Whether the program holds the lock beside its data files.
  bool HoldsDataLock() const { return TMarkerLock::TakeAt(DataLockFileName(Folder.path())).Busy(); }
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
  EXPECT_EQ(Files(), (QStringList{"portable", "tonfalo"}));  // nothing read or written yet

  ExpectClosedWithTheSaves(first, GetParam());
}

TEST_P(SignalTest, ASignalWhileAReportIsOnScreenEndsWithTheSaves) {
  // A damaged menus.dat is reported at start-up in a message box that waits for a click.
  QFile menus(QDir(Folder.path()).filePath("menus.dat"));
  ASSERT_TRUE(menus.open(QIODevice::WriteOnly));
  menus.write("not a library");
  menus.close();
  QProcess program;
  Launch(program);
  QByteArray told;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        told += program.readAllStandardError();
        return told.contains("menus.dat") || program.state() != QProcess::Running;
      },
      60000));
  ASSERT_EQ(program.state(), QProcess::Running) << told.toStdString();
  ASSERT_TRUE(CatchesCloseSignals(program));

  // Nobody clicks: the program still ends, after its saves.
  ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), GetParam()), 0);
  ASSERT_TRUE(program.waitForFinished(60000)) << "still waiting for the report";
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
  EXPECT_EQ(Read("menus.dat.damaged"), QByteArray("not a library"));
  EXPECT_EQ(Decompress(Read("menus.dat")), Int32Bytes(1) + MenuBytes(*MakeDefaultMenu()));
  EXPECT_EQ(Read("config.ini"), QByteArray("[a]\r\ncanning=1\r\n"));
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
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return first.state() != QProcess::Running || second.state() != QProcess::Running; },
      20000));
  QProcess& ended = first.state() != QProcess::Running ? first : second;
  QProcess& running = &ended == &first ? second : first;
  ExpectEndedAtOnce(ended);
  WaitUntilRunning(running);
  ExpectClosedWithTheSaves(running, SIGTERM);
}

// The marker in the runtime folder cannot be had: the lock beside the data files still keeps a
// second program from writing the same files.
struct TBrokenMarker {
  const char* Name;
  bool FolderInItsPlace;  // else: the second program sees another runtime folder
};

class BrokenMarkerTest : public ProgramTest, public ::testing::WithParamInterface<TBrokenMarker> {};

TEST_P(BrokenMarkerTest, TheLockBesideTheDataFilesKeepsOneProgram) {
  QTemporaryDir runtime;
  ASSERT_TRUE(runtime.isValid());
  QMap<QString, QString> changes{{"XDG_RUNTIME_DIR", runtime.path()}};
  if (GetParam().FolderInItsPlace) {
    ASSERT_TRUE(QDir(runtime.path()).mkdir("tonfaloinstancemarker"));
  }
  QProcess first;
  Launch(first, changes);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return first.state() != QProcess::Running ||
               (HoldsDataLock() && CatchesCloseSignals(first));
      },
      20000));
  ASSERT_EQ(first.state(), QProcess::Running) << first.readAllStandardError().toStdString();

  QTemporaryDir otherRuntime;
  ASSERT_TRUE(otherRuntime.isValid());
  if (!GetParam().FolderInItsPlace) changes["XDG_RUNTIME_DIR"] = otherRuntime.path();
  QProcess second;
  Launch(second, changes);
  ExpectEndedAtOnce(second);
  EXPECT_EQ(first.state(), QProcess::Running);
  EXPECT_EQ(Files(), (QStringList{"portable", "tonfalo"}));

  ExpectClosedWithTheSaves(first, SIGTERM);
  EXPECT_FALSE(HoldsDataLock());
}

INSTANTIATE_TEST_SUITE_P(Markers, BrokenMarkerTest,
                         ::testing::Values(TBrokenMarker{"FolderInItsPlace", true},
                                           TBrokenMarker{"AnotherRuntimeFolder", false}),
                         [](const ::testing::TestParamInfo<TBrokenMarker>& info) {
                           return std::string(info.param.Name);
                         });

TEST_F(ProgramTest, WithNeitherLockItRefusesToStartAndTouchesNoFile) {
  // Folders in the places of both lock files: nothing can show whether another program writes
  // these files.
  QTemporaryDir runtime;
  ASSERT_TRUE(runtime.isValid());
  ASSERT_TRUE(QDir(runtime.path()).mkdir("tonfaloinstancemarker"));
  ASSERT_TRUE(QDir(Folder.path()).mkdir(".tonfalo.lock"));
  QProcess refused;
  Launch(refused, {{"XDG_RUNTIME_DIR", runtime.path()}});
  // The reason goes to the learner in a message box, which waits for a click, and to stderr.
  QByteArray said;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        said += refused.readAllStandardError();
        return refused.state() != QProcess::Running || said.contains("起動できません。");
      },
      20000));
  EXPECT_EQ(refused.state(), QProcess::Running) << said.toStdString();
  const QString text = QString::fromUtf8(said);
  EXPECT_TRUE(text.contains("ほかの Tonfalo が動いていないか確かめられないため、起動できません。"))
      << said.toStdString();
  // Both reasons, each naming its file.
  EXPECT_TRUE(
      text.contains(QDir(runtime.path()).filePath("tonfaloinstancemarker") + " を開けません"))
      << said.toStdString();
  EXPECT_TRUE(text.contains(QDir(Folder.path()).filePath(".tonfalo.lock") + " を開けません"))
      << said.toStdString();
  EXPECT_EQ(Files(), (QStringList{"portable", "tonfalo"}));  // nothing read or written
  refused.kill();
  refused.waitForFinished(20000);
  EXPECT_EQ(Files(), (QStringList{"portable", "tonfalo"}));
}

// A history large enough that saving it at exit takes a while.
QByteArray LargeHistory(std::int32_t count) {
  TTestRecord record;
  record.Prepare(*MakeDefaultMenu());
  const QByteArray recordBytes = ToQByteArray(StreamForm(record));
  QByteArray payload = Int32Bytes(count);
  payload.reserve(payload.size() + count * (8 + recordBytes.size()));
  for (std::int32_t i = 0; i < count; ++i) {
    const double time = 40180.5 + i;
    payload.append(reinterpret_cast<const char*>(&time), 8);
    payload.append(recordBytes);
  }
  return Compress(payload);
}

TEST_F(ProgramTest, TheMarkerStaysUntilTheThreeFilesAreSaved) {
  constexpr std::int32_t kTests = 40000;
  {
    QFile records(QDir(Folder.path()).filePath("records.dat"));
    ASSERT_TRUE(records.open(QIODevice::WriteOnly));
    // One byte after the zlib stream: the tests all load, but the exit has to write the file
    // anew, as it has to after any change.
    records.write(LargeHistory(kTests) + QByteArray(1, 'x'));
  }
  const auto inode = [&](const char* name) {
    struct stat st {};
    return ::stat(QFile::encodeName(QDir(Folder.path()).filePath(name)).constData(), &st) == 0
               ? st.st_ino
               : ino_t{0};
  };
  const ino_t before = inode("records.dat");
  QProcess first;
  Launch(first);
  WaitUntilRunning(first);
  ASSERT_EQ(::kill(static_cast<pid_t>(first.processId()), SIGTERM), 0);

  // A start in the meantime ends as a second start: it neither reads nor writes a file.
  QProcess second;
  Launch(second);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return IsFirstInstance() || first.state() != QProcess::Running; }, 60000));
  // The moment the marker is free, the saves are done: records.dat has been replaced and
  // config.ini written.
  EXPECT_NE(inode("records.dat"), before);
  EXPECT_TRUE(QFileInfo::exists(QDir(Folder.path()).filePath("config.ini")));
  // The wait above runs the event loop, which may already have seen the first one finish.
  if (first.state() != QProcess::NotRunning) {
    ASSERT_TRUE(first.waitForFinished(60000));
  }
  EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(first.exitCode(), 0);
  // The second start ended at once, or, when it came after the saves, runs as the only one.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return second.state() == QProcess::NotRunning ||
               (!IsFirstInstance() && CatchesCloseSignals(second));
      },
      20000));
  if (second.state() == QProcess::Running) {
    ASSERT_EQ(::kill(static_cast<pid_t>(second.processId()), SIGTERM), 0);
    ASSERT_TRUE(second.waitForFinished(60000));
  }
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  TRecordManager history;
  history.LoadFromFile(
      QFile::encodeName(QDir(Folder.path()).filePath("records.dat")).toStdString());
  EXPECT_EQ(history.Count(), kTests);
}

}  // namespace
