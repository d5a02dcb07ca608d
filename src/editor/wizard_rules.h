#pragma once
// The rules of the new-task wizard without its window: the choices of its
// steps, the checks that keep a step from being left, the layout of the
// schedule controls and the result record the editor turns into a task. The
// window (src/editor/ui/wizard_dialog.h) binds its controls to a
// TWizardRules. The drive and overlap notions are those of the editor's task
// checks (src/editor/task_checks.h), so that a finished wizard gives a task
// the editor accepts. Main thread.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "engine/net/ftp_params.h"
#include "foundation/date_time.h"
#include "program/auto_task.h"

struct TVkSettings;

// Bits of TWizardTask::Options.
enum TWizardOption : int { boGzComp = 1, boZipComp = 2, boEncrypt = 4, boVerify = 8 };

// The wizard's result. The caller fills TargetDir, FtpTarget and FtpSettings;
// a finished wizard fills the rest.
struct TWizardTask {
  QString NewTaskName;  // the task file chosen at the end; empty unless finished
  QString TargetDir;    // the local destination
  bool FtpTarget = false;
  TFtpParams FtpSettings;  // written back only for an FTP destination
  QString DirList;      // the source folders as comma text
  int TargetMode = 0;   // the layout (TDestMode)
  QString ZipName;      // empty for separate files and zip archives per root folder
  QString EncPwd;       // empty when none was entered
  int Options = 0;      // TWizardOption bits
  int AutoNr = -1;      // automatic-task slot, -1 none
  TAutoStart AutoMode = asNone;
  TDateTime AutoTime = 0;  // time of day only
  int AutoDays = 127;      // bit 0 Monday .. bit 6 Sunday
  bool Resume = false;     // run at the next logon when a start was missed
};

// File processing of separate files.
enum TWizardCompression { wcNone, wcZip, wcGz };

// Why a step cannot be left; weRootQuestion asks instead of refusing.
enum TWizardError {
  weNone,
  weNoDestination,      // "Please select a destination directory for your backup!"
  weRootQuestion,       // the destination is the root of a drive: continue?
  weNoDirectories,      // "You must select at least one directory for backup!"
  weOverlap,            // source and destination overlap
  weRootNames,          // layout 3 or 5 with last folder names that are not unique
  weDrives,             // more than one source drive for a layout that needs one
  weSourceDriveRoot,    // the destination lies in the root of a source's drive
  weNoZipName,          // "No name specified for zip archive!"
};

// The message of Error (the question of weRootQuestion).
QString WizardErrorText(TWizardError error);

// How the schedule controls look for a start mode.
struct TAutoStartLayout {
  bool TimeVisible = false;
  QString TimeLabel;              // "Start backup at" / "Start backup not before"
  std::optional<TDateTime> Time;  // a time of day the picker takes; none: unchanged
  int WeekDays = 1;               // bit 0 Monday .. bit 6 Sunday
  bool WeekdaysVisible = false;
  bool WeekdaysAtTime = false;    // in the picker's place, else at their own
  bool RunIfMissedVisible = false;  // checked exactly when visible
};
// Now gives the time in whole minutes for "Daily at selected time".
TAutoStartLayout AutoStartLayout(TAutoStart mode, TDateTime now);

// The captions the wizard's messages name: a layout's, -1 "As separate
// files", -2 "Into zip archive(s)".
QString WizardMethodCaption(int destMode);

// The label of the removable medium that holds Dir, as the editor gives a new
// source; empty for any other folder.
QString RemovableSourceVolume(const QString& dir);
// Dir is the mount point of a mounted file system.
bool IsMountedRoot(const QString& dir);

class TWizardRules {
 public:
  // The choices of a wizard that starts on Task with the preferences' file
  // processing; the task's own outputs are emptied.
  void Start(TWizardTask& task, const TVkSettings& prefs);

  // Step 2: the destination.
  QString TargetDir;
  bool Ftp = false;
  TFtpParams FtpPar;  // starts in the folder "Backup"
  // A folder chosen as destination: the root of a mounted file system gets "Backup".
  QString ChosenDestination(const QString& folder) const;
  // weNoDestination, weRootQuestion or weNone.
  TWizardError CheckDestination() const;

  // Step 3: the source folders.
  QStringList Dirs;
  // False when Dir is listed already (paths compare with case: they name
  // different folders).
  bool AddDir(const QString& dir);
  // weNoDirectories, weOverlap (for the layout chosen so far) or weNone.
  TWizardError CheckDirectories() const;

  // Step 4: the method.
  bool ZipFiles = false;
  int SingleMode = 0;  // rbDrives 0, rbOrigin 1, rbOneDir 2, rbRoot 3
  int ZipMode = 4;     // rbZip 4, rbZipRoot 5, rbZipDir 6, rbZipOrg 7
  TWizardCompression Compression = wcZip;
  QString ZipName;
  bool Verify = false;
  bool Encrypt = false;
  int TargetMode() const { return ZipFiles ? ZipMode : SingleMode; }
  // The checks of "Next": a layout that does not fit the sources switches to
  // the per-drive one of its kind.
  TWizardError CheckMethod();

  // Step 5 and the end.
  QString Pwd;
  int AtNr = -1;
  TAutoStart AutoMode = asNone;
  TDateTime AutoTime = 0;
  int AutoDays = 127;
  bool Resume = false;
  QString FName;
  // The result of a finished wizard.
  void Store(TWizardTask& task) const;

  // What the checks ask of the file system, replaceable by tests. The volume
  // label of a source on a removable medium (empty otherwise), and whether a
  // folder is the root of a mounted file system.
  std::function<QString(const QString& dir)> SourceVolume = RemovableSourceVolume;
  std::function<bool(const QString& dir)> IsMountRoot = IsMountedRoot;

 private:
  bool Overlaps(int destMode) const;
  QString DriveOf(const QString& dir) const;
};
