#include "app/auto_runs.h"

#include <algorithm>
#include <cmath>

#include "app/run_tasks.h"
#include "backup/backup_run.h"
#include "engine/core/prompter.h"
#include "engine/core/run_host.h"
#include "foundation/comma_text.h"
#include "foundation/long_path.h"
#include "foundation/stream.h"
#include "foundation/translation.h"
#include "platform/dbus_signal.h"
#include "platform/logind.h"
#include "program/program_folders.h"
#include "program/program_ini.h"
#include "program/program_values.h"
#include "run/main_services.h"
#include "run/run_context.h"
#include "task/task_editor.h"
#include "task/task_kinds.h"

namespace {

constexpr int kStepBase = 4096;
constexpr TDateTime kSecond = 1.0 / 86400;
constexpr TDateTime kTenthSecond = kSecond / 10;
constexpr TDateTime kMinute = 60 * kSecond;

TDateTime DayOf(TDateTime dt) { return std::floor(dt); }
TDateTime TimeOfDay(TDateTime dt) { return dt - std::floor(dt); }
// 1 Monday to 7 Sunday.
int Weekday(TDateTime dt) { return (DayOfWeek(dt) + 5) % 7 + 1; }
// Monday 00:00 of the week after the one of Dt.
TDateTime MondayAfter(TDateTime dt) { return DayOf(dt) - (Weekday(dt) - 1) + 7; }

// Counts a pass going on for its lifetime.
struct TPassCount {
  explicit TPassCount(int& count) : count_(count) { ++count_; }
  ~TPassCount() { --count_; }
  int& count_;
};

bool IsTwoFull(const TSchedule& s) { return s.SchedMode == smDiff2 || s.SchedMode == smIncr2; }

}  // namespace

TDateTime NextScheduledDay(int mask, bool includeDay, TDateTime date) {
  mask &= 0x7F;
  if (mask == 0) return date + (includeDay ? 7 : 8);
  // A second later, so that a time a rounding error before midnight counts
  // for the next day.
  const TDateTime base = date + kSecond;
  const int w = Weekday(base);
  const TDateTime monday = DayOf(base) - (w - 1);
  const int first = includeDay ? w - 1 : w;
  for (int d = first; d < first + 7; ++d)
    if (mask & (1 << (d % 7))) return monday + d + TimeOfDay(date);
  return date + 7;
}

int FirstWeekdayOfMask(int mask) {
  for (int bit = 0; bit < 7; ++bit)
    if (mask & (1 << bit)) return bit + 1;
  return 0;
}

bool CheckSchedule(const std::vector<TAutoTask>& autoTasks, const QString& task) {
  for (const TAutoTask& t : autoTasks)
    if (t.IsActive() && t.SchedProps.StepMode > 0 && t.TaskPath == task)
      return true;
  return false;
}

void WaitSeconds(int seconds, const std::function<bool()>& stop) {
  RunHost& host = RunHost::current();
  const int64_t deadline = host.tickMs() + int64_t(std::max(seconds, 1)) * 1000;
  for (int64_t left = deadline - host.tickMs(); left > 0 && !(stop && stop()); left = deadline - host.tickMs())
    host.pumpWaiting(int(left));
}

TAutoRuns::TAutoRuns(TProgramIni& ini, TBuStatus& buStatus, TRunContext& ctx, TJob job)
    : ini_(ini), buStatus_(buStatus), ctx_(ctx), job_(std::move(job)) {
  while (ini_.AutoTasks.size() < size_t(kAutoTaskCount)) ini_.AutoTasks.emplace_back();
  timer_.setInterval(10000);
  QObject::connect(&timer_, &QTimer::timeout, [this] { ScheduleTick(); });
  resume_.setSingleShot(true);
  resume_.setTimerType(Qt::PreciseTimer);  // never before the wake-up delay has passed
  QObject::connect(&resume_, &QTimer::timeout, [this] { ResumeTick(); });
}

TAutoRuns::~TAutoRuns() = default;

std::vector<TAutoTask>& TAutoRuns::Slots() { return ini_.AutoTasks; }

