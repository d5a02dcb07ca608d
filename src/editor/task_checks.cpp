/*
 * Checks a task's sources, destination and method before it is saved or run, and asks the user
 * about settings that delete files. CheckAndConfirmTask is the full sequence: the form of the
 * destination, the source drive's root, the method against the sources, the settings that can
 * still be completed by dialogs, and last the confirmations. The first failure ends it. Paths on
 * labelled volumes are resolved to their current root before drives are compared, while the task
 * keeps the label. The smaller checks can also test a single folder against the source list.
 */
#include "editor/task_checks.h"

#include <QStringList>

#include "engine/core/prompter.h"
#include "foundation/format.h"
#include "foundation/path_utils.h"
#include "foundation/translation.h"
#include "platform/volumes.h"
#include "task/backup_task.h"
#include "task/dest_overlap.h"

namespace {

// The task's layout as the editor's method captions name it.
QString MethodCaption(int mode) {
  // Layouts not listed, such as dmZipPerRoot, have no caption and give an empty string.
  switch (mode) {
    case dmFullPath: return Tr("Separate files");
    case dmDriveFolders: return Tr("Separate directories for drives");
    case dmRootFolders: return Tr("Separated by root directory");
    case dmOneZip: return Tr("Zip archive(s)");
    case dmZipPerDriveDir: return Tr("Separated by drive and subdirectory");
    default: return QString();
  }
}

bool Ask(const TBackupTask& task, const QString& text) {
  // Without a prompter the answer is no, so a check that needs consent fails.
  return task.Prompts && task.Prompts->Confirm(QString(), text, false);
}

// ArchBit counts 1 and UseArch 2, so 0 means that neither is set.
int BackupModeIndex(const TTaskSettings& t) { return int(t.Mode.ArchBit) + 2 * int(t.Mode.UseArch); }

}  // namespace

QString ExpandLabelPath(const QString& path) {
  if (!IsVolumeLabelPath(path)) return path;
  // If ":Data:" resolves to "/mnt/data", then ":Data:/docs" becomes "/mnt/data/docs". The root
  // loses its trailing delimiter because the rest of the path brings its own. A label that cannot
  // be resolved leaves the path as it was.
  const QString drive = ExtractFileDrive(path);
  const QString root = ResolveLabelDrive(drive);
  if (root.isEmpty()) return path;
  return ExcludeTrailingPathDelimiter(root) + path.mid(drive.size());
}

QString SourceDrive(const QString& path, const QString& volume) {
  QString labelDrive = IsVolumeLabelPath(path) ? ExtractFileDrive(path) : QString();
  // A separate volume name takes precedence over a label within the path.
  if (!volume.isEmpty()) labelDrive = QLatin1Char(':') + volume + QLatin1Char(':');
  if (labelDrive.isEmpty()) return QStringLiteral("/");
  const QString root = ResolveLabelDrive(labelDrive);
  // An unresolved label stands for its own drive, so two sources on the same absent volume still
  // compare equal. The delimiter makes results comparable as text.
  return AddTrailingDelimiter(root.isEmpty() ? labelDrive : root);
}

bool IsValidDestPath(const QString& path) {
  // An empty destination is accepted here; CheckTaskSettings is where the user is asked for one.
  if (path.isEmpty()) return true;
  QString p = path.startsWith(QStringLiteral("//")) ? path.mid(2) : path;
  if (p.endsWith(kPathDelim)) p.chop(1);
  // The label is checked apart from the folders because its colons are not part of a name. In
  // ":Data:/x" the closing colon is at 5, so "Data" is checked and "/x" remains. Without a closing
  // colon everything after the first one is the label.
  if (p.startsWith(QLatin1Char(':'))) {
    const qsizetype close = p.indexOf(QLatin1Char(':'), 1);
    if (!IsValidFileName(close < 0 ? p.mid(1) : p.mid(1, close - 1))) return false;
    p = close < 0 ? QString() : p.mid(close + 1);
  }
  for (const QString& name : p.split(kPathDelim))
    if (!IsValidFileName(name)) return false;
  return true;
}

QString NormalizeDestPath(const QString& path) {
  const bool share = path.startsWith(QStringLiteral("//"));
  QString rest = share ? path.mid(2) : path;
  if (rest.endsWith(kPathDelim)) rest.chop(1);
  QStringList names = rest.split(kPathDelim);
  // The first part is set aside so that it is neither trimmed nor replaced: it is empty for an
  // absolute path, a label, or "/" for a share. "//srv/share/" therefore comes back as
  // "//srv/share".
  const QString first = share ? QStringLiteral("/") : names.takeFirst();
  for (QString& name : names) {
    while (name.endsWith(QLatin1Char(' '))) name.chop(1);
    // A name that is empty or only spaces gets a placeholder, so "/a//b" becomes "/a/NewDir/b".
    if (name.isEmpty()) name = QStringLiteral("NewDir");
  }
  if (names.isEmpty()) {
    // Only a drive keeps its "/".
    return first.isEmpty() || IsVolumeLabelPath(first + QLatin1Char('/')) ? first + QLatin1Char('/') : first;
  }
  return first + QLatin1Char('/') + names.join(kPathDelim);
}

