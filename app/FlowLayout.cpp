/*
 * Arranges child widgets in wrapping rows and scrolls them when they outgrow the panel. A single
 * pass, DoLayout, serves both for measuring and for placing: setGeometry measures first to decide
 * on the scroll bar and its range, then places the items shifted up by the bar's value. A change
 * of that value runs setGeometry again with the stored rectangle, so the bar is the only record of
 * how far the rows are scrolled.
 */
#include "FlowLayout.h"

#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>
#include <algorithm>

namespace {
constexpr int kPanelMargin = 16;
const QColor kPanelColour(188, 215, 248);
}  // namespace

TFlowLayout::TFlowLayout(QWidget* parent, int margin, int spacing)
    : QLayout(parent), FSpacing(spacing) {
  setContentsMargins(margin, margin, margin, margin);
}

// takeAt gives up ownership of the item, so each one is deleted here, until the null for an empty
// list ends the loop.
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

// Room for the widest and the tallest single item, not for all the rows: items of 98 x 76 and 120
// x 25 with a margin of 16 give 152 x 108.
QSize TFlowLayout::minimumSize() const {
  QSize size;
  for (const QLayoutItem* item : FItems) size = size.expandedTo(item->minimumSize());
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize TFlowLayout::sizeHint() const { return minimumSize(); }

void TFlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  if (!FScrollBar) {
    DoLayout(rect, true);
    return;
  }
  // The scroll bar takes its width from the right edge only while the rows need it.
  QRect area = rect;
  // Measured at full width first. When the bar is needed, the narrower area may wrap into more
  // rows, so the overflow is measured again with that width.
  const bool scrolls = DoLayout(rect, false) > rect.height();
  const int barWidth = FScrollBar->sizeHint().width();
  if (scrolls) area.setRight(rect.right() - barWidth);
  const int overflow = std::max(0, DoLayout(area, false) - rect.height());
  {
    const QSignalBlocker quiet(FScrollBar);  // the rows are placed below, once
    FScrollBar->setRange(0, overflow);
    // A smaller range can pull the value down, so the placing at the end must read the value after
    // this.
    FScrollBar->setPageStep(std::max(1, rect.height()));
  }
  FScrollBar->setGeometry(rect.right() - barWidth + 1, rect.top(), barWidth, rect.height());
  if (FScrollBar->isVisibleTo(parentWidget()) != scrolls) FScrollBar->setVisible(scrolls);
  if (scrolls) FScrollBar->raise();
  DoLayout(area, true, FScrollBar->value());
}

int TFlowLayout::DoLayout(const QRect& rect, bool apply, int offset) const {
  const QRect area = rect.marginsRemoved(contentsMargins());
  int x = area.x();
  int y = area.y();
  int rowHeight = 0;
  for (QLayoutItem* item : FItems) {
    if (item->isEmpty()) continue;
    // With an area 100 wide from x 16, right() is 115: a first child 98 wide ends at 114, and a
    // second would reach 212, past 116, so it starts a new row.
    const QSize size = item->sizeHint();
    // A new row when this child would cross the right edge, unless it is the row's first.
    if (x > area.x() && x + size.width() > area.right() + 1) {
      x = area.x();
      y += rowHeight + FSpacing;
      rowHeight = 0;
    }
    if (apply) item->setGeometry(QRect(QPoint(x, y - offset), size));
    x += size.width() + FSpacing;
    rowHeight = std::max(rowHeight, size.height());
  }
  return y + rowHeight - rect.y() + contentsMargins().bottom();
}

TFlowPanel::TFlowPanel(QWidget* parent)
    : QWidget(parent),
      FLayout(new TFlowLayout(this, kPanelMargin, 0)),
      FScrollBar(new QScrollBar(Qt::Vertical, this)) {
  FScrollBar->setObjectName(QStringLiteral("FlowScrollBar"));
  FScrollBar->setAccessibleName(QStringLiteral("回答ボタンのスクロール"));
  FScrollBar->setSingleStep(25);
  FScrollBar->hide();
  FLayout->SetScrollBar(FScrollBar);
  connect(FScrollBar, &QScrollBar::valueChanged, this,
          [this] { FLayout->setGeometry(FLayout->geometry()); });
  // A child reached by the keyboard is scrolled into sight.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    // The signal reports focus changes in the whole application, so it is narrowed to the panel's
    // direct children.
    if (now && now->parentWidget() == this && now != FScrollBar) EnsureVisible(now);
  });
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

void TFlowPanel::EnsureVisible(const QWidget* child) {
  if (!FScrollBar->isVisibleTo(this)) return;
  // Geometries are the laid-out ones: a new value moves the children at once.
  const int below = child->geometry().bottom() + 1 + kPanelMargin - height();
  if (below > 0) FScrollBar->setValue(FScrollBar->value() + below);
  const int above = kPanelMargin - child->geometry().top();
  if (above > 0) FScrollBar->setValue(FScrollBar->value() - above);
}

#if QT_CONFIG(wheelevent)
void TFlowPanel::wheelEvent(QWheelEvent* event) {
  // Turns over the panel or its buttons scroll the rows.
  if (FScrollBar->isVisibleTo(this)) {
    QApplication::sendEvent(FScrollBar, event);
    return;
  }
  QWidget::wheelEvent(event);
}
#endif
