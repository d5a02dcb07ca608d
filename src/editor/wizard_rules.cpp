/*
 * Turns the answers given in the wizard into the fields of a new task. Start loads the answers
 * from the task and the preferences and drops those of an earlier run, the Check methods test them
 * and return a TWizardError that WizardErrorText puts into words, and Store writes them back.
 * Store tests nothing itself, so the checks belong before it. Mount roots and volume labels are
 * looked up through the callbacks IsMountRoot and SourceVolume, which may be unset.
 */
#include "editor/wizard_rules.h"

#include <cmath>
#include <memory>
#include <vector>

#include "editor/task_checks.h"
#include "foundation/comma_text.h"
#include "foundation/format.h"
#include "foundation/path_utils.h"
#include "foundation/translation.h"
#include "platform/mount_table.h"
#include "program/program_folders.h"
#include "platform/volumes.h"
#include "program/vk_settings.h"
#include "task/dest_overlap.h"
#include "task/extension_list.h"
#include "task/task_settings.h"
#include "task/time_period.h"

namespace {

constexpr TDateTime kMinuteOfDay = 1.0 / (24 * 60);

// Drops the date and the seconds: 12:00:59 is about 720.98 minutes and becomes 720, so 12:00. The
// small addition keeps a whole minute that floating point stores slightly too low from falling
// back to the minute before.
TDateTime TimeInWholeMinutes(TDateTime now) {
  const double fraction = now - std::floor(now);
  return std::floor(fraction / kMinuteOfDay + 1e-6) * kMinuteOfDay;
}

// These two layouts keep the source drives apart, so CheckMethod exempts them from its drive
// tests.
bool IsPerDrive(int mode) { return mode == dmDriveFolders || mode == dmZipPerDriveDir; }

// A folder without its trailing "/" ("/" itself stays).
QString Bare(const QString& dir) {
  const QString bare = ExcludeTrailingPathDelimiter(dir);
  return bare.isEmpty() ? dir : bare;
}

}  // namespace

// An empty result means either that the folder is not on a removable volume or that its label
// could not be read; callers cannot tell which.
QString RemovableSourceVolume(const QString& dir) {
  QString volume;
  if (GetPathKind(dir) != PATH_REMOVABLE || !GetVolumeLabel(dir, volume)) return QString();
  return volume;
}

// True for the mount point itself, not for folders below it: with a mount at /mnt/disk,
// /mnt/disk/a finds the same table entry but fails the comparison. The table is read anew on each
// call, so fresh mounts count.
bool IsMountedRoot(const QString& dir) {
  const QString path = NormalizeMountPath(dir);
  if (path.isEmpty()) return false;
  const TMountTable table = ReadMountTable();
  const qsizetype at = FindMountOf(table, path);
  return at >= 0 && table[at].MountPoint == path;
}

// Besides the layouts, -1 and -2 stand for the two method families, separate files and zip
// archives. An unknown value gives an empty caption.
QString WizardMethodCaption(int destMode) {
  switch (destMode) {
    case -1: return Tr("As separate files");
    case -2: return Tr("Into zip archive(s)");
    case dmDriveFolders: return Tr("Separate directories for drives");
    case dmFullPath: return Tr("Full original directory structure");
    case dmOneFolder: return Tr("One directory without full path");
    case dmRootFolders: return Tr("Separated by root directory");
    case dmOneZip: return Tr("All files into one zip archive");
    case dmZipPerRoot: return Tr("Separated by root directory");
    case dmZipPerDriveDir: return Tr("Separated by drive and subdirectory");
    case dmZipPerDir: return Tr("Separated by subdirectory");
    default: return QString();
  }
}

