#pragma once
// Places each message the built-in synthesizer receives on the synthesizer's own time line (the
// milliseconds of audio it has rendered), a constant latency after the moment it was sent. The
// audio is rendered ahead in whole periods; applying a message at "the next period" would move
// it by up to a period, so two notes sent 299 ms apart would sound 280 or 320 ms apart.
//
// The latency is fixed when a message comes after a pause (or first): from then on every
// message keeps the same distance to its send time, so intervals between sends are kept to the
// millisecond. Only when the rendering has already passed the place a message would get (the
// audio ran ahead of the wall clock, or the latency was too small for the buffer) is the
// latency raised, once, by the shortfall.
//
// Not thread-safe; the engine guards it.

#include <cstdint>

class TSynthTimeline {
 public:
  // latencyMs: how far ahead of the rendering a message is placed when the latency is fixed.
  // restartGapMs: a message this long after the previous one fixes the latency afresh.
  TSynthTimeline(std::int64_t latencyMs, std::int64_t restartGapMs);

  // The synthesizer time (ms) for a message sent at stampMs (any steady millisecond clock) when
  // the rendering stands at renderedMs. Never earlier than a time returned before.
  std::uint32_t Place(double stampMs, std::uint32_t renderedMs);

  std::int64_t Latency() const { return FLatency; }
  // A new latency for the next fix (the audio output chose its buffer).
  void SetLatency(std::int64_t latencyMs) { FLatency = latencyMs; }

 private:
  static constexpr std::int64_t kMarginMs = 2;  // kept between the rendering and a placement
  std::int64_t FLatency;
  std::int64_t FRestartGap;
  bool FFixed = false;
  std::int64_t FOffset = 0;  // synthesizer time minus send time
  std::int64_t FLastStamp = 0;
  std::int64_t FLastPlace = 0;
};
