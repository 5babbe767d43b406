#pragma once
// The answer buttons of the test tab: one plain button per answer name, in answer order, on the
// flow panel.

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QObject;
class QPushButton;
class TFlowPanel;

// The colour of a children's answer button (TFlagButton).
struct TAnswerFlag {
  QColor Colour;
  QString ColourName;
};

// Adds one button per name to panel: 110 × 25 pixels, the panel's font, the name as caption and
// accessible name (and as tooltip when it is wider than the button), its index as tag. onClick
// is connected to each button's click. The panel keeps the buttons. flags, when given, holds one
// entry per name: a name with a flag gets a TFlagButton of that colour instead.
QList<QPushButton*> AddAnswerButtons(TFlowPanel& panel, const QStringList& names,
                                     const std::function<void(QPushButton*)>& onClick,
                                     const QList<std::optional<TAnswerFlag>>& flags = {});

// The answer index a button made by AddAnswerButtons stands for.
int AnswerIndexOf(const QObject* button);
