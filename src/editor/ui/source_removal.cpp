/*
 * Works out which destination folder holds the backup of one source entry and deletes that folder
 * on a local path, a network share or an FTP server. PlanBackupFolder decides from the task's
 * settings alone; the delete functions take its result and do nothing unless Offer is set. Both
 * connect first, derive the folder again from the destination as it was reached, repeat the check
 * that it lies below it, and then delete. EntryFolder does the mapping in each place, so plan and
 * deletion follow the same layout rule.
 */
#include "editor/ui/source_removal.h"

#include <memory>

#include "program/program_requests.h"
#include "engine/core/prompter.h"
#include "engine/net/ftp_connection.h"
#include "foundation/format.h"
#include "foundation/long_path.h"
#include "foundation/path_utils.h"
#include "foundation/string_utils.h"
#include "foundation/translation.h"
#include "platform/network_share.h"
#include "platform/posix_file.h"
#include "program/program_folders.h"
#include "program/program_values.h"
#include "program/vk_settings.h"
#include "run/destination_info.h"
#include "run/drive_ids.h"
#include "run/log_names.h"
#include "run/volume_paths.h"
#include "task/backup_task.h"

namespace {

QString EntryFolder(const TBackupTask& task, const QString& dest, const QString& sourcePath) {
  return GetDestSubDir(task.Task.Dest.DestMode, task.Task.Dest.DriveId, dest, sourcePath);
}

void ShowError(const TBackupTask& task, const QString& text) { task.ShowError(text); }

// The count is shown after a success; a failure reports the folder alone, even if some files were
// already deleted.
void ShowResult(const TBackupTask& task, const QString& title, bool ok, const QString& dir, int files) {
  if (!ok) {
    ShowError(task, Format(Tr("Error deleting directory: \"%s\""), {dir}));
    return;
  }
  const QString text = Format(Tr("Directory was deleted: \"%s\""), {dir}) + QLatin1Char('\n') +
                       CountText(Tr("No files deleted"), Tr("1 file deleted"), Tr("%u files deleted"), files, true);
  if (task.Prompts) task.Prompts->ShowText(title, text, 0);
}

// Asks for a missing password of User at Host; false when cancelled or nobody can be asked.
bool AskFtpPassword(Prompter* prompts, const char* what, const QString& host, int port, const QString& user,
                    QByteArray& password) {
  // The password is left as it was when there is no prompter or the user cancels.
  if (!prompts) return false;
  QString text;
  // The caller's text is translated here and joined before formatting, because the placeholders
  // run across the lines: host and port fill the first one, the user name the second.
  const QString prompt = Tr(what) + u'\n' + Tr("for user: %s") + u'\n' + Tr("requires a password!");
  if (!prompts->InputPassword(Tr("FTP connection"), TryFormat(prompt, {host, unsigned(port), user}), text))
    return false;
  password = text.toUtf8();
  return true;
}

}  // namespace

bool LiesStrictlyBelow(const QString& dest, const QString& dir) {
  // The added delimiter makes the comparison stop at a whole name: for "/mnt/b" the base is
  // "/mnt/b/", so "/mnt/bak/x" does not match.
  const QString base = AddTrailingDelimiter(dest);
  if (!dir.startsWith(base)) return false;
  // A closing delimiter is dropped so that "/mnt/b/home/" gives the one part "home" and no empty
  // part after it.
  const QString rest = ExcludeTrailingPathDelimiter(dir.mid(base.size()));
  // Nothing left means Dir is the destination itself.
  if (rest.isEmpty()) return false;
  // The prefix test is purely textual: "/mnt/b/../etc" passes it although it leads out of the
  // destination, so the parts are checked one by one.
  for (const QStringView part : QStringView(rest).split(kPathDelim))
    if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) return false;
  return true;
}

// Each early return leaves Offer false. Dest and BackupDir may be filled by then, so callers must
// go by Offer and not by whether the paths are set.
TBackupFolderPlan PlanBackupFolder(const TBackupTask& task, int index, const QString& destText) {
  TBackupFolderPlan plan;
  const TTaskDestination& d = task.Task.Dest;
  if (index < 0 || index >= int(task.SourceList.size())) return plan;
  if (IsZipLayout(d.DestMode) || task.Task.Mode.ClearDest || d.DestMode == dmOneFolder) return plan;
  // For FTP the folder stored in the task is expanded and destText is ignored.
  ExpandDestPlaceholders(d.BuFtp ? d.FtpPar.Directory : destText, FirstSourceVolume(task.SourceList),
                         task.Task.Info.BackupCount, plan.Dest);
  const QString source = task.SourceList[size_t(index)]->SPath;
  if (!IsAbsolutePath(source) && !IsNetworkName(source)) return plan;
  // A relative destination is not where the run puts the backup.
  if (!d.BuFtp && ((!IsAbsolutePath(plan.Dest) && !IsNetworkName(plan.Dest)) || IsInDir(plan.Dest, source)))
    return plan;
  plan.BackupDir = EntryFolder(task, plan.Dest, source);
  // Also refuses a layout that maps the entry to the destination itself.
  if (!LiesStrictlyBelow(plan.Dest, plan.BackupDir)) return plan;
  // Overlapping entries share folders: deleting one would delete the other's backup.
  for (int i = 0; i < int(task.SourceList.size()); ++i) {
    if (i == index) continue;
    const QString other = EntryFolder(task, plan.Dest, task.SourceList[size_t(i)]->SPath);
    // Tested both ways round: with folders "B/home" and "B/home/u", removing either entry is
    // refused, since the outer folder holds the inner one.
    if (IsInDir(plan.BackupDir, other) || IsInDir(other, plan.BackupDir)) return plan;
  }
  plan.Offer = true;
  return plan;
}

