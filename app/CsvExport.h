#pragma once
// Writes tests of the history as a CSV file the learner names: one line per test or one per
// question, in the learner's documents folder unless they choose another.

#include <cstdint>
#include <vector>

#include "RecordManager.h"

class QWidget;

// Asks parent's learner for the file and its layout, then writes the entries of records there.
// Nothing happens when the learner cancels; a file that cannot be written throws with the text
// the learner sees.
void ExportHistoryCsv(QWidget* parent, const TRecordManager& records,
                      const std::vector<std::int32_t>& entries);
