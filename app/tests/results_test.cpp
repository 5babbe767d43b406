// The results tab on the real window: the history list and its numbering, the results grid
// with its texts and colours, the summary box, selection by mouse and keys, and what a screen
// reader reads from the grid.

#include <stdlib.h>

#include <QAccessible>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QWheelEvent>
#include <functional>

#include "../../training/tests/HistoryBuilder.h"
#include "FormFixture.h"
#include "Payload.h"
#include "ScreenReaderEvents.h"

namespace {

// The history list's time text follows the user's locale; these tests read it in Japanese.
const bool kLocalePinned = [] {
  setenv("LC_ALL", "ja_JP.UTF-8", 1);
  setenv("TZ", "Asia/Tokyo", 1);
  return true;
}();

const QColor kLightBlue(200, 200, 255);
const QColor kWhite(255, 255, 255);

using TQuestions = std::vector<std::pair<std::int32_t, std::int32_t>>;  // chord, given

struct TEntry {
  TDateTime Time;
  const TTrainingMenu* Menu;
  TQuestions Questions;
};

std::unique_ptr<TTrainingMenu> Menu(const char* title, std::int32_t questionCount,
                                    const std::vector<const char*>& names) {
  auto menu = std::make_unique<TTrainingMenu>();
  menu->Title = Cp932FromUtf8(title);
  menu->QuestionCount = questionCount;
  std::int32_t note = 60;
  for (const char* name : names) {
    menu->AddChord(std::vector<std::int32_t>{note, note + 4, note + 7}, Cp932FromUtf8(name));
    ++note;
  }
  return menu;
}

// The worked example's menu: ドミソ4 and シレソ3, four questions.
std::unique_ptr<TTrainingMenu> ExampleMenu() {
  auto menu = std::make_unique<TTrainingMenu>();
  menu->Title = Cp932FromUtf8("例");
  menu->QuestionCount = 4;
  menu->AddChord(std::vector<std::int32_t>{60, 64, 67}, Cp932FromUtf8("ドミソ4"));
  menu->AddChord(std::vector<std::int32_t>{59, 62, 67}, Cp932FromUtf8("シレソ3"));
  return menu;
}

const TQuestions kWorkedExample = {{0, 0}, {0, 1}, {1, 1}, {1, 1}};

class ResultsTest : public TFormFixture {
 protected:
  // Writes records.dat with these entries, oldest first, as the program writes it.
  void WriteRecords(const std::vector<TEntry>& entries) {
    TMemoryStream payload;
    payload.WriteInt32(static_cast<std::int32_t>(entries.size()));
    for (const TEntry& entry : entries) {
      payload.WriteDouble(entry.Time);
      payload.WriteInt32(static_cast<std::int32_t>(entry.Questions.size()));
      for (const auto& [chord, given] : entry.Questions) {
        payload.WriteInt32(chord);
        payload.WriteInt32(given);
      }
      entry.Menu->SaveToStream(payload);
    }
    WriteFile("records.dat", ToQByteArray(Compress(payload.Data())));
  }

  void WriteMenus(const std::vector<const TTrainingMenu*>& list) {
    TMenuManager menus;
    for (const TTrainingMenu* menu : list) menus.Add(menu->Clone());
    menus.SaveToFile(PathOf("menus.dat").toStdString());
  }

  // The results of one test of a menu with 30 answers, a grid larger than the page.
  void ShowThirtyAnswers() {
    std::vector<std::string> storage;
    for (int i = 0; i < 30; ++i) storage.push_back("和音" + std::to_string(i));
    std::vector<const char*> names;
    for (const std::string& s : storage) names.push_back(s.c_str());
    const auto menu = Menu("大きい", 2, names);
    WriteRecords({{At(2015, 1, 1, 1), menu.get(), {{0, 0}, {29, 29}}}});
    StartOnResults();
    ClickLine(History(), 0);
  }

  // Starts the window and brings the results tab to the front.
  void StartOnResults() {
    Start();
    Find<QTabWidget>("PageControl1")->setCurrentWidget(Find<QWidget>("TabSheet3"));
    QCoreApplication::processEvents();
  }

  TStringGrid* Grid() const { return Find<TStringGrid>("StringGrid1"); }
  QPlainTextEdit* Summary() const { return Find<QPlainTextEdit>("Memo1"); }
  QListView* History() const { return Find<QListView>("ListBox2"); }
  int HistoryCount() const { return History()->model()->rowCount(); }
  qsizetype Selected() const { return History()->selectionModel()->selectedRows().size(); }
  QRect LineRect(int row) const { return History()->visualRect(History()->model()->index(row, 0)); }

  QStringList HistoryLines() const {
    QStringList lines;
    for (int i = 0; i < HistoryCount(); ++i)
      lines << History()->model()->index(i, 0).data().toString();
    return lines;
  }

