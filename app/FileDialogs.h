#pragma once
// The file dialogs of the progress page and the menu editor. They are Qt's own dialogs, not the
// desktop's: they look the same on every desktop, and tests answer them like any other window
// (the dialog is the active modal widget, named "FileDialog").

#include <QString>
#include <QStringList>

class QWidget;

// Asks for a file to write; filters are name filters such as "テストごと (*.csv)". Returns the
// chosen path ("" when cancelled) and puts the chosen filter into chosenFilter if given. An
// existing file is replaced only after the dialog's own question. suggested, when given, is the
// path the dialog opens with: its folder shown and its name typed in.
QString AskSaveFileName(QWidget* parent, const QString& caption, const QStringList& filters,
                        const QString& suffix, QString* chosenFilter = nullptr,
                        const QString& suggested = QString());
// Asks for an existing file to read; "" when cancelled.
QString AskOpenFileName(QWidget* parent, const QString& caption, const QStringList& filters);
