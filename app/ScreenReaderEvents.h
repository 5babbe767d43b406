#pragma once
// The accessibility events the window sends of its own, beside those Qt's widgets send: each
// goes to the platform's screen reader bridge (QAccessible::updateAccessibility) and to the one
// listener installed here, if any.
//
// Qt hands events on only while a screen reader listens, which never happens on Qt's offscreen
// platform; a listener is how the window's tests watch what a screen reader would be told there,
// as Qt's own update handler does where a bridge is active.

class QAccessibleEvent;

using TScreenReaderListener = void (*)(QAccessibleEvent* event);

// Whether an event would reach anyone: a screen reader or the listener.
bool ScreenReadersListen();
// Sends event to the platform's bridge while a screen reader listens, and to the listener.
void TellScreenReaders(QAccessibleEvent& event);
// Installs listener (nullptr: none) and returns the one it replaces.
TScreenReaderListener InstallScreenReaderListener(TScreenReaderListener listener);
