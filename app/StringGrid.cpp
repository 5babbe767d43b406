#include "StringGrid.h"

#include <QAbstractTableModel>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QWheelEvent>
#include <algorithm>
#include <utility>
#include <vector>

#include "ScreenReaderEvents.h"
#include "StringGridAccessible.h"

// The cell texts, row by row. Every view of the grid shows this one model.
class TStringGridModel : public QAbstractTableModel {
 public:
  explicit TStringGridModel(QObject* parent) : QAbstractTableModel(parent) {}

  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : FRows;
  }
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : FCols;
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)) return {};
    return Cell(index.column(), index.row());
  }
  // The fixed cells are the headers: a column's header is the text of its fixed rows, a row's
  // the text of its fixed columns (empty ones left out), so a screen reader reading a cell
  // names the answers it stands between.
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
    QStringList texts;
    const bool column = orientation == Qt::Horizontal;
    const int fixed = column ? std::min(FFixedRows, FRows) : std::min(FFixedCols, FCols);
    for (int i = 0; i < fixed; ++i) {
      const QString text = column ? Cell(section, i) : Cell(i, section);
      if (!text.isEmpty()) texts << text;
    }
    return texts.join(u' ');
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
  }

  QString Cell(int column, int row) const {
    if (column < 0 || row < 0 || column >= FCols || row >= FRows) return {};
    return FCells[static_cast<std::size_t>(row) * static_cast<std::size_t>(FCols) +
                  static_cast<std::size_t>(column)];
  }
  void SetCell(int column, int row, const QString& text) {
    if (column < 0 || row < 0 || column >= FCols || row >= FRows) return;
    QString& cell = FCells[static_cast<std::size_t>(row) * static_cast<std::size_t>(FCols) +
                           static_cast<std::size_t>(column)];
    if (cell == text) return;
    cell = text;
    const QModelIndex i = index(row, column);
    emit dataChanged(i, i, {Qt::DisplayRole});
    if (row < FFixedRows) emit headerDataChanged(Qt::Horizontal, column, column);
    if (column < FFixedCols) emit headerDataChanged(Qt::Vertical, row, row);
  }
  void SetFixed(int cols, int rows) {
    FFixedCols = cols;
    FFixedRows = rows;
    if (FCols > 0) emit headerDataChanged(Qt::Horizontal, 0, FCols - 1);
    if (FRows > 0) emit headerDataChanged(Qt::Vertical, 0, FRows - 1);
  }
  int Cols() const { return FCols; }
  int Rows() const { return FRows; }
  void Resize(int cols, int rows) {
    cols = std::max(cols, 0);
    rows = std::max(rows, 0);
    if (cols == FCols && rows == FRows) return;
    std::vector<QString> cells(static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows));
    for (int r = 0; r < std::min(rows, FRows); ++r)
      for (int c = 0; c < std::min(cols, FCols); ++c)
        cells[static_cast<std::size_t>(r) * static_cast<std::size_t>(cols) +
              static_cast<std::size_t>(c)] = Cell(c, r);
    beginResetModel();
    FCells = std::move(cells);
    FCols = cols;
    FRows = rows;
    endResetModel();
  }

 private:
  int FCols = 0;
  int FRows = 0;
  int FFixedCols = 0;
  int FFixedRows = 0;
  std::vector<QString> FCells;
};

namespace {

constexpr char kFixedViewProperty[] = "StringGridFixedView";

// The fixed views only paint the fixed cells over the grid; the grid itself is the table a
// screen reader reads, so they show as nothing more than an invisible pane.
class TAccessibleFixedView : public QAccessibleWidget {
 public:
  explicit TAccessibleFixedView(QWidget* view) : QAccessibleWidget(view, QAccessible::Pane) {}
  int childCount() const override { return 0; }
  QAccessibleInterface* child(int /*index*/) const override { return nullptr; }
  int indexOfChild(const QAccessibleInterface* /*child*/) const override { return -1; }
  QAccessibleInterface* childAt(int /*x*/, int /*y*/) const override { return nullptr; }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.invisible = true;
    s.focusable = false;
    return s;
  }
};

QAccessibleInterface* FixedViewAccessible(const QString& /*key*/, QObject* object) {
  if (object->property(kFixedViewProperty).toBool() && object->isWidgetType())
    return new TAccessibleFixedView(static_cast<QWidget*>(object));
  return nullptr;
}

