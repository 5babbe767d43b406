#include "PulseStream.h"

#include <pthread.h>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <sched.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "SenderPriority.h"

namespace {

constexpr const char* kClientName = "Tonfalo";
constexpr const char* kStreamName = "内蔵シンセサイザー";
constexpr const char* kConnectionThread = "threaded-ml";  // the library's name for it

// The ids of this process's threads.
std::set<pid_t> ThreadIds() {
  std::set<pid_t> ids;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error))
    ids.insert(static_cast<pid_t>(std::atoi(entry.path().filename().c_str())));
  return ids;
}

std::string ThreadName(pid_t thread) {
  std::ifstream comm("/proc/self/task/" + std::to_string(thread) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

// Runs create with this thread's priority raised, so that threads started meanwhile inherit it:
// the connection's own thread, which carries what we write to the server, must not starve
// either. Where only RealtimeKit gives priority (an ordinary user), nothing is inherited, and
// the connection's thread (the library names it) is raised on its own.
template <class F>
auto WithRaisedPriority(F create) {
  int policy = SCHED_OTHER;
  sched_param saved{};
  pthread_getschedparam(pthread_self(), &policy, &saved);
  const bool inherited = RaiseInheritedPriority();
  const std::set<pid_t> before = inherited ? std::set<pid_t>() : ThreadIds();
  auto result = create();
  if (inherited) {
    pthread_setschedparam(pthread_self(), policy, &saved);
  } else {
    for (const pid_t thread : ThreadIds())
      if (!before.count(thread) && ThreadName(thread) == kConnectionThread)
        RaiseAudioPriorityOf(thread);
  }
  return result;
}

// The learner's words for what the library says: the server is not there, or stopped answering.
std::string ConnectFailure(int error) {
  const std::string reason = std::string("（") + pa_strerror(error) + "）";
  switch (error) {
    case PA_ERR_CONNECTIONREFUSED:
    case PA_ERR_INVALIDSERVER:
    case PA_ERR_CONNECTIONTERMINATED:
    case PA_ERR_TIMEOUT:
    case PA_ERR_NOENTITY:
      return "PulseAudio のサウンドサーバーにつながりません" + reason;
    case PA_ERR_ACCESS:
    case PA_ERR_AUTHKEY:
      return "PulseAudio のサウンドサーバーに使わせてもらえません" + reason;
    default:
      return "PulseAudio の音声出力を開けません" + reason;
  }
}

}  // namespace

TPulseStream::TPulseStream(TRender render, double sampleRate, int bufferMs, int chunkFrames)
    : FRender(std::move(render)),
      FChunkFrames(chunkFrames),
      FBufferFrames(sampleRate * bufferMs / 1000.0) {
  pa_sample_spec format{};  // what one sample is: stereo floats at the synthesizer's rate
  format.format = PA_SAMPLE_FLOAT32NE;
  format.rate = static_cast<std::uint32_t>(std::lround(sampleRate));
  format.channels = 2;
  pa_buffer_attr attributes{};
  attributes.maxlength = static_cast<std::uint32_t>(-1);
  attributes.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(
      static_cast<pa_usec_t>(bufferMs) * 1000, &format));  // what the server keeps in store
  attributes.prebuf = static_cast<std::uint32_t>(-1);
  attributes.minreq = static_cast<std::uint32_t>(-1);
  attributes.fragsize = static_cast<std::uint32_t>(-1);
  int error = 0;
  FStream = WithRaisedPriority([&] {
    return pa_simple_new(nullptr, kClientName, PA_STREAM_PLAYBACK, nullptr, kStreamName, &format,
                         nullptr, &attributes, &error);
  });
  if (!FStream) throw std::runtime_error(ConnectFailure(error));
}

void TPulseStream::Start(std::function<void()> playing) {
  if (FThread.joinable()) return;
  FPlaying = std::move(playing);
  FThread = std::thread([this] { Run(); });
}

TPulseStream::~TPulseStream() {
  FStop = true;
  if (FThread.joinable()) FThread.join();
  pa_simple_free(FStream);  // no drain: what the server still holds is dropped
}

void TPulseStream::Run() {
  // Above the MIDI sender, where the system allows it; an ordinary thread otherwise, which the
  // buffer is there for.
  RaiseAudioPriority();
  const auto frames = static_cast<std::size_t>(FChunkFrames);
  std::vector<float> left(frames), right(frames), interleaved(2 * frames);
  bool playing = false;
  double written = 0;  // frames
  while (!FStop) {
    FRender(left.data(), right.data(), FChunkFrames);
    for (std::size_t i = 0; i < frames; ++i) {
      interleaved[2 * i] = left[i];
      interleaved[2 * i + 1] = right[i];
    }
    int error = 0;
    const auto before = std::chrono::steady_clock::now();
    if (pa_simple_write(FStream, interleaved.data(), interleaved.size() * sizeof(float), &error) <
        0) {
      FFailReason = std::string("PulseAudio のサウンドサーバーとの接続が切れました（") +
                    pa_strerror(error) + "）";
      FFailed = true;  // the server went away; the next start connects afresh
      return;
    }
    written += static_cast<double>(frames);
    // Not once closing began: a write the server held back returns only now, and what would be
    // placed then would go to a stream about to be dropped.
    if (!playing && !FStop &&
        (std::chrono::steady_clock::now() - before >= std::chrono::milliseconds(1) ||
         written >= FBufferFrames)) {
      playing = true;
      if (FPlaying) FPlaying();
    }
  }
}
