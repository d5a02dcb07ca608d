#pragma once
// Synchronisation of an entry's folder on an FTP server with its source: what
// the server holds and the source no longer does (or the entry does not
// select) is deleted or renamed as a sync copy, as the task's mode says.
// Nothing is deleted when the source folder cannot be read. Main thread; the
// run's FTP client must be connected.
#include <QString>
#include <QStringList>

#include "backup/sync_local.h"

class TBackupRunState;
class TExtensionList;

class TFtpSync {
 public:
  // Run must outlive this object.
  explicit TFtpSync(TBackupRunState& run);

  int ErrorCount = 0;    // the run's errors: + 1 for an unavailable source
  int DeletedFiles = 0;  // the run's removed files
  // The folders of other entries inside the step's (below its folder, as the
  // server stores them, trailing "/"): neither entered nor removed.
  QStringList Inner;

  // The step for one entry: Source the source folder (trailing "/"), Shown
  // the destination as the log names it, Folder the entry's remote folder,
  // where the client is left. True when nothing failed.
  bool SyncFtpDestination(TExtensionList& entry, const QString& source, const QString& shown, const QString& folder);

 private:
  using TDestName = TSyncDestName;
  // The client stands in the remote folder of SubPath (below the entry's
  // folder, in the server's names); S is its source folder. True when
  // nothing failed.
  bool SyncFtpDir(const QString& s, const QString& subPath, bool selected, int& deleted, int& examined,
                  TExtensionList& entry);
  // The source names of S by the names the server stores.
  TSourceNames SourceNames(const QString& s) const;
  TDestName SourceNameOf(const QString& name) const;
  bool DecideDelete(const TDestName& n, const QString& s, const QString& subPath, const TExtensionList& entry) const;
  // False when deleting or moving it away failed (an error, logged); a sync
  // copy of its own is left as it is.
  bool RemoveFile(const QString& name, const TDestName& n, int& deleted);
  bool RemoveFolder(const QString& name, int& deleted, int& examined);
  // Counts what the step would delete, changing nothing on the server; the
  // rule of sync_guard.h decides whether the step may go on. True when it
  // may.
  bool DeletionAllowed(TExtensionList& entry, const QString& source, const QString& shown);
  bool Stopped() const;
  // "N files deleted" in the second status line of the progress view.
  void DeletedStatus(int deleted) const;
  void Error(const QString& text, const QString& detail);

  TBackupRunState& run_;
  bool forecast_ = false;  // only counting: nothing is deleted, renamed or logged
};
