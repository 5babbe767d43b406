#pragma once
// The built-in synthesizer's output stage: a peak limiter that keeps every sample under a
// ceiling whatever the program, then the learner's volume. A short look-ahead lowers the gain
// before a peak arrives, so a loud attack is turned down smoothly instead of being clipped; the
// gain comes back slowly once the peak has passed.
//
// One thread at a time calls Process (the one rendering); SetVolume from any thread.

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

class TSynthLimiter {
 public:
  static constexpr float kCeiling = 0.891f;  // -1 dBFS
  static constexpr double kLookAheadMs = 1.0;
  static constexpr double kReleaseMs = 80.0;

  // volume: 0..100 %, shared with whoever sets it (null: a volume of its own at 100 %).
  TSynthLimiter(double sampleRate, std::shared_ptr<std::atomic<int>> volume);

  // Limits the stereo frames in place (both channels share one gain, so the image stays), then
  // scales them by the volume. The output lags the input by the look-ahead.
  void Process(float* left, float* right, int frames);
  // 0..100 %; values outside are clamped.
  void SetVolume(int percent);
  int Volume() const { return FVolume->load(); }
  std::size_t LookAheadFrames() const { return FDelayLeft.size(); }

 private:
  float NeededGain();  // the smallest gain the frames in the look-ahead window ask for

  std::vector<float> FDelayLeft, FDelayRight;  // the look-ahead, a ring
  std::vector<float> FNeeded;                  // each delayed frame's own gain limit, same ring
  std::size_t FPosition = 0;
  float FGain = 1.0f;
  float FReleaseStep;  // per frame, the share of the way back to full gain
  std::shared_ptr<std::atomic<int>> FVolume;
};