// Rows and columns start at a cell's edge also when scrolled to the end. Qt's per-item scrolling
// lines the last cell up with the far edge there, which leaves part of a row showing under the
// fixed rows (and of a column beside the fixed columns); the range already lets the last cell
// show whole from a cell's edge.
void AlignToCells(QTableView* view) {
  const std::pair<QHeaderView*, QScrollBar*> axes[] = {
      {view->verticalHeader(), view->verticalScrollBar()},
      {view->horizontalHeader(), view->horizontalScrollBar()}};
  for (const auto& [header, bar] : axes) {
    if (bar->maximum() <= 0 || bar->value() != bar->maximum()) continue;
    const int wanted = header->sectionPosition(header->logicalIndex(bar->value()));
    if (wanted >= 0 && header->offset() != wanted) {
      header->setOffset(wanted);
      view->viewport()->update();
    }
  }
}

// A view that keeps the fixed cells in place over the grid.
class TFixedView : public QTableView {
 public:
  TFixedView() = default;

 protected:
  void scrollContentsBy(int dx, int dy) override {
    QTableView::scrollContentsBy(dx, dy);
    AlignToCells(this);
  }
  void updateGeometries() override {
    QTableView::updateGeometries();
    AlignToCells(this);
  }
};

// Hands every cell of every view to the grid's paint routine.
class TGridDelegate : public QStyledItemDelegate {
 public:
  explicit TGridDelegate(TStringGrid* grid) : QStyledItemDelegate(grid), FGrid(grid) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    TGridDrawState state;
    state.Fixed = index.column() < FGrid->FixedCols() || index.row() < FGrid->FixedRows();
    state.Selected = option.state.testFlag(QStyle::State_Selected);
    state.Focused = option.state.testFlag(QStyle::State_HasFocus);
    painter->save();
    FGrid->PaintCell(*painter, index.column(), index.row(), option.rect, state);
    painter->restore();
  }

 private:
  TStringGrid* FGrid;
};

void SetUpView(QTableView* view) {
  view->horizontalHeader()->hide();
  view->verticalHeader()->hide();
  view->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view->horizontalHeader()->setMinimumSectionSize(1);
  view->verticalHeader()->setMinimumSectionSize(1);
  view->setSelectionMode(QAbstractItemView::NoSelection);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setShowGrid(true);
  view->setWordWrap(false);
  view->setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
  view->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  view->horizontalScrollBar()->setTracking(true);
  view->verticalScrollBar()->setTracking(true);
}

}  // namespace

TStringGrid::TStringGrid(QWidget* parent) : QTableView(parent) {
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(StringGridAccessible);
    return true;
  }();
  (void)factoryInstalled;
  FModel = new TStringGridModel(this);
  SetUpView(this);
  setModel(FModel);
  setItemDelegate(new TGridDelegate(this));
  // One Tab stop: Tab and Shift+Tab leave the grid instead of walking its cells.
  setTabKeyNavigation(false);

  FLeft = NewFixedView();
  FTop = NewFixedView();
  FCorner = NewFixedView();

  // The fixed views follow the grid's scrolling: the top row sideways, the left column up and
  // down. Their own scroll bars stay hidden; wheel turns over them go to the grid.
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, FTop->horizontalScrollBar(),
          &QScrollBar::setValue);
  connect(verticalScrollBar(), &QScrollBar::valueChanged, FLeft->verticalScrollBar(),
          &QScrollBar::setValue);
  // Should a fixed view scroll by itself all the same, the grid follows it or it goes back.
  connect(FTop->horizontalScrollBar(), &QScrollBar::valueChanged, horizontalScrollBar(),
          &QScrollBar::setValue);
  connect(FLeft->verticalScrollBar(), &QScrollBar::valueChanged, verticalScrollBar(),
          &QScrollBar::setValue);
  for (QScrollBar* pinned : {FTop->verticalScrollBar(), FLeft->horizontalScrollBar(),
                             FCorner->horizontalScrollBar(), FCorner->verticalScrollBar()})
    connect(pinned, &QScrollBar::valueChanged, pinned, [pinned](int value) {
      if (value != 0) pinned->setValue(0);
    });
  connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this] { LayoutFixedViews(); });
  connect(verticalHeader(), &QHeaderView::sectionResized, this, [this] { LayoutFixedViews(); });
  connect(FModel, &QAbstractItemModel::modelReset, this, [this] {
    for (QTableView* view : {static_cast<QTableView*>(this), FLeft, FTop, FCorner})
      ApplySectionSizes(view);
    LayoutFixedViews();
  });

  FModel->SetFixed(FFixedCols, FFixedRows);
  FModel->Resize(5, 5);
}

TStringGrid::~TStringGrid() = default;

QTableView* TStringGrid::NewFixedView() {
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(FixedViewAccessible);
    return true;
  }();
  (void)factoryInstalled;
  auto* view = new TFixedView;
  view->setProperty(kFixedViewProperty, true);  // before it is shown to anyone
  view->setParent(this);
  SetUpView(view);
  view->setModel(FModel);
  view->setItemDelegate(itemDelegate());
  view->setFrameShape(QFrame::NoFrame);
  view->setFocusPolicy(Qt::NoFocus);
  view->setAutoScroll(false);  // a click on a cell cut off at an edge must not scroll it alone
  view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view->viewport()->installEventFilter(this);
  return view;
}

