/*
 * Turns automatic-backup slots into page contents and list texts, and writes the user's choices
 * back. ShowAutoTask loads a slot into View and StoreAutoTask copies View and AutoMode into a
 * slot. SetAutoMode joins them: it confirms, stores, refreshes the program's flags, puts the
 * mode's defaults into View and lets TimeChanged work out the next run. AutoTaskNr names the slot
 * being edited, and AtShowing blocks mode and time changes while a slot is loaded.
 */
#include "desktop/auto_backups_rules.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <optional>

#include "app/auto_runs.h"
#include "engine/core/prompter.h"
#include "foundation/format.h"
#include "foundation/path_utils.h"
#include "foundation/translation.h"
#include "foundation/unicode_ini_file.h"
#include "platform/posix_file.h"
#include "program/program_ini.h"
#include "program/program_values.h"
#include "program/value_texts.h"
#include "program/vk_settings.h"
#include "run/run_texts.h"

namespace {
// TDateTime counts days, so a second is 1/86400 and whole numbers are midnights.
constexpr TDateTime kSecond = 1.0 / 86400;
constexpr TDateTime kMinute = 60 * kSecond;
const QString kCrLf = QStringLiteral("\r\n");

// The priorities of PriorityCB's items: normal, lowest, lower, higher.
constexpr int kPriorities[] = {3, 1, 2, 4};

TDateTime Today() { return std::floor(Now()); }

QTime TimeOf(TDateTime dt) {
  // Rounding can reach 86400000 just before midnight, which is no valid time of day; the clamp
  // makes it 23:59:59.999.
  const int64_t ms = std::llround((dt - std::floor(dt)) * 86400000.0);
  return QTime::fromMSecsSinceStartOfDay(int(std::clamp<int64_t>(ms, 0, 86399999)));
}

// "1st" of slot number Nr, without the blank the ordinal text ends in.
QString SlotOrdinal(int nr) { return OrdinalText(nr).trimmed(); }

// Pads but never cuts: a longer text keeps its full length and shifts the columns after it.
QString PadRight(const QString& s, int width) { return s.leftJustified(width, u' '); }
}  // namespace

int AutoEndIndex(TInteraction autoEnd) {
  switch (autoEnd) {
    case iaPrompt: return 0;
    case iaQuiet: return 2;
    case iaErrorPrompt: return 3;
    case iaQuietError: return 4;
    // Covers iaDelay and unknown values. The numbers must match the order of kEnds in
    // AutoEndOfIndex.
    default: return 1;
  }
}

TInteraction AutoEndOfIndex(int index) {
  static constexpr TInteraction kEnds[] = {iaPrompt, iaDelay, iaQuiet, iaErrorPrompt, iaQuietError};
  return index >= 0 && index < 5 ? kEnds[index] : iaDelay;
}

int PriorityIndex(int thPr) {
  for (int i = 0; i < 4; ++i)
    if (kPriorities[i] == thPr) return i;
  // An unknown priority shows as the first item, normal, and is stored as 3 at the next
  // StoreAutoTask.
  return 0;
}

int PriorityOfIndex(int index) { return index >= 0 && index < 4 ? kPriorities[index] : 3; }

// Gives 0 when there is no task file. If the file lacks the entry or reading throws, the
// preference masked with 0x47 applies: 0x39 gives 1.
int ReadTaskLogMode(const QString& fileName, const TVkLogSettings& prefs) {
  if (fileName.isEmpty() || !FileExists(fileName)) return 0;
  const int def = prefs.LogMode & 0x47;
  try {
    const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(fileName);
    return ini.ReadInteger(QStringLiteral("Global"), QStringLiteral("LogFile"), def);
  } catch (const std::exception&) {
    return def;
  }
}

// Rebuilds the three flags from scratch, so it must run after a slot's mode changes. Slots without
// a path don't count, whatever their mode; asWeekly sets AutoActive alone.
void UpdateAutoFlags(TProgramIni& ini) {
  ini.AutoActive = ini.WaitActive = ini.LogOffActive = false;
  for (const TAutoTask& t : ini.AutoTasks) {
    if (t.TaskPath.isEmpty()) continue;
    const TAutoStart m = t.BuProcess;
    ini.AutoActive = ini.AutoActive || m != asNone;
    ini.WaitActive = ini.WaitActive || m == asDailyAt || m == asLogoff || m == asWeekDay;
    ini.LogOffActive = ini.LogOffActive || m == asLogoff || m == asWeekDay;
  }
}

