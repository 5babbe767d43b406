#include "RecordManager.h"

#include <unordered_map>

#include "Errors.h"
#include "FileStream.h"

namespace {

// Entries are gathered in memory and handed on in large pieces; a menu shared by many entries
// is put in its stream form once and copied from there.
void SaveEntries(TStream& stream, const std::vector<std::shared_ptr<const TTestRecord>>& records,
                 const std::vector<TDateTime>& times) {
  constexpr std::size_t kPiece = 256 * 1024;
  std::unordered_map<const TTrainingMenu*, TMemoryStream> menuForms;
  TMemoryStream piece;
  piece.WriteInt32(static_cast<std::int32_t>(records.size()));
  for (std::size_t i = 0; i < records.size(); ++i) {
    piece.WriteDouble(times[i]);
    const TTestRecord& record = *records[i];
    record.SaveQuestionsToStream(piece);
    auto [form, added] = menuForms.try_emplace(record.Menu());
    if (added) {
      if (record.Menu()) {
        record.Menu()->SaveToStream(form->second);
      } else {
        TTrainingMenu().SaveToStream(form->second);  // a record never prepared holds an empty menu
      }
    }
    piece.WriteBuffer(form->second.Data().data(), form->second.Data().size());
    if (piece.Data().size() >= kPiece) {
      stream.WriteBuffer(piece.Data().data(), piece.Data().size());
      piece = TMemoryStream();
    }
  }
  stream.WriteBuffer(piece.Data().data(), piece.Data().size());
}

}  // namespace

void TRecordManager::Add(const TTestRecord& record) {
  Append(record, Clock ? Clock() : Now());
  Changed();
}

void TRecordManager::Append(const TTestRecord& record, TDateTime time) {
  std::shared_ptr<TTestRecord> copy = record.Clone();
  copy->ShareMenu(FMenus);
  // The two arrays grow together or not at all.
  FRecords.push_back(std::move(copy));
  try {
    FTimes.push_back(time);
  } catch (...) {
    FRecords.pop_back();
    throw;
  }
}

void TRecordManager::Clear() {
  FRecords.clear();
  FTimes.clear();
  FMenus.Clear();
}

std::int32_t TRecordManager::Count() const { return static_cast<std::int32_t>(FRecords.size()); }

const TTestRecord& TRecordManager::Items(std::int32_t i) const {
  if (i < 0 || static_cast<std::size_t>(i) >= FRecords.size()) {
    throw ERangeError("記録の番号が範囲外です (" + std::to_string(i) + ")");
  }
  return *FRecords[static_cast<std::size_t>(i)];
}

TDateTime TRecordManager::TimeOf(std::int32_t i) const {
  if (i < 0 || static_cast<std::size_t>(i) >= FTimes.size()) {
    throw ERangeError("記録の番号が範囲外です (" + std::to_string(i) + ")");
  }
  return FTimes[static_cast<std::size_t>(i)];
}

void TRecordManager::TakeEntries(TRecordManager& other) {
  Clear();
  std::swap(FRecords, other.FRecords);
  std::swap(FTimes, other.FTimes);
  std::swap(FMenus, other.FMenus);
}

void TRecordManager::Changed() {
  if (OnChange) OnChange(*this);
}

void TRecordManager::LoadFromFile(const std::string& path, bool* readWhole) {
  Clear();
  LoadCompressedFile(
      path,
      [&](TStream& stream) {
        const std::int32_t count = stream.ReadInt32();
        if (count < 0) throw ERangeError("記録の数が負の値です (" + std::to_string(count) + ")");
        // A count larger than what follows shows when the data ends; the entries read whole until
        // then stay.
        const auto declared = static_cast<std::size_t>(count);
        ReadItems(count, "記録の数", [&] {
          // An entry joins the history only once its time and its whole record have been read.
          const TDateTime time = stream.ReadDouble();
          stream.Claim(sizeof(TTestRecord) + 2 * sizeof(void*));  // the record and its sharing
          auto record = std::make_shared<TTestRecord>();
          record->LoadFromStream(stream, &FMenus);
          // Room first, so the two arrays grow together or not at all.
          MakeRoom(stream, FRecords, declared);
          MakeRoom(stream, FTimes, declared);
          FRecords.push_back(std::move(record));
          FTimes.push_back(time);
        });
      },
      TLoadExtent::UpToLastItem, readWhole);
  Changed();
}

void TRecordManager::SaveToFile(const std::string& path) const {
  SaveCompressedFile(path, [&](TStream& stream) { SaveToStream(stream); });
}

void TRecordManager::SaveToStream(TStream& stream) const { SaveEntries(stream, FRecords, FTimes); }

THistorySnapshot TRecordManager::Snapshot() const { return {FRecords, FTimes}; }

void THistorySnapshot::SaveToStream(TStream& stream) const { SaveEntries(stream, Records, Times); }

void THistorySnapshot::SaveToFile(const std::string& path) const {
  SaveCompressedFile(path, [&](TStream& stream) { SaveToStream(stream); });
}

const std::vector<std::string>& TRecordManager::BuildSummary(const TTrainingMenu& menu,
                                                             const TScoreTable& table,
                                                             const std::string& decimalSeparator) {
  FSummary.clear();
  FSummary = SummaryLines(menu, table, decimalSeparator);
  return FSummary;
}

TLoadedHistory LoadHistory(const std::string& path) {
  TLoadedHistory loaded;
  loaded.Path = path;
  loaded.Records = std::make_unique<TRecordManager>();
  loaded.Before = IdentityOf(path);
  try {
    loaded.Records->LoadFromFile(path, &loaded.Whole);
  } catch (...) {
    loaded.Failure = std::current_exception();
    loaded.Whole = false;
  }
  loaded.After = IdentityOf(path);
  return loaded;
}
