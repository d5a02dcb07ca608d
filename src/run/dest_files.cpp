/*
 * Converts source names to destination names and creates folders, renames files and sets
 * attributes there, riding out brief refusals. ForceDestDir, RenameWithRetry and
 * ApplyAttributesLogged each run a bounded loop with Pause between attempts and then report to the
 * log and by return value. SetAttributesLogged and SetKnownAttributesLogged stand before the last
 * of these and spare it unneeded changes. The public settings are read afresh at each call, so
 * they must be set before the first one.
 */
#include "run/dest_files.h"

#include <sys/stat.h>

#include <QStringList>

#include "engine/core/file_errors.h"
#include "engine/core/run_host.h"
#include "foundation/file_ops.h"
#include "foundation/format.h"
#include "foundation/long_path.h"
#include "foundation/path_utils.h"
#include "foundation/system_errors.h"
#include "foundation/translation.h"
#include "platform/file_find.h"
#include "platform/name_codec.h"
#include "platform/posix_file.h"
#include "platform/win_errors.h"
#include "run/run_log.h"

namespace {

// Differences outside these bits do not count as a change in SetKnownAttributesLogged.
constexpr int kAttrMask = 0x31A7;
constexpr int kFolderAttempts = 6;
constexpr int kRenameAttempts = 5;
constexpr int kAttrAttempts = 6;
constexpr int kSettleMs = 200;

QString Quoted(const QString& path) { return DisplayFileName(path); }

QString SystemErrorDetail(int code, int attempts) {
  return TryFormat(Tr("System error: %s"), {SystemErrorMessage(code)}) + QStringLiteral(" (") +
         QString::number(attempts) + QLatin1Char(')');
}

}  // namespace

QString TDestFiles::DestName(const QString& name) const {
  const QString changed = ApplyTextChange(name, FnMode);
  if (!ReplaceChars) return changed;
  // A replacement the destination refuses itself (from a hostile task file) gives way to "~".
  const QChar ch = ReplaceRefusedChars(QString(ReplChar), QLatin1Char('~'), TargetType).at(0);
  // With ReplChar ":" on FAT, ch has become "~", so "a?b" turns into "a~b" and not into another
  // refused name.
  return ReplaceRefusedChars(changed, ch, TargetType);
}

QString TDestFiles::DestPath(const QString& subPath) const {
  if (!ChangesNames() || subPath.isEmpty()) return subPath;
  // Splitting keeps "/" itself out of DestName's reach; empty parts stay, so the join restores the
  // same separators.
  QStringList parts = subPath.split(QLatin1Char('/'));
  for (QString& part : parts)
    if (!part.isEmpty()) part = DestName(part);
  return parts.join(QLatin1Char('/'));
}