TDateTime TAutoRuns::NowTime() const { return Clock ? Clock() : Now(); }

bool TAutoRuns::WaitActive() const { return ini_.WaitActive; }

void TAutoRuns::SetTimerActive(bool on) {
  if (asleep_) {
    timerWanted_ = on && WaitActive();
    return;
  }
  if (on && WaitActive())
    timer_.start();
  else
    timer_.stop();
}

void TAutoRuns::SleepStarted() {
  if (!asleep_) timerWanted_ = timer_.isActive();
  asleep_ = true;
  resume_.stop();
  timer_.stop();
}

void TAutoRuns::Resumed(int delaySeconds) {
  SleepStarted();  // also when the sleep itself went unseen
  resume_.start(std::max(delaySeconds, 1) * 1000);
}

void TAutoRuns::ResumeTick() {
  // A run of a pass pumps events: the next pass waits until it has ended.
  if (passes_ > 0) {
    resume_.start(1000);
    return;
  }
  asleep_ = false;
  if (timerWanted_) ScheduleTick();
  if (AfterResume) AfterResume();
}

void TAutoRuns::WatchSleep() {
  if (sleepWatch_) return;
  sleepWatch_ = WatchPrepareForSleep([this](bool sleeping) {
    if (sleeping)
      SleepStarted();
    else
      Resumed(ini_.Settings.StartSettings.StartupDelay);
  });
}

// --- the alternating cycle ---

int TAutoRuns::GetAltSchedStep(int slot, TAutoStart start, TDateTime date) {
  TAutoTask& t = Slots()[size_t(slot)];
  TSchedule& s = t.SchedProps;
  if (s.StepMode <= 0 || s.NumZyk < 1) return 0;
  switch (s.StepMode) {
    case 1: {
      // At most one run a day, except at every log-on or log-off.
      if (!(DayOf(t.LastTime) < date || start == asLogon || start == asLogoff)) return -1;
      if (!IsWeeklyCycle(s)) return s.AktZyk % s.NumZyk + 1;
      const int wd = Weekday(date);
      if (s.LastZyk == 1000)  // not started: it starts on its full weekday
        return s.SchedMode == smNormal || wd == s.FullZyk + 1 ? wd + kStepBase : -1;
      if (date + TimeOfDay(t.NextTime) <= t.LastTime) return -1;
      if (7 * s.WeekZyk + wd != s.LastZyk && wd < s.AktZyk) {
        // The week has turned since the last run.
        s.WeekZyk = (s.WeekZyk + 1) % (s.NumZyk / 7);
        SaveState(slot, t.ErrStatus, true);
      }
      return wd + 7 * s.WeekZyk + kStepBase;
    }
    case 2:
      if (s.LastZyk == 1000) return s.AktZyk + kStepBase;
      if (date + kSecond > MondayAfter(t.LastTime)) return s.AktZyk % s.NumZyk + kStepBase + 1;
      return s.AktZyk + kStepBase;
    case 3:
      if (s.LastZyk == 1000) return s.AktZyk + kStepBase;
      if (start == asLogon || start == asDaily || start == asLogoff)
        return date + kSecond > MondayAfter(t.LastTime) ? s.AktZyk % s.NumZyk + kStepBase + 1 : -1;
      return Weekday(date + kSecond) > FirstWeekdayOfMask(t.WeekDay) ? -1 : s.AktZyk % s.NumZyk + kStepBase + 1;
    default:
      return 0;
  }
}

int TAutoRuns::SetAltSchedStep(int slot, int step) {
  if (step <= kStepBase) return step;
  TSchedule& s = Slots()[size_t(slot)].SchedProps;
  if (s.StepMode <= 0) return step;
  s.AktZyk = step & 0xFFF;
  return s.StepMode == 1 ? s.AktZyk + 1 : step;
}

