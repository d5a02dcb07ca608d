#include "backup/ftp_sync.h"

#include <sys/stat.h>

#include "backup/backup_form.h"
#include "backup/backup_run_state.h"
#include "backup/sync_local.h"
#include "engine/core/progress_view.h"
#include "engine/core/prompter.h"
#include "engine/net/ftp_client.h"
#include "foundation/directory_walk.h"
#include "foundation/file_info.h"
#include "foundation/format.h"
#include "foundation/long_path.h"
#include "foundation/path_utils.h"
#include "foundation/string_utils.h"
#include "foundation/translation.h"
#include "platform/network_share.h"
#include "platform/posix_file.h"
#include "platform/win_errors.h"
#include "program/value_texts.h"
#include "program/vk_settings.h"
#include "run/dest_bookkeeping.h"
#include "run/run_texts.h"
#include "run/sync_guard.h"
#include "run/sec_copy_names.h"
#include "task/extension_list.h"
#include "task/task_settings.h"

namespace {

const QString kSync = QStringLiteral("S");
const QString kSixBlanks = QStringLiteral("      ");


bool SourceIsFolder(const QString& path, bool followLinks) {
  struct stat st{};
  if (StatPath(path, st, false) != 0) return false;
  if (S_ISLNK(st.st_mode)) return followLinks && StatPath(path, st, true) == 0 && S_ISDIR(st.st_mode);
  return S_ISDIR(st.st_mode);
}

}  // namespace

TFtpSync::TFtpSync(TBackupRunState& run) : run_(run) {}

bool TFtpSync::Stopped() const { return run_.Stopped(); }

void TFtpSync::DeletedStatus(int deleted) const {
  if (run_.Form.ProgressWindow) run_.Form.ProgressWindow->WriteStatus(2, SyncFilesDeletedText(deleted));
}

void TFtpSync::Error(const QString& text, const QString& detail) {
  run_.Form.Log.WriteErrorToLog(kSync, text, detail, QString());
}

TFtpSync::TDestName TFtpSync::SourceNameOf(const QString& name) const {
  const TTaskProcessing& p = run_.Task.Processing;
  const TTaskSync& sy = run_.Task.Sync;
  TDestName r = CutProcessingExt(name, p);
  if (!r.gz && !r.zip && sy.BakFiles && HasBakSuffix(r.N, sy.BakSec.FileSuffix, true))
    r.N = RemoveBakSuffix(r.N, sy.BakSec.FileSuffix);
  return r;
}

bool TFtpSync::DecideDelete(const TDestName& n, const QString& s, const QString& subPath,
                            const TExtensionList& entry) const {
  return SyncDeletes(n, s, subPath, entry, run_.Form, false);
}

bool TFtpSync::SyncFtpDestination(TExtensionList& entry, const QString& source, const QString& shown,
                                  const QString& folder) {
  TRunLog& log = run_.Form.Log;
  ProgressView* progress = run_.Form.ProgressWindow;
  int code = 0;
  if (PathAvailable(source) && CheckDirectoryXL(source, code)) {
    const QString line = QStringLiteral("  ->  ") + Tr("Synchronize: ") + shown;
    run_.MailLines << line;
    log.WriteToLog(1, line);
    if (progress) {
      progress->SetSourceType(ssDir);
      progress->SetActionHint(Tr("is being synchronized"));
      progress->SetStepProgress(0);
      progress->SetPauseEnabled(false);
      if (entry.SyncCount > 0)
        progress->SetActionHint(Tr("is being synchronized (") + SyncFilesText(int(entry.SyncCount)) + QLatin1Char(')'));
    }
    int deleted = 0, examined = 0;
    bool ok = run_.Ftp->ReConnect(folder, true, false) && run_.Ftp->ChangeToDir(folder);
    if (ok) {
      if (!DeletionAllowed(entry, source, shown)) {
        ++ErrorCount;
        run_.Ftp->ChangeToDir(folder);
        return false;
      }
      ok = run_.Ftp->ChangeToDir(folder) && SyncFtpDir(AddTrailingDelimiter(source), QString(), false, deleted, examined, entry);
    } else {
      Error(Tr("FTP connection lost!"), run_.Ftp->IndyError());
      if (progress) progress->SetStopped(true);
    }
    entry.SyncCount = uint32_t(examined);
    DeletedFiles += deleted;
    const QString status = QStringLiteral("    => ") + Tr("Status: ") + SyncFilesDeletedText(deleted);
    run_.MailLines << status;
    log.WriteToLog(1, status);
    if (!ok) {
      const QString warning = QStringLiteral("  *** ") + Tr("Warning: There were errors during synchronization!");
      run_.MailLines << warning;
      log.WriteToLog(1, warning);
    }
    if (progress) {
      progress->SetStepProgress(0);
      progress->SetPauseEnabled(true);
    }
    run_.Ftp->ChangeToDir(folder);
    return ok;
  }
  if (code == 0) code = ERROR_PATH_NOT_FOUND;
  const QString text = TryFormat(DirErrorText(code), {ExcludeTrailingPathDelimiter(source)});
  if (run_.Prompts && !run_.Task.Scanning.SkipDir && run_.Form.Prompts)
    run_.Form.Prompts->ShowError(Tr("Synchronize - ") + text, 0);
  run_.MailLines << QStringLiteral("  *** ") + Tr("Synchronize - ") + text;
  log.WriteErrorToLog(kSync, text, code);
  ++ErrorCount;
  return false;
}

