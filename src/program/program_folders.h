#pragma once
// The program's folders: configuration, tasks, logs and temporary work files,
// and task names made into paths. Folders come with a trailing "/". Main thread
// (they read the program-wide values of program_values.h).
#include <QString>

class THistoryList;
struct TVkDirectories;

// Name of the program's own folder below the configuration and data folders.
inline constexpr char16_t kProgramFolderName[] = u"vaultkeep";
// The lock file of a running backup (lock_file.h), which the walks over
// source folders pass by.
inline constexpr char16_t kLockFileName[] = u"Vaultkeep.lock";

// AppDataDir: $XDG_CONFIG_HOME/vaultkeep/ (not created; the program folder when
// there is no configuration folder); DocumentsDir: the XDG documents folder;
// ProgramFilesDir: the programs folder.
void GetProgramFolders(QString& appDataDir, QString& documentsDir, QString& programFilesDir);
// The default task folder: "Vaultkeep/" below the documents folder DocumentsDir
// (empty without one).
QString DefaultTaskDir(const QString& documentsDir);

// The file that stands in for the program's registry key: "registry.ini" in
// $XDG_CONFIG_HOME/vaultkeep/; empty when there is no configuration folder.
QString RegistryIniFile();
// The value "IniPath" of the registry file, read only; Default when missing or empty.
void ReadIniPathFromRegistry(const QString& def, QString& path);
// Stores Dir as "IniPath" (creating the registry file and its folder); an empty
// Dir removes the program's key. Raises EWriteError.
void WriteIniPathToRegistry(const QString& dir);

// Dir when it is not empty and exists or can be created (with its parents), else Default.
void ForceDirOrDefault(const QString& dir, const QString& def, QString& result);

// This user's private folder in the folder Temp (with trailing "/"): Temp +
// "vaultkeep-" + the user id, mode 0700 and owned by this user (created when
// missing); a new private folder there when that one cannot be used; empty
// when neither can be made. Never shared with other users.
QString OwnTempFolder(const QString& temp);
// The private work folder: OwnTempFolder of the temporary folder, or the
// temporary folder itself when that fails.
void GetTempWorkDir(QString& dir);

// The folder of log files: LogDir of the preferences Dirs when set; else
// IniDir when set; else the configuration folder.
void GetLogDir(const TVkDirectories& dirs, QString& dir);

// Empty for an empty Name; else Name with its folder placeholders expanded, made
// absolute against TaskFolder when relative (against the current folder when
// it starts with "./" or "../"), with Ext appended unless it has it (without
// regard to case).
void ExpandTaskPath(const QString& name, const QString& ext, QString& path);

// FileName relative to TaskFolder when it lies below it, else unchanged.
QString TaskNameInFolder(const QString& fileName);
// FileName leaves the recent-task list List, then goes to its top relative to
// TaskFolder (when below it).
void AddRecentTask(THistoryList& list, const QString& fileName);

// The archive-name pattern of new tasks.
inline const QString kDefaultZipName = QStringLiteral("VK-Zip-%date%");
// Name := kDefaultZipName.
void DefaultZipName(QString& name);

// When FileName does not exist and BaseDir + "vaultkeep5/" + its name part
// does, copies that file there with its modification time and attributes: the
// program INI of the previous major version. Copy errors are ignored.
void MigrateOldFile(const QString& baseDir, const QString& fileName);
