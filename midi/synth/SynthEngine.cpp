#include "SynthEngine.h"

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "MidiEvent.h"
#include "QuietAudioLibraries.h"
#include "SoundFontPath.h"

namespace {

thread_local std::string tLastFluidError;

void KeepFluidError(int, const char* message, void*) {
  if (message) tLastFluidError = message;
}
void DropFluidMessage(int, const char*, void*) {}

void RouteFluidSynthLog() {
  static std::once_flag once;
  std::call_once(once, [] {
    fluid_set_log_function(FLUID_PANIC, &KeepFluidError, nullptr);
    fluid_set_log_function(FLUID_ERR, &KeepFluidError, nullptr);
    fluid_set_log_function(FLUID_WARN, &DropFluidMessage, nullptr);
    fluid_set_log_function(FLUID_INFO, &DropFluidMessage, nullptr);
    fluid_set_log_function(FLUID_DBG, &DropFluidMessage, nullptr);
  });
}

std::string WithFluidError(std::string text) {
  std::string detail = TakeFluidSynthError();
  if (!detail.empty()) text += "（" + detail + "）";
  return text;
}

constexpr const char* kOwnPulseStream = "pulseaudio";

// FluidSynth's gain for the General MIDI SoundFont: a velocity-127 triad on the piano peaks near
// -4.5 dBFS (FluidSynth's default 0.2 gives -22 dBFS). Programs of a font whose loudness we know
// are brought to the piano's level (see ProgramAttenuation); the others may meet the limiter.
constexpr double kSynthGain = 1.5;
constexpr int kDrumChannel = 9;
constexpr int kMaxBoostCb = 300;

std::int64_t LatencyFor(const TSynthOptions& options, const std::string& driver) {
  if (options.LatencyMs > 0) return options.LatencyMs;
  if (driver == kOwnPulseStream)
    return static_cast<std::int64_t>(1000.0 * options.ChunkFrames / options.SampleRate) + 10;
  const double bufferMs = 1000.0 * (options.Periods + 1) * options.PeriodSize / options.SampleRate;
  return static_cast<std::int64_t>(bufferMs) + 10;
}

// A note-on that waited this long for the audio output to start is dropped: a chord the learner
// asked for seconds ago would only confuse. Everything else still takes effect.
constexpr double kStaleNoteMs = 1000.0;

constexpr std::size_t kAllNotesOff = 123;  // controller number

bool IsNoteOn(std::uint32_t message) {
  return ((message >> 4) & 0x0Fu) == kNoteOnStatus && ((message >> 16) & 0x7Fu) != 0;
}

void ApplySetting(fluid_settings_t* settings, const std::string& name, const std::string& value) {
  int result = FLUID_FAILED;
  try {
    switch (fluid_settings_get_type(settings, name.c_str())) {
      case FLUID_NUM_TYPE:
        result = fluid_settings_setnum(settings, name.c_str(), std::stod(value));
        break;
      case FLUID_INT_TYPE:
        result = fluid_settings_setint(settings, name.c_str(), std::stoi(value));
        break;
      case FLUID_STR_TYPE:
        result = fluid_settings_setstr(settings, name.c_str(), value.c_str());
        break;
      default:
        break;
    }
  } catch (const std::exception&) {
    result = FLUID_FAILED;  // not a number
  }
  if (result != FLUID_OK)
    throw std::runtime_error("FluidSynth の設定 " + name + " に " + value + " を指定できません");
}

// A SoundFont 2 file (also the compressed .sf3) is a RIFF file of form "sfbk" whose RIFF size
// covers the whole file. Other files, and cut-off ones, are turned away here: FluidSynth would
// hand them on to its other loaders, which complain on standard error.
void CheckSoundFontFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  const std::streamoff size = in.tellg();
  in.seekg(0);
  unsigned char header[12] = {};
  if (!in.read(reinterpret_cast<char*>(header), sizeof header) ||
      std::string(reinterpret_cast<char*>(header), 4) != "RIFF" ||
      std::string(reinterpret_cast<char*>(header) + 8, 4) != "sfbk")
    throw std::runtime_error("SoundFont ではありません: " + path);
  const std::uint32_t riffSize =
      header[4] | header[5] << 8 | header[6] << 16 | static_cast<std::uint32_t>(header[7]) << 24;
  if (static_cast<std::streamoff>(riffSize) + 8 > size)
    throw std::runtime_error("SoundFont が途中で切れています: " + path);
}

}  // namespace

