#include "MidiClock.h"

#include <cerrno>
#include <ctime>

namespace {

constexpr long kNanosPerMilli = 1'000'000;

class TSteadyMidiClock final : public TMidiClock {
 public:
  std::uint32_t Now() override {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const auto millis = static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                        static_cast<std::uint64_t>(now.tv_nsec / kNanosPerMilli);
    return static_cast<std::uint32_t>(millis);  // wraps like any millisecond counter
  }

  // Waking on the millisecond boundary (not 1 ms after "now") keeps a pass close to the moment
  // the clock reading changes, so an event sent in it leaves within a fraction of a millisecond.
  void Sleep() override {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    timespec until{now.tv_sec, (now.tv_nsec / kNanosPerMilli + 1) * kNanosPerMilli};
    if (until.tv_nsec >= 1'000'000'000) {
      until.tv_sec += 1;
      until.tv_nsec -= 1'000'000'000;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
  }
};

}  // namespace

std::shared_ptr<TMidiClock> MakeSteadyMidiClock() { return std::make_shared<TSteadyMidiClock>(); }
