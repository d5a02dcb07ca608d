/*
 * Turns a scheduled task's argument text into the fields the wizard edits, and those fields back
 * into text. ReadArguments splits the text and offers each option to TakeOption, which sets a
 * field or refuses the word, so that it stays in UserOptions. Arguments joins the task items,
 * BuildSwitches and UserOptions again, and WriteExecAction stores the result in the action. FPath
 * has to be set before reading, because items are made relative to it. Of the functions over the
 * connected scheduler, GetStatus, RunTask and DeleteTask find their task through TaskAt, by a
 * position counted from 1.
 */
#include "sched_tasks/sched_task_command.h"

#include <QFileInfo>
#include <climits>

#include "app/command_line.h"
#include "foundation/format.h"
#include "foundation/path_utils.h"
#include "foundation/string_utils.h"
#include "foundation/translation.h"
#include "platform/command_line.h"
#include "program/program_texts.h"
#include "program/program_values.h"
#include "scheduler/task_service.h"
#include "scheduler/win_task_trigger.h"

namespace {

// The position of a word is the Prompt value it stands for. TakeOption tries the words in another
// order and maps its hit back through kPromptReadOrder, so a change here also needs that table and
// the word list in TakeOption changed.
const char16_t* const kPromptWords[] = {u"wait", u"delay", u"quiet", u"error", u"silent"};
// The order in which an abbreviated prompt value is tried.
const int kPromptReadOrder[] = {0, 1, 3, 2, 4};

// Index of the first of Words (in Order) that Value abbreviates; -1 when
// none or Value is empty.
int AbbreviatedWord(const QString& value, std::initializer_list<const char16_t*> words) {
  if (value.isEmpty()) return -1;
  int i = 0;
  for (const char16_t* word : words) {
    // The result is a position in Words, which the caller turns into its own setting: for "speed"
    // position 0 is "fast" and becomes Priority 2.
    if (IsOptionAbbrev(value, QString::fromUtf16(word))) return i;
    ++i;
  }
  return -1;
}

bool IsAbsoluteItem(const QString& item) { return item.startsWith(u'/'); }

// CmdOptionValue, also quoted when the value holds a quote or a tab, which the
// scheduler's argument split would otherwise take apart.
QString SwitchWithValue(const QString& opt, const QString& value) {
  if (!value.contains(u'"') && !value.contains(u'\t')) return CmdOptionValue(opt, value);
  // The quotes enclose the whole word with its slash, and inner quotes are doubled: the ini file
  // a"b is written as "/ini:a""b".
  return u' ' + AnsiQuotedStr(u'/' + opt + u':' + value, u'"');
}

}  // namespace

QString TSchedTaskCommand::BuildSwitches(bool withIni) const {
  const TSchedSwitches& s = Switches;
  QString text = VkActionSwitches(VkAction);
  if (s.Hide) text += CmdOption(QStringLiteral("hide"));
  if (s.Parallel) text += CmdOption(QStringLiteral("parallel"));
  // The prompt is written even at its default; a value outside 0..4 is clamped so that it cannot
  // index past the table.
  text += CmdOptionValue(QStringLiteral("prompt"), QString::fromUtf16(kPromptWords[qBound(0, s.Prompt, 4)]));
  // Only "delay" and "error" carry a waiting time; with the other prompts Wait is not written and
  // so is lost on the next read.
  if (s.Prompt == 1 || s.Prompt == 3) text += CmdOptionInt(QStringLiteral("wait"), s.Wait);
  if (ActErr > 0) text += CmdOptionInt(QStringLiteral("erractions"), ActErr);
  if (s.Priority == 1) text += CmdOptionValue(QStringLiteral("speed"), QStringLiteral("slow"));
  if (s.Priority == 2) text += CmdOptionValue(QStringLiteral("speed"), QStringLiteral("fast"));
  if (withIni && !s.IniFile.isEmpty()) text += SwitchWithValue(QStringLiteral("ini"), s.IniFile);
  if (s.LogMode > 0) text += CmdOptionInt(QStringLiteral("logmode"), s.LogMode);
  static const char16_t* const kEnds[] = {nullptr, u"standby", u"hibernate", u"logoff", u"shutdown", u"restart"};
  // The range check also keeps the null entry at 0 from being used. 1 and 2 are written with
  // "suspend", 3 to 5 with "end", so 4 becomes end with the value "shutdown".
  if (s.EndAction >= 1 && s.EndAction <= 5)
    text += CmdOptionValue(s.EndAction <= 2 ? QStringLiteral("suspend") : QStringLiteral("end"),
                           QString::fromUtf16(kEnds[s.EndAction]));
  return text;
}

