// The main of every app test program: one QApplication for the whole run, on the offscreen
// platform unless QT_QPA_PLATFORM says otherwise, and a private runtime folder so that the
// single-instance lock of one test never meets another test's or a running program's. The
// plug-ins come from the build folder.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

#include "PluginLibrary.h"

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir runtime(QDir::tempPath() + QStringLiteral("/tonfalo-test-runtime-XXXXXX"));
  if (runtime.isValid()) qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
  // The plug-ins of the build folder, beside the program the tests are about.
  SetPluginFolders({TONFALO_PLUGIN_BUILD_DIR});
  ::testing::InitGoogleTest(&argc, argv);
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
