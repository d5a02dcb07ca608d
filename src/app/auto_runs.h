#pragma once
// The automatic-task slots run by themselves: at program start every slot
// that is due or was missed, on request a slot number, all slots or a list of
// task files, at log-off the log-off slots, and at a time of day through the
// schedule timer. One pass runs its slots one after the other; each slot run
// moves the slot's alternating cycle and its next start on and records the
// slot's state in the program INI at once. The schedule timer is off during
// every pass, so a run that pumps events never starts a second pass inside
// itself. Main thread.
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/copy_thread.h"
#include "foundation/date_time.h"
#include "program/auto_task.h"
#include "program/interaction.h"
#include "run/run_result.h"

class TDBusSignalWatch;
class Prompter;
class TaskEditor;
class TProgramIni;
class TRunContext;

// What a pass does: run the slots due at program start, run what was asked
// for now, run the log-off slots, or open a task file in the task editor.
enum TAutoRunMode : uint8_t { amStart = 0, amRequest = 1, amLogoff = 2, amEdit = 4 };

// The day of Mask (bit 0 Monday .. bit 6 Sunday) on or after the day of Date
// (IncludeDay) or after it, at Date's time of day; an empty mask gives Date +
// 7 days (IncludeDay) or + 8 days.
TDateTime NextScheduledDay(int mask, bool includeDay, TDateTime date);
// The first weekday of Mask, 1 Monday to 7 Sunday; 0 for an empty mask.
int FirstWeekdayOfMask(int mask);
// Whether a slot with a start mode and an alternating schedule runs Task
// (paths compared without regard to case): such a task is not run by hand.
bool CheckSchedule(const std::vector<TAutoTask>& autoTasks, const QString& task);

class TAutoRuns {
 public:
  // Runs one backup job: slot number 1 to 16, or -1 / 0 for a listed task
  // file (-1: its final page may offer the after-action).
  using TJob = std::function<TBuResult(int nr, TInteraction interAct, TThreadPriority priority, const QString& taskPath)>;

  // The slots are Ini's AutoTasks; BuStatus is the run's status, which the
  // job sets and a pass reads; Ctx, the context the job runs in, keeps the
  // exit code. All must outlive this.
  TAutoRuns(TProgramIni& ini, TBuStatus& buStatus, TRunContext& ctx, TJob job);
  ~TAutoRuns();
  TAutoRuns(const TAutoRuns&) = delete;
  TAutoRuns& operator=(const TAutoRuns&) = delete;

  // One pass. Tasks: empty, "#" with at most two digits (a slot, "#0" the
  // by-request slots of today, "#" every slot with a start mode), or a comma
  // list of task files (items may be quoted). A start pass returns brWait when
  // slots are still to come today or at log-off.
  TBuResult RunAutoTasks(const QString& tasks, TAutoRunMode mode, TThreadPriority priority, TInteraction interAct);
  // The log-off pass, then LastError into the program INI.
  TBuResult RunLogoffBackups(TThreadPriority priority, TInteraction interAct);
  // The schedule timer's pass: the daily-at-time slots whose time has come.
  // Does nothing unless WaitActive.
  void ScheduleTick();

  // The alternating cycle of slot Slot (0 to 15). The step: 0 no cycle, -1
  // no run wanted now, 1 to 4096 the step after this run, above 4096 4096 +
  // the step of this run.
  int GetAltSchedStep(int slot, TAutoStart start, TDateTime date);
  int SetAltSchedStep(int slot, int step);
  void AdvanceAltSchedStep(int slot, int step);
  // Runs the slot once as the full step of its cycle when that was missed.
  void CatchUpFullBackup(int slot, TInteraction interAct, TDateTime date);

  // The program stays resident for timed or log-off slots; the schedule
  // timer runs only then.
  bool WaitActive() const;
  bool TimerActive() const { return timer_.isActive(); }
  // The worst exit code of all runs so far (and ecErrors after a state that
  // could not be saved).
  int WorstExitCode() const { return worst_; }
  // While the system sleeps the timer stays off; it runs again as it was
  // asked to meanwhile once the wake-up delay has passed.
  void SetTimerActive(bool on);

