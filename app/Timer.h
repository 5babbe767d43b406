#pragma once
// The window's timers. A TTimer keeps these rules: enabling an enabled timer does not restart
// its count; a new interval restarts the count from that moment; the interval it already has
// changes nothing.
//
// Granularity: an interval of kWatchIntervalLimit ms or more ticks on the clock. A shorter
// interval means "as often as possible" and is used only by timers whose handler does nothing
// unless something changed; such a timer ticks once, as soon as the event loop is free, after
// each change that could matter to it: being enabled, a new interval, a new tag, or Poke() (for
// example from a list's selection signal). So an idle window does not wake up every millisecond.
//
// Time comes from a TTimerClock: the system clock in the program, a manual clock in tests, so
// tests step time by hand and never sleep.

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QTimer;

class TTimerClock {
 public:
  // A one-shot call on the GUI thread at a given clock time; arming again replaces the earlier
  // arming. Destroying the alarm disarms it.
  class TAlarm {
   public:
    virtual ~TAlarm() = default;
    virtual void Arm(std::int64_t dueMs) = 0;
    virtual void Disarm() = 0;
    virtual bool Armed() const = 0;
  };

  virtual ~TTimerClock() = default;
  // Milliseconds since an arbitrary start; never goes back.
  virtual std::int64_t NowMs() const = 0;
  virtual std::unique_ptr<TAlarm> NewAlarm(std::function<void()> onDue) = 0;
};

// Steady clock; alarms are precise single-shot QTimers (a due time in the past fires at the
// next turn of the event loop).
class TSystemTimerClock : public TTimerClock {
 public:
  TSystemTimerClock();
  std::int64_t NowMs() const override;
  std::unique_ptr<TAlarm> NewAlarm(std::function<void()> onDue) override;

 private:
  std::int64_t FStartNs;
};

// Time moves only by Advance. Alarms fire inside Advance, in due order (equal due times in the
// order they were armed), with NowMs() reading their due time while they run.
class TManualTimerClock : public TTimerClock {
 public:
  TManualTimerClock() = default;
  ~TManualTimerClock() override;
  std::int64_t NowMs() const override { return FNow; }
  std::unique_ptr<TAlarm> NewAlarm(std::function<void()> onDue) override;
  // Moves time forward by ms (0 runs what is due now), firing every alarm that falls due.
  void Advance(std::int64_t ms);
  // The earliest armed due time, or -1 when nothing is armed.
  std::int64_t NextDue() const;

 private:
  class TManualAlarm;
  friend class TManualAlarm;
  std::int64_t FNow = 0;
  std::uint64_t FSerial = 0;
  std::vector<TManualAlarm*> FAlarms;
};

class TTimer : public QObject {
  Q_OBJECT

 public:
  static constexpr int kWatchIntervalLimit = 16;

  // The clock must outlive the timer. Starts disabled, interval 1000 ms, tag 0.
  TTimer(TTimerClock& clock, QObject* parent = nullptr);
  ~TTimer() override;

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value);
  int Interval() const { return FInterval; }
  // Intervals below 1 are taken as 1.
  void SetInterval(int ms);
  std::int32_t Tag() const { return FTag; }
  void SetTag(std::int32_t value);
  // Something a short-interval timer's handler looks at has changed: tick soon.
  void Poke();
  // Whether this timer ticks on changes rather than on the clock.
  bool Watching() const { return FInterval < kWatchIntervalLimit; }

  // Called on every tick while enabled.
  std::function<void()> OnTimer;

 private:
  void Restart();
  void Fire();

  TTimerClock& FClock;
  std::unique_ptr<TTimerClock::TAlarm> FAlarm;
  bool FEnabled = false;
  int FInterval = 1000;
  std::int32_t FTag = 0;
};