// Method names come from WizardMethodCaption, so a changed caption also changes the messages. The
// text for weRootQuestion is a question the user may accept; the others are plain refusals.
QString WizardErrorText(TWizardError error) {
  switch (error) {
    case weNone: return QString();
    case weNoDestination: return Tr("Please select a destination directory for your backup!");
    case weRootQuestion:
      return Tr("Root folder selected as backup destination!\nThis can result in loss of data in certain "
                "circumstances.\nA new, empty folder is recommended for the backup.\nContinue anyway?");
    case weNoDirectories: return Tr("You must select at least one directory for backup!");
    case weOverlap: return Tr("Overlapping of source and destination directories is not allowed!");
    case weRootNames:
      return Format(Tr("The selected method \"%s\" requires\nunique names of the last subdirectory of each selected "
                       "path!"),
                    {WizardMethodCaption(dmRootFolders)});
    case weDrives:
      return Format(Tr("If a task contains more than one source drive, you must use\neither the method \"%s\" and "
                       "\"%s\"\nor \"%s\" and \"%s\"!"),
                    {WizardMethodCaption(-1), WizardMethodCaption(dmDriveFolders), WizardMethodCaption(-2),
                     WizardMethodCaption(dmZipPerDriveDir)});
    case weSourceDriveRoot:
      return Format(Tr("Your destination is the root directory of the source drive!\nSelect another destination path "
                       "or the backup method \"%s\"!"),
                    {WizardMethodCaption(dmDriveFolders)});
    case weNoZipName: return Tr("No name specified for zip archive!");
  }
  return QString();
}

TAutoStartLayout AutoStartLayout(TAutoStart mode, TDateTime now) {
  TAutoStartLayout l;
  if (mode == asDailyAt) {
    l.TimeVisible = true;
    l.TimeLabel = Tr("Start backup at");
    l.Time = TimeInWholeMinutes(now);
  } else if (mode == asLogoff) {
    l.TimeVisible = true;
    l.TimeLabel = Tr("Start backup not before");
    // 8 * 60 minutes, so 08:00 is proposed.
    l.Time = 8 * 60 * kMinuteOfDay;
  }
  // 127 sets all seven day bits, 1 just a single day.
  l.WeekDays = mode == asDailyAt || mode == asByRequest ? 127 : 1;
  l.WeekdaysVisible = mode == asDailyAt || mode == asWeekly || mode == asWeekDay || mode == asByRequest;
  // Only asDailyAt shows the time and the weekdays together; this marks the modes where the
  // weekdays appear without a time.
  l.WeekdaysAtTime = l.WeekdaysVisible && mode != asDailyAt;
  l.RunIfMissedVisible = l.WeekdaysVisible && mode != asByRequest;
  return l;
}

void TWizardRules::Start(TWizardTask& task, const TVkSettings& prefs) {
  Dirs.clear();
  ZipFiles = false;
  SingleMode = dmDriveFolders;
  ZipMode = dmOneZip;
  const int comp = prefs.CopySettings.CompMode;
  // 0 means none and 2 gz; any other preference falls back to zip.
  Compression = comp == 0 ? wcNone : comp == 2 ? wcGz : wcZip;
  // A name is offered, so that choosing zip archives needs no typing.
  ZipName = kDefaultZipName;
  Verify = Encrypt = false;
  AtNr = -1;
  AutoMode = asNone;
  AutoDays = 127;
  Resume = false;
  TargetDir = task.TargetDir;
  FtpPar = task.FtpSettings;
  // The other FTP settings of the task are kept, but its directory is replaced.
  FtpPar.Directory = QStringLiteral("Backup");
  Ftp = task.FtpTarget;
  task.NewTaskName.clear();
  Pwd.clear();
  FName.clear();
}

// A root gets a subfolder, so a mount root /mnt/disk becomes /mnt/disk/Backup; other folders come
// back unchanged.
QString TWizardRules::ChosenDestination(const QString& folder) const {
  const bool root = IsDriveRoot(folder) || (IsMountRoot && IsMountRoot(Bare(folder)));
  return root ? AddTrailingDelimiter(folder) + QStringLiteral("Backup") : folder;
}

TWizardError TWizardRules::CheckDestination() const {
  if (Ftp) {
    if (FtpPar.Host.isEmpty()) return weNoDestination;
    // A directory that is empty or made of slashes alone counts as the server's root.
    return ExcludeTrailingPathDelimiter(FtpPar.Directory).remove(QLatin1Char('/')).isEmpty() ? weRootQuestion
                                                                                             : weNone;
  }
  if (TargetDir.isEmpty()) return weNoDestination;
  return IsDriveRoot(TargetDir) || (IsMountRoot && IsMountRoot(Bare(ExpandLabelPath(TargetDir)))) ? weRootQuestion
                                                                                                 : weNone;
}