  // Every cell text, row by row.
  std::vector<QStringList> Cells() const {
    std::vector<QStringList> rows;
    for (int r = 0; r < Grid()->RowCount(); ++r) {
      QStringList row;
      for (int c = 0; c < Grid()->ColCount(); ++c) row << Grid()->Cell(c, r);
      rows.push_back(row);
    }
    return rows;
  }

  void CtrlClickLine(int row) {
    const QRect rect = LineRect(row);
    QTest::mouseClick(History()->viewport(), Qt::LeftButton, Qt::ControlModifier, rect.center());
  }

  // The fill and the text colour that the paint routine gives a cell, selected and focused as
  // the grid reports it. The text colour is read from the pen the routine leaves.
  struct TPainted {
    QColor Fill;
    QColor Text;
  };
  TPainted Paint(int column, int row, bool selected = false) const {
    QImage image(66, 26, QImage::Format_RGB32);
    image.fill(Qt::red);
    QPainter painter(&image);
    TGridDrawState state;
    state.Fixed = column < Grid()->FixedCols() || row < Grid()->FixedRows();
    state.Selected = selected;
    state.Focused = selected;
    Grid()->PaintCell(painter, column, row, QRect(0, 0, 65, 25), state);
    const QColor text = painter.pen().color();
    painter.end();
    // A corner pixel: the fill, away from any centred text.
    return {image.pixelColor(1, 1), text};
  }

  // The colour on screen at a cell's top-left corner.
  QColor OnScreen(const QImage& shot, int column, int row) const {
    const QRect rect = Grid()->CellRect(column, row);
    EXPECT_FALSE(rect.isEmpty()) << column << "," << row;
    return shot.pixelColor(rect.topLeft() + QPoint(1, 1));
  }
};

TEST_F(ResultsTest, DesignStateAfterStartUp) {
  StartOnResults();
  TStringGrid* grid = Grid();
  EXPECT_EQ(grid->ColCount(), 13);
  EXPECT_EQ(grid->RowCount(), 14);
  EXPECT_EQ(grid->FixedCols(), 1);
  EXPECT_EQ(grid->FixedRows(), 1);
  EXPECT_EQ(grid->DefaultColWidth(), 65);
  for (const QStringList& row : Cells())
    for (const QString& cell : row) EXPECT_EQ(cell, "");
  EXPECT_EQ(Summary()->toPlainText(), "Memo1");
  EXPECT_EQ(HistoryCount(), 0);
  EXPECT_EQ(History()->selectionMode(), QAbstractItemView::ExtendedSelection);

  // Light blue on the diagonal from (1, 2) to (12, 13), white elsewhere, fixed cells as fixed.
  int lightBlue = 0;
  for (int r = 1; r < 14; ++r)
    for (int c = 1; c < 13; ++c) {
      const QColor expected = c + 1 == r ? kLightBlue : kWhite;
      EXPECT_EQ(Paint(c, r).Fill, expected) << c << "," << r;
      lightBlue += Paint(c, r).Fill == kLightBlue;
    }
  EXPECT_EQ(lightBlue, 12);
  EXPECT_EQ(Paint(0, 1).Fill, grid->FixedColor());
  EXPECT_EQ(Paint(2, 0).Fill, grid->FixedColor());
  EXPECT_NE(grid->FixedColor(), kWhite);
}

TEST_F(ResultsTest, WorkedExample) {
  const auto menu = ExampleMenu();
  WriteRecords({{At(2010, 1, 2, 12), menu.get(), kWorkedExample}});
  StartOnResults();
  EXPECT_EQ(HistoryLines(), QStringList({"1: 2010/01/02 12:00:00"}));
  ClickLine(History(), 0);

  TStringGrid* grid = Grid();
  EXPECT_EQ(grid->ColCount(), 4);
  EXPECT_EQ(grid->RowCount(), 5);
  EXPECT_EQ(grid->FixedCols(), 2);
  EXPECT_EQ(grid->FixedRows(), 3);
  const std::vector<QStringList> expected = {
      {"回答＼問題", "", "ドミソ4", "シレソ3"},
      {"", "", "50%", "67%"},
      {"", "", "50%", "100%"},
      {"ドミソ4", "100%", "1", "0"},
      {"シレソ3", "67%", "1", "2"},
  };
  EXPECT_EQ(Cells(), expected);
  EXPECT_EQ(Summary()->toPlainText(),
            "全体の正答率: 75.00%\nドミソ4の正答率: 50.00%\nシレソ3の正答率: 100.00%");

  // The paint routine: the right answers light blue, the rest white, black text, selected or not.
  for (bool selected : {false, true}) {
    EXPECT_EQ(Paint(2, 3, selected).Fill, kLightBlue);
    EXPECT_EQ(Paint(3, 4, selected).Fill, kLightBlue);
    EXPECT_EQ(Paint(3, 3, selected).Fill, kWhite);
    EXPECT_EQ(Paint(2, 4, selected).Fill, kWhite);
    EXPECT_EQ(Paint(2, 3, selected).Text, QColor(Qt::black));
    EXPECT_EQ(Paint(3, 3, selected).Text, QColor(Qt::black));
  }
  // Fixed cells, the figures included, keep the grid's fixed style.
  for (auto [c, r] : {std::pair{0, 0}, {1, 3}, {2, 1}, {3, 2}, {1, 2}}) {
    EXPECT_EQ(Paint(c, r).Fill, grid->FixedColor()) << c << "," << r;
    EXPECT_EQ(Paint(c, r).Text, grid->palette().color(QPalette::ButtonText));
  }

  // The same colours on screen, through the grid's own painting.
  QCoreApplication::processEvents();
  const QImage shot = grid->grab().toImage();
  EXPECT_EQ(OnScreen(shot, 2, 3), kLightBlue);
  EXPECT_EQ(OnScreen(shot, 3, 4), kLightBlue);
  EXPECT_EQ(OnScreen(shot, 3, 3), kWhite);
  EXPECT_EQ(OnScreen(shot, 2, 4), kWhite);
  EXPECT_EQ(OnScreen(shot, 0, 3), grid->FixedColor());
  EXPECT_EQ(OnScreen(shot, 3, 1), grid->FixedColor());
}

TEST_F(ResultsTest, ScreenReadersReadTheGridAsATable) {
  const auto menu = ExampleMenu();
  WriteRecords({{At(2010, 1, 2, 12), menu.get(), kWorkedExample}});
  StartOnResults();
  ClickLine(History(), 0);
  QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(Grid());
  ASSERT_NE(grid, nullptr);
  QAccessibleTableInterface* table = grid->tableInterface();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->rowCount(), 5);
  EXPECT_EQ(table->columnCount(), 4);
  const auto text = [&](int row, int column) {
    QAccessibleInterface* cell = table->cellAt(row, column);
    return cell ? cell->text(QAccessible::Name) : QStringLiteral("<none>");
  };
  EXPECT_EQ(text(0, 0), "回答＼問題");
  EXPECT_EQ(text(0, 2), "ドミソ4");
  EXPECT_EQ(text(1, 3), "67%");
  EXPECT_EQ(text(3, 0), "ドミソ4");
  EXPECT_EQ(text(4, 1), "67%");
  EXPECT_EQ(text(4, 3), "2");
  EXPECT_EQ(text(1, 0), "");
  // Nothing in the grid can be selected or edited, so no cell offers an action, and every cell
  // is the grid's child at the index a screen reader walking the children finds it.
  for (int row = 0; row < table->rowCount(); ++row)
    for (int column = 0; column < table->columnCount(); ++column) {
      SCOPED_TRACE(testing::Message() << row << "," << column);
      QAccessibleInterface* cell = table->cellAt(row, column);
      ASSERT_NE(cell, nullptr);
      EXPECT_EQ(cell->role(), QAccessible::Cell);
      EXPECT_EQ(cell->actionInterface(), nullptr);
      EXPECT_TRUE(cell->state().readOnly);
      EXPECT_EQ(cell->parent(), grid);
      const int index = grid->indexOfChild(cell);
      EXPECT_EQ(index, row * table->columnCount() + column);
      EXPECT_EQ(grid->child(index), cell);
    }
  EXPECT_EQ(grid->childCount(), 20);
  EXPECT_EQ(table->cellAt(5, 0), nullptr);
  EXPECT_EQ(table->cellAt(0, 4), nullptr);
}

