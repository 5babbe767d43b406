#pragma once
// Waits in real time, with the event loop running, until done() holds or the limit has passed.

#include <QElapsedTimer>
#include <QTest>

template <class F>
bool WaitUntil(F done, int limitMs = 10000) {
  QElapsedTimer waited;
  waited.start();
  while (!done()) {
    if (waited.elapsed() > limitMs) return false;
    QTest::qWait(1);
  }
  return true;
}
