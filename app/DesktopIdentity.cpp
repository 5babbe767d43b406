#include "DesktopIdentity.h"

#include <QGuiApplication>
#include <QIcon>

void ApplyDesktopIdentity() {
  // The installed desktop file is TONFALO_APP_ID.desktop; Qt wants the name without ".desktop".
  QGuiApplication::setDesktopFileName(QStringLiteral(TONFALO_APP_ID));
  QIcon icon;
  icon.addFile(QStringLiteral(":/tonfalo/icons/48.png"), QSize(48, 48));
  icon.addFile(QStringLiteral(":/tonfalo/icons/256.png"), QSize(256, 256));
  QGuiApplication::setWindowIcon(icon);
}
