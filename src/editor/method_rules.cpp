/*
 * Keeps a task's layout, backup mode and dependent options consistent, and tells the dialog which
 * controls to show. The mode box is an index built from three flags, which BackupModeIndex reads
 * and SetBackupMode writes. ApplyDestMode settles the task itself after a layout choice.
 * UpdateTaskControls computes the control states and also changes the task, clearing options whose
 * controls are not available, so its steps depend on earlier ones.
 */
#include "editor/method_rules.h"

#include "editor/task_checks.h"
#include "foundation/number_format.h"
#include "task/backup_task.h"

int BackupModeIndex(const TTaskMode& mode) {
  // UseArch counts 2 and ArchBit 1, but only with ClearDest set: both flags give 3, and without
  // ClearDest the index is 0 whatever they hold.
  return mode.ClearDest ? (mode.UseArch ? 2 : 0) + (mode.ArchBit ? 1 : 0) : 0;
}

void SetBackupMode(TTaskMode& mode, int index) {
  mode.UseArch = (index & 2) != 0;
  mode.ArchBit = (index & 1) != 0;
  // Index 0 also clears UseArch and ArchBit, even if they were set for an update run. Callers here
  // therefore test ClearDest before passing 0.
  mode.ClearDest = index != 0;
  if (!mode.UseArch) mode.OnlyArch = false;
}

void SetUseArchive(TTaskMode& mode, bool on) {
  mode.UseArch = on;
  if (on) return;
  // Both flags go off with the archive bit; switching it on leaves them as they are.
  mode.ArchBit = false;
  mode.OnlyArch = false;
}

void SyncOff(TTaskSync& sync) {
  // BakFiles is left alone, as it does not depend on synchronisation.
  sync.SyncMode = syOff;
  sync.SyncFiles = false;
  sync.UseRecycler = false;
}

void ShowBackupMode(TTaskSettings& task) {
  TTaskMode& m = task.Mode;
  if (!m.ClearDest || IsZipLayout(task.Dest.DestMode)) return;
  // ClearDest with neither flag would show as index 0, "Update", so it is dropped to match. If it
  // stays, synchronisation is switched off.
  m.ClearDest = m.UseArch || m.ArchBit;
  if (m.ClearDest) SyncOff(task.Sync);
}

bool BackupModeLocked(const TTaskDestination& dest, int entries) {
  return IsZipLayout(dest.DestMode) || (dest.DestMode == dmOneFolder && entries > 1);
}

void ApplyDestMode(TBackupTask& task) {
  TTaskSettings& t = task.Task;
  // Comes first because everything below reads the layout. A refused one is replaced by the
  // per-drive layout of its own family, zip or plain.
  if (!CheckMethodForSources(task, QString(), QString(), -1))
    t.Dest.DestMode = IsZipLayout(t.Dest.DestMode) ? dmZipPerDriveDir : dmDriveFolders;
  const int mode = t.Dest.DestMode;
  // The box shows "Full (new)" for archives, which are always made anew, and
  // "Update" for the locked layout 2: the mode the run follows must be the one shown.
  if (t.Mode.ClearDest) SetBackupMode(t.Mode, 0);
  if (BackupModeLocked(t.Dest, int(task.SourceList.size()))) SyncOff(t.Sync);
  if ((mode != dmDriveFolders && mode != dmZipPerDriveDir) || t.Dest.BuFtp) t.Scanning.FollowJunctions = false;
  // These two tests rely on the order of the layout values; adding or moving one changes which
  // layouts lose the options.
  if (mode > dmOneZip) t.Sync.BakFiles = false;
  if (mode > dmRootFolders) t.Sync.SyncFiles = false;
}

