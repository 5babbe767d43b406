// The built-in synthesizer as a port: failed opens, and the audio stream that stops while
// silent and starts again with the next message.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "JackServer.h"
#include "MidiDevice.h"
#include "SoundFontPath.h"
#include "SynthMidiOutput.h"

namespace {

// Drives the synthesizer's output port through failed opens, a full open, play and close cycle,
// and an open that hangs. Some tests go through a TMidiDevice that owns the port and read its
// OpenError text; others call the port directly and catch the std::runtime_error it throws.
// Engine() is the common probe: null while no port is open, non-null after a successful open. What
// happens on other threads is polled for with Eventually, and each temporary folder is removed
// once its test is done with it.
constexpr const char* kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// Waits for a condition the worker thread brings about; false when it does not come.
template <typename TCondition>
bool Eventually(TCondition condition,
                std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // One last look after the deadline, so a condition that came true during the final sleep still
  // counts.
  return condition();
}

// One row of the failed-open table: the options that differ from the defaults, and the text that
// OpenError must contain.
struct TFailCase {
  const char* Name;
  std::string SoundFont;
  std::vector<std::string> Drivers;
  std::vector<std::pair<std::string, std::string>> Settings;
  const char* Says;  // part of the reason
};

// Each row breaks one thing only. The first two name the "file" driver, so the SoundFont is what
// fails; the third has the real SoundFont, so the drivers are, and its message must list both
// names in the order tried.
const TFailCase kFailCases[] = {
    {"NoSoundFont",
     "/nonexistent/gm.sf2",
     {"file"},
     {},
     "SoundFont がありません: /nonexistent/gm.sf2"},
    {"NotASoundFont", "/etc/hostname", {"file"}, {}, "SoundFont ではありません: /etc/hostname"},
    {"NoAudioDriverWorks",
     kSoundFont,
     {"nosuchdriver", "alsa"},
     {{"audio.alsa.device", "tonfalo_no_such_device"}},
     "音声出力を開けません（nosuchdriver, alsa）"},
};

// GoogleTest finds this overload by argument-dependent lookup and shows the case's name in a
// failure instead of the bytes of the struct.
void PrintTo(const TFailCase& c, std::ostream* out) { *out << c.Name; }

class SynthOpenFails : public ::testing::TestWithParam<TFailCase> {};

TEST_P(SynthOpenFails, TheDeviceStaysClosedAndSaysWhy) {
  const TFailCase& c = GetParam();
  TSynthOptions options;
  options.OpenTimeout = std::chrono::seconds(30);  // the reason, not a busy machine's slowness
  options.SoundFont = c.SoundFont;
  options.AudioDrivers = c.Drivers;
  options.TextSettings = c.Settings;
  TMidiDevice device(std::make_unique<TSynthMidiOutput>(options), 16);
  EXPECT_EQ(device.DeviceNames(), (std::vector<std::string>{"内蔵シンセサイザー"}));
  // Capturing has to start before Open and end right after it, so that whatever the open itself
  // writes lands in the captured text.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(device.Open());
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(device.IsOpen());
  EXPECT_NE(device.OpenError().find(c.Says), std::string::npos) << device.OpenError();
  EXPECT_EQ(errors, "");  // the window says it; the terminal stays quiet
}

// The Name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, SynthOpenFails, ::testing::ValuesIn(kFailCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(SynthOpenFailsToo, ACutOffSoundFontIsTurnedAway) {
  // A writable array, not a literal: mkdtemp replaces the X's in place.
  char pattern[] = "/tmp/tonfalo-sf-XXXXXX";
  const std::string folder = mkdtemp(pattern);
  const std::string cut = folder + "/cut.sf2";
  {
    std::ifstream in(kSoundFont, std::ios::binary);
    std::vector<char> head(4096);
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the open reads them. gcount() keeps the length right even if fewer than 4096 were read.
    std::ofstream(cut, std::ios::binary).write(head.data(), in.gcount());
  }
  TSynthOptions options;
  options.OpenTimeout = std::chrono::seconds(30);
  options.SoundFont = cut;
  options.AudioDrivers = {"file"};
  TSynthMidiOutput synth(options);
  try {
    synth.OpenPort(0);
    FAIL() << "opened a cut-off SoundFont";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), "SoundFont が途中で切れています: " + cut);
  }
  EXPECT_EQ(synth.Engine(), nullptr);
  std::filesystem::remove_all(folder);
}

TEST(SoundFontSearch, TheFirstExistingFileWinsAndADanglingLinkDoesNotCount) {
  EXPECT_EQ(GeneralMidiSoundFontCandidates(),
            (std::vector<std::string>{
                "/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf3/default-GM.sf3",
                "/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2"}));
  char pattern[] = "/tmp/tonfalo-sfsearch-XXXXXX";
  const std::string folder = mkdtemp(pattern);
  const std::string dangling = folder + "/dangling.sf2", real = folder + "/real.sf2",
                    later = folder + "/later.sf2", missing = folder + "/missing.sf2";
  // The link itself exists but its target was never created, so a search that only looked for the
  // directory entry would wrongly accept it.
  std::filesystem::create_symlink(folder + "/gone.sf2", dangling);
  std::ofstream(real) << "x";
  std::ofstream(later) << "x";
  std::filesystem::create_directory(folder + "/folder.sf2");
  // Three unusable entries come first, then two usable ones: getting the fourth shows both that
  // the bad ones are skipped and that the order decides.
  EXPECT_EQ(FindSoundFont({missing, dangling, folder + "/folder.sf2", real, later}), real);
  EXPECT_EQ(FindSoundFont({missing, dangling}), "");
  std::filesystem::remove_all(folder);
}