bool TWizardRules::AddDir(const QString& dir) {
  if (dir.isEmpty() || Dirs.contains(dir)) return false;
  Dirs << dir;
  return true;
}

// DestOverlapsSource works on task structures, so a temporary task is built with just the layout
// and one entry per folder. An FTP destination cannot lie inside a local source.
bool TWizardRules::Overlaps(int destMode) const {
  if (Ftp) return false;
  TTaskSettings task;
  task.Dest.DestMode = destMode;
  std::vector<std::unique_ptr<TExtensionList>> sources;
  for (const QString& dir : Dirs) {
    auto entry = std::make_unique<TExtensionList>(NewPeriod(), sdmNormal);
    entry->SPath = entry->VPath = dir;
    sources.push_back(std::move(entry));
  }
  return DestOverlapsSource(task, sources, ExpandLabelPath(TargetDir));
}

TWizardError TWizardRules::CheckDirectories() const {
  if (Dirs.isEmpty()) return weNoDirectories;
  return Overlaps(TargetMode()) ? weOverlap : weNone;
}

QString TWizardRules::DriveOf(const QString& dir) const {
  return SourceDrive(dir, SourceVolume ? SourceVolume(dir) : QString());
}

// Not const: a clash of names or drives also changes the chosen layout. Tests run in order and the
// first failing group decides the result.
TWizardError TWizardRules::CheckMethod() {
  const int mode = TargetMode();
  if (Dirs.size() >= 2) {
    TWizardError error = weNone;
    if (mode == dmRootFolders || mode == dmZipPerRoot) {
      // Folders of one name would share one folder or archive, also on a
      // destination that ignores case.
      QStringList seen;
      for (const QString& dir : Dirs) {
        // Case is folded, so /a/Docs and /b/docs clash.
        const QString name = ExtractLastDirName(dir).toCaseFolded();
        if (seen.contains(name)) error = weRootNames;
        seen << name;
      }
    } else if (!IsPerDrive(mode)) {
      const QString first = DriveOf(Dirs.front());
      for (const QString& dir : Dirs)
        if (DriveOf(dir) != first) error = weDrives;
    }
    if (error != weNone) {
      (ZipFiles ? ZipMode : SingleMode) = ZipFiles ? dmZipPerDriveDir : dmDriveFolders;
      return error;
    }
  }
  if (!Ftp && !IsPerDrive(mode) && mode != dmZipPerDir && !TargetDir.isEmpty()) {
    const QString parent = AddTrailingDelimiter(ExtractFileDir(ExcludeTrailingPathDelimiter(ExpandLabelPath(TargetDir))));
    for (const QString& dir : Dirs)
      if (DriveOf(dir) == parent) return weSourceDriveRoot;
  }
  // The overlap again: the layout decides whether a source may lie in the destination.
  if (Overlaps(mode)) return weOverlap;
  // A name of blanks counts as missing. dmZipPerRoot needs none, and Store leaves it empty there.
  if (ZipFiles && ZipMode != dmZipPerRoot && ZipName.trimmed().isEmpty()) return weNoZipName;
  return weNone;
}

void TWizardRules::Store(TWizardTask& task) const {
  task.NewTaskName = FName;
  task.TargetDir = TargetDir;
  task.FtpTarget = Ftp;
  if (Ftp) task.FtpSettings = FtpPar;
  task.DirList = ListToCommaText(Dirs);
  task.TargetMode = TargetMode();
  task.Options = 0;
  // The compression flags apply to separate files only; with zip archives neither is set, whatever
  // Compression holds.
  if (!ZipFiles && Compression == wcZip) task.Options |= boZipComp;
  if (!ZipFiles && Compression == wcGz) task.Options |= boGzComp;
  if (Verify) task.Options |= boVerify;
  if (Encrypt) task.Options |= boEncrypt;
  task.EncPwd = Pwd;
  task.ZipName = !ZipFiles || ZipMode == dmZipPerRoot ? QString() : ZipName;
  task.AutoNr = AtNr;
  task.AutoMode = AutoMode;
  // Keeps the time of day without the date: 45000.25 becomes 0.25, which is 06:00.
  task.AutoTime = AutoTime - std::floor(AutoTime);
  task.AutoDays = AutoDays & 0x7F;
  task.Resume = Resume;
}
