#pragma once
// The rows of the progress page's table per day (date, tests, questions, accuracy), given whole
// and read only. A view over a model draws only the rows in sight: a table item per cell made
// years of daily practice slow to show.

#include <QAbstractTableModel>
#include <QString>
#include <array>
#include <vector>

class TDayTableModel : public QAbstractTableModel {
 public:
  using TRow = std::array<QString, 4>;

  explicit TDayTableModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

  void SetRows(std::vector<TRow> rows);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  // The text, centred for the date and to the right for the figures.
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 private:
  std::vector<TRow> FRows;
};
