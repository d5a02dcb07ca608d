#pragma once
// Where the program lives, what it is called, its version, and the user's
// application-data folder. The globals are set when the program starts (before
// any window exists) and are read-only afterwards, except as noted.
#include <QString>
#include <functional>

#include "foundation/file_version_info.h"

// Folder of the program file with a trailing "/", and its name without extension
// (from /proc/self/exe); fixed from program start on.
extern QString ProgramDir;
extern QString ProgramName;
// Set by the language start-up: the configuration folder below the application data
// when it was given relative (else empty), and the configuration file's full path.
extern QString ConfigSubDir;
extern QString ConfigFile;
// Filled by GetProgramInfo / GetProgramTitle; Version is empty until then.
extern TFileVersionInfo ProgramInfo;

QString GetAppDataDir();  // $XDG_CONFIG_HOME, empty when unknown
// The application-data folder + "/" + SubPath; with Create the folder is made with
// its parents. ProgramDir when the folder is unknown or cannot be created.
QString GetAppDataSubDir(const QString& subPath, bool create);
QString GetUserDocumentsDir();
QString GetProgramFilesFolder();

// "Version " + Version cut to its first Fields dotted parts ("6.4.3.2", 3 -> "Version 6.4.3").
QString VersionText(const QString& version, int fields);
// VersionText of ProgramInfo.Version; before that is filled, of the build's version
// without its last part (as a file's version text reads), or of Default without one.
QString GetProgramVersionText(int fields, const QString& def);
// Fills ProgramInfo from the program's version record, or from Name, Version and
// Copyright when there is none; DisplayName, " (" + version text + ")" and the program
// file's modification date in the locale's short format.
void GetProgramInfo(const QString& name, const QString& version, const QString& copyright, int fields,
                    QString& displayName, QString& versionPart, QString& dateText);
// GetProgramInfo; Title = DisplayName + VersionPart, "Vaultkeep (Version 6.4.3)".
void GetProgramTitle(const QString& name, const QString& version, const QString& copyright, int fields,
                     QString& title, QString& dateText);

// The program's version record: the version resource of the program file, which the
// build made from its version. Tests replace the reader (an empty function restores it).
using TVersionInfoReader = std::function<bool(TFileVersionInfo&)>;
bool ReadProgramVersionInfo(TFileVersionInfo& info);
void SetProgramVersionReader(TVersionInfoReader reader);