std::string TakeFluidSynthError() { return std::exchange(tLastFluidError, std::string()); }

TSynthEngine::TSynthEngine(const TSynthOptions& options)
    : FSampleRate(options.SampleRate),
      FOptions(options),
      FDrivers(options.AudioDrivers),
      FTimeline(LatencyFor(options, "")),
      FPlacing(options.AudioDrivers.empty()),
      FLimiter(options.SampleRate, options.Volume) {
  RouteFluidSynthLog();
  QuietAudioLibraries();
  TakeFluidSynthError();
  FSoundFontPath = options.SoundFont.empty() ? FindSoundFont(GeneralMidiSoundFontCandidates())
                                             : options.SoundFont;
  if (FSoundFontPath.empty())
    throw std::runtime_error("General MIDI の SoundFont が見つかりません（" +
                             GeneralMidiSoundFontCandidates().front() + " など）");
  std::error_code error;
  if (!std::filesystem::is_regular_file(FSoundFontPath, error))
    throw std::runtime_error("SoundFont がありません: " + FSoundFontPath);
  CheckSoundFontFile(FSoundFontPath);

  FSettings.reset(new_fluid_settings());
  if (!FSettings) throw std::runtime_error(WithFluidError("FluidSynth の設定を作れません"));
  fluid_settings_t* settings = FSettings.get();
  ApplySetting(settings, "synth.sample-rate", std::to_string(options.SampleRate));
  // Loads samples when a preset is first used: even a 145 MB SoundFont opens in a blink, and only
  // the programs in use take memory. The loading happens where the program change is applied, on
  // the rendering thread, with the program's preset structure (LoadSoundFont): from the page
  // cache a program of the General MIDI font loads within about 2 ms, from the disk (the file
  // out of the cache) within about 15 ms, both well inside the sound server's buffer.
  ApplySetting(settings, "synth.dynamic-sample-loading", "1");
  // Each voice costs about 12 KB up front. 128 leave every note of a 21-note chord its voices in
  // the program that layers most (6 a note), over 60 notes in most programs.
  ApplySetting(settings, "synth.polyphony", "128");
  ApplySetting(settings, "audio.period-size", std::to_string(options.PeriodSize));
  ApplySetting(settings, "audio.periods", std::to_string(options.Periods));
  ApplySetting(settings, "audio.jack.id", "Tonfalo");
  ApplySetting(settings, "audio.jack.autoconnect", "1");
  // Every program at the piano's level: the output is raised by what the program that needs the
  // most lacks, and each program turned down on its channel by what it needs less.
  const std::optional<TProgramGains> gains =
      options.ProgramGains ? options.ProgramGains : KnownProgramGains(FSoundFontPath);
  if (gains) {
    FBoostCb = std::clamp<int>(*std::max_element(gains->begin(), gains->end()), 0, kMaxBoostCb);
    for (std::size_t program = 0; program < gains->size(); ++program)
      FProgramAttenuationCb[program] =
          static_cast<float>(std::max(0, FBoostCb - int{(*gains)[program]}));
  }
  FOutputGain = static_cast<float>(std::pow(10.0, FBoostCb / 200.0));
  ApplySetting(settings, "synth.gain", std::to_string(kSynthGain));
  for (const auto& [name, value] : options.TextSettings) ApplySetting(settings, name, value);

  FSynth.reset(new_fluid_synth(settings));
  if (!FSynth) throw std::runtime_error(WithFluidError("FluidSynth のシンセサイザーを作れません"));
  LoadSoundFont();
  // Reading a SoundFont's structure leaves freed memory in the heap, which the C library would
  // keep resident: given back.
  malloc_trim(0);

  // Without the system timer the sequencer runs on the synthesizer's rendered time.
  FSequencer.reset(new_fluid_sequencer2(0));
  if (!FSequencer ||
      fluid_sequencer_register_fluidsynth(FSequencer.get(), FSynth.get()) == FLUID_FAILED)
    throw std::runtime_error(WithFluidError("FluidSynth のシーケンサーを作れません"));
  for (int channel = 0; channel < 16; ++channel) SetProgramLevel(channel, 0);
  FClientID =
      fluid_sequencer_register_client(FSequencer.get(), "Tonfalo", &SequencerCallback, this);
  if (FClientID == FLUID_FAILED)
    throw std::runtime_error(WithFluidError("FluidSynth のシーケンサーを作れません"));
}

