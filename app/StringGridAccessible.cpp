/*
 * Presents the grid to screen readers as a table whose cell interfaces are made only when asked
 * for. StringGridAccessible wraps the widget in a TAccessibleGrid; child, childAt and focusChild
 * all end in cellAt, which makes a cell once, registers it with QAccessible and keeps its id in
 * FCells by row and column. Cells store only their place and ask the grid on each call, so text
 * changes need no work here and a smaller grid only needs the cells outside it dropped. Header
 * objects stay out of FCells: a cell makes a new one for each request.
 */
#include "StringGridAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QWindow>
#include <map>
#include <utility>

#include "AccessibleLeaf.h"
#include "StringGrid.h"

namespace {

// The kind decides which name, rectangle and role the shared class below reports.
enum class TCellKind { Cell, RowHeader, ColumnHeader };

// One cell, or the header of a row or column, known by its place in the grid. It reads the grid
// each time it is asked, so it stays right while the texts change.
class TAccessibleGridCell : public TAccessibleLeaf, public QAccessibleTableCellInterface {
 public:
  TAccessibleGridCell(TStringGrid* grid, int row, int column, TCellKind kind)
      : FGrid(grid), FRow(row), FColumn(column), FKind(kind) {}

  // Turns false when the grid is destroyed, because the QPointer then reads null, or when the
  // counts shrink past this place. Negative places are not tested here, since cellAt refuses them
  // before it makes a cell.
  bool isValid() const override {
    return FGrid && FRow < FGrid->RowCount() && FColumn < FGrid->ColCount();
  }
  QWindow* window() const override { return FGrid ? FGrid->window()->windowHandle() : nullptr; }
  // Qt caches one interface per object, so this yields the same TAccessibleGrid each time;
  // indexOfChild relies on that when it compares a cell's parent with itself.
  QAccessibleInterface* parent() const override {
    return FGrid ? QAccessible::queryAccessibleInterface(FGrid.data()) : nullptr;
  }

  QString text(QAccessible::Text t) const override {
    if (!isValid() || t != QAccessible::Name) return {};
    switch (FKind) {
      case TCellKind::Cell:
        return FGrid->Cell(FColumn, FRow);
      case TCellKind::RowHeader:
        return FGrid->model()->headerData(FRow, Qt::Vertical).toString();
      case TCellKind::ColumnHeader:
        return FGrid->model()->headerData(FColumn, Qt::Horizontal).toString();
    }
    return {};
  }

  QRect rect() const override {
    if (!isValid()) return {};
    QRect shown;
    switch (FKind) {
      case TCellKind::Cell:
        shown = FGrid->CellRect(FColumn, FRow);
        break;
      case TCellKind::RowHeader:
        // A row header covers the row's fixed cells joined together: with two fixed columns, row 3
        // joins columns 0 and 1 of that row. The cap is needed because the fixed count may exceed
        // the column count.
        for (int c = 0; c < std::min(FGrid->FixedCols(), FGrid->ColCount()); ++c)
          shown |= FGrid->CellRect(c, FRow);
        break;
      case TCellKind::ColumnHeader:
        for (int r = 0; r < std::min(FGrid->FixedRows(), FGrid->RowCount()); ++r)
          shown |= FGrid->CellRect(FColumn, r);
        break;
    }
    // CellRect answers in the grid's coordinates while accessibility needs screen ones; moving the
    // corner is enough, as the size stays the same. An empty result is what state() reports as
    // invisible.
    return shown.isEmpty() ? QRect() : QRect(FGrid->mapToGlobal(shown.topLeft()), shown.size());
  }
  QAccessible::Role role() const override {
    switch (FKind) {
      case TCellKind::RowHeader:
        return QAccessible::RowHeader;
      case TCellKind::ColumnHeader:
        return QAccessible::ColumnHeader;
      case TCellKind::Cell:
        break;
    }
    return QAccessible::Cell;
  }
  QAccessible::State state() const override {
    QAccessible::State s;
    if (!isValid()) return s;
    s.readOnly = true;
    s.invisible = rect().isEmpty();  // scrolled out of sight
    // Headers skip this branch, so they never claim to be focusable or focused.
    if (FKind == TCellKind::Cell) {
      // The grid's cursor cell has the focus while the grid has it.
      const QModelIndex current = FGrid->currentIndex();
      s.focusable = true;
      s.focused = FGrid->hasFocus() && current.row() == FRow && current.column() == FColumn;
    }
    return s;
  }
  // Headers answer nullptr, so a header cannot be asked for a position or for headers of its own.
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::TableCellInterface && FKind == TCellKind::Cell
               ? static_cast<QAccessibleTableCellInterface*>(this)
               : nullptr;
  }

  bool isSelected() const override { return false; }
  // Headers are handed out as the toolkit's own table cells hand them out: made for the asker,
  // who keeps or deletes them.
  QList<QAccessibleInterface*> columnHeaderCells() const override {
    if (!isValid()) return {};
    // The header keeps this cell's row as well: its name and rectangle follow from the column
    // alone, but isValid() checks both.
    return {new TAccessibleGridCell(FGrid, FRow, FColumn, TCellKind::ColumnHeader)};
  }
  QList<QAccessibleInterface*> rowHeaderCells() const override {
    if (!isValid()) return {};
    return {new TAccessibleGridCell(FGrid, FRow, FColumn, TCellKind::RowHeader)};
  }
  int columnIndex() const override { return FColumn; }
  int rowIndex() const override { return FRow; }
  int columnExtent() const override { return 1; }
  int rowExtent() const override { return 1; }
  QAccessibleInterface* table() const override { return parent(); }