void TAutoRuns::AdvanceAltSchedStep(int slot, int step) {
  TSchedule& s = Slots()[size_t(slot)].SchedProps;
  if (step <= 0 || s.StepMode <= 0 || s.NumZyk < 1) return;
  if (IsWeeklyCycle(s)) {
    // The position of the run split into week and weekday.
    s.WeekZyk = (s.AktZyk - 1) / 7;
    s.AktZyk = (s.AktZyk - 1) % 7 + 1;
  } else {
    s.AktZyk = ((step & 0xFFF) - 1) % s.NumZyk + 1;
  }
}

void TAutoRuns::CatchUpFullBackup(int slot, TInteraction interAct, TDateTime date) {
  TAutoTask& t = Slots()[size_t(slot)];
  TSchedule& s = t.SchedProps;
  if (s.SchedMode == smNormal || s.NumZyk < 1) return;
  const bool weekly = IsWeeklyCycle(s);
  const int wd = Weekday(date);
  const int fullDay = s.FullZyk + 1;
  bool missed;
  if (weekly) {
    if (wd == fullDay || s.LastZyk == 1000) {
      missed = false;
    } else if (s.LastZyk == 0) {
      missed = true;
    } else {
      const int last = (s.LastZyk - 1) % 7 + 1;
      missed = fullDay < wd && wd < last;  // the full weekday passed at the end of the last week
    }
  } else {
    missed = (s.LastZyk - 1) / s.NumZyk != (s.AktZyk - 1) / s.NumZyk && s.AktZyk % s.NumZyk != 1;
  }
  if (!missed) return;

  int full;
  if (weekly)
    full = !IsTwoFull(s) ? fullDay : fullDay <= wd ? 7 * s.WeekZyk + fullDay : 7 * (1 - s.WeekZyk) + fullDay;
  else
    full = IsTwoFull(s) ? (s.AktZyk - 1) % (s.NumZyk / 2) + 1 : 1;
  TSchedule probe = s;
  probe.AktZyk = full;
  if (full < 1 || full > s.NumZyk || AlternatingStep(probe) != 1) {
    // Longer weekly cycles with two full backups have no such position.
    if (Note)
      Note(QStringLiteral("  ==> ") +
           Tr("Automatic backup %1: the missed full backup is not caught up (cycle position %2 is no full backup)")
               .arg(slot + 1)
               .arg(full));
    return;
  }

  const int aktZyk = s.AktZyk;
  const TDateTime lastTime = t.LastTime;
  s.AktZyk = full;
  Job(slot, interAct == iaNone ? t.AutoEnd : interAct, false);
  // The run recorded the full step in LastZyk, which stays.
  s.AktZyk = aktZyk;
  t.LastTime = lastTime;
}

// --- running slots ---

TBuResult TAutoRuns::Job(int slot, TInteraction interAct, bool repeat) {
  const TAutoTask& t = Slots()[size_t(slot)];
  TBuResult result;
  do {
    buStatus_ = bsOK;
    const int before = ctx_.ExitCode;
    ctx_.SetExitCode(ecSuccess, 0);
    result = job_(slot + 1, interAct, TThreadPriority(t.ThPr), t.TaskPath);
    const int code = ctx_.ExitCode;
    slotCode_ = WorseExitCode(slotCode_, code);
    worst_ = WorseExitCode(worst_, code);
    if (code != ecSuccess) failedTask_ = slot + 1;
    ctx_.SetExitCode(WorseExitCode(before, code), failedTask_);
  } while (repeat && result == brRepeat && !Stopped());
  return result;
}

void TAutoRuns::SaveState(int slot, int exitCode, bool succeeded) {
  Save(slot, [&] { ini_.SaveAutoTaskState(slot, exitCode, succeeded); });
}

void TAutoRuns::SaveNextTime(int slot) {
  Save(slot, [&] { ini_.SaveAutoTask(slot); });
}

void TAutoRuns::Save(int slot, const std::function<void()>& save) {
  try {
    save();
  } catch (const EStreamError& e) {
    const QString text = Tr("The state of automatic backup %1 could not be saved: %2")
                             .arg(slot + 1)
                             .arg(QString::fromUtf8(e.what()));
    if (Prompts) Prompts->ShowError(text, 0);
    if (Note) Note(QStringLiteral("  *** ") + text);
    worst_ = WorseExitCode(worst_, ecErrors);
    ctx_.SetExitCode(WorseExitCode(ctx_.ExitCode, ecErrors), failedTask_);
  }
}

