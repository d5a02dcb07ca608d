/*
 * Installs and removes the folder command for two file managers, a service menu for KDE and a
 * script for Nautilus. Both start the same program with the same two arguments, but each is quoted
 * for its own reader, the desktop entry or the shell.
 */
#include "desktop/folder_menu.h"

#include <QDir>
#include <QStringList>

#include "foundation/path_utils.h"
#include "foundation/translation.h"
#include "platform/desktop_link.h"
#include "foundation/long_path.h"
#include "platform/known_folders.h"
#include "platform/posix_file.h"
#include "platform/replace_file.h"
#include "platform/whole_file.h"

namespace {

constexpr char kMenuName[] = "vaultkeep-folder.desktop";
// The line by which a removal knows our script, whatever its translated name.
constexpr char kScriptMark[] = "# vaultkeep folder menu";

QString DataHome() { return AddTrailingDelimiter(GetKnownFolderPath(FOLDERID_LocalAppData)); }

QString ScriptDir() { return DataHome() + QStringLiteral("nautilus/scripts/"); }

// Single quotes for the shell: nothing inside is expanded.
QString ShellQuote(const QString& text) {
  QString out = text;
  // A single quote cannot stand inside single quotes, so each one closes the string, adds an
  // escaped quote and opens it again: it's becomes 'it'\''s'.
  out.replace(u'\'', QStringLiteral("'\\''"));
  return u'\'' + out + u'\'';
}

void RemoveScripts() {
  const QString dir = ScriptDir();
  for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden)) {
    QByteArray data;
    if (ReadFileBytes(dir + name, data) == 0 && data.contains(kScriptMark)) DeleteFilePath(dir + name);
  }
}

}  // namespace

QString FolderMenuFile() { return DataHome() + QStringLiteral("kio/servicemenus/") + QLatin1String(kMenuName); }

bool FolderMenuExists() { return FileExists(FolderMenuFile()); }

bool FolderMenuForAllUsers() {
  QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
  if (dirs.isEmpty()) dirs = QStringLiteral("/usr/local/share:/usr/share");
  for (const QString& dir : dirs.split(u':', Qt::SkipEmptyParts))
    if (FileExists(AddTrailingDelimiter(dir) + QStringLiteral("kio/servicemenus/") + QLatin1String(kMenuName)))
      return true;
  return false;
}

void SetFolderContextMenu(bool remove, const QString& program) {
  // Also done before writing: the script is named after the translated caption, so after a change
  // of language the one with the old name would stay beside the new one.
  RemoveScripts();
  if (remove) {
    DeleteFilePath(FolderMenuFile());
    return;
  }
  const QString caption = Tr("Backup this folder using Vaultkeep ..");
  const QString exec = ExecArgument(program) + QStringLiteral(" /hide \"/dir:%f\"");
  // Both values go in through one arg call, so a "%1" or "%2" inside the program path is not
  // replaced in turn.
  const QString menu = QStringLiteral(
                           "[Desktop Entry]\nType=Application\nName=Vaultkeep\nNoDisplay=true\n"
                           "MimeType=inode/directory;\nActions=backupFolder;\nExec=%1\n\n"
                           "[Desktop Action backupFolder]\nName=%2\nIcon=vaultkeep\nExec=%1\n")
                           .arg(EscapeValue(exec), EscapeValue(caption));
  if (ForceDirectoriesXL(ExtractFileDir(FolderMenuFile()))) ReplaceFileBytes(FolderMenuFile(), menu.toUtf8(), 0644);
  // Nautilus hands the chosen folders as arguments.
  const QString script = QStringLiteral("#!/bin/sh\n%1\nexec %2 /hide \"/dir:$1\"\n")
                             .arg(QLatin1String(kScriptMark), ShellQuote(program));
  QString name = caption;
  // A slash in a translated caption would be taken as a folder separator in the script's path.
  name.replace(u'/', u'-');
  // The script needs the execute permission to be started, unlike the service menu, which is only
  // read.
  if (ForceDirectoriesXL(ScriptDir())) ReplaceFileBytes(ScriptDir() + name, script.toUtf8(), 0755);
}
