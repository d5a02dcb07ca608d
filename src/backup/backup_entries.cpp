// The loop over the source entries of a backup run.
#include <QStringList>
#include <algorithm>
#include <functional>
#include <memory>

#include "backup/backup_archive.h"
#include "backup/backup_directory.h"
#include "backup/backup_form.h"
#include "backup/backup_run.h"
#include "backup/security_rotation.h"
#include "backup/sync_forecast.h"
#include "backup/sync_local.h"
#include "engine/archive/zip_write.h"
#include "engine/core/file_errors.h"
#include "engine/core/progress_view.h"
#include "engine/core/prompter.h"
#include "engine/formats/split_archive.h"
#include "foundation/file_ops.h"
#include "foundation/format.h"
#include "foundation/long_path.h"
#include "foundation/path_utils.h"
#include "foundation/string_utils.h"
#include "foundation/system_info.h"
#include "foundation/translation.h"
#include "platform/path_at.h"
#include "platform/posix_file.h"
#include "program/value_texts.h"
#include "program/vk_settings.h"
#include "run/device_identity.h"
#include "run/drive_ids.h"
#include "run/log_names.h"
#include "run/run_texts.h"
#include "run/source_check.h"
#include "run/source_lines.h"
#include "run/sync_guard.h"
#include "run/volume_paths.h"
#include "task/file_selection.h"
#include "task/task_settings.h"

namespace {

// Runs the selected source entries of a backup one after another: each source is located and
// checked, its folder or archive prepared, its files copied by the folder walk, and
// synchronisation, source removal and folder times follow. SourceLoop drives ProcessEntry, which
// returns early when the source cannot be reached or a refusal applies. The steps share the
// counters C, the mail lines and the current Archive, and entryLoopEnded_ ends the loop after the
// current entry. The destination keys must be noted before the first entry, because the checks
// made before clearing or synchronising a folder read them.
const QString kGroup = QStringLiteral("B");

// Deletes every file below Dir and the folders emptied so; links are removed,
// never followed. Count grows by the files deleted. False after a failure.
bool DeleteFilesBelow(const QString& dir, int64_t& count, TRunLog& log) {
  bool ok = true;
  TSearchRec sr;
  int code = FindFirstXL(AddTrailingDelimiter(dir) + QStringLiteral("*.*"), faAnyFile, sr);
  while (code == 0) {
    if (sr.Name != QLatin1String(".") && sr.Name != QLatin1String("..")) {
      const QString path = AddTrailingDelimiter(dir) + sr.Name;
      // A link to a folder fails this test and falls through to DeleteFileXL, so it is removed as
      // an entry and counted as a file.
      if ((sr.Attr & faDirectory) && !(sr.Attr & faSymLink)) {
        // A folder goes only when everything below it went. A failure below was logged where it
        // happened, so here it only makes the result false, and the loop goes on with the next
        // name.
        if (DeleteFilesBelow(path, count, log)) {
          if (int rc = RemoveDirectoryXL(path)) {
            log.WriteErrorToLog(kGroup, Format(Tr("Error deleting directory: \"%s\""), {path}), rc);
            ok = false;
          }
        } else {
          ok = false;
        }
      } else if (int rc = DeleteFileXL(path, true)) {
        log.WriteErrorToLog(kGroup, Format(Tr("Error deleting file: \"%s\""), {path}), rc);
        ok = false;
      } else {
        ++count;
      }
    }
    code = FindNext(sr);
  }
  FindClose(sr);
  return ok;
}

}  // namespace

void TBackupRun::SourceLoop() {
  // Archives that a killed run left half switched are made whole before any
  // source is judged (on a server, on reaching it).
  if (!Task.Dest.BuFtp) {
    // A failure here is logged and counted, but the entries are still backed up.
    if (const int e = FinishZipSwitches(BaseDir)) {
      Form.Log.WriteErrorToLog(kGroup, Format(UnfinishedSwitchText(), {ExcludeTrailingPathDelimiter(BaseDir)}), e);
      ++C.ErrCount;
    }
  }
  // Entries whose destinations may meet claim the names their roots take there.
  EntriesMeet = std::count_if(Form.SourceList.begin(), Form.SourceList.end(),
                              [](const std::unique_ptr<TExtensionList>& e) { return e->Selected; }) > 1;
  // Must follow the setting of EntriesMeet, which it reads, and come before the first
  // ProcessEntry, whose deletion checks use the keys.
  NoteEntryDests();
  for (int i = 0; i < int(Form.SourceList.size()); ++i) {
    if (Stopped()) break;
    TExtensionList& entry = *Form.SourceList[size_t(i)];
    if (!entry.Selected) {
      // Unselected entries are passed with a negative number counted from 1: the entry at index 0
      // gives -1 here and 1 in ReachEntrySource. Without the added 1 the first entry would be 0
      // both times.
      if (Form.Log.CurrentLogMode() >= 2) LogSourceLines(Form.Log, MailLines, -(i + 1), entry.SPath, QString(), QString());
      continue;
    }
    ProcessEntry(i, entry);
    // An entry that merely failed or was refused leaves both conditions unset, so the next entry
    // still gets its turn.
    if (Status() != bsOK || entryLoopEnded_) break;
  }
}

