#pragma once
// How the desktop knows Tonfalo's window: the desktop file it belongs to (the task bar groups it
// with the installed launcher; on Wayland it is the window's app id) and its icon.

// Sets the desktop file name and the window icon of the running QGuiApplication. The icon is
// compiled into the program, so a program run from its build folder shows it too.
void ApplyDesktopIdentity();

class QWidget;

// The same for a start: the desktop file name at once, the icon once window has painted itself
// for the first time. Decoding the icon costs the start a few milliseconds that the learner,
// waiting for the window, notices more than an icon that comes a moment later.
void ApplyDesktopIdentityOnceShown(QWidget& window);
