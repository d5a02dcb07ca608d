/*
 * Finds the program's own file once and derives from it the folder, the name, the version and the
 * modification date; it also chooses the application-data folder. The version record comes through
 * a replaceable reader, and GetProgramInfo stores it in the global ProgramInfo.
 * GetProgramVersionText prefers that global and reads the record itself only while the global's
 * version is empty.
 */
#include "foundation/program_identity.h"

#include <sys/stat.h>

#include "foundation/file_time.h"
#include "foundation/long_path.h"
#include "foundation/path_utils.h"
#include "platform/known_folders.h"
#include "platform/posix_file.h"

namespace {

const QString& ProgramFile() {
  static const QString path = GetProgramFilePath();
  return path;
}

// A static inside the function is built on the first call, so the reader is usable whatever the
// order in which globals are initialised.
TVersionInfoReader& VersionReader() {
  static TVersionInfoReader reader;
  return reader;
}

bool ReadVersionRecord(TFileVersionInfo& info) {
  const TVersionInfoReader& reader = VersionReader();
  return reader ? reader(info) : ReadProgramVersionInfo(info);
}

// The version as a file's version text gives it: without its last dotted part.
QString FileVersionText(const QString& def) {
  TFileVersionInfo info;
  if (!ReadVersionRecord(info) || info.Version.isEmpty()) return def;
  qsizetype dot = info.Version.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? info.Version : info.Version.left(dot);
}

}  // namespace

QString ProgramDir = ExtractFilePath(ProgramFile());
QString ProgramName = RemoveFileExt(ExtractFileName(ProgramFile()));
QString ConfigSubDir;
QString ConfigFile;
TFileVersionInfo ProgramInfo;

bool ReadProgramVersionInfo(TFileVersionInfo& info) { return ReadFileVersionInfo(ProgramFile(), info); }

void SetProgramVersionReader(TVersionInfoReader reader) { VersionReader() = std::move(reader); }

QString GetAppDataDir() { return GetRoamingAppDataDir(); }

QString GetAppDataSubDir(const QString& subPath, bool create) {
  QString base = GetAppDataDir();
  if (base.isEmpty()) return ProgramDir;
  QString dir = IncludeTrailingPathDelimiter(base) + subPath;
  if (create && !ForceDirectoriesXL(dir)) return ProgramDir;
  return dir;
}

QString GetUserDocumentsDir() { return GetDocumentsDir(); }

QString GetProgramFilesFolder() { return GetProgramFilesDir(0); }

QString VersionText(const QString& version, int fields) {
  QString v = version;
  int dots = int(v.count(QLatin1Char('.')));
  // The major number stays even for Fields below 1.
  for (int i = 0; i < dots - fields + 1 && v.contains(QLatin1Char('.')); ++i) v.truncate(v.lastIndexOf(QLatin1Char('.')));
  return QStringLiteral("Version ") + v;
}

QString GetProgramVersionText(int fields, const QString& def) {
  if (!ProgramInfo.Version.isEmpty()) return VersionText(ProgramInfo.Version, fields);
  return VersionText(FileVersionText(def), fields);
}

void GetProgramInfo(const QString& name, const QString& version, const QString& copyright, int fields,
                    QString& displayName, QString& versionPart, QString& dateText) {
  TFileVersionInfo info;
  if (ReadVersionRecord(info)) {
    if (info.InternalName.isEmpty()) info.InternalName = name;
  } else {
    // A reader that failed may have filled part of the record, so it is emptied before the
    // arguments go in.
    info = TFileVersionInfo();
    info.InternalName = name;
    info.Version = version;
    info.Copyright = copyright;
  }
  ProgramInfo = info;
  ProgramInfo.Comments = GetProgramVersionText(fields, QStringLiteral("0.0.0.0"));
  displayName = ProgramInfo.InternalName;
  versionPart = QStringLiteral(" (") + ProgramInfo.Comments + QLatin1Char(')');
  struct stat st;
  TDateTime modified;
  // The date stays empty when the file is unknown, cannot be queried or has a time that does not
  // convert.
  if (!ProgramFile().isEmpty() && StatPath(ProgramFile(), st) == 0 &&
      FileTimeToLocalDateTime(UnixTimespecToFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec), modified))
    dateText = DateToStr(modified);
  else
    dateText.clear();
}

void GetProgramTitle(const QString& name, const QString& version, const QString& copyright, int fields,
                     QString& title, QString& dateText) {
  QString displayName, versionPart;
  GetProgramInfo(name, version, copyright, fields, displayName, versionPart, dateText);
  title = displayName + versionPart;
}
