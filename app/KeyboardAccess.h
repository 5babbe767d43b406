#pragma once
// Keys that the window's controls answer beyond Qt's own handling, for learners who work
// without a mouse: Return and Enter press the focused push button as Space does, and the first
// arrow key in a list that has lines but no selection selects its first line, which a screen
// reader is told as the focused line. Keys never reach a control on a page out of the learner's
// reach (TPageControl::InReach).

#include <QObject>

class QWidget;

class TKeyboardAccess : public QObject {
  Q_OBJECT

 public:
  // Serves every control of window; installs itself on the application and goes with window.
  explicit TKeyboardAccess(QWidget* window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* FWindow;
};