// Finds the entry's source and decides whether it may be read. On false the entry is over; only a
// cancelled check also ends the loop. On true, loc and sourcePath are filled and the device
// identities of the source are noted.
bool TBackupRun::ReachEntrySource(int index, TExtensionList& entry, TSourceLocation& loc, QString& sourcePath) {
  TRunLog& log = Form.Log;
  int r = CheckSourceDir(Task, entry.SPath, entry.VName, loc, Retries ? Form.Prompts : nullptr);
  const bool skip = r == kSourceSkipped;
  if (r == kSourceCancelled) {
    entryLoopEnded_ = true;
    return false;
  }
  bool ok = r == 0;
  if (ok) ok = CheckDirectoryXL(loc.FullDir, r);
  entry.IsAvailable = ok;
  sourcePath = ok ? loc.FullDir : AddTrailingDelimiter(entry.SPath);
  SourceType = ok ? GetFileSystemKind(sourcePath) : fsNotAvail;
  // Bit 2 asks for a decision per entry and is kept in both results, so the next entry decides
  // anew. Value 3 adds bit 1, which makes CompareWithDest accept a difference of about 3600
  // seconds. With an exFAT source and a target of another kind the value is 3; with the same kind
  // on both sides it is 2.
  if (Task.Scanning.DstIgnore & 2) {
    const bool fatLike = [](TFileSystem k) { return k == fsExtFat || k == fsFat; }(SourceType) ||
                         TargetType == fsExtFat || TargetType == fsFat;
    Task.Scanning.DstIgnore = SourceType != TargetType && fatLike ? 3 : 2;
  }
  LogSourceLines(log, MailLines, index + 1, sourcePath, entry.VName, ReplSourceDrv);
  if (log.CurrentLogMode() >= 2)
    log.WriteToLog(1, QStringLiteral("    ") +
                          TryFormat(Tr("Filter: %s"), {GetSelectionInfo(entry, false, Form.Prefs.LogSettings)}));
  // A source root on another device than at the last completed run (its
  // medium unmounted, an empty mount point left) is not the source.
  QString identity;
  QString shown = ExcludeTrailingPathDelimiter(sourcePath);
  bool moved = ok && !SameDevice(kSourceDeviceKey, entry.SPath, sourcePath, identity);
  // So is a subfolder that was a mount point of its own then: unmounted, it reads as empty.
  const QString keptBase = AddTrailingDelimiter(entry.SPath);
  // The kept paths start with the entry's stored path, while the source may have been found
  // elsewhere, so that prefix is exchanged. With the base "/data/" and the source at "/mnt/d/", a
  // kept "/data/usb" is looked up as "/mnt/d/usb".
  if (ok && !moved && Devices)
    for (const QString& kept : Devices->KeptBelow(kSubfolderDeviceKey, keptBase)) {
      const QString path = AddTrailingDelimiter(sourcePath) + kept.mid(keptBase.size());
      QString now;
      if (SameDevice(kSubfolderDeviceKey, kept, path, now)) continue;
      moved = true;
      shown = path;
      break;
    }
  // One changed mount point fails the whole entry. If it went on, the emptied folder would look
  // like deleted files, and synchronisation could remove their backup.
  if (moved) {
    ok = false;
    entry.IsAvailable = false;
  }
  if (!ok) {
    const QString text = moved ? Format(Tr("Directory \"%s\" not available for backup!"), {shown})
                               : Format(DirErrorText(r), {shown});
    SetExitCode(ecSourceNotAvailable);
    // A source that was skipped gets no second dialog, yet it is still logged, mailed and counted
    // as an error below.
    if (Retries && !skip && !Task.Scanning.SkipDir && Form.Prompts) Form.Prompts->ShowError(text, Wait > 0 ? Wait : 0);
    MailLines << QStringLiteral("  *** ") + text;
    if (FirstFailedSource.isEmpty()) FirstFailedSource = shown;
    // When the device changed, the folder itself was reached, so r holds no error code worth
    // logging.
    if (moved)
      log.WriteErrorToLog(kGroup, text);
    else
      log.WriteErrorToLog(kGroup, text, r);
    ++C.ErrCount;
    return false;
  }
  // Noted only after every check has passed, so the identity of a wrong medium is not taken over.
  if (!identity.isEmpty()) SourceDevices.emplace_back(entry.SPath, identity);
  KeepSubfolderDevices(entry, sourcePath);
  return true;
}

