#pragma once
// A private PulseAudio daemon with one null sink, in a folder of its own (runtime folder, state
// and home): nothing is shared with a desktop's sound server. PULSE_SERVER points this process
// at it, so every stream the test opens plays into the null sink. What the sink plays is read
// back from its monitor by TMonitorRecording, as a learner's speakers would get it.

#include <pulse/error.h>
#include <pulse/simple.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"

inline constexpr int kPulseRate = 48000;

class TPrivatePulseServer {
 public:
  TPrivatePulseServer() {
    char pattern[] = "/tmp/tonfalo-pulse-XXXXXX";
    if (!mkdtemp(pattern)) return;
    FFolder = pattern;
    const std::string runtime = FFolder + "/run";
    ::mkdir(runtime.c_str(), 0700);
    ::mkdir((FFolder + "/home").c_str(), 0700);
    const std::string socket = runtime + "/native";
    setenv("HOME", (FFolder + "/home").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("PULSE_RUNTIME_PATH", runtime.c_str(), 1);
    setenv("PULSE_STATE_PATH", (FFolder + "/state").c_str(), 1);
    setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
    FServer = std::make_unique<TChildProcess>(
        std::vector<std::string>{
            "pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "-n",
            "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket,
            "--load=module-null-sink sink_name=tonfalo_null rate=48000 channels=2",
            "--load=module-always-sink"},
        FFolder + "/pulseaudio.log");
    // Ready once a stream can be opened on the sink's monitor: up to 30 s on a busy machine.
    for (int i = 0; i < 300 && FServer->Running() && !FReady; ++i) {
      pa_simple* probe = OpenMonitor();
      FReady = probe != nullptr;
      if (probe) pa_simple_free(probe);
      if (!FReady) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  ~TPrivatePulseServer() {
    Kill();
    std::error_code ignored;
    if (!FFolder.empty()) std::filesystem::remove_all(FFolder, ignored);
  }
  TPrivatePulseServer(const TPrivatePulseServer&) = delete;
  TPrivatePulseServer& operator=(const TPrivatePulseServer&) = delete;

  bool Ready() const { return FReady; }
  // The server goes away at once, as when it crashes.
  void Kill() {
    if (!FServer) return;
    FServer->Signal(SIGKILL);
    FServer->Stop();  // reaps it
  }

  // A record stream of stereo floats from the null sink's monitor; nullptr when it cannot open.
  static pa_simple* OpenMonitor() {
    pa_sample_spec format{};
    format.format = PA_SAMPLE_FLOAT32NE;
    format.rate = kPulseRate;
    format.channels = 2;
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    attributes.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(10000, &format));
    int error = 0;
    return pa_simple_new(nullptr, "tonfalo-test", PA_STREAM_RECORD, "tonfalo_null.monitor",
                         "monitor", &format, nullptr, &attributes, &error);
  }

 private:
  std::string FFolder;
  std::unique_ptr<TChildProcess> FServer;
  bool FReady = false;
};

// Plays silence into the null sink on a thread of its own until destroyed, so the sink runs all
// the time and a recording of its monitor follows the wall clock through the pauses of the
// stream under test (an idle sink gives its monitor nothing).
class TSilentPlayback {
 public:
  TSilentPlayback() {
    pa_sample_spec format{};
    format.format = PA_SAMPLE_FLOAT32NE;
    format.rate = kPulseRate;
    format.channels = 2;
    pa_buffer_attr attributes{};  // a short buffer, so the sink keeps a short latency
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    attributes.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(20000, &format));
    attributes.prebuf = static_cast<std::uint32_t>(-1);
    attributes.minreq = static_cast<std::uint32_t>(-1);
    attributes.fragsize = static_cast<std::uint32_t>(-1);
    int error = 0;
    FStream = pa_simple_new(nullptr, "tonfalo-test", PA_STREAM_PLAYBACK, "tonfalo_null", "silence",
                            &format, nullptr, &attributes, &error);
    if (FStream) FThread = std::thread([this] { Run(); });
  }
  ~TSilentPlayback() {
    FStop = true;
    if (FThread.joinable()) FThread.join();
    if (FStream) pa_simple_free(FStream);
  }
  TSilentPlayback(const TSilentPlayback&) = delete;
  TSilentPlayback& operator=(const TSilentPlayback&) = delete;

  bool Open() const { return FStream != nullptr; }

 private:
  void Run() {
    const std::vector<float> chunk(2 * kPulseRate / 100, 0.0f);  // 10 ms
    int error = 0;
    while (!FStop)
      if (pa_simple_write(FStream, chunk.data(), chunk.size() * sizeof(float), &error) < 0) return;
  }

  pa_simple* FStream;
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

// Records the null sink's monitor on a thread of its own until destroyed; the left channel is
// kept.
class TMonitorRecording {
 public:
  TMonitorRecording() : FStream(TPrivatePulseServer::OpenMonitor()) {
    if (FStream) FThread = std::thread([this] { Run(); });
  }
  ~TMonitorRecording() {
    FStop = true;
    if (FThread.joinable()) FThread.join();
    if (FStream) pa_simple_free(FStream);
  }
  TMonitorRecording(const TMonitorRecording&) = delete;
  TMonitorRecording& operator=(const TMonitorRecording&) = delete;

  bool Open() const { return FStream != nullptr; }
  std::vector<float> Left() const {
    std::lock_guard lock(FLock);
    return FLeft;
  }

 private:
  void Run() {
    std::vector<float> chunk(2 * kPulseRate / 100);  // 10 ms
    while (!FStop) {
      int error = 0;
      if (pa_simple_read(FStream, chunk.data(), chunk.size() * sizeof(float), &error) < 0) return;
      std::lock_guard lock(FLock);
      for (std::size_t i = 0; i < chunk.size(); i += 2) FLeft.push_back(chunk[i]);
    }
  }

  pa_simple* FStream;
  std::atomic<bool> FStop{false};
  mutable std::mutex FLock;
  std::vector<float> FLeft;
  std::thread FThread;
};
