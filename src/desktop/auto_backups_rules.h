#pragma once
// The rules of the page "Backup schedules": the slot editor (what it shows of
// a slot, what it stores back, the start-mode change with its questions and
// presets, a changed time or weekday set), the flags the slots set, the list
// of all slots, its clipboard text and the overview of the notification
// icon. The page (src/desktop/ui/auto_backups_page.h) binds its controls to View. Main
// thread.
#include <QString>
#include <QTime>
#include <vector>

#include "program/auto_task.h"

class Prompter;
class TProgramIni;
struct TVkLogSettings;

// What the slot editor's controls show.
struct TSlotEditorView {
  QString Caption;   // gbAutoStart: "1st Backup schedule"
  QString Name;      // AutoTaskName
  QString NameHint;  // its hint: the task file
  bool EditEnabled = false;
  QString LastRun, LastStatus, LogText;
  TAutoStart Mode = asNone;  // cbAutoStart
  QString TimeLabel;         // "at" or "not before"
  QTime Time;                // dtpAutoTime; invalid: unreadable
  bool TimeVisible = false;
  bool FocusTime = false;    // a mode change put the focus on the time
  int WeekDays = 127;        // ccWeekdays, bit 0 Monday
  bool WeekdaysVisible = false;
  bool WeekdaysBesideTime = false;  // beside the time (daily at a time), else under it
  bool RunIfMissed = false;
  bool RunIfMissedVisible = false;
  QString SchedInfo;          // the alternating schedule in words
  int AutoEndIndex = 1;       // AutoEndCbx
  int PriorityIndex = 0;      // PriorityCB
};

// AutoEndCbx and PriorityCB against the slot's AutoEnd and ThPr.
int AutoEndIndex(TInteraction autoEnd);
TInteraction AutoEndOfIndex(int index);
int PriorityIndex(int thPr);
int PriorityOfIndex(int index);

// The log mode word of a task file (its "LogFile"), LogMode & 0x47 of the
// preferences when it holds none; 0 when the file does not exist.
int ReadTaskLogMode(const QString& fileName, const TVkLogSettings& prefs);

// AutoActive, WaitActive and LogOffActive of Ini from its slots with a task file.
void UpdateAutoFlags(TProgramIni& ini);

// Slot gets the task file Path and its name (the file name without extension).
void BindSlotFile(TAutoTask& slot, const QString& path);

// One row of the list of all slots. Data: the slot number, in a schedule
// row + kRowActive for a slot with a start mode, + kRowFailed after a failed run.
enum : int { kRowActive = 128, kRowFailed = 256 };
struct TScheduleRow {
  QString Caption;  // empty in a schedule row
  QString Text, Detail;
  int Data = 0;
};
// Two rows per slot with a task file; one row "No automatic backups
// configured" without any.
std::vector<TScheduleRow> ScheduleRows(const std::vector<TAutoTask>& autoTasks);
// The slot index (from 0) of a row's data value; -1 for none.
inline int RowSlotIndex(int data) { return (data & 0x7F) - 1; }

// The clipboard list of all slots under the header Program (name, bitness and
// version): lines ending in CR LF.
QString ScheduleListText(const std::vector<TAutoTask>& autoTasks, const QString& program);
// The notification icon's overview: per slot with a task file its name and
// next start; "No automatic backups configured" without any.
QString GetSchedulesAsText(const std::vector<TAutoTask>& autoTasks);

class TSchedulePage {
 public:
  // Prefs must outlive the page.
  explicit TSchedulePage(const TVkLogSettings& prefs) : prefs_(prefs) {}

  // Fills View from slot Index, which becomes the slot being edited.
  void ShowAutoTask(int index);
  // Takes View into slot Index; nothing outside the slots.
  void StoreAutoTask(int index);
  // A new start mode for the slot being edited. Unless NoPrompt, and only
  // for a mode that differs, disabling or changing a slot with a start mode
  // is confirmed; on No the slot is shown again as stored and false
  // returned. Otherwise stores the slot, updates the flags and presets the
  // controls for the mode. False when nothing changed.
  bool SetAutoMode(TAutoStart mode, bool noPrompt);
  // The time or the weekday set changed: the slot's next start (and weekdays).
  void TimeChanged();
  // The question before "Select" binds another task file to slot Index:
  // empty for a free slot.
  QString ReplaceQuestion(int index) const;
  // "Delete" after its question: the slot loses its task and start mode.
  // False when answered No.
  bool RemoveAutoTask();
  // "Run unscheduled backup" after its question: true when confirmed.
  bool ConfirmRun() const;

  TSlotEditorView View;
  int AutoTaskNr = -1;       // the slot being edited
  TAutoStart AutoMode = asNone;
  bool AtShowing = false;    // ShowAutoTask fills the controls
  Prompter* Prompts = nullptr;
  // The program INI with the sixteen slots; nothing is done without it.
  TProgramIni* Ini = nullptr;

 private:
  std::vector<TAutoTask>& Slots();
  bool ValidIndex(int index) const;
  // Today + the picker's time, a day later when not later than now.
  TDateTime PickerTime() const;
  void ShowVisibility();

  const TVkLogSettings& prefs_;
};