TEST(SynthPort, OnlyIndex0Exists) {
  TSynthMidiOutput output;
  EXPECT_EQ(output.PortNames().size(), 1u);
  EXPECT_THROW(output.OpenPort(1), std::runtime_error);
  EXPECT_THROW(output.OpenPort(-1), std::runtime_error);
  EXPECT_EQ(output.Engine(), nullptr);
}

class SynthStream : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tonfalo-synth-XXXXXX";
    FFolder = mkdtemp(pattern);
    FOptions.SoundFont = kSoundFont;
    FOptions.AudioDrivers = {"file"};
    FOptions.TextSettings = {{"audio.file.name", FFolder + "/out.raw"}, {"audio.file.type", "raw"}};
    // Short enough for the stop to come well within Eventually's 10 seconds, yet far longer than
    // its 5 ms polling step, so a running stream is not missed between two looks.
    FOptions.PauseAfterSilence = std::chrono::milliseconds(300);
    FOptions.OpenTimeout = std::chrono::seconds(30);  // sanitizers on a busy machine start slowly
  }
  void TearDown() override { std::filesystem::remove_all(FFolder); }
  std::string FFolder;
  TSynthOptions FOptions;
};

TEST_F(SynthStream, StopsAfterSilenceAndStartsAgainWithTheNextMessage) {
  auto port = std::make_unique<TSynthMidiOutput>(FOptions);
  // Taken before the move: the device then owns the object, whose address stays the same, so this
  // reference is good for as long as the device lives.
  TSynthMidiOutput& synth = *port;
  TMidiDevice device(std::move(port), 16);
  ASSERT_TRUE(device.Open());
  ASSERT_NE(synth.Engine(), nullptr);
  EXPECT_EQ(synth.Engine()->DriverName(), "file");
  EXPECT_EQ(synth.Engine()->SoundFontPath(), kSoundFont);
  EXPECT_TRUE(synth.AudioRunning());
  EXPECT_TRUE(Eventually([&] { return !synth.AudioRunning(); }));  // silent: stream stopped

  device.Channel(0).PlayNote(60, 100);
  EXPECT_TRUE(Eventually([&] { return synth.AudioRunning(); }));  // the note starts it again
  EXPECT_TRUE(Eventually([&] { return !synth.AudioRunning(); }));

  device.Close();
  EXPECT_EQ(synth.Engine(), nullptr);
  EXPECT_FALSE(synth.AudioRunning());
}

TEST_F(SynthStream, ReopeningGivesAFreshSynthesizer) {
  TSynthMidiOutput synth(FOptions);
  ASSERT_NO_THROW(synth.OpenPort(0));
  // Not to be used after the next OpenPort, which closes this engine.
  TSynthEngine* first = synth.Engine();
  ASSERT_NE(first, nullptr);
  synth.Send(0x00643C90u);
  ASSERT_NO_THROW(synth.OpenPort(0));  // closes the first one
  ASSERT_NE(synth.Engine(), nullptr);
  synth.ClosePort();
  synth.ClosePort();
  EXPECT_EQ(synth.Engine(), nullptr);
  synth.Send(0x00643C90u);  // closed: nothing happens
}

}  // namespace

namespace {

// A sound server that stops answering: the open gives up after its timeout and the worker left
// behind frees everything once the server answers again.
TEST(SynthHungServer, TheOpenGivesUpAfterTheTimeoutAndTheWorkerCleansUpLater) {
  char pattern[] = "/tmp/tonfalo-hung-XXXXXX";
  const std::string folder = mkdtemp(pattern);
  {
    // The server's log is in the folder, so this block ends the server before the folder is
    // removed. The synthesizer, declared later, is destroyed before the server.
    TPrivateJackServer server(folder + "/jackd.log");
    ASSERT_TRUE(server.Ready());
    TSynthOptions options;
    options.SoundFont = kSoundFont;
    options.AudioDrivers = {"jack"};
    options.OpenTimeout = std::chrono::milliseconds(300);
    TSynthMidiOutput synth(options);
    // Frozen only once it is ready, so the open meets a server that exists but does not answer,
    // rather than one that is missing.
    server.Freeze();
    std::string reason;
    try {
      synth.OpenPort(0);
    } catch (const std::runtime_error& error) {
      reason = error.what();
    }
    // Checked before Continue(), after which the worker may finish at any moment.
    EXPECT_EQ(synth.UnfinishedWorkers(), 1u);  // still stuck with the server: not waited for
    EXPECT_EQ(synth.Engine(), nullptr);
    EXPECT_EQ(reason, "音声出力の準備が 300 ms 以内に終わりませんでした");
    server.Continue();
    EXPECT_TRUE(
        Eventually([&] { return synth.UnfinishedWorkers() == 0; }, std::chrono::seconds(60)));
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
