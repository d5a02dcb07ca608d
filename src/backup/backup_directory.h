#pragma once
// The walk over one source entry: each folder's links and selection, its
// destination folder, its subfolders first, then each file compared with the
// destination and handed to a copy worker (plain, gzip, encrypted or a zip
// per file), and the folder's attributes and times at its end. Every copy is
// written under a temporary name and takes its final name only when complete;
// the other processed forms of a file go only after the new one is in place.
// Main thread.
#include <QString>
#include <cstdint>

#include "foundation/file_info.h"
#include "foundation/file_time.h"

class TBackupRun;
class TExtensionList;

class TDirBackup {
 public:
  // Run and Entry must outlive the walk.
  TDirBackup(TBackupRun& run, const TExtensionList& entry);

  // Backs up SourceBase/SubDir into DestBase/SubDir and everything below.
  // RealParent: the real folder the walk came through (empty at the root).
  void BackupDirectory(const QString& sourceBase, const QString& destBase, const QString& subDir,
                       const QString& realParent, const TFileTimestamps& timestamps, int dirAttr, bool selected);

 private:
  // One file that passed the selection: compare, decide, copy. False when the
  // folder's file scan must end.
  bool BackupFile(const QString& sourceDir, const QString& destDir, const QString& destBase, const QString& subDir,
                  const TSearchRec& sr, const TFileInfo& info, const TFileTimestamps& timestamps,
                  const QString& linkTarget, bool& dirMade);
  // The processing extension and whether the file is compressed.
  QString ProcessingExt(const QString& name, bool& compressed) const;
  // The uncompressed size recorded in an existing destination file.
  int64_t OriginalSize(const QString& path, bool compressed, int64_t size) const;
  void WriteLinkInfo(const QString& destPath, const QString& target, int kind);

  TBackupRun& run_;
  const TExtensionList& entry_;
};
