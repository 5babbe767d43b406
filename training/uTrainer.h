#pragma once
// The training core: menus, tests, the history, the score table and their files. No Qt.

#include "BackgroundSaver.h"
#include "ByteStream.h"
#include "ChordLists.h"
#include "Cp932.h"
#include "DateTime.h"
#include "Errors.h"
#include "HistoryNumbers.h"
#include "IniFile.h"
#include "IntConvert.h"
#include "MenuManager.h"
#include "MenuText.h"
#include "Random.h"
#include "RecordManager.h"
#include "ScoreTable.h"
#include "TestRecord.h"
#include "TrainingMenu.h"
