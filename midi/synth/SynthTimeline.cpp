#include "SynthTimeline.h"

#include <algorithm>
#include <cmath>

TSynthTimeline::TSynthTimeline(std::int64_t latencyMs, std::int64_t restartGapMs)
    : FLatency(latencyMs), FRestartGap(restartGapMs) {}

std::uint32_t TSynthTimeline::Place(double stampMs, std::uint32_t renderedMs) {
  // Whole milliseconds: the sender sends on millisecond boundaries, and integer arithmetic keeps
  // two sends 299 ms apart exactly 299 ms apart.
  const auto stamp = static_cast<std::int64_t>(std::floor(stampMs));
  const auto rendered = static_cast<std::int64_t>(renderedMs);
  if (!FFixed || stamp - FLastStamp >= FRestartGap) {
    FOffset = rendered + FLatency - stamp;
    FFixed = true;
  }
  std::int64_t place = stamp + FOffset;
  if (place < rendered + kMarginMs) {
    FOffset += rendered + kMarginMs - place;
    place = rendered + kMarginMs;
  }
  place = std::max(place, FLastPlace);
  FLastStamp = stamp;
  FLastPlace = place;
  return static_cast<std::uint32_t>(place);
}
