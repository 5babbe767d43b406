#include "DesktopIdentity.h"

#include <png.h>

#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSysInfo>
#include <QTimer>
#include <QWidget>

namespace {

// Applies the identity after the first paint of the window it watches, then goes.
class TIconAfterFirstPaint : public QObject {
 public:
  explicit TIconAfterFirstPaint(QWidget& window) : QObject(&window) {
    window.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      watched->removeEventFilter(this);
      // After this paint has reached the screen.
      QTimer::singleShot(0, qApp, &ApplyDesktopIdentity);
      deleteLater();
    }
    return false;
  }
};

const QString kDesktopFileName = QStringLiteral(TONFALO_APP_ID);

// A PNG of the resources, decoded by libpng. Qt's image reader would first load every image
// plug-in installed (on some desktops a score of them, with their codecs) to ask each whether it
// reads PNG. A null image when the file does not decode.
QImage DecodedPng(const QString& resource) {
  QFile file(resource);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.constData(), bytes.size())) return {};
  // QImage::Format_ARGB32 holds each pixel as one 32-bit 0xAARRGGBB.
  png.format = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
  QImage image(static_cast<int>(png.width), static_cast<int>(png.height), QImage::Format_ARGB32);
  if (image.isNull()) {
    png_image_free(&png);
    return {};
  }
  // Frees what the reading holds, also when it fails.
  if (!png_image_finish_read(&png, nullptr, image.bits(), image.bytesPerLine(), nullptr)) return {};
  return image;
}

}  // namespace

void ApplyDesktopIdentity() {
  // The installed desktop file is TONFALO_APP_ID.desktop; Qt wants the name without ".desktop".
  QGuiApplication::setDesktopFileName(kDesktopFileName);
  QIcon icon;
  for (const char* size : {"48", "256"})
    icon.addPixmap(QPixmap::fromImage(
        DecodedPng(QStringLiteral(":/tonfalo/icons/%1.png").arg(QLatin1String(size)))));
  QGuiApplication::setWindowIcon(icon);
}

void ApplyDesktopIdentityOnceShown(QWidget& window) {
  QGuiApplication::setDesktopFileName(kDesktopFileName);
  new TIconAfterFirstPaint(window);
}
