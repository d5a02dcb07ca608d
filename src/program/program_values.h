#pragma once
// Program-wide values set once at start (by the main window, before any run)
// and read everywhere afterwards from the main thread, and the fixed tables of
// codes and placeholder words.
#include <QString>
#include <QStringView>
#include <array>

// Folders and names (set at start; see program_folders.h for how they are derived).
extern QString IniDir;          // folder of the program INI and the lock file, with trailing "/"
extern QString TaskFolder;      // folder of the task files in use, with trailing "/"
extern QString DefaultLogFile;  // the program's default log file
extern QString DefaultTempDir;  // the default private work folder (GetTempWorkDir)
extern QString WorkTempDir;     // the temporary folder in use
extern QString LogonUserName;

// State of the last run and of the program.
extern int ErrorCount;       // failed runs since the counter was reset
extern int StartApp;         // which program started this run (index of StartSourceCodes)
extern bool EventSourceRegistered;

// Who started a run: none, the system scheduler, the mail-profile sibling, the
// starter program, the planer program.
inline constexpr std::array<QStringView, 5> StartSourceCodes = {u"", u"WS", u"PW", u"VS", u"VP"};

// Words of external-program command lines.
inline constexpr std::array<QStringView, 10> ExtProgPlaceholders = {
    u"%taskname%", u"%dest%",     u"%zipname%",  u"%sysdir%",   u"%taskdir%",
    u"%progpath%", u"%username%", u"%password%", u"%logfile%", u"%status%"};

// Words of log-file names, in the order they are expanded.
inline constexpr std::array<QStringView, 10> LogNamePlaceholders = {
    u"%date%",     u"%time%",         u"%yaw%",  u"%yam%",   u"%year%",
    u"%username%", u"%computername%", u"%dest%", u"%drive%", u"%volume%"};

// Date and time formats of the user's locale, set by InitLocaleFormats. Picker
// formats use Qt's codes, the others the class library's (FormatDateTime).
extern QString TimeFmtPicker;  // "HH:mm" until set
extern QString TimeFmtShort;   // "hh:nn" until set
extern QString TimeFmtLong;
extern QString DateFmtPicker;
extern QString DateFmtShort;  // "yyyy-MM-dd" until set

// A picker format in Qt's codes: "tt" (the half of the day) becomes "AP".
QString QtPickerFormat(const QString& format);
// From the default QLocale: 24- or 12-hour times, and the order of day, month and year.
void InitLocaleFormats();

// The copyright years: "2002-" and the current year, then a blank.
QString MakerYears();
