/*
 * Locates the source folders of a task and works out the destination folder to test before
 * writing. CheckSourceDir follows a volume label to its present mount point, asking for the medium
 * if need be; without a label to check, CheckPlainSource goes by the kind of path and connects
 * shares. Both fill a TSourceLocation and return 0 or a code. StoredSourceLocation fills the same
 * structure from the stored path alone.
 */
#include "run/source_check.h"

#include <algorithm>

#include "engine/core/prompter.h"
#include "foundation/format.h"
#include "foundation/path_utils.h"
#include "foundation/system_info.h"
#include "foundation/translation.h"
#include "platform/network_share.h"
#include "platform/posix_file.h"
#include "platform/volumes.h"
#include "run/dest_files.h"
#include "run/drive_ids.h"
#include "run/network_logon.h"
#include "run/volume_paths.h"
#include "task/extension_list.h"
#include "task/task_settings.h"

namespace {

// Where the volume labelled Label was mounted when Dir was stored: Dir up to
// and including its first component that is the label (automounters name the
// mount point after it). Empty when no component is.
QString StoredVolumeRoot(const QString& dir, const QString& label) {
  const QStringList parts = dir.split(kPathDelim);
  QString root;
  for (qsizetype i = 0; i < parts.size(); ++i) {
    if (i > 0) root += kPathDelim;
    root += parts[i];
    // The first part is the empty text before the leading delimiter and never counts as the label.
    // "/media/usb/docs/" with the label "USB" gives "/media/usb/".
    if (i > 0 && parts[i].compare(label, Qt::CaseInsensitive) == 0) return AddTrailingDelimiter(root);
  }
  return {};
}

int CheckPlainSource(const TTaskSettings& task, TSourceLocation& loc, Prompter* prompts) {
  int kind = GetPathKind(loc.FullDir);
  if (kind == PATH_UNKNOWN) {
    // An unknown path may be a share that is no longer connected, so it gets one reconnect and a
    // second look before it counts as unavailable.
    ReconnectNetworkPath(loc.FullDir);
    kind = GetPathKind(loc.FullDir);
  }
  int result = 0;
  switch (kind) {
    case PATH_UNKNOWN:
      return kSourceNotAvailable;
    case PATH_NETWORK: {
      const QString user = task.Info.UserAccount.isEmpty() ? GetLogonUserName() : task.Info.UserAccount;
      const TUserAccount account{task.Info.UserAccount, task.Info.UserPwd};
      // With SkipDir the logon prompt gets no prompter, so nobody is asked. A failure code is kept
      // in result, and Drive and RelPath are still filled before it is returned.
      result = ConnectNetworkPath(loc.FullDir, user, account, true,
                                  NetworkLogonPrompt(task.Scanning.SkipDir ? nullptr : prompts), NetworkRetryPause());
      break;
    }
    case PATH_REMOVABLE: {
      QString label;
      // Reading the label only tests whether a medium is present; its text is not used.
      if (!GetVolumeLabel(loc.FullDir, label)) return kSourceNotAvailable;
      break;
    }
    default:
      break;
  }
  // Taken before FullDir is changed to the local mount folder, so both still describe the path as
  // the task names it.
  loc.Drive = PathDrive(loc.FullDir);
  loc.RelPath = PathBelowDrive(loc.FullDir);
  // A share is read through the folder where it is mounted.
  if (result == 0 && IsNetworkName(loc.FullDir)) {
    const QString local = ResolveNetworkPath(loc.FullDir);
    if (local.isEmpty()) return kSourceNotAvailable;
    loc.FullDir = AddTrailingDelimiter(local);
  }
  return result;
}

}  // namespace

