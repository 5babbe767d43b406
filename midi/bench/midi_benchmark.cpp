// Figures of the MIDI layer on this machine (not a test: it asserts nothing and ctest does not
// run it). Prints:
//   - time from Schedule of a delay-0 event to its send at the port, p50 and p99, with the
//     sender waking from idle and with the sender busy;
//   - error of the release interval (PlayNote, then NoteOff(300): 299 ms) at the port, p99;
//   - the sender's wakeups per second and its share of a core while idle;
//   - the built-in synthesizer's share of a core while open and silent (audio through a
//     private JACK server with the dummy driver, or the file driver without jackd).

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "JackServer.h"
#include "MidiDevice.h"
#include "SynthMidiOutput.h"

namespace {

std::int64_t NowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Sums the CPU time of all the process's threads, so work done on the sender's and the audio
// threads counts although the main thread reads the clock.
double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void SleepMs(double ms) {
  std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms));
}

// A port that notes the moment of every send, by message.
class TTimingOutput final : public TMidiOutput {
 public:
  struct TSend {
    std::uint32_t Message;
    std::int64_t Ns;
  };
  std::vector<std::string> PortNames() override { return {"timing"}; }
  void OpenPort(std::int32_t index) override {
    if (index != 0) throw NoSuchPortError(index);
  }
  void ClosePort() override {}
  void Send(std::uint32_t message) override {
    // Stamped before taking the lock, so waiting for a reader that is copying the list does not
    // add to the measured time.
    const std::int64_t now = NowNs();
    std::lock_guard<std::mutex> lock(FLock);
    FSends.push_back(TSend{message, now});
  }
  // Returns a copy, so the caller can search it without the lock while further sends are appended.
  std::vector<TSend> Sends() {
    std::lock_guard<std::mutex> lock(FLock);
    return FSends;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(FLock);
    FSends.clear();
  }

 private:
  std::mutex FLock;
  std::vector<TSend> FSends;
};

// The steady clock, counting the sender's sleeps.
class TCountingClock final : public TMidiClock {
 public:
  std::uint32_t Now() override { return FClock->Now(); }
  void Sleep() override {
    ++FSleeps;
    FClock->Sleep();
  }
  std::uint64_t Sleeps() const { return FSleeps; }

 private:
  std::shared_ptr<TMidiClock> FClock = MakeSteadyMidiClock();
  // Atomic because the main thread reads the count while the device is using the clock.
  std::atomic<std::uint64_t> FSleeps{0};
};

// Nearest-rank percentile, on a copy so the caller's order stays. With 300 values, p 99 gives
// ceil(297) - 1 = 296, the 297th smallest, and p 100 gives the largest. An empty list gives NAN.
double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return NAN;
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(std::ceil(p / 100.0 * values.size())) - 1;
  return values[std::min(index, values.size() - 1)];
}

// The first send of exactly this message; -1 means it has not arrived, which the polling in
// ScheduleToSendMs relies on.
std::int64_t SendTime(const std::vector<TTimingOutput::TSend>& sends, std::uint32_t message) {
  for (const auto& send : sends)
    if (send.Message == message) return send.Ns;
  return -1;
}