QString TSchedTaskCommand::OptionsText() const {
  QString text = BuildSwitches(false);
  qsizetype blanks = 0;
  while (blanks < text.size() && text[blanks] == u' ') ++blanks;
  return text.mid(blanks);
}

QString TSchedTaskCommand::EndActionCaption(int index) {
  static const char* const kCaptions[] = {N_("None"), N_("Standby"), N_("Hibernate"),
                                          N_("Logoff"), N_("Shutdown"), N_("Restart")};
  return index >= 0 && index <= 5 ? Tr(kCaptions[index]) : QString();
}

QString TSchedTaskCommand::ErrorActionHint() const {
  if (Switches.EndAction <= 0) return {};
  return TryFormat(Tr("Disable %s on errors"), {EndActionCaption(Switches.EndAction)});
}

// Returns true when a field has taken the word. On false the fields are unchanged and
// ReadArguments keeps the word as text, so each branch checks its value before it assigns.
bool TSchedTaskCommand::TakeOption(const QString& word) {
  QString value;
  const QString key = CmdOptionKeyword(word, value);
  // What the program itself makes of the word.
  TCmdValues parsed;
  ParseCmdOption(word, parsed);
  TSchedSwitches& s = Switches;
  if (key == u"end") {
    // The end action is taken from the parsed modes rather than from the word, so it follows the
    // program's own reading of the value.
    if (parsed.SuspendMode != smNone) s.EndAction = parsed.SuspendMode == smStandby ? 1 : 2;
    else if (parsed.LogOffMode == dmLogOff) s.EndAction = 3;
    else if (parsed.LogOffMode == dmShutdown && !parsed.LockDown) s.EndAction = 4;
    else if (parsed.LogOffMode == dmRestart) s.EndAction = 5;
    else return false;  // lockdown, hybrid, poweroff, idleoff: no button writes them
    return true;
  }
  if (key == u"suspend") {
    const int i = AbbreviatedWord(value, {u"standby", u"hibernate"});
    if (i < 0) return false;
    // One is added because EndAction 0 means none: "standby" at position 0 becomes 1, "hibernate"
    // becomes 2.
    s.EndAction = i + 1;
    return true;
  }
  if (key == u"erractions") {
    // The range is checked before the value is narrowed to int.
    if (parsed.NoActionOnError < 0 || parsed.NoActionOnError > INT_MAX) return false;
    ActErr = int(parsed.NoActionOnError);
    return true;
  }
  if (key == u"speed") {
    const int i = AbbreviatedWord(value, {u"fast", u"slow"});
    if (i < 0) return false;
    s.Priority = i == 0 ? 2 : 1;
    return true;
  }
  if (key == u"ini") {
    s.IniFile = value;
    return true;
  }
  if (key == u"wait") {
    // Only what the control can hold is taken: 99 goes into Wait, while 0 or 100 stays among the
    // user parameters.
    if (parsed.Wt < 1 || parsed.Wt > 99) return false;
    s.Wait = int(parsed.Wt);
    return true;
  }
  if (key == u"logmode") {
    // 0 is a log mode of its own, not "as in task".
    if (parsed.Pm < 1 || parsed.Pm > 3) return false;
    s.LogMode = int(parsed.Pm);
    return true;
  }
  if (key == u"prompt") {
    const int i = AbbreviatedWord(value, {u"wait", u"delay", u"error", u"quiet", u"silent"});
    if (i < 0) return false;
    // For example "error" is found at position 2 and gives Prompt 3.
    s.Prompt = kPromptReadOrder[i];
    return true;
  }
  if (key == u"quiet") return s.Prompt = 2, true;
  if (key == u"hide") return s.Hide = true, true;
  if (key == u"parallel") return s.Parallel = true, true;
  if (key == u"force") {
    // Mail backup tasks begin with the same switches as backups, so this option cannot tell the
    // two apart; a kind already set to paPostwarden is kept.
    if (VkAction != paPostwarden) VkAction = paBackup;
    return true;
  }
  if (key == u"clean") return VkAction = paCleanup, true;
  if (key == u"restore") return VkAction = paRestore, true;
  if (key == u"verify") return VkAction = paVerify, true;
  // "/mode" without a value is no option of the program: it marks an alternating schedule.
  const QString body = word.mid(1);
  if (key.isEmpty() && !body.contains(u':') && !body.isEmpty() && IsOptionAbbrev(body, QStringLiteral("mode"))) {
    VkAction = paSchedule;
    return true;
  }
  return false;
}

