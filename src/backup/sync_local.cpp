/*
 * Removes from a backup destination what its source no longer holds, or keeps it there as a
 * renamed security copy. SyncLocalDestination checks that the source can be reached, counts the
 * files for the progress display and reports the outcome. SyncDir walks the destination,
 * subfolders before files, and hands what must go to RemoveFile or RemoveFolder. A file is judged
 * in two steps: SyncSourceName turns its destination name back into the source's, then SyncDeletes
 * weighs that name against the source, the task's mode and the entry's selection. The counters
 * deleted and examined run through the whole recursion.
 */
#include "backup/sync_local.h"

#include <sys/stat.h>

#include <vector>

#include "backup/backup_form.h"
#include "engine/core/file_errors.h"
#include "engine/core/progress_view.h"
#include "engine/core/prompter.h"
#include "engine/core/run_host.h"
#include "engine/formats/gzip_header.h"
#include "engine/formats/stored_form.h"
#include "foundation/directory_walk.h"
#include "foundation/file_info.h"
#include "foundation/file_ops.h"
#include "foundation/format.h"
#include "foundation/long_path.h"
#include "foundation/number_format.h"
#include "foundation/path_utils.h"
#include "foundation/string_utils.h"
#include "foundation/translation.h"
#include "platform/file_find.h"
#include "platform/leftover_temps.h"
#include "platform/network_share.h"
#include "platform/path_at.h"
#include "platform/name_codec.h"
#include "platform/posix_file.h"
#include "platform/temp_names.h"
#include "platform/trash.h"
#include "platform/volumes.h"
#include "platform/win_errors.h"
#include "program/vk_settings.h"
#include "run/dest_bookkeeping.h"
#include "run/dest_files.h"
#include "run/run_log.h"
#include "run/run_texts.h"
#include "run/sec_copy_names.h"
#include "task/extension_list.h"
#include "task/file_selection.h"
#include "task/task_settings.h"

namespace {

// Log group for synchronisation errors; FileDelete and DeleteOldFiles log theirs under "B"
// instead.
const QString kSync = QStringLiteral("S");
const QString kSixBlanks = QStringLiteral("      ");


// The entries of a folder: real folders, and everything else (links included,
// so that a link is removed as itself). In a folder of the backup (Backup)
// the temporary files and empty folders a cut-off run left are removed and
// not listed. False
// when it cannot be listed.
bool ListFolder(const QString& dir, QStringList& dirs, QStringList& files, std::vector<int>* dirAttrs = nullptr,
                bool backup = false) {
  TSearchRec rec;
  int code = FindFirstXL(AddTrailingDelimiter(dir) + QStringLiteral("*"), faAnyFile, rec);
  // An empty folder counts as listed. Any other failure must reach the caller, which would
  // otherwise take an unreadable folder for an empty one.
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_NO_MORE_FILES) return true;
  if (code != 0) return false;
  do {
    if (rec.Name == u"." || rec.Name == u"..") continue;
    // A folder of that form with something in it is no leftover: listed.
    if (backup && rec.Name.startsWith(u".vaultkeep-") && IsTempFileName(EncodeFileName(rec.Name)) &&
        (RemoveLeftoverTemp(AddTrailingDelimiter(dir) + rec.Name) || !(rec.Attr & faDirectory)))
      continue;
    // dirAttrs grows only together with dirs, so both share one index; SyncDir relies on that when
    // it looks up a folder's attributes.
    if ((rec.Attr & faDirectory) && !(rec.Attr & faSymLink)) {
      dirs << rec.Name;
      if (dirAttrs) dirAttrs->push_back(rec.Attr);
    } else {
      files << rec.Name;
    }
  } while ((code = FindNext(rec)) == 0);
  FindClose(rec);
  // Any end other than "no more files" means the lists are incomplete, though they still hold what
  // was found up to then.
  return code == ERROR_NO_MORE_FILES;
}