void BindSlotFile(TAutoTask& slot, const QString& path) {
  slot.TaskPath = path;
  slot.TaskName = RemoveFileExt(ExtractFileName(path));
}

// Gives two rows for each slot with a path. Numbers come from the position in the vector, so empty
// slots leave gaps: with slot 2 empty, the third slot still shows as number 3. The second row's
// tag adds the state flags to that number.
std::vector<TScheduleRow> ScheduleRows(const std::vector<TAutoTask>& autoTasks) {
  std::vector<TScheduleRow> rows;
  for (size_t i = 0; i < autoTasks.size(); ++i) {
    const TAutoTask& t = autoTasks[i];
    if (t.TaskPath.isEmpty()) continue;
    const int nr = int(i) + 1;
    rows.push_back({SlotOrdinal(nr), Tr("Backup task") + QStringLiteral(": ") + t.TaskName, QString(), nr});
    const QString code = t.GetAltSchedDesc();
    const QString detail = t.IsActive() && !code.isEmpty() ? QStringLiteral(" (") + code + u')' : QString();
    rows.push_back({QString(), t.GetScheduleDesc(), detail,
                    nr + (t.IsActive() ? kRowActive : 0) + (t.ErrStatus > 0 ? kRowFailed : 0)});
  }
  if (rows.empty()) rows.push_back({QString(), Tr("No automatic backups configured"), QString(), 0});
  return rows;
}

QString ScheduleListText(const std::vector<TAutoTask>& autoTasks, const QString& program) {
  QStringList lines;
  for (size_t i = 0; i < autoTasks.size(); ++i) {
    const TAutoTask& t = autoTasks[i];
    if (t.TaskPath.isEmpty()) continue;
    // The number takes five columns, as in " 3:  ", and the name 25; the heading below uses the
    // same widths and must change with them.
    QString line = PadRight(QString::number(i + 1).rightJustified(2, u' ') + u':', 5) + PadRight(t.TaskName, 25);
    const QString text = t.GetScheduleText(TimeFmtShort);
    const QString code = t.GetAltSchedDesc();
    line += t.IsActive() && !code.isEmpty() ? PadRight(text, 35) + code : text;
    lines << line;
  }
  qsizetype longest = 0;
  for (const QString& line : lines) longest = std::max(longest, line.size());
  const QString title = program + QStringLiteral(" - ") + Tr("Automatic backups");
  QStringList all{title, QString(title.size(), u'='),
                  QString(5, u' ') + PadRight(Tr("Backup task"), 25) + Tr("Schedule"), QString(longest, u'-')};
  all += lines;
  return all.join(kCrLf) + kCrLf;
}

QString GetSchedulesAsText(const std::vector<TAutoTask>& autoTasks) {
  QStringList entries;
  for (size_t i = 0; i < autoTasks.size(); ++i) {
    const TAutoTask& t = autoTasks[i];
    if (t.TaskPath.isEmpty()) continue;
    entries << SlotOrdinal(int(i) + 1) + QStringLiteral(": ") + Tr("Backup task") + QStringLiteral(": ") + t.TaskName +
                   kCrLf + QStringLiteral("     - ") + (t.IsActive() ? Tr("Next backup: ") : QString()) +
                   t.GetScheduleDesc();
  }
  return entries.isEmpty() ? Tr("No automatic backups configured") : entries.join(kCrLf);
}

// Dereferences Ini, so ValidIndex must have succeeded first.
std::vector<TAutoTask>& TSchedulePage::Slots() { return Ini->AutoTasks; }

bool TSchedulePage::ValidIndex(int index) const { return Ini && index >= 0 && index < int(Ini->AutoTasks.size()); }

