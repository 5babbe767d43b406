#pragma once
// Places each message the built-in synthesizer receives on the synthesizer's own time line (the
// milliseconds of audio it has rendered), a distance (the offset) after the moment it was sent.
// The audio is rendered ahead in whole chunks; applying a message at "the next chunk" would move
// it by up to a chunk, so two notes sent 299 ms apart would sound 280 or 320 ms apart.
//
// Messages keep the distance between their send times to the millisecond as long as the offset
// stays. The offset has a set point: the median lead of the rendering over the send times in the
// last few seconds, plus the latency. The engine gives the rendering as it stood at the end of
// the sound server's last burst, carried on at the clock's pace (RenderMark.h), so the lead does
// not depend on where between two bursts a message was sent. It still jitters as the rendering
// waits for the processor; the median stands still through that, and the latency is headroom
// that a late burst uses up without moving any sound. The offset changes in three ways:
// - Up, at once, when the rendering has already passed the place a message would get (a busy
//   machine held the rendering back and it caught up in a burst), or the place would come before
//   an earlier one: by the shortfall, so the messages from then on keep their distances again.
//   A note sounding then is lengthened, never cut.
// - Down towards the set point, half the way at a time, when it lies above it (after such a
//   burst, when the load passed, or when the sound server played a gap and the rendering fell
//   behind the wall clock).
// - Up to the set point when it lies below it (the rendering runs further ahead than when the
//   offset was fixed: the sound server took more of a new stream than it did at first).
// The last two happen only at a message that comes while no note is held and after every earlier
// place, so no note is shortened and a chord at most waits a little longer after the one before.
// So a burst makes one chord late, and the next chords come back to the usual latency. Only a
// lead that stays larger moves the offset for good (the sound server keeps more of the stream):
// nothing can be placed into audio already rendered.
//
// Not thread-safe; the engine guards it.

#include <cstdint>
#include <deque>
#include <utility>

class TSynthTimeline {
 public:
  // latencyMs: how far ahead of the rendering a message is placed when the offset is fixed, and
  // how far ahead of the median recent lead the offset's set point lies.
  explicit TSynthTimeline(std::int64_t latencyMs);

  // The synthesizer time (ms) for a message sent at stampMs (any steady millisecond clock) when
  // the rendering stands at renderedMs. quiet: no note is held by the messages placed before
  // (the offset may come down here). Never earlier than a time returned before.
  std::uint32_t Place(double stampMs, std::uint32_t renderedMs, bool quiet);

  // The audio output starts (again) at nowMs, on the same clock as the stamps: the rendering
  // stands at renderedMs and is about to render prefillMs at once (what the sound server takes
  // in before it plays). The offset is fixed afresh so that a message sent now sounds the
  // latency after the prefill, as it does while the output runs steadily.
  void Restart(double nowMs, std::uint32_t renderedMs, std::int64_t prefillMs);

  std::int64_t Latency() const { return FLatency; }
  // A new latency (the audio output chose its buffer); takes effect with the next fix.
  void SetLatency(std::int64_t latencyMs) { FLatency = latencyMs; }
  // Synthesizer time minus send time, as the last message got it.
  std::int64_t Offset() const { return FOffset; }

  static constexpr std::int64_t kMarginMs = 2;     // kept between the rendering and a place
  static constexpr std::int64_t kWindowMs = 4000;  // how long a lead is remembered
  static constexpr std::int64_t kMinObserved = 4;  // leads kept however old, for sparse sends

 private:
  void Observe(std::int64_t stamp, std::int64_t lead);
  std::int64_t MedianLead() const;

  std::int64_t FLatency;
  bool FFixed = false;
  std::int64_t FOffset = 0;  // synthesizer time minus send time
  std::int64_t FFloor = 0;   // the rendering will be at least here once the output runs
  std::int64_t FRestartedAt = INT64_MIN;  // the last Restart's now
  bool FRaisedByWait = false;  // the offset was raised for a message sent before the restart
  std::int64_t FLastStamp = 0;
  std::int64_t FLastPlace = 0;
  std::deque<std::pair<std::int64_t, std::int64_t>> FLeads;  // (stamp, rendering minus stamp)
};
