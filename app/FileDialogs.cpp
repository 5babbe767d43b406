/*
 * Both questions configure a dialog of their own and pass it to Ask, which runs it modally and
 * reads out the answer.
 */
#include "FileDialogs.h"

#include <QFileDialog>
#include <QFileInfo>

namespace {

QString Ask(QFileDialog& dialog, const QStringList& filters, QString* chosenFilter) {
  dialog.setObjectName(QStringLiteral("FileDialog"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setNameFilters(filters);
  // On cancel chosenFilter keeps whatever the caller had in it.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  if (chosenFilter) *chosenFilter = dialog.selectedNameFilter();
  return dialog.selectedFiles().front();
}

}  // namespace

QString AskSaveFileName(QWidget* parent, const QString& caption, const QStringList& filters,
                        const QString& suffix, QString* chosenFilter, const QString& suggested) {
  QFileDialog dialog(parent, caption);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // Completes a name typed without an extension: with "csv", "scores" becomes "scores.csv".
  dialog.setDefaultSuffix(suffix);
  if (!suggested.isEmpty()) {
    const QFileInfo place(suggested);
    // The folder comes first because selectFile gets a bare name, which is looked up in the
    // dialog's current folder.
    dialog.setDirectory(place.absolutePath());
    dialog.selectFile(place.fileName());
  }
  return Ask(dialog, filters, chosenFilter);
}

QString AskOpenFileName(QWidget* parent, const QString& caption, const QStringList& filters) {
  QFileDialog dialog(parent, caption);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  return Ask(dialog, filters, nullptr);
}
