#pragma once
// Where the rendering stands, as the messages placed against it should see it. The audio is
// rendered in bursts, as the sound server takes it (20 ms and more at a time), and between two
// bursts the rendered time stands still while the clock runs on. Seen at a send, the rendering's
// lead over the clock would depend on where between two bursts the send fell, by up to a burst.
// Sends at a steady pace drift slowly across the bursts (the sound card's clock is not the
// system's), and the time line's set point, a median of such leads, would step by a whole burst
// and stay there. So the rendering is carried on at the clock's pace from where the last burst
// left it: at every phase the lead is the one at the end of a burst.
//
// Rendered is called by the audio thread, the rest by any thread.

#include <atomic>
#include <cmath>
#include <cstdint>

class TRenderMark {
 public:
  // The rendering reached tick (ms of synthesizer time) at nowMs.
  void Rendered(std::uint32_t tick, double nowMs) {
    FMark.store(std::uint64_t{tick} << 32 | Whole(nowMs), std::memory_order_release);
  }
  // The output stopped: what it rendered says nothing about the next.
  void Forget() { FMark.store(kNone, std::memory_order_release); }

  // The rendering at nowMs, when it stands at tick: carried on from the last render, unless
  // that is more than limitMs ago (the rendering stalls: it counts where it stands).
  std::uint32_t At(std::uint32_t tick, double nowMs, double limitMs) const {
    const std::uint64_t mark = FMark.load(std::memory_order_acquire);
    if (mark == kNone) return tick;
    // Whole milliseconds modulo 2^32: a clock that ran backwards reads as far too long ago.
    const std::uint32_t since = Whole(nowMs) - static_cast<std::uint32_t>(mark);
    if (since > limitMs) return tick;
    const auto carried = static_cast<std::uint32_t>(mark >> 32) + since;
    return carried > tick ? carried : tick;
  }

 private:
  static constexpr std::uint64_t kNone = ~std::uint64_t{0};
  static std::uint32_t Whole(double ms) {
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(std::floor(ms)));
  }
  std::atomic<std::uint64_t> FMark{kNone};  // tick << 32 | whole ms of the clock
};
