/*
 * Finds the folders the program works in and converts task names to paths and back. The small
 * registry file in the configuration folder holds the path of the INI, which can be read before
 * any other setting. ExpandTaskPath and TaskNameInFolder go in opposite directions and both depend
 * on TaskFolder, so that must be set before they are used. Most failures lead to a fallback folder
 * or leave things as they are, while storing the INI path raises an error.
 */
#include "program/program_folders.h"

#include <unistd.h>

#include "foundation/file_copy.h"
#include "foundation/history_list.h"
#include "foundation/path_utils.h"
#include "foundation/placeholders.h"
#include "foundation/program_identity.h"
#include "foundation/stream.h"
#include "foundation/system_info.h"
#include "foundation/unicode_ini_file.h"
#include "platform/file_attributes.h"
#include "platform/judged_path.h"
#include "platform/known_folders.h"
#include "platform/posix_file.h"
#include "platform/private_folders.h"
#include "platform/win_file_types.h"
#include "program/program_values.h"
#include "program/vk_settings.h"

namespace {
// Callers must test for an empty result before they append a file name, or the name would be
// looked up in the current folder.
QString ProgramConfigDir() {
  const QString base = GetRoamingAppDataDir();
  if (base.isEmpty()) return {};
  return IncludeTrailingPathDelimiter(base) + QString::fromUtf16(kProgramFolderName) + u'/';
}
}  // namespace

void GetProgramFolders(QString& appDataDir, QString& documentsDir, QString& programFilesDir) {
  appDataDir = ProgramConfigDir();
  if (appDataDir.isEmpty()) appDataDir = ProgramDir;
  documentsDir = AddTrailingDelimiter(GetDocumentsDir());
  programFilesDir = AddTrailingDelimiter(GetProgramFilesDir(0));
}

QString DefaultTaskDir(const QString& documentsDir) {
  return documentsDir.isEmpty() ? QString() : AddTrailingDelimiter(documentsDir) + QStringLiteral("Vaultkeep/");
}

QString RegistryIniFile() {
  const QString dir = ProgramConfigDir();
  return dir.isEmpty() ? QString() : dir + QStringLiteral("registry.ini");
}

void ReadIniPathFromRegistry(const QString& def, QString& path) {
  // Set first, so that each early return and a failed read leave the default in place.
  path = def;
  const QString file = RegistryIniFile();
  if (file.isEmpty() || !FileExists(file)) return;
  try {
    const QString value = ReadIniString(file, QStringLiteral("Vaultkeep6"), QStringLiteral("IniPath"), QString());
    if (!value.isEmpty()) path = value;
  } catch (const std::exception&) {
    // An unreadable file counts as a missing value.
  }
}

void WriteIniPathToRegistry(const QString& dir) {
  const QString file = RegistryIniFile();
  if (file.isEmpty()) throw EWriteError("No configuration folder for \"registry.ini\"");
  const QString key = QStringLiteral("Vaultkeep6");
  if (dir.isEmpty()) {
    // There is nothing to remove, and the file is not created just to be empty.
    if (!FileExists(file)) return;
    TMemIniFile ini(file);
    ini.EraseSection(key);
    if (ini.Modified()) ini.UpdateFile();
    return;
  }
  // Reading does not create the configuration folder, so the first write has to.
  ForceDirectories(ExtractFilePath(file));
  WriteIniString(file, key, QStringLiteral("IniPath"), dir);
}

void ForceDirOrDefault(const QString& dir, const QString& def, QString& result) {
  // A result of 0 is success; an empty Dir is not tried at all.
  result = !dir.isEmpty() && ForceJudgedDirectories(dir) == 0 ? dir : def;
}

QString OwnTempFolder(const QString& temp) {
  // The effective user id keeps the folders of different users apart, as in "vaultkeep-1000/".
  const QString own = temp + QStringLiteral("vaultkeep-%1/").arg(::geteuid());
  if (EnsurePrivateDir(own) == 0) return own;
  // Someone else holds the usual name: a private folder of our own beside it.
  QString unique;
  if (CreateUniqueDir(temp, QStringLiteral("vaultkeep-%1-").arg(::geteuid()), unique) == 0) return unique + u'/';
  return {};
}

void GetTempWorkDir(QString& dir) {
  const QString temp = GetTempDir();
  dir = OwnTempFolder(temp);
  if (dir.isEmpty()) dir = temp;
}

// Picks the folder by which names are set; it does not test whether the folder exists or create
// it.
void GetLogDir(const TVkDirectories& dirs, QString& dir) {
  if (!dirs.LogDir.isEmpty())
    dir = AddTrailingDelimiter(dirs.LogDir);
  else if (!IniDir.isEmpty())
    dir = AddTrailingDelimiter(IniDir);
  else
    dir = AddTrailingDelimiter(GetRoamingAppDataDir());
}

// With TaskFolder "/home/u/Tasks/", the name "daily" and the extension "buj" give
// "/home/u/Tasks/daily.buj".
void ExpandTaskPath(const QString& name, const QString& ext, QString& path) {
  path.clear();
  if (name.isEmpty()) return;
  // Placeholders are expanded before the tests for a relative name, since what they yield decides
  // which folder the name belongs to.
  const QString expanded = ReplaceFolderPlaceholders(name);
  // A name that starts with a folder of its own ("./", "../") is relative to
  // the current folder.
  const bool ownFolder = expanded.startsWith(QLatin1String("./")) || expanded.startsWith(QLatin1String("../"));
  path = ownFolder ? ExpandRelativePath(GetCurrentDir(), expanded) : MakeAbsolutePath(TaskFolder, expanded);
  // Ext may be given with or without its dot; AddFileExt gets it without.
  path = AddFileExt(path, ext.startsWith(u'.') ? ext.mid(1) : ext, 0);
}

QString TaskNameInFolder(const QString& fileName) {
  if (TaskFolder.isEmpty() || !IsInDir(TaskFolder, fileName)) return fileName;
  return MakeRelativePath(TaskFolder, fileName);
}

void AddRecentTask(THistoryList& list, const QString& fileName) {
  list.RemString(fileName);
  list.AddString(TaskNameInFolder(fileName));
}

void DefaultZipName(QString& name) { name = kDefaultZipName; }

void MigrateOldFile(const QString& baseDir, const QString& fileName) {
  // A file that is already there is not replaced, so the call can be repeated at each start.
  if (PathExists(fileName)) return;
  const QString old = AddTrailingDelimiter(baseDir) + QStringLiteral("vaultkeep5/") + ExtractFileName(fileName);
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (GetFileAttributesEx(old, data, true) != 0 || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return;
  if (CopyStreamFile(old, fileName, 256 * 1024) != 0) return;
  // Time and attributes follow the copy, since writing the data would set a new modification time.
  SetFileTimes(fileName, nullptr, &data.ftLastWriteTime, true);
  FileSetAttr(fileName, int(data.dwFileAttributes));
}
