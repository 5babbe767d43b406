// Plays chords through the built-in synthesizer as the window does, and reads a recording of
// them back (not a test: scripts/record-synth.sh runs it around a private sound server).
//
//   synth_chords play COUNT INTERVAL_MS   plays COUNT chords, one every INTERVAL_MS, then after a
//                                         silence that pauses the audio stream one more, and
//                                         prints "chord I SENT_MS ROOT" per chord
//                                         (CLOCK_MONOTONIC, the triad's lowest key),
//                                         "after-silence I" for the last, then "close SYNTH_MS"
//                                         and "close-unopened MS": how long the device took to
//                                         close with the synthesizer open, and a device that
//                                         never opened
//   synth_chords record SOURCE RAW STAMPS records a PulseAudio source into RAW until SIGTERM
//                                         and writes "MS FRAMES" to STAMPS at every read: the
//                                         wall clock (CLOCK_MONOTONIC) when the last of that many
//                                         frames was captured
//   synth_chords analyse LOG RAW [STAMPS] reads the log and a recording (float32 stereo, 48 kHz)
//                                         and prints each chord's lateness, gaps and release;
//                                         with STAMPS also the lateness on the wall clock, which
//                                         a jump of the recorded sink's own clock does not move

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "AudioAnalysis.h"
#include "ExactRelease.h"
#include "MidiDevice.h"
#include "SynthMidiOutput.h"

namespace {

constexpr double kRate = 48000;
constexpr double kSoundingMs = 290;  // a chord sounds 299 ms; its end is left out
constexpr int kGapFrames = 240;      // 5 ms of digital silence inside a chord is a gap
constexpr int kOrgan = 16;           // a sustained sound: gaps show, and its release is an edge

double NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The major triad on root, top note at 127 and the others at 100 (key, velocity).
std::vector<std::pair<int, int>> Triad(int root) {
  return {{root, 100}, {root + 4, 100}, {root + 7, 127}};
}

// ResetAllChannels, then the triad on channel 0, each note released with a delay of 300: what
// PlayChord does.
void PlayChord(TMidiDevice& device, int root) {
  device.ResetAllChannels();
  for (const auto& [key, velocity] : Triad(root)) {
    device.Channel(0).PlayNote(static_cast<std::uint8_t>(key), static_cast<std::uint8_t>(velocity));
    device.Channel(0).NoteOff(300, static_cast<std::uint8_t>(key));
  }
}

int Play(int count, int intervalMs) {
  TSynthOptions options;
  options.OpenTimeout = std::chrono::seconds(20);  // a loaded machine starts slowly
  TMidiDevice device(std::make_unique<TSynthMidiOutput>(options), 16);
  device.FDeviceID = 0;
  const double opening = NowMs();
  if (!device.Open()) {
    std::printf("open failed: %s\n", device.OpenError().c_str());
    return 1;
  }
  std::printf("open %.1f\n", NowMs() - opening);
  device.Channel(0).ProgramChange(kOrgan);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const double start = NowMs();
  for (int i = 0; i < count; ++i) {
    const double due = start + static_cast<double>(i) * intervalMs;
    while (NowMs() < due) std::this_thread::sleep_for(std::chrono::microseconds(200));
    const int root = 48 + (i * 5) % 24;
    std::printf("chord %d %.3f %d\n", i, NowMs(), root);
    std::fflush(stdout);
    PlayChord(device, root);
  }
  // Silence until the audio stream has paused, then a chord that starts it again.
  std::this_thread::sleep_for(TSynthOptions{}.PauseAfterSilence + std::chrono::seconds(1));
  std::printf("chord %d %.3f 60\nafter-silence %d\n", count, NowMs(), count);
  std::fflush(stdout);
  PlayChord(device, 60);
  std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs + 500));
  // A chord sounding, as when the learner closes the window in a test.
  PlayChord(device, 60);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  double closing = NowMs();
  device.Close();
  std::printf("close %.1f\n", NowMs() - closing);
  {
    auto unopened = std::make_unique<TMidiDevice>(std::make_unique<TSynthMidiOutput>(), 16);
    closing = NowMs();
    unopened->Close();
    unopened.reset();
  }
  std::printf("close-unopened %.1f\n", NowMs() - closing);
  return 0;
}

