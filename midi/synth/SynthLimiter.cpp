#include "SynthLimiter.h"

#include <algorithm>
#include <cmath>

TSynthLimiter::TSynthLimiter(double sampleRate, std::shared_ptr<std::atomic<int>> volume)
    : FVolume(volume ? std::move(volume) : std::make_shared<std::atomic<int>>(100)) {
  const auto lookAhead = std::max<std::size_t>(
      1, static_cast<std::size_t>(std::lround(sampleRate * kLookAheadMs / 1000)));
  FDelayLeft.assign(lookAhead, 0.0f);
  FDelayRight.assign(lookAhead, 0.0f);
  FNeeded.assign(lookAhead, 1.0f);
  FReleaseStep = static_cast<float>(1.0 - std::exp(-1000.0 / (kReleaseMs * sampleRate)));
}

void TSynthLimiter::SetVolume(int percent) { FVolume->store(std::clamp(percent, 0, 100)); }

float TSynthLimiter::NeededGain() {
  // The window is a millisecond (48 frames): a plain scan is cheaper than any clever structure.
  return *std::min_element(FNeeded.begin(), FNeeded.end());
}

void TSynthLimiter::Process(float* left, float* right, int frames) {
  const float volume = static_cast<float>(std::clamp(FVolume->load(), 0, 100)) / 100.0f;
  const std::size_t size = FDelayLeft.size();
  for (int i = 0; i < frames; ++i) {
    const float peak = std::max(std::fabs(left[i]), std::fabs(right[i]));
    const float needed = peak > kCeiling ? kCeiling / peak : 1.0f;
    const float outLeft = FDelayLeft[FPosition], outRight = FDelayRight[FPosition];
    const float leavingNeeds = FNeeded[FPosition];
    FDelayLeft[FPosition] = left[i];
    FDelayRight[FPosition] = right[i];
    FNeeded[FPosition] = needed;
    FPosition = (FPosition + 1) % size;
    // Down at once to what any frame in the window needs (the frame leaving now included, as
    // it was in the window when it came in); up again slowly.
    const float limit = std::min(NeededGain(), leavingNeeds);
    FGain = limit < FGain ? limit : std::min(limit, FGain + (1.0f - FGain) * FReleaseStep);
    left[i] = outLeft * FGain * volume;
    right[i] = outRight * FGain * volume;
  }
}
