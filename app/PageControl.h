#pragma once
// A tab widget whose page changes by the learner (a click or key on the tabs, Ctrl+Tab, the
// mouse wheel) can be refused: OnChanging is asked first, and a refused change leaves the
// current page in front without showing the other one. Changes made by the program are not
// asked about.

#include <QTabBar>
#include <QTabWidget>
#include <functional>

class TPageControl : public QTabWidget {
  Q_OBJECT

 public:
  explicit TPageControl(QWidget* parent = nullptr);

  // Sets allowChange (true on entry) to false to refuse the change.
  std::function<void(bool& allowChange)> OnChanging;
  bool ChangeAllowed() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

class TPageTabBar : public QTabBar {
  Q_OBJECT

 public:
  explicit TPageTabBar(TPageControl* owner);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
#if QT_CONFIG(wheelevent)
  void wheelEvent(QWheelEvent* event) override;
#endif

 private:
  TPageControl* FOwner;
};
