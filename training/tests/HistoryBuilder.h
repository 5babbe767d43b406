#pragma once
// Builds histories by hand for tests: menus with given chords, records with given questions and
// answers (through the record's stream form, so nothing is drawn at random), and entries at
// given times.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ByteStream.h"
#include "Cp932.h"
#include "DateTime.h"
#include "RecordManager.h"
#include "TestRecord.h"
#include "TrainingMenu.h"

// A menu from UTF-8 texts: title, question count and one chord (notes, name) per answer.
inline std::unique_ptr<TTrainingMenu> MakeMenu(
    const std::string& title, std::int32_t questions,
    std::initializer_list<std::pair<std::vector<std::int32_t>, std::string>> chords) {
  auto menu = std::make_unique<TTrainingMenu>();
  menu->Title = Cp932FromUtf8(title);
  menu->QuestionCount = questions;
  for (const auto& [notes, name] : chords) menu->AddChord(notes, Cp932FromUtf8(name));
  return menu;
}

// A record of menu whose question i asked chord asked[i] and was answered given[i].
inline std::unique_ptr<TTestRecord> MakeRecord(const TTrainingMenu& menu,
                                               const std::vector<std::int32_t>& asked,
                                               const std::vector<std::int32_t>& given) {
  TMemoryStream stream;
  stream.WriteInt32(static_cast<std::int32_t>(asked.size()));
  for (std::size_t i = 0; i < asked.size(); ++i) {
    stream.WriteInt32(asked[i]);
    stream.WriteInt32(given[i]);
  }
  menu.SaveToStream(stream);
  stream.Rewind();
  auto record = std::make_unique<TTestRecord>();
  record->LoadFromStream(stream);
  return record;
}

// Adds a test of menu finished at time to the history.
inline void AddTest(TRecordManager& records, const TTrainingMenu& menu, TDateTime time,
                    const std::vector<std::int32_t>& asked,
                    const std::vector<std::int32_t>& given) {
  const auto record = MakeRecord(menu, asked, given);
  records.Clock = [time] { return time; };
  records.Add(*record);
}

// The date and time as a TDateTime.
inline TDateTime At(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour = 0,
                    std::int32_t minute = 0, std::int32_t second = 0) {
  TDateTimeParts parts;
  parts.Year = year;
  parts.Month = month;
  parts.Day = day;
  parts.Hour = hour;
  parts.Minute = minute;
  parts.Second = second;
  return EncodeDateTime(parts);
}
