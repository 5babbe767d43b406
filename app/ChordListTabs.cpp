// Chord list tabs: the generated chord lists to copy menus from.

#include <QLineEdit>
#include <QObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTextCursor>
#include <QTextDocument>

#include "MainWindow.h"

namespace {

QString Lines(const std::vector<std::string>& cp932Lines) {
  QStringList lines;
  lines.reserve(static_cast<qsizetype>(cp932Lines.size()));
  for (const std::string& line : cp932Lines)
    lines.append(QString::fromStdString(Utf8FromCp932(line)));
  return lines.join(u'\n');
}

std::int32_t TypedNumber(const QLineEdit* edit) {
  return StrToInt(Cp932FromUtf8(edit->text().toStdString()));
}

}  // namespace

void TForm1::Button2Click() { Memo5->setPlainText(Lines(SingleNoteLines())); }

void TForm1::Button7Click(QObject* sender) {
  // Button7 lists chords below a top note; Button8, or any other sender, above a bottom note.
  Memo5->setPlainText(Lines(TriadLines(sender == Button7)));
}

void TForm1::Button9Click() { Memo5->setPlainText(Lines(StudyChordLines())); }

void TForm1::Button10Click() {
  // Appends below what the memo holds. A memo whose text ends with a line break already stands
  // on an empty last line: the list begins there, with no empty line before it.
  const QString lines = Lines(InversionLines());
  if (Memo5->toPlainText().endsWith(u'\n')) {
    QTextCursor end(Memo5->document());
    end.movePosition(QTextCursor::End);
    end.insertText(lines);
  } else {
    Memo5->appendPlainText(lines);
  }
}

void TForm1::Button11Click() {
  try {
    const std::int32_t lowest = TypedNumber(Edit3);
    const std::int32_t highest = TypedNumber(Edit4);
    const std::int32_t root = TypedNumber(Edit5);
    Memo6->setPlainText(Lines(MajorChordLines(lowest, highest, root)));
  } catch (const std::exception&) {
    ShowStatus(QStringLiteral("数字を入力してください"));
  }
}