TEST_F(ResultsTest, ScreenReadersReadTheFixedCellsAsHeaders) {
  const auto menu = ExampleMenu();
  WriteRecords({{At(2010, 1, 2, 12), menu.get(), kWorkedExample}});
  StartOnResults();
  ClickLine(History(), 0);
  QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(Grid());
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->text(QAccessible::Name), "成績表");
  QAccessibleTableInterface* table = grid->tableInterface();
  ASSERT_NE(table, nullptr);
  struct TCase {
    int Row, Column;
    const char* RowHeader;
    const char* ColumnHeader;
  };
  // A count reads between the given answer (its row) and the asked one (its column).
  for (const TCase& c : {TCase{3, 2, "ドミソ4 100%", "ドミソ4 50% 50%"},
                         TCase{4, 3, "シレソ3 67%", "シレソ3 67% 100%"},
                         TCase{3, 3, "ドミソ4 100%", "シレソ3 67% 100%"}}) {
    SCOPED_TRACE(testing::Message() << c.Row << "," << c.Column);
    QAccessibleInterface* cell = table->cellAt(c.Row, c.Column);
    ASSERT_NE(cell, nullptr);
    QAccessibleTableCellInterface* cellInfo = cell->tableCellInterface();
    ASSERT_NE(cellInfo, nullptr);
    const QList<QAccessibleInterface*> rowHeaders = cellInfo->rowHeaderCells();
    const QList<QAccessibleInterface*> columnHeaders = cellInfo->columnHeaderCells();
    ASSERT_EQ(rowHeaders.size(), 1);
    ASSERT_EQ(columnHeaders.size(), 1);
    EXPECT_EQ(rowHeaders[0]->text(QAccessible::Name), QString::fromUtf8(c.RowHeader));
    EXPECT_EQ(columnHeaders[0]->text(QAccessible::Name), QString::fromUtf8(c.ColumnHeader));
    // The toolkit hands header cells over without keeping them.
    for (QAccessibleInterface* header : rowHeaders + columnHeaders)
      QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(header));
  }
}