// Replaces Tasks and UserOptions. A field whose option does not occur keeps the value it had, and
// of repeated options the last one taken wins.
void TSchedTaskCommand::ReadArguments(const QString& args) {
  QStringList tasks;
  struct TKept {
    QString Text;
    bool SchedulerMark;  // says what the kind's own switches say
  };
  // Refused words wait here until the whole line is read, because the kind may be set by a later
  // word. Only then is it known whether BuildSwitches will write the scheduler mark itself; if so
  // the kept mark is dropped, or each save would add another.
  std::vector<TKept> kept;
  for (const QString& word : SplitCommandLine(args)) {
    if (word.isEmpty()) continue;
    if (!IsCmdOption(word)) {
      tasks << QuoteTaskItem(MakeRelativePath(FPath, word));
      continue;
    }
    if (TakeOption(word)) continue;
    QString value;
    const QString key = CmdOptionKeyword(word, value);
    TCmdValues parsed;
    ParseCmdOption(word, parsed);
    const bool mark = (key == u"sched" || key == u"startapp") && parsed.StartApp == 1;
    kept.push_back({JoinCommandLine({word}), mark});
  }
  QString user;
  for (const TKept& k : kept)
    if (!k.SchedulerMark || !VkActionMarksScheduler(VkAction)) user += u' ' + k.Text;
  Tasks = tasks.join(u',');
  UserOptions = user.trimmed();
}

QString TSchedTaskCommand::Arguments() const {
  // These two kinds are not rebuilt from the fields: the line goes back as it was when the wizard
  // opened, so OpenedArguments must be filled for them.
  if (VkAction == paStarter || VkAction == paPostwarden) return OpenedArguments;
  QString text;
  if (VkAction == paSchedule) {
    // An alternating schedule is a name, not a file: only the first item is used and FPath is not
    // put before it. The blank after it comes from VkActionSwitches.
    text = QuoteTaskItem(TaskItems(Tasks).value(0));
  } else {
    // Quoting comes after the folder is added, so that blanks in FPath count too: with FPath "/my
    // t/" the item a.buj becomes "/my t/a.buj" in quotes.
    for (const QString& item : TaskItems(Tasks))
      text += QuoteTaskItem(IsAbsoluteItem(item) ? item : FPath + item) + u' ';
  }
  text += BuildSwitches(true);
  if (!UserOptions.isEmpty()) text += u' ' + UserOptions;
  return text;
}

void TSchedTaskCommand::WriteExecAction(TWinTaskAction& action, const QString& programPath) const {
  // Read before SetExecPath replaces it. A stored /old/prog with the program path /new/other gives
  // /new/prog.
  const QString stored = action.ExecPath();
  QString program = programPath;
  if (!stored.isEmpty()) {
    // Case counts: another case is another folder here.
    program = ExtractFilePath(stored) == ExtractFilePath(programPath)
                  ? stored
                  : ExtractFilePath(programPath) + ExtractFileName(stored);
  }
  action.SetExecPath(QuoteIfSpaces(program));
  // A folder in quotes is no folder: the run changes into the text as it stands.
  action.SetWorkingDirectory(WorkDir);
  action.SetArguments(Arguments());
}

QString TSchedTaskCommand::WorkDirOf(const TWinTaskAction& action) {
  const QString dir = action.WorkingDirectory();
  // The length check keeps a lone quote character from passing as a pair.
  return dir.size() >= 2 && dir.startsWith(u'"') && dir.endsWith(u'"') ? AnsiDequotedStr(dir, u'"') : dir;
}

QString TSchedTaskCommand::CheckTaskField() const {
  const QStringList items = TaskItems(Tasks);
  if (items.isEmpty()) return Tr("No tasks specified!");
  // The items of these kinds are names, so no file is looked for; an empty field has already been
  // refused for them as well.
  if (VkAction == paSchedule || VkAction == paPostwarden) return {};
  for (const QString& item : items) {
    // An absolute item is tested exactly as typed; a relative one is resolved against FPath with
    // the kind's extension. A folder of that name does not count as a file.
    const QString path = IsAbsoluteItem(item) ? item : ExpandToDirEx(FPath, item, VkActionExt(VkAction));
    if (!QFileInfo(path).isFile()) return Tr("File not found:") + u'\n' + path;
  }
  return {};
}

