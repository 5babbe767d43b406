/*
 * Lets one dialog settle both the file and the layout, since the name filter the learner picks
 * there decides how the history entries are turned into CSV text before it is written.
 */
#include "CsvExport.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QString>

#include "FileDialogs.h"
#include "HistoryCsv.h"

namespace {

const QString kPerTestFilter = QStringLiteral("テストごと (*.csv)");
const QString kPerQuestionFilter = QStringLiteral("問題ごと (*.csv)");

// The learner's documents folder (the home folder while there is none) and today's file there.
QString SuggestedCsvPath() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // The location can be named without the folder being there, so its existence is checked too.
  if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
  return QDir(folder).filePath(QStringLiteral("tonfalo-%1.csv")
                                   .arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))));
}

}  // namespace

void ExportHistoryCsv(QWidget* parent, const TRecordManager& records,
                      const std::vector<std::int32_t>& entries) {
  QString filter;
  const QString path =
      AskSaveFileName(parent, QStringLiteral("CSVで保存"), {kPerTestFilter, kPerQuestionFilter},
                      QStringLiteral("csv"), &filter, SuggestedCsvPath());
  if (path.isEmpty()) return;
  // Matches the very text offered to the dialog; any other filter gives one line per test.
  const THistoryCsvLayout layout =
      filter == kPerQuestionFilter ? THistoryCsvLayout::PerQuestion : THistoryCsvLayout::PerTest;
  SaveTextFile(QFile::encodeName(path).toStdString(), HistoryCsv(records, entries, layout));
}
