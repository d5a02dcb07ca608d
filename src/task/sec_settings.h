#pragma once
// How security copies of replaced or deleted destination files are named and
// where they go, and the suffix code a task stores for them.
#include <QChar>
#include <QString>
#include <cstdint>

class TMemIniFile;
struct TVkSettings;

enum TSecDirMode : uint8_t { sdNone, sdSubDir, sdSepDir, sdRootDir, sdRootDate, sdRootDrive };
enum TSecSelection : uint8_t { ssDirs = 1, ssFiles = 2 };  // bits of Selection

struct TSecSettings {
  TSecDirMode DirMode = sdNone;
  QString DirPrefix;
  QString DirSuffix;
  QString FileSuffix;  // between name and extension; may hold date codes and one "#"
  int32_t MaxHist = 1;     // numbered versions kept; 1 = no numbering
  int32_t MinHist = 1;     // versions kept whatever their age
  int32_t AgeInWeeks = 0;  // 0 keeps all
  uint8_t Selection = 0;   // TSecSelection bits; the engine leaves it alone
  QChar BDateSeparator;    // what follows "%bdate%" in FileSuffix; QChar(0) when unknown

  // Sets and returns BDateSeparator: the character after "%bdate%" (any case)
  // when at least two characters follow the code, else QChar(0).
  QChar GetBDateSeparator();
};

// Backup copies: folder "~bak" style names from the preferences, no numbering.
void InitBakSecSettings(TSecSettings& s, const TVkSettings& prefs);
// Sync copies: prefix and file suffix from the preferences, no folder suffix.
void InitSyncSecSettings(TSecSettings& s, const TVkSettings& prefs);

// For readers of a backup task file: the whole security folder names as
// DirPrefix (the task's prefixes with the preferences' suffixes), the file
// suffixes without count and age (cut before the first "/" and after the
// first "#"), folder mode sdNone and no selection. Other fields stay. The
// sync prefix is "SyncPrefix", or "DirPrefix" where that is missing.
void ReadSecSettingsFromTask(const TMemIniFile& ini, TSecSettings& bak, TSecSettings& sync, const TVkSettings& prefs);

// Text, then MaxHist when 2 or more, then "/" + AgeInWeeks + "/" + MinHist when
// AgeInWeeks > 0: ("bak#", 3, 2, 4) gives "bak#3/4/2".
QString MakeBakSuffix(const QString& text, int maxHist, int minHist, int ageInWeeks);
// The reverse: S keeps the text up to and including the first "#" (or up to a
// first "/" when there is no "#"); missing or unreadable numbers give 1, 1, 0.
void ParseBakSuffix(QString& s, int& maxHist, int& minHist, int& ageInWeeks);