// Takes one entry from its source to its finished destination. The order matters: refusals come
// before anything is cleared, clearing before copying, and the folder's times last. A return
// before the walk leaves the run going unless entryLoopEnded_ was set.
void TBackupRun::ProcessEntry(int index, TExtensionList& entry) {
  TRunLog& log = Form.Log;
  const int destMode = Task.Dest.DestMode;
  TSourceLocation loc;
  QString sourcePath;
  if (!ReachEntrySource(index, entry, loc, sourcePath)) return;
  // Below the root the walk follows no link but those the task's link
  // settings follow: another user may swap a folder of hers for one.
  TConfinedTree sourceTree;
  // The object is local to the method, so its scope covers the walk and all later steps of the
  // entry.
  if (const int code = sourceTree.Open(sourcePath)) {
    const QString shown = sourcePath == QLatin1String("/") ? sourcePath : ExcludeTrailingPathDelimiter(sourcePath);
    log.WriteErrorToLog(kGroup, Format(DirErrorText(code), {shown}), code);
    ++C.ErrCount;
    return;
  }
  // Read once, before anything is copied or deleted, because the refusals below for server,
  // archive and local folder all depend on it.
  const bool emptyRoot = IsEmptyDirectoryXL(sourcePath);
  // On a server the backup's contents are not listed: an empty root refuses synchronisation there.
  if (Task.Dest.BuFtp && !IsZipLayout(destMode) && emptyRoot && Sync && RefuseEmptySource(sourcePath, QString(), false)) return;
  if (entry.InclMode == buInclude && entry.Include.empty()) {
    // A selection of file types without a single type backs up nothing: said, never an OK.
    const QString text =
        QStringLiteral("  *** ") + Format(Tr("Warning: no file type is selected for \"%s\", no file is backed up"),
                                          {ExcludeTrailingPathDelimiter(sourcePath)});
    log.WriteToLog(1, text);
    MailLines << text;
    ++C.WarnCount;
  }
  // Only plain copies to a server branch off here. Archives for a server stay on this path,
  // because they are first written locally and then uploaded.
  if (Task.Dest.BuFtp && !IsZipLayout(destMode)) {
    ProcessFtpEntry(index, entry, loc, sourcePath);
    return;
  }

  // Covers only the layouts whose archive is held in Archive. With one archive per folder the walk
  // makes the archives itself, and destDir is then a real folder, treated like that of a plain
  // copy.
  const bool zipRun = destMode == dmOneZip || destMode == dmZipPerRoot;
  if (zipRun) {
    // One archive for the run, or one per entry.
    if ((!Archive || destMode == dmZipPerRoot) && !StartEntryArchive(sourcePath, loc.Drive, loc.RelPath)) {
      ZipFailed = true;
      entryLoopEnded_ = true;
      return;
    }
    // StartEntryArchive also returns true without an archive when another root already took the
    // name. Only this entry is dropped then, and the loop goes on.
    if (!Archive) return;
    LogDestLine(log, MailLines,
                Task.Dest.BuFtp ? AddTrailingDelimiter(BaseDir) + ExtractFileName(Archive->FinalName()) : Archive->FinalName());
    if (Form.ProgressWindow) Form.ProgressWindow->SetPrompt(Archive->FinalName());
    // An archive without the files of an empty root never replaces the one that has them.
    if (emptyRoot && RefuseEmptySource(sourcePath, Archive->FinalName(), true)) {
      // An archive of this entry alone can be thrown away at once. The single archive of a run may
      // still get files from other entries, so there only KeepOldArchive is set and the entry
      // continues.
      if (destMode == dmZipPerRoot) {
        Archive->Discard();
        Archive.reset();
        return;
      }
      KeepOldArchive = true;
    }
  } else if (Task.CopyOptions.CopyAltStreams && !IsPosixCapable(SourceType))
    log.WriteToLog(2, QStringLiteral("  *** ") +
                          Format(Tr("The file system at the %s does not support extended attributes!"),
                                 {Tr("source")}));
  if (!zipRun && Task.CopyOptions.CopyPermissions && !IsPosixCapable(SourceType) && SourceType != fsRemote)
    log.WriteToLog(2, QStringLiteral("  *** ") +
                          Format(Tr("The file system at the %s does not support file permissions!"),
                                 {Tr("source")}));
  const QString rel = ExcludeTrailingPathDelimiter(loc.RelPath);
  QString entryBase;
  const QString destDir = LocalEntryDest(loc, entryBase);
  if (!zipRun) {
    if (Form.ProgressWindow) Form.ProgressWindow->SetPrompt(BaseDir + StepText);
    LogDestLine(log, MailLines, destDir);
  }

  // An empty root while its backup holds files: nothing to copy, nothing to delete.
  if (!zipRun && emptyRoot && (Sync || Task.Mode.ClearDest) && RefuseEmptySource(sourcePath, destDir, false)) return;
  // Another entry's copies in the same folder are not this entry's to delete.
  const bool shared = !zipRun && (Sync || Task.Mode.ClearDest) && RefuseSharedDest(index, destDir, destDir);

  // Clearing is skipped for a shared folder, because it would take the copies of the other entry
  // too. DeleteFilesBelow logs each failure itself, so the callback leaves the detail text empty.
  if (Task.Mode.ClearDest && !zipRun && !shared) {
    ClearEntryDest(index, sourcePath, destDir, DirectoryExistsXL(destDir), [&](int64_t& count, QString&) {
      return DeleteFilesBelow(destDir, count, Form.Log);
    });
  }

  int dirAttr = faDirectory;
  TFileTimestamps times;
  // Read before the walk, since the source folder may have been removed by the time EndEntryFolder
  // needs them. For a source that is a drive itself rel is empty, the defaults stay, and
  // EndEntryFolder does nothing.
  if (!rel.isEmpty()) {
    dirAttr = FileGetAttrXL(sourcePath);
    // A negative result means the attributes could not be read; the walk then gets those of a
    // plain folder.
    if (dirAttr < 0) dirAttr = faDirectory;
    GetDirTimestampsXL(sourcePath, true, times);
  }
  if (Stopped()) {
    entryLoopEnded_ = true;
    return;
  }
  if (!zipRun) {
    // No more open than the source folder; the folders above it as before.
    const QString source = ExcludeTrailingPathDelimiter(sourcePath);
    DestFiles.ForceDestDir(destDir, kGroup, true, DestFolderMode(source, EveryoneMayPass(source)));
  }
  TLocalSync sync(Form, DestFiles);
  sync.BaseDir = BaseDir;
  sync.TargetType = TargetType;
  sync.StartTime = Form.StartTime;
  sync.Interactive = Prompts;
  sync.View.MailLine = [this](const QString& line) { MailLines << line; };
  // Other entries may store below this entry's folder. Their folders are not in this source, so
  // without this list synchronisation would see them as leftovers.
  if (Sync && EntriesMeet) sync.Inner = InnerEntryDests(index, destDir);
  // Called at most once per entry, either before or after the walk. It does nothing for a shared
  // folder or when the forecast of deletions is refused.
  auto synchronise = [&] {
    if (shared || !SyncLooksSafe(entry, sourcePath, destDir, sync.Inner)) return;
    CountSync(sync.ErrorCount, sync.DeletedFiles,
              [&] { return sync.SyncLocalDestination(entry, sourcePath, AddTrailingDelimiter(destDir)); });
  };
  // ClearDest rules out synchronisation both here and after the walk.
  if (Sync && !Task.Mode.ClearDest) {
    if (Task.Sync.SyncBefore) synchronise();
    Log(1, QStringLiteral("  ->  ") + Tr("Data backup"), true);
  }

  // The counters run on over all entries, so the entry's share is the difference from this copy:
  // 120 files copied before and 150 after give 30. It is taken after an early synchronisation and
  // evaluated before a late one, so errors of either are not in the entry's status line.
  const TRunCounters before = C;
  CurDir = destDir;
  TDirBackup walk(*this, entry);
  walk.BackupDirectory(sourcePath, destDir, QString(), QString(), times, dirAttr, false);

  WriteEntryStatus(entry, before);
  // A run that was stopped or met a full volume deletes nothing here, since its copies are
  // incomplete.
  if (Status() == bsOK && Sync && !Task.Sync.SyncBefore && !Task.Mode.ClearDest) synchronise();

  const bool removeRoot = Task.Processing.DeleteSource && (Task.Processing.DelSourceDelDir & 2);
  if (zipRun) {
    // The root goes with its files, once the archive holding them is in place.
    if (removeRoot && Archive) Archive->RemoveFolderLater(sourcePath);
    // Must come after RemoveFolderLater, because it moves the archive out of Archive.
    if (destMode == dmZipPerRoot) FinishEntryArchive();
  } else if (removeRoot && DirectoryExistsXL(sourcePath)) {
    if (const int rc = RemoveDirectoryXL(sourcePath))
      log.WriteErrorToLog(kGroup, Format(Tr("Error deleting directory: \"%s\""), {sourcePath}) +
                                      QStringLiteral(" (") + FileAttrToStr(uint16_t(dirAttr)) + QStringLiteral(")"),
                          rc);
    else
      log.WriteToLog(3, QStringLiteral("      ") + Format(Tr("Empty directory was deleted: \"%s\""), {sourcePath}));
  }

  // The entry's own folder gets the source folder's attributes and times.
  if (!zipRun) EndEntryFolder(sourcePath, destDir, rel, dirAttr, times);
  LastEntryBase = entryBase;
  LastDestDir = destDir;
  if (Task.Sync.BakFiles && !Task.Dest.BuFtp) DeleteOldSecurityDirs(entryBase, Task.Sync.BakSec, log);
}

