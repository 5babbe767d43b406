#pragma once
// Places each message the built-in synthesizer receives on the synthesizer's own time line (the
// milliseconds of audio it has rendered), a distance (the offset) after the moment it was sent.
// The audio is rendered ahead in whole chunks; applying a message at "the next chunk" would move
// it by up to a chunk, so two notes sent 299 ms apart would sound 280 or 320 ms apart.
//
// Messages keep the distance between their send times to the millisecond as long as the offset
// stays. It changes only in two ways:
// - Up, at once, when the rendering has already passed the place a message would get (a busy
//   machine held the rendering back and it caught up in a burst), or the place would come before
//   an earlier one: by the shortfall, so the messages from then on keep their distances again.
//   A note sounding then is lengthened, never cut.
// - Down, when the rendering has run less far ahead than the offset allows for a while (the
//   load passed, or the sound server played a gap and the rendering fell behind the wall clock):
//   towards the largest lead of the last few seconds plus the latency, half the way at a time,
//   and only at a message that comes while no note is held and after every earlier place. So a
//   late sound comes back to its usual latency within a few chords, and no note is shortened.
//
// Not thread-safe; the engine guards it.

#include <cstdint>
#include <deque>
#include <utility>

class TSynthTimeline {
 public:
  // latencyMs: how far ahead of the rendering a message is placed when the offset is fixed, and
  // how far ahead of the largest recent lead when it is lowered.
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
  std::int64_t LargestLead() const;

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
