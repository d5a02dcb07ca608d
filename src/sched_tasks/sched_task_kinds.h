#pragma once
// The kinds of scheduled tasks the program makes, and what each kind's task
// is called, marked with and runs: its name in the task's user data, the
// prefix of a new task's name, its task files' extension, its text and the
// switches that start the program for it. The kinds that run task files take
// these from their task-file kind (src/task/task_kinds.h); the others
// (alternating schedules, the starter) have their own. Plain functions; the
// texts shown are translated, the names, prefixes, extensions and switches
// are not.
#include <QString>
#include <QStringList>
#include <cstdint>

enum TVkAction : uint8_t { paBackup, paRestore, paCleanup, paSchedule, paVerify, paStarter, paPostwarden };

// "Backup", "Restore" ... as the task's user data holds them.
QString VkActionName(TVkAction kind);
// "Backup-" ...: the start of a new task's proposed name.
QString VkActionPrefix(TVkAction kind);
// ".buj", ".rsj", ".cuj", ".vfj"; empty for kinds without task files.
QString VkActionExt(TVkAction kind);
// The kind's text ("Alternating schedule" ...), translated.
QString VkActionText(TVkAction kind);
// The label of the wizard's task field, translated.
QString VkActionTaskLabel(TVkAction kind);
// The switches that begin a command line of Kind: " /force /startapp:scheduler",
// " /restore" ...; a single blank for kinds without.
QString VkActionSwitches(TVkAction kind);
// Whether those switches say that a scheduler started the program.
bool VkActionMarksScheduler(TVkAction kind);

// The user data of a new task: the kind name, and for the kinds whose Task
// names a schedule, user or profile "-" and Task.
QString VkUserData(TVkAction kind, const QString& task);
// The proposed name of a new task for Task (a comma list of task files for
// backups, one task file for restore, clean-up and verify, else a name).
QString ProposedTaskName(TVkAction kind, const QString& task);
// The arguments of a new task before the wizard writes them anew: Task's
// files relative to TaskFolder (with its trailing "/"), then Options.
QString NewTaskArguments(TVkAction kind, const QString& task, const QString& options, const QString& taskFolder);

// Empty when Name can be a task's name; else the message that refuses it
// (empty, ".", "..", a control character or one of * ? < > : " / \ |).
QString TaskNameError(const QString& name);
// The file dialog filter of the task field: "Backup tasks|*.buj" ...
QString GetTaskFileFilter(TVkAction kind);
// The description of a new task.
QString NewTaskDescription();
// Why the scheduler cannot be used, for the code of a failed connection.
QString TaskSchedulerErrorMessage(uint32_t errorCode);

// A task file or name as one item of a comma list or command line: in double
// quotes (inner ones doubled) when it holds a blank, comma, tab or quote.
QString QuoteTaskItem(const QString& item);
// The items of a comma list whose items may be in double quotes.
QStringList TaskItems(const QString& list);
