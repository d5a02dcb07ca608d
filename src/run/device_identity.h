#pragma once
// The device and file system that held a task's source roots, destination,
// restore location and synchronisation sources at its last completed run,
// kept per user and task file in $XDG_STATE_HOME/vaultkeep/devices/. A folder
// that was on a mounted medium and now lies on another device (the medium
// absent, the root file system below an empty mount point) is not the task's
// folder any more. A record that exists but cannot be read or parsed fails
// closed: every folder checked against it is refused until the user removes
// it. Main thread; nothing raises.
#include <QList>
#include <QString>
#include <QStringList>

class Prompter;

// The identity of the file system holding Path (it need not exist yet):
// its type, its UUID (else its device numbers, or for a file system without
// a device its source), and the folder of it that is mounted. Empty when no
// mount holds Path.
QString VolumeIdentity(const QString& path);

// The keys of the entries.
inline const QString kDestDeviceKey = QStringLiteral("Destination");
inline const QString kSourceDeviceKey = QStringLiteral("Source");
inline const QString kRestoreDeviceKey = QStringLiteral("Restore location");
inline const QString kSyncDeviceKey = QStringLiteral("Synchronization source");
// A subfolder of a source that is a mount point of its own.
inline const QString kSubfolderDeviceKey = QStringLiteral("Subfolder");

// The mount points strictly below Folder that hold a disk's or a server's
// file system (not one the kernel makes up, as proc or tmpfs), as paths below
// Folder ("photos", "a/b"), each once.
QStringList DataMountsBelow(const QString& folder);

class TDeviceState {
 public:
  // Reads the entries kept for TaskFile, named by its resolved path; none for
  // an empty name or when no record exists.
  explicit TDeviceState(const QString& taskFile);

  // The file that keeps them.
  const QString& File() const { return file_; }
  // Why the record exists but cannot be used (unreadable, not a file, not
  // one of ours, a line that is no entry); empty when it can.
  const QString& Error() const { return error_; }
  // The identity kept for Key and Path; empty when none.
  QString Kept(const QString& key, const QString& path) const;
  void Set(const QString& key, const QString& path, const QString& identity);
  // The paths kept for Key strictly below Folder.
  QStringList KeptBelow(const QString& key, const QString& folder) const;
  // Forgets the entries of Key strictly below Folder.
  void RemoveBelow(const QString& key, const QString& folder);
  // Writes the entries through the replace guard; a record that could not be
  // used is never overwritten. Returns a Windows code.
  int Save() const;

 private:
  struct TEntry {
    QString Key, Path, Identity;
  };
  QString task_, file_, error_;
  QList<TEntry> entries_;
};

struct TDeviceCheck {
  bool Same = true;
  QString Identity;     // the identity Path has now
  QString Accepted;     // a change the user accepted, for the log
  QStringList Refusal;  // why not: what happened, what was and is, the remedy
};

// Whether Path (kept as Key and Stored) lies on the device and file system of
// the last completed run; no kept entry passes. A record that cannot be used
// refuses every path. Prompts, when not null, is asked about a change: look
// again, accept it, or cancel (nobody answering keeps the refusal).
TDeviceCheck CheckDevice(const TDeviceState& state, const QString& key, const QString& stored, const QString& path,
                         Prompter* prompts);
