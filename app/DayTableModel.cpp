/*
 * Keeps the finished cell texts in FRows and hands them to a view on request. SetRows swaps the
 * whole table, and the column count follows from the size of TRow, so the titles must keep step
 * with it.
 */
#include "DayTableModel.h"

void TDayTableModel::SetRows(std::vector<TRow> rows) {
  // FRows may change only between these two calls, or attached views would hold indexes to rows
  // that are gone.
  beginResetModel();
  FRows = std::move(rows);
  endResetModel();
}

int TDayTableModel::rowCount(const QModelIndex& parent) const {
  // A valid parent is a cell, and cells of a flat table have no children.
  return parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TDayTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(std::tuple_size_v<TRow>);
}

QVariant TDayTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
  if (role == Qt::DisplayRole)
    return FRows[static_cast<std::size_t>(index.row())][static_cast<std::size_t>(index.column())];
  if (role == Qt::TextAlignmentRole)
    return static_cast<int>(index.column() == 0 ? Qt::AlignCenter
                                                : (Qt::AlignRight | Qt::AlignVCenter));
  return {};
}

QVariant TDayTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  static const QString kTitles[] = {QStringLiteral("日付"), QStringLiteral("テスト数"),
                                    QStringLiteral("問題数"), QStringLiteral("正答率")};
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
      section >= columnCount())
    return QAbstractTableModel::headerData(section, orientation, role);
  return kTitles[section];
}
