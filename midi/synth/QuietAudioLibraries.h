#pragma once
// ALSA and JACK print their own failures (no sequencer, no server, unknown device) on standard
// error. Those are normal on many machines and our callers report what matters in one line, so
// the libraries' own messages are switched off, once per process.

void QuietAudioLibraries();
