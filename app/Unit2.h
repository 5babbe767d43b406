#pragma once
// Single instance. A running Tonfalo holds an exclusive flock on the file named after the marker
// caption in the user's runtime folder ($XDG_RUNTIME_DIR) for as long as its marker window
// exists. The kernel drops the lock when the process ends, so a crash never locks anybody out.

#include <QString>
#include <QWidget>

// The marker caption: 21 lower-case letters, the same in every copy of the program.
inline const QString kMarkerCaption = QStringLiteral("tonfaloinstancemarker");

// The lock file's path, or an empty text when there is no runtime folder.
QString MarkerFileName();

// False exactly when another process holds the marker lock.
bool IsFirstInstance();

// The hidden marker window. Never shown; it holds the marker lock from its creation until it is
// destroyed.
class TDummyForm : public QWidget {
  Q_OBJECT

 public:
  explicit TDummyForm(QWidget* parent = nullptr);
  ~TDummyForm() override;

  // Whether this window holds the marker lock.
  bool HoldsMarker() const { return FLockFile >= 0; }

 private:
  void FormCreate();

  int FLockFile = -1;
};