bool HasDuplicateLastDirNames(const TBackupTask& task) {
  const int mode = task.Task.Dest.DestMode;
  // Only these layouts depend on the last folder name, and dmZipPerRoot only from two sources on.
  if (mode != dmRootFolders && !(mode == dmZipPerRoot && task.SourceList.size() >= 2)) return false;
  QStringList seen;
  for (const auto& entry : task.SourceList) {
    const QString name = ExtractLastDirName(entry->SPath);
    // A source without a last folder name, such as a drive root, cannot clash.
    if (name.isEmpty()) continue;
    if (seen.contains(name)) return true;
    seen << name;
  }
  return false;
}

// With an empty dir the whole list is checked against itself. Otherwise dir and volume describe a
// candidate that is compared with the list, leaving out the entry at skip; -1 leaves out none.
bool CheckMethodForSources(const TBackupTask& task, const QString& dir, const QString& volume, int skip) {
  const auto& sources = task.SourceList;
  if (sources.empty()) return true;
  const int mode = task.Task.Dest.DestMode;
  if (mode == dmRootFolders || mode == dmZipPerRoot) {
    bool unique = true;
    if (dir.isEmpty()) {
      unique = !HasDuplicateLastDirNames(task);
    } else if (const QString last = ExtractLastDirName(dir); !last.isEmpty()) {
      // Only clashes with the candidate count here; duplicates among the existing entries are not
      // searched for.
      for (int i = 0; i < int(sources.size()) && unique; ++i)
        if (i != skip && ExtractLastDirName(sources[size_t(i)]->SPath) == last) unique = false;
    }
    if (!unique)
      task.ShowError(Format(Tr("The selected method \"%s\" requires\nunique names of the last subdirectory of each "
                               "selected path!"),
                            {MethodCaption(dmRootFolders)}));
    return unique;
  }
  // These layouts keep drives apart, so sources from several drives are accepted.
  if (mode == dmDriveFolders || mode == dmZipPerDriveDir) return true;
  // One drive for the layouts that copy paths below their drive.
  QString refVolume = volume;
  QString refDrive = SourceDrive(dir, volume);
  int from = 0;
  // Without a candidate the first source sets the drive, and the comparison starts at the second.
  if (dir.isEmpty()) {
    refVolume = sources.front()->VName;
    refDrive = SourceDrive(sources.front()->SPath, refVolume);
    from = 1;
  }
  for (int i = from; i < int(sources.size()); ++i) {
    if (i == skip) continue;
    const TExtensionList& entry = *sources[size_t(i)];
    if (SourceDrive(entry.SPath, entry.VName) == refDrive) continue;
    // An equal volume name also counts as the same drive, whatever its case, even where the drive
    // texts differ.
    if (!refVolume.isEmpty() && entry.VName.compare(refVolume, Qt::CaseInsensitive) == 0) continue;
    task.ShowError(Format(Tr("If a task contains more than one source drive, you must use\neither the method \"%s\" "
                             "and \"%s\"\nor \"%s\" and \"%s\"!"),
                          {MethodCaption(dmFullPath), MethodCaption(dmDriveFolders), MethodCaption(dmOneZip),
                           MethodCaption(dmZipPerDriveDir)}));
    return false;
  }
  return true;
}

bool DestIsSourceDriveRoot(const TBackupTask& task) {
  const TTaskDestination& d = task.Task.Dest;
  // An FTP destination is not on a source drive, and layouts with drive folders do not write
  // straight into the root.
  if (d.BuFtp || d.DestMode == dmDriveFolders || d.DestMode == dmZipPerDriveDir) return false;
  if (d.Destination.isEmpty() || !IsDriveRoot(d.Destination)) return false;
  if (task.SourceList.empty()) return false;
  // Expanded and delimited in the same way as the result of SourceDrive, since the two are
  // compared as plain text.
  const QString root = AddTrailingDelimiter(ExpandLabelPath(d.Destination));
  for (const auto& entry : task.SourceList)
    if (SourceDrive(entry->SPath, entry->VName) == root) return true;
  return false;
}