// Delay-0 events, one at a time at random moments; `busy` keeps a far event queued so the
// sender iterates every millisecond instead of waiting idle.
std::vector<double> ScheduleToSendMs(bool busy, int count) {
  auto port = std::make_unique<TTimingOutput>();
  // Taken before the device receives ownership of the port; valid only while the device lives.
  TTimingOutput& timing = *port;
  TMidiDevice device(std::move(port), 16);
  device.Open();
  if (busy) device.Schedule(1'000'000, 0x000000F8u);  // never due during the run
  // A fixed seed gives the idle and the busy run the same sequence of pauses.
  std::mt19937 random(42);
  std::uniform_real_distribution<double> pause(3.0, 12.0);
  std::vector<std::int64_t> scheduled;
  for (int i = 0; i < count; ++i) {
    SleepMs(pause(random));
    const auto message = TMidiChannel::MakeShortMessage(static_cast<std::uint8_t>(i % 16), 9,
                                                        static_cast<std::uint8_t>(i % 128), 1);
    // Messages repeat after 128 events (i = 0 and i = 128 both give channel 0, note 0), so the
    // earlier sends must go, or the search would find an old one.
    timing.Clear();
    // Holds the start time for now; once the send is seen, the entry is replaced by the
    // difference.
    scheduled.push_back(NowNs());
    device.Schedule(0, message);
    while (SendTime(timing.Sends(), message) < 0) SleepMs(0.2);
    // Uses the stamp taken inside Send, so the 0.2 ms polling steps do not coarsen the result.
    scheduled.back() = SendTime(timing.Sends(), message) - scheduled.back();
  }
  std::vector<double> ms;
  for (std::int64_t ns : scheduled) ms.push_back(static_cast<double>(ns) / 1e6);
  return ms;
}

std::vector<double> ReleaseErrorsMs(int pairs) {
  auto port = std::make_unique<TTimingOutput>();
  TTimingOutput& timing = *port;
  TMidiDevice device(std::move(port), 16);
  device.Open();
  std::mt19937 random(7);
  std::uniform_real_distribution<double> pause(20.0, 60.0);
  for (int i = 0; i < pairs; ++i) {
    TMidiChannel& channel = device.Channel(i % 16);
    channel.PlayNote(static_cast<std::uint8_t>(i % 128), 100);
    channel.NoteOff(300, static_cast<std::uint8_t>(i % 128));
    // Shorter than the release interval, so several releases are pending at once while new notes
    // are played.
    SleepMs(pause(random));
  }
  // Lets the last pair's release, due about 300 ms after its note, reach the port before the sends
  // are copied.
  SleepMs(400);
  const auto sends = timing.Sends();
  std::vector<double> errors;
  for (int i = 0; i < pairs; ++i) {
    const auto channel = static_cast<std::uint8_t>(i % 16),
               note = static_cast<std::uint8_t>(i % 128);
    const std::int64_t on = SendTime(sends, TMidiChannel::MakeShortMessage(channel, 9, note, 100));
    // The release is looked up as a note-on with velocity 0, which MIDI treats as a note-off;
    // velocity 100 marks the start.
    const std::int64_t off = SendTime(sends, TMidiChannel::MakeShortMessage(channel, 9, note, 0));
    // Early and late count alike: a release 299.4 ms after its note and one after 298.6 ms both
    // give 0.4.
    errors.push_back(std::abs(static_cast<double>(off - on) / 1e6 - 299.0));
  }
  return errors;
}

void IdleFigures(double seconds) {
  // Shared with the device, so the count can be read here while the device sleeps on the same
  // clock.
  auto clock = std::make_shared<TCountingClock>();
  TMidiDevice device(std::make_unique<TTimingOutput>(), 16, clock);
  device.Open();
  device.Channel(0).PlayNote(60, 100);  // one event, then nothing
  // Keeps the work of opening and of the one note out of the figures, which are differences from
  // the readings taken next.
  SleepMs(100);
  const std::uint64_t sleeps = clock->Sleeps();
  const double cpu = ProcessCpuSeconds();
  SleepMs(seconds * 1000);
  const double used = ProcessCpuSeconds() - cpu;
  std::printf("sender idle: %.2f wakeups/s, %.4f %% of a core (process, over %.0f s)\n",
              static_cast<double>(clock->Sleeps() - sleeps) / seconds, 100.0 * used / seconds,
              seconds);
}