void DeleteLocalBackupFolder(TBackupTask& task, int index, const TBackupFolderPlan& plan, const QString& title,
                             TBackupRequests* program) {
  if (!plan.Offer || index < 0 || index >= int(task.SourceList.size())) return;
  QString dest = plan.Dest;
  const bool share = IsNetworkName(dest);
  // Must be found out before connecting, because afterwards the share would resolve in either
  // case. A share that was already connected is left connected at the end.
  const bool wasConnected = share && !ResolveNetworkPath(dest).isEmpty();
  if (!ConnectDestination(title, task.Task.Info.UserAccount, task.Task.Info.UserPwd, task.Prompts, dest)) {
    ShowError(task, Format(Tr("Directory \"%s\" not found!"), {plan.Dest}));
    return;
  }
  const QString source = task.SourceList[size_t(index)]->SPath;
  // Worked out from dest as it stands after connecting, not taken from plan.BackupDir.
  const QString dir = EntryFolder(task, dest, source);
  if (IsInDir(dest, source) || !LiesStrictlyBelow(dest, dir) || !DirectoryExistsXL(dir, false)) {
    ShowError(task, Format(Tr("Directory \"%s\" not found!"), {dir}));
  } else {
    int files = 0;
    // Without a program object ok stays false and the user gets the error message.
    const bool ok = program && program->DeleteBackupFolder(dest, dir, files);
    ShowResult(task, title, ok, dir, files);
  }
  // Reached after a deletion, a failed one and a missing folder alike, so a share connected here
  // is closed in all three cases.
  if (share && !wasConnected) {
    QString remote, user;
    DisconnectNetworkPath(remote, user);
  }
}

void DeleteFtpBackupFolder(TBackupTask& task, int index, const TBackupFolderPlan& plan, const QString& title) {
  if (!plan.Offer || index < 0 || index >= int(task.SourceList.size())) return;
  // A reference, so that a password typed below ends up in the task itself.
  TFtpParams& stored = task.Task.Dest.FtpPar;
  // Stays true when no question is needed. A cancelled server question also skips the one for the
  // proxy.
  bool asked = true;
  if (!stored.Username.isEmpty() && stored.Password.isEmpty())
    asked = AskFtpPassword(task.Prompts, N_("Connection to FTP server: %s:%u"), stored.Host, stored.Port,
                           stored.Username, stored.Password);
  if (asked && stored.Proxy.Mode != TFtpProxyMode::fpcmNone && !stored.Proxy.Username.isEmpty() &&
      stored.Proxy.Password.isEmpty())
    asked = AskFtpPassword(task.Prompts, N_("Connection to FTP proxy server: %s:%u"), stored.Proxy.Server,
                           stored.Proxy.Port, stored.Proxy.Username, stored.Proxy.Password);
  // Copied after the questions so that it includes typed passwords; the changed directory and the
  // "anonymous" user name stay out of the task.
  TFtpParams par = stored;
  par.Directory = plan.Dest;
  if (par.Username.isEmpty()) par.Username = QStringLiteral("anonymous");
  TFtpConnectContext context;
  context.Questions = task.Prompts;
  context.TempDir = WorkTempDir;
  GetLogDir(VkSettings.Directories, context.LogDir);
  context.LogDir = AddTrailingDelimiter(context.LogDir);
  std::unique_ptr<TExtFtp> ftp;
  // After a cancelled question no connection is opened, and the same message as for a failed one
  // appears.
  if (!asked || !OpenFtpConnection(context, par, ftp)) {
    ShowError(task, Tr("Connection to FTP server failed"));
    return;
  }
  // The folder is built on the directory the server reports, because the FTP directory in the plan
  // may be relative.
  const QString dest = ftp->GetCurrentDir();
  const QString dir = EntryFolder(task, dest, task.SourceList[size_t(index)]->SPath);
  // Entering the folder proves that it exists; going back to dest keeps the session from standing
  // inside the tree it is about to delete.
  if (dest.isEmpty() || !LiesStrictlyBelow(dest, dir) || !ftp->ChangeToDir(dir) || !ftp->ChangeToDir(dest)) {
    ShowError(task, Format(Tr("Could not change to directory: \"%s\""), {dir}));
  } else {
    int files = 0;
    bool ok = false;
    try {
      ok = ftp->DeleteTree(dir, true, files);
    } catch (const std::exception&) {
      ok = false;
    }
    ShowResult(task, title, ok, dir, files);
  }
  // The outcome has been reported by now, so an error while disconnecting is dropped.
  try {
    ftp->Disconnect(false);
  } catch (const std::exception&) {
  }
}
