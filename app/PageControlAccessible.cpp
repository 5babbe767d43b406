/*
 * Gives Qt the accessible objects through which a screen reader meets a page control. One factory
 * builds the objects of the tab bar and the page stack; the other stands in for widgets on a page
 * out of reach and otherwise returns nullptr, which sends Qt on to the next factory. Both
 * containers work out their children from the page control at the moment they are asked, so they
 * need no update when a page is hidden or locked. Tabs have no widget of their own, so the tab
 * bar's object registers theirs with Qt and deletes them when it goes.
 */
#include "PageControlAccessible.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QPointer>
#include <QStackedWidget>
#include <QWindow>
#include <map>

#include "AccessibleLeaf.h"
#include "PageControl.h"

namespace {

// One tab as a screen reader sees it. Known by its page, so it stays right when other tabs are
// hidden or shown; pressing it asks the page control like a click on the tab.
class TAccessiblePageTab : public TAccessibleLeaf, public QAccessibleActionInterface {
 public:
  TAccessiblePageTab(TPageTabBar* bar, QWidget* page) : FBar(bar), FPage(page) {}

  // Also turns false for a page that still exists but has been taken out of the page control,
  // since its index is then -1.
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
    // tabRect is in the bar's coordinates, while accessibility works in screen coordinates; only
    // the corner needs mapping, the size stays.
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
    // The cast matters: the action interface is the second base, so its address differs from this,
    // and the caller gets only a bare void pointer.
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                : nullptr;
  }

  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& actionName) override {
    // RequestPage checks again that the page is shown and that the change is allowed, so a press
    // while changes are refused leaves the current page in front.
    if (isValid() && actionName == pressAction()) FBar->Owner()->RequestPage(Index());
  }
  QStringList keyBindingsForAction(const QString& /*actionName*/) const override { return {}; }

 private:
  // Looked up afresh at each call, because inserting or removing other pages moves this one's
  // index.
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
  // The index counts shown pages only: with pages A, B (hidden) and C, child 1 is C, although its
  // tab index is 2. A tab's object is made when first asked for and then reused, which
  // indexOfChild relies on, as it compares pointers.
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
    // The program can put a hidden page in front; it is not among the shown pages, so no tab is
    // reported as focused then.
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

  // Mutable because child() is const yet fills it. An entry stays while its page is hidden, so the
  // same object answers when the tab is shown again.
  mutable std::map<QWidget*, QAccessible::Id> FTabs;
};

// The pages as a screen reader sees them: only those within the learner's reach.
class TAccessiblePageStack : public QAccessibleWidget {
 public:
  TAccessiblePageStack(QStackedWidget* stack, TPageControl* owner)
      : QAccessibleWidget(stack, QAccessible::LayeredPane), FOwner(owner) {}

  int childCount() const override { return static_cast<int>(PagesInReach().size()); }
  QAccessibleInterface* child(int index) const override {
    const QList<QWidget*> pages = PagesInReach();
    if (index < 0 || index >= pages.size()) return nullptr;
    return QAccessible::queryAccessibleInterface(pages.at(index));
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (!child) return -1;
    // An object without a widget, or one of a page that is not in reach, is not found in the list
    // and gives -1.
    return static_cast<int>(PagesInReach().indexOf(qobject_cast<QWidget*>(child->object())));
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    // The pages lie on top of each other in the stack, so only the one in front can be under a
    // point.
    QWidget* page = FOwner ? FOwner->currentWidget() : nullptr;
    if (!page || !page->isVisible() || !page->rect().contains(page->mapFromGlobal(QPoint(x, y))))
      return nullptr;
    return QAccessible::queryAccessibleInterface(page);
  }

 private:
  QList<QWidget*> PagesInReach() const {
    QList<QWidget*> pages;
    if (!FOwner) return pages;
    for (int i = 0; i < FOwner->count(); ++i)
      if (FOwner->PageInReach(i)) pages.append(FOwner->widget(i));
    return pages;
  }

  QPointer<TPageControl> FOwner;
};

// A page out of reach, or a control on it: nothing to read and nothing to do. It belongs to no
// parent and has no children, so nothing on the page can be reached through it either.
class TAccessibleOutOfReach : public QAccessibleObject {
 public:
  // Built on QAccessibleObject rather than QAccessibleWidget, which would bring along the widget's
  // children, texts and focus action.
  explicit TAccessibleOutOfReach(QWidget* widget) : QAccessibleObject(widget) {}

  QAccessibleInterface* parent() const override { return nullptr; }
  QAccessibleInterface* child(int /*index*/) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface* /*child*/) const override { return -1; }
  QAccessibleInterface* childAt(int /*x*/, int /*y*/) const override { return nullptr; }
  QString text(QAccessible::Text /*t*/) const override { return {}; }
  QAccessible::Role role() const override { return QAccessible::NoRole; }
  QAccessible::State state() const override {
    QAccessible::State s;
    s.invisible = true;
    s.offscreen = true;
    s.disabled = true;
    return s;
  }
};

}  // namespace

QAccessibleInterface* PageControlAccessible(const QString& /*key*/, QObject* object) {
  if (auto* bar = qobject_cast<TPageTabBar*>(object)) return new TAccessiblePageTabBar(bar);
  // Other stacked widgets are left to Qt; only one whose direct parent is a page control holds its
  // pages.
  if (auto* stack = qobject_cast<QStackedWidget*>(object))
    if (auto* owner = qobject_cast<TPageControl*>(stack->parent()))
      return new TAccessiblePageStack(stack, owner);
  return nullptr;
}

QAccessibleInterface* OutOfReachAccessible(const QString& /*key*/, QObject* object) {
  if (!object->isWidgetType()) return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  // PageOf also finds the page when widget is the page itself, so the page and its controls are
  // treated alike.
  const auto [owner, page] = TPageControl::PageOf(widget);
  if (!owner) return nullptr;
  // Asked first, this factory hears of every object made for a control on a page, by itself or
  // by the factories after it.
  owner->NoteAccessibleObject(page, widget);
  // The widget is noted above even when its page is in reach: if the page later goes out of reach,
  // UpdateReach must find the ordinary object to drop it. Returning nullptr here lets a later
  // factory make that ordinary object.
  return owner->PageInReach(owner->indexOf(page)) ? nullptr : new TAccessibleOutOfReach(widget);
}
