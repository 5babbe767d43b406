// The yardstick of startup_bench: a bare Qt Widgets window of the program's size, a main window
// with a tab widget of four empty tabs, built with the program's flags and linking Qt Widgets
// alone.

#include <QApplication>
#include <QMainWindow>
#include <QTabWidget>

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QMainWindow window;
  auto* tabs = new QTabWidget;
  for (const char* name : {"1", "2", "3", "4"})
    tabs->addTab(new QWidget, QString::fromLatin1(name));
  window.setCentralWidget(tabs);
  window.resize(789, 703);
  window.show();
  return application.exec();
}
