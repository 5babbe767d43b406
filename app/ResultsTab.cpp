// Results tab: the history list, the results grid and the summary box.
// Filled in by the results/authoring work.

#include "Unit1.h"

void TForm1::RecordsChanged() {}

void TForm1::UpdateScores() {}

void TForm1::StringGrid1DrawCell(QPainter& /*painter*/, int /*column*/, int /*row*/,
                                 const QRect& /*rect*/, const TGridDrawState& /*state*/) {}
