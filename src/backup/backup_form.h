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

#include "backup/copy_supervision.h"
#include "engine/copy_thread.h"
#include "engine/core/progress_view.h"
#include "foundation/file_info.h"
#include "program/interaction.h"
#include "run/run_log.h"
#include "run/run_result.h"
#include "task/extension_list.h"
#include "task/file_selection.h"
#include "task/task_settings.h"
#include "task/time_period.h"

class MainServices;
class Prompter;
class StatusView;
class TMemIniFile;
class TaskEditor;
class TOpenFolders;
class TUnicodeIniFile;
struct TVkSettings;

enum TEditStatus { esNew, esChanged, esSaved };

// A line of a selection listing; a folder line counts the files listed below it.
struct TSelectionLine {
  QString Text;
  int Files = 0;
};

// A user account named on the command line for a run.
struct TCmdAltUser {
  QString Username;
  QString Password;
};

class TBackupForm {
 public:
  // A new task with the defaults of Prefs, the program's preferences record,
  // which must outlive the form.
  explicit TBackupForm(const TVkSettings& prefs);
  TBackupForm(const TVkSettings&&) = delete;
  TBackupForm(const TBackupForm&) = delete;
  TBackupForm& operator=(const TBackupForm&) = delete;

  // Resets every setting to those of a new task and empties the source list.
  void SetTaskDefaults();
  void ClearSourceList() { SourceList.clear(); }

  // WholeTask: replaces the open task by FileName. Otherwise (import) appends
  // its source entries and changes only ClearDest when the layout demands it.
  // Interaction decides whether an unreachable source is asked about. False
  // when the file is missing (no message), cannot be read or is no task file
  // (ShowError; the open task stays as it was) or the user cancelled a source
  // check (the entries read so far stay).
  bool LoadTaskFile(const QString& fileName, bool wholeTask, TInteraction interaction);
  // Why the last LoadTaskFile failed, as shown; empty after a success, a
  // missing file or a cancelled source check.
  QString LoadError;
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

  // Rebuilds, in list order, the type statistics of every entry marked
  // DoUpdate and, with AllSelected, of every enabled entry; each rescanned
  // entry gets SyncCount 0 and loses its mark. Stops at the first entry whose
  // scan fails (false then); the later entries keep what they had.
  bool ScanSourceDirs(bool allSelected, bool interactive);
  // Rescans one entry, with the status window when Interactive. False when its
  // folder does not exist or the user stopped the scan; the entry is then put
  // back as it was.
  bool ScanSourceDir(TExtensionList& entry, bool interactive);
  // Tags afresh the subfolders below the entry's folder whose name matches one
  // of its folder masks; the walk does not go below a tagged folder, and it
  // follows links to folders as the run does (AllowJunctions).
  void ApplyDirMasks(TExtensionList& entry);
  // Walks Base + SubDir and everything below it into the entry's statistics.
  // Selected is the flag of the folder rule handed down by the parent, LinkPath
  // the real folder the walk came through (empty at the root). A link to a
  // folder is followed only with AllowJunctions, and never into a folder that
  // the walk has open already. False only when the user stopped it.
  bool ScanDirTree(const QString& base, const QString& subDir, TExtensionList& entry, bool interactive,
                   bool selected, const QString& linkPath);

  // The listing of the task editor's previews: walks RootDir + SubDir and
  // everything below it with the entry's rules and appends to Lines a folder
  // line ("*" + folder, or "#" + folder when its files are not listed) and
  // after it one line " name|date|size" per listed file; the folder is the
  // full path with FullPaths, else "./" + SubDir. Listed are the selected files,
  // or with ShowExcluded the others; with UseArchive and a mode that copies by
  // the archive attribute, the selected files with (without) that attribute.
  // Count and Size grow by the files listed. Callers start with SubDir and
  // RealParent empty and Selected false.
  void ListSelection(const QString& rootDir, const QString& subDir, const QString& realParent, bool selected,
                     bool showExcluded, bool fullPaths, bool useArchive, int& count, int64_t& size,
                     std::vector<TSelectionLine>& lines, const TExtensionList& entry) const;

  // The rules of the entry besides its type list (name filter, attributes,
  // size, time slot), measured against Heute, the task's last run and the
  // command-line slot.
  bool IsFileSelected(const TFileInfo& info, const TExtensionList& entry) const {
    return MatchesFilters(info.Name, info, entry);
  }
  bool MatchesFilters(const QString& name, const TFileInfo& info, const TExtensionList& entry) const {
    return ::MatchesFilters(name, info, entry, CmdTmPeriod, SelectionTimes());
  }
  TSelectionTimes SelectionTimes() const { return {Heute, Task.Info.LastBackupTime}; }

  // The preferences new tasks and runs start from.
  const TVkSettings& Prefs;
  // Bytes as SizeToText shows them with the sizes of Prefs.
  QString SizeText(int64_t bytes) const;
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
  TTimePeriod CmdTmPeriod{tmOff};  // a time slot for every entry of the run; tmOff = none
  // Asks for the slot a run started with tmPrompt uses (with windows only;
  // empty: nobody to ask). Period receives the answer; false when cancelled.
  std::function<bool(TTimePeriod& period)> AskTimeSlot;
  // Run state read here.
  TDateTime StartTime = 0;
  // The log of the run (and of the restore, verify and clean-up tools).
  TRunLog Log;
  TDateTime Heute = 0;  // the day the run or the preview started (midnight)
  bool ExDirChanged = false;  // the editor's note that the subfolder selection changed

