#pragma once
// The open backup task as data: its settings and source entries, the task
// file that holds them, the scan that counts what its entries select and the
// selection listing of the editor's previews. It knows no run: the drive
// checks of its sources and the windows around it come in through the members
// below. Used by the main thread only.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "foundation/date_time.h"
#include "foundation/file_info.h"
#include "program/interaction.h"
#include "task/extension_list.h"
#include "task/file_selection.h"
#include "task/task_services.h"
#include "task/task_settings.h"
#include "task/time_period.h"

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

// Results of a source check besides Windows codes.
inline constexpr int kSourceNotAvailable = 15;
inline constexpr int kSourceCancelled = 1223;
inline constexpr int kSourceSkipped = 1246;

// A user account named on the command line for a run.
struct TCmdAltUser {
  QString Username;
  QString Password;
};

class TBackupTask : public virtual TTaskServices {
 public:
  // A new task with the defaults of Prefs, the program's preferences record,
  // which must outlive the task.
  explicit TBackupTask(const TVkSettings& prefs);
  TBackupTask(const TVkSettings&&) = delete;
  TBackupTask(const TBackupTask&) = delete;
  TBackupTask& operator=(const TBackupTask&) = delete;

  // Resets every setting to those of a new task and empties the source list.
  void SetTaskDefaults();
  void ClearSourceList() { SourceList.clear(); }

  // WholeTask: replaces the open task by FileName. Otherwise (import) appends
  // its source entries and changes only ClearDest when the layout demands it.
  // Interaction decides whether an unreachable source is asked about. False
  // when the file is missing (no message), cannot be read or is no task file
  // (kept in LoadError and, unless Interaction is quiet, shown; the open task
  // stays as it was) or the user cancelled a source check (the entries read so far stay).
  bool LoadTaskFile(const QString& fileName, bool wholeTask, TInteraction interaction);
  // Why the last LoadTaskFile failed, as shown; empty after a success, a
  // missing file or a cancelled source check.
  QString LoadError;
  // Writes the whole task, or with Items only those source entries, numbered
  // in the order given (export). The file is replaced in one step; on failure
  // ShowError gets "Error saving task "<file>"!", the old file stays and the
  // result is false. ActTaskName stays: an export is no new name of the task.
  bool SaveTaskFile(const QString& fileName, const std::optional<std::vector<int>>& items = std::nullopt);
  // Writes the counters of a run that started at StartTime into FileName,
  // leaving every other key as it is. Returns the line for the run's log when
  // they were not written (a missing, read-only or foreign file, a failed
  // save); empty when they were.
  QString WriteTaskCounters(const QString& fileName, TDateTime startTime);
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
  void ApplyDirMasks(TExtensionList& entry) { ApplyDirMasks(entry, true); }
  // With Tag as above (mask-made tags of earlier masks are dropped first);
  // without Tag the tags of every folder the masks match are removed. Masks
  // that are not legal are passed over.
  void ApplyDirMasks(TExtensionList& entry, bool tag);
  // The masks below Base + RelDir (Base ends in a delimiter): each subfolder
  // one matches is tagged as mask-made (Tag) or loses its tag, and is not
  // walked further; the others are walked.
  void ApplyDirMaskRecursive(const QString& base, const QString& relDir, TSubDirList& tagged, const TFolderMasks& masks,
                             bool tag);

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
  TDateTime Heute = 0;  // the day the run or the preview started (midnight)
  bool ExDirChanged = false;  // the editor's note that the subfolder selection changed

  // Told after a scan of all enabled entries, so that it shows its current
  // entry again.
  TaskEditor* Editor = nullptr;

  // An error message through Prompts (without one, on the warning output).
  void ShowError(const QString& text) const;

  // The drive queries of task loading, set by the owner (TBackupForm sets the
  // run's). Without IsRemovableOrNoRoot a volume label is kept; without
  // CheckSourceDir every source is not available.
  std::function<bool(const QString& path)> IsRemovableOrNoRoot;
  // 0 reachable (FullDir is the folder to use), kSourceNotAvailable,
  // kSourceCancelled or kSourceSkipped.
  std::function<int(const QString& dir, const QString& volName, bool prompt, QString& fullDir)> CheckSourceDir;

 private:
  void ListFolder(const QString& rootDir, const QString& subDir, const QString& realParent, bool selected,
                  bool showExcluded, bool fullPaths, bool useArchive, int& count, int64_t& size,
                  std::vector<TSelectionLine>& lines, const TExtensionList& entry, TOpenFolders& open) const;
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
