#pragma once
// The settings archive "VkSave.zip": the program INI as its first entry and
// the task files of the task folder (not of its sub-folders) as "Tasks/NAME",
// written for a move to another computer and read back. Reports go through
// Prompts. Main thread.
#include <QString>
#include <functional>

class Prompter;

inline constexpr char16_t kSettingsZipName[] = u"VkSave.zip";

// Writes ZipName (replacing a file of that name only once the archive is
// complete) from IniName and the task files of TaskFolder, then reports the
// count, the files left out, or that there were none. An archive error is
// reported and leaves no archive; nothing else is said then. Returns the
// number of task files written, -1 on an archive error.
int ExportToZip(const QString& zipName, const QString& iniName, const QString& taskFolder, Prompter& prompts);

// Reads ZipName. WithPrefs: its first entry must be an INI; it replaces
// IniName and Reload reads the preferences again and returns the task folder
// they name (created when missing). Every later entry whose name starts with
// "Tasks" goes into the task folder under its last name part ("/" or "\"
// separate; empty, "." and ".." are skipped). Reports an archive error, then
// the count or that there was none. Returns the count, -1 when the
// preferences were missing.
int ImportFromZip(const QString& zipName, bool withPrefs, const QString& iniName, QString& taskFolder,
                  const std::function<QString()>& reload, Prompter& prompts);
