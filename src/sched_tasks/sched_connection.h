#pragma once
// The scheduler as the program's windows reach it: its open folder, the
// tasks there and their states in the program's own types, and every
// failure as a text to show. A window names a task by its folder position
// and name and asks again after each dialog or event turn (any redraw may
// read the folder again); the scheduler's objects, codes and exceptions stay
// behind this class. Interface thread only.
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct TTaskTextFormats;
class TWinTaskFolder;
class TWinTaskScheduler;

// The state of a registered task; Unknown when the store cannot tell.
enum class TSchedTaskState { Unknown, Ready, Queued, Running, Disabled };

// What the details of one task show, read at once.
struct TSchedTaskInfo {
  QString Name;
  int Index = -1;  // folder position
  QString UserId;
  QString Description;
  QString Author;
  QString Created;  // the registration date in the formats asked for
  // The exec action that runs the program asked for, when there is one.
  bool RunsProgram = false;
  QString ExecPath;
  QString Arguments;
  QString WorkDir;
  TSchedTaskState State = TSchedTaskState::Unknown;
  QString StateText;  // "Unknown" when the task went away meanwhile
  QStringList Schedules;         // each schedule's text
  QList<bool> SchedulesEnabled;  // and whether it is enabled
};

struct TSchedTaskRow;

class TSchedConnection {
 public:
  // Connects to the running user's scheduler.
  TSchedConnection();
  // Over Scheduler, connected elsewhere with Status (tests); not available
  // with null or a status other than 0. Scheduler must outlive this object.
  explicit TSchedConnection(TWinTaskScheduler* scheduler, int32_t status = 0);
  ~TSchedConnection();
  TSchedConnection(const TSchedConnection&) = delete;
  TSchedConnection& operator=(const TSchedConnection&) = delete;

  bool Available() const { return scheduler_ != nullptr; }
  // "Error on connecting to the scheduler: ..." when not available.
  const QString& UnavailableText() const { return unavailableText_; }

  // Whether the folder is open, opening it when it is not.
  bool FolderOpen() const;
  // Opens the folder anew (all its tasks read again); false when it cannot be read.
  bool Reload();
  // Reads the open folder's tasks again; false when there is none or it cannot be read.
  bool RefreshFolder();

  int TaskCount() const;
  // The folder position of the task called Name; -1 when none.
  int IndexOfTask(const QString& name) const;
  // The folder position of the task called Name, looked for at Index first
  // (the folder may have been read again since); -1 when it is gone.
  int FindTask(int index, const QString& name) const;
  QString TaskName(int index) const;
  int ScheduleCount(int index) const;
  // Whether the task at Index runs without a password of its user.
  bool RunsAsLoggedOnUser(int index) const;

  // The details of the task at Index, whose exec action runs Filter; none
  // when there is no task there.
  std::optional<TSchedTaskInfo> Info(int index, const QString& filter, const TTaskTextFormats& formats) const;
  // The rows of the tasks that run Filter (sched_task_list.h); States gets
  // the state of every task of the folder by position. While the store
  // cannot be changed (and so no task runs) each row's status is that fault.
  std::vector<TSchedTaskRow> Rows(const QString& filter, const TTaskTextFormats& formats,
                                  std::vector<TSchedTaskState>& states) const;
  // Whether a task's state or the store's fault differs from what the rows
  // showed, and whether a task cannot be read any more (then the folder
  // needs a reload).
  bool StatesChanged(const std::vector<TSchedTaskState>& states, bool& unreadable) const;
  TSchedTaskState State(int index) const;

  // Each gives empty, or the text of its failure.
  QString Run(int index);
  QString Stop(int index);
  QString SetEnabled(int index, bool enabled);
  QString Delete(const QString& name);
  QString ExportXml(int index, QString& xml) const;

  // The scheduler and its open folder (opened when it is not), for the
  // program's scheduled tasks' own rules; null when not available.
  TWinTaskScheduler* Scheduler() const { return scheduler_; }
  TWinTaskFolder* Folder() const;

 private:
  std::unique_ptr<TWinTaskScheduler> own_;  // the connection this object made
  TWinTaskScheduler* scheduler_ = nullptr;
  QString unavailableText_;
  mutable int shownFault_ = 0;  // the store's fault when the rows were last made
};

// What the desktop program says when scheduled tasks are not available
// because the scheduler is not running.
QString SchedulerNotRunningText();
// Scheduled runs of this user take over this session's display and bus.
void ShareSessionWithScheduledRuns();
// Whether something starts the scheduler's tasks here: a systemd user
// manager or cron.
bool SchedWakerFound();
// Why the scheduler's program cannot start a task (its text to show); empty
// when it can.
QString SchedProgramMissing();
