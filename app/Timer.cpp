/*
 * Builds repeating and on-change timers out of one-shot alarms. A TTimer owns one alarm from its
 * clock; Restart and Poke set when it is due, and the alarm calls back into Fire, which runs
 * OnTimer. The manual clock and its alarms point at each other, so whichever is destroyed first
 * clears the link in the other.
 */
#include "Timer.h"

#include <QTimer>
#include <algorithm>
#include <chrono>
#include <utility>

namespace {

std::int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

class TSystemAlarm : public TTimerClock::TAlarm {
 public:
  TSystemAlarm(const TSystemTimerClock& clock, std::function<void()> onDue)
      : FClock(clock), FOnDue(std::move(onDue)) {
    FTimer.setSingleShot(true);
    FTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { FOnDue(); });
  }
  void Arm(std::int64_t dueMs) override {
    // A due time already past becomes a wait of 0, and the upper cap keeps the cast to int from
    // overflowing.
    const std::int64_t wait = std::max<std::int64_t>(0, dueMs - FClock.NowMs());
    FTimer.start(static_cast<int>(std::min<std::int64_t>(wait, 0x7fffffff)));
  }
  void Disarm() override { FTimer.stop(); }
  bool Armed() const override { return FTimer.isActive(); }

 private:
  // Held by reference, so the clock must outlive its alarms.
  const TSystemTimerClock& FClock;
  std::function<void()> FOnDue;
  QTimer FTimer;
};

}  // namespace

TSystemTimerClock::TSystemTimerClock() : FStartNs(SteadyNs()) {}

std::int64_t TSystemTimerClock::NowMs() const { return (SteadyNs() - FStartNs) / 1000000; }

std::unique_ptr<TTimerClock::TAlarm> TSystemTimerClock::NewAlarm(std::function<void()> onDue) {
  return std::make_unique<TSystemAlarm>(*this, std::move(onDue));
}

class TManualTimerClock::TManualAlarm : public TTimerClock::TAlarm {
 public:
  TManualAlarm(TManualTimerClock& clock, std::function<void()> onDue)
      : FClock(&clock), FOnDue(std::move(onDue)) {
    FClock->FAlarms.push_back(this);
  }
  ~TManualAlarm() override {
    if (FClock) std::erase(FClock->FAlarms, this);
  }
  void Arm(std::int64_t dueMs) override {
    FArmed = true;
    FDue = dueMs;
    // A new serial on each arming puts a re-armed alarm behind others due at the same time.
    FSerial = FClock ? ++FClock->FSerial : 0;
  }
  void Disarm() override { FArmed = false; }
  bool Armed() const override { return FArmed; }

  TManualTimerClock* FClock;
  std::function<void()> FOnDue;
  bool FArmed = false;
  std::int64_t FDue = 0;
  std::uint64_t FSerial = 0;
};

TManualTimerClock::~TManualTimerClock() {
  for (TManualAlarm* alarm : FAlarms) alarm->FClock = nullptr;
}

std::unique_ptr<TTimerClock::TAlarm> TManualTimerClock::NewAlarm(std::function<void()> onDue) {
  return std::make_unique<TManualAlarm>(*this, std::move(onDue));
}

std::int64_t TManualTimerClock::NextDue() const {
  std::int64_t next = -1;
  for (const TManualAlarm* alarm : FAlarms)
    if (alarm->FArmed && (next < 0 || alarm->FDue < next)) next = alarm->FDue;
  return next;
}

void TManualTimerClock::Advance(std::int64_t ms) {
  const std::int64_t target = FNow + std::max<std::int64_t>(ms, 0);
  // Each pass searches afresh because a callback may change FAlarms, and what it arms up to target
  // still fires in this call. A 100 ms timer enabled at 0 fires at 100 and 200 during Advance(250)
  // and is left due at 300.
  for (;;) {
    TManualAlarm* first = nullptr;
    for (TManualAlarm* alarm : FAlarms) {
      if (!alarm->FArmed || alarm->FDue > target) continue;
      if (!first || alarm->FDue < first->FDue ||
          (alarm->FDue == first->FDue && alarm->FSerial < first->FSerial))
        first = alarm;
    }
    if (!first) break;
    // Time never steps back for a late alarm: at 50, one due at 30 runs with NowMs() still 50.
    FNow = std::max(FNow, first->FDue);
    // Disarmed before the call, so that an arming made by the callback survives.
    first->FArmed = false;
    // The callback may destroy or re-arm this or any other alarm.
    std::function<void()> onDue = first->FOnDue;
    onDue();
  }
  FNow = target;
}

TTimer::TTimer(TTimerClock& clock, QObject* parent)
    : QObject(parent), FClock(clock), FAlarm(clock.NewAlarm([this] { Fire(); })) {}

TTimer::~TTimer() = default;

void TTimer::SetEnabled(bool value) {
  if (value == FEnabled) return;  // enabling an enabled timer keeps its count
  FEnabled = value;
  if (FEnabled)
    Restart();
  else
    FAlarm->Disarm();
}

void TTimer::SetInterval(int ms) {
  ms = std::max(ms, 1);
  if (ms == FInterval) return;
  FInterval = ms;
  if (FEnabled) Restart();
}

void TTimer::SetTag(std::int32_t value) {
  if (value == FTag) return;
  FTag = value;
  Poke();
}

void TTimer::Poke() {
  // An alarm already pending is left alone, so several changes before the next tick give a single
  // tick.
  if (FEnabled && Watching() && !FAlarm->Armed()) FAlarm->Arm(FClock.NowMs());
}

void TTimer::Restart() {
  if (Watching())
    FAlarm->Arm(FClock.NowMs());
  else
    FAlarm->Arm(FClock.NowMs() + FInterval);
}

void TTimer::Fire() {
  if (!FEnabled) return;
  // Armed before the handler runs, so a handler that disables the timer or changes its interval
  // has the last word. A watching timer is not armed here and rests until the next change.
  if (!Watching()) FAlarm->Arm(FClock.NowMs() + FInterval);
  if (OnTimer) OnTimer();
}