  // The status window of scans; nullptr when there is none.
  StatusView* StatusWindow = nullptr;

  // The backup job: loads the task file, opens its log, runs it and writes
  // its counters back. Nr: automatic-task slot 1-16, -1 a listed task that may
  // carry out after-actions, 0 otherwise. Counters stay as they were when the
  // result is brError or ReplSourceDir is set; brRepeat is left to the caller.
  // A missing file gives exit code 1, a log line in the default log and, quiet,
  // an event-log entry, else an error message.
  TBuResult DoBackupJob(int nr, TInteraction interAct, TThreadPriority priority, const QString& taskPath);
  // The manual start of the open task, or of TaskName opened first: asks
  // through Prompts, runs it with iaPrompt again as long as it asks for a
  // repeat, then writes the counters back and carries out the after-action.
  void StartDirectBackup(const QString& taskName);
  // Zs with its placeholders expanded, or "VK-Zip-" and today's date when it
  // is empty; ".zip" appended unless it ends so (any case).
  QString MakeZipName(const QString& zs) const;
  // The final status page of the progress view with the run's total (its size
  // with SizeProgress, else its file count; none for no files or a stopped run).
  // Returns the page's result code (sr... of progress_view.h). When nobody
  // answers (no view, or the view returns 0) the result is the after-action
  // preselected by BuAction, as an unattended page gives it (0 for none).
  int ShowFinalStatus(TResultStatus mode, const QString& hint, const QString& status1, const QString& status2,
                      int64_t files, int64_t bytes, uint32_t color, int wait);
  // The task's destination with its placeholders expanded; empty for FTP.
  QString DestinationWithCount() const;

  // The run of the loaded task (AutoNr as Nr above). Until it is assigned,
  // a job logs that no run is available and fails with exit code 4.
  std::function<TBuResult(int autoNr, const QString& taskName, TInteraction iaMode)> RunBackup;

  // Inputs of a run, set by the main window from the command line.
  QString CmdZip;     // archive name replacing the task's pattern
  QString BuDir;      // destination subfolder of this run
  int SpecMode = 0;   // 0 the task's backup mode, 1 full, 2 differential, 3 incremental
  int BuAction = 0;   // after-action of this run: 0 none, 1 shut down, 2 log off, 3 standby, 4 hibernate
  // Run state.
  QString ZipName;  // archive name of this run
  QStringList RunSummary;  // the status lines of the last job's log; empty when it ended before them
  TThreadPriority CopyPriority = tpNormal;
  // Waiting for the workers, pause and cancel; holds BuStatus.
  TCopySupervision Copy;
  // Seconds after which messages of unattended runs close by themselves.
  int AutoWaitTime = 0;
  bool SizeProgress = false;  // totals count bytes, else files
  // The user and the program around the run; nullptr = none (nothing is shown
  // or asked, and the exit code stays in ProgramExitCode).
  Prompter* Prompts = nullptr;
  ProgressView* ProgressWindow = nullptr;
  MainServices* Main = nullptr;
  // Told after a scan of all enabled entries, so that it shows its current
  // entry again.
  TaskEditor* Editor = nullptr;

  // An error message through Prompts (without one, on the warning output).
  void ShowError(const QString& text) const;

  // The drive queries of task loading. The defaults stand in until those
  // exist: a volume label is kept for removable and unmounted drives, and
  // sources are checked by CheckSourceDir of source_check.h.
  std::function<bool(const QString& path)> IsRemovableOrNoRoot;
  // 0 reachable (FullDir is the folder to use), kSourceNotAvailable,
  // kSourceCancelled or kSourceSkipped.
  std::function<int(const QString& dir, const QString& volName, bool prompt, QString& fullDir)> CheckSourceDir;

 private:
  void ListFolder(const QString& rootDir, const QString& subDir, const QString& realParent, bool selected,
                  bool showExcluded, bool fullPaths, bool useArchive, int& count, int64_t& size,
                  std::vector<TSelectionLine>& lines, const TExtensionList& entry, TOpenFolders& open) const;
  void OpenJobLog(const QString& taskName, bool prompt);
  // Opens the program's log for a job that cannot run and writes Reason
  // under its header.
  void LogJobRefusal(int nr, const QString& taskPath, const QString& reason, bool prompt);
  TBuResult RunOrFail(int nr, const QString& taskName, TInteraction iaMode);
  void ReadGlobal(const TUnicodeIniFile& ini);
  void WriteGlobal(TUnicodeIniFile& ini, const std::vector<int>& items);
  void WriteShortForm(TUnicodeIniFile& ini);
  void ReadDirFilter(const TUnicodeIniFile& ini);
  void WriteDirFilter(TUnicodeIniFile& ini) const;
  // False when a source check was cancelled or skipped.
  bool ReadSourceSections(const TUnicodeIniFile& ini, TInteraction interaction);
  void WriteSourceSections(TUnicodeIniFile& ini, const std::vector<int>& items) const;
  // ApplyDirMasks on every selected entry with folder masks, under the status
  // window when there is one.
  void ApplyFolderMasks(const QString& taskFile);
};

// Program and Version of the section "Unicode" of task files.
void WriteTaskProgramInfo(TUnicodeIniFile& ini);
// A backup task file has the section "Global"; anything else is refused.
bool IsTaskFile(const TMemIniFile& ini);
// ""<file>" is not a task file."
QString NotATaskFileText(const QString& fileName);
