// The desktop identity: the window names the desktop file that the installation puts in
// share/applications, and carries the icon compiled into the program.

#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QTest>
#include <QWidget>

#include "DesktopIdentity.h"

namespace {

TEST(DesktopIdentityTest, NamesTheInstalledDesktopFile) {
  ApplyDesktopIdentity();
  const QString name = QGuiApplication::desktopFileName();
  ASSERT_FALSE(name.isEmpty());
  EXPECT_FALSE(name.endsWith(QStringLiteral(".desktop"))) << name.toStdString();
  // The entry is written from this template when installing.
  const QString desktopFile =
      QStringLiteral(TONFALO_PACKAGING_SOURCE_DIR "/") + name + ".desktop.in";
  EXPECT_TRUE(QFile::exists(desktopFile)) << desktopFile.toStdString();
}

TEST(DesktopIdentityTest, GivesEveryWindowTheIconInBothSizes) {
  ApplyDesktopIdentity();
  const QIcon icon = QGuiApplication::windowIcon();
  ASSERT_FALSE(icon.isNull());
  EXPECT_EQ(icon.availableSizes(), (QList<QSize>{QSize(48, 48), QSize(256, 256)}));
  // Decoded without Qt's image reader, which loads every image plug-in to ask it about PNG.
  QFile maps(QStringLiteral("/proc/self/maps"));
  ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
  EXPECT_FALSE(maps.readAll().contains("/imageformats/"));

  const QString name = QGuiApplication::desktopFileName();
  for (const int size : {48, 256}) {
    const QImage shipped(
        QStringLiteral(TONFALO_PACKAGING_SOURCE_DIR "/icons/%1-%2.png").arg(name).arg(size));
    ASSERT_FALSE(shipped.isNull()) << size;
    // Compared premultiplied, as a pixmap holds it: unpremultiplying rounds the soft edges.
    const QImage shown = icon.pixmap(QSize(size, size)).toImage();
    EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32_Premultiplied),
              shipped.convertToFormat(QImage::Format_ARGB32_Premultiplied))
        << size;
  }

  QWidget window;
  EXPECT_EQ(window.windowIcon().cacheKey(), icon.cacheKey());
}

TEST(DesktopIdentityTest, AtAStartTheIconComesOnceTheWindowHasPainted) {
  QGuiApplication::setDesktopFileName(QString());
  QGuiApplication::setWindowIcon(QIcon());
  QWidget window;
  ApplyDesktopIdentityOnceShown(window);
  EXPECT_FALSE(QGuiApplication::desktopFileName().isEmpty());  // before any window is made
  QCoreApplication::processEvents();
  EXPECT_TRUE(QGuiApplication::windowIcon().isNull());  // nothing painted yet
  window.show();
  ASSERT_TRUE(QTest::qWaitFor([] { return !QGuiApplication::windowIcon().isNull(); }, 30000));
  EXPECT_EQ(QGuiApplication::windowIcon().availableSizes(),
            (QList<QSize>{QSize(48, 48), QSize(256, 256)}));
  EXPECT_EQ(window.windowIcon().cacheKey(), QGuiApplication::windowIcon().cacheKey());
}

}  // namespace
