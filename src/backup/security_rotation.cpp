#include "backup/security_rotation.h"

#include <algorithm>

#include "engine/formats/split_archive.h"
#include "foundation/date_time.h"
#include "foundation/directory_walk.h"
#include "foundation/format.h"
#include "foundation/long_path.h"
#include "foundation/path_utils.h"
#include "foundation/string_utils.h"
#include "foundation/translation.h"
#include "platform/file_find.h"
#include "platform/name_codec.h"
#include "run/dest_files.h"
#include "run/run_log.h"
#include "run/sec_copy_names.h"

namespace {

constexpr int kMaxVersion = kMaxBakVersion;
constexpr int kMaxParts = 65535;  // a zip disk number has 16 bits

bool ArchiveExists(const QString& name) { return FileExistsXL(name, false); }

void LogDeleteError(TRunLog& log, const QString& name, int code) {
  log.WriteErrorToLog(1, QStringLiteral("B"), TryFormat(Tr("Error deleting file: \"%s\""), {DisplayFileName(name)}),
                      code);
}

// Moves the archive From (all parts) to To, which must be free. False on failure (logged).
bool MoveArchive(const QString& from, const QString& to, int waitSeconds, TRunLog& log, int& errCount) {
  const int e = RenameZipArchive(from, to, waitSeconds);
  if (e == 0) {
    const QString folder = ExtractFilePath(to);
    log.WriteToLog(3, QStringLiteral("      ") + TryFormat(Tr("%s was renamed: \"%s\" to \"%s\""),
                                                           {Tr("File"), DisplayFileName(MakeRelativePath(folder, from)),
                                                            DisplayFileName(MakeRelativePath(folder, to))}));
    return true;
  }
  log.WriteErrorToLog(
      1, QStringLiteral("B"),
      TryFormat(Tr("Error renaming %s: \"%s\" to \"%s\""), {Tr("File"), DisplayFileName(from), DisplayFileName(to)}),
      e);
  ++errCount;
  return false;
}

// Deletes the archive Name when it exists; false when that failed (logged).
bool ClearArchive(const QString& name, TRunLog& log, int& errCount) {
  if (!ArchiveExists(name)) return true;
  if (const int e = DeleteWholeZipArchive(name)) {
    LogDeleteError(log, name, e);
    ++errCount;
    return false;
  }
  return true;
}

}  // namespace

int DeleteWholeZipArchive(const QString& name) {
  if (int e = DeleteZipArchive(name, -1)) return e;
  for (int i = 0; i < kMaxParts; ++i) {
    const QString part = GetZipSegmentName(name, i);
    if (!FileExistsXL(part, false)) break;
    if (int e = DeleteExistingFileXL(part, true)) return e;
  }
  return 0;
}

QString ZipVersionName(const QString& folder, const QString& zipName, const TSecSettings& bakSec, int k) {
  QString suffix = bakSec.FileSuffix;
  if (k >= 1) suffix.replace(QLatin1Char('#'), QStringLiteral("%1").arg(k, 2, 10, QLatin1Char('0')));
  return AddTrailingDelimiter(folder) + InsertBeforeExt(zipName, QLatin1Char('.') + suffix);
}