// Gives the entry's folder without a trailing delimiter. For rel "home/u/docs", dmRootFolders
// gives "docs" below the base, dmFullPath the whole "home/u/docs", and the default puts that path
// below a folder named for the drive. entryBase is the base folder except in the default case,
// where it is the drive's folder.
QString TBackupRun::LocalEntryDest(const TSourceLocation& loc, QString& entryBase) const {
  const QString base = AddTrailingDelimiter(BaseDir);
  const QString rel = ExcludeTrailingPathDelimiter(loc.RelPath);
  QString destDir;
  entryBase = BaseDir;
  // The source's names below the base folder take the destination's form.
  switch (Task.Dest.DestMode) {
    case dmOneFolder: destDir = base; break;
    case dmRootFolders: destDir = base + DestFiles.DestName(ExtractFileName(rel)); break;
    case dmFullPath:
    case dmZipPerDir: destDir = base + DestFiles.DestPath(rel); break;
    case dmOneZip:
    case dmZipPerRoot: destDir = base; break;
    default:
      entryBase = base + DriveIdDirName(Task.Dest.DriveId, loc.Drive);
      destDir = AddTrailingDelimiter(entryBase) + DestFiles.DestPath(rel);
      break;
  }
  return ExcludeTrailingPathDelimiter(destDir);
}

