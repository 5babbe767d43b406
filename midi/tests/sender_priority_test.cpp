// Real-time priority for the sender and audio threads of an ordinary user: asked of a real
// RealtimeKit on a private system bus (the desktop's service; its session authority, which a
// container lacks, is stood in for by session_authority), and the fallback to normal priority,
// told once, when there is no bus at all. The threads run in
// priority_probe, started as the user nobody.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "PulseServer.h"

namespace {

constexpr const char* kRealtimeKit = "/usr/libexec/rtkit-daemon";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

// A folder everyone may enter (RealtimeKit and the probe run as other users), removed at the end.
class TFolder {
 public:
  TFolder() {
    char pattern[] = "/tmp/tonfalo-rtkit-XXXXXX";
    if (mkdtemp(pattern)) FPath = pattern;
    ::chmod(FPath.c_str(), 0755);
  }
  ~TFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(FPath, ignored);
  }
  const std::string& Path() const { return FPath; }

 private:
  std::string FPath;
};

// A system bus of our own, with RealtimeKit and the session authority on it when asked.
class TPrivateSystemBus {
 public:
  explicit TPrivateSystemBus(const TFolder& folder) : FFolder(folder.Path()) {
    const std::string config = FFolder + "/bus.conf";
    std::ofstream(config) << "<busconfig><type>system</type>"
                          << "<listen>unix:path=" << FFolder << "/bus</listen>"
                          << "<auth>EXTERNAL</auth><policy context=\"default\">"
                          << "<allow user=\"*\"/><allow own=\"*\"/>"
                          << "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/>"
                          << "</policy></busconfig>\n";
    Address = "unix:path=" + FFolder + "/bus";
    setenv("DBUS_SYSTEM_BUS_ADDRESS", Address.c_str(), 1);
    FDaemon = std::make_unique<TChildProcess>(
        std::vector<std::string>{"dbus-daemon", "--config-file=" + config, "--nofork",
                                 "--nopidfile"},
        FFolder + "/bus.log");
  }

