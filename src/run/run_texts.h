#pragma once
// The texts of runs and settings that windows, logs and mails show: results,
// modes, layouts, log modes and task summaries. No state; any thread (those
// taking a size read the preferences).
#include <QString>
#include <cstdint>

class TExtensionList;
class TMemIniFile;
class TTextFilter;
struct TVkLogSettings;

// TExitCode 1..6 as text, any other "Unexpected error"; "!" appended.
QString TaskResultText(int code);
// "Compressing and encrypting of "%s" (%s) to "%s"" and the like; Reverse for restores.
QString CopyActionText(bool reverse, bool compressed, bool encrypted);
// A format with one "%s" for the folder: "not found" for Windows codes 2 and 3.
QString DirErrorText(int code);
// A format with one "%s" for a folder in which a split archive that a killed
// backup was replacing could not be made whole.
QString UnfinishedSwitchText();
QString BackupModeText(int mode);
QString SyncModeText(int mode);
// The destination layout, with " (<= size)" for zip layouts split at MaxSize.
QString DestModeText(int mode, int64_t maxSize, const TVkLogSettings& prefs);
// Level of a log-mode word and its option letters: "Long (S,E,P)" style without
// separators, e.g. 0xC6 gives "Long (SEP)".
QString ProtModeText(int word);
// From [Global] of a task file: the backup mode, or update with synchronisation.
QString TaskModeSummary(const TMemIniFile& ini);
// From a task file: one line per enabled source entry and the total of files and bytes.
QString TaskDirSummary(const TMemIniFile& ini, const TVkLogSettings& prefs);
// By the extension of the first item of a comma list: "Verify task" and the like.
QString TaskKindText(const QString& taskList);
// "RE: only *.txt", "all except *.bak", "All files".
QString FilterDescription(const TTextFilter& filter);
// What selects the files of a source entry: subfolders, time slot, name
// filter, attributes, size limits and file types, e.g. " [-3] [from D, only
// *.doc [+a -h] <Z] [I]", or " [all]" for an entry without rules. ShortForm
// cuts a long name filter for a list. Dates and sizes in the program's formats.
QString GetSelectionInfo(const TExtensionList& entry, bool shortForm, const TVkLogSettings& prefs);

// The log word of a verify (8), restore (16) or clean-up (32) action: the
// word of Prefs AND 0x47 when it has the action's bit, else 0.
int ActionLogMode(const TVkLogSettings& prefs, int action);
// Indentation of detail lines: "     -> " at level 3, else six blanks.
void LogIndent(int level, QString& text);
// The program before or after a backup is active (bit 0x2000 of either word).
bool ExtActive(int preFlags, int postFlags);