// Fills one key per selected entry, from the stored paths, so that entries not yet reached count
// as well. The list gets its full size before the early return; an empty key means the entry has
// nothing to be compared with.
void TBackupRun::NoteEntryDests() {
  EntryDestKeys.assign(Form.SourceList.size(), QString());
  if (!EntriesMeet || IsZipLayout(Task.Dest.DestMode) || !(Sync || Task.Mode.ClearDest)) return;
  for (size_t i = 0; i < Form.SourceList.size(); ++i) {
    const TExtensionList& entry = *Form.SourceList[i];
    if (entry.Selected) EntryDestKeys[i] = EntryDestKey(StoredSourceLocation(Task, entry.SPath, entry.VName));
  }
}

// Tells whether another entry stores into the same folder, and reports it. With dmRootFolders,
// "/a/docs" and "/b/docs" both lead to "docs": each finds the other's key, so both are refused,
// whichever comes first.
bool TBackupRun::RefuseSharedDest(int index, const QString& stored, const QString& shown) {
  if (size_t(index) >= EntryDestKeys.size() || EntryDestKeys[size_t(index)].isEmpty()) return false;
  // Where the source was found now counts for this entry.
  const QString key = NameKey(stored);
  // The new key stays in the list, so later entries are compared with where this one really went.
  EntryDestKeys[size_t(index)] = key;
  bool shared = false;
  for (size_t i = 0; i < EntryDestKeys.size() && !shared; ++i) shared = int(i) != index && EntryDestKeys[i] == key;
  if (!shared) return false;
  const QString text =
      Format(Task.Mode.ClearDest
                 ? Tr("Destination folder \"%s\" is shared with another source entry: its contents were not deleted")
                 : Tr("Destination folder \"%s\" is shared with another source entry: not synchronized"),
             {shown});
  MailLines << QStringLiteral("  *** ") + text;
  Form.Log.WriteErrorToLog(kGroup, text);
  return true;
}

// Lists the folders of other selected entries that lie below this one, relative to it and with a
// trailing delimiter. For stored "/b/docs", a destination "/b/docs/work" gives "work/", while
// "/b/docs2/x" does not match because the delimiter is part of the comparison. An equal folder is
// not listed; RefuseSharedDest deals with that case.
QStringList TBackupRun::InnerEntryDests(int index, const QString& stored) const {
  QStringList inner;
  const QString outer = AddTrailingDelimiter(stored);
  for (size_t i = 0; i < Form.SourceList.size(); ++i) {
    const TExtensionList& entry = *Form.SourceList[i];
    if (int(i) == index || !entry.Selected) continue;
    const QString dest = EntryDestStored(StoredSourceLocation(Task, entry.SPath, entry.VName));
    if (dest.size() > outer.size() && NameKey(dest.left(outer.size())) == NameKey(outer))
      inner << AddTrailingDelimiter(dest.mid(outer.size()));
  }
  return inner;
}

