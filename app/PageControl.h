#pragma once
// A tab widget whose page changes by the learner (a click or key on the tabs, Ctrl+Tab and its
// kin, the mouse wheel, a screen reader's press on a tab) can be refused: OnChanging is asked
// first, and a refused change leaves the current page in front without showing the other one.
// Changes made by the program are not asked about.
//
// A hidden page is out of the learner's reach by every one of those paths: its tab is neither
// shown nor enabled (the tab bar steps over disabled tabs, not over hidden ones), and the
// accessibility interface lists only the shown tabs. The program can still bring it to the front.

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

  // Hides page's tab and keeps the page out of the learner's reach, or shows it again.
  void SetPageHidden(QWidget* page, bool hidden);
  bool PageHidden(int index) const;
  // The plain Qt call, routed through SetPageHidden so that a tab hidden this way is out of
  // reach as well.
  void setTabVisible(int index, bool visible);

  // Brings page index to the front as a learner's request: only a shown page, and only when
  // OnChanging allows it. True when the page is in front afterwards.
  bool RequestPage(int index);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

class TPageTabBar : public QTabBar {
  Q_OBJECT

 public:
  explicit TPageTabBar(TPageControl* owner);
  TPageControl* Owner() const { return FOwner; }

 protected:
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
#if QT_CONFIG(wheelevent)
  void wheelEvent(QWheelEvent* event) override;
#endif

 private:
  TPageControl* FOwner;
};