QString TDestFiles::RefusedName(const QString& path) const {
  if (TargetType != fsFat && TargetType != fsExtFat) return QString();
  // "/" cannot occur in a part after the split, so each replacement shows as a difference: "a?b"
  // becomes "a/b". With "~" as the marker the test would depend on "~" itself being accepted.
  for (const QString& name : path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
    if (ReplaceRefusedChars(name, QLatin1Char('/'), TargetType) != name) return name;
  return QString();
}

QString RefusedNameText(const QString& rel, const QString& name) {
  const QString way = Tr("the task can replace illegal characters in file names");
  if (rel.isEmpty())
    return Format(Tr("The destination's file system does not take the name \"%s\": %s"), {name, way});
  return Format(Tr("Not copied: the destination's file system does not take the name \"%s\" of \"%s\": %s"),
                {name, rel, way});
}

// Multiplies before dividing: 2 seconds give 2000 / 5 = 400 ms, where 2 / 5 would be 0. Six folder
// attempts thus pause five times, 2 seconds in all.
void TDestFiles::Pause() const { RunHost::current().sleepMs(MaxWaitTime * 1000 / 5); }

unsigned DestFolderMode(const QString& dir, bool everyoneMayPass) {
  // The owner's bits are forced on because the backup must write into the folder it creates: a
  // source of 0555 gives 0755, or 0700 when not everyone may pass. Set-user and set-group bits are
  // dropped, and a source that cannot be read gives the closed 0700.
  struct stat st;
  // The sticky bit stays: without it anyone who may write there could remove the copies of others.
  const unsigned mode = StatPath(dir, st) == 0 ? (st.st_mode & 01777) | 0700 : 0700;
  return everyoneMayPass ? mode : mode & 0700;
}

bool TDestFiles::ForceDestDir(const QString& dir, const QString& gMsg, bool isSubDir, unsigned mode,
                              unsigned parentMode) {
  bool exists = DirectoryExistsXL(dir, true);
  if (!exists && TargetType == fsRemote) {
    // A folder on a remote file system may show up late, so it gets a second look before anything
    // is created.
    RunHost::current().sleepMs(100);
    exists = DirectoryExistsXL(dir, true);
  }
  if (exists) return true;
  int error = 0;
  for (int attempt = 1; attempt <= kFolderAttempts; ++attempt) {
    if (ForceDirectoriesXL(dir, mode, parentMode)) {
      if (isSubDir)
        log_.WriteToLog(3, QStringLiteral("      ") +
                               TryFormat(Tr("Creating subdirectory: \"%s\""), {Quoted(dir)}));
      else
        log_.WriteToLog(2, QStringLiteral("  ") + TryFormat(Tr("Creating directory: \"%s\""), {Quoted(dir)}));
      return true;
    }
    // Fetched before the pause, so that nothing running meanwhile can replace it; the log gets the
    // code of the last attempt.
    error = GetLastWinError();
    if (attempt < kFolderAttempts) Pause();
  }
  log_.WriteErrorToLog(1, gMsg, TryFormat(Tr("Could not create directory: \"%s\""), {Quoted(dir)}),
                           error);
  return false;
}

int TDestFiles::RenameWithRetry(const QString& dir, const QString& oldName, const QString& newName, QString& errMsg,
                                int mode, int attr) {
  int result = 0;
  int attempts = 0;
  while (attempts < kRenameAttempts) {
    ++attempts;
    result = attr == -1 ? RenameFileXL(oldName, newName) : RenameFileSetAttrXL(oldName, newName, attr);
    if (result == 0) break;
    // Positive means that the rename itself failed and may be tried again; negative means that the
    // file already has its new name and lacks its attributes.
    if (result > 0) {
      RunHost::current().sleepMs(kSettleMs);
      // A rename reported as failed may have happened after all (network latency).
      if (!PathExists(oldName) && PathExists(newName)) {
        result = 0;
        break;
      }
      if (attempts < kRenameAttempts) Pause();
      continue;
    }
    RunHost::current().sleepMs(kSettleMs);
    // Repeating the rename would fail now that the old name is gone, so the attributes alone get
    // one more try. Code 5 is returned as -5, and 0 stays 0, a full success.
    result = -FileSetAttrXL(newName, attr, false);
    break;
  }
  errMsg = result == 0 ? QString() : SystemErrorDetail(result > 0 ? result : -result, attempts);
  if (result > 0) {
    log_.WriteErrorToLog(mode, QStringLiteral("B"),
                         TryFormat(Tr("Error renaming %s: \"%s\" to \"%s\""),
                                   {Tr("File"), Quoted(oldName), Quoted(newName)}),
                         errMsg, QString());
  } else if (result < 0) {
    // The file is in place under its new name, so this is logged as a warning about attributes,
    // four levels above the caller's error level.
    log_.WriteErrorToLog(mode + 4, QStringLiteral("B"),
                         GetCopyErrorText(cwAttrWarning, Quoted(newName), FileAttrToStr(uint16_t(attr))), errMsg,
                         QString());
  } else {
    log_.WriteToLog(3, QStringLiteral("      ") +
                           TryFormat(Tr("%s was renamed: \"%s\" to \"%s\""),
                                     {Tr("File"), Quoted(MakeRelativePath(dir, oldName)),
                                      Quoted(MakeRelativePath(dir, newName))}));
  }
  return result;
}

int TDestFiles::SetAttributesLogged(const QString& path, int attr, bool force, const QString& gMsg) {
  if (!force) return SetKnownAttributesLogged(path, attr, FileGetAttrXL(path, false), gMsg);
  return ApplyAttributesLogged(path, attr, true, gMsg);
}

int TDestFiles::SetKnownAttributesLogged(const QString& path, int attr, int current, const QString& gMsg) {
  // -1 is tested first because as a bit pattern it has all bits set and would look like a
  // read-only folder below.
  if (current == -1) return ERROR_FILE_NOT_FOUND;
  // A folder that is read-only keeps that bit whatever the caller asks for, and a request
  // differing in nothing else then counts as unchanged.
  if ((current & (faDirectory | faReadOnly)) == (faDirectory | faReadOnly)) attr |= faReadOnly;
  if ((current & kAttrMask) == (attr & kAttrMask)) return 0;
  return ApplyAttributesLogged(path, attr, false, gMsg);
}

int TDestFiles::ApplyAttributesLogged(const QString& path, int attr, bool force, const QString& gMsg) {
  int result = 0;
  int attempts = 0;
  while (attempts < kAttrAttempts) {
    ++attempts;
    result = FileSetAttrXL(path, attr, false);
    // Denied access is a matter of rights that waiting does not cure, so the loop ends at once.
    if (result == 0 || result == ERROR_ACCESS_DENIED) break;
    if (attempts < kAttrAttempts) Pause();
  }
  const QString letters = FileAttrToStr(uint16_t(attr));
  if (result != 0) {
    log_.WriteErrorToLog(6, gMsg, GetCopyErrorText(cwAttrWarning, Quoted(path), letters),
                         SystemErrorDetail(result, attempts), QString());
    return result;
  }
  // The line is made only for a log that shows it (a new copy's attributes are set for every file).
  const bool detail = log_.CurrentLogMode() >= 3;
  // An unforced change goes on to its line at level 2; a forced one ends here without building the
  // text.
  if (!detail && force) return 0;
  const QString text = TryFormat(Tr("Attributes of \"%s\" were changed to %s"), {Quoted(path), letters});
  if (detail)
    log_.WriteToLog(3, QStringLiteral("     -> ") + text);
  else
    log_.WriteToLog(2, QStringLiteral("      ") + text);
  return 0;
}
