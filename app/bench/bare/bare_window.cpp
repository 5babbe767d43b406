// The yardstick of startup_bench: a bare Qt Widgets window of the program's size, a main window
// with a tab widget of four empty tabs, built with the program's flags and linking Qt Widgets
// alone. With --japanese its tabs carry four of the program's page names, so it draws with the
// Japanese font the program draws with.

#include <QApplication>
#include <QByteArray>
#include <QMainWindow>
#include <QTabWidget>

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QMainWindow window;
  auto* tabs = new QTabWidget;
  const bool japanese = argc > 1 && QByteArray(argv[1]) == "--japanese";
  const char* const latinNames[] = {"1", "2", "3", "4"};
  const char* const japaneseNames[] = {"設定", "テスト", "成績", "推移"};
  for (const char* name : japanese ? japaneseNames : latinNames)
    tabs->addTab(new QWidget, QString::fromUtf8(name));
  window.setCentralWidget(tabs);
  window.resize(789, 703);
  window.show();
  return application.exec();
}