int CheckSourceDir(const TTaskSettings& task, const QString& dir, const QString& volName, TSourceLocation& loc,
                   Prompter* prompts) {
  loc = TSourceLocation{};
  loc.FullDir = AddTrailingDelimiter(dir);
  if (volName.isEmpty() || task.Scanning.NoVolCheck) return CheckPlainSource(task, loc, prompts);

  const QString storedRoot = StoredVolumeRoot(loc.FullDir, volName);
  QString root = FindDriveByLabel(volName);
  while (root.isEmpty()) {
    // Without a prompter, or with SkipDir, a missing volume ends the search at once; otherwise
    // each Retry looks for the label again.
    if (!prompts || task.Scanning.SkipDir) return kSourceNotAvailable;
    const QString where = storedRoot.isEmpty() ? loc.FullDir : ExcludeTrailingPathDelimiter(storedRoot);
    const QString message = TryFormat(Tr("Volume %s not found!"),
                                      {QLatin1Char('"') + volName + QStringLiteral("\" (") + where + QLatin1Char(')')}) +
                            QStringLiteral("\r\n") + Tr("Please insert medium!");
    // Buttons: 0 Skip, 1 Retry; the default 2 stands for "nobody asked".
    switch (prompts->Choose(Tr("Backup of ") + loc.FullDir, message,
                            {Tr("Skip"), Tr("Retry")}, 2)) {
      case 0:
        return kSourceSkipped;
      case 1:
        root = FindDriveByLabel(volName);
        break;
      case -1:
        return kSourceCancelled;
      default:
        return kSourceNotAvailable;
    }
  }
  // The folder on the volume where it is mounted now.
  if (!IsInDir(root, loc.FullDir)) {
    if (storedRoot.isEmpty()) return kSourceNotAvailable;  // nothing tells where on the volume it lies
    // The stored root is swapped for the present one: "/media/usb/docs/" becomes "/mnt/usb/docs/"
    // when the volume is now at "/mnt/usb/". The part cut off includes its delimiter, so root must
    // end with one.
    loc.FullDir = root + loc.FullDir.mid(storedRoot.size());
  }
  // These two layouts take the label, which stays the same wherever the volume is mounted; the
  // others take the mount point.
  loc.Drive = task.Dest.DestMode == dmDriveFolders || task.Dest.DestMode == dmZipPerDriveDir ? volName : root;
  loc.RelPath = MakeRelativePath(root, loc.FullDir);
  return 0;
}

// Neither searches for the volume nor asks for it, so the result tells where the folder was when
// the task was stored. If the label is not part of the path, the path alone decides.
TSourceLocation StoredSourceLocation(const TTaskSettings& task, const QString& dir, const QString& volName) {
  TSourceLocation loc;
  loc.FullDir = AddTrailingDelimiter(dir);
  const QString storedRoot =
      volName.isEmpty() || task.Scanning.NoVolCheck ? QString() : StoredVolumeRoot(loc.FullDir, volName);
  if (storedRoot.isEmpty()) {
    loc.Drive = PathDrive(loc.FullDir);
    loc.RelPath = PathBelowDrive(loc.FullDir);
  } else {
    loc.Drive = task.Dest.DestMode == dmDriveFolders || task.Dest.DestMode == dmZipPerDriveDir ? volName : storedRoot;
    loc.RelPath = MakeRelativePath(storedRoot, loc.FullDir);
  }
  return loc;
}

bool EntryDestClearable(const std::vector<std::unique_ptr<TExtensionList>>& sources, const QString& fullDir,
                        int index) {
  if (sources.empty()) return true;
  // Only entries before index count, and the last entry is never compared, even if index lies past
  // the end. Nesting in either direction makes the folder not clearable; index 0 gives true.
  const int last = std::min(index, int(sources.size()) - 1);
  for (int i = 0; i < last; ++i)
    if (sources[size_t(i)] &&
        (IsInDir(fullDir, sources[size_t(i)]->SPath) || IsInDir(sources[size_t(i)]->SPath, fullDir)))
      return false;
  return true;
}

QString FirstEntryDestDir(const TTaskSettings& task, const QString& destBase, const QString& sourcePath,
                          const TDestFiles* names) {
  const QString base = AddTrailingDelimiter(destBase);
  const QString rel = PathBelowDrive(sourcePath);
  const auto stored = [&](const QString& path) { return names ? names->DestPath(path) : path; };
  switch (task.Dest.DestMode) {
    case dmOneFolder:
    case dmOneZip:
    case dmZipPerRoot:
      return destBase;
    case dmFullPath:
    case dmZipPerDir:
      // Nothing is left below the drive when the source is a whole drive, and its files then go
      // straight into the base.
      return rel.isEmpty() ? destBase : base + stored(rel);
    case dmRootFolders:
      return base + stored(ExtractLastDirName(rel));
    // The remaining layouts use a folder named after the drive, which is not passed through
    // stored.
    default:
      return base + DriveIdDirName(task.Dest.DriveId, PathDrive(sourcePath));
  }
}

// Tests the folder the first entry leads to rather than the base, since rights may differ between
// the two.
bool CheckDestWriteAccess(const TTaskSettings& task, const QString& destBase, const QString& sourcePath,
                          const TDestFiles* names) {
  return CheckWriteAccess(FirstEntryDestDir(task, destBase, sourcePath, names));
}
