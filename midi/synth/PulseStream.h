#pragma once
// The built-in synthesizer's own PulseAudio stream (PipeWire serves the same protocol): a thread
// renders a few milliseconds at a time and writes them to the sound server, which holds about
// 100 ms of them. FluidSynth's own PulseAudio driver keeps one period (about 21 ms) in the
// server, and a busy machine then leaves gaps; the program places notes a constant latency
// ahead, so the larger buffer costs nothing the learner hears.
//
// Closing does not drain: the thread stops after the chunk it is writing (a few milliseconds)
// and the stream is dropped with what it still holds.

#include <atomic>
#include <functional>
#include <string>
#include <thread>

struct pa_simple;

class TPulseStream {
 public:
  // Fills frames of stereo audio, left and right apart. Called on the stream's thread.
  using TRender = std::function<void(float* left, float* right, int frames)>;

  // Connects to the sound server (may block as long as it takes to answer). Throws
  // std::runtime_error when it cannot connect: what went wrong in Japanese, the library's reason
  // in parentheses.
  TPulseStream(TRender render, double sampleRate, int bufferMs, int chunkFrames);
  ~TPulseStream();
  // Starts the thread, which renders the server's buffer full at once and then keeps it full.
  // playing is called once on the thread, when the server has begun to take the audio: the
  // first write that had to wait for it (or the buffer's length written, on a machine too slow
  // to fill it). Until then the server may hold the stream back behind audio of its own (an
  // idle sink that rendered seconds ahead), so what is placed before that would come late.
  void Start(std::function<void()> playing = {});
  TPulseStream(const TPulseStream&) = delete;
  TPulseStream& operator=(const TPulseStream&) = delete;

  // A write failed (the server went away) and the thread has given up.
  bool Failed() const { return FFailed.load(); }
  // Once Failed: why, in Japanese, the library's reason in parentheses.
  std::string FailReason() const { return Failed() ? FFailReason : std::string(); }

 private:
  void Run();

  TRender FRender;
  std::function<void()> FPlaying;
  int FChunkFrames;
  double FBufferFrames;
  pa_simple* FStream = nullptr;
  std::string FFailReason;  // written by the thread before FFailed is set, never after
  std::atomic<bool> FStop{false};
  std::atomic<bool> FFailed{false};
  std::thread FThread;  // last: started by Start once everything above exists
};
