/*
 * Paints a push button as a coloured flag with its name beneath it. The constructor fixes the
 * size, the bold font and the accessible texts once; paintEvent then draws in layers, the bevel
 * first, then the flag, its outline, the name and last the focus frame, since a later layer covers
 * an earlier one.
 */
#include "FlagButton.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace {
constexpr int kMargin = 6;
constexpr int kFlagHeight = 40;
constexpr int kNamePixels = 18;
}  // namespace

TFlagButton::TFlagButton(const QString& name, const QColor& colour, const QString& colourName,
                         QWidget* parent)
    : QPushButton(name, parent), FColour(colour) {
  setFixedSize(kSize);
  QFont large = font();
  large.setPixelSize(kNamePixels);
  large.setBold(true);
  setFont(large);
  setAccessibleName(name);
  setAccessibleDescription(QStringLiteral("色: ") + colourName);
}

void TFlagButton::paintEvent(QPaintEvent* /*event*/) {
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  option.text.clear();  // the name goes below the flag, not across the middle
  painter.drawControl(QStyle::CE_PushButtonBevel, option);

  const QRect flag(kMargin, kMargin, width() - 2 * kMargin, kFlagHeight);
  painter.fillRect(flag, FColour);
  painter.setPen(QPen(QColor(64, 64, 64), 1));
  painter.drawRect(flag.adjusted(0, 0, -1, -1));  // a white flag still shows its edge

  // On the 76-pixel-high button the flag covers y 6 to 45, so bottom() is 45 and the name gets y
  // 47 to 73, which is 27 pixels.
  const QRect below(2, flag.bottom() + 2, width() - 4, height() - flag.bottom() - 4);
  painter.setPen(palette().color(QPalette::ButtonText));
  painter.drawText(below, Qt::AlignCenter | Qt::TextSingleLine,
                   fontMetrics().elidedText(text(), Qt::ElideRight, below.width()));
  if (hasFocus()) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = rect().adjusted(2, 2, -2, -2);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
  }
}
