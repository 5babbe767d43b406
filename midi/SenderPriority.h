#pragma once
// Makes the calling thread a good millisecond timer: wakeups on time (1 ns timer slack instead
// of 50 us) and, where the user may have it, a low real-time priority, so a busy desktop delays
// its passes less. Both best effort: without permission the thread runs as before.

void RaiseSenderPriority();

// For the built-in synthesizer's audio threads and its short teardown: a real-time priority
// above the sender's, where the user may have it (best effort, like the sender's).
void RaiseAudioPriority();
