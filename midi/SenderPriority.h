#pragma once
// Makes the calling thread a good millisecond timer: wakeups on time (1 ns timer slack instead
// of 50 us) and, where the user may have it, a low real-time priority, so a busy desktop delays
// its passes less. Both best effort: without permission the thread runs as before.

void RaiseSenderPriority();