void SynthFigures() {
  // A writable array, because mkdtemp replaces the X characters in place.
  char pattern[] = "/tmp/tonfalo-bench-XXXXXX";
  const std::string folder = mkdtemp(pattern);
  std::unique_ptr<TPrivateJackServer> server;
  TSynthOptions options;
  if (system("command -v jackd >/dev/null 2>&1") == 0) {
    server = std::make_unique<TPrivateJackServer>(folder + "/jackd.log");
  }
  // A server that was started but is not ready also leads to the file driver.
  if (server && server->Ready()) {
    options.AudioDrivers = {"jack"};
  } else {
    options.AudioDrivers = {"file"};
    options.TextSettings = {{"audio.file.name", folder + "/out.raw"}, {"audio.file.type", "raw"}};
  }
  {
    // The device owns the synthesizer within this block, so both are gone before the server stops
    // and the folder is deleted.
    auto port = std::make_unique<TSynthMidiOutput>(options);
    TSynthMidiOutput& synth = *port;
    TMidiDevice device(std::move(port), 16);
    const std::int64_t before = NowNs();
    if (!device.Open()) {
      std::printf("built-in synthesizer: could not open\n");
      return;
    }
    std::printf(
        "built-in synthesizer: open in %.1f ms (driver %s, SoundFont %s, latency %lld ms)\n",
        static_cast<double>(NowNs() - before) / 1e6, synth.Engine()->DriverName().c_str(),
        synth.Engine()->SoundFontPath().c_str(),
        static_cast<long long>(synth.Engine()->LatencyMs()));
    device.ResetAllChannels();
    for (std::uint8_t note : {60, 64, 67}) {
      device.Channel(0).PlayNote(note, 127);
      device.Channel(0).NoteOff(300, note);
    }
    // Long enough for the chord's releases, delayed by 300 ms, to fall before the measurement
    // starts.
    SleepMs(500);
    double cpu = ProcessCpuSeconds();
    SleepMs(3000);
    std::printf("built-in synthesizer, stream running (silent after a chord): %.2f %% of a core\n",
                100.0 * (ProcessCpuSeconds() - cpu) / 3.0);
    while (synth.AudioRunning()) SleepMs(50);
    // Read again only once the stream has stopped, so none of its running cost enters the paused
    // figure.
    cpu = ProcessCpuSeconds();
    SleepMs(10000);
    std::printf("built-in synthesizer, open and silent (stream paused): %.4f %% of a core\n",
                100.0 * (ProcessCpuSeconds() - cpu) / 10.0);
    // The restart is polled every 0.5 ms, so the printed time can be late by about that much.
    const std::int64_t resume = NowNs();
    device.Channel(0).PlayNote(60, 100);
    while (!synth.AudioRunning()) SleepMs(0.5);
    std::printf("built-in synthesizer: stream restarted %.1f ms after the next message\n",
                static_cast<double>(NowNs() - resume) / 1e6);
  }
  // The server's log lies in the folder, so the server goes first; without a server this does
  // nothing.
  server.reset();
  std::filesystem::remove_all(folder);
}

}  // namespace

// The measurements run one after another because the CPU figures cover the whole process and would
// include whatever ran beside them.
int main() {
  const std::vector<double> idleWake = ScheduleToSendMs(false, 300);
  std::printf("Schedule -> send, delay 0, sender idle: p50 %.3f ms, p99 %.3f ms, max %.3f ms\n",
              Percentile(idleWake, 50), Percentile(idleWake, 99), Percentile(idleWake, 100));
  const std::vector<double> busy = ScheduleToSendMs(true, 300);
  std::printf("Schedule -> send, delay 0, sender busy: p50 %.3f ms, p99 %.3f ms, max %.3f ms\n",
              Percentile(busy, 50), Percentile(busy, 99), Percentile(busy, 100));
  const std::vector<double> errors = ReleaseErrorsMs(150);
  std::printf("release interval error (299 ms): p50 %.3f ms, p99 %.3f ms, max %.3f ms\n",
              Percentile(errors, 50), Percentile(errors, 99), Percentile(errors, 100));
  IdleFigures(10.0);
  SynthFigures();
  return 0;
}
