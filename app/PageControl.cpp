#include "PageControl.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

TPageControl::TPageControl(QWidget* parent) : QTabWidget(parent) {
  setTabBar(new TPageTabBar(this));
}

bool TPageControl::ChangeAllowed() const {
  bool allow = true;
  if (OnChanging) OnChanging(allow);
  return allow;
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