bool TFtpSync::DeletionAllowed(TExtensionList& entry, const QString& source, const QString& shown) {
  int deletes = 0, files = 0;
  forecast_ = true;
  const bool counted = SyncFtpDir(AddTrailingDelimiter(source), QString(), false, deletes, files, entry);
  forecast_ = false;
  // A count that broke off leaves the decision to the step, which stops at
  // the same failure before it deletes more.
  if (!counted) return true;
  QString text;
  // Only someone who can answer may let it go on.
  const bool allowed = SyncDeletionAllowed(run_.Prompts ? run_.Form.Prompts : nullptr, deletes, files, shown, text);
  if (text.isEmpty()) return true;
  TRunLog& log = run_.Form.Log;
  if (allowed) {
    log.WriteToLog(1, QStringLiteral("  ->  ") + text + Tr(" - confirmed"));
    return true;
  }
  run_.MailLines << QStringLiteral("  *** ") + text + Tr(" Nothing was synchronized");
  log.WriteErrorToLog(kSync, text + Tr(" Nothing was synchronized"));
  return false;
}

TSourceNames TFtpSync::SourceNames(const QString& s) const {
  const TExtFtp& ftp = *run_.Ftp;
  // The client changes the names it sends again: a listed name is compared as the server stores it.
  TSourceNames::TStored stored;
  if (ftp.CaseMode() != tcNone || !ftp.ReplaceChars().isEmpty())
    stored = [&ftp](const QString& name) { return ftp.ModifyName(name); };
  return TSourceNames(s, run_.DestFiles, std::move(stored));
}

