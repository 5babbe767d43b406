// The window's timers: the rules of enabling, intervals and tags, clock ticks and change ticks.

#include "Timer.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>
#include <vector>

namespace {

class TimerTest : public ::testing::Test {
 protected:
  TManualTimerClock Clock;
  std::vector<std::int64_t> Ticks;

  std::unique_ptr<TTimer> Make(int interval) {
    auto timer = std::make_unique<TTimer>(Clock);
    timer->SetInterval(interval);
    timer->OnTimer = [this] { Ticks.push_back(Clock.NowMs()); };
    return timer;
  }
};

TEST_F(TimerTest, TicksEveryIntervalWhileEnabled) {
  auto timer = Make(500);
  Clock.Advance(100);
  EXPECT_TRUE(Ticks.empty());  // disabled
  timer->SetEnabled(true);
  Clock.Advance(1600);
  EXPECT_EQ(Ticks, (std::vector<std::int64_t>{600, 1100, 1600}));
  timer->SetEnabled(false);
  Clock.Advance(5000);
  EXPECT_EQ(Ticks.size(), 3u);
}

TEST_F(TimerTest, EnablingAnEnabledTimerKeepsItsCount) {
  auto timer = Make(2000);
  timer->SetEnabled(true);
  Clock.Advance(1500);
  timer->SetEnabled(true);
  Clock.Advance(500);
  EXPECT_EQ(Ticks, (std::vector<std::int64_t>{2000}));
}

TEST_F(TimerTest, DisablingAndEnablingRestartsTheCount) {
  auto timer = Make(2000);
  timer->SetEnabled(true);
  Clock.Advance(1500);
  timer->SetEnabled(false);
  timer->SetEnabled(true);
  Clock.Advance(1999);
  EXPECT_TRUE(Ticks.empty());
  Clock.Advance(1);
  EXPECT_EQ(Ticks, (std::vector<std::int64_t>{3500}));
}

TEST_F(TimerTest, NewIntervalRestartsTheCountAndTheSameChangesNothing) {
  auto timer = Make(500);
  timer->SetEnabled(true);
  Clock.Advance(400);
  timer->SetInterval(500);  // same: the tick stays at 500
  Clock.Advance(100);
  EXPECT_EQ(Ticks, (std::vector<std::int64_t>{500}));
  Clock.Advance(300);
  timer->SetInterval(600);  // new: counted from 800
  Clock.Advance(599);
  EXPECT_EQ(Ticks.size(), 1u);
  Clock.Advance(1);
  EXPECT_EQ(Ticks, (std::vector<std::int64_t>{500, 1400}));
}

TEST_F(TimerTest, HandlerMayChangeItsOwnTimer) {
  auto timer = Make(500);
  TTimer* self = timer.get();
  timer->OnTimer = [&] {
    Ticks.push_back(Clock.NowMs());
    if (Ticks.size() == 2) self->SetInterval(100);
    if (Ticks.size() == 4) self->SetEnabled(false);
  };
  timer->SetEnabled(true);
  Clock.Advance(10000);
  EXPECT_EQ(Ticks, (std::vector<std::int64_t>{500, 1000, 1100, 1200}));
}

TEST_F(TimerTest, ShortIntervalTicksOnChangesNotOnTheClock) {
  auto timer = Make(1);
  EXPECT_TRUE(timer->Watching());
  timer->SetEnabled(true);
  EXPECT_EQ(Clock.NextDue(), 0);  // due at once
  Clock.Advance(1000);
  EXPECT_EQ(Ticks, (std::vector<std::int64_t>{0}));  // one tick, then quiet
  EXPECT_EQ(Clock.NextDue(), -1);

  timer->SetTag(5);  // a new tag
  timer->SetTag(5);  // the same tag is no change
  Clock.Advance(10);
  timer->Poke();
  timer->Poke();  // pokes before the tick make one tick
  Clock.Advance(10);
  EXPECT_EQ(Ticks, (std::vector<std::int64_t>{0, 1000, 1010}));

  timer->SetEnabled(false);
  timer->SetTag(6);
  timer->Poke();
  Clock.Advance(100);
  EXPECT_EQ(Ticks.size(), 3u);
}

TEST_F(TimerTest, SwitchingBetweenClockAndChangeTicks) {
  auto timer = Make(500);
  timer->SetEnabled(true);
  Clock.Advance(500);
  timer->SetInterval(1);  // now: a tick at once, and no more on the clock
  Clock.Advance(2000);
  EXPECT_EQ(Ticks, (std::vector<std::int64_t>{500, 500}));
  timer->SetInterval(500);
  Clock.Advance(500);
  EXPECT_EQ(Ticks, (std::vector<std::int64_t>{500, 500, 3000}));
}

TEST_F(TimerTest, EqualDueTimesFireInArmingOrder) {
  auto a = Make(100);
  auto b = Make(100);
  std::vector<char> order;
  a->OnTimer = [&] { order.push_back('a'); };
  b->OnTimer = [&] { order.push_back('b'); };
  b->SetEnabled(true);
  a->SetEnabled(true);
  Clock.Advance(100);
  EXPECT_EQ(order, (std::vector<char>{'b', 'a'}));
}

TEST_F(TimerTest, DestroyedTimerNeverFires) {
  auto timer = Make(100);
  timer->SetEnabled(true);
  timer.reset();
  Clock.Advance(1000);
  EXPECT_TRUE(Ticks.empty());
}

TEST(SystemTimerClockTest, AlarmsFireFromTheEventLoop) {
  TSystemTimerClock clock;
  TTimer timer(clock);
  int ticks = 0;
  timer.OnTimer = [&] { ++ticks; };
  timer.SetInterval(20);
  const std::int64_t start = clock.NowMs();
  timer.SetEnabled(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= 3; }, 10000));
  EXPECT_GE(clock.NowMs() - start, 60);
  timer.SetEnabled(false);
  const int stopped = ticks;
  QTest::qWait(100);
  EXPECT_EQ(ticks, stopped);

  // A change tick comes at the next turn of the event loop, once.
  timer.SetInterval(1);
  timer.SetEnabled(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= stopped + 1; }, 10000));
  QTest::qWait(50);
  EXPECT_EQ(ticks, stopped + 1);
}

}  // namespace
