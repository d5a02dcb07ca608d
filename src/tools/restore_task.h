#pragma once
// The restore task as data: where the backup lies and its layout, where to
// restore to, which files, how to treat existing ones, what to restore
// besides the data, log and mail; its task file ".rsj", the window's own
// settings in the program INI (section "Restore", histories "RSource" and
// "RDestination") and the snapshot that keeps those settings while a task
// file is loaded. The restore window shows and changes it; the runs read it.
// Plain data; the interface thread uses it.
#include <QString>

#include "tools/restore_copy.h"
#include "tools/restore_scan.h"
#include "tools/tool_task.h"

// The window's own settings, taken before a task file is loaded and put back
// when the window closes.
struct TROptions : TToolOptions {
  QString Source, Dest;
  int Overwrite = 1;  // TOverwriteRule
  int RAMode = 0;     // age mode
  int DTime = 2;      // time tolerance in seconds
  int RMode = 0;      // TRestoreMode
  bool DIgnore = false, Org = false, SecEnabled = false;
  bool GzPack = true, ZipPack = true, Decrypt = false, ResArc = false;
};

// Which option controls the window offers for a restore mode, location kind
// and source file system; a control that is not offered is unchecked.
struct TRestoreOptionOffer {
  bool Unpack = false;        // "gz/gze", "zip files" and their label
  bool Sync = false;          // "Synchronize" (visible)
  bool FtpKind = false;       // "FTP server directory"
  bool Links = false;         // "Junctions"
  bool Permissions = false;   // "File permissions"
  bool AltStreams = false;    // "Alternate data streams"
  bool Summary = false;       // "Document summaries": no counterpart here
  bool CreationTime = false;  // "Creation time"
  bool NoDecrypt = false;     // "No decryption of *.enc files" (visible)
  bool SecCopies = false;     // the security-copy group (visible)
  bool DestChoice = false;    // "Source directory" / "Selected directory" (visible)
};

// FileSystem: the kind of the source's file system (TFileSystemKind, from
// GetFileSystemKind); permissions and streams need a POSIX-capable or
// network file system.
TRestoreOptionOffer RestoreOptionOffer(int restoreMode, bool ftp, int fileSystem);

class TRestoreTask : public TToolTask {
 public:
  explicit TRestoreTask(const TVkSettings& prefs);

  bool Origin = false;  // restore to the source directory
  int Overwrite = orNewer;
  // AgeMode: 0 to 11 (GetAgeLimits); Date for the modes 1, 2 and 11.
  int RestoreMode = rmFiles;
  bool CreationTime = false, Permissions = false, Links = false, Summary = false, AltStreams = false;
  bool EmptyDirs = false, ResetArchiveBit = false, Sync = false;
  // "UnCompress" bits 0 and 1: only what the backup packed itself is unpacked.
  bool GzUnpack = true, ZipUnpack = true;
  bool NoDecrypt = false;
  bool SecCopies = false;  // Bak and SyncSec count; their Selection: which kinds are recognised
  int DeltaTime = 2;     // seconds, at least 1
  bool DstIgnore = false;
  bool ClearDest = false;  // empty the destination first (only from a task file)
  // The snapshot (TToolTask::SaveOptions); it also holds the window's
  // location, and putting it back unchecks the copy options and
  // "Synchronize".
  TROptions ROptions;

  int UnCompress() const { return (GzUnpack ? 1 : 0) | (ZipUnpack ? 2 : 0); }
  void SetUnCompress(int value);
  // The options of the copy stage.
  TRestoreCopyOptions CopyOptions() const;

  // The window's settings from the program INI IniName: section "Restore"
  // and the histories (once). Remembers the name for SaveToIni.
  void Init(const QString& iniName) override;

  // The ".rsj" file, in the frames of TToolTask::ReadTaskFile and
  // WriteTaskFile.
  bool LoadTaskFile(const QString& fileName) override;
  bool SaveTaskFile(const QString& fileName) override;

 protected:
  void WriteWindowSettings(TUnicodeIniFile& ini) const override;
  void ExchangeSnapshot(bool take) override;
  void SnapshotPutBack() override;

 private:
  void ReadSecCopies(const TMemIniFile& ini, const QString& section);
  void WriteSecCopies(TMemIniFile& ini, const QString& section) const;
};
