// Results tab: the history list, the results grid and the summary box.

#include <QListView>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStringList>
#include <algorithm>
#include <vector>

#include "CourseTab.h"
#include "HistoryList.h"
#include "MainWindow.h"

namespace {

// Blue is the high byte of that value: 255 * 65536 + 200 * 256 + 200 = 16763080.
const QColor kRightAnswerColor(200, 200, 255);  // 16763080 in the grid's colour value

}  // namespace

void TForm1::RecordsChanged() {
  FHistoryLines->Reset(*FRecords);
  UpdateScores();
  TabSheet8->HistoryChanged();
}

std::vector<std::int32_t> TForm1::SelectedEntries() const {
  // The selected lines from the top down; line k stands for entry Count - 1 - k.
  const QModelIndexList selected = ListBox2->selectionModel()->selectedIndexes();
  std::vector<std::int32_t> rows;
  rows.reserve(static_cast<std::size_t>(selected.size()));
  for (const QModelIndex& index : selected) rows.push_back(index.row());
  // Qt returns selected indexes in no promised order; rising rows make the entries come out in
  // falling order.
  std::sort(rows.begin(), rows.end());
  std::vector<std::int32_t> entries;
  entries.reserve(rows.size());
  const std::int32_t count = FRecords->Count();
  // With 5 records, rows 0 and 3 give entries 4 and 1. A row at or past the count is dropped,
  // because it would give a negative entry.
  for (std::int32_t row : rows)
    if (row < count) entries.push_back(count - 1 - row);
  return entries;
}

// Scores the selected entries and shows them in the memo and the grid. A mixed selection replaces
// only the memo's text, and an empty one changes neither, so the earlier figures stay on display.
void TForm1::UpdateScores() {
  const std::vector<std::int32_t> entries = SelectedEntries();
  const TSelectionScore score = ScoreEntries(*FRecords, entries);
  if (score.Kind == TSelectionScore::TKind::Mixed) {
    Memo1->setPlainText(QStringLiteral("複数のメニューが混在"));
    return;
  }
  if (score.Kind == TSelectionScore::TKind::Empty) return;

  const TTrainingMenu* referenceMenu = FRecords->Items(score.Reference).Menu();
  // Stands in when the reference entry has no menu, since the summary is built from a menu object
  // and not a pointer.
  const TTrainingMenu noMenu;
  const TScoreTable& table = score.Table;
  const std::vector<std::string>& summary =
      FRecords->BuildSummary(referenceMenu != nullptr ? *referenceMenu : noMenu, table,
                             QString(QLocale::system().decimalPoint()).toStdString());
  QStringList summaryLines;
  for (const std::string& line : summary) summaryLines.append(FromCp932(line));
  Memo1->setPlainText(summaryLines.join(u'\n'));

  const auto n = static_cast<int>(score.Answers.Names.size());
  // Cells are addressed column first. Two leading columns hold the names and precision, three
  // leading rows the names, combined figure and accuracy, so 4 answers need 6 columns and 7 rows.
  StringGrid1->SetColCount(n + 2);
  StringGrid1->SetRowCount(n + 3);
  StringGrid1->SetFixedCols(2);
  StringGrid1->SetFixedRows(3);
  StringGrid1->SetCell(0, 0, QStringLiteral("回答＼問題"));
  for (int i = 0; i < n; ++i) {
    const QString name = FromCp932(score.Answers.Names[static_cast<std::size_t>(i)]);
    StringGrid1->SetCell(0, i + 3, name);
    StringGrid1->SetCell(i + 2, 0, name);
    StringGrid1->SetCell(i + 2, 1, QString::fromStdString(CombinedFigure(table, i)));
    StringGrid1->SetCell(1, i + 3, QString::fromStdString(PrecisionFigure(table, i)));
    StringGrid1->SetCell(i + 2, 2, QString::fromStdString(AccuracyFigure(table, i)));
  }
  // The first table index picks the column and the second the row: table[0][1] lands in column 2,
  // row 4.
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      StringGrid1->SetCell(
          i + 2, j + 3,
          QString::number(table[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]));
}

void TForm1::StringGrid1DrawCell(QPainter& painter, int column, int row, const QRect& rect,
                                 const TGridDrawState& state) {
  // Fixed cells keep the colours the grid prepared; every other cell follows one rule, selected
  // or focused alike, so no cell ever shows a selection colour.
  if (!state.Fixed) {
    // Equal table indexes meet where column + 1 == row, because the offsets are 2 and 3:
    // table[0][0] is drawn at column 2, row 3.
    painter.setBrush(column + 1 == row && column > 0 ? kRightAnswerColor : QColor(Qt::white));
    painter.setPen(QColor(Qt::black));
  }
  painter.fillRect(rect, painter.brush());
  painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, StringGrid1->Cell(column, row));
}

void TForm1::ConfusionPracticeButtonClick() {
  const TSelectionScore score = ScoreEntries(*FRecords, SelectedEntries());
  if (score.Kind == TSelectionScore::TKind::Empty) {
    ShowStatus(QStringLiteral("テストを選んでください"));
    return;
  }
  if (score.Kind == TSelectionScore::TKind::Mixed) {
    ShowStatus(QStringLiteral("複数のメニューが混在"));
    return;
  }
  // The reference entry is looked up only after the empty and mixed selections have been turned
  // away.
  const TTrainingMenu* menu = FRecords->Items(score.Reference).Menu();
  const std::optional<TConfusedPair> pair = MostConfusedPair(score.Table);
  if (menu == nullptr || !pair) {
    ShowStatus(QStringLiteral("選んだテストに取り違えはありません"));
    return;
  }
  // Owned here until the function ends, so the title can still be read after the menu has been
  // passed on.
  const std::unique_ptr<TTrainingMenu> practice = MakeConfusionMenu(*menu, *pair);
  PractiseMenu(*practice, false);
  ShowStatus(QStringLiteral("「%1」を選びました").arg(FromCp932(practice->Title)));
}
