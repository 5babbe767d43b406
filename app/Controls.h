#pragma once
// Small helpers at the boundary between the controls and the core: CP932 texts, list selections
// the way the window's handlers read them, and the guard around every handler.

#include <QListWidget>
#include <QString>
#include <exception>
#include <string>

#include "Cp932.h"

// A core text (CP932) as the controls show it.
inline QString FromCp932(const std::string& text) {
  return QString::fromStdString(Utf8FromCp932(text));
}

// A control's text as the core keeps it (CP932; characters CP932 lacks become "?").
inline std::string ToCp932(const QString& text) { return Cp932FromUtf8(text.toStdString()); }

// A title of several CR LF lines as the lines of a memo.
inline QString MemoText(const std::string& cp932) {
  QString text = FromCp932(cp932);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return text;
}

// The index of the selected line of a single-selection list, or -1 when none is selected.
inline int SelectedIndex(const QListWidget* list) {
  const QList<QListWidgetItem*> selected = list->selectedItems();
  return selected.isEmpty() ? -1 : list->row(selected.first());
}

// Selects line index (and makes it current), or clears the selection for -1.
inline void SelectIndex(QListWidget* list, int index) {
  if (index < 0 || index >= list->count()) {
    list->clearSelection();
    list->setCurrentRow(-1);
    return;
  }
  list->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
}

// Runs fn and gives the text of anything it throws to report, so that no failure of a handler
// reaches Qt's event loop.
template <typename F, typename R>
void ReportFailures(F&& fn, const R& report) noexcept {
  try {
    fn();
  } catch (const std::exception& e) {
    report(QString::fromUtf8(e.what()));
  } catch (...) {
    report(QStringLiteral("予期しないエラーが発生しました"));
  }
}
