#include "FlowLayout.h"

#include <QPainter>
#include <QStyle>
#include <algorithm>

namespace {
constexpr int kPanelMargin = 16;
const QColor kPanelColour(188, 215, 248);
}  // namespace

TFlowLayout::TFlowLayout(QWidget* parent, int margin, int spacing)
    : QLayout(parent), FSpacing(spacing) {
  setContentsMargins(margin, margin, margin, margin);
}

TFlowLayout::~TFlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void TFlowLayout::addItem(QLayoutItem* item) { FItems.append(item); }

int TFlowLayout::count() const { return static_cast<int>(FItems.size()); }

QLayoutItem* TFlowLayout::itemAt(int index) const {
  return index >= 0 && index < FItems.size() ? FItems.at(index) : nullptr;
}

QLayoutItem* TFlowLayout::takeAt(int index) {
  return index >= 0 && index < FItems.size() ? FItems.takeAt(index) : nullptr;
}

Qt::Orientations TFlowLayout::expandingDirections() const { return {}; }

bool TFlowLayout::hasHeightForWidth() const { return true; }

int TFlowLayout::heightForWidth(int width) const { return DoLayout(QRect(0, 0, width, 0), false); }

QSize TFlowLayout::minimumSize() const {
  QSize size;
  for (const QLayoutItem* item : FItems) size = size.expandedTo(item->minimumSize());
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize TFlowLayout::sizeHint() const { return minimumSize(); }

void TFlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  DoLayout(rect, true);
}

int TFlowLayout::DoLayout(const QRect& rect, bool apply) const {
  const QRect area = rect.marginsRemoved(contentsMargins());
  int x = area.x();
  int y = area.y();
  int rowHeight = 0;
  for (QLayoutItem* item : FItems) {
    if (item->isEmpty()) continue;
    const QSize size = item->sizeHint();
    // A new row when this child would cross the right edge, unless it is the row's first.
    if (x > area.x() && x + size.width() > area.right() + 1) {
      x = area.x();
      y += rowHeight + FSpacing;
      rowHeight = 0;
    }
    if (apply) item->setGeometry(QRect(QPoint(x, y), size));
    x += size.width() + FSpacing;
    rowHeight = std::max(rowHeight, size.height());
  }
  return y + rowHeight - rect.y() + contentsMargins().bottom();
}

TFlowPanel::TFlowPanel(QWidget* parent)
    : QWidget(parent), FLayout(new TFlowLayout(this, kPanelMargin, 0)) {
  // Its own colour, not the role it would inherit from the page it stands on.
  setBackgroundRole(QPalette::Window);
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, kPanelColour);
  setPalette(palette);
}

void TFlowPanel::SetCaption(const QString& caption) {
  FCaption = caption;
  update();
}

void TFlowPanel::paintEvent(QPaintEvent* /*event*/) {
  if (FCaption.isEmpty()) return;
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(rect(), Qt::AlignCenter, FCaption);
}