TSynthEngine::~TSynthEngine() { StopAudio(); }

void TSynthEngine::LoadSoundFont() {
  // Program by program where we read the file's structure ourselves: program 0 holds the piano
  // and the standard drum kit, which every channel starts with and falls back to. A font without
  // program 0, or one FluidSynth does not take this way, is read whole.
  try {
    FPrograms = std::make_unique<TProgramLoader>(FSoundFontPath);
    FPrograms->AddLoaderTo(FSynth.get(), FSettings.get());
    if (FPrograms->LoadProgram(FSynth.get(), 0)) {
      fluid_synth_program_reset(FSynth.get());
      return;
    }
  } catch (const std::runtime_error&) {
    // FluidSynth reads the whole file below and says what is wrong with it
  }
  FPrograms.reset();
  TakeFluidSynthError();
  if (fluid_synth_sfload(FSynth.get(), FSoundFontPath.c_str(), 1) == FLUID_FAILED)
    throw std::runtime_error(WithFluidError("SoundFont を読み込めません: " + FSoundFontPath));
}

void TSynthEngine::StartAudio() {
  if (AudioRunning()) return;
  StopAudio();  // a stream whose server went away
  FRendered.Forget();
  std::vector<std::string> drivers = FDrivers;
  {
    std::lock_guard<std::mutex> lock(FLock);
    if (!FDriverName.empty()) drivers = {FDriverName};
  }
  // Nothing renders while the output is stopped: this is where the new stream starts from.
  const unsigned int stoppedAt = fluid_sequencer_get_tick(FSequencer.get());
  std::string tried, lastError, pulseError;
  for (const std::string& name : drivers) {
    tried += (tried.empty() ? "" : ", ") + name;
    TakeFluidSynthError();
    std::unique_ptr<TPulseStream> stream;
    TFluidAudioDriver driver;
    if (name == kOwnPulseStream) {
      try {
        stream = std::make_unique<TPulseStream>(
            [this](float* left, float* right, int frames) { RenderForOutput(left, right, frames); },
            FSampleRate, FOptions.BufferMs, FOptions.ChunkFrames);
      } catch (const std::exception& error) {
        pulseError = error.what();
        continue;
      }
    } else {
      if (fluid_settings_setstr(FSettings.get(), "audio.driver", name.c_str()) != FLUID_OK)
        continue;
      // Rendering through our callback passes the sound through the limiter and the volume.
      // Drivers without callbacks (the file driver of the tests) render on their own.
      driver.reset(new_fluid_audio_driver2(FSettings.get(), &AudioCallback, this));
      if (!driver) driver.reset(new_fluid_audio_driver(FSettings.get(), FSynth.get()));
      if (!driver) {
        if (std::string error = TakeFluidSynthError(); !error.empty()) lastError = error;
        continue;
      }
    }
    {
      std::lock_guard<std::mutex> lock(FLock);
      if (FDriverName.empty()) FTimeline.SetLatency(LatencyFor(FOptions, name));
      FDriverName = name;
    }
    if (stream) {
      // Placing starts once the sound server takes the audio: it may hold a new stream back.
      stream->Start([this, stoppedAt] { BeginPlacing(stoppedAt); });
    } else {
      BeginPlacing(stoppedAt);
    }
    std::lock_guard<std::mutex> lock(FDriverLock);
    FDriver = std::move(driver);
    FStream = std::move(stream);
    return;
  }
  std::string text = "音声出力を開けません（" + tried + "）";
  if (!pulseError.empty()) lastError = pulseError;
  if (!lastError.empty()) text += ": " + lastError;
  throw std::runtime_error(text);
}

void TSynthEngine::BeginPlacing(unsigned int stoppedAt) {
  std::vector<std::uint32_t> places;
  {
    std::lock_guard<std::mutex> lock(FLock);
    const double now = NowMs();
    // Our stream has rendered what the server took at once; FluidSynth's drivers count their
    // buffer in the latency.
    FTimeline.Restart(now, std::max(stoppedAt, fluid_sequencer_get_tick(FSequencer.get())), 0);
    // What waited before the first note (a program change, the controllers a chord begins with)
    // counts as sent with it: placed by its own stamp, it would raise the offset by its wait and
    // hold back the chord after it by as much.
    double firstNote = now;
    for (const auto& [stamp, message] : FWaiting)
      if (IsNoteOn(message) && now - stamp < kStaleNoteMs) {
        firstNote = stamp;
        break;
      }
    for (const auto& [stamp, message] : FWaiting)
      if (!IsNoteOn(message) || now - stamp < kStaleNoteMs)
        places.push_back(PlaceLocked(std::max(stamp, firstNote), message));
    FWaiting.clear();
    FPlacing = true;
  }
  for (const std::uint32_t place : places) ScheduleTimer(place);
}