  // The system goes to sleep: the schedule timer stops.
  void SleepStarted();
  // The system woke up: after DelaySeconds a pass of the schedule timer runs
  // the slots that fell due meanwhile, and the timer runs again, when it ran
  // or was asked to run while the system slept.
  void Resumed(int delaySeconds);
  bool Asleep() const { return asleep_; }
  // Follows logind's sleep and wake-up, with the preference StartupDelay as
  // the wake-up delay; nothing without a system bus.
  void WatchSleep();

  // Now; the system clock when empty.
  TClock Clock;
  // Save failures, the one-click question (may be nullptr).
  Prompter* Prompts = nullptr;
  // Where a pass of mode 4 opens its task; nullptr: nowhere.
  TaskEditor* Editor = nullptr;
  // Called by each pass of the schedule timer before the slots (the
  // scheduler's tick when no waker calls it); may be empty.
  std::function<void()> SchedulerTick;
  // Picks a task file for the one-click backup; empty: none was picked.
  std::function<QString()> ChooseTask;
  // A line for the program's log (a skipped catch-up); may be empty.
  std::function<void(const QString&)> Note;
  // True when the program was told to end: a pass starts no further run.
  std::function<bool()> Stop;
  // Called once the wake-up delay after a resume has passed; may be empty.
  std::function<void()> AfterResume;
  // The folder of a one-click backup; with no task the default task runs.
  QString ReplSourceDir;
  bool AllowAction = false;
  // Log-on time of the session.
  TDateTime LogonTime = 0;
  // A run started by the schedule timer goes on, and its status-window behaviour.
  bool TaskActive = false;
  TInteraction InterActiveMode = iaNone;

 private:
  // How a mode runs one slot.
  struct TSlotRun {
    TAutoStart Start = asNone;
    TDateTime Date = 0;
    TInteraction InterAct = iaNone;
    bool SkipOnNoStep = true;     // a step of -1 skips the run
    bool SaveWhenSkipped = false; // a skipped slot still records its ErrorStatus
    bool CatchUpNeedsStep = false;
    std::function<void(TAutoTask&)> MoveNext;  // NextTime after a run not ending in brError
  };

  std::vector<TAutoTask>& Slots();
  TDateTime NowTime() const;
  bool Stopped() const { return Stop && Stop(); }
  TBuResult RunSlot(int slot, const TSlotRun& how);
  TBuResult Job(int slot, TInteraction interAct, bool repeat);
  // Writes the slot's run state (all of it when Succeeded, else ErrorStatus).
  void SaveState(int slot, int exitCode, bool succeeded);
  // Writes the slot's next start, moved on without a run.
  void SaveNextTime(int slot);
  // Runs Save; a failure is shown, noted and counted as an error.
  void Save(int slot, const std::function<void()>& save);
  TBuResult RunRequest(const QString& tasks, TThreadPriority priority, TInteraction interAct);
  TBuResult RunSelectedSlots(const QString& tasks, TInteraction interAct);
  TBuResult RunStart();
  TBuResult RunLogoff();

  void ResumeTick();

  TProgramIni& ini_;
  TBuStatus& buStatus_;
  TRunContext& ctx_;
  TJob job_;
  QTimer timer_;
  QTimer resume_;
  std::unique_ptr<TDBusSignalWatch> sleepWatch_;
  bool asleep_ = false;     // from the sleep until the wake-up delay has passed
  bool timerWanted_ = false;  // the timer runs once the wake-up delay has passed
  int passes_ = 0;          // passes going on
  int slotCode_ = 0;    // exit code of the slot's runs in this pass
  int failedTask_ = 0;  // slot number of the last failed run
  int worst_ = 0;
  TDateTime today_ = 0, now_ = 0;
};

// Answers the events of Seconds (at least 1) as they come, through the run
// host; ends early once Stop says so.
void WaitSeconds(int seconds, const std::function<bool()>& stop = {});