// The measurement's own bias for the chord on root played here: what it reads for an exact
// 300 ms, less 300. It differs from chord to chord by several milliseconds.
double ReleaseBias(int root) {
  static std::map<int, double> known;
  const auto found = known.find(root);
  if (found != known.end()) return found->second;
  return known[root] = MeasuredGapOfAnExact300({}, kOrgan, Triad(root)) - 300.0;
}

volatile std::sig_atomic_t gStop = 0;

// Records the source (a sink's monitor) until SIGTERM or SIGINT, 10 ms a read. After each read
// the stream's latency, which the server reports, says how long ago the last frame read was
// captured: the stamp is the wall clock at that capture, whatever the delivery took.
int Record(const char* source, const char* rawPath, const char* stampsPath) {
  struct sigaction stop {};
  stop.sa_handler = [](int) { gStop = 1; };
  sigaction(SIGTERM, &stop, nullptr);
  sigaction(SIGINT, &stop, nullptr);
  const pa_sample_spec format{PA_SAMPLE_FLOAT32LE, static_cast<std::uint32_t>(kRate), 2};
  constexpr std::size_t kReadBytes = 480 * 8;  // 10 ms of float stereo
  pa_buffer_attr attributes{};
  attributes.maxlength = static_cast<std::uint32_t>(-1);
  attributes.fragsize = kReadBytes;
  int error = 0;
  pa_simple* stream = pa_simple_new(nullptr, "synth_chords", PA_STREAM_RECORD, source, "recording",
                                    &format, nullptr, &attributes, &error);
  if (!stream) {
    std::fprintf(stderr, "cannot record %s: %s\n", source, pa_strerror(error));
    return 1;
  }
  std::ofstream raw(rawPath, std::ios::binary);
  std::ofstream stamps(stampsPath);
  std::vector<char> buffer(kReadBytes);
  std::uint64_t frames = 0;
  while (!gStop && pa_simple_read(stream, buffer.data(), buffer.size(), &error) == 0) {
    const pa_usec_t latency = pa_simple_get_latency(stream, &error);
    raw.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    frames += buffer.size() / 8;
    stamps << std::fixed << NowMs() - static_cast<double>(latency) / 1000.0 << ' ' << frames
           << '\n';
  }
  pa_simple_free(stream);
  return raw && stamps ? 0 : 1;
}

// How far the wall clock stood behind the recording's own time (frames at 48 kHz) when a frame
// was captured, in ms, from the stamps of Record. The least of the nearby stamps is taken: a
// latency reported a moment late makes a stamp late, never early. A sink whose clock runs ahead
// of the wall clock makes it drop.
class TSinkClock {
 public:
  explicit TSinkClock(const char* stampsPath) {
    std::ifstream file(stampsPath);
    double ms;
    std::uint64_t frames;
    while (file >> ms >> frames)
      FStamps.push_back({static_cast<double>(frames) * 1000.0 / kRate,
                         ms - static_cast<double>(frames) * 1000.0 / kRate});
  }
  bool Empty() const { return FStamps.empty(); }
  // recordedMs: the frame's time into the recording.
  double WallBehind(double recordedMs) const {
    double least = 1e300;
    for (const auto& [at, behind] : FStamps)
      if (std::fabs(at - recordedMs) <= kWindowMs) least = std::min(least, behind);
    return least;
  }

 private:
  static constexpr double kWindowMs = 1500;
  std::vector<std::pair<double, double>> FStamps;  // (recorded ms, wall ms less recorded ms)
};