TTaskControls UpdateTaskControls(TTaskSettings& task, int entries, const TDestFacts& facts) {
  TTaskControls c;
  TTaskDestination& d = task.Dest;
  TTaskCopyOptions& co = task.CopyOptions;
  TTaskProcessing& p = task.Processing;
  TTaskSync& sy = task.Sync;
  TTaskMode& m = task.Mode;
  const int method = d.DestMode;
  const bool zip = IsZipLayout(method);
  const bool local = !d.BuFtp;
  const bool l = !zip && local;

  // Compression first: the copy options depend on it.
  c.Processing = UpdateProcessingControls(task);
  // The snapshot first: source deletion depends on it.
  c.UseVssEnabled = local && facts.SnapshotUsable;
  if (!facts.SnapshotUsable) p.UseVss = false;
  c.CryptEnabled = !co.CopySummary;

  c.ZipNameVisible = zip;
  c.ZipNameEnabled = method != dmZipPerRoot;
  // A name starting with "<" is a placeholder and is not saved. The user's own name waits in
  // UserZipName and returns when another zip layout is chosen.
  if (method == dmZipPerRoot) {
    if (!d.ZipName.startsWith(QLatin1Char('<'))) {
      d.UserZipName = d.ZipName;
      d.ZipName = kRootDirText;
    }
  } else if (zip && d.ZipName.startsWith(QLatin1Char('<'))) {
    d.ZipName = d.UserZipName;
  }

  // The mode box.
  const bool locked = BackupModeLocked(d, entries);
  // A locked box shows "Update" for layout 2, and the run follows what is shown.
  if (locked && !zip && m.ClearDest) SetBackupMode(m, 0);
  c.BuModeEnabled = !locked;
  // Zip layouts show index 1 whatever the flags say, so update is false for them below.
  c.BuModeIndex = zip ? 1 : locked ? 0 : BackupModeIndex(m);
  const bool update = c.BuModeIndex == 0;
  const bool syncOn = sy.SyncMode != syOff;

  // Synchronisation and security copies.
  const bool groups = update && (method == dmDriveFolders || method == dmFullPath || method == dmRootFolders ||
                                 (method == dmOneFolder && entries <= 1));
  c.SyncGroupEnabled = groups;
  c.ReplModeVisible = local;
  c.ZipCompressVisible = c.Processing.ZipCompressVisible;
  c.DriveIdVisible = method == dmDriveFolders || method == dmZipPerDriveDir;
  // Document summaries have no counterpart here: never offered.
  c.CopySummaryEnabled = false;
  co.CopySummary = false;
  c.AltStreamsEnabled = l && facts.PosixCapable && !p.Compress;
  if (!c.AltStreamsEnabled) co.CopyAltStreams = false;
  c.CopyPermsEnabled = l && (facts.PosixCapable || facts.Remote);
  if (!c.CopyPermsEnabled) co.CopyPermissions = false;
  // UseVss may have been cleared above, in which case source deletion is available again in this
  // same pass.
  c.SourceDeleteEnabled = !p.UseVss;
  if (!c.SourceDeleteEnabled) p.DeleteSource = false;
  c.CreationTimeEnabled = l;
  if (!l) co.CreationTime = false;
  c.NoAttributesVisible = l;

  // Among the zip layouts only a single, local archive without a size limit can keep earlier
  // copies.
  c.KeepBakEnabled = groups || (method == dmOneZip && d.MaxZipSize == 0 && local);
  if (!c.KeepBakEnabled) sy.BakFiles = false;
  c.KeepSyncEnabled = groups && syncOn;
  if (!c.KeepSyncEnabled) sy.SyncFiles = false;
  // SyncFiles has its final value by now. Keeping deleted files and using the recycler exclude
  // each other, and keeping them wins.
  c.SyncRecycleEnabled = local && syncOn && !sy.SyncFiles && facts.TrashUsable;
  // While the kind of a local destination is unknown the box is disabled but the choice is kept;
  // for FTP it is cleared at once.
  if (!c.SyncRecycleEnabled && (facts.KindKnown || !local)) sy.UseRecycler = false;
  c.BakNameEnabled = sy.BakFiles;
  c.SyncNameEnabled = sy.SyncFiles;
  c.SyncWhenEnabled = syncOn;

  // The archive bit.
  if (!update && !zip) {
    c.ArchBoxesEnabled = false;
    c.ResArchivVisible = true;
    c.OnlyArchVisible = false;
    c.CompareVisible = false;
  } else {
    c.ArchBoxesEnabled = true;
    c.ResArchivVisible = m.UseArch || zip;
    c.CompareVisible = !m.UseArch && !zip;
    c.OnlyArchVisible = !zip;
  }
  // With the archive bit in use, a plain update run has a preview only if OnlyArch is set; without
  // the bit, only zip layouts have one.
  c.PreviewVisible = m.UseArch ? m.OnlyArch || m.ClearDest || zip : zip;
  c.FollowJunctionEnabled = (method == dmDriveFolders || method == dmZipPerDriveDir) && local;
  return c;
}

bool ParseMaxZipSize(const QString& text, const QString& unlimited, int64_t& size) {
  // Zero means unlimited and is also what a refused text leaves behind, so callers have to look at
  // the result.
  size = 0;
  const QString t = text.trimmed();
  if (t.compare(unlimited, Qt::CaseInsensitive) == 0) return true;
  int64_t value = 0;
  if (t.isEmpty() || !TryStrToByteSize(t, value) || value < kMinZipSize) return false;
  size = value;
  return true;
}

QString InsertAtCaret(const QString& text, const QString& word, int caret) {
  // A caret outside the text means the end: "X" into "abc" at 1 gives "aXbc", at 9 or -1 "abcX".
  if (caret < 0 || caret > text.size()) caret = int(text.size());
  return text.left(caret) + word + text.mid(caret);
}

bool IsVolumePlaceholder(const QString& word) {
  // The whole word has to match, in any case; a longer text containing it does not count.
  return word.compare(QStringLiteral("%volume%"), Qt::CaseInsensitive) == 0;
}