void DeleteOldSecurityDirs(const QString& dir, const TSecSettings& bakSec, TRunLog& log) {
  if (bakSec.AgeInWeeks <= 0 || bakSec.DirMode != sdRootDate) return;
  log.WriteToLog(
      1, QStringLiteral("    ") +
             TryFormat(Tr("Delete directories with security backups older than %u weeks"), {bakSec.AgeInWeeks}));
  const TDateTime limit = BakCutOff(Date(), bakSec.AgeInWeeks);
  const QString stem = bakSec.DirPrefix + bakSec.DirSuffix + QLatin1Char('-');
  const QString base = AddTrailingDelimiter(dir);
  int count = 0;
  TSearchRec sr;
  if (FindFirstXL(base + QLatin1Char('*'), faAnyFile, sr) == 0) {
    do {
      // A plain folder, never a link to one elsewhere. Hidden only means a
      // name that starts with ".", which the prefix may well do.
      // Stem + "yyyy-mm-dd", the stem compared as a mask is.
      if ((sr.Attr & ~faHidden) != faDirectory || sr.Name.size() != stem.size() + 10 ||
          !sr.Name.startsWith(stem, Qt::CaseInsensitive) || sr.Name[stem.size() + 4] != QLatin1Char('-') ||
          sr.Name[stem.size() + 7] != QLatin1Char('-'))
        continue;
      TDateTime date;
      if (!ParseDateAt(sr.Name, stem.size(), date) || date >= limit) continue;
      const QString path = base + sr.Name;
      if (DeleteDirectoryTree(path, true)) {
        log.WriteToLog(
            2, QStringLiteral("  ->  ") + TryFormat(Tr("Directory was deleted: \"%s\""), {DisplayFileName(path)}));
        ++count;
      } else {
        log.WriteErrorToLog(1, QStringLiteral("B"),
                            TryFormat(Tr("Error deleting directory: \"%s\""), {DisplayFileName(path)}), QString(),
                            QString());
      }
    } while (FindNext(sr) == 0);
    FindClose(sr);
  }
  if (count == 0)
    log.WriteToLog(1, QStringLiteral("  ->  ") + Tr("No matching directories found"));
  else if (log.CurrentLogMode() == 1)
    log.WriteToLog(1, QStringLiteral("  ->  ") + CountText(Tr("No directory deleted"), Tr("1 directory deleted"),
                                                           Tr("%u directories deleted"), count, false));
}

QString ZipSecurityFolder(const QString& zipPath, const TSecSettings& bakSec) {
  const QString folder = ExtractFileDir(zipPath);
  return bakSec.DirMode == sdNone ? folder : AddTrailingDelimiter(folder) + bakSec.DirPrefix + bakSec.DirSuffix;
}

QString FreeZipVersionName(const QString& folder, const QString& zipName, const QString& stem,
                           const std::function<bool(const QString&)>& taken) {
  const auto inUse = [&](const QString& name) { return taken ? taken(name) : ArchiveExists(name); };
  for (int k = 1; k <= kMaxVersion; ++k) {
    const QString name = (folder.isEmpty() ? QString() : AddTrailingDelimiter(folder)) +
                         InsertBeforeExt(zipName, QLatin1Char('.') + stem + QStringLiteral("%1").arg(k, 2, 10, QLatin1Char('0')));
    if (!inUse(name) && !inUse(GetZipSegmentName(name, 0))) return name;
  }
  return QString();
}

void RotateZipVersions(const QString& zipPath, const TSecSettings& bakSec, TDestFiles& files, TRunLog& log,
                       int& errCount) {
  const QString folder = ZipSecurityFolder(zipPath, bakSec);
  if (bakSec.DirMode != sdNone && !files.ForceDestDir(folder, QStringLiteral("B"), false)) return;
  const QString name = ExtractFileName(zipPath);
  const int waitSeconds = files.MaxWaitTime;
  QString target;
  // Without "#" every version would have the one name: keep one copy then.
  if (bakSec.MaxHist > 1 && bakSec.FileSuffix.contains(QLatin1Char('#'))) {
    const int maxHist = std::min(bakSec.MaxHist, kMaxVersion);
    const TDateTime limit = BakCutOff(Date(), bakSec.AgeInWeeks);
    for (int k = maxHist; k >= 2; --k) {
      const QString older = ZipVersionName(folder, name, bakSec, k - 1);
      if (!ArchiveExists(older)) continue;
      if (bakSec.AgeInWeeks > 0 && k > bakSec.MinHist && FileAgeXL(older, false) <= limit) {
        if (const int e = DeleteWholeZipArchive(older)) {
          LogDeleteError(log, older, e);
          ++errCount;
        }
        continue;
      }
      const QString newer = ZipVersionName(folder, name, bakSec, k);
      if (ClearArchive(newer, log, errCount)) MoveArchive(older, newer, waitSeconds, log, errCount);
    }
    for (int k = maxHist + 1; k <= kMaxVersion; ++k) ClearArchive(ZipVersionName(folder, name, bakSec, k), log, errCount);
    target = ZipVersionName(folder, name, bakSec, 1);
  } else {
    target = ZipVersionName(folder, name, bakSec, 0);
  }
  if (ArchiveExists(zipPath) && ClearArchive(target, log, errCount))
    MoveArchive(zipPath, target, waitSeconds, log, errCount);
}
