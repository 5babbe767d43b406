/*
 * Passes accessibility events to Qt's bridge first and then to a single shared listener;
 * installing a listener returns the previous one, so a caller can restore it.
 */
#include "ScreenReaderEvents.h"

#include <QAccessible>

namespace {
TScreenReaderListener gListener = nullptr;
}  // namespace

bool ScreenReadersListen() { return gListener != nullptr || QAccessible::isActive(); }

void TellScreenReaders(QAccessibleEvent& event) {
  if (QAccessible::isActive()) QAccessible::updateAccessibility(&event);
  if (gListener) gListener(&event);
}

TScreenReaderListener InstallScreenReaderListener(TScreenReaderListener listener) {
  const TScreenReaderListener previous = gListener;
  gListener = listener;
  return previous;
}
