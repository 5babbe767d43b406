#pragma once
// The answer buttons of the test tab: one plain button per answer name, in answer order, on the
// flow panel.

#include <QList>
#include <QStringList>
#include <functional>

class QObject;
class QPushButton;
class TFlowPanel;

// Adds one button per name to panel: 110 × 25 pixels, the panel's font, the name as caption and
// accessible name (and as tooltip when it is wider than the button), its index as tag. onClick
// is connected to each button's click. The panel keeps the buttons.
QList<QPushButton*> AddAnswerButtons(TFlowPanel& panel, const QStringList& names,
                                     const std::function<void(QPushButton*)>& onClick);

// The answer index a button made by AddAnswerButtons stands for.
int AnswerIndexOf(const QObject* button);
