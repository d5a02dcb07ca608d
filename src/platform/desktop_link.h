#pragma once
// Shell links as freedesktop desktop entries (".desktop" files of Type=Application).
// The link runs Target with Args (a command line: blanks separate, double quotes
// group, "" inside quotes is one quote); RunAsAdmin runs it through pkexec. Args is
// kept verbatim beside the Exec line, so it reads back exactly as written.
// What the Exec line and Path carry must be valid UTF-8 without control
// characters (line breaks and tabs aside), else nothing is written and the
// code is ERROR_INVALID_NAME; the shown Name and Comment show such bytes as \xHH.
// All functions return a Windows code (0 = success); they keep no state.
#include <QString>

// Writes LinkFile (replacing it through a temporary file in its folder, mode 0755).
// Name = LinkFile's name without ".desktop"; Icon = IconFile, Path = WorkDir and
// Comment = Description only when not empty. IconIndex has no meaning here.
int CreateShellLinkEx(const QString& linkFile, const QString& target, const QString& iconFile, const QString& args,
                      const QString& workDir, const QString& description, int iconIndex, bool runAsAdmin);
// CreateShellLinkEx with the target's file name (without extension) as icon name, as
// installed programs name their theme icons.
int CreateShortcut(const QString& linkFile, const QString& target, const QString& args, const QString& workDir,
                   const QString& description, bool runAsAdmin);

// Reads a desktop entry. Outputs are cleared first. Fails with ERROR_FILE_NOT_FOUND
// when the file is missing and ERROR_INVALID_DATA when it holds no [Desktop Entry]
// with an Exec line.
int ReadShellLink(const QString& linkFile, QString& target, QString& args, QString& workDir, QString& description,
                  bool& runAsAdmin);
bool ReadShortcut(const QString& linkFile, QString& target, QString& args, QString& workDir, QString& description);

// One argument of an Exec line: quoted (with \", \`, \$, \\ escaped) when it
// holds a reserved character; "%" doubled.
QString ExecArgument(const QString& arg);
// A value of a desktop entry with \\, \n, \r, \t and outer blanks escaped.
QString EscapeValue(const QString& value);

// Desktops watch their folders themselves; nothing needs to be told. Kept for callers.
void NotifyShellChanged();