double Percentile(std::vector<double> values, double share) {
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(share * static_cast<double>(values.size() - 1))];
}

int Analyse(const char* logPath, const char* rawPath, const char* stampsPath) {
  std::vector<double> sent;
  std::vector<int> roots;
  std::size_t afterSilence = SIZE_MAX;
  std::ifstream log(logPath);
  for (std::string word; log >> word;) {
    if (word == "after-silence") {
      log >> afterSilence;
      continue;
    }
    if (word != "chord") continue;
    int index, root;
    double ms;
    log >> index >> ms >> root;
    sent.push_back(ms);
    roots.push_back(root);
  }
  std::ifstream raw(rawPath, std::ios::binary);
  raw.seekg(0, std::ios::end);
  const auto bytes = static_cast<std::size_t>(raw.tellg());
  raw.seekg(0);
  std::vector<float> samples(bytes / sizeof(float));
  raw.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(bytes));
  const std::size_t count = samples.size() / 2;
  auto level = [&](std::size_t frame) {
    return std::max(std::fabs(samples[2 * frame]), std::fabs(samples[2 * frame + 1]));
  };
  std::vector<double> onsets;  // ms into the recording
  std::size_t from = 0;
  for (std::size_t chord = 0; chord < sent.size(); ++chord) {
    std::size_t frame = from;
    while (frame < count && level(frame) < 0.05f) ++frame;
    if (frame >= count) break;
    onsets.push_back(1000.0 * static_cast<double>(frame) / kRate);
    from = frame + static_cast<std::size_t>(0.5 * kRate);
  }
  if (onsets.empty()) {
    std::printf("no chord heard\n");
    return 1;
  }
  // The chords played at a steady pace; the one after the silence is told apart.
  const std::size_t steady = std::min(onsets.size(), afterSilence);
  double earliest = 1e300;
  for (std::size_t i = 0; i < steady; ++i)
    earliest = std::min(earliest, onsets[i] - (sent[i] - sent[0]));
  // On the wall clock: when the sink recorded each onset.
  std::vector<double> wallLates;
  if (stampsPath) {
    const TSinkClock sink(stampsPath);
    if (sink.Empty()) {
      std::printf("no stamps in %s\n", stampsPath);
      return 1;
    }
    const double start = sink.WallBehind(0);
    for (std::size_t i = 0; i < onsets.size(); ++i)
      wallLates.push_back(onsets[i] + sink.WallBehind(onsets[i]) - sent[i]);
    const double quickest =
        *std::min_element(wallLates.begin(), wallLates.begin() + static_cast<long>(steady));
    for (std::size_t i = 0; i < onsets.size(); ++i) {
      wallLates[i] -= quickest;
      std::printf("chord %zu: sink clock %+.1f ms against the wall clock since the start\n", i,
                  start - sink.WallBehind(onsets[i]));
    }
  }
  int withGaps = 0;
  std::vector<double> lates, releases, biases;
  double afterSilenceLate = 0, afterSilenceRelease = 0;
  for (std::size_t i = 0; i < onsets.size(); ++i) {
    const double late = onsets[i] - (sent[i] - sent[0]) - earliest;
    const auto begin = static_cast<std::size_t>(onsets[i] * kRate / 1000);
    const auto end = std::min(count, begin + static_cast<std::size_t>(kSoundingMs * kRate / 1000));
    int gaps = 0, run = 0;
    double gapMs = 0;
    for (std::size_t f = begin; f < end; ++f) {
      if (samples[2 * f] == 0.0f && samples[2 * f + 1] == 0.0f) {
        if (++run == kGapFrames) ++gaps;
      } else {
        if (run >= kGapFrames) gapMs += 1000.0 * run / kRate;
        run = 0;
      }
    }
    if (run >= kGapFrames) gapMs += 1000.0 * run / kRate;
    if (gaps > 0) ++withGaps;
    // The left channel from 20 ms before the onset to 700 ms after, as the release tests read it.
    std::vector<float> piece;
    const std::size_t pieceFrom = begin - std::min<std::size_t>(begin, 20 * 48);
    for (std::size_t f = pieceFrom; f < std::min(count, pieceFrom + 720 * 48); ++f)
      piece.push_back(samples[2 * f]);
    const auto [onset, release] = OnsetAndRelease(piece);
    const double bias = ReleaseBias(roots[i]);
    biases.push_back(bias);
    const double length = release - onset - bias;
    if (i == afterSilence) {
      afterSilenceLate = late;
      afterSilenceRelease = length;
    } else {
      lates.push_back(late);
      releases.push_back(length);
    }
    std::printf("chord %zu%s: late %.1f ms, gaps %d (%.1f ms of silence), release %.1f ms\n", i,
                i == afterSilence ? " (after a silence)" : "", late, gaps, gapMs, length);
  }
  const std::size_t edge = std::min<std::size_t>(20, lates.size());
  const std::vector<double> first(lates.begin(), lates.begin() + static_cast<long>(edge));
  const std::vector<double> last(lates.end() - static_cast<long>(edge), lates.end());
  std::printf("chords heard %zu of %zu, with a gap of 5 ms or more %d\n", onsets.size(),
              sent.size(), withGaps);
  std::printf(
      "click-to-sound beyond the quickest chord: p50 %.1f ms, p95 %.1f ms, max %.1f ms; first 20 "
      "p50 %.1f p95 %.1f ms, last 20 p50 %.1f p95 %.1f ms\n",
      Percentile(lates, 0.5), Percentile(lates, 0.95), Percentile(lates, 1.0),
      Percentile(first, 0.5), Percentile(first, 0.95), Percentile(last, 0.5),
      Percentile(last, 0.95));
  std::printf(
      "release (onset to release, each chord's measurement bias, %.1f to %.1f ms, taken off): "
      "min %.1f, median %.1f, max %.1f ms\n",
      Percentile(biases, 0.0), Percentile(biases, 1.0), Percentile(releases, 0.0),
      Percentile(releases, 0.5), Percentile(releases, 1.0));
  if (!wallLates.empty()) {
    std::vector<double> steadyWall(wallLates.begin(),
                                   wallLates.begin() + static_cast<long>(steady));
    std::vector<double> firstWall(steadyWall.begin(), steadyWall.begin() + static_cast<long>(edge));
    std::vector<double> lastWall(steadyWall.end() - static_cast<long>(edge), steadyWall.end());
    std::printf(
        "on the wall clock, beyond the quickest chord: p50 %.1f ms, p95 %.1f ms, max %.1f ms; "
        "first 20 p50 %.1f, last 20 p50 %.1f ms\n",
        Percentile(steadyWall, 0.5), Percentile(steadyWall, 0.95), Percentile(steadyWall, 1.0),
        Percentile(firstWall, 0.5), Percentile(lastWall, 0.5));
    if (afterSilence < onsets.size())
      std::printf("on the wall clock, the first chord after a silence: late %.1f ms\n",
                  wallLates[afterSilence]);
  }
  if (afterSilence < onsets.size())
    std::printf("first chord after a silence: release %.1f ms, late %.1f ms\n", afterSilenceRelease,
                afterSilenceLate);
  else
    std::printf("the chord after a silence was not heard\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "play" && argc == 4) return Play(std::atoi(argv[2]), std::atoi(argv[3]));
  if (mode == "record" && argc == 5) return Record(argv[2], argv[3], argv[4]);
  if (mode == "analyse" && (argc == 4 || argc == 5))
    return Analyse(argv[2], argv[3], argc == 5 ? argv[4] : nullptr);
  std::fprintf(
      stderr,
      "usage: synth_chords play COUNT INTERVAL_MS | record SOURCE RAW STAMPS | analyse LOG RAW "
      "[STAMPS]\n");
  return 2;
}