int FindOverlappingSource(const TBackupTask& task, const QString& dir, bool bothWays, int skip) {
  const auto& sources = task.SourceList;
  for (int i = 0; i < int(sources.size()); ++i)
    if (i != skip && sources[size_t(i)]->SubDirMode == sdmNormal && IsInDir(sources[size_t(i)]->SPath, dir)) return i;
  if (bothWays)
    for (int i = 0; i < int(sources.size()); ++i)
      if (i != skip && IsInDir(dir, sources[size_t(i)]->SPath)) return i;
  return -1;
}

int FindAnyOverlappingSource(const TBackupTask& task, const QString& dir, int skip) {
  return FindOverlappingSource(task, dir, true, skip);
}

// Applies the same drive and volume comparison as CheckMethodForSources, but whatever the layout
// and without showing an error.
bool SourcesShareVolume(const TBackupTask& task) {
  const auto& sources = task.SourceList;
  if (sources.size() < 2) return true;
  const TExtensionList& first = *sources.front();
  const QString drive = SourceDrive(first.SPath, first.VName);
  for (size_t i = 1; i < sources.size(); ++i) {
    const TExtensionList& entry = *sources[i];
    if (SourceDrive(entry.SPath, entry.VName) == drive) continue;
    if (!first.VName.isEmpty() && entry.VName.compare(first.VName, Qt::CaseInsensitive) == 0) continue;
    return false;
  }
  return true;
}

bool CheckTaskSettings(TBackupTask& task, const TTaskCheckDialogs& dialogs) {
  TTaskDestination& d = task.Task.Dest;
  if (task.SourceList.empty()) {
    task.ShowError(Tr("You must select at least one directory for backup!"));
    return false;
  }
  // FTP tasks leave in this branch, so the folder and overlap checks below apply to local
  // destinations only. A missing dialog callback counts as a refusal.
  if (d.BuFtp) {
    if (!d.FtpPar.Host.isEmpty() && !d.FtpPar.Username.isEmpty()) return true;
    if (!Ask(task, Tr("Please specify FTP server and username")) || !dialogs.EditFtpSettings ||
        !dialogs.EditFtpSettings())
      return false;
    task.EditStatus = esChanged;
    return true;
  }
  if (!d.Destination.isEmpty()) {
    const QString normal = NormalizeDestPath(d.Destination);
    // The task is marked as changed only if normalizing altered the text; otherwise a mere check
    // would make it look edited.
    if (normal != d.Destination) {
      d.Destination = normal;
      task.EditStatus = esChanged;
    }
  } else {
    if (!Ask(task, Tr("Please select a destination directory for your backup!")) || !dialogs.SelectDestDir)
      return false;
    const QString chosen = dialogs.SelectDestDir(QString());
    if (chosen.isEmpty()) return false;
    // Stored as chosen, label included; only the overlap test below works on the expanded path.
    d.Destination = chosen;
    task.EditStatus = esChanged;
  }
  // Also a destination chosen just now: no task is saved into its own source.
  if (DestOverlapsSource(task.Task, task.SourceList, ExpandLabelPath(d.Destination))) {
    task.ShowError(Tr("Overlapping of source and destination directories is not allowed!"));
    return false;
  }
  return true;
}

bool ConfirmDestructiveOptions(const TBackupTask& task, const QString& question) {
  // Each warning is asked separately, and a refusal here ends the check before the second one is
  // shown.
  if (task.Task.Processing.DeleteSource &&
      !Ask(task, Tr("You selected the option \"Delete source files after backup\"!\nAfter a successful backup, the "
                    "files will be deleted at source!\n") +
                     question))
    return false;
  // Relies on the order of the layout values: only those up to dmRootFolders lead to this warning,
  // and only when BackupModeIndex is not 0.
  if (BackupModeIndex(task.Task) > 0 && task.Task.Dest.DestMode <= dmRootFolders)
    return Ask(task, Tr("You selected one of the backup modes \"Full\", \"Differential\" or \"Incremental\"!\nThis "
                        "will delete the destination directory before backup!\n") +
                         question);
  return true;
}

bool CheckAndConfirmTask(TBackupTask& task, const TTaskCheckDialogs& dialogs, const QString& question) {
  const TTaskDestination& d = task.Task.Dest;
  if (!d.BuFtp && !IsValidDestPath(d.Destination)) {
    task.ShowError(Tr("Illegal character in destination directory!"));
    return false;
  }
  if (DestIsSourceDriveRoot(task)) {
    task.ShowError(Format(Tr("Your destination is the root directory of the source drive!\nSelect another "
                             "destination path or the backup method \"%s\"!"),
                          {MethodCaption(dmDriveFolders)}));
    return false;
  }
  // The order matters: confirmations come only after every check has passed, so the user is not
  // asked to approve a task that is then refused.
  return CheckMethodForSources(task, QString(), QString(), -1) && CheckTaskSettings(task, dialogs) &&
         ConfirmDestructiveOptions(task, question);
}
