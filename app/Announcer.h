#pragma once
// Short messages a screen reader speaks at once, wherever the keyboard focus is, and without
// moving it: the question counter after each answer, the end of a test, the status line.
//
// Qt 6.4 has no call for this, and Orca (the screen reader of Linux desktops) passes over
// changes of a label's or a status bar's name unless the object has the focus. What Orca does
// speak, and keeps in its list of notifications, is an object of the role "notification" that
// becomes showing: it says the role and the labels inside (its default script's
// onShowingChanged; Qt's AT-SPI bridge sends ObjectShow as object:state-changed:showing).
//
// So each message is a notification object of its own, a child of the window that is never
// painted and never takes the focus, holding one label with the text; the window keeps the
// newest few, so a screen reader still reads a message it comes to after the next one.

#include <QString>

class QWidget;

// Tells screen readers text as a notification of window. Does nothing for an empty text, or
// while no screen reader listens (ScreenReadersListen).
void Announce(QWidget& window, const QString& text);

// How many messages a window keeps for screen readers that come to them late.
constexpr int kKeptAnnouncements = 8;
