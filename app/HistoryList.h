#pragma once
// The lines of the history list, one per finished test, newest first: the test's number among
// the tests of its menu and its date and time ("3: 2026/12/17 10:15:02"). Lines are written
// when the list shows them, so a history of 100,000 tests costs the list next to nothing.

#include <QAbstractListModel>
#include <QLocale>
#include <cstdint>
#include <memory>
#include <vector>

class TRecordManager;
class THistoryTimeText;

class THistoryListModel : public QAbstractListModel {
 public:
  explicit THistoryListModel(QObject* parent);
  ~THistoryListModel() override;

  // Reads the history again: every line changes, and the list's selection is cleared.
  void Reset(const TRecordManager& records);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  const TRecordManager* FRecords = nullptr;
  std::vector<std::int32_t> FNumbers;  // per entry, oldest first
  std::unique_ptr<THistoryTimeText> FTimeText;
};
