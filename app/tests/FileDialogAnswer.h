#pragma once
// Answers the next file dialog of the window (a modal QFileDialog) as a learner would: chooses
// a name filter, types a file name and accepts.

#include <QApplication>
#include <QFileDialog>
#include <QTimer>

inline void AnswerFileDialog(const QString& path, const QString& filter = QString()) {
  auto* poll = new QTimer;
  poll->setInterval(5);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, path, filter] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    poll->stop();
    poll->deleteLater();
    if (!filter.isEmpty()) dialog->selectNameFilter(filter);
    dialog->selectFile(path);
    static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept, as its button does
  });
  poll->start();
}
