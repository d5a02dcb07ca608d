#pragma once
// The open backup task: its settings and source entries, the task file that
// holds them, and the run's counters written back into that file. One object
// per program, owned by the main window; the editor shows and changes its data
// and the run engine runs it. Used by the main thread only.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "backup/extension_list.h"
#include "backup/interaction.h"
#include "backup/run_log.h"
#include "backup/task_settings.h"

class TUnicodeIniFile;

enum TEditStatus { esNew, esChanged, esSaved };

// Results of a source check besides Windows codes.
inline constexpr int kSourceNotAvailable = 15;
inline constexpr int kSourceCancelled = 1223;
inline constexpr int kSourceSkipped = 1246;

// A user account named on the command line for a run.
struct TCmdAltUser {
  QString Username;
  QString Password;
};

class TBackupForm {
 public:
  // A new task with the defaults of the preferences record.
  TBackupForm();
  TBackupForm(const TBackupForm&) = delete;
  TBackupForm& operator=(const TBackupForm&) = delete;

  // Resets every setting to those of a new task and empties the source list.
  void SetTaskDefaults();
  void ClearSourceList() { SourceList.clear(); }

  // WholeTask: replaces the open task by FileName. Otherwise (import) appends
  // its source entries and changes only ClearDest when the layout demands it.
  // Interaction decides whether an unreachable source is asked about. False
  // when the file is missing (no message), cannot be read (ShowError) or the
  // user cancelled a source check (the entries read so far stay).
  bool LoadTaskFile(const QString& fileName, bool wholeTask, TInteraction interaction);
  // Writes the whole task, or with Items only those source entries, numbered
  // in the order given (export). The file is replaced in one step; on failure
  // ShowError gets "Error saving task "<file>"!", the old file stays and the
  // result is false.
  bool SaveTaskFile(const QString& fileName, const std::optional<std::vector<int>>& items = std::nullopt);
  // Writes the counters of a finished run into FileName, leaving every other
  // key as it is. Failures go to the log only.
  void UpdateTaskCounters(const QString& fileName);
  // Before a run: the counters of every entry are saved; after a run that did
  // not complete they are put back.
  void SaveEntryCounters();
  void RestoreEntryCounters();

  // The open task.
  TTaskSettings Task;
  std::vector<std::unique_ptr<TExtensionList>> SourceList;
  QStringList MaskExprs;  // the task's predefined folder filters

  QString LoadedTaskName;  // last loaded or saved
  QString ActTaskName;     // the task file of the open task
  bool UpdateBusy = false;  // true while a task is loaded
  TEditStatus EditStatus = esNew;

  // Set by the main window before a run.
  QString ReplSourceDir;  // replaces the source folders of the task
  TCmdAltUser CmdAltUser;  // replaces the task's account
  // Run state read here.
  TDateTime StartTime = 0;
  // The log of the run (and of the restore, verify and clean-up tools).
  TRunLog Log;

  // What the task code needs from the windows, the log and the drive queries.
  // The defaults stand in until those exist: errors go to the warning output,
  // log lines go to Log, a volume label is kept for removable and unmounted
  // drives, and a source check finds every folder reachable as it stands.
  std::function<void(const QString& text)> ShowError;
  std::function<void(const QString& line, int level)> WriteToLog;
  std::function<bool(const QString& path)> IsRemovableOrNoRoot;
  // 0 reachable (FullDir is the folder to use), kSourceNotAvailable,
  // kSourceCancelled or kSourceSkipped.
  std::function<int(const QString& dir, const QString& volName, bool prompt, QString& fullDir)> CheckSourceDir;

 private:
  void ReadGlobal(const TUnicodeIniFile& ini);
  void WriteGlobal(TUnicodeIniFile& ini, const std::vector<int>& items);
  void WriteShortForm(TUnicodeIniFile& ini);
  void ReadDirFilter(const TUnicodeIniFile& ini);
  void WriteDirFilter(TUnicodeIniFile& ini) const;
  // False when a source check was cancelled or skipped.
  bool ReadSourceSections(const TUnicodeIniFile& ini, TInteraction interaction);
  void WriteSourceSections(TUnicodeIniFile& ini, const std::vector<int>& items) const;
};

// Program and Version of the section "Unicode" of task files.
void WriteTaskProgramInfo(TUnicodeIniFile& ini);
