#pragma once
// Makes the calling thread a good millisecond timer or audio thread: wakeups on time (1 ns timer
// slack instead of 50 us, for the sender) and a low real-time priority, so a busy desktop delays
// it less. SCHED_FIFO where the user may have it (root, or a real-time limit); else the desktop's
// RealtimeKit on the system bus is asked. Without either the thread runs at normal priority, and
// the first refusal is told in one line on standard error; never a failure.

#include <sys/types.h>

// The MIDI sender: priority 5.
void RaiseSenderPriority();

// The built-in synthesizer's audio threads and its short teardown: priority 10, above the
// sender's.
void RaiseAudioPriority();
// The same for another thread of this process, by its thread id: one a library started.
void RaiseAudioPriorityOf(pid_t thread);

// SCHED_FIFO only, which threads started meanwhile inherit (RealtimeKit's priority is not passed
// on); false where the user may not have it. For the time a library starts its own threads.
bool RaiseInheritedPriority();
