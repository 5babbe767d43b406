#include "AnswerButtons.h"

#include <QFontMetrics>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

#include "FlagButton.h"
#include "FlowLayout.h"

namespace {
constexpr QSize kAnswerButtonSize(110, 25);
const char* const kAnswerTag = "Tag";

// The width a button of kAnswerButtonSize has for its caption.
int CaptionRoom(const QPushButton& button) {
  QStyleOptionButton option;
  option.initFrom(&button);
  option.rect = QRect(QPoint(0, 0), kAnswerButtonSize);
  const QRect contents =
      button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
  const int margin = button.style()->pixelMetric(QStyle::PM_ButtonMargin, &option, &button);
  return contents.width() - margin;
}
}  // namespace

QList<QPushButton*> AddAnswerButtons(TFlowPanel& panel, const QStringList& names,
                                     const std::function<void(QPushButton*)>& onClick,
                                     const QList<std::optional<TAnswerFlag>>& flags) {
  QList<QPushButton*> buttons;
  buttons.reserve(names.size());
  if (names.isEmpty()) return buttons;
  // Shown, laid out and painted once, when all are there: a button made on a hidden panel
  // shows with it.
  const bool shown = panel.isVisible();
  if (shown) panel.hide();  // never on a panel that is out of sight for another reason
  const QFontMetrics metrics(panel.font());
  int room = -1;
  for (int a = 0; a < names.size(); ++a) {
    const QString& name = names.at(a);
    QPushButton* button = nullptr;
    if (a < flags.size() && flags.at(a)) {
      button = new TFlagButton(name, flags.at(a)->Colour, flags.at(a)->ColourName, &panel);
    } else {
      button = new QPushButton(name, &panel);
      button->setFixedSize(kAnswerButtonSize);
      button->setFont(panel.font());  // a copy, as every answer button has
      button->setAccessibleName(name);
      if (room < 0) room = CaptionRoom(*button);
      if (metrics.horizontalAdvance(name) > room) button->setToolTip(name);
    }
    button->setAutoDefault(false);
    button->setProperty(kAnswerTag, a);
    QObject::connect(button, &QPushButton::clicked, button, [onClick, button] { onClick(button); });
    panel.Flow()->addWidget(button);
    buttons.append(button);
  }
  if (shown) panel.show();
  return buttons;
}

int AnswerIndexOf(const QObject* button) { return button->property(kAnswerTag).toInt(); }