bool TFtpSync::SyncFtpDir(const QString& s, const QString& subPath, bool selected, int& deleted, int& examined,
                          TExtensionList& entry) {
  TRunLog& log = run_.Form.Log;
  TExtFtp& ftp = *run_.Ftp;
  // Nothing is judged against a source folder that cannot be read.
  if (!CanListDirectory(s)) {
    log.WriteErrorToLog(kSync, TryFormat(Tr("Error accessing directory: \"%s\""), {s}), ERROR_ACCESS_DENIED);
    return false;
  }
  const QString folder = ftp.CurrentDir();
  const TSyncMode mode = run_.Task.Sync.SyncMode;
  TDirectoryList dirs;
  if (!ftp.GetDirList(dirs)) {
    Error(Tr("Error reading directory list from FTP server - directory: ") + folder, ftp.IndyError());
    return false;
  }
  QStringList dirNames;
  for (int i = 0; i < dirs.Count(); ++i) dirNames << dirs.Strings(i);
  bool result = true;
  // Names were changed for the server: each is judged by its source's own name.
  const TSourceNames sourceNames = SourceNames(s);
  for (const QString& name : dirNames) {
    if (Stopped()) return false;
    const QString srcSub = s + sourceNames.Of(name) + QLatin1Char('/');
    const TInnerDest nested = InnerDestOf(Inner, ftp.ModifyName(subPath + name + QLatin1Char('/')));
    if (nested == TInnerDest::Is) {
      if (!forecast_)
        log.WriteToLog(3, kSixBlanks + TryFormat(Tr("Directory \"%s\" belongs to another source entry: not synchronized"),
                                                 {name}));
      continue;
    }
    const bool present = SourceIsFolder(srcSub, run_.Task.Scanning.UseJunctions);
    const bool listed = entry.SubDirList.Contains(srcSub);
    auto recurse = [&](bool sel) {
      if (!ftp.ChangeToDir(name)) {
        Error(Tr("Error changing to subdirectory on FTP server: ") + AddTrailingDelimiter(folder) + name,
              ftp.IndyError());
        result = false;
        return;
      }
      const int before = examined, deletedBefore = deleted;
      if (!SyncFtpDir(srcSub, subPath + name + QLatin1Char('/'), sel, deleted, examined, entry)) result = false;
      TDirectoryList inner;
      TFileList files;
      const bool emptied = !forecast_ && ftp.GetDirList(inner) && inner.Count() == 0 && ftp.GetFileList(files) && files.Count() == 0 &&
                examined - before == deleted - deletedBefore && examined > before;
      if (!ftp.ChangeToDir(folder)) {
        Error(Tr("Error changing to subdirectory on FTP server: ") + folder,
              Tr("Last FTP response: ") + ftp.LastResponseString());
        result = false;
        return;
      }
      // A folder whose every file went is removed with them.
      if (emptied && !forecast_ && ftp.DeleteDir(name)) {
        log.WriteToLog(3, kSixBlanks + TryFormat(Tr("Empty directory was deleted: \"%s\""), {name}));
      }
    };
    auto remove = [&] {
      if (nested == TInnerDest::Holds) {
        if (!forecast_)
          log.WriteToLog(3, kSixBlanks + TryFormat(Tr("Directory \"%s\" holds another source entry's: not deleted"),
                                                   {name}));
      } else if (!RemoveFolder(name, deleted, examined)) {
        result = false;
      }
    };
    if (mode < syRetainOther) {
      present ? recurse(true) : remove();
    } else if (entry.IncludeDirs) {
      const bool sel = selected || listed;
      if (sel && present)
        recurse(sel);
      else if (sel || mode == syDeleteOther)
        remove();
    } else if (!listed) {
      present ? recurse(true) : remove();
    } else if (mode == syDeleteOther) {
      remove();
    }
  }
  if (!(subPath.isEmpty() || selected) || !result || Stopped()) return result;

  if (!forecast_) {
    log.WriteToLog(3, kSixBlanks + TryFormat(Tr("Scanning FTP subdirectory: \"%s\""), {folder}));
    if (run_.Form.ProgressWindow) run_.Form.ProgressWindow->SetPrompt(folder);
  }
  TFileList files;
  if (!ftp.GetFileList(files)) {
    run_.Form.Log.WriteErrorToLog(QStringLiteral("B"), Tr("FTP connection lost!"), ftp.IndyError(), QString());
    if (run_.Form.ProgressWindow) run_.Form.ProgressWindow->SetStopped(true);
    run_.SetStatus(bsBroken);
    return false;
  }
  QStringList names;
  for (int i = 0; i < files.Count(); ++i) names << files.Strings(i);
  for (const QString& name : names) {
    if (Stopped()) return false;
    if (IsSpecialDestFile(subPath.isEmpty(), name) || IsLinkInfoFile(name)) continue;
    ++examined;
    const TDestName n = SourceNameOf(name);
    TDestName src = n;
    src.N = sourceNames.Of(n.N);
    if (forecast_) {
      if (DecideDelete(src, s, subPath, entry)) ++deleted;
      continue;
    }
    log.WriteToLog(3, kSixBlanks + TryFormat(Tr("File at FTP destination is being examined: \"%s\""), {name}));
    if (entry.SyncCount > 0 && run_.Form.ProgressWindow)
      run_.Form.ProgressWindow->SetStepProgress(int(100LL * examined / entry.SyncCount));
    if (DecideDelete(src, s, subPath, entry)) {
      if (!RemoveFile(name, n, deleted)) result = false;
    } else {
      log.WriteToLog(3, QStringLiteral("        ") + TryFormat(Tr("Existing source file: \"%s\""), {s + src.N}));
    }
    run_.Form.Copy.Host().pump();
  }
  return result;
}

