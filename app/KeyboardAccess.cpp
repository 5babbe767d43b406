/*
 * Sees the application's key and input method events before the widgets do, and acts on those
 * bound for one window. Events for a widget out of reach are swallowed. Of the rest, a plain
 * Return or Enter clicks a push button, and an arrow key gives a list its first selection.
 * Returning true ends an event there, while false leaves it to Qt.
 */
#include "KeyboardAccess.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QListView>
#include <QPushButton>

#include "PageControl.h"
#include "ScreenReaderEvents.h"

TKeyboardAccess::TKeyboardAccess(QWidget* window) : QObject(window), FWindow(window) {
  qApp->installEventFilter(this);
}

bool TKeyboardAccess::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if ((type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::InputMethod) ||
      !watched->isWidgetType())
    return false;
  auto* widget = static_cast<QWidget*>(watched);
  // A dialog is a window of its own even with FWindow as its parent, so its keys pass untouched.
  if (widget->window() != FWindow) return false;
  if (!TPageControl::InReach(widget)) return true;
  if (type != QEvent::KeyPress) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  // Enter on the number pad carries KeypadModifier, which would fail the NoModifier test below.
  const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;

  if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
      modifiers == Qt::NoModifier) {
    auto* button = qobject_cast<QPushButton*>(widget);
    if (!button || !button->isEnabled()) return false;
    // A held key presses once, as a held Space does.
    if (!key->isAutoRepeat()) button->click();
    return true;
  }

  switch (key->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right: {
      auto* list = qobject_cast<QListView*>(widget);
      if (!list || !list->model() || list->model()->rowCount() == 0 ||
          list->selectionModel()->hasSelection() ||
          list->selectionMode() == QAbstractItemView::NoSelection)
        return false;
      const QModelIndex first = list->model()->index(0, 0);
      const bool moves = list->currentIndex() != first;
      list->selectionModel()->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect);
      // A move of the current line is told to screen readers by the list itself; a line that
      // was current already and is now selected is told here.
      if (!moves && ScreenReadersListen()) {
        QAccessibleEvent focus(list, QAccessible::Focus);
        focus.setChild(first.row());
        TellScreenReaders(focus);
      }
      // Taken here, or the list would also move on from the line just selected: Down would end on
      // the second.
      return true;
    }
    default:
      return false;
  }
}