TBuResult TAutoRuns::RunSlot(int slot, const TSlotRun& how) {
  TAutoTask& t = Slots()[size_t(slot)];
  slotCode_ = ecSuccess;
  int step = GetAltSchedStep(slot, how.Start, how.Date);
  if (step == -1 && how.SkipOnNoStep) {
    if (how.SaveWhenSkipped) SaveState(slot, slotCode_, buStatus_ == bsOK);
    return brOK;
  }
  const TInteraction interAct = how.InterAct == iaNone ? t.AutoEnd : how.InterAct;
  if (!how.CatchUpNeedsStep || step > 0) {
    CatchUpFullBackup(slot, interAct, how.Date);
    step = SetAltSchedStep(slot, step);
  }
  const TBuResult result = Job(slot, interAct, true);
  if (result != brError) {
    if (how.MoveNext) how.MoveNext(t);
    AdvanceAltSchedStep(slot, step);
  }
  // After a failed or cancelled run only its exit code reaches the file.
  SaveState(slot, slotCode_, buStatus_ == bsOK && result != brError);
  return result;
}

TBuResult TAutoRuns::RunAutoTasks(const QString& tasksArg, TAutoRunMode mode, TThreadPriority priority,
                                  TInteraction interAct) {
  const TRunInProgress running(ctx_.Main);
  const TPassCount pass(passes_);
  QString tasks = tasksArg;
  if (!ReplSourceDir.isEmpty() && tasks.isEmpty()) {
    // A one-click backup of a folder runs the default task.
    QString& defaultTask = ini_.Settings.OtherSettings.DefaultTask;
    if (!defaultTask.isEmpty() && FileExistsXL(defaultTask)) {
      tasks = ListToCommaText({defaultTask});
    } else if (Prompts &&
               Prompts->Confirm(QString(),
                                Tr("Until now, no default task for one-click backup was specified!") +
                                    QStringLiteral("\r\n") + Tr("Select a task?"),
                                false) &&
               ChooseTask) {
      const QString chosen = ChooseTask();
      if (!chosen.isEmpty()) {
        defaultTask = chosen;
        try {
          ini_.SaveDefaultTask();
        } catch (const EStreamError& e) {
          Prompts->ShowError(Tr("The default task could not be saved: ") + QString::fromUtf8(e.what()), 0);
        }
        tasks = ListToCommaText({chosen});
      }
    }
  }
  failedTask_ = 0;
  ctx_.SetExitCode(ecSuccess, 0);
  now_ = NowTime();
  today_ = DayOf(now_);

  switch (mode) {
    case amEdit:
      if (!tasks.isEmpty() && !tasks.startsWith(u'#') && Editor) {
        const QStringList items = CommaTextToList(tasks);
        QString path;
        if (!items.isEmpty()) ExpandTaskPath(items.first(), TaskFileExt(tkBackup), path);
        if (!path.isEmpty()) Editor->OpenTask(path);
      }
      return brOK;
    case amRequest: {
      // The timer gets back the state it had, so that timed slots still run
      // after a pass started while the program waits.
      const bool timerWasOn = TimerActive();
      timer_.stop();
      const TBuResult result = RunRequest(tasks, priority, interAct);
      SetTimerActive(timerWasOn);
      return result;
    }
    case amLogoff:
      timer_.stop();  // the session ends
      return RunLogoff();
    case amStart:
    default:
      timer_.stop();
      return RunStart();
  }
}