// The next moment the chosen time comes round, seconds dropped. At 14:00, 15:30 means today (930
// minutes after midnight) and 08:00 tomorrow. An invalid time gives tomorrow noon.
TDateTime TSchedulePage::PickerTime() const {
  const TDateTime today = Today();
  if (!View.Time.isValid()) return today + 1.5;
  TDateTime next = today + (View.Time.hour() * 60 + View.Time.minute()) * kMinute;
  if (next <= Now()) next += 1;
  return next;
}

void TSchedulePage::ShowVisibility() {
  const TAutoStart m = View.Mode;
  View.TimeVisible = m == asDailyAt || m == asLogoff;
  View.TimeLabel = m == asLogoff ? Tr("not before") : Tr("at");
  View.WeekdaysVisible = m == asDailyAt || m == asWeekly || m == asWeekDay || m == asByRequest;
  View.WeekdaysBesideTime = m == asDailyAt;
  View.RunIfMissedVisible = View.WeekdaysVisible && m != asByRequest;
}

void TSchedulePage::ShowAutoTask(int index) {
  if (!ValidIndex(index)) return;
  AutoTaskNr = index;
  // Keeps SetAutoMode and TimeChanged from writing a half-loaded View back into the slot.
  AtShowing = true;
  TAutoTask& t = Slots()[size_t(index)];
  View.Caption = SlotOrdinal(index + 1) + u' ' + Tr("Backup schedule");
  View.Name = t.TaskName;
  View.NameHint = t.TaskPath;
  // Changes the slot itself, not just the display: without a task name it cannot keep a schedule.
  if (t.TaskName.isEmpty()) t.BuProcess = asNone;
  View.EditEnabled = !t.TaskName.isEmpty();
  const QString last = t.LastTime > 0 ? DateTimeToShortText(t.LastTime) : QString();
  View.LastRun = last.isEmpty() ? Tr("Not yet run") : last;
  View.LastStatus = t.ErrStatus != 0 ? TaskResultText(t.ErrStatus) : QString();
  View.LogText = Tr("Log: ") + ProtModeText(ReadTaskLogMode(t.TaskPath, prefs_));
  AutoMode = t.BuProcess;
  View.Mode = AutoMode;
  View.Time = TimeOf(t.NextTime);
  View.FocusTime = false;
  View.WeekDays = t.WeekDay;
  ShowVisibility();
  View.RunIfMissed = t.RunIfMissed;
  View.SchedInfo = t.GetScheduleInfo();
  View.PriorityIndex = PriorityIndex(t.ThPr);
  View.AutoEndIndex = AutoEndIndex(t.AutoEnd);
  AtShowing = false;
}

void TSchedulePage::StoreAutoTask(int index) {
  if (!ValidIndex(index)) return;
  TAutoTask& t = Slots()[size_t(index)];
  t.TaskName = View.Name;
  // Must be worked out before the mode and weekdays are overwritten below.
  const bool changed = t.BuProcess != AutoMode || View.WeekDays != t.WeekDay;
  t.BuProcess = AutoMode;
  switch (AutoMode) {
    case asWeekly:
    case asWeekDay:
      t.WeekDay = View.WeekDays;
      t.RunIfMissed = View.RunIfMissed;
      // Recalculated only after a change, so storing an untouched schedule keeps its pending run.
      if (changed) t.NextTime = NextScheduledDay(t.WeekDay, AutoMode == asWeekDay, Now());
      break;
    // NextTime is left alone here; TimeChanged sets it from the picker and weekdays.
    case asDailyAt:
      t.WeekDay = View.WeekDays;
      t.RunIfMissed = View.RunIfMissed;
      break;
    case asByRequest:
      t.WeekDay = View.WeekDays;
      t.RunIfMissed = false;
      break;
    default:
      t.RunIfMissed = false;
      t.NextTime = PickerTime();
      break;
  }
  t.AutoEnd = AutoEndOfIndex(View.AutoEndIndex);
  t.ThPr = uint8_t(PriorityOfIndex(View.PriorityIndex));
}

