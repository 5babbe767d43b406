#include "PageControl.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QShortcut>
#include <QStackedWidget>
#include <QWheelEvent>

#include "PageControlAccessible.h"
#include "ScreenReaderEvents.h"

TPageControl::TPageControl(QWidget* parent) : QTabWidget(parent) {
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(PageControlAccessible);
    return true;
  }();
  (void)factoryInstalled;
  setTabBar(new TPageTabBar(this));
  connect(this, &QTabWidget::currentChanged, this, [this] { UpdateReach(); });
  // Shortcuts, so that they work in lists, edit boxes and scroll bars too, which take PageUp and
  // PageDown for themselves.
  for (const bool forward : {true, false}) {
    auto* shortcut =
        new QShortcut(QKeySequence(Qt::CTRL | (forward ? Qt::Key_PageDown : Qt::Key_PageUp)), this);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, [this, forward] { StepPage(forward); });
  }
}

TPageControl::~TPageControl() {
  // The pages go after this part of the object: their removal must not come back here.
  disconnect(this, nullptr, this, nullptr);
  FOutOfReach.clear();
}

bool TPageControl::ChangeAllowed() const {
  bool allow = true;
  if (OnChanging) OnChanging(allow);
  return allow;
}

void TPageControl::SetPageHidden(QWidget* page, bool hidden) {
  const int index = indexOf(page);
  if (index < 0) return;
  QTabWidget::setTabVisible(index, !hidden);
  // Only the tab is disabled: the page's controls go on working for the program.
  tabBar()->setTabEnabled(index, !hidden);
  if (ScreenReadersListen()) {
    QAccessibleEvent reorder(tabBar(), QAccessible::ObjectReorder);
    TellScreenReaders(reorder);
  }
  UpdateReach();
}

bool TPageControl::PageHidden(int index) const {
  return index < 0 || index >= count() || !isTabVisible(index);
}

void TPageControl::setTabVisible(int index, bool visible) {
  SetPageHidden(widget(index), !visible);
}

bool TPageControl::RequestPage(int index) {
  if (PageHidden(index) || !tabBar()->isTabEnabled(index)) return false;
  if (index == currentIndex()) return true;
  if (!ChangeAllowed()) return false;
  setCurrentIndex(index);
  return true;
}

void TPageControl::StepPage(bool forward) {
  const int pages = count();
  for (int tried = 1, index = currentIndex(); tried < pages; ++tried) {
    index = (index + (forward ? 1 : pages - 1)) % pages;
    if (PageHidden(index) || !tabBar()->isTabEnabled(index)) continue;
    if (RequestPage(index)) FocusFirstControl();
    return;
  }
}

void TPageControl::FocusFirstControl() {
  // The window's focus chain holds the Tab order.
  QWidget* page = currentWidget();
  if (!page) return;
  QWidget* window = page->window();
  for (QWidget* w = window->nextInFocusChain(); w != window; w = w->nextInFocusChain()) {
    if (page->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() &&
        w->isVisibleTo(page)) {
      w->setFocus(Qt::TabFocusReason);
      return;
    }
  }
}

bool TPageControl::PageInReach(int index) const {
  return index >= 0 && index < count() && !FOutOfReach.contains(widget(index));
}

void TPageControl::LockChanged() { UpdateReach(); }

bool TPageControl::InReach(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    const QWidget* stack = w->parentWidget();
    if (!stack) break;
    if (const auto* owner = qobject_cast<const TPageControl*>(stack->parentWidget()))
      if (owner->indexOf(const_cast<QWidget*>(w)) >= 0) return !owner->FOutOfReach.contains(w);
  }
  return true;
}

void TPageControl::tabInserted(int index) {
  QTabWidget::tabInserted(index);
  UpdateReach();
}

void TPageControl::tabRemoved(int index) {
  QTabWidget::tabRemoved(index);
  // A page taken away is no page of this control any more.
  for (auto it = FOutOfReach.begin(); it != FOutOfReach.end();)
    it = indexOf(const_cast<QWidget*>(*it)) < 0 ? FOutOfReach.erase(it) : std::next(it);
  UpdateReach();
}

void TPageControl::UpdateReach() {
  const bool locked = !ChangeAllowed();
  bool changed = false;
  for (int i = 0; i < count(); ++i) {
    QWidget* page = widget(i);
    const bool out = i != currentIndex() && (PageHidden(i) || locked);
    if (out == FOutOfReach.contains(page)) continue;
    if (out)
      FOutOfReach.insert(page);
    else
      FOutOfReach.remove(page);
    if (!changed) {
      // Asked before any other factory, so that no control of a page out of reach is made an
      // accessible object that acts (the results grid, say, has a factory of its own).
      QAccessible::removeFactory(OutOfReachAccessible);
      QAccessible::installFactory(OutOfReachAccessible);
    }
    changed = true;
    ForgetAccessibleObjects(page);
  }
  if (changed && ScreenReadersListen()) {
    QAccessibleEvent reorder(findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly),
                             QAccessible::ObjectReorder);
    TellScreenReaders(reorder);
  }
}

void TPageControl::keyPressEvent(QKeyEvent* event) {
  // Ctrl+Tab and Ctrl+Shift+Tab switch pages here, as the tab widget does.
  if ((event->modifiers() & Qt::ControlModifier) &&
      (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)) {
    const bool back = event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier);
    StepPage(!back);
    event->accept();
    return;
  }
  QTabWidget::keyPressEvent(event);
}

TPageTabBar::TPageTabBar(TPageControl* owner) : QTabBar(owner), FOwner(owner) {}

bool TPageTabBar::event(QEvent* event) {
  // The tab bar's own shortcuts (Ctrl+PageUp/PageDown) arrive as shortcut events.
  if (event->type() == QEvent::Shortcut && !FOwner->ChangeAllowed()) {
    event->accept();
    return true;
  }
  return QTabBar::event(event);
}

void TPageTabBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    const int index = tabAt(event->position().toPoint());
    if (index >= 0 && index != currentIndex() && !FOwner->ChangeAllowed()) {
      event->accept();
      return;
    }
  }
  QTabBar::mousePressEvent(event);
}

void TPageTabBar::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
      if (!FOwner->ChangeAllowed()) {
        event->accept();
        return;
      }
      break;
    default:
      break;
  }
  QTabBar::keyPressEvent(event);
}

#if QT_CONFIG(wheelevent)
void TPageTabBar::wheelEvent(QWheelEvent* event) {
  if (!FOwner->ChangeAllowed()) {
    event->accept();
    return;
  }
  QTabBar::wheelEvent(event);
}
#endif
