#include "DesktopIdentity.h"

#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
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

}  // namespace

void ApplyDesktopIdentity() {
  // The installed desktop file is TONFALO_APP_ID.desktop; Qt wants the name without ".desktop".
  QGuiApplication::setDesktopFileName(kDesktopFileName);
  QIcon icon;
  icon.addFile(QStringLiteral(":/tonfalo/icons/48.png"), QSize(48, 48));
  icon.addFile(QStringLiteral(":/tonfalo/icons/256.png"), QSize(256, 256));
  QGuiApplication::setWindowIcon(icon);
}

void ApplyDesktopIdentityOnceShown(QWidget& window) {
  QGuiApplication::setDesktopFileName(kDesktopFileName);
  new TIconAfterFirstPaint(window);
}
