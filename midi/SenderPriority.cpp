#include "SenderPriority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>

void RaiseSenderPriority() {
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  // Below the audio threads of sound servers and synthesizers (which run at 60 and above): the
  // sender only hands messages over, the audio must never wait for it.
  sched_param param{};
  param.sched_priority = 5;
  pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

void RaiseAudioPriority() {
  sched_param param{};
  param.sched_priority = 10;
  pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}
