// The task editor's desktop shortcuts: one task or an automatic backup, and
// several tasks.
#include <QCoreApplication>
#include <QDir>
#include <QPushButton>

#include "editor/desktop_shortcut.h"
#include "program/program_requests.h"
#include "editor/ui/backup_editor.h"
#include "editor/ui/desktop_icon_dialog.h"
#include "engine/core/prompter.h"
#include "foundation/format.h"
#include "foundation/long_path.h"
#include "foundation/path_utils.h"
#include "foundation/system_errors.h"
#include "foundation/translation.h"
#include "platform/desktop_link.h"
#include "platform/known_folders.h"
#include "platform/win_errors.h"
#include "program/program_values.h"
#include "task/task_kinds.h"

namespace {

// Creates desktop shortcuts that start this program with backup tasks as arguments. CreateShortcut
// handles one task or an automatic backup, CreateMultiShortcut several tasks. Both let the user
// edit the proposed values, check the name, ask before replacing an existing shortcut and only
// then write it through WriteShortcut. If the arguments for several tasks grow too long, they move
// to an option file and the shortcut refers to that file.
const char* const kShortcutCaption = N_("Create Desktop shortcut to start backups");

// A name that stays a file of the desktop folder.
bool IsShortcutName(const QString& name) {
  return !name.isEmpty() && !name.contains(u'/') && name != u"." && name != u"..";
}

// With always set, the suffix is appended whatever the name holds, so a task name with a dot stays
// whole: "a.b" gives "a.b.desktop".
QString DesktopFile(const QString& name, bool always) {
  const QString dir = GetDesktopDir();
  return always ? IncludeTrailingPathDelimiter(dir) + name + QStringLiteral(".desktop")
                : ExpandToDirEx(dir, name, QStringLiteral("desktop"));
}

void ShowShortcutError(Prompter* prompts, int code) {
  if (prompts) prompts->ShowError(Tr("Error creating desktop shortcut!") + u'\n' + SystemErrorMessage(code), 0);
}

// Asks before an existing shortcut is replaced; true when Link may be written.
bool MayWriteShortcut(Prompter* prompts, const QString& link, const QString& name) {
  if (!FileExistsXL(link, false)) return true;
  // Without a prompter an existing shortcut is not replaced.
  return prompts &&
         prompts->Confirm(Tr(kShortcutCaption), Format(Tr("Replace existing desktop shortcut \"%s\"?"), {name}), false);
}

// Writes the shortcut to the program with Args; reports a failure.
void WriteShortcut(Prompter* prompts, const QString& link, const QString& args, const QString& description,
                   bool runAsAdmin) {
  // A desktop without files yet has no folder.
  QDir().mkpath(GetDesktopDir());
  const int code =
      CreateShortcut(link, QCoreApplication::applicationFilePath(), args, TaskFolder, description, runAsAdmin);
  if (code != 0) {
    ShowShortcutError(prompts, code);
    return;
  }
  // Reached only after a successful write, so the desktop is not told of a shortcut that failed.
  NotifyShellChanged();
}

}  // namespace

void TBackupEditor::ConnectShortcutControls() {
  connect(bbShortcut, &QPushButton::clicked, this, [this] { DesktopItemClick(); });
}

void TBackupEditor::DesktopItemClick() { CreateShortcut(task_.ActTaskName); }

void TBackupEditor::itmSeveralTasksClick() {
  const QStringList files =
      dialogs_.ChooseShortcutTasks(Tr("Select one or more backup tasks for desktop shortcut"), TaskFolder);
  // The early return also protects names.front() below, which needs at least one name.
  if (files.isEmpty()) return;
  QStringList names;
  for (const QString& file : files) names << RemoveFileExt(ExtractFileName(file));
  // Files "one.x" and "two.x" give the name "Vk-Bu-one" and the description text "one, two" after
  // the translated prefix.
  CreateMultiShortcut(QStringLiteral("Vk-Bu-") + names.front(), Tr("Backup: ") + names.join(QStringLiteral(", ")),
                      files);
}

void TBackupEditor::CreateShortcut(const QString& taskName) {
  if (taskName.isEmpty()) return;
  const QString base = RemoveFileExt(ExtractFileName(taskName));
  QString shortcut = QStringLiteral("Vk-Bu-") + base, description = Tr("Backup: ") + base, options;
  // Elevation would lose the graphical session: the box stays hidden.
  int8_t runAs = -1;
  int autoTask = -1;
  // The dialog gets the proposed values by reference and hands back the edited ones; false ends
  // the command with nothing written.
  if (!EditShortcut(Tr(kShortcutCaption), QuoteShortcutTask(taskName), Program.MainWindow ? Program.MainWindow->ShortcutAutoBackups() : QString(),
                    shortcut, description, options, runAs, autoTask))
    return;
  // The name may have been edited by the user, so it is checked before it becomes part of a path.
  if (!IsShortcutName(shortcut)) {
    ShowShortcutError(task_.Prompts, ERROR_INVALID_NAME);
    return;
  }
  const QString link = DesktopFile(shortcut, true);
  if (!MayWriteShortcut(task_.Prompts, link, shortcut)) return;
  // The starting value of -1 is not above 0, so administrator rights are asked for only when runAs
  // comes back positive.
  WriteShortcut(task_.Prompts, link, ShortcutTargetWord(taskName, autoTask) + QStringLiteral(" /force") + options,
                description, runAs > 0);
}

void TBackupEditor::CreateMultiShortcut(const QString& name, const QString& desc, const QStringList& taskNames) {
  QStringList quoted;
  // Each task is quoted on its own before the join, so the space between two tasks stays a
  // separator.
  for (const QString& task : taskNames) quoted << QuoteShortcutTask(task);
  const QString tasks = quoted.join(u' ');
  QString shortcut = name, description = desc, options;
  int8_t runAs = -1;
  int autoTask = -1;
  if (!EditShortcut(Tr(kShortcutCaption), tasks, QString(), shortcut, description, options, runAs, autoTask)) return;
  if (!IsShortcutName(shortcut)) {
    ShowShortcutError(task_.Prompts, ERROR_INVALID_NAME);
    return;
  }
  const QString link = DesktopFile(shortcut, false);
  if (!MayWriteShortcut(task_.Prompts, link, shortcut)) return;
  QString args = tasks + QStringLiteral(" /f ") + options;
  // The length counts everything: the quoted tasks, the switch and the options.
  if (args.size() >= kMaxShortcutArgs) {
    // Too long for a shortcut: the items go to an option file named after it.
    QStringList lines;
    // Arguments that cannot be turned into lines end the command before a file is written.
    if (!ShortcutOptionLines(args, lines)) {
      ShowShortcutError(task_.Prompts, ERROR_INVALID_NAME);
      return;
    }
    const QString optionFile = ShortcutOptionFile(TaskFolder, shortcut);
    // A code other than 0 is a failure. The option file is written before the shortcut, so a
    // shortcut never points to one that could not be written.
    if (const int code = WriteShortcutOptionFile(optionFile, lines)) {
      ShowShortcutError(task_.Prompts, code);
      return;
    }
    // The reference replaces all arguments, since the switch and the options went into the lines
    // too.
    args = QuoteShortcutTask(u'@' + optionFile);
  }
  WriteShortcut(task_.Prompts, link, args, description, runAs > 0);
}
