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

// The exclusive marker lock, held until destroyed.
class TMarkerLock {
 public:
  TMarkerLock() = default;
  TMarkerLock(TMarkerLock&& other) noexcept;
  TMarkerLock& operator=(TMarkerLock&& other) noexcept;
  ~TMarkerLock();

  // Takes the lock, waiting out another start's look in flight. Not held when another instance
  // holds it or there is no runtime folder.
  static TMarkerLock Take();

  bool Held() const { return FFile >= 0; }

 private:
  explicit TMarkerLock(int file) : FFile(file) {}

  int FFile = -1;
};

// The hidden marker window. Never shown; it holds the marker lock from its creation until it is
// destroyed: the lock it is given, or else one it takes.
class TDummyForm : public QWidget {
  Q_OBJECT

 public:
  explicit TDummyForm(QWidget* parent = nullptr, TMarkerLock lock = {});

  // Whether this window holds the marker lock.
  bool HoldsMarker() const { return FLock.Held(); }

 private:
  void FormCreate();

  TMarkerLock FLock;
};