TEST_F(ResultsTest, TheFixedViewsAreNoExtraTablesForScreenReaders) {
  const auto menu = ExampleMenu();
  WriteRecords({{At(2010, 1, 2, 12), menu.get(), kWorkedExample}});
  StartOnResults();
  ClickLine(History(), 0);
  // Walk everything a screen reader can reach from the results page: one table, the grid.
  int tables = 0;
  std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* node,
                                                             int depth) {
    if (!node || depth > 12) return;
    if (node->role() == QAccessible::Table) ++tables;  // lists answer as tables too, but as lists
    if (node->role() == QAccessible::Cell) return;     // cells have no children worth a walk
    for (int i = 0; i < node->childCount(); ++i) walk(node->child(i), depth + 1);
  };
  walk(QAccessible::queryAccessibleInterface(Form->findChild<QWidget*>("TabSheet3")), 0);
  EXPECT_EQ(tables, 1);
  // Asked for directly, the views that keep the fixed cells in place are no tables either.
  int views = 0;
  for (QTableView* view : Grid()->findChildren<QTableView*>()) {
    ++views;
    QAccessibleInterface* overlay = QAccessible::queryAccessibleInterface(view);
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->tableInterface(), nullptr);
    EXPECT_NE(overlay->role(), QAccessible::Table);
    EXPECT_TRUE(overlay->state().invisible);
    EXPECT_EQ(overlay->childCount(), 0);
  }
  EXPECT_EQ(views, 3);
}

TEST_F(ResultsTest, ScrolledToItsEndTheGridShowsNoPartialRowOrColumn) {
  ShowThirtyAnswers();
  TStringGrid* grid = Grid();
  for (QSize extra : {QSize(0, 0), QSize(7, 11), QSize(30, 13), QSize(51, 3)}) {
    SCOPED_TRACE(testing::Message() << extra.width() << "x" << extra.height());
    Form->resize(QSize(789, 703) + extra);
    QCoreApplication::processEvents();
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum());
    QCoreApplication::processEvents();
    const QRect fixedCorner = grid->CellRect(1, 2);
    ASSERT_FALSE(fixedCorner.isEmpty());
    const int rowHeight = fixedCorner.height();
    const int columnWidth = fixedCorner.width();
    // Every row shown below the fixed rows is whole, and the first starts right below them, after
    // the grid line.
    int firstRow = -1;
    for (int r = 3; r < grid->RowCount(); ++r) {
      const QRect cell = grid->CellRect(0, r);
      if (cell.isEmpty()) continue;
      if (firstRow < 0) {
        firstRow = r;
        EXPECT_EQ(cell.top(), fixedCorner.bottom() + 2) << r;
      }
      EXPECT_EQ(cell.height(), rowHeight) << r;
    }
    EXPECT_GT(firstRow, 3);
    EXPECT_FALSE(grid->CellRect(0, grid->RowCount() - 1).isEmpty());
    int firstColumn = -1;
    for (int c = 2; c < grid->ColCount(); ++c) {
      const QRect cell = grid->CellRect(c, 0);
      if (cell.isEmpty()) continue;
      if (firstColumn < 0) {
        firstColumn = c;
        EXPECT_EQ(cell.left(), fixedCorner.right() + 2) << c;
      }
      EXPECT_EQ(cell.width(), columnWidth) << c;
    }
    EXPECT_GT(firstColumn, 2);
    EXPECT_FALSE(grid->CellRect(grid->ColCount() - 1, 0).isEmpty());
  }
}

// The cells a screen reader is told have the focus, as the grid tells them.
QList<QAccessibleInterface*> gFocusedCells;

void KeepFocusedCell(QAccessibleEvent* event) {
  if (event->type() == QAccessible::Focus && event->child() >= 0)
    gFocusedCells << event->accessibleInterface();
}

