#pragma once
// A tab widget whose page changes by the learner (a click or key on the tabs, Ctrl+Tab and its
// kin, the mouse wheel, a screen reader's press on a tab) can be refused: OnChanging is asked
// first, and a refused change leaves the current page in front without showing the other one.
// Changes made by the program are not asked about.
//
// Ctrl+Tab and Ctrl+PageDown step to the next shown page, Ctrl+Shift+Tab and Ctrl+PageUp to the
// one before, from wherever the focus is in the control; a page brought to the front by these
// keys gets the focus on its first control in Tab order.
//
// A hidden page is out of the learner's reach by every one of those paths: its tab is neither
// shown nor enabled (the tab bar steps over disabled tabs, not over hidden ones), and the
// accessibility interface lists only the shown tabs. The program can still bring it to the front.
//
// The controls of a page out of reach (a hidden page, or while the page lock holds any page but
// the one in front) take no action by any path: a screen reader finds neither the page nor its
// controls (see PageControlAccessible.h), and keys that reach them anyway go nowhere
// (TKeyboardAccess). The page in front is always within reach.

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <functional>
#include <utility>

class TPageControl : public QTabWidget {
  Q_OBJECT

 public:
  explicit TPageControl(QWidget* parent = nullptr);
  ~TPageControl() override;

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
  // Brings the next shown page (or the one before) to the front as the learner's request, going
  // round at the ends; a page that comes to the front gets the focus on its first control.
  void StepPage(bool forward);

  // Whether the learner can reach page index now: the page in front always; another page while
  // its tab is shown and the page lock lets a change through.
  bool PageInReach(int index) const;
  // To be called when what OnChanging answers may have changed (a test starts or ends).
  void LockChanged();
  // False for a widget on a page (of any page control) that is out of the learner's reach.
  static bool InReach(const QWidget* widget);
  // The page control and its page that widget is or lies on; nulls for a widget on no page.
  static std::pair<TPageControl*, QWidget*> PageOf(const QWidget* widget);
  // For the accessibility factory: an accessible object is being made for widget on page. The
  // objects noted are dropped when the page's reach changes, to be made afresh as it is then.
  void NoteAccessibleObject(const QWidget* page, QWidget* widget);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void tabInserted(int index) override;
  void tabRemoved(int index) override;

 private:
  // Works out which pages are out of reach; the accessible objects of a page whose reach changed
  // are dropped, to be made afresh as it is now.
  void UpdateReach();
  // Focuses the first control of the page in front in Tab order.
  void FocusFirstControl();

  QSet<const QWidget*> FOutOfReach;                                    // pages
  QHash<const QWidget*, QList<QPointer<QWidget>>> FAccessibleObjects;  // per page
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
