// Raises a thread the sender's way and another the audio's way, and prints what each got:
// "sender POLICY PRIORITY", "audio POLICY PRIORITY", then "rttime SOFT HARD" (-1: unlimited).
// Run by sender_priority_test as an ordinary user.

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include <cstdio>
#include <thread>

#include "SenderPriority.h"

namespace {

void Report(const char* name, void (*raise)()) {
  std::thread([name, raise] {
    raise();
    int policy = 0;
    sched_param param{};
    pthread_getschedparam(pthread_self(), &policy, &param);
    policy &= ~SCHED_RESET_ON_FORK;
    std::printf("%s %s %d\n", name,
                policy == SCHED_FIFO ? "fifo"
                : policy == SCHED_RR ? "rr"
                                     : "other",
                param.sched_priority);
  }).join();
}

}  // namespace

int main() {
  Report("sender", &RaiseSenderPriority);
  Report("audio", &RaiseAudioPriority);
  rlimit limit{};
  getrlimit(RLIMIT_RTTIME, &limit);
  std::printf("rttime %lld %lld\n",
              limit.rlim_cur == RLIM_INFINITY ? -1LL : static_cast<long long>(limit.rlim_cur),
              limit.rlim_max == RLIM_INFINITY ? -1LL : static_cast<long long>(limit.rlim_max));
  return 0;
}