bool TFtpSync::RemoveFile(const QString& name, const TDestName& n, int& deleted) {
  TRunLog& log = run_.Form.Log;
  TExtFtp& ftp = *run_.Ftp;
  const TTaskSync& sy = run_.Task.Sync;
  const QString path = AddTrailingDelimiter(ftp.CurrentDir()) + name;
  QString indent;
  LogIndent(log.CurrentLogMode(), indent);
  if (sy.SyncFiles) {
    const TSecSettings& sec = sy.SyncSec;
    QString newName;
    if (sec.DirMode == sdNone) {
      if (!IsNotSyncCopy(name, sec.FileSuffix, n.zip, n.enc, n.gz, run_.Form.Prefs.SecCopySettings)) return true;
      TDateTime serverTime = ftp.GetTimeStamp(name, false);
      newName = MakeSyncCopyName(n.N, sec.FileSuffix, serverTime) + n.Ext;
      if (newName == name) return true;
      ftp.DeleteExistingFile(newName);
    } else {
      const QString t = SyncSecFolderName(sec, run_.Form.Prefs.SecCopySettings);
      if (!ftp.FtpDirExists(t)) {
        const QString back = ftp.CurrentDir();
        if (ftp.ChangeToNewDir(t) >= 0) ftp.ChangeToDir(back);
      }
      newName = t + QLatin1Char('/') + name;
      ftp.DeleteFile(newName, true);
    }
    if (!ftp.RenameFile(name, newName, true)) {
      Error(TryFormat(Tr("Error renaming %s: \"%s\" to \"%s\""), {Tr("File"), path, newName}), ftp.IndyError());
      return false;
    }
    DeletedStatus(++deleted);
    log.WriteToLog(2, indent + TryFormat(Tr("%s was renamed: \"%s\" to \"%s\""), {Tr("File"), path, newName}));
    return true;
  }
  if (!ftp.DeleteFile(name, true)) {
    Error(TryFormat(Tr("Error deleting file: \"%s\""), {path}), ftp.IndyError());
    return false;
  }
  DeletedStatus(++deleted);
  log.WriteToLog(2, indent + TryFormat(Tr("File was deleted: \"%s\""), {name}));
  return true;
}

bool TFtpSync::RemoveFolder(const QString& name, int& deleted, int& examined) {
  TRunLog& log = run_.Form.Log;
  TExtFtp& ftp = *run_.Ftp;
  const TTaskSync& sy = run_.Task.Sync;
  QString indent;
  LogIndent(log.CurrentLogMode(), indent);
  const int n = ftp.DirFiles(name);
  examined += n;
  const bool bakFolder = sy.BakFiles && !sy.BakSec.DirPrefix.isEmpty() && MatchesMask(name, sy.BakSec.DirPrefix + u'*');
  if (forecast_) {
    const bool syncFolder = sy.SyncFiles && !sy.SyncSec.DirPrefix.isEmpty() && MatchesMask(name, sy.SyncSec.DirPrefix + u'*');
    if (!bakFolder && !syncFolder) deleted += n;
    return true;
  }
  auto keep = [&] {
    log.WriteToLog(3,
                   kSixBlanks + TryFormat(Tr("Directory \"%s\" contains security copies and was not deleted"), {name}));
    return true;
  };
  if (sy.SyncFiles) {
    const TSecSettings& sec = sy.SyncSec;
    if ((!sec.DirPrefix.isEmpty() && MatchesMask(name, sec.DirPrefix + u'*')) || bakFolder) return keep();
    const QString newName = SyncFtpDirCopyName(sec, name);
    if (newName == name) return true;
    int gone = 0;
    if (ftp.FtpDirExists(newName)) {
      try {
        ftp.DeleteTree(newName, true, gone);
      } catch (const std::exception&) {
      }
    }
    if (!ftp.RenameFile(name, newName, true)) {
      Error(TryFormat(Tr("Error renaming %s: \"%s\" to \"%s\""), {Tr("Directory"), name, newName}), ftp.IndyError());
      return false;
    }
    deleted += n;
    DeletedStatus(deleted);
    log.WriteToLog(2, indent + TryFormat(Tr("%s was renamed: \"%s\" to \"%s\""), {Tr("Directory"), name, newName}) +
                          QStringLiteral(" (") + SyncFilesText(n) + u')');
    return true;
  }
  if (bakFolder) return keep();
  int gone = 0;
  bool ok;
  try {
    ok = ftp.DeleteTree(name, true, gone);
  } catch (const std::exception&) {
    ok = false;
  }
  deleted += gone;
  DeletedStatus(deleted);
  if (!ok) {
    Error(TryFormat(Tr("Error deleting directory: \"%s\""), {name}), ftp.IndyError());
    return false;
  }
  log.WriteToLog(2, indent + TryFormat(Tr("Directory was deleted: \"%s\""), {name}) + QStringLiteral(" (") +
                        SyncFilesText(gone) + u')');
  return true;
}
