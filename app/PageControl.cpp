#include "PageControl.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>
#include <QWindow>
#include <map>

#include "AccessibleLeaf.h"

namespace {

// One tab as a screen reader sees it. Known by its page, so it stays right when other tabs are
// hidden or shown; pressing it asks the page control like a click on the tab.
class TAccessiblePageTab : public TAccessibleLeaf, public QAccessibleActionInterface {
 public:
  TAccessiblePageTab(TPageTabBar* bar, QWidget* page) : FBar(bar), FPage(page) {}

  bool isValid() const override { return FBar && FPage && Index() >= 0; }
  QWindow* window() const override { return FBar ? FBar->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override {
    return FBar ? QAccessible::queryAccessibleInterface(FBar.data()) : nullptr;
  }
  QString text(QAccessible::Text t) const override {
    if (!isValid() || t != QAccessible::Name) return {};
    return FBar->tabText(Index());
  }
  QRect rect() const override {
    if (!isValid()) return {};
    const QRect tab = FBar->tabRect(Index());
    return QRect(FBar->mapToGlobal(tab.topLeft()), tab.size());
  }
  QAccessible::Role role() const override { return QAccessible::PageTab; }
  QAccessible::State state() const override {
    QAccessible::State s;
    if (!isValid()) return s;
    const int index = Index();
    s.selectable = true;
    s.focusable = true;
    s.selected = index == FBar->currentIndex();
    s.focused = s.selected && FBar->hasFocus();
    s.disabled = !FBar->isTabEnabled(index);
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                : nullptr;
  }

  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& actionName) override {
    if (isValid() && actionName == pressAction()) FBar->Owner()->RequestPage(Index());
  }
  QStringList keyBindingsForAction(const QString& /*actionName*/) const override { return {}; }

 private:
  int Index() const { return FBar && FPage ? FBar->Owner()->indexOf(FPage) : -1; }

  QPointer<TPageTabBar> FBar;
  QPointer<QWidget> FPage;
};

// The tab bar as a screen reader sees it: a list of the shown tabs only.
class TAccessiblePageTabBar : public QAccessibleWidget {
 public:
  explicit TAccessiblePageTabBar(TPageTabBar* bar)
      : QAccessibleWidget(bar, QAccessible::PageTabList) {}
  ~TAccessiblePageTabBar() override {
    for (const auto& [page, id] : FTabs) QAccessible::deleteAccessibleInterface(id);
  }

  int childCount() const override { return static_cast<int>(ShownPages().size()); }
  QAccessibleInterface* child(int index) const override {
    const QList<QWidget*> pages = ShownPages();
    if (index < 0 || index >= pages.size()) return nullptr;
    QWidget* page = pages.at(index);
    auto found = FTabs.find(page);
    if (found == FTabs.end()) {
      auto* tab = new TAccessiblePageTab(Bar(), page);
      found = FTabs.emplace(page, QAccessible::registerAccessibleInterface(tab)).first;
    }
    return QAccessible::accessibleInterface(found->second);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (int i = 0; i < childCount(); ++i)
      if (this->child(i) == child) return i;
    return -1;
  }
  QAccessibleInterface* focusChild() const override {
    if (!Bar()->hasFocus()) return nullptr;
    const int current = ShownPages().indexOf(Bar()->Owner()->currentWidget());
    return current >= 0 ? child(current) : nullptr;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    for (int i = 0; i < childCount(); ++i) {
      QAccessibleInterface* tab = child(i);
      if (tab && tab->rect().contains(x, y)) return tab;
    }
    return nullptr;
  }

 private:
  TPageTabBar* Bar() const { return static_cast<TPageTabBar*>(widget()); }
  QList<QWidget*> ShownPages() const {
    QList<QWidget*> pages;
    const TPageControl* owner = Bar()->Owner();
    for (int i = 0; i < owner->count(); ++i)
      if (!owner->PageHidden(i)) pages.append(owner->widget(i));
    return pages;
  }

  mutable std::map<QWidget*, QAccessible::Id> FTabs;
};

QAccessibleInterface* PageTabBarAccessible(const QString& /*key*/, QObject* object) {
  if (auto* bar = qobject_cast<TPageTabBar*>(object)) return new TAccessiblePageTabBar(bar);
  return nullptr;
}

}  // namespace

TPageControl::TPageControl(QWidget* parent) : QTabWidget(parent) {
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(PageTabBarAccessible);
    return true;
  }();
  (void)factoryInstalled;
  setTabBar(new TPageTabBar(this));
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
  if (QAccessible::isActive()) {
    QAccessibleEvent reorder(tabBar(), QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&reorder);
  }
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

void TPageControl::keyPressEvent(QKeyEvent* event) {
  // Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+PageUp/PageDown switch pages here.
  if ((event->modifiers() & Qt::ControlModifier) &&
      (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab ||
       event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown) &&
      !ChangeAllowed()) {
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
