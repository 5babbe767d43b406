#include "PageControl.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QShortcut>
#include <QStackedWidget>
#include <QWheelEvent>

#include "PageControlAccessible.h"
#include "ScreenReaderEvents.h"

namespace {

// The factory of the objects of pages out of reach goes before every other, also those
// installed after it (the results grid has one of its own): no control of a page out of reach
// may be made an accessible object that acts, and every object made for a control on a page is
// noted.
void PutOutOfReachFactoryFirst() {
  QAccessible::removeFactory(OutOfReachAccessible);
  QAccessible::installFactory(OutOfReachAccessible);
}

}  // namespace

TPageControl::TPageControl(QWidget* parent) : QTabWidget(parent) {
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(PageControlAccessible);
    return true;
  }();
  (void)factoryInstalled;
  PutOutOfReachFactoryFirst();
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
  FAccessibleObjects.clear();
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
  const auto [owner, page] = PageOf(widget);
  return !owner || !owner->FOutOfReach.contains(page);
}

std::pair<TPageControl*, QWidget*> TPageControl::PageOf(const QWidget* widget) {
  // A page's parent is the tab widget's page stack.
  for (auto* w = const_cast<QWidget*>(widget); w; w = w->parentWidget()) {
    const QWidget* stack = w->parentWidget();
    if (!stack) break;
    if (auto* owner = qobject_cast<TPageControl*>(stack->parentWidget()))
      if (owner->indexOf(w) >= 0) return {owner, w};
  }
  return {nullptr, nullptr};
}

void TPageControl::NoteAccessibleObject(const QWidget* page, QWidget* widget) {
  QList<QPointer<QWidget>>& known = FAccessibleObjects[page];
  if (!known.contains(widget)) known.append(widget);
}

void TPageControl::tabInserted(int index) {
  QTabWidget::tabInserted(index);
  // Objects may have been made for the page and its controls before it joined (Qt makes them
  // for the events of a reparenting, say): all of them count as made.
  QWidget* page = widget(index);
  NoteAccessibleObject(page, page);
  for (QWidget* control : page->findChildren<QWidget*>()) NoteAccessibleObject(page, control);
  UpdateReach();
}

void TPageControl::tabRemoved(int index) {
  QTabWidget::tabRemoved(index);
  // A page taken away is no page of this control any more.
  for (auto it = FOutOfReach.begin(); it != FOutOfReach.end();)
    it = indexOf(const_cast<QWidget*>(*it)) < 0 ? FOutOfReach.erase(it) : std::next(it);
  for (auto it = FAccessibleObjects.begin(); it != FAccessibleObjects.end();)
    it = indexOf(const_cast<QWidget*>(it.key())) < 0 ? FAccessibleObjects.erase(it) : std::next(it);
  UpdateReach();
}

void TPageControl::UpdateReach() {
  PutOutOfReachFactoryFirst();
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
    changed = true;
    // The objects made so far answer as the page's old reach; a screen reader holding one finds
    // it gone.
    for (const QPointer<QWidget>& widget : FAccessibleObjects.take(page))
      if (widget)
        if (QAccessibleInterface* known = QAccessible::queryAccessibleInterface(widget))
          QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(known));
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
  // The tab bar's own shortcuts (a caption's mnemonic) arrive as shortcut events.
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