void TSchedTaskCommand::AddTaskFiles(const QStringList& files) {
  QStringList items;
  for (const QString& file : files) items << QuoteTaskItem(MakeRelativePath(FPath, file));
  // With no files chosen the field keeps its text, and no stray comma is appended.
  if (items.isEmpty()) return;
  Tasks = Tasks.trimmed().isEmpty() ? items.join(u',') : Tasks + u',' + items.join(u',');
}

QString TSchedTaskCommand::TaskDialogFolder() const {
  const QString first = TaskItems(Tasks).value(0);
  return IsAbsoluteItem(first) ? ExtractFilePath(first) : FPath;
}

TSchedActionTexts SetActionTexts(TVkAction kind) {
  TSchedActionTexts texts;
  texts.ActionText = VkActionText(kind);
  texts.TaskLabel = VkActionTaskLabel(kind);
  texts.Caption = Tr("Scheduled Task Wizard") + QStringLiteral(" (") + texts.ActionText + u')';
  texts.ErrorActionVisible = kind == paBackup;
  return texts;
}

TTaskTextFormats ProgramTaskTextFormats() {
  TTaskTextFormats formats;
  // Formats the locale has not set yet keep the scheduler's own.
  if (!DateFmtShort.isEmpty()) formats.ShortDate = DateFmtShort;
  if (!TimeFmtShort.isEmpty()) formats.ShortTime = TimeFmtShort;
  if (!TimeFmtLong.isEmpty()) formats.LongTime = TimeFmtLong;
  formats.Names = QLocale();
  return formats;
}

namespace {

// The folder of Scheduler, or null.
TWinTaskFolder* FolderOf(TWinTaskScheduler* scheduler) { return scheduler ? scheduler->TaskFolder() : nullptr; }

// Turns a position counted from 1 into the folder's index from 0: 1 reads Tasks(0). The 0 that
// GetUserTask gives for no match ends up as null here.
TWinRegisteredTask* TaskAt(TWinTaskScheduler* scheduler, int index) {
  TWinTaskFolder* folder = FolderOf(scheduler);
  return folder && index >= 1 && index <= folder->TaskCount() ? folder->Tasks(index - 1) : nullptr;
}

}  // namespace

// The outcome is in the two lists, which run in parallel; the return value is 0 on every path. The
// positions count from 0, so add 1 before passing one to GetStatus, RunTask or DeleteTask.
int GetActiveTasks(TWinTaskScheduler* scheduler, const QString& filter, QStringList& names, std::vector<int>& positions) {
  names.clear();
  positions.clear();
  TWinTaskFolder* folder = FolderOf(scheduler);
  if (!folder) return 0;
  for (int i = 0; i < folder->TaskCount(); ++i)
    if (folder->Tasks(i)->IndexOfApp(filter) >= 0) {
      names << folder->Tasks(i)->TaskName();
      positions.push_back(i);
    }
  return 0;
}

int GetUserTask(TWinTaskScheduler* scheduler, TVkAction kind, const QString& userId) {
  TWinTaskFolder* folder = FolderOf(scheduler);
  if (!folder) return 0;
  // This is the form VkUserData gives the kinds that name no file, such as "Starter-" and the
  // user.
  const QString mark = VkActionName(kind) + u'-' + userId;
  for (int i = 0; i < folder->TaskCount(); ++i)
    if (QString::compare(folder->Tasks(i)->Definition().UserData(), mark, Qt::CaseInsensitive) == 0) return i + 1;
  return 0;
}

QString GetStatus(TWinTaskScheduler* scheduler, int index, const TTaskTextFormats& formats) {
  TWinRegisteredTask* task = TaskAt(scheduler, index);
  if (!task) return {};
  return Tr("Status") + QStringLiteral(": ") + task->StatusAsString() + QStringLiteral("\n") + Tr("Last run time") +
         QStringLiteral(": ") + task->LastRunTimeAsString(formats) + QStringLiteral("\n") + Tr("Next run time") +
         QStringLiteral(": ") + task->NextRunTimeAsString(formats);
}

void RunTask(TWinTaskScheduler* scheduler, int index) {
  if (TWinRegisteredTask* task = TaskAt(scheduler, index)) task->Run();
}

// The empty text also comes back when there is no task at Index, so it does not prove that
// something was deleted.
QString DeleteTask(TWinTaskScheduler* scheduler, int index) {
  TWinRegisteredTask* task = TaskAt(scheduler, index);
  if (!task) return {};
  TWinTaskFolder* folder = FolderOf(scheduler);
  const QString name = task->TaskName();
  return folder->DeleteTask(name) ? QString() : folder->ErrorMessage();
}
