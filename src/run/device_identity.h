#pragma once
// The device and file system that held a task's source roots and destination
// at its last completed run, kept per user and task file in
// $XDG_STATE_HOME/vaultkeep/devices/. A folder that was on a mounted medium
// and now lies on another device (the medium absent, the root file system
// below an empty mount point) is not the backup's folder any more. Main
// thread; nothing raises.
#include <QList>
#include <QString>

// The identity of the file system holding Path (it need not exist yet):
// its type, its UUID (else its device numbers, or for a file system without
// a device its source), and the folder of it that is mounted. Empty when no
// mount holds Path.
QString VolumeIdentity(const QString& path);

// The keys of the entries.
inline const QString kDestDeviceKey = QStringLiteral("Destination");
inline const QString kSourceDeviceKey = QStringLiteral("Source");

class TDeviceState {
 public:
  // Reads the entries kept for TaskFile; none for an empty name, a missing or
  // unreadable file.
  explicit TDeviceState(const QString& taskFile);

  // The file that keeps them.
  const QString& File() const { return file_; }
  // The identity kept for Key ("Destination" or "Source") and Path; empty when none.
  QString Kept(const QString& key, const QString& path) const;
  void Set(const QString& key, const QString& path, const QString& identity);
  // Writes the entries through the replace guard. Returns a Windows code.
  int Save() const;

 private:
  struct TEntry {
    QString Key, Path, Identity;
  };
  QString task_, file_;
  QList<TEntry> entries_;
};