TEST_F(ResultsTest, TheCursorCellIsTheOneToldToScreenReadersAndShowsWhole) {
  ShowThirtyAnswers();
  TStringGrid* grid = Grid();
  ASSERT_EQ(grid->RowCount(), 33);
  ASSERT_EQ(grid->ColCount(), 32);
  gFocusedCells.clear();
  const TScreenReaderListener previous = InstallScreenReaderListener(KeepFocusedCell);
  grid->setFocus();
  ASSERT_TRUE(grid->hasFocus());
  QAccessibleInterface* table = QAccessible::queryAccessibleInterface(grid);
  struct TStep {
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
  };
  std::vector<TStep> steps = {{Qt::Key_Down, {}},  {Qt::Key_Right, {}},
                              {Qt::Key_Right, {}}, {Qt::Key_Down, {}},
                              {Qt::Key_Down, {}},  {Qt::Key_End, Qt::ControlModifier}};
  // From the far corner back up and left past the fixed rows and columns, and down again.
  for (int i = 0; i < 32; ++i) steps.push_back({Qt::Key_Up, {}});
  for (int i = 0; i < 31; ++i) steps.push_back({Qt::Key_Left, {}});
  for (int i = 0; i < 20; ++i) steps.push_back({Qt::Key_PageDown, {}});
  steps.push_back({Qt::Key_Home, Qt::ControlModifier});
  const QSize whole = grid->CellRect(0, 0).size();  // the corner cell never scrolls
  QModelIndex before = grid->currentIndex();
  for (const TStep& step : steps) {
    gFocusedCells.clear();
    QTest::keyClick(grid, step.Key, step.Modifiers);
    const QModelIndex current = grid->currentIndex();
    SCOPED_TRACE(testing::Message()
                 << step.Key << " to " << current.row() << "," << current.column());
    ASSERT_TRUE(current.isValid());
    // A move tells the cursor cell, which is the grid's focused child.
    if (current != before) {
      ASSERT_EQ(gFocusedCells.size(), 1);
      QAccessibleInterface* told = gFocusedCells.back();
      ASSERT_NE(told, nullptr);
      ASSERT_NE(told->tableCellInterface(), nullptr);
      EXPECT_EQ(told->tableCellInterface()->rowIndex(), current.row());
      EXPECT_EQ(told->tableCellInterface()->columnIndex(), current.column());
      EXPECT_EQ(told, table->focusChild());
      EXPECT_TRUE(told->state().focused);
    }
    before = current;
    // It shows whole, not under the fixed rows or columns.
    EXPECT_EQ(grid->CellRect(current.column(), current.row()).size(), whole);
  }
  EXPECT_EQ(grid->currentIndex(), grid->model()->index(0, 0));
  // Ctrl+End: the last cell is told.
  gFocusedCells.clear();
  QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
  ASSERT_EQ(gFocusedCells.size(), 1);
  ASSERT_NE(gFocusedCells[0], nullptr);
  EXPECT_EQ(gFocusedCells[0]->text(QAccessible::Name), grid->Cell(31, 32));
  EXPECT_EQ(gFocusedCells[0]->tableCellInterface()->rowIndex(), 32);
  EXPECT_EQ(gFocusedCells[0]->tableCellInterface()->columnIndex(), 31);
  InstallScreenReaderListener(previous);
}

TEST_F(ResultsTest, HistoryLinesAreNumberedByMostRecentMenu) {
  const auto a = Menu("A", 1, {"ドミソ4", "シレソ3"});
  const auto b = Menu("B", 1, {"ドミソ4", "ファラド4"});
  WriteRecords({{At(2010, 1, 2, 9, 5, 7), a.get(), {{0, 0}}},
                {At(2010, 1, 3), b.get(), {{1, 1}}},
                {At(2010, 1, 4, 23, 59, 59), a.get(), {{1, 0}}}});
  WriteMenus({a.get(), b.get()});
  StartOnResults();
  EXPECT_EQ(HistoryLines(),
            QStringList({"1: 2010/01/04 23:59:59", "2: 2010/01/03", "1: 2010/01/02 9:05:07"}));

  // An evaluation stands in the grid and the summary box.
  ClickLine(History(), 0);
  const std::vector<QStringList> shown = Cells();
  const QString summary = Summary()->toPlainText();
  EXPECT_EQ(summary, "全体の正答率: 0.00%\nドミソ4の正答率: -100.00%\nシレソ3の正答率: 0.00%");

  // A test of B on the test tab: one question, answered.
  auto* pages = Find<QTabWidget>("PageControl1");
  pages->setCurrentWidget(Find<QWidget>("TabSheet2"));
  QCoreApplication::processEvents();
  ClickLine(List("ListBox3"), 1);
  Clock.Advance(0);
  Click(Button("Button3"));
  Clock.Advance(2000);
  ASSERT_EQ(Form->Trainer().Position(), 0);
  ASSERT_EQ(AnswerButtons().size(), 2);
  Click(AnswerButtons().at(0));
  ASSERT_EQ(Form->Records().Count(), 4);

  // The new entry is the top line, numbered 1; B's other entry follows its menu's new number.
  const QStringList lines = HistoryLines();
  ASSERT_EQ(lines.size(), 4);
  EXPECT_TRUE(lines[0].startsWith("1: ")) << lines[0].toStdString();
  EXPECT_EQ(lines.mid(1),
            QStringList({"2: 2010/01/04 23:59:59", "1: 2010/01/03", "2: 2010/01/02 9:05:07"}));
  EXPECT_TRUE(Selected() == 0);
  EXPECT_EQ(Cells(), shown);
  EXPECT_EQ(Summary()->toPlainText(), summary);
}