bool TStringGrid::eventFilter(QObject* watched, QEvent* event) {
  // Only wheel turns over the fixed views go to the grid: the grid's own scroll bars pass wheel
  // events through here too, and sending those back to the viewport would never end.
  const bool fixedView =
      FCorner != nullptr && (watched == FLeft->viewport() || watched == FTop->viewport() ||
                             watched == FCorner->viewport());
  if (event->type() == QEvent::Wheel && fixedView) {
    QApplication::sendEvent(viewport(), event);
    return true;
  }
  return QTableView::eventFilter(watched, event);
}

bool TStringGrid::event(QEvent* event) {
  const bool handled = QTableView::event(event);
  // The frame shows the keyboard focus in the highlight colour: no cell ever shows it.
  if (event->type() == QEvent::Paint && hasFocus()) {
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
  }
  return handled;
}

void TStringGrid::focusInEvent(QFocusEvent* event) {
  QTableView::focusInEvent(event);
  update();
}

void TStringGrid::focusOutEvent(QFocusEvent* event) {
  QTableView::focusOutEvent(event);
  update();
}

void TStringGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  // QTableView would tell screen readers the cell by its place among cells and headers; the
  // grid's accessible table (StringGridAccessible.cpp) has no headers of their own, its fixed
  // cells being cells, so the cursor cell is told by its place among the cells.
  QAbstractItemView::currentChanged(current, previous);
  if (current.isValid() && hasFocus() && ScreenReadersListen()) {
    QAccessibleEvent focus(this, QAccessible::Focus);
    focus.setChild(current.row() * ColCount() + current.column());
    TellScreenReaders(focus);
  }
}

namespace {

// The least scrolling along one axis (per item: the bar's value is the first section at the
// viewport's edge) that shows section whole beside the fixed sections before it.
void ScrollSectionIntoSight(const QHeaderView* header, QScrollBar* bar, int section, int fixed,
                            int extent) {
  if (section < fixed || section >= header->count()) return;  // fixed sections never scroll
  int fixedSize = 0;
  for (int i = 0; i < fixed; ++i) fixedSize += header->sectionSize(i);
  const int start = header->sectionPosition(section);
  const int end = start + header->sectionSize(section);
  int value = std::clamp(bar->value(), 0, header->count() - 1);
  if (start < header->sectionPosition(value) + fixedSize) {
    while (value > 0 && header->sectionPosition(value) + fixedSize > start) --value;
  } else {
    while (value < section && end - header->sectionPosition(value) > extent) ++value;
  }
  bar->setValue(std::clamp(value, bar->minimum(), bar->maximum()));
}

}  // namespace

void TStringGrid::scrollTo(const QModelIndex& index, ScrollHint /*hint*/) {
  if (!index.isValid()) return;
  ScrollSectionIntoSight(verticalHeader(), verticalScrollBar(), index.row(),
                         std::min(FFixedRows, RowCount()), viewport()->height());
  ScrollSectionIntoSight(horizontalHeader(), horizontalScrollBar(), index.column(),
                         std::min(FFixedCols, ColCount()), viewport()->width());
}

void TStringGrid::ApplySectionSizes(QTableView* view) const {
  // A section holds the cell and the grid line to its right or below it.
  view->horizontalHeader()->setDefaultSectionSize(FColWidth + 1);
  view->verticalHeader()->setDefaultSectionSize(FRowHeight + 1);
  for (int c = 0; c < FModel->Cols(); ++c) view->setColumnWidth(c, FColWidth + 1);
  for (int r = 0; r < FModel->Rows(); ++r) view->setRowHeight(r, FRowHeight + 1);
}

void TStringGrid::updateGeometries() {
  QTableView::updateGeometries();
  AlignToCells(this);
  LayoutFixedViews();
}

void TStringGrid::scrollContentsBy(int dx, int dy) {
  QTableView::scrollContentsBy(dx, dy);
  AlignToCells(this);
}

void TStringGrid::LayoutFixedViews() {
  if (FCorner == nullptr) return;  // still constructing
  const int fixedCols = std::min(FFixedCols, FModel->Cols());
  const int fixedRows = std::min(FFixedRows, FModel->Rows());
  int width = 0;
  for (int c = 0; c < fixedCols; ++c) width += columnWidth(c);
  int height = 0;
  for (int r = 0; r < fixedRows; ++r) height += rowHeight(r);
  const QRect area = viewport()->geometry();
  width = std::min(width, area.width());
  height = std::min(height, area.height());

  FLeft->setGeometry(area.x(), area.y(), width, area.height());
  FTop->setGeometry(area.x(), area.y(), area.width(), height);
  FCorner->setGeometry(area.x(), area.y(), width, height);
  FLeft->setVisible(width > 0);
  FTop->setVisible(height > 0);
  FCorner->setVisible(width > 0 && height > 0);
  FLeft->raise();
  FTop->raise();
  FCorner->raise();
  FTop->horizontalScrollBar()->setValue(horizontalScrollBar()->value());
  FTop->verticalScrollBar()->setValue(0);
  FLeft->verticalScrollBar()->setValue(verticalScrollBar()->value());
  FLeft->horizontalScrollBar()->setValue(0);
  FCorner->horizontalScrollBar()->setValue(0);
  FCorner->verticalScrollBar()->setValue(0);
}