// Decides whether the destination may be emptied, then leaves the deletion to deleteAll and
// reports the result. An overlap is reported even when the folder is not present, since that test
// comes first.
void TBackupRun::ClearEntryDest(int index, const QString& sourcePath, const QString& shown, bool present,
                                const std::function<bool(int64_t& count, QString& detail)>& deleteAll) {
  TRunLog& log = Form.Log;
  bool clear = EntryDestClearable(Form.SourceList, sourcePath, index);
  if (!clear) {
    const QString text = Format(Tr("Overlapping directory was not deleted: \"%s\""), {shown});
    MailLines << QStringLiteral("  *** ") + text;
    log.WriteErrorToLog(kGroup, text);
  }
  // With UseArch and ClearDest, CompareWithDest copies only files whose archive bit is set, so
  // clearing also drops copies that this run will not make again. It therefore needs a start later
  // than PreviousStart; values equal after the conversion to whole numbers keep the contents.
  if (clear && Task.Mode.UseArch) clear = int64_t(Form.StartTime) > int64_t(PreviousStart);
  if (!clear || !present) return;
  if (Form.ProgressWindow) Form.ProgressWindow->SetPrompt(Tr("is being deleted: ") + shown);
  int64_t count = 0;
  QString detail;
  const bool deleted = deleteAll(count, detail);
  // Added even after a failure, because the files counted up to then are gone.
  C.ClearDeleted += count;
  if (!deleted) {
    const QString text = Format(Tr("Error deleting contents of directory: \"%s\""), {shown});
    MailLines << QStringLiteral("  *** ") + text;
    log.WriteErrorToLog(kGroup, text, detail, QString());
    // One error stands for the whole folder, however many files could not be deleted.
    ++C.ErrCount;
  } else if (count > 0) {
    const QString text = Format(Tr("Contents of directory was deleted: \"%s\""), {shown});
    MailLines << QStringLiteral("  ->  ") + text;
    log.WriteToLog(1, QStringLiteral("  ->  ") + text + QStringLiteral(" ") + FileCountText(count, true).trimmed());
  }
}

// Finishes the destination folder after the copying, because writing files into it changes its
// times. It does nothing for a source that is a drive itself or for a run that did not end well.
void TBackupRun::EndEntryFolder(const QString& sourcePath, const QString& destDir, const QString& rel, int dirAttr,
                                const TFileTimestamps& times) {
  TRunLog& log = Form.Log;
  const int destMode = Task.Dest.DestMode;
  if (!rel.isEmpty() && DirectoryExistsXL(destDir) && Status() == bsOK) {
    if (Task.CopyOptions.EmptyDirs && !IsZipLayout(destMode) && IsEmptyDirectoryXL(destDir)) {
      if (RemoveDirectoryXL(destDir) == 0)
        log.WriteToLog(3, QStringLiteral("      ") + Format(Tr("Empty directory was deleted: \"%s\""), {destDir}));
    } else {
      // With dmOneFolder the folder is the common base of all entries, so it does not take the
      // attributes of one source.
      if (!Task.CopyOptions.CopyNoAttributes && destMode != dmOneFolder) DestFiles.SetAttributesLogged(destDir, dirAttr, false, kGroup);
      if (times.Valid) {
        SetFolderTimesLogged(destDir, times, false);
        // The folders above it in a layout that keeps the source's path get
        // their sources' times too, up to the source's drive.
        if (destMode == dmDriveFolders || destMode == dmFullPath || destMode == dmZipPerDriveDir || destMode == dmZipPerDir) {
          QString src = ExcludeTrailingPathDelimiter(sourcePath), dst = destDir;
          // One step up for each delimiter in rel, in source and destination alike. For
          // "home/u/docs" that is two steps: "home/u", then "home". The base folder above them is
          // not touched, and a rel without a delimiter has no steps.
          for (qsizetype up = rel.count(QLatin1Char('/')); up > 0; --up) {
            src = ExtractFileDir(src);
            dst = ExtractFileDir(dst);
            TFileTimestamps parent;
            GetDirTimestampsXL(src, true, parent);
            if (parent.Valid) SetFolderTimesLogged(dst, parent, false);
          }
        }
      }
    }
  }
}