TEST_F(ResultsTest, EntriesOfOneMenuAddUpAndAnotherMenuIsMixed) {
  const auto menu = ExampleMenu();
  const auto other = Menu("別", 4, {"ドミソ4", "シレソ3"});
  WriteRecords({{At(2011, 5, 6, 7, 8, 9), other.get(), kWorkedExample},
                {At(2011, 5, 7, 7, 8, 9), menu->Clone().get(), {{1, 0}, {1, 0}, {0, 0}, {1, 1}}},
                {At(2011, 5, 8, 7, 8, 9), menu.get(), kWorkedExample}});
  StartOnResults();
  ClickLine(History(), 0);
  CtrlClickLine(1);
  ASSERT_EQ(Selected(), 2);
  EXPECT_EQ(HistoryLines(), QStringList({"1: 2011/05/08 7:08:09", "1: 2011/05/07 7:08:09",
                                         "2: 2011/05/06 7:08:09"}));
  // Table [correct][given]: ドミソ4 asked 3 times (2 right, 1 taken for シレソ3); シレソ3 asked 5
  // times (3 right, 2 taken for ドミソ4). Counts: (2,3)=2 (2,4)=1 (3,3)=2 (3,4)=3.
  const std::vector<QStringList> expected = {
      {"回答＼問題", "", "ドミソ4", "シレソ3"},
      {"", "", "33%", "45%"},
      {"", "", "67%", "60%"},
      {"ドミソ4", "50%", "2", "2"},
      {"シレソ3", "75%", "1", "3"},
  };
  EXPECT_EQ(Cells(), expected);
  EXPECT_EQ(Summary()->toPlainText(),
            "全体の正答率: 62.50%\nドミソ4の正答率: 66.67%\nシレソ3の正答率: 60.00%");

  // Adding an entry of another menu: the message, and the grid keeps the sum.
  CtrlClickLine(2);
  ASSERT_EQ(Selected(), 3);
  EXPECT_EQ(Summary()->toPlainText(), "複数のメニューが混在");
  EXPECT_EQ(Cells(), expected);
  EXPECT_EQ(Grid()->FixedCols(), 2);
  EXPECT_EQ(Grid()->FixedRows(), 3);

  // Deselecting every line at once changes nothing.
  History()->clearSelection();
  ASSERT_TRUE(Selected() == 0);
  EXPECT_EQ(Cells(), expected);
  EXPECT_EQ(Summary()->toPlainText(), "複数のメニューが混在");
  EXPECT_TRUE(Reports.isEmpty());
}

TEST_F(ResultsTest, ShiftAndControlKeysSelectRanges) {
  const auto menu = ExampleMenu();
  WriteRecords({{At(2012, 1, 1, 1), menu.get(), kWorkedExample},
                {At(2012, 1, 1, 2), menu.get(), kWorkedExample},
                {At(2012, 1, 1, 3), menu.get(), kWorkedExample}});
  StartOnResults();
  ClickLine(History(), 0);
  EXPECT_EQ(Grid()->Cell(3, 4), "2");
  History()->setFocus();
  QTest::keyClick(History(), Qt::Key_Down, Qt::ShiftModifier);
  ASSERT_EQ(Selected(), 2);
  EXPECT_EQ(Grid()->Cell(3, 4), "4");
  QTest::keyClick(History(), Qt::Key_End, Qt::ShiftModifier);
  ASSERT_EQ(Selected(), 3);
  EXPECT_EQ(Grid()->Cell(3, 4), "6");
  EXPECT_EQ(Grid()->Cell(2, 4), "3");
  // A key that changes nothing rebuilds the same grid.
  const std::vector<QStringList> before = Cells();
  QTest::keyClick(History(), Qt::Key_Shift);
  EXPECT_EQ(Cells(), before);
  // Ctrl+Space takes the current line out.
  QTest::keyClick(History(), Qt::Key_Space, Qt::ControlModifier);
  ASSERT_EQ(Selected(), 2);
  EXPECT_EQ(Grid()->Cell(3, 4), "4");
  // A click, then a Shift+click: the range between them.
  ClickLine(History(), 2);
  EXPECT_EQ(Grid()->Cell(3, 4), "2");
  QTest::mouseClick(History()->viewport(), Qt::LeftButton, Qt::ShiftModifier, LineRect(1).center());
  ASSERT_EQ(Selected(), 2);
  EXPECT_EQ(Grid()->Cell(3, 4), "4");
}