TBuResult TAutoRuns::RunRequest(const QString& tasks, TThreadPriority priority, TInteraction interAct) {
  if (tasks.isEmpty()) return brOK;
  if (tasks.startsWith(u'#')) return RunSelectedSlots(tasks, interAct);

  const int nr = AllowAction ? -1 : 0;
  const TInteraction ia = interAct == iaNone ? iaDelay : interAct;
  TBuResult result = brOK;
  for (const QString& item : CommaTextToList(tasks)) {
    if (Stopped()) break;  // told to end before the run: it does not start
    QString path;
    ExpandTaskPath(item, TaskFileExt(tkBackup), path);
    buStatus_ = bsOK;
    const int before = ctx_.ExitCode;
    ctx_.SetExitCode(ecSuccess, 0);
    const TBuResult r = job_(nr, ia, priority, path);
    worst_ = WorseExitCode(worst_, ctx_.ExitCode);
    ctx_.SetExitCode(WorseExitCode(before, ctx_.ExitCode), 0);
    if (buStatus_ != bsOK) break;
    if (result == brOK) result = r;
  }
  return result;
}

TBuResult TAutoRuns::RunSelectedSlots(const QString& tasks, TInteraction interAct) {
  // "#", "#0" or "#n": up to two characters after "#", up to a comma.
  const QString digits = tasks.mid(1, 2).section(u',', 0, 0);
  bool ok = false;
  int n = digits.toInt(&ok);
  if (!ok || n < 0) n = -1;

  TSlotRun how;
  how.Start = asLogon;
  how.Date = today_;
  how.InterAct = interAct;
  how.SkipOnNoStep = false;  // asked for: it runs whatever its cycle says
  how.CatchUpNeedsStep = true;

  if (n >= 1) {
    if (n > kAutoTaskCount || Slots()[size_t(n - 1)].TaskPath.isEmpty()) return brOK;
    return RunSlot(n - 1, how);
  }
  TBuResult result = brOK;
  for (int i = 0; i < kAutoTaskCount; ++i) {
    const TAutoTask& t = Slots()[size_t(i)];
    if (t.TaskPath.isEmpty()) continue;
    if (n == 0 ? !(t.BuProcess == asByRequest && t.WeekdayInSchedule(today_)) : t.BuProcess == asNone) continue;
    if (Stopped()) break;
    if (RunSlot(i, how) == brError) result = brError;
    if (buStatus_ == bsCancelAll) break;
  }
  return result;
}

TBuResult TAutoRuns::RunStart() {
  TBuResult result = brOK;
  bool resident = false;
  for (int i = 0; i < kAutoTaskCount && !Stopped(); ++i) {
    buStatus_ = bsCanceled;
    TAutoTask& t = Slots()[size_t(i)];
    if (t.TaskPath.isEmpty()) continue;
    TSlotRun how;
    how.Start = t.BuProcess;
    how.Date = today_;
    bool due = false;
    const TDateTime nextBefore = t.NextTime;
    switch (t.BuProcess) {
      case asLogon:
        due = true;
        break;
      case asDaily:
        due = DayOf(t.LastTime) < today_;
        break;
      case asDailyAt:
        resident = true;
        if (t.NextTime < now_) {
          due = t.RunIfMissed;
          // Re-dated to its first time after now, so that the schedule timer
          // does not run the missed slot a second time.
          const TDateTime time = TimeOfDay(t.NextTime);
          t.NextTime = NextScheduledDay(t.WeekDay, true, today_ + time);
          if (t.NextTime <= now_) t.NextTime = NextScheduledDay(t.WeekDay, true, today_ + 1 + time);
        }
        break;
      case asLogoff:
        resident = true;
        break;
      case asWeekly:
        due = today_ + kSecond > t.NextTime && (t.RunIfMissed || t.WeekdayInSchedule(today_));
        how.MoveNext = [this](TAutoTask& s) { s.NextTime = NextScheduledDay(s.WeekDay, false, today_ + kTenthSecond); };
        break;
      case asWeekDay:
        if (DayOf(t.NextTime) < today_) {
          // Caught up now, or not: the next log-off run is one of its days from today on.
          due = t.RunIfMissed;
          how.MoveNext = [this](TAutoTask& s) { s.NextTime = NextScheduledDay(s.WeekDay, true, today_ + kTenthSecond); };
          if (!due) how.MoveNext(t);
        }
        resident = resident || DayOf(t.NextTime) < today_ + 2;
        break;
      default:
        break;
    }
    if (!due) {
      // Moved on without a run: kept, so that the next start and the pages see it.
      if (t.NextTime != nextBefore) SaveNextTime(i);
      continue;
    }
    if (RunSlot(i, how) == brError) result = brError;
    if (buStatus_ == bsCancelAll) break;
  }
  if (resident && (result == brOK || result == brError)) result = brWait;
  SetTimerActive(true);
  return result;
}

