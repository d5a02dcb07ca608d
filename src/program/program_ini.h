#pragma once
// The program INI of the main window: the preferences record ([Config]), the
// window place, the error counters, the sixteen automatic-task slots, the four
// task lists with their selected entries, and the small writers that store one
// value after a run. Sections of other windows are left intact. Main thread.
#include <QString>
#include <QStringList>
#include <vector>

#include "program/app_list.h"
#include "program/auto_task.h"
#include "program/form_position.h"
#include "program/vk_settings.h"

class TMemIniFile;
class TUnicodeIniFile;

inline constexpr int kAutoTaskCount = 16;

// One line of a task list: a task file name or a comment line.
struct TTaskListItem {
  QString Text;
  bool Comment = false;
};

struct TTaskList {
  std::vector<TTaskListItem> Items;
  QString LastFile;     // the selected task
  QStringList History;  // the task files of the list, for the recent-tasks menu
};

// What the program start and the command line hand to LoadFromIni.
struct TProgramIniStart {
  QString CmdTaskDir, CmdLogDir, CmdTempDir;  // folders given on the command line; empty = none
  QString DefTaskDir;                         // the default task folder
  QString OldIniName;  // the INI beside the program of older installations; empty = none
  TFormPos DesignedPos;  // designed left, top and client size
  int MinWidth = 0, MinHeight = 0;
  int MonitorDpi = 96;
  QString DocumentsDir;
  bool ResetPos = false;  // command-line option "reset"
};

class TProgramIni {
 public:
  // Settings must outlive this object.
  explicit TProgramIni(TVkSettings& settings);

  // Reads the program INI over the settings (which hold the factory defaults)
  // and sets the program-wide folders (TaskFolder, DefaultLogFile,
  // WorkTempDir) and ErrorCount. Remembers IniName for all later writes.
  // False when the file does not exist (every value keeps its default). Slots
  // whose stored values were unsound are reset and listed in LoadProblems and
  // the system log. An unreadable file is read as a missing one (false) and
  // its error kept in ReadError.
  bool LoadFromIni(const QString& iniName, const TProgramIniStart& start);
  // Writes [Unicode], [Config], the slots, the task lists. Raises EWriteError
  // and leaves the old file whole.
  void SaveToIni();
  // Each writes one value; raise EWriteError.
  void SaveLastError();
  void SaveDefaultTask();
  // The run state of slot Slot after an automatic run.
  void SaveAutoTaskState(int slot, int exitCode, bool buSucceeded);
  // The whole section of slot Slot (its next start moved on without a run).
  void SaveAutoTask(int slot);

  const QString& IniName() const { return FIniName; }
  // Later writes go to IniName (the preferences moved the INI).
  void SetIniName(const QString& iniName) { FIniName = iniName; }

  TVkSettings& Settings;
  TFormPos FormPos;
  int LastError = 0;  // exit code + 100 * slot of a failed log-off run
  QString LastExpDir;
  bool SysTray = false;  // keep running in the background
  int OldIcon = 0;       // notification icon style
  std::vector<TAutoTask> AutoTasks;
  bool AutoActive = false, WaitActive = false, LogOffActive = false;
  TTaskList BackupList, RestoreList, VerifyList, CleanupList;
  // The utility programs of [Utilities], whose viewer keys stay as they are.
  TAppList AppList;
  QStringList LoadProblems;
  QString ReadError;  // why the last LoadFromIni could not read its file; empty when it could

 private:
  void ReadConfig(const TMemIniFile& ini, const TProgramIniStart& start, bool exists);
  void ReadFolders(const TMemIniFile& ini, const TProgramIniStart& start, bool exists);
  void ReadAutoTasks(const TMemIniFile& ini, const TProgramIniStart& start);
  void ReadTaskLists(const TMemIniFile& ini);
  void WriteConfig(TUnicodeIniFile& ini) const;

  QString FIniName;
  QStringList FObsoleteSections;  // slots past the sixteenth and lists of older versions, dropped on save
};

// The task list of Section ("Count", "Task0", ...): comment lines start with
// "&"; task files that no longer exist are dropped.
void ReadTaskListSection(const TMemIniFile& ini, const QString& section, TTaskList& list);
void WriteTaskListSection(TMemIniFile& ini, const QString& section, const TTaskList& list);

// "ProtocolDelete": count in bits 0-11, unit in 12-15, automatic at 0x10000.
TDateSelection UnpackLogDelSettings(int value);
int PackLogDelSettings(const TDateSelection& sel);