TEST_F(ResultsTest, DefaultMenuGivesAnEightByNineGridWithSixRightAnswerCells) {
  const auto menu = MakeDefaultMenu();
  TQuestions questions;
  for (int q = 0; q < 30; ++q) questions.push_back({q % 6, (q * 5) % 6});
  WriteRecords({{At(2013, 3, 4, 5, 6, 7), menu.get(), questions}});
  StartOnResults();
  ClickLine(History(), 0);
  ASSERT_EQ(Grid()->ColCount(), 8);
  ASSERT_EQ(Grid()->RowCount(), 9);
  int lightBlue = 0;
  for (int r = 3; r < 9; ++r)
    for (int c = 2; c < 8; ++c) {
      const bool right = c + 1 == r;
      EXPECT_EQ(Paint(c, r).Fill, right ? kLightBlue : kWhite) << c << "," << r;
      lightBlue += right;
    }
  EXPECT_EQ(lightBlue, 6);
  const QStringList names = {"ドミソ4", "シレソ3", "ドファラ4", "ラドファ3", "レソシ4", "ミソド4"};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(Grid()->Cell(i + 2, 0), names[i]);
    EXPECT_EQ(Grid()->Cell(0, i + 3), names[i]);
  }
  // Each answer asked 5 times; (q * 5) % 6 is right only for q % 6 == 0 and 3 of each six.
  EXPECT_EQ(Grid()->Cell(2, 2), "100%");
  EXPECT_EQ(Grid()->Cell(3, 2), "0%");
  EXPECT_EQ(Grid()->Cell(5, 2), "100%");
}

TEST_F(ResultsTest, AnAnswerNeverAskedShowsMinus100Percent) {
  const auto menu = Menu("三つ", 3, {"ドミソ4", "シレソ3", "ファラド4"});
  // The third answer is never asked, but once given.
  WriteRecords({{At(2014, 2, 3, 4, 5, 6), menu.get(), {{0, 0}, {1, 2}, {0, 1}}}});
  StartOnResults();
  ClickLine(History(), 0);
  ASSERT_EQ(Grid()->ColCount(), 5);
  EXPECT_EQ(Grid()->Cell(4, 1), "-100%");
  EXPECT_EQ(Grid()->Cell(4, 2), "-100%");
  EXPECT_EQ(Grid()->Cell(1, 5), "0%");  // given once, wrong
  for (int j = 3; j < 6; ++j) EXPECT_EQ(Grid()->Cell(4, j), "0");
  EXPECT_EQ(Grid()->Cell(1, 4), "0%");
  EXPECT_EQ(Grid()->Cell(3, 1), "0%");
  EXPECT_TRUE(Summary()->toPlainText().endsWith("ファラド4の正答率: -100.00%"));
}

TEST_F(ResultsTest, FixedRowsAndColumnsStayWhileTheGridScrolls) {
  std::vector<const char*> names;
  std::vector<std::string> storage;
  for (int i = 0; i < 24; ++i) storage.push_back("和音" + std::to_string(i));
  for (const std::string& s : storage) names.push_back(s.c_str());
  const auto menu = Menu("大きい", 2, names);
  WriteRecords({{At(2015, 1, 1, 1), menu.get(), {{0, 0}, {23, 23}}}});
  StartOnResults();
  ClickLine(History(), 0);
  TStringGrid* grid = Grid();
  ASSERT_EQ(grid->ColCount(), 26);
  QCoreApplication::processEvents();
  const QRect corner = grid->CellRect(0, 0);
  const QRect name5 = grid->CellRect(7, 0);
  ASSERT_FALSE(corner.isEmpty());
  ASSERT_FALSE(name5.isEmpty());
  ASSERT_TRUE(grid->horizontalScrollBar()->maximum() > 3);
  ASSERT_TRUE(grid->verticalScrollBar()->maximum() > 3);
  EXPECT_TRUE(grid->horizontalScrollBar()->hasTracking());
  EXPECT_TRUE(grid->verticalScrollBar()->hasTracking());

  grid->horizontalScrollBar()->setValue(3);
  grid->verticalScrollBar()->setValue(3);
  QCoreApplication::processEvents();
  // The fixed cells stand where they stood; the others have moved up and to the left.
  EXPECT_EQ(grid->CellRect(0, 0), corner);
  EXPECT_FALSE(grid->CellRect(1, 9).isEmpty());
  for (int hidden : {2, 3, 4}) EXPECT_TRUE(grid->CellRect(hidden, 9).isEmpty()) << hidden;
  for (int hidden : {3, 4, 5}) EXPECT_TRUE(grid->CellRect(9, hidden).isEmpty()) << hidden;
  EXPECT_EQ(grid->CellRect(10, 0).left(), name5.left());
  EXPECT_EQ(grid->CellRect(0, 9).top(), grid->CellRect(5, 9).top());
  EXPECT_EQ(grid->CellRect(5, 0).left(), grid->CellRect(5, 9).left());
  // On screen: fixed colours along the top and the left, the diagonal moved with the rest.
  const QImage shot = grid->grab().toImage();
  EXPECT_EQ(OnScreen(shot, 10, 0), grid->FixedColor());
  EXPECT_EQ(OnScreen(shot, 1, 9), grid->FixedColor());
  EXPECT_EQ(OnScreen(shot, 8, 9), kLightBlue);
  EXPECT_EQ(OnScreen(shot, 9, 9), kWhite);
}

