#pragma once
// A grid of texts with leading fixed rows and columns that stay in place while the rest
// scrolls. Every cell, fixed or not, is painted by one routine (OnDrawCell). Screen readers read
// the grid as a table of its cells, the fixed ones naming the others' rows and columns.
//
// The grid is one QTableView over all cells; three views over the same model lie on top of its
// viewport and show the fixed rows (scrolling sideways with the grid), the fixed columns
// (scrolling up and down with it) and the corner where they meet (never scrolling). Nothing can
// be selected or edited; the scroll bars scroll while the thumb is dragged. The arrow keys move a
// cursor cell, which is scrolled out from under the fixed cells into sight and told to screen
// readers as the focused cell.

#include <QColor>
#include <QRect>
#include <QString>
#include <QTableView>
#include <functional>

class QPainter;
class TStringGridModel;

struct TGridDrawState {
  bool Fixed = false;
  bool Selected = false;
  bool Focused = false;
};

class TStringGrid : public QTableView {
  Q_OBJECT

 public:
  // Before the call the painter is clipped to rect, uses the grid's font, and holds the colours
  // the grid prepares for the cell: its brush the fill (FixedColor() for fixed cells, the base
  // colour otherwise) and its pen the text colour.
  using TDrawCellEvent = std::function<void(QPainter& painter, int column, int row,
                                            const QRect& rect, const TGridDrawState& state)>;

  static constexpr int kDefaultColWidth = 65;
  static constexpr int kDefaultRowHeight = 24;

  explicit TStringGrid(QWidget* parent = nullptr);
  ~TStringGrid() override;

  int ColCount() const;
  void SetColCount(int count);
  int RowCount() const;
  void SetRowCount(int count);
  // Fixed counts above the column or row count fix every column or row.
  int FixedCols() const;
  void SetFixedCols(int count);
  int FixedRows() const;
  void SetFixedRows(int count);
  void SetDefaultColWidth(int width);
  int DefaultColWidth() const;
  void SetDefaultRowHeight(int height);

  // Cells are (column, row) from the top left; texts outside the grid read as empty and
  // writes outside it are ignored. Changing the counts keeps the texts of the cells that remain.
  QString Cell(int column, int row) const;
  void SetCell(int column, int row, const QString& text);

  // The fill of fixed cells: the system's button-face colour.
  QColor FixedColor() const;
  // The rectangle of cell (column, row) in the grid's own coordinates as it is shown (on the
  // fixed views for fixed cells); empty when the cell is scrolled out of sight.
  QRect CellRect(int column, int row) const;

  // Paints one cell; when unset, the grid paints the prepared fill and the text centred.
  TDrawCellEvent OnDrawCell;

  // Paints cell (column, row) into painter at rect the way the grid does on screen.
  void PaintCell(QPainter& painter, int column, int row, const QRect& rect,
                 const TGridDrawState& state) const;

  // Scrolls so that the cell of index shows whole, clear of the fixed rows and columns; a fixed
  // cell is always in sight. The hint is not needed: the least scrolling does.
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

 protected:
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  bool event(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void updateGeometries() override;
  void scrollContentsBy(int dx, int dy) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QTableView* NewFixedView();
  void LayoutFixedViews();
  void ApplySectionSizes(QTableView* view) const;

  TStringGridModel* FModel = nullptr;
  QTableView* FCorner = nullptr;  // fixed rows and columns
  QTableView* FTop = nullptr;     // fixed rows, scrolling sideways
  QTableView* FLeft = nullptr;    // fixed columns, scrolling up and down
  int FFixedCols = 1;
  int FFixedRows = 1;
  int FColWidth = kDefaultColWidth;
  int FRowHeight = kDefaultRowHeight;
};