// False means nothing was changed: a slot is loading, the index is invalid, the mode is the same
// or the user declined. Enabling a slot that had no mode asks nothing, nor does a missing
// prompter. With noPrompt even the same mode is applied again, which RemoveAutoTask relies on.
bool TSchedulePage::SetAutoMode(TAutoStart mode, bool noPrompt) {
  if (AtShowing || !ValidIndex(AutoTaskNr)) return false;
  if (!noPrompt) {
    if (mode == AutoMode) return false;
    QString question;
    if (mode == asNone)
      question = Tr("Do you really want to disable this automatic backup (%s)?");
    else if (AutoMode != asNone)
      question = Tr("Do you really want to change this automatic backup (%s)?");
    if (!question.isEmpty() && Prompts && !Prompts->Confirm(QString(), TryFormat(question, {View.Name}), true)) {
      // Reloads the slot so that the page drops the declined choice and shows the stored mode
      // again.
      ShowAutoTask(AutoTaskNr);
      return false;
    }
  }
  AutoMode = mode;
  StoreAutoTask(AutoTaskNr);
  UpdateAutoFlags(*Ini);
  View.Mode = mode;
  // Must precede TimeChanged, which chooses its calculation by these visibility fields.
  ShowVisibility();
  View.FocusTime = View.TimeVisible;
  if (mode == asDailyAt) {
    const QTime now = TimeOf(Now());
    View.Time = QTime(now.hour(), now.minute());
  } else if (mode == asLogoff) {
    View.Time = QTime(8, 0);
  }
  // 127 sets all seven low bits, 1 only the lowest. TimeChanged below copies the value into the
  // slot; the RunIfMissed and AutoEndIndex defaults stay in View until the next StoreAutoTask.
  View.WeekDays = mode == asDailyAt || mode == asByRequest ? 127 : 1;
  if (View.RunIfMissedVisible) View.RunIfMissed = true;
  TimeChanged();
  View.AutoEndIndex = mode == asDailyAt || mode == asLogoff || mode == asWeekDay ? 1 : 0;
  return true;
}

// Derives the slot's next run from View. Modes with a time start from the picker, the others a
// tenth of a second after today's midnight, weekly a day later. Where weekdays apply,
// NextScheduledDay picks the day from that base; otherwise the base itself is stored.
void TSchedulePage::TimeChanged() {
  if (AtShowing || !ValidIndex(AutoTaskNr)) return;
  TAutoTask& t = Slots()[size_t(AutoTaskNr)];
  TDateTime base;
  if (View.TimeVisible) {
    base = PickerTime();
  } else {
    base = Today() + kSecond / 10;
    if (View.Mode == asWeekly) base += 1;
  }
  if (View.WeekdaysVisible) {
    t.WeekDay = View.WeekDays;
    t.NextTime = NextScheduledDay(t.WeekDay, true, base);
  } else {
    t.NextTime = base;
  }
}

// An empty result means there is nothing to replace, so no question is needed. Index 0 asks about
// task no. 1.
QString TSchedulePage::ReplaceQuestion(int index) const {
  if (!ValidIndex(index) || Ini->AutoTasks[size_t(index)].TaskName.isEmpty()) return QString();
  return TryFormat(Tr("Replace automatic task no. %u?"), {index + 1});
}

bool TSchedulePage::RemoveAutoTask() {
  if (!ValidIndex(AutoTaskNr)) return false;
  TAutoTask& t = Slots()[size_t(AutoTaskNr)];
  if (Prompts &&
      !Prompts->Confirm(QString(), TryFormat(Tr("Do you really want to remove this automatic backup (%s)?"), {t.TaskName}),
                        true))
    return false;
  t.TaskPath.clear();
  t.TaskName.clear();
  t.Reset();
  // StoreAutoTask, called through SetAutoMode, copies View.Name into the slot; left filled, it
  // would bring the removed name back.
  View.Name.clear();
  View.Mode = asNone;
  // Runs after the path is cleared, so UpdateAutoFlags no longer counts this slot. The user has
  // already confirmed, hence no second question.
  SetAutoMode(asNone, true);
  return true;
}

bool TSchedulePage::ConfirmRun() const {
  // Without a prompter the run counts as confirmed.
  return !Prompts || Prompts->Confirm(QString(), Tr("Run unscheduled backup"), true);
}
