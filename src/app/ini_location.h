#pragma once
// Where the program INI of one start lies: its folder (IniDir) and the INI
// itself, from the configuration folder, the stored "IniPath" and the
// command line's "ini" or "portable" value. Main thread.
#include <QString>

#include "program/vk_settings.h"

// The folder of the program INI, with a trailing "/": ProgramDir when there is
// no configuration folder (AppDataDir empty) or the program lies on a USB drive,
// so a program on a stick keeps everything beside itself; else the stored
// "IniPath" (Loc := ilRegistry); else AppDataDir. Loc is ilNormal otherwise.
QString ProgramIniDir(const QString& appDataDir, const QString& programDir, bool programOnUsb, TIniLoc& loc);

// The program INI. Not given (Given empty): IniDir + ProgramName + ".ini",
// creating IniDir and taking over an INI of the previous major version
// (MigrateOldFile below AppDataDir's parent); AppDataDir + ProgramName + ".ini"
// when IniDir cannot be created. Given: folder placeholders replaced; an
// absolute name ending in "/" is a folder holding ProgramName + ".ini"; any
// other name gets ".ini" unless it ends in ".ini" (a name without "/" only when
// it has no extension at all) and lies in IniDir when it has no "/", else is
// taken against the current folder; Loc := ilCommand. Either way, when the
// file does not exist and its folder cannot be created, IniDir + ProgramName
// + ".ini".
QString ProgramIniName(const QString& given, const QString& iniDir, const QString& appDataDir,
                       const QString& programName, TIniLoc& loc);
