#pragma once
// The built-in synthesizer: FluidSynth with a General MIDI SoundFont, its sequencer, and an
// audio driver that can be stopped while nothing plays and started again.
//
// Timing: Send stamps nothing itself; the caller passes the moment the message was sent, and the
// message takes effect on the synthesizer's own time line a constant latency later (see
// SynthTimeline.h). Messages due at the same millisecond take effect in the order sent: they
// wait in our own first-in-first-out list, and a sequencer timer event per message lets the
// rendering pick up everything due. While the audio output is stopped, messages wait unplaced:
// the time line is fixed afresh when the output starts, knowing what it prefills, so the first
// chord after a pause keeps its length (a note placed before the start would be moved by the
// time the sound server took to answer, or held the new stream back).
//
// Threads: Send from one thread at a time (the MIDI sender); StartAudio/StopAudio from one
// other thread (the output's worker); the audio driver's thread renders. Render only while no
// audio driver runs (tests render offline).

#include <array>
#include <atomic>
#include <bitset>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "FluidHandles.h"
#include "ProgramLoader.h"
#include "PulseStream.h"
#include "RenderMark.h"
#include "SoundFontPath.h"
#include "SynthLimiter.h"
#include "SynthTimeline.h"

struct TSynthOptions {
  // Empty: the first of GeneralMidiSoundFontCandidates() that exists.
  std::string SoundFont;
  // Centibels each program is made louder (negative: quieter), so that all sound as loud as the
  // piano; empty: the table known for the SoundFont (KnownProgramGains), if any.
  std::optional<TProgramGains> ProgramGains;
  // Tried in order by StartAudio. The desktop's sound server first (PipeWire serves the
  // PulseAudio protocol too): "pulseaudio" is our own stream (PulseStream.h), the others are
  // FluidSynth's drivers; drivers this FluidSynth lacks are skipped.
  std::vector<std::string> AudioDrivers{"pulseaudio", "pipewire", "jack", "alsa"};
  // FluidSynth's drivers. Smaller periods drop out under a busy desktop.
  int PeriodSize = 1024;
  int Periods = 4;
  // Our PulseAudio stream: what the server holds, and what the thread renders at a time.
  int BufferMs = 100;
  int ChunkFrames = 480;
  double SampleRate = 48000;
  // Further FluidSynth settings, e.g. {"audio.file.name", "/tmp/out.raw"}.
  std::vector<std::pair<std::string, std::string>> TextSettings;
  // How far ahead of the rendering a message is placed; 0: for FluidSynth's drivers the audio
  // buffer plus one period plus 10 ms, for our PulseAudio stream one chunk plus 10 ms (the
  // rendering runs ahead of the ear by the server's buffer there).
  std::int64_t LatencyMs = 0;
  // The learner's volume, 0..100 %, shared with whoever sets it; null: 100 % until SetVolume.
  std::shared_ptr<std::atomic<int>> Volume;
  // The audio stream stops after this much silence and starts again with the next message.
  std::chrono::milliseconds PauseAfterSilence{5000};
  // The longest the caller of Open waits for the synthesizer and its audio to start.
  std::chrono::milliseconds OpenTimeout{2000};
  // Send times in milliseconds on a steady clock; empty: CLOCK_MONOTONIC. Also read by the audio
  // thread of a running output, after each render.
  std::function<double()> Clock;
};

class TSynthEngine {
 public:
  // Creates the synthesizer and its sequencer and loads the SoundFont (a program's presets and
  // samples load when it is first used). No audio yet. Throws std::runtime_error with a Japanese
  // text saying what failed.
  explicit TSynthEngine(const TSynthOptions& options);
  ~TSynthEngine();
  TSynthEngine(const TSynthEngine&) = delete;
  TSynthEngine& operator=(const TSynthEngine&) = delete;

  // Starts audio through the first driver of the options that works (after the first success,
  // only that one). Throws std::runtime_error when none does, naming the drivers tried and the
  // reason of our PulseAudio stream when it was tried (a desktop's sound server is what
  // matters, not the fallbacks behind it), else that of the last driver. Does nothing while
  // running. May block as long as the sound server takes to answer.
  void StartAudio();
  // Stops the audio stream; the synthesizer keeps its state and its time line stands still.
  void StopAudio();
  bool AudioRunning();
  // Why the running audio stream stopped by itself (its sound server went away), in Japanese;
  // empty while it runs, after StopAudio and for drivers that do not tell.
  std::string AudioLost();
  std::string DriverName();

