// Raises a thread the sender's way, another the audio's way, and a third the audio's way from
// outside (as a library's thread is), and prints what each got: "sender POLICY PRIORITY",
// "audio POLICY PRIORITY", "library POLICY PRIORITY", then "rttime SOFT HARD" (-1: unlimited).
// Run by sender_priority_test as an ordinary user.

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <future>
#include <thread>

#include "SenderPriority.h"

namespace {

void PrintPriority(const char* name) {
  int policy = 0;
  sched_param param{};
  pthread_getschedparam(pthread_self(), &policy, &param);
  policy &= ~SCHED_RESET_ON_FORK;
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

}  // namespace

int main() {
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