// Notes the identity of each mount point below the source that the backup reads, for
// ReachEntrySource to compare in a later run.
void TBackupRun::KeepSubfolderDevices(const TExtensionList& entry, const QString& sourcePath) {
  const QString source = AddTrailingDelimiter(sourcePath);
  SubfolderRoots << AddTrailingDelimiter(entry.SPath);
  for (const QString& rel : DataMountsBelow(sourcePath)) {
    // Only a mount point that the walk reaches: below excluded folders it reads nothing.
    bool selected = false, reached = true;
    QString dir = source;
    const QStringList parts = rel.split(kPathDelim);
    // Replays the walk's folder rules from the source down. For "media/usb" it asks for the source
    // and then for "media"; each must allow descending and hands its selection on. After a refusal
    // dir is incomplete, which does no harm because the mount point is skipped.
    for (qsizetype i = 0; i < parts.size() && reached; ++i) {
      const TFolderRule rule = ApplyFolderRule(entry, dir, selected);
      reached = rule.Descend;
      selected = rule.HandDown;
      dir += parts[i] + kPathDelim;
    }
    // The mount point itself counts when its own files are taken or when only folders below it are
    // entered.
    if (reached) {
      const TFolderRule own = ApplyFolderRule(entry, dir, selected);
      reached = own.Take || own.Descend;
    }
    if (!reached) continue;
    const QString identity = VolumeIdentity(dir);
    // The key uses the entry's stored path, not where the source was found, so it can be looked up
    // again wherever the source is reached.
    if (!identity.isEmpty()) SubfolderDevices.emplace_back(AddTrailingDelimiter(entry.SPath) + rel, identity);
  }
}

// Returns true when an empty source meets a backup that holds something; the caller then leaves
// that backup alone. An empty dest stands for a server folder. A new local folder or archive has
// nothing to lose, so the entry goes on.
bool TBackupRun::RefuseEmptySource(const QString& sourcePath, const QString& dest, bool archive) {
  // A server's folder is not listed here: it counts as holding files.
  const bool holds = archive ? Task.Dest.BuFtp || FileExistsXL(dest, false) : dest.isEmpty() || HoldsFiles(dest);
  if (!holds) return false;
  const QString shown = ExcludeTrailingPathDelimiter(sourcePath);
  const QString text =
      archive ? Format(Tr("Source directory \"%s\" is empty: zip archive \"%s\" was not replaced"), {shown, dest})
              : Format(Tr("Source directory \"%s\" is empty: its backup was neither synchronized nor deleted"),
                       {shown});
  MailLines << QStringLiteral("  *** ") + text;
  Form.Log.WriteErrorToLog(kGroup, text);
  ++C.ErrCount;
  return true;
}

// Counts in advance what synchronisation would delete and asks whether that is acceptable. Nothing
// has been deleted by this step when it returns, so on false the destination is as it was.
bool TBackupRun::SyncLooksSafe(const TExtensionList& entry, const QString& sourcePath, const QString& destDir,
                               const QStringList& inner) {
  const TSyncForecast f = ForecastSync(sourcePath, destDir, entry, Form, DestFiles, inner);
  QString text;
  // Only someone who can answer may let it go on.
  const bool allowed = SyncDeletionAllowed(Prompts ? Form.Prompts : nullptr, f.Deletes, f.Files, destDir, text);
  // No text means there was nothing to ask about. With a text, going on needs a confirmation,
  // which is logged.
  if (text.isEmpty()) return true;
  if (allowed) {
    Form.Log.WriteToLog(1, QStringLiteral("  ->  ") + text + Tr(" - confirmed"));
    return true;
  }
  MailLines << QStringLiteral("  *** ") + text + Tr(" Nothing was synchronized");
  Form.Log.WriteErrorToLog(QStringLiteral("S"), text + Tr(" Nothing was synchronized"));
  ++C.ErrCount;
  return false;
}

// The two counters are references to the running totals of the synchronisation, read before and
// after the call. Passed by value they would show no difference.
void TBackupRun::CountSync(const int& errorCount, const int& deletedFiles, const std::function<bool()>& sync) {
  const int errors = errorCount, deleted = deletedFiles;
  const bool ok = sync();
  // Once set, the flag stays set, so a later entry that succeeds does not hide the failure.
  SyncErrors = !ok || SyncErrors;
  // A failed step is an error of the run even when no file error was counted.
  C.ErrCount += std::max(errorCount - errors, ok ? 0 : 1);
  C.SyncDeleted += deletedFiles - deleted;
}