// The grid on its own.

TEST(StringGridTest, CountsKeepTheTextsOfTheCellsThatRemain) {
  TStringGrid grid;
  grid.SetColCount(4);
  grid.SetRowCount(3);
  grid.SetCell(1, 2, "a");
  grid.SetCell(3, 0, "b");
  grid.SetCell(4, 0, "outside");
  grid.SetCell(-1, 0, "outside");
  EXPECT_EQ(grid.Cell(4, 0), "");
  EXPECT_EQ(grid.Cell(0, -1), "");
  grid.SetColCount(2);
  grid.SetRowCount(5);
  EXPECT_EQ(grid.ColCount(), 2);
  EXPECT_EQ(grid.RowCount(), 5);
  EXPECT_EQ(grid.Cell(1, 2), "a");
  grid.SetColCount(4);
  EXPECT_EQ(grid.Cell(3, 0), "");  // dropped with its column
  EXPECT_EQ(grid.model()->rowCount(), 5);
  EXPECT_EQ(grid.model()->columnCount(), 4);
  EXPECT_EQ(grid.model()->data(grid.model()->index(2, 1)).toString(), "a");
  EXPECT_EQ(grid.editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_EQ(grid.selectionMode(), QAbstractItemView::NoSelection);
  EXPECT_TRUE(grid.showGrid());
}

TEST(StringGridTest, WithoutAPaintRoutineCellsShowThePreparedColoursAndText) {
  TStringGrid grid;
  grid.SetColCount(3);
  grid.SetRowCount(3);
  QImage image(66, 26, QImage::Format_RGB32);
  image.fill(Qt::red);
  QPainter painter(&image);
  grid.PaintCell(painter, 0, 0, QRect(0, 0, 33, 25), TGridDrawState{true, false, false});
  grid.PaintCell(painter, 1, 1, QRect(33, 0, 33, 25), TGridDrawState{false, true, true});
  painter.end();
  EXPECT_EQ(image.pixelColor(1, 1), grid.FixedColor());
  EXPECT_EQ(image.pixelColor(34, 1), grid.palette().color(QPalette::Base));
}

TEST(StringGridTest, TheWheelOverTheFixedCellsScrollsTheGrid) {
  TStringGrid grid;
  grid.resize(300, 200);
  grid.SetColCount(30);
  grid.SetRowCount(40);
  grid.SetFixedCols(1);
  grid.SetFixedRows(1);
  grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  ASSERT_GT(grid.verticalScrollBar()->maximum(), 0);
  const QRect fixedCell = grid.CellRect(0, 5);
  ASSERT_FALSE(fixedCell.isEmpty());
  QWidget* under = grid.childAt(fixedCell.center());
  ASSERT_NE(under, nullptr);
  ASSERT_NE(under, grid.viewport());  // the fixed column lies over the grid's own cells
  const QPoint at = under->mapFrom(&grid, fixedCell.center());
  QWheelEvent wheel(at, under->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(under, &wheel);
  EXPECT_GT(grid.verticalScrollBar()->value(), 0);
  // The fixed column has followed: its row 5 has moved up with the rest.
  EXPECT_LT(grid.CellRect(0, 5).top(), fixedCell.top());
  EXPECT_EQ(grid.CellRect(0, 0).top(), grid.CellRect(1, 0).top());
}

TEST(StringGridTest, AClickOnACutOffFixedCellKeepsTheViewsTogether) {
  TStringGrid grid;
  grid.resize(300, 200);
  grid.SetColCount(30);
  grid.SetRowCount(40);
  grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  // The last column in sight is cut off at the right edge, in the fixed row as everywhere.
  int cut = 1;
  while (grid.CellRect(cut + 1, 0).width() > 0) ++cut;
  ASSERT_LT(grid.CellRect(cut, 0).width(), grid.DefaultColWidth());
  QWidget* top = grid.childAt(grid.CellRect(cut, 0).center());
  ASSERT_NE(top, nullptr);
  ASSERT_NE(top, grid.viewport());
  QTest::mouseClick(top, Qt::LeftButton, {}, top->mapFrom(&grid, grid.CellRect(cut, 0).center()));
  QWidget* left = grid.childAt(grid.CellRect(0, 7).center());
  QTest::mouseClick(left, Qt::LeftButton, {}, left->mapFrom(&grid, grid.CellRect(0, 7).center()));
  for (int c = 1; c <= cut; ++c) {
    if (!grid.CellRect(c, 3).isEmpty()) {
      EXPECT_EQ(grid.CellRect(c, 0).left(), grid.CellRect(c, 3).left()) << c;
    }
  }
  for (int r = 1; r < 8; ++r) {
    if (!grid.CellRect(3, r).isEmpty()) {
      EXPECT_EQ(grid.CellRect(0, r).top(), grid.CellRect(3, r).top()) << r;
    }
  }
}

}  // namespace
