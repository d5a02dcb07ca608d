/*
 * Works out from a backup task's destination layout where its backup lies and which folder it is
 * compared with, then passes that to the verify window's local or FTP entry. Only the first source
 * of the task is considered.
 */
#include "desktop/ui/verify_hand_over.h"

#include "backup/backup_form.h"
#include "foundation/path_utils.h"
#include "run/drive_ids.h"
#include "run/log_names.h"
#include "run/volume_paths.h"

TVerifyHandOver VerifyHandOver(const TBackupForm& form, const QString& documents) {
  const TTaskDestination& d = form.Task.Dest;
  const QString source = form.SourceList.empty() ? QString() : form.SourceList.front()->SPath;
  const QString dest = d.Destination;
  const QString drive = AddTrailingDelimiter(PathDrive(source));
  // Kept empty for a source directly at the drive, so the zip name follows the destination without
  // a folder between. Otherwise it needs the trailing delimiter, because the archive name is
  // appended by plain concatenation.
  const QString below = PathBelowDrive(source).isEmpty() ? QString() : AddTrailingDelimiter(PathBelowDrive(source));
  TVerifyHandOver out;
  out.Location = dest;
  switch (d.DestMode) {
    case dmFullPath: out.Reference = drive; break;
    case dmOneFolder: out.Reference = source; break;
    case dmRootFolders: out.Reference = ExtractParentDir(source); break;
    case dmOneZip:
      out.Location = JoinPath(dest, form.MakeZipName(d.ZipName));
      out.Reference = drive;
      break;
    case dmZipPerRoot: {
      // As the run names these archives: the last folder, then the pattern from its first "-".
      const qsizetype dash = d.ZipName.indexOf(QLatin1Char('-'));
      QString name;
      // With the source folder "photos" and the pattern "set-a-b" the text to expand is
      // "photos-a-b"; a pattern without a dash leaves "photos" alone.
      ExpandDestPlaceholders(ExtractLastDirName(source) + (dash < 0 ? QString() : d.ZipName.mid(dash)),
                             FirstSourceVolume(form.SourceList), form.Task.Info.BackupCount, name);
      out.Location = JoinPath(dest, name + QStringLiteral(".zip"));
      out.Reference = source;
      break;
    }
    case dmZipPerDriveDir:
      out.Location = JoinPath(dest, DriveIdDirName(d.DriveId, PathDrive(source)) + below + form.MakeZipName(d.ZipName));
      out.ZipBase = dest;
      break;
    case dmZipPerDir:
      out.Location = JoinPath(dest, below + form.MakeZipName(d.ZipName));
      out.ZipBase = dest;
      out.Reference = drive;
      break;
    default: break;
  }
  // Comes after the switch because it overrides whatever the layout derived from an empty source
  // path.
  if (source.isEmpty()) out.Reference = documents;
  return out;
}

QString VerifyTaskBackup(const TBackupForm& form, const QString& documents, const TVerifyWindowCalls& verify) {
  const TTaskDestination& d = form.Task.Dest;
  const TVerifyHandOver h = VerifyHandOver(form, documents);
  // The FTP entry gets only the reference folder from the hand-over, as the server parameters
  // describe the location. An unbound callback yields an empty string, since calling an empty
  // std::function throws.
  if (d.BuFtp)
    return verify.Ftp ? verify.Ftp(d.FtpPar, form.ActTaskName, h.Reference, d.DriveId) : QString();
  return verify.Dir ? verify.Dir(form.ActTaskName, h.Location, h.ZipBase, h.Reference, d.DriveId, d.DestMode,
                                 form.Task.Processing.Compress)
                    : QString();
}