TBuResult TAutoRuns::RunLogoff() {
  TBuResult result = brOK;
  TDateTime date = today_;
  const bool logonToday = DayOf(LogonTime) == today_;
  for (int i = 0; i < kAutoTaskCount && !Stopped(); ++i) {
    buStatus_ = bsCanceled;
    TAutoTask& t = Slots()[size_t(i)];
    if (t.TaskPath.isEmpty()) continue;
    TSlotRun how;
    how.Start = t.BuProcess;
    bool due = false;
    if (t.BuProcess == asLogoff) {
      const TDateTime time = TimeOfDay(t.NextTime);
      due = time <= TimeOfDay(now_) || time < kMinute || !logonToday;
      // A session that began on an earlier day ends the day of yesterday.
      if (!logonToday) date = today_ - 1;
      how.CatchUpNeedsStep = true;
      how.MoveNext = [&date](TAutoTask& s) { s.NextTime = date + 1 + TimeOfDay(s.NextTime); };
    } else if (t.BuProcess == asWeekDay) {
      due = date + kSecond > t.NextTime;
      how.SaveWhenSkipped = true;
      how.MoveNext = [&date](TAutoTask& s) { s.NextTime = NextScheduledDay(s.WeekDay, false, date + kTenthSecond); };
    }
    if (!due) continue;
    how.Date = date;
    if (RunSlot(i, how) == brError) result = brError;
    if (slotCode_ != ecSuccess) ini_.LastError = slotCode_ + 100 * (i + 1);
    if (buStatus_ == bsCancelAll) break;
  }
  return result;
}

TBuResult TAutoRuns::RunLogoffBackups(TThreadPriority priority, TInteraction interAct) {
  const TBuResult result = RunAutoTasks(QString(), amLogoff, priority, interAct);
  try {
    ini_.SaveLastError();
  } catch (const EStreamError& e) {
    const QString text = Tr("The result of the log-off backups could not be saved: ") +
                         QString::fromUtf8(e.what());
    if (Prompts) Prompts->ShowError(text, 0);
    if (Note) Note(QStringLiteral("  *** ") + text);
    worst_ = WorseExitCode(worst_, ecErrors);
    ctx_.SetExitCode(WorseExitCode(ctx_.ExitCode, ecErrors), failedTask_);
  }
  return result;
}

void TAutoRuns::ScheduleTick() {
  if (!WaitActive()) return;
  if (SchedulerTick) SchedulerTick();
  timer_.stop();
  const TRunInProgress running(ctx_.Main);
  const TPassCount pass(passes_);
  failedTask_ = 0;
  ctx_.SetExitCode(ecSuccess, 0);
  TaskActive = true;
  now_ = NowTime();
  today_ = DayOf(now_);
  for (int i = 0; i < kAutoTaskCount && !Stopped(); ++i) {
    TAutoTask& t = Slots()[size_t(i)];
    if (t.TaskPath.isEmpty() || t.BuProcess != asDailyAt || t.NextTime > now_) continue;
    const TDateTime time = TimeOfDay(t.NextTime);
    if (t.WeekdayInSchedule(today_) && time > TimeOfDay(now_)) {
      t.NextTime = today_ + time;  // an old date whose time is still ahead today
      continue;
    }
    t.NextTime = NextScheduledDay(t.WeekDay, true, today_ + 1 + time);
    TSlotRun how;
    how.Start = asDailyAt;
    how.Date = today_;
    InterActiveMode = t.AutoEnd;
    RunSlot(i, how);
    InterActiveMode = iaNone;
    if (buStatus_ == bsCancelAll) break;
  }
  TaskActive = false;
  SetTimerActive(true);
}