// Writes the entry's result from the growth of the counters since before. ICount takes all files
// handled, including those left unchanged, while the status line names only the files copied.
// After a cancelled run ICount and IBytes keep their earlier values.
void TBackupRun::WriteEntryStatus(TExtensionList& entry, const TRunCounters& before) {
  if (Status() == bsOK || Status() == bsFull) {
    entry.ICount = int32_t(C.FileCount - before.FileCount);
    entry.IBytes = C.TotalBytes - before.TotalBytes;
  }
  QString line = QStringLiteral("    => ") + Tr("Status: ") +
                 CountText(Tr("No files copied"), Tr("1 file copied"), Tr("%u files copied"),
                           int(C.CopyCount - before.CopyCount), false);
  if (Task.Processing.Verify) line += Tr(" and verified");
  MailLines << line;
  if (C.ErrCount > before.ErrCount)
    line += QStringLiteral(" (") +
            CountText(QString(), Tr("1 error"), Tr("%u errors"), int(C.ErrCount - before.ErrCount), false) +
            QStringLiteral(")");
  Form.Log.WriteToLog(1, line);
}

// Opens the archive for this entry or for the whole run. False means it could not be created,
// which ends the loop; true without an archive means the name was taken and only this entry is
// dropped.
bool TBackupRun::StartEntryArchive(const QString& source, const QString& drive, const QString& rel) {
  // An archive for an FTP server is written in the run's work folder and uploaded.
  const QString base = Task.Dest.BuFtp ? WorkDir.Path() : AddTrailingDelimiter(BaseDir);
  QString finalName, baseDir;
  if (Task.Dest.DestMode == dmZipPerRoot) {
    // The root folder's name (the drive folder's for a drive) + the pattern from its first "-".
    QString root = ExtractFileName(ExcludeTrailingPathDelimiter(rel));
    if (root.isEmpty()) root = ExtractFileName(ExcludeTrailingPathDelimiter(DriveIdDirName(Task.Dest.DriveId, drive)));
    finalName = base + RootFolderZipName(root, Task.Dest.ZipName, FirstSourceVolume(Form.SourceList),
                                         Task.Info.BackupCount);
    baseDir = source;
    // Another root of the same name made its archive in this run already: that one stays.
    const QString stored = NameKey(Task.Dest.BuFtp && Ftp ? Ftp->ModifyName(ExtractFileName(finalName)) : finalName);
    const QString own = ExcludeTrailingPathDelimiter(source);
    // The default value is this source itself, so a name not seen yet passes, as does the same
    // source listed twice. For "/a/docs" and "/b/docs" with one archive name, the second finds
    // "/a/docs" and is refused, so it cannot overwrite the first archive.
    const QString first = RootArchives.value(stored, own);
    if (first != own) {
      RefuseTakenName(own, ExtractFileName(finalName), first);
      return true;
    }
    RootArchives.insert(stored, own);
  } else {
    finalName = base + Form.ZipName;
    baseDir = drive;
  }
  if (!Task.Dest.BuFtp) DestFiles.ForceDestSubDir(BaseDir, false);
  try {
    // If the constructor throws, Archive keeps its previous value, and the error becomes a false
    // result.
    Archive = std::make_unique<TBackupArchive>(ArchiveRun(), finalName, baseDir);
  } catch (const EZipError& e) {
    Form.Log.WriteErrorToLog(kGroup, GetCopyErrorText(e.ZipError, ArchiveWorkName(finalName), QString()), e.SysErrorMsg,
                             QString());
    return false;
  }
  return true;
}

// Completes the archive, then uploads it or puts it in place. Any failure before that discards it
// and counts one error.
void TBackupRun::FinishEntryArchive() {
  if (!Archive) return;
  TRunLog& log = Form.Log;
  // Moved out first, so that Archive is empty on every way out and the next entry starts an
  // archive of its own.
  std::unique_ptr<TBackupArchive> zip = std::move(Archive);
  if (Status() != bsOK) return;  // dropped with its work file
  QString text, detail;
  // An archive marked as failed by the walk is not completed at all. Verification is requested
  // only for local destinations.
  const int code = zip->Failed ? 0x4000 : zip->Complete(Task.Processing.Verify && !Task.Dest.BuFtp, text, detail);
  if (code != 0 && !text.isEmpty()) log.WriteErrorToLog(kGroup, text, detail, QString());
  if (code == 0 && Task.Processing.Verify && !Task.Dest.BuFtp)
    log.WriteToLog(2, QStringLiteral("      ") + Format(Tr("Zip archive \"%s\" was verified"), {zip->FinalName()}));
  if (code != 0) {
    zip->Discard();
    log.WriteErrorToLog(kGroup, Format(Tr("Zip archive \"%s\" was not created!"), {zip->FinalName()}),
                        GetCopyErrorText(code, zip->FinalName(), QString()), QString());
    ++C.ErrCount;
    return;
  }
  if (Task.Dest.BuFtp) {
    UploadEntryArchive(*zip);
    return;
  }
  // A positive result counts as an error and a negative one as a warning.
  const int r = zip->PutInPlace(false);
  if (r > 0) ++C.ErrCount;
  if (r < 0) ++C.WarnCount;
}
