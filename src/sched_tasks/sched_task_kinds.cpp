/*
 * Keeps one table row for each kind of scheduled task and derives names, extensions, labels,
 * switches and new-task texts from it. Row picks the entry by the enum's value, and the rows that
 * run files take the rest from their task-file kind. QuoteTaskItem and TaskItems are the two
 * directions of the comma list: what the first quotes, the second splits and unquotes. The
 * functions share no changing state.
 */
#include "sched_tasks/sched_task_kinds.h"

#include "foundation/format.h"
#include "foundation/path_utils.h"
#include "foundation/string_utils.h"
#include "foundation/system_errors.h"
#include "foundation/translation.h"
#include "program/program_texts.h"
#include "scheduler/task_service.h"
#include "task/task_kinds.h"

namespace {

// A scheduled task's kind: the task-file kind it runs, if any, and its own
// name where it differs from that kind's.
struct TKindRow {
  // Decides whether the kind has a file extension and starting switches.
  bool RunsFiles;
  // Not read for rows that run no files; those need a Name of their own.
  TTaskKind FileKind;  // of the task files it runs (a mail-profile backup runs a backup task)
  const char* Name;    // null: the file kind's
  const char* Text;
  const char* Label;  // with %s for the kind's text
};

// The rows must stand in the order of TVkAction: paSchedule is 3 and reads the fourth row.
const TKindRow kKinds[] = {
    {true, tkBackup, nullptr, N_("Backup"), N_("Tasks (%s):")},
    {true, tkRestore, nullptr, N_("Restore"), N_("Tasks (%s):")},
    {true, tkCleanup, nullptr, N_("Cleanup"), N_("Tasks (%s):")},
    {false, tkBackup, "Schedule", N_("Alternating schedule"), N_("Name of alternating schedule:")},
    {true, tkVerify, nullptr, N_("Verify"), N_("Tasks (%s):")},
    {false, tkBackup, "Starter", N_("Start backups"), ""},
    {true, tkBackup, "Postwarden", N_("Thunderbird mail backup"), N_("Thunderbird mail profile:")},
};

// A value beyond the last kind reads the backup row instead of running past the table. A kind
// added after paPostwarden needs this bound moved.
const TKindRow& Row(TVkAction kind) { return kKinds[kind <= paPostwarden ? kind : paBackup]; }

// Whether the kind's task names a schedule, user or profile rather than files.
bool NamesNoFile(TVkAction kind) { return kind == paSchedule || kind == paStarter || kind == paPostwarden; }

// A task file as the arguments hold it: relative to the task folder when below it.
QString RelativeItem(const QString& file, const QString& taskFolder) {
  return QuoteTaskItem(MakeRelativePath(taskFolder, file));
}

}  // namespace

QString VkActionName(TVkAction kind) {
  const TKindRow& row = Row(kind);
  // These names are part of the user data by which GetUserTask finds a task, so they stay
  // untranslated, and renaming one would leave existing tasks unfound.
  return QLatin1String(row.Name ? row.Name : TaskKindInfo(row.FileKind).Name);
}

QString VkActionPrefix(TVkAction kind) { return VkActionName(kind) + u'-'; }

QString VkActionExt(TVkAction kind) { return Row(kind).RunsFiles ? TaskFileExt(Row(kind).FileKind) : QString(); }

QString VkActionText(TVkAction kind) { return Tr(Row(kind).Text); }

QString VkActionTaskLabel(TVkAction kind) {
  const char* label = Row(kind).Label;
  // The starter has no label, so its text is empty.
  if (!*label) return {};
  return TryFormat(Tr(label), {VkActionText(kind)});
}

QString VkActionSwitches(TVkAction kind) {
  const TKindRow& row = Row(kind);
  // The blank separates the schedule's name from the options that BuildSwitches appends.
  if (!row.RunsFiles) return QStringLiteral(" ");
  const QString runs = CmdOption(QLatin1String(TaskKindInfo(row.FileKind).Switch));
  return VkActionMarksScheduler(kind) ? runs + CmdOptionValue(QStringLiteral("startapp"), QStringLiteral("scheduler")) : runs;
}

// ReadArguments relies on this to drop a mark that VkActionSwitches writes again, so both have to
// go by the same answer.
bool VkActionMarksScheduler(TVkAction kind) { return kind == paBackup || kind == paPostwarden; }

QString VkUserData(TVkAction kind, const QString& task) {
  return NamesNoFile(kind) ? VkActionName(kind) + u'-' + task : VkActionName(kind);
}

QString ProposedTaskName(TVkAction kind, const QString& task) {
  QString base = task;
  // Only the first file names a backup task: "/t/docs.buj,/t/mail.buj" proposes "Backup-docs". For
  // restore, clean-up and verify the text is one path, and a comma in it belongs to the file name.
  if (kind == paBackup) base = TaskItems(task).value(0);
  if (!NamesNoFile(kind)) base = RemoveFileExt(ExtractFileName(base));
  return VkActionPrefix(kind) + base;
}

// The kind's own switches are not added here; Options has to bring them.
QString NewTaskArguments(TVkAction kind, const QString& task, const QString& options, const QString& taskFolder) {
  switch (kind) {
    case paSchedule:
      return QuoteTaskItem(task) + u' ' + options;
    case paStarter:
    case paPostwarden:
      return options;
    case paBackup: {
      QStringList items;
      for (const QString& item : TaskItems(task)) items << RelativeItem(item, taskFolder);
      return items.join(u' ') + u' ' + options;
    }
    default:
      return RelativeItem(task, taskFolder) + u' ' + options;
  }
}

QString TaskNameError(const QString& name) {
  static const QString kInvalid = QStringLiteral("*?<>:\"/\\|");
  bool bad = name.isEmpty() || name == u"." || name == u"..";
  // Control characters are those below 32 and 127; one bad character is enough to refuse the name.
  for (QChar c : name) bad = bad || c.unicode() < 32 || c.unicode() == 127 || kInvalid.contains(c);
  if (!bad) return {};
  return Tr("Task Scheduler") + u'\n' +
         TryFormat(Tr("\"%s\" contains invalid characters (%s)!"), {name, QStringLiteral("* ? < > : \" / \\ |")});
}

QString GetTaskFileFilter(TVkAction kind) {
  const TTaskKind files = Row(kind).RunsFiles ? Row(kind).FileKind : tkBackup;
  return Tr(TaskKindInfo(files).FileType) + QStringLiteral("|*") + VkActionExt(kind);
}

QString NewTaskDescription() { return Tr("This task was created by Vaultkeep"); }

QString TaskSchedulerErrorMessage(uint32_t errorCode) {
  return TryFormat(Tr("Error on connecting to the scheduler:\n%s"), {SystemErrorMessage(int(errorCode))});
}

QString QuoteTaskItem(const QString& item) {
  // A blank or tab would split the item on a command line and a comma would split it in a list, so
  // one quoting serves both uses.
  return QuoteIfContains(item, {QLatin1Char(' '), QLatin1Char(','), QLatin1Char('\t'), QLatin1Char('"')});
}

QStringList TaskItems(const QString& list) {
  QStringList items;
  QString rest = list;
  // Each pass cuts one item off Rest. Empty items are dropped: a.buj, ,"b,c.buj" gives a.buj and
  // b,c.buj.
  while (!rest.trimmed().isEmpty()) {
    QString item;
    CutNextQuotedItem(rest, u',', u'"', item);
    item = item.trimmed();
    if (!item.isEmpty()) items << item;
  }
  return items;
}
