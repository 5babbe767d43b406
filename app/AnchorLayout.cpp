#include "AnchorLayout.h"

#include <QWidget>
#include <QWidgetItem>

TAnchorLayout::TAnchorLayout(QWidget* page, QSize designClient)
    : QLayout(page), FDesignClient(designClient) {
  setContentsMargins(0, 0, 0, 0);
  setSizeConstraint(QLayout::SetNoConstraint);
}

TAnchorLayout::~TAnchorLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void TAnchorLayout::Place(QWidget* widget, QRect place, int anchors) {
  addChildWidget(widget);
  FEntries.append({new QWidgetItem(widget), place, anchors});
  invalidate();
}

void TAnchorLayout::addItem(QLayoutItem* item) {
  FEntries.append({item, item->geometry(), kDefaultAnchors});
}

int TAnchorLayout::count() const { return static_cast<int>(FEntries.size()); }

QLayoutItem* TAnchorLayout::itemAt(int index) const {
  return index >= 0 && index < FEntries.size() ? FEntries.at(index).Item : nullptr;
}

QLayoutItem* TAnchorLayout::takeAt(int index) {
  return index >= 0 && index < FEntries.size() ? FEntries.takeAt(index).Item : nullptr;
}

QSize TAnchorLayout::sizeHint() const { return {0, 0}; }

QSize TAnchorLayout::minimumSize() const { return {0, 0}; }

void TAnchorLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  // How much the window has grown (or shrunk) against its described client area.
  QSize delta(0, 0);
  if (const QWidget* page = parentWidget()) delta = page->window()->size() - FDesignClient;
  for (const TEntry& entry : FEntries) {
    QRect r = entry.Place;
    if (r.width() <= 0 || r.height() <= 0) r.setSize(entry.Item->sizeHint());
    if (entry.Anchors & akRight) {
      if (entry.Anchors & akLeft)
        r.setWidth(r.width() + delta.width());
      else
        r.translate(delta.width(), 0);
    }
    if (entry.Anchors & akBottom) {
      if (entry.Anchors & akTop)
        r.setHeight(r.height() + delta.height());
      else
        r.translate(0, delta.height());
    }
    r.translate(rect.topLeft());
    // Straight onto the widget: a layout item would bend the place to the size policy.
    if (QWidget* widget = entry.Item->widget())
      widget->setGeometry(r);
    else
      entry.Item->setGeometry(r);
  }
}