  // Starts the authority (allowing or not) and RealtimeKit with the given ceiling; true once
  // RealtimeKit answers on the bus. Once per test process: a second RealtimeKit started in the
  // same process refuses every thread.
  bool StartRealtimeKit(bool allow, int maxPriority) {
    // The services give up at once when the bus is not listening yet.
    for (int i = 0; i < 300 && !Listening(); ++i)  // 30 s for a busy machine
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    FAuthority = std::make_unique<TChildProcess>(
        std::vector<std::string>{SESSION_AUTHORITY, allow ? "allow" : "deny"},
        FFolder + "/authority.log");
    FRealtimeKit = std::make_unique<TChildProcess>(
        // No --stderr: it forbids itself to write files, and its output here is a file.
        std::vector<std::string>{kRealtimeKit, "--no-canary",
                                 "--max-realtime-priority=" + std::to_string(maxPriority)},
        FFolder + "/rtkit.log");
    for (int i = 0; i < 300; ++i) {  // 30 s for a busy machine
      if (Answers()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  std::string Address;

 private:
  static bool Listening() {
    sd_bus* bus = nullptr;
    const bool connected = sd_bus_open_system(&bus) >= 0;
    if (bus) sd_bus_flush_close_unref(bus);
    return connected;
  }

  static bool Answers() {
    sd_bus* bus = nullptr;
    if (sd_bus_open_system(&bus) < 0) return false;
    std::int32_t priority = 0;
    const bool answered =
        sd_bus_get_property_trivial(bus, "org.freedesktop.RealtimeKit1",
                                    "/org/freedesktop/RealtimeKit1", "org.freedesktop.RealtimeKit1",
                                    "MaxRealtimePriority", nullptr, 'i', &priority) >= 0;
    sd_bus_flush_close_unref(bus);
    return answered;
  }

  std::string FFolder;
  std::unique_ptr<TChildProcess> FDaemon, FAuthority, FRealtimeKit;
};

// What priority_probe printed, run as nobody, and all it wrote.
std::string RunProbeAsNobody(const TFolder& folder, const std::string& argument = {}) {
  const std::string output = folder.Path() + "/probe.txt";
  std::vector<std::string> command{"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                   PRIORITY_PROBE};
  if (!argument.empty()) command.push_back(argument);
  TChildProcess probe(command, output);
  for (int i = 0; i < 3000 && probe.Running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return ReadFile(output);
}

class SenderPriority : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "starting RealtimeKit takes root";
    ASSERT_TRUE(std::filesystem::exists(kRealtimeKit)) << "rtkit (scripts/packages-test.txt)";
  }
  void TearDown() override { unsetenv("DBUS_SYSTEM_BUS_ADDRESS"); }
};

TEST_F(SenderPriority, AnOrdinaryUserGetsItFromRealtimeKitUpToItsCeiling) {
  TFolder folder;
  TPrivateSystemBus bus(folder);
  ASSERT_TRUE(bus.StartRealtimeKit(true, 7));
  // A RealtimeKit just started may still refuse a first request while it sets itself up
  // ("No such file or directory"); a desktop's has long been running. Each probe is a new
  // process that asks once.
  std::string output;
  for (int attempt = 0; attempt < 5; ++attempt) {
    output = RunProbeAsNobody(folder);
    if (output.find("sender rr") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  // RealtimeKit's round-robin; the audio's 10 brought down to the service's ceiling.
  EXPECT_NE(output.find("sender rr 5\n"), std::string::npos) << output;
  EXPECT_NE(output.find("audio rr 7\n"), std::string::npos) << output;
  EXPECT_NE(output.find("library rr 7\n"), std::string::npos) << output;
  // The process limited its real-time CPU time, as RealtimeKit demands (200 ms by default).
  EXPECT_NE(output.find("rttime 200000 200000\n"), std::string::npos) << output;
  EXPECT_EQ(output.find("Tonfalo:"), std::string::npos) << output;
}

// PulseAudio's client library writes the synthesizer's audio to the server from a thread of its
// own, which does not inherit what RealtimeKit gave: it is raised by itself.
TEST_F(SenderPriority, AnOrdinaryUsersSoundServerConnectionGetsItToo) {
  TFolder folder;
  TPrivateSystemBus bus(folder);
  ASSERT_TRUE(bus.StartRealtimeKit(true, 7));
  TPrivatePulseServer pulse;
  ASSERT_TRUE(pulse.Ready());
  // The server's folders, which root made, open to the probe's user.
  const std::filesystem::path socket = std::string(getenv("PULSE_SERVER")).substr(5);
  ::chmod(socket.parent_path().c_str(), 0755);
  ::chmod(socket.parent_path().parent_path().c_str(), 0755);
  std::string output;
  for (int attempt = 0; attempt < 5; ++attempt) {
    output = RunProbeAsNobody(folder, "pulse");
    if (output.find("connection rr") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  EXPECT_NE(output.find("connection rr 7\n"), std::string::npos) << output;
  EXPECT_EQ(output.find("Tonfalo:"), std::string::npos) << output;
}

TEST_F(SenderPriority, WithoutASystemBusTheThreadsRunAtNormalPriorityAndSaySoOnce) {
  TFolder folder;
  setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + folder.Path() + "/none").c_str(), 1);
  const std::string output = RunProbeAsNobody(folder);
  EXPECT_NE(output.find("sender other 0\n"), std::string::npos) << output;
  EXPECT_NE(output.find("audio other 0\n"), std::string::npos) << output;
  EXPECT_NE(output.find("library other 0\n"), std::string::npos) << output;
  EXPECT_EQ(Count(output, "Tonfalo: "), 1u) << output;
  EXPECT_NE(output.find("システムバスにつながりません"), std::string::npos) << output;
}

}  // namespace