  // Queues a packed short message sent at stampMs.
  void Send(std::uint32_t message, double stampMs);
  // Renders frames of stereo audio into left and right, through the limiter and the volume
  // (offline without a driver, and on our PulseAudio stream's thread).
  void Render(float* left, float* right, int frames);
  // The same before the limiter and the volume (tests).
  void RenderBeforeLimiter(float* left, float* right, int frames);
  // 0..100 %, clamped; takes effect with the next rendered block. Any thread.
  void SetVolume(int percent);

  std::int64_t LatencyMs();
  // The synthesizer times (ms) of the messages not yet applied, in the order sent.
  std::vector<std::uint32_t> PendingPlaces();
  double SampleRate() const { return FSampleRate; }
  std::string SoundFontPath() const { return FSoundFontPath; }
  fluid_synth_t* Synth() { return FSynth.get(); }
  // The programs whose presets the synthesizer has read; empty when it read the whole file.
  std::vector<int> LoadedPrograms() const {
    return FPrograms ? FPrograms->Loaded() : std::vector<int>{};
  }

 private:
  struct TTimed {
    std::uint32_t Place;
    std::uint32_t Message;
  };
  static int AudioCallback(void* data, int frames, int fxCount, float* fx[], int outCount,
                           float* out[]);
  static void SequencerCallback(unsigned int time, fluid_event_t* event, fluid_sequencer_t* seq,
                                void* data);
  // The SoundFont's program 0, other programs when first chosen (see ProgramLoader.h); the
  // whole file where its structure is not read here. Throws as the constructor does.
  void LoadSoundFont();
  void ApplyDue(unsigned int time);
  // The output plays: fixes the time line afresh and places the messages that waited (on our
  // stream's thread, once the sound server takes its audio; else in StartAudio).
  void BeginPlacing(unsigned int stoppedAt);
  void Apply(std::uint32_t message);
  // Turns the channel down by the program's attenuation (render thread, or before any audio).
  void SetProgramLevel(int channel, int program);
  // Raises rendered frames by the boost for the quietest program.
  void Boost(float* left, float* right, int frames) const;
  // Places a message and notes which keys it holds or releases (FLock held).
  std::uint32_t PlaceLocked(double stampMs, std::uint32_t message);
  // Renders for the running output, whose bursts the placing follows (FRendered).
  void RenderForOutput(float* left, float* right, int frames);
  void ScheduleTimer(std::uint32_t place);
  double NowMs() const;

  double FSampleRate;
  TSynthOptions FOptions;
  std::string FSoundFontPath;
  std::vector<std::string> FDrivers;

  std::mutex FLock;  // guards everything below except the FluidSynth handles
  TSynthTimeline FTimeline;
  std::deque<TTimed> FDue;  // sent messages not yet applied, in the order sent
  // False while the audio output is stopped (and before it first starts): messages then wait in
  // FWaiting with their send times. An engine without drivers (offline) places at once.
  bool FPlacing;
  std::vector<std::pair<double, std::uint32_t>> FWaiting;
  std::array<std::bitset<128>, 16> FHeld;  // keys a placed note-on holds, per channel
  std::string FDriverName;

  // Declared in creation order, so they are freed driver first, settings last; the synthesizer
  // reads its SoundFonts through FPrograms (null: it read the whole file).
  std::unique_ptr<TProgramLoader> FPrograms;
  TFluidSettings FSettings;
  TFluidSynth FSynth;
  TFluidSequencer FSequencer;
  fluid_seq_id_t FClientID = -1;
  TSynthLimiter FLimiter;  // used by the one thread that renders
  TRenderMark FRendered;   // where the running output's last burst left the rendering
  // Centibels: the gain added for the quietest program, and each program's attenuation on its
  // channel (0 and 0 for a SoundFont whose loudness we do not know).
  int FBoostCb = 0;
  float FOutputGain = 1.0f;  // FBoostCb as a factor
  std::array<float, 128> FProgramAttenuationCb{};
  std::mutex FDriverLock;  // held while the driver handle is swapped (not while it is made)
  TFluidAudioDriver FDriver;
  std::unique_ptr<TPulseStream> FStream;  // instead of FDriver for "pulseaudio"
};

// FluidSynth's own messages go to a per-thread buffer instead of standard error, so a failure
// is reported in one line; this returns the last error this thread saw (and clears it).
std::string TakeFluidSynthError();