void TSynthEngine::StopAudio() {
  {
    std::lock_guard<std::mutex> lock(FLock);
    if (!FDrivers.empty()) FPlacing = false;
  }
  TFluidAudioDriver driver;
  std::unique_ptr<TPulseStream> stream;
  {
    std::lock_guard<std::mutex> lock(FDriverLock);
    driver = std::move(FDriver);
    stream = std::move(FStream);
  }
  // Freed outside the lock: they wait for the audio thread, which may be applying messages.
  driver.reset();
  stream.reset();
  // Our stream's thread may have begun placing meanwhile (stopped right after the start).
  std::lock_guard<std::mutex> lock(FLock);
  if (!FDrivers.empty()) FPlacing = false;
}

bool TSynthEngine::AudioRunning() {
  std::lock_guard<std::mutex> lock(FDriverLock);
  return FDriver != nullptr || (FStream != nullptr && !FStream->Failed());
}

std::string TSynthEngine::AudioLost() {
  std::lock_guard<std::mutex> lock(FDriverLock);
  return FStream ? FStream->FailReason() : std::string();
}

std::string TSynthEngine::DriverName() {
  std::lock_guard<std::mutex> lock(FLock);
  return FDriverName;
}

std::int64_t TSynthEngine::LatencyMs() {
  std::lock_guard<std::mutex> lock(FLock);
  return FTimeline.Latency();
}

std::vector<std::uint32_t> TSynthEngine::PendingPlaces() {
  std::lock_guard<std::mutex> lock(FLock);
  std::vector<std::uint32_t> places;
  for (const TTimed& timed : FDue) places.push_back(timed.Place);
  return places;
}