// True only when the source item is certainly gone; an error that hides the
// answer (no permission, an I/O error) counts as present, so nothing is
// deleted on a doubt.
bool SourceGone(const QString& path) {
  struct stat st{};
  const int code = StatPath(path, st, true);
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

// The same for the source of a file's copy, which a folder of its name no
// longer is: the copy stands for nothing the source holds.
bool FileSourceGone(const QString& path) {
  struct stat st{};
  const int code = StatPath(path, st, true);
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || (code == 0 && S_ISDIR(st.st_mode));
}

// Accepts a type written as "*.gz", ".gz" or "gz" and compares it without regard to case. An entry
// with nothing left after the cut, such as "*.", is passed over, so it does not match a name
// without extension.
bool InTypeList(const QStringList& types, const QString& ext) {
  for (QString t : types) {
    if (t.startsWith(QLatin1String("*."))) t.remove(0, 2);
    if (t.startsWith(u'.')) t.remove(0, 1);
    if (!t.isEmpty() && t.compare(ext, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

// A name of one component from an archive header, or empty when it is none.
QString HeaderName(const QString& stored) {
  // Only the last component counts, with backslashes taken as separators: "dir\a.txt" gives
  // "a.txt". "." and ".." are refused because the result is appended to the source folder and
  // would then name a folder instead of a file.
  const QString name = ExtractFileName(QString(stored).replace(u'\\', u'/'));
  return name == u"." || name == u".." ? QString() : name;
}

}  // namespace

// Splits a destination name into the source's part N and the ending Ext that processing added, and
// sets flags for the form. Only endings the task's own settings produce are cut: with Compress on,
// "report.txt.gz" becomes N "report.txt" and Ext ".gz"; with it off, the name stays whole.
TSyncDestName CutProcessingExt(const QString& name, const TTaskProcessing& p) {
  TSyncDestName r;
  r.N = UserFileNameOf(name);
  if (r.N.size() != name.size()) {
    // A plain copy of the user's, stored under a name of its own.
    r.Ext = kUserFileSuffix;
    return r;
  }
  auto cut = [&](qsizetype n) {
    r.Ext = name.right(n);
    r.N = name.left(name.size() - n);
  };
  if (p.ZipCompress && name.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive)) {
    cut(4);
    r.zip = true;
  } else if (p.Compress && name.endsWith(QLatin1String(".gz"), Qt::CaseInsensitive)) {
    cut(3);
    r.gz = true;
  } else if (p.Compress && name.endsWith(QLatin1String(".gze"), Qt::CaseInsensitive)) {
    cut(4);
    r.gz = r.enc = true;
  } else if (name.endsWith(QLatin1String(".enc"), Qt::CaseInsensitive)) {
    // The name is flagged as encrypted even when the task does not encrypt, but then ".enc" stays
    // part of N, so a source file of that very name is looked for.
    r.enc = true;
    if (p.Encrypt) cut(4);
  }
  return r;
}

TLocalSync::TLocalSync(TBackupForm& form, TDestFiles& files) : form_(form), files_(files), log_(form.Log) {}

void TLocalSync::Mail(const QString& line) const {
  if (View.MailLine) View.MailLine(line);
}

void TLocalSync::Pump() const { RunHost::current().pump(); }

// Without a progress window nothing can stop the run from here, so the answer is false.
bool TLocalSync::Stopped() const { return form_.ProgressWindow && form_.ProgressWindow->Stopped(); }

void TLocalSync::Prompt(const QString& text) const {
  if (form_.ProgressWindow) form_.ProgressWindow->SetPrompt(text);
}

void TLocalSync::StepProgress(int percent) const {
  if (form_.ProgressWindow) form_.ProgressWindow->SetStepProgress(percent);
}

void TLocalSync::Hint(const QString& text) const {
  if (!form_.ProgressWindow) return;
  form_.ProgressWindow->SetSourceType(ssDir);
  form_.ProgressWindow->SetActionHint(text);
}

void TLocalSync::PauseEnabled(bool enabled) const {
  if (form_.ProgressWindow) form_.ProgressWindow->SetPauseEnabled(enabled);
}

void TLocalSync::DeletedStatus(const QString& text) const {
  if (form_.ProgressWindow) form_.ProgressWindow->WriteStatus(2, text);
}

// Finds the source name behind a destination file, still in its destination form; callers pass it
// through TSourceNames to reach the source's own spelling. ForecastSync uses this and SyncDeletes
// as well, so a rule changed here changes the forecast and the deletion together. With Local false
// no header is read, and the name alone decides.
TSyncDestName SyncSourceName(const QString& destDir, const QString& name, const TBackupForm& form, bool local) {
  const TTaskProcessing& p = form.Task.Processing;
  const TTaskSync& sy = form.Task.Sync;
  TSyncDestName r = CutProcessingExt(name, p);
  if (local && sy.BakFiles && (r.gz || r.zip)) {
    // Backup copies carry the source name inside: the header tells it. A
    // user's own gzip or zip file copied as it is names something else.
    TGzFileInfo info;
    const QString stored =
        StoredFormOf(destDir + name, r.gz, r.zip, info) != TStoredForm::AsIs ? HeaderName(info.Filename) : QString();
    // Without a usable header name the file is treated as a plain copy: the whole name, ending
    // included, becomes the source name, and the gz and zip flags go so that SyncDeletes does not
    // judge it as compressed.
    if (stored.isEmpty()) {
      r.N = name;
      r.Ext.clear();
      r.gz = r.zip = false;
    } else {
      r.N = stored;
    }
  }
  // A name taken from a header is already the source's, so the security suffix is cut only from
  // files that do not count as compressed. For an encrypted copy this happens after ".enc" was
  // cut, since the suffix sits in front of that ending.
  if (!r.gz && !r.zip && sy.BakFiles && HasBakSuffix(r.N, sy.BakSec.FileSuffix, true))
    r.N = RemoveBakSuffix(r.N, sy.BakSec.FileSuffix);
  return r;
}

TLocalSync::TDestName TLocalSync::SourceNameOf(const QString& destDir, const QString& name, bool local) const {
  return SyncSourceName(destDir, name, form_, local);
}

bool TLocalSync::DecideDelete(const TDestName& n, const QString& s, const QString& subPath,
                              const TExtensionList& entry) const {
  return SyncDeletes(n, s, subPath, entry, form_, true);
}

// True when the destination file N is to go. S is the source folder that belongs to SubPath, with
// a trailing "/", and N.N must already be the source's own name. The answer combines two
// questions: whether the source is gone or stored in another form now, and, in the modes from
// syRetainOther on, whether the entry selects the name at all.
bool SyncDeletes(const TSyncDestName& n, const QString& s, const QString& subPath, const TExtensionList& entry,
                 const TBackupForm& form, bool local) {
  const TTaskProcessing& p = form.Task.Processing;
  const TSyncMode mode = form.Task.Sync.SyncMode;
  const bool includeBase = entry.IncludeDirs && subPath.isEmpty();
  // With IncludeDirs the entry covers its listed subfolders, so files lying directly in the base
  // folder belong to no selection, and syDeleteOther removes them without a look at the source.
  if (mode == syDeleteOther && includeBase) return true;
  const QString source = s + n.N;
  bool del;
  if (n.zip) {
    del = FileSourceGone(source);
  } else if (n.gz) {
    // Example: "a.gz" was split into N "a" and Ext ".gz". If "a" is gone but "gz" is in AktNoComp,
    // the file may be an uncompressed copy of a source really called "a.gz", so that name must be
    // gone too.
    del = FileSourceGone(source);
    // An extension stored uncompressed keeps its ".gz" as part of the source name.
    if (del && InTypeList(p.AktNoComp, GetExtNoDot(n.N + n.Ext))) del = FileSourceGone(s + n.N + n.Ext);
  } else if (p.Compress && !InTypeList(p.AktNoComp, GetExtNoDot(n.N))) {
    del = true;  // a plain file where a compressed one belongs
  } else if (p.Encrypt && !n.enc) {
    del = true;
  } else {
    del = FileSourceGone(source);
  }
  // The comparison depends on the order of the mode values: those before syRetainOther ignore the
  // entry's selection, and the two rules below serve syRetainOther and what comes after it.
  if (mode < syRetainOther) return del;
  QString key;
  bool sel = MatchesTypeList(n.N, entry, key);
  // Filters that need the file's data can be asked only while the source exists and can be read;
  // otherwise the name alone is matched. The destination's data is not used in its place.
  if (sel) {
    TFileInfo info;
    if (!FileSourceGone(source) && GetFileInfoXL(source, info))
      sel = form.MatchesFilters(n.N, info, entry);
    else
      sel = entry.FFilter->MatchesFilter(n.N);
  }
  // Example: a file outside the type list whose source is gone stays under syRetainOther, because
  // it is not selected. Under syDeleteOther it goes, and it would go even if its source still
  // existed.
  if (mode == syRetainOther) return del && sel && !(local && includeBase);
  return del || !sel;
}

// Adds the files below SubPath to entry.SyncCount, which serves as the total for the progress bar.
// It is an estimate: names are judged by their endings without opening a file, and SyncDir
// replaces none of its own checks by it.
void TLocalSync::CountSyncFiles(const QString& source, const QString& dest, TExtensionList& entry,
                                const QString& subPath) {
  const QString g = dest + subPath;
  QStringList dirs, files;
  ListFolder(g, dirs, files, nullptr, true);
  const TSyncMode mode = form_.Task.Sync.SyncMode;
  for (const QString& d : dirs) {
    if (Stopped()) return;
    // SyncDir does not enter another entry's destination either, so its files must not swell the
    // total.
    if (InnerDestOf(Inner, subPath + d + u'/') == TInnerDest::Is) continue;
    const bool listed = entry.SubDirList.Contains(source + subPath + d + u'/');
    if (mode < syRetainOther || (entry.IncludeDirs ? listed : !listed))
      CountSyncFiles(source, dest, entry, subPath + d + u'/');
  }
  for (const QString& f : files) {
    if (f == u"$TimeStamp.vku") continue;
    const TDestName n = SourceNameOf(g, f, false);
    QString key;
    if (mode < syRetainOther || (MatchesTypeList(n.N, entry, key) && entry.FFilter->MatchesFilter(n.N)))
      ++entry.SyncCount;
  }
  Prompt(dest + Tr(" - Found: ") + SyncFilesText(int(entry.SyncCount)));
  Hint(Tr("is being synchronized"));
}

// Synchronises one entry and reports it to the log and the mail. Unless the source folder is
// reachable nothing is examined or deleted: a missing source must not look like one whose files
// were all deleted. Returns false then, and also when a step of the walk failed.
bool TLocalSync::SyncLocalDestination(TExtensionList& entry, const QString& source, const QString& dest) {
  int code = 0;
  if (PathAvailable(source) && CheckDirectoryXL(source, code)) {
    const QString line = QStringLiteral("  ->  ") + Tr("Synchronize: ") + dest;
    Mail(line);
    log_.WriteToLog(1, line);
    Hint(Tr("is being synchronized"));
    StepProgress(0);
    PauseEnabled(false);
    // A total already present is used as it is; only a zero starts the count.
    if (entry.SyncCount == 0) {
      Prompt(Tr("Found: No files"));
      CountSyncFiles(source, dest, entry, QString());
    }
    Hint(Tr("is being synchronized (") + SyncFilesText(int(entry.SyncCount)) + QLatin1Char(')'));
    int deleted = 0, examined = 0;
    const bool ok = SyncLocalDir(source, dest, QString(), false, deleted, examined, entry);
    // The estimate gives way to the number of files really examined, including those in folders
    // removed as a whole.
    entry.SyncCount = uint32_t(examined);
    DeletedFiles += deleted;
    const QString status = QStringLiteral("    => ") + Tr("Status: ") + SyncFilesDeletedText(deleted);
    Mail(status);
    log_.WriteToLog(1, status);
    if (!ok) {
      const QString warning = QStringLiteral("  *** ") + Tr("Warning: There were errors during synchronization!");
      Mail(warning);
      log_.WriteToLog(1, warning);
    }
    StepProgress(0);
    PauseEnabled(true);
    return ok;
  }
  // When PathAvailable fails, CheckDirectoryXL is not called and code is still 0, so an error code
  // is supplied for the texts below.
  if (code == 0) code = ERROR_PATH_NOT_FOUND;
  const QString text = TryFormat(DirErrorText(code), {ExcludeTrailingPathDelimiter(source)});
  // The message box needs an interactive run without SkipDir; the mail, the log and ErrorCount get
  // the failure in either case.
  if (Interactive && !form_.Task.Scanning.SkipDir && form_.Prompts)
    form_.Prompts->ShowError(Tr("Synchronize - ") + text, 0);
  Mail(QStringLiteral("  *** ") + Tr("Synchronize - ") + text);
  log_.WriteErrorToLog(kSync, text, code);
  ++ErrorCount;
  return false;
}

// Folder needs its trailing "/", or "ab/" would seem to lie within "a". With "a/b/" in Inner, "a/"
// gives Holds, "a/b/" gives Is and "a/b/c/" gives None. The search goes on after a Holds because a
// later item may still be the folder itself.
TInnerDest InnerDestOf(const QStringList& inner, const QString& folder) {
  TInnerDest r = TInnerDest::None;
  for (const QString& dest : inner) {
    if (dest == folder) return TInnerDest::Is;
    if (dest.startsWith(folder)) r = TInnerDest::Holds;
  }
  return r;
}

TSourceNames::TSourceNames(const QString& sourceDir, const TDestFiles& files, TStored stored)
    : stored_(std::move(stored)) {
  // When names are stored unchanged and no Stored function is given, no mapping is needed and the
  // source folder is not listed.
  if (!files.ChangesNames() && !stored_) return;
  QStringList dirs, names;
  ListFolder(sourceDir, dirs, names);
  // Files are put before folders, so where one of each would get the same destination name, the
  // file keeps it in the second loop below.
  names += dirs;
  const auto key = [this](const QString& name) { return stored_ ? stored_(name) : name; };
  // A source of the very name stands for itself; of two others that meet in one name the first keeps it.
  for (const QString& name : names) names_.insert(key(name), name);
  for (const QString& name : names) {
    const QString dest = key(files.DestName(name));
    if (!names_.contains(dest)) names_.insert(dest, name);
  }
}

// Synchronises one destination folder with the source folder S and then its subfolders by
// recursion. Selected says that the folder lies in or below a listed one; without it only the
// files of the top folder are judged. Subfolders come first, then the files, then the folder
// itself if nothing is left in it, so emptied folders vanish from the bottom up. Returns false
// when something failed.
bool TLocalSync::SyncDir(const QString& s, const QString& dest, const QString& subPath, bool selected, int& deleted,
                         int& examined, TExtensionList& entry) {
  const QString g = dest + subPath;
  // A failure here ends the run with errors: the log names the folder.
  const auto inaccessible = [this](const QString& dir) {
    log_.WriteErrorToLog(kSync, TryFormat(Tr("Error accessing directory: \"%s\""), {dir}), LastSystemErrorText(),
                         QString());
    return false;
  };
  if (!IsPathAccessible(s) || !DirectoryExistsXL(s)) return inaccessible(s);
  // A folder that exists but is no medium (an unmounted mount point) or
  // cannot be read says nothing about what was deleted.
  if (GetPathKind(s) == PATH_UNKNOWN || !CanListDirectory(s)) {
    log_.WriteErrorToLog(kSync, TryFormat(Tr("Error accessing directory: \"%s\""), {s}), ERROR_ACCESS_DENIED);
    return false;
  }
  if (!DirectoryExistsXL(g, false)) return true;  // nothing backed up here yet
  log_.WriteToLog(3, kSixBlanks + TryFormat(Tr("Current directory: \"%s\""), {g}));

  const TTaskSync& sy = form_.Task.Sync;
  const TSyncMode mode = sy.SyncMode;
  QStringList dirs, files;
  std::vector<int> dirAttrs;
  // After a failed listing the subfolders found so far are still walked, but the false result
  // keeps this folder's files from being judged.
  bool result = ListFolder(g, dirs, files, &dirAttrs, true) || inaccessible(g);
  const bool atRoot = IsDriveRoot(g);
  const TSourceNames sourceNames(s, files_);

  for (qsizetype i = 0; i < dirs.size() && !Stopped(); ++i) {
    const QString& name = dirs[i];
    // At a drive root, folders that are both hidden and system are left alone; one of the two
    // attributes is not enough.
    if (atRoot && (dirAttrs[size_t(i)] & (faHidden | faSysFile)) == (faHidden | faSysFile)) continue;
    const QString srcSub = s + sourceNames.Of(name) + u'/';
    const QString childPath = subPath + name + u'/';
    const TInnerDest nested = InnerDestOf(Inner, childPath);
    if (nested == TInnerDest::Is) {
      log_.WriteToLog(3, kSixBlanks + TryFormat(Tr("Directory \"%s\" belongs to another source entry: not synchronized"),
                                                {g + name}));
      continue;
    }
    struct stat st{};
    bool present = !SourceGone(srcSub);
    // A link the task follows is walked through the folder it leads to now;
    // below it, as below the source, no link is followed.
    TConfinedTree linked;
    if (present && IsReparsePointXL(srcSub))
      present = form_.Task.Scanning.UseJunctions &&
                linked.OpenLink(ExcludeTrailingPathDelimiter(srcSub), ExcludeTrailingPathDelimiter(srcSub)) == 0;
    else if (present && StatPath(srcSub, st, true) == 0 && !S_ISDIR(st.st_mode))
      present = false;
    // SubDirList is searched by the full source path with its trailing "/", built with the
    // source's own spelling of the name.
    const bool listed = entry.SubDirList.Contains(srcSub);
    auto recurse = [&](bool sel) {
      if (!SyncDir(srcSub, dest, childPath, sel, deleted, examined, entry)) result = false;
    };
    // Removing a folder takes its whole tree, so one that holds another entry's destination
    // further down is left standing. That counts as no error.
    auto remove = [&] {
      if (nested == TInnerDest::Holds)
        log_.WriteToLog(3, kSixBlanks + TryFormat(Tr("Directory \"%s\" holds another source entry's: not deleted"),
                                                  {g + name}));
      else if (!RemoveFolder(dest, subPath, g, name, deleted, examined))
        result = false;
    };
    // These modes disregard the list of subfolders: what the source still has is walked, and the
    // rest is removed.
    if (mode < syRetainOther) {
      present ? recurse(true) : remove();
    } else if (entry.IncludeDirs) {
      // An unselected folder is walked too, because a listed one may lie deeper; its own files are
      // not judged on the way. Under syDeleteOther it is removed afterwards, but only when no
      // subfolder is left in it, so a listed folder below keeps its parents.
      if (present) {
        const bool sel = selected || listed;
        recurse(sel);
        if (!sel && mode == syDeleteOther && HasNoSubDirs(g + name)) remove();
      } else if (selected || listed || mode == syDeleteOther) {
        remove();
      }
    } else if (!listed) {
      present ? recurse(true) : remove();
    } else if (mode == syDeleteOther) {
      remove();
    }
  }

  int inG = 0, removedFromG = 0;
  bool filesDone = false;
  // A failure in a subfolder clears result and so also skips the files here and in the folders
  // above. A failure in the file loop itself does not end that loop.
  if ((subPath.isEmpty() || selected) && result && !Stopped()) {
    filesDone = true;
    log_.WriteToLog(3, kSixBlanks + TryFormat(Tr("Scan for files in \"%s\""), {g}));
    Prompt(g);
    // The source's names resolve through its folder, opened once.
    const TFolderScope sourceScope(s);
    for (const QString& name : files) {
      // These names are reserved only at the top of the destination; files called the same in a
      // subfolder are examined like others. Files skipped here do not enter examined or inG.
      if (subPath.isEmpty() && (name == u"$TimeStamp.vku" || name == u"VssBackupDoc.xml")) continue;
      if (GetExtNoDot(name).compare(QLatin1String("vklink"), Qt::CaseInsensitive) == 0) continue;
      const QString path = g + name;
      log_.WriteToLog(3, kSixBlanks + TryFormat(Tr("File at destination is being examined: \"%s\""), {path}));
      TFileInfo info;
      if (GetFileInfoXL(path, info))
        log_.WriteToLog(3, QStringLiteral("        ") + FormatByteSize(false, true, QLatin1Char('.'), info.Size) + u' ' +
                               FileAttrToStr(uint16_t(info.Attr)) + u' ' +
                               FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), info.DateTime));
      ++examined;
      ++inG;
      if (entry.SyncCount > 0) StepProgress(int(100LL * examined / entry.SyncCount));
      // Times count in days, so the difference times 86400000 gives milliseconds: one minute is
      // 1/1440 of a day and yields 60000.
      if (form_.ProgressWindow && StartTime > 0)
        form_.ProgressWindow->SetElapsedMs(int64_t((Now() - StartTime) * 86400000.0));
      const TDestName n = SourceNameOf(g, name, true);
      // Decided by the source's own name; removed by the destination's.
      TDestName src = n;
      src.N = sourceNames.Of(n.N);
      if (DecideDelete(src, s, subPath, entry)) {
        const int r = RemoveFile(dest, subPath, g, name, n, deleted);
        // Only a positive result means that the file has left this folder. Zero means it is still
        // here, perhaps under a new name, and then the folder cannot count as emptied.
        if (r > 0) ++removedFromG;
        if (r < 0) result = false;
      } else if (!SourceGone(s + src.N)) {
        log_.WriteToLog(3, QStringLiteral("        ") + TryFormat(Tr("Existing source file: \"%s\""), {s + src.N}));
      } else {
        log_.WriteToLog(3, QStringLiteral("        ") + TryFormat(Tr("Excluded file: \"%s\""), {path}));
      }
      Pump();
      if (Stopped()) break;
    }
  }

  if (!sy.SyncFiles && sy.BakFiles && sy.BakSec.DirMode != sdNone &&
      !MatchesMask(ExtractLastDirName(g), sy.BakSec.DirPrefix + u'*'))
    RemoveEmptyBakFolders(dest, subPath, g);

  // The destination's top folder is never removed here. Equal counts also cover a folder without
  // files (0 and 0), while files skipped by the loop are in neither count, which is why the folder
  // is checked to be really empty as well.
  if (!subPath.isEmpty() && filesDone && inG == removedFromG && form_.Task.CopyOptions.EmptyDirs &&
      HasNoSubDirs(g) && IsEmptyDirectoryXL(g)) {
    const int attr = FileGetAttrXL(g, false);
    // A read-only mark could block the removal, so it is cleared first; if the removal fails all
    // the same, the old attributes are put back.
    if (attr != -1 && (attr & faReadOnly)) FileSetAttrXL(g, attr & ~faReadOnly, false);
    const int code = RemoveDirectoryXL(g);
    if (code == 0) {
      log_.WriteToLog(3, kSixBlanks + TryFormat(Tr("Empty directory was deleted: \"%s\""), {g}));
    } else {
      log_.WriteErrorToLog(kSync, TryFormat(Tr("Error deleting directory: \"%s\""), {g}), code);
      if (attr != -1) FileSetAttrXL(g, attr, false);
      result = false;
    }
  }
  return result;
}

// The folder that takes the security copy of something in G. sdRootDate is handled as sdRootDir
// here, and BaseDir, when set, replaces Dest as the root from which the place is worked out.
QString TLocalSync::SyncCopyDir(const QString& dest, const QString& g) const {
  const TSecSettings& sec = form_.Task.Sync.SyncSec;
  const TSecDirMode mode = sec.DirMode == sdRootDate ? sdRootDir : sec.DirMode;
  return SecurityCopyDir(mode, SyncSecFolderName(sec, form_.Prefs.SecCopySettings), BaseDir.isEmpty() ? dest : BaseDir,
                         dest, g, Now());
}

// Takes one file out of the backup, as a security copy when SyncFiles is set and by deletion
// otherwise. Returns 1 when the file has left folder G, 0 when it or its renamed copy is still
// there, and -1 on failure. SyncDir needs the difference between 1 and 0 to tell whether the
// folder was emptied.
int TLocalSync::RemoveFile(const QString& dest, const QString& subPath, const QString& g, const QString& name,
                           const TDestName& n, int& deleted) {
  const TTaskSync& sy = form_.Task.Sync;
  const QString path = g + name;
  QString indent;
  LogIndent(log_.CurrentLogMode(), indent);
  if (sy.SyncFiles) {
    const TSecSettings& sec = sy.SyncSec;
    // Without a separate folder the copies lie among the backup files and come by here on each
    // run; one that already is a copy must not get a second suffix.
    if (sec.DirMode == sdNone && !IsNotSyncCopy(name, sec.FileSuffix, n.zip, n.enc, n.gz, form_.Prefs.SecCopySettings))
      return 0;
    const QString dir = sec.DirMode == sdNone ? g : SyncCopyDir(dest, g);
    if (dir != g) files_.ForceDestDir(dir, kSync, true);
    // The suffix is worked into the source name and the processing ending is put back last, so a
    // copy of "a.txt.gz" still ends in ".gz".
    const QString newPath = dir + MakeSyncCopyName(n.N, sec.FileSuffix, FileAgeXL(path, false)) + n.Ext;
    if (newPath == path) return 0;  // no suffix: the file is its own copy
    // An older copy of the same name makes room for the new one. The comparison above must come
    // first, or this would delete the very file that is to be kept.
    DeleteExistingFileXL(newPath, true);
    const int code = RenameFileXL(path, newPath);
    if (code != 0) {
      const int attr = FileGetAttrXL(newPath, false);
      const QString attrs = attr == -1 ? QString() : FileAttrToStr(uint16_t(attr));
      log_.WriteErrorToLog(2, kSync,
                           TryFormat(Tr("Error renaming %s: \"%s\" to \"%s\""),
                                     {Tr("File"), path, newPath + QStringLiteral(" (") + attrs + u')'}),
                           code);
      return -1;
    }
    if (form_.Task.CopyOptions.CopyNoAttributes) FileSetAttrXL(newPath, faArchive, false);
    ++deleted;
    DeletedStatus(SyncFilesDeletedText(deleted));
    log_.WriteToLog(2, indent + TryFormat(Tr("%s was renamed: \"%s\" to \"%s\""),
                                          {Tr("File"), MakeRelativePath(dest, path), MakeRelativePath(dest, newPath)}));
    return dir == g ? 0 : 1;
  }
  // Without SyncFiles no copy is kept, so the security copies this file has in folders of their
  // own go with it.
  if (sy.BakFiles && sy.BakSec.DirMode != sdNone) DeleteBakCopies(dest, subPath, g, n);
  const int code = sy.UseRecycler ? ShellItemDeleteFile(path, true) : DeleteFileXL(path, true);
  if (code != 0) {
    log_.WriteErrorToLog(kSync, TryFormat(Tr("Error deleting file: \"%s\""), {path}), code);
    return -1;
  }
  ++deleted;
  DeletedStatus(SyncFilesDeletedText(deleted));
  const QString text = TryFormat(sy.UseRecycler ? Tr("File was moved to Recycle Bin: \"%s\"")
                                                : Tr("File was deleted: \"%s\""),
                                 {MakeRelativePath(dest, path)});
  if (log_.CurrentLogMode() == 3)
    log_.WriteToLog(3, QStringLiteral("     -> ") + text);
  else
    log_.WriteToLog(2, kSixBlanks + text);
  return 1;
}

// Takes a whole folder out of the backup, by renaming or moving it when SyncFiles is set and by
// deletion or the trash otherwise. Folders of security copies are kept and count as success. The
// files inside are added to both deleted and examined, since SyncDir does not come to them one by
// one.
bool TLocalSync::RemoveFolder(const QString& dest, const QString& subPath, const QString& g, const QString& name,
                              int& deleted, int& examined) {
  const TTaskSync& sy = form_.Task.Sync;
  const QString path = g + name;
  const QString rel = subPath + name;
  QString indent;
  LogIndent(log_.CurrentLogMode(), indent);
  const bool bakFolder =
      sy.BakFiles && !sy.BakSec.DirPrefix.isEmpty() && MatchesMask(name, sy.BakSec.DirPrefix + u'*');
  auto keep = [&](const QString& shown) {
    log_.WriteToLog(3, kSixBlanks + TryFormat(Tr("Directory \"%s\" contains security copies and was not deleted"),
                                              {shown}));
    return true;
  };
  auto logRemoved = [&](const QString& text) {
    if (log_.CurrentLogMode() == 3)
      log_.WriteToLog(3, QStringLiteral("     -> ") + text);
    else
      log_.WriteToLog(2, kSixBlanks + text);
  };

  if (sy.SyncFiles) {
    const TSecSettings& sec = sy.SyncSec;
    const QString syncMask = sec.DirMode != sdNone ? SyncSecFolderName(sec, form_.Prefs.SecCopySettings) : sec.DirPrefix;
    // An empty mask must be ruled out first: with "*" appended it would match every name, and no
    // folder would ever be removed.
    if ((!syncMask.isEmpty() && MatchesMask(name, syncMask + u'*')) || (bakFolder && sy.BakSec.DirMode != sdNone))
      return keep(name);
    const TDateTime folderTime = DirectoryAgeXL(path);
    QString newPath;
    if (sec.DirMode == sdNone) {
      newPath = g + SyncDirCopyName(sec, name, folderTime);
    } else {
      const QString dir = SyncCopyDir(dest, g);
      files_.ForceDestDir(dir, kSync, true);
      newPath = dir + name + ExpandSyncSuffix(sec.DirSuffix, folderTime);
    }
    // Has to precede the deletion below, which would otherwise destroy the folder itself when no
    // suffix changes its name.
    if (newPath == path) return true;
    if (PathExists(newPath) && !DeleteDirectoryTree(newPath, true)) {
      log_.WriteErrorToLog(kSync, TryFormat(Tr("Error deleting directory: \"%s\""), {newPath}));
      return false;
    }
    const int code = RenameFileXL(path, newPath);
    if (code != 0) {
      log_.WriteErrorToLog(
          2, kSync, TryFormat(Tr("Error renaming %s: \"%s\" to \"%s\""), {Tr("Directory"), path, newPath}), code);
      return false;
    }
    const int n = CountFiles(newPath, true, QString());
    deleted += n;
    examined += n;
    DeletedStatus(SyncFilesDeletedText(deleted));
    log_.WriteToLog(2, indent +
                           TryFormat(Tr("%s was renamed: \"%s\" to \"%s\""),
                                     {Tr("Directory"), MakeRelativePath(dest, path), MakeRelativePath(dest, newPath)}) +
                           QStringLiteral(" (") + SyncFilesText(n) + u')');
    return true;
  }

  if (bakFolder) return keep(rel);
  if (!sy.UseRecycler) {
    int n = 0;
    const bool ok = DeleteDirTree(g, name, n, false, true, true, kSync);
    // The count is added before the result is looked at, because files deleted before a failure
    // are gone all the same.
    deleted += n;
    examined += n;
    DeletedStatus(SyncFilesDeletedText(deleted));
    if (!ok) {
      log_.WriteErrorToLog(kSync, TryFormat(Tr("Error deleting directory: \"%s\""), {rel}));
      return false;
    }
    logRemoved(TryFormat(Tr("Directory was deleted: \"%s\""), {rel}) + QStringLiteral(" (") + SyncFilesText(n) + u')');
    return true;
  }
  // The trash takes folders on every file system here.
  const int n = CountFiles(path, true, QString());
  const int code = ShellItemDeleteDir(path, true);
  if (code != 0) {
    log_.WriteErrorToLog(kSync, TryFormat(Tr("Error deleting directory: \"%s\""), {rel}), code);
    return false;
  }
  // The files were counted before the move, while the folder was still in place, and are added
  // only once the move succeeded.
  deleted += n;
  examined += n;
  DeletedStatus(SyncFilesDeletedText(deleted));
  logRemoved(TryFormat(Tr("Directory was moved to Recycle Bin: \"%s\""), {rel}) + QStringLiteral(" (") +
             SyncFilesText(n) + u')');
  return true;
}

// Lists where security copies for folder G can lie, as pairs of a security folder and the path
// within it. With base "/b/", G "/b/x/y/" and folder name "sec", sdSubDir gives "/b/x/y/sec/" and
// an empty path, sdRootDir "/b/sec/" and "x/y/", sdRootDrive "/b/x/sec/" and "y/". The folders
// need not exist; callers check.
std::vector<std::pair<QString, QString>> TLocalSync::BakSecFolders(const QString& dest, const QString& subPath,
                                                                   const QString& g) const {
  const TSecSettings& bak = form_.Task.Sync.BakSec;
  const QString s = BakSecFolderName(bak);
  const QString base = AddTrailingDelimiter(BaseDir.isEmpty() ? dest : BaseDir);
  const QString rel = g.startsWith(base) ? g.mid(base.size()) : QString();
  const qsizetype cut = rel.indexOf(u'/');
  const QString first = cut < 0 ? QString() : rel.left(cut + 1);
  const QString rest = cut < 0 ? QString() : rel.mid(cut + 1);
  std::vector<std::pair<QString, QString>> out;
  switch (bak.DirMode) {
    case sdSubDir:
      out.emplace_back(g + s + u'/', QString());
      break;
    case sdSepDir:
      out.emplace_back(dest + s + u'/', subPath);
      break;
    case sdRootDir:
      out.emplace_back(base + s + u'/', rel);
      break;
    case sdRootDrive:
      // At the base itself there is no first folder to put the copies under, so the list stays
      // empty.
      if (!first.isEmpty()) out.emplace_back(base + first + s + u'/', rest);
      break;
    case sdRootDate: {
      if (first.isEmpty()) break;
      QStringList dirs, files;
      ListFolder(base + first, dirs, files);
      for (const QString& d : dirs)
        if (MatchesMask(d, s + QStringLiteral("-\?\?\?\?-\?\?-\?\?"))) out.emplace_back(base + first + d + u'/', rest);
      break;
    }
    case sdNone:
      break;
  }
  return out;
}

void TLocalSync::DeleteBakCopies(const QString& dest, const QString& subPath, const QString& g, const TDestName& n) {
  const TSecSettings& bak = form_.Task.Sync.BakSec;
  // Without a suffix a copy bears the file's own name; with one, the mask covers the variants of
  // the suffix in front of the extension. The processing ending follows in both cases.
  const QString mask = (bak.FileSuffix.isEmpty() ? n.N : InsertBeforeExt(n.N, BakSuffixMask(u'.' + bak.FileSuffix))) + n.Ext;
  for (const auto& [folder, rel] : BakSecFolders(dest, subPath, g)) {
    const QString dir = folder + rel;
    if (DirectoryExistsXL(dir, false)) DeleteFilesByMask(dir, mask);
  }
}

// Removes only the security folder that mirrors G, not its parents. SyncDir reaches the parent
// folders after their children, so their counterparts are tried later, when they may have become
// empty. A failed removal is not reported.
void TLocalSync::RemoveEmptyBakFolders(const QString& dest, const QString& subPath, const QString& g) {
  for (const auto& [folder, rel] : BakSecFolders(dest, subPath, g)) {
    const QString dir = folder + rel;
    if (DirectoryExistsXL(dir, false) && IsEmptyDirectoryXL(dir)) RemoveDirectoryXL(dir);
  }
}

// Deletes from the bottom up below BaseDir; SubDir is the part walked now, relative and empty at
// the start. With DeleteFiles false only folders without files are removed, and BaseDir itself
// goes only with DeleteBase. DelCount grows across the recursion, while CountBase is added for the
// display alone: 10 and 3 show as 13. A Total of 0 leaves the progress bar untouched.
bool TLocalSync::DeleteFilesBelow(const QString& baseDir, const QString& subDir, int& errCount, int& delCount,
                                  int countBase, int total, bool log, bool deleteFiles, bool deleteBase,
                                  const QString& gMsg) {
  const QString f = subDir.isEmpty() ? AddTrailingDelimiter(baseDir) : AddTrailingDelimiter(AddTrailingDelimiter(baseDir) + subDir);
  // A folder that is not there needs no deleting, so this is a success.
  if (!DirectoryExistsXL(f, false)) return true;
  QStringList dirs, files;
  bool result = ListFolder(f, dirs, files);
  for (const QString& d : dirs) {
    if (!result || Stopped()) break;
    const QString child = subDir.isEmpty() ? d : AddTrailingDelimiter(subDir) + d;
    result = DeleteFilesBelow(baseDir, child, errCount, delCount, countBase, total, log, deleteFiles, deleteBase, gMsg);
  }
  // Holds when files are not to be deleted: a folder with files in it then stays.
  bool allFiles = files.isEmpty();
  if (deleteFiles && result) {
    allFiles = true;
    for (const QString& name : files) {
      const QString path = f + name;
      const int code = DeleteFileXL(path, true);
      if (code == 0) {
        ++delCount;
        DeletedStatus(SyncFilesDeletedText(countBase + delCount));
        if (total > 0) StepProgress(int(100LL * delCount / total));
        if (log)
          log_.WriteToLog(3, QStringLiteral("     -> ") + TryFormat(Tr("File was deleted: \"%s\""),
                                                                  {MakeRelativePath(baseDir, path)}));
      } else {
        // The remaining files of this folder are still tried, but the folder stays, and the false
        // result ends the walk through its siblings and keeps the parents.
        ++errCount;
        allFiles = false;
        if (log) log_.WriteErrorToLog(gMsg, TryFormat(Tr("Error deleting file: \"%s\""), {path}), code);
        result = false;
      }
      Pump();
      if (Stopped()) {
        allFiles = false;
        break;
      }
    }
  }
  if (result && allFiles && !Stopped() && (!subDir.isEmpty() || deleteBase)) {
    const int attr = FileGetAttrXL(f, false);
    if (attr != -1 && (attr & faReadOnly)) FileSetAttrXL(f, attr & ~faReadOnly, false);
    const int code = RemoveDirectoryXL(f);
    if (code == 0) {
      if (log)
        log_.WriteToLog(3, QStringLiteral("     -> ") + TryFormat(Tr("Empty directory was deleted: \"%s\""), {f}));
    } else {
      if (log) log_.WriteErrorToLog(gMsg, TryFormat(Tr("Error deleting directory: \"%s\""), {f}), code);
      result = false;
    }
  }
  return result;
}

// Deletes without a progress bar and with the displayed count starting at this tree. The number of
// errors is dropped; the result tells only whether all went well.
bool TLocalSync::DeleteDirTree(const QString& dir, const QString& subDir, int& delCount, bool log, bool deleteFiles,
                               bool deleteBase, const QString& gMsg) {
  int errors = 0;
  return DeleteFilesBelow(dir, subDir, errors, delCount, 0, 0, log, deleteFiles, deleteBase, gMsg);
}

bool TLocalSync::FileDelete(const QString& dir, const QString& fileName) {
  const int code = DeleteExistingFileXL(fileName, true);
  if (code == 0) {
    log_.WriteToLog(3, kSixBlanks + TryFormat(Tr("File was deleted: \"%s\""), {fileName}));
    return true;
  }
  // The path is shortened for the error line only; the success line above shows it in full.
  const QString shown = dir.isEmpty() ? fileName : MakeRelativePath(dir, fileName);
  log_.WriteErrorToLog(2, QStringLiteral("B"), TryFormat(Tr("Error deleting file: \"%s\""), {shown}), code);
  return false;
}

int TLocalSync::FileRename(const QString& dir, const QString& u, const QString& s, int& eCnt, int& wCnt) {
  const int attr = form_.Task.CopyOptions.CopyNoAttributes ? -1 : FileGetAttrXL(u, false);
  QString errMsg;
  // The sign of the result sorts the outcome: above 0 counts as an error, below 0 as a warning,
  // and 0 touches neither counter.
  const int result = files_.RenameWithRetry(dir, u, s, errMsg, 2, attr);
  if (result > 0) ++eCnt;
  if (result < 0) ++wCnt;
  return result;
}

// Deletes the files directly in the folder that match the mask and are older than aDate; one dated
// exactly aDate stays. Subfolders are not entered.
void TLocalSync::DeleteOldFiles(const QString& aPath, const QString& aMask, TDateTime aDate) {
  const QString dir = AddTrailingDelimiter(aPath);
  TSearchRec rec;
  if (FindFirstXL(dir + aMask, faAnyFileNoDirs, rec) != 0) return;
  // Names are gathered first and deleted after the search is closed, so that the folder does not
  // change while it is being read.
  QStringList old;
  do {
    if (rec.Attr & faDirectory) continue;
    TFileInfo info;
    SearchRecToFileInfo(rec, info);
    if (info.DateTime < aDate) old << dir + rec.Name;
  } while (FindNext(rec) == 0);
  FindClose(rec);
  for (const QString& path : old) {
    const int code = DeleteFileXL(path, true);
    if (code == 0)
      log_.WriteToLog(3, kSixBlanks + TryFormat(Tr("File was deleted: \"%s\""), {path}));
    else
      log_.WriteErrorToLog(2, QStringLiteral("B"), TryFormat(Tr("Error deleting file: \"%s\""), {path}), code);
  }
}

QString SyncFilesText(int n) {
  return CountText(Tr("No files"), Tr("1 file"), Tr("%u files"), n, false);
}

QString SyncFilesDeletedText(int n) {
  return CountText(Tr("No files deleted"), Tr("1 file deleted"),
                   Tr("%u files deleted"), n, false);
}