int TStringGrid::ColCount() const { return FModel->Cols(); }
void TStringGrid::SetColCount(int count) { FModel->Resize(count, FModel->Rows()); }
int TStringGrid::RowCount() const { return FModel->Rows(); }
void TStringGrid::SetRowCount(int count) { FModel->Resize(FModel->Cols(), count); }
int TStringGrid::FixedCols() const { return FFixedCols; }
int TStringGrid::FixedRows() const { return FFixedRows; }

void TStringGrid::SetFixedCols(int count) {
  FFixedCols = std::max(count, 0);
  FModel->SetFixed(FFixedCols, FFixedRows);
  LayoutFixedViews();
  // Cells change between the fixed and the scrolling style: every view paints afresh.
  for (QTableView* view : {static_cast<QTableView*>(this), FLeft, FTop, FCorner})
    view->viewport()->update();
}

void TStringGrid::SetFixedRows(int count) {
  FFixedRows = std::max(count, 0);
  FModel->SetFixed(FFixedCols, FFixedRows);
  LayoutFixedViews();
  // Cells change between the fixed and the scrolling style: every view paints afresh.
  for (QTableView* view : {static_cast<QTableView*>(this), FLeft, FTop, FCorner})
    view->viewport()->update();
}

void TStringGrid::SetDefaultColWidth(int width) {
  FColWidth = std::max(width, 0);
  for (QTableView* view : {static_cast<QTableView*>(this), FLeft, FTop, FCorner})
    ApplySectionSizes(view);
  LayoutFixedViews();
}

int TStringGrid::DefaultColWidth() const { return FColWidth; }

void TStringGrid::SetDefaultRowHeight(int height) {
  FRowHeight = std::max(height, 0);
  for (QTableView* view : {static_cast<QTableView*>(this), FLeft, FTop, FCorner})
    ApplySectionSizes(view);
  LayoutFixedViews();
}

QString TStringGrid::Cell(int column, int row) const { return FModel->Cell(column, row); }

void TStringGrid::SetCell(int column, int row, const QString& text) {
  FModel->SetCell(column, row, text);
}

QColor TStringGrid::FixedColor() const { return palette().color(QPalette::Button); }

QRect TStringGrid::CellRect(int column, int row) const {
  if (column < 0 || row < 0 || column >= ColCount() || row >= RowCount()) return {};
  const bool fixedCol = column < FFixedCols;
  const bool fixedRow = row < FFixedRows;
  const QTableView* view = fixedCol && fixedRow ? FCorner
                           : fixedRow           ? FTop
                           : fixedCol           ? FLeft
                                                : static_cast<const QTableView*>(this);
  const QModelIndex index = FModel->index(row, column);
  QRect rect = view->visualRect(index);
  rect = rect.intersected(view->viewport()->rect());
  // Cells scrolled under the fixed views are out of sight.
  const int fixedWidth = FLeft->isVisible() ? FLeft->width() : 0;
  const int fixedHeight = FTop->isVisible() ? FTop->height() : 0;
  if (view == this)
    rect = rect.intersected(viewport()->rect().adjusted(fixedWidth, fixedHeight, 0, 0));
  else if (view == FLeft)
    rect = rect.intersected(FLeft->viewport()->rect().adjusted(0, fixedHeight, 0, 0));
  else if (view == FTop)
    rect = rect.intersected(FTop->viewport()->rect().adjusted(fixedWidth, 0, 0, 0));
  if (rect.isEmpty()) return {};
  return rect.translated(view->viewport()->mapTo(this, QPoint(0, 0)));
}

void TStringGrid::PaintCell(QPainter& painter, int column, int row, const QRect& rect,
                            const TGridDrawState& state) const {
  painter.setClipRect(rect);
  painter.setFont(font());
  const QPalette& colours = palette();
  painter.setBrush(state.Fixed ? FixedColor() : colours.color(QPalette::Base));
  painter.setPen(state.Fixed ? colours.color(QPalette::ButtonText) : colours.color(QPalette::Text));
  if (OnDrawCell) {
    OnDrawCell(painter, column, row, rect, state);
    return;
  }
  painter.fillRect(rect, painter.brush());
  painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, Cell(column, row));
}