 private:
  // A QPointer, because a client may still hold a cell or header after the widget is gone.
  QPointer<TStringGrid> FGrid;
  int FRow;
  int FColumn;
  TCellKind FKind;
};

// The grid: its children are its cells, row by row, the fixed ones included (cell (row, column)
// is child row * columns + column, also in the grid's focus events). Nothing in it is ever
// selected.
class TAccessibleGrid : public QAccessibleWidget, public QAccessibleTableInterface {
 public:
  explicit TAccessibleGrid(TStringGrid* grid) : QAccessibleWidget(grid, QAccessible::Table) {}
  // The registered cells are held by QAccessible's cache, not by this object, so they must be
  // deleted by id or they would outlive the table they belong to.
  ~TAccessibleGrid() override {
    for (const auto& [place, id] : FCells) QAccessible::deleteAccessibleInterface(id);
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  int childCount() const override { return rowCount() * columnCount(); }
  QAccessibleInterface* child(int index) const override {
    const int columns = columnCount();
    if (index < 0 || columns == 0 || index >= childCount()) return nullptr;
    // With 5 columns, child 13 is row 2 (13 / 5), column 3 (13 % 5); indexOfChild turns it back
    // with 2 * 5 + 3.
    return cellAt(index / columns, index % columns);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    // The role test turns away headers, whose parent is this grid although they are not among its
    // children; the parent test turns away cells of another grid.
    if (!child || child->role() != QAccessible::Cell || child->parent() != this) return -1;
    auto* cell = const_cast<QAccessibleInterface*>(child)->tableCellInterface();
    return cell ? cell->rowIndex() * columnCount() + cell->columnIndex() : -1;
  }
  QAccessibleInterface* focusChild() const override {
    const QModelIndex current = Grid()->currentIndex();
    // Both tests matter: the cursor cell remains set while the grid lacks the focus, and a grid
    // may have the focus without a cursor cell.
    if (!Grid()->hasFocus() || !current.isValid()) return nullptr;
    return cellAt(current.row(), current.column());
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    const QPoint inGrid = Grid()->mapFromGlobal(QPoint(x, y));
    // A cell scrolled out of sight has an empty rectangle, which contains no point, so the scan
    // needs no visibility test of its own.
    for (int row = 0; row < rowCount(); ++row)
      for (int column = 0; column < columnCount(); ++column)
        if (Grid()->CellRect(column, row).contains(inGrid)) return cellAt(row, column);
    return nullptr;
  }

  QAccessibleInterface* caption() const override { return nullptr; }
  QAccessibleInterface* summary() const override { return nullptr; }
  QAccessibleInterface* cellAt(int row, int column) const override {
    if (row < 0 || column < 0 || row >= rowCount() || column >= columnCount()) return nullptr;
    auto found = FCells.find({row, column});
    // Made on the first request, so a large grid costs only the cells somebody asked about. Later
    // requests find the id and get the same interface back.
    if (found == FCells.end()) {
      auto* cell = new TAccessibleGridCell(Grid(), row, column, TCellKind::Cell);
      found = FCells.emplace(std::pair{row, column}, QAccessible::registerAccessibleInterface(cell))
                  .first;
    }
    return QAccessible::accessibleInterface(found->second);
  }
  QString columnDescription(int column) const override {
    return Grid()->model()->headerData(column, Qt::Horizontal).toString();
  }
  QString rowDescription(int row) const override {
    return Grid()->model()->headerData(row, Qt::Vertical).toString();
  }
  int columnCount() const override { return Grid()->ColCount(); }
  int rowCount() const override { return Grid()->RowCount(); }
  int selectedCellCount() const override { return 0; }
  int selectedColumnCount() const override { return 0; }
  int selectedRowCount() const override { return 0; }
  QList<QAccessibleInterface*> selectedCells() const override { return {}; }
  QList<int> selectedColumns() const override { return {}; }
  QList<int> selectedRows() const override { return {}; }
  bool isColumnSelected(int /*column*/) const override { return false; }
  bool isRowSelected(int /*row*/) const override { return false; }
  bool selectRow(int /*row*/) override { return false; }
  bool selectColumn(int /*column*/) override { return false; }
  bool unselectRow(int /*row*/) override { return false; }
  bool unselectColumn(int /*column*/) override { return false; }

  // Cells are known by place and read the grid live, so a change only drops those that fell
  // outside it.
  void modelChange(QAccessibleTableModelChangeEvent* /*event*/) override {
    // After a change from 10 rows to 8, the cells of rows 8 and 9 go, interface and id together,
    // so no stale id stays behind. The loop continues from what erase returns because the erased
    // iterator is no longer usable.
    for (auto it = FCells.begin(); it != FCells.end();) {
      if (it->first.first < rowCount() && it->first.second < columnCount()) {
        ++it;
        continue;
      }
      QAccessible::deleteAccessibleInterface(it->second);
      it = FCells.erase(it);
    }
  }

 private:
  // The cast holds because the constructor accepts nothing but a TStringGrid.
  TStringGrid* Grid() const { return static_cast<TStringGrid*>(widget()); }

  // Mutable because the const lookups add cells as they are asked for.
  mutable std::map<std::pair<int, int>, QAccessible::Id> FCells;  // (row, column)
};

}  // namespace

QAccessibleInterface* StringGridAccessible(const QString& /*key*/, QObject* object) {
  // Qt tries its installed factories in turn until one returns an interface, so nullptr leaves
  // other objects to the rest.
  if (auto* grid = qobject_cast<TStringGrid*>(object)) return new TAccessibleGrid(grid);
  return nullptr;
}
