#include "SynthTimeline.h"

#include <algorithm>
#include <cmath>
#include <vector>

TSynthTimeline::TSynthTimeline(std::int64_t latencyMs) : FLatency(latencyMs) {}

void TSynthTimeline::Restart(double nowMs, std::uint32_t renderedMs, std::int64_t prefillMs) {
  const auto now = static_cast<std::int64_t>(std::floor(nowMs));
  FFloor = std::max<std::int64_t>(FFloor, static_cast<std::int64_t>(renderedMs) + prefillMs);
  FOffset = FFloor + FLatency - now;
  FFixed = true;
  FRestartedAt = now;
  // What the rendering did before the pause says nothing about the new stream.
  FLeads.clear();
}

void TSynthTimeline::Observe(std::int64_t stamp, std::int64_t lead) {
  if (!FLeads.empty() && FLeads.back().first == stamp) {
    FLeads.back().second = std::max(FLeads.back().second, lead);
  } else {
    FLeads.emplace_back(stamp, lead);
  }
  while (FLeads.size() > static_cast<std::size_t>(kMinObserved) &&
         stamp - FLeads.front().first > kWindowMs)
    FLeads.pop_front();
}

std::int64_t TSynthTimeline::MedianLead() const {
  std::vector<std::int64_t> leads;
  leads.reserve(FLeads.size());
  for (const auto& [stamp, lead] : FLeads) leads.push_back(lead);
  const auto middle = leads.begin() + static_cast<std::ptrdiff_t>(leads.size() / 2);
  std::nth_element(leads.begin(), middle, leads.end());
  return *middle;
}

std::uint32_t TSynthTimeline::Place(double stampMs, std::uint32_t renderedMs, bool quiet) {
  // Whole milliseconds: the sender sends on millisecond boundaries, and integer arithmetic keeps
  // two sends 299 ms apart exactly 299 ms apart.
  const auto stamp = static_cast<std::int64_t>(std::floor(stampMs));
  // Right after a restart the rendering is about to jump by the prefill: count it as done.
  const std::int64_t rendered = std::max<std::int64_t>(renderedMs, FFloor);
  // A message that waited for the output to start is late by its wait, which says nothing about
  // how far the rendering runs ahead: counted as sent at the start.
  const std::int64_t sent = std::max(stamp, FRestartedAt);
  Observe(sent, rendered - sent);
  if (!FFixed) {
    FOffset = rendered + FLatency - stamp;
    FFixed = true;
  } else if (quiet && stamp > FLastStamp) {
    const std::int64_t target = MedianLead() + FLatency;
    if (FOffset > target) {
      // Half the way (rounded up); all the way when it was raised for a message that waited for
      // the output to start (the wait was the server's, not a lead the rendering lost). Never
      // before an earlier place, so the order stays, and the silence before this message is at
      // most halved: lowered by a long wait at once, a chord would follow the release of the
      // one before it without a pause.
      const std::int64_t lowered = FRaisedByWait ? target : FOffset - (FOffset - target + 1) / 2;
      FOffset = std::max({lowered, FLastPlace - stamp, FOffset - (stamp - FLastStamp + 1) / 2});
    } else {
      // Below the set point the sound would come as soon as the rendering allows, and every
      // burst would push it later for good: all the way up, which only lengthens the silence
      // before this message.
      FOffset = target;
    }
    if (FOffset <= target) FRaisedByWait = false;
  }
  std::int64_t place = stamp + FOffset;
  if (place < static_cast<std::int64_t>(renderedMs) + kMarginMs) {
    if (stamp < FRestartedAt) FRaisedByWait = true;
    FOffset += static_cast<std::int64_t>(renderedMs) + kMarginMs - place;
    place = static_cast<std::int64_t>(renderedMs) + kMarginMs;
  }
  if (place < FLastPlace) {
    // Before a message placed earlier (one placed before the output stopped, which the new
    // stream has yet to render): moved with the messages after it, so their distances hold.
    FOffset += FLastPlace - place;
    place = FLastPlace;
  }
  FLastStamp = stamp;
  FLastPlace = place;
  return static_cast<std::uint32_t>(place);
}
