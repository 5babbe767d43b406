// Raises a thread the sender's way, another the audio's way, and a third the audio's way from
// outside (as a library's thread is), and prints what each got: "sender POLICY PRIORITY",
// "audio POLICY PRIORITY", "library POLICY PRIORITY", then "rttime SOFT HARD" (-1: unlimited).
// With the argument "pulse", instead opens the synthesizer's PulseAudio stream (PULSE_SERVER) and
// prints what the connection's own thread got: "connection POLICY PRIORITY", or "no stream".
// Run by sender_priority_test as an ordinary user.

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "PulseStream.h"
#include "SenderPriority.h"

namespace {

void PrintPriority(const char* name, pid_t thread = 0) {
  sched_param param{};
  sched_getparam(thread, &param);
  const int policy = sched_getscheduler(thread) & ~SCHED_RESET_ON_FORK;
  std::printf("%s %s %d\n", name,
              policy == SCHED_FIFO ? "fifo"
              : policy == SCHED_RR ? "rr"
                                   : "other",
              param.sched_priority);
}

void Report(const char* name, void (*raise)()) {
  std::thread([name, raise] {
    raise();
    PrintPriority(name);
  }).join();
}

// A thread that only waits, raised by the main thread by its id.
void ReportRaisedFromOutside() {
  std::promise<pid_t> id;
  std::promise<void> raised;
  std::thread thread([&] {
    id.set_value(gettid());
    raised.get_future().wait();
    PrintPriority("library");
  });
  RaiseAudioPriorityOf(id.get_future().get());
  raised.set_value();
  thread.join();
}

// The stream's connection thread, which the client library names.
void ReportPulseConnection() {
  try {
    TPulseStream stream(
        [](float* left, float* right, int frames) {
          std::fill(left, left + frames, 0.0f);
          std::fill(right, right + frames, 0.0f);
        },
        48000, 100, 480);
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
      std::ifstream comm(entry.path() / "comm");
      std::string name;
      std::getline(comm, name);
      if (name == "threaded-ml")
        PrintPriority("connection", static_cast<pid_t>(std::stoi(entry.path().filename())));
    }
  } catch (const std::exception& error) {
    std::printf("no stream: %s\n", error.what());
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc > 1 && std::string(argv[1]) == "pulse") {
    ReportPulseConnection();
    return 0;
  }
  Report("sender", &RaiseSenderPriority);
  Report("audio", &RaiseAudioPriority);
  ReportRaisedFromOutside();
  rlimit limit{};
  getrlimit(RLIMIT_RTTIME, &limit);
  std::printf("rttime %lld %lld\n",
              limit.rlim_cur == RLIM_INFINITY ? -1LL : static_cast<long long>(limit.rlim_cur),
              limit.rlim_max == RLIM_INFINITY ? -1LL : static_cast<long long>(limit.rlim_max));
  return 0;
}
