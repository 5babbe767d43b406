// Menu editor tab: showing, adding and deleting menus.

#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStringList>
#include <vector>

#include "FileDialogs.h"
#include "MainWindow.h"

void TForm1::Timer3Timer() {
  const int s = SelectedIndex(ListBox4);
  if (s == Timer3->Tag()) return;
  Timer3->SetTag(s);
  if (s < 0) return;

  const TTrainingMenu& menu = FMenus->Items(s);
  // The title keeps its lines apart with CR LF; the box shows them as its own lines.
  Memo3->setPlainText(QString::fromStdString(Utf8FromCp932(menu.Title))
                          .replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  Edit2->setText(QString::number(menu.QuestionCount));
  QStringList lines;
  for (std::int32_t i = 0; i < menu.ChordCount(); ++i)
    lines.append(QString::fromStdString(Utf8FromCp932(FormatMenuLine(menu, i))));
  Memo4->setPlainText(lines.join(u'\n'));
}

void TForm1::Button4Click() {
  const QString title = Memo3->toPlainText().replace(u'\n', QStringLiteral("\r\n"));
  std::vector<std::string> chordLines;
  for (const QString& line : Memo4->toPlainText().split(u'\n')) chordLines.push_back(ToCp932(line));
  std::unique_ptr<TTrainingMenu> menu;
  try {
    menu = BuildMenuFromText(ToCp932(Edit2->text()), ToCp932(title), chordLines);
  } catch (const EConvertError&) {
    return;  // a count or a note that is no 32-bit number discards the menu without a word
  }
  if (menu) FMenus->Add(std::move(menu));
}

void TForm1::Button5Click() {
  const int s = SelectedIndex(ListBox4);
  if (s >= 0) FMenus->Delete(s);
}

namespace {
const QStringList kMenuFileFilters = {QStringLiteral("メニューファイル (*.menus)"),
                                      QStringLiteral("すべてのファイル (*)")};
}  // namespace

void TForm1::Button14Click() {
  // The selected menu, or the whole library when none is selected.
  std::vector<const TTrainingMenu*> menus;
  const int s = SelectedIndex(ListBox4);
  if (s >= 0) {
    menus.push_back(&FMenus->Items(s));
  } else {
    for (std::int32_t i = 0; i < FMenus->Count(); ++i) menus.push_back(&FMenus->Items(i));
  }
  const QString caption = s >= 0 ? QStringLiteral("「%1」を書き出し").arg(ListBox4->item(s)->text())
                                 : QStringLiteral("すべてのメニューを書き出し");
  const QString path = AskSaveFileName(this, caption, kMenuFileFilters, QStringLiteral("menus"));
  if (path.isEmpty()) return;
  ExportMenus(QFile::encodeName(path).toStdString(), menus);
}

void TForm1::Button15Click() {
  const QString path =
      AskOpenFileName(this, QStringLiteral("メニューを読み込み"), kMenuFileFilters);
  if (path.isEmpty()) return;
  ImportMenus(QFile::encodeName(path).toStdString(), *FMenus);
}
