/*
 * Settles in two steps where the program INI lies: ProgramIniDir picks the folder, and
 * ProgramIniName builds the file name from such a folder and the command line's value. Both report
 * through loc, but ProgramIniName sets it only for a given name and otherwise leaves the earlier
 * value standing.
 */
#include "app/ini_location.h"

#include "foundation/path_utils.h"
#include "foundation/placeholders.h"
#include "platform/judged_path.h"
#include "platform/posix_file.h"
#include "program/program_folders.h"

QString ProgramIniDir(const QString& appDataDir, const QString& programDir, bool programOnUsb, TIniLoc& loc) {
  loc = ilNormal;
  if (appDataDir.isEmpty() || programOnUsb) return AddTrailingDelimiter(programDir);
  QString stored;
  ReadIniPathFromRegistry(QString(), stored);
  if (!stored.isEmpty()) {
    loc = ilRegistry;
    return AddTrailingDelimiter(stored);
  }
  return AddTrailingDelimiter(appDataDir);
}

QString ProgramIniName(const QString& given, const QString& iniDir, const QString& appDataDir,
                       const QString& programName, TIniLoc& loc) {
  const QString iniFile = programName + QStringLiteral(".ini");
  const QString fallback = AddTrailingDelimiter(iniDir) + iniFile;
  QString name;
  if (given.isEmpty()) {
    if (ForceDirectories(iniDir)) {
      name = fallback;
      MigrateOldFile(ExtractParentDir(AddTrailingDelimiter(appDataDir)), name);
    } else {
      name = AddTrailingDelimiter(appDataDir) + iniFile;
    }
  } else {
    name = ReplaceFolderPlaceholders(given);
    const bool hasIniExt = GetExtNoDot(name).compare(u"ini", Qt::CaseInsensitive) == 0;
    // Tested before the search for a "/", which a folder name would also pass.
    if (IsAbsolutePath(name) && name.endsWith(kPathDelim)) {
      name += iniFile;
    } else if (!name.contains(kPathDelim)) {
      // Here "work" becomes "work.ini" and "work.cfg" stays, while the branch below turns
      // "sub/work.cfg" into "sub/work.cfg.ini".
      if (ExtractFileExt(name).isEmpty()) name += QStringLiteral(".ini");
      name = AddTrailingDelimiter(iniDir) + name;
    } else {
      if (!hasIniExt) name += QStringLiteral(".ini");
      if (!IsAbsolutePath(name)) name = ExpandRelativePath(AddTrailingDelimiter(GetCurrentDir()), name);
    }
    loc = ilCommand;
  }
  // An existing file is taken without touching its folder; only a missing one needs the folder
  // made.
  if (!FileExists(name) && ForceJudgedDirectories(ExtractFileDir(name)) != 0) return fallback;
  return name;
}
