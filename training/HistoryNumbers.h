#pragma once
// Numbers the history entries by menu, most recently used first: entries whose menus are SameAs
// each other share a number; 1 is the menu of the newest entry.

#include <cstdint>
#include <vector>

#include "RecordManager.h"

// result[i] is the number of entry i (entries oldest first, as in the history).
std::vector<std::int32_t> MenuNumbers(const TRecordManager& records);