double TSynthEngine::NowMs() const {
  if (FOptions.Clock) return FOptions.Clock();
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

std::uint32_t TSynthEngine::PlaceLocked(double stampMs, std::uint32_t message) {
  const bool quiet = std::all_of(FHeld.begin(), FHeld.end(),
                                 [](const std::bitset<128>& keys) { return keys.none(); });
  // Up to the sound server's buffer after a burst, the rendering is carried on at the clock's
  // pace; beyond it, it stalls.
  const std::uint32_t rendered = FRendered.At(fluid_sequencer_get_tick(FSequencer.get()), NowMs(),
                                              static_cast<double>(FOptions.BufferMs));
  const std::uint32_t place = FTimeline.Place(stampMs, rendered, quiet);
  FDue.push_back(TTimed{place, message});
  const std::size_t channel = message & 0x0Fu;
  const std::size_t key = (message >> 8) & 0x7Fu;
  switch ((message >> 4) & 0x0Fu) {
    case kNoteOnStatus:
      FHeld[channel].set(key, ((message >> 16) & 0x7Fu) != 0);
      break;
    case kNoteOffStatus:
      FHeld[channel].reset(key);
      break;
    case kControlChangeStatus:
      if (key == kAllSoundOff || key == kAllNotesOff) FHeld[channel].reset();
      break;
    default:
      break;
  }
  return place;
}

void TSynthEngine::ScheduleTimer(std::uint32_t place) {
  TFluidEvent event(new_fluid_event());
  if (!event) return;  // out of memory: the message waits for the next one's timer
  fluid_event_set_source(event.get(), -1);
  fluid_event_set_dest(event.get(), FClientID);
  fluid_event_timer(event.get(), nullptr);
  fluid_sequencer_send_at(FSequencer.get(), event.get(), place, 1);
}

void TSynthEngine::Send(std::uint32_t message, double stampMs) {
  std::uint32_t place;
  {
    std::lock_guard<std::mutex> lock(FLock);
    if (!FPlacing) {
      FWaiting.emplace_back(stampMs, message);
      return;
    }
    place = PlaceLocked(stampMs, message);
  }
  // Outside the lock: the sequencer calls ApplyDue, which takes it, with its own lock held.
  ScheduleTimer(place);
}

void TSynthEngine::RenderBeforeLimiter(float* left, float* right, int frames) {
  fluid_synth_write_float(FSynth.get(), frames, left, 0, 1, right, 0, 1);
  Boost(left, right, frames);
}

void TSynthEngine::Render(float* left, float* right, int frames) {
  RenderBeforeLimiter(left, right, frames);
  FLimiter.Process(left, right, frames);
}

void TSynthEngine::RenderForOutput(float* left, float* right, int frames) {
  Render(left, right, frames);
  FRendered.Rendered(fluid_sequencer_get_tick(FSequencer.get()), NowMs());
}

void TSynthEngine::Boost(float* left, float* right, int frames) const {
  if (FOutputGain == 1.0f) return;
  for (int i = 0; i < frames; ++i) {
    left[i] *= FOutputGain;
    right[i] *= FOutputGain;
  }
}

void TSynthEngine::SetVolume(int percent) { FLimiter.SetVolume(percent); }

int TSynthEngine::AudioCallback(void* data, int frames, int, float*[], int outCount, float* out[]) {
  auto* engine = static_cast<TSynthEngine*>(data);
  for (int i = 0; i < outCount; ++i) std::fill(out[i], out[i] + frames, 0.0f);
  // Effects mixed into the dry outputs, as FluidSynth's own rendering does.
  if (fluid_synth_process(engine->FSynth.get(), frames, 0, nullptr, outCount, out) != FLUID_OK)
    return FLUID_FAILED;
  if (outCount >= 2) {
    engine->Boost(out[0], out[1], frames);
    engine->FLimiter.Process(out[0], out[1], frames);
  }
  engine->FRendered.Rendered(fluid_sequencer_get_tick(engine->FSequencer.get()), engine->NowMs());
  return FLUID_OK;
}

void TSynthEngine::SequencerCallback(unsigned int time, fluid_event_t* event, fluid_sequencer_t*,
                                     void* data) {
  if (fluid_event_get_type(event) != FLUID_SEQ_TIMER) return;
  static_cast<TSynthEngine*>(data)->ApplyDue(time);
}

void TSynthEngine::ApplyDue(unsigned int time) {
  std::vector<std::uint32_t> due;
  {
    std::lock_guard<std::mutex> lock(FLock);
    while (!FDue.empty() && FDue.front().Place <= time) {
      due.push_back(FDue.front().Message);
      FDue.pop_front();
    }
  }
  for (std::uint32_t message : due) Apply(message);
}

void TSynthEngine::SetProgramLevel(int channel, int program) {
  // The drum channel plays kits, not the programs measured: it keeps the level it had.
  const float attenuation = channel == kDrumChannel
                                ? static_cast<float>(FBoostCb)
                                : FProgramAttenuationCb[static_cast<std::size_t>(program & 0x7F)];
  fluid_synth_set_gen(FSynth.get(), channel, GEN_ATTENUATION, attenuation);
}

void TSynthEngine::Apply(std::uint32_t message) {
  fluid_synth_t* synth = FSynth.get();
  const int channel = static_cast<int>(message & 0x0Fu);
  const int data1 = static_cast<int>((message >> 8) & 0x7Fu);
  const int data2 = static_cast<int>((message >> 16) & 0x7Fu);
  switch ((message >> 4) & 0x0Fu) {
    case kNoteOffStatus:
      fluid_synth_noteoff(synth, channel, data1);
      break;
    case kNoteOnStatus:
      if (data2 == 0) {
        fluid_synth_noteoff(synth, channel, data1);
      } else {
        fluid_synth_noteon(synth, channel, data1, data2);
      }
      break;
    case kKeyPressureStatus:
      fluid_synth_key_pressure(synth, channel, data1, data2);
      break;
    case kControlChangeStatus:
      fluid_synth_cc(synth, channel, data1, data2);
      break;
    case kProgramChangeStatus:
      if (FPrograms) FPrograms->LoadProgram(synth, data1);
      fluid_synth_program_change(synth, channel, data1);
      SetProgramLevel(channel, data1);
      break;
    case kChannelPressureStatus:
      fluid_synth_channel_pressure(synth, channel, data1);
      break;
    case kPitchBendStatus:
      fluid_synth_pitch_bend(synth, channel, data1 | (data2 << 7));
      break;
    default:
      break;
  }
}
