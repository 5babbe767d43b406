#pragma once
// Single instance. A running Tonfalo holds an exclusive flock on the file named after the marker
// caption in the user's runtime folder ($XDG_RUNTIME_DIR) for as long as its marker window
// exists. The kernel drops the lock when the process ends, so a crash never locks anybody out.
// Beside it the program also locks a file beside its data files (DataLockFileName): two
// programs that see different runtime folders (another session, a missing XDG_RUNTIME_DIR, a
// marker that cannot be opened) still never write the same files.

#include <QString>
#include <QWidget>

// The marker caption: 21 lower-case letters, the same in every copy of the program.
inline const QString kMarkerCaption = QStringLiteral("tonfaloinstancemarker");

// The lock file's path, or an empty text when there is no runtime folder.
QString MarkerFileName();

// The lock file beside the data files in dataFolder.
QString DataLockFileName(const QString& dataFolder);

// False exactly when another process holds the marker lock. A marker that cannot be opened says
// nothing, so this is true then: the caller must not rely on it alone.
bool IsFirstInstance();

// The exclusive marker lock, held until destroyed.
class TMarkerLock {
 public:
  TMarkerLock() = default;
  TMarkerLock(TMarkerLock&& other) noexcept;
  TMarkerLock& operator=(TMarkerLock&& other) noexcept;
  ~TMarkerLock();

  // Takes the marker lock, waiting out another start's look in flight. Not held when another
  // instance holds it or the marker cannot be opened or locked.
  static TMarkerLock Take();
  // The same for the lock file at path.
  static TMarkerLock TakeAt(const QString& path);

  bool Held() const { return FFile >= 0; }
  // Not held because another process holds it.
  bool Busy() const { return FBusy; }
  // Not held for another reason: why (empty when held or busy).
  const QString& Problem() const { return FProblem; }
  const QString& Path() const { return FPath; }

 private:
  int FFile = -1;
  bool FBusy = false;
  QString FProblem;
  QString FPath;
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
